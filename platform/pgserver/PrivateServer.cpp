/*
 * Runs a private PostgreSQL server out of one folder that this program marks, locks and owns.
 * takeFolder marks an empty or new folder first, and every later step runs under an exclusive
 * flock on a file inside it. claimFolder restricts the folder and, as root, hands it to the
 * postgres user; startLocked creates the cluster with initdb into a working folder, renames it
 * into place, and starts pg_ctl on a Unix socket in the folder. attach and detach keep a file of
 * running programs (pid and start time), so the last one to leave stops the server. psql runs the
 * SQL, and an enterprise database is loaded under a temporary name and renamed when complete.
 */
#include "platform/pgserver/PrivateServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pesagem::pgserver {

namespace {

// Timeouts in milliseconds for initdb, for pg_ctl start and stop, and for each psql run.
constexpr int kInitTimeoutMs = 120'000;
constexpr int kStartTimeoutMs = 60'000;
constexpr int kSqlTimeoutMs = 300'000;

/// The system user that runs the server when we are root.
constexpr const char *kServerUser = "postgres";

/// The folder's lock file and its list of users.
constexpr const char *kLockName = ".pesagem.lock";
constexpr const char *kUsersName = ".pesagem-usuarios";

// Gives the first line that is not blank, trimmed, or an empty string when the output holds none.
QString firstLine(const QByteArray &text)
{
    const QString s = QString::fromLocal8Bit(text).trimmed();
    for (const QString &line : s.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// started is false when the program did not start within 10 seconds; exitCode stays -1 unless the
// program ended normally.
struct Outcome {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to completion with stdout and stderr merged into one output.
Outcome run(const QString &program, const QStringList &args, int timeoutMs, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale, so the tools run under the same locale whatever the caller's environment
    // sets.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // PGOPTIONS from the caller's environment would be passed to every server session the tools
    // open.
    env.remove(QStringLiteral("PGOPTIONS"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome o;
    o.started = p.waitForStarted(10'000);
    if (!o.started)
        return o;
    // Input is written and the write channel closed only when input was given.
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    o.finished = p.waitForFinished(timeoutMs);
    // On timeout the program is killed and given 5 seconds to end; a killed program does not end
    // normally, so exitCode then stays -1.
    if (!o.finished) {
        p.kill();
        p.waitForFinished(5'000);
    }
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.output = p.readAll();
    return o;
}

// Tells whether pid is a running PostgreSQL server process.
bool pidAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // ESRCH means no such process; any other failure, such as EPERM for another user's process,
    // means the pid exists and goes on to the /proc check.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A crashed server may linger as a zombie, and its pid may have been reused by another
    // program: neither is a running server.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable /proc entry the process is taken to be alive, so that a lock that might
    // still be held is not removed.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (close < 0 || open < 0)
        return true;
    // The state letter follows ") " after the name, which may itself hold parentheses; hence the
    // last ')' is used, and the name is the text between the first '(' and that ')'.
    const char state = close + 2 < line.size() ? line.at(close + 2) : '?';
    return state != 'Z' && state != 'X' && line.mid(open + 1, close - open - 1).startsWith("postgres");
}

// Doubles single quotes for an SQL string literal: O'Brien becomes 'O''Brien'.
QString quoteLiteral(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Doubles double quotes for an SQL identifier: a"b becomes "a""b".
QString quoteIdent(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

PrivateServer::PrivateServer(QString folder, Mode mode, int port)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath())), m_mode(mode), m_port(port),
      m_root(::geteuid() == 0)
{
    // The folder goes inside single quotes in the server's -c options, so a quote in it would
    // break them.
    if (m_folder.contains(QLatin1Char('\'')) || m_folder.contains(QLatin1Char('"')))
        throw ServerError(QStringLiteral("A pasta do banco de dados privado não pode conter aspas: %1")
                              .arg(m_folder)
                              .toStdString());
}

// Looks for a PostgreSQL bin folder holding pg_ctl, and initdb except when given by
// PESAGEM_PG_BINDIR. A configured folder without pg_ctl is an error rather than a fallback.
QString PrivateServer::binDir()
{
    const QString configured = qEnvironmentVariable("PESAGEM_PG_BINDIR");
    if (!configured.isEmpty()) {
        if (QFileInfo(configured + QStringLiteral("/pg_ctl")).isExecutable())
            return configured;
        throw ServerError(QStringLiteral("PESAGEM_PG_BINDIR (%1) não contém os programas do PostgreSQL.")
                              .arg(configured)
                              .toStdString());
    }
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Newest numeric version first: "16" comes before "9"; a name that is not a number counts as 0
    // and comes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString dir = lib.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo(dir + QStringLiteral("/pg_ctl")).isExecutable() &&
            QFileInfo(dir + QStringLiteral("/initdb")).isExecutable())
            return dir;
    }
    // Empty PATH entries are skipped, since they would resolve against the current directory.
    for (const QString &dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
        if (!dir.isEmpty() && QFileInfo(dir + QStringLiteral("/pg_ctl")).isExecutable() &&
            QFileInfo(dir + QStringLiteral("/initdb")).isExecutable())
            return dir;
    }
    throw ServerError("Os programas do servidor PostgreSQL (initdb, pg_ctl) não foram encontrados; "
                      "instale o pacote postgresql ou informe a pasta em PESAGEM_PG_BINDIR.");
}

QString PrivateServer::sqlFolder()
{
    const QString configured = qEnvironmentVariable("PESAGEM_DATABASE_DIR");
    if (!configured.isEmpty())
        return configured;
    // Installed: the package puts the SQL under share/pesagem beside the program's bin folder.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Resolved from the running executable: /opt/x/bin/pesagem gives /opt/x/share/pesagem, used
    // only when install.sql is there.
    const QString installed = QFileInfo(program).absolutePath() + QStringLiteral("/../share/pesagem");
    if (!program.isEmpty() && QFileInfo::exists(installed + QStringLiteral("/install.sql")))
        return QDir::cleanPath(installed);
    return QStringLiteral(PESAGEM_DATABASE_DIR);
}

QString PrivateServer::workstationName()
{
    char name[256] = {};
    // One byte is kept back so the zeroed buffer stays terminated even when the name fills it.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("LOCALHOST");
    // The workstation name holds at most 15 characters; only a to z are upper-cased.
    QString s = QString::fromLocal8Bit(name).left(15);
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

QString PrivateServer::pg(const QString &program) const
{
    // Resolved once per process on first use; every PrivateServer shares that folder.
    static const QString dir = binDir();
    return dir + QLatin1Char('/') + program;
}

void PrivateServer::runAsServerUser(const QString &program, const QStringList &args, int timeoutMs,
                                    const QString &what) const
{
    Outcome o;
    // As root, setpriv switches the real and effective user and group to postgres, with its
    // supplementary groups, before running the program.
    if (m_root)
        o = run(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(QLatin1String(kServerUser)),
                            QStringLiteral("--regid=%1").arg(QLatin1String(kServerUser)),
                            QStringLiteral("--init-groups"), QStringLiteral("--"), program} +
                    args,
                timeoutMs);
    else
        o = run(program, args, timeoutMs);
    if (!o.started)
        throw ServerError(QStringLiteral("Não foi possível executar %1.").arg(program).toStdString());
    // A timeout or a failure that printed nothing is reported as "tempo esgotado"; otherwise the
    // first output line is quoted.
    if (!o.finished || o.exitCode != 0)
        throw ServerError(QStringLiteral("%1 falhou: %2")
                              .arg(what, firstLine(o.output).isEmpty() ? QStringLiteral("tempo esgotado")
                                                                       : firstLine(o.output))
                              .toStdString());
}

// Removes a postmaster.pid left by a server that is no longer running, together with its socket
// and socket lock in the folder, so that pg_ctl can start.
void PrivateServer::clearStaleLock() const
{
    QFile pidFile(m_folder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.exists())
        return;
    // An unreadable pid file leaves pid at 0, which pidAlive treats as dead, so the file is
    // removed.
    qint64 pid = 0;
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pidFile.readLine().trimmed().toLongLong();
    pidFile.close();
    if (pidAlive(pid))
        return;
    QFile::remove(pidFile.fileName());
    QFile::remove(m_folder + QStringLiteral("/.s.PGSQL.%1.lock").arg(m_port));
    QFile::remove(m_folder + QStringLiteral("/.s.PGSQL.%1").arg(m_port));
}

// Running means postmaster.pid exists and its first line names a live postgres process.
bool PrivateServer::isRunning() const
{
    QFile pidFile(m_folder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    return pidAlive(pidFile.readLine().trimmed().toLongLong());
}

// --- the folder ------------------------------------------------------------------------------

/// The exclusive lock on the folder's lock file, held while the object lives. The descriptor
/// is closed on exec, so that no server or tool started meanwhile inherits the lock.
class PrivateServer::Lock {
public:
    // O_NOFOLLOW refuses a link put in the lock file's place; the file is created with mode 0600
    // when missing.
    explicit Lock(const PrivateServer &server) : m_server(server)
    {
        const QByteArray path =
            QFile::encodeName(server.m_folder + QLatin1Char('/') + QLatin1String(kLockName));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw ServerError(QStringLiteral("Não foi possível abrir o arquivo de trava %1.")
                                  .arg(QFile::decodeName(path))
                                  .toStdString());
        // Blocks until any other run of the program holding the folder releases it; a signal
        // interrupting the wait only retries.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                throw ServerError(
                    QStringLiteral("Não foi possível travar a pasta %1.").arg(server.m_folder).toStdString());
            }
        }
        // Published so createCluster can hand the locked descriptor to initdb; reset in the
        // destructor before the close.
        server.m_lockFd = m_fd;
    }
    ~Lock()
    {
        m_server.m_lockFd = -1;
        ::close(m_fd); // closing the descriptor releases the lock
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    const PrivateServer &m_server;
    int m_fd = -1;
};

namespace {

/// What the mark holds, and nothing else.
constexpr char kMarkText[] =
    "Pasta do banco de dados privado do pesagem; apague a pasta inteira para descartá-lo.\n";

/// A mark that another run is writing at this moment is waited for this long.
constexpr int kMarkWaitMs = 2'000;

bool isLink(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// What the mark file at `path` shows: a regular file (never through a link) and its text, or
/// nothing for anything else.
std::optional<QByteArray> markText(const QString &path)
{
    // O_NONBLOCK keeps the open from blocking on a FIFO in the mark's place; O_NOFOLLOW makes it
    // fail on a link.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    std::optional<QByteArray> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Reads up to the mark's size including its terminator, one byte more than its text, so a
        // longer file reads longer than the text and never compares equal.
        QByteArray read(qsizetype(sizeof kMarkText), '\0');
        const ssize_t n = ::read(fd, read.data(), size_t(read.size()));
        if (n >= 0)
            text = read.left(qsizetype(n));
    }
    ::close(fd);
    return text;
}

} // namespace

// True only when the folder is not a link and its mark file holds exactly the mark's text, waiting
// up to two seconds for another run that is still writing it.
bool PrivateServer::marked() const
{
    if (isLink(m_folder))
        return false;
    const QByteArray expected(kMarkText);
    const QString mark = m_folder + QLatin1Char('/') + markName();
    QDeadlineTimer deadline(kMarkWaitMs);
    for (;;) {
        const std::optional<QByteArray> text = markText(mark);
        if (!text)
            return false;
        if (*text == expected)
            return true;
        // Marked by another run that has not finished writing it: the text grows to the mark's.
        if (!expected.startsWith(*text) || deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// Accepts the folder only when it is new, empty or already marked, and marks it when it is not;
// anything else throws FolderRefused and nothing in it is touched.
void PrivateServer::takeFolder() const
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &st) == 0) {
        // A link would hand its target (its mode, as root its owner) to the server.
        if (S_ISLNK(st.st_mode))
            throw FolderRefused(QStringLiteral("%1 é um link simbólico; informe em --data-dir a própria "
                                               "pasta, vazia ou nova, e não um link para ela.")
                                    .arg(m_folder)
                                    .toStdString());
        if (!S_ISDIR(st.st_mode))
            throw FolderRefused(
                QStringLiteral("%1 não é uma pasta; informe em --data-dir uma pasta vazia ou nova.")
                    .arg(m_folder)
                    .toStdString());
        const QDir dir(m_folder);
        if (!dir.isReadable())
            throw FolderRefused(
                QStringLiteral("A pasta %1 não pode ser lida; informe em --data-dir uma pasta sua.")
                    .arg(m_folder)
                    .toStdString());
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // A link among the folder's own names would send what is written there (the lock, the
        // list of users, the server's log, the cluster itself) somewhere else.
        for (const QString &entry : entries)
            if (isLink(m_folder + QLatin1Char('/') + entry))
                throw FolderRefused(QStringLiteral("A pasta %1 contém o link simbólico %2; o pesagem não "
                                                   "usa uma pasta com links. Informe em --data-dir "
                                                   "outra pasta, vazia ou nova.")
                                        .arg(m_folder, entry)
                                        .toStdString());
        // A folder already marked is taken as it stands, with whatever cluster or lock files it
        // holds.
        if (entries.contains(markName())) {
            if (marked())
                return;
            throw FolderRefused(QStringLiteral("A pasta %1 tem um %2 que não é a marca do pesagem; "
                                               "informe em --data-dir uma pasta vazia ou nova.")
                                    .arg(m_folder, markName())
                                    .toStdString());
        }
        // Only an empty folder is taken: anything else in it (a cluster or a working folder
        // included) was not put there by pesagem, and is left as it is.
        if (!entries.isEmpty())
            throw FolderRefused(
                QStringLiteral("A pasta %1 não está vazia e não é de um banco de dados do pesagem; "
                               "informe em --data-dir uma pasta vazia ou nova.")
                    .arg(m_folder)
                    .toStdString());
    } else if (!QDir().mkpath(m_folder)) {
        throw ServerError(QStringLiteral("Não foi possível criar a pasta %1.").arg(m_folder).toStdString());
    }
    // The mark first, before the lock or anything else is put there: a folder is never seen
    // holding files of ours without it. Two runs marking the same empty folder agree: the second
    // waits for the first one's text.
    const QByteArray mark = QFile::encodeName(m_folder + QLatin1Char('/') + markName());
    // O_EXCL makes only one of two runs create the mark; the loser finds EEXIST and accepts the
    // folder once the winner's text is complete.
    const int fd = ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST && marked())
            return;
        throw ServerError(QStringLiteral("Não foi possível marcar a pasta %1.").arg(m_folder).toStdString());
    }
    const qsizetype length = qsizetype(qstrlen(kMarkText));
    // A short write leaves a partial mark that marked() rejects after its wait, so the folder is
    // refused until removed.
    const bool written = ::write(fd, kMarkText, size_t(length)) == length;
    ::close(fd);
    if (!written)
        throw ServerError(QStringLiteral("Não foi possível marcar a pasta %1.").arg(m_folder).toStdString());
}

void PrivateServer::claimFolder() const
{
    // The folder itself, never through a link put in its place since it was taken.
    struct Folder {
        // Closes the folder descriptor on every exit path, including the throws below.
        int fd;
        ~Folder()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } folder{
        ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // Trust authentication on the socket is safe only while nobody else can reach the folder.
    if (folder.fd < 0 || ::fchmod(folder.fd, 0700) != 0)
        throw ServerError(
            QStringLiteral("Não foi possível proteger a pasta %1 (modo 0700); escolha uma pasta sua.")
                .arg(m_folder)
                .toStdString());
    if (!m_root)
        return;
    const passwd *pw = ::getpwnam(kServerUser);
    if (!pw)
        throw ServerError("O usuário de sistema postgres não existe; instale o pacote postgresql.");
    if (::fchown(folder.fd, pw->pw_uid, pw->pw_gid) != 0)
        throw ServerError(QStringLiteral("Não foi possível entregar a pasta %1 ao usuário postgres.")
                              .arg(m_folder)
                              .toStdString());
    // Owning the folder is not enough when a parent folder denies postgres passage, so write
    // access is tested as that user.
    const Outcome reach = run(QStringLiteral("setpriv"),
                              {QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                               QStringLiteral("--init-groups"), QStringLiteral("--"), QStringLiteral("test"),
                               QStringLiteral("-w"), m_folder},
                              10'000);
    if (!reach.finished || reach.exitCode != 0)
        throw ServerError(QStringLiteral("O usuário postgres não alcança a pasta %1; escolha outra pasta.")
                              .arg(m_folder)
                              .toStdString());
}

void PrivateServer::createCluster() const
{
    // A data folder counts as created only when it holds PG_VERSION; anything else is the remains
    // of an interrupted creation.
    const QString data = m_folder + QStringLiteral("/data");
    if (QFileInfo::exists(data + QStringLiteral("/PG_VERSION")))
        return;
    // What a creation cut short left behind (the folder is ours).
    const QString working = m_folder + QStringLiteral("/data.novo");
    QDir(working).removeRecursively();
    if (QFileInfo::exists(data))
        QDir(data).removeRecursively();
    // initdb holds the folder's lock with us: when this program is killed meanwhile, initdb
    // goes on alone, and the next run waits for it before it clears the working folder.
    struct Inherited {
        int fd;
        explicit Inherited(int f) : fd(f)
        {
            if (fd >= 0)
                ::fcntl(fd, F_SETFD, 0);
        }
        ~Inherited()
        {
            if (fd >= 0)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } inherited(m_lockFd);
    // Trust authentication, UTF8 and the C.UTF-8 locale for the new cluster, built in the working
    // folder so that data appears only once complete.
    runAsServerUser(pg(QStringLiteral("initdb")),
                    {QStringLiteral("-D"), working, QStringLiteral("-U"), superuser(),
                     QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                     QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                    kInitTimeoutMs, QStringLiteral("A criação do banco de dados privado"));
    // The rename inside one folder replaces nothing and is atomic, so a later run sees either no
    // data or a whole cluster.
    if (::rename(QFile::encodeName(working).constData(), QFile::encodeName(data).constData()) != 0)
        throw ServerError(QStringLiteral("Não foi possível pôr no lugar o banco de dados criado em %1.")
                              .arg(working)
                              .toStdString());
}

// Scans the server log for the last FATAL or PANIC line written after offset from, giving the text
// from the level onward with its whitespace collapsed.
QString PrivateServer::lastFatalLine(qint64 from) const
{
    QFile log(m_folder + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = log.size();
    // At most the last 256 KiB are read: a 1 MiB log with from 0 starts at 786432. When from is
    // past the end, the log was cut and is read from its start.
    from = std::max(from, size - 256 * 1024);
    if (from > 0 && from <= size)
        log.seek(from);
    QString fatal;
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
        for (const char *level : {"FATAL:", "PANIC:"}) {
            const qsizetype at = line.indexOf(QLatin1String(level));
            if (at >= 0)
                fatal = line.mid(at).simplified();
        }
    }
    return fatal;
}

// --- starting and stopping ---------------------------------------------------------------------

void PrivateServer::startLocked()
{
    // A server already running on the folder, for example started by another user of it, is reused
    // as it is.
    createCluster();
    if (isRunning())
        return;
    clearStaleLock();

    // listen_addresses='' leaves only the Unix socket, created in the folder with mode 0700, so
    // connections come only from the folder's owner.
    QString options = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' "
                                     "-c unix_socket_permissions=0700 -p %2")
                          .arg(m_folder)
                          .arg(m_port);
    // Test runs give up crash durability for speed.
    if (m_mode == Mode::Tests)
        options += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                                  " -c max_connections=100");
    // Each extra setting is appended after -c as it stands, unquoted.
    for (const QString &setting : m_settings)
        options += QStringLiteral(" -c ") + setting;
    // The log's size before the start, so that only lines this start wrote are searched for its
    // cause.
    const qint64 logSize = QFileInfo(m_folder + QStringLiteral("/server.log")).size();
    try {
        // pg_ctl waits up to 60 seconds for the server to accept connections; our own limit is 5
        // seconds longer, so pg_ctl reports its timeout first.
        runAsServerUser(pg(QStringLiteral("pg_ctl")),
                        {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-l"),
                         m_folder + QStringLiteral("/server.log"), QStringLiteral("-o"), options,
                         QStringLiteral("-w"), QStringLiteral("-t"), QString::number(kStartTimeoutMs / 1000),
                         QStringLiteral("start")},
                        kStartTimeoutMs + 5'000, QStringLiteral("O início do banco de dados privado"));
    } catch (const ServerError &) {
        // pg_ctl says only that it stopped waiting; the cause is in the server's log.
        const QString fatal = lastFatalLine(logSize);
        // With no FATAL or PANIC line in the new part of the log, pg_ctl's own error is rethrown
        // unchanged.
        if (fatal.isEmpty())
            throw;
        throw ServerError(
            QStringLiteral("O banco de dados privado não iniciou: %1").arg(fatal).toStdString());
    }
}

void PrivateServer::stopLocked()
{
    if (!isRunning())
        return;
    // Fast mode ends open sessions, rolling back their transactions, instead of waiting for them.
    runAsServerUser(pg(QStringLiteral("pg_ctl")),
                    {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-m"),
                     QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                    kStartTimeoutMs, QStringLiteral("A parada do banco de dados privado"));
}

void PrivateServer::start()
{
    // Reports a missing PostgreSQL installation before the folder is marked or changed.
    binDir(); // one clear sentence when the server is not installed
    // The mark goes in before the lock, because the lock file lives in the folder and no file of
    // ours may appear there unmarked.
    takeFolder();
    Lock lock(*this);
    claimFolder();
    startLocked();
}

void PrivateServer::stop()
{
    // Only a folder of ours can hold a server of ours.
    if (!marked())
        return;
    // Checking the mark first keeps stop from creating a lock file in a folder that is not ours.
    Lock lock(*this);
    stopLocked();
}

// --- users -------------------------------------------------------------------------------------

QList<PrivateServer::User> PrivateServer::readUsers() const
{
    // Each line is "pid start"; an entry is kept only while that pid still runs with the same
    // start time, so programs that ended or crashed fall out of the list.
    QList<User> users;
    QFile file(m_folder + QLatin1Char('/') + QLatin1String(kUsersName));
    if (!file.open(QIODevice::ReadOnly))
        return users;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 2)
            continue;
        bool pidOk = false, startOk = false;
        const User u{parts[0].toLongLong(&pidOk), parts[1].toULongLong(&startOk)};
        if (pidOk && startOk && u.pid > 0 && processStartTime(u.pid) == u.start)
            users << u; // the program that registered is still the one running
    }
    return users;
}

void PrivateServer::writeUsers(const QList<User> &users) const
{
    const QString path = m_folder + QLatin1Char('/') + QLatin1String(kUsersName);
    // Written to a side file and renamed over the list, so a reader under the lock never sees half
    // a list.
    QFile file(path + QStringLiteral(".novo"));
    QByteArray text;
    for (const User &u : users)
        text += QByteArray::number(u.pid) + ' ' + QByteArray::number(u.start) + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw ServerError(QStringLiteral("Não foi possível registrar o uso do banco de dados privado em %1.")
                              .arg(m_folder)
                              .toStdString());
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw ServerError(QStringLiteral("Não foi possível registrar o uso do banco de dados privado em %1.")
                              .arg(m_folder)
                              .toStdString());
}

PrivateServer::User PrivateServer::self()
{
    const qint64 pid = ::getpid();
    return {pid, processStartTime(pid)};
}

// Returns the process start time from /proc, or 0 when the process is gone, unreadable or a
// zombie.
quint64 PrivateServer::processStartTime(qint64 pid)
{
    // Field 22 of /proc/PID/stat; the name in field 2 may hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    // The fields after ") " start with field 3, the state, so field 22 is index 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return 0; // an ended program waiting for its parent is no user
    return fields[19].toULongLong();
}

int PrivateServer::liveUsers() const
{
    // An unmarked folder has no users, and the check avoids creating a lock file in it.
    if (!marked())
        return 0;
    Lock lock(*this);
    return int(readUsers().size());
}

// Registers this process as a user of the server, starting it when needed, and runs prepare under
// the folder's lock; a second call does nothing.
void PrivateServer::attach(const std::function<void(PrivateServer &)> &prepare)
{
    if (m_attached)
        return;
    binDir();
    takeFolder();
    Lock lock(*this);
    claimFolder();
    const User me = self();
    QList<User> users = readUsers();
    // Registered before the start, so a detach by another run sharing the folder sees this user
    // and leaves the server up.
    users << me;
    writeUsers(users);
    m_attached = true;
    try {
        startLocked();
        if (prepare)
            prepare(*this);
    } catch (...) {
        // Undoes the registration, and stops the server only when no other live user remains; the
        // list is reread so entries of ended programs do not count.
        users.removeAll(me);
        m_attached = false;
        try {
            writeUsers(users);
            if (readUsers().isEmpty())
                stopLocked();
        } catch (const ServerError &) {
            // the first failure is the one reported
        }
        throw;
    }
}

void PrivateServer::detach()
{
    if (!m_attached)
        return;
    // Cleared before the work, so a call that throws is not repeated by a later detach.
    m_attached = false;
    Lock lock(*this);
    QList<User> users = readUsers();
    users.removeAll(self());
    writeUsers(users);
    // The last user to leave stops the server; users is the reread list of live programs without
    // this one.
    if (users.isEmpty())
        stopLocked();
}

QString PrivateServer::connInfo(const QString &database, const QString &user) const
{
    // Values in single quotes, backslashes and quotes escaped, as libpq reads them.
    const auto q = [](QString v) {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    // The host is the folder path, which libpq takes as a Unix socket directory because it starts
    // with '/'.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(q(m_folder))
        .arg(m_port)
        .arg(q(database), q(user.isEmpty() ? superuser() : user));
}

void PrivateServer::psql(const QString &database, const QStringList &args, const QString &what) const
{
    // -X skips the user's psqlrc; ON_ERROR_STOP=1 makes psql stop at the first failing statement
    // and exit non-zero, so a failed load is not reported as success.
    const QStringList base{QStringLiteral("-X"), QStringLiteral("-q"),
                           QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-h"), m_folder,
                           QStringLiteral("-p"), QString::number(m_port),
                           QStringLiteral("-U"), superuser(),
                           QStringLiteral("-d"), database};
    const Outcome o = run(pg(QStringLiteral("psql")), base + args, kSqlTimeoutMs);
    if (!o.started)
        throw ServerError("O programa psql não foi encontrado; instale o pacote postgresql-client.");
    if (!o.finished || o.exitCode != 0) {
        // One sentence: the first error line (psql names the file and line); the rest of the
        // report stays in the server's log.
        QString line;
        // The first line naming an error is preferred; when none matches, the first output line is
        // used.
        for (const QString &l : QString::fromLocal8Bit(o.output).split(QLatin1Char('\n')))
            if (l.contains(QStringLiteral("ERROR")) || l.contains(QStringLiteral("FATAL")) ||
                l.contains(QStringLiteral("error"))) {
                line = l.trimmed();
                break;
            }
        throw ServerError(QStringLiteral("%1 falhou: %2")
                              .arg(what, line.isEmpty() ? firstLine(o.output) : line)
                              .toStdString());
    }
}

QString PrivateServer::queryValue(const QString &database, const QString &sql) const
{
    // -A and -t print bare values without headers or alignment, so a one-value query yields its
    // value alone, such as "1".
    const Outcome o =
        run(pg(QStringLiteral("psql")),
            {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"), m_folder,
             QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), superuser(),
             QStringLiteral("-d"), database, QStringLiteral("-c"), sql},
            kSqlTimeoutMs);
    if (!o.finished || o.exitCode != 0)
        throw ServerError(QStringLiteral("Não foi possível consultar o banco de dados privado: %1")
                              .arg(firstLine(o.output))
                              .toStdString());
    return QString::fromUtf8(o.output).trimmed();
}

bool PrivateServer::databaseExists(const QString &name) const
{
    // Asked in the postgres maintenance database; no matching row gives empty output, which is not
    // "1".
    return queryValue(
               QStringLiteral("postgres"),
               QStringLiteral("select 1 from pg_database where datname = %1").arg(quoteLiteral(name))) ==
           QLatin1String("1");
}

void PrivateServer::runSql(const QString &database, const QString &sql) const
{
    psql(database, {QStringLiteral("-c"), sql}, QStringLiteral("O comando SQL"));
}

void PrivateServer::createDatabase(const QString &name, const QString &templateName) const
{
    QString sql = QStringLiteral("CREATE DATABASE %1").arg(quoteIdent(name));
    if (!templateName.isEmpty())
        sql += QStringLiteral(" TEMPLATE %1").arg(quoteIdent(templateName));
    runSql(QStringLiteral("postgres"), sql);
}

void PrivateServer::dropDatabase(const QString &name) const
{
    // FORCE ends other sessions connected to the database, which would otherwise block the drop.
    runSql(QStringLiteral("postgres"),
           QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(name)));
}

void PrivateServer::runSqlFile(const QString &database, const QString &file,
                               const QStringList &variables) const
{
    if (!QFileInfo::exists(file))
        throw ServerError(QStringLiteral("O arquivo %1 não existe.").arg(file).toStdString());
    QStringList args;
    // Each variable is "name=value", passed to psql as -v, such as "estacao=PESAGEM01".
    for (const QString &v : variables)
        args << QStringLiteral("-v") << v;
    args << QStringLiteral("-f") << file;
    psql(database, args, QStringLiteral("A carga de %1").arg(QFileInfo(file).fileName()));
}

void PrivateServer::createEnterpriseDatabase(const QString &name, bool withDemo) const
{
    // Loaded under a separate name ("pesagem" becomes "pesagem_em_carga"), so the real name
    // appears only through the final rename, once the load is complete.
    const QString loading = name + QStringLiteral("_em_carga");
    dropDatabase(loading); // what a load cut short left behind
    createDatabase(loading);
    try {
        runSqlFile(loading, sqlFolder() + QStringLiteral("/install.sql"));
        if (withDemo)
            runSqlFile(loading, sqlFolder() + QStringLiteral("/demo.sql"),
                       {QStringLiteral("estacao=%1").arg(workstationName())});
    } catch (...) {
        dropDatabase(loading); // never leave a half-loaded database behind
        throw;
    }
    runSql(QStringLiteral("postgres"),
           QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(quoteIdent(loading), quoteIdent(name)));
}

} // namespace pesagem::pgserver
