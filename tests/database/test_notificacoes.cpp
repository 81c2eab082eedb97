// The lots' notifications: every committed change of a lot's weighing rows, closing state,
// import mark or dead counts sends the lot key on the channel pesagem_lote, once per lot and
// statement; changes that the weighing window does not show, and rolled-back ones, send nothing.
#include "tests/support/TestDatabase.h"

#include <QSqlDriver>
#include <QTest>

#include <algorithm>

using pesagem::test::exec;
using pesagem::test::ScratchDatabase;

namespace {

// Two sessions on one scratch database: a listener subscribed to pesagem_lote, whose driver
// appends every payload it receives to m_ouvidas, and a writer logged in as operador that runs the
// statements under test.
class LotNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built in SetUp and reset in TearDown only after both connections are dropped, so the
        // connections are released before the scratch database object is destroyed.
        m_scratch = std::make_unique<ScratchDatabase>(QStringLiteral("notificacoes_super"));
        m_ouvinte = m_scratch->openConnection(QStringLiteral("notificacoes_ouvinte"));
        m_escritor =
            m_scratch->openConnection(QStringLiteral("notificacoes_escritor"), QStringLiteral("operador"));
        QSqlDriver *driver = m_ouvinte.driver();
        // Without the subscription no payload arrives and every call of ouve would wait its full
        // ten seconds for the end marker, so setup stops here instead.
        ASSERT_SQL(driver->subscribeToNotification(QStringLiteral("pesagem_lote")), *driver);
        // The driver emits this signal only while events are processed, which happens inside the
        // qWaitFor of ouve; channel and source are ignored, so the writer's end marker is
        // collected like any lot key.
        QObject::connect(driver, &QSqlDriver::notification,
                         [this](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
                             m_ouvidas << payload.toString();
                         });
    }
    void TearDown() override
    {
        m_ouvinte = QSqlDatabase();
        m_escritor = QSqlDatabase();
        m_scratch.reset();
    }

    /// The payloads that the statements `sql`, committed by another session (one transaction
    /// when there are several; operador's, or the superuser's), sent, in order of arrival. A last
    /// notification of the writer marks the end of what they sent.
    QStringList ouve(const QStringList &sql, bool superusuario = false)
    {
        // Cleared first, so payloads left over from an earlier call, such as ones after its
        // marker, are not counted as this call's.
        m_ouvidas.clear();
        const QSqlDatabase escritor = superusuario ? m_scratch->db() : m_escritor;
        // Each statement runs on its own, so several statements with no explicit begin and commit
        // among them commit separately; that is why the undo of an import expects "4" twice.
        for (const QString &s : sql)
            exec(escritor, s);
        // The marker is sent from the same session after the statements commit, so it is delivered
        // after their notifications and whatever precedes it in m_ouvidas came from them.
        exec(escritor, QStringLiteral("select pg_notify('pesagem_lote', 'fim')"));
        // If the marker does not arrive within ten seconds the expectation fails, indexOf gives -1
        // and mid keeps the whole list, so the comparison still shows everything that was heard.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_ouvidas.contains(QStringLiteral("fim")); }, 10'000));
        QStringList ouvidas = m_ouvidas.mid(0, m_ouvidas.indexOf(QStringLiteral("fim")));
        // Sorted as strings, so the expected lists use that order: lots 2 and 10 changed in one
        // statement come back as "10", "2" whatever their order of arrival.
        std::sort(ouvidas.begin(), ouvidas.end());
        return ouvidas;
    }

    std::unique_ptr<ScratchDatabase> m_scratch;
    QSqlDatabase m_ouvinte;
    QSqlDatabase m_escritor;
    QStringList m_ouvidas;
};

// %1 is the lot and %2 the number of rows: kNovaLinha.arg(2).arg(3) writes three rows into lot 2
// with carcass pairs 102/103, 104/105 and 106/107.
const QString kNovaLinha = QStringLiteral(
    "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
    "id_especie_gado, "
    "id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
    "select %1, 100 + 2 * n, 101 + 2 * n, 100, 100, 1, 12, 1, 1, 'M' from generate_series(1, %2) n");

