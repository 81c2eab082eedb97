// Closing a lot as the operator does it, through the real dialogs and modal loops: Alt+E on
// "&Encerrar", Enter on the question's "&Sim", then Alt+G on "&Grava" in the dead-animal window.
#include "tests/weighing/closing/EncerramentoFixture.h"

#include "platform/ui/DbEdit.h"
#include "weighing/closing/U_LoteAbateQuantidadeMortos.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

using namespace pesagem;

namespace {

class FluxoTest : public test::EncerramentoFixture {};

TEST_F(FluxoTest, EncerrarYesAndGravaCloseTheLotWithItsQuarters)
{
    ui::DialogSeam::uninstall(); // the real dialogs this time
    weighing::TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));

    // The operator answers whatever comes up, one key each, until nothing is left to answer.
    QStringList perguntas;
    QStringList janelas;
    bool gravou = false;
    QTimer operador;
    operador.setInterval(50);
    QObject::connect(&operador, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (!modal->isActiveWindow()) {
            modal->activateWindow();
            return;
        }
        if (auto *caixa = qobject_cast<QMessageBox *>(modal)) {
            perguntas << caixa->text();
            QTest::keyClick(caixa, Qt::Key_Return); // "&Sim" is the default button
        } else if (modal->objectName() == QLatin1String("F_LoteAbateQuantidadeMortos") && !gravou) {
            janelas << modal->windowTitle();
            gravou = true;
            QTest::keyClick(modal, Qt::Key_G, Qt::AltModifier); // "&Grava"
        }
    });
    operador.start();
    // Never hang: whatever is still modal after a while is closed.
    QTimer seguranca;
    seguranca.setSingleShot(true);
    QObject::connect(&seguranca, &QTimer::timeout, [] {
        for (int i = 0; i < 10; ++i)
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->hide();
    });
    seguranca.start(30000);

    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier); // "&Encerrar"
    // A mnemonic clicks its button a moment later, as a real key does: the flow runs from here.
    const bool terminou = QTest::qWaitFor(
        [&] { return encerrar()->text() == QLatin1String("Li&berar") || !seguranca.isActive(); }, 40000);
    EXPECT_TRUE(terminou);
    operador.stop();

    EXPECT_TRUE(seguranca.isActive()) << "every window was answered by a key";
    EXPECT_EQ(perguntas, QStringList{QStringLiteral("Deseja Encerrar o Lote?")});
    EXPECT_EQ(janelas, QStringList{QStringLiteral("Quantidade Animais Mortos Lote")});
    EXPECT_TRUE(loteEncerrado(1));
    EXPECT_EQ(valor(QStringLiteral("select qtde_mortos_viagem || '/' || qtde_mortos_sequestro "
                                   "from novra_pec.lote_abate where id_lote_abate = 1"))
                  .toString(),
              QStringLiteral("1/0"));
    EXPECT_EQ(quartos(1), 4) << "the quarter stock of row 2 (export)";
    EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
