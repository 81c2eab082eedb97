#include "platform/db/PgConnection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <libpq-fe.h>

namespace pesagem::db {

namespace {

/// The pointer a driver's handle holds, when it is of the type named `type` (the driver
/// declares it under its typedef, "PGconn*", or its struct name, "pg_conn*").
template <class T> T *handleAs(const QVariant &handle, const char *type, const char *structType)
{
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), type) != 0 && qstrcmp(handle.typeName(), structType) != 0))
        return nullptr;
    return *static_cast<T *const *>(handle.constData());
}

} // namespace

PGconn *pgConnection(const QSqlDriver *driver)
{
    return driver ? handleAs<PGconn>(driver->handle(), "PGconn*", "pg_conn*") : nullptr;
}

PGconn *pgConnection(const QSqlDatabase &db)
{
    return db.isValid() ? pgConnection(db.driver()) : nullptr;
}

PGresult *pgResult(const QSqlQuery &query)
{
    return query.result() ? handleAs<PGresult>(query.result()->handle(), "PGresult*", "pg_result*") : nullptr;
}

} // namespace pesagem::db
