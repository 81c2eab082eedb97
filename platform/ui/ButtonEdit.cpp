/*
 * Makes a line edit with a child tool button that does not take focus and re-emits its click as
 * buttonClicked. On each resize the button is placed as a square inside the frame at the right
 * edge, and the same width is kept free as a right text margin.
 */
#include "platform/ui/ButtonEdit.h"

#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

namespace pesagem::ui {

ButtonEdit::ButtonEdit(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
{
    m_button->setObjectName(QStringLiteral("Button"));
    m_button->setText(QStringLiteral("\u2026"));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

void ButtonEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The button's side is the inner height. Example: a height of 24 with a frame of 2 gives a
    // 20-pixel square at x = width − 22, y = 2, and a 20-pixel text margin.
    const int side = height() - 2 * frame;
    m_button->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, side, 0);
}

} // namespace pesagem::ui
