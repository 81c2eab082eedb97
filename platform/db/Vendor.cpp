#include "platform/db/Vendor.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace pesagem::db::vendor {

QString nextValueSql(const QString &sequence, const QString &alias)
{
    QString name = sequence;
    name.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("SELECT nextval('%1') %2").arg(name, alias);
}

QString nextValuesSql(const QString &sequence, const QString &countParam, const QString &alias)
{
    return nextValueSql(sequence, alias) +
           QStringLiteral(" FROM generate_series(1, CAST(:%1 AS INTEGER))").arg(countParam);
}

QString serverDateTime()
{
    // the statement's own clock (not the start of the transaction), cut to the whole second
    // (rounding could give the next day at 23:59:59.6)
    return QStringLiteral("date_trunc('second', clock_timestamp()::timestamp)");
}

QString currentUser()
{
    return QStringLiteral("upper(session_user)");
}

QString routineName(const QString &oracleName)
{
    const QStringList parts = oracleName.split(u'.');
    if (parts.size() != 3)
        return oracleName;
    return parts.at(0) + u'.' + parts.at(1) + u'_' + parts.at(2);
}

QString callSql(const QString &routine, const QString &arguments)
{
    return QStringLiteral("CALL %1(%2)").arg(routine, arguments);
}

QStringList anonymousBlock(const QStringList &body)
{
    QStringList lines{QStringLiteral("DO $bloco$"), QStringLiteral("BEGIN")};
    lines += body;
    lines << QStringLiteral("END") << QStringLiteral("$bloco$");
    return lines;
}

void execCommitting(Query &query)
{
    Database &db = Database::named(query.databaseName());
    if (!db.inTransaction()) {
        query.execSql();
        return;
    }
    // PostgreSQL fails the whole transaction after one failed statement; a savepoint keeps the
    // failure to the statement itself (and a savepoint that cannot be undone is reported).
    Savepoint ponto(db, QStringLiteral("pesagem_bloco"));
    try {
        query.execSql();
    } catch (...) {
        ponto.undo(std::current_exception());
    }
    ponto.release();
    db.commit();
}

QString serverEncodingSql(const QString &alias)
{
    return QStringLiteral("SELECT CAST(current_setting('server_encoding') AS VARCHAR) %1").arg(alias);
}

bool untranslatableCharacter(const DbError &error)
{
    return error.sqlState() == QLatin1String("22P05");
}

} // namespace pesagem::db::vendor
