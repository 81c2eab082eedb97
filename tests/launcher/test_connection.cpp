// pesagem against a configured server (--db / PESAGEM_DB): connection strings reach libpq as
// written, passwords stay off the command line and out of statement text, the handover rows
// end with the session, the company is checked, and each failure is one sentence with its code.
#include "launcher/ConnInfo.h"
#include "launcher/ExitCodes.h"
#include "launcher/HostSession.h"
#include "platform/db/DbError.h"
#include "platform/db/Secret.h"
#include "tests/launcher/PesagemRun.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pesagem;
using namespace pesagem::launcher;
using pesagem::test::expectOneSentence;
using pesagem::test::runPesagem;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// Every run below that is expected to reach the window sets this to "300". The lost-connection run
// leaves it out, because its window must stay open until the test ends it with a signal.
const QString kCloseSoon = QStringLiteral("PESAGEM_CLOSE_AFTER_MS");

// One scratch database serves the whole suite, so a test that changes it must undo the change
// itself. Examples are the company row removed and put back, and the per-database log settings
// reset. Each test also drops the host connection that openHostConnection registers, so that the
// next test starts without it.
class ConnectionTest : public ::testing::Test {
protected:
    // The database is created once for all tests in the suite, not once per test.
    static void SetUpTestSuite() { s_db = new ScratchDatabase(QStringLiteral("conexao_super")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        // Set back to null so that a later set-up of the suite starts from a fresh database.
        s_db = nullptr;
    }
    // `false` fetches the registered handle without opening it again. The handle is closed first,
    // then unregistered, so the next openHostConnection call can register the name anew.
    void TearDown() override
    {
        if (QSqlDatabase::contains(QLatin1String(kHostConnection))) {
            QSqlDatabase::database(QLatin1String(kHostConnection), false).close();
            QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
        }
    }
    // This counts the rows of every session, not only the last run's. After each run it must be 0:
    // whether the module took the rows or the run removed them itself, none may outlive the
    // session.
    static int handoverRowsLeft()
    {
        return scalar(s_db->db(), QStringLiteral("select count(*) from novra.novra_session_dados")).toInt();
    }
    /// The test run's server log from byte `from` on.
    static QString serverLogSince(qint64 from)
    {
        // If the log cannot be opened, the result is empty, and waitForLog then waits out its
        // deadline.
        QFile log(qEnvironmentVariable("PESAGEM_TEST_PGDIR") + QStringLiteral("/server.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // Seeking to `from` means that only what the server wrote after the measured size is
        // searched.
        log.seek(from);
        return QString::fromUtf8(log.readAll());
    }
    static qint64 serverLogSize()
    {
        // Taken before the work whose statements are looked for, and passed later as `from`.
        return QFile(qEnvironmentVariable("PESAGEM_TEST_PGDIR") + QStringLiteral("/server.log")).size();
    }
    /// Waits until the server has written `text` to its log after byte `from`.
    static QString waitForLog(qint64 from, const QString &text)
    {
        // The log is polled every 50 ms for up to 10 s. On timeout the text read so far is still
        // returned, so the caller's failing expectation shows what the log held.
        QDeadlineTimer deadline(10'000);
        QString log;
        while (!(log = serverLogSince(from)).contains(text) && !deadline.hasExpired())
            QThread::msleep(50);
        return log;
    }

    // Declared `inline`, so the static member needs no definition outside the class.
    static inline ScratchDatabase *s_db = nullptr;
};

// The options value holds a space, and the application_name value holds "dbname=postgres" inside
// its quotes. Both must reach libpq as single values. If the quoted text were split into keys,
// current_database would become postgres instead of the scratch database.
TEST_F(ConnectionTest, EveryValueReachesLibpqAsWritten)
{
    {
        QSqlDatabase db = openHostConnection(parseConnInfo(s_db->connInfo(QStringLiteral("operador")) +
                                                           QStringLiteral(" options='-c work_mem=8MB'")),
                                             1);
        EXPECT_EQ(scalar(db, QStringLiteral("show work_mem")).toString(), QStringLiteral("8MB"));
        db.close();
    }
    // Both blocks open the connection under the same registered name, so the first one is released
    // before the second opens.
    TearDown();
    {
        QSqlDatabase db =
            openHostConnection(parseConnInfo(s_db->connInfo(QStringLiteral("operador")) +
                                             QStringLiteral(" application_name='x dbname=postgres'")),
                               1);
        // The database is still the scratch one, which shows that the dbname inside the quoted
        // value was not taken as a key.
        EXPECT_EQ(scalar(db, QStringLiteral("select current_database()")).toString(), s_db->name());
        EXPECT_EQ(scalar(db, QStringLiteral("show application_name")).toString(),
                  QStringLiteral("x dbname=postgres"));
        db.close();
    }
    // The whole run on such a string.
    const auto r = runPesagem({QStringLiteral("--db"), s_db->connInfo(QStringLiteral("operador")) +
                                                           QStringLiteral(" options='-c work_mem=8MB'")},
                              {{kCloseSoon, QStringLiteral("300")}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
}

// OPERADOR's row for company 2 is deleted first, so that "--company 2" is refused with a sentence
// naming the user. The row is inserted again at the end.
TEST_F(ConnectionTest, EachRefusalIsOneSentenceWithItsCode)
{
    const QString operador = s_db->connInfo(QStringLiteral("operador"));
    test::exec(s_db->db(),
               QStringLiteral(
                   "delete from novra.usuario_empresa where usuario = 'OPERADOR' and codigo_empresa = 2"));
    // Each case lists the arguments, the extra environment, the expected exit code, and a text
    // that the single sentence must contain.
    const struct {
        QStringList args;
        QMap<QString, QString> env;
        int code;
        QString says;
    } cases[] = {
        {{QStringLiteral("--db"), operador + QStringLiteral(" port=abc")},
         {},
         kConnectionFailed,
         QStringLiteral("\"abc\"")},
        {{QStringLiteral("--db"), operador + QStringLiteral(" port=70000")},
         {},
         kConnectionFailed,
         QStringLiteral("70000")},
        {{QStringLiteral("--db"), operador + QStringLiteral(" application_name='a;b'")},
         {},
         kConnectionFailed,
         QStringLiteral("application_name")},
        {{QStringLiteral("--db"), operador, QStringLiteral("--company"), QStringLiteral("99999")},
         {},
         kCompanyRefused,
         QStringLiteral("99999")},
        {{QStringLiteral("--db"), operador, QStringLiteral("--company"), QStringLiteral("2")},
         {},
         kCompanyRefused,
         QStringLiteral("OPERADOR")},
        // a password on the command line is refused before anything runs
        {{QStringLiteral("--db"), operador + QStringLiteral(" password=segredo")},
         {},
         kUsage,
         QStringLiteral("PGPASSWORD")},
    };
    // Every case also gets kCloseSoon, so a run that is wrongly accepted still closes by itself
    // instead of hanging until finish's timeout.
    for (const auto &c : cases) {
        auto env = c.env;
        env.insert(kCloseSoon, QStringLiteral("300"));
        const auto r = runPesagem(c.args, env);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        // expectOneSentence drops the offscreen platform's line first, so only pesagem's own line
        // may remain.
        expectOneSentence(r);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    // This puts back the row deleted at the start, so later tests find OPERADOR allowed in company
    // 2 again.
    test::exec(
        s_db->db(),
        QStringLiteral("insert into novra.usuario_empresa (usuario, codigo_empresa) values ('OPERADOR', 2)"));
}

/// A libpq URI for the test run's server: its socket folder percent-encoded as the host.
QString uriOf(const QString &credentials, const QString &database, const QString &query = {})
{
    // Put together piece by piece: the encoded folder holds "%2F", which arg() would take for its own.
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(test::testServer().socketDir()));
    return QStringLiteral("postgresql://") + credentials + QLatin1Char('@') + folder + QLatin1Char(':') +
           QString::number(test::testServer().port()) + QLatin1Char('/') + database +
           (query.isEmpty() ? QString() : QLatin1Char('?') + query);
}

// Four routes are covered: the folder as the URI host, keys in the URI query through both "--db"
// and "--db=", and PESAGEM_DB with and without a percent-encoded password. Each must exit
// normally, say nothing of its own, and leave no handover rows.
TEST_F(ConnectionTest, UrisAreTakenOnTheCommandLineAndInPesagemDb)
{
    // The raw folder holds no '%', so it can go through arg() in the query form below.
    const QString folder = test::testServer().socketDir();
    const QString byNetloc = uriOf(QStringLiteral("operador"), s_db->name());
    // The two-argument arg() fills %1 and %2, and the following arg() fills the remaining lowest
    // marker, %3, with the port.
    const QString byQuery =
        QStringLiteral("postgresql:///%1?host=%2&port=%3&user=operador&application_name=uri")
            .arg(s_db->name(), folder)
            .arg(test::testServer().port());
    const struct {
        QStringList args;
        QMap<QString, QString> env;
    } cases[] = {
        {{QStringLiteral("--db"), byNetloc}, {}},
        {{QStringLiteral("--db=") + byQuery}, {}},
        {{}, {{QStringLiteral("PESAGEM_DB"), byQuery}}},
        // the password that the command line may not carry, in the environment's URI
        {{}, {{QStringLiteral("PESAGEM_DB"), uriOf(QStringLiteral("operador:se%3Agr%40do"), s_db->name())}}},
    };
    for (const auto &c : cases) {
        auto env = c.env;
        env.insert(kCloseSoon, QStringLiteral("300"));
        const auto r = runPesagem(c.args, env);
        EXPECT_EQ(r.code, kOk) << c.args.join(u' ').toStdString() << c.env.values().join(u' ').toStdString()
                               << "\n"
                               << r.err.toStdString();
        // An empty result means that stderr held nothing but the offscreen platform's line.
        EXPECT_TRUE(test::ownErrors(r.err).isEmpty()) << r.err.toStdString();
        EXPECT_EQ(handoverRowsLeft(), 0);
    }
}

/// A password in either form is refused on the command line (exit 2), and no sentence of the run,
/// the module's or libpq's, shows one, whether refused there or taken from PESAGEM_DB.
TEST_F(ConnectionTest, APasswordIsRefusedOnTheCommandLineAndNeverShownInEitherForm)
{
    // Id128 gives 32 hex digits without braces or dashes. This makes every missing database and
    // user name below unique to this run.
    const QString mark = QUuid::createUuid().toString(QUuid::Id128);
    const QString secret = QStringLiteral("Se:gr@do-") + mark; // as written in a URI: Se%3Agr%40do-...
    // The ':' and '@' in the secret are percent-encoded here, so the URI cases carry the form that
    // the checks below search for as "gr%40do".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    const QString keyValues = s_db->connInfo(QStringLiteral("operador"));
    // The secret is quoted as a key/value connection value, so it stays one value after "
    // password=".
    const QString password = QStringLiteral(" password=") + quoteConnValue(secret);
    const QString db = QStringLiteral("--db");
    const QString env = QStringLiteral("PESAGEM_DB");
    // Each case lists the arguments, the environment and the expected code. Every case is checked
    // for both forms of the secret.
    const struct {
        QStringList args;
        QMap<QString, QString> env;
        int code;
    } cases[] = {
        // on the command line, in either form: refused before anything runs
        {{db, keyValues + password}, {}, kUsage},
        {{db, uriOf(QStringLiteral("operador:") + encoded, s_db->name())}, {}, kUsage},
        {{QStringLiteral("--db=") +
          uriOf(QStringLiteral("operador"), s_db->name(), QStringLiteral("password=") + encoded)},
         {},
         kUsage},
        {{db, keyValues + QStringLiteral(" dbname=") +
                  quoteConnValue(uriOf(QStringLiteral("operador:") + encoded, s_db->name()))},
         {},
         kUsage},
        // a URI given where no connection string goes
        {{uriOf(QStringLiteral("operador:") + encoded, s_db->name())}, {}, kUsage},
        // in the environment, taken, through every refusal of the string, libpq and the server
        {{},
         {{env, uriOf(QStringLiteral("operador:") + encoded, QStringLiteral("nenhum_") + mark)}},
         kConnectionFailed},
        {{}, {{env, keyValues + password + QStringLiteral(" dbname=nenhum_") + mark}}, kConnectionFailed},
        {{},
         {{env, uriOf(QStringLiteral("ninguem_") + mark + QLatin1Char(':') + encoded, s_db->name())}},
         kConnectionFailed},
        {{},
         {{env, uriOf(QStringLiteral("operador:") + encoded, s_db->name(), QStringLiteral("bogus=1"))}},
         kConnectionFailed},
        {{},
         {{env, uriOf(QStringLiteral("operador:") + encoded + QStringLiteral("%zz"), s_db->name())}},
         kConnectionFailed},
        {{},
         {{env, uriOf(QStringLiteral("operador:") + encoded, s_db->name(), QStringLiteral("port=x"))}},
         kConnectionFailed},
        // a dbname that is a URI stands for its keys, as psql takes it (never quoted back by the
        // server as a database that does not exist, cut at 63 bytes)
        {{},
         {{env, keyValues + QStringLiteral(" dbname=") +
                    quoteConnValue(uriOf(QStringLiteral("operador:") + encoded, s_db->name()))}},
         kOk},
        {{},
         {{env, keyValues + QStringLiteral(" dbname=") +
                    quoteConnValue(uriOf(QStringLiteral("operador:") + encoded, QStringLiteral("nenhum")))}},
         kConnectionFailed},
    };
    for (const auto &c : cases) {
        auto environment = c.env;
        environment.insert(kCloseSoon, QStringLiteral("300"));
        // This lets libpq's and Qt's messages reach stderr as well, so the checks below also cover
        // what they print.
        environment.insert(QStringLiteral("PESAGEM_QT_MESSAGES"),
                           QStringLiteral("1")); // libpq's and Qt's too
        const auto r = runPesagem(c.args, environment);
        const std::string which = (c.args + c.env.values()).join(u' ').toStdString();
        EXPECT_EQ(r.code, c.code) << which << "\n" << r.err.toStdString();
        // Only failing runs must end in exactly one sentence of pesagem's own; lines from Qt or
        // libpq may come before it.
        if (c.code != kOk)
            test::lastSentence(r); // one sentence of its own, whatever Qt and libpq said beside it
        // The plain form and the percent-encoded form are both searched, in stdout as well as
        // stderr.
        EXPECT_FALSE((r.err + r.out).contains(QStringLiteral("gr@do"))) << which << "\n"
                                                                        << r.err.toStdString();
        EXPECT_FALSE((r.err + r.out).contains(QStringLiteral("gr%40do"))) << which << "\n"
                                                                          << r.err.toStdString();
    }
    // Checked once, after all cases, including those whose connection was refused before any rows
    // could be written.
    EXPECT_EQ(handoverRowsLeft(), 0);
}

TEST_F(ConnectionTest, AServerThatNeverAnswersEndsTheRunAfterTheDefaultTimeout)
{
    // A socket that listens and never answers: the kernel accepts the connection, nobody speaks.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address with port 0 lets the kernel choose a free loopback port, which getsockname
    // then reads back.
    ASSERT_GE(s, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Once listening, the kernel completes the handshake without any accept(). libpq is therefore
    // connected but gets no reply until its timeout ends the wait.
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    // The string sets no connect_timeout, so the run must use one of its own, and its sentence
    // must name that setting.
    const QString db = QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=y").arg(ntohs(address.sin_port));

    // The wait is capped at 60 s. If the default timeout were longer, finish would kill the run
    // and record a failure.
    const auto r = runPesagem({QStringLiteral("--db"), db}, {}, 60'000);
    ::close(s);
    EXPECT_EQ(r.code, kConnectionFailed) << r.err.toStdString();
    expectOneSentence(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("connect_timeout"))) << r.err.toStdString();
}

// A password is accepted from PESAGEM_DB or from PGPASSWORD. In the third case the module
// directory does not exist, so the module never takes the handover rows and the run has to remove
// them itself.
TEST_F(ConnectionTest, PasswordsComeFromTheEnvironmentAndHandoverRowsEndWithTheSession)
{
    const QString operador = s_db->connInfo(QStringLiteral("operador"));
    const struct {
        QStringList args;
        QMap<QString, QString> env;
        int code;
    } cases[] = {
        {{}, {{QStringLiteral("PESAGEM_DB"), operador + QStringLiteral(" password=segredo")}}, kOk},
        {{QStringLiteral("--db"), operador},
         {{QStringLiteral("PGPASSWORD"), QStringLiteral("segredo")}},
         kOk},
        // the module never takes the rows: the run removes them itself
        {{QStringLiteral("--db"), operador},
         {{QStringLiteral("PESAGEM_MODULE_DIR"), QStringLiteral("/nonexistent")}},
         kLibraryFailed},
    };
    for (const auto &c : cases) {
        auto env = c.env;
        env.insert(kCloseSoon, QStringLiteral("300"));
        // A null value makes startPesagem remove the variable from the child's environment.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString()); // as under root or a service
        const auto r = runPesagem(c.args, env);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code == kOk) {
            EXPECT_TRUE(test::ownErrors(r.err).isEmpty()) << r.err.toStdString();
        } else {
            expectOneSentence(r);
        }
        EXPECT_EQ(handoverRowsLeft(), 0);
    }
}

TEST_F(ConnectionTest, SecretsNeverTravelInStatementText)
{
    const QString secret = QStringLiteral("segredo-") + QUuid::createUuid().toString(QUuid::Id128);
    // Every statement logged, their parameters not: what a careful administrator does.
    test::exec(s_db->db(), QStringLiteral("alter database %1 set log_statement = 'all'").arg(s_db->name()));
    test::exec(s_db->db(),
               QStringLiteral("alter database %1 set log_parameter_max_length = 0").arg(s_db->name()));
    // The log size before the session, so that only this test's statements are searched.
    const qint64 from = serverLogSize();
    {
        Options options;
        const ConnInfo info =
            parseConnInfo(s_db->connInfo(QStringLiteral("operador")) + QStringLiteral(" password=") + secret);
        QSqlDatabase db = openHostConnection(info, 1);
        // These rows hold the password, as the select below shows. The log must contain their
        // insert statement, but never the secret, so the secret must travel as a parameter.
        writeHandoverRows(db, info, options);
        // A wrong role password is reported with its statement even under the default settings.
        try {
            // The secret is sent as $1. As a role password it is wrong, so the call must fail with
            // SQLSTATE 28P01, whose text is checked below.
            db::execSecret(db, QStringLiteral("CALL novra.set_role_novra_user($1)"), {secret});
            ADD_FAILURE() << "a wrong role password was taken";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).contains(QStringLiteral("Senha do papel NOVRA_USER inválida.")))
                << e.what();
            EXPECT_EQ(e.sqlState(), QStringLiteral("28P01"));
        }
        // The stored value equals the secret, which shows that the secret did reach the server
        // even though it never appears in statement text.
        EXPECT_EQ(
            scalar(db, QStringLiteral("select c_value from novra.novra_session where name = '*BDE*PASSWORD'"))
                .toString(),
            secret);
        // Removed here so that handoverRowsLeft stays at 0 for later tests.
        removeHandoverRows(db);
        db.close();
    }
    // This clears both logging settings from the database for the rest of the suite.
    test::exec(s_db->db(), QStringLiteral("alter database %1 reset all").arg(s_db->name()));
    // The server may write a statement to its log after answering it, so the test waits for the
    // last statement before searching.
    const QString log = waitForLog(from, QStringLiteral("set_role_novra_user($1)"));
    EXPECT_TRUE(log.contains(QStringLiteral("insert into novra.novra_session"))) << "statements were logged";
    EXPECT_TRUE(log.contains(QStringLiteral("set_role_novra_user($1)")));
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
}

TEST_F(ConnectionTest, AConnectionLostDuringTheRunIsSaidPlainlyAndEndsItWithCodeFour)
{
    // A name that only this run carries, so its backends can be found in pg_stat_activity.
    const QString app = QStringLiteral("i9-perdida");
    // Without kCloseSoon and with "--modeless", the window stays open until the test stops it.
    auto run = test::startPesagem(
        {QStringLiteral("--db"), s_db->connInfo(QStringLiteral("operador")), QStringLiteral("--modeless")},
        {{QStringLiteral("PGAPPNAME"), app}});
    ASSERT_TRUE(test::waitForWindow(test::testServer(), s_db->name(), app));
    // The run's backends are terminated only after its window has started its own statements.
    // SIGTERM then ends the run, and the expected code is still the lost connection's, not
    // kSignalBase + SIGTERM.
    test::exec(
        s_db->db(),
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where application_name = ?"),
        {app});
    ::kill(pid_t(run->processId()), SIGTERM);
    const auto r = test::finish(*run, 60'000);
    EXPECT_EQ(r.code, kConnectionFailed) << r.err.toStdString();
    expectOneSentence(r);
    EXPECT_TRUE(r.err.contains(lostConnectionMessage())) << r.err.toStdString();
}

// SIGTERM is already pending and blocked when the program starts, so it arrives before any window
// or handover row exists. The exit code is then kSignalBase + SIGTERM, with no rows left behind.
TEST_F(ConnectionTest, ASignalFromTheVeryStartEndsTheWindowsRunBeforeItOpensAnything)
{
    auto run = test::startPesagemWithSignal(
        {QStringLiteral("--db"), s_db->connInfo(QStringLiteral("operador"))}, SIGTERM);
    const auto r = test::finish(*run, 60'000);
    EXPECT_EQ(r.code, kSignalBase + SIGTERM) << r.err.toStdString();
    expectOneSentence(r);
    EXPECT_EQ(
        test::ownErrors(r.err),
        QStringLiteral("pesagem: encerrado pelo sinal SIGTERM antes de abrir a janela; nada foi gravado."));
    EXPECT_EQ(handoverRowsLeft(), 0);
}

// The runtime folder variable is removed and Qt's messages are let through, yet stderr must not
// name that variable.
TEST_F(ConnectionTest, WithoutARuntimeFolderQtHasNothingToSayEvenWhenItsWarningsAreShown)
{
    const auto r = runPesagem({QStringLiteral("--db"), s_db->connInfo(QStringLiteral("operador"))},
                              {{kCloseSoon, QStringLiteral("300")},
                               {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
                               {QStringLiteral("PESAGEM_QT_MESSAGES"), QStringLiteral("1")}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << r.err.toStdString();
}

} // namespace
