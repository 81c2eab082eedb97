#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/Format.h"
#include "platform/db/SqlText.h"
#include "platform/db/UpdateSql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <cmath>

namespace pesagem::db {

namespace {

// Type identifiers of the PostgreSQL catalogue (pg_type.oid) that decide a field's class.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700
};

const QString kNotEditing = QStringLiteral("Conjunto de dados não está em modo de edição ou inserção");

bool isEmptyText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString && v.toString().isEmpty();
}

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || isEmptyText(v);
}

/// The driver's result behind a query, for the column types and the raw texts.
PGresult *nativeResult(const QSqlQuery &q)
{
    if (!q.result())
        return nullptr;
    const QVariant handle = q.result()->handle();
    // the driver declares the type under its struct name
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGresult*") != 0 && qstrcmp(handle.typeName(), "pg_result*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(handle.constData());
}

/// A date-time as the server writes it with DateStyle ISO: "2024-03-01 10:20:30.5-03",
/// "2024-03-01 10:20:30" or "2024-03-01". A value with a zone becomes local time; one without
/// keeps its clock reading. Anything else (infinity, BC) is null.
QDateTime parseServerDateTime(const QString &text)
{
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || text.endsWith(QStringLiteral(" BC")))
        return {};
    if (text.size() <= 10)
        return QDateTime(date, QTime(0, 0));
    const QString rest = text.mid(11);
    qsizetype zoneAt = rest.indexOf(u'+');
    if (zoneAt < 0)
        zoneAt = rest.indexOf(u'-');
    const QString clock = zoneAt < 0 ? rest : rest.left(zoneAt);
    const QStringList hms = clock.split(u':');
    if (hms.size() != 3)
        return {};
    const QStringList secs = hms.at(2).split(u'.');
    const int msec = secs.size() > 1 ? secs.at(1).left(3).leftJustified(3, u'0').toInt() : 0;
    const QTime time(hms.at(0).toInt(), hms.at(1).toInt(), secs.at(0).toInt(), msec);
    if (!time.isValid())
        return {};
    if (zoneAt < 0)
        return QDateTime(date, time);
    const QStringList zone = rest.mid(zoneAt + 1).split(u':');
    int offset = zone.value(0).toInt() * 3600 + zone.value(1).toInt() * 60 + zone.value(2).toInt();
    if (rest.at(zoneAt) == u'-')
        offset = -offset;
    const QDateTime local = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    return QDateTime(local.date(), local.time());
}

QString serverDateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

FieldClass classOfType(Oid type)
{
    switch (type) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kMoney:
    case kNumeric:
        return FieldClass::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldClass::DateTime;
    case kText:
    case kBytea:
        return FieldClass::LargeText;
    default:
        return FieldClass::Text;
    }
}

