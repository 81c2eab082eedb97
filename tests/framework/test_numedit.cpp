// The numeric edit on screen: typed keys, the value read from and written to the text, the
// typed and shown forms, the range check when the focus leaves.
#include "framework/C_Form5.h"
#include "framework/C_NumEdit.h"
#include "tests/support/Operator.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace pesagem;
using framework::TNumEdit;

namespace {

/// The edit's text with its caret ("12|,5") or its selection ("[12,5]").
QString stateOf(const QLineEdit *edit)
{
    // The closing bracket goes in before the opening one, because inserting '[' first would shift
    // the end of the selection by one. For example, "12,5" fully selected has start 0 and size 4:
    // ']' goes in at 4, giving "12,5]", then '[' goes in at 0, giving "[12,5]".
    QString t = edit->text();
    if (edit->hasSelectedText()) {
        const int start = edit->selectionStart();
        t.insert(start + int(edit->selectedText().size()), u']');
        t.insert(start, u'[');
    } else {
        t.insert(edit->cursorPosition(), u'|');
    }
    return t;
}

/// Puts text, caret and selection as stateOf writes them.
void setState(QLineEdit *edit, const QString &state)
{
    // The markers are dropped from the text, and each records how many text characters come before
    // it. For example, "1|2,50" gives the text "12,50" with the caret at 1. With no marker at all,
    // the caret falls back to the end of the text.
    QString t;
    int caret = -1, from = -1, to = -1;
    for (const QChar c : state) {
        if (c == u'|')
            caret = int(t.size());
        else if (c == u'[')
            from = int(t.size());
        else if (c == u']')
            to = int(t.size());
        else
            t += c;
    }
    // setText replaces the whole text and moves the caret, so the selection or caret is placed
    // only after it.
    edit->setText(t);
    if (from >= 0)
        edit->setSelection(from, to - from);
    else
        edit->setCursorPosition(caret >= 0 ? caret : int(t.size()));
}

/// Types `keys`: "\b" is backspace, other control characters are Ctrl+letter ("\x03" Ctrl+C).
void type(QWidget *widget, const QString &keys)
{
    for (const QChar c : keys) {
        // Code 8 is backspace. Any other code below 0x20 counts from Key_A, so 1 is Ctrl+A, 3 is
        // Ctrl+C and 0x16 (22) is Ctrl+V. Printable characters are clicked as they are.
        const char16_t u = c.unicode();
        if (u == 8)
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (u < 0x20)
            QTest::keyClick(widget, Qt::Key(Qt::Key_A + u - 1), Qt::ControlModifier);
        else
            QTest::keyClick(widget, char(u));
    }
}

// Every test starts with the number edit and a plain line edit in one shown window, with the focus
// held by the plain edit. The number edit was created first, so Backtab from the plain edit
// reaches it.
class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        edit = new TNumEdit(window.get());
        edit->setObjectName(QStringLiteral("NumEdit1"));
        edit->setMinimumWidth(220);
        layout->addWidget(edit);
        other = new QLineEdit(window.get());
        other->setObjectName(QStringLiteral("Edit2"));
        layout->addWidget(other);
        // Focus and key tests need an active window, so the test stops here if the window cannot
        // be shown active.
        ASSERT_TRUE(test::showActive(window.get()));
        other->setFocus();
    }
    // Both edits are children of the window, so resetting it deletes them too.
    void TearDown() override { window.reset(); }

    /// Focus into the edit by Tab, as the operator does.
    void enter()
    {
        // Putting the focus back on the plain edit first means the number edit is left and then
        // entered again, so its entering behaviour runs every time.
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
        // A fatal assertion inside this helper only returns from enter(); the calling test goes
        // on.
        ASSERT_EQ(QApplication::focusWidget(), edit);
    }
    /// Leave the edit by Tab.
    void leave() { QTest::keyClick(edit, Qt::Key_Tab); }

    std::unique_ptr<QWidget> window;
    TNumEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(NumEditTest, TypedKeys)
{
    // Each row gives the decimals, the state before in stateOf's notation, the keys, the expected
    // state after, the value read back and the number of beeps.
    struct Case {
        const char *name;
        int decimals;
        const char *before; // text and caret or selection
        const char *keys;
        const char *after;
        double value;
        int beeps;
    };
    // Worked rows: "12|3456" with a comma typed keeps only two digits behind the new separator,
    // giving "12,|34". "12,512,5" reads as 12.5125, because the second comma is dropped as in
    // ReadingTheText.
    const Case cases[] = {
        {"digits and the separator", 2, "|", "1234,5", "1234,5|", 1234.5, 0},
        {"the point types the separator", 2, "|", "12.5", "12,5|", 12.5, 0},
        {"no separator without decimals", 0, "|", "12,3.4", "1234|", 1234, 2},
        {"letters, blanks and signs refused", 2, "|", "1a 2+", "12|", 12, 3},
        {"a second separator moves the caret behind the first", 2, "1|2,50", ",", "12,|50", 12.5, 0},
        {"a digit inside a full decimal part keeps its length", 2, "12,|50", "7", "12,7|5", 12.75, 0},
        {"separator and digit in front of the decimals", 2, "1|2,50", ",9", "12,9|5", 12.95, 0},
        {"a full decimal part refuses more at its end", 2, "12,50|", "1", "12,50|", 12.5, 1},
        {"the separator leaves at most the decimals behind it", 2, "12|3456", ",", "12,|34", 12.34, 0},
        {"the separator near the end cuts nothing", 2, "123|4", ",", "123,|4", 123.4, 0},
        {"nothing typed in front of the minus sign", 2, "|-5", "1", "|-5", -5, 1},
        {"nor backspace", 2, "|-5", "\b", "|-5", -5, 1},
        {"but over a selection", 2, "[-5]", "1", "1|", 1, 0},
        {"minus on a positive number", 2, "1|2", "-", "-1|2", -12, 0},
        {"minus at its end", 2, "12|", "-", "-12|", -12, 0},
        {"minus on a negative number", 2, "-1|2", "-", "1|2", 12, 0},
        {"minus before the minus sign", 2, "|-12", "-", "|12", 12, 0},
        {"minus on zero does nothing", 2, "0,0|0", "-", "0,0|0", 0, 0},
        {"minus over the whole text replaces it", 2, "[12,50]", "-", "-|", 0, 0},
        {"typing over the whole text", 2, "[12,50]", "3", "3|", 3, 0},
        {"backspace inside a full decimal part removes one digit", 2, "12,5|0", "\b", "12,|0", 12, 0},
        {"backspace at the end of a full decimal part", 2, "12,50|", "\b", "12,5|", 12.5, 0},
        {"Ctrl+A is not a number key", 2, "12|", "\x01", "12|", 12, 1},
        {"copy and paste", 2, "[12,5]", "\x03\x16\x16", "12,512,5|", 12.5125, 0},
    };
    // One spy serves every row; it is cleared just before the keys so each count holds only that
    // row's beeps.
    QSignalSpy beeps(edit, &TNumEdit::beeped);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The decimals are set before entering, and setState then overwrites whatever text and
        // selection entering produced.
        edit->setDecimals(c.decimals);
        enter();
        setState(edit, QString::fromUtf8(c.before));
        beeps.clear();
        type(edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(stateOf(edit), QString::fromUtf8(c.after));
        EXPECT_DOUBLE_EQ(edit->value(), c.value);
        EXPECT_EQ(beeps.count(), c.beeps);
    }
}

