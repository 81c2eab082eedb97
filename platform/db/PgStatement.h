#pragma once
/// One run of a statement on PostgreSQL, on the libpq connection behind a QPSQL connection: its
/// ":name" parameters sent apart from the text as the server's "$n", in one round trip with
/// the server's unnamed statement (so that every run is planned for its own values), or, in the
/// statements the server cannot prepare (DO blocks and CALL), written in as literals; the class
/// of each column read from its server type, and the whole result read at once. Errors carry
/// the texts the driver gives ("QPSQL: Unable to create query"), and notifications that arrive
/// meanwhile still reach the driver's listeners. Query runs every statement through it;
/// windows do not need it.
///
///     pg::Statement st(connection);
///     st.exec(text, params);              // throws DbError with the server's text
///     pg::ResultRows rows = st.takeRows(st.columns());
///     for (int i = 0; i < rows.count(); ++i) use(rows.row(i));

#include "platform/db/Field.h"
#include "platform/db/Param.h"

#include <QSqlDatabase>
#include <QVector>

#include <exception>
#include <memory>
#include <vector>

class QSqlError;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace pesagem::db::pg {

/// A column of a result: its name, its class, for a bounded text its length (0 otherwise), and
/// its server type.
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

/// The shared pieces of every run on libpq (Statement here, PreparedStatement):

/// A number as the server reads its text: a whole number in plain digits, any other in the
/// shortest digits that read back as the same double, NaN and ±Infinity by name.
QByteArray floatText(double value);

/// A value of a result (not null) as Qt's driver hands it over: a number as double, a truth
/// value as bool, a date or time stamp as date-time, a byte string unescaped, anything else as
/// text (the empty text stays an empty text).
QVariant driverValue(unsigned type, const char *text, int length);

/// The report of a statement that failed, as Qt's driver words it: the server's text (or
/// libpq's, when the server said nothing) with its SQLSTATE, "QPSQL: Unable to create query".
QSqlError serverError(PGconn *connection, const PGresult *result);

/// Asks the driver of `connection` to look for notifications that libpq read off the socket
/// with a reply, as the driver does after a statement of its own; nothing without listeners.
void passNotifications(const QSqlDatabase &connection);

/// Frees a libpq result; Result owns one.
struct ClearResult {
    void operator()(PGresult *result) const;
};
using Result = std::unique_ptr<PGresult, ClearResult>;

/// The libpq connection behind `connection`; throws DbError ("Driver not loaded", as the driver
/// says it) for `statement` when the connection is not open.
PGconn *openConnection(const QSqlDatabase &connection, const QString &statement);

/// Throws the server's report of `result` for `statement` (libpq's own for a null result)
/// unless it is a success.
void throwIfFailed(PGconn *connection, const PGresult *result, const QString &statement);

/// One statement to send in libpq's pipeline mode: the name of its kept preparation, or else
/// its text, and its values (null pointers for null).
struct PipelineStatement {
    const char *preparedName;
    const char *text;
    std::vector<const char *> values;
};

/// Sends `statements` on a connection in pipeline mode, each followed by its own synchronisation
/// point, up to the first that cannot be sent whole; returns how many were.
int sendPipeline(PGconn *connection, const std::vector<PipelineStatement> &statements);

/// Reads back what `sent` statements sent in libpq's pipeline mode, each followed by its own
/// synchronisation point, gave: the first result of each (null when none came, as after a broken
/// connection), in `results`. Leaves pipeline mode; false when it could not (a broken connection).
bool readPipeline(PGconn *connection, int sent, std::vector<Result> &results);

/// A statement kept prepared on the server across runs (a dataset reopened often with new
/// values, a PreparedStatement): each run is then one round trip without parsing, and the
/// server may keep a plan that serves every value. Empty until prepared; prepared again when
/// the text or the session changes.
struct KeptPreparation {
    QString connectionName; ///< found again by name, so that no copy keeps the connection in use
    PGconn *conn = nullptr;
    int backend = 0; ///< the server process of the session, so that a new session is told apart
    QByteArray name;
    QByteArray text;
};

/// Prepares `text` (with `parameters` values) on `connection` as `kept`, unless `kept` already
/// holds that text in the session the connection has now; a stale preparation is released
/// first. Throws the server's report for `statement`.
void prepare(KeptPreparation &kept, const QSqlDatabase &connection, const QByteArray &text, int parameters,
             const QString &statement);

/// Releases a kept preparation on its connection (when that is still the same session) and
/// empties it.
void release(KeptPreparation &kept);

/// The rows of a result, kept as the server sent them, each read into values when it is first
/// asked for: a dataset over a lot's 2,000 rows converts the rows its window shows and its code
/// reads, not every value of every row at each reload. A text equal to the one read last in the
/// same column (a description repeated down a lot) shares that value instead of being copied.
class ResultRows {
public:
    ResultRows() = default;
    ResultRows(Result result, std::vector<Column> columns);

