#pragma once
/// A transaction on a Database for one unit of work, rolled back unless committed, and a
/// savepoint that keeps a failure inside an open transaction to the statements after it.
///
///     Transaction t(Database::named("Data_Base"));   // BEGIN
///     query->applyUpdates();                          // a throw rolls back in ~Transaction
///     t.commit();
///     query->commitUpdates();
///
/// A unit of work that may run inside a transaction the host or the caller opened joins it:
///
///     Transaction t(db, Transaction::JoinOrBegin);   // BEGIN only when none is open
///     ...; t.commit();                                // COMMIT of the session's transaction
///
/// Rolling back is checked: rollback() throws DbError when the server refuses it, and
/// undo(failure) rolls back and rethrows the failure that stopped the work, joined to the
/// rollback's own failure when that fails too (the transaction is then lost, and the message
/// says so). Only the destructor, which must not throw, leaves a failed rollback to the server
/// (it discards the transaction when the session ends), with a warning.
///
///     Savepoint s(db);                 // SAVEPOINT (only while a transaction is open)
///     try { q.execSql(); s.release(); } catch (...) { s.undo(std::current_exception()); }
///
/// Both are move-only.

#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <exception>

namespace pesagem::db {

class Transaction {
public:
    enum Mode {
        Begin,       ///< begins a transaction; throws DbError when one is already open
        JoinOrBegin, ///< joins the session's open transaction, or begins one when there is none
    };

    /// Starts (or joins) a transaction on `db`.
    explicit Transaction(Database &db, Mode mode = Begin);
    explicit Transaction(const QString &databaseName, Mode mode = Begin)
        : Transaction(Database::named(databaseName), mode)
    {
    }
    Transaction(Transaction &&other) noexcept
        : m_db(other.m_db), m_mode(other.m_mode), m_joined(other.m_joined)
    {
        other.m_db = nullptr;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    Transaction &operator=(Transaction &&) = delete;

    /// Rolls back when neither committed nor rolled back; never throws.
    ~Transaction();

    /// Commits; the object is then finished. In JoinOrBegin mode a transaction that something
    /// inside the work already ended (a server block that commits) is not committed again. A
    /// failed commit throws DbError and leaves the transaction to be rolled back.
    void commit();

    /// Rolls back now when a transaction is open; the object is then finished. Throws DbError
    /// when the server refuses the rollback.
    void rollback();

    /// Rolls back and rethrows `failure`; when the rollback fails as well, throws a DbError
    /// that names both. Never returns.
    [[noreturn]] void undo(std::exception_ptr failure);

    /// False once committed or rolled back.
    bool isActive() const { return m_db != nullptr; }
    /// True when the transaction was open before this object joined it.
    bool joined() const { return m_joined; }

private:
    Database *m_db;
    Mode m_mode;
    bool m_joined = false;
};

class Savepoint {
public:
    /// SAVEPOINT `name` on `db`; throws DbError when no transaction is open or the server
    /// refuses.
    explicit Savepoint(Database &db, const QString &name = QStringLiteral("pesagem_ponto"));
    Savepoint(Savepoint &&other) noexcept : m_db(other.m_db), m_name(other.m_name) { other.m_db = nullptr; }
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    Savepoint &operator=(Savepoint &&) = delete;

    /// Rolls back to the savepoint when neither released nor rolled back; never throws.
    ~Savepoint();

    /// RELEASE SAVEPOINT: what was done since stays in the transaction. Throws DbError.
    void release();
    /// ROLLBACK TO SAVEPOINT, then RELEASE: what was done since is undone and the transaction
    /// can go on. Throws DbError when the server refuses.
    void rollback();
    /// Rolls back to the savepoint and rethrows `failure` (joined to the rollback's own
    /// failure when that fails too). Never returns.
    [[noreturn]] void undo(std::exception_ptr failure);

    bool isActive() const { return m_db != nullptr; }

private:
    Database *m_db;
    QString m_name;
};

/// The failure that stopped a unit of work joined to the failure of undoing it: "<first>\n
/// <what undoing said>". Used by Transaction::undo and Savepoint::undo.
DbError undoFailed(std::exception_ptr failure, const DbError &undoing);

} // namespace pesagem::db
