#pragma once
/// JanelaDoLote: the weighing window as the lot's child windows (generation, import) see it:
/// the company, lot, dates and parameters chosen in its header, the address rules of its lot,
/// and its refresh. The child windows live below the weighing window and read it only through
/// this, so that their folders never include the window's own.

#include "platform/db/Query.h"

#include <QDateTime>
#include <QString>

class QWidget;

namespace pesagem::weighing {

class JanelaDoLote {
public:
    virtual ~JanelaDoLote() = default;

    /// The window itself: the parent of the child windows.
    virtual QWidget *janela() = 0;
    /// The lot in the lot edit (0: none).
    virtual double loteSelecionado() const = 0;
    /// CODIGO_EMPRESA of the company chosen in the header (0 when the list is empty).
    virtual double empresaSelecionada() const = 0;
    /// The weighing start and end times of the header.
    virtual QDateTime horarioInicio() const = 0;
    virtual QDateTime horarioTermino() const = 0;
    /// The company's parameters (empty when the company has none).
    virtual db::Query &parametros() const = 0;
    /// The chosen lot's row (empty without a lot).
    virtual db::Query &loteAbate() const = 0;
    /// Whether rows may be generated into the lot now.
    virtual bool loteAberto() const = 0;
    /// Shows the per-side destination column only when the company uses it.
    virtual void Verifica_Parametros() = 0;
    /// The storage addresses eligible for the lot, date and company: with pValida false the
    /// list statement, with pValida true the description of pEndereco when it is eligible;
    /// empty otherwise.
    virtual QString validaEndereco(bool pValida, double pEndereco) = 0;
    /// True, after a warning, when the lot has fewer head left to weigh than p_Quantidade.
    virtual bool VerificarLoteEsgotado(double p_IdLoteAbate, double p_Quantidade) = 0;
    /// Rereads rows, totals, lot and layout: what a click of the window's search does.
    virtual void Atualizar() = 0;

protected:
    JanelaDoLote() = default;
    JanelaDoLote(const JanelaDoLote &) = default;
    JanelaDoLote &operator=(const JanelaDoLote &) = default;
};

} // namespace pesagem::weighing