    int count() const { return m_count; }
    /// Row `at` (0 <= at < count()), each value in the class of its column, null as an invalid
    /// QVariant. Each row is asked for once.
    QVector<QVariant> row(int at);
    /// Whether every row has been asked for (the result can then go).
    bool allRead() const { return m_read == m_count; }

private:
    struct LastRead {
        const char *text = nullptr;
        int length = -1;
        QVariant value;
    };
    Result m_result;
    std::vector<Column> m_columns;
    std::vector<LastRead> m_last;
    int m_count = 0;
    int m_read = 0;
};

class Statement {
public:
    explicit Statement(const QSqlDatabase &connection);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    /// Runs `text`; each ":name" in it takes the value of the parameter of that name in
    /// `params` (matched without case; all of them bound). With `kept`, a statement with
    /// parameters runs through that preparation (prepared first when it is empty or stale).
    /// Throws DbError when the driver or the server refuses.
    void exec(const QString &text, const std::vector<const Param *> &params, KeptPreparation *kept = nullptr);

    /// One statement of execTogether: its text, its parameters and, to run it prepared, its kept
    /// preparation.
    struct Run {
        Statement *statement;
        QString text;
        std::vector<const Param *> params;
        KeptPreparation *kept = nullptr;
    };
    /// Runs several statements on one connection in one round trip (libpq's pipeline): the
    /// server runs them in order, each with its own synchronisation point, so that each is its
    /// own transaction outside an open one and a failure of one does not skip the next (inside
    /// an open transaction, as one after the other, a failure spoils the rest). Each statement
    /// then holds its result as if it had run alone; what it failed with is kept for check() to
    /// throw, nothing is thrown here. A kept preparation the session lost is prepared again and
    /// its statement run alone after the others. When one of them cannot go in the pipeline
    /// (without values, a DO block or CALL, another connection), or a kept one must first be
    /// prepared inside an open transaction, all run one after the other.
    static void execTogether(const std::vector<Run> &runs);
    /// Throws what the statement's last run in execTogether failed with, if it failed.
    void check() const;

    /// Rows touched (inserts, updates, deletes).
    int rowsAffected() const;
    /// Whether the statement returns rows.
    bool returnsRows() const;
    /// The columns of the result, in order.
    std::vector<Column> columns() const;
    /// The rows of the result, taken from the statement to be read as they are needed (empty
    /// when the statement returns none). A server that fails on a later row fails the whole
    /// statement, in exec.
    ResultRows takeRows(const std::vector<Column> &columns);

private:
    /// The text the server is sent and the values apart from it.
    struct Composed {
        QByteArray text;
        std::vector<QByteArray> values;
        std::vector<bool> isNull;
    };
    Composed compose(const QString &text, const std::vector<const Param *> &params) const;
    void run(const Composed &composed, KeptPreparation *kept = nullptr);

    QSqlDatabase m_connection;
    Result m_result;
    QString m_text;
    std::exception_ptr m_failure;
};

} // namespace pesagem::db::pg
