/*
 * Streams rows into a PostgreSQL COPY FROM STDIN through the libpq connection beneath a Qt
 * database. The constructor runs the COPY statement and requires the server to enter copy-in mode.
 * number, text, endColumn and endRow append text-format fields to a buffer, which is sent only
 * once it holds at least kPedaco bytes. finish sends the rest, ends the copy and reads every
 * result, throwing DbError with the first failure's message and SQLSTATE. A CopyIn destroyed while
 * open ends the copy with an error message, so the server discards its rows.
 */
#include "platform/db/CopyIn.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"

#include <QLocale>
#include <QSqlError>

#include <libpq-fe.h>

namespace pesagem::db {

namespace {

/// The data is handed to libpq in pieces of about this size.
constexpr qsizetype kPedaco = 64 * 1024;

// Prefers the result's message and falls back to the connection's when the result is null or its
// message is empty.
QString serverMessage(PGconn *conn, PGresult *result)
{
    QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : "").trimmed();
    if (message.isEmpty() && conn)
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return message;
}

} // namespace

CopyIn::CopyIn(const QSqlDatabase &db, const QString &statement) : m_statement(statement)
{
    m_conn = pgConnection(db);
    if (!m_conn || !db.isOpen())
        throw DbError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    PGresult *result = PQexec(m_conn, statement.toUtf8().constData());
    // A null result from PQexec is treated as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COPY_IN) {
        const QString message = serverMessage(m_conn, result);
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString sqlState = state ? QString::fromLatin1(state) : QString();
        PQclear(result);
        throw DbError(QSqlError(QString(), message, QSqlError::StatementError, sqlState), m_statement);
    }
    PQclear(result);
    // Marks that the copy must still be ended, by finish or by the destructor.
    m_open = true;
    // Leaves room for one piece plus the short escape or separator that may push the buffer past
    // it.
    m_buffer.reserve(kPedaco + 16);
}

CopyIn::~CopyIn()
{
    if (!m_open)
        return;
    // Abandoned: the server discards every row of this copy.
    if (PQputCopyEnd(m_conn, "cópia abandonada") == 1)
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
}

void CopyIn::number(double value)
{
    // Writes the shortest text that reads back as the same double, always with a dot, so 0.1 gives
    // "0.1".
    m_buffer += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    send(false);
}

void CopyIn::text(QStringView piece)
{
    // Example: "a\tb" flushes "a" at i = 1, appends backslash-t and sets run to 2; the final flush
    // adds "b".
    qsizetype run = 0; // the characters not yet written that need no escape
    const auto flushRun = [&](qsizetype upTo) {
        if (upTo > run)
            m_buffer += piece.sliced(run, upTo - run).toUtf8();
    };
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char *escape = nullptr;
        switch (piece[i].unicode()) {
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            continue;
        }
        flushRun(i);
        m_buffer += escape;
        run = i + 1;
        // Sending inside the loop keeps the buffer bounded for very long text.
        if (m_buffer.size() >= kPedaco)
            send(false);
    }
    flushRun(piece.size());
    send(false);
}

void CopyIn::endColumn()
{
    m_buffer += '\t';
}

void CopyIn::endRow()
{
    m_buffer += '\n';
    send(false);
}

void CopyIn::send(bool all)
{
    // send(false) waits for a full piece, while send(true) sends anything pending.
    if (m_buffer.isEmpty() || (!all && m_buffer.size() < kPedaco))
        return;
    if (PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1)
        fail(serverMessage(m_conn, nullptr));
    m_buffer.clear();
}

void CopyIn::finish()
{
    send(true);
    // Cleared only after the last send: if that send throws, the destructor abandons the copy, but
    // once past here the destructor leaves it alone.
    m_open = false;
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        fail(serverMessage(m_conn, nullptr));
    QString message;
    QString sqlState;
    bool failed = false;
    // Every result is read until a null one, and only the first failure is reported.
    while (PGresult *r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed) {
            failed = true;
            message = serverMessage(m_conn, r);
            const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            sqlState = state ? QString::fromLatin1(state) : QString();
        }
        PQclear(r);
    }
    if (failed)
        throw DbError(QSqlError(QString(), message, QSqlError::StatementError, sqlState), m_statement);
}

// Always throws, so callers never continue after it.
void CopyIn::fail(const QString &message, const char *sqlState)
{
    throw DbError(QSqlError(QString(), message, QSqlError::StatementError,
                            sqlState ? QString::fromLatin1(sqlState) : QString()),
                  m_statement);
}

} // namespace pesagem::db
