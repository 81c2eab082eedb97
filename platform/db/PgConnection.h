#pragma once
/// The libpq handle behind an open QPSQL connection, for the few operations Qt's driver does
/// not offer (out-of-line parameters, COPY, the connection's state).

#include <QSqlDatabase>

typedef struct pg_conn PGconn;

namespace pesagem::db {

/// The connection's libpq handle, or nullptr when `db` is not a QPSQL connection.
PGconn *pgConnection(const QSqlDatabase &db);

} // namespace pesagem::db
