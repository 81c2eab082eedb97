// A signal while the weighing window is open with a changed row not yet saved: the watch
// closes the window, and the row stays as the database had it.
#include "framework/C_NumEdit.h"
#include "host/Library.h"
#include "launcher/Signals.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include <csignal>

using namespace pesagem;
using pesagem::launcher::SignalWatch;
using pesagem::test::ScratchDatabase;

namespace {

// Opens the weighing window for lot 1, changes PESO1 of the current row without posting it, raises
// SIGTERM inside a SignalWatch, then waits for the window to be deleted and reads the stored
// weight back.
TEST(SignalWatchWindowTest, ASignalClosesTheWindowAndTheUnsavedRowIsNotWritten)
{
    ScratchDatabase scratch(QStringLiteral("sinal_host"));
    QSqlDatabase host = scratch.db();
    host::StartUp();
    host::DBSyncImpl(&host);
    // Whatever the window asks while it closes is answered "no".
    ui::DialogSeam::clear();
    ui::DialogSeam::install(ui::DialogSeam::always(ui::Button::No));

    host::ExFCarcacaPesagemImpl(false);
    // A QPointer becomes null once the window is deleted, which both the wait loop and the final
    // check rely on.
    QPointer<weighing::TF_CarcacaPesagem> window = host::F_CarcacaPesagem();
    ASSERT_TRUE(window);
    auto *lote = window->findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
    auto *linhas = window->findChild<db::Query *>(QStringLiteral("MainTable"));
    // Both children are dereferenced below, so the test stops here if either name is not found.
    ASSERT_TRUE(lote && linhas);
    lote->setValue(1);
    // Atualizar loads lot 1 into MainTable, which must hold six rows for the current row to exist.
    window->Atualizar();
    ASSERT_EQ(linhas->recordCount(), 6);
    // The weight and key are read before the edit, so the database check can look up the same row
    // and compare it with the untouched value.
    const double antes = linhas->fieldByName(QStringLiteral("PESO1")).asFloat();
    const double chave = linhas->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    // The new weight, 111 above the old one, stays in the dataset's edit buffer and is never
    // posted.
    linhas->edit();
    linhas->fieldByName(QStringLiteral("PESO1")).setAsFloat(antes + 111);

    // Only the callback given to SignalWatch sets this flag, and the test expects that callback
    // not to run.
    bool gaveUp = false;
    {
        // The watch lives in this block, so it is destroyed before the checks, while received()
        // must still report the signal afterwards.
        SignalWatch watch([&gaveUp](int) { gaveUp = true; });
        ::raise(SIGTERM);
        // Ten seconds bound the wait, so a window that never closes fails the test instead of
        // hanging it.
        QDeadlineTimer deadline(10'000);
        while (window && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            // processEvents called outside a running event loop does not carry out deleteLater
            // deletions, so they are sent explicitly; without this the QPointer would never clear.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_FALSE(window) << "the window was closed";
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(SignalWatch::received(), SIGTERM);
    // A fresh query on the scratch connection must still see the weight from before the edit, so
    // the buffered change was not written.
    EXPECT_DOUBLE_EQ(test::scalar(scratch.db(),
                                  QStringLiteral("select peso1 from novra_pec.carcaca_pesagem "
                                                 "where id_carcaca_pesagem = ?"),
                                  {chave})
                         .toDouble(),
                     antes);

    // The dialog answer is removed before the windows and the library are released.
    ui::DialogSeam::uninstall();
    host::ReleaseWindows();
    host::LibExitImpl();
}

} // namespace
