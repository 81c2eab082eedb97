#pragma once
/// One run of a statement on PostgreSQL through Qt's QPSQL driver: its ":name" parameters
/// bound as the server's "$n" (or, in the statements the server cannot prepare, DO blocks and
/// CALL, written in as literals), the class of each column read from its server type, and the
/// rows fetched to the end. Query runs every statement through it; windows do not need it.
///
///     pg::Statement st(connection);
///     st.exec(text, params);              // throws DbError with the server's text
///     const auto columns = st.columns();
///     for (const QVector<QVariant> &values : st.fetchAll(columns)) ...

#include "platform/db/Field.h"
#include "platform/db/Param.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVector>

#include <vector>

namespace pesagem::db::pg {

/// A column of a result: its name, its class, for a bounded text its length (0 otherwise), and
/// its server type (0 when the driver's result was not at hand).
struct Column {
    QString name;
    FieldClass cls;
    int size;
    unsigned type = 0;
};

/// `value` as a numeric literal: the shortest digits that read back as the same double
/// (0.1 -> "0.1"), a negative one in brackets, and 'NaN' for what is not finite.
QString floatLiteral(double value);

/// A date-time as the server reads it without zone: "2024-03-01 10:20:30.500".
QString dateTimeText(const QDateTime &value);

/// A date-time as the server writes it with DateStyle ISO ("2024-03-01 10:20:30.5-03",
/// "2024-03-01 10:20:30", "2024-03-01"): one with a zone becomes local time, one without keeps
/// its clock reading; anything else (infinity, BC) is null.
QDateTime parseDateTime(const QString &text);

class Statement {
public:
    explicit Statement(const QSqlDatabase &connection);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    /// Runs `text`; each ":name" in it takes the value of the parameter of that name in
    /// `params` (matched without case; all of them bound). Throws DbError when the driver or
    /// the server refuses.
    void exec(const QString &text, const std::vector<const Param *> &params);

    /// Rows touched (inserts, updates, deletes).
    int rowsAffected() const;
    /// Whether the statement returns rows.
    bool returnsRows() const;
    /// The columns of the result, in order.
    std::vector<Column> columns() const;
    /// Reads every row, each value in the class of its column (null as an invalid QVariant).
    /// Throws DbError when the server fails on a row.
    std::vector<QVector<QVariant>> fetchAll(const std::vector<Column> &columns);
    /// Reads to the end without keeping the rows, so that a failure on a later row is reported.
    void drain();

private:
    void throwIfFailed();

    QSqlDatabase m_connection;
    QSqlQuery m_query;
    QString m_text;
};

} // namespace pesagem::db::pg
