// pesagem import: the real program on a scratch database. Exit codes, one message per line on
// stderr, the options, a process killed in the middle of its write leaving nothing behind, and
// the edges: a signal from the very start or after the commit, a server restarted under it.
#include "launcher/ExitCodes.h"
#include "launcher/ImportCommand.h"
#include "platform/pgserver/PrivateServer.h"
#include "tests/launcher/PesagemRun.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

const QString kAmostras = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");

using Resultado = test::PesagemOutcome;

/// `pesagem import` with `args`, started in the background.
std::unique_ptr<QProcess> inicia(const QStringList &args)
{
    // The process is returned still running; the caller must wait for it or kill it. Each test
    // that uses this ends it with waitForFinished or test::finish.
    return test::startPesagem(QStringList{QStringLiteral("import")} + args);
}

// Prepends the `import` subcommand and waits up to 120,000 ms for the run. It returns the exit
// code and the captured stdout and stderr, which the tests read as `code`, `out` and `err`.
Resultado roda(const QStringList &args)
{
    return test::runPesagem(QStringList{QStringLiteral("import")} + args, {}, 120'000);
}

/// The lines of stderr: the module's or the launcher's only (Qt's own notes stay off it).
QStringList linhas(const QString &erros)
{
    // SkipEmptyParts drops the empty piece after the trailing newline. A single message therefore
    // compares equal to a one-item list, and a blank stderr gives an empty list.
    return erros.split(u'\n', Qt::SkipEmptyParts);
}

/// Waits until a backend runs a statement like `sql` and waits on a lock; its pid, or invalid.
QVariant esperaTrava(const QSqlDatabase &db, const QString &sql)
{
    // Polls every 50 ms for up to 60 s. `sql` is pasted as-is into an ilike pattern, so callers
    // bring their own % wildcards, e.g. "%CARCACA_PESAGEM_IMPORTACAO%", and matching ignores case.
    QElapsedTimer espera;
    espera.start();
    while (espera.elapsed() < 60'000) {
        // asked outside the lock's transaction: a transaction sees the activity as it first read it
        const QVariant pid =
            test::scalar(db, QStringLiteral("select pid from pg_stat_activity where wait_event_type = 'Lock'"
                                            " and query ilike '%1'")
                                 .arg(sql));
        // The loop relies on a query with no matching row giving an invalid value, so a valid one
        // means some backend is waiting on a lock.
        if (pid.isValid())
            return pid;
        QThread::msleep(50);
    }
    // Sixty seconds with no waiting backend; callers assert on isValid() and stop the test there.
    return {};
}

// Each test constructs a new ScratchDatabase named "comando_importacao" in SetUp and releases it
// in TearDown, so rows written by one test are not what the next one counts against.
class ComandoImportacaoTest : public ::testing::Test {
protected:
    void SetUp() override { m_db = std::make_unique<ScratchDatabase>(QStringLiteral("comando_importacao")); }
    void TearDown() override { m_db.reset(); }
    // QVariant::toInt gives 0 for an invalid or non-numeric value, so a query that returns no row
    // reads as 0 here.
    int conta(const QString &sql) const { return test::scalar(m_db->db(), sql).toInt(); }
    void exec(const QString &sql) const { test::exec(m_db->db(), sql); }
    // Builds file, --lot, --company and --db, with the company defaulting to "1" and --db pointing
    // at the scratch database's default connection string. Tests that must leave --company out or
    // use another user build their lists by hand.
    QStringList base(const QString &arquivo, const QString &lote,
                     const QString &empresa = QStringLiteral("1")) const
    {
        return {arquivo,
                QStringLiteral("--lot"),
                lote,
                QStringLiteral("--company"),
                empresa,
                QStringLiteral("--db"),
                m_db->connInfo()};
    }
    std::unique_ptr<ScratchDatabase> m_db;
};

// Runs the option parser on its own, without starting a process. Both `--company=2` and the
// separate-value form are read.
TEST(ImportOptionsTest, Parsing)
{
    using launcher::parseImportOptions;
    const launcher::ImportOptions o =
        parseImportOptions({"f.txt", "--lot", "2", "--company=2", "--db", "dbname=x"});
    EXPECT_EQ(o.file, QStringLiteral("f.txt"));
    EXPECT_EQ(o.lot, 2);
    EXPECT_EQ(o.session.company, 2);
    EXPECT_EQ(o.session.db, QStringLiteral("dbname=x"));
    // --help alone is accepted with neither a file nor --lot.
    EXPECT_TRUE(parseImportOptions({"--help"}).help);
    // Each of these lists must throw UsageError: a missing --lot, a missing file, a non-integer
    // lot, a fractional lot, two files, and two unknown options. The failing list is printed with
    // the assertion.
    for (const QStringList &ruim :
         {QStringList{"f.txt"}, QStringList{"--lot", "2"}, QStringList{"f.txt", "--lot", "x"},
          QStringList{"f.txt", "--lot", "2.5"}, QStringList{"f.txt", "g.txt", "--lot", "2"},
          QStringList{"f.txt", "--lot", "2", "--modeless"}, QStringList{"f.txt", "--lot", "2", "--nada"}})
        EXPECT_THROW(parseImportOptions(ruim), launcher::UsageError) << ruim.join(u' ').toStdString();
}

TEST_F(ComandoImportacaoTest, ImportsBothSamplesAndReportsOnStdout)
{
    // Lot 2 with the delimited sample under the default company 1 writes 6 weighing rows.
    Resultado r = roda(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2")));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("6 animais gravados no lote 2"))) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("\r"))) << "no progress when stderr is not a terminal";
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);

    // Lot 10 belongs to company 2, so --company is "2" here. The fixed-position sample gives 4
    // weighing rows and one archived file row.
    r = roda(base(kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt"), QStringLiteral("10"),
                  QStringLiteral("2")));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 10")), 4);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 10")),
        1);
}

