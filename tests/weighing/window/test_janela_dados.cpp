// The weighing window on data the demonstration lots do not hold as such: a settlement whose
// cancellation is null, quarter stock to reverse under 'P', the chamber items of an undone
// import. Controls are found by their names.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "tests/support/ModuleWindowTest.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QToolButton>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

class JanelaDadosTest : public test::ModuleWindowTest {
protected:
    JanelaDadosTest() : ModuleWindowTest(QStringLiteral("janela_dados_host")) {}
    void TearDown() override
    {
        m_janela.reset();
        ModuleWindowTest::TearDown();
    }

    /// Opens the window and chooses `lote` as the operator does: typed into the lot edit, left.
    TF_CarcacaPesagem &abreNoLote(double lote)
    {
        m_janela = std::make_unique<TF_CarcacaPesagem>();
        m_janela->show();
        test::poeLote(*m_janela, lote);
        return *m_janela;
    }
    QToolButton *botao(const char *nome) const
    {
        return m_janela->findChild<QToolButton *>(QString::fromLatin1(nome));
    }

    std::unique_ptr<TF_CarcacaPesagem> m_janela;
};

TEST_F(JanelaDadosTest, ASettlementWithoutCancellationCountsAsNotCancelled)
{
    // Lot 7: settlement 3 closed and cancelled, settlement 2 closed with no cancellation at all.
    exec(QStringLiteral("update novra_pec.acerto set cancelado = null where id_acerto = 2"));
    TF_CarcacaPesagem &w = abreNoLote(7);
    ASSERT_EQ(w.linhas().recordCount(), 2);
    EXPECT_DOUBLE_EQ(w.linhas().fieldByName(QStringLiteral("ACERTOS_CANCELADOS")).asFloat(), 0.5);
    QToolButton *liberar = botao("SpeedButton3");
    ASSERT_NE(liberar, nullptr);
    EXPECT_EQ(liberar->text(), QStringLiteral("Li&berar"));
    EXPECT_FALSE(liberar->isEnabled());

    // Both cancelled: the reopening is allowed.
    exec(QStringLiteral("update novra_pec.acerto set cancelado = 1 where id_acerto = 2"));
    w.Atualizar();
    EXPECT_TRUE(liberar->isEnabled());
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(JanelaDadosTest, DeletingAReleasedRowUnderPReversesTheQuarterStockOfTheLotsModuleRows)
{
    exec(QStringLiteral("update novra.config_novra set gerar_estoque_abate = 'P'"));
    // quarter stock of rows 1 and 3 (origin 'M') and 6 (origin 'B') of lot 1, left behind by a
    // reopening whose walk did not reach them (the stock is made while the lot is closed)
    exec(QStringLiteral("update novra_pec.lote_abate set data_encerramento = localtimestamp(0) "
                        "where id_lote_abate = 1"));
    for (int id : {1, 3, 6})
        exec(QStringLiteral(
                 "do $$ begin call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(%1, 0); end $$")
                 .arg(id));
    exec(QStringLiteral("update novra_pec.lote_abate set data_encerramento = null where id_lote_abate = 1"));
    const QString estoque =
        QStringLiteral("select count(*) from novra_pcp.estoque_quarteio where id_carcaca_pesagem = %1");
    ASSERT_EQ(conta(estoque.arg(1)), 4);
    ASSERT_EQ(conta(estoque.arg(3)), 4);
    ASSERT_EQ(conta(estoque.arg(6)), 4);

    TF_CarcacaPesagem &w = abreNoLote(1);
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 2.0));
    m_resposta = ui::Button::Yes;
    botao("B_Exclui")->click();

    QStringList textos;
    for (const ui::DialogRecord &r : ui::DialogSeam::records())
        textos << r.text;
    EXPECT_EQ(textos, QStringList{QStringLiteral("Deseja excluir registro?")});
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 2")),
        0);
    EXPECT_EQ(conta(estoque.arg(1)), 0);
    EXPECT_EQ(conta(estoque.arg(3)), 0);
    EXPECT_EQ(conta(estoque.arg(6)), 4) << "a row of another origin keeps its stock under 'P'";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(JanelaDadosTest, UndoingAnImportRemovesTheLotsChamberItems)
{
    const QString itensDoLote = QStringLiteral(
        "select coalesce(string_agg(i.id_historico_abertura_camara_item::text, ',' order by 1), '') "
        "from novra_pec.historico_abertura_camara_item i join novra_pec.registro_abate r "
        "on r.id_registro_abate = i.id_registro_abate where r.id_lote_abate = %1");
    const QString itens4 = test::scalar(m_db->db(), itensDoLote.arg(4)).toString();
    const QString itens1 = test::scalar(m_db->db(), itensDoLote.arg(1)).toString();
    ASSERT_FALSE(itens4.isEmpty());
    ASSERT_FALSE(itens1.isEmpty());

    abreNoLote(4);
    m_resposta = ui::Button::Yes;
    botao("bImportarCarcaca")->click();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
              0);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.historico_abertura_camara_item "
                                   "where id_historico_abertura_camara_item in (%1)")
                        .arg(itens4)),
              0);
    EXPECT_EQ(test::scalar(m_db->db(), itensDoLote.arg(1)).toString(), itens1)
        << "another lot keeps its items";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
