#include "platform/db/PgStatement.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"
#include "platform/db/SqlText.h"

#include <QLocale>
#include <QMetaObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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
    kTime = 1083,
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

const Param &paramNamed(const std::vector<const Param *> &params, const QString &name)
{
    for (const Param *p : params)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return *p;
    throw DbError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

/// How a value of a server type is read: numbers, texts and date-times by the module from the
/// server's text in one step, anything else through the driver's value.
enum class Leitura { Numero, Texto, DataHora, PeloDriver };

Leitura leituraDe(Oid type)
{
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return Leitura::Numero;
    case kVarchar:
    case kBpchar:
    case kText:
        return Leitura::Texto;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return Leitura::DataHora;
    default:
        return Leitura::PeloDriver;
    }
}

/// The value of a column read from the server's text where the module reads it in one step:
/// numbers, texts (the empty text is null, as Field::convert makes it) and date-times (the raw
/// text keeps the fraction of a second and the zone). False for any other type, or a number
/// that the plain reading does not take whole (NaN, Infinity): driverValue reads those.
bool valorDoTexto(const Column &c, const char *texto, int tamanho, QVariant &valor)
{
    switch (leituraDe(c.type)) {
    case Leitura::Numero: {
        double d = 0;
        const auto [fim, erro] = std::from_chars(texto, texto + tamanho, d);
        if (erro != std::errc() || fim != texto + tamanho)
            return false;
        valor = d;
        return true;
    }
    case Leitura::Texto:
        // The connection's client encoding is UTF-8 (the driver sets it).
        if (tamanho > 0)
            valor = QString::fromUtf8(texto, tamanho);
        return true;
    case Leitura::DataHora:
        valor = parseDateTime(QString::fromLatin1(texto, tamanho));
        return true;
    case Leitura::PeloDriver:
        break;
    }
    return false;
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

QByteArray floatText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // A whole number in plain digits (the shortest form would write 1000000 as "1e+06", which
    // an integer parameter refuses and a text one keeps).
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QByteArray::number(qint64(value));
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QVariant driverValue(unsigned type, const char *texto, int tamanho)
{
    const QByteArray bruto = QByteArray::fromRawData(texto, tamanho);
    switch (type) {
    case kBool:
        return QVariant(bruto == "t");
    case kBytea: {
        size_t n = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(texto), &n);
        if (!bytes)
            return QVariant(QByteArray());
        QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return out;
    }
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double d = 0;
        const auto [fim, erro] = std::from_chars(texto, texto + tamanho, d);
        if (erro == std::errc() && fim == texto + tamanho)
            return d;
        if (bruto == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (bruto == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (bruto == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return QString::fromUtf8(bruto).toDouble();
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return parseDateTime(QString::fromLatin1(bruto));
    case kTime:
        return QTime::fromString(QString::fromLatin1(bruto), Qt::ISODateWithMs);
    default:
        return QString::fromUtf8(bruto);
    }
}

QSqlError serverError(PGconn *conn, const PGresult *result)
{
    QString mensagem = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (mensagem.isEmpty())
        mensagem = QString::fromUtf8(PQerrorMessage(conn));
    QString codigo;
    if (result) {
        codigo = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        mensagem += QStringLiteral("(%1)").arg(codigo);
    }
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), mensagem, QSqlError::StatementError,
                     codigo);
}

void passNotifications(const QSqlDatabase &connection)
{
    if (QSqlDriver *driver = connection.driver(); driver && !driver->subscribedToNotifications().isEmpty())
        QMetaObject::invokeMethod(driver, "_q_handleNotification", Qt::QueuedConnection);
}

void ClearResult::operator()(PGresult *result) const
{
    PQclear(result);
}

PGconn *openConnection(const QSqlDatabase &connection, const QString &statement)
{
    PGconn *conn = connection.isOpen() ? pgConnection(connection) : nullptr;
    if (!conn)
        throw DbError(QSqlError(QStringLiteral("Driver not loaded"), QString(), QSqlError::ConnectionError),
                      statement);
    return conn;
}

void throwIfFailed(PGconn *conn, const PGresult *result, const QString &statement)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throw DbError(serverError(conn, result), statement);
}

namespace {

/// Whether `kept` is prepared in the session that `connection` has now (its libpq object, and
/// the server process behind it, the same).
bool naMesmaSessao(const KeptPreparation &kept, const QSqlDatabase &connection)
{
    return !kept.name.isEmpty() && connection.isOpen() && pgConnection(connection) == kept.conn &&
           PQbackendPID(kept.conn) == kept.backend;
}

/// Whether `kept` holds `text` prepared in the session that `connection` has now.
bool preparado(const KeptPreparation &kept, const QSqlDatabase &connection, const QByteArray &text)
{
    return naMesmaSessao(kept, connection) && kept.text == text;
}

} // namespace

