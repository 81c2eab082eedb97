#pragma once
/// The update object of a query: the statements that write one of its rows to the database.
///
/// A window fills the three statements and hands the object to its query; each statement
/// takes ":NAME" for a field's current value and ":OLD_NAME" for the value the row had when it
/// was read (names matched to the query's fields without case):
///
///     UPD_MainTable.modifySql() << "UPDATE NOVRA_PEC.CARCACA_PESAGEM SET PESO1 = :PESO1"
///                               << " WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM";
///     UPD_MainTable.deleteSql() << "DELETE FROM NOVRA_PEC.CARCACA_PESAGEM"
///                               << " WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM";
///     MainTable->setUpdateObject(&UPD_MainTable);
///
/// Values are bound by the field's class (numbers as double, texts as text, dates as
/// date-time, nulls as null). An INSERT, UPDATE or DELETE that touches no row, or more than one,
/// fails with "Falha na atualização do registro". A statement made only of comments
/// ("/* inserido para permitir alterar */") does nothing, so that cached rows can be edited
/// without being written anywhere; an empty one is an error.

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace pesagem::db {

class Query;

enum class UpdateKind { Modify, Insert, Delete };

class UpdateSql {
public:
    QStringList &modifySql() { return m_modify; }
    QStringList &insertSql() { return m_insert; }
    QStringList &deleteSql() { return m_delete; }
    QStringList &sql(UpdateKind kind);
    const QStringList &sql(UpdateKind kind) const;

    /// Runs the statement of `kind` for one row of `dataset` whose values are `current` and
    /// `old` (in field order), on the dataset's database. Called by Query; throws DbError.
    void apply(UpdateKind kind, const Query &dataset, const QVector<QVariant> &current,
               const QVector<QVariant> &old) const;

private:
    QStringList m_modify;
    QStringList m_insert;
    QStringList m_delete;
};

} // namespace pesagem::db
