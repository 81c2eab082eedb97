#pragma once
/// The check of a lot's weighing record without a window, for the host's headless command
/// (`pesagem verify`): the export CarcacaPesagemVerificar runs this after DBSync.

#include <QStringList>

namespace pesagem::host {

/// Checks the weighing record of lot `idLote` (weighing/record/VerificacaoRegistro.h) and
/// writes its report on stdout, a line each. Returns the number of differences found (0: the
/// chain is whole and every stored weight agrees with its record). Throws with the module's
/// message ("Lote 7 não encontrado.", a database error).
int VerificarLote(double idLote);

} // namespace pesagem::host