void prepare(KeptPreparation &kept, const QSqlDatabase &connection, const QByteArray &text, int parameters,
             const QString &statement)
{
    if (preparado(kept, connection, text))
        return;
    release(kept);
    PGconn *conn = openConnection(connection, statement);
    static std::atomic<quint64> counter{0};
    const QByteArray name = QByteArrayLiteral("pesagem_ps_") + QByteArray::number(++counter);
    const Result r(PQprepare(conn, name.constData(), text.constData(), parameters, nullptr));
    passNotifications(connection);
    throwIfFailed(conn, r.get(), statement);
    kept = KeptPreparation{connection.connectionName(), conn, PQbackendPID(conn), name, text};
}

void release(KeptPreparation &kept)
{
    if (!kept.name.isEmpty() && QSqlDatabase::contains(kept.connectionName)) {
        const QSqlDatabase connection = QSqlDatabase::database(kept.connectionName, false);
        if (naMesmaSessao(kept, connection)) {
            PQclear(PQexec(kept.conn, (QByteArrayLiteral("DEALLOCATE ") + kept.name).constData()));
            passNotifications(connection);
        }
    }
    kept = KeptPreparation();
}

int sendPipeline(PGconn *conn, const std::vector<PipelineStatement> &statements)
{
    int sent = 0;
    for (const PipelineStatement &st : statements) {
        const int n = int(st.values.size());
        const int ok =
            st.preparedName
                ? PQsendQueryPrepared(conn, st.preparedName, n, st.values.data(), nullptr, nullptr, 0)
                : PQsendQueryParams(conn, st.text, n, nullptr, st.values.data(), nullptr, nullptr, 0);
        if (!ok || !PQpipelineSync(conn))
            break;
        ++sent;
    }
    return sent;
}

bool readPipeline(PGconn *conn, int sent, std::vector<Result> &results)
{
    results.clear();
    results.resize(size_t(sent));
    int synced = 0;
    int nullsInARow = 0; // a broken connection gives nothing but nulls
    while (synced < sent && nullsInARow < 3) {
        Result r(PQgetResult(conn));
        if (!r) {
            ++nullsInARow;
            continue;
        }
        nullsInARow = 0;
        if (PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) {
            ++synced;
            continue;
        }
        if (!results[size_t(synced)])
            results[size_t(synced)] = std::move(r);
    }
    return PQexitPipelineMode(conn) == 1;
}

Statement::Statement(const QSqlDatabase &connection) : m_connection(connection) {}

void Statement::exec(const QString &text, const std::vector<const Param *> &params, KeptPreparation *kept)
{
    m_text = text;
    m_result.reset();
    m_failure = nullptr;
    run(compose(text, params), kept);
}

Statement::Composed Statement::compose(const QString &text, const std::vector<const Param *> &params) const
{
    const bool preparable = sqltext::isPreparable(text);
    const sqltext::Scan scan = sqltext::scan(text, !preparable);
    if (scan.placeholders.empty()) {
        return {text.toUtf8(), {}, {}};
    } else if (preparable) {
        // ":name" becomes the server's "$n", one number per parameter in the order of `params`;
        // the values travel apart from the text, as the server's own text input of each type
        QString prepared = text;
        for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p) {
            const Param &param = paramNamed(params, p->name);
            const auto n = std::find(params.begin(), params.end(), &param) - params.begin() + 1;
            QString marker = QStringLiteral("$%1").arg(n);
            if (param.kind() == Param::Kind::DateTime)
                marker += QStringLiteral("::timestamp");
            prepared.replace(p->position, p->length, marker);
        }
        std::vector<QByteArray> values;
        std::vector<bool> isNull;
        for (const Param *p : params) {
            switch (p->kind()) {
            case Param::Kind::Float:
                values.push_back(floatText(p->value().toDouble()));
                break;
            case Param::Kind::Text:
                values.push_back(p->value().toString().toUtf8());
                break;
            case Param::Kind::DateTime:
                values.push_back(dateTimeText(p->value().toDateTime()).toLatin1());
                break;
            default:
                values.emplace_back();
            }
            isNull.push_back(p->kind() == Param::Kind::Null || p->value().isNull());
        }
        return {prepared.toUtf8(), values, isNull};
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
        return {inlined.toUtf8(), {}, {}};
    }
}

