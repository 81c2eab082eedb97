#pragma once
/// A named parameter of a statement (Query::paramByName), with its kind and value.
///
///     q->paramByName("empresa").setDouble(1);
///     q->paramByName("nome").setText(QString());   // an empty text binds null

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace pesagem::db {

/// A named parameter of a statement.
class Param {
public:
    enum class Kind { Unbound, Null, Float, Text, DateTime };

    QString name() const { return m_name; }
    Kind kind() const { return m_kind; }
    /// double, QString or QDateTime; invalid when null or unbound.
    QVariant value() const { return m_value; }
    bool isBound() const { return m_kind != Kind::Unbound; }

    void setDouble(double value);
    /// Binds a text; an empty text binds null, as the enterprise database stores it.
    void setText(const QString &value);
    /// Binds a date-time (an invalid one binds null).
    void setDateTime(const QDateTime &value);
    void setDate(const QDate &value);
    void setNull();
    /// Binds by the variant's type: numbers as double, QDate/QDateTime as date-time, null as
    /// null, anything else as its text.
    void setValue(const QVariant &value);
    /// Back to unbound: opening the query then fails.
    void clear();

private:
    friend class Query;
    explicit Param(const QString &name) : m_name(name) {}
    QString m_name;
    Kind m_kind = Kind::Unbound;
    QVariant m_value;
};

} // namespace pesagem::db
