// The generation run without its window: numbering, what each row and its slaughter record get,
// how a refusal ends the run, the lot-exhausted test, and two sessions generating on one lot.
#include "platform/db/Database.h"
#include "tests/weighing/generation/GeracaoFixture.h"
#include "weighing/generation/EnderecoPesagem.h"
#include "weighing/generation/GeracaoCarcacas.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace pesagem;
namespace geracao = pesagem::weighing::geracao;

namespace {

// Refusal text expected when a row asks for address 2 (C01-002) after an earlier row of the same
// run already took it. Address 2 is of the Único kind, so it holds one carcass. Two cases of the
// refusal test use it, one for side A and one for side B.
QString kUnico()
{
    return QStringLiteral(
        "Operação não permitida! O Endereço (C01-002) é do tipo Único e já existe uma Carcaça endereçada!");
}

// Test-only helpers on top of GeracaoFixture: a request builder, a two-workstation runner, and
// readers of a lot's times and carcass pairs.
class GeracaoTest : public test::GeracaoFixture {
protected:
    /// A run of `quantidade` BOI on `lote` of company 1, destinations 1/2, typing 1, quality 1,
    /// addresses 1301 on both sides.
    static geracao::Pedido pedido(double lote, int quantidade)
    {
        geracao::Pedido p;
        p.lote = lote;
        p.empresa = 1;
        p.quantidade = quantidade;
        p.especie = 1;
        p.tipificacaoA = 1;
        p.tipificacaoB = 2;
        p.tipificacaoCarcaca = 1;
        p.qualidade = 1;
        p.enderecoA = 1301;
        p.enderecoB = 1301;
        // The run writes inicio and termino to the lot as its weighing times. horarios() reads
        // them back as "04 06:30-04 07:45".
        p.inicio = QDateTime(QDate(2026, 3, 4), QTime(6, 30));
        p.termino = QDateTime(QDate(2026, 3, 4), QTime(7, 45));
        p.tara = 2.5;
        p.terminal = QStringLiteral("BALANCA-TESTE");
        // The head-left check off, as for a company that confirms its dead animals; the tests
        // of the check turn it on.
        p.informarMortos = 1;
        return p;
    }
    /// The outcome of one run.
    struct Resultado {
        // Number of rows the run reported, or 0 when it threw.
        int geradas = 0;
        // Text of the exception that ended the run. Empty when the run returned normally.
        QString falha;
    };
    /// Runs `p` on this workstation and, at the same moment, on a second one: its own
    /// connection and Data_Base_2, in its own thread (a connection belongs to the thread that
    /// opened it). Returns this run's outcome, then the second's.
    std::pair<Resultado, Resultado> geraEmDuasEstacoes(const geracao::Pedido &p)
    {
        // The second workstation's Database. It is attached to the thread's connection only while
        // that connection is open.
        db::Database segunda(QStringLiteral("Data_Base_2"));
        // Handshake between the two threads. The thread sets pronta once its connection is open or
        // has failed. The main thread then sets vai, so both gera calls start as close together as
        // possible.
        std::atomic<bool> pronta{false};
        std::atomic<bool> vai{false};
        Resultado daSegunda;
        // Captures by reference. This is sound only because the thread is joined before any
        // captured local goes out of scope.
        std::thread estacao([&] {
            {
                QSqlDatabase c =
                    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("geracao_thread"));
                c.setHostName(test::testServer().socketDir());
                c.setPort(test::testServer().port());
                c.setDatabaseName(m_db->name());
                c.setUserName(pgserver::PrivateServer::superuser());
                // On a failed open, pronta is still set so the main thread does not spin forever.
                // The main thread's run then goes alone, and the second result carries the open
                // error.
                if (!c.open()) {
                    daSegunda.falha = c.lastError().text();
                    pronta = true;
                } else {
                    QSqlQuery(c).exec(QStringLiteral("SET DateStyle TO ISO, DMY"));
                    segunda.attach(QStringLiteral("geracao_thread"));
                    pronta = true;
                    while (!vai)
                        std::this_thread::yield();
                    // Exceptions are caught inside the thread. One escaping a std::thread would
                    // call std::terminate and end the whole test binary.
                    try {
                        daSegunda.geradas = geracao::gera(p, {}, QStringLiteral("Data_Base_2"));
                    } catch (const std::exception &e) {
                        daSegunda.falha = QString::fromUtf8(e.what());
                    }
                    // Detached before closing, so the Database does not point at a closed
                    // connection.
                    segunda.detach();
                    c.close();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("geracao_thread"));
        });
        // Waits until the thread's connection is ready. Only then are both runs released together.
        while (!pronta)
            std::this_thread::yield();
        vai = true;
        Resultado daPrimeira;
        try {
            // This run uses the default database. The thread's run names Data_Base_2.
            daPrimeira.geradas = geracao::gera(p, {});
        } catch (const std::exception &e) {
            daPrimeira.falha = QString::fromUtf8(e.what());
        }
        // The join must come before daSegunda is read. Until then the thread may still be writing
        // it.
        estacao.join();
        return {daPrimeira, daSegunda};
    }
    QString horarios(double lote) const
    {
        // Concatenation with || gives null when either time is null. The QVariant then turns into
        // an empty string.
        return valor(
                   QStringLiteral(
                       "select to_char(data_inicio, 'DD HH24:MI') || '-' || to_char(data_fim, 'DD HH24:MI') "
                       "from novra_pec.lote_abate where id_lote_abate = %1")
                       .arg(lote))
            .toString();
    }
    /// The carcass pairs of a lot's rows, in key order.
    QList<QPair<int, int>> pares(double lote) const
    {
        // Pairs are read in id_carcaca_pesagem order. Callers can therefore take the newest rows
        // with mid() after counting the old ones.
        QList<QPair<int, int>> p;
        QSqlQuery q =
            test::exec(m_db->db(), QStringLiteral("select carcaca1, carcaca2 from novra_pec.carcaca_pesagem "
                                                  "where id_lote_abate = %1 order by id_carcaca_pesagem")
                                       .arg(lote));
        while (q.next())
            p << qMakePair(q.value(0).toInt(), q.value(1).toInt());
        return p;
    }
};

TEST_F(GeracaoTest, RowsContinueAfterTheHighestNumberOfEitherSide)
{
    struct Caso {
        const char *caso;
        QString preparo;
        double lote;
        QList<QPair<int, int>> novos;
    };
    // Next number = highest on either side + 1, and each row takes two consecutive numbers. Empty
    // lot: 1/2, 3/4, 5/6. Highest A 10 and B 12: starts at 13/14. The two highests may sit on
    // different rows (7 on row 20, 10 on row 21), still giving 11/12.
    const QList<Caso> casos{
        {"empty lot", {}, 2, {{1, 2}, {3, 4}, {5, 6}}},
        {"highest 10 on side A and 12 on side B",
         QStringLiteral("update novra_pec.carcaca_pesagem set carcaca1 = 10, carcaca2 = 12 where "
                        "id_carcaca_pesagem = 20"),
         9,
         {{13, 14}, {15, 16}, {17, 18}}},
        {"highest 7 on side A and 10 on side B",
         QStringLiteral("update novra_pec.carcaca_pesagem set carcaca1 = 7 where id_carcaca_pesagem = 20; "
                        "update novra_pec.carcaca_pesagem set carcaca2 = 10 where id_carcaca_pesagem = 21"),
         9,
         {{11, 12}, {13, 14}, {15, 16}}},
    };
    for (const Caso &c : casos) {
        // Each case runs in a transaction that is rolled back. Its updates and generated rows
        // therefore never reach the next case.
        test::exec(m_db->db(), QStringLiteral("begin"));
        // preparo may hold several statements separated by ';'. Each is run on its own.
        if (!c.preparo.isEmpty())
            for (const QString &s : c.preparo.split(u';'))
                exec(s);
        // Rows already in the lot are counted first. Only the three new pairs are then compared.
        const int antes = pares(c.lote).size();
        geracao::Pedido p = pedido(c.lote, 3);
        p.enderecoA = p.enderecoB = 0; // lot 9 belongs to company 2
        p.empresa = c.lote == 9 ? 2 : 1;
        EXPECT_EQ(geracao::gera(p, {}), 3) << c.caso;
        EXPECT_EQ(pares(c.lote).mid(antes), c.novos) << c.caso;
        test::exec(m_db->db(), QStringLiteral("rollback"));
    }
}

TEST_F(GeracaoTest, EachRowAndItsSlaughterRecordGetTheRunsValues)
{
    int atualizacoes = 0;
    geracao::Pedido p = pedido(2, 2);
    p.ocorrencia = 3;
    p.enderecoB = 7;
    // The refresh callback is counted. Two rows give one call, so the callback fires once per run,
    // not once per row.
    EXPECT_EQ(geracao::gera(p, [&] { ++atualizacoes; }), 2);
    EXPECT_EQ(atualizacoes, 1);
    EXPECT_EQ(horarios(2), QStringLiteral("04 06:30-04 07:45"));

    QSqlQuery q = test::exec(
        m_db->db(),
        QStringLiteral(
            "select c.peso1, c.peso2, c.id_classificacao_pesagem, cl.peso_inicial, c.id_qualidade_carcaca, "
            "c.id_tipificacao_gado, c.id_tipificacao_gado_b, c.id_tipificacao_carcaca, c.id_especie_gado, "
            "c.id_endereco_almoxarifado, c.id_endereco_almoxarifado_b, c.origem, c.modificado, c.tara, "
            "c.id_ocorrencia_abate, c.nome_terminal, "
            "r.id_qualidade, r.id_tipificacao, r.id_tipificacao_b, r.id_endereco_almoxarifado, "
            "r.id_endereco_almoxarifado_b, r.id_especie, "
            "r.data_pesagem_banda_a is not null and r.data_pesagem_banda_b is not null "
            "from novra_pec.carcaca_pesagem c "
            "join novra_pec.classificacao_pesagem cl on cl.id_classificacao_pesagem = "
            "c.id_classificacao_pesagem "
            "join novra_pec.registro_abate r on r.id_carcaca_pesagem = c.id_carcaca_pesagem "
            "where c.id_lote_abate = 2"));
    int linhas = 0;
    while (q.next()) {
        ++linhas;
        QStringList valores;
        // All 23 columns are joined with '|' and compared to one string, row by row. From left to
        // right it covers: zero weights; class 11 with initial weight 0.01; the run's codes;
        // origin M; not modified; tare 2.5; occurrence 3; terminal; the slaughter record's
        // mirrored codes; and both side dates set.
        for (int i = 0; i < 23; ++i)
            valores << q.value(i).toString();
        EXPECT_EQ(valores.join(u'|'),
                  QStringLiteral("0|0|11|0.01|1|1|2|1|1|1301|7|M|0|2.5|3|BALANCA-TESTE|1|1|2|1301|7|1|true"));
    }
    EXPECT_EQ(linhas, 2);
}

TEST_F(GeracaoTest, ValuesNotGivenAreWrittenAsNull)
{
    geracao::Pedido p = pedido(2, 1);
    p.tipificacaoB = 0;
    p.enderecoA = 0;
    p.enderecoB = 0;
    p.tara = 0;
    geracao::gera(p, {});
    // concat_ws skips nulls. The expected "0" therefore leaves room for only one non-null value
    // among the eight columns.
    EXPECT_EQ(valor(QStringLiteral(
                        "select concat_ws(',', c.id_endereco_almoxarifado, c.id_endereco_almoxarifado_b, "
                        "c.id_tipificacao_gado_b, c.id_ocorrencia_abate, r.id_tipificacao_b, "
                        "r.id_endereco_almoxarifado, r.id_endereco_almoxarifado_b, c.tara) "
                        "from novra_pec.carcaca_pesagem c join novra_pec.registro_abate r "
                        "on r.id_carcaca_pesagem = c.id_carcaca_pesagem where c.id_lote_abate = 2"))
                  .toString(),
              QStringLiteral("0"));
}

TEST_F(GeracaoTest, NoAnimalsStillWritesTheTimesAndRefreshesOnce)
{
    int atualizacoes = 0;
    // A request for 0 head still goes through the run. It returns 0, refreshes once and writes the
    // times, but inserts no row.
    EXPECT_EQ(geracao::gera(pedido(2, 0), [&] { ++atualizacoes; }), 0);
    EXPECT_EQ(atualizacoes, 1);
    EXPECT_EQ(horarios(2), QStringLiteral("04 06:30-04 07:45"));
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);
}

