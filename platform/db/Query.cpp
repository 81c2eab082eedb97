/*
 * Runs a query's statement on its named database and keeps the answer as an editable, navigable
 * set of rows. open() goes through run(), which binds the parameters and executes through
 * pg::Statement; take() turns the columns into Field objects and the rows into Row entries whose
 * values stay in the server's result until rowAt() first reads them. Navigation works on
 * m_visible, the indexes of the rows in m_rows that are not marked deleted; m_current indexes
 * m_visible, not m_rows. post() and deleteRecord() send each change one of three ways: to memory
 * for declared fields, to the row status for cached updates, or to the update object at once.
 */
#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Format.h"
#include "platform/db/PgStatement.h"
#include "platform/db/SqlText.h"
#include "platform/db/UpdateSql.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace pesagem::db {

namespace {

// The one name rule for parameters, fields and, in openTogether, database names: equal regardless
// of case.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Query: statement and running ------------------------------------------------------------

Query::Query(QObject *parent) : QObject(parent) {}

Query::Query(const QString &databaseName, QObject *parent) : QObject(parent), m_databaseName(databaseName) {}

Query::Result::~Result() = default;

Query::~Query()
{
    // closeSilently rather than close, so no beforeClose handler runs while the object is being
    // destroyed; the kept preparation is then released on the server.
    if (isOpen())
        closeSilently();
    setKeepPrepared(false);
}

void Query::setKeepPrepared(bool on)
{
    // Switching on twice keeps the existing preparation; switching off releases it on the server
    // before the holder is dropped.
    if (on && !m_kept)
        m_kept = std::make_unique<pg::KeptPreparation>();
    else if (!on && m_kept) {
        pg::release(*m_kept);
        m_kept.reset();
    }
}

void Query::setDatabaseName(const QString &name)
{
    m_databaseName = name;
}

void Query::syncParams()
{
    const QString statement = text();
    // m_paramsText starts null, so a null text is never taken as already scanned; any other text
    // is rescanned only when it differs from the last one scanned.
    if (statement == m_paramsText && !statement.isNull())
        return;
    m_paramsText = statement;
    const sqltext::Scan scan = sqltext::scan(statement, !sqltext::isPreparable(statement));
    std::vector<std::unique_ptr<Param>> params;
    for (const sqltext::Placeholder &p : scan.placeholders) {
        // A name used twice in the text gives one parameter, placed where it first appears.
        const auto seen = std::find_if(params.begin(), params.end(),
                                       [&](const auto &q) { return sameName(q->name(), p.name); });
        if (seen != params.end())
            continue;
        // An existing Param with the same name is moved over with its value, leaving a null slot
        // in m_params, hence the null test. Example: text ":A … :B" becomes ":B … :C"; B keeps its
        // value, C is new and unbound, A is dropped.
        const auto kept = std::find_if(m_params.begin(), m_params.end(),
                                       [&](const auto &q) { return q && sameName(q->name(), p.name); });
        if (kept != m_params.end())
            params.push_back(std::move(*kept));
        else
            params.push_back(std::unique_ptr<Param>(new Param(p.name)));
    }
    m_params = std::move(params);
}

Param &Query::paramByName(const QString &name)
{
    syncParams();
    for (const auto &p : m_params)
        if (sameName(p->name(), name))
            return *p;
    // The text is rescanned first, so a parameter dropped by an edit of sql() is no longer found.
    throw DbError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

std::vector<Param *> Query::params()
{
    syncParams();
    std::vector<Param *> out;
    for (const auto &p : m_params)
        out.push_back(p.get());
    return out;
}

std::vector<const Param *> Query::boundParams()
{
    // A blank statement and an unbound parameter both throw here, before run() touches the
    // connection.
    if (sqltext::isBlank(text()))
        throw DbError(QStringLiteral("Nenhum comando SQL em '%1'").arg(objectName()));
    syncParams();
    std::vector<const Param *> params;
    for (const auto &p : m_params) {
        if (!p->isBound())
            throw DbError(QStringLiteral("Sem valor para o parâmetro '%1'").arg(p->name()));
        params.push_back(p.get());
    }
    return params;
}

Database &Query::run(Result *result)
{
    const std::vector<const Param *> params = boundParams();
    Database &database = Database::named(m_databaseName);
    pg::Statement st(database.ensureConnected());
    // m_kept is null unless setKeepPrepared(true) was called, in which case the statement is kept
    // prepared between runs.
    st.exec(text(), params, m_kept.get());
    take(st, result);
    return database;
}

void Query::take(pg::Statement &st, Result *result)
{
    // check() throws the server's failure, so nothing below runs for a failed statement and the
    // query's rows are left as they were.
    st.check();
    // Kept on every run, including an open, not only execSql.
    m_rowsAffected = st.rowsAffected();
    if (!result)
        return;
    // Only an open passes a result, so an open of a statement that returns no rows is refused
    // after it has already run.
    if (!st.returnsRows())
        throw DbError(QStringLiteral("O comando de '%1' não retorna registros").arg(objectName()));

    const std::vector<pg::Column> found = st.columns();
    for (const pg::Column &c : found)
        result->columns.push_back({c.name, c.cls, c.size});
    // No value is converted here: each Row records its position in the server's result. Example: 3
    // rows give unread indexes 0, 1, 2 and empty value vectors until rowAt reads them.
    result->unread = std::make_unique<pg::ResultRows>(st.takeRows(found));
    const int count = result->unread->count();
    result->rows.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        result->rows[size_t(i)].unread = i;
}

void Query::open()
{
    if (isOpen()) {
        // Same text as at the last open: nothing is rerun. A changed text closes, running
        // beforeClose, and runs again.
        if (text() == m_openedText)
            return;
        close();
    }
    // Declared fields with no statement make an in-memory table, not a server query.
    if (m_declaredFields && sqltext::isBlank(text())) {
        createTable();
        return;
    }
    fire(beforeOpen);
    Result result;
    // If run throws, becomeOpen never runs and the query stays closed, even when it was open
    // before this call.
    Database &database = run(&result);
    finishOpen(database, result);
}

void Query::finishOpen(Database &database, Result &result)
{
    // Fields come first because becomeOpen sizes m_fieldModified from m_fields.
    setFieldsFrom(result.columns);
    m_database = &database;
    // The database learns of the open dataset here; closeSilently is where it is removed again.
    database.addDataset(this);
    m_openedText = text();
    becomeOpen(std::move(result.rows), std::move(result.unread));
    fire(afterOpen);
    fire(afterScroll);
}

void Query::openTogether(const std::vector<Query *> &queries)
{
    // Only two or more closed queries with a statement, all on the same database name (any case),
    // go in one round trip; anything else falls back to open() one by one, where a throw stops the
    // remaining opens.
    const bool together =
        queries.size() > 1 && std::all_of(queries.begin(), queries.end(), [&](const Query *q) {
            return !q->isOpen() && !sqltext::isBlank(q->text()) &&
                   sameName(q->m_databaseName, queries.front()->m_databaseName);
        });
    if (!together) {
        for (Query *q : queries)
            q->open();
        return;
    }
    // Every beforeOpen runs before any statement is built, including those of queries that a later
    // parameter failure will leave closed.
    for (Query *q : queries)
        q->fire(q->beforeOpen);
    Database &database = Database::named(queries.front()->m_databaseName);
    const QSqlDatabase connection = database.ensureConnected();
    // A query without a value for a parameter fails at its turn: those before it still open.
    std::vector<std::unique_ptr<pg::Statement>> statements;
    std::vector<pg::Statement::Run> runs;
    std::exception_ptr failure;
    for (Query *q : queries) {
        try {
            // When boundParams throws, nothing is pushed and the loop stops, so runs holds only
            // the queries before the failing one.
            runs.push_back({nullptr, q->text(), q->boundParams(), q->m_kept.get()});
        } catch (const DbError &) {
            failure = std::current_exception();
            break;
        }
        statements.push_back(std::make_unique<pg::Statement>(connection));
        // The Statement is created only once the parameters are known to be bound, then linked
        // into its run.
        runs.back().statement = statements.back().get();
    }
    pg::Statement::execTogether(runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        Result result;
        // take throws that query's server failure, which leaves it and every query after it
        // closed; a parameter failure caught above is then not the one thrown.
        queries[i]->take(*statements[i], &result);
        queries[i]->finishOpen(database, result);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Query::execSql()
{
    // Neither the rows nor the open state change; only rowsAffected is updated.
    run(nullptr);
}

void Query::close()
{
    if (!isOpen())
        return;
    // A beforeClose handler that throws keeps the query open.
    fire(beforeClose);
    closeSilently();
}

void Query::closeSilently()
{
    // Fields and parameters survive the close, so their objects and settings serve the next open.
    m_rows.clear();
    m_unread.reset();
    m_visible.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_beforeEdit.clear();
    m_modified = false;
    m_openedText.clear();
    if (m_database) {
        m_database->removeDataset(this);
        m_database = nullptr;
    }
    m_state = State::Inactive;
    emit closed();
    emit stateChanged(m_state);
}

void Query::setFieldsFrom(const std::vector<Column> &columns)
{
    std::vector<std::unique_ptr<Field>> fields;
    for (const Column &c : columns) {
        // Fields are matched by name to the new columns; a match is moved over with its settings
        // (leaving a null slot) and gets its new position. Example: fields A, B, C and columns C,
        // A give C at 0, A at 1, and B destroyed.
        auto kept = std::find_if(m_fields.begin(), m_fields.end(),
                                 [&](const auto &f) { return f && sameName(f->m_name, c.name); });
        std::unique_ptr<Field> field;
        if (kept != m_fields.end()) {
            field = std::move(*kept);
            field->m_name = c.name;
            field->m_class = c.cls;
            field->m_size = c.size;
            field->m_index = int(fields.size());
        } else {
            field.reset(new Field(this, c.name, c.cls, c.size, int(fields.size())));
        }
        fields.push_back(std::move(field));
    }
    m_fields = std::move(fields);
    // Fields built from columns are not declared fields, so the query no longer counts as an
    // in-memory table.
    m_declaredFields = false;
}

void Query::becomeOpen(std::vector<Row> rows, std::unique_ptr<pg::ResultRows> unread)
{
    m_rows = std::move(rows);
    m_unread = std::move(unread);
    // A result with nothing left to read is released at once.
    if (m_unread && m_unread->allRead())
        m_unread.reset();
    rebuildVisible();
    // bof starts true; eof only when there are no rows.
    m_current = m_visible.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_visible.empty();
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    m_state = State::Browse;
    emit opened();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

// --- fields and the in-memory table ------------------------------------------------------------

Field &Query::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Campo %1 não existe em '%2'").arg(index).arg(objectName()));
    return *m_fields[index];
}

Field *Query::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (sameName(f->name(), name))
            return f.get();
    return nullptr;
}

Field &Query::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(name));
}

std::vector<Field *> Query::fields() const
{
    std::vector<Field *> out;
    for (const auto &f : m_fields)
        out.push_back(f.get());
    return out;
}

Field &Query::addField(const QString &name, FieldClass cls, int size)
{
    if (isOpen())
        throw DbError(QStringLiteral("Feche '%1' antes de declarar campos").arg(objectName()));
    if (!m_declaredFields)
        m_fields.clear();
    // The duplicate check runs after fields taken from columns have been cleared, so only names
    // declared since are compared.
    if (findField(name))
        throw DbError(QStringLiteral("Campo '%1' duplicado").arg(name));
    m_declaredFields = true;
    // The new field's index is the count before it is added.
    m_fields.push_back(std::unique_ptr<Field>(new Field(this, name, cls, size, fieldCount())));
    return *m_fields.back();
}

void Query::clearFields()
{
    if (isOpen())
        throw DbError(QStringLiteral("Feche '%1' antes de remover os campos").arg(objectName()));
    m_fields.clear();
    m_declaredFields = false;
}

void Query::createTable()
{
    // close runs beforeClose if open; m_openedText is then set so a later open() with the same
    // blank text does nothing.
    close();
    if (!m_declaredFields)
        throw DbError(QStringLiteral("'%1' não tem campos declarados").arg(objectName()));
    fire(beforeOpen);
    m_openedText = text();
    becomeOpen({});
    fire(afterOpen);
    fire(afterScroll);
}

void Query::emptyTable()
{
    checkActive();
    if (!m_declaredFields)
        throw DbError(QStringLiteral("'%1' não é uma tabela em memória").arg(objectName()));
    // m_unread is dropped with the rows, since no row refers to it any more.
    m_rows.clear();
    m_unread.reset();
    rebuildVisible();
    m_current = -1;
    m_bof = m_eof = true;
    m_modified = false;
    setState(State::Browse);
    emit rowsReset();
    emit currentChanged(m_current);
}

// --- navigation -------------------------------------------------------------------------------

void Query::checkActive() const
{
    if (!isOpen())
        throw DbError(
            QStringLiteral("Operação não permitida em um conjunto de dados fechado: '%1'").arg(objectName()));
}

void Query::checkBrowseMode()
{
    // An edit or insert with a written field is posted, an untouched one cancelled; a failing post
    // throws, and the caller's move does not happen.
    if (m_state == State::Edit || m_state == State::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Query::rebuildVisible()
{
    m_visible.clear();
    // Order is kept and deleted rows are skipped. Example: statuses [Unmodified, Deleted,
    // Modified] give m_visible [0, 2].
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].status != RowStatus::Deleted)
            m_visible.push_back(i);
}

void Query::setCurrent(int row)
{
    // Only a real move notifies and runs afterScroll, so first() on row 0 fires nothing.
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
    fire(afterScroll);
}

void Query::first()
{
    checkActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = isEmpty();
    setCurrent(isEmpty() ? -1 : 0);
}

void Query::last()
{
    checkActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = isEmpty();
    // An empty query gets -1 here.
    setCurrent(recordCount() - 1);
}

void Query::next()
{
    checkActive();
    checkBrowseMode();
    if (m_current + 1 < recordCount()) {
        m_bof = m_eof = false;
        setCurrent(m_current + 1);
    } else {
        // On the last row next() only raises eof and the current row stays.
        m_eof = true;
    }
}

void Query::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_current > 0) {
        m_bof = m_eof = false;
        setCurrent(m_current - 1);
    } else {
        m_bof = true;
    }
}

