/*
 * Keeps the check state a mirror of the bound field. Every record or data change from the link
 * re-derives it by matching the field against the checked text, and a click writes the opposite
 * text through the link instead of toggling locally.
 */
#include "platform/ui/DbCheckBox.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

namespace pesagem::ui {

DbCheckBox::DbCheckBox(QWidget *parent) : DbCheckBox(QString(), parent) {}

DbCheckBox::DbCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_link(new DbFieldLink(this))
{
    connect(m_link, &DbFieldLink::recordChanged, this, &DbCheckBox::showValue);
    connect(m_link, &DbFieldLink::dataChanged, this, &DbCheckBox::showValue);
    showValue();
}

void DbCheckBox::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

void DbCheckBox::setValueChecked(const QString &value)
{
    m_checked = value;
    showValue();
}

void DbCheckBox::setValueUnchecked(const QString &value)
{
    m_unchecked = value;
    showValue();
}

void DbCheckBox::showValue()
{
    const db::Field *f = m_link->field();
    setChecked(f && sameStoredValue(*f, f->value(), m_checked));
}

void DbCheckBox::nextCheckState()
{
    // A locked box returns without writing, so its state stays as it is.
    if (m_readOnly || !m_link->canModify())
        return;
    const QString value = isChecked() ? m_unchecked : m_checked;
    guard([&] { m_link->write(value); });
    // The base toggle is never called, so the box changes state only if the field took the new
    // text.
    showValue(); // the field's value decides, also when the write was refused
}

} // namespace pesagem::ui
