// pesagem on its private server under careless input, crashes, races and signals: the data
// folder's rules, three runs at once, a kill during the cluster's creation, kill -9, SIGTERM,
// SIGINT and SIGHUP, and a server that will not start.
#include "launcher/ExitCodes.h"
#include "platform/pgserver/PrivateServer.h"
#include "tests/launcher/PesagemRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pesagem;
using namespace pesagem::launcher;
using pesagem::pgserver::PrivateServer;
using pesagem::test::expectOneSentence;
using pesagem::test::finish;
using pesagem::test::runPesagem;
using pesagem::test::startPesagem;

namespace {

const QString kCloseSoon = QStringLiteral("PESAGEM_CLOSE_AFTER_MS");

/// A base folder the postgres system user can reach (when the tests run as root).
std::unique_ptr<QTemporaryDir> reachableTempDir()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pesagem-i9-XXXXXX"));
    ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    return dir;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

uid_t ownerOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_uid;
}

/// One private cluster for the group, created by a first run; each test leaves it stopped.
class PrivateServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_base = reachableTempDir().release();
        s_folder = s_base->path() + QStringLiteral("/dados");
        const auto r =
            runPesagem({QStringLiteral("--data-dir"), s_folder}, {{kCloseSoon, QStringLiteral("300")}});
        ASSERT_EQ(r.code, kOk) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        PrivateServer(s_folder, PrivateServer::Mode::Operator).stop();
        delete s_base;
        s_base = nullptr;
    }
    static PrivateServer server() { return PrivateServer(s_folder, PrivateServer::Mode::Operator); }

    static inline QTemporaryDir *s_base = nullptr;
    static inline QString s_folder;
};

/// Everything under `folder` (itself included): path, owner, mode and, for files, contents.
QStringList estado(const QString &folder)
{
    QStringList r;
    const auto descreve = [&](const QString &path) {
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString linha = QStringLiteral("%1 %2 %3").arg(path).arg(st.st_uid).arg(st.st_mode & 07777, 0, 8);
        QFile f(path);
        if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
            linha += QLatin1Char(' ') + QString::fromUtf8(f.readAll());
        r << linha;
    };
    descreve(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        descreve(it.next());
    r.sort();
    return r;
}

/// Gives `path` and everything under it to the system user `nobody` (the tests run as root).
void entregaANobody(const QString &path)
{
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    QStringList caminhos{path};
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        caminhos << it.next();
    for (const QString &c : caminhos)
        ASSERT_EQ(::lchown(QFile::encodeName(c).constData(), nobody->pw_uid, nobody->pw_gid), 0)
            << c.toStdString();
}

TEST(PrivateServerFolderTest, AFolderNeitherEmptyNorOursIsRefusedAndLeftAsItWas)
{
    auto base = reachableTempDir();
    const auto pasta = [&](const QString &nome, const QStringList &arquivos) {
        const QString folder = base->path() + QLatin1Char('/') + nome;
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        for (const QString &a : arquivos) {
            QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + a).path());
            QFile f(folder + QLatin1Char('/') + a);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precioso\n");
        }
        return folder;
    };
    const QString foreign = pasta(QStringLiteral("alheia"), {QStringLiteral("f")});
    const QString withData = pasta(QStringLiteral("com-data"), {});
    QDir().mkpath(withData + QStringLiteral("/data"));
    // Names pesagem itself uses, but not put there by pesagem (the folder holds no mark): another
    // user's files that merely look alike.
    const QString workingName =
        pasta(QStringLiteral("com-data-novo"), {QStringLiteral("data.novo/important.txt")});
    const QString loneCluster = pasta(QStringLiteral("so-pg-version"), {QStringLiteral("data/PG_VERSION")});
    const QString ourNames =
        pasta(QStringLiteral("nomes-nossos"), {QStringLiteral("server.log"), QStringLiteral(".pesagem.lock"),
                                               QStringLiteral(".pesagem-usuarios")});
    for (const QString &f : {workingName, loneCluster, ourNames})
        entregaANobody(f);
    const QString plainFile = base->path() + QStringLiteral("/arquivo");
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("conteúdo");
    }
    const auto link = [](const QString &target, const QString &name) {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
        return name;
    };
    const QByteArray markText =
        "Pasta do banco de dados privado do pesagem; apague a pasta inteira para descartá-lo.\n";
    const auto marked = [&](const QString &nome) {
        const QString folder = pasta(nome, {});
        QFile mark(folder + QLatin1Char('/') + PrivateServer::markName());
        EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(markText);
        return folder;
    };
    // A link given as the folder, even to an empty one, would hand its target to the server.
    const QString emptyTarget = pasta(QStringLiteral("alvo-vazio"), {});
    const QString linkToEmpty = link(emptyTarget, base->path() + QStringLiteral("/link-para-vazia"));
    // A link among a folder's own names, even a folder of ours, would take the server's writes
    // (here its log) elsewhere.
    const QString precious =
        pasta(QStringLiteral("fora"), {QStringLiteral("precioso.txt")}) + QStringLiteral("/precioso.txt");
    const QString ourWithLink = marked(QStringLiteral("nossa-com-link"));
    link(precious, ourWithLink + QStringLiteral("/server.log"));
    // Something named like the mark that is not the mark: a folder, another text, a link to a mark.
    const QString markFolder = pasta(QStringLiteral("marca-pasta"), {});
    QDir().mkpath(markFolder + QLatin1Char('/') + PrivateServer::markName());
    const QString markOtherText = pasta(QStringLiteral("marca-outra"), {PrivateServer::markName()});
    const QString realMark =
        marked(QStringLiteral("marca-de-verdade")) + QLatin1Char('/') + PrivateServer::markName();
    const QString markLink = pasta(QStringLiteral("marca-link"), {});
    link(realMark, markLink + QLatin1Char('/') + PrivateServer::markName());

    const QStringList outside{emptyTarget, precious};
    QStringList outsideBefore;
    for (const QString &f : outside)
        outsideBefore << estado(f);
    for (const QString &folder : {foreign, withData, workingName, loneCluster, ourNames, plainFile,
                                  linkToEmpty, ourWithLink, markFolder, markOtherText, markLink}) {
        const QStringList antes = estado(folder);
        const auto r =
            runPesagem({QStringLiteral("--data-dir"), folder}, {{kCloseSoon, QStringLiteral("300")}});
        EXPECT_EQ(r.code, kServerFailed) << folder.toStdString() << "\n" << r.err.toStdString();
        expectOneSentence(r);
        EXPECT_TRUE(r.err.contains(folder)) << r.err.toStdString();
        EXPECT_EQ(estado(folder), antes) << "nothing in it changed: " << folder.toStdString();
    }
    QStringList outsideAfter;
    for (const QString &f : outside)
        outsideAfter << estado(f);
    EXPECT_EQ(outsideAfter, outsideBefore) << "nothing a link points to changed";
}