/// The class when the driver's result is not at hand: from Qt's type and the length.
FieldClass classOfField(const QSqlField &f)
{
    switch (f.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return FieldClass::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FieldClass::DateTime;
    default:
        return f.length() < 0 ? FieldClass::LargeText : FieldClass::Text;
    }
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Field ------------------------------------------------------------------------------------

QVariant Field::convert(const QVariant &value, FieldClass cls, int size)
{
    if (isNullValue(value))
        return {};
    const int type = value.metaType().id();
    switch (cls) {
    case FieldClass::Float:
        if (type == QMetaType::QString)
            return fmt::strToFloat(value.toString());
        if (type == QMetaType::QDateTime)
            return fmt::toDayCount(value.toDateTime());
        if (type == QMetaType::QDate)
            return fmt::toDayCount(QDateTime(value.toDate(), QTime(0, 0)));
        {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                return fmt::strToFloat(value.toString());
            return d;
        }
    case FieldClass::DateTime:
        if (type == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime().toLocalTime();
            return QDateTime(dt.date(), dt.time());
        }
        if (type == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (type == QMetaType::QString)
            return fmt::strToDateTime(value.toString());
        return fmt::fromDayCount(value.toDouble());
    case FieldClass::Text:
    case FieldClass::LargeText: {
        QString text;
        if (type == QMetaType::Double || type == QMetaType::Float)
            text = fmt::floatToStr(value.toDouble());
        else if (type == QMetaType::QDateTime)
            text = fmt::dateTimeToStr(value.toDateTime());
        else if (type == QMetaType::QDate)
            text = fmt::dateToStr(value.toDate());
        else
            text = value.toString();
        if (cls == FieldClass::Text && size > 0)
            text.truncate(size);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    }
    return {};
}

QVariant Field::value() const
{
    m_query->checkActive();
    const Query::Row *row = m_query->currentRowOrNull();
    return row ? row->current.value(m_index) : QVariant();
}

QVariant Field::oldValue() const
{
    m_query->checkActive();
    const Query::Row *row = m_query->currentRowOrNull();
    return row ? row->old.value(m_index) : QVariant();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::Float:
        return fmt::floatToStr(v.toDouble());
    case FieldClass::DateTime:
        return fmt::dateTimeToStr(v.toDateTime());
    default:
        return v.toString();
    }
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (m_class) {
    case FieldClass::Float:
        return v.toDouble();
    case FieldClass::DateTime:
        return fmt::toDayCount(v.toDateTime());
    default:
        return fmt::strToFloat(v.toString());
    }
}

qint64 Field::asInteger() const
{
    return std::llround(asFloat());
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::DateTime:
        return v.toDateTime();
    case FieldClass::Float:
        return fmt::fromDayCount(v.toDouble());
    default:
        return fmt::strToDateTime(v.toString());
    }
}

QString Field::displayText(const QVariant &v) const
{
    if (!v.isValid())
        return {};
    switch (m_class) {
    case FieldClass::Float:
        return m_displayFormat.isEmpty() ? fmt::floatToStr(v.toDouble())
                                         : fmt::formatFloat(m_displayFormat, v.toDouble());
    case FieldClass::DateTime:
        return m_displayFormat.isEmpty() ? fmt::dateTimeToStr(v.toDateTime())
                                         : fmt::formatDateTime(m_displayFormat, v.toDateTime());
    default:
        return v.toString();
    }
}

void Field::setValue(const QVariant &value)
{
    Query &q = *m_query;
    q.checkActive();
    if (q.m_state != Query::State::Edit && q.m_state != Query::State::Insert)
        throw DbError(kNotEditing);
    if (m_readOnly)
        throw DbError(QStringLiteral("O campo '%1' não pode ser modificado").arg(m_name));
    const QVariant converted = convert(value, m_class, m_size);
    q.currentRowData().current[m_index] = converted;
    q.m_fieldModified[m_index] = true;
    q.m_modified = true;
    emit q.rowChanged(q.m_current);
}

bool Field::isModified() const
{
    return m_index < int(m_query->m_fieldModified.size()) && m_query->m_fieldModified[m_index];
}

// --- Param ------------------------------------------------------------------------------------

void Param::setDouble(double value)
{
    m_kind = Kind::Float;
    m_value = value;
}

void Param::setText(const QString &value)
{
    if (value.isEmpty()) {
        setNull();
        return;
    }
    m_kind = Kind::Text;
    m_value = value;
}

void Param::setDateTime(const QDateTime &value)
{
    if (!value.isValid()) {
        setNull();
        return;
    }
    m_kind = Kind::DateTime;
    m_value = value;
}

void Param::setDate(const QDate &value)
{
    setDateTime(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void Param::setNull()
{
    m_kind = Kind::Null;
    m_value = QVariant();
}

void Param::setValue(const QVariant &value)
{
    if (isNullValue(value)) {
        setNull();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        setDouble(value.toDouble());
        break;
    case QMetaType::QDate:
        setDate(value.toDate());
        break;
    case QMetaType::QDateTime:
        setDateTime(value.toDateTime());
        break;
    default:
        setText(value.toString());
    }
}

void Param::clear()
{
    m_kind = Kind::Unbound;
    m_value = QVariant();
}

// --- Query: statement and running ------------------------------------------------------------

Query::Query(QObject *parent) : QObject(parent) {}

Query::Query(const QString &databaseName, QObject *parent) : QObject(parent), m_databaseName(databaseName) {}

Query::~Query()
{
    if (isOpen())
        closeSilently();
}

void Query::setDatabaseName(const QString &name)
{
    m_databaseName = name;
}

void Query::syncParams()
{
    const QString statement = text();
    const sqltext::Scan scan = sqltext::scan(statement, !sqltext::isPreparable(statement));
    std::vector<std::unique_ptr<Param>> params;
    for (const sqltext::Placeholder &p : scan.placeholders) {
        const auto seen = std::find_if(params.begin(), params.end(),
                                       [&](const auto &q) { return sameName(q->name(), p.name); });
        if (seen != params.end())
            continue;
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

Database &Query::run(bool keepRows, std::vector<Column> *columns, std::vector<Row> *rows)
{
    const QString statement = text();
    if (sqltext::isBlank(statement))
        throw DbError(QStringLiteral("Nenhum comando SQL em '%1'").arg(objectName()));
    Database &database = Database::named(m_databaseName);
    QSqlDatabase connection = database.ensureConnected();

    syncParams();
    for (const auto &p : m_params)
        if (!p->isBound())
            throw DbError(QStringLiteral("Sem valor para o parâmetro '%1'").arg(p->name()));
    auto paramNamed = [&](const QString &name) -> const Param & {
        for (const auto &p : m_params)
            if (sameName(p->name(), name))
                return *p;
        Q_UNREACHABLE();
    };

    const bool preparable = sqltext::isPreparable(statement);
    const sqltext::Scan scan = sqltext::scan(statement, !preparable);
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    bool ok = false;
    if (scan.placeholders.empty()) {
        ok = q.exec(statement);
    } else if (preparable) {
        // ":name" becomes the server's "$n", one number per parameter
        QString prepared = statement;
        for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p) {
            const Param &param = paramNamed(p->name);
            const auto n = std::find_if(m_params.begin(), m_params.end(),
                                        [&](const auto &x) { return x.get() == &param; }) -
                           m_params.begin() + 1;
            QString marker = QStringLiteral("$%1").arg(n);
            if (param.kind() == Param::Kind::DateTime)
                marker += QStringLiteral("::timestamp");
            prepared.replace(p->position, p->length, marker);
        }
        ok = q.prepare(prepared);
        if (ok) {
            for (const auto &p : m_params) {
                switch (p->kind()) {
                case Param::Kind::DateTime:
                    q.addBindValue(serverDateTimeText(p->value().toDateTime()));
                    break;
                case Param::Kind::Null:
                    q.addBindValue(QVariant());
                    break;
                default:
                    q.addBindValue(p->value());
                }
            }
            ok = q.exec();
        }
    } else {
        // blocks and calls cannot be prepared: the values go in as the driver quotes them
        QString inlined = statement;
        for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p) {
            const Param &param = paramNamed(p->name);
            QString literal;
            switch (param.kind()) {
            case Param::Kind::Float: {
                const double d = param.value().toDouble();
                literal = std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("'NaN'");
                if (d < 0)
                    literal = u'(' + literal + u')';
                break;
            }
            case Param::Kind::Text: {
                QSqlField f(QStringLiteral("v"), QMetaType(QMetaType::QString));
                f.setValue(param.value());
                literal = connection.driver()->formatValue(f);
                for (const QString &tag : scan.dollarTags)
                    if (literal.contains(tag))
                        throw DbError(
                            QStringLiteral("O valor do parâmetro '%1' contém %2").arg(param.name(), tag));
                break;
            }
            case Param::Kind::DateTime:
                literal =
                    u'\'' + serverDateTimeText(param.value().toDateTime()) + QStringLiteral("'::timestamp");
                break;
            default:
                literal = QStringLiteral("NULL");
            }
            inlined.replace(p->position, p->length, literal);
        }
        ok = q.exec(inlined);
    }
    if (!ok)
        throw DbError(q.lastError(), statement);
    m_rowsAffected = q.numRowsAffected();
    if (!keepRows)
        return database;
    if (!q.isSelect())
        throw DbError(QStringLiteral("O comando de '%1' não retorna registros").arg(objectName()));

    const QSqlRecord record = q.record();
    PGresult *result = nativeResult(q);
    for (int i = 0; i < record.count(); ++i) {
        Column c{record.fieldName(i), classOfField(record.field(i)), 0};
        if (result) {
            const Oid type = PQftype(result, i);
            c.cls = classOfType(type);
            const int modifier = PQfmod(result, i);
            if ((type == kVarchar || type == kBpchar) && modifier >= 4)
                c.size = modifier - 4;
        }
        columns->push_back(c);
    }
    while (q.next()) {
        Row row;
        row.current.resize(record.count());
        PGresult *data = nativeResult(q);
        const int at = q.isForwardOnly() ? 0 : q.at();
        for (int i = 0; i < record.count(); ++i) {
            if (q.isNull(i))
                continue;
            const Column &c = (*columns)[i];
            if (c.cls == FieldClass::DateTime && data)
                row.current[i] = parseServerDateTime(QString::fromLatin1(PQgetvalue(data, at, i)));
            else
                row.current[i] = Field::convert(q.value(i), c.cls, 0);
        }
        row.old = row.current;
        rows->push_back(std::move(row));
    }
    if (q.lastError().isValid())
        throw DbError(q.lastError(), statement);
    return database;
}

void Query::open()
{
    if (isOpen()) {
        if (text() == m_openedText)
            return;
        close();
    }
    if (m_declaredFields && sqltext::isBlank(text())) {
        createTable();
        return;
    }
    fire(beforeOpen);
    std::vector<Column> columns;
    std::vector<Row> rows;
    Database &database = run(true, &columns, &rows);
    setFieldsFrom(columns);
    m_database = &database;
    database.addDataset(this);
    m_openedText = text();
    becomeOpen(std::move(rows));
    fire(afterOpen);
    fire(afterScroll);
}

void Query::execSql()
{
    run(false, nullptr, nullptr);
}

void Query::close()
{
    if (!isOpen())
        return;
    fire(beforeClose);
    closeSilently();
}

void Query::closeSilently()
{
    m_rows.clear();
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
    m_declaredFields = false;
}

void Query::becomeOpen(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    rebuildVisible();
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
    if (findField(name))
        throw DbError(QStringLiteral("Campo '%1' duplicado").arg(name));
    m_declaredFields = true;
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
    m_rows.clear();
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
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].status != RowStatus::Deleted)
            m_visible.push_back(i);
}

void Query::setCurrent(int row)
{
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
        target = Field::convert(value, f.fieldClass());
    } catch (const fmt::ConvertError &) {
        return false; // a text that is not a number equals no number
    }
    const Qt::CaseSensitivity cs =
        options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < recordCount(); ++r) {
        const QVariant &v = m_rows[m_visible[r]].current[f.index()];
        bool match = false;
        if (!target.isValid() || !v.isValid()) {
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
    return m_rows[m_visible[m_current]];
}

const Query::Row *Query::currentRowOrNull() const
{
    return m_current < 0 ? nullptr : &m_rows[m_visible[m_current]];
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
    if (event)
        event(*this);
}

void Query::edit()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    fire(beforeEdit);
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
    row.current.resize(fieldCount());
    row.old = row.current;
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
        cancel();
        throw;
    }
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    fire(afterInsert);
    fire(afterScroll);
}