TEST_F(GeracaoTest, ARefusalEndsTheRunAndKeepsTheRowsMade)
{
    struct Caso {
        const char *caso;
        double enderecoA, enderecoB, especie;
        int feitas;
        QString recusa;
    };
    // feitas is the number of rows kept before the refusal. Single A address 2 with two rows: the
    // first row takes it and the second is refused, so 1. When both sides are refused on the first
    // row, side A's reason is the one raised and nothing is kept.
    const QList<Caso> casos{
        {"single side-A address, second row", 2, 0, 1, 1, kUnico()},
        {"single side-B address, second row", 1301, 2, 1, 1, kUnico()},
        {"both sides refused: side A's reason first", 3, 9, 1, 0,
         QStringLiteral("Operação não permitida! Endereço informado já alocado!")},
        {"blocked side-B address, first row", 1301, 9, 1, 0,
         QStringLiteral("Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"MANUTENÇÃO "
                        "DO TRILHO\" !")},
    };
    for (const Caso &c : casos) {
        test::exec(m_db->db(), QStringLiteral("begin"));
        geracao::Pedido p = pedido(2, 2);
        p.enderecoA = c.enderecoA;
        p.enderecoB = c.enderecoB;
        int atualizacoes = 0;
        QString recusa;
        try {
            // Only RecusaEndereco is caught. Any other exception type escapes and fails the test.
            geracao::gera(p, [&] { ++atualizacoes; });
        } catch (const weighing::endereco::RecusaEndereco &e) {
            recusa = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(recusa, c.recusa) << c.caso;
        // A refusal still triggers the single refresh, so the weighing window shows the rows kept.
        EXPECT_EQ(atualizacoes, 1) << c.caso;
        EXPECT_EQ(pares(2).size(), c.feitas) << c.caso;
        // the row before the refused one has its record, saved with the refused row's check
        EXPECT_EQ(
            test::scalar(m_db->db(),
                         QStringLiteral("select count(*) from novra_pec.registro_abate r"
                                        "  join novra_pec.carcaca_pesagem c"
                                        "    on c.id_carcaca_pesagem = r.id_carcaca_pesagem"
                                        " where c.id_lote_abate = 2 and r.data_pesagem_banda_a is not null"))
                .toInt(),
            c.feitas)
            << c.caso;
        // The times are written even though the run ended with a refusal.
        EXPECT_EQ(horarios(2), QStringLiteral("04 06:30-04 07:45")) << c.caso;
        test::exec(m_db->db(), QStringLiteral("rollback"));
    }
}

TEST_F(GeracaoTest, AMissingWeightClassStopsBeforeTheFirstInsert)
{
    geracao::Pedido p = pedido(2, 2);
    p.especie = 6; // BÚFALO has no weight class (nor product: no address is checked here)
    p.enderecoA = p.enderecoB = 0;
    int atualizacoes = 0;
    // The run throws before inserting anything, but the refresh still happens once.
    EXPECT_THROW(geracao::gera(p, [&] { ++atualizacoes; }), geracao::ClassificacaoAusente);
    EXPECT_EQ(atualizacoes, 1);
    EXPECT_EQ(pares(2).size(), 0);
}

TEST_F(GeracaoTest, AMissingSequenceIsNamed)
{
    test::exec(m_db->db(), QStringLiteral("begin"));
    // The rename is undone by the rollback, which runs before the assertion so it happens whatever
    // the result.
    exec(QStringLiteral("alter sequence novra_pec.sq_carcaca_pesagem rename to sq_fora_do_ar"));
    QString falha;
    try {
        geracao::gera(pedido(2, 1), {});
    } catch (const std::exception &e) {
        falha = QString::fromUtf8(e.what());
    }
    test::exec(m_db->db(), QStringLiteral("rollback"));
    // The message names the sequence in upper case, schema included.
    EXPECT_EQ(falha, QStringLiteral("Sequence NOVRA_PEC.SQ_CARCACA_PESAGEM não existe!"));
}

TEST_F(GeracaoTest, TheLotExhaustedTestCountsHeadReceivedAndRowsWeighed)
{
    // Lot 9 received 5 head and has 2 rows.
    EXPECT_EQ(geracao::loteEsgotado(9, 3, 0), QString());
    EXPECT_EQ(
        geracao::loteEsgotado(9, 4, 0),
        QStringLiteral(
            "Operação não permitida! Quantidade de animais informada(4) ultrapassou a quantidade restante do "
            "Lote (3), (Recebidas = 5) - (Pesadas = 2)!"));
    EXPECT_EQ(geracao::loteEsgotado(9, 4, 1), QString()) << "the dead-animal count turns the test off";
    // 20 head received, 18 weighed.
    exec(QStringLiteral("update novra_pec.lote_abate_curral set quantidade = 20 where id_lote_abate = 9"));
    // Inserts 16 rows for n = 1..16, numbered 5/6 up to 35/36 so they clash with no existing pair.
    // The lot then has 18 rows against 20 head, which leaves 2.
    exec(QStringLiteral(
        "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
        "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
        "select 9, 2 * n + 3, 2 * n + 4, 0, 0, 1, 111, 1, 1, 'M' from generate_series(1, 16) n"));
    EXPECT_EQ(
        geracao::loteEsgotado(9, 5, 0),
        QStringLiteral(
            "Operação não permitida! Quantidade de animais informada(5) ultrapassou a quantidade restante do "
            "Lote (2), (Recebidas = 20) - (Pesadas = 18)!"));
    EXPECT_EQ(geracao::loteEsgotado(2, 6, 0), QString()) << "lot 2: 6 head, none weighed";
}

TEST_F(GeracaoTest, ASecondRunWaitsForTheLotAndGivesUpWritingNothing)
{
    const QString outra = QStringLiteral("geracao_outra_estacao");
    // Another connection takes the advisory lock (kTravaLote, 2), the pair that guards lot 2, as
    // if a second station were generating on that lot.
    test::exec(m_db->openConnection(outra),
               QStringLiteral("select pg_advisory_lock(%1, 2)").arg(weighing::kTravaLote));
    const QString antes = horarios(2);
    int atualizacoes = 0;
    // With the lot held, the run gives up after the 300 ms timeout with LoteEmUso. Unlike a
    // refusal, it neither refreshes nor writes the times.
    EXPECT_THROW(geracao::gera(
                     pedido(2, 3), [&] { ++atualizacoes; }, QStringLiteral("Data_Base"),
                     std::chrono::milliseconds(300)),
                 geracao::LoteEmUso);
    EXPECT_EQ(atualizacoes, 0);
    EXPECT_EQ(horarios(2), antes);
    EXPECT_EQ(pares(2).size(), 0);
    // Another lot is free meanwhile; once the other station is done, this lot is too.
    EXPECT_EQ(geracao::gera(pedido(1, 1), {}, QStringLiteral("Data_Base"), std::chrono::milliseconds(300)),
              1);
    // Fetches the open connection without reopening it and releases the lock. The same request on
    // lot 2 then succeeds.
    test::exec(QSqlDatabase::database(outra, false),
               QStringLiteral("select pg_advisory_unlock(%1, 2)").arg(weighing::kTravaLote));
    EXPECT_EQ(geracao::gera(pedido(2, 3), {}, QStringLiteral("Data_Base"), std::chrono::milliseconds(300)),
              3);
    m_db->closeConnection(outra);
}

TEST_F(GeracaoTest, TwoSessionsGeneratingAtOnceNeverShareANumber)
{
    constexpr int kPorSessao = 15; // both runs fit the 40 positions of address 1301
    const auto [primeira, segunda] = geraEmDuasEstacoes(pedido(2, kPorSessao));
    ASSERT_TRUE(primeira.falha.isEmpty()) << primeira.falha.toStdString();
    ASSERT_TRUE(segunda.falha.isEmpty()) << segunda.falha.toStdString();
    EXPECT_EQ(primeira.geradas, kPorSessao);
    EXPECT_EQ(segunda.geradas, kPorSessao);
    // Every number of both runs once: 1 to 60, none lost, none repeated.
    QList<int> numeros;
    // Two runs of 15 rows make 60 numbers. Once sorted, they must be exactly 1..60, so no number
    // was taken twice and none was skipped.
    for (const auto &[a, b] : pares(2))
        numeros << a << b;
    std::sort(numeros.begin(), numeros.end());
    QList<int> esperados;
    for (int n = 1; n <= 4 * kPorSessao; ++n)
        esperados << n;
    EXPECT_EQ(numeros, esperados);
}

TEST_F(GeracaoTest, TwoStationsAskingForTheLastHeadOfALotNeverWeighMoreThanItReceived)
{
    // Lot 2 received 6 head; 4 are weighed. Two stations ask for the last 2 at once.
    geracao::Pedido quatro = pedido(2, 4);
    // informarMortos = 0 turns the head-left check on. It is off by default in pedido().
    quatro.informarMortos = 0;
    ASSERT_EQ(geracao::gera(quatro, {}), 4);
    geracao::Pedido dois = pedido(2, 2);
    dois.informarMortos = 0;

    const auto [primeira, segunda] = geraEmDuasEstacoes(dois);
    const QString esgotado =
        QStringLiteral("Operação não permitida! Quantidade de animais informada(2) "
                       "ultrapassou a quantidade restante do Lote (0), (Recebidas = 6) - "
                       "(Pesadas = 6)!");
    // Only 2 head remain. Between them, the two stations must have made exactly 2 rows, whichever
    // one won.
    EXPECT_EQ(primeira.geradas + segunda.geradas, 2)
        << primeira.falha.toStdString() << " / " << segunda.falha.toStdString();
    // filter() matches substrings, so this checks that exactly one of the two failures is the
    // lot-exhausted refusal showing 0 left.
    EXPECT_EQ(QStringList({primeira.falha, segunda.falha}).filter(esgotado).size(), 1)
        << primeira.falha.toStdString() << " / " << segunda.falha.toStdString();
    // 4 earlier rows plus the 2 of the winning run. Six rows match the six head received.
    EXPECT_EQ(pares(2).size(), 6);
}

} // namespace