void Query::moveTo(int row)
{
    checkActive();
    // The range is checked before checkBrowseMode, so a bad row leaves a pending edit untouched.
    // The message counts rows from 1.
    if (row < 0 || row >= recordCount())
        throw DbError(QStringLiteral("Registro %1 não existe em '%2'").arg(row + 1).arg(objectName()));
    checkBrowseMode();
    m_bof = m_eof = false;
    setCurrent(row);
}

bool Query::locate(const QString &fieldName, const QVariant &value, LocateOptions options)
{
    checkActive();
    const Field &f = fieldByName(fieldName);
    checkBrowseMode();
    QVariant target;
    try {
        // The search value takes the field's class, so a number field compares numbers, not texts.
        target = Field::convert(value, f.fieldClass());
    } catch (const fmt::ConvertError &) {
        return false; // a text that is not a number equals no number
    }
    const Qt::CaseSensitivity cs =
        options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < recordCount(); ++r) {
        // Each row looked at is read from the server's result, so a search reads every row up to
        // its match.
        const QVariant &v = std::as_const(rowAt(m_visible[r]).current)[f.index()];
        bool match = false;
        if (!target.isValid() || !v.isValid()) {
            // Null matches only null.
            match = !target.isValid() && !v.isValid();
        } else if (f.fieldClass() == FieldClass::Float) {
            match = v.toDouble() == target.toDouble();
        } else if (f.fieldClass() == FieldClass::DateTime) {
            match = v.toDateTime() == target.toDateTime();
        } else if (options.testFlag(PartialKey)) {
            match = v.toString().startsWith(target.toString(), cs);
        } else {
            match = v.toString().compare(target.toString(), cs) == 0;
        }
        if (match) {
            m_bof = m_eof = false;
            setCurrent(r);
            return true;
        }
    }
    // Without a match the current row is unchanged, though checkBrowseMode may already have posted
    // or cancelled.
    return false;
}

