/*
 * Each setter stores a kind together with a value of the matching type. value() is then a double
 * for Float, a QString for Text, a QDateTime for DateTime, and invalid for Null and Unbound. An
 * empty text and an invalid date-time both fall back to setNull.
 */
#include "platform/db/Param.h"

#include "platform/db/Field.h"

namespace pesagem::db {

void Param::setDouble(double value)
{
    m_kind = Kind::Float;
    m_value = value;
}

void Param::setText(const QString &value)
{
    if (value.isEmpty()) {
        setNull();
        return;
    }
    m_kind = Kind::Text;
    m_value = value;
}

void Param::setDateTime(const QDateTime &value)
{
    if (!value.isValid()) {
        setNull();
        return;
    }
    m_kind = Kind::DateTime;
    m_value = value;
}

void Param::setDate(const QDate &value)
{
    // A date binds as midnight of that day, with kind DateTime; an invalid date reaches
    // setDateTime as invalid and binds null.
    setDateTime(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void Param::setNull()
{
    m_kind = Kind::Null;
    m_value = QVariant();
}

void Param::setValue(const QVariant &value)
{
    // A null variant binds null before its type is looked at.
    if (isNullValue(value)) {
        setNull();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // A Bool binds 1.0 or 0.0.
        setDouble(value.toDouble());
        break;
    case QMetaType::QDate:
        setDate(value.toDate());
        break;
    case QMetaType::QDateTime:
        setDateTime(value.toDateTime());
        break;
    default:
        // Every other type, QString included, binds as its text, so an empty string binds null.
        setText(value.toString());
    }
}

void Param::clear()
{
    m_kind = Kind::Unbound;
    m_value = QVariant();
}

} // namespace pesagem::db
