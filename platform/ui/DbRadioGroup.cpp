/*
 * Binds an exclusive set of radio buttons to a field, each button's id being its position in
 * m_values, the list of texts the buttons store. On every row or data change showValue checks the
 * button whose text matches the field's value, or none. A click writes that button's text through
 * the link and then shows the field again, so the checked button always reflects what the field
 * holds. Buttons sit in a grid filled column by column.
 */
#include "platform/ui/DbRadioGroup.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace pesagem::ui {

DbRadioGroup::DbRadioGroup(QWidget *parent) : DbRadioGroup(QString(), parent) {}

DbRadioGroup::DbRadioGroup(const QString &title, QWidget *parent)
    : QGroupBox(title, parent), m_link(new DbFieldLink(this)), m_group(new QButtonGroup(this)),
      m_layout(new QGridLayout(this))
{
    m_group->setExclusive(true);
    connect(m_link, &DbFieldLink::recordChanged, this, &DbRadioGroup::showValue);
    connect(m_link, &DbFieldLink::dataChanged, this, &DbRadioGroup::showValue);
    connect(m_group, &QButtonGroup::idClicked, this, &DbRadioGroup::onClicked);
}

void DbRadioGroup::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

int DbRadioGroup::addItem(const QString &caption, const QString &value)
{
    const int index = int(m_values.size());
    auto *b = new QRadioButton(caption, this);
    // The id equals the index into m_values, so checkedId and idClicked give that index directly.
    m_group->addButton(b, index);
    m_values << value;
    relayout();
    showValue();
    return index;
}

QRadioButton *DbRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void DbRadioGroup::setColumns(int columns)
{
    // At least one column, which also keeps the division in relayout away from zero.
    m_columns = qMax(1, columns);
    relayout();
}

void DbRadioGroup::relayout()
{
    for (int i = 0; i < count(); ++i)
        m_layout->removeWidget(button(i));
    // Rows are count divided by columns, rounded up: 5 buttons in 2 columns give 3 rows, and
    // button 4 goes to row 4 % 3 = 1, column 4 / 3 = 1.
    const int rows = (count() + m_columns - 1) / m_columns;
    for (int i = 0; i < count(); ++i)
        m_layout->addWidget(button(i), rows ? i % rows : 0, rows ? i / rows : 0);
}

int DbRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void DbRadioGroup::check(int index)
{
    // Also returns when -1 is asked and nothing is checked.
    if (index == itemIndex())
        return;
    if (index < 0) {
        // an exclusive group cannot uncheck its last button
        m_group->setExclusive(false);
        for (QAbstractButton *b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        button(index)->setChecked(true);
    }
}

void DbRadioGroup::showValue()
{
    const db::Field *f = m_link->field();
    int found = -1;
    // The first button whose stored text matches wins.
    if (f)
        for (int i = 0; i < count() && found < 0; ++i)
            if (sameStoredValue(*f, f->value(), m_values[i]))
                found = i;
    check(found);
}

void DbRadioGroup::onClicked(int index)
{
    // A click that may not be written is undone by checking the button that matches the field
    // again.
    if (m_readOnly || !m_link->canModify()) {
        showValue();
        return;
    }
    // m_values.value gives an empty text for an index outside the list.
    const bool ok = guard([&] { m_link->write(m_values.value(index)); });
    // Shown again after the write, so a refused write reverts the check; itemClicked follows only
    // a successful write.
    showValue();
    if (ok)
        emit itemClicked(index);
}

} // namespace pesagem::ui
