/*
 * Keeps the dead-animal count of a slaughter lot consistent with its weighing rows. It supplies
 * the SQL that reads one lot record and the SQL that writes it back. `preenche` copies the current
 * weighing row into that record while it is in edit. `primeiraFalha` then reads the company and
 * lot back from the record, runs the conference query once and returns the message of the first
 * rule that fails. The record is the only state these functions share, so the company must be
 * written into it by `preenche` before `primeiraFalha` reads it.
 */
#include "weighing/closing/ConferenciaMortos.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::mortos {

namespace {

using db::kDataBase;

/// For a company and a lot: its two destinations of dead animals, the lot's rows that carry
/// each, and the head the lot received at its pens (live and dead). One row, none when the
/// company has no parameters. Parameters CODIGO_EMPRESA and ID_LOTE_ABATE.
QStringList conferencia()
{
    // Each pen adds its live and dead head with nulls read as 0, so a pen with only one of the two
    // filled still counts; SUM over no pens gives null rather than 0.
    return comNomes(uR"(
SELECT P.TIPIFICACAO_MORTOS, P.TIPIFICACAO_SEQUESTRO,
       MORTOS.QUANTIDADE_MORTOS_SEQUESTRO QTDE_SEQUESTRO, MORTOS.QUANTIDADE_MORTOS_VIAGEM QTDE_VIAGEM,
       (SELECT SUM(COALESCE(LC.QUANTIDADE_MORTO, 0) + COALESCE(LC.QUANTIDADE, 0))
          FROM {tabela::LoteAbateCurral} LC WHERE LC.ID_LOTE_ABATE = :ID_LOTE_ABATE) RECEBIDAS
  FROM {tabela::Parametros} P
  {trecho::MortosDoLote}
 WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA
)");
}
namespace conferido {
// These must equal the column aliases in `conferencia`'s SELECT, because fields are found by these
// names.
const QString TipificacaoMortos = QStringLiteral("TIPIFICACAO_MORTOS");
const QString TipificacaoSequestro = QStringLiteral("TIPIFICACAO_SEQUESTRO");
const QString QtdeSequestro = QStringLiteral("QTDE_SEQUESTRO");
const QString QtdeViagem = QStringLiteral("QTDE_VIAGEM");
const QString Recebidas = QStringLiteral("RECEBIDAS");
} // namespace conferido

} // namespace

