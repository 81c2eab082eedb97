// showModal on a plain window: minimising it does not end the wait; closing it does.
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(ShowModalTest, AMinimisedWindowKeepsTheWaitUntilItIsClosed)
{
    QWidget janela;
    bool aindaEsperando = false;
    bool minimizada = false;
    QTimer::singleShot(20, &janela, [&] {
        janela.showMinimized();
        QApplication::processEvents();
        minimizada = janela.isMinimized();
        QTimer::singleShot(20, &janela, [&] {
            aindaEsperando = true; // still inside showModal
            janela.close();
        });
    });
    // A net so that a wrong loop never hangs the test.
    QTimer::singleShot(5000, &janela, [&] { janela.hide(); });
    pesagem::ui::showModal(&janela);
    EXPECT_TRUE(minimizada);
    EXPECT_TRUE(aindaEsperando) << "the wait ended when the window was minimised";
    EXPECT_FALSE(janela.isVisible());
}

} // namespace
