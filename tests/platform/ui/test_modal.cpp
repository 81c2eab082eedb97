// showModal on a plain window: it returns when the window is closed, not when a close is refused.
#include "platform/ui/Modal.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class RecusaUmaVez : public QWidget {
public:
    int tentativas = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (++tentativas == 1)
            event->ignore();
        else
            event->accept();
    }
};

TEST(ShowModalTest, ARefusedCloseKeepsTheWindowRunning)
{
    RecusaUmaVez janela;
    QTimer::singleShot(20, &janela, [&] {
        janela.close();
        EXPECT_TRUE(janela.isVisible());
        QTimer::singleShot(20, &janela, [&] { janela.close(); });
    });
    // A net so that a wrong loop never hangs the test.
    QTimer::singleShot(5000, &janela, [&] { janela.hide(); });
    pesagem::ui::showModal(&janela);
    EXPECT_EQ(janela.tentativas, 2);
    EXPECT_FALSE(janela.isVisible());
}

} // namespace
