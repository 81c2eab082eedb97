// The import window on the demonstration data: opened from the weighing window through the
// real modal loop, its refusals and messages, the file dialog, the panel and the progress bar
// during a run, the refresh of the weighing window.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/ui/ButtonEdit.h"
#include "platform/ui/DbLookupComboBox.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/ModuleWindowTest.h"
#include "tests/support/Operator.h"
#include "weighing/import/ArquivoBalanca.h"
#include "weighing/import/U_CarcacaPesagemImportarArquivo.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagem;
using pesagem::weighing::TF_CarcacaPesagemImportarArquivo;

namespace {

// Built from PESAGEM_SOURCE_DIR at compile time and ends in a slash, so a sample's file name is
// appended straight on, as in kAmostras + "lote_2_delimitado.txt".
const QString kAmostras = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");

// Each test builds the weighing window, and sometimes an import window on it, through the helpers
// below. The fixture owns both and releases them in TearDown; dialogs are answered by responde and
// error messages collect in m_erros.
class JanelaImportacaoTest : public test::ModuleWindowTest {
protected:
    JanelaImportacaoTest() : ModuleWindowTest(QStringLiteral("pesagem_host")) {}
    void SetUp() override
    {
        ModuleWindowTest::SetUp();
        // Every recorded dialog gets an answer. A confirmation gets m_confirma, which is Yes
        // unless a test sets it to No, and any other kind gets Ok. The import therefore runs
        // without a human.
        responde = [this](const ui::DialogRecord &r) {
            return r.kind == ui::MsgKind::Confirmation ? m_confirma : ui::Button::Ok;
        };
    }
    void TearDown() override
    {
        // The import window was built on the weighing window, so it is released first; the base
        // teardown runs last.
        m_importacao.reset();
        m_pesagem.reset();
        ModuleWindowTest::TearDown();
    }