QStringList registroLote()
{
    // The `::NUMERIC` zeros give the record numeric columns for the weights, the company and the
    // weighed count, which `preenche` overwrites. Example: viagem null and sequestro 3 read as 0,
    // 3 and a total of 3.
    return comNomes(uR"(
SELECT L.ID_LOTE_ABATE,
       COALESCE(L.QTDE_MORTOS_VIAGEM, 0) QTDE_MORTOS_VIAGEM,
       COALESCE(L.QTDE_MORTOS_SEQUESTRO, 0) QTDE_MORTOS_SEQUESTRO,
       COALESCE(L.QTDE_MORTOS_VIAGEM, 0) + COALESCE(L.QTDE_MORTOS_SEQUESTRO, 0) TOTAL_MORTOS,
       0::NUMERIC PESO_MORTOS_VIAGEM, 0::NUMERIC PESO_MORTOS_SEQUESTRO, 0::NUMERIC PESO_TOTAL_MORTOS,
       0::NUMERIC CODIGO_EMPRESA, 0::NUMERIC QTDE_PESADAS
  FROM {tabela::LoteAbate} L
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList gravaContagens()
{
    // Only these two columns are written. The total, weights, company and QTDE_PESADAS shown in
    // the window stay in the record and never reach the table. The row is found by the key it was
    // read with.
    return comNomes(uR"(
UPDATE {tabela::LoteAbate}
   SET QTDE_MORTOS_VIAGEM = :QTDE_MORTOS_VIAGEM, QTDE_MORTOS_SEQUESTRO = :QTDE_MORTOS_SEQUESTRO
 WHERE ID_LOTE_ABATE = :OLD_ID_LOTE_ABATE
)");
}

void preenche(db::Query &registro, const db::Query &linhas, double codigoEmpresa)
{
    namespace lido = consultas::campo;
    // `de` copies the raw value, null included, into the record; `numero` reads a number for the
    // sums. Example: 2 dead at the pens and 1 in sequestration give a TOTAL_MORTOS of 3.
    auto de = [&linhas](const QString &coluna) { return linhas.fieldByName(coluna).value(); };
    auto numero = [&linhas](const QString &coluna) { return linhas.fieldByName(coluna).asFloat(); };
    auto poe = [&registro](const QString &coluna, const QVariant &valor) {
        registro.fieldByName(coluna).setValue(valor);
    };
    // `setValue` needs `registro` already in edit, which `Confirma` does before calling this.
    poe(campo::QtdeMortosViagem, de(lido::QuantidadeMorto));
    poe(campo::QtdeMortosSequestro, de(lido::QuantidadeMortosSequestro));
    poe(campo::TotalMortos, numero(lido::QuantidadeMorto) + numero(lido::QuantidadeMortosSequestro));
    poe(campo::PesoMortosViagem, de(lido::PesoMortosViagem));
    poe(campo::PesoMortosSequestro, de(lido::PesoMortosSequestro));
    poe(campo::PesoTotalMortos, numero(lido::PesoMortosViagem) + numero(lido::PesoMortosSequestro));
    // The company is kept in the record because `primeiraFalha` takes its parameters from the
    // record alone.
    poe(campo::CodigoEmpresa, codigoEmpresa);
    poe(campo::QtdePesadas, de(lido::QtdePesadas));
}

QString primeiraFalha(const db::Query &registro)
{
    auto valor = [&registro](const QString &coluna) -> const db::Field & {
        return registro.fieldByName(coluna);
    };
    // A fresh query is opened on each call, so the parameters and counts are read as the database
    // holds them at save time.
    db::TempQuery q(kDataBase);
    q->sql() = conferencia();
    q->paramByName(consultas::param::CodigoEmpresa).setDouble(valor(campo::CodigoEmpresa).asFloat());
    q->paramByName(consultas::param::IdLoteAbate).setDouble(valor(campo::IdLoteAbate).asFloat());
    q->open();
    auto lido = [&q](const QString &coluna) -> const db::Field & { return q->fieldByName(coluna); };

    // A destination of 0 means the company has not set it; both destinations are checked before
    // any count is compared.
    if (lido(conferido::TipificacaoMortos).asFloat() == 0)
        return QStringLiteral("Atenção! Não existe Destino parametrizado para Animais Mortos em Viagem nos "
                              "Parametros de Compra Gado! Verifique!");
    if (lido(conferido::TipificacaoSequestro).asFloat() == 0)
        return QStringLiteral(
            "Atenção! Não existe Destino parametrizado para Animais Mortos em Sequestro nos "
            "Parametros de Compra Gado! Verifique!");
    // Exact comparison of whole counts. Example: 2 typed in the record against 3 rows with that
    // destination returns this message.
    if (valor(campo::QtdeMortosSequestro).asFloat() != lido(conferido::QtdeSequestro).asFloat())
        return QStringLiteral(
            "\"Atenção! A quantidade de animais mortos em sequestro não confere com as pesagens "
            "cadastradas para este Lote! Verifique!");
    if (valor(campo::QtdeMortosViagem).asFloat() != lido(conferido::QtdeViagem).asFloat())
        return QStringLiteral(
            "\"Atenção! A quantidade de animais mortos em Viagem não confere com as pesagens "
            "cadastradas para este Lote! Verifique!");
    // A lot without pens received nothing: it is compared as 0 and named as an empty text.
    if (lido(conferido::Recebidas).asFloat() < valor(campo::QtdePesadas).asFloat())
        return QStringLiteral("\"Operação não permitida! Quantidade de animais Pesadas(") +
               valor(campo::QtdePesadas).asString() + QStringLiteral(") ultrapassou a quantidade Recebida(") +
               lido(conferido::Recebidas).asString() + QStringLiteral(")!");
    // An empty text is the only success signal; callers test `isEmpty`.
    return {};
}

} // namespace pesagem::weighing::mortos
