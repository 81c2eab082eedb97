#pragma once
/// A lock of the server session on a pair of keys, held while the object lives (a PostgreSQL
/// advisory lock): work that two workstations must never run at the same time on the same
/// thing (numbering a lot's carcasses) takes the same pair first.
///
///     AdvisoryLock trava(QStringLiteral("Data_Base"), kNumeracaoCarcacas, idLote,
///                        std::chrono::seconds(10));   // throws LockTimeout after 10 s
///     ... read the highest numbers, insert the rows ...
///                                                     // released here, also on a throw
///
/// The lock belongs to the session, not to a transaction: statements committed one by one
/// inside its scope keep it. A session that ends releases its locks on the server.

#include "platform/db/DbError.h"

#include <QString>

#include <chrono>

namespace pesagem::db {

/// The lock was still held by another session when the wait ran out.
class LockTimeout : public DbError {
public:
    using DbError::DbError;
};

class AdvisoryLock {
public:
    /// Takes the lock on (`space`, `key`), trying again every 50 ms while another session
    /// holds it; throws LockTimeout when it is still held after `wait`. `key` is a whole
    /// number (a lot or row key). On the user-interface thread the wait keeps the event loop
    /// running (painting, timers) but holds back the operator's input.
    AdvisoryLock(const QString &databaseName, qint32 space, double key, std::chrono::milliseconds wait);
    /// Releases the lock; never throws.
    ~AdvisoryLock();
    AdvisoryLock(const AdvisoryLock &) = delete;
    AdvisoryLock &operator=(const AdvisoryLock &) = delete;

private:
    QString m_databaseName;
    qint32 m_space;
    qint32 m_key;
};

} // namespace pesagem::db
