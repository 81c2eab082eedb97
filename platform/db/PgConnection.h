#pragma once
/// The libpq objects behind Qt's QPSQL driver, for the few operations the driver does not offer:
/// out-of-line parameters, COPY, the connection's state and password, the server's notices
/// (through the connection); a column's server type and its raw text (through the result).
/// Every part of this layer that needs one takes it here.
///
///     if (PGconn *conn = db::pgConnection(connection)) PQtransactionStatus(conn) ...
///     if (PGresult *result = db::pgResult(query)) PQftype(result, column) ...

#include <QSqlDatabase>

class QSqlDriver;
class QSqlQuery;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace pesagem::db {

/// The connection's libpq handle, or nullptr when `db` is not a QPSQL connection.
PGconn *pgConnection(const QSqlDatabase &db);
/// The same, asked of the connection's driver (nullptr for none).
PGconn *pgConnection(const QSqlDriver *driver);

/// The libpq result behind the query's current result, or nullptr when it has none (not run,
/// not a QPSQL query).
PGresult *pgResult(const QSqlQuery &query);

} // namespace pesagem::db
