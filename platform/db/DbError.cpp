/*
 * Builds DbError from a QSqlError: what() prefers the server's text, then the driver's, then a
 * fixed Portuguese message, and each part is also kept separately.
 */
#include "platform/db/DbError.h"

namespace pesagem::db {

namespace {

/// The server's text without the "(SQLSTATE)" that the driver appends to it.
QString serverText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString code = error.nativeErrorCode();
    // For example, code "23505" and text ending in "(23505)" chop seven characters, the code plus
    // its two brackets.
    if (!code.isEmpty() && text.endsWith(u'(' + code + u')'))
        text.chop(code.size() + 2);
    return text.trimmed();
}

QString messageOf(const QSqlError &error)
{
    const QString server = serverText(error);
    if (!server.isEmpty())
        return server;
    const QString driver = error.driverText().trimmed();
    // Reached when neither server nor driver gave any text.
    return driver.isEmpty() ? QStringLiteral("Erro de banco de dados") : driver;
}

} // namespace

DbError::DbError(const QString &message) : std::runtime_error(message.toStdString()) {}

DbError::DbError(const QSqlError &error, const QString &statement)
    : std::runtime_error(messageOf(error).toStdString()), m_databaseText(serverText(error)),
      m_driverText(error.driverText().trimmed()), m_sqlState(error.nativeErrorCode()), m_statement(statement)
{
}

} // namespace pesagem::db
