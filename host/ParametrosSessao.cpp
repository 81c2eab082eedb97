/*
 * Reads the connection parameters the host left in novra.novra_session, turns each row into a
 * "name=value" line and then deletes those rows, all through one temporary statement on the
 * "data_base" connection.
 */
#include "host/ParametrosSessao.h"

#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"

namespace pesagem::host {

QString ParametrosSessao()
{
    db::TempQuery q(QStringLiteral("data_base"));
    // In LIKE, '*' is an ordinary character: the rows whose name begins with "*BDE*".
    q->sql() << "select * from novra.novra_session where name like '*BDE*%' order by n_value";
    q->open();
    QString text;
    for (q->first(); !q->eof(); q->next()) {
        QString name = q->fieldByName(QStringLiteral("name")).asString();
        // Every occurrence of "*BDE*" is removed, so the row "*BDE*USER" with c_value "x" gives
        // the line "USER=x" followed by CR LF.
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        text += name + QLatin1Char('=') + q->fieldByName(QStringLiteral("c_value")).asString() +
                QStringLiteral("\r\n");
    }
    q->close();
    // The same statement is reused, so the select's text is cleared before the delete is added to
    // it.
    q->sql().clear();
    q->sql() << "delete from novra.novra_session where name like '*BDE*%'";
    q->execSql();
    return text;
}

} // namespace pesagem::host