namespace {

std::vector<const char *> pointersTo(const std::vector<QByteArray> &values, const std::vector<bool> &isNull)
{
    std::vector<const char *> pointers;
    for (size_t i = 0; i < values.size(); ++i)
        pointers.push_back(isNull[i] ? nullptr : values[i].constData());
    return pointers;
}

bool lostPreparation(const PGresult *result)
{
    const char *code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return code && (std::strcmp(code, "26000") == 0 || std::strcmp(code, "0A000") == 0);
}

} // namespace

void Statement::run(const Composed &composed, KeptPreparation *kept)
{
    const QByteArray &text = composed.text;
    const std::vector<QByteArray> &values = composed.values;
    PGconn *conn = openConnection(m_connection, m_text);
    const std::vector<const char *> pointers = pointersTo(values, composed.isNull);
    const bool preparado = kept && !values.empty();
    // A kept preparation that the session lost, or whose result no longer fits after a change
    // of the tables, did not run: it is prepared again and run once more, unless the failure
    // has spoilt an open transaction.
    for (bool outraVez = preparado;; outraVez = false) {
        if (values.empty()) {
            // the simple protocol, as the driver sends a statement without parameters
            m_result.reset(PQexec(conn, text.constData()));
        } else if (preparado) {
            prepare(*kept, m_connection, text, int(values.size()), m_text);
            m_result.reset(PQexecPrepared(conn, kept->name.constData(), int(values.size()), pointers.data(),
                                          nullptr, nullptr, 0));
        } else {
            m_result.reset(PQexecParams(conn, text.constData(), int(values.size()), nullptr, pointers.data(),
                                        nullptr, nullptr, 0));
        }
        // Notifications that came in with the reply were read off the socket with it.
        passNotifications(m_connection);
        if (preparado && lostPreparation(m_result.get())) {
            *kept = KeptPreparation();
            if (outraVez && PQtransactionStatus(conn) == PQTRANS_IDLE)
                continue;
        }
        throwIfFailed(conn, m_result.get(), m_text);
        return;
    }
}

void Statement::execTogether(const std::vector<Run> &runs)
{
    if (runs.empty())
        return;
    // what a step fails with is kept for its statement, for check() to throw
    const auto guardando = [](Statement &st, const auto &passo) {
        try {
            passo();
        } catch (const DbError &) {
            st.m_failure = std::current_exception();
        }
    };
    std::vector<Composed> composed(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        Statement &st = *runs[i].statement;
        st.m_text = runs[i].text;
        st.m_result.reset();
        st.m_failure = nullptr;
        guardando(st, [&] { composed[i] = st.compose(runs[i].text, runs[i].params); });
    }
    const QSqlDatabase connection = runs.front().statement->m_connection;
    PGconn *conn = connection.isOpen() ? pgConnection(connection) : nullptr;
    bool together =
        conn && PQpipelineStatus(conn) == PQ_PIPELINE_OFF &&
        std::all_of(runs.begin(), runs.end(),
                    [&](const Run &r) {
                        return r.statement->m_connection.connectionName() == connection.connectionName();
                    }) &&
        std::all_of(composed.begin(), composed.end(), [](const Composed &c) { return !c.values.empty(); });
    // A kept statement is prepared before the pipeline, on its first run or in a new session.
    // Inside an open transaction a preparation that failed would spoil the statements before it,
    // so there they all run one after the other instead.
    if (together && PQtransactionStatus(conn) != PQTRANS_IDLE)
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].kept && !runs[i].statement->m_failure &&
                !preparado(*runs[i].kept, connection, composed[i].text))
                together = false;
    if (together)
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].kept && !runs[i].statement->m_failure)
                guardando(*runs[i].statement, [&] {
                    prepare(*runs[i].kept, connection, composed[i].text, int(composed[i].values.size()),
                            runs[i].text);
                });
    if (!together || !PQenterPipelineMode(conn)) {
        // one after the other
        for (size_t i = 0; i < runs.size(); ++i)
            if (!runs[i].statement->m_failure)
                guardando(*runs[i].statement, [&] { runs[i].statement->run(composed[i], runs[i].kept); });
        return;
    }
    // Only what was sent whole, with its synchronisation point, is read back.
    std::vector<size_t> sent;
    std::vector<PipelineStatement> envios;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].statement->m_failure)
            continue;
        sent.push_back(i);
        envios.push_back({runs[i].kept ? runs[i].kept->name.constData() : nullptr,
                          composed[i].text.constData(), pointersTo(composed[i].values, composed[i].isNull)});
    }
    sent.resize(size_t(sendPipeline(conn, envios)));
    const QString sendFailure =
        sent.size() < envios.size() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    std::vector<Result> results;
    const bool left = readPipeline(conn, int(sent.size()), results);
    passNotifications(connection);
    std::vector<bool> wasSent(runs.size(), false);
    for (size_t k = 0; k < sent.size() && left; ++k) {
        const size_t i = sent[k];
        Statement &st = *runs[i].statement;
        wasSent[i] = true;
        st.m_result = std::move(results[k]);
        if (runs[i].kept && lostPreparation(st.m_result.get())) {
            // a kept preparation the session lost is prepared again and run alone (after the
            // others, which read nothing it writes), unless the failure has spoilt an open
            // transaction
            *runs[i].kept = KeptPreparation();
            if (PQtransactionStatus(conn) == PQTRANS_IDLE) {
                st.m_result.reset();
                guardando(st, [&] { st.run(composed[i], runs[i].kept); });
                continue;
            }
        }
        guardando(st, [&] { throwIfFailed(conn, st.m_result.get(), st.m_text); });
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Statement &st = *runs[i].statement;
        if (wasSent[i] || st.m_failure)
            continue;
        // not sent, or the connection stayed in the pipeline: it broke on the way
        st.m_failure = std::make_exception_ptr(DbError(
            QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                      sendFailure.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : sendFailure,
                      QSqlError::ConnectionError),
            st.m_text));
    }
}

