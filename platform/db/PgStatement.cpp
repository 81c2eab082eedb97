#include "platform/db/PgStatement.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"
#include "platform/db/SqlText.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pesagem::db::pg {

namespace {

// Type identifiers of the PostgreSQL catalogue (pg_type.oid) that decide a field's class.
enum : Oid {
    kBool = 16,
    kBytea = 17,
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

const Param &paramNamed(const std::vector<const Param *> &params, const QString &name)
{
    for (const Param *p : params)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return *p;
    throw DbError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

/// The value of a column read from the server's text where the module reads it as the driver
/// and Field::convert together would, in one step: numbers (without the driver's QVariant that
/// convert turns into another), texts (the empty text is null, as convert makes it) and
/// date-times (the raw text keeps the fraction of a second and the zone that the driver's value
/// drops). False for any other type, or a number the plain reading does not take whole (NaN of
/// numeric): the driver reads those.
bool valorDoTexto(const Column &c, const char *texto, int tamanho, QVariant &valor)
{
    switch (c.type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double d = 0;
        const auto [fim, erro] = std::from_chars(texto, texto + tamanho, d);
        if (erro != std::errc() || fim != texto + tamanho)
            return false;
        valor = d;
        return true;
    }
    case kVarchar:
    case kBpchar:
    case kText:
        // The connection's client encoding is UTF-8 (the driver sets it).
        if (tamanho > 0)
            valor = QString::fromUtf8(texto, tamanho);
        return true;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        valor = parseDateTime(QString::fromLatin1(texto, tamanho));
        return true;
    default:
        return false;
    }
}

/// A text as the driver quotes a bound value (with the server's reading of backslashes).
QString textLiteral(const QSqlDatabase &connection, const QVariant &value)
{
    QSqlField f(QStringLiteral("v"), QMetaType(QMetaType::QString));
    f.setValue(value);
    return connection.driver()->formatValue(f);
}

} // namespace

QString floatLiteral(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("'NaN'");
    const QString digits = QString::number(value, 'g', QLocale::FloatingPointShortest);
    return value < 0 ? u'(' + digits + u')' : digits;
}

QString dateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime parseDateTime(const QString &text)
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

Statement::Statement(const QSqlDatabase &connection) : m_connection(connection), m_query(connection)
{
    m_query.setForwardOnly(true);
}

void Statement::exec(const QString &text, const std::vector<const Param *> &params)
{
    m_text = text;
    const bool preparable = sqltext::isPreparable(text);
    const sqltext::Scan scan = sqltext::scan(text, !preparable);
    bool ok = false;
    if (scan.placeholders.empty()) {
        ok = m_query.exec(text);
    } else if (preparable) {
        // ":name" becomes the server's "$n", one number per parameter in the order of `params`
        QString prepared = text;
        for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p) {
            const Param &param = paramNamed(params, p->name);
            const auto n = std::find(params.begin(), params.end(), &param) - params.begin() + 1;
            QString marker = QStringLiteral("$%1").arg(n);
            if (param.kind() == Param::Kind::DateTime)
                marker += QStringLiteral("::timestamp");
            prepared.replace(p->position, p->length, marker);
        }
        ok = m_query.prepare(prepared);
        if (ok) {
            for (const Param *p : params) {
                switch (p->kind()) {
                case Param::Kind::DateTime:
                    m_query.addBindValue(dateTimeText(p->value().toDateTime()));
                    break;
                case Param::Kind::Null:
                    m_query.addBindValue(QVariant());
                    break;
                default:
                    m_query.addBindValue(p->value());
                }
            }
            ok = m_query.exec();
        }
    } else {
        // blocks and calls cannot be prepared: the values go in as the driver quotes them
        QString inlined = text;
        for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p) {
            const Param &param = paramNamed(params, p->name);
            QString literal;
            switch (param.kind()) {
            case Param::Kind::Float:
                literal = floatLiteral(param.value().toDouble());
                break;
            case Param::Kind::Text:
                literal = textLiteral(m_connection, param.value());
                for (const QString &tag : scan.dollarTags)
                    if (literal.contains(tag))
                        throw DbError(
                            QStringLiteral("O valor do parâmetro '%1' contém %2").arg(param.name(), tag));
                break;
            case Param::Kind::DateTime:
                literal = u'\'' + dateTimeText(param.value().toDateTime()) + QStringLiteral("'::timestamp");
                break;
            default:
                literal = QStringLiteral("NULL");
            }
            inlined.replace(p->position, p->length, literal);
        }
        ok = m_query.exec(inlined);
    }
    if (!ok)
        throw DbError(m_query.lastError(), text);
}

int Statement::rowsAffected() const
{
    return m_query.numRowsAffected();
}

bool Statement::returnsRows() const
{
    return m_query.isSelect();
}

std::vector<Column> Statement::columns() const
{
    std::vector<Column> out;
    const QSqlRecord record = m_query.record();
    PGresult *result = pgResult(m_query);
    for (int i = 0; i < record.count(); ++i) {
        Column c{record.fieldName(i), classOfField(record.field(i)), 0};
        if (result) {
            const Oid type = PQftype(result, i);
            c.type = type;
            c.cls = classOfType(type);
            const int modifier = PQfmod(result, i);
            if ((type == kVarchar || type == kBpchar) && modifier >= 4)
                c.size = modifier - 4;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<QVector<QVariant>> Statement::fetchAll(const std::vector<Column> &columns)
{
    std::vector<QVector<QVariant>> rows;
    const int count = int(columns.size());
    while (m_query.next()) {
        QVector<QVariant> values(count);
        PGresult *data = pgResult(m_query);
        const int at = m_query.isForwardOnly() ? 0 : m_query.at();
        for (int i = 0; i < count; ++i) {
            const Column &c = columns[size_t(i)];
            if (data) {
                if (PQgetisnull(data, at, i))
                    continue;
                if (valorDoTexto(c, PQgetvalue(data, at, i), PQgetlength(data, at, i), values[i]))
                    continue;
            } else if (m_query.isNull(i)) {
                continue;
            }
            values[i] = Field::convert(m_query.value(i), c.cls, 0);
        }
        rows.push_back(std::move(values));
    }
    throwIfFailed();
    return rows;
}

void Statement::drain()
{
    if (!m_query.isSelect())
        return;
    while (m_query.next()) {
    }
    throwIfFailed();
}

void Statement::throwIfFailed()
{
    if (m_query.lastError().isValid())
        throw DbError(m_query.lastError(), m_text);
}

} // namespace pesagem::db::pg