TEST_F(NumEditTest, ReadingTheText)
{
    struct Case {
        const char *text;
        double value;
    };
    // Going by these rows: '.' and blanks are skipped, the first comma is the decimal separator,
    // later commas are dropped, other characters are ignored, and a minus counts only as the first
    // character ("x-3" gives 3, "- 7 kg" gives -7). Text without digits reads as 0.
    const Case cases[] = {
        {"", 0},         {"1.234,56", 1234.56},
        {"12-3", 123},   {"-12,5", -12.5},
        {"NumEdit1", 0}, {"-0", 0},
        {"1,2,3", 1.23}, {"abc", 0},
        {"- 7 kg", -7},  {"12,", 12},
        {",5", 0.5},     {"x-3", 3},
        {"007", 7},      {"1 234 567", 1234567},
    };
    for (const Case &c : cases) {
        edit->setText(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(edit->value(), c.value) << c.text;
    }
    // more digits than a number holds (a pasted text) reads as the largest number, not a failure
    edit->setText(QString(400, u'9'));
    // 400 nines are far beyond a double's range; only a huge positive result is required, not a
    // particular value.
    EXPECT_GT(edit->value(), 1e300);
}

TEST_F(NumEditTest, WritingTheValue)
{
    struct Case {
        int decimals;
        double value;
        const char *text;
    };
    // The value is rounded to the decimals and written without grouping: 1234.567 at 2 gives
    // "1234,57". -0.001 rounds to zero and is written without a sign.
    const Case cases[] = {
        {2, 0, "0,00"},
        {2, 1234.5, "1234,50"},
        {2, 1234.567, "1234,57"},
        {0, 1234.4, "1234"},
        {2, -12.5, "-12,50"},
        {3, 0.5, "0,500"},
        {2, -0.001, "0,00"},
        {0, 0, "0"},
        {2, 1234567.8, "1234567,80"},
    };
    for (const Case &c : cases) {
        edit->setDecimals(c.decimals);
        edit->setValue(c.value);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << c.value;
    }
    // changing the decimals rounds the value at once
    edit->setDecimals(3);
    edit->setValue(12.345);
    // 12.345 at 3 decimals is "12,345"; dropping to 1 decimal gives "12,3". The value then reads
    // back as 12.3, so it follows the rounded text.
    edit->setDecimals(1);
    EXPECT_EQ(edit->text(), QStringLiteral("12,3"));
    EXPECT_DOUBLE_EQ(edit->value(), 12.3);
}

TEST_F(NumEditTest, ShownFormatsWithoutTheFocusAndTypedFormWithIt)
{
    edit->setValue(1234567.8);
    // The shown form groups the integer digits in threes with '.', so 1234567.8 becomes
    // "1.234.567,80". The typed text itself stays ungrouped.
    EXPECT_EQ(edit->formattedText(), QStringLiteral("1.234.567,80"));
    edit->setShowSeparator(false);
    EXPECT_EQ(edit->formattedText(), QStringLiteral("1234567,80"));
    edit->setShowSeparator(true);

    // a text typed with grouping comes back plain and all selected when the edit is entered
    edit->setText(QStringLiteral("1.234.567,8"));
    enter();
    EXPECT_EQ(stateOf(edit), QStringLiteral("[1234567,80]"));
    // No range is set in this test, so leaving is allowed and the text stays in its plain form.
    leave();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(edit->text(), QStringLiteral("1234567,80"));
    EXPECT_EQ(edit->formattedText(), QStringLiteral("1.234.567,80"));

    // empty reads as 0 and is shown as 0, not blank
    edit->clear();
    EXPECT_EQ(edit->formattedText(), QStringLiteral("0,00"));
    edit->setDecimals(0);
    EXPECT_EQ(edit->formattedText(), QStringLiteral("0"));
}

TEST_F(NumEditTest, WithoutTheFocusTheControlPaintsTheShownForm)
{
    // The painted control looks like a line edit that holds the shown form.
    edit->setValue(1234567.8);
    // The reference is a plain line edit over the same geometry, right-aligned and holding the
    // grouped text. The two widgets' pixels must match exactly.
    QLineEdit look(window.get());
    look.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    look.setText(QStringLiteral("1.234.567,80"));
    look.setGeometry(edit->geometry());
    look.show();
    // The number edit must not hold the focus, and the pending events are processed so both
    // widgets are laid out and painted before grabbing.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->grab().toImage(), look.grab().toImage());

    // disabled, in the disabled text colour
    edit->setEnabled(false);
    look.setEnabled(false);
    EXPECT_EQ(edit->grab().toImage(), look.grab().toImage());

    // centred, without grouping
    edit->setEnabled(true);
    edit->setShowSeparator(false);
    edit->setAlignment(Qt::AlignHCenter);
    look.setEnabled(true);
    look.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    look.setText(QStringLiteral("1234567,80"));
    EXPECT_EQ(edit->grab().toImage(), look.grab().toImage());
}

TEST_F(NumEditTest, AClickIntoTheControlSelectsItsNumber)
{
    edit->setValue(42.5);
    // The first click both focuses the edit and selects its whole typed form; the same point
    // clicked again on the focused edit only places the caret.
    const QPoint middle = edit->rect().center();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(stateOf(edit), QStringLiteral("[42,50]"));
    // a second click only places the caret
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(NumEditTest, TheRangeIsCheckedWhenTheFocusLeaves)
{
    struct Case {
        double min, max, value;
        bool leaves;
    };
    // Bounds are inclusive (100 and 0 pass). By these rows, only min and max both zero turn the
    // check off: with min 5 and max 0, both 3 and 7 are refused.
    const Case cases[] = {
        {0, 100, 150, false}, {0, 100, 100, true}, {0, 100, 0, true},   {0, 0, -5, true},
        {5, 0, 3, false},     {5, 0, 7, false},    {-10, -1, -5, true}, {-10, -1, 0, false},
    };
    int exits = 0;
    edit->OnExit = [&](TNumEdit &) { ++exits; };
    QSignalSpy beeps(edit, &TNumEdit::beeped);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.value);
        edit->setMinValue(0); // no range while the previous case's value is left behind
        edit->setMaxValue(0);
        enter();
        edit->setMinValue(c.min);
        edit->setMaxValue(c.max);
        edit->setValue(c.value);
        // The caret at 0 clears any earlier selection, so a full selection after a refused Tab can
        // only come from the range check.
        edit->setCursorPosition(0);
        // The counters are reset after enter() and setValue, so only this Tab's exit and beeps are
        // counted.
        exits = 0;
        beeps.clear();
        leave();
        // An accepted value moves the focus on and fires OnExit once. A refused one keeps the
        // focus, selects the whole text, beeps once and skips OnExit.
        if (c.leaves) {
            EXPECT_EQ(QApplication::focusWidget(), other);
            EXPECT_EQ(exits, 1);
            EXPECT_EQ(beeps.count(), 0);
        } else {
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_TRUE(edit->hasSelectedText());
            EXPECT_EQ(edit->selectedText(), edit->text());
            EXPECT_EQ(exits, 0);
            EXPECT_EQ(beeps.count(), 1);
        }
    }
}

