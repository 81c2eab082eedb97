#pragma once
/// The scale indicator's words: cutting its byte stream into frames, reading each frame into a
/// weight, the rule that tells a settled reading, and what the readings have shown since the
/// last capture. No window, no I/O and no database here.
///
///     Decodificador dec(Formato::Csv);
///     for (const std::optional<Leitura> &q : dec.cortar(bytesDaPorta)) {
///         if (!q) { assentamento.rejeitar(); continue; }   // a refused frame
///         Leitura l = *q; l.recebidaMs = agoraMs;
///         assentamento.registrar(l);
///         intertravamento.registrar(*assentamento.registrada(), assentamento.assentamentos());
///     }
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
    /// OL or LO out of range), gross/net header (GS or "G " gross, NT or "N " net), signed
    /// weight and unit (required).
    Csv,
    /// Fixed frame of 17 bytes: STX, status words A, B and C, displayed weight (6 digits),
    /// tare (6 digits), CR. Word A: decimal point and increment; B: net, negative, out of
    /// range, motion, kg/lb, not zeroed since power-up; C: grams, tonnes, ounces.
    Stx,
    /// The same frame followed by its checksum byte (18 bytes).
    StxSoma,
    /// One line per reading, read by a regular expression with named groups: peso (required),
    /// unidade, estavel or movimento, liquido, tara, sobrecarga, subcarga.
    Padrao,
};

/// The reading is within the scale's range, above it, or below zero beyond what it shows.
enum class Limite { Normal, Sobrecarga, Subcarga };

/// One frame as read.
struct Leitura {
    double peso = 0;      ///< as the indicator shows it, in `unidade`; 0 when out of range
    double tara = 0;      ///< the tare the frame carries, when it carries one (`comTara`)
    QString unidade;      ///< lower case: "kg", "g", "t", "lb"; empty when the frame has none
    bool estavel = false; ///< false while the indicator reports motion
    bool liquido = false; ///< net weight (tare taken off) rather than gross
    bool comTara = false; ///< the frame carries its tare (STX; a pattern with the group "tara")
    /// The indicator has not taken its zero since it was switched on (STX, word B bit 6): its
    /// weight is not to be trusted, and the reading never settles.
    bool semZeroInicial = false;
    Limite limite = Limite::Normal;
    /// Decimals as the indicator shows the weight: the digits after the point of a line, the
    /// decimal point of STX word A; -1 unknown (out of range, or a reading not read from a frame).
    int casas = -1;
    /// The indicator's increment when the frame tells it (STX word A: x1, x2, x5 at the decimal
    /// point, x10 or x100 with dummy zeros), else one unit of the last decimal; 0 unknown.
    double divisao = 0;
    QByteArray bruto;      ///< the frame's own bytes; a line without its line end, an STX frame whole
    qint64 recebidaMs = 0; ///< steady clock of its arrival (set by whoever receives it)
    /// The settling it belongs to (Assentamento::assentamentos()) once settled; 0 while not.
    quint64 assentamento = 0;
};

/// What a capture waits for after the previous one, so that one carcass is not captured into
/// two cells.
enum class RegraRetorno {
    /// The reading falls below the zero band (the hook emptied) and then settles again.
    Zero,
    /// For a rail where the reading may never reach zero between carcasses: motion, then a
    /// settling at least the station's least difference away from the weight last captured.
    Diferenca,
    /// No wait (the station turned the interlock off); still, one settling is captured once.
    Desligada,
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
/// indicator would send (STX: the tare, the power-up bit, and the increment x2 or x5 when
/// `divisao` is 2 or 5 units of the last decimal). Used by the simulator and by the tests.
QByteArray escreverQuadro(Formato formato, const Leitura &leitura, int casas);

/// The frame's bytes as text for the audit log, byte for byte: printable ASCII as it is, a
/// backslash doubled, any other byte as \xNN ("\x02" for STX, "\x0D" for CR).
QString quadroLegivel(QByteArrayView quadro);

/// Cuts a byte stream into frames and reads them. Bytes of a frame cut across two reads are
/// kept for the next; noise and broken frames are dropped and counted. However the stream is
/// cut into reads, it gives the same frames, refusals included, in the same order.
class Decodificador {
public:
    /// Throws ErroConfiguracaoBalanca for Padrao with a bad pattern.
    explicit Decodificador(Formato formato, const QString &padrao = {});

    /// Every whole frame in what has arrived so far, in stream order: its reading, or nothing
    /// for a frame (or a run of noise) refused.
    QList<std::optional<Leitura>> cortar(QByteArrayView bytes);
    /// The readings alone.
    QList<Leitura> alimentar(QByteArrayView bytes);
    /// Frames (or runs of bytes) dropped since construction.
    qint64 rejeitados() const { return rejeitados_; }
    /// Forgets a frame begun (the link was opened again); the count goes on.
    void limpar()
    {
        pendente_.clear();
        descartando_ = false;
        emRuido_ = false;
    }

