#pragma once
/// The lot's weighing report written without a window, for the host's headless command
/// (`pesagem report`): the export CarcacaPesagemRomaneio runs this after DBSync.

#include <QString>

namespace pesagem::host {

/// Writes the weighing report of lot `idLote` into the PDF file `arquivo` and returns its
/// number of pages. `codigoEmpresa` 0 reads the lot's own company's parameters. Throws with
/// the module's message ("Lote 7 não encontrado.", a file that cannot be written, a database
/// error).
int RomaneioImpl(double idLote, double codigoEmpresa, const QString &arquivo);

} // namespace pesagem::host
