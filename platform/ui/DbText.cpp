/*
 * Shows a query field's display text in a plain-text label, refreshed through DbFieldLink whenever
 * the current record or its data changes, and empty while no field is bound.
 */
#include "platform/ui/DbText.h"

#include "platform/db/Query.h"

namespace pesagem::ui {

DbText::DbText(QWidget *parent) : QLabel(parent), m_link(new DbFieldLink(this))
{
    setTextFormat(Qt::PlainText);
    connect(m_link, &DbFieldLink::recordChanged, this, &DbText::showValue);
    connect(m_link, &DbFieldLink::dataChanged, this, &DbText::showValue);
}

void DbText::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

void DbText::showValue()
{
    const db::Field *f = m_link->field();
    setText(f ? f->displayText() : QString());
}

} // namespace pesagem::ui
