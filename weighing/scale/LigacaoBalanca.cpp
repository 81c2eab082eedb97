/*
 * Keeps one scale indicator link open, over TCP ("tcp:HOST:PORT") or a serial port, and turns its
 * bytes into readings. The constructor checks the station's settings and clamps the timings, and
 * iniciar opens the link. Each loss (a device error, the peer closing, a connection that never
 * answers, a long silence) goes through falhou and perdida, which drop the device and arm a
 * one-shot reopen whose wait doubles up to the maximum. ler feeds each read through the
 * Decodificador, the Assentamento and the Intertravamento in stream order and emits each reading
 * or refusal. verificarDados, run by a watch timer and after each read, turns the time since the
 * last byte, reading or refusal into the link state.
 */
#include "weighing/scale/LigacaoBalanca.h"

#include "weighing/scale/CapturaBalanca.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace pesagem::balanca {

namespace {

/// With no frame for this many "no data" periods the link is dropped and opened again: a TCP
/// peer that vanished without closing is otherwise never noticed.
constexpr int kPeriodosAteReabrir = 5;

bool ehTcp(const QString &conexao)
{
    // Case-insensitive after trimming; any other text is taken as a serial port name.
    return conexao.trimmed().startsWith(u"tcp:", Qt::CaseInsensitive);
}

/// "3 s", "0,5 s".
QString segundos(int ms)
{
    // The milliseconds become seconds before formatting: 500 gives 0.5 with the unit "s".
    return pesoLegivel(ms / 1000.0, QStringLiteral("s"));
}

} // namespace

QString nomeDoEstado(EstadoLigacao estado)
{
    switch (estado) {
    case EstadoLigacao::Conectada:
        return QStringLiteral("Conectada");
    case EstadoLigacao::SemDados:
        return QStringLiteral("Sem dados");
    case EstadoLigacao::Desligada:
        return QStringLiteral("Desconectada");
    case EstadoLigacao::Sobrecarga:
        return QStringLiteral("Sobrecarga");
    case EstadoLigacao::Ilegivel:
        return QStringLiteral("Quadros ilegíveis");
    }
    // Reached only by a value outside the listed ones; it gives an empty name.
    return {};
}

