// A connection that the server ends under the module: the error handler says so plainly
// instead of showing the driver's raw text.
#include "host/Library.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

TEST(LostConnectionTest, TheErrorHandlerSaysPlainlyThatTheConnectionIsGone)
{
    ScratchDatabase scratch(QStringLiteral("perdida_super"));
    QSqlDatabase host = scratch.openConnection(QStringLiteral("perdida_host"), QStringLiteral("operador"));
    host::StartUp();
    host::DBSyncImpl(&host);
    ui::DialogSeam::clear();
    ui::DialogSeam::install(ui::DialogSeam::always(ui::Button::Ok));

    // A query that works, then the server ends the session.
    EXPECT_TRUE(ui::guard([] {
        db::TempQuery q(QStringLiteral("Data_Base"));
        q->sql() << "select 1 um from dual";
        q->open();
    }));
    const int pid = test::scalar(host, QStringLiteral("select pg_backend_pid()")).toInt();
    test::exec(scratch.db(), QStringLiteral("select pg_terminate_backend(?)"), {pid});
    QDeadlineTimer deadline(10'000);
    while (test::scalar(scratch.db(), QStringLiteral("select count(*) from pg_stat_activity where pid = ?"),
                        {pid})
                   .toInt() != 0 &&
           !deadline.hasExpired())
        QThread::msleep(20);

    for (int attempt = 0; attempt < 2; ++attempt) { // the failure itself, and every one after it
        EXPECT_FALSE(ui::guard([] {
            db::TempQuery q(QStringLiteral("Data_Base"));
            q->sql() << "select 1 um from dual";
            q->open();
        }));
        ASSERT_FALSE(ui::DialogSeam::records().isEmpty());
        const ui::DialogRecord shown = ui::DialogSeam::records().back();
        EXPECT_EQ(shown.kind, ui::MsgKind::Error);
        EXPECT_EQ(shown.text, host::MensagemConexaoPerdida());
    }
    EXPECT_EQ(ui::DialogSeam::records().size(), 2);

    ui::DialogSeam::uninstall();
    host::LibExitImpl();
    host = QSqlDatabase();
    scratch.closeConnection(QStringLiteral("perdida_host"));
}

} // namespace
