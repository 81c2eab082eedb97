// Controls bound to a field: they show the current row's value, follow the query, and write
// what the operator does into the field. Also the date edits and the button edit.
#include "tests/platform/ui/UiFixture.h"

#include "platform/ui/ButtonEdit.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbCheckBox.h"
#include "platform/ui/DbComboBox.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbMemo.h"
#include "platform/ui/DbRadioGroup.h"
#include "platform/ui/DbText.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace pesagem;
using pesagem::test::activate;
using pesagem::test::animalTable;
using pesagem::test::ErrorCapture;
using pesagem::test::typeKey;
using pesagem::test::typeText;
using State = db::Query::State;

namespace {

/// A window with one control of each kind over the animal table, and a plain edit to move the
/// focus to.
struct Controls {
    // Binds each control through `bind(query, field)`. The first test expects "peso" and "PESO" to
    // show the same value, so the field name is matched regardless of case. The controls are
    // created as children of `window`, so the window deletes them.
    explicit Controls(db::Query *q)
    {
        auto *layout = new QVBoxLayout(&window);
        nome = new ui::DbEdit(&window);
        nome->bind(q, QStringLiteral("NOME"));
        peso = new ui::DbEdit(&window);
        peso->bind(q, QStringLiteral("peso"));
        ativo = new ui::DbCheckBox(QStringLiteral("Ativo"), &window);
        ativo->bind(q, QStringLiteral("ATIVO"));
        codigo = new ui::DbCheckBox(QStringLiteral("Código 12"), &window);
        // The box counts as checked only when CODIGO equals this value. Row 1 holds a numeric 12,
        // and the first test expects that to match the text "12".
        codigo->setValueChecked(QStringLiteral("12"));
        codigo->bind(q, QStringLiteral("CODIGO"));
        conector = new ui::DbComboBox(&window);
        conector->addItem(QStringLiteral("Fixo"), QStringLiteral("B"));
        conector->addItem(QStringLiteral("Delimitado"), QStringLiteral("C"));
        conector->addItem(QStringLiteral("X"));
        // `conector` and `formato` are bound to the same FORMATO field, so a change through either
        // one moves the other.
        conector->bind(q, QStringLiteral("FORMATO"));
        formato = new ui::DbRadioGroup(QStringLiteral("Formato do Arquivo"), &window);
        formato->addItem(QStringLiteral("Campos de Tamanho Fixo"), QStringLiteral("B"));
        formato->addItem(QStringLiteral("Campos Separados por Vírgula (CSV)"), QStringLiteral("C"));
        formato->setColumns(2);
        formato->bind(q, QStringLiteral("FORMATO"));
        obs = new ui::DbMemo(&window);
        obs->bind(q, QStringLiteral("OBS"));
        total = new ui::DbText(&window);
        // Shows PESO in the same display format that the unfocused `peso` edit uses.
        total->bind(q, QStringLiteral("PESO"));
        // Gives the tests a widget to move the focus to. Leaving a bound edit this way is what
        // writes its text into the field.
        other = new QLineEdit(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{nome, peso, ativo, codigo, conector, formato, obs,
                                                           total, other})
            layout->addWidget(w);
    }

    // Declared before the pointers, so the window exists when the constructor body creates
    // children on it.
    QWidget window;
    ui::DbEdit *nome;
    ui::DbEdit *peso;
    ui::DbCheckBox *ativo;
    ui::DbCheckBox *codigo;
    ui::DbComboBox *conector;
    ui::DbRadioGroup *formato;
    ui::DbMemo *obs;
    ui::DbText *total;
    QLineEdit *other;
};

} // namespace

