#pragma once
// The weighing window on a fresh clone of the demonstration data, driven as the operator drives
// it: the controls are found by their names and get real key presses (tests/support/Operator.h)
// and clicks. Dialogs are
// answered through the dialog seam (m_resposta) and errors collected (m_erros).
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbLookupComboBox.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/ModuleWindowTest.h"
#include "tests/support/Operator.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace pesagem::test {

/// Puts `lote` into `janela`'s lot edit and runs the edit's exit, as leaving it does: for tests
/// about what the window reads and writes rather than the keys (escolheLote types them).
inline void poeLote(weighing::TF_CarcacaPesagem &janela, double lote)
{
    auto *edit = janela.findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
    EXPECT_NE(edit, nullptr);
    if (edit) {
        edit->setValue(lote);
        ui::guard([edit] { edit->OnExit(*edit); });
    }
}

class JanelaPesagemTest : public ModuleWindowTest {
protected:
    JanelaPesagemTest() : ModuleWindowTest(QStringLiteral("pesagem_host")) {}
    void TearDown() override
    {
        m_janela.reset();
        ModuleWindowTest::TearDown();
    }

    /// A new weighing window, shown and active (a window opened before is closed).
    weighing::TF_CarcacaPesagem &abre()
    {
        m_janela.reset();
        m_janela = std::make_unique<weighing::TF_CarcacaPesagem>();
        EXPECT_TRUE(test::showActive(m_janela.get()));
        return *m_janela;
    }

    /// The control of the window named `nome`.
    template <class T> T *controle(const char *nome) const
    {
        T *c = m_janela->findChild<T *>(QLatin1String(nome));
        EXPECT_NE(c, nullptr) << nome;
        return c;
    }
    QToolButton *botao(const char *nome) const { return controle<QToolButton>(nome); }
    ui::DataGrid *grade() const { return controle<ui::DataGrid>("DBGrid1"); }
    framework::TNumEdit *editLote() const { return controle<framework::TNumEdit>("NumEdit1"); }
    ui::DbLookupComboBox *listaEmpresas() const
    {
        return controle<ui::DbLookupComboBox>("DBLookupComboBox1");
    }
    QString total(const char *nome) const { return controle<ui::DbText>(nome)->text(); }

    /// Types a lot into the lot edit and leaves it with Enter, as the operator does.
    void escolheLote(double lote)
    {
        framework::TNumEdit *edit = editLote();
        edit->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(lote, 'f', 0));
        QTest::keyClick(edit, Qt::Key_Return); // Enter acts as Tab: leaving the edit checks the lot
        QApplication::processEvents();
    }

    /// Opens the company list and picks the company `codigo` with the keyboard.
    void escolheEmpresa(double codigo)
    {
        ui::DbLookupComboBox *lista = listaEmpresas();
        int linha = -1;
        for (int i = 0; i < lista->count(); ++i)
            if (lista->itemData(i).toDouble() == codigo)
                linha = i;
        ASSERT_GE(linha, 0) << codigo;
        lista->showPopup();
        QAbstractItemView *itens = lista->view();
        itens->setCurrentIndex(itens->model()->index(linha, 0));
        QTest::keyClick(itens, Qt::Key_Return);
        QApplication::processEvents(); // the close-up runs after the pick
        // The list's popup took the keyboard: the window gets it back, as after a click in it.
        m_janela->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_janela.get()));
    }

    /// Clicks the title of grid column `coluna`.
    void clicaTitulo(int coluna)
    {
        QHeaderView *titulos = grade()->horizontalHeader();
        const QPoint ponto(titulos->sectionViewportPosition(coluna) + titulos->sectionSize(coluna) / 2,
                           titulos->height() / 2);
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {}, ponto);
    }

    /// Puts the grid on row `id` (by its key) and column `coluna`, the focus in the grid.
    void vaiPara(double id, int coluna)
    {
        ASSERT_TRUE(m_janela->linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), id));
        grade()->setFocus();
        grade()->setSelectedIndex(coluna);
        QApplication::processEvents();
    }

    double valor(const QString &sql) const { return scalar(m_db->db(), sql).toDouble(); }

    std::unique_ptr<weighing::TF_CarcacaPesagem> m_janela;
};

/// Grid columns of the weighing window.
enum ColunaPesagem { cGenero, cNumero1, cPeso1, cNumero2, cPeso2, cTotal };

} // namespace pesagem::test
