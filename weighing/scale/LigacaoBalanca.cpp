#include "weighing/scale/LigacaoBalanca.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace pesagem::balanca {

namespace {

/// With no frame for this many "no data" periods the link is dropped and opened again: a TCP
/// peer that vanished without closing is otherwise never noticed.
constexpr int kPeriodosAteReabrir = 5;

bool ehTcp(const QString &conexao)
{
    return conexao.trimmed().startsWith(u"tcp:", Qt::CaseInsensitive);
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
    }
    return {};
}

LigacaoBalanca::LigacaoBalanca(const ConfigBalanca &config, QObject *parent)
    : QObject(parent), config_(config), decodificador_(config.formato, config.padrao),
      assentamento_(config.leiturasEstaveis)
{
    const QString conexao = config_.conexao.trimmed();
    if (conexao.isEmpty())
        throw ErroConfiguracaoBalanca(QStringLiteral("A estação não tem ligação com a balança."));
    if (ehTcp(conexao)) {
        const QString resto = conexao.mid(4);
        const qsizetype doisPontos = resto.lastIndexOf(u':');
        bool ok = false;
        const uint porta = doisPontos > 0 ? resto.mid(doisPontos + 1).toUInt(&ok) : 0;
        host_ = doisPontos > 0 ? resto.left(doisPontos) : QString();
        // "[::1]" as a URL writes it.
        if (host_.startsWith(u'[') && host_.endsWith(u']'))
            host_ = host_.mid(1, host_.size() - 2);
        if (!ok || porta == 0 || porta > 65535 || host_.isEmpty())
            throw ErroConfiguracaoBalanca(
                QStringLiteral("A ligação da balança \"%1\" não está no formato tcp:HOST:PORTA.")
                    .arg(conexao));
        porta_ = quint16(porta);
    } else {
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
    config_.esperaInicialMs = std::max(10, config_.esperaInicialMs);
    config_.esperaMaximaMs = std::max(config_.esperaInicialMs, config_.esperaMaximaMs);
    config_.semDadosMs = std::max(50, config_.semDadosMs);
    espera_ = config_.esperaInicialMs;

    religar_.setSingleShot(true);
    connect(&religar_, &QTimer::timeout, this, &LigacaoBalanca::abrir);
    vigia_.setInterval(std::max(20, config_.semDadosMs / 8));
    connect(&vigia_, &QTimer::timeout, this, &LigacaoBalanca::verificarDados);
}

LigacaoBalanca::~LigacaoBalanca()
{
    ativa_ = false;
    if (dispositivo_) {
        dispositivo_->disconnect(this);
        delete dispositivo_.data();
    }
}

void LigacaoBalanca::iniciar()
{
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
    descartarDispositivo();
    conectada_ = false;
    assentamento_.limpar();
    mudarEstado(EstadoLigacao::Desligada);
}

void LigacaoBalanca::descartarDispositivo()
{
    if (!dispositivo_)
        return;
    // Possibly inside one of the device's own signals: disconnected now, deleted later.
    QIODevice *d = dispositivo_.data();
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
    decodificador_.limpar();
    if (ehTcp(config_.conexao)) {
        auto *socket = new QTcpSocket(this);
        dispositivo_ = socket;
        connect(socket, &QTcpSocket::connected, this, &LigacaoBalanca::aberta);
        connect(socket, &QTcpSocket::readyRead, this, &LigacaoBalanca::ler);
        connect(socket, &QTcpSocket::disconnected, this, &LigacaoBalanca::perdida);
        connect(socket, &QTcpSocket::errorOccurred, this, &LigacaoBalanca::perdida);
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
    if (!porta->open(QIODevice::ReadOnly)) {
        perdida();
        return;
    }
    connect(porta, &QSerialPort::readyRead, this, &LigacaoBalanca::ler);
    connect(porta, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError erro) {
        if (erro == QSerialPort::ResourceError || erro == QSerialPort::ReadError)
            perdida();
    });
    aberta();
}

void LigacaoBalanca::aberta()
{
    conectada_ = true;
    espera_ = config_.esperaInicialMs;
    ultimoQuadroMs_ = relogioMs();
    assentamento_.limpar();
    vigia_.start();
    mudarEstado(EstadoLigacao::Conectada);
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
    assentamento_.limpar();
    mudarEstado(EstadoLigacao::Desligada);
    if (!ativa_)
        return;
    religar_.start(espera_);
    espera_ = std::min(espera_ * 2, config_.esperaMaximaMs);
}

void LigacaoBalanca::ler()
{
    if (!dispositivo_)
        return;
    const QByteArray bytes = dispositivo_->readAll();
    const QList<Leitura> leituras = decodificador_.alimentar(bytes);
    if (leituras.isEmpty())
        return;
    const qint64 agora = relogioMs();
    ultimoQuadroMs_ = agora;
    for (Leitura l : leituras) {
        l.recebidaMs = agora;
        assentamento_.registrar(l);
        emit leituraRecebida(l);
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
    const qint64 silencio = agora - ultimoQuadroMs_;
    if (silencio > qint64(config_.semDadosMs) * kPeriodosAteReabrir) {
        perdida();
        return;
    }
    if (silencio > config_.semDadosMs) {
        mudarEstado(EstadoLigacao::SemDados);
        return;
    }
    const std::optional<Leitura> ultima = assentamento_.ultima(agora);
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
    if (conectada_) {
        i.ultima = assentamento_.registrada();
        i.assentada = assentamento_.iguaisSeguidas() >= assentamento_.necessarias();
    }
    i.assentamento = assentamento_.assentamentos();
    return i;
}

} // namespace pesagem::balanca
