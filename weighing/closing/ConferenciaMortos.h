#pragma once
/// The dead-animal count of a lot without a window: the lot record that the count window edits,
/// how it is filled from the weighing rows, and the checks that a save must pass.
///
///     registro.sql() = mortos::registroLote();              // one row of the lot
///     registro.paramByName(consultas::param::IdLoteAbate).setDouble(lote);
///     registro.open();
///     registro.edit();
///     mortos::preenche(registro, linhas, empresa);           // from the weighing rows
///     const QString falha = mortos::primeiraFalha(registro);  // "" when every check passes

#include <QString>
#include <QStringList>

namespace pesagem::db {
class Query;
}

namespace pesagem::weighing::mortos {

/// The columns of the lot's record (matched without case).
namespace campo {
inline const QString IdLoteAbate = QStringLiteral("ID_LOTE_ABATE");
inline const QString QtdeMortosViagem = QStringLiteral("QTDE_MORTOS_VIAGEM");
inline const QString QtdeMortosSequestro = QStringLiteral("QTDE_MORTOS_SEQUESTRO");
inline const QString TotalMortos = QStringLiteral("TOTAL_MORTOS");
inline const QString PesoMortosViagem = QStringLiteral("PESO_MORTOS_VIAGEM");
inline const QString PesoMortosSequestro = QStringLiteral("PESO_MORTOS_SEQUESTRO");
inline const QString PesoTotalMortos = QStringLiteral("PESO_TOTAL_MORTOS");
inline const QString CodigoEmpresa = QStringLiteral("CODIGO_EMPRESA");
inline const QString QtdePesadas = QStringLiteral("QTDE_PESADAS");
} // namespace campo

/// The lot's record: ID_LOTE_ABATE, QTDE_MORTOS_VIAGEM and QTDE_MORTOS_SEQUESTRO (null read as
/// 0), TOTAL_MORTOS (their sum), and the placeholders (0) that the caller fills:
/// PESO_MORTOS_VIAGEM, PESO_MORTOS_SEQUESTRO, PESO_TOTAL_MORTOS, CODIGO_EMPRESA, QTDE_PESADAS.
/// Parameter ID_LOTE_ABATE.
QStringList registroLote();

/// The update of the record: only the two counts of the lot, by its old key.
QStringList gravaContagens();

/// Fills the record (in edit) from the current row of the weighing rows `linhas`: the dead at
/// the pens as dead in transport, the rows with the sequestration destination as dead in
/// sequestration, their weights, the sums, the company and the number of weighing rows.
void preenche(db::Query &registro, const db::Query &linhas, double codigoEmpresa);

/// Runs the checks of a save, in order, for the record's company and lot, and returns the
/// message of the first that fails, or an empty text when all pass:
///   1. the company has a destination for animals dead in transport;
///   2. and one for animals dead in sequestration;
///   3. the sequestration count equals the lot's rows with that destination;
///   4. the transport count equals the lot's rows with the transport-death destination;
///   5. the lot received (live and dead at the pens) at least as many as were weighed.
QString primeiraFalha(const db::Query &registro);

} // namespace pesagem::weighing::mortos
