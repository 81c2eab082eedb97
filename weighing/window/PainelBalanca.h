#pragma once
/// PainelBalanca: the live reading of the station's scale beside the weighing window's lot
/// header (weight, a steady/moving mark, the link's state), and what a capture takes from it.
/// Shown only while the workstation's scale-station row has a link; it never waits on the link.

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
    /// The reading of `captura` was written: its settling is not taken again.
    void capturada(const balanca::Captura &captura);
    /// A capture written into a cell was dropped before its row was saved (the row cancelled):
    /// the scale may take it again.
    void capturaDesfeita();
    /// The station's link as configured ("tcp:HOST:PORT", "/dev/ttyUSB0"); empty without one.
    QString ligacao() const;

private:
    void mostra();

    QLabel *lblPesoBalanca = nullptr;   ///< the weight, large
    QLabel *lblEstabilidade = nullptr;  ///< "Estável" / "Em movimento"
    QLabel *lblEstadoBalanca = nullptr; ///< the link's state
    std::unique_ptr<balanca::LigacaoBalanca> m_ligacao;
    /// Why the station's link cannot be used (a configuration the link refuses); empty otherwise.
    QString m_erroConfiguracao;
    bool m_temLigacao = false;
    quint64 m_ultimoCapturado = 0;
};

} // namespace pesagem::weighing