// --- editing ----------------------------------------------------------------------------------

bool Query::canModify() const
{
    return m_declaredFields || m_cachedUpdates || m_updateObject;
}

void Query::checkCanModify() const
{
    if (!canModify())
        throw DbError(QStringLiteral("Não é possível modificar um conjunto de dados somente leitura: '%1'")
                          .arg(objectName()));
}

Query::Row &Query::currentRowData()
{
    if (m_current < 0)
        throw DbError(QStringLiteral("'%1' não tem registro corrente").arg(objectName()));
    return rowAt(m_visible[m_current]);
}

const Query::Row *Query::currentRowOrNull() const
{
    return m_current < 0 ? nullptr : &rowAt(m_visible[m_current]);
}

Query::Row &Query::rowAt(int index) const
{
    Row &row = m_rows[size_t(index)];
    // A row still in the server's result is converted now and its old values set to what was read;
    // the result goes once its last row is read. m_rows and m_unread are mutable so const readers
    // can do this.
    if (row.unread >= 0) {
        row.current = m_unread->row(row.unread);
        row.old = row.current;
        row.unread = -1;
        if (m_unread->allRead())
            m_unread.reset();
    }
    return row;
}

void Query::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Query::fire(const Event &event)
{
    // An event with no handler is skipped.
    if (event)
        event(*this);
}

