// The error dialog: the user-facing text from the database, the technical information on the
// clipboard, and the accounting-inconsistency branch with its list and report.
#include "common/RotinasComuns.h"
#include "host/Library.h"
#include "host/U_Erro.h"
#include "host/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Database.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

class ErroTest : public test::ModuleDatabaseTest {
protected:
    // Empties both inconsistency tables before each test, so the counts and the list see only the
    // rows that test inserts.
    void SetUp() override
    {
        test::exec(s_db->db(), QStringLiteral("delete from novra_fis.inconsistencia_pendente"));
        test::exec(s_db->db(), QStringLiteral("delete from novra_fis.inconsistencia_contabilizacao"));
    }
    // Inserts n pending rows keyed CH1..CHn and DOC1..DOCn, each described by one sentence
    // repeated 20 times, long enough that 40 rows take more than one report page.
    static void pendente(int n)
    {
        for (int i = 1; i <= n; ++i)
            test::exec(s_db->db(),
                       QStringLiteral("insert into novra_fis.inconsistencia_pendente (codigo_empresa, data, "
                                      "chave, especie, documento, descricao_erro) "
                                      "values (1, current_date, ?, 'NF', ?, repeat('Conta contábil sem "
                                      "centro de custo. ', 20))"),
                       {QStringLiteral("CH%1").arg(i), QStringLiteral("DOC%1").arg(i)});
    }
    // Row count of a table whose name is pasted into the SQL text; only the fixed table names
    // below are passed.
    static int count(const QString &table)
    {
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from ") + table).toInt();
    }
};

TEST_F(ErroTest, ShowsTheDatabasesWordingAndKeepsTheRawMessage)
{
    host::TF_Erro erro;
    const QString raw =
        QStringLiteral("ERROR:  duplicate key value violates unique constraint \"pk_x\"\nDETAIL:  Key "
                       "(id)=(1) already exists.\n(23505) QPSQL: Unable to create query");
    int shown = 0;
    // Takes the place of the modal loop: each window Translate would show is handed here and
    // returns at once, so the test counts the showings without blocking.
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ++shown;
        EXPECT_EQ(w, &erro);
    });
    erro.Translate(raw);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(erro.mensagemTecnica(), raw);
    // The expected wording is asked of the same database function, so the test follows whatever
    // text the database gives and checks that the dialog shows it without the driver's QPSQL
    // trailer.
    const QString expected =
        test::scalar(s_db->db(), QStringLiteral("select novra.pkg_erro_mensagem_erro(?)"), {raw}).toString();
    EXPECT_EQ(erro.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(), expected);
    EXPECT_FALSE(expected.contains(QStringLiteral("QPSQL")));

    // The copy action writes both texts with CRLF line ends: the shown message has each \n turned
    // into \r\n, while the raw message is appended unchanged and keeps its own \n.
    erro.findChild<QAction *>(QStringLiteral("Copiarinformaestcnicas1"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n") +
                  QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n")) +
                  QStringLiteral("\r\n\r\n****** Mensagem Técnica ******\r\n") + raw +
                  QStringLiteral("\r\n"));
}

TEST_F(ErroTest, ClipboardBeforeAnyError)
{
    host::TF_Erro erro;
    erro.findChild<QAction *>(QStringLiteral("Copiarinformaestcnicas1"))->trigger();
    // With no error translated both texts are empty, yet the two headings and their blank lines
    // are still written.
    EXPECT_EQ(
        QApplication::clipboard()->text(),
        QStringLiteral("****** Mensagem Exibida ******\r\n\r\n\r\n****** Mensagem Técnica ******\r\n\r\n"));
}

