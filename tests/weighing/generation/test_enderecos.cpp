// Storage addresses: the rules that refuse an address for one more carcass, the list of
// eligible addresses for a slaughter date (capacity per date, release of the chamber's previous
// opening), and the weighing window's two operations that wrap them.
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/DateEdit.h"
#include "tests/weighing/generation/GeracaoFixture.h"
#include "weighing/generation/EnderecoPesagem.h"

#include <algorithm>

using namespace pesagem;
namespace endereco = pesagem::weighing::endereco;

namespace {

// Checks the address rules of endereco::Validador, the eligible-address list built by
// listaElegiveis, the quoting of its date text, and the weighing window's validaEndereco and
// F_ValidarEndereco, all against the fixture database. valida returns true for an accepted address
// and throws RecusaEndereco, whose what() is the refusal text. The rule cases each run in a
// transaction that is rolled back afterwards. lista runs the list statement and keeps its order,
// ordenada sorts for comparisons where order does not matter, and hoje takes the server's date so
// it agrees with the dates the list statement compares.
class EnderecoTest : public test::GeracaoFixture {
protected:
    /// The addresses of the list statement, in its order.
    QList<int> lista(const QDate &data, double empresa)
    {
        db::TempQuery q;
        // The statement gets the date as text in the fmt format and the company as a number.
        q->sql() = endereco::listaElegiveis(fmt::dateToStr(data), empresa);
        q->open();
        QList<int> codigos;
        for (q->first(); !q->eof(); q->next())
            codigos << int(q->fieldByName(QStringLiteral("Código")).asFloat());
        return codigos;
    }
    static QList<int> ordenada(QList<int> l)
    {
        std::sort(l.begin(), l.end());
        return l;
    }
    QDate hoje() const { return valor(QStringLiteral("select current_date")).toDate(); }
};

// Refusal for a single-type address; %1 is the address's description, e.g. C01-001 for address 1.
const QString kUnico = QStringLiteral(
    "Operação não permitida! O Endereço (%1) é do tipo Único e já existe uma Carcaça endereçada!");

// The cases run in this order against one Validador. When two rules fail at once, the expected
// text is the first rule's: address 8 is in an M chamber and also inactive, and it still gets the
// chamber message.
TEST_F(EnderecoTest, EachRuleRefusesWithItsMessageInOrder)
{
    struct Caso {
        const char *caso;
        QString preparo; // run in a transaction rolled back after the case
        double endereco;
        double especie;
        QString recusa; // empty: accepted
    };
    const QString camara =
        QStringLiteral("O Endereçamento só pode ser Tipo de Câmara \"Carcaça\" ou \"Carcaça Sequestro\"! "
                       "Por favor, verifique!");
    const QString naoEncontrado =
        QStringLiteral("Operação não permitida! Endereço não encontrado ou não disponível!");
    const QString cp = QStringLiteral("update novra_pec.carcaca_pesagem set ");
    // Address 7 sits in a sequestration chamber and is accepted for a carcass. Species 99 has no
    // row and passes. A single-product address refuses another product only while that product's
    // row has no data_baixa.
    const QList<Caso> casos{
        {"chamber of type M", {}, 8, 1, camara},
        {"chamber type before any other test, inactive address",
         QStringLiteral("update novra_mat.endereco_almoxarifado set ativo = 0, situacao = 'B' where "
                        "id_endereco_almoxarifado = 8"),
         8, 1, camara},
        {"sequestration chamber as a carcass chamber", {}, 7, 1, {}},
        {"blocked: the latest block's reason",
         {},
         9,
         1,
         QStringLiteral("Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"MANUTENÇÃO "
                        "DO TRILHO\" !")},
        {"block history of an address no longer blocked",
         QStringLiteral(
             "update novra_mat.endereco_almoxarifado set situacao = 'L' where id_endereco_almoxarifado = 9"),
         9,
         1,
         {}},
        {"inactive address", {}, 15, 1, naoEncontrado},
        {"unknown address", {}, 999, 1, naoEncontrado},
        {"pallets",
         {},
         10,
         1,
         QStringLiteral("Não é permitido endereçar Peças em Endereços configurados para Armazenar Pallets! "
                        "Por favor, verifique!")},
        {"single address whose carcass has left it", {}, 1, 1, kUnico.arg(QStringLiteral("C01-001"))},
        {"single address pointed at on side B only",
         cp + QStringLiteral("id_endereco_almoxarifado_b = 2 where id_carcaca_pesagem = 20"), 2, 1,
         kUnico.arg(QStringLiteral("C01-002"))},
        {"allocated single address",
         {},
         3,
         1,
         QStringLiteral("Operação não permitida! Endereço informado já alocado!")},
        {"free single address", {}, 2, 1, {}},
        {"collective 10 with 9 rows, storage mode null",
         cp + QStringLiteral("id_endereco_almoxarifado = 4 where id_carcaca_pesagem in (11, 12, 13)"),
         4,
         1,
         {}},
        {"collective 10 with 10 rows",
         cp + QStringLiteral("id_endereco_almoxarifado = 4 where id_carcaca_pesagem in (11, 12, 13, 20)"), 4,
         1,
         QStringLiteral("Operação não permitida! O Endereço (C01-TRILHO A) é do tipo Coletivo com Capacidade "
                        "para 10 Peças, e já existem 10 Peças endereçadas!")},
        {"species without product",
         {},
         2,
         6,
         QStringLiteral("Produto não parametrizado na Espécie de Gado 6 - BÚFALO! Por favor, verifique!")},
        {"species without a row", {}, 2, 99, {}},
        {"single-product address holding another product",
         {},
         5,
         2,
         QStringLiteral("Já existem 1 Peças do Produto 1001 - CARCAÇA BOVINA - BOI  endereçadas neste "
                        "endereço, e não é permitido misturar Produtos! Por favor, verifique!")},
        {"single-product address holding the same product", {}, 5, 1, {}},
        {"single-product address whose other product has left",
         cp + QStringLiteral("data_baixa = localtimestamp where id_carcaca_pesagem = 3"),
         5,
         2,
         {}},
        {"address that allows mixing (null)", {}, 4, 2, {}},
        {"address that allows mixing (1)",
         QStringLiteral("update novra_mat.endereco_almoxarifado set permite_misturar_produtos = 1 where "
                        "id_endereco_almoxarifado = 5"),
         5,
         2,
         {}},
    };
    endereco::Validador validador;
    for (const Caso &c : casos) {
        // begin and rollback on the fixture's connection wrap preparo and the check, so each case
        // sees only its own change.
        test::exec(m_db->db(), QStringLiteral("begin"));
        if (!c.preparo.isEmpty())
            exec(c.preparo);
        QString recusa;
        try {
            // valida returns true on acceptance; on a refusal, recusa gets what() decoded as UTF-8
            // so the accented text compares equal.
            EXPECT_TRUE(validador.valida(c.endereco, c.especie));
        } catch (const endereco::RecusaEndereco &e) {
            recusa = QString::fromUtf8(e.what());
        }
        test::exec(m_db->db(), QStringLiteral("rollback"));
        // An empty recusa means accepted, matching the empty expectations.
        EXPECT_EQ(recusa, c.recusa) << c.caso;
    }
}

TEST_F(EnderecoTest, TheMixingCountIsForTheWholeAddress)
{
    // A VACA joins the BOI at the single-product address 5: a TOURO finds two products there.
    exec(QStringLiteral(
        "update novra_pec.carcaca_pesagem set id_endereco_almoxarifado = 5 where id_carcaca_pesagem = 4"));
    try {
        endereco::Validador().valida(5, 4);
        ADD_FAILURE() << "accepted";
    } catch (const endereco::RecusaEndereco &e) {
        // The count covers every piece at the address, the BOI and the VACA, so it reads 2.
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith(QStringLiteral("Já existem 2 Peças do Produto 100")))
            << e.what();
    }
}

