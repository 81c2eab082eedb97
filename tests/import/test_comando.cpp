// pesagem import: the real program on a scratch database. Exit codes, one message per line on
// stderr, the options, and a process killed in the middle of its write leaving nothing behind.
#include "launcher/ImportCommand.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

// The source directory is fixed at build time, while the binary's directory is read from
// PESAGEM_BIN_DIR when the test runs.
const QString kAmostras = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");

QString pesagemBinary()
{
    return qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/pesagem");
}

struct Resultado {
    int codigo;
    QString saida;
    QString erros;
};

// Runs "pesagem import" with PESAGEM_DB removed from its environment, so only the --db option
// picks the database. The caller owns the returned process.
QProcess *inicia(const QStringList &args)
{
    auto *p = new QProcess;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("PESAGEM_DB"));
    p->setProcessEnvironment(e);
    p->start(pesagemBinary(), QStringList{QStringLiteral("import")} + args);
    EXPECT_TRUE(p->waitForStarted()) << pesagemBinary().toStdString();
    return p;
}

Resultado roda(const QStringList &args)
{
    std::unique_ptr<QProcess> p(inicia(args));
    // Waits up to 120 s. A process that hangs is killed and the test is marked failed.
    if (!p->waitForFinished(120'000)) {
        p->kill();
        p->waitForFinished();
        ADD_FAILURE() << "pesagem import did not finish";
    }
    // A crash or a kill reports -1, so dying from a signal is never mistaken for an exit code.
    // Both streams are read only after the process ends.
    return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
            QString::fromUtf8(p->readAllStandardOutput()), QString::fromUtf8(p->readAllStandardError())};
}

/// The lines of stderr that are the module's or the launcher's (Qt may add warnings of its own).
QStringList linhas(const QString &erros)
{
    QStringList r;
    // split drops empty lines, and lines from Qt's own logging are left out as well.
    for (const QString &l : erros.split(u'\n', Qt::SkipEmptyParts))
        if (!l.startsWith(QLatin1String("QStandardPaths")) && !l.startsWith(QLatin1String("qt.")))
            r << l;
    return r;
}

class ComandoImportacaoTest : public ::testing::Test {
protected:
    // Each test gets a fresh scratch database, so no test sees rows written by another.
    void SetUp() override { m_db = std::make_unique<ScratchDatabase>(QStringLiteral("comando_importacao")); }
    void TearDown() override { m_db.reset(); }
    int conta(const QString &sql) const { return test::scalar(m_db->db(), sql).toInt(); }
    void exec(const QString &sql) const { test::exec(m_db->db(), sql); }
    // Company defaults to "1", and --db passes the scratch database's connection info.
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

TEST(ImportOptions, Parsing)
{
    using launcher::parseImportOptions;
    // Options may be written as "--company=2" or as "--lot 2". The process-only --modeless is
    // refused here, as are a missing file or --lot, a non-integer lot, two files and unknown
    // options.
    const launcher::ImportOptions o =
        parseImportOptions({"f.txt", "--lot", "2", "--company=2", "--db", "dbname=x"});
    EXPECT_EQ(o.arquivo, QStringLiteral("f.txt"));
    EXPECT_EQ(o.lote, 2);
    EXPECT_EQ(o.sessao.company, 2);
    EXPECT_EQ(o.sessao.db, QStringLiteral("dbname=x"));
    EXPECT_TRUE(parseImportOptions({"--help"}).help);
    for (const QStringList &ruim :
         {QStringList{"f.txt"}, QStringList{"--lot", "2"}, QStringList{"f.txt", "--lot", "x"},
          QStringList{"f.txt", "--lot", "2.5"}, QStringList{"f.txt", "g.txt", "--lot", "2"},
          QStringList{"f.txt", "--lot", "2", "--modeless"}, QStringList{"f.txt", "--lot", "2", "--nada"}})
        EXPECT_THROW(parseImportOptions(ruim), launcher::UsageError) << ruim.join(u' ').toStdString();
}

TEST_F(ComandoImportacaoTest, ImportsBothSamplesAndReportsOnStdout)
{
    Resultado r = roda(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2")));
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.contains(QStringLiteral("6 animais gravados no lote 2"))) << r.saida.toStdString();
    // QProcess reads stderr through a pipe, not a terminal, so no "\r" progress line may appear.
    EXPECT_FALSE(r.erros.contains(QLatin1String("\r"))) << "no progress when stderr is not a terminal";
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);

    r = roda(base(kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt"), QStringLiteral("10"),
                  QStringLiteral("2")));
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    // The fixed-width sample for lot 10 under company 2 writes 4 weighings and one archive row.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 10")), 4);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 10")),
        1);
}

