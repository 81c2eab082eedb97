/*
 * Reads and writes one column of its Query's current row. The row keeps current and old values in
 * vectors indexed by the field's position. setValue converts the input through convert, stores it,
 * marks the field and the query as modified and emits the query's rowChanged. convert turns any
 * input into the class's own type (double, QDateTime without zone, or QString), with empty text as
 * null, using the fmt conversions for text. The as* accessors convert back the other way.
 */
#include "platform/db/Field.h"

#include "platform/db/Format.h"
#include "platform/db/Query.h"

#include <cmath>

namespace pesagem::db {

namespace {

const QString kNotEditing = QStringLiteral("Conjunto de dados não está em modo de edição ou inserção");

} // namespace

bool isNullValue(const QVariant &value)
{
    // Only a QString counts as empty text; an empty value of another type is not null unless it is
    // invalid or null itself.
    return !value.isValid() || value.isNull() ||
           (value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
}

QVariant Field::convert(const QVariant &value, FieldClass cls, int size)
{
    // So writing "" to a Float field stores null instead of failing in strToFloat.
    if (isNullValue(value))
        return {};
    const int type = value.metaType().id();
    switch (cls) {
    case FieldClass::Float:
        if (type == QMetaType::QString)
            return fmt::strToFloat(value.toString());
        if (type == QMetaType::QDateTime)
            return fmt::toDayCount(value.toDateTime());
        if (type == QMetaType::QDate)
            return fmt::toDayCount(QDateTime(value.toDate(), QTime(0, 0)));
        {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                return fmt::strToFloat(value.toString());
            return d;
        }
    case FieldClass::DateTime:
        if (type == QMetaType::QDateTime) {
            // Brought to local time and rebuilt from its date and time alone, so the stored value
            // keeps no offset of its own.
            const QDateTime dt = value.toDateTime().toLocalTime();
            return QDateTime(dt.date(), dt.time());
        }
        if (type == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (type == QMetaType::QString)
            return fmt::strToDateTime(value.toString());
        // Any other type, such as a number, is read as a day count: 2.5 gives 01/01/1900 12:00.
        return fmt::fromDayCount(value.toDouble());
    case FieldClass::Text:
    case FieldClass::LargeText: {
        QString text;
        if (type == QMetaType::Double || type == QMetaType::Float)
            text = fmt::floatToStr(value.toDouble());
        else if (type == QMetaType::QDateTime)
            text = fmt::dateTimeToStr(value.toDateTime());
        else if (type == QMetaType::QDate)
            text = fmt::dateToStr(value.toDate());
        else
            text = value.toString();
        // Only Text is cut: with size 3, "ABCDE" becomes "ABC"; LargeText keeps every character.
        if (cls == FieldClass::Text && size > 0)
            text.truncate(size);
        // An empty result is stored as null, which keeps the rule of isNullValue.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    }
    return {};
}

QVariant Field::value() const
{
    // A closed query throws here; a missing current row gives null.
    m_query->checkActive();
    const Query::Row *row = m_query->currentRowOrNull();
    return row ? row->current.value(m_index) : QVariant();
}

QVariant Field::oldValue() const
{
    m_query->checkActive();
    const Query::Row *row = m_query->currentRowOrNull();
    return row ? row->old.value(m_index) : QVariant();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::Float:
        return fmt::floatToStr(v.toDouble());
    case FieldClass::DateTime:
        return fmt::dateTimeToStr(v.toDateTime());
    default:
        return v.toString();
    }
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (m_class) {
    case FieldClass::Float:
        return v.toDouble();
    case FieldClass::DateTime:
        return fmt::toDayCount(v.toDateTime());
    default:
        // A Text field goes through strToFloat, so a non-number text throws ConvertError rather
        // than giving 0.
        return fmt::strToFloat(v.toString());
    }
}

qint64 Field::asInteger() const
{
    // std::llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(asFloat());
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::DateTime:
        return v.toDateTime();
    case FieldClass::Float:
        return fmt::fromDayCount(v.toDouble());
    default:
        return fmt::strToDateTime(v.toString());
    }
}

QString Field::displayText(const QVariant &v) const
{
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::Float:
        // With no display format, the same text as asString.
        return m_displayFormat.isEmpty() ? fmt::floatToStr(v.toDouble())
                                         : fmt::formatFloat(m_displayFormat, v.toDouble());
    case FieldClass::DateTime:
        return m_displayFormat.isEmpty() ? fmt::dateTimeToStr(v.toDateTime())
                                         : fmt::formatDateTime(m_displayFormat, v.toDateTime());
    default:
        return v.toString();
    }
}

void Field::setValue(const QVariant &value)
{
    Query &q = *m_query;
    q.checkActive();
    // The state is checked before the read-only flag, so outside edit or insert a read-only field
    // reports the edit-mode message.
    if (q.m_state != Query::State::Edit && q.m_state != Query::State::Insert)
        throw DbError(kNotEditing);
    if (m_readOnly)
        throw DbError(QStringLiteral("O campo '%1' não pode ser modificado").arg(m_name));
    // Converted before anything is written, so a ConvertError leaves the row and the modified
    // flags untouched.
    const QVariant converted = convert(value, m_class, m_size);
    q.currentRowData().current[m_index] = converted;
    q.m_fieldModified[m_index] = true;
    q.m_modified = true;
    emit q.rowChanged(q.m_current);
}

bool Field::isModified() const
{
    // The bounds check makes a field report false while the query's flag vector is shorter than
    // its index.
    return m_index < int(m_query->m_fieldModified.size()) && m_query->m_fieldModified[m_index];
}

} // namespace pesagem::db
