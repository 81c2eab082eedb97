// The vocabulary put into statement texts, and the layout statement of the weighing window.
#include "platform/db/Query.h"
#include "platform/db/Vendor.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/ModeloPesagem.h"

#include <stdexcept>

using namespace pesagem;
namespace weighing = pesagem::weighing;

namespace {

// Each case pairs a statement text with the lines weighing::comNomes must return: every mark of
// the form {kind::Name} is replaced by the name the vocabulary gives it, and the result comes back
// as a list of lines rather than one string.
TEST(ComNomesTest, PutsTheVocabularysNamesIntoTheText)
{
    struct Caso {
        QString texto;
        QStringList linhas;
    };
    // Case two loses its leading and trailing blank lines, while case four keeps the empty line
    // between "SELECT 1" and "  FROM DUAL" as a null QString. Case three shows that a mark inside
    // quotes is still replaced. Case five shows that {proximo::...} is put in its own parentheses,
    // so "({proximo::CarcacaPesagem})" becomes "((" + nextValueSql + "))".
    const QList<Caso> casos{
        {QStringLiteral("SELECT 1 FROM {tabela::LoteAbate} L"),
         {QStringLiteral("SELECT 1 FROM NOVRA_PEC.LOTE_ABATE L")}},
        {QStringLiteral(
             "\n\nSELECT *\n  FROM {tabela::CarcacaPesagem} C JOIN {tabela::LoteAbate} L ON 1 = 1\n\n"),
         {QStringLiteral("SELECT *"),
          QStringLiteral("  FROM NOVRA_PEC.CARCACA_PESAGEM C JOIN NOVRA_PEC.LOTE_ABATE L ON 1 = 1")}},
        {QStringLiteral("SELECT {rotina::PermissaoEmpresa}(1), '{sequencia::CarcacaPesagem}'"),
         {QStringLiteral("SELECT ") + db::vendor::routineName(weighing::rotina::PermissaoEmpresa) +
          QStringLiteral("(1), 'NOVRA_PEC.SQ_CARCACA_PESAGEM'")}},
        {QStringLiteral("SELECT 1\n\n  FROM DUAL"),
         {QStringLiteral("SELECT 1"), QString(), QStringLiteral("  FROM DUAL")}},
        {QStringLiteral("UPDATE T SET A = {servidor::DataHora}, B = ({proximo::CarcacaPesagem})"),
         {QStringLiteral("UPDATE T SET A = ") + db::vendor::serverDateTime() + QStringLiteral(", B = ((") +
          db::vendor::nextValueSql(weighing::sequencia::CarcacaPesagem) + QStringLiteral("))")}},
    };
    // Streaming the input text names the failing case in the report.
    for (const Caso &c : casos)
        EXPECT_EQ(weighing::comNomes(c.texto), c.linhas) << c.texto.toStdString();
}

// The cases cover an unknown name, a mark without a kind, an empty pair, an open or a close brace
// alone, a mark nested in another, an unknown sequence, an empty name and a literal brace in array
// syntax. Each must throw std::logic_error instead of leaving text behind.
TEST(ComNomesTest, AMarkThatNamesNothingOrABraceWithoutItsPairIsRefused)
{
    // A brace without its pair would reach the server as it stands: refused as well.
    for (const char *texto : {"SELECT * FROM {tabela::NaoExiste}", "SELECT * FROM {LoteAbate}", "{}",
                              "SELECT * FROM {tabela::LoteAbate", "SELECT * FROM tabela::LoteAbate}",
                              "SELECT * FROM {tabela::{tabela::LoteAbate}}", "SELECT {proximo::NaoExiste}",
                              "SELECT {proximo::}", "SELECT '{1,2}'::INT[]"})
        EXPECT_THROW(weighing::comNomes(QString::fromLatin1(texto)), std::logic_error) << texto;
}

TEST(ComNomesTest, ASharedPieceIsPutInWithItsOwnMarksFilled)
{
    // textoComNomes returns one string. The {trecho::MortosDoLote} piece it puts in carries its
    // own {tabela::CarcacaPesagem} mark.
    const QString texto =
        weighing::textoComNomes(u"SELECT MORTOS.* FROM {tabela::Parametros} P\n{trecho::MortosDoLote}");
    EXPECT_TRUE(
        texto.startsWith(QStringLiteral("SELECT MORTOS.* FROM NOVRA_PEC.PARAMETROS P\nCROSS JOIN LATERAL (")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("FROM NOVRA_PEC.CARCACA_PESAGEM M"))) << texto.toStdString();
    // With no brace left anywhere, the marks inside the inserted piece were filled as well, not
    // only the outer ones.
    EXPECT_FALSE(texto.contains(u'{') || texto.contains(u'}')) << texto.toStdString();
}

// The fixture supplies the database that s_db refers to below.
class ImportacaoCarcacaTest : public test::ModuleDatabaseTest {};

TEST_F(ImportacaoCarcacaTest, TheLayoutStatementReadsTheCompanysLayout)
{
    // One query is reused for each company: it is closed, given the new company parameter and
    // opened again.
    db::Query q(QStringLiteral("Data_Base"));
    q.sql() = weighing::consultas::importacaoCarcaca();
    for (double empresa : {1.0, 2.0, 99.0}) {
        q.close();
        q.paramByName(weighing::consultas::param::CodigoEmpresa).setDouble(empresa);
        q.open();
        // The expected count is taken straight from the table, so the statement must return
        // exactly the company's rows, no more and no fewer.
        const int esperado =
            test::scalar(s_db->db(), QStringLiteral("select count(*) from novra_pec.importacao_carcaca "
                                                    "where codigo_empresa = %1")
                                         .arg(empresa))
                .toInt();
        EXPECT_EQ(q.recordCount(), esperado) << empresa;
        // Each returned row must carry the company that was asked for, so no other company's
        // layout can leak in.
        for (q.first(); !q.eof(); q.next())
            EXPECT_EQ(q.fieldByName(weighing::consultas::campo::CodigoEmpresa).asFloat(), empresa);
    }
}

} // namespace