TEST_F(NumEditTest, OutOfRangeCallsItsHandlerInsteadOfBeeping)
{
    edit->setMinValue(0);
    edit->setMaxValue(100);
    int exits = 0, outOfRange = 0, enters = 0;
    QWidget *focusInHandler = nullptr;
    edit->OnExit = [&](TNumEdit &) { ++exits; };
    edit->OnEnter = [&](TNumEdit &) { ++enters; };
    // When a handler is set, it takes the place of the beep; it records where the focus is while
    // it runs.
    edit->OnOutOfRange = [&](TNumEdit &sender) {
        ++outOfRange;
        focusInHandler = QApplication::focusWidget();
        EXPECT_EQ(&sender, edit);
    };
    QSignalSpy beeps(edit, &TNumEdit::beeped);
    enter();
    type(edit, QStringLiteral("150"));
    leave();
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(focusInHandler, edit); // the focus is back before the handler runs
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(enters, 1); // coming back is not entering again
    // The refused value is left in typed form with all of it selected, ready to be typed over.
    EXPECT_EQ(stateOf(edit), QStringLiteral("[150,00]"));

    // The selection from the refusal means "50" replaces "150,00" entirely, and 50 is inside
    // 0..100, so this Tab leaves.
    type(edit, QStringLiteral("50"));
    leave();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(exits, 1);
}

