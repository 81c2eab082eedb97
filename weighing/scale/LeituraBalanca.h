#pragma once
/// The scale indicator's words: cutting its byte stream into frames, reading each frame into a
/// weight, and the rule that tells a settled reading. No window, no I/O and no database here.
///
///     Decodificador dec(Formato::Csv);
///     for (const Leitura &l : dec.alimentar(bytesDaPorta))
///         assentamento.registrar(l, agoraMs);
///     if (auto pronta = assentamento.leituraAssentada(agoraMs)) ...

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pesagem::balanca {

/// How the indicator writes its reading.
enum class Formato {
    /// ASCII line "ST,GS,+0120.50kg" ended by CR LF: stability header (ST stable, US unstable,
    /// OL out of range), gross/net header (GS gross, NT net), signed weight and unit (required).
    Csv,
    /// Fixed frame of 17 bytes: STX, status words A, B and C, displayed weight (6 digits),
    /// tare (6 digits), CR.
    Stx,
    /// The same frame followed by its checksum byte (18 bytes).
    StxSoma,
    /// One line per reading, read by a regular expression with named groups.
    Padrao,
};

/// The reading is within the scale's range, above it, or below zero beyond what it shows.
enum class Limite { Normal, Sobrecarga, Subcarga };

/// One frame as read.
struct Leitura {
    double peso = 0;      ///< as the indicator shows it, in `unidade`; 0 when out of range
    double tara = 0;      ///< the tare the frame carries, when it carries one
    QString unidade;      ///< lower case: "kg", "g", "t", "lb"; empty when the frame has none
    bool estavel = false; ///< false while the indicator reports motion
    bool liquido = false; ///< net weight (tare taken off) rather than gross
    Limite limite = Limite::Normal;
    QByteArray bruto;      ///< the frame's own bytes; a line without its line end, an STX frame whole
    qint64 recebidaMs = 0; ///< steady clock of its arrival (set by whoever receives it)
    int casas = -1;        ///< decimals as the indicator shows them; -1 unknown
    double divisao = 0;    ///< the indicator's increment when the frame tells it; 0 unknown
};

/// A configuration the unit cannot work with; what() is the operator's message (UTF-8).
class ErroConfiguracaoBalanca : public std::runtime_error {
public:
    explicit ErroConfiguracaoBalanca(const QString &mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString mensagem() const { return QString::fromUtf8(what()); }
};

/// The format named as in the scale-station row: "CSV", "STX", "STX-CS" or "REGEX" (any case).
std::optional<Formato> formatoDeNome(const QString &nome);
QString nomeDoFormato(Formato formato);

/// Reads one frame (terminator or not). Returns nothing for a frame that is not a reading of
/// that format. `padrao` is used by Formato::Padrao only.
std::optional<Leitura> analisarCsv(QByteArrayView quadro);
std::optional<Leitura> analisarStx(QByteArrayView quadro, bool comSoma);
std::optional<Leitura> analisarPadrao(QByteArrayView quadro, const QRegularExpression &padrao);

/// Checks a pattern for Formato::Padrao: it compiles and has the group "peso". Throws
/// ErroConfiguracaoBalanca otherwise.
QRegularExpression compilarPadrao(const QString &padrao);

/// Writes one frame of `leitura` in `formato` (not Padrao) with `casas` decimals: what an
/// indicator would send. Used by the simulator and by the tests.
QByteArray escreverQuadro(Formato formato, const Leitura &leitura, int casas);

/// The frame's bytes as text for the audit log, byte for byte: printable ASCII as it is, a
/// backslash doubled, any other byte as \xNN ("\x02" for STX, "\x0D" for CR).
QString quadroLegivel(QByteArrayView quadro);

/// Cuts a byte stream into frames and reads them. Bytes of a frame cut across two reads are
/// kept for the next; noise and broken frames are dropped and counted.
class Decodificador {
public:
    /// Throws ErroConfiguracaoBalanca for Padrao with a bad pattern.
    explicit Decodificador(Formato formato, const QString &padrao = {});

    /// The readings of every whole frame in what has arrived so far.
    QList<Leitura> alimentar(QByteArrayView bytes);
    /// Frames (or runs of bytes) dropped since construction.
    qint64 rejeitados() const { return rejeitados_; }
    void limpar()
    {
        pendente_.clear();
        descartando_ = false;
    }

    /// A line longer than this is noise, not a frame, however it arrives.
    static constexpr qsizetype kLinhaMaxima = 256;

private:
    void cortarLinhas(QList<Leitura> &saida);
    void cortarStx(QList<Leitura> &saida);

    Formato formato_;
    QRegularExpression padrao_;
    QByteArray pendente_;
    qint64 rejeitados_ = 0;
    /// True while the rest of a line dropped as too long is still to come.
    bool descartando_ = false;
};

/// The settling rule: a reading is settled when the last `necessarias` readings are stable,
/// within range and equal (weight, unit, gross/net), and the latest is not stale.
class Assentamento {
public:
    explicit Assentamento(int necessarias = 3) : necessarias_(necessarias < 1 ? 1 : necessarias) {}

    /// A reading older than this is stale: the scale may show something else by now.
    static constexpr qint64 kValidadeMs = 2000;

    void registrar(const Leitura &leitura);
    /// Forgets the readings (the count of settlings goes on).
    void limpar();
    /// The settled reading at `agoraMs` (steady clock), if there is one.
    std::optional<Leitura> leituraAssentada(qint64 agoraMs) const;
    /// The latest reading, settled or not, if it is not stale at `agoraMs`.
    std::optional<Leitura> ultima(qint64 agoraMs) const;
    /// The latest reading, however old.
    const std::optional<Leitura> &registrada() const { return ultima_; }
    int iguaisSeguidas() const { return iguais_; }
    int necessarias() const { return necessarias_; }
    /// How many times a reading has settled: grows by one each time the count of equal stable
    /// readings reaches the number asked for, so that one settling is told from the next.
    quint64 assentamentos() const { return assentamentos_; }

private:
    int necessarias_;
    int iguais_ = 0;
    quint64 assentamentos_ = 0;
    std::optional<Leitura> ultima_;
};

/// The steady clock in milliseconds, as Leitura::recebidaMs holds it.
qint64 relogioMs();

} // namespace pesagem::balanca
