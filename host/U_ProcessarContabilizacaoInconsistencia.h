#pragma once
/// TF_ProcessarContabilizacaoInconsistencia: the list of accounting inconsistencies that the
/// server's accounting routines recorded, opened by the error dialog when an error carries
/// "CTB_ONLINE", with its printed report "Relação Inconsistências Contabilização".

#include <QDialog>
#include <QString>

namespace pesagem::host {

/// The error dialog's inconsistency branch: records the inconsistencies, shows the list when
/// there is any, and always empties it afterwards.
void MostraInconsistenciasContabeis();

} // namespace pesagem::host