    /// The weighing window on `lote`, chosen as the operator leaves the lot edit.
    TF_CarcacaPesagem &pesagem(double lote)
    {
        // A second call replaces the stored window, which destroys the first one.
        m_pesagem = std::make_unique<TF_CarcacaPesagem>();
        m_pesagem->show();
        auto *edit = m_pesagem->findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
        edit->setValue(lote);
        // OnExit is called directly, as leaving the edit would call it, so the lot is chosen
        // through the window's own handler; the call runs under ui::guard.
        ui::guard([edit] { edit->OnExit(*edit); });
        return *m_pesagem;
    }
    /// The import window of the weighing window, shown without mode.
    TF_CarcacaPesagemImportarArquivo &importacao(double lote)
    {
        TF_CarcacaPesagem &p = pesagem(lote);
        // Built with the weighing window so it shows that window's lot, which
        // ControlsAndTheLotShown checks. It is shown without a modal loop, so the test keeps
        // control after show.
        m_importacao.reset(new TF_CarcacaPesagemImportarArquivo(&p));
        EXPECT_TRUE(test::showActive(m_importacao.get()));
        return *m_importacao;
    }
    // Finds a child by object name. A missing control is a non-fatal failure that names it, and
    // null is returned, so a caller that dereferences the result stops the test there.
    template <typename T> static T *controle(QWidget &w, const char *nome)
    {
        T *c = w.findChild<T *>(QLatin1String(nome));
        EXPECT_NE(c, nullptr) << nome;
        return c;
    }
    /// Types the file name into ed_Arquivo and clicks bImportar.
    void importa(QWidget &janela, const QString &arquivo)
    {
        // The edit takes focus and is emptied before typing, so text left over from an earlier
        // call never mixes into the new name. The click on bImportar returns only after the
        // confirmation and the run are over.
        auto *ed = controle<ui::ButtonEdit>(janela, "ed_Arquivo");
        ed->setFocus();
        ed->clear();
        QTest::keyClicks(ed, arquivo);
        QTest::mouseClick(controle<QToolButton>(janela, "bImportar"), Qt::LeftButton);
    }
    std::unique_ptr<TF_CarcacaPesagem> m_pesagem;
    std::unique_ptr<TF_CarcacaPesagemImportarArquivo> m_importacao;
    ui::Button m_confirma = ui::Button::Yes;
};

TEST_F(JanelaImportacaoTest, OpenedFromTheWeighingWindowItImportsTheSample)
{
    TF_CarcacaPesagem &p = pesagem(2);
    auto *botao = controle<QToolButton>(p, "bImportarCarcaca");
    ASSERT_EQ(botao->text(), QStringLiteral("&Importar Carcaças"));

    // These values are written inside the modal loop and checked after it ends, because the click
    // below blocks until the import window closes.
    bool viu = false;
    int gauge = -1, maximo = -1;
    bool painelVisivel = true;
    // Polls every 20 ms until the import window exists and is visible, since the button opens it
    // inside a modal loop that has no other hook.
    std::function<void()> conduz = [&] {
        auto *janela = p.findChild<TF_CarcacaPesagemImportarArquivo *>();
        if (!janela || !janela->isVisible()) {
            // The timer calls back into the same std::function, which is why conduz is declared
            // before the lambda that refers to it.
            QTimer::singleShot(20, conduz);
            return;
        }
        viu = true;
        EXPECT_EQ(janela->windowTitle(), QStringLiteral("Importar Pesagens de Abate"));
        EXPECT_TRUE(janela->windowFlags().testFlag(Qt::Tool));
        EXPECT_EQ(QApplication::activeModalWidget(), janela);
        janela->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela));
        importa(*janela, kAmostras + QStringLiteral("lote_2_delimitado.txt"));
        // These are read after importa returns, so they record the state at the end of the run,
        // not during it.
        gauge = controle<QProgressBar>(*janela, "Gauge1")->value();
        maximo = controle<QProgressBar>(*janela, "Gauge1")->maximum();
        painelVisivel = controle<QFrame>(*janela, "pnlImportandoArquivo")->isVisible();
        // Escape is tried first, as an operator would close the window; close() covers the case
        // where Escape leaves it open, so the modal loop and the click can finish.
        QTest::keyClick(janela, Qt::Key_Escape);
        if (janela->isVisible())
            janela->close();
    };
    // Scheduled before the click so that it fires from inside the modal loop that the click
    // starts.
    QTimer::singleShot(0, conduz);
    QTest::mouseClick(botao, Qt::LeftButton);

    // False would mean the polling never saw the window, and none of the checks made inside it
    // ran.
    EXPECT_TRUE(viu);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    // Only two messages appear: the confirmation, answered Yes by responde, and the closing
    // information message. No warning or error comes in between.
    EXPECT_EQ(textos(), (QStringList{"Confirma a importação do arquivo selecionado?",
                                     "Importação do arquivo concluída."}));
    EXPECT_EQ(ui::DialogSeam::records().last().kind, ui::MsgKind::Information);
    EXPECT_EQ(gauge, maximo) << "the bar ends at the rows written";
    EXPECT_FALSE(painelVisivel);
    // The sample file yields exactly 6 rows for lot 2.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              6);
    // The button text flips from import to undo only if the weighing window reloaded its data
    // after the run.
    EXPECT_EQ(botao->text(), QStringLiteral("&Desfazer Importação")) << "the weighing window was refreshed";
    EXPECT_EQ(p.linhas().recordCount(), 6);
    EXPECT_EQ(p.findChild<TF_CarcacaPesagemImportarArquivo *>(), nullptr) << "released after closing";
}

TEST_F(JanelaImportacaoTest, ControlsAndTheLotShown)
{
    TF_CarcacaPesagemImportarArquivo &j = importacao(2);
    EXPECT_EQ(controle<QToolButton>(j, "bImportar")->text(), QStringLiteral("&Importar"));
    EXPECT_EQ(controle<QToolButton>(j, "bImportar")->toolTip(), QStringLiteral("Importar Arquivo"));
    EXPECT_EQ(controle<QProgressBar>(j, "Gauge1")->value(), 0);
    EXPECT_FALSE(controle<QFrame>(j, "pnlImportandoArquivo")->isVisible());
    auto *dialogo = controle<QFileDialog>(j, "OpenDialogArq");
    EXPECT_EQ(dialogo->nameFilters(), (QStringList{"*.* (*)", "*.txt (*.txt)"}));
    // The lot label shows the weighing window's lot; the owner label is matched only at its end,
    // so any prefix before the name is allowed.
    EXPECT_EQ(controle<QLabel>(j, "DBTextLote")->text(), QStringLiteral("2"));
    EXPECT_TRUE(
        controle<QLabel>(j, "DBTextPecuarista")->text().endsWith(QStringLiteral("JOÃO CARLOS DA SILVA")));
}