TEST(DbControlsTest, ShowTheCurrentRowAndFollowTheQuery)
{
    auto q = animalTable();
    Controls c(q.get());
    // Expected values for each row. A `formato` of -1 means FORMATO matches no item, as in row 2.
    const struct {
        int row;
        const char *nome, *peso;
        bool ativo, codigo12;
        int formato;
        const char *obs;
    } cases[] = {
        {0, "Boi", "1.234.567,80", true, false, 0, "linha 1"},
        {1, "Vaca", "180,00", false, true, 1, ""},
        {2, "Novilho", "", false, false, -1, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.row);
        q->moveTo(k.row);
        EXPECT_EQ(c.nome->text(), k.nome);
        EXPECT_EQ(c.peso->text(), k.peso) << "unfocused, the display format applies";
        EXPECT_EQ(c.total->text(), k.peso);
        EXPECT_EQ(c.ativo->isChecked(), k.ativo);
        EXPECT_EQ(c.codigo->isChecked(), k.codigo12) << "a number field compares as a number";
        EXPECT_EQ(c.formato->itemIndex(), k.formato);
        EXPECT_EQ(c.conector->currentIndex(), k.formato);
        EXPECT_EQ(c.obs->toPlainText(), k.obs);
    }
    // Closing the query empties the bound controls and leaves nothing to write into.
    q->close();
    EXPECT_EQ(c.nome->text(), "");
    // Qualified so that it reads QLineEdit's own read-only state, which the binding sets.
    EXPECT_TRUE(c.nome->QLineEdit::isReadOnly()) << "nothing to write into while closed";
    EXPECT_EQ(c.formato->itemIndex(), -1);
}

TEST(DbControlsTest, EditsWriteIntoTheFieldPuttingTheQueryInEdit)
{
    ErrorCapture errors;
    auto q = animalTable();
    Controls c(q.get());
    // Shows and activates the window so that setFocus and the simulated keys reach the controls.
    activate(c.window);

    c.peso->setFocus();
    EXPECT_EQ(c.peso->text(), "1234567,8") << "focused, the plain value";
    c.peso->selectAll();
    typeText(QStringLiteral("250,5"));
    EXPECT_EQ(q->state(), State::Edit) << "the first key puts the query in edit";
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 1234567.8) << "written when the edit is left";
    // Moving the focus out of `peso` writes "250,5" into PESO. The edit then shows the display
    // format, "250,50".
    c.other->setFocus();
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 250.5);
    EXPECT_EQ(c.peso->text(), "250,50");
    EXPECT_EQ(c.total->text(), "250,50");

    c.nome->setFocus();
    c.nome->selectAll();
    typeText(QStringLiteral("Touro"));
    // Return writes the text into the field without moving the focus away.
    typeKey(Qt::Key_Return);
    EXPECT_EQ(q->fieldByName("NOME").asString(), "Touro");

    // Row 0 has ATIVO set, so one click clears it and stores "0".
    c.ativo->click();
    EXPECT_EQ(q->fieldByName("ATIVO").asString(), "0");
    EXPECT_FALSE(c.ativo->isChecked());

    // Counts the clicks the group reports, which must be one per click on a button.
    QSignalSpy clicked(c.formato, &ui::DbRadioGroup::itemClicked);
    c.formato->button(1)->click();
    EXPECT_EQ(q->fieldByName("FORMATO").asString(), "C");
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(c.conector->currentIndex(), 1) << "every control on the field follows";

    c.conector->setFocus();
    // Down moves the combo from index 1 ("C") to index 2 ("X"). The radio group has no "X" item,
    // so its index drops to -1.
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->fieldByName("FORMATO").asString(), "X") << "an item without a value stores its text";
    EXPECT_EQ(c.formato->itemIndex(), -1);

    c.obs->setFocus();
    // Puts the cursor at the end so the typed text is appended after the existing "linha 1".
    c.obs->moveCursor(QTextCursor::End);
    typeText(QStringLiteral("ok"));
    c.other->setFocus();
    EXPECT_EQ(q->fieldByName("OBS").asString(), "linha 1ok");

    // Saving the edited row returns the query to Browse.
    q->post();
    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // The query is already in Browse here. Moving on to row 1 must bring "Vaca" into the edit.
    q->cancel();
    q->next();
    EXPECT_EQ(c.nome->text(), "Vaca");
}

TEST(DbControlsTest, ARefusedTextIsReportedAndStays)
{
    ErrorCapture errors;
    auto q = animalTable();
    Controls c(q.get());
    activate(c.window);
    c.peso->setFocus();
    c.peso->selectAll();
    // "abc" cannot be read as a number.
    typeText(QStringLiteral("abc"));
    // Leaving the edit reports one error that names the text. The typed text stays in the edit and
    // the field keeps its old value.
    c.other->setFocus();
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains("abc"));
    EXPECT_EQ(c.peso->text(), "abc");
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 1234567.8);
    // The text is still pending in the edit, so trying to write it into the record throws again.
    EXPECT_THROW(c.peso->updateRecord(), std::exception) << "a save that writes first stops on it";

    c.peso->setFocus();
    // Escape replaces the typed text with the field's plain value.
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(c.peso->text(), "1234567,8") << "Escape drops the typed text";
}

