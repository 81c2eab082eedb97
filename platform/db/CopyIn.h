#pragma once
/// Rows sent to the server by COPY ... FROM STDIN (text format) on an open connection. The
/// values stream out of line in pieces, as bound parameters do, so a large text is never held
/// whole a second time: a parameter of a statement is copied into the statement's text (Qt's
/// driver) or into libpq's buffer before it is sent.
///
///     db::CopyIn copia(connection, "COPY novra_pec.t (id, texto) FROM STDIN");
///     copia.number(12);
///     copia.endColumn();
///     copia.text(u"the first piece ");
///     copia.text(u"and the second");
///     copia.endRow();
///     copia.finish();                  // throws DbError when the server refuses the rows
///
/// An unfinished copy is abandoned when the object goes: nothing of it is written.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>

typedef struct pg_conn PGconn;

namespace pesagem::db {

class CopyIn {
public:
    /// Starts `statement` on the open connection `db`. Throws DbError when the server refuses it.
    CopyIn(const QSqlDatabase &db, const QString &statement);
    ~CopyIn();
    CopyIn(const CopyIn &) = delete;
    CopyIn &operator=(const CopyIn &) = delete;

    /// A number as the current column's value (its shortest exact form).
    void number(double value);
    /// Appends `piece` to the current column's value (escaped as the text format wants).
    void text(QStringView piece);
    /// Ends the current column; the next one follows.
    void endColumn();
    /// Ends the current row.
    void endRow();
    /// Sends the end of the data and waits for the server's answer. Throws DbError with the
    /// server's message (its SQLSTATE kept) when the rows are refused.
    void finish();

private:
    void send(bool all);
    [[noreturn]] void fail(const QString &message, const char *sqlState = nullptr);

    PGconn *m_conn = nullptr;
    QString m_statement;
    QByteArray m_buffer;
    bool m_open = false;
};

} // namespace pesagem::db
