#pragma once
/// PainelBalanca: the live reading of the station's scale beside the weighing window's lot
/// header (the weight with the indicator's own decimals, a steady/moving mark, "LÍQUIDO" and
/// the tare for a net reading, the link's state with the system's reason and the count of
/// refused frames in its tooltip), and what a capture takes from it. Shown only while the
/// workstation's scale-station row has a link; it never waits on the link.
///
///     const balanca::Captura c = pnlBalanca->avaliaCaptura();
///     if (!c.leitura) { aviso(c.mensagem); return; }
///     ... the weight written into the cell ...
///     pnlBalanca->capturada(c);        // the interlock closes until the hook is emptied
///     ... the row cancelled (Esc) before it was saved ...
///     pnlBalanca->capturaDesfeita();   // the same carcass may be captured again

#include "weighing/scale/CapturaBalanca.h"

#include <QFrame>

#include <memory>

class QLabel;

namespace pesagem::weighing {

class PainelBalanca : public QFrame {
    Q_OBJECT
public:
    explicit PainelBalanca(QWidget *parent = nullptr);
    ~PainelBalanca() override;

    /// Reads the scale-station row of `codigoEmpresa` for this workstation and opens its link;
    /// without a link the panel hides and closes any link it had.
    void configura(double codigoEmpresa);
    /// Closes the link (the window closes).
    void para();
    /// Whether the station has a scale link: the panel shows and the capture key works.
    bool temLigacao() const;
    /// What a capture would take now, or why it is refused (nothing changes either way).
    balanca::Captura avaliaCaptura() const;
    /// The reading of `captura` was written into a weight cell: the next capture waits for the
    /// station's return rule (LigacaoBalanca::registrarCaptura). A refused one is ignored.
    void capturada(const balanca::Captura &captura);
    /// The latest capture was dropped before its row was saved (the row cancelled): the
    /// interlock is as it was before it (LigacaoBalanca::desfazerCaptura).
    void capturaDesfeita();
    /// The station's link as configured ("tcp:HOST:PORT", "/dev/ttyUSB0"); empty without one.
    QString ligacao() const;

private:
    void mostra();

    QLabel *lblPesoBalanca = nullptr;   ///< the weight, large
    QLabel *lblEstabilidade = nullptr;  ///< "ESTÁVEL" / "EM MOVIMENTO" / "SOBRECARGA" ...
    QLabel *lblEstadoBalanca = nullptr; ///< the link's state; its reason and refusals in the tooltip
    QLabel *lblLiquido = nullptr;       ///< "LÍQUIDO" for a net reading
    QLabel *lblTara = nullptr;          ///< the tare of a net reading, when the frame carries it
    std::unique_ptr<balanca::LigacaoBalanca> m_ligacao;
    /// The station's row as read, to tell a change of it from the same link.
    std::optional<balanca::ConfigBalanca> m_config;
    /// Why the station's link cannot be used (a configuration the link refuses); empty otherwise.
    QString m_erroConfiguracao;
    bool m_temLigacao = false;
};

} // namespace pesagem::weighing