TEST_F(JanelaImportacaoTest, RefusalsBeforeTheRun)
{
    TF_CarcacaPesagemImportarArquivo &j = importacao(2);
    // A name of blanks counts as no file; a path that does not exist gives the second warning.
    // Neither refusal asks for confirmation, which is why textos holds just these two.
    importa(j, QStringLiteral("   "));
    importa(j, QStringLiteral("/nao/existe.txt"));
    EXPECT_EQ(textos(), (QStringList{"Arquivo não selecionado!", "Arquivo não encontrado!"}));
    EXPECT_EQ(ui::DialogSeam::records().first().kind, ui::MsgKind::Warning);

    // Clearing the records makes textos below count only what the declined run shows.
    ui::DialogSeam::clear();
    // The operator now declines the confirmation, so nothing is written and only the question is
    // recorded.
    m_confirma = ui::Button::No;
    auto *ed = controle<ui::ButtonEdit>(j, "ed_Arquivo");
    ed->setFocus();
    ed->clear();
    QTest::keyClicks(ed, kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    // Focus is taken away first, so the check on focusWidget proves that the window itself sent
    // the focus back to the edit after the No.
    ed->clearFocus();
    QTest::mouseClick(controle<QToolButton>(j, "bImportar"), Qt::LeftButton);
    EXPECT_EQ(textos(), QStringList{"Confirma a importação do arquivo selecionado?"});
    EXPECT_EQ(j.focusWidget(), ed) << "the focus goes back to the file edit";
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);
    EXPECT_TRUE(m_erros.isEmpty());
}

TEST_F(JanelaImportacaoTest, AFailedRunShowsItsMessageAndHidesThePanel)
{
    // Lot 1 already holds 6 rows, which the final count keeps.
    TF_CarcacaPesagemImportarArquivo &j =
        importacao(1); // lot 1: 4 head left, the sample has 6 animals of lot 2
    QTemporaryDir dir;
    const QString pasta = dir.path();
    // A folder passes the name and existence checks but is refused. The file of lot 2 is then read
    // against lot 1, and its lot check fails.
    importa(j, pasta);
    importa(j, kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    ASSERT_EQ(m_erros.size(), 2);
    EXPECT_EQ(m_erros[0], QStringLiteral("Atenção! %1 é uma pasta, não um arquivo.").arg(pasta));
    // Both causes of the one failure, the field prefix and the lot mismatch, arrive as a single
    // error joined by a carriage return.
    EXPECT_EQ(m_erros[1],
              QStringLiteral("Atenção! Campo Lote Abate inválido\rAtenção! O número do lote importado 2 "
                             "é diferente do Lote selecioando 1"));
    // After a failure the progress panel is hidden again and the import button is enabled again,
    // so the operator can retry.
    EXPECT_FALSE(controle<QFrame>(j, "pnlImportandoArquivo")->isVisible());
    EXPECT_TRUE(controle<QToolButton>(j, "bImportar")->isEnabled());
    EXPECT_FALSE(textos().contains(QStringLiteral("Importação do arquivo concluída.")));
    // The failed runs leave lot 1 at its 6 rows and write nothing.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1")),
              6);
}

