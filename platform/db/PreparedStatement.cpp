#include "platform/db/PreparedStatement.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/PgStatement.h"
#include "platform/db/SqlText.h"

#include <QSqlError>

#include <libpq-fe.h>

#include <vector>

namespace pesagem::db {

struct PreparedStatement::Private {
    QString databaseName;
    QString statement;
    /// Distinct parameter names in order of first appearance; parameter i is "$i+1".
    QStringList names;
    std::vector<QVariant> values;
    std::vector<bool> bound;
    QByteArray prepared;
    /// The connection it was prepared on, and the preparation there (empty: not prepared yet).
    QSqlDatabase connection;
    pg::KeptPreparation kept;
    pg::Result result;
    QStringList columns;
    std::vector<QVariantList> rows;

    int indexOf(const QString &name) const
    {
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw DbError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
    }

    void set(const QString &name, const QVariant &value)
    {
        const int i = indexOf(name);
        values[i] = value;
        bound[i] = true;
    }

    /// Checks that every value is bound, forgets the last result and prepares the statement on
    /// its first run, or again in a new session.
    void ensurePrepared()
    {
        for (int i = 0; i < names.size(); ++i)
            if (!bound[i])
                throw DbError(QStringLiteral("Sem valor para o parâmetro '%1'").arg(names.at(i)));
        rows.clear();
        columns.clear();
        result.reset();
        if (!connection.isOpen())
            connection = Database::named(databaseName).ensureConnected();
        pg::prepare(kept, connection, prepared, int(names.size()), statement);
    }

    /// The values as the server reads their text (null pointers for null).
    struct Textos {
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
    };
    Textos textos() const
    {
        Textos t{std::vector<QByteArray>(values.size()), std::vector<const char *>(values.size(), nullptr)};
        for (size_t i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (!v.isValid() || v.isNull())
                continue;
            t.texts[i] =
                v.typeId() == QMetaType::Double ? pg::floatText(v.toDouble()) : v.toString().toUtf8();
            t.pointers[i] = t.texts[i].constData();
        }
        return t;
    }

    void run()
    {
        ensurePrepared();
        const Textos t = textos();
        result.reset(PQexecPrepared(kept.conn, kept.name.constData(), int(values.size()), t.pointers.data(),
                                    nullptr, nullptr, 0));
        pg::passNotifications(connection);
        pg::throwIfFailed(kept.conn, result.get(), statement);
    }

    /// Keeps the rows of the result; true when there is at least one.
    bool keepRows()
    {
        PGresult *r = result.get();
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            throw DbError(QStringLiteral("O comando não retorna registros"));
        const int colunas = PQnfields(r);
        for (int i = 0; i < colunas; ++i)
            columns << QString::fromUtf8(PQfname(r, i));
        const int linhas = PQntuples(r);
        rows.reserve(size_t(linhas));
        for (int linha = 0; linha < linhas; ++linha) {
            QVariantList row;
            row.reserve(colunas);
            for (int i = 0; i < colunas; ++i)
                row << (PQgetisnull(r, linha, i) ? QVariant()
                                                 : pg::driverValue(PQftype(r, i), PQgetvalue(r, linha, i),
                                                                   PQgetlength(r, linha, i)));
            rows.push_back(std::move(row));
        }
        result.reset();
        return !rows.empty();
    }
};

PreparedStatement::PreparedStatement(const QString &databaseName, const QStringList &sql)
    : d(std::make_unique<Private>())
{
    d->databaseName = databaseName;
    d->statement = sql.join(u'\n');
    const sqltext::Scan scan = sqltext::scan(d->statement, false);
    for (const sqltext::Placeholder &p : scan.placeholders) {
        bool seen = false;
        for (const QString &n : d->names)
            seen = seen || n.compare(p.name, Qt::CaseInsensitive) == 0;
        if (!seen)
            d->names << p.name;
    }
    d->values.resize(d->names.size());
    d->bound.resize(d->names.size(), false);
    // ":name" becomes the server's "$n", one number per distinct name.
    QString prepared = d->statement;
    for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p)
        prepared.replace(p->position, p->length, QStringLiteral("$%1").arg(d->indexOf(p->name) + 1));
    d->prepared = prepared.toUtf8();
}