TEST_F(ComandoImportacaoTest, RefusalsExitWithTheirCodeAndOneLine)
{
    QTemporaryDir dir;
    QFile vazio(dir.filePath(QStringLiteral("vazio.txt")));
    ASSERT_TRUE(vazio.open(QIODevice::WriteOnly));
    vazio.close();
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    struct Caso {
        QStringList args;
        int codigo;
        QString linha;
    };
    // The cases show the codes: 9 for file problems, 10 for lot refusals (wrong lot, already
    // imported, unknown lot) and 2 for usage errors. Each refusal prints exactly one line.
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
    for (const Caso &c : casos) {
        const Resultado r = roda(c.args);
        EXPECT_EQ(r.codigo, c.codigo) << c.args.join(u' ').toStdString() << "\n" << r.erros.toStdString();
        EXPECT_EQ(linhas(r.erros), QStringList{c.linha}) << r.erros.toStdString();
    }
    // After all these refusals, lots 1 and 2 hold 6 weighing rows between them.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate in (1, 2)")),
        6);

    const Resultado ajuda = roda({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.codigo, 0);
    EXPECT_TRUE(ajuda.saida.contains(QStringLiteral("Códigos de saída")));
}

TEST_F(ComandoImportacaoTest, AWriteRefusedByTheServerExits11AndAnArchiveFailure12)
{
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    // The trigger raises an error on every insert into the import records. The run exits 11 with
    // the server's text on one line, and lot 2 has no weighings, so the weighing rows are rolled
    // back with the records.
    exec(QStringLiteral("create function public.recusa() returns trigger language plpgsql as "
                        "$$ begin raise exception 'gravação recusada'; end $$"));
    exec(QStringLiteral("create trigger recusa before insert on novra_pec.carcaca_pesagem_importacao"
                        " for each row execute function public.recusa()"));
    Resultado r = roda(base(amostra, QStringLiteral("2")));
    EXPECT_EQ(r.codigo, 11) << r.erros.toStdString();
    EXPECT_EQ(linhas(r.erros).size(), 1) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains(QStringLiteral("gravação recusada")));
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);

    exec(QStringLiteral("drop trigger recusa on novra_pec.carcaca_pesagem_importacao"));
    // With the trigger moved to the archive table, the run exits 12 yet 6 weighings remain. The
    // archive write therefore fails after the weighings are committed.
    exec(QStringLiteral("create trigger recusa before insert on novra_pec.lote_abate_arquivo"
                        " for each row execute function public.recusa()"));
    r = roda(base(amostra, QStringLiteral("2")));
    EXPECT_EQ(r.codigo, 12) << r.erros.toStdString();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);
}

TEST_F(ComandoImportacaoTest, TwoImportsOfOneFileAtOnceWriteItOnceAndTheOtherIsRefused)
{
    const QString amostra = kAmostras + QStringLiteral("lote_2_delimitado.txt");
    // Both processes are started before either is waited on, so their imports overlap.
    std::unique_ptr<QProcess> a(inicia(base(amostra, QStringLiteral("2"))));
    std::unique_ptr<QProcess> b(inicia(base(amostra, QStringLiteral("2"))));
    QList<int> codigos;
    QString erros;
    for (QProcess *p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(120'000));
        codigos << (p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        erros += QString::fromUtf8(p->readAllStandardError());
    }
    std::sort(codigos.begin(), codigos.end());
    // After sorting, exactly one run succeeds and the other is refused with code 10. The counts
    // below show a single set of 6 weighings, 6 import records and one archive row.
    EXPECT_EQ(codigos, (QList<int>{0, 10})) << erros.toStdString();
    // Refused by whichever check saw the first import's rows: already imported, or no head left.
    EXPECT_TRUE(erros.contains(QStringLiteral("As pesagens deste lote já foram importadas")) ||
                erros.contains(QStringLiteral("ultrapassou a quantidade restante do Lote")))
        << erros.toStdString();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);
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
    // A second connection holds an access exclusive lock on the import records in an open
    // transaction, so the import's insert into that table blocks there.
    QSqlDatabase trava = m_db->openConnection(QStringLiteral("trava"));
    test::exec(trava, QStringLiteral("begin"));
    test::exec(trava,
               QStringLiteral("lock table novra_pec.carcaca_pesagem_importacao in access exclusive mode"));

    std::unique_ptr<QProcess> p(
        inicia(base(kAmostras + QStringLiteral("lote_2_delimitado.txt"), QStringLiteral("2"))));
    QVariant pid;
    QElapsedTimer espera;
    espera.start();
    // Polls every 50 ms, for up to 60 s, for a backend waiting on a Lock whose query names that
    // table; ilike ignores case.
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
    // A RowExclusiveLock on carcaca_pesagem held by that backend shows that its weighing rows are
    // already inserted in the transaction that is still open.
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
    // The lock is released only after the kill, and the loop then waits until the backend leaves
    // pg_stat_activity. By then the server has ended the session and rolled back its transaction,
    // before any count is read.
    p->waitForFinished();
    test::exec(trava, QStringLiteral("rollback"));
    espera.restart();
    while (
        espera.elapsed() < 60'000 &&
        test::scalar(m_db->db(),
                     QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid.toInt()))
                .toInt() > 0)
        QThread::msleep(50);
    m_db->closeConnection(QStringLiteral("trava"));

    // Nothing written in the killed transaction remains: no weighings, no slaughter records,
    // pesagens_importadas still 0, and no archive row.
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
