#pragma once
/// A private PostgreSQL instance in a folder of its own: created when absent, listening only
/// on a Unix socket in that folder, stopped on request. Used by the pesagem launcher (the
/// operator's own cluster, kept between runs) and by the test run (one throw-away cluster).
///
/// Layout of the folder:  <folder>/data (the cluster), <folder>/.s.PGSQL.<port> (the socket),
/// <folder>/server.log.  The folder is kept at mode 0700, so trust authentication on the socket
/// admits only its owner.  Run as root, initdb and the server run as the `postgres` system user
/// (PostgreSQL refuses root); the folder then belongs to that user and must be reachable by it.
///
///     PrivateServer server(folder, PrivateServer::Mode::Operator);
///     server.start();                                   // initdb if needed, start, wait
///     if (!server.databaseExists("pesagem"))
///         server.createEnterpriseDatabase("pesagem", true);
///     QString conninfo = server.connInfo("pesagem");  // for libpq / QPSQL
///     ...
///     server.stop();
///
/// Every failure throws ServerError with one sentence for the operator.

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace pesagem::pgserver {

class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PrivateServer {
public:
    /// Operator: durable settings. Tests: fsync and friends off, for speed.
    enum class Mode { Operator, Tests };

    PrivateServer(QString folder, Mode mode, int port = 5432);

    /// Creates the cluster when absent, clears a stale pid file of a crashed run, starts the
    /// server and waits until it accepts connections. Starting a running server is a no-op.
    void start();
    /// Stops the server (fast shutdown) if it runs.
    void stop();
    bool isRunning() const;
    /// Whether the last start() started the server (rather than finding it running).
    bool startedHere() const { return m_startedHere; }
    /// Client sessions connected to the server, other than the one asking.
    int otherSessions() const;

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
    void runSqlFile(const QString &database, const QString &file,
                    const QStringList &variables = {}) const;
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

private:
    QString pg(const QString &program) const;
    void runAsServerUser(const QString &program, const QStringList &args, int timeoutMs,
                         const QString &what) const;
    void clearStaleLock() const;
    void psql(const QString &database, const QStringList &args, const QString &what) const;

    QString m_folder;
    Mode m_mode;
    int m_port;
    bool m_root;
    bool m_startedHere = false;
};

} // namespace pesagem::pgserver
