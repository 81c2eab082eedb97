#pragma once
/// A session of its own on a thread of its own, for a test in which one session waits for
/// another's lock while the test goes on (to commit the holder), or holds a lock that the test's
/// own thread waits for. A Qt SQL connection belongs to the thread that opened it: this one is
/// opened, used and closed on the session's thread, which runs the steps given in their order.
///
///     test::ThreadSession b(*m_db);
///     std::future<test::Attempt> second = b.run(QStringLiteral("call ..."));
///     const bool waited = test::waitsOnLock(m_db->db(), b.pid());
///     ASSERT_SQL(a.commit(), a);                  // the holder lets go, whatever came before
///     EXPECT_EQ(second.get().sqlState, QStringLiteral("55000"));
///
/// A failing test must not hang on it: every statement of the session has a statement_timeout
/// of a minute, and a session destroyed in the middle of a step cancels that step's statement
/// and drops the steps not begun.

#include "tests/support/TestDatabase.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace pesagem::test {

/// How one statement ended: `sqlState` and `message` are the server's, empty when it went through.
struct Attempt {
    bool ok = false;
    QString sqlState;
    QString message;
};

/// Runs `sql` on `db` (not prepared) and says how it ended, without failing the test.
Attempt attempt(const QSqlDatabase &db, const QString &sql);

/// Waits until the backend `pid` waits for a lock, asking through `db` (inside a transaction of
/// its own as well) every few milliseconds for at most `deadline`; false when it never did. `db`
/// must see what another user's session waits for: the superuser's connections do.
bool waitsOnLock(const QSqlDatabase &db, int pid,
                 std::chrono::milliseconds deadline = std::chrono::seconds(30));

class ThreadSession {
public:
    /// Starts the thread and opens its connection on `db` as `user` (default: the superuser);
    /// throws when the connection cannot be opened.
    explicit ThreadSession(const ScratchDatabase &db, const QString &user = {});
    ~ThreadSession();
    ThreadSession(const ThreadSession &) = delete;
    ThreadSession &operator=(const ThreadSession &) = delete;

    /// The server process of the session.
    int pid() const { return m_pid; }
    /// Runs `sql` on the session after the steps given before; returns at once.
    std::future<Attempt> run(const QString &sql);
    /// Runs `step` on the session's connection, on its thread, after the steps given before.
    std::future<Attempt> run(std::function<Attempt(QSqlDatabase &)> step);

private:
    void serve(const QString &database, const QString &user, std::promise<int> &opened);

    const ScratchDatabase &m_db;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::packaged_task<Attempt(QSqlDatabase &)>> m_steps;
    bool m_busy = false;
    bool m_stop = false;
    int m_pid = 0;
    std::thread m_thread;
};

} // namespace pesagem::test