// File problems exit 9, lot problems 10 and a usage error 2. Only the usage message carries the
// "pesagem import:" prefix.
TEST_F(ComandoImportacaoTest, RefusalsExitWithTheirCodeAndOneLine)
{
    QTemporaryDir dir;
    // Opening WriteOnly and closing at once leaves a zero-byte file, the "vazio" case below.
    QFile vazio(dir.filePath(QStringLiteral("vazio.txt")));
    ASSERT_TRUE(vazio.open(QIODevice::WriteOnly));
    vazio.close();
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    struct Caso {
        QStringList args;
        int codigo;
        QString linha;
    };
    const QList<Caso> casos{
        {base(dir.filePath(QStringLiteral("nada.txt")), QStringLiteral("2")), 9,
         QStringLiteral("Arquivo não encontrado!")},
        {base(vazio.fileName(), QStringLiteral("2")), 9,
         QStringLiteral("Atenção! O arquivo %1 está vazio.").arg(vazio.fileName())},
        {base(dir.path(), QStringLiteral("2")), 9,
         QStringLiteral("Atenção! %1 é uma pasta, não um arquivo.").arg(dir.path())},
        // the lot line check, its CR turned into a blank
        {base(amostra, QStringLiteral("1")), 10,
         QStringLiteral("Atenção! Campo Lote Abate inválido Atenção! O número do lote importado 2 é "
                        "diferente do Lote selecioando 1")},
        {base(amostra, QStringLiteral("4")), 10,
         QStringLiteral("Atenção! As pesagens deste lote já foram importadas; desfaça a importação antes de "
                        "importar outro arquivo.")},
        {base(amostra, QStringLiteral("999")), 10,
         QStringLiteral("Atenção! Lote de abate 999 não encontrado.")},
        {{amostra}, 2, QStringLiteral("pesagem import: Falta a opção --lot. Veja pesagem import --help.")},
    };
    // Besides the code, each refusal must put exactly one line on stderr, equal to the expected
    // sentence.
    for (const Caso &c : casos) {
        const Resultado r = roda(c.args);
        EXPECT_EQ(r.code, c.codigo) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(linhas(r.err), QStringList{c.linha}) << r.err.toStdString();
    }
    // Every run above is refused, so the 6 rows counted across lots 1 and 2 are the ones the
    // scratch database already holds; the check fails if any refusal wrote.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate in (1, 2)")),
        6);

    // Help goes to stdout with exit code 0 and leaves stderr empty.
    const Resultado ajuda = roda({QStringLiteral("--help")});
    EXPECT_TRUE(ajuda.err.isEmpty()) << ajuda.err.toStdString();
    EXPECT_EQ(ajuda.code, 0);
    EXPECT_TRUE(ajuda.out.contains(QStringLiteral("Códigos de saída")));
}