TEST(PrivateServerFolderTest, AnEmptyFolderOfAnotherUserIsTakenAndMarked)
{
    auto base = reachableTempDir();
    const QString vazia = base->path() + QStringLiteral("/vazia");
    QDir().mkpath(vazia);
    entregaANobody(vazia);
    const auto r = runPesagem({QStringLiteral("--data-dir"), vazia}, {{kCloseSoon, QStringLiteral("300")}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(vazia + QLatin1Char('/') + PrivateServer::markName()));
    EXPECT_EQ(modeOf(vazia), mode_t(0700));
    EXPECT_EQ(ownerOf(vazia), ::getpwnam("postgres")->pw_uid);
    PrivateServer(vazia, PrivateServer::Mode::Operator).stop();
}

TEST(PrivateServerFolderTest, ThreeRunsStartedTogetherAllReachTheWindowAndTheLastStopsTheServer)
{
    auto base = reachableTempDir();
    const QString folder = base->path() + QStringLiteral("/juntos");
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(startPesagem({QStringLiteral("--data-dir"), folder, QStringLiteral("--modeless")},
                                    {{kCloseSoon, QStringLiteral("2000")}}));
    for (auto &p : runs) {
        const auto r = finish(*p);
        EXPECT_EQ(r.code, kOk) << r.err.toStdString();
        EXPECT_TRUE(test::ownErrors(r.err).isEmpty()) << r.err.toStdString();
    }
    PrivateServer server(folder, PrivateServer::Mode::Operator);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.liveUsers(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + PrivateServer::markName()));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

// Settings given to a server reach it at its start, after the mode's own.
TEST(PrivateServerFolderTest, SettingsGivenReachTheServerAtItsStart)
{
    const auto base = reachableTempDir();
    PrivateServer server(base->path() + QStringLiteral("/servidor"), PrivateServer::Mode::Tests);
    server.setSettings({QStringLiteral("work_mem=7MB"), QStringLiteral("shared_buffers=160MB")});
    server.start();
    const auto para = qScopeGuard([&] { server.stop(); });
    EXPECT_NO_THROW(
        server.runSql(QStringLiteral("postgres"),
                      QStringLiteral("DO $$ BEGIN "
                                     "IF current_setting('work_mem') <> '7MB' "
                                     "OR current_setting('shared_buffers') <> '160MB' "
                                     "OR current_setting('fsync') <> 'off' THEN "
                                     "RAISE EXCEPTION 'settings %, %, %', current_setting('work_mem'), "
                                     "current_setting('shared_buffers'), current_setting('fsync'); "
                                     "END IF; END $$")));
}

TEST(PrivateServerFolderTest, ARunKilledWhileTheClusterIsCreatedLeavesAFolderTheNextRunUses)
{
    auto base = reachableTempDir();
    const QString folder = base->path() + QStringLiteral("/interrompida");
    auto first = startPesagem({QStringLiteral("--data-dir"), folder}, {{kCloseSoon, QStringLiteral("300")}});
    QDeadlineTimer deadline(60'000);
    bool seen = false;
    while (!deadline.hasExpired() && first->state() == QProcess::Running) {
        if (QFileInfo::exists(folder + QStringLiteral("/data.novo/PG_VERSION"))) {
            seen = true;
            break;
        }
        QThread::msleep(5);
    }
    EXPECT_TRUE(seen) << "the cluster is created under its working name";
    first->kill();
    first->waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/data/PG_VERSION")));

    const auto r = runPesagem({QStringLiteral("--data-dir"), folder}, {{kCloseSoon, QStringLiteral("300")}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/data.novo")));
    EXPECT_FALSE(PrivateServer(folder, PrivateServer::Mode::Operator).isRunning());
}

TEST_F(PrivateServerTest, AfterKillNineTheNextRunStopsTheServerAtItsEnd)
{
    const QString app = QStringLiteral("i9-kill9");
    auto victim = startPesagem({QStringLiteral("--data-dir"), s_folder, QStringLiteral("--modeless")},
                               {{QStringLiteral("PGAPPNAME"), app}});
    ASSERT_TRUE(test::waitForWindow(server(), QStringLiteral("pesagem"), app));
    victim->kill();
    victim->waitForFinished();
    EXPECT_TRUE(server().isRunning()) << "nobody stopped it";

    const auto r =
        runPesagem({QStringLiteral("--data-dir"), s_folder}, {{kCloseSoon, QStringLiteral("300")}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_FALSE(server().isRunning());
    EXPECT_EQ(server().liveUsers(), 0);
}

TEST_F(PrivateServerTest, TermIntAndHupCloseTheWindowAndStopTheServer)
{
    const struct {
        int sig;
        bool modeless;
    } cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, true}};
    for (const auto &c : cases) {
        const QString app = QStringLiteral("i9-sinal-%1").arg(c.sig);
        QStringList args{QStringLiteral("--data-dir"), s_folder};
        if (c.modeless)
            args << QStringLiteral("--modeless");
        auto run = startPesagem(args, {{QStringLiteral("PGAPPNAME"), app}});
        ASSERT_TRUE(test::waitForWindow(server(), QStringLiteral("pesagem"), app));
        ::kill(pid_t(run->processId()), c.sig);
        const auto r = finish(*run, 60'000);
        EXPECT_EQ(r.code, kSignalBase + c.sig) << r.err.toStdString();
        expectOneSentence(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("SIG"))) << r.err.toStdString();
        EXPECT_FALSE(server().isRunning()) << "signal " << c.sig;
    }
}

TEST_F(PrivateServerTest, AServerThatWillNotStartIsReportedByItsFatalLine)
{
    const QString conf = s_folder + QStringLiteral("/data/postgresql.conf");
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\nshared_buffers = 'muito'\n");
    file.close();

    const auto r =
        runPesagem({QStringLiteral("--data-dir"), s_folder}, {{kCloseSoon, QStringLiteral("300")}});

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
    file.close();
    EXPECT_EQ(r.code, kServerFailed);
    expectOneSentence(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("FATAL:"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("postgresql.conf"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("stopped waiting"))) << r.err.toStdString();
    EXPECT_FALSE(server().isRunning());
    EXPECT_EQ(server().liveUsers(), 0);
}

} // namespace