TEST(DbControlsTest, ReadOnlyControlsLeaveTheFieldAlone)
{
    auto q = animalTable();
    Controls c(q.get());
    activate(c.window);
    // `total` and `peso` are left as they are.
    c.nome->setReadOnly(true);
    c.ativo->setReadOnly(true);
    c.formato->setReadOnly(true);
    c.conector->setReadOnly(true);
    c.obs->setReadOnly(true);

    c.nome->setFocus();
    typeText(QStringLiteral("x"));
    c.ativo->click();
    c.formato->button(1)->click();
    c.conector->setFocus();
    typeKey(Qt::Key_Down);
    c.obs->setFocus();
    typeText(QStringLiteral("y"));
    c.other->setFocus();

    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_EQ(c.nome->text(), "Boi");
    EXPECT_TRUE(c.ativo->isChecked());
    EXPECT_EQ(c.formato->itemIndex(), 0);
    EXPECT_EQ(c.conector->currentIndex(), 0);
    EXPECT_EQ(c.obs->toPlainText(), "linha 1");

    // a field the query does not let change is read-only as well
    c.nome->setReadOnly(false);
    // The control picks up the field's read-only flag when the query moves to another row.
    q->fieldByName("NOME").setReadOnly(true);
    q->next();
    EXPECT_TRUE(c.nome->QLineEdit::isReadOnly());
}

TEST(DateEditsTest, HaveTheirMasksAndAnEmptyState)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *data = new ui::DateEdit(&window);
    auto *hora = new ui::DateTimeEdit(&window);
    layout->addWidget(data);
    layout->addWidget(hora);
    activate(window);

    EXPECT_EQ(data->displayFormat(), "dd/MM/yyyy");
    EXPECT_EQ(hora->displayFormat(), "dd/MM/yyyy HH:mm");
    EXPECT_TRUE(data->calendarPopup());
    // A new date edit starts with no valid date and a blank text.
    EXPECT_TRUE(data->isEmpty());
    EXPECT_FALSE(data->date().isValid());
    EXPECT_EQ(data->text().trimmed(), "");

    data->setFocus();
    // The digits fill the dd/MM/yyyy mask in order, so 25122025 becomes 25/12/2025.
    typeText(QStringLiteral("25122025"));
    EXPECT_EQ(data->date(), QDate(2025, 12, 25));
    EXPECT_EQ(data->text(), "25/12/2025");

    hora->setFocus();
    // 010320240830 fills dd/MM/yyyy HH:mm as 01/03/2024 08:30.
    typeText(QStringLiteral("010320240830"));
    EXPECT_EQ(hora->dateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 30)));

    hora->selectAll();
    // Deleting the whole selection returns the edit to the empty state.
    typeKey(Qt::Key_Delete);
    EXPECT_TRUE(hora->isEmpty());
    EXPECT_FALSE(hora->dateTime().isValid());

    data->setDate(QDate());
    EXPECT_TRUE(data->isEmpty());
    // 2024 is a leap year, so 29 February is accepted and shown.
    data->setDate(QDate(2024, 2, 29));
    EXPECT_EQ(data->text(), "29/02/2024");
    data->clear();
    EXPECT_TRUE(data->isEmpty());
}

TEST(ButtonEditsTest, TheButtonEmitsButtonClicked)
{
    QWidget window;
    auto *edit = new ui::ButtonEdit(&window);
    activate(window);
    QSignalSpy spy(edit, &ui::ButtonEdit::buttonClicked);
    // One mouse click on the button must emit buttonClicked exactly once.
    QTest::mouseClick(edit->button(), Qt::LeftButton);
    EXPECT_EQ(spy.size(), 1);
    // The button's left edge must lie past the middle of the edit.
    EXPECT_GT(edit->button()->x(), edit->width() / 2) << "the button sits at the right";
}
