/*
 * The two free functions turn a field value into edit text and compare it with an item's stored
 * text. DbFieldLink ties a widget to a query and a field name. It maps the query's signals to
 * recordChanged when the row or the query itself changed, and to dataChanged when the state or the
 * current row's values changed. The field is looked up by name on every call, so it is null while
 * the query is unbound or closed, and each write puts the query in edit first.
 */
#include "platform/ui/DbFieldLink.h"

#include "platform/db/Format.h"
#include "platform/db/Query.h"

namespace pesagem::ui {

QString fieldEditText(const db::Field &field, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (field.fieldClass()) {
    case db::FieldClass::Float:
        return fmt::floatToStr(value.toDouble());
    case db::FieldClass::DateTime:
        return fmt::dateTimeToStr(value.toDateTime());
    default:
        return value.toString();
    }
}

bool sameStoredValue(const db::Field &field, const QVariant &value, const QString &text)
{
    // A null value never matches, not even an empty text.
    if (!value.isValid())
        return false;
    // Floats compare as numbers, so "1" matches a stored 1.0 whatever the formatting; a text that
    // does not parse is no match.
    if (field.fieldClass() == db::FieldClass::Float) {
        try {
            return value.toDouble() == fmt::strToFloat(text);
        } catch (const fmt::ConvertError &) {
            return false;
        }
    }
    // Other classes compare trimmed and case-insensitive, so " e" matches "E".
    return fieldEditText(field, value).trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0;
}

DbFieldLink::DbFieldLink(QObject *parent) : QObject(parent) {}

void DbFieldLink::bind(db::Query *query, const QString &fieldName)
{
    // Drops every connection from the old query to this link, so a rebound link no longer follows
    // it.
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    m_fieldName = fieldName;
    if (query) {
        connect(query, &db::Query::opened, this, &DbFieldLink::recordChanged);
        connect(query, &db::Query::closed, this, &DbFieldLink::recordChanged);
        connect(query, &db::Query::rowsReset, this, &DbFieldLink::recordChanged);
        connect(query, &db::Query::currentChanged, this, &DbFieldLink::recordChanged);
        connect(query, &db::Query::stateChanged, this, &DbFieldLink::dataChanged);
        // Changes to rows other than the current one are ignored.
        connect(query, &db::Query::rowChanged, this, [this](int row) {
            if (m_query && row == m_query->currentRow())
                emit dataChanged();
        });
        connect(query, &QObject::destroyed, this, &DbFieldLink::recordChanged);
    }
    // Emitted even for a null query, so the widget shows the new binding (or nothing) at once.
    emit recordChanged();
}

db::Field *DbFieldLink::field() const
{
    if (!m_query || !m_query->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return m_query->findField(m_fieldName);
}

QVariant DbFieldLink::value() const
{
    const db::Field *f = field();
    return f ? f->value() : QVariant();
}

bool DbFieldLink::canModify() const
{
    const db::Field *f = field();
    return f && m_query->canModify() && !f->isReadOnly();
}

bool DbFieldLink::isEditing() const
{
    return m_query &&
           (m_query->state() == db::Query::State::Edit || m_query->state() == db::Query::State::Insert);
}

void DbFieldLink::edit()
{
    if (!m_query)
        return;
    m_query->fieldByName(m_fieldName); // a missing field fails before the query changes state
    if (m_query->state() == db::Query::State::Browse)
        m_query->edit();
}

void DbFieldLink::write(const QVariant &value)
{
    if (!m_query)
        return;
    // If setValue throws, the query stays in the edit state entered just before.
    db::Field &f = m_query->fieldByName(m_fieldName);
    edit();
    f.setValue(value);
}

} // namespace pesagem::ui
