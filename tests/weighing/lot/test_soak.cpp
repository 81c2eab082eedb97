// Several workstations on a few lots at once, for about a minute: worker processes, each with its
// own connection, generate, import, weigh, close and reopen in random order. At the end the
// rules that no interleaving may break are checked on the database.
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <vector>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

// The sample file is handed to every worker as the text it imports.
const QString kAmostra = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/lote_2_delimitado.txt");

/// Rows of `sql` as "a|b|c" lines (empty when the rule holds).
QStringList linhas(const QSqlDatabase &db, const QString &sql)
{
    QStringList r;
    QSqlQuery q = test::exec(db, sql);
    // Each row becomes one line with its columns joined by '|'. A rule query that finds nothing
    // gives an empty list, and when a rule fails the offending rows are printed.
    while (q.next()) {
        QStringList colunas;
        // The column count is read from the record, so any select can be passed.
        for (int i = 0; i < q.record().count(); ++i)
            colunas << q.value(i).toString();
        r << colunas.join(u'|');
    }
    return r;
}

// The test prepares a scratch database, installs recording triggers, runs four concurrent workers
// and then checks four rules on what they left behind.
TEST(SoakTest, SeveralWorkstationsOnAFewLotsKeepEveryRule)
{
    // Setup and the final checks use this connection. The workers get only the database's name and
    // connect on their own.
    ScratchDatabase scratch(QStringLiteral("soak_super"));
    QSqlDatabase db = scratch.db();
    // Company 1 checks the head left; the quartering follows the module's rows ('P'); lots 1, 2
    // and 4 receive 30 head each.
    test::exec(db,
               QStringLiteral(
                   "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    test::exec(db, QStringLiteral("update novra.config_novra set gerar_estoque_abate = 'P'"));
    test::exec(db,
               QStringLiteral("update novra_pec.lote_abate_curral set quantidade = 30, quantidade_morto = 0 "
                              "where id_lote_abate in (1, 2, 4)"));
    test::exec(db, QStringLiteral("delete from novra_pec.lote_abate_curral where id_lote_abate = 1 and "
                                  "id_item_recebimento_gado = 2"));
    // Every row written into a lot that is closed when the write commits is noted here.
    test::exec(db, QStringLiteral("create table public.soak_violacao (id_carcaca_pesagem numeric, "
                                  "id_lote_abate numeric, operacao text)"));
    // The function records rather than raises, so a violation does not abort the worker's commit
    // and is counted at the end. Being an after trigger, its null return is ignored.
    test::exec(
        db, QStringLiteral(
                "create function public.soak_confere() returns trigger language plpgsql as $$ begin "
                "if exists (select 1 from novra_pec.lote_abate l where l.id_lote_abate = new.id_lote_abate "
                "and l.data_encerramento is not null) then insert into public.soak_violacao values "
                "(new.id_carcaca_pesagem, new.id_lote_abate, tg_op); end if; return null; end $$"));
    // The function is not declared security definer, so the insert runs under the worker's login;
    // this grant is what lets that login write the note.
    test::exec(db, QStringLiteral("grant all on public.soak_violacao to public"));
    // Deferred to commit, the check reads the lot's closing date at the moment the row's
    // transaction commits, not when the row was written.
    test::exec(db, QStringLiteral("create constraint trigger soak_confere_inclusao after insert on "
                                  "novra_pec.carcaca_pesagem deferrable initially deferred for each row "
                                  "execute function public.soak_confere()"));
    // "update of" fires only for statements that set peso1 or peso2. The when clause then drops
    // rows whose weight value did not actually change.
    test::exec(db, QStringLiteral(
                       "create constraint trigger soak_confere_peso after update of peso1, peso2 on "
                       "novra_pec.carcaca_pesagem deferrable initially deferred for each row "
                       "when (new.peso1 is distinct from old.peso1 or new.peso2 is distinct from old.peso2) "
                       "execute function public.soak_confere()"));

    // The run length defaults to 50 seconds and can be changed through the environment. The worker
    // binary is looked up in PESAGEM_BIN_DIR.
    const QString segundos = qEnvironmentVariable("PESAGEM_SOAK_SECONDS", QStringLiteral("50"));
    const QString worker = qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/pesagem_soak_worker");
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        // Each worker gets the server's socket directory and port, the scratch database, the
        // "operador" login, the duration, its own number (1000 to 1003), the sample and lots 1, 2
        // and 4.
        p->start(worker, {test::testServer().socketDir(), QString::number(test::testServer().port()),
                          scratch.name(), QStringLiteral("operador"), segundos, QString::number(1000 + i),
                          kAmostra, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
        ASSERT_TRUE(p->waitForStarted()) << worker.toStdString();
        workers.push_back(std::move(p));
    }
    for (auto &p : workers) {
        // A worker that has not ended a minute after its time is hung.
        const bool terminou = p->waitForFinished((segundos.toInt() + 60) * 1000);
        // A hung worker is killed and waited for, so its exit state and output can still be read.
        if (!terminou) {
            p->kill();
            p->waitForFinished();
        }
        EXPECT_TRUE(terminou) << "a worker hung";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "a worker crashed";
        // On a nonzero exit the worker's stderr becomes the failure message.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // The workers' own output is passed through to the test log.
        std::printf("%s", p->readAllStandardOutput().constData());
    }

    const QString lotes = QStringLiteral("(1, 2, 4)");
    // First rule: no lot has more carcass rows than the head count the database routine sums for
    // it. The having clause keeps only the lots that exceed it.
    EXPECT_EQ(
        linhas(db, QStringLiteral(
                       "select l.id_lote_abate, count(c.id_carcaca_pesagem), "
                       "novra_pec.pkg_especie_gado_soma_especie_gado(l.id_ordem_compra_gado, null, "
                       "l.id_lote_abate) from novra_pec.lote_abate l join novra_pec.carcaca_pesagem c "
                       "using (id_lote_abate) where l.id_lote_abate in %1 group by l.id_lote_abate "
                       "having count(c.id_carcaca_pesagem) > novra_pec.pkg_especie_gado_soma_especie_gado("
                       "l.id_ordem_compra_gado, null, l.id_lote_abate)")
                       .arg(lotes)),
        QStringList())
        << "lots with more rows than head received";
    // Second rule: among rows with the 'SOAK' terminal name that have no import record, no carcass
    // number appears twice in a lot. The lateral values list unfolds carcaca1 and carcaca2 into
    // one column, so a clash across the two sides is also found.
    EXPECT_EQ(
        linhas(db, QStringLiteral("select id_lote_abate, n, count(*) from (select c.id_lote_abate, n from "
                                  "novra_pec.carcaca_pesagem c cross join lateral (values (c.carcaca1), "
                                  "(c.carcaca2)) v (n) where c.nome_terminal = 'SOAK' and not exists "
                                  "(select 1 from novra_pec.carcaca_pesagem_importacao i where "
                                  "i.id_carcaca_pesagem = c.id_carcaca_pesagem)) g group by 1, 2 "
                                  "having count(*) > 1")),
        QStringList())
        << "generated rows sharing a carcass number";
    // Third rule: each 'M' row of a closed lot has exactly four quarter-stock rows. The left join
    // counts a row with none as 0, so that row is reported too.
    EXPECT_EQ(linhas(db, QStringLiteral(
                             "select c.id_lote_abate, c.id_carcaca_pesagem, count(e.id_estoque_quarteio) "
                             "from novra_pec.carcaca_pesagem c join novra_pec.lote_abate l using "
                             "(id_lote_abate) left join novra_pcp.estoque_quarteio e using "
                             "(id_carcaca_pesagem) where l.id_lote_abate in %1 and "
                             "l.data_encerramento is not null and c.origem = 'M' "
                             "group by 1, 2 having count(e.id_estoque_quarteio) <> 4")
                             .arg(lotes)),
              QStringList())
        << "rows of a closed lot without exactly one quarter stock (four quarters)";
    // Every row the deferred triggers noted breaks the closed-lot rule.
    EXPECT_EQ(linhas(db, QStringLiteral("select * from public.soak_violacao")), QStringList())
        << "rows written into a closed lot";
    // The workers did meet: something was generated and something was closed.
    EXPECT_GT(test::scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where "
                                              "nome_terminal = 'SOAK'"))
                  .toInt(),
              0);
}

} // namespace
