#pragma once
/// A transaction on a Database for one unit of work, rolled back unless committed.
///
///     Transaction t(Database::named("Data_Base"));   // BEGIN
///     query->applyUpdates();                          // a throw rolls back in ~Transaction
///     t.commit();
///     query->commitUpdates();
///
/// Move-only; the destructor never throws (a failed rollback is left to the server, which
/// discards the transaction when the session ends).

#include "platform/db/Database.h"

namespace pesagem::db {

class Transaction {
public:
    /// Starts a transaction on `db`; throws DbError when one is already active.
    explicit Transaction(Database &db) : m_db(&db) { db.startTransaction(); }
    explicit Transaction(const QString &databaseName) : Transaction(Database::named(databaseName)) {}
    Transaction(Transaction &&other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    Transaction &operator=(Transaction &&) = delete;

    ~Transaction()
    {
        if (!m_db)
            return;
        try {
            m_db->rollback();
        } catch (...) {
        }
    }

    /// Commits; the object is then finished. A failed commit throws DbError and leaves the
    /// transaction to be rolled back by the destructor.
    void commit()
    {
        if (!m_db)
            return;
        m_db->commit();
        m_db = nullptr;
    }

    /// Rolls back now; the object is then finished.
    void rollback()
    {
        Database *db = m_db;
        m_db = nullptr;
        if (db)
            db->rollback();
    }

    /// False once committed or rolled back.
    bool isActive() const { return m_db != nullptr; }

private:
    Database *m_db;
};

} // namespace pesagem::db
