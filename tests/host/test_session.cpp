// The module's life against the private database: the session handover of DBSync, the
// language, "DEFAULT COMPANY" when the component connects by itself, and the clock check of
// the weighing window.
#include "common/RotinasComuns.h"
#include "host/DataModule_Library.h"
#include "host/Library.h"
#include "host/ParametrosSessao.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "tests/support/TestDatabase.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QPointer>
#include <QSqlQuery>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

// All tests of this suite, ClockTest included, share one scratch database and one started module.
// Each test starts with novra.novra_session empty, so handover rows never carry over from one test
// to the next.
class SessionTest : public ::testing::Test {
protected:
    // The database has to exist before StartUp, and StartUp runs once for the whole suite. A test
    // that calls LibExitImpl must start the module again itself.
    static void SetUpTestSuite()
    {
        s_db = new ScratchDatabase(QStringLiteral("host_connection"));
        host::StartUp();
    }
    // Windows are released before LibExitImpl, and the scratch database is deleted last, after the
    // module has let go of it.
    static void TearDownTestSuite()
    {
        host::ReleaseWindows();
        host::LibExitImpl();
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override { test::exec(s_db->db(), QStringLiteral("delete from novra.novra_session")); }

    /// Writes handover rows (name, value) with n_value in the given order numbers.
    static void handover(const QList<std::tuple<QString, QString, double>> &rows)
    {
        // The third value goes into n_value, which decides the order of the lines. Rows are
        // inserted in list order, so a test can show that n_value outranks insertion order.
        for (const auto &[name, value, order] : rows)
            test::exec(
                s_db->db(),
                QStringLiteral("insert into novra.novra_session (name, c_value, n_value) values (?, ?, ?)"),
                {name, value, order});
    }
    // The copy shares the scratch connection, so the module reads and deletes rows on the same
    // session the test writes through.
    static void dbSync()
    {
        QSqlDatabase handle = s_db->db();
        host::DBSyncImpl(&handle);
    }
    // Both helpers reach into the started module's data module, so they only work after StartUp.
    static db::Database &database1() { return host::DataModule_Library()->Database1; }
    static int language() { return host::DataModule_Library()->siLangDispatcher_Main->activeLanguage(); }

    static inline ScratchDatabase *s_db = nullptr;
};

TEST_F(SessionTest, HandoverRowsBecomeParameterLinesInOrderAndAreDeleted)
{
    // Only names that begin with uppercase "*BDE*" are taken. "X*BDE*" and "*bde*LOWER" are
    // skipped. Sorted by n_value, the kept rows become "SERVER NAME" (1), "USER NAME" (2), "AB"
    // (3, with the inner "*BDE*" removed too), then "DUP" at 4 and 5.
    handover({
        {QStringLiteral("*BDE*USER NAME"), QStringLiteral("operador"), 2},
        {QStringLiteral("X*BDE*"), QStringLiteral("not read"), 1},
        {QStringLiteral("*BDE*A*BDE*B"), QStringLiteral("ab"), 3},
        {QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("srv"), 1},
        {QStringLiteral("*BDE*DUP"), QStringLiteral("second"), 5},
        {QStringLiteral("*BDE*DUP"), QStringLiteral("first"), 4},
        {QStringLiteral("*bde*LOWER"), QStringLiteral("not read either"), 6},
    });
    dbSync();
    EXPECT_EQ(
        database1().params(),
        (QStringList{QStringLiteral("SERVER NAME=srv"), QStringLiteral("USER NAME=operador"),
                     QStringLiteral("AB=ab"), QStringLiteral("DUP=first"), QStringLiteral("DUP=second")}));
    // With two DUP lines, paramValue returns the earlier one in order, "first" at n_value 4.
    EXPECT_EQ(database1().paramValue(QStringLiteral("DUP")), QStringLiteral("first"));
    EXPECT_TRUE(database1().isAttached());
    // The module's rows are gone; a row that is not the module's stays.
    EXPECT_EQ(
        test::scalar(s_db->db(),
                     QStringLiteral("select count(*) from novra.novra_session where name like '*BDE*%'"))
            .toInt(),
        0);
    // Of the seven rows, the five taken are deleted. "X*BDE*" and "*bde*LOWER" remain, and the
    // case-sensitive like above matches neither of them.
    EXPECT_EQ(test::scalar(s_db->db(), QStringLiteral("select count(*) from novra.novra_session")).toInt(),
              2);
    // The host's connection is still open and usable.
    EXPECT_TRUE(s_db->db().isOpen());
}

TEST_F(SessionTest, ParametrosSessaoTextEndsEveryLineWithCrLf)
{
    handover({{QStringLiteral("*BDE*A"), QStringLiteral("1"), 1}, {QStringLiteral("*BDE*B"), QString(), 2}});
    // Closing and attaching gives Database1 the scratch connection without a DBSync, which would
    // otherwise consume the rows first.
    database1().close();
    database1().attach(s_db->connectionName());
    // Each line ends with CRLF, even an empty value ("B="). The call consumes the rows, as the
    // empty result of the second call shows.
    EXPECT_EQ(host::ParametrosSessao(), QStringLiteral("A=1\r\nB=\r\n"));
    EXPECT_EQ(host::ParametrosSessao(), QString()); // no rows: empty, and no error
}

TEST_F(SessionTest, SecondDBSyncWithoutNewRowsEmptiesParametersAndFallsBackToPortuguese)
{
    handover({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1}});
    dbSync();
    EXPECT_EQ(language(), 3);
    // DBSync replaces the parameters with whatever the table holds now. No rows gives an empty
    // list, and the language falls back to 1.
    dbSync();
    EXPECT_TRUE(database1().params().isEmpty());
    EXPECT_EQ(language(), 1);
}

