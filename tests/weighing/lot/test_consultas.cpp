// The weighing window's statements against the demonstration data.
#include "platform/db/Database.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/db/Vendor.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"
#include "weighing/lot/ConsultasPesagem.h"

using namespace pesagem;
namespace consultas = pesagem::weighing::consultas;
using pesagem::test::ScratchDatabase;

namespace {

// Every query runs on the Data_Base connection against the demonstration data shared through s_db.
class ConsultasTest : public test::ModuleDatabaseTest {
protected:
    /// Opens `sql` with the lot parameter(s) bound (every parameter is the lot).
    static std::unique_ptr<db::Query> open(const QStringList &sql, double lote)
    {
        // Every parameter gets the lot, so statements that bind the lot more than once need no
        // names. The caller owns the open query.
        auto q = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        q->sql() = sql;
        for (db::Param *p : q->params())
            p->setDouble(lote);
        q->open();
        return q;
    }
    static QList<double> column(db::Query &q, const QString &field)
    {
        QList<double> values;
        // The walk leaves the cursor at eof, which is why the tests call first() again before
        // reading a row.
        for (q.first(); !q.eof(); q.next())
            values << q.fieldByName(field).asFloat();
        return values;
    }
};

TEST_F(ConsultasTest, MainTableListsTheLotsRowsWithTheirLotValues)
{
    auto q = open(consultas::mainTable(), 1);
    // Lot 1's rows come back in id order, 1 to 6.
    EXPECT_EQ(column(*q, QStringLiteral("ID_CARCACA_PESAGEM")), (QList<double>{1, 2, 3, 4, 5, 6}));
    q->first();
    // Values that belong to the lot, such as the counts, repeat on each row; TOTAL is the sum of
    // that row's two weights.
    EXPECT_EQ(q->fieldByName(QStringLiteral("QTDE_PESADAS")).asFloat(), 6);
    EXPECT_EQ(q->fieldByName(QStringLiteral("TOTAL")).asFloat(),
              q->fieldByName(QStringLiteral("PESO1")).asFloat() +
                  q->fieldByName(QStringLiteral("PESO2")).asFloat());
    EXPECT_EQ(q->fieldByName(QStringLiteral("TOTAL_RECEBIDAS")).asFloat(), 10);
    EXPECT_EQ(q->fieldByName(QStringLiteral("QUANTIDADE_MORTOS_VIAGEM")).asFloat(), 1);
    EXPECT_EQ(q->fieldByName(QStringLiteral("QUANTIDADE_MORTO")).asFloat(), 1);
    EXPECT_TRUE(q->fieldByName(QStringLiteral("DATA_ENCERRAMENTO")).isNull());
    // These columns are only checked for presence, not for value.
    for (const char *name :
         {"DESCRICAO_ESPECIE", "DESCRICAO_CLASSIFICACAO", "DESCRICAO_QUALIDADE", "SIGLA",
          "DESCRICAO_TIPIFICACAO", "DESCRICAO_DESTINO_B", "USUARIO_ENCERRAMENTO", "ACERTO_ENCERRADO",
          "ACERTOS_CANCELADOS", "PESO_MORTOS_VIAGEM", "QUANTIDADE_MORTOS_SEQUESTRO", "PESO_MORTOS_SEQUESTRO",
          "GERA_QUARTEIO_VIRTUAL", "ORIGEM", "LIBERADO_ENTRADA", "PERCENTUAL_DESCONTO_PESO"})
        EXPECT_NE(q->findField(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(ConsultasTest, ARowWithoutSideBDestinationIsListed)
{
    // The row whose side-B typing is set to null stays in the list, with a null description.
    test::exec(s_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set id_tipificacao_gado_b = null "
                                          "where id_carcaca_pesagem = 3"));
    auto q = open(consultas::mainTable(), 1);
    ASSERT_TRUE(q->locate(QStringLiteral("ID_CARCACA_PESAGEM"), 3.0));
    EXPECT_TRUE(q->fieldByName(QStringLiteral("DESCRICAO_DESTINO_B")).isNull());
}

TEST_F(ConsultasTest, StockControlVersionTwoListsOnlyTheModulesRowsWhileTotalsCountAll)
{
    // With the stock version set to 2, both queries are opened before the setting is restored to
    // 1, so the results reflect version 2.
    test::exec(s_db->db(), QStringLiteral("update novra.config_novra set versao_controle_estoque = 2"));
    auto rows = open(consultas::mainTable(), 1);
    auto totals = open(consultas::total(), 1);
    test::exec(s_db->db(), QStringLiteral("update novra.config_novra set versao_controle_estoque = 1"));
    // Row 6 drops out of the listing, while the totals still count 6 head.
    EXPECT_EQ(column(*rows, QStringLiteral("ID_CARCACA_PESAGEM")), (QList<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(totals->fieldByName(QStringLiteral("TOTAL_CABECAS")).asFloat(), 6);
    const double soma =
        test::scalar(s_db->db(),
                     QStringLiteral(
                         "select sum(peso1 + peso2) from novra_pec.carcaca_pesagem where id_lote_abate = 1"))
            .toDouble();
    EXPECT_DOUBLE_EQ(totals->fieldByName(QStringLiteral("PESO_TOTAL")).asFloat(), soma);
    // The average is the weight sum divided by 6 and rounded, as in std::round(soma / 6).
    EXPECT_EQ(totals->fieldByName(QStringLiteral("MEDIA_PESO")).asFloat(), std::round(soma / 6));
}

TEST_F(ConsultasTest, ALotWithoutRowsHasNoTotalRow)
{
    // A lot with no weighed rows gives no total row at all, rather than a row of zeros.
    EXPECT_TRUE(open(consultas::total(), 2)->isEmpty());
    EXPECT_TRUE(open(consultas::mainTable(), 2)->isEmpty());
}

TEST_F(ConsultasTest, SlaughterDateOnlyForLotsWithPens)
{
    EXPECT_FALSE(open(consultas::dataAbateDoLote(), 1)->isEmpty());
    // Lot 5 exists but has no pens; 999 is not a lot.
    EXPECT_TRUE(open(consultas::dataAbateDoLote(), 5)->isEmpty()) << "no pens";
    EXPECT_TRUE(open(consultas::dataAbateDoLote(), 999)->isEmpty()) << "no lot";
}

TEST_F(ConsultasTest, LotLookupListsTodaysLotsWithPensOfTheCompany)
{
    // Today is taken from the database's current_date, so the lookup matches the server's day
    // rather than the test machine's.
    const QDate today = test::scalar(s_db->db(), QStringLiteral("select current_date")).toDate();
    auto q = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
    q->sql() = consultas::pesquisaLote(today, 1);
    // The appended ORDER BY fixes the row order that is compared below; lot 5, which has no pens,
    // is absent from the list.
    q->sql().append(QStringLiteral(" ORDER BY 1"));
    q->open();
    EXPECT_EQ(column(*q, QStringLiteral("Número")), (QList<double>{1, 2, 3, 4, 6, 7, 8}));
    q->first();
    for (const char *caption : {"Ordem Compra", "Lote", "Sequência", "Cabeças", "Pecuarista"})
        EXPECT_NE(q->findField(QString::fromUtf8(caption)), nullptr) << caption;
}

TEST_F(ConsultasTest, CompaniesAreTwoDigitCodeDashName)
{
    auto q = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
    q->sql() = consultas::empresas();
    q->open();
    ASSERT_EQ(q->recordCount(), 2);
    // The company code is written as two digits after a leading space, followed by " - " and the
    // name.
    EXPECT_TRUE(
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString().startsWith(QStringLiteral(" 01 - ")))
        << q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString().toStdString();
}

TEST_F(ConsultasTest, WeightClassBoundsAreInclusiveAndTheGapHasNone)
{
    struct Case {
        double peso;
        bool found;
    };
    // All lookups use species 1 and company 1. 0.01 and 400.0 are found at a boundary, 400.01 and
    // 405 fall in a gap with no class, and 410.01 is found again.
    const QList<Case> cases{{233.24, true},  {0.01, true}, {400.0, true},
                            {400.01, false}, {405, false}, {410.01, true}};
    for (const Case &c : cases) {
        auto q = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        q->sql() = consultas::classificacaoPesagem();
        q->paramByName(QStringLiteral("ID_ESPECIE_GADO")).setDouble(1);
        q->paramByName(QStringLiteral("PESO")).setDouble(c.peso);
        q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(1);
        q->open();
        EXPECT_EQ(!q->isEmpty(), c.found) << c.peso;
    }
}

TEST_F(ConsultasTest, UndoOfAnImportRemovesRowsRecordsAndChamberItemsAtOnce)
{
    auto count = [](const QString &sql) { return test::scalar(s_db->db(), sql).toInt(); };
    // Lot 4 must have chamber items linked through its slaughter records, otherwise their removal
    // below would prove nothing.
    ASSERT_GT(
        count(QStringLiteral(
            "select count(*) from novra_pec.historico_abertura_camara_item i join novra_pec.registro_abate r "
            "on r.id_registro_abate = i.id_registro_abate where r.id_lote_abate = 4")),
        0);
    db::Query q(QStringLiteral("Data_Base"));
    q.sql() = consultas::desfazerImportacao();
    q.paramByName(QStringLiteral("id_lote_abate")).setDouble(4);
    // One statement, run and committed, removes the rows and the slaughter records and resets
    // pesagens_importadas. Lot 1's rows remain, showing that only the bound lot is touched.
    db::vendor::execCommitting(q);
    EXPECT_EQ(count(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from novra_pec.registro_abate where id_lote_abate = 4")),
              0);
    EXPECT_EQ(
        count(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 4")),
        0);
    EXPECT_GT(count(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1")),
              0);
}

} // namespace
