#pragma once
/// Statements that carry a secret (a password): the values travel as out-of-line parameters
/// of libpq ($1, $2, ...), never inside the statement text, so that a server that logs its
/// statements, or reports the statement of a failure, never writes the secret down.
///
///     db::execSecret(connection, "CALL novra.set_role_novra_user($1)", {password});
///
/// Qt's driver writes bound values into the text it sends (EXECUTE ... ('value')), so these
/// statements go straight to the connection's libpq handle, in the same server session.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlDriver;

namespace pesagem::db {

/// Runs `sql` with `values` as its text parameters $1..$n on the open connection `db`.
/// Throws DbError with the server's message (its SQLSTATE kept) when the server refuses it.
void execSecret(const QSqlDatabase &db, const QString &sql, const QStringList &values);

/// As execSecret, for a query: its first row as texts (null for a null value), or an empty
/// list when it returns no row.
QStringList firstRowOutOfLine(const QSqlDatabase &db, const QString &sql, const QStringList &values);

/// The password the connection was opened with (given or read from ~/.pgpass); empty when none.
QString connectionPassword(const QSqlDatabase &db);

/// `text` with each of `secrets` written as "***", the longest first (so that a secret holding
/// another goes whole); empty ones are skipped. For a message that may quote what a library or
/// a server said, before it leaves the process.
QString hideSecrets(const QString &text, QStringList secrets);

/// Whether the connection to the server is gone (the server ended, the network failed).
bool connectionLost(const QSqlDatabase &db);
/// The same, asked of the connection's driver.
bool connectionLost(const QSqlDriver *driver);

/// Hands what the server says outside a statement (a notice, or the FATAL line of a session
/// that the server ends while the connection listens) to Qt's message handler as a warning,
/// instead of libpq writing it to stderr, so that a command's failure stays one sentence.
void routeServerNotices(const QSqlDriver *driver);

} // namespace pesagem::db
