#pragma once
/// The link to the scale indicator: opens the serial port or the TCP connection, reads its
/// frames, tells the settled reading, keeps the interlock between two captures, and reconnects
/// by itself when the link is lost. No window.
///
///     LigacaoBalanca ligacao(config);            // throws ErroConfiguracaoBalanca
///     connect(&ligacao, &LigacaoBalanca::leituraRecebida, ...);
///     ligacao.iniciar();
///     if (auto l = ligacao.leituraAssentada()) ...
///     ligacao.registrarCaptura(capturada);       // written into a cell: the interlock closes

#include "weighing/scale/LeituraBalanca.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QIODevice;

namespace pesagem::balanca {

/// Where and how the scale is read, as the scale-station row holds it.
struct ConfigBalanca {
    /// "tcp:HOST:PORT" or a serial device path ("/dev/ttyUSB0"). Empty: no scale link.
    QString conexao;
    qint32 baud = 9600;
    int bitsDados = 8;
    QChar paridade = u'N'; ///< N none, E even, O odd
    int bitsParada = 1;
    Formato formato = Formato::Csv;
    QString padrao; ///< for Formato::Padrao
    int leiturasEstaveis = 3;
    /// What a capture takes: readings in this unit (lower case), from the minimum weight up to
    /// the capacity (no bound when empty; without a minimum, above zero).
    QString unidade = QStringLiteral("kg");
    std::optional<double> capacidade;
    std::optional<double> pesoMinimo;

    /// Between two captures (LeituraBalanca.h). Set off only explicitly by the station.
    using RegraRetorno = balanca::RegraRetorno;
    RegraRetorno regraRetorno = RegraRetorno::Zero;
    /// Readings below it count as the hook emptied. Empty: the minimum weight, and without one,
    /// a reading at or below 0 (zonaDeZero, CapturaBalanca.h).
    std::optional<double> zonaZero;
    /// RegraRetorno::Diferenca: how far (in `unidade`) a new settling must be from the weight
    /// last captured. Required then.
    std::optional<double> diferencaMinima;
    /// Net readings may be captured; otherwise gross only.
    bool capturaLiquido = false;
    /// How long the run of equal readings must last, in ms (0: as many readings as asked
    /// settle at once; a REGEX pattern without estavel/movimento takes 500 ms then).
    int tempoAssentamentoMs = 0;

    /// Without a frame for this long the link is "no data".
    int semDadosMs = 2000;
    /// Reconnection waits: the first, doubled after each failure up to the last.
    int esperaInicialMs = 250;
    int esperaMaximaMs = 5000;
    /// A TCP connection not made in this time is given up and tried again after the wait.
    int tempoConexaoMs = 3000;

    bool temLigacao() const { return !conexao.trimmed().isEmpty(); }
    bool operator==(const ConfigBalanca &) const = default;
};

enum class EstadoLigacao {
    Desligada,
    Conectada,
    SemDados,
    Sobrecarga,
    /// Bytes arrive but no frame is read (a wrong baud rate, parity or format).
    Ilegivel,
};

/// The operator's name of a state: "Conectada", "Sem dados", "Desconectada", "Sobrecarga",
/// "Quadros ilegíveis".
QString nomeDoEstado(EstadoLigacao estado);

/// What the link knows at one moment: what a capture is decided on (CapturaBalanca.h).
struct Instantaneo {
    EstadoLigacao estado = EstadoLigacao::Desligada;
    /// The latest reading of the open link, however old (empty while disconnected).
    std::optional<Leitura> ultima;
    /// The latest reading is settled (the last N readings stable, in range and equal).
    bool assentada = false;
    /// Which settling it is (Assentamento::assentamentos()).
    quint64 assentamento = 0;
    qint64 agoraMs = 0; ///< the steady clock of the moment
    /// The interlock: what the readings have shown since the last capture.
    Intertravamento::Estado trava;
    /// The system's reason of the last failure to open the link, or of its loss ("Permission
    /// denied", "Connection refused"); empty once it opens.
    QString motivo;
    /// Frames (or runs of noise) refused since the link was made.
    qint64 rejeitados = 0;
};

class LigacaoBalanca : public QObject {
    Q_OBJECT
public:
    /// Checks the configuration (link, serial settings, pattern); throws ErroConfiguracaoBalanca.
    explicit LigacaoBalanca(const ConfigBalanca &config, QObject *parent = nullptr);
    ~LigacaoBalanca() override;

    /// Opens the link; when it cannot, keeps trying with the back-off.
    void iniciar();
    /// Closes the link and stops trying.
    void parar();

    EstadoLigacao estado() const { return estado_; }
    /// The settled reading now, if there is one (see Assentamento).
    std::optional<Leitura> leituraAssentada() const;
    /// The latest reading now, if it is not stale.
    std::optional<Leitura> ultimaLeitura() const;
    /// What the link knows now.
    Instantaneo instantaneo() const;
    const ConfigBalanca &config() const { return config_; }
    /// The wait before the next reconnection attempt (for the tests and the display).
    int esperaAtualMs() const { return espera_; }
    qint64 quadrosRejeitados() const { return decodificador_.rejeitados(); }
    /// The system's reason of the last failure to open the link (or of its loss).
    QString motivo() const { return motivo_; }

    /// `leitura` (a capture's reading) was written into a weight cell: the next capture waits
    /// for what the station's RegraRetorno asks. The interlock lives here, across link losses,
    /// so that it sees every reading.
    void registrarCaptura(const Leitura &leitura);
    /// The latest capture was dropped before it was saved (the row was cancelled; the carcass
    /// still hangs): the interlock is put back as it was before that capture. False when there
    /// is no capture to undo.
    bool desfazerCaptura();

signals:
    void leituraRecebida(const pesagem::balanca::Leitura &leitura);
    /// A frame (or a run of noise) was refused.
    void quadroRejeitado();
    void estadoMudou(pesagem::balanca::EstadoLigacao estado);

private:
    void abrir();
    void aberta();
    void perdida();
    void falhou(const QString &motivo);
    void descartarDispositivo();
    void ler();
    void verificarDados();
    void mudarEstado(EstadoLigacao estado);

    ConfigBalanca config_;
    QString host_;
    quint16 porta_ = 0;
    bool ativa_ = false;
    bool conectada_ = false;
    int espera_ = 0;
    EstadoLigacao estado_ = EstadoLigacao::Desligada;
    QPointer<QIODevice> dispositivo_;
    Decodificador decodificador_;
    Assentamento assentamento_;
    Intertravamento trava_;
    QString motivo_;
    qint64 ultimaLeituraMs_ = 0;  ///< the last reading
    qint64 ultimoByteMs_ = 0;     ///< the last bytes, read or not
    qint64 ultimaRejeicaoMs_ = 0; ///< the last frame refused
    QTimer religar_;
    QTimer vigia_;
    QTimer tempoConexao_;
};

} // namespace pesagem::balanca
