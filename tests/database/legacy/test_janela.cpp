// The weighing window on the legacy database, driven as the operator drives it: a weight typed
// and saved, the lookup with an apostrophe and a backslash, the report's text, closing and
// reopening a lot.
#include "framework/C_PesquisaGlobal5.h"
#include "platform/ui/Modal.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "tests/support/Operator.h"
#include "tests/support/PdfText.h"
#include "weighing/report/RomaneioAbate.h"

#include <QLineEdit>
#include <QTemporaryDir>

using namespace pesagem;

namespace {

// Window fixture with two readers for the rows and dates that the window and the report write.
class JanelaLegadaTest : public test::JanelaPesagemTest {
protected:
    // coluna is spliced into the SQL text, so only fixed column names from these tests go there.
    double noBanco(const char *coluna, int id) const
    {
        return valor(QStringLiteral("select %1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = %2")
                         .arg(QLatin1String(coluna))
                         .arg(id));
    }
    // Today on the server, in the DD/MM/YYYY form that the closing date and the report are
    // compared against.
    QString hoje() const
    {
        return test::scalar(m_db->db(), QStringLiteral("select to_char(current_date, 'DD/MM/YYYY')"))
            .toString();
    }
};

TEST_F(JanelaLegadaTest, AWeightTypedInTheGridIsSavedWithItsClass)
{
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desconto_default_preco = 0 where codigo_empresa = 1"));
    weighing::TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    ASSERT_EQ(w.loteSelecionado(), 1.0) << m_erros.join(u'\n').toStdString();
    EXPECT_EQ(w.linhas().recordCount(), 6);
    // Row 3, first weight. The first Return moves to the second weight, and the second Return
    // leaves the row, which saves it.
    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("121,5"));
    test::typeKey(Qt::Key_Return);
    test::typeText(QStringLiteral("119"));
    test::typeKey(Qt::Key_Return); // on to the next animal: the save
    EXPECT_EQ(noBanco("peso1", 3), 121.5);
    EXPECT_EQ(noBanco("peso2", 3), 119);
    EXPECT_EQ(noBanco("id_classificacao_pesagem", 3), 13) << "240,5 kg: 200,01 to 300";
    EXPECT_EQ(total("DBText2").trimmed(), QStringLiteral("1.401,40"));
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(JanelaLegadaTest, TheLookupFindsAnApostropheAndABackslashAsTyped)
{
    test::exec(m_db->db(),
               QStringLiteral("insert into novra_pec.especie_gado (id_especie_gado, descricao, ativo, sexo) "
                              "values (7, ?, 1, 'M'), (8, ?, 1, 'M')"),
               {QStringLiteral("PÉ D'ÁGUA"), QStringLiteral("LOTE\\B")});
    framework::TF_PesquisaGlobal5 pesquisa;
    const struct {
        const char *digitado;
        double codigo;
    } casos[] = {{"pé d'á", 7}, {"lote\\b", 8}, {"lote\\", 8}, {"lote\\\\b", 0}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.digitado);
        // Each Open runs the dialog modally; the runner types the case's text into it when it
        // appears.
        ui::ScopedModalRunner runner(test::driveDialog(
            [&](QWidget *janela) { test::lookUp(*janela, QString::fromUtf8(c.digitado)); }));
        const QVariant codigo =
            pesquisa.Open(QStringLiteral("SELECT id_especie_gado \"Código\", descricao \"Descrição\"\n"
                                         "  FROM novra_pec.especie_gado\n ORDER BY id_especie_gado"),
                          1, 2, 1, framework::pgWordSearch, {});
        // An invalid result means nothing was chosen and counts as 0.
        EXPECT_EQ(codigo.isValid() ? codigo.toDouble() : 0, c.codigo);
    }
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(JanelaLegadaTest, TheReportPrintsTheLotsTextAndDates)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("romaneio.pdf"));
    weighing::gravaRomaneioPdf(weighing::leRomaneio(1), arquivo);
    const QString texto = test::pdfText(arquivo);
    for (const QString &esperado : {
             QStringLiteral("Empresa: 01 - FRIGORÍFICO BOM GADO LTDA - MATRIZ"),
             QStringLiteral("Data do Abate: ") + hoje(),
             QStringLiteral("Situação: Aberto"),
             QStringLiteral("EXPORTAÇÃO"),
             QStringLiteral("Peso Total: 1.356,70"),
         })
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n" << texto.toStdString();
}

TEST_F(JanelaLegadaTest, ALotClosesWithItsQuartersAndReopens)
{
    exec(QStringLiteral(
        "update novra_pec.parametros set informar_animais_mortos = 0 where codigo_empresa = 1"));
    // Confirmations get Yes and other messages Ok, so both closing and reopening go through.
    responde = [](const ui::DialogRecord &r) {
        return r.kind == ui::MsgKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
    };
    // Any other modal window in this test fails it and is closed so the run does not wait on it.
    ui::ScopedModalRunner semJanelas([](QWidget *janela) {
        ADD_FAILURE() << "unexpected window " << janela->objectName().toStdString();
        janela->close();
    });
    abre();
    escolheLote(1);
    QToolButton *encerrar = botao("SpeedButton3");
    ASSERT_EQ(encerrar->text(), QStringLiteral("&Encerrar"));
    const auto lote = [this](const char *coluna) {
        return test::scalar(m_db->db(),
                            QStringLiteral("select %1 from novra_pec.lote_abate where id_lote_abate = 1")
                                .arg(QLatin1String(coluna)));
    };
    const auto quartos = [this] {
        return conta(
            QStringLiteral("select count(*) from novra_pcp.estoque_quarteio where id_lote_abate = 1"));
    };

    // First click closes the lot: it stamps today's closing date and generates the quarters, and
    // the button turns into release.
    encerrar->click();
    EXPECT_FALSE(lote("data_encerramento").isNull());
    EXPECT_EQ(lote("to_char(data_encerramento, 'DD/MM/YYYY')").toString(), hoje());
    EXPECT_EQ(quartos(), 4) << "destination 2 of row 2 generates its quartering";
    EXPECT_EQ(encerrar->text(), QStringLiteral("Li&berar"));

    // Second click reopens the lot: it clears the date and removes the quarters.
    encerrar->click();
    EXPECT_TRUE(lote("data_encerramento").isNull());
    EXPECT_EQ(quartos(), 0);
    EXPECT_EQ(encerrar->text(), QStringLiteral("&Encerrar"));
    // Exactly the two confirmations, one per click, in that order.
    EXPECT_EQ(textos(), (QStringList{QStringLiteral("Deseja Encerrar o Lote?"),
                                     QStringLiteral("Este processo irá remover os Preços do Lote! Deseja "
                                                    "continuar?")}));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
