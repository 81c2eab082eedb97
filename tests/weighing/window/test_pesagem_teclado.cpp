// Weighing from the keyboard on lot 1 of the demonstration data: Enter walks Peso1, Peso2 and
// on to the next animal, saving each row as it is left; the weight class of a typed pair of
// half-carcass weights that lands on a class bound.
#include "tests/support/JanelaPesagemTeste.h"

#include <QTest>
#include <QToolButton>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

class PesagemTecladoTest : public test::JanelaPesagemTest {
protected:
    void SetUp() override
    {
        JanelaPesagemTest::SetUp();
        exec(QStringLiteral(
            "update novra_pec.parametros set utiliza_desconto_default_preco = 0 where codigo_empresa = 1"));
    }
    double linhaAtual()
    {
        return m_janela->linhas().fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    }
    double noBanco(const char *coluna, int id) const
    {
        return valor(QStringLiteral("select %1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = %2")
                         .arg(QLatin1String(coluna))
                         .arg(id));
    }
};

TEST_F(PesagemTecladoTest, EnterGoesFromPeso1ToPeso2AndFromPeso2ToTheNextRowSavingIt)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("121"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    EXPECT_EQ(linhaAtual(), 3);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Edit);
    EXPECT_EQ(noBanco("peso1", 3), 98.2) << "not saved while the row is being typed";

    test::typeText(QStringLiteral("119"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(linhaAtual(), 4) << "on to the next animal";
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso1);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_EQ(noBanco("peso1", 3), 121);
    EXPECT_EQ(noBanco("peso2", 3), 119);
    EXPECT_EQ(noBanco("id_classificacao_pesagem", 3), 13) << "240 kg: 200,01 to 300";

    // Without typing, Enter only walks; in another column it steps one column on.
    test::typeKey(Qt::Key_Return);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(linhaAtual(), 5);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso1);
    grade()->setSelectedIndex(test::cGenero);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(grade()->selectedIndex(), test::cNumero1);
    EXPECT_EQ(linhaAtual(), 5);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(PesagemTecladoTest, OnTheLastRowEnterSavesAndStaysAddingNothing)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    vaiPara(6, test::cPeso1);
    test::typeText(QStringLiteral("130"));
    test::typeKey(Qt::Key_Return);
    test::typeText(QStringLiteral("131,5"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(noBanco("peso1", 6), 130);
    EXPECT_EQ(noBanco("peso2", 6), 131.5);
    EXPECT_EQ(noBanco("id_classificacao_pesagem", 6), 43) << "261,5 kg of species 4: 200,01 to 300";
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_EQ(linhaAtual(), 6);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);

    test::typeKey(Qt::Key_Return); // again: nothing to save, nothing added
    EXPECT_EQ(linhaAtual(), 6);
    EXPECT_EQ(w.linhas().recordCount(), 6);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1")),
              6);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(PesagemTecladoTest, AWeightOnAClassBoundFindsThatClass)
{
    // Classes of species 1, company 1: 11 up to 100, 12 from 100,01 to 200, 14 from 300,01 to
    // 400, none from 400,01 to 410. 50,01 + 50,00 adds up to 100.00999999999999 in binary.
    struct Caso {
        const char *peso1;
        const char *peso2;
        int classe; ///< 0: no class, the save is refused
    };
    const Caso casos[] = {
        {"50,01", "50,00", 12}, {"60,01", "40,00", 12},   {"99,99", "0,02", 12},   {"0,01", "100,00", 12},
        {"50,00", "50,00", 11}, {"200,00", "200,00", 14}, {"200,01", "200,00", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.peso1) + " + " + c.peso2);
        ui::DialogSeam::clear();
        // Row 3 starts in the inactive class 19, so that every class found is written.
        exec(QStringLiteral("update novra_pec.carcaca_pesagem set id_classificacao_pesagem = 19 where "
                            "id_carcaca_pesagem = 3"));
        TF_CarcacaPesagem &w = abre();
        escolheLote(1);
        vaiPara(3, test::cPeso1);
        test::typeText(QString::fromLatin1(c.peso1));
        test::typeKey(Qt::Key_Return);
        test::typeText(QString::fromLatin1(c.peso2));
        test::typeKey(Qt::Key_Return); // leaves the row: the save
        if (c.classe != 0) {
            EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
            EXPECT_EQ(linhaAtual(), 4);
            EXPECT_EQ(noBanco("id_classificacao_pesagem", 3), c.classe);
            EXPECT_EQ(noBanco("peso1", 3), QString::fromLatin1(c.peso1).replace(u',', u'.').toDouble());
            EXPECT_EQ(noBanco("peso2", 3), QString::fromLatin1(c.peso2).replace(u',', u'.').toDouble());
        } else {
            EXPECT_EQ(textos(), QStringList{QStringLiteral(
                                    "Classificação Pesagem não cadastrada para a empresa selecionada.")});
            EXPECT_EQ(linhaAtual(), 3) << "the refused row keeps the grid";
            EXPECT_EQ(w.linhas().state(), db::Query::State::Edit);
            EXPECT_EQ(noBanco("id_classificacao_pesagem", 3), 19) << "unchanged";
            w.linhas().cancel();
        }
    }
}

} // namespace

namespace {

// A window that still shows the lot open after another workstation closed it: the decimal
// weight typed is refused by the database, the operator reads why, and the window shows the
// lot closed.
TEST_F(PesagemTecladoTest, AWeightTypedIntoALotClosedElsewhereIsRefusedAndTheLotShownClosed)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));
    const QString quando =
        test::scalar(outra, QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY "
                                           "HH24:MI') from novra_pec.lote_abate where id_lote_abate = 1"))
            .toString();
    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("121,35"));
    test::typeKey(Qt::Key_Return);
    test::typeText(QStringLiteral("119,8"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(textos(),
              QStringList{QStringLiteral("O Lote 1 está encerrado (encerrado por OPERADOR em %1): suas "
                                         "pesagens não podem ser incluídas, alteradas nem excluídas.")
                              .arg(quando)});
    EXPECT_EQ(noBanco("peso1", 3), 98.2) << "nothing written";
    QTRY_COMPARE(w.findChild<QToolButton *>(QStringLiteral("SpeedButton3"))->text(),
                 QStringLiteral("Li&berar"));
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 3.0));
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 98.2)
        << "the row as the database has it";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
