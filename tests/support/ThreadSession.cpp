/*
 * Runs SQL steps on a connection owned by a worker thread, so that a test can block one session on
 * a lock while its own thread carries on. The constructor starts serve on the thread and waits on
 * a promise for either the backend pid or the error from opening. run queues packaged tasks under
 * the mutex and wakes the thread, which takes them one at a time in order. The destructor sets the
 * stop flag, drops the queued steps and cancels a running statement before it joins.
 */
#include "tests/support/ThreadSession.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace pesagem::test {

namespace {
std::atomic<int> g_sessions{0};
} // namespace

Attempt attempt(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return {true, {}, {}};
    return {false, q.lastError().nativeErrorCode(), q.lastError().databaseText()};
}

bool waitsOnLock(const QSqlDatabase &db, int pid, std::chrono::milliseconds deadline)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select count(*) from pg_stat_activity "
                                  "where pid = ? and wait_event_type = 'Lock'")))
        return false;
    q.addBindValue(pid);
    QElapsedTimer clock;
    clock.start();
    do {
        // A transaction keeps the activity as it first read it: read anew each time.
        if (!QSqlQuery(db).exec(QStringLiteral("select pg_stat_clear_snapshot()")) || !q.exec() || !q.next())
            return false;
        if (q.value(0).toInt() > 0)
            return true;
        // Polls every 20 ms, so the 30-second default allows about 1500 reads before giving up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (clock.elapsed() < deadline.count());
    return false;
}

ThreadSession::ThreadSession(const ScratchDatabase &db, const QString &user) : m_db(db)
{
    std::promise<int> opened;
    std::future<int> pid = opened.get_future();
    m_thread = std::thread([this, database = db.name(), user, opened = std::move(opened)]() mutable {
        serve(database, user, opened);
    });
    try {
        // Blocks until serve has set either the pid or the error; the error is rethrown only after
        // joining, since destroying a joinable std::thread would terminate.
        m_pid = pid.get();
    } catch (...) {
        m_thread.join();
        throw;
    }
}

ThreadSession::~ThreadSession()
{
    bool busy = false;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_steps.clear(); // their futures report a broken promise
        busy = m_busy;
    }
    m_changed.notify_all();
    // A step still running may be waiting for a lock that a session of the test's thread holds.
    if (busy)
        QSqlQuery(m_db.db()).exec(QStringLiteral("select pg_cancel_backend(%1)").arg(m_pid));
    m_thread.join();
}

std::future<Attempt> ThreadSession::run(const QString &sql)
{
    return run([sql](QSqlDatabase &c) { return attempt(c, sql); });
}

std::future<Attempt> ThreadSession::run(std::function<Attempt(QSqlDatabase &)> step)
{
    std::packaged_task<Attempt(QSqlDatabase &)> task(std::move(step));
    std::future<Attempt> result = task.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(task));
    }
    m_changed.notify_all();
    return result;
}

void ThreadSession::serve(const QString &database, const QString &user, std::promise<int> &opened)
{
    const QString name = QStringLiteral("thread_session_%1").arg(++g_sessions);
    {
        QSqlDatabase c;
        try {
            c = openSession(name, database, user);
            QSqlQuery q(c);
            if (!q.exec(QStringLiteral("set statement_timeout = '60s'")) ||
                !q.exec(QStringLiteral("select pg_backend_pid()")) || !q.next())
                throw std::runtime_error(q.lastError().text().toStdString());
            opened.set_value(q.value(0).toInt());
        } catch (...) {
            opened.set_exception(std::current_exception());
            // The handle is emptied before removeDatabase so that the connection is no longer
            // referenced when it is removed.
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return;
        }
        for (;;) {
            std::packaged_task<Attempt(QSqlDatabase &)> step;
            {
                std::unique_lock lock(m_mutex);
                // m_busy is true only between taking a step and coming back here, and the
                // destructor reads it to decide whether to cancel.
                m_busy = false;
                m_changed.wait(lock, [this] { return m_stop || !m_steps.empty(); });
                if (m_stop)
                    break;
                step = std::move(m_steps.front());
                m_steps.pop_front();
                m_busy = true;
            }
            // The step runs outside the lock, so run can keep queueing and the destructor can set
            // the stop flag while a statement waits.
            step(c);
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace pesagem::test
