#include "platform/db/AdvisoryLock.h"

#include "platform/db/PreparedStatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace pesagem::db {

namespace {

/// The second key of the pair: keys beyond the 32-bit range share a slot with another key,
/// which only makes two unrelated runs wait for each other.
qint32 chave32(double key)
{
    const double k = std::fmod(std::trunc(key), 2147483648.0);
    return qint32(k);
}

/// Waits `ms` before the next try. On the thread of the application's event loop the wait runs
/// that loop, so the windows keep painting and their timers run; the operator's clicks and keys
/// wait until the lock is taken or refused, so nothing starts again meanwhile.
void pausa(int ms)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop espera;
    QTimer::singleShot(ms, &espera, &QEventLoop::quit);
    espera.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

AdvisoryLock::AdvisoryLock(const QString &databaseName, qint32 space, double key,
                           std::chrono::milliseconds wait)
    : m_databaseName(databaseName), m_space(space), m_key(chave32(key))
{
    PreparedStatement tenta(databaseName, {QStringLiteral("SELECT pg_try_advisory_lock(:espaco::integer, "
                                                          ":chave::integer) OBTIDO")});
    tenta.setDouble(QStringLiteral("espaco"), m_space);
    tenta.setDouble(QStringLiteral("chave"), m_key);
    QElapsedTimer relogio;
    relogio.start();
    for (;;) {
        tenta.open();
        if (tenta.value(0, QStringLiteral("OBTIDO")).toBool())
            return;
        if (relogio.elapsed() >= wait.count())
            throw LockTimeout(
                QStringLiteral("O bloqueio %1/%2 está em uso por outra sessão").arg(m_space).arg(m_key));
        pausa(50);
    }
}

AdvisoryLock::~AdvisoryLock()
{
    try {
        PreparedStatement libera(
            m_databaseName, {QStringLiteral("SELECT pg_advisory_unlock(:espaco::integer, :chave::integer)")});
        libera.setDouble(QStringLiteral("espaco"), m_space);
        libera.setDouble(QStringLiteral("chave"), m_key);
        libera.open();
    } catch (...) {
        // A lost connection has released the lock on the server already.
    }
}

} // namespace pesagem::db