TEST_F(NumEditTest, TwoEditsOutOfRangeDoNotFightForTheFocus)
{
    // This edit is added after SetUp, so it is shown and laid out before being clicked at its
    // centre.
    auto *second = new TNumEdit(window.get());
    second->setMinimumWidth(220);
    window->layout()->addWidget(second);
    second->show();
    QApplication::processEvents();
    second->setMinValue(1);
    second->setMaxValue(9); // its empty value 0 is out of range as well
    edit->setMinValue(1);
    edit->setMaxValue(9);
    QSignalSpy beepsFirst(edit, &TNumEdit::beeped);
    QSignalSpy beepsSecond(second, &TNumEdit::beeped);
    enter();
    setState(edit, QStringLiteral("50|"));
    // The first edit holds 50, outside 1..9, and refuses the click away. The second edit's own
    // empty value 0 is also out of range, yet it must not beep.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(beepsFirst.count(), 1);
    EXPECT_EQ(beepsSecond.count(), 0);
}

TEST_F(NumEditTest, NarrowControlRefusesWhatWouldNotBeSeen)
{
    edit->setMinimumWidth(0);
    // At 60 pixels wide, keys whose result would not fit are refused with a beep. The text that
    // remains must be narrower than the control.
    edit->setFixedWidth(60);
    QApplication::processEvents();
    QSignalSpy beeps(edit, &TNumEdit::beeped);
    enter();
    setState(edit, QStringLiteral("|"));
    type(edit, QStringLiteral("12345678901234567890"));
    EXPECT_GT(beeps.count(), 0);
    EXPECT_LT(edit->text().size(), 20);
    EXPECT_LT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    // deleting makes room again
    const QString full = edit->text();
    // The backspace frees the room of one digit, so the '7' fits again in its place.
    type(edit, QStringLiteral("\b7"));
    EXPECT_EQ(edit->text(), full.left(full.size() - 1) + u'7');
}

