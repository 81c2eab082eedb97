#pragma once
/// The dataset of the module: a statement on a named database, its parameters, and its rows
/// held in memory with the current row, the edit states and the cached updates.
///
/// A window owns its queries and gives each the objectName of the design (`MainTable`,
/// `Q_Parametro`). Typical use:
///
///     Query *q = new Query(QStringLiteral("Data_Base"), this);
///     q->setObjectName(QStringLiteral("Q_Total"));
///     q->sql() << "SELECT * FROM(" << "  SELECT ... WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE" << ") Q"
///              << "/* Clausula WHERE */" << "/* Clausula ORDER BY */";
///     q->paramByName("id_lote_abate").setDouble(lote);
///     q->open();
///     for (q->first(); !q->eof(); q->next()) total += q->fieldByName("peso1").asFloat();
///
/// Statement: `sql()` is the list of lines; callers edit lines by index. open() on a query that
/// is open does nothing unless its text changed since it was opened, in which case it closes and
/// reopens (changing the text of a query closes it). Parameters are found in the text by name
/// (":name", matched without case); their values are kept by name when the text changes.
/// Values are bound: to statements the server prepares (SELECT, INSERT, UPDATE, DELETE, WITH)
/// through the driver's placeholders; into other statements (DO blocks, CALL) as literals quoted
/// by the driver, exactly as the driver quotes bound values. Keep ':' out of comments. A
/// statement without parameters runs as it is (several statements, DDL). The server types a
/// parameter from where it stands; one it cannot type alone needs a cast (":id::numeric IS NULL").
///
/// Fields: one per column, in query order, found by name without case; each has a class from
/// the column type (numbers -> Float, date/timestamp -> DateTime, text -> LargeText,
/// varchar/char -> Text), its value on the current row and its old value (as read, or as last
/// committed), a display format, a display label, and read-only and visible flags. Field
/// objects are kept across a close and reopen of the same columns, with their settings.
/// An empty text is stored as null, as in the enterprise database. The rows read from the
/// server keep the server's result and are converted into values when a row is first read
/// (shown, navigated to, searched), so a reload costs what the server sends, not a conversion of
/// every value of every row.
///
/// States: browse, edit, insert. Setting a field outside edit or insert throws DbError. Moving
/// to another row while editing posts the row first (or drops an insert that was not
/// touched). post() runs beforePost, writes, then afterPost; a failed write leaves the row in
/// edit. How a row is written:
///   - cachedUpdates on: into the cache (modified, inserted, deleted rows); applyUpdates() runs
///     the update object's statements for each cached row in order, commitUpdates() clears the
///     cache, cancelUpdates() puts the rows back as they were before the cache;
///   - an update object without cached updates: its statement runs at once;
///   - neither: the query is read-only and edit(), insert() and deleteRecord() are refused;
///   - a query without statement whose fields were declared (addField, createTable) is an
///     in-memory table: every change stays in memory.
///
/// Events are std::function members named as the windows name their handlers; a handler stops
/// the operation silently by throwing Abort (which the operation rethrows after leaving the
/// dataset as it was); any other exception propagates as well.
///
/// Signals let a QAbstractTableModel follow the rows: reset the model on opened/closed/
/// rowsReset, insert or remove a row on rowInserted/rowRemoved, refresh a row on rowChanged;
/// currentChanged and stateChanged follow the current row and the state.

#include "platform/db/Abort.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Param.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace pesagem::db {

class Database;
class Query;
namespace pg {
struct KeptPreparation;
class ResultRows;
class Statement;
} // namespace pg
class UpdateSql;
enum class UpdateKind;