// Each of the three inputs must be refused with code 9 and one line before anything is written.
// Lot 2, checked at the end, stays at 0 rows.
TEST_F(ComandoImportacaoTest, APipeADeviceAndAFileOverTheLimitAreRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("balanca.fifo"));
    // The FIFO is created with mode 0600, and nothing in the test ever writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString gigante = dir.filePath(QStringLiteral("gigante.txt"));
    {
        QFile f(gigante);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 32-byte line repeated 1000 times gives 32,000 real bytes at the start of the file.
        f.write(QByteArray("1;2;M;01;10;A;4;128.40;126.10;\r\n").repeated(1000));
        // 16 * 1024 * 1024 + 1 = 16,777,217 bytes, one byte over the 16 MiB named in the expected
        // message.
        ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1)); // the rest a hole: no disk, no time
    }
    struct Caso {
        QString arquivo;
        QString linha;
    };
    const QList<Caso> casos{
        {fifo, QStringLiteral("Atenção! %1 não é um arquivo comum, e sim um pipe (FIFO): escolha o arquivo "
                              "gravado pela balança.")
                   .arg(fifo)},
        {QStringLiteral("/dev/null"),
         QStringLiteral(
             "Atenção! /dev/null não é um arquivo comum, e sim um dispositivo de caracteres: escolha "
             "o arquivo gravado pela balança.")},
        {gigante,
         QStringLiteral(
             "Atenção! Arquivo inválido! O arquivo tem mais de 16 MiB: não é um arquivo de balança.")},
    };
    for (const Caso &c : casos) {
        // Lot 2 and the default company 1 for every case, so only the file's type or size decides
        // the refusal.
        const Resultado r = roda(base(c.arquivo, QStringLiteral("2")));
        EXPECT_EQ(r.code, 9) << c.arquivo.toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(linhas(r.err), QStringList{c.linha}) << r.err.toStdString();
    }
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);
}