    /// A line longer than this is noise, not a frame, however it arrives.
    static constexpr qsizetype kLinhaMaxima = 256;

private:
    void cortarLinhas(QList<std::optional<Leitura>> &saida);
    void cortarStx(QList<std::optional<Leitura>> &saida);
    void rejeitar(QList<std::optional<Leitura>> &saida);

    Formato formato_;
    QRegularExpression padrao_;
    QByteArray pendente_;
    qint64 rejeitados_ = 0;
    /// True while the rest of a line dropped as too long is still to come.
    bool descartando_ = false;
    /// STX: bytes dropped since the last frame read were counted already (a run of noise counts
    /// once, however many reads it spans).
    bool emRuido_ = false;
};

/// The settling rule: a reading is settled when the last `necessarias` readings are stable,
/// within range, zeroed since power-up and equal (weight, unit, gross/net), have lasted
/// `tempoMs` from the first of them to the latest, and the latest is not stale. A refused frame
/// among them starts the count again.
class Assentamento {
public:
    explicit Assentamento(int necessarias = 3, int tempoMs = 0)
        : necessarias_(necessarias < 1 ? 1 : necessarias), tempoMs_(tempoMs < 0 ? 0 : tempoMs)
    {
    }

    /// A reading older than this is stale: the scale may show something else by now.
    static constexpr qint64 kValidadeMs = 2000;

    void registrar(const Leitura &leitura);
    /// A frame was refused where the next reading would be: whatever had settled is no more.
    void rejeitar();
    /// Forgets the readings (the count of settlings goes on).
    void limpar();
    /// The settled reading at `agoraMs` (steady clock), if there is one.
    std::optional<Leitura> leituraAssentada(qint64 agoraMs) const;
    /// The latest reading, settled or not, if it is not stale at `agoraMs`.
    std::optional<Leitura> ultima(qint64 agoraMs) const;
    /// The latest reading, however old (its `assentamento` set when settled).
    const std::optional<Leitura> &registrada() const { return ultima_; }
    /// The latest reading is settled (however old).
    bool assentada() const { return assentada_; }
    int iguaisSeguidas() const { return iguais_; }
    int necessarias() const { return necessarias_; }
    int tempoMs() const { return tempoMs_; }
    /// How many times a reading has settled: grows by one each time a run of equal stable
    /// readings settles, so that one settling is told from the next.
    quint64 assentamentos() const { return assentamentos_; }

private:
    int necessarias_;
    int tempoMs_;
    int iguais_ = 0;
    qint64 inicioMs_ = 0; ///< arrival of the first reading of the run of equal ones
    bool assentada_ = false;
    quint64 assentamentos_ = 0;
    std::optional<Leitura> ultima_;
};

/// The interlock between two captures: what the readings have shown since the last capture,
/// which the capture rule (CapturaBalanca.h) weighs against the station's RegraRetorno. It sees
/// every reading, not only the ones at a key press.
class Intertravamento {
public:
    /// What the readings have shown since the last capture.
    struct Estado {
        /// The reading last captured (with its settling); empty while nothing was captured.
        std::optional<Leitura> capturada;
        /// The count of settlings when a reading first showed the hook emptied (below the zero
        /// band) since that capture; empty: not yet.
        std::optional<quint64> esvaziouApos;
        /// The count of settlings when a reading first showed motion since that capture.
        std::optional<quint64> moveuApos;
    };

    /// `zona`: readings below it count as the hook emptied; 0 or less: readings at or below 0.
    explicit Intertravamento(double zona = 0) : zona_(zona) {}

    /// Whether `leitura` shows the hook emptied: below the zero band (or below the scale's zero
    /// range), from an indicator that has taken its zero.
    bool vazia(const Leitura &leitura) const;
    /// Every reading as it arrives, with the count of settlings after it.
    void registrar(const Leitura &leitura, quint64 assentamentos);
    /// `leitura` was captured into a cell (its `assentamento` is the settling taken).
    void capturar(const Leitura &leitura);
    /// The latest capture not undone yet was dropped before it was saved: the interlock goes
    /// back to what it was before it (of the last two captures). False when there is none.
    bool desfazer();
    const Estado &estado() const { return estado_; }
    double zona() const { return zona_; }

    /// How many captures can be undone: the two weights of one row.
    static constexpr qsizetype kDesfazer = 2;

private:
    double zona_;
    Estado estado_;
    QList<Estado> anteriores_;
};

/// The steady clock in milliseconds, as Leitura::recebidaMs holds it.
qint64 relogioMs();

} // namespace pesagem::balanca
