/*
 * Closes and reopens a lot's weighing through server routines, each committed as its own call.
 * After closing or reopening, the lot's virtual quartering is walked one row at a time, and each
 * row is its own committed routine call. `linhasQualificadas` chooses the rows from the
 * GERAR_ESTOQUE_ABATE setting and marks each row that already holds quarter stock.
 * `quarteioPendente` and `processaQuarteio` both build on that list. `encerraOuLibera` runs the
 * lot routine and then the walk; when the lot is already in the target state, it finishes only the
 * rows still pending. The audit helpers build the text of a close click and write it to the log.
 */
#include "weighing/closing/EncerramentoLote.h"

#include "common/RotinasComuns.h"
#include "platform/db/Abort.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/ModeloPesagem.h"

#include <QSet>

namespace pesagem::weighing::encerramento {

namespace {

using db::kDataBase;
namespace campo = consultas::campo;
namespace param = consultas::param;

/// The arguments of the lot routines (closing, reopening) and of the quartering routines.
namespace argumento {
// These names must match the placeholders written into the argument text passed to `callSql`,
// since `paramByName` looks them up there.
const QString IdLoteAbate = QStringLiteral("p_id_lote_abate");
const QString CodigoEmpresa = QStringLiteral("p_codigo_empresa");
const QString IdCarcacaPesagem = QStringLiteral("p_id_carcaca_pesagem");
} // namespace argumento

/// Runs a lot routine with the lot and the company, as a block that commits.
void chamaRotinaDoLote(const QString &nome, double idLoteAbate, double codigoEmpresa)
{
    db::TempQuery q(kDataBase);
    q->sql() << db::vendor::callSql(db::vendor::routineName(nome),
                                    QStringLiteral(":p_id_lote_abate, :p_codigo_empresa"));
    q->paramByName(argumento::IdLoteAbate).setDouble(idLoteAbate);
    q->paramByName(argumento::CodigoEmpresa).setDouble(codigoEmpresa);
    try {
        db::vendor::execCommitting(*q);
    } catch (const db::DbError &e) {
        // `relancaSeEmOutroEstado` gets the chance to raise its own error for a lot found in
        // another state; if it returns, the original DbError is rethrown unchanged.
        relancaSeEmOutroEstado(e);
        throw;
    }
}

/// Rows of the lot that hold quarter stock: ID_CARCACA_PESAGEM. Parameter ID_LOTE_ABATE.
QStringList linhasComEstoque()
{
    return comNomes(uR"(
SELECT DISTINCT E.ID_CARCACA_PESAGEM
  FROM {tabela::EstoqueQuarteio} E
  JOIN {tabela::CarcacaPesagem} C ON C.ID_CARCACA_PESAGEM = E.ID_CARCACA_PESAGEM
 WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

/// The qualifying rows of the lot, in the weighing window's order, each with whether it holds
/// quarter stock.
std::vector<std::pair<double, bool>> linhasQualificadas(double idLoteAbate)
{
    // Any value other than 'P' or 'E' yields an empty list, so no row is walked and nothing is
    // pending.
    const QString gerar = common::ValorConfiguracao(configuracao::GerarEstoqueAbate).toString();
    std::vector<std::pair<double, bool>> linhas;
    if (gerar != QLatin1String("P") && gerar != QLatin1String("E"))
        return linhas;

    // The stock rows are read in their own scope, so that query is released before the lot's rows
    // are opened.
    QSet<double> comEstoque;
    {
        db::TempQuery q(kDataBase);
        q->sql() = linhasComEstoque();
        q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
        q->open();
        for (; !q->eof(); q->next())
            comEstoque.insert(q->fieldByName(campo::IdCarcacaPesagem).asFloat());
    }
    db::TempQuery q(kDataBase);
    q->sql() = consultas::mainTable();
    q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    q->open();
    // Column indexes are looked up once and then used for every row through `valueAt`.
    const int id = q->fieldByName(campo::IdCarcacaPesagem).index();
    const int origem = q->fieldByName(campo::Origem).index();
    const int virtual_ = q->fieldByName(campo::GeraQuarteioVirtual).index();
    for (int row = 0; row < q->recordCount(); ++row) {
        // Example: with 'P', a row whose origin equals OrigemModulo qualifies; with 'E', a row
        // whose GeraQuarteioVirtual is 1 qualifies. Other rows are skipped.
        const bool qualifica =
            (gerar == QLatin1String("P") && q->valueAt(row, origem).toString() == OrigemModulo) ||
            (gerar == QLatin1String("E") && q->valueAt(row, virtual_).toDouble() == 1);
        if (qualifica) {
            const double chave = q->valueAt(row, id).toDouble();
            // Rows keep the order of `mainTable`, and each carries whether its key appeared in the
            // stock set.
            linhas.emplace_back(chave, comEstoque.contains(chave));
        }
    }
    return linhas;
}

QString mensagemIncompleto(double idLoteAbate, Quarteio tipo, int restantes, int total, const QString &causa)
{
    const QString lote = fmt::floatToStr(idLoteAbate);
    // An empty cause adds nothing; otherwise the cause appears as " (cause)" just before the final
    // period.
    const QString motivo = causa.isEmpty() ? QString() : QStringLiteral(" (") + causa + QStringLiteral(")");
    if (tipo == Quarteio::Gerar)
        return QStringLiteral("O Lote %1 foi encerrado, mas %2 de %3 pesagens ficaram sem o estoque do "
                              "quarteio virtual%4.")
            .arg(lote)
            .arg(restantes)
            .arg(total)
            .arg(motivo);
    return QStringLiteral(
               "O Lote %1 foi liberado, mas %2 de %3 pesagens ainda têm o estoque do quarteio virtual%4.")
        .arg(lote)
        .arg(restantes)
        .arg(total)
        .arg(motivo);
}

} // namespace

QuarteioIncompleto::QuarteioIncompleto(const QString &mensagem, int restantes, int total)
    : std::runtime_error(mensagem.toStdString()), m_restantes(restantes), m_total(total)
{
}

std::vector<double> quarteioPendente(double idLoteAbate, Quarteio tipo)
{
    std::vector<double> pendentes;
    // Gerar wants rows without stock (false == false); Estornar wants rows with stock (true ==
    // true).
    for (const auto &[chave, comEstoque] : linhasQualificadas(idLoteAbate))
        if (comEstoque == (tipo == Quarteio::Estornar))
            pendentes.push_back(chave);
    return pendentes;
}

int processaQuarteio(double idLoteAbate, Quarteio tipo, bool soPendentes, const AndamentoQuarteio &andamento)
{
    std::vector<double> linhas;
    // A full walk takes every qualifying row, stock or not, and calls the routine again for rows
    // already done.
    if (soPendentes) {
        linhas = quarteioPendente(idLoteAbate, tipo);
    } else {
        for (const auto &[chave, comEstoque] : linhasQualificadas(idLoteAbate))
            linhas.push_back(chave);
    }
    const QString rotinaDoTipo = tipo == Quarteio::Gerar ? rotina::GeraQuarteio : rotina::EstornaQuarteio;
    const int total = int(linhas.size());
    for (int i = 0; i < total; ++i) {
        // Progress is reported before each row with the rows already done. Example: 0 of 10 comes
        // first, and 10 of 10 comes after the loop.
        if (andamento)
            andamento(i, total);
        try {
            db::TempQuery q(kDataBase);
            q->sql() << db::vendor::callSql(db::vendor::routineName(rotinaDoTipo),
                                            QStringLiteral(":p_id_carcaca_pesagem, 0"));
            q->paramByName(argumento::IdCarcacaPesagem).setDouble(linhas[std::size_t(i)]);
            db::vendor::execCommitting(*q);
        } catch (const db::Abort &) {
            throw;
        } catch (const db::DbError &e) {
            // Reopened (or closed) by another workstation meanwhile: its walk takes over.
            relancaSeEmOutroEstado(e);
            // The failed row counts as left. Example: a failure at i = 3 of 10 reports 7 of 10,
            // and rows 0 to 2 stay committed.
            throw QuarteioIncompleto(
                mensagemIncompleto(idLoteAbate, tipo, total - i, total, fraseDoServidor(e)), total - i,
                total);
        } catch (const std::exception &e) {
            // Any other failure is wrapped the same way, with its `what()` text as the cause.
            throw QuarteioIncompleto(
                mensagemIncompleto(idLoteAbate, tipo, total - i, total, QString::fromUtf8(e.what())),
                total - i, total);
        }
    }
    if (andamento)
        andamento(total, total);
    return total;
}

Desfecho encerraOuLibera(double idLoteAbate, double codigoEmpresa, Quarteio tipo,
                         const AndamentoQuarteio &andamento)
{
    try {
        if (tipo == Quarteio::Gerar)
            encerrarPesagem(idLoteAbate, codigoEmpresa);
        else
            liberarPesagem(idLoteAbate, codigoEmpresa);
    } catch (const LoteEmOutroEstado &) {
        // Already in the target state: with nothing pending the refusal goes on to the caller;
        // otherwise only the pending rows are walked.
        if (quarteioPendente(idLoteAbate, tipo).empty())
            throw;
        processaQuarteio(idLoteAbate, tipo, true, andamento);
        return Desfecho::Completado;
    }
    // The routine succeeded here, so every qualifying row is walked, not just the pending ones.
    processaQuarteio(idLoteAbate, tipo, false, andamento);
    return Desfecho::Feito;
}

QString textoAuditoria(const QString &legenda, const QString &lote, const QString &usuario,
                       const QDateTime &data)
{
    return QStringLiteral("(") + legenda + QStringLiteral(") - ") + QStringLiteral("Lote: ") + lote +
           QStringLiteral(" - Usuário: ") + usuario + QStringLiteral(" - Data: ") + fmt::dateTimeToStr(data);
}

QString registraAuditoria(const QString &legenda, const QString &lote)
{
    const QString usuario = common::UsuarioAtual();
    const QString texto = textoAuditoria(legenda, lote, usuario, common::DataServidor());
    // The action and form names are fixed; the same text is also returned to the caller.
    common::GravaLogAuditoria(texto, QStringLiteral("update"), QStringLiteral("F_CarcacaPesagem"));
    return texto;
}

bool liberadoParaFaturamento(double idLoteAbate)
{
    const QString liberacao = QStringLiteral("DATA_LIBERACAO_FAT"); // the column read below
    db::TempQuery q(kDataBase);
    q->sql() = comNomes(uR"(
SELECT DATA_LIBERACAO_FAT FROM {tabela::LoteAbate}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
    q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    q->open();
    // A lot that is not found reads as not released, the same as a null date.
    return !q->isEmpty() && !q->fieldByName(liberacao).isNull();
}

void encerrarPesagem(double idLoteAbate, double codigoEmpresa)
{
    chamaRotinaDoLote(rotina::EncerrarPesagem, idLoteAbate, codigoEmpresa);
}

void liberarPesagem(double idLoteAbate, double codigoEmpresa)
{
    chamaRotinaDoLote(rotina::LiberarPesagem, idLoteAbate, codigoEmpresa);
}

} // namespace pesagem::weighing::encerramento
