#pragma once
/// The failure of a database operation or of a dataset rule.
///
/// what() is the message that reaches the error dialog: the server's own text when the server
/// refused a statement (so that the dialog can hand it to the server's message function), the
/// driver's text when the driver failed alone, or the data-access layer's Portuguese message
/// for a broken rule ("Conjunto de dados não está em modo de edição ou inserção"). The parts
/// are also kept apart for the "technical information" of the dialog.

#include <QSqlError>
#include <QString>

#include <stdexcept>

namespace pesagem::db {

class DbError : public std::runtime_error {
public:
    /// A rule of the data-access layer was broken; `message` is shown as it is.
    explicit DbError(const QString &message);
    /// The driver or the server refused `statement` (may be empty); `error` is the driver's report.
    DbError(const QSqlError &error, const QString &statement = {});

    /// The server's text ("ERROR:  ..."), empty when the server said nothing.
    QString databaseText() const { return m_databaseText; }
    /// The driver's text ("Unable to prepare statement"), empty for a rule of this layer.
    QString driverText() const { return m_driverText; }
    /// The server's SQLSTATE code, when the server gave one.
    QString sqlState() const { return m_sqlState; }
    /// The statement that failed, when there was one.
    QString statement() const { return m_statement; }

private:
    QString m_databaseText;
    QString m_driverText;
    QString m_sqlState;
    QString m_statement;
};

} // namespace pesagem::db