TEST_F(SessionTest, LanguageFallsBackToPortuguese)
{
    // Only "2" and "3" are kept as given. An empty value, a non-number and the out-of-range "7"
    // all become 1, and "1" stays 1. Each DBSync consumes its row, so every pass inserts a fresh
    // one.
    const QList<std::pair<QString, int>> cases{
        {QStringLiteral("2"), 2}, {QStringLiteral("3"), 3}, {QStringLiteral(""), 1},
        {QStringLiteral("x"), 1}, {QStringLiteral("7"), 1}, {QStringLiteral("1"), 1},
    };
    for (const auto &[value, expected] : cases) {
        handover({{QStringLiteral("*BDE*LANGUAGE"), value, 1}});
        dbSync();
        EXPECT_EQ(language(), expected) << "LANGUAGE=" << value.toStdString();
    }
}

TEST_F(SessionTest, AFailingHandoverQueryReachesTheHostAndKeepsTheOldParameters)
{
    handover({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1}});
    dbSync();
    const QStringList antes = database1().params();
    // The module works on this same connection, so it sees the rename made inside the open
    // transaction and its handover query fails. The rollback brings the view back for the later
    // tests.
    test::exec(s_db->db(), QStringLiteral("begin"));
    test::exec(s_db->db(), QStringLiteral("alter view novra.novra_session rename to novra_session_fora"));
    EXPECT_THROW(dbSync(), std::exception);
    test::exec(s_db->db(), QStringLiteral("rollback"));
    EXPECT_TRUE(database1().isAttached());
    // The failed DBSync leaves the attachment, the parameter lines and language 2 exactly as the
    // earlier sync set them.
    EXPECT_EQ(database1().params(), antes);
    EXPECT_EQ(language(), 2);
}

TEST_F(SessionTest, NullHandleIsRefused)
{
    EXPECT_THROW(host::DBSyncImpl(nullptr), std::exception);
}

/// "DEFAULT COMPANY" when Database1 connects by itself from its parameters.
TEST_F(SessionTest, DefaultCompanyAtConnect)
{
    // connectFromParams reads the role password from this variable and builds the connection from
    // the four parameter lines plus the optional DEFAULT COMPANY line.
    qputenv("PESAGEM_ROLE_PASSWORD", "novra");
    const QString socket = test::testServer().socketDir();
    const QList<std::pair<QString, int>> cases{
        {QStringLiteral("DEFAULT COMPANY=2"), 2},
        {QString(), 1},
        {QStringLiteral("DEFAULT COMPANY=abc"), 1},
    };
    for (const auto &[line, expected] : cases) {
        db::Database &d = database1();
        d.close();
        // params() returns a reference, so this assignment replaces the whole list for each case.
        d.params() = QStringList{
            QStringLiteral("SERVER NAME=") + socket, QStringLiteral("PORT=%1").arg(test::testServer().port()),
            QStringLiteral("DATABASE NAME=") + s_db->name(), QStringLiteral("USER NAME=operador")};
        if (!line.isEmpty())
            d.params() << line;
        d.connectFromParams();
        // A missing or non-numeric DEFAULT COMPANY gives company 1, and the user name comes back
        // uppercased, "operador" as "OPERADOR".
        EXPECT_EQ(common::EmpresaAtual(), expected) << line.toStdString();
        EXPECT_EQ(common::UsuarioAtual(), QStringLiteral("OPERADOR"));
        d.close();
    }
    // A wrong role password stops the connection with the server's error.
    qputenv("PESAGEM_ROLE_PASSWORD", "wrong");
    EXPECT_THROW(database1().connectFromParams(), std::exception);
    EXPECT_FALSE(database1().isConnected());
    // The variable is cleared and Database1 is attached again to the scratch connection, so later
    // tests find the module connected as before.
    qunsetenv("PESAGEM_ROLE_PASSWORD");
    database1().attach(s_db->connectionName());
}