void Query::edit()
{
    checkActive();
    // Already editing or inserting: nothing happens, and the snapshot of the edit in progress is
    // kept.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    fire(beforeEdit);
    // The values before editing, put back by cancel.
    m_beforeEdit = currentRowData().current;
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    setState(State::Edit);
}

void Query::insert()
{
    checkActive();
    checkBrowseMode();
    insertRowAt(m_current < 0 ? 0 : m_current);
}

void Query::append()
{
    checkActive();
    checkBrowseMode();
    insertRowAt(recordCount());
}

void Query::insertRowAt(int position)
{
    checkCanModify();
    fire(beforeInsert);
    Row row;
    // The new row's values are invalid QVariants, that is nulls.
    row.current.resize(fieldCount());
    row.old = row.current;
    // m_rows also holds hidden deleted rows, so the visible position is mapped to a real index.
    // Example: m_rows [A, Deleted, B], position 1 puts the new row before B at index 2; position 2
    // puts it at the end.
    const int at = position < recordCount() ? m_visible[position] : int(m_rows.size());
    m_rows.insert(m_rows.begin() + at, std::move(row));
    rebuildVisible();
    m_current = position;
    m_bof = m_eof = false;
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    m_state = State::Insert;
    emit rowInserted(position);
    emit stateChanged(m_state);
    emit currentChanged(position);
    try {
        fire(onNewRecord);
    } catch (...) {
        // A throwing onNewRecord removes the new row before the exception goes on.
        cancel();
        throw;
    }
    // Values set by onNewRecord do not count as written, so a row the user never touches is still
    // dropped by checkBrowseMode.
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    fire(afterInsert);
    fire(afterScroll);
}