TEST_F(EnderecoTest, TheListKeepsCompanyChamberTypeCapacityOfTheDateAndRelease)
{
    const QDate d = hoje();
    // Company 1: chamber 1 (filling order 1) and chamber 2 ('S', order 2); not 3 ('M'), 4
    // (previous opening not released), 5 (inactive), nor the inactive address 15.
    const QList<int> empresa1 = lista(d, 1);
    EXPECT_EQ(ordenada(empresa1), (QList<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 1301}));
    // The list is ordered by chamber filling order, so chamber 1's address 1301 comes before
    // chamber 2's addresses 6 and 7.
    EXPECT_GT(std::min(empresa1.indexOf(6), empresa1.indexOf(7)), empresa1.indexOf(1301))
        << "chamber 2 after chamber 1";
    EXPECT_EQ(ordenada(lista(d, 2)), (QList<int>{13, 14, 1302}));

    // Chamber 2 holds 8 slaughter records of today: with capacity 8 it is full today only.
    exec(QStringLiteral("update novra_mat.camara set capacidade = 9 where id_camara = 2"));
    EXPECT_TRUE(lista(d, 1).contains(7));
    exec(QStringLiteral("update novra_mat.camara set capacidade = 8 where id_camara = 2"));
    EXPECT_FALSE(lista(d, 1).contains(7));
    EXPECT_FALSE(lista(d, 1).contains(6));
    // Tomorrow chamber 2 holds no records of that date, but chamber 1's opening of today counts as
    // another date and is not released.
    EXPECT_EQ(ordenada(lista(d.addDays(1), 1)), (QList<int>{6, 7}))
        << "tomorrow: chamber 1's latest other opening "
           "(today) is not released";
    // Yesterday: chamber 2 has no opening on another date.
    EXPECT_TRUE(lista(d.addDays(-1), 1).contains(7));

    // Chamber 4 comes in once its opening of yesterday is released; chamber 1 drops out while
    // its own is not.
    exec(QStringLiteral("update novra_pec.historico_abertura_camara set liberada = 1 where "
                        "id_historico_abertura_camara = 3"));
    exec(QStringLiteral("update novra_pec.historico_abertura_camara set liberada = 0 where "
                        "id_historico_abertura_camara = 1"));
    // Chamber 4's address 11 is now the only one left.
    EXPECT_EQ(ordenada(lista(d, 1)), (QList<int>{11}));
}

