#pragma once
/// The few pieces of statement text that depend on the database server (PostgreSQL here).
/// Windows and common routines build these parts through the helpers below and nowhere else, so
/// that another server needs changes only in Vendor.cpp.
///
///     q->sql() << vendor::nextValueSql("novra_pec.sq_carcaca_pesagem");   // field SEQUENCIAL
///     q->sql() << "SELECT " + vendor::serverDateTime() + " \"Data\"";
///     q->sql() << vendor::callSql(vendor::routineName("novra_pec.pkg_lote_abate.encerrar_pesagem"),
///                                 ":id_lote_abate");
///     q->paramByName("id_lote_abate").setDouble(lote);
///     vendor::execCommitting(*q);

#include <QString>
#include <QStringList>

namespace pesagem::db {
class DbError;
class Query;
} // namespace pesagem::db

namespace pesagem::db::vendor {

/// A one-row statement whose column `alias` is the next value of `sequence` (each run
/// consumes one value): "SELECT nextval('novra_pec.sq_x') SEQUENCIAL".
QString nextValueSql(const QString &sequence, const QString &alias = QStringLiteral("SEQUENCIAL"));

/// A statement whose rows are `:countParam` new values of `sequence` in column `alias`, in the
/// order drawn: "SELECT nextval('novra_pec.sq_x') SEQUENCIAL FROM generate_series(1, :N)".
QString nextValuesSql(const QString &sequence, const QString &countParam,
                      const QString &alias = QStringLiteral("SEQUENCIAL"));

/// The server's date and time when the statement runs (also inside a long transaction), cut to
/// the whole second, without zone.
QString serverDateTime();

/// The session's account name as the enterprise system spells it (upper case).
QString currentUser();

/// A server routine's name on this server: Oracle's "owner.package.routine" is the function
/// or procedure "owner.package_routine"; other names are unchanged.
QString routineName(const QString &oracleName);

/// A statement calling the server procedure `routine` with `arguments` (placeholders such as
/// ":id" or literals, comma-separated): "CALL routine(arguments)".
QString callSql(const QString &routine, const QString &arguments = {});

/// An anonymous block running `body` (statements of the server's procedural language, each
/// ended by ';'). Parameters in it are written in as literals when the query runs. A block may
/// COMMIT only when no transaction is open.
QStringList anonymousBlock(const QStringList &body);

/// Runs `query` (execSql) and then commits the session's open transaction, if there is one:
/// what a server block ending in COMMIT does. Inside an open transaction a failing statement
/// is rolled back alone (to a savepoint), as the enterprise server does, so that the caller can
/// report it and go on with the transaction.
void execCommitting(Query &query);

/// A one-row statement whose column `alias` names the character encoding in which the database
/// stores its text ("UTF8", "LATIN1").
QString serverEncodingSql(const QString &alias = QStringLiteral("CODIFICACAO"));

/// Whether the server refused a statement because a text in it holds a character that the
/// database's encoding cannot store (the euro sign in a LATIN1 database).
bool untranslatableCharacter(const DbError &error);

} // namespace pesagem::db::vendor
