/*
 * Checks the session, the lot and the file name, in that order and before any database read, then
 * reads the lot's report and writes it as PDF.
 */
#include "host/RomaneioSemJanela.h"

#include "host/Library.h"
#include "weighing/report/RomaneioAbate.h"

#include <stdexcept>

namespace pesagem::host {

int RomaneioImpl(double idLote, double codigoEmpresa, const QString &arquivo)
{
    if (!IsStartedUp())
        throw std::runtime_error("O módulo não recebeu a sessão (DBSync) antes do romaneio.");
    if (idLote <= 0)
        throw std::runtime_error("Atenção! Lote não selecionado!");
    if (arquivo.isEmpty())
        throw std::runtime_error("Informe o arquivo PDF do romaneio.");
    // The page count comes from gravaRomaneioPdf.
    return weighing::gravaRomaneioPdf(weighing::leRomaneio(idLote, codigoEmpresa), arquivo);
}

} // namespace pesagem::host