PreparedStatement::~PreparedStatement()
{
    // Released on the session it was prepared in; a session that ended took it along.
    pg::release(d->kept);
}

QString PreparedStatement::text() const
{
    return d->statement;
}

void PreparedStatement::setDouble(const QString &name, double value)
{
    d->set(name, value);
}

void PreparedStatement::setText(const QString &name, const QString &value)
{
    d->set(name, value.isEmpty() ? QVariant() : QVariant(value));
}

void PreparedStatement::setDateTime(const QString &name, const QDateTime &value)
{
    // Written as ISO text, which the server reads whatever its date style.
    d->set(name, value.isValid() ? QVariant(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                 : QVariant());
}

void PreparedStatement::setNull(const QString &name)
{
    d->set(name, QVariant());
}

int PreparedStatement::exec()
{
    d->run();
    const int n = QByteArray(PQcmdTuples(d->result.get())).toInt();
    d->result.reset();
    return n;
}

bool PreparedStatement::open()
{
    d->run();
    return d->keepRows();
}

bool PreparedStatement::execThenOpen(PreparedStatement &first, PreparedStatement &then,
                                     const std::function<void()> &afterFirst)
{
    first.d->ensurePrepared();
    then.d->ensurePrepared();
    PGconn *conn = first.d->kept.conn;
    if (conn != then.d->kept.conn || PQpipelineStatus(conn) != PQ_PIPELINE_OFF ||
        !PQenterPipelineMode(conn)) {
        // not on one connection: one after the other
        first.exec();
        if (afterFirst)
            afterFirst();
        return then.open();
    }
    const Private::Textos a = first.d->textos();
    const Private::Textos b = then.d->textos();
    // Each statement is followed by a synchronisation point, so that each is its own transaction
    // outside an open one, and a failure of the first does not skip the second. Only what was
    // sent whole, with its synchronisation point, is read back.
    const int enviados = pg::sendPipeline(conn, {{first.d->kept.name.constData(), nullptr, a.pointers},
                                                 {then.d->kept.name.constData(), nullptr, b.pointers}});
    const QString falhaNoEnvio = enviados < 2 ? QString::fromUtf8(PQerrorMessage(conn)) : QString();
    std::vector<pg::Result> resultados;
    const bool saiu = pg::readPipeline(conn, enviados, resultados);
    resultados.resize(2);
    pg::passNotifications(first.d->connection);
    if (!saiu || enviados < 2) {
        // a broken connection: the first statement's own failure when it has one, else libpq's
        QString texto = falhaNoEnvio.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)) : falhaNoEnvio;
        if (resultados[0] && PQresultStatus(resultados[0].get()) == PGRES_FATAL_ERROR)
            pg::throwIfFailed(conn, resultados[0].get(), first.d->statement);
        throw DbError(QSqlError(QStringLiteral("QPSQL: Unable to create query"), texto.trimmed(),
                                QSqlError::ConnectionError),
                      enviados < 1 ? first.d->statement : then.d->statement);
    }
    pg::throwIfFailed(conn, resultados[0].get(), first.d->statement);
    if (afterFirst)
        afterFirst();
    pg::throwIfFailed(conn, resultados[1].get(), then.d->statement);
    then.d->result = std::move(resultados[1]);
    return then.d->keepRows();
}

int PreparedStatement::rowCount() const
{
    return int(d->rows.size());
}

QVariant PreparedStatement::value(int row, const QString &column) const
{
    if (row < 0 || row >= rowCount())
        throw DbError(QStringLiteral("Registro %1 não encontrado").arg(row));
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return d->rows[row].at(i);
    throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(column));
}

} // namespace pesagem::db
