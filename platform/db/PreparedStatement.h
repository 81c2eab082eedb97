#pragma once
/// A statement prepared once on a named database and run many times with new values: the loops
/// that write one row after another (carcass generation) or check one value after another.
/// It is prepared on libpq's connection behind the driver at its first run; each run then costs
/// one round trip, and the server keeps its plan where it finds that as good as planning anew (a
/// Query's statement is planned anew at every open, for its own values).
///
///     PreparedStatement insere(QStringLiteral("Data_Base"),
///                              {"INSERT INTO NOVRA_PEC.T (ID, PESO) VALUES (:ID, :PESO)"});
///     for (...) {
///         insere.setDouble("ID", id);
///         insere.setNull("PESO");
///         insere.exec();                            // committed at once outside a transaction
///     }
///     PreparedStatement le(QStringLiteral("Data_Base"), {"SELECT DESCRICAO FROM T WHERE ID = :ID"});
///     le.setDouble("ID", 3);
///     if (le.open())                                // false when no row
///         texto = le.value(0, "DESCRICAO").toString();
///
/// Parameters are ":name" as in Query (matched without case; one name used twice is one value).
/// The server types each parameter from where it stands, so a parameter that stands alone
/// needs a cast (":id::numeric"). Values: numbers as double, texts, date-times, null. Rows are
/// read whole; numbers come back as double, texts as QString, truth values as bool, dates as
/// date-times, null as an invalid QVariant.
/// Failures throw DbError with the server's text. The statement is released when the object
/// goes; the object must not outlive the database component.

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace pesagem::db {

class PreparedStatement {
public:
    PreparedStatement(const QString &databaseName, const QStringList &sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    /// The statement's text as given.
    QString text() const;

    void setDouble(const QString &name, double value);
    /// An empty text binds null, as the enterprise database stores it.
    void setText(const QString &name, const QString &value);
    /// An invalid date-time binds null.
    void setDateTime(const QString &name, const QDateTime &value);
    void setNull(const QString &name);

    /// Runs the statement (prepared on the first run); returns the rows it touched.
    int exec();
    /// Runs a statement that returns rows and keeps them; true when there is at least one.
    bool open();
    int rowCount() const;

    /// Runs `first` (as exec) and then `then` (as open) in one round trip, as if one ran after
    /// the other: each is its own transaction outside an open one, and `then` runs also when
    /// `first` fails. A failure of `first` is thrown; `afterFirst` runs once `first` has
    /// succeeded, before `then`'s failure (if any) is thrown. Returns what then.open() would.
    static bool execThenOpen(PreparedStatement &first, PreparedStatement &then,
                             const std::function<void()> &afterFirst);
    /// Column `column` (case-insensitive) of row `row` of the last open; throws DbError when
    /// there is no such column or row.
    QVariant value(int row, const QString &column) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pesagem::db