void Statement::check() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

int Statement::rowsAffected() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toInt() : -1;
}

bool Statement::returnsRows() const
{
    return m_result && PQresultStatus(m_result.get()) == PGRES_TUPLES_OK;
}

std::vector<Column> Statement::columns() const
{
    std::vector<Column> out;
    if (!returnsRows())
        return out;
    PGresult *result = m_result.get();
    const int count = PQnfields(result);
    for (int i = 0; i < count; ++i) {
        const Oid type = PQftype(result, i);
        Column c{QString::fromUtf8(PQfname(result, i)), classOfType(type), 0, type};
        const int modifier = PQfmod(result, i);
        if ((type == kVarchar || type == kBpchar) && modifier >= 4)
            c.size = modifier - 4;
        out.push_back(c);
    }
    return out;
}

ResultRows Statement::takeRows(const std::vector<Column> &columns)
{
    if (!returnsRows())
        return {};
    return ResultRows(std::move(m_result), columns);
}

ResultRows::ResultRows(Result result, std::vector<Column> columns)
    : m_result(std::move(result)), m_columns(std::move(columns)), m_last(m_columns.size()),
      m_count(m_result ? PQntuples(m_result.get()) : 0)
{
    // A column of a type read through the driver's value (a truth value, money, a byte string)
    // is converted once here, so that a value its class refuses fails the open, as it always
    // did, and not the first read of its row.
    PGresult *data = m_result.get();
    const int count = data ? std::min(int(m_columns.size()), PQnfields(data)) : 0;
    for (int i = 0; i < count; ++i) {
        if (leituraDe(m_columns[size_t(i)].type) != Leitura::PeloDriver)
            continue;
        for (int at = 0; at < m_count; ++at)
            if (!PQgetisnull(data, at, i))
                Field::convert(
                    driverValue(m_columns[size_t(i)].type, PQgetvalue(data, at, i), PQgetlength(data, at, i)),
                    m_columns[size_t(i)].cls, 0);
    }
}

QVector<QVariant> ResultRows::row(int at)
{
    ++m_read;
    PGresult *data = m_result.get();
    QVector<QVariant> values(qsizetype(m_columns.size()));
    const int count = std::min(int(m_columns.size()), PQnfields(data));
    for (int i = 0; i < count; ++i) {
        if (PQgetisnull(data, at, i))
            continue;
        const Column &c = m_columns[size_t(i)];
        const char *texto = PQgetvalue(data, at, i);
        const int tamanho = PQgetlength(data, at, i);
        const bool ehTexto = leituraDe(c.type) == Leitura::Texto;
        LastRead &anterior = m_last[size_t(i)];
        if (ehTexto && tamanho == anterior.length &&
            std::memcmp(texto, anterior.text, size_t(tamanho)) == 0) {
            values[i] = anterior.value;
            continue;
        }
        if (!valorDoTexto(c, texto, tamanho, values[i]))
            values[i] = Field::convert(driverValue(c.type, texto, tamanho), c.cls, 0);
        if (ehTexto)
            anterior = {texto, tamanho, values[i]};
    }
    return values;
}

} // namespace pesagem::db::pg