LigacaoBalanca::LigacaoBalanca(const ConfigBalanca &config, QObject *parent)
    : QObject(parent), config_(config), decodificador_(config.formato, config.padrao),
      assentamento_(config.leiturasEstaveis, tempoDeAssentamentoMs(config)), trava_(zonaDeZero(config))
{
    // Every check below throws before any timer is wired or device created, so a bad station row
    // never starts a link.
    const QString conexao = config_.conexao.trimmed();
    if (conexao.isEmpty())
        throw ErroConfiguracaoBalanca(QStringLiteral("A estação não tem ligação com a balança."));
    if (ehTcp(conexao)) {
        const QString resto = conexao.mid(4);
        // The last colon splits host from port, so an IPv6 host keeps its own colons:
        // "tcp:[::1]:4001" gives "[::1]" and 4001.
        const qsizetype doisPontos = resto.lastIndexOf(u':');
        bool ok = false;
        // With no colon, or a colon first (empty host), ok stays false and the row is refused.
        const uint porta = doisPontos > 0 ? resto.mid(doisPontos + 1).toUInt(&ok) : 0;
        host_ = doisPontos > 0 ? resto.left(doisPontos) : QString();
        // "[::1]" as a URL writes it.
        if (host_.startsWith(u'[') && host_.endsWith(u']'))
            host_ = host_.mid(1, host_.size() - 2);
        // toUInt accepts values above 65535, so the range is checked here before the cast to
        // quint16.
        if (!ok || porta == 0 || porta > 65535 || host_.isEmpty())
            throw ErroConfiguracaoBalanca(
                QStringLiteral("A ligação da balança \"%1\" não está no formato tcp:HOST:PORTA.")
                    .arg(conexao));
        porta_ = quint16(porta);
    } else {
        // The serial settings are checked only here; abrir uses them as they are.
        if (config_.baud <= 0)
            throw ErroConfiguracaoBalanca(QStringLiteral("A velocidade da porta da balança é inválida."));
        if (config_.bitsDados < 5 || config_.bitsDados > 8)
            throw ErroConfiguracaoBalanca(QStringLiteral("Os bits de dados da balança devem ser de 5 a 8."));
        if (config_.bitsParada != 1 && config_.bitsParada != 2)
            throw ErroConfiguracaoBalanca(QStringLiteral("Os bits de parada da balança devem ser 1 ou 2."));
        const QChar p = config_.paridade.toUpper();
        if (p != u'N' && p != u'E' && p != u'O')
            throw ErroConfiguracaoBalanca(QStringLiteral("A paridade da balança deve ser N, E ou O."));
    }
    // A missing least difference counts as 0 and is refused, since Diferenca cannot work without
    // it.
    if (config_.regraRetorno == RegraRetorno::Diferenca && !(config_.diferencaMinima.value_or(0) > 0))
        throw ErroConfiguracaoBalanca(QStringLiteral(
            "A regra de retorno DIFERENCA da balança exige uma diferença mínima acima de zero."));
    if (config_.zonaZero && !(*config_.zonaZero > 0))
        throw ErroConfiguracaoBalanca(QStringLiteral("A zona de zero da balança deve ser maior que zero."));
    if (config_.tempoAssentamentoMs < 0)
        throw ErroConfiguracaoBalanca(
            QStringLiteral("O tempo de assentamento da balança não pode ser negativo."));
    // A floor of 10 ms, and the maximum raised to the initial wait: initial 5 and maximum 3 become
    // 10 and 10, so the doubling never goes backwards.
    config_.esperaInicialMs = std::max(10, config_.esperaInicialMs);
    config_.esperaMaximaMs = std::max(config_.esperaInicialMs, config_.esperaMaximaMs);
    config_.semDadosMs = std::max(50, config_.semDadosMs);
    config_.tempoConexaoMs = std::max(50, config_.tempoConexaoMs);
    espera_ = config_.esperaInicialMs;

    religar_.setSingleShot(true);
    connect(&religar_, &QTimer::timeout, this, &LigacaoBalanca::abrir);
    // An eighth of the no-data period, at least 20 ms: 400 ms gives checks every 50 ms, so silence
    // is noticed soon after the limit.
    vigia_.setInterval(std::max(20, config_.semDadosMs / 8));
    connect(&vigia_, &QTimer::timeout, this, &LigacaoBalanca::verificarDados);
    // A host that drops the packets would hold the attempt for the kernel's timeout (minutes).
    tempoConexao_.setSingleShot(true);
    connect(&tempoConexao_, &QTimer::timeout, this,
            [this] { falhou(QStringLiteral("Sem resposta em %1").arg(segundos(config_.tempoConexaoMs))); });
}

LigacaoBalanca::~LigacaoBalanca()
{
    // The device is disconnected first, so nothing it emits while being deleted reaches falhou on
    // an object being destroyed.
    ativa_ = false;
    if (dispositivo_) {
        dispositivo_->disconnect(this);
        delete dispositivo_.data();
    }
}

void LigacaoBalanca::iniciar()
{
    // A second call does not reopen; the first resets the backoff before opening.
    if (ativa_)
        return;
    ativa_ = true;
    espera_ = config_.esperaInicialMs;
    abrir();
}

void LigacaoBalanca::parar()
{
    ativa_ = false;
    religar_.stop();
    vigia_.stop();
    tempoConexao_.stop();
    descartarDispositivo();
    conectada_ = false;
    // The settled reading is forgotten, so nothing from before the stop can be captured.
    assentamento_.limpar();
    mudarEstado(EstadoLigacao::Desligada);
}

void LigacaoBalanca::descartarDispositivo()
{
    if (!dispositivo_)
        return;
    // Possibly inside one of the device's own signals: disconnected now, deleted later.
    QIODevice *d = dispositivo_.data();
    // The pointer is cleared first, so a re-entry from the device's signals (perdida, ler, falhou)
    // sees no device and returns.
    dispositivo_.clear();
    d->disconnect(this);
    d->close();
    d->deleteLater();
}

