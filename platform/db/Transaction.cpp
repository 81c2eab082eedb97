/*
 * Wraps database transactions and savepoints in objects that roll back on destruction unless they
 * are committed or released. A Transaction either begins its own transaction or, in JoinOrBegin
 * mode, joins one already open; a Savepoint needs an open transaction and issues SAVEPOINT,
 * RELEASE and ROLLBACK TO through run. Each object clears m_db once it has finished, so its ending
 * step acts at most once. undo rolls back and rethrows the original failure, and undoFailed merges
 * both messages when the rollback fails too.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Abort.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>

namespace pesagem::db {

namespace {

void run(Database &db, const QString &statement)
{
    QSqlQuery q(db.connection());
    if (!q.exec(statement))
        throw DbError(q.lastError(), statement);
}

/// The savepoint name as an identifier (only letters, digits and '_' are kept).
QString identifier(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c == u'_')
            out += c;
    // The fallback is used when nothing survives, such as for a name made only of spaces or
    // hyphens.
    return out.isEmpty() ? QStringLiteral("pesagem_ponto") : out;
}

} // namespace

DbError undoFailed(std::exception_ptr failure, const DbError &undoing)
{
    QString first;
    try {
        // Rethrowing is the way to read the message of a stored exception of any type.
        std::rethrow_exception(failure);
    } catch (const Abort &) {
        // a silent stop that could not be undone is no longer silent
    } catch (const std::exception &e) {
        first = QString::fromUtf8(e.what());
    } catch (...) {
    }
    const QString second =
        QStringLiteral("A transação não pôde ser desfeita: ") + QString::fromUtf8(undoing.what());
    // Failure "X" and rollback error "Y" give "X\nA transação não pôde ser desfeita: Y"; an Abort
    // or an unknown exception gives only the second line.
    return DbError(first.isEmpty() ? second : first + u'\n' + second);
}

// --- Transaction --------------------------------------------------------------------------------

Transaction::Transaction(Database &db, Mode mode) : m_db(&db), m_mode(mode)
{
    // A joined Transaction still holds m_db, so its destructor rolls back the outer transaction
    // unless commit or rollback ran.
    if (mode == JoinOrBegin && db.inTransaction()) {
        m_joined = true;
        return;
    }
    db.startTransaction();
}

Transaction::~Transaction()
{
    if (!m_db)
        return;
    // A destructor must not throw, so a failed rollback is only logged.
    try {
        m_db->rollback();
    } catch (const std::exception &e) {
        qWarning("Falha ao desfazer a transação: %s", e.what());
    }
}

void Transaction::commit()
{
    if (!m_db)
        return;
    // Begin always commits; JoinOrBegin commits only while the database still reports an open
    // transaction.
    if (m_mode == Begin || m_db->inTransaction())
        m_db->commit();
    // m_db is cleared only after the commit returns; if the commit throws, the destructor still
    // rolls back.
    m_db = nullptr;
}

void Transaction::rollback()
{
    Database *db = m_db;
    // m_db is cleared before rolling back, so a rollback that throws is not tried again by the
    // destructor.
    m_db = nullptr;
    if (db)
        db->rollback();
}

void Transaction::undo(std::exception_ptr failure)
{
    try {
        rollback();
    } catch (const DbError &e) {
        throw undoFailed(failure, e);
    }
    // Once the rollback succeeds, the original failure propagates unchanged.
    std::rethrow_exception(failure);
}

// --- Savepoint ----------------------------------------------------------------------------------

Savepoint::Savepoint(Database &db, const QString &name) : m_db(&db), m_name(identifier(name))
{
    if (!db.inTransaction())
        throw DbError(QStringLiteral("Não há transação ativa em '%1'").arg(db.name()));
    // m_name holds only name characters, so concatenating it yields a valid identifier.
    run(db, QStringLiteral("SAVEPOINT ") + m_name);
}

Savepoint::~Savepoint()
{
    if (!m_db)
        return;
    try {
        rollback();
    } catch (const std::exception &e) {
        qWarning("Falha ao voltar ao ponto de salvamento: %s", e.what());
    }
}

void Savepoint::release()
{
    Database *db = m_db;
    m_db = nullptr;
    if (db)
        run(*db, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    Database *db = m_db;
    m_db = nullptr;
    if (!db)
        return;
    run(*db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    // ROLLBACK TO leaves the savepoint in place; the RELEASE removes it.
    run(*db, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::undo(std::exception_ptr failure)
{
    try {
        rollback();
    } catch (const DbError &e) {
        throw undoFailed(failure, e);
    }
    std::rethrow_exception(failure);
}

} // namespace pesagem::db