TEST_F(NumEditTest, OwnersKeyHandlersRunFirst)
{
    int f3 = 0;
    // OnKeyDown sees the key first; setting it to 0 consumes it without a beep.
    edit->OnKeyDown = [&](TNumEdit &, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3) {
            ++f3;
            key = 0;
        }
    };
    // OnKeyPress may replace the character or null it; a nulled character is dropped without a
    // beep. So F3, then "1*9", types "10" with no beeps.
    edit->OnKeyPress = [](TNumEdit &, QChar &key) {
        if (key == u'*')
            key = u'0'; // this window lets "*" type a zero
        else if (key == u'9')
            key = QChar(); // and refuses nines
    };
    QSignalSpy beeps(edit, &TNumEdit::beeped);
    enter();
    setState(edit, QStringLiteral("|"));
    QTest::keyClick(edit, Qt::Key_F3);
    type(edit, QStringLiteral("1*9"));
    EXPECT_EQ(f3, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(NumEditTest, AReadOnlyValueKeepsItsSign)
{
    edit->setValue(12);
    edit->setReadOnly(true);
    // Entering selects the text, so the caret is placed inside to test plain keys. The minus,
    // digit and separator all leave the text unchanged.
    enter();
    edit->setCursorPosition(1);
    type(edit, QStringLiteral("-5,"));
    EXPECT_EQ(edit->text(), QStringLiteral("12,00"));
}

TEST_F(NumEditTest, AlignmentDefaultsToTheRight)
{
    // The alignment also carries vertical flags, so only the horizontal part is compared.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(edit->decimals(), 2);
    EXPECT_TRUE(edit->showSeparator());
    edit->setAlignment(Qt::AlignLeft);
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// Inside a TF_Single_Form5 window, Return and the keypad's Enter leave the edit like Tab, range
// check included.
TEST(NumEditInAWindowTest, EnterLeavesTheEditLikeTabRangeCheckIncluded)
{
    framework::TF_Single_Form5 window;
    auto *layout = new QVBoxLayout(window.clientArea());
    auto *lote = new TNumEdit(window.clientArea());
    lote->setObjectName(QStringLiteral("NumEdit1"));
    lote->setDecimals(0);
    lote->setMinValue(1);
    lote->setMaxValue(999);
    auto *next = new QLineEdit(window.clientArea());
    layout->addWidget(lote);
    layout->addWidget(next);
    int exits = 0;
    lote->OnExit = [&](TNumEdit &) { ++exits; };
    ASSERT_TRUE(test::showActive(&window));
    lote->setFocus();

    // 1500 is outside 1..999, so Return is refused and the focus stays with no exit.
    type(lote, QStringLiteral("1500"));
    QTest::keyClick(lote, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), lote);
    EXPECT_EQ(exits, 0);

    // After the refusal the whole text is selected, so "15" replaces it; 15 is in range, and the
    // keypad Enter moves on.
    type(lote, QStringLiteral("15"));
    QTest::keyClick(lote, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(exits, 1);
    EXPECT_DOUBLE_EQ(lote->value(), 15);
}

} // namespace
