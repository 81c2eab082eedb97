#pragma once
/// Closing and reopening a lot's weighing without a window: the audit text of each click, the
/// lot's release to invoicing, and the server routines that close and reopen the weighing.
/// The weighing window asks the questions and shows the windows; it calls these for the rest:
///
///     Log_Novra = encerramento::registraAuditoria(SpeedButton3->text(), idLote.asString());
///     if (encerramento::liberadoParaFaturamento(lote)) ...
///     encerramento::encerrarPesagem(lote, empresa);   // throws LoteEmOutroEstado when stale

#include "weighing/lot/LoteEmOutroEstado.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace pesagem::weighing::encerramento {

/// The lot is no longer in the state the window showed: another workstation closed it (a
/// close was asked) or reopened it (a reopening was asked). what() is the server's sentence
/// for the operator.
using weighing::LoteEmOutroEstado;

/// "(" + caption + ") - Lote: " + lot + " - Usuário: " + user + " - Data: " + the date and
/// time as the module writes them ("16/12/2026 07:30:00"; the date alone at midnight).
QString textoAuditoria(const QString &legenda, const QString &lote, const QString &usuario,
                       const QDateTime &data);

/// Builds the audit text of a click of the close button with caption `legenda` on lot `lote`
/// (as text), with the database user and the server's date-time, hands it to the audit log
/// (action "update", form "F_CarcacaPesagem") and returns it.
QString registraAuditoria(const QString &legenda, const QString &lote);

/// Whether the lot has been released to invoicing (DATA_LIBERACAO_FAT set): it cannot be
/// reopened then.
bool liberadoParaFaturamento(double idLoteAbate);

/// Closes the lot's weighing through the server routine, committed at once. Throws
/// LoteEmOutroEstado when the lot is already closed.
void encerrarPesagem(double idLoteAbate, double codigoEmpresa);

/// Reopens the lot's weighing and removes its prices through the server routine, committed at
/// once. Throws LoteEmOutroEstado when the lot is already open.
void liberarPesagem(double idLoteAbate, double codigoEmpresa);

/// The virtual quartering of a lot: after closing, each qualifying row gets its quarter stock
/// (gera_quarteio_pesagem_carcaca); after reopening, it is reversed (estorna_quart_pesagem_carcaca).
/// A row qualifies by the setting GERAR_ESTOQUE_ABATE: 'P', rows of origin 'M'; 'E', rows whose
/// destination A or B generates a quartering; anything else, none. The walk reads the lot's
/// rows from the database when it starts (the rows the weighing window lists, in its order),
/// so rows that another workstation added after the window loaded the lot are walked too.
/// Each row is one committed call, and a row's call may run again (the stock is refreshed,
/// or removed once), so a walk that stopped part-way is completed by walking again.
enum class Quarteio { Gerar, Estornar };

/// The walk stopped part-way at a failure: what() is one sentence for the operator that says
/// how many rows were left without (closing) or still with (reopening) their quarter stock.
class QuarteioIncompleto : public std::runtime_error {
public:
    QuarteioIncompleto(const QString &mensagem, int restantes, int total);
    QString mensagem() const { return QString::fromUtf8(what()); }
    int restantes() const { return m_restantes; }
    int total() const { return m_total; }

private:
    int m_restantes;
    int m_total;
};

/// The rows of the lot whose quartering is still to be done: qualifying rows without stock
/// (Gerar) or with stock (Estornar).
std::vector<double> quarteioPendente(double idLoteAbate, Quarteio tipo);

/// How a walk shows its progress: called before each row and once after the last, with the
/// rows walked and the rows to walk. A walk is never stopped half-way by its caller.
using AndamentoQuarteio = std::function<void(int feitas, int total)>;

/// Walks the lot's qualifying rows: Gerar creates (or refreshes) their stock, Estornar reverses
/// it; with `soPendentes`, only the rows still to do (quarteioPendente). Returns the rows
/// processed; throws QuarteioIncompleto at the first failure, the rows before it staying
/// processed, or LoteEmOutroEstado when another workstation reopened (or closed) the lot.
int processaQuarteio(double idLoteAbate, Quarteio tipo, bool soPendentes = false,
                     const AndamentoQuarteio &andamento = {});

/// What encerraOuLibera did.
enum class Desfecho {
    /// The lot was closed (or reopened) and walked.
    Feito,
    /// The lot was already closed (or open) and its walk had been left part-way: the rows that
    /// remained were walked.
    Completado,
};

/// Closes (Gerar) or reopens (Estornar) the lot through its routine, then walks it. A lot
/// already in that state whose walk was left part-way (another workstation's walk stopped,
/// or it closed the lot without walking it) gets the rest of its walk instead of a refusal.
/// Throws LoteEmOutroEstado when the lot is already in that state with nothing left to walk,
/// QuarteioIncompleto when the walk stops part-way, or the routine's error.
Desfecho encerraOuLibera(double idLoteAbate, double codigoEmpresa, Quarteio tipo,
                         const AndamentoQuarteio &andamento = {});

} // namespace pesagem::weighing::encerramento