// Runs as the "operador" user rather than the default connection. Lot 10 belongs to company 2 and
// lot 9 already holds rows of its own.
TEST_F(ComandoImportacaoTest, ALotIsImportedUnderItsOwnCompanyByAUserOfThatCompanyOnly)
{
    const QString delimitado = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    const QString fixo = kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt");
    // connInfo with a user name gives a connection string for that user. The refusal messages
    // below show it as OPERADOR.
    const QString db = m_db->connInfo(QStringLiteral("operador"));
    const auto lote = [&](int n) {
        return conta(
            QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = %1").arg(n));
    };

    // Lot 10 is company 2's: a session of company 1 would write company 1's classes into it.
    Resultado r = roda({delimitado, QStringLiteral("--lot"), QStringLiteral("10"),
                        QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--db"), db});
    // The lot/company mismatch is a lot refusal (10), and the sentence names the lot's company by
    // its code and name.
    EXPECT_EQ(r.code, 10) << r.err.toStdString();
    EXPECT_EQ(linhas(r.err),
              QStringList{QStringLiteral("Atenção! O lote de abate 10 pertence à empresa 2 "
                                         "(FRIGORÍFICO BOM GADO LTDA - FILIAL), não à empresa 1 "
                                         "escolhida.")})
        << r.err.toStdString();
    EXPECT_EQ(lote(10), 0);

    // Without --company the session works for the lot's company, with its layout and classes.
    r = roda({fixo, QStringLiteral("--lot"), QStringLiteral("10"), QStringLiteral("--db"), db});
    // No --company: the run takes lot 10's company. The join below proves all 4 rows got a
    // classification of company 2.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(lote(10), 4);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem c"
                                   " join novra_pec.classificacao_pesagem k"
                                   " on k.id_classificacao_pesagem = c.id_classificacao_pesagem"
                                   " where c.id_lote_abate = 10 and k.codigo_empresa = 2")),
              4);

    // A user who may not work for company 2 imports nothing into its lots, whatever --company says:
    // the database does not show it another company's lot.
    exec(QStringLiteral("delete from novra.usuario_empresa where codigo_empresa = 2"));
    const QString doLote = QStringLiteral("Atenção! Lote de abate 9 não encontrado.");
    const QString daEmpresa =
        QStringLiteral("pesagem import: O usuário OPERADOR não tem permissão na empresa 2 "
                       "(FRIGORÍFICO BOM GADO LTDA - FILIAL).");
    // Without --company, or with company 1, the lot is simply not found (10). Asking for company 2
    // itself fails the permission check with code 8 and the launcher's prefix.
    const struct {
        QStringList empresa;
        int codigo;
        QString linha;
    } recusas[] = {
        {{}, 10, doLote},
        {{QStringLiteral("--company"), QStringLiteral("1")}, 10, doLote},
        {{QStringLiteral("--company"), QStringLiteral("2")}, 8, daEmpresa},
    };
    for (const auto &c : recusas) {
        // The optional --company pair is appended after --db, so the parser must accept options in
        // any position.
        r = roda(QStringList{delimitado, QStringLiteral("--lot"), QStringLiteral("9"), QStringLiteral("--db"),
                             db} +
                 c.empresa);
        EXPECT_EQ(r.code, c.codigo) << r.err.toStdString();
        EXPECT_EQ(linhas(r.err), QStringList{c.linha}) << c.empresa.join(u' ').toStdString();
    }
    // Lot 9 keeps its 2 rows from before: none of the three refused runs wrote into it.
    EXPECT_EQ(lote(9), 2) << "only the rows it had";
}

