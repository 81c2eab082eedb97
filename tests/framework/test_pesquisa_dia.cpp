// The lookup on a date-time column: a day alone finds the rows of that day at any hour; a
// typed marker's words in the search text decide nothing about the statement's sections.
#include "framework/C_PesquisaGlobal5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/Operator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace pesagem;
using framework::pgWordSearch;
using framework::TF_PesquisaGlobal5;

namespace {

// Three rows around the searched day: row 1 at 10:00 on that day, row 2 at midnight of the next
// day, row 3 one second before the day starts. So "=" on the day alone matches row 1 only, "<>"
// rows 2 and 3, ">" row 2, ">=" rows 1 and 2, "<" row 3, "<=" rows 1 and 3; with an hour given,
// "<" 10:00 leaves out row 1 itself and keeps only row 3.
const QString kHorarios =
    QStringLiteral("SELECT 1 \"Código\", timestamp '2024-03-01 10:00' \"Data\", 'A' \"Nome\"\n"
                   "UNION ALL SELECT 2, timestamp '2024-03-02 00:00', 'B'\n"
                   "UNION ALL SELECT 3, timestamp '2024-02-29 23:59:59', 'C'");

class PesquisaDiaTest : public test::ModuleDatabaseTest {
protected:
    void SetUp() override
    {
        ui::setErrorHandler(nullptr);
        // A fresh dialog for each test, so a search or an ordering left by one test cannot reach
        // the next.
        m_dialog = std::make_unique<TF_PesquisaGlobal5>();
    }
    void TearDown() override { m_dialog.reset(); }

    // Looks a widget up by object name; findChild gives null when no child has that name.
    template <typename T> T *child(const char *name) const
    {
        return m_dialog->findChild<T *>(QString::fromLatin1(name));
    }
    /// Runs Open on kHorarios with `drive` acting on the shown dialog (cancelled if left open).
    QVariant open(int defaultField, const std::function<void()> &drive)
    {
        ui::ScopedModalRunner runner(test::driveDialog([&](QWidget *) { drive(); }));
        return m_dialog->Open(kHorarios, 1, defaultField, 4, pgWordSearch, QString());
    }
    void searchFor(const QString &text) { test::lookUp(*m_dialog, text); }
    // The rows the grid shows now, which is what the last search left in its model.
    int rows() const { return child<ui::DataGrid>("DBGrid1")->model()->rowCount(); }

    std::unique_ptr<TF_PesquisaGlobal5> m_dialog;
    // Every message box the dialog raises is answered Ok, so no prompt blocks the driven dialog.
    ui::ScopedDialogResponder m_dialogs{ui::DialogSeam::always(ui::Button::Ok)};
};

TEST_F(PesquisaDiaTest, EqualsADayFindsTheRowOfThatDayAtAnyHour)
{
    // A day that matches one row ends the dialog at once, and the value returned is that row's
    // Código, 1, as a double.
    EXPECT_EQ(open(2, [&] { searchFor(QStringLiteral("01/03/2024")); }), QVariant(1.0));

    // Each case holds the operator's text as listed in ComboBox2, the search text, and how many
    // rows it must leave.
    const struct {
        const char *operador;
        const char *texto;
        int linhas;
    } casos[] = {
        {"<>", "01/03/2024", 2},      {">", "01/03/2024", 1},  {">=", "01/03/2024", 2},
        {"<", "01/03/2024", 1},       {"<=", "01/03/2024", 2}, {"=", "01/03/2024 10:00", 1},
        {"<", "01/03/2024 10:00", 1},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.operador) + " " + c.texto);
        open(2, [&] {
            auto *operadores = child<QComboBox>("ComboBox2");
            operadores->setCurrentIndex(operadores->findText(QString::fromUtf8(c.operador)));
            searchFor(QString::fromUtf8(c.texto));
            // Several matches keep the dialog open with the grid filled; a single match closes it,
            // so only a case expecting one row may end that way.
            if (m_dialog->isVisible())
                EXPECT_EQ(rows(), c.linhas);
            else
                EXPECT_EQ(c.linhas, 1) << "a single match ends the dialog";
        });
    }
}

TEST_F(PesquisaDiaTest, AMarkersTextInTheSearchDecidesNoSection)
{
    open(3, [&] {
        // An exact search for text that holds the statement's own marker comment: the marker must
        // stay inside the search value and not split the statement, so no row matches.
        child<QRadioButton>("RadioIdentico")->setChecked(true);
        auto *operadores = child<QComboBox>("ComboBox2");
        operadores->setCurrentIndex(operadores->findText(QStringLiteral("Contendo")));
        searchFor(QStringLiteral("/* Clausula ORDER BY */"));
        EXPECT_EQ(rows(), 0);
        // a title click puts its order after the real marker, and the search stays
        auto *grid = child<ui::DataGrid>("DBGrid1");
        emit grid->titleClicked(0);
        EXPECT_EQ(rows(), 0);
        searchFor(QStringLiteral("/* Clausula WHERE */"));
        EXPECT_EQ(rows(), 0);
        operadores->setCurrentIndex(operadores->findText(QStringLiteral("Iniciado")));
        searchFor(QStringLiteral(""));
        EXPECT_EQ(rows(), 3) << "the new search replaced the old one whole";
        // After four searches and a title click the statement must hold one WHERE clause and one
        // WHERE marker, and the click's ORDER BY on Código must still be its last line.
        const QStringList sql = child<db::Query>("Query")->sql();
        EXPECT_EQ(sql.filter(QStringLiteral("WHERE \"")).size(), 1) << sql.join(u'\n').toStdString();
        EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula WHERE */")).size(), 1)
            << "one WHERE marker, not one more per search: " << sql.join(u'\n').toStdString();
        EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY \"Código\"")) << sql.join(u'\n').toStdString();
    });
}

} // namespace
