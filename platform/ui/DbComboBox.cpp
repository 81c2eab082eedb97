/*
 * Keeps the current item in step with the bound field and turns the operator's choices into writes
 * through the link. While the combo is read-only or the field cannot be written, it refuses the
 * pop-up, the wheel and every key except Tab and Backtab.
 */
#include "platform/ui/DbComboBox.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace pesagem::ui {

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent), m_link(new DbFieldLink(this))
{
    setEditable(false);
    connect(m_link, &DbFieldLink::recordChanged, this, &DbComboBox::showValue);
    connect(m_link, &DbFieldLink::dataChanged, this, &DbComboBox::showValue);
    connect(this, &QComboBox::activated, this, &DbComboBox::onActivated);
    showValue();
}

void DbComboBox::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

QString DbComboBox::storedValue(int index) const
{
    const QVariant data = itemData(index);
    return data.isValid() ? data.toString() : itemText(index);
}

void DbComboBox::showValue()
{
    const db::Field *f = m_link->field();
    int found = -1;
    // The first matching item wins when two items store the same value; with no field or no match
    // the index stays -1, showing no item.
    if (f)
        for (int i = 0; i < count() && found < 0; ++i)
            if (sameStoredValue(*f, f->value(), storedValue(i)))
                found = i;
    // Blocks signals so that re-showing the field's value does not emit the combo's index-change
    // signals.
    const QSignalBlocker block(this);
    setCurrentIndex(found);
}

void DbComboBox::onActivated(int index)
{
    if (locked()) {
        showValue();
        return;
    }
    // showValue runs either way, so a refused write puts back the field's item. valueChosen is
    // emitted only when guard reports success.
    const bool ok = guard([&] { m_link->write(storedValue(index)); });
    showValue();
    if (ok)
        emit valueChosen(index);
}

void DbComboBox::showPopup()
{
    if (!locked())
        QComboBox::showPopup();
}

void DbComboBox::keyPressEvent(QKeyEvent *event)
{
    // Tab and Backtab still pass, so focus can leave a locked combo.
    if (locked() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DbComboBox::wheelEvent(QWheelEvent *event)
{
    if (locked()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace pesagem::ui