class ClockTest : public SessionTest {
protected:
    // Every clock test starts from a module already synced against the empty session table.
    void SetUp() override
    {
        SessionTest::SetUp();
        dbSync();
    }
    // Passing null for both clocks puts back the real ones, which
    // RealServerClockAgreesWithThisMachine relies on.
    void TearDown() override { host::setClocks(nullptr, nullptr); }

    /// Opens a modal weighing window with the server clock `offsetSecs` from the local one;
    /// returns whether the window was shown, and whether the warning was.
    static std::pair<bool, bool> openWithServerOffset(qint64 offsetSecs)
    {
        const QDateTime local(QDate(2026, 12, 16), QTime(10, 0, 0));
        // The first clock is the server's and the second the local one, so a positive offset puts
        // the server ahead.
        host::setClocks([=] { return local.addSecs(offsetSecs); }, [=] { return local; });
        bool shown = false;
        // The runner takes the place of the modal loop and hands it the window. If the clock check
        // refuses the window, the callback never runs and shown stays false.
        ui::ScopedModalRunner runner([&](QWidget *w) {
            shown = true;
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Carcaça Pesagem"));
        });
        // Every dialog is answered with Ok and recorded, so the warning can be looked up
        // afterwards.
        ui::ScopedDialogResponder answers(ui::DialogSeam::always(ui::Button::Ok));
        host::ExFCarcacaPesagemImpl(true);
        bool warned = false;
        // A record counts only if its text, its kind and its single Ok button all match.
        for (const ui::DialogRecord &r : answers.records())
            warned =
                warned ||
                (r.text == QStringLiteral("Data/hora do servidor é muito diferente do computador local.") &&
                 r.kind == ui::MsgKind::Warning && r.buttons == ui::Buttons(ui::Button::Ok));
        // A modal window is destroyed whether or not it was shown.
        EXPECT_EQ(host::F_CarcacaPesagem(), nullptr);
        return {shown, warned};
    }
};

TEST_F(ClockTest, ThreeHoursIsAcceptedAndOneSecondMoreIsRefused)
{
    // Exactly 10800 seconds either way is accepted, and 10801 is refused. The second check also
    // proves that an accepted offset shows no warning.
    const qint64 threeHours = 3 * 60 * 60;
    const QList<std::tuple<qint64, bool>> cases{
        {0, true}, {threeHours, true}, {-threeHours, true}, {threeHours + 1, false}, {-threeHours - 1, false},
    };
    for (const auto &[offset, opens] : cases) {
        const auto [shown, warned] = openWithServerOffset(offset);
        EXPECT_EQ(shown, opens) << "offset " << offset;
        EXPECT_EQ(warned, !opens) << "offset " << offset;
    }
}

TEST_F(ClockTest, RealServerClockAgreesWithThisMachine)
{
    // Uses the real clocks, so this test expects the database server and this machine to agree
    // within the allowed three hours.
    host::setClocks(nullptr, nullptr);
    bool shown = false;
    ui::ScopedModalRunner runner([&](QWidget *) { shown = true; });
    host::ExFCarcacaPesagemImpl(true);
    EXPECT_TRUE(shown);
}

// With false, the call returns at once and the modal runner is never used. Each call builds a new
// window, and F_CarcacaPesagem returns the newest one.
TEST_F(ClockTest, ModelessReturnsAtOnceAndEachCallCreatesAWindow)
{
    bool modalRan = false;
    ui::ScopedModalRunner runner([&](QWidget *) { modalRan = true; });
    host::ExFCarcacaPesagemImpl(false);
    QPointer<weighing::TF_CarcacaPesagem> first = host::F_CarcacaPesagem();
    host::ExFCarcacaPesagemImpl(false);
    QPointer<weighing::TF_CarcacaPesagem> second = host::F_CarcacaPesagem();
    EXPECT_FALSE(modalRan);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Closing one releases it; the other is released with the module.
    first->close();
    // Closing deletes the window through a deferred delete, so the posted DeferredDelete events
    // are flushed before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    host::ReleaseWindows();
    EXPECT_TRUE(second.isNull());
}

/// LibExit with a modeless window still open, then the unload: the window goes without error.
TEST_F(ClockTest, LibExitThenUnloadWithAModelessWindowOpen)
{
    host::ExFCarcacaPesagemImpl(false);
    QPointer<weighing::TF_CarcacaPesagem> janela = host::F_CarcacaPesagem();
    ASSERT_TRUE(janela && janela->isVisible());
    // LibExitImpl leaves the open window in place, and ReleaseWindows then destroys it.
    host::LibExitImpl();
    host::ReleaseWindows();
    EXPECT_TRUE(janela.isNull());
    // The following tests find the module started again.
    host::StartUp();
    dbSync();
}

} // namespace
