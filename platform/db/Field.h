#pragma once
/// A column of a query (Query::fieldByName): its class, its value on the current row and its
/// old value, how it is shown, and whether it may be written.
///
///     Field &peso = q->fieldByName("PESO1");
///     double kg = peso.asFloat();          // 0 for null
///     q->edit(); peso.setAsString("12,5"); // read by the module's number conversion

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace pesagem::db {

class Query;

/// Whether `value` counts as null: invalid, null, or an empty text (the enterprise database
/// stores an empty text as null).
bool isNullValue(const QVariant &value);

enum class FieldClass {
    Text,     ///< bounded character column (varchar, char)
    Float,    ///< any number, handled as double
    DateTime, ///< date or timestamp, handled as a local date-time without zone
    LargeText ///< unbounded text (the stand-in of a character large object)
};

class Field {
public:
    QString name() const { return m_name; }
    FieldClass fieldClass() const { return m_class; }
    /// Maximum length of a Text field (longer texts are cut); 0 = unbounded.
    int size() const { return m_size; }
    /// Position in the query, from 0.
    int index() const { return m_index; }
    Query &dataset() const { return *m_query; }

    /// The value on the current row: double, QString, QDateTime, or an invalid QVariant for
    /// null (also when there is no current row). Throws DbError when the query is closed.
    QVariant value() const;
    /// The value as read from the database or last committed; null for a new row.
    QVariant oldValue() const;
    bool isNull() const { return !value().isValid(); }
    /// Text without display format: numbers as floatToStr, dates as dateTimeToStr; "" for null.
    QString asString() const;
    /// The number (0 for null); a Text field is read with strToFloat (throws ConvertError).
    double asFloat() const;
    /// asFloat rounded to the nearest whole number.
    qint64 asInteger() const;
    /// The date-time (invalid for null); a Text field is read with strToDateTime.
    QDateTime asDateTime() const;
    /// The value as shown: Float and DateTime through the display format when there is one.
    QString displayText() const { return displayText(value()); }
    /// Any value of this field's class as it would be shown.
    QString displayText(const QVariant &value) const;

    /// Sets the value on the current row, converted to the field's class (a text is read by
    /// the module's conversions, whose ConvertError propagates). Throws DbError outside edit or
    /// insert, and for a read-only field.
    void setValue(const QVariant &value);
    void setAsString(const QString &text) { setValue(text); }
    void setAsFloat(double value) { setValue(value); }
    void setAsDateTime(const QDateTime &value) { setValue(value); }
    void clear() { setValue(QVariant()); }
    /// Whether the field was written since the current edit or insert began.
    bool isModified() const;

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &mask) { m_displayFormat = mask; }
    /// The caption of the field (its name until set).
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    /// `value` converted to `cls` (the rule of setValue); null for empty texts.
    static QVariant convert(const QVariant &value, FieldClass cls, int size = 0);

private:
    friend class Query;
    Field(Query *query, const QString &name, FieldClass cls, int size, int index)
        : m_query(query), m_name(name), m_class(cls), m_size(size), m_index(index)
    {
    }

    Query *m_query;
    QString m_name;
    FieldClass m_class;
    int m_size;
    int m_index;
    QString m_displayFormat;
    QString m_displayLabel;
    bool m_readOnly = false;
    bool m_visible = true;
};

} // namespace pesagem::db
