// The modal weighing window through the real modal loop of Ex_F_CarcacaPesagem: minimising it
// keeps the export waiting and the window alive; closing it ends the export and the window.
#include "host/Library.h"
#include "platform/db/Database.h"
#include "platform/ui/Modal.h"
#include "tests/support/TestDatabase.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

using namespace pesagem;

namespace {

TEST(ModalExportTest, AMinimisedWeighingWindowIsNotDestroyedAndTheExportWaitsUntilItCloses)
{
    test::ScratchDatabase banco(QStringLiteral("modal_host"));
    host::StartUp();
    QSqlDatabase handle = banco.db();
    host::DBSyncImpl(&handle);
    const QDateTime agora = QDateTime::currentDateTime();
    host::setClocks([=] { return agora; }, [=] { return agora; });

    QPointer<weighing::TF_CarcacaPesagem> janela;
    bool vivaMinimizada = false;
    bool exportRetornou = false;
    QTimer::singleShot(50, qApp, [&] {
        janela = host::F_CarcacaPesagem();
        ASSERT_TRUE(janela);
        janela->showMinimized();
        QApplication::processEvents();
        QTimer::singleShot(50, qApp, [&] {
            vivaMinimizada = !janela.isNull() && janela->isMinimized() && !exportRetornou;
            if (janela)
                janela->close();
        });
    });
    // A net so that a wrong loop never hangs the test.
    QTimer::singleShot(10000, qApp, [&] {
        if (janela)
            janela->hide();
    });
    host::ExFCarcacaPesagemImpl(true);
    exportRetornou = true;

    EXPECT_TRUE(vivaMinimizada);
    EXPECT_TRUE(janela.isNull()) << "a closed modal window is destroyed";
    host::setClocks(nullptr, nullptr);
    host::ReleaseWindows();
    host::LibExitImpl();
}

} // namespace