void Query::writeRow(int rowIndex, UpdateKind kind) const
{
    if (!m_updateObject)
        throw DbError(QStringLiteral("'%1' não tem objeto de atualização").arg(objectName()));
    const Row &row = rowAt(rowIndex);
    // The update object gets both the current and the old values of the row.
    m_updateObject->apply(kind, *this, row.current, row.old);
}

void Query::post()
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(beforePost);
    const bool inserting = m_state == State::Insert;
    const int index = m_visible[m_current];
    if (m_declaredFields) {
        rowAt(index).old = rowAt(index).current;
    } else if (m_cachedUpdates) {
        // An inserted row edited again stays Inserted, so applyUpdates inserts it with its latest
        // values; a Modified row stays Modified.
        Row &row = rowAt(index);
        if (inserting)
            row.status = RowStatus::Inserted;
        else if (row.status == RowStatus::Unmodified)
            row.status = RowStatus::Modified;
    } else {
        // writeRow throws before the state changes, leaving the row in edit or insert.
        writeRow(index, inserting ? UpdateKind::Insert : UpdateKind::Modify);
        rowAt(index).old = rowAt(index).current;
    }
    m_beforeEdit.clear();
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    setState(State::Browse);
    emit rowChanged(m_current);
    fire(afterPost);
}

void Query::cancel()
{
    checkActive();
    if (m_state == State::Edit) {
        // Edit puts back the snapshot; insert removes the new row and moves to the row now at its
        // place, or the last one.
        currentRowData().current = m_beforeEdit;
        emit rowChanged(m_current);
    } else if (m_state == State::Insert) {
        const int position = m_current;
        m_rows.erase(m_rows.begin() + m_visible[position]);
        rebuildVisible();
        m_current = std::min(position, recordCount() - 1);
        m_eof = isEmpty();
        emit rowRemoved(position);
        emit currentChanged(m_current);
    } else {
        // In browse, nothing happens and afterCancel does not run.
        return;
    }
    m_beforeEdit.clear();
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    setState(State::Browse);
    fire(afterCancel);
}