TEST_F(JanelaImportacaoTest, AnotherCompanyChosenAfterTheLotIsRefusedBeforeAnythingIsRead)
{
    // Lot 2 is company 1's; the operator then picks company 2 in the header, which keeps the lot.
    TF_CarcacaPesagem &p = pesagem(2);
    auto *lista = controle<ui::DbLookupComboBox>(p, "DBLookupComboBox1");
    int linha = -1;
    // The item whose data is company 2 is searched by value, so the test does not depend on the
    // order of the list.
    for (int i = 0; i < lista->count(); ++i)
        if (lista->itemData(i).toDouble() == 2.0)
            linha = i;
    ASSERT_GE(linha, 0);
    // The popup is opened and Return pressed on the row, so the choice goes through the combo's
    // own selection path; processEvents then lets that selection reach the window.
    lista->showPopup();
    lista->view()->setCurrentIndex(lista->view()->model()->index(linha, 0));
    QTest::keyClick(lista->view(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(p.empresaSelecionada(), 2.0);

    m_importacao.reset(new TF_CarcacaPesagemImportarArquivo(&p));
    // A plain show is enough here, because the refusal comes before any dialog that would need an
    // active window.
    m_importacao->show();
    importa(*m_importacao, kAmostras + QStringLiteral("lote_2_delimitado.txt"));
    // The only message is the company refusal: nothing was read, so no field or lot message
    // follows it.
    EXPECT_EQ(m_erros, QStringList{QStringLiteral("Atenção! O lote de abate 2 pertence à empresa 1 "
                                                  "(FRIGORÍFICO BOM GADO LTDA - MATRIZ), não à empresa 2 "
                                                  "escolhida.")});
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              0);
}

TEST_F(JanelaImportacaoTest, ThePanelShowsAndTheBarMovesDuringALongRun)
{
    // Lot 2's pen and receiving item are raised to 3000 head, so that 3000 animals are accepted
    // for the lot.
    exec(QStringLiteral("update novra_pec.lote_abate_curral set quantidade = 3000 where id_lote_abate = 2"));
    exec(QStringLiteral(
        "update novra_pec.item_recebimento_gado set quantidade = 3000 where id_item_recebimento_gado = 3"));
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("grande.txt"));
    {
        QStringList linhas;
        for (int n = 1; n <= 3000; ++n)
            linhas << QStringLiteral("%1;2;M;01;10;A;4;128.40;126.10;").arg(n);
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(weighing::arquivo::TextoArquivo::deLinhas(linhas).arquivado().toLatin1());
    }
    TF_CarcacaPesagemImportarArquivo &j = importacao(2);
    auto *gauge = controle<QProgressBar>(j, "Gauge1");
    auto *painel = controle<QFrame>(j, "pnlImportandoArquivo");
    QList<int> posicoes;
    bool painelSempreVisivel = true, centrado = false;
    QTimer amostra;
    // A zero-interval timer fires whenever the import lets the event loop run. Each firing samples
    // the bar, requires the panel to be visible in every sample, and sets centrado when the
    // panel's centre is within 1 px of the client area's centre.
    QObject::connect(&amostra, &QTimer::timeout, [&] {
        posicoes << gauge->value();
        painelSempreVisivel = painelSempreVisivel && painel->isVisible();
        const QPoint meio = painel->geometry().center() - j.clientArea()->rect().center();
        // centrado is overwritten each time, so it reflects the last sample taken.
        centrado = std::abs(meio.x()) <= 1 && std::abs(meio.y()) <= 1;
    });
    amostra.start(0);
    importa(j, caminho);
    amostra.stop();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2")),
              3000);
    // The timer only fires while events are processed, so two samples or more show that the window
    // kept repainting during the run.
    ASSERT_GE(posicoes.size(), 2) << "the window was repainted during the run";
    EXPECT_TRUE(painelSempreVisivel);
    EXPECT_TRUE(centrado);
    // A value strictly between 0 and 3000 shows the bar was caught partway, not only at its start
    // or end.
    EXPECT_TRUE(std::any_of(posicoes.begin(), posicoes.end(), [](int p) { return p > 0 && p < 3000; }))
        << "the bar moved on the way";
}

TEST_F(JanelaImportacaoTest, TheFileButtonFillsTheEditFromTheDialog)
{
    TF_CarcacaPesagemImportarArquivo &j = importacao(2);
    auto *ed = controle<ui::ButtonEdit>(j, "ed_Arquivo");
    // Old text is set first to prove that pressing the button clears the edit before the dialog
    // opens.
    ed->setText(QStringLiteral("antigo.txt"));
    auto *dialogo = controle<QFileDialog>(j, "OpenDialogArq");
    const QString escolhido = kAmostras + QStringLiteral("lote_10_posicoes_fixas.txt");
    // Polls every 20 ms until the dialog is visible, because the button click blocks while the
    // dialog runs.
    std::function<void()> escolhe = [&] {
        if (!dialogo->isVisible()) {
            QTimer::singleShot(20, escolhe);
            return;
        }
        EXPECT_TRUE(ed->text().isEmpty()) << "the edit is cleared first";
        dialogo->selectFile(escolhido);
        static_cast<QDialog *>(dialogo)->accept(); // QFileDialog hides its accept
    };
    QTimer::singleShot(0, escolhe);
    QTest::mouseClick(ed->button(), Qt::LeftButton);
    // The edit receives the chosen file as an absolute path.
    EXPECT_EQ(ed->text(), QFileInfo(escolhido).absoluteFilePath());

    // cancelling leaves the edit empty
    std::function<void()> cancela = [&] {
        if (!dialogo->isVisible()) {
            QTimer::singleShot(20, cancela);
            return;
        }
        // Because the edit is cleared before the dialog opens, a rejected dialog leaves it empty
        // rather than holding the previous path.
        static_cast<QDialog *>(dialogo)->reject();
    };
    QTimer::singleShot(0, cancela);
    QTest::mouseClick(ed->button(), Qt::LeftButton);
    EXPECT_TRUE(ed->text().isEmpty());
}

} // namespace
