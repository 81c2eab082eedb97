#include "framework/C_NumEdit.h"

#include "platform/db/Format.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cfloat>

namespace pesagem::framework {

namespace {

// Character keys as the edit sees them.
constexpr char16_t KeyCopy = 3;
constexpr char16_t KeyBackspace = 8;
constexpr char16_t KeyPaste = 22;
constexpr char16_t KeyCut = 24;

/// QLineEdit's own margin left and right of its text, inside the contents rectangle.
constexpr int TextHMargin = 2;

QChar decimalSeparator()
{
    return fmt::settings().decimalSeparator;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// The character a key press types, as the system's character message carries it: printable
/// characters, backspace and the Ctrl+letter control characters (Ctrl+C is 3, Ctrl+V 22,
/// Ctrl+X 24). A null character for keys that type nothing (arrows, Delete, Tab, function
/// keys) and for Enter and Escape, which belong to the window (Enter as Tab, Escape to leave,
/// a dialog's default and cancel buttons): the edit handles those without the filter.
QChar typedChar(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event->key();
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return {};
    if (key == Qt::Key_Backspace)
        return QChar(mods & Qt::ControlModifier ? char16_t(0x7f) : KeyBackspace);
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        return {};
    if (mods & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(char16_t(key - Qt::Key_A + 1));
        return {};
    }
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f)
        return text.at(0);
    return {};
}

/// The focus moves because the window was deactivated or a pop-up opened: the control stays
/// the window's active control.
bool isWindowFocusChange(const QFocusEvent *event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAcceptDrops(false);
}

TNumEdit::~TNumEdit() = default;

double TNumEdit::value() const
{
    const QString t = text();
    if (!objectName().isEmpty() && t == objectName())
        return 0;
    const QChar sep = decimalSeparator();
    QString digits = QStringLiteral("0");
    bool hasSeparator = false;
    for (const QChar c : t) {
        if (c == sep) {
            if (!hasSeparator)
                digits += c;
            hasSeparator = true;
        } else if (isDigit(c)) {
            digits += c;
        }
    }
    double result = 0;
    try {
        result = fmt::strToFloat(digits);
    } catch (const fmt::ConvertError &) {
        result = DBL_MAX; // more digits than a double holds (a pasted text): the largest value
    }
    if (digits != QStringLiteral("0") && t.startsWith(u'-'))
        result = -result;
    return result;
}

QString TNumEdit::fixedText(double value) const
{
    return fmt::floatToStrF(value, m_decimals);
}

QString TNumEdit::formattedText() const
{
    if (!m_showSeparator)
        return fixedText(value());
    QString mask = QStringLiteral("#,##0");
    if (m_decimals > 0)
        mask += u'.' + QString(m_decimals, u'0');
    return fmt::formatFloat(mask, value());
}

void TNumEdit::setValue(double value)
{
    setText(fixedText(value));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    const double current = value();
    m_decimals = std::clamp(decimals, 0, 255);
    setValue(current);
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

void TNumEdit::setAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal == (QLineEdit::alignment() & Qt::AlignHorizontal_Mask))
        return;
    QLineEdit::setAlignment(horizontal | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::beep()
{
    QApplication::beep();
    emit beeped();
}

int TNumEdit::selStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}
int TNumEdit::selLength() const
{
    return int(selectedText().size());
}
bool TNumEdit::wholeSelected() const
{
    return selLength() == text().size();
}

QChar TNumEdit::filterKey(QChar key)
{
    const QChar sep = decimalSeparator();

    // Admission: only digits, the sign, the separator and the clipboard keys.
    if (!key.isNull()) {
        if (key == u',' || key == u'.')
            key = sep; // the keypad's decimal key works whatever the settings
        const char16_t k = key.unicode();
        bool admitted = k == KeyCopy || k == KeyBackspace || k == KeyPaste || k == KeyCut || key == u'-' ||
                        key == sep || isDigit(key);
        // Nothing may be typed in front of the minus sign.
        if (admitted && key != u'-' && value() < 0 && selStart() == 0 && selLength() == 0)
            admitted = false;
        if (admitted && key == sep && m_decimals == 0)
            admitted = false;
        if (!admitted) {
            beep();
            key = QChar();
        }
    }

    // The minus key toggles the sign wherever the caret stands (typed over a whole selection
    // it replaces the text).
    if (key == u'-' && !wholeSelected()) {
        const int caret = selStart();
        const qsizetype before = text().size();
        const double v = value();
        if (v > 0)
            setText(u'-' + text());
        else if (v < 0)
            setText(text().mid(1));
        setCursorPosition(std::max(0, caret + int(text().size() - before)));
        key = QChar();
    }

    // A second separator only moves the caret behind the first; a first one leaves at most
    // `decimals` digits behind it.
    if (!key.isNull() && key == sep) {
        const qsizetype at = text().indexOf(sep);
        if (at >= 0 && !wholeSelected()) {
            setCursorPosition(int(at + 1));
            key = QChar();
        } else if (!wholeSelected() && selStart() + m_decimals < text().size()) {
            const int caret = selStart();
            setText(text().left(caret + m_decimals));
            setCursorPosition(caret);
        }
    }

    // Room in the decimal part. Backspace, copy and cut add no digit and are left alone.
    const char16_t k = key.unicode();
    if (!key.isNull() && k != KeyBackspace && k != KeyCopy && k != KeyCut) {
        const qsizetype at = text().indexOf(sep);
        const int caret = selStart();
        if (at >= 0 && caret > at && selLength() == 0 && text().size() - at - 1 >= m_decimals) {
            if (caret < text().size()) {
                setText(text().left(text().size() - 1)); // the typed digit takes the last one's place
                setCursorPosition(caret);
            } else {
                beep();
                key = QChar();
            }
        }
    }
    return key;
}

bool TNumEdit::fitsWidth(const QString &candidate) const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    const int room = contents.width() - 2 * TextHMargin - 1; // the caret's pixel
    return fontMetrics().horizontalAdvance(candidate) <= room;
}

void TNumEdit::passKey(QChar key, QChar typed, QKeyEvent *event)
{
    const char16_t k = key.unicode();
    if (k >= 0x20) {
        // The control does not scroll: a character that would not be seen is not typed.
        QString candidate = text();
        candidate.replace(selStart(), selLength(), key);
        if (!fitsWidth(candidate)) {
            beep();
            return;
        }
    }
    if (key == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (k) {
    case KeyCopy:
        copy();
        break;
    case KeyCut:
        cut();
        break;
    case KeyPaste:
        paste();
        break;
    case KeyBackspace:
        backspace();
        break;
    default:
        if (k >= 0x20)
            insert(QString(key));
        break;
    }
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (OnKeyDown) {
        int key = event->key();
        ui::guard([&] { OnKeyDown(*this, key, event->modifiers()); });
        if (key == 0)
            return;
    }
    const QChar typed = typedChar(event);
    if (typed.isNull()) {
        QLineEdit::keyPressEvent(event); // caret movement, Delete, the clipboard's other keys
        return;
    }
    QChar key = typed;
    if (OnKeyPress)
        ui::guard([&] { OnKeyPress(*this, key); });
    if (key.isNull())
        return;
    if (isReadOnly()) {
        // A read-only value is neither retyped nor re-signed; copying still works.
        QLineEdit::keyPressEvent(event);
        return;
    }
    key = filterKey(key);
    if (!key.isNull())
        passKey(key, typed, event);
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    setText(fixedText(value())); // the typed form: no grouping, decimals() decimals
    QLineEdit::focusInEvent(event);
    selectAll();
    m_selectOnPress = event->reason() == Qt::MouseFocusReason;
    update();
    if (!m_active) {
        m_active = true;
        if (OnEnter)
            ui::guard([this] { OnEnter(*this); });
    }
}

bool TNumEdit::inRange() const
{
    if (m_minValue == 0 && m_maxValue == 0)
        return true;
    const double v = value();
    return m_minValue <= v && v <= m_maxValue;
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
    m_selectOnPress = false;
    // Leaving the window (or opening a pop-up) does not leave the control; nor is a control
    // left that never had the focus (Qt may tell it so when a focus change is turned back).
    if (isWindowFocusChange(event) || !m_active)
        return;
    if (inRange() || !isEnabled() || !isVisible()) {
        m_active = false;
        if (OnExit)
            ui::guard([this] { OnExit(*this); });
        return;
    }
    // Out of range: the focus comes back at once, with the number selected, and the exit
    // handler does not run. The focus is back before OnOutOfRange shows any message.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    if (OnOutOfRange)
        ui::guard([this] { OnOutOfRange(*this); });
    else
        beep();
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    const bool selectAfter = m_selectOnPress && event->button() == Qt::LeftButton;
    m_selectOnPress = false;
    QLineEdit::mousePressEvent(event);
    if (selectAfter)
        selectAll(); // a click into the control selects its number
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The shown form is painted where the line edit paints its own text, so that the number
    // does not move when the focus comes or goes.
    QPainter painter(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &painter, this);
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    painter.setClipRect(area);

    const QString shown = formattedText();
    const QFontMetrics fm = fontMetrics();
    const int lineHeight = std::max(fm.boundingRect(shown).height(), fm.height());
    const QRect line(area.x() + TextHMargin, area.y() + (area.height() - lineHeight + 1) / 2,
                     area.width() - 2 * TextHMargin, lineHeight);
    const int used = fm.horizontalAdvance(shown) + 1;
    int indent = 0; // how far the text starts left of the line's left edge
    switch (QLineEdit::alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight:
        indent = used - line.width() + 1;
        break;
    case Qt::AlignHCenter:
        indent = (used - line.width()) / 2;
        break;
    default:
        break;
    }
    painter.setFont(font());
    painter.setPen(palette().text().color()); // the disabled group's grey when disabled
    painter.drawText(line.x() - indent, line.y() + fm.ascent(), shown);
}

} // namespace pesagem::framework
