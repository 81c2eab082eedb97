/*
 * Runs one of an update object's three statement lists for a single row of a query. sql picks the
 * list for a kind; apply checks that list, copies it into a new Query on the dataset's database,
 * binds each parameter from the row's current or old values by its field's class, and executes it.
 * For a plain write, apply then requires exactly one affected row.
 */
#include "platform/db/UpdateSql.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"

namespace pesagem::db {

QStringList &UpdateSql::sql(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Insert:
        return m_insert;
    case UpdateKind::Delete:
        return m_delete;
    case UpdateKind::Modify:
        // Modify leaves the switch and is returned after it, so every path, including a value
        // outside the three cases, returns a list.
        break;
    }
    return m_modify;
}

const QStringList &UpdateSql::sql(UpdateKind kind) const
{
    // The non-const overload only picks and returns a reference to a member list, so the const
    // overload reuses its switch.
    return const_cast<UpdateSql *>(this)->sql(kind);
}

void UpdateSql::apply(UpdateKind kind, const Query &dataset, const QVector<QVariant> &current,
                      const QVector<QVariant> &old) const
{
    const QStringList &lines = sql(kind);
    if (lines.join(QString()).trimmed().isEmpty()) {
        // Indexed by the enum's order: Modify 0 gives "alteração", Insert 1 gives "inclusão",
        // Delete 2 gives "exclusão".
        static const char *const kinds[] = {"alteração", "inclusão", "exclusão"};
        throw DbError(QStringLiteral("'%1' não tem comando de %2")
                          .arg(dataset.objectName(), QString::fromUtf8(kinds[int(kind)])));
    }
    const QString text = lines.join(u'\n');
    if (sqltext::isBlank(text))
        return; // only comments: the row is kept in the cache and written nowhere

    Query statement(dataset.databaseName());
    statement.setObjectName(dataset.objectName() + QStringLiteral(".update"));
    statement.sql() = lines;
    for (Param *p : statement.params()) {
        const QString name = p->name();
        const Field *f = nullptr;
        bool useOld = false;
        // ":OLD_PESO1" looks up field "PESO1" and takes its old value; when no field "PESO1"
        // exists, the full name "OLD_PESO1" is looked up instead and its current value is bound.
        if (name.startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive)) {
            f = dataset.findField(name.mid(4));
            useOld = f != nullptr;
        }
        if (!f)
            f = &dataset.fieldByName(name);
        // QVector::value gives an invalid QVariant for an index past the end, so a missing value
        // binds as null, the same as a null column.
        const QVariant value = (useOld ? old : current).value(f->index());
        if (!value.isValid()) {
            p->setNull();
            continue;
        }
        switch (f->fieldClass()) {
        case FieldClass::Float:
            p->setDouble(value.toDouble());
            break;
        case FieldClass::DateTime:
            p->setDateTime(value.toDateTime());
            break;
        case FieldClass::Text:
        case FieldClass::LargeText:
            p->setText(value.toString());
            break;
        }
    }
    statement.execSql();

    static const QStringList writes{QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                    QStringLiteral("DELETE")};
    // Only statements starting with one of these keywords are held to exactly one affected row; a
    // CALL or an anonymous block is not checked.
    if (writes.contains(sqltext::firstKeyword(text)) && statement.rowsAffected() != 1)
        throw DbError(QStringLiteral("Falha na atualização do registro: %1 linhas afetadas em vez de 1")
                          .arg(statement.rowsAffected()));
}

} // namespace pesagem::db
