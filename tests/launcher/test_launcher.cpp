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
    EXPECT_EQ(parseConnInfo(QStringLiteral("host=a host=b")).value(QStringLiteral("host")),
              QStringLiteral("b"))
        << "a key given twice is its last value, as libpq takes it";
    EXPECT_THROW(parseConnInfo(QStringLiteral("host")), ConnInfoError);
    EXPECT_THROW(parseConnInfo(QStringLiteral("host='open")), ConnInfoError);
    EXPECT_THROW(parseConnInfo(QStringLiteral("   ")), ConnInfoError);
}

/// A URI becomes the keys and values libpq reads from it.
TEST(LauncherOptionsTest, ConnectionUris)
{
    using Pairs = QList<QPair<QString, QString>>;
    const auto pair = [](const char *key, const char *value) {
        return QPair<QString, QString>(QString::fromUtf8(key), QString::fromUtf8(value));
    };
    const struct {
        const char *uri;
        Pairs pairs;
    } cases[] = {
        {"postgresql://", {}},
        {"postgres://srv", {pair("host", "srv")}},
        {"postgresql://operador@srv:5433/novra",
         {pair("user", "operador"), pair("host", "srv"), pair("port", "5433"), pair("dbname", "novra")}},
        {"postgresql://op%40x:p%C3%A1ss%3Aw@/novra",
         {pair("user", "op@x"), pair("password", "páss:w"), pair("dbname", "novra")}},
        {"postgresql://%2Ftmp%2Fpg%20dir/novra", {pair("host", "/tmp/pg dir"), pair("dbname", "novra")}},
        {"postgresql://a:1,b,[::1]:3/d",
         {pair("host", "a,b,::1"), pair("port", "1,,3"), pair("dbname", "d")}},
        {"postgresql:///novra?host=/tmp/x&port=5432&user=operador&application_name=a%20b",
         {pair("dbname", "novra"), pair("host", "/tmp/x"), pair("port", "5432"), pair("user", "operador"),
          pair("application_name", "a b")}},
        {"postgresql://srv?ssl=true&", {pair("host", "srv"), pair("sslmode", "require")}},
        {"postgresql://srv/?password=x", {pair("host", "srv"), pair("password", "x")}},
        {"  postgresql://srv/novra  ", {pair("host", "srv"), pair("dbname", "novra")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseConnInfo(QString::fromUtf8(c.uri)).pairs, c.pairs) << c.uri;
}

/// A broken connection string is refused in a sentence that quotes no part where a password may
/// sit, and its password is found all the same, so that no message carries it.
TEST(LauncherOptionsTest, ABrokenConnectionStringNeverQuotesItsPassword)
{
    const struct {
        const char *text;
        const char *says;
        bool password; ///< SEGREDO is a password there (not a key or a stray word)
    } broken[] = {
        {"postgresql://op:SEGREDO@[::1/novra", "IPv6", true},
        {"postgresql://op:SEGREDO@[]/novra", "IPv6", true},
        {"postgresql://op:SEGREDO@[::1]x/novra", "IPv6", true},
        {"postgresql://op:SEG%zzREDO@srv/novra", "na senha", true},
        {"postgresql://op:SEGREDO%00@srv/novra", "na senha", true},
        {"postgresql://op:SEGREDO@srv/novra?password=SEGREDO=x", "parâmetro \"password\"", true},
        {"postgresql://srv/novra?password=SEG%2REDO", "parâmetro \"password\"", true},
        {"postgresql://op:SEGREDO@srv/novra?sslmode=require&SEGREDO", "2º parâmetro", true},
        {"postgresql://srv/novra?sslmode=require&SEGREDO", "2º parâmetro", false},
        {"postgresql://srv/novra?SEGREDO=1=2", "1º parâmetro", false},
        {"host=srv postgresql://op:SEGREDO@srv/novra", "2ª parte", true},
        {"host=srv SEGREDO", "2ª parte", false},
        {"host=srv password='SEGREDO", "\"password\"", true},
        {"password=SEGREDO user", "\"user\"", true},
        {"dbname='postgresql://op:SEGREDO@srv/novra?x' host", "\"host\"", true},
    };
    for (const auto &c : broken) {
        const QString text = QString::fromUtf8(c.text);
        try {
            parseConnInfo(text);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const ConnInfoError &e) {
            EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.says))) << e.message.toStdString();
            EXPECT_FALSE(e.message.contains(QStringLiteral("SEG"))) << e.message.toStdString();
        }
        EXPECT_EQ(passwordsIn(text).filter(QStringLiteral("SEG")).isEmpty(), !c.password) << c.text;
    }

    // Every form of a password, as written and as libpq reads it; none where there is none.
    const struct {
        const char *text;
        QStringList passwords;
    } named[] = {
        {"host=srv password=SEGREDO", {QStringLiteral("SEGREDO")}},
        {"host=srv PASSWORD = 'SEG\\'REDO'", {QStringLiteral("SEG'REDO")}},
        {"postgresql://op:SEG%40REDO@srv", {QStringLiteral("SEG@REDO"), QStringLiteral("SEG%40REDO")}},
        {"postgresql://srv?Password=SEGREDO", {QStringLiteral("SEGREDO")}},
        {"dbname='postgresql://op:SEGREDO@srv/novra'", {QStringLiteral("SEGREDO")}},
        {"dbname='host=srv password=SEGREDO'", {QStringLiteral("SEGREDO")}},
        {"host=srv dbname=password user=op", {}},
        {"postgresql://op:@srv/novra?application_name=password", {}},
    };
    for (const auto &c : named) {
        QStringList found = passwordsIn(QString::fromUtf8(c.text));
        QStringList expected = c.passwords;
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected) << c.text;
    }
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
