#pragma once
/// A named database component: the one connection through which the module's statements run.
///
/// The data module creates `Database1` under the name "Data_Base"; every query and temporary
/// statement finds it by that name, matched without regard to case:
///
///     Database db(QStringLiteral("Data_Base"));        // registered while it lives
///     db.attach(hostConnectionName);                     // DBSync: share the host's connection
///     Query q(QStringLiteral("data_base"));              // found by name at open
///     db.closeDatasets(); db.detach();                   // the host's connection stays open
///
/// Attached, the component uses the host's very QSqlDatabase (same server session, same open
/// transaction) and never closes it. Before DBSync it can also connect by itself from its
/// parameter lines (connectFromParams, also run on the first use of a query while it has no
/// connection), after which `afterConnect` runs; a failure there closes the connection again.
///
/// Parameter lines are "NAME=VALUE". connectFromParams reads:
///   SERVER NAME    host name or socket folder; a text holding '=' is taken as libpq
///                  connection options ("host=/run/pesagem dbname=novra")
///   DATABASE NAME  database; USER NAME, PASSWORD the account; PORT the port number.
///
/// Transactions are those of the server session: inTransaction() asks the connection itself, so
/// a transaction opened by the host on the shared connection counts too. Failures throw DbError.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace pesagem::db {

class Query;

class Database {
public:
    /// Registers the component under `name`; throws DbError when that name is taken.
    explicit Database(const QString &name);
    /// Closes its datasets (without their events) and its own connection (never the host's),
    /// and leaves the registry.
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /// The component registered under `name` (case-insensitive), or nullptr.
    static Database *byName(const QString &name);
    /// As byName, but throws DbError "Banco de dados 'x' não encontrado" when there is none.
    static Database &named(const QString &name);

    QString name() const { return m_name; }

    /// The parameter lines "NAME=VALUE", in order; replace or edit them while not connected.
    QStringList &params() { return m_params; }
    const QStringList &params() const { return m_params; }
    /// The value of the first line whose name equals `name` (case-insensitive); empty when none.
    QString paramValue(const QString &name) const;
    bool hasParam(const QString &name) const;

    /// Adopts the host's open connection named `hostConnectionName`. Throws DbError when the
    /// component is already connected or that connection is not open.
    void attach(const QString &hostConnectionName);
    /// Closes the datasets and lets go of the host's connection without closing it.
    void detach();
    /// Opens a connection of its own from the parameter lines (DateStyle ISO, DMY and the
    /// server's own time zone), then runs `afterConnect`. Throws DbError when already connected
    /// or when the server refuses; an exception of `afterConnect` closes the connection and
    /// propagates.
    void connectFromParams();
    /// Runs after connectFromParams has opened the connection (not after attach).
    std::function<void(Database &)> afterConnect;
    /// Closes the datasets, then the connection: its own is closed, the host's is let go.
    void close();

    bool isConnected() const;
    /// True while the component uses the host's connection.
    bool isAttached() const { return m_attached; }
    /// The connection in use; throws DbError when not connected.
    QSqlDatabase connection() const;
    /// The connection in use, connecting from the parameters first when there is none
    /// (what a query does when it opens).
    QSqlDatabase ensureConnected();

    /// Closes every open query on this component.
    void closeDatasets();
    /// The queries open on this component.
    const std::vector<Query *> &datasets() const { return m_datasets; }

    /// BEGIN; throws DbError when a transaction is already active.
    void startTransaction();
    /// COMMIT; throws DbError when no transaction is active or the server refuses (a failed
    /// transaction is rolled back by the server and reported as a failure).
    void commit();
    /// ROLLBACK; does nothing when no transaction is active.
    void rollback();
    /// Whether the server session is inside a transaction block (failed ones included).
    bool inTransaction() const;

private:
    friend class Query;
    void addDataset(Query *query);
    void removeDataset(Query *query);
    void forgetConnection();

    QString m_name;
    QStringList m_params;
    QSqlDatabase m_connection;
    QString m_ownConnectionName; ///< set while a connection of its own is open
    bool m_attached = false;
    std::vector<Query *> m_datasets;
};

} // namespace pesagem::db
