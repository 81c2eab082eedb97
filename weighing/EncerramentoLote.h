#pragma once
/// Closing and reopening a lot's weighing without a window: the audit text of each click, the
/// lot's release to invoicing, and the server routines that close and reopen the weighing.
/// The weighing window asks the questions and shows the windows; it calls these for the rest:
///
///     Log_Novra = encerramento::registraAuditoria(SpeedButton3->text(), idLote.asString());
///     if (encerramento::liberadoParaFaturamento(lote)) ...
///     encerramento::encerrarPesagem(lote, empresa);   // throws LoteEmOutroEstado when stale

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace pesagem::weighing::encerramento {

/// The lot is no longer in the state the window showed: another workstation closed it (a
/// close was asked) or reopened it (a reopening was asked). what() is the server's sentence
/// for the operator.
class LoteEmOutroEstado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString mensagem() const { return QString::fromUtf8(what()); }
};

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

} // namespace pesagem::weighing::encerramento