TEST_F(ErroTest, CtbOnlineOpensTheInconsistencyListAndEmptiesIt)
{
    pendente(3);
    host::TF_Erro erro;
    QStringList shown;
    QString footer;
    // Only the inconsistency list may be shown here; its footer and row count are read while it is
    // open, because both tables are empty once Translate returns.
    ui::ScopedModalRunner runner([&](QWidget *w) {
        shown << w->windowTitle();
        auto *list = qobject_cast<host::TF_ProcessarContabilizacaoInconsistencia *>(w);
        ASSERT_NE(list, nullptr);
        footer = list->findChild<QLabel *>(QStringLiteral("lbRodape"))->text();
        EXPECT_EQ(list->findChild<ui::DataGrid *>(QStringLiteral("cxGrid1"))->query()->recordCount(), 3);
    });
    // An upper-case CTB_ONLINE in the message takes this branch: the three pending rows reach the
    // list and the error dialog is not filled.
    erro.Translate(QStringLiteral("ERROR:  P0001: CTB_ONLINE - inconsistência na contabilização"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Inconsistências Contábeis")});
    EXPECT_EQ(footer, QStringLiteral("Total:3"));
    EXPECT_TRUE(erro.mensagemTecnica().isEmpty()) << "the error dialog itself is not used";
    EXPECT_EQ(count(QStringLiteral("novra_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(count(QStringLiteral("novra_fis.inconsistencia_pendente")), 0);
}

TEST_F(ErroTest, CtbOnlineIsCaseSensitiveAndAnEmptyListShowsNothing)
{
    host::TF_Erro erro;
    QStringList shown;
    ui::ScopedModalRunner runner([&](QWidget *w) { shown << w->objectName(); });
    // Lower-case ctb_online is an ordinary error and goes to F_Erro; CTB_ONLINE with nothing
    // pending shows no window at all.
    erro.Translate(QStringLiteral("falha ctb_online"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("F_Erro")});

    shown.clear();
    erro.Translate(QStringLiteral("CTB_ONLINE"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(count(QStringLiteral("novra_fis.inconsistencia_contabilizacao")), 0);
}

TEST_F(ErroTest, AFailureWhileShowingStillEmptiesTheList)
{
    pendente(1);
    host::TF_Erro erro;
    // The runner throws while the list is being shown: the exception leaves Translate, and both
    // tables are still emptied.
    ui::ScopedModalRunner runner([](QWidget *) { throw std::runtime_error("falha ao mostrar"); });
    EXPECT_THROW(erro.Translate(QStringLiteral("CTB_ONLINE")), std::runtime_error);
    EXPECT_EQ(count(QStringLiteral("novra_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(count(QStringLiteral("novra_fis.inconsistencia_pendente")), 0);
}

TEST_F(ErroTest, ThePrintButtonIsShownBeforeTheLeaveButton)
{
    host::TF_ProcessarContabilizacaoInconsistencia list;
    // Shown and given one event pass so the layout sets real geometry; the buttons' positions are
    // then compared in the list's own coordinates.
    list.show();
    QApplication::processEvents();
    auto *imprime = list.findChild<QToolButton *>(QStringLiteral("B_Imprime"));
    auto *sair = list.findChild<QToolButton *>(QStringLiteral("B_Sair"));
    ASSERT_TRUE(imprime && sair);
    EXPECT_TRUE(imprime->isVisible());
    EXPECT_LT(imprime->mapTo(&list, QPoint()).x(), sair->mapTo(&list, QPoint()).x());
}

TEST_F(ErroTest, TheReportWritesEveryRowIntoAPdf)
{
    pendente(40);
    // Runs the accounting routine directly, so carrega finds the 40 rows without going through the
    // error dialog.
    test::exec(s_db->db(),
               QStringLiteral("call novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
    host::TF_ProcessarContabilizacaoInconsistencia list;
    ASSERT_TRUE(list.carrega());
    EXPECT_EQ(list.rodape(), QStringLiteral("Total:40"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("relatorio.pdf"));
    list.ImprimeRelatorioPdf(file);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Page objects are counted with each separator that may follow /Type /Page, which leaves out
    // the /Type /Pages node of the page tree.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2)
        << "40 long rows take more than one page";
    // The heading names the accounting period: from the server's date to itself.
    const QString hoje = fmt::dateToStr(common::DataServidor().date());
    EXPECT_TRUE(test::pdfText(file).contains(hoje + QStringLiteral(" a ") + hoje));
}

} // namespace
