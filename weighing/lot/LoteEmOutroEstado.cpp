/*
 * Rethrows a database error as LoteEmOutroEstado when its SQLSTATE is the wrong-state refusal,
 * carrying the server's sentence alone.
 */
#include "weighing/lot/LoteEmOutroEstado.h"

#include <QRegularExpression>

namespace pesagem::weighing {

QString fraseDoServidor(const db::DbError &e)
{
    // Falls back to what() when the driver gives no database text.
    QString texto = e.databaseText().isEmpty() ? QString::fromUtf8(e.what()) : e.databaseText();
    texto = texto.section(QLatin1Char('\n'), 0, 0);
    static const QRegularExpression severidade(QStringLiteral("^\\s*[A-ZÂ]+:\\s*"));
    return texto.remove(severidade).trimmed();
}

void relancaSeEmOutroEstado(const db::DbError &e)
{
    if (e.sqlState() == kSqlStateLoteEmOutroEstado)
        throw LoteEmOutroEstado(fraseDoServidor(e).toStdString());
}

} // namespace pesagem::weighing