void Query::writeRow(int rowIndex, UpdateKind kind) const
{
    if (!m_updateObject)
        throw DbError(QStringLiteral("'%1' não tem objeto de atualização").arg(objectName()));
    const Row &row = m_rows[rowIndex];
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
        m_rows[index].old = m_rows[index].current;
    } else if (m_cachedUpdates) {
        Row &row = m_rows[index];
        if (inserting)
            row.status = RowStatus::Inserted;
        else if (row.status == RowStatus::Unmodified)
            row.status = RowStatus::Modified;
    } else {
        writeRow(index, inserting ? UpdateKind::Insert : UpdateKind::Modify);
        m_rows[index].old = m_rows[index].current;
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
    Row &row = m_rows[index];
    if (m_declaredFields) {
        m_rows.erase(m_rows.begin() + index);
    } else if (m_cachedUpdates) {
        if (m_state == State::Edit)
            row.current = m_beforeEdit;
        if (row.status == RowStatus::Inserted)
            m_rows.erase(m_rows.begin() + index);
        else
            row.status = RowStatus::Deleted;
    } else {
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

void Query::commitUpdates()
{
    if (!isOpen())
        return;
    std::vector<Row> kept;
    for (Row &r : m_rows) {
        if (r.status == RowStatus::Deleted)
            continue;
        r.old = r.current;
        r.status = RowStatus::Unmodified;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    rebuildVisible();
}

void Query::cancelUpdates()
{
    if (!isOpen())
        return;
    cancel();
    std::vector<Row> kept;
    for (Row &r : m_rows) {
        if (r.status == RowStatus::Inserted)
            continue;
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
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return {};
    return m_rows[m_visible[row]].current.value(field);
}

} // namespace pesagem::db
