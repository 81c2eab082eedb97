// The base windows on screen: the toolbar band, Escape through B_Sair, Enter as Tab, the key
// preview and the translation of the leave button.
#include "framework/C_Form5.h"
#include "framework/EnterKey.h"
#include "platform/ui/LangDispatcher.h"
#include "tests/support/Operator.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace pesagem;
using framework::TF_Single_Form5;

namespace {

/// A window as the module's windows are built: two edits, a grid, a memo and a last edit, in
/// this tab order.
class JanelaTeste : public TF_Single_Form5 {
public:
    // The controls are added in tab order: Edit1, Edit2, a 3 by 4 grid whose cells read
    // row-column, such as 1-2, then the memo, then Edit3. All of them go into clientArea.
    JanelaTeste()
    {
        setWindowTitle(QStringLiteral("Janela de teste"));
        auto *layout = new QVBoxLayout(clientArea());
        Edit1 = addEdit(layout, QStringLiteral("Edit1"));
        Edit2 = addEdit(layout, QStringLiteral("Edit2"));

        Model = new QStandardItemModel(3, 4, this);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                Model->setItem(r, c, new QStandardItem(QStringLiteral("%1-%2").arg(r).arg(c)));
        Grid = new QTableView(clientArea());
        Grid->setObjectName(QStringLiteral("DBGrid1"));
        Grid->setModel(Model);
        layout->addWidget(Grid);

        Memo = new QPlainTextEdit(clientArea());
        Memo->setObjectName(QStringLiteral("Memo1"));
        layout->addWidget(Memo);
        Edit3 = addEdit(layout, QStringLiteral("Edit3"));
        resize(400, 500);
    }

    /// What this window's B_Sair does instead of closing, when set.
    std::function<void()> sairOverride;
    // Incremented after the base FormShow, so it counts each showing. SetUp leaves it at 1.
    int showCount = 0;
    // Every key FormKeyPress sees, in order, recorded before the base handling.
    QList<int> previewedKeys;

    QLineEdit *Edit1, *Edit2, *Edit3;
    QStandardItemModel *Model;
    QTableView *Grid;
    QPlainTextEdit *Memo;

protected:
    void B_SairClick() override
    {
        if (sairOverride)
            sairOverride();
        else
            TF_Single_Form5::B_SairClick();
    }
    void FormShow() override
    {
        TF_Single_Form5::FormShow();
        ++showCount;
    }
    // The base is asked first, so Enter and Escape keep their window behaviour. Then X is
    // swallowed, and returning true keeps it from the focused control.
    bool FormKeyPress(QKeyEvent *event) override
    {
        previewedKeys.append(event->key());
        if (TF_Single_Form5::FormKeyPress(event))
            return true;
        return event->key() == Qt::Key_X; // this window keeps "x" out of every control
    }

private:
    QLineEdit *addEdit(QVBoxLayout *layout, const QString &name)
    {
        auto *edit = new QLineEdit(clientArea());
        edit->setObjectName(name);
        layout->addWidget(edit);
        return edit;
    }
};

// Each test gets a new window, shown and active before any key is typed.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<JanelaTeste>();
        showActive();
    }
    void showActive() { ASSERT_TRUE(test::showActive(w.get())); }
    void TearDown() override { w.reset(); }

    // The test stops unless application focus really lands on the control, because the typed keys
    // go to the focused widget.
    void focus(QWidget *control)
    {
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }

    std::unique_ptr<JanelaTeste> w;
};

