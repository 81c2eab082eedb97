#pragma once
/// The link to the scale indicator: opens the serial port or the TCP connection, reads its
/// frames, tells the settled reading, and reconnects by itself when the link is lost. No window.
///
///     LigacaoBalanca ligacao(config);            // throws ErroConfiguracaoBalanca
///     connect(&ligacao, &LigacaoBalanca::leituraRecebida, ...);
///     ligacao.iniciar();
///     if (auto l = ligacao.leituraAssentada()) ...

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

    /// Without a frame for this long the link is "no data".
    int semDadosMs = 2000;
    /// Reconnection waits: the first, doubled after each failure up to the last.
    int esperaInicialMs = 250;
    int esperaMaximaMs = 5000;

    bool temLigacao() const { return !conexao.trimmed().isEmpty(); }
};

enum class EstadoLigacao { Desligada, Conectada, SemDados, Sobrecarga };

/// The operator's name of a state: "Conectada", "Sem dados", "Desconectada", "Sobrecarga".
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

signals:
    void leituraRecebida(const pesagem::balanca::Leitura &leitura);
    void estadoMudou(pesagem::balanca::EstadoLigacao estado);

private:
    void abrir();
    void aberta();
    void perdida();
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
    qint64 ultimoQuadroMs_ = 0;
    QTimer religar_;
    QTimer vigia_;
};

} // namespace pesagem::balanca