void Query::deleteRecord()
{
    checkActive();
    if (m_state == State::Insert) {
        // An insert is cancelled rather than deleted, without beforeDelete or afterDelete.
        cancel();
        return;
    }
    if (isEmpty())
        throw DbError(
            QStringLiteral("Operação não permitida em um conjunto de dados vazio: '%1'").arg(objectName()));
    checkCanModify();
    fire(beforeDelete);
    const int position = m_current;
    const int index = m_visible[position];
    Row &row = rowAt(index);
    if (m_declaredFields) {
        m_rows.erase(m_rows.begin() + index);
    } else if (m_cachedUpdates) {
        // A pending edit is undone first so the cache keeps the row as it was; a cached insert was
        // never written and is dropped, any other row stays hidden as Deleted.
        if (m_state == State::Edit)
            row.current = m_beforeEdit;
        if (row.status == RowStatus::Inserted)
            m_rows.erase(m_rows.begin() + index);
        else
            row.status = RowStatus::Deleted;
    } else {
        // The row leaves memory only after the update object's delete succeeded.
        writeRow(index, UpdateKind::Delete);
        m_rows.erase(m_rows.begin() + index);
    }
    rebuildVisible();
    m_beforeEdit.clear();
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    setState(State::Browse);
    m_current = std::min(position, recordCount() - 1);
    m_eof = isEmpty();
    m_bof = isEmpty();
    emit rowRemoved(position);
    emit currentChanged(m_current);
    fire(afterDelete);
    fire(afterScroll);
}

// --- cached updates ---------------------------------------------------------------------------

void Query::setCachedUpdates(bool on)
{
    // Only switching off is refused while a row has a pending status.
    if (!on && updatesPending())
        throw DbError(QStringLiteral("'%1' tem atualizações pendentes").arg(objectName()));
    m_cachedUpdates = on;
}

bool Query::updatesPending() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row &r) { return r.status != RowStatus::Unmodified; });
}

void Query::applyUpdates()
{
    checkActive();
    if (!m_cachedUpdates)
        throw DbError(QStringLiteral("'%1' não usa atualizações em cache").arg(objectName()));
    // Rows go in m_rows order, hidden deleted rows included; statuses are not changed, so
    // commitUpdates is needed afterwards, and a failure stops partway with the statuses intact.
    checkBrowseMode();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        switch (m_rows[i].status) {
        case RowStatus::Modified:
            writeRow(i, UpdateKind::Modify);
            break;
        case RowStatus::Inserted:
            writeRow(i, UpdateKind::Insert);
            break;
        case RowStatus::Deleted:
            writeRow(i, UpdateKind::Delete);
            break;
        case RowStatus::Unmodified:
            break;
        }
    }
}

void Query::setSavedValue(const QString &fieldName, const QVariant &value)
{
    checkActive();
    const Field &f = fieldByName(fieldName);
    Row &row = currentRowData();
    const QVariant v = Field::convert(value, f.fieldClass(), f.size());
    // Writing both current and old values changes neither m_modified nor the state.
    row.current[f.index()] = v;
    row.old[f.index()] = v;
    emit rowChanged(m_current);
}

void Query::commitUpdates()
{
    if (!isOpen())
        return;
    // Only the rows a change touched: an unmodified row's old values are its values already.
    bool removed = false;
    for (Row &r : m_rows) {
        if (r.status == RowStatus::Unmodified)
            continue;
        if (r.status == RowStatus::Deleted) {
            removed = true;
            continue;
        }
        r.old = r.current;
        r.status = RowStatus::Unmodified;
    }
    if (removed) {
        // Deleted rows were never in m_visible, so the rebuilt list has the same entries in the
        // same order and m_current needs no change.
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [](const Row &r) { return r.status == RowStatus::Deleted; }),
                     m_rows.end());
        rebuildVisible();
    }
}

void Query::cancelUpdates()
{
    if (!isOpen())
        return;
    // cancel first, so a pending edit or insert is gone before the rows are put back.
    cancel();
    std::vector<Row> kept;
    for (Row &r : m_rows) {
        if (r.status == RowStatus::Inserted)
            continue;
        // Deleted rows come back with their read values; inserted ones are dropped.
        r.current = r.old;
        r.status = RowStatus::Unmodified;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    rebuildVisible();
    m_current = isEmpty() ? -1 : std::clamp(m_current, 0, recordCount() - 1);
    m_bof = m_eof = isEmpty();
    emit rowsReset();
    emit currentChanged(m_current);
}

QVariant Query::valueAt(int row, int field) const
{
    // Out-of-range positions give an invalid QVariant instead of throwing.
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return {};
    return rowAt(m_visible[row]).current.value(field);
}

} // namespace pesagem::db
