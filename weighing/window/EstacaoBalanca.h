#pragma once
/// The scale link of this workstation: its scale-station row (company and workstation, the row
/// that makes the workstation a scale station) read into the link's configuration.
///
///     if (const auto config = estacao::ligacaoDaEstacao(empresaSelecionada()))
///         ligacao = std::make_unique<balanca::LigacaoBalanca>(*config);

#include "weighing/scale/LigacaoBalanca.h"

#include <optional>

namespace pesagem::weighing::estacao {

/// The link of the scale station of company `codigoEmpresa` and workstation `estacao`
/// (NomeTerminal when empty). Nothing when the workstation is no scale station of the company,
/// when its row has no link (balanca_ligacao empty) or when the database predates the link's
/// columns: the weights are typed. Empty columns take their defaults (9600 8N1, CSV, kg, no
/// bound, 3 readings, the return to zero with the minimum weight as the zero band, gross only,
/// no settle time); a database without the newer columns reads them as empty. Throws
/// balanca::ErroConfiguracaoBalanca for a format or a return rule it does not know.
std::optional<balanca::ConfigBalanca> ligacaoDaEstacao(double codigoEmpresa, const QString &estacao = {});

} // namespace pesagem::weighing::estacao