// B_Sair takes no focus, so the Enter walk between fields never stops on it.
TEST_F(FormsTest, TheWindowCarriesTheToolbarBandAndTheLeaveButton)
{
    TF_Single_Form5 bare;
    EXPECT_EQ(bare.objectName(), QStringLiteral("F_Single_Form5"));
    EXPECT_EQ(bare.windowTitle(), QStringLiteral("<Inserir um Título>"));
    auto *band = bare.findChild<QFrame *>(QStringLiteral("Panel_ToolBar"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->height(), 37);
    for (const char *name : {"Bevel_Panel", "Panel_TopToolBar", "ToolBar1", "Panel_Separator_1"})
        EXPECT_TRUE(band->findChild<QWidget *>(QLatin1String(name))) << name;
    EXPECT_EQ(band->findChild<QFrame *>(QStringLiteral("Panel_TopToolBar"))->height(), 5);

    auto *sair = bare.Band.ToolBar1->findChild<QToolButton *>(QStringLiteral("B_Sair"));
    ASSERT_TRUE(sair);
    EXPECT_EQ(sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(sair->size(), QSize(70, 26));
    EXPECT_EQ(sair->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(sair->font().bold());
    EXPECT_EQ(sair->focusPolicy(), Qt::NoFocus);

    auto *menu = bare.findChild<QMenu *>(QStringLiteral("PopupMenu3"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("Sair1"));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("&Sair"));
    // Escape is bound to Sair1, which leads to B_SairClick.
    EXPECT_EQ(menu->actions().first()->shortcut(), QKeySequence(Qt::Key_Escape));

    // The global variant gets its own object name but the same placeholder title.
    framework::TF_Global_Form5 global;
    EXPECT_EQ(global.objectName(), QStringLiteral("F_Global_Form5"));
    EXPECT_EQ(global.windowTitle(), QStringLiteral("<Inserir um Título>"));
}

// Plain Return, keypad Enter and Shift+Return all move to the next field. The returnPressed count
// of zero shows the window consumed the key before the edit saw it.
TEST_F(FormsTest, EnterInAnEditMovesToTheNextFieldAndTypesNothing)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->Edit1->setText(QStringLiteral("abc"));
        focus(w->Edit1);
        QSignalSpy returnPressed(w->Edit1, &QLineEdit::returnPressed);
        test::typeKey(c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), w->Edit2);
        EXPECT_EQ(w->Edit1->text(), QStringLiteral("abc"));
        EXPECT_EQ(returnPressed.count(), 0); // the key never reached the field
    }
}

// From the last edit, Enter wraps to the first. The grid and memo are passed over here because the
// walk starts at Edit3.
TEST_F(FormsTest, EnterInTheLastFieldWrapsToTheFirstAndSkipsTheLeaveButton)
{
    focus(w->Edit3);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Edit1);
}

// With no control focused, Enter starts at the first control in tab order.
TEST_F(FormsTest, EnterWithNoFocusedControlFocusesTheFirstControl)
{
    focus(w->Edit2);
    w->Edit2->clearFocus();
    ASSERT_EQ(w->focusWidget(), nullptr);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Edit1);
}

// Enter moves along the current row through the visible columns and wraps to the first. Unlike in
// an edit, the key also reaches the grid, which the activated count of 4 shows.
TEST_F(FormsTest, EnterInAGridStepsThroughTheVisibleColumnsAndWraps)
{
    w->Grid->setColumnHidden(2, true);
    focus(w->Grid);
    w->Grid->setCurrentIndex(w->Model->index(1, 0));
    QSignalSpy activated(w->Grid, &QAbstractItemView::activated);

    // column 2 is hidden: 0 -> 1 -> 3 -> back to 0, on the same row
    for (int expected : {1, 3, 0, 1}) {
        test::typeKey(Qt::Key_Return);
        EXPECT_EQ(w->Grid->currentIndex().row(), 1);
        EXPECT_EQ(w->Grid->currentIndex().column(), expected);
        EXPECT_EQ(QApplication::focusWidget(), w->Grid);
    }
    // the key went on to the grid each time
    EXPECT_EQ(activated.count(), 4);

    // columns in the order the grid shows them, not in model order
    w->Grid->setColumnHidden(2, false);
    // After moving section 3 to the front, the visual order is 3 0 1 2. Column 2 is last shown, so
    // Enter wraps to 3 and then goes to 0.
    w->Grid->horizontalHeader()->moveSection(3, 0); // shown: 3 0 1 2
    w->Grid->setCurrentIndex(w->Model->index(0, 2));
    test::typeKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w->Grid->currentIndex().column(), 3);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(w->Grid->currentIndex().column(), 0);
}

// With no current cell, Enter picks row 0, column 0.
TEST_F(FormsTest, EnterInAGridWithoutCurrentCellGoesToTheFirstColumn)
{
    focus(w->Grid);
    w->Grid->selectionModel()->clearCurrentIndex();
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(w->Grid->currentIndex(), w->Model->index(0, 0));
}