class Query : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)
    enum LocateOption { NoLocateOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    using Event = std::function<void(Query &)>;

    explicit Query(QObject *parent = nullptr);
    explicit Query(const QString &databaseName, QObject *parent = nullptr);
    /// Closes without running events.
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);

    // --- statement and parameters -----------------------------------------------------------
    QStringList &sql() { return m_sql; }
    const QStringList &sql() const { return m_sql; }
    /// The lines joined with line feeds.
    QString text() const { return m_sql.join(u'\n'); }
    /// The parameter `name` of the current text (case-insensitive); throws DbError when the
    /// text has no such parameter.
    Param &paramByName(const QString &name);
    /// The parameters of the current text, in order of first appearance.
    std::vector<Param *> params();

    // --- running ------------------------------------------------------------------------------
    /// Runs beforeOpen, the statement (all rows are fetched), afterOpen and afterScroll.
    void open();
    /// Opens several closed queries on one database with their statements sent together, in one
    /// round trip (a window's reload: its rows, totals and header; a statement kept prepared
    /// adds its preparation on its first run): every beforeOpen runs first, then the server runs
    /// the statements in order, each as it would alone, then each query opens in order with its
    /// afterOpen and afterScroll. A failure (the server's, a parameter without value) is thrown
    /// when its query's turn comes: the queries before it are open, it and those after it stay
    /// closed. Queries that cannot all go together (one open, one without statement, another
    /// database) open one after the other, as open() does.
    static void openTogether(const std::vector<Query *> &queries);
    /// Runs beforeClose, then drops the rows, pending edits and cached updates.
    void close();
    /// Runs the statement without keeping rows (inserts, updates, blocks).
    void execSql();
    bool isOpen() const { return m_state != State::Inactive; }
    /// Rows touched by the last execSql().
    int rowsAffected() const { return m_rowsAffected; }

    // --- fields --------------------------------------------------------------------------------
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const;
    /// Throws DbError "Campo 'X' não encontrado".
    Field &fieldByName(const QString &name) const;
    Field *findField(const QString &name) const;
    std::vector<Field *> fields() const;

    // --- in-memory table ------------------------------------------------------------------------
    /// Declares a field of a query without statement (while it is closed).
    Field &addField(const QString &name, FieldClass cls, int size = 0);
    /// Drops the declared fields (while closed).
    void clearFields();
    /// Opens the declared fields as an empty in-memory table.
    void createTable();
    /// Removes every row of an open in-memory table.
    void emptyTable();

    // --- navigation ---------------------------------------------------------------------------
    void first();
    void next();
    void prior();
    void last();
    /// Makes row `row` (from 0) current; throws DbError when there is no such row.
    void moveTo(int row);
    /// Makes current the first row whose field `fieldName` equals `value` (numbers compared as
    /// numbers, texts by the options); false, staying put, when none does.
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = NoLocateOptions);
    /// After next() on the last row, after last(), or when empty.
    bool eof() const { return m_eof; }
    /// After prior() on the first row, after first() or open, or when empty.
    bool bof() const { return m_bof; }
    int recordCount() const { return int(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    /// The current row from 1; 0 when there is none.
    int recNo() const { return m_current + 1; }
    /// The current row from 0; -1 when there is none.
    int currentRow() const { return m_current; }

    // --- editing ----------------------------------------------------------------------------------
    State state() const { return m_state; }
    /// Edit the current row (an empty query inserts instead).
    void edit();
    /// A new row before the current one.
    void insert();
    /// A new row after the last one.
    void append();
    void post();
    void cancel();
    void deleteRecord();
    /// Whether a field was written since the current edit or insert began.
    bool isModified() const { return m_modified; }
    /// Whether edit, insert and delete are allowed (cached updates, update object or in-memory).
    bool canModify() const;

    // --- the statement kept prepared ----------------------------------------------------------
    /// Keeps the statement prepared on the server from one open to the next (released with the
    /// query, when switched off, or when the text or the connection changes): for a small
    /// statement reopened often for new values (a lot's totals, its header), each open is then
    /// one round trip, without parsing, and the server may keep one plan for every value. Not
    /// for a statement whose best plan depends on its values.
    void setKeepPrepared(bool on);
    bool keepPrepared() const { return m_kept != nullptr; }

    /// Sets field `fieldName` of the current row to `value` as the database now holds it (a
    /// column a trigger wrote when the row was saved): no change to write, no change of state;
    /// the grid shows it.
    void setSavedValue(const QString &fieldName, const QVariant &value);

    // --- cached updates ---------------------------------------------------------------------------
    bool cachedUpdates() const { return m_cachedUpdates; }
    /// Switch while closed.
    void setCachedUpdates(bool on);
    UpdateSql *updateObject() const { return m_updateObject; }
    /// The update object is not owned.
    void setUpdateObject(UpdateSql *updateSql) { m_updateObject = updateSql; }
    /// Posts a pending edit, then writes every cached row in order through the update object.
    /// On failure the cache stays as it was (roll the transaction back, then cancelUpdates).
    void applyUpdates();
    /// Forgets the cache: rows become unmodified, their old values are the current ones.
    void commitUpdates();
    /// Puts every row back as it was before the cache (cancelling a pending edit first).
    void cancelUpdates();
    bool updatesPending() const;

    /// The value of field `field` on row `row` (for a table model).
    QVariant valueAt(int row, int field) const;

    // --- events ----------------------------------------------------------------------------------
    Event beforeOpen, afterOpen, beforeClose;
    Event beforeEdit, beforeInsert, afterInsert, onNewRecord;
    Event beforePost, afterPost, afterCancel;
    Event beforeDelete, afterDelete;
    Event afterScroll;

signals:
    void opened();
    void closed();
    /// Many rows changed at once (cancelUpdates, emptyTable): re-read everything.
    void rowsReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(pesagem::db::Query::State state);

private:
    friend class Field;
    friend class Database;

    enum class RowStatus { Unmodified, Modified, Inserted, Deleted };
    struct Row {
        QVector<QVariant> current;
        QVector<QVariant> old;
        RowStatus status = RowStatus::Unmodified;
        int unread = -1; ///< its row in m_unread while its values have not been read from there
    };
    struct Column {
        QString name;
        FieldClass cls;
        int size;
    };
    /// What running the statement brought back.
    struct Result {
        std::vector<Column> columns;
        std::vector<Row> rows;
        std::unique_ptr<pg::ResultRows> unread;
        ~Result();
    };

    void checkActive() const;
    void checkCanModify() const;
    void checkBrowseMode();
    void syncParams();
    /// The parameters of the statement, every one bound; throws DbError for a blank statement
    /// or a parameter without value.
    std::vector<const Param *> boundParams();
    Database &run(Result *result);
    /// What `st` ran: its failure thrown, its count of rows touched kept and, with `result`, its
    /// columns and rows (still to be read).
    void take(pg::Statement &st, Result *result);
    void finishOpen(Database &database, Result &result);
    void setFieldsFrom(const std::vector<Column> &columns);
    void becomeOpen(std::vector<Row> rows, std::unique_ptr<pg::ResultRows> unread = {});
    /// The row at `index` of m_rows, its values read from the server's result first when that
    /// has not been done yet (a read, hence const).
    Row &rowAt(int index) const;
    void closeSilently();
    void rebuildVisible();
    void setCurrent(int row);
    void setState(State state);
    void insertRowAt(int position);
    Row &currentRowData();
    const Row *currentRowOrNull() const;
    void fire(const Event &event);
    void writeRow(int rowIndex, UpdateKind kind) const;

    QString m_databaseName;
    QStringList m_sql;
    QString m_openedText;
    std::vector<std::unique_ptr<Param>> m_params;
    /// The statement whose placeholders m_params follows (scanned again only when it changed).
    QString m_paramsText;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_declaredFields = false;   ///< the fields were declared with addField
    mutable std::vector<Row> m_rows; ///< all rows, deleted ones kept until the cache is cleared
    /// The server's result behind the rows not read yet, released when the last is read.
    mutable std::unique_ptr<pg::ResultRows> m_unread;
    std::vector<int> m_visible; ///< indexes into m_rows of the rows navigation sees
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    QVector<QVariant> m_beforeEdit;
    std::vector<bool> m_fieldModified;
    bool m_modified = false;
    bool m_cachedUpdates = false;
    UpdateSql *m_updateObject = nullptr;
    int m_rowsAffected = 0;
    Database *m_database = nullptr;
    std::unique_ptr<pg::KeptPreparation> m_kept; ///< set while the statement is kept prepared
};

} // namespace pesagem::db

Q_DECLARE_OPERATORS_FOR_FLAGS(pesagem::db::Query::LocateOptions)
