#pragma once
/// The link of a data-aware control to one field of a db::Query: it follows the query (open,
/// close, current row, row values, state) and writes into the field. The data-aware controls
/// (DbEdit, DbCheckBox, DbComboBox, DbRadioGroup, DbMemo, DbText) are built on it.
///
///     DbFieldLink link(this);
///     link.bind(MainTable, QStringLiteral("PESO1"));
///     connect(&link, &DbFieldLink::recordChanged, this, [this] { showValue(true); });
///     link.write(QStringLiteral("250,5"));   // puts the query in edit first when it browses

#include "platform/db/Query.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace pesagem::ui {

/// The text an editor starts with: the value without display format (numbers by floatToStr,
/// dates by dateTimeToStr, texts as they are; "" for null).
QString fieldEditText(const db::Field &field, const QVariant &value);

/// Whether `value` of `field` is the stored text `text` of a check box or a list item ("1"
/// equals the number 1; texts are compared trimmed and without case).
bool sameStoredValue(const db::Field &field, const QVariant &value, const QString &text);

class DbFieldLink : public QObject {
    Q_OBJECT
public:
    explicit DbFieldLink(QObject *parent = nullptr);

    /// Links to field `fieldName` of `query` (not owned); nullptr unlinks.
    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_query; }
    QString fieldName() const { return m_fieldName; }
    /// The field while the query is open and has it; nullptr otherwise.
    db::Field *field() const;
    /// The current value (null when there is no field or no current row).
    QVariant value() const;
    /// Whether the field could be written now (query open and modifiable, field not read-only).
    bool canModify() const;
    /// Whether the query is in edit or insert.
    bool isEditing() const;

    /// Puts the query in edit when it browses; throws what the query throws (db::Abort from a
    /// window's beforeEdit, DbError for a read-only query).
    void edit();
    /// Writes `value` into the field, putting the query in edit first; throws ConvertError or
    /// DbError when the field refuses it.
    void write(const QVariant &value);

signals:
    /// Another row, or no row: controls show the value anew and drop what was typed.
    void recordChanged();
    /// The values or the state of the current row changed.
    void dataChanged();

private:
    QPointer<db::Query> m_query;
    QString m_fieldName;
};

} // namespace pesagem::ui
