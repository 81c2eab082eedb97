#pragma once
/// The capture rule: whether the scale's reading at the moment of the capture key may go into a
/// weight cell, and if not, why, in the operator's words. No window, no I/O and no database.
///
///     Captura c = avaliarCaptura(ligacao.instantaneo(), ligacao.config());
///     if (!c.leitura) mostra(c.mensagem);   // nothing is written
///     else { escreve(c.leitura->peso); ligacao.registrarCaptura(*c.leitura); }

#include "weighing/scale/LigacaoBalanca.h"

namespace pesagem::balanca {

/// Why a capture is refused (Nenhuma: taken).
enum class Recusa {
    Nenhuma,
    Desligada,      ///< the link is down (with the system's reason when known)
    SemLeitura,     ///< the open link has not sent a reading yet
    Antiga,         ///< the latest reading is older than 2 s
    NaoZerada,      ///< the indicator has not taken its zero since it was switched on
    Sobrecarga,     ///< the indicator reports an overload
    Subcarga,       ///< the indicator reports a reading below its zero range
    Unidade,        ///< the reading is in another unit than the station's
    Liquido,        ///< a net reading at a station that captures gross weights only
    Movimento,      ///< moving, or not yet settled
    ForaDaFaixa,    ///< at or below zero, below the minimum weight or above the capacity
    NaoVoltouAZero, ///< RegraRetorno::Zero: the hook has not been emptied since the last capture
    PoucaDiferenca, ///< RegraRetorno::Diferenca: no new carcass since the last capture
    JaCapturada,    ///< RegraRetorno::Desligada: this very settling was captured already
};

struct Captura {
    /// The reading to write, its `assentamento` the settling taken; empty when refused.
    std::optional<Leitura> leitura;
    Recusa recusa = Recusa::Nenhuma;
    /// The refusal in the operator's words (empty when taken).
    QString mensagem;
    /// The settling captured (Instantaneo::assentamento).
    quint64 assentamento = 0;
};

/// Decides a capture at `agora`, the interlock since the last capture included
/// (Instantaneo::trava, weighed by the station's RegraRetorno).
Captura avaliarCaptura(const Instantaneo &agora, const ConfigBalanca &config);

/// The readings below which the hook counts as emptied: the station's zero band, else its
/// minimum weight; 0 (no band, no minimum): readings at or below zero.
double zonaDeZero(const ConfigBalanca &config);

/// How long a run of equal readings must last to settle: the station's settle time; when it
/// is 0, 500 ms for a REGEX pattern that tells no stability (neither "estavel" nor
/// "movimento"), whose every reading is taken as stable; else none.
int tempoDeAssentamentoMs(const ConfigBalanca &config);

/// A weight as the operator reads it: "120,5 kg" (comma, up to three decimals, the unit).
QString pesoLegivel(double peso, const QString &unidade);

/// A reading's weight as its indicator shows it, with its own decimals, nothing rounded:
/// "120 kg" from a scale of 1 kg divisions, "120,505 kg" from one of 5 g, "120,50 kg" from one
/// that sends two decimals; thousands grouped ("1.131,25 kg"). Without known decimals, the
/// shortest form that keeps every digit.
QString pesoDaLeitura(const Leitura &leitura);
/// The same for any weight in `unidade` with `casas` decimals (-1: the shortest form); the tare
/// of a reading is shown so.
QString pesoComCasas(double peso, int casas, const QString &unidade);

} // namespace pesagem::balanca