TEST_F(ComandoImportacaoTest, ASignalInTheMiddleOfTheWriteRollsBackAndEndsWithOneSentence)
{
    // The test holds the import records' table: the import waits on it inside its transaction,
    // where the signal finds it. One signal: the run stops before its commit when the wait ends;
    // a second: the run ends at once, and the server rolls the transaction back.
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    // The same scenario runs twice. Each pass takes and releases its own lock connection, closed
    // at the end of the pass so the name "trava" can be opened again. Each pass must leave lot 2
    // empty for the next.
    for (const int sinais : {1, 2}) {
        QSqlDatabase trava = m_db->openConnection(QStringLiteral("trava"));
        test::exec(trava, QStringLiteral("begin"));
        // ACCESS EXCLUSIVE blocks every other access to the table, so the import's first statement
        // on it waits until this transaction ends.
        test::exec(trava, QStringLiteral(
                              "lock table novra_pec.carcaca_pesagem_importacao in access exclusive mode"));
        std::unique_ptr<QProcess> p(
            inicia(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2"))));
        // The pid returned is the import's server backend, not the OS process. It is used later to
        // wait for that session to disappear.
        const QVariant pid = esperaTrava(m_db->db(), QStringLiteral("%CARCACA_PESAGEM_IMPORTACAO%"));
        ASSERT_TRUE(pid.isValid()) << "the import never reached its write";
        ::kill(pid_t(p->processId()), SIGTERM);
        if (sinais == 2) {
            // Gives the program time to take the first signal. A standard signal sent while the
            // same one is still pending would merge into it instead of counting as a second.
            QThread::msleep(200);
            ::kill(pid_t(p->processId()), SIGTERM);
            EXPECT_TRUE(p->waitForFinished(30'000)) << "a second signal ends the run at once";
        } else {
            // With one signal the process must still be alive after 500 ms, blocked on the locked
            // statement.
            EXPECT_FALSE(p->waitForFinished(500)) << "the run waits for the statement in hand";
        }
        // Releasing the lock lets the waiting statement finish. With one signal, the run can then
        // stop before its commit.
        test::exec(trava, QStringLiteral("rollback"));
        // The || short-circuits: a process already ended is not waited for again.
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60'000));
        const QString erros = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // Both cases must end normally with 128 + the signal number, 143 for SIGTERM on Linux, not
        // by being killed by the signal.
        EXPECT_EQ(p->exitCode(), 128 + SIGTERM) << erros.toStdString();
        const QStringList ditas = linhas(erros);
        ASSERT_EQ(ditas.size(), 1) << erros.toStdString();
        if (sinais == 1)
            EXPECT_EQ(ditas.front(),
                      QStringLiteral("pesagem import: encerrado pelo sinal SIGTERM; nada foi gravado."));
        else
            EXPECT_TRUE(ditas.front().startsWith(
                QStringLiteral("pesagem import: encerrado pelo sinal SIGTERM, sem esperar o fim da sessão")))
                << erros.toStdString();
        // The server ends the import's session on its own time, for instance after a second signal
        // cut it off. Waiting up to 60 s for the backend to leave pg_stat_activity keeps the
        // counts below from seeing a transaction not yet rolled back.
        QElapsedTimer espera;
        espera.start();
        while (espera.elapsed() < 60'000 &&
               test::scalar(
                   m_db->db(),
                   QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid.toInt()))
                       .toInt() > 0)
            QThread::msleep(50);
        m_db->closeConnection(QStringLiteral("trava"));
        // Neither the weighing rows nor the lot's pesagens_importadas counter may show anything
        // from the stopped run.
        EXPECT_EQ(
            conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
            0)
            << sinais << " signal(s)";
        EXPECT_EQ(conta(QStringLiteral(
                      "select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 2")),
                  0);
    }
}

TEST_F(ComandoImportacaoTest, ASignalAfterTheCommitEndsWithACodeOfItsOwnAndSaysTheImportWasWritten)
{
    // The test holds the archived files' table against writes: the import commits its lot, then
    // waits there to archive the file, where the signal finds it.
    QSqlDatabase trava = m_db->openConnection(QStringLiteral("trava"));
    test::exec(trava, QStringLiteral("begin"));
    // EXCLUSIVE mode still admits plain reads, so the test can count the lot's rows while inserts
    // into the archive table wait.
    test::exec(trava, QStringLiteral("lock table novra_pec.lote_abate_arquivo in exclusive mode"));
    std::unique_ptr<QProcess> p(
        inicia(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2"))));
    ASSERT_TRUE(esperaTrava(m_db->db(), QStringLiteral("%LOTE_ABATE_ARQUIVO%")).isValid())
        << "the import never reached its archive";
    // Seen from another connection, so the 6 rows are already committed while the import waits to
    // archive.
    ASSERT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6)
        << "the lot is committed before its file is archived";
    ::kill(pid_t(p->processId()), SIGTERM);
    // Releasing the lock lets the archive insert go through after the signal, so both the lot and
    // its file end up written.
    test::exec(trava, QStringLiteral("rollback"));
    m_db->closeConnection(QStringLiteral("trava"));
    const Resultado r = test::finish(*p, 60'000);

    // A code of its own, distinct from 128 + SIGTERM, tells the caller the import was kept despite
    // the signal.
    EXPECT_EQ(r.code, launcher::kSignalAfterImport) << r.err.toStdString();
    EXPECT_EQ(linhas(r.err), QStringList{QStringLiteral("pesagem import: encerrado pelo sinal SIGTERM; a "
                                                        "importação foi gravada inteira (o lote e o seu "
                                                        "arquivo).")})
        << r.err.toStdString();
    // The summary still reaches stdout even though the run ended by a signal.
    EXPECT_TRUE(r.out.contains(QStringLiteral("6 animais gravados no lote 2"))) << r.out.toStdString();
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 2")),
        1);
}

/// `pesagem import` started with the signals held back (blocked, as a parent may leave them) and
/// one already waiting: the program takes it at its first instruction and ends before it has
/// opened anything. A signal its parent ignores (nohup) stays ignored.
TEST_F(ComandoImportacaoTest, ASignalFromTheVeryStartEndsTheRunBeforeItWritesAndAnIgnoredOneStaysIgnored)
{
    // Three signals that are not ignored end the run with 128 + their number (143, 130, 129 on
    // Linux) and write nothing. SIGHUP ignored by the parent runs to completion with code 0.
    const struct {
        int sinal;
        bool ignorado;
        int codigo;
        QString linha;
    } casos[] = {
        {SIGTERM, false, 128 + SIGTERM,
         QStringLiteral("pesagem import: encerrado pelo sinal SIGTERM; nada foi gravado.")},
        {SIGINT, false, 128 + SIGINT,
         QStringLiteral("pesagem import: encerrado pelo sinal SIGINT; nada foi gravado.")},
        {SIGHUP, false, 128 + SIGHUP,
         QStringLiteral("pesagem import: encerrado pelo sinal SIGHUP; nada foi gravado.")},
        {SIGHUP, true, 0, QString()},
    };
    // The ignored case is last: it writes lot 2's 6 rows, and any case after it would find the lot
    // already imported instead of empty.
    for (const auto &c : casos) {
        auto p = test::startPesagemWithSignal(
            QStringList{QStringLiteral("import")} +
                base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2")),
            c.sinal, c.ignorado);
        const Resultado r = test::finish(*p, 120'000);
        EXPECT_EQ(r.code, c.codigo) << c.sinal << "\n" << r.err.toStdString();
        // Counted after each run, because the ignored case's success and the others'
        // nothing-written are both judged by lot 2's rows.
        const int gravadas =
            conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2"));
        if (c.ignorado) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            EXPECT_EQ(gravadas, 6);
        } else {
            EXPECT_EQ(linhas(r.err), QStringList{c.linha}) << r.err.toStdString();
            EXPECT_EQ(gravadas, 0);
        }
    }
}

/// The server restarted while the import waits in the middle of its write: one sentence of the
/// lost connection, not libpq's lines before it, and nothing written. On a private server of its
/// own, which the test stops and starts again.
TEST(ImportacaoReinicioTest, AServerRestartedUnderTheImportIsOneSentenceAndNothingIsWritten)
{
    // The XXXXXX suffix makes QTemporaryDir pick a unique name, removed with its contents when
    // `base` goes out of scope.
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/pesagem-reinicio-XXXXXX"));
    ::chmod(QFile::encodeName(base.path()).constData(), 0755); // for the postgres user, as root
    pgserver::PrivateServer servidor(base.path() + QStringLiteral("/servidor"),
                                     pgserver::PrivateServer::Mode::Tests);
    servidor.start();
    // Stops the server on every way out of the test, including a failed ASSERT.
    const auto para = qScopeGuard([&] { servidor.stop(); });
    const QString banco = QStringLiteral("pesagem");
    servidor.createEnterpriseDatabase(banco, true);
    servidor.runSql(banco,
                    QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    // Returns the count as text, hence the comparison with "0" at the end.
    const auto conta = [&] {
        return servidor.queryValue(banco, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem "
                                                         "where id_lote_abate = 2"));
    };

    const QString nomeTrava = QStringLiteral("reinicio_trava");
    {
        QSqlDatabase trava = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeTrava);
        trava.setHostName(servidor.socketDir());
        trava.setPort(servidor.port());
        trava.setDatabaseName(banco);
        trava.setUserName(pgserver::PrivateServer::superuser());
        ASSERT_TRUE(trava.open()) << trava.lastError().text().toStdString();
        test::exec(trava, QStringLiteral("begin"));
        test::exec(trava, QStringLiteral(
                              "lock table novra_pec.carcaca_pesagem_importacao in access exclusive mode"));
    }
    // Removes the lock connection when the test ends, after the server restart has already made it
    // useless.
    const auto fechaTrava = qScopeGuard([&] { QSqlDatabase::removeDatabase(nomeTrava); });

    // Connects as "operador" to the private server without --company, so the session takes lot 2's
    // company.
    auto p =
        test::startPesagem({QStringLiteral("import"), kAmostras + QStringLiteral("lote_2_delimitado.txt"),
                            QStringLiteral("--lot"), QStringLiteral("2"), QStringLiteral("--db"),
                            servidor.connInfo(banco, QStringLiteral("operador"))});
    QDeadlineTimer prazo(60'000);
    // Polls every 50 ms until exactly one backend waits on the import records' table. queryValue
    // returns text, hence "1".
    while (!prazo.hasExpired() &&
           servidor.queryValue(banco,
                               QStringLiteral("select count(*) from pg_stat_activity where wait_event_type "
                                              "= 'Lock' and query ilike '%CARCACA_PESAGEM_IMPORTACAO%'")) !=
               QLatin1String("1"))
        QThread::msleep(50);
    ASSERT_FALSE(prazo.hasExpired()) << "the import never reached its write";

    // Stopping the server drops every session, the import's and the lock's, and rolls back their
    // open transactions.
    servidor.stop();
    servidor.start();
    // The false argument fetches the handle without reopening it, so the dead connection is only
    // closed.
    QSqlDatabase::database(nomeTrava, false).close();
    const Resultado r = test::finish(*p, 60'000);

    // The lost connection must give kConnectionFailed and a single sentence, with none of libpq's
    // own lines before it.
    EXPECT_EQ(r.code, launcher::kConnectionFailed) << r.err.toStdString();
    EXPECT_EQ(linhas(r.err), QStringList{QStringLiteral("pesagem import: A conexão com o banco de dados foi "
                                                        "perdida; nada ficou gravado pela metade.")})
        << r.err.toStdString();
    EXPECT_EQ(conta(), QStringLiteral("0"));
}

TEST_F(ComandoImportacaoTest, AWriteRefusedByTheServerExits11AndAnArchiveFailure12)
{
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    // The function raises on any row. It stays for the whole test while its trigger moves from one
    // table to the other.
    exec(QStringLiteral("create function public.recusa() returns trigger language plpgsql as "
                        "$$ begin raise exception 'gravação recusada'; end $$"));
    exec(QStringLiteral("create trigger recusa before insert on novra_pec.carcaca_pesagem_importacao"
                        " for each row execute function public.recusa()"));
    // The server refuses the insert into the import records: code 11, one line, carrying the
    // server's own message, and no weighing rows.
    Resultado r = roda(base(amostra, QStringLiteral("2")));
    EXPECT_EQ(r.code, 11) << r.err.toStdString();
    EXPECT_EQ(linhas(r.err).size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("gravação recusada")));
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);

    // Dropping the first trigger lets the weighing write succeed on the second run; only the
    // archive insert is refused then.
    exec(QStringLiteral("drop trigger recusa on novra_pec.carcaca_pesagem_importacao"));
    exec(QStringLiteral("create trigger recusa before insert on novra_pec.lote_abate_arquivo"
                        " for each row execute function public.recusa()"));
    r = roda(base(amostra, QStringLiteral("2")));
    // An archive failure is 12, and the lot's 6 rows stay because the lot is committed before its
    // file is archived.
    EXPECT_EQ(r.code, 12) << r.err.toStdString();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);
}

TEST_F(ComandoImportacaoTest, TwoImportsOfOneFileAtOnceWriteItOnceAndTheOtherIsRefused)
{
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    // Both runs start before either is waited on, so they compete for the same lot and file.
    std::unique_ptr<QProcess> a(inicia(base(amostra, QStringLiteral("2"))));
    std::unique_ptr<QProcess> b(inicia(base(amostra, QStringLiteral("2"))));
    QList<int> codigos;
    QString erros;
    for (QProcess *p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(120'000));
        // An abnormal exit is recorded as -1, which can never match the expected {0, 10}.
        codigos << (p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        erros += QString::fromUtf8(p->readAllStandardError());
    }
    // Sorting makes the check independent of which process won.
    std::sort(codigos.begin(), codigos.end());
    EXPECT_EQ(codigos, (QList<int>{0, 10})) << erros.toStdString();
    // Refused by whichever check saw the first import's rows: already imported, or no head left.
    EXPECT_TRUE(erros.contains(QStringLiteral("As pesagens deste lote já foram importadas")) ||
                erros.contains(QStringLiteral("ultrapassou a quantidade restante do Lote")))
        << erros.toStdString();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);
    // Also one import record per weighing row: the refused run added no records of its own.
    EXPECT_EQ(conta(QStringLiteral(
                  "select count(*) from novra_pec.carcaca_pesagem_importacao i join "
                  "novra_pec.carcaca_pesagem c using (id_carcaca_pesagem) where c.id_lote_abate = 2")),
              6);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 2")),
        1);
}

TEST_F(ComandoImportacaoTest, AProcessKilledInTheMiddleOfItsWriteLeavesNothing)
{
    // The test holds the import records' table: the import inserts its weighing rows, then
    // waits on that lock in the middle of its transaction; it is killed there.
    exec(QStringLiteral("update novra_pec.importacao_carcaca set validar_quantidade_cabecas = 0"));
    // The lock connection is opened before the process starts, so the import meets the lock on its
    // first statement on that table.
    QSqlDatabase trava = m_db->openConnection(QStringLiteral("trava"));
    test::exec(trava, QStringLiteral("begin"));
    test::exec(trava,
               QStringLiteral("lock table novra_pec.carcaca_pesagem_importacao in access exclusive mode"));

    std::unique_ptr<QProcess> p(
        inicia(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2"))));
    QVariant pid;
    QElapsedTimer espera;
    espera.start();
    while (espera.elapsed() < 60'000) {
        // asked outside the lock's transaction: a transaction sees the activity as it first read it
        pid = test::scalar(m_db->db(),
                           QStringLiteral("select pid from pg_stat_activity where wait_event_type = 'Lock'"
                                          " and query ilike '%CARCACA_PESAGEM_IMPORTACAO%'"));
        if (pid.isValid())
            break;
        QThread::msleep(50);
    }
    ASSERT_TRUE(pid.isValid()) << "the import never reached its write: "
                               << p->readAllStandardError().toStdString();
    // INSERT takes RowExclusiveLock on its table, so this lock held by the waiting backend on
    // carcaca_pesagem shows its rows were inserted before the wait.
    EXPECT_GT(test::scalar(
                  m_db->db(),
                  QStringLiteral(
                      "select count(*) from pg_locks l join pg_class c on c.oid = l.relation"
                      " where c.relname = 'carcaca_pesagem' and l.pid = %1 and l.mode = 'RowExclusiveLock'")
                      .arg(pid.toInt()))
                  .toInt(),
              0)
        << "the weighing rows are already inserted";
    ::kill(pid_t(p->processId()), SIGKILL);
    // With no argument, waitForFinished waits up to 30 s.
    p->waitForFinished();
    // Ends the lock's transaction so the orphaned backend is no longer held waiting; the loop
    // below then waits up to 60 s for it to leave pg_stat_activity.
    test::exec(trava, QStringLiteral("rollback"));
    espera.restart();
    while (
        espera.elapsed() < 60'000 &&
        test::scalar(m_db->db(),
                     QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid.toInt()))
                .toInt() > 0)
        QThread::msleep(50);
    m_db->closeConnection(QStringLiteral("trava"));

    // Weighing rows, slaughter records, the lot's counter and the archived file are all checked,
    // so no part of the transaction may survive the kill.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.registro_abate where id_lote_abate = 2")),
              0);
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 2")),
        0);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 2")),
        0);
}

} // namespace
