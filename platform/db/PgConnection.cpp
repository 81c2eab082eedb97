#include "platform/db/PgConnection.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace pesagem::db {

PGconn *pgConnection(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // the driver declares the type under its struct name
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace pesagem::db
