// pesagem as a program: its options, its exit codes and one clear sentence for each failure,
// and a whole run through the module's exports on the test run's private database.
#include "launcher/ConnInfo.h"
#include "launcher/HostSession.h"
#include "launcher/ImportCommand.h"
#include "launcher/Options.h"
#include "launcher/ReportCommand.h"
#include "tests/launcher/PesagemRun.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace pesagem;
using namespace pesagem::launcher;

namespace {

using Outcome = test::PesagemOutcome;

Outcome runPesagem(const QStringList &args, const QMap<QString, QString> &env = {}, int timeoutMs = 120'000)
{
    return test::runPesagem(args, env, timeoutMs);
}

/// One sentence of pesagem's own on stderr, as its last line (Qt may warn before it).
void expectLastSentence(const Outcome &r)
{
    EXPECT_TRUE(test::lastSentence(r).startsWith(QStringLiteral("pesagem: "))) << r.err.toStdString();
}

TEST(LauncherOptionsTest, ParsesEveryOption)
{
    const Options o = parseOptions({QStringLiteral("--language"), QStringLiteral("3"),
                                    QStringLiteral("--company=2"), QStringLiteral("--modeless"),
                                    QStringLiteral("--db"), QStringLiteral("host=/x dbname=y"),
                                    QStringLiteral("--data-dir"), QStringLiteral("/tmp/d")});
    EXPECT_EQ(o.language, 3);
    EXPECT_EQ(o.company, 2);
    EXPECT_TRUE(o.modeless);
    EXPECT_EQ(o.db, QStringLiteral("host=/x dbname=y"));
    EXPECT_EQ(o.dataDir, QStringLiteral("/tmp/d"));

    const QList<QStringList> bad{
        {QStringLiteral("--language"), QStringLiteral("4")},
        {QStringLiteral("--language"), QStringLiteral("x")},
        {QStringLiteral("--company")},
        {QStringLiteral("--company"), QStringLiteral("-1")},
        {QStringLiteral("--bogus")},
        {QStringLiteral("--data-dir=")},
    };
    for (const QStringList &args : bad)
        EXPECT_THROW(parseOptions(args), UsageError) << args.join(u' ').toStdString();
}

/// The subcommands read --lot and the session's options through the one reader, with the same
/// sentences: whatever one refuses, the other refuses in the same words.
TEST(LauncherOptionsTest, TheSubcommandsReadTheLotAndTheSessionAlike)
{
    const auto refusal = [](const auto &parse, const QStringList &args) {
        try {
            parse(args);
        } catch (const UsageError &e) {
            return e.message;
        }
        return QString();
    };
    const QStringList importa{QStringLiteral("f.txt")};
    const QStringList relata{QStringLiteral("-o"), QStringLiteral("a.pdf")};
    const struct {
        QStringList args;
        QString sentence;
    } cases[] = {
        {{QStringLiteral("--lot"), QStringLiteral("2.5")}, QStringLiteral("Valor inválido para --lot: 2.5.")},
        {{QStringLiteral("--lot=0")}, QStringLiteral("Valor inválido para --lot: 0.")},
        {{QStringLiteral("--lot=")}, QStringLiteral("Valor inválido para --lot: .")},
        {{QStringLiteral("--lot"), QStringLiteral("1e16")},
         QStringLiteral("Valor inválido para --lot: 1e16.")},
        {{QStringLiteral("--lot")}, QStringLiteral("A opção --lot precisa de um valor.")},
        {{QStringLiteral("--lot=1"), QStringLiteral("--language"), QStringLiteral("2")},
         QStringLiteral("Opção desconhecida: --language.")},
        {{QStringLiteral("--lot=1"), QStringLiteral("--version")},
         QStringLiteral("Opção desconhecida: --version.")},
        {{QStringLiteral("--lot=1"), QStringLiteral("--company=0")},
         QStringLiteral("Valor inválido para --company: 0.")},
        {{QStringLiteral("--lot=1"), QStringLiteral("--data-dir=")},
         QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refusal(parseImportOptions, importa + c.args), c.sentence)
            << c.args.join(u' ').toStdString();
        EXPECT_EQ(refusal(parseReportOptions, relata + c.args), c.sentence)
            << c.args.join(u' ').toStdString();
    }

    // Without --company a subcommand's session works for the lot's own company (0 until known).
    const QStringList lote{QStringLiteral("--lot=12")};
    EXPECT_EQ(parseImportOptions(importa + lote).session.company, 0);
    EXPECT_EQ(parseReportOptions(relata + lote).session.company, 0);
    EXPECT_EQ(parseImportOptions(importa + lote).lot, 12.0);
    EXPECT_EQ(parseReportOptions(relata + lote).lot, 12.0);
}

TEST(LauncherOptionsTest, ConnInfo)
{
    const ConnInfo c =
        parseConnInfo(QStringLiteral(" host=/tmp/a  port = 5432 password='it\\'s' user='o p' x=a\\ b"));
    EXPECT_EQ(c.value(QStringLiteral("host")), QStringLiteral("/tmp/a"));
    EXPECT_EQ(c.value(QStringLiteral("port")), QStringLiteral("5432"));
    EXPECT_EQ(c.value(QStringLiteral("user")), QStringLiteral("o p"));
    EXPECT_EQ(c.value(QStringLiteral("x")), QStringLiteral("a b"));
    EXPECT_THROW(parseConnInfo(QStringLiteral("host")), ConnInfoError);
    EXPECT_THROW(parseConnInfo(QStringLiteral("host='open")), ConnInfoError);
    EXPECT_THROW(parseConnInfo(QStringLiteral("   ")), ConnInfoError);
}

TEST(LauncherProgramTest, HelpAndUsageErrors)
{
    const Outcome help = runPesagem({QStringLiteral("--help")});
    EXPECT_EQ(help.code, kOk);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--data-dir DIR"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("pesagem-balanca --tcp 4001"))) << "the scale simulator";
    for (const char *sub : {"import", "report"})
        EXPECT_TRUE(
            help.out.contains(QRegularExpression(QStringLiteral("\\n  %1 +\\S").arg(QLatin1String(sub)))))
            << "the subcommand " << sub << " is listed\n"
            << help.out.toStdString();

    const Outcome bad = runPesagem({QStringLiteral("--language"), QStringLiteral("9")});
    EXPECT_EQ(bad.code, kUsage);
    expectLastSentence(bad);
}

TEST(LauncherProgramTest, EachFailureEndsWithOneSentenceAndItsCode)
{
    QTemporaryDir dir;
    test::ScratchDatabase scratch(QStringLiteral("launcher_failures"));
    const QString db = scratch.connInfo();
    const QList<std::tuple<QStringList, QMap<QString, QString>, int>> cases{
        // no server binaries for the private database
        {{QStringLiteral("--data-dir"), dir.path()},
         {{QStringLiteral("PESAGEM_PG_BINDIR"), QStringLiteral("/nonexistent")}},
         kServerFailed},
        // a connection string that is not one
        {{QStringLiteral("--db"), QStringLiteral("host")}, {}, kConnectionFailed},
        // a server that refuses
        {{QStringLiteral("--db"), QStringLiteral("host=/nonexistent dbname=x user=y")},
         {},
         kConnectionFailed},
        {{QStringLiteral("--db"), db + QStringLiteral(" user=nobody")}, {}, kConnectionFailed},
        // no display to open a window on
        {{QStringLiteral("--db"), db},
         {{QStringLiteral("QT_QPA_PLATFORM"), QString()},
          {QStringLiteral("DISPLAY"), QString()},
          {QStringLiteral("WAYLAND_DISPLAY"), QString()}},
         kNoDisplay},
        // the module missing
        {{QStringLiteral("--db"), db}, {{QStringLiteral("PESAGEM_MODULE_DIR"), dir.path()}}, kLibraryFailed},
    };
    for (const auto &[args, env, code] : cases) {
        const Outcome r = runPesagem(args, env);
        EXPECT_EQ(r.code, code) << args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        expectLastSentence(r);
    }
}

/// A whole run on a private database of its own (a second cluster beside the test run's),
/// with the window closed by the test hook: created, loaded, opened, closed, stopped.
TEST(LauncherProgramTest, RunsOnItsOwnPrivateDatabaseAndStopsIt)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pesagem-launcher-XXXXXX"));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString data = dir.path() + QStringLiteral("/dados do operador"); // a blank in the path
    for (const QString &mode : {QStringLiteral("--modeless"), QString()}) {
        QStringList args{QStringLiteral("--data-dir"), data, QStringLiteral("--company"),
                         QStringLiteral("2")};
        if (!mode.isEmpty())
            args << mode;
        const Outcome r =
            runPesagem(args, {{QStringLiteral("PESAGEM_CLOSE_AFTER_MS"), QStringLiteral("300")}});
        EXPECT_EQ(r.code, kOk) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(data + QStringLiteral("/data/postmaster.pid")))
            << "the private server was stopped";
    }
}

} // namespace
