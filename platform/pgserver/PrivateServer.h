#pragma once
/// A private PostgreSQL instance in a folder of its own: created when absent, listening only
/// on a Unix socket in that folder, stopped on request. Used by the pesagem launcher (the
/// operator's own cluster, kept between runs) and by the test run (one throw-away cluster).
///
/// Layout of the folder:
///     .pesagem-privado     the mark that the folder is ours (written when we take the folder)
///     .pesagem.lock        the lock that serialises start, stop and the list of users
///     .pesagem-usuarios    the programs using the server: "pid start-time" per line
///     data/                the cluster (created as data.novo/ and renamed when complete)
///     .s.PGSQL.<port>      the socket
///     server.log           the server's log
///
/// A folder is used only when it does not exist, is empty, or is already ours (it holds our
/// mark: a regular file with the mark's text). Any other folder, even one holding nothing but a
/// `data` or `data.novo` of its own, is refused before anything in it is changed: not its
/// contents, its mode nor its owner. So is a symbolic link given as the folder, and a folder
/// with a symbolic link among its own names. An empty folder is marked before anything else is
/// put in it. The folder is kept at mode 0700, so trust
/// authentication on the socket admits only its owner. Run as root, initdb and the server run
/// as the `postgres` system user (PostgreSQL refuses root); the folder then belongs to that user.
///
/// The launcher's use, one per process:
///
///     PrivateServer server(folder, PrivateServer::Mode::Operator);
///     server.attach([](PrivateServer &s) {              // under the folder's lock
///         if (!s.databaseExists("pesagem"))
///             s.createEnterpriseDatabase("pesagem", true);
///     });
///     QString conninfo = server.connInfo("pesagem");    // for libpq / QPSQL
///     ...
///     server.detach();   // the last live user stops the server
///
/// attach registers this process (pid and start time) as a user and starts the server when it
/// is not running; detach drops the registration and those of programs that died, and stops
/// the server when no live user remains. Start and stop never overlap on one folder.
/// The test run uses start() and stop() directly. Every failure throws ServerError with one
/// sentence for the operator.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace pesagem::pgserver {

class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The folder is neither empty nor ours: nothing was changed in it.
class FolderRefused : public ServerError {
public:
    using ServerError::ServerError;
};

class PrivateServer {
public:
    /// Operator: durable settings. Tests: fsync and friends off, for speed.
    enum class Mode { Operator, Tests };

    PrivateServer(QString folder, Mode mode, int port = 5432);

    /// Server settings ("name=value") given at each start after the mode's own, such as a
    /// bench's memory for a server that holds a year of lots.
    void setSettings(const QStringList &settings) { m_settings = settings; }

    /// Takes the folder (see above), creates the cluster when absent, clears a stale pid file
    /// of a crashed run, starts the server and waits until it accepts connections. Starting a
    /// running server is a no-op. Serialised with every other start and stop of the folder.
    void start();
    /// Stops the server (fast shutdown) if it runs. Serialised as start().
    void stop();
    bool isRunning() const;

    /// Registers this process as a user of the server and starts it; `prepare` runs while the
    /// folder is still locked (creating the operator's database there keeps two first runs
    /// from both creating it). When start or `prepare` fails, the registration is taken back
    /// (and the server stopped when nobody else uses it) before the failure is thrown.
    void attach(const std::function<void(PrivateServer &)> &prepare = {});
    /// Drops this process's registration and those of programs that ended; stops the server
    /// when no live user remains. Does nothing when attach did not register.
    void detach();
    /// Programs registered and alive (this one included when attached).
    int liveUsers() const;

    QString folder() const { return m_folder; }
    QString socketDir() const { return m_folder; }
    int port() const { return m_port; }
    /// The cluster's superuser.
    static QString superuser() { return QStringLiteral("postgres"); }

    /// libpq connection string for a database of this server (superuser unless user given).
    QString connInfo(const QString &database, const QString &user = {}) const;

    bool databaseExists(const QString &name) const;
    /// CREATE DATABASE name [TEMPLATE tmpl].
    void createDatabase(const QString &name, const QString &templateName = {}) const;
    void dropDatabase(const QString &name) const;
    /// Runs one SQL file into a database with psql, stopping at the first error.
    /// `variables` are psql variables (name=value).
    void runSqlFile(const QString &database, const QString &file, const QStringList &variables = {}) const;
    /// The first column of the first row of `sql` as text ("" when no row).
    QString queryValue(const QString &database, const QString &sql) const;
    /// Runs one SQL command with psql as the superuser.
    void runSql(const QString &database, const QString &sql) const;
    /// Creates a database holding the enterprise schema and, when asked, the demonstration data.
    /// It is loaded under a working name and renamed at the end, so that a load cut short
    /// never leaves a half-loaded database under `name`.
    void createEnterpriseDatabase(const QString &name, bool withDemo) const;

    /// Folder of the SQL files (database/ of the sources, or PESAGEM_DATABASE_DIR).
    static QString sqlFolder();
    /// The folder where the PostgreSQL server binaries live; throws when none is found.
    static QString binDir();
    /// Workstation name as the module computes it, for the demonstration's scale-station row.
    static QString workstationName();

    /// Name of the mark file that makes a folder ours.
    static QString markName() { return QStringLiteral(".pesagem-privado"); }

private:
    class Lock;
    struct User {
        qint64 pid;
        quint64 start; ///< start time of the process, in clock ticks after boot
        bool operator==(const User &) const = default;
    };
    QString pg(const QString &program) const;
    void runAsServerUser(const QString &program, const QStringList &args, int timeoutMs,
                         const QString &what) const;
    void clearStaleLock() const;
    void psql(const QString &database, const QStringList &args, const QString &what) const;
    /// Refuses (FolderRefused) a folder that is neither absent, empty nor ours, a link, or one
    /// holding a link, changing nothing; creates an absent one and marks an empty one.
    void takeFolder() const;
    /// Whether the folder (not a link) holds our mark, a regular file with the mark's text.
    bool marked() const;
    /// Under the lock, in a marked folder: sets mode 0700 (and, as root, hands the folder to
    /// the server's user).
    void claimFolder() const;
    /// initdb into data.novo, renamed to data once complete.
    void createCluster() const;
    void startLocked();
    void stopLocked();
    /// The last FATAL or PANIC line the server wrote to its log after byte `from`.
    QString lastFatalLine(qint64 from) const;
    /// The registered users that are still running.
    QList<User> readUsers() const;
    void writeUsers(const QList<User> &users) const;
    static User self();
    /// 0 when the process does not exist or has ended.
    static quint64 processStartTime(qint64 pid);

    QString m_folder;
    Mode m_mode;
    QStringList m_settings;
    int m_port;
    bool m_root;
    bool m_attached = false;
    /// The descriptor of the folder's lock while it is held, else -1.
    mutable int m_lockFd = -1;
};

} // namespace pesagem::pgserver