void LigacaoBalanca::abrir()
{
    if (!ativa_)
        return;
    descartarDispositivo();
    // A frame half-received on the old link must not join bytes of the new one.
    decodificador_.limpar();
    if (ehTcp(config_.conexao)) {
        auto *socket = new QTcpSocket(this);
        dispositivo_ = socket;
        connect(socket, &QTcpSocket::connected, this, &LigacaoBalanca::aberta);
        connect(socket, &QTcpSocket::readyRead, this, &LigacaoBalanca::ler);
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { falhou(QStringLiteral("A balança fechou a conexão")); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { falhou(socket->errorString()); });
        // Started before connecting; aberta stops it, otherwise falhou runs when it fires.
        tempoConexao_.start(config_.tempoConexaoMs);
        socket->connectToHost(host_, porta_, QIODevice::ReadOnly);
        return;
    }
    auto *porta = new QSerialPort(config_.conexao.trimmed(), this);
    dispositivo_ = porta;
    porta->setBaudRate(config_.baud);
    porta->setDataBits(QSerialPort::DataBits(config_.bitsDados));
    const QChar p = config_.paridade.toUpper();
    porta->setParity(p == u'E'   ? QSerialPort::EvenParity
                     : p == u'O' ? QSerialPort::OddParity
                                 : QSerialPort::NoParity);
    porta->setStopBits(config_.bitsParada == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    porta->setFlowControl(QSerialPort::NoFlowControl);
    // Opening is synchronous: failure goes to falhou with dispositivo_ already set, so a retry is
    // armed; success calls aberta directly.
    if (!porta->open(QIODevice::ReadOnly)) {
        // A missing device, one without permission, one that another program holds.
        falhou(porta->errorString());
        return;
    }
    connect(porta, &QSerialPort::readyRead, this, &LigacaoBalanca::ler);
    connect(porta, &QSerialPort::errorOccurred, this, [this, porta](QSerialPort::SerialPortError erro) {
        // Only these errors count as a lost link; any other serial error is ignored.
        if (erro == QSerialPort::ResourceError || erro == QSerialPort::ReadError)
            falhou(porta->errorString());
    });
    aberta();
}

void LigacaoBalanca::aberta()
{
    tempoConexao_.stop();
    conectada_ = true;
    motivo_.clear();
    espera_ = config_.esperaInicialMs;
    // Both clocks start at now so the watch does not report silence at once; ultimaRejeicaoMs_ 0
    // means no refusal yet.
    ultimaLeituraMs_ = ultimoByteMs_ = relogioMs();
    ultimaRejeicaoMs_ = 0;
    assentamento_.limpar();
    vigia_.start();
    mudarEstado(EstadoLigacao::Conectada);
}

void LigacaoBalanca::falhou(const QString &motivo)
{
    if (!dispositivo_)
        return; // the loss was handled already (an error, then "disconnected")
    // Compared before motivo_ is overwritten: a retry refused for a new reason while already
    // Desligada would otherwise go unreported, since mudarEstado emits only on change.
    const bool outroMotivo = motivo != motivo_;
    const bool jaDesligada = estado_ == EstadoLigacao::Desligada;
    motivo_ = motivo;
    perdida();
    // Still down, for another reason (closed by the peer, then refused): told as well.
    if (outroMotivo && jaDesligada)
        emit estadoMudou(estado_);
}

void LigacaoBalanca::perdida()
{
    // Called by the device's signals, several times for one loss at times (error, then
    // disconnected): only the first counts.
    if (!dispositivo_)
        return;
    descartarDispositivo();
    conectada_ = false;
    vigia_.stop();
    tempoConexao_.stop();
    assentamento_.limpar();
    mudarEstado(EstadoLigacao::Desligada);
    if (!ativa_)
        return;
    // The wait is used, then doubled: initial 500 and maximum 4000 give retries after 500, 1000,
    // 2000, 4000, 4000 ms.
    religar_.start(espera_);
    espera_ = std::min(espera_ * 2, config_.esperaMaximaMs);
}

void LigacaoBalanca::ler()
{
    if (!dispositivo_)
        return;
    const QByteArray bytes = dispositivo_->readAll();
    if (bytes.isEmpty())
        return;
    const qint64 agora = relogioMs();
    ultimoByteMs_ = agora;
    // In stream order: a frame refused between two readings counts where it sits.
    for (const std::optional<Leitura> &quadro : decodificador_.cortar(bytes)) {
        if (!quadro) {
            // A refusal between two equal readings restarts the settling count where it sits in
            // the stream.
            assentamento_.rejeitar();
            ultimaRejeicaoMs_ = agora;
            emit quadroRejeitado();
        } else {
            Leitura l = *quadro;
            l.recebidaMs = agora;
            assentamento_.registrar(l);
            // The interlock gets the reading as stored, with its settling number set if it
            // settled, and the count after it.
            trava_.registrar(*assentamento_.registrada(), assentamento_.assentamentos());
            ultimaLeituraMs_ = agora;
            emit leituraRecebida(*assentamento_.registrada());
        }
        // A receiver of the signals above may call parar, which drops the device; the remaining
        // frames of this read are then dropped.
        if (!dispositivo_) // a receiver stopped the link
            return;
    }
    verificarDados();
}

void LigacaoBalanca::verificarDados()
{
    if (!conectada_)
        return;
    const qint64 agora = relogioMs();
    // Without a byte for long, the peer may have vanished without closing: opened again.
    if (agora - ultimoByteMs_ > qint64(config_.semDadosMs) * kPeriodosAteReabrir) {
        falhou(QStringLiteral("Nenhum dado em %1").arg(segundos(config_.semDadosMs * kPeriodosAteReabrir)));
        return;
    }
    if (agora - ultimaLeituraMs_ > config_.semDadosMs) {
        // Bytes that are no frame (a wrong baud rate or parity) are told from silence.
        const bool recusados = ultimaRejeicaoMs_ > 0 && agora - ultimaRejeicaoMs_ <= config_.semDadosMs;
        mudarEstado(recusados ? EstadoLigacao::Ilegivel : EstadoLigacao::SemDados);
        return;
    }
    const std::optional<Leitura> ultima = assentamento_.ultima(agora);
    // Both Sobrecarga and Subcarga readings show as Sobrecarga, and only while the latest reading
    // is not stale.
    mudarEstado(ultima && ultima->limite != Limite::Normal ? EstadoLigacao::Sobrecarga
                                                           : EstadoLigacao::Conectada);
}

void LigacaoBalanca::mudarEstado(EstadoLigacao estado)
{
    if (estado == estado_)
        return;
    estado_ = estado;
    emit estadoMudou(estado);
}

std::optional<Leitura> LigacaoBalanca::leituraAssentada() const
{
    // Nothing while the link is down, whatever the settling kept.
    if (!conectada_)
        return std::nullopt;
    return assentamento_.leituraAssentada(relogioMs());
}

std::optional<Leitura> LigacaoBalanca::ultimaLeitura() const
{
    if (!conectada_)
        return std::nullopt;
    return assentamento_.ultima(relogioMs());
}

Instantaneo LigacaoBalanca::instantaneo() const
{
    Instantaneo i;
    i.estado = estado_;
    i.agoraMs = relogioMs();
    // Reading and settling only while connected; the counts, interlock state and reason are given
    // either way.
    if (conectada_) {
        i.ultima = assentamento_.registrada();
        i.assentada = assentamento_.assentada();
    }
    i.assentamento = assentamento_.assentamentos();
    i.trava = trava_.estado();
    i.motivo = motivo_;
    i.rejeitados = decodificador_.rejeitados();
    return i;
}

void LigacaoBalanca::registrarCaptura(const Leitura &leitura)
{
    trava_.capturar(leitura);
}

bool LigacaoBalanca::desfazerCaptura()
{
    return trava_.desfazer();
}

} // namespace pesagem::balanca
