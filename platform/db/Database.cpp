/*
 * Implements the named database component. A process-wide registry holds every live component,
 * looked up by name without regard to case. The connection is either borrowed from an open host
 * QSqlDatabase (attach) or opened from the "NAME=VALUE" parameter lines (connectFromParams).
 * Queries enter and leave the dataset list through addDataset and removeDataset. close, detach and
 * the destructor close those queries before the connection is dropped. forgetConnection is the
 * single place that drops it, and it closes and removes only a connection this component created,
 * recognised by a non-empty m_ownConnectionName.
 */
#include "platform/db/Database.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"

#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>

namespace pesagem::db {

namespace {

// A function-local static, so the list exists before the first component registers, whatever the
// order of static initialisation. It holds raw pointers: each constructor adds its own and each
// destructor erases it.
std::vector<Database *> &registry()
{
    static std::vector<Database *> all;
    return all;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Runs a statement whose result is not needed; a refusal throws DbError carrying the statement
// text.
void run(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw DbError(q.lastError(), statement);
}

} // namespace

Database::Database(const QString &name) : m_name(name)
{
    // Names are compared case-insensitively, so "Data_Base" followed by "data_base" throws before
    // the second one registers.
    if (byName(name))
        throw DbError(QStringLiteral("Nome de banco de dados duplicado: '%1'").arg(name));
    registry().push_back(this);
}

Database::~Database()
{
    // at tear-down the queries' owners may be gone already: close without their events
    const std::vector<Query *> open = m_datasets;
    for (Query *q : open)
        q->closeSilently();
    // Runs only after the datasets are closed; an own connection is closed and removed from Qt's
    // list, while a host's one is only let go.
    forgetConnection();
    auto &all = registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Database *Database::byName(const QString &name)
{
    for (Database *db : registry())
        if (sameName(db->m_name, name))
            return db;
    return nullptr;
}

Database &Database::named(const QString &name)
{
    if (Database *db = byName(name))
        return *db;
    throw DbError(QStringLiteral("Banco de dados '%1' não encontrado").arg(name));
}

QString Database::paramValue(const QString &name) const
{
    // The first matching line wins, and only the first '=' splits. With "SERVER NAME=host=/x
    // dbname=y" the value is "host=/x dbname=y". Lines without '=' are skipped.
    for (const QString &line : m_params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && sameName(line.left(eq), name))
            return line.mid(eq + 1);
    }
    return {};
}

bool Database::hasParam(const QString &name) const
{
    return std::any_of(m_params.begin(), m_params.end(), [&](const QString &line) {
        const qsizetype eq = line.indexOf(u'=');
        return eq >= 0 && sameName(line.left(eq), name);
    });
}

void Database::attach(const QString &hostConnectionName)
{
    if (isConnected())
        throw DbError(QStringLiteral("O banco de dados '%1' já está conectado").arg(m_name));
    // Passing false keeps Qt from opening a closed connection here, so a closed host connection is
    // refused below instead.
    QSqlDatabase host = QSqlDatabase::database(hostConnectionName, false);
    if (!host.isValid() || !host.isOpen())
        throw DbError(QStringLiteral("A conexão '%1' não está aberta").arg(hostConnectionName));
    m_connection = host;
    // m_ownConnectionName stays empty, so forgetConnection will never close this host connection.
    m_attached = true;
}

void Database::detach()
{
    // An own connection is left alone here; only close() or the destructor drops it.
    if (!m_attached)
        return;
    closeDatasets();
    forgetConnection();
}

void Database::connectFromParams()
{
    if (isConnected())
        throw DbError(QStringLiteral("O banco de dados '%1' já está conectado").arg(m_name));

    // The counter keeps each Qt connection name unique, even across reconnects:
    // "pesagem.db.Data_Base.1", then ".2".
    static int serial = 0;
    const QString connName = QStringLiteral("pesagem.db.%1.%2").arg(m_name).arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
        const QString server = paramValue(QStringLiteral("SERVER NAME"));
        if (server.contains(u'='))
            db.setConnectOptions(server);
        else
            db.setHostName(server);
        db.setDatabaseName(paramValue(QStringLiteral("DATABASE NAME")));
        db.setUserName(paramValue(QStringLiteral("USER NAME")));
        db.setPassword(paramValue(QStringLiteral("PASSWORD")));
        // The port is set only when PORT parses as an integer; a missing or non-numeric value
        // leaves the driver's default.
        bool portOk = false;
        const int port = paramValue(QStringLiteral("PORT")).toInt(&portOk);
        if (portOk)
            db.setPort(port);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            // The local handle is released before removeDatabase, which expects no handle to the
            // connection to remain in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connName);
            throw DbError(error);
        }
        m_connection = db;
    }
    // Recorded only after the open succeeded; from here on forgetConnection treats the connection
    // as its own.
    m_ownConnectionName = connName;
    // Any failure below, including one from afterConnect, closes the datasets and the connection
    // before rethrowing, so the component is left unconnected.
    try {
        // the stand-in for the server's date settings; QPSQL itself switches the session to UTC
        run(m_connection, QStringLiteral("SET DateStyle TO ISO, DMY"));
        run(m_connection, QStringLiteral("SET TIME ZONE LOCAL"));
        if (afterConnect)
            afterConnect(*this);
    } catch (...) {
        close();
        throw;
    }
}