// The cases share one database and run in order, so each sees what the earlier ones left: lot 1 is
// closed only after its weight, move and delete cases, and lot 2 is closed near the end.
TEST_F(LotNotificationsTest, EachCommittedChangeNotifiesItsLotsOncePerStatement)
{
    struct Caso {
        const char *nome;
        QStringList sql;
        // Expected payloads, sorted; a repeated key means that many notifications, one per
        // committing statement.
        QStringList lotes;
        bool superusuario = false; // a change that only a superuser's maintenance makes
    };
    const Caso casos[] = {
        {"rows inserted", {kNovaLinha.arg(2).arg(3)}, {"2"}},
        {"an import's 1,000 rows in one statement", {kNovaLinha.arg(10).arg(1000)}, {"10"}},
        {"rows of two lots in one statement",
         {QStringLiteral(
             "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
             "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, "
             "origem) values (2, 901, 902, 0, 0, 1, 11, 1, 1, 'M'), (9, 901, 902, 0, 0, 1, 11, 1, 1, "
             "'M')")},
         {"2", "9"}},
        {"weights of several rows",
         {QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = peso1 + 1 where id_lote_abate = 1")},
         {"1"}},
        {"an update that changes nothing",
         {QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = peso1 where id_lote_abate = 1")},
         {}},
        {"a row moved to another lot",
         {QStringLiteral(
             "update novra_pec.carcaca_pesagem set id_lote_abate = 2 where id_carcaca_pesagem = 3")},
         {"1", "2"}},
        {"a row deleted",
         {QStringLiteral("delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 4")},
         {"1"}},
        {"the undo of an import",
         {QStringLiteral("delete from novra_pec.carcaca_pesagem where id_lote_abate = 4"),
          QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 0 where id_lote_abate = 4")},
         {"4", "4"}},
        {"closed", {QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)")}, {"1"}},
        {"closing user alone",
         {QStringLiteral(
             "update novra_pec.lote_abate set usuario_encerramento = 'OUTRO' where id_lote_abate = 3")},
         {"3"},
         true},
        {"import mark",
         {QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 1 where id_lote_abate = 2")},
         {"2"}},
        {"dead in transport",
         // An open lot: a closed one keeps its counts.
         {QStringLiteral("update novra_pec.lote_abate set qtde_mortos_viagem = 1 where id_lote_abate = 11")},
         {"11"}},
        {"dead in sequestration",
         {QStringLiteral(
             "update novra_pec.lote_abate set qtde_mortos_sequestro = 2 where id_lote_abate = 9")},
         {"9"}},
        {"two lots closed in one statement",
         {QStringLiteral("update novra_pec.lote_abate set data_encerramento = localtimestamp(0) "
                         "where id_lote_abate in (2, 10)")},
         {"10", "2"},
         true},
        {"lot columns the window does not show",
         {QStringLiteral("update novra_pec.lote_abate set data_inicio = localtimestamp(0), "
                         "data_fim = localtimestamp(0), data_liberacao_fat = null where id_lote_abate = 9")},
         {}},
        {"import records",
         {QStringLiteral(
             "update novra_pec.carcaca_pesagem_importacao set sequencia_abate = sequencia_abate")},
         {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The trace names the case in any failure, including a timed-out wait inside ouve.
        EXPECT_EQ(ouve(c.sql, c.superusuario), c.lotes);
    }
}

// Within one transaction, two weights and a dead count on lot 1 reach the listener as a single
// "1"; after a rollback, neither the weight nor the deletion of lot 9's rows sends anything.
TEST_F(LotNotificationsTest, OneTransactionNotifiesALotOnceAndARolledBackOneNotAtAll)
{
    EXPECT_EQ(
        ouve(
            {QStringLiteral("begin"),
             QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 1 where id_carcaca_pesagem = 1"),
             QStringLiteral("update novra_pec.carcaca_pesagem set peso2 = 2 where id_carcaca_pesagem = 2"),
             QStringLiteral("update novra_pec.lote_abate set qtde_mortos_viagem = 1 where id_lote_abate = 1"),
             QStringLiteral("commit")}),
        QStringList{QStringLiteral("1")});
    EXPECT_EQ(
        ouve({QStringLiteral("begin"),
              QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 7 where id_carcaca_pesagem = 1"),
              QStringLiteral("delete from novra_pec.carcaca_pesagem where id_lote_abate = 9"),
              QStringLiteral("rollback")}),
        QStringList{});
}

} // namespace
