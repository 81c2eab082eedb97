#pragma once
/// TNumEdit: the single-line edit for numbers placed on the module's windows (the lot of the
/// weighing window, the codes and counts of carcass generation). While it has the focus the
/// operator types a plain number with the decimal separator ","; without the focus it shows
/// the value with a fixed number of decimals and, optionally, thousands grouping. The text is
/// the only storage of the value.
///
///     auto *lote = new TNumEdit(this);
///     lote->setObjectName("NumEdit1");
///     lote->setDecimals(0);
///     lote->setShowSeparator(false);
///     lote->OnExit = [this](TNumEdit &) { NumEdit1Exit(); };
///     const double idLote = lote->value(); // 0 when empty
///
/// Keys: digits, "-" (toggles the sign wherever the caret is), "," or "." (the decimal
/// separator, refused with 0 decimals), backspace, copy, cut and paste; any other character
/// is refused with a beep. At most `decimals()` digits follow the separator when typing, and
/// nothing can be typed in front of a minus sign or beyond the visible width of the control.

#include <QLineEdit>

#include <functional>

namespace pesagem::framework {

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool showSeparator READ showSeparator WRITE setShowSeparator)
public:
    using Event = std::function<void(TNumEdit &sender)>;
    /// Runs for every character key before the control's own filter; may change the key or
    /// clear it (QChar()).
    using KeyPressEvent = std::function<void(TNumEdit &sender, QChar &key)>;
    /// Runs for every key press first; setting `key` to 0 swallows the key.
    using KeyDownEvent = std::function<void(TNumEdit &sender, int &key, Qt::KeyboardModifiers modifiers)>;

    /// Two decimals, right alignment, thousands grouping.
    explicit TNumEdit(QWidget *parent = nullptr);
    ~TNumEdit() override;

    /// The number of the text: its digits and first decimal separator, negative when the
    /// text starts with "-"; anything else in the text is ignored ("12-3" is 123). An empty
    /// text, or a text equal to the control's name, is 0.
    double value() const;
    /// Writes `value` with decimals() decimals ("1234,50"); all selected when focused.
    void setValue(double value);

    int decimals() const { return m_decimals; }
    /// Sets the decimals (0 to 255) and rewrites the text, rounding the value at once.
    void setDecimals(int decimals);

    /// The range checked when the focus leaves the control; none while both are 0, both
    /// bounds apply as soon as either is not 0.
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }

    /// Thousands grouping in the value shown without the focus.
    bool showSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);

    /// Left, right (the default) or centred; also how the value is shown without the focus.
    void setAlignment(Qt::Alignment alignment);

    /// The text typed or written: fixed notation with decimals() decimals, no grouping.
    QString fixedText(double value) const;
    /// The text the control shows while it has not the focus ("1.234.567,80").
    QString formattedText() const;

    // Events; each runs through the guard, so a failure shows the error dialog.
    Event OnEnter;      ///< the control became the window's active control
    Event OnExit;       ///< the control was left with its value in range
    Event OnOutOfRange; ///< the control was left with its value out of range (else a beep)
    KeyPressEvent OnKeyPress;
    KeyDownEvent OnKeyDown;

signals:
    /// The control refused a key or an out-of-range value with the system beep.
    void beeped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void beep();
    /// The filter of a character key; returns the key to pass on, or a null key.
    QChar filterKey(QChar key);
    /// Gives `key` (which the filter may have changed) to the edit.
    void passKey(QChar key, QChar typed, QKeyEvent *event);
    bool fitsWidth(const QString &candidate) const;
    bool inRange() const;
    int selStart() const;
    int selLength() const;
    bool wholeSelected() const;

    int m_decimals = 2;
    double m_minValue = 0;
    double m_maxValue = 0;
    bool m_showSeparator = true;
    bool m_active = false;        ///< the window's active control (entered and not left)
    bool m_selectOnPress = false; ///< the focus came with a mouse press: select all after it
};

} // namespace pesagem::framework
