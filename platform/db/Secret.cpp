/*
 * Runs statements whose values must stay out of the statement text by calling libpq directly on
 * the handle that pgConnection returns, and offers small helpers on that same handle. runOutOfLine
 * does the work for execSecret and firstRowOutOfLine: it sends each value as a text parameter,
 * holds the result in a unique_ptr that calls PQclear, and turns any status other than command-ok
 * or tuples-ok into a DbError. The remaining functions read the password or the connection state,
 * or redirect server notices.
 */
#include "platform/db/Secret.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pesagem::db {

namespace {

struct ClearResult {
    void operator()(PGresult *r) const { PQclear(r); }
};

std::unique_ptr<PGresult, ClearResult> runOutOfLine(const QSqlDatabase &db, const QString &sql,
                                                    const QStringList &values)
{
    PGconn *conn = pgConnection(db);
    if (!conn || !db.isOpen())
        throw DbError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // texts owns the UTF-8 bytes that params points into; reserving every entry up front means the
    // vector never reallocates while params holds pointers into its elements.
    std::vector<QByteArray> texts;
    texts.reserve(values.size());
    std::vector<const char *> params;
    for (const QString &v : values) {
        texts.push_back(v.toUtf8());
        // A null QString becomes a null pointer, which libpq sends as SQL NULL; an empty but
        // non-null string is sent as ''.
        params.push_back(v.isNull() ? nullptr : texts.back().constData());
    }
    const QByteArray statement = sql.toUtf8();
    std::unique_ptr<PGresult, ClearResult> result(PQexecParams(
        conn, statement.constData(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    // A null result, when libpq could not build one at all, is treated as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    QString message = QString::fromUtf8(result ? PQresultErrorMessage(result.get()) : "").trimmed();
    // When there is no result, or its message is empty, the connection's last error text is used
    // instead.
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // The SQLSTATE becomes the QSqlError's native error code.
    throw DbError(QSqlError(QString(), message, QSqlError::StatementError,
                            state ? QString::fromLatin1(state) : QString()),
                  sql);
}

} // namespace

void execSecret(const QSqlDatabase &db, const QString &sql, const QStringList &values)
{
    // The result is freed as soon as it returns; only the throw on failure matters here.
    runOutOfLine(db, sql, values);
}

QStringList firstRowOutOfLine(const QSqlDatabase &db, const QString &sql, const QStringList &values)
{
    const auto result = runOutOfLine(db, sql, values);
    QStringList row;
    // A row whose values are all null still gives one null string per column, unlike the empty
    // list for no row.
    if (PQntuples(result.get()) == 0)
        return row;
    for (int c = 0; c < PQnfields(result.get()); ++c)
        row << (PQgetisnull(result.get(), 0, c) ? QString()
                                                : QString::fromUtf8(PQgetvalue(result.get(), 0, c)));
    return row;
}

QString connectionPassword(const QSqlDatabase &db)
{
    PGconn *conn = pgConnection(db);
    const char *password = conn ? PQpass(conn) : nullptr;
    return password ? QString::fromUtf8(password) : QString();
}

QString hideSecrets(const QString &text, QStringList secrets)
{
    // Longest first: with secrets {"ab", "abcd"}, the text "xabcdx" becomes "x***x" rather than
    // "x***cdx".
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString hidden = text;
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            hidden.replace(secret, QStringLiteral("***"));
    return hidden;
}

bool connectionLost(const QSqlDatabase &db)
{
    // An invalid handle counts as not lost.
    return db.isValid() && connectionLost(db.driver());
}

bool connectionLost(const QSqlDriver *driver)
{
    PGconn *conn = pgConnection(driver);
    // Only CONNECTION_BAD counts, so a handle that is not PostgreSQL, or absent, is reported as
    // not lost.
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

namespace {
void noticeToQt(void *, const char *message)
{
    // Passing the message through "%s" keeps any '%' in the server's text from being read as a
    // format.
    qWarning("%s", message);
}
} // namespace

void routeServerNotices(const QSqlDriver *driver)
{
    // This replaces libpq's default processor, which writes to stderr; drivers without a libpq
    // handle are left alone.
    if (PGconn *conn = pgConnection(driver))
        PQsetNoticeProcessor(conn, &noticeToQt, nullptr);
}

} // namespace pesagem::db
