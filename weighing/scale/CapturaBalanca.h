#pragma once
/// The capture rule: whether the scale's reading at the moment of the capture key may go into a
/// weight cell, and if not, why, in the operator's words. No window, no I/O and no database.
///
///     Captura c = avaliarCaptura(ligacao.instantaneo(), ligacao.config(), ultimoCapturado);
///     if (!c.leitura) mostra(c.mensagem);   // nothing is written
///     else { escreve(c.leitura->peso); ultimoCapturado = c.assentamento; }

#include "weighing/scale/LigacaoBalanca.h"

namespace pesagem::balanca {

/// Why a capture is refused (Nenhuma: taken).
enum class Recusa {
    Nenhuma,
    Desligada,   ///< the link is down
    SemLeitura,  ///< the open link has not sent a reading yet
    Antiga,      ///< the latest reading is older than 2 s
    Sobrecarga,  ///< the indicator reports an overload
    Subcarga,    ///< the indicator reports a reading below its zero range
    Unidade,     ///< the reading is in another unit than the station's
    Movimento,   ///< moving, or not yet settled
    ForaDaFaixa, ///< below the minimum weight (or not above zero) or above the capacity
    JaCapturada, ///< this settling was captured already: the next weighing has not settled yet
};

struct Captura {
    /// The reading to write; empty when refused.
    std::optional<Leitura> leitura;
    Recusa recusa = Recusa::Nenhuma;
    /// The refusal in the operator's words (empty when taken).
    QString mensagem;
    /// The settling captured (Instantaneo::assentamento), to hand back as `ultimoCapturado`.
    quint64 assentamento = 0;
};

/// Decides a capture at `agora`. `ultimoCapturado` is the settling of the previous capture
/// (0: none): a settling is captured once, so that a key pressed twice does not write one
/// half-carcass into both weights.
Captura avaliarCaptura(const Instantaneo &agora, const ConfigBalanca &config, quint64 ultimoCapturado);

/// A weight as the operator reads it: "120,5 kg" (comma, up to three decimals, the unit).
QString pesoLegivel(double peso, const QString &unidade);

} // namespace pesagem::balanca