// Return in an open cell editor commits the typed text and moves one column to the right on the
// same row, from (2,1) to (2,2).
TEST_F(FormsTest, EnterInAGridCellEditorCommitsAndStepsTheColumn)
{
    focus(w->Grid);
    const QModelIndex cell = w->Model->index(2, 1);
    w->Grid->setCurrentIndex(cell);
    w->Grid->edit(cell);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != w->Grid && w->Grid->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("novo"));
    test::typeKey(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(w->Grid->currentIndex(), w->Model->index(2, 2));
    EXPECT_TRUE(w->Model->data(cell).toString().endsWith(QStringLiteral("novo")));
}

// A memo keeps Return as a new line and keeps the focus, which is the form's default.
TEST_F(FormsTest, EnterInAMemoStartsANewLineAndKeepsTheFocus)
{
    focus(w->Memo);
    QTest::keyClicks(w->Memo, QStringLiteral("linha 1"));
    test::typeKey(Qt::Key_Return);
    QTest::keyClicks(w->Memo, QStringLiteral("linha 2"));
    EXPECT_EQ(w->Memo->toPlainText(), QStringLiteral("linha 1\nlinha 2"));
    EXPECT_EQ(QApplication::focusWidget(), w->Memo);
}

// With MemoEnter::NextControl, Return in the memo moves to the next control and inserts no line.
TEST(EnterKeyRuleTest, TheEntryGridRuleTreatsAMemoAsAnyControl)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *memo = new QPlainTextEdit(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(memo);
    layout->addWidget(edit);
    new framework::KeyPreview(&window, [&](QKeyEvent *e) {
        return framework::applyEnterKey(&window, e, framework::MemoEnter::NextControl);
    });
    ASSERT_TRUE(test::showActive(&window));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), QString());
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

// The window's preview sees a, x and b, and drops x before the edit, so the edit ends with ab.
TEST_F(FormsTest, TheWindowSeesEveryKeyBeforeTheFocusedControl)
{
    focus(w->Edit1);
    QTest::keyClicks(w->Edit1, QStringLiteral("axb"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("ab"));
    EXPECT_EQ(w->previewedKeys, (QList<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B}));
}

// Hiding and showing the window again runs FormShow a second time.
TEST_F(FormsTest, FormShowRunsEachTimeTheWindowIsShown)
{
    EXPECT_EQ(w->showCount, 1);
    w->hide();
    showActive();
    EXPECT_EQ(w->showCount, 2);
}

// Escape, Sair1 and a B_Sair click all reach B_SairClick. With the override set, each call bumps
// the counter and the window stays open.
TEST_F(FormsTest, EscapeDoesWhateverTheWindowsLeaveButtonDoes)
{
    // The base leave button closes the window.
    focus(w->Edit2);
    test::typeKey(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());

    // A window that gives B_Sair its own behaviour gets it for Escape and for the menu item.
    showActive();
    int asked = 0;
    w->sairOverride = [&] { ++asked; };
    focus(w->Memo);
    test::typeKey(Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->isVisible());
    w->Sair1->trigger();
    EXPECT_EQ(asked, 2);
    w->B_Sair->click();
    EXPECT_EQ(asked, 3);

    // A window that disables its leave button cannot be left with Escape either.
    w->B_Sair->setEnabled(false);
    test::typeKey(Qt::Key_Escape);
    EXPECT_EQ(asked, 3);
}

// The main dispatcher is swapped and restored, and the window dies in the inner scope before the
// restore. The texts change with each language switch while the tooltip stays the same.
TEST_F(FormsTest, TheLeaveButtonFollowsTheInterfaceLanguage)
{
    ui::LangDispatcher *previous = ui::LangDispatcher::main();
    ui::LangDispatcher lang;
    ui::LangDispatcher::setMain(&lang);
    lang.setActiveLanguage(ui::English);
    {
        TF_Single_Form5 window;
        EXPECT_EQ(window.B_Sair->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(window.Sair1->text(), QStringLiteral("E&xit"));
        lang.setActiveLanguage(ui::Spanish);
        EXPECT_EQ(window.B_Sair->text(), QStringLiteral("&Salir"));
        lang.setActiveLanguage(ui::Portuguese);
        EXPECT_EQ(window.Sair1->text(), QStringLiteral("&Sair"));
        EXPECT_EQ(window.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    }
    ui::LangDispatcher::setMain(previous);
}

} // namespace
