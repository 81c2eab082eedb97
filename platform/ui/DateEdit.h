#pragma once
/// Date and date-time edits of the module's windows (the weighing window's slaughter date and
/// weighing times): a masked "dd/MM/yyyy" or "dd/MM/yyyy HH:mm" input with a calendar pop-up
/// and an empty state for "no date".
///
///     auto *abate = new ui::DateEdit(this);              // "dd/MM/yyyy"
///     abate->setObjectName(QStringLiteral("AdrockDateTimeEdit1"));
///     abate->setDate(common::DataServidor().date());
///     auto *inicio = new ui::DateTimeEdit(this);         // "dd/MM/yyyy HH:mm", starts empty
///     if (inicio->isEmpty()) ...
///
/// Empty, the edit shows nothing; typing a digit starts a date (today's, overtyped from the day
/// on), the calendar opens on today, and Delete or Backspace over the whole text empties it.
/// date() and dateTime() are invalid while it is empty; setting an invalid one empties it.

#include <QDateTimeEdit>

namespace pesagem::ui {

class DateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    /// A date-and-time edit, "dd/MM/yyyy HH:mm", empty.
    explicit DateTimeEdit(QWidget *parent = nullptr);

    bool isEmpty() const;
    /// Empties the edit.
    void clear() override;
    /// The date, invalid when empty.
    QDate date() const;
    /// The date and time, invalid when empty.
    QDateTime dateTime() const;
    /// Shows `date` (time 00:00); an invalid date empties the edit.
    void setDate(const QDate &date);
    /// Shows `value`; an invalid one empties the edit.
    void setDateTime(const QDateTime &value);

protected:
    DateTimeEdit(const QString &format, QWidget *parent);
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void stepBy(int steps) override;

private:
    /// Leaves the empty state with today's date, the day section selected.
    void startFromToday();
};

/// The date-only edit, "dd/MM/yyyy".
class DateEdit : public DateTimeEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
};

} // namespace pesagem::ui