void Database::close()
{
    closeDatasets();
    forgetConnection();
}

void Database::forgetConnection()
{
    // Ownership is read before m_connection is reset, because the name is the only mark of an own
    // connection.
    const bool own = !m_ownConnectionName.isEmpty();
    if (own)
        m_connection.close();
    // The handle must be dropped before removeDatabase below, for the same reason as in
    // connectFromParams.
    m_connection = QSqlDatabase();
    m_attached = false;
    if (own) {
        QSqlDatabase::removeDatabase(m_ownConnectionName);
        m_ownConnectionName.clear();
    }
}

bool Database::isConnected() const
{
    return m_connection.isValid() && m_connection.isOpen();
}

QSqlDatabase Database::connection() const
{
    if (!isConnected())
        throw DbError(QStringLiteral("O banco de dados '%1' não está conectado").arg(m_name));
    return m_connection;
}

QSqlDatabase Database::ensureConnected()
{
    if (!isConnected()) {
        // Clears a handle that is still valid but closed, such as a dropped own connection or a
        // closed host one, so connectFromParams starts from nothing.
        forgetConnection();
        connectFromParams();
    }
    return m_connection;
}

void Database::closeDatasets()
{
    // closing runs the queries' own events, which may close others: work on a copy
    const std::vector<Query *> open = m_datasets;
    for (Query *q : open)
        if (std::find(m_datasets.begin(), m_datasets.end(), q) != m_datasets.end())
            q->close();
}

void Database::addDataset(Query *query)
{
    // A query added twice is listed once.
    if (std::find(m_datasets.begin(), m_datasets.end(), query) == m_datasets.end())
        m_datasets.push_back(query);
}

void Database::removeDataset(Query *query)
{
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), query), m_datasets.end());
}

void Database::startTransaction()
{
    // Taken first so that a disconnected component throws "não está conectado" before the
    // transaction check.
    QSqlDatabase db = connection();
    if (inTransaction())
        throw DbError(QStringLiteral("Já existe uma transação ativa em '%1'").arg(m_name));
    if (!db.transaction())
        throw DbError(db.lastError());
}

void Database::commit()
{
    QSqlDatabase db = connection();
    if (!inTransaction())
        throw DbError(QStringLiteral("Não há transação ativa em '%1'").arg(m_name));
    if (!db.commit())
        throw DbError(db.lastError());
}

void Database::rollback()
{
    QSqlDatabase db = connection();
    if (!inTransaction())
        return;
    if (!db.rollback())
        throw DbError(db.lastError());
}

bool Database::inTransaction() const
{
    // A null handle or a closed connection counts as no transaction.
    PGconn *conn = pgConnection(m_connection);
    if (!conn || !isConnected())
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    // A failed block (PQTRANS_INERROR) still counts, so rollback ends it and commit reports it;
    // idle, active or unknown status count as none.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

} // namespace pesagem::db
