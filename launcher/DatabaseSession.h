#pragma once
/// The database side of one pesagem run, for the window and for every subcommand: the private
/// server joined (or the server named by --db / PESAGEM_DB) and the host's open connection with
/// its session prepared (date style, time zone, company).
///
///     DatabaseSession session(options);        // throws HostError with its exit code
///     ... session.db() ...
///     session.close();                         // throws HostError when the end fails
///
/// The destructor ends what close() did not, in the same way (a failure there is not reported:
/// the run's first failure is). Ending removes this session's handover rows, closes the connection and leaves
/// the private server, which stops when this was its last live user.

#include "launcher/ConnInfo.h"
#include "launcher/Options.h"

#include <QSqlDatabase>

#include <memory>

namespace pesagem::pgserver {
class PrivateServer;
}

namespace pesagem::launcher {

class DatabaseSession {
public:
    explicit DatabaseSession(const Options &options);
    ~DatabaseSession();
    DatabaseSession(const DatabaseSession &) = delete;
    DatabaseSession &operator=(const DatabaseSession &) = delete;

    QSqlDatabase &db() { return m_db; }
    const ConnInfo &connInfo() const { return m_info; }
    /// The private server in use, or nullptr with --db.
    pgserver::PrivateServer *privateServer() const { return m_server.get(); }

    /// Ends the session. Throws HostError (kConnectionFailed when the connection was lost,
    /// kServerFailed when the private server could not be stopped).
    void close();
    /// Ends the session at once without waiting on the connection: for a run that must end
    /// now (the windows would not close after a signal). Never throws.
    void abandon() noexcept;

private:
    void closeConnection(bool forget);

    std::unique_ptr<pgserver::PrivateServer> m_server;
    ConnInfo m_info;
    QSqlDatabase m_db;
    bool m_open = false;
};

/// Name of the operator's database in the private cluster, and the account used there.
inline constexpr const char *kPrivateDatabase = "pesagem";
inline constexpr const char *kPrivateUser = "operador";

} // namespace pesagem::launcher
