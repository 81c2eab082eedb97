/*
 * Takes a lot's server-session lock inside the TravaLote constructor, turning the lock layer's
 * timeout into LoteEmUso so that callers catch one error, which means nothing was written.
 */
#include "weighing/lot/TravaLote.h"

namespace pesagem::weighing {

LoteEmUso::LoteEmUso() : std::runtime_error(mensagem().toStdString()) {}

QString LoteEmUso::mensagem()
{
    return QStringLiteral("Outra estação está gerando ou importando carcaças para este lote. Nenhuma carcaça "
                          "foi gravada; tente novamente quando ela terminar.");
}

TravaLote::TravaLote(double idLoteAbate, const QString &databaseName, std::chrono::milliseconds espera)
    : m_trava(toma(idLoteAbate, databaseName, espera))
{
}

db::AdvisoryLock TravaLote::toma(double idLoteAbate, const QString &databaseName,
                                 std::chrono::milliseconds espera)
{
    try {
        return db::AdvisoryLock(databaseName, kTravaLote, idLoteAbate, espera);
    } catch (const db::LockTimeout &) {
        // Only a timeout is translated; any other error from the lock reaches the constructor's
        // caller as it was thrown.
        throw LoteEmUso();
    }
}

} // namespace pesagem::weighing