TEST_F(EnderecoTest, AnApostropheInTheDateTextStaysInsideItsLiteral)
{
    // literalTexto doubles each apostrophe and wraps the text in single quotes.
    EXPECT_EQ(endereco::literalTexto(QStringLiteral("D'ÁVILA")), QStringLiteral("'D''ÁVILA'"));
    const QString data = QStringLiteral("16/12/2026' OR '1'='1");
    const QString sql = endereco::listaElegiveis(data, 1).join(u'\n');
    // The date text appears three times in the statement, each time fully inside one quoted
    // literal.
    EXPECT_EQ(sql.count(QStringLiteral("'16/12/2026'' OR ''1''=''1'")), 3) << sql.toStdString();
    db::TempQuery q;
    q->sql() = endereco::listaElegiveis(data, 1);
    // The server reads the whole text as one date and refuses it: no condition was added.
    EXPECT_THROW(q->open(), db::DbError);
}

TEST_F(EnderecoTest, TheWeighingWindowAnswersForItsLotDateAndCompany)
{
    // A lot of 0 leaves the lot edit untyped, so validaEndereco reports the missing lot as an
    // error and returns empty.
    weighing::TF_CarcacaPesagem &semLote = abrePesagem(0);
    EXPECT_EQ(semLote.validaEndereco(false, 0), QString());
    ASSERT_EQ(textos(), QStringList{QStringLiteral("É necessário informar o Lote!")});
    EXPECT_EQ(ui::DialogSeam::records().at(0).kind, ui::MsgKind::Error);

    ui::DialogSeam::clear();
    weighing::TF_CarcacaPesagem &w = abrePesagem(2);
    // With false, validaEndereco returns the list statement for the window's lot, date and
    // company; with true, it returns the given address's description if that address is in the
    // list, or empty otherwise.
    const QString sql = w.validaEndereco(false, 0);
    EXPECT_TRUE(sql.contains(QStringLiteral("A.CODIGO_EMPRESA = 1"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u'\'' + fmt::dateToStr(hoje()) + u'\'')) << sql.toStdString();
    EXPECT_EQ(w.validaEndereco(true, 1301), QStringLiteral("C01-TRILHO C"));
    EXPECT_EQ(w.validaEndereco(true, 11), QString()) << "chamber 4 is not released";
    EXPECT_EQ(w.validaEndereco(true, 13), QString()) << "address of company 2";
    // F_ValidarEndereco answers as the Validador does, true or RecusaEndereco, and shows no
    // dialog.
    EXPECT_TRUE(w.F_ValidarEndereco(7, 1));
    EXPECT_THROW(w.F_ValidarEndereco(3, 1), endereco::RecusaEndereco);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();

    // An empty slaughter date stops validaEndereco with its own message before any address is
    // looked up.
    w.findChild<ui::DateEdit *>(QStringLiteral("AdrockDateTimeEdit1"))->clear();
    EXPECT_EQ(w.validaEndereco(true, 2), QString());
    EXPECT_EQ(textos(), QStringList{QStringLiteral("É necessário informar a Data de Abate!")});
}

} // namespace
