/*
 * Both edits keep "no date" as the widget's own minimum value, so the empty state is a real value
 * held by the base class. isEmpty() compares against it, date() and dateTime() hide it behind
 * invalid results, and the setters turn invalid input into clear(). The key, mouse and step
 * handlers leave the empty state before the base class acts, so typing, stepping or opening the
 * calendar starts from today rather than from the minimum.
 */
#include "platform/ui/DateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace pesagem::ui {

namespace {
/// The value that stands for "no date": the edit's minimum, shown as its special (blank) text.
const QDateTime kEmpty(QDate(1752, 9, 14), QTime(0, 0));
} // namespace

DateTimeEdit::DateTimeEdit(QWidget *parent) : DateTimeEdit(QStringLiteral("dd/MM/yyyy HH:mm"), parent) {}

DateTimeEdit::DateTimeEdit(const QString &format, QWidget *parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(format);
    setCalendarPopup(true);
    // The minimum is set before the value, so the base class accepts the empty value instead of
    // clamping it.
    setMinimumDateTime(kEmpty);
    // Qt shows the special value text in place of the value whenever the value equals the minimum,
    // so an empty edit shows only this space.
    setSpecialValueText(QStringLiteral(" "));
    QDateTimeEdit::setDateTime(kEmpty);
}

bool DateTimeEdit::isEmpty() const
{
    return QDateTimeEdit::dateTime() == kEmpty;
}

void DateTimeEdit::clear()
{
    QDateTimeEdit::setDateTime(kEmpty);
}

QDate DateTimeEdit::date() const
{
    return isEmpty() ? QDate() : QDateTimeEdit::date();
}

QDateTime DateTimeEdit::dateTime() const
{
    return isEmpty() ? QDateTime() : QDateTimeEdit::dateTime();
}

void DateTimeEdit::setDate(const QDate &date)
{
    if (date.isValid())
        QDateTimeEdit::setDateTime(QDateTime(date, QTime(0, 0)));
    else
        clear();
}

void DateTimeEdit::setDateTime(const QDateTime &value)
{
    if (value.isValid())
        QDateTimeEdit::setDateTime(value);
    else
        clear();
}

void DateTimeEdit::startFromToday()
{
    QDateTimeEdit::setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    setCurrentSection(QDateTimeEdit::DaySection);
    setSelectedSection(QDateTimeEdit::DaySection);
}

void DateTimeEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // A digit on an empty edit first moves to today with the day section selected, and the base
    // class then handles the same key, so typing "2" overtypes today's day.
    if (isEmpty() && typed.size() == 1 && typed.at(0).isDigit())
        startFromToday();
    // Delete or Backspace only empties the edit when the whole text is selected; a partial
    // selection goes to the base class as ordinary editing.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isEmpty() &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        clear();
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void DateTimeEdit::mousePressEvent(QMouseEvent *event)
{
    const bool wasEmpty = isEmpty();
    QDateTimeEdit::mousePressEvent(event);
    // the calendar of an empty edit opens on today, not on the blank value's date
    if (wasEmpty && calendarWidget() && calendarWidget()->isVisible()) {
        // Blocks the calendar's signals so that moving it to today does not emit its own selection
        // signals.
        const QSignalBlocker block(calendarWidget());
        calendarWidget()->setSelectedDate(QDate::currentDate());
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    }
}

void DateTimeEdit::stepBy(int steps)
{
    // From the empty state, stepping lands on today whatever the step count; it only steps once a
    // date is shown.
    if (isEmpty()) {
        startFromToday();
        return;
    }
    QDateTimeEdit::stepBy(steps);
}

DateEdit::DateEdit(QWidget *parent) : DateTimeEdit(QStringLiteral("dd/MM/yyyy"), parent) {}

} // namespace pesagem::ui
