// The link to the indicator over a real pseudo-terminal (the serial port's path) and over TCP on
// loopback: settling, motion, overload, silence, unreadable bytes, the link lost and found
// again, the system's reason of a link that cannot open, a TCP host that does not answer, and
// the capture rule with its interlock on what the link knows.
#include "weighing/scale/CapturaBalanca.h"
#include "weighing/scale/LigacaoBalanca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

using namespace pesagem::balanca;

namespace {

/// Runs the event loop until `condicao` holds or `ms` pass; says whether it held.
bool esperar(const std::function<bool()> &condicao, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

/// Runs the event loop for `ms`.
void rodar(int ms)
{
    esperar([] { return false; }, ms);
}

Leitura leitura(double peso, bool estavel, Limite limite = Limite::Normal)
{
    Leitura l;
    l.peso = peso;
    l.unidade = QStringLiteral("kg");
    l.estavel = estavel;
    l.limite = limite;
    return l;
}

ConfigBalanca configTeste(const QString &conexao, Formato formato)
{
    ConfigBalanca c;
    c.conexao = conexao;
    c.formato = formato;
    c.leiturasEstaveis = 3;
    c.semDadosMs = 400;
    c.esperaInicialMs = 50;
    c.esperaMaximaMs = 200;
    return c;
}

/// A pseudo-terminal: the test writes the indicator's side, the link opens the other.
class Pty {
public:
    Pty()
    {
        char nome[128] = {};
        if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(escravo_, &t);
        cfmakeraw(&t);
        tcsetattr(escravo_, TCSANOW, &t);
        caminho_ = QString::fromLocal8Bit(nome);
    }
    ~Pty()
    {
        fecharMestre();
        if (escravo_ >= 0)
            ::close(escravo_);
    }
    QString caminho() const { return caminho_; }
    bool escrever(const QByteArray &bytes)
    {
        return ::write(mestre_, bytes.constData(), bytes.size()) == bytes.size();
    }
    void fecharMestre()
    {
        if (mestre_ >= 0)
            ::close(mestre_);
        mestre_ = -1;
    }

private:
    int mestre_ = -1;
    int escravo_ = -1;
    QString caminho_;
};

} // namespace

TEST(LigacaoBalancaTest, ConfiguracaoInvalidaRecusada)
{
    const char *invalidas[] = {"",          "tcp:",      "tcp:host", "tcp:host:0", "tcp:host:70000",
                               "tcp::4001", "tcp:host:x"};
    for (const char *c : invalidas) {
        SCOPED_TRACE(c);
        EXPECT_THROW(LigacaoBalanca(configTeste(QString::fromLatin1(c), Formato::Csv)),
                     ErroConfiguracaoBalanca);
    }
    ConfigBalanca serial = configTeste(QStringLiteral("/dev/ttyUSB0"), Formato::Csv);
    serial.paridade = u'X';
    EXPECT_THROW(LigacaoBalanca{serial}, ErroConfiguracaoBalanca);
    serial = configTeste(QStringLiteral("/dev/ttyUSB0"), Formato::Padrao);
    serial.padrao = QStringLiteral("(?<kg>\\d+)");
    EXPECT_THROW(LigacaoBalanca{serial}, ErroConfiguracaoBalanca);
    EXPECT_NO_THROW(LigacaoBalanca(configTeste(QStringLiteral("tcp:[::1]:4001"), Formato::Csv)));
}

TEST(LigacaoBalancaTest, PortaSerialEmPseudoTerminal)
{
    Pty pty;
    ASSERT_FALSE(pty.caminho().isEmpty()) << "openpty failed";
    const Formato f = Formato::StxSoma;
    LigacaoBalanca ligacao(configTeste(pty.caminho(), f));
    QList<EstadoLigacao> estados;
    QObject::connect(&ligacao, &LigacaoBalanca::estadoMudou, [&](EstadoLigacao e) { estados.append(e); });
    ligacao.iniciar();
    ASSERT_EQ(ligacao.estado(), EstadoLigacao::Conectada);

    // Motion, then two equal stable readings: not settled yet; the third settles.
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(119.0, false), 1) +
                             escreverQuadro(f, leitura(120.5, false), 1)));
    ASSERT_TRUE(esperar([&] { return ligacao.ultimaLeitura().has_value(); }));
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(120.5, true), 1).repeated(2)));
    rodar(100);
    EXPECT_FALSE(ligacao.leituraAssentada()) << "two stable readings of three";
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(120.5, true), 1)));
    ASSERT_TRUE(esperar([&] { return ligacao.leituraAssentada().has_value(); }));
    EXPECT_DOUBLE_EQ(ligacao.leituraAssentada()->peso, 120.5);
    EXPECT_EQ(ligacao.leituraAssentada()->bruto, escreverQuadro(f, leitura(120.5, true), 1));

    // Motion takes the settled reading away at once.
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(80.0, false), 1)));
    ASSERT_TRUE(esperar([&] { return !ligacao.leituraAssentada(); }));
    EXPECT_FALSE(ligacao.ultimaLeitura()->estavel);

    // Overload: its own state, and nothing settled.
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(0, false, Limite::Sobrecarga), 1)));
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Sobrecarga; }));
    EXPECT_FALSE(ligacao.leituraAssentada());
    ASSERT_TRUE(pty.escrever(escreverQuadro(f, leitura(118.0, true), 1).repeated(3)));
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Conectada; }));
    ASSERT_TRUE(esperar([&] { return ligacao.leituraAssentada().has_value(); }));

    // Silence: "no data", and the settled reading goes stale.
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::SemDados; }));

    // The device goes away: disconnected, and the waits between attempts stay bounded.
    pty.fecharMestre();
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Desligada; }));
    rodar(600);
    EXPECT_EQ(ligacao.estado(), EstadoLigacao::Desligada);
    EXPECT_FALSE(ligacao.ultimaLeitura());
    EXPECT_EQ(ligacao.esperaAtualMs(), 200);
    EXPECT_TRUE(estados.contains(EstadoLigacao::Sobrecarga));
    EXPECT_TRUE(estados.contains(EstadoLigacao::SemDados));
}

TEST(LigacaoBalancaTest, TcpPerdidaEReencontrada)
{
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    const quint16 porta = servidor.serverPort();
    const Formato f = Formato::Csv;
    LigacaoBalanca ligacao(configTeste(QStringLiteral("tcp:127.0.0.1:%1").arg(porta), f));
    ligacao.iniciar();
    ASSERT_TRUE(esperar([&] { return servidor.hasPendingConnections(); }));
    QTcpSocket *cliente = servidor.nextPendingConnection();
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Conectada; }));

    // Noise and a broken frame between the readings are counted, and start the count again:
    // two readings before them and one after do not settle, three after them do.
    cliente->write(escreverQuadro(f, leitura(120.5, true), 1).repeated(2) + "\x01\xff garbage\r\nST,GS,+01");
    cliente->write("\r\n" + escreverQuadro(f, leitura(120.5, true), 1));
    ASSERT_TRUE(esperar([&] { return ligacao.quadrosRejeitados() == 2 && ligacao.ultimaLeitura(); }));
    EXPECT_FALSE(ligacao.leituraAssentada());
    cliente->write(escreverQuadro(f, leitura(120.5, true), 1).repeated(2));
    ASSERT_TRUE(esperar([&] { return ligacao.leituraAssentada().has_value(); }));
    EXPECT_DOUBLE_EQ(ligacao.leituraAssentada()->peso, 120.5);
    EXPECT_EQ(ligacao.quadrosRejeitados(), 2) << "the garbage and the line cut short";

    // The indicator drops the connection: disconnected, then connected again by itself.
    cliente->disconnectFromHost();
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Desligada; }));
    EXPECT_FALSE(ligacao.leituraAssentada());
    ASSERT_TRUE(esperar([&] { return servidor.hasPendingConnections(); }));
    cliente = servidor.nextPendingConnection();
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Conectada; }));

    // The indicator is away for a while: the attempts back off, bounded, and find it again.
    cliente->abort();
    servidor.close();
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Desligada; }));
    rodar(700);
    EXPECT_EQ(ligacao.esperaAtualMs(), 200);
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, porta));
    ASSERT_TRUE(esperar([&] { return servidor.hasPendingConnections(); }));
    cliente = servidor.nextPendingConnection();
    cliente->write(escreverQuadro(f, leitura(118.0, true), 1).repeated(3));
    ASSERT_TRUE(esperar([&] { return ligacao.leituraAssentada().has_value(); }));
    EXPECT_DOUBLE_EQ(ligacao.leituraAssentada()->peso, 118.0);

    ligacao.parar();
    EXPECT_EQ(ligacao.estado(), EstadoLigacao::Desligada);
    EXPECT_FALSE(ligacao.leituraAssentada());
}

// The capture rule on what a real link knows, over the pseudo-terminal and over TCP: a settled
// reading is taken with its frame, once; motion, an overload and a lost link are refused; over
// TCP the link comes back and a capture is taken again.
TEST(LigacaoBalancaTest, CapturaPorPseudoTerminalETcp)
{
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        const Formato f = tcp ? Formato::Csv : Formato::Stx;
        Pty pty;
        QTcpServer servidor;
        QTcpSocket *cliente = nullptr;
        QString conexao;
        if (tcp) {
            ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
            conexao = QStringLiteral("tcp:127.0.0.1:%1").arg(servidor.serverPort());
        } else {
            ASSERT_FALSE(pty.caminho().isEmpty()) << "openpty failed";
            conexao = pty.caminho();
        }
        auto envia = [&](const QByteArray &bytes) {
            if (!tcp)
                return pty.escrever(bytes);
            return cliente->write(bytes) == bytes.size() && cliente->flush();
        };
        ConfigBalanca config = configTeste(conexao, f);
        config.pesoMinimo = 20;
        config.capacidade = 500;
        LigacaoBalanca ligacao(config);
        ligacao.iniciar();
        if (tcp) {
            ASSERT_TRUE(esperar([&] { return servidor.hasPendingConnections(); }));
            cliente = servidor.nextPendingConnection();
        }
        ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Conectada; }));
        auto captura = [&] { return avaliarCaptura(ligacao.instantaneo(), config); };
        EXPECT_EQ(captura().recusa, Recusa::SemLeitura);

        const QByteArray quadro = escreverQuadro(f, leitura(120.5, true), 1);
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(119.0, false), 1) + quadro.repeated(3)));
        ASSERT_TRUE(esperar([&] { return captura().leitura.has_value(); }));
        const Captura tomada = captura();
        EXPECT_DOUBLE_EQ(tomada.leitura->peso, 120.5);
        EXPECT_EQ(tomada.leitura->bruto, tcp ? quadro.chopped(2) : quadro) << "the scale's own words";
        ligacao.registrarCaptura(*tomada.leitura);
        EXPECT_EQ(captura().recusa, Recusa::NaoVoltouAZero);

        ASSERT_TRUE(envia(escreverQuadro(f, leitura(80.0, false), 1)));
        ASSERT_TRUE(esperar([&] { return captura().recusa == Recusa::Movimento; }));
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(0, false, Limite::Sobrecarga), 1)));
        ASSERT_TRUE(esperar([&] { return captura().recusa == Recusa::Sobrecarga; }));

        const quint16 porta = servidor.serverPort();
        if (tcp) {
            servidor.close(); // away for a while: the link stays down until it listens again
            cliente->abort();
        } else {
            pty.fecharMestre();
        }
        ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Desligada; }));
        EXPECT_EQ(captura().recusa, Recusa::Desligada);
        if (!tcp)
            continue; // a pseudo-terminal whose other side closed is gone for good
        ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, porta));
        ASSERT_TRUE(esperar([&] { return servidor.hasPendingConnections(); }));
        cliente = servidor.nextPendingConnection();
        ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::Conectada; }));
        // The interlock outlives the link: the carcass may still hang.
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(118.0, true), 1).repeated(3)));
        ASSERT_TRUE(esperar([&] { return captura().recusa == Recusa::NaoVoltouAZero; }));
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(0, true), 1) +
                          escreverQuadro(f, leitura(118.0, true), 1).repeated(3)));
        ASSERT_TRUE(esperar([&] { return captura().leitura.has_value(); }));
        EXPECT_DOUBLE_EQ(captura().leitura->peso, 118.0);
        ligacao.registrarCaptura(*captura().leitura);
        EXPECT_EQ(captura().recusa, Recusa::NaoVoltouAZero);
        // The row was cancelled before it was saved: the same carcass is taken again.
        EXPECT_TRUE(ligacao.desfazerCaptura());
        EXPECT_DOUBLE_EQ(captura().leitura.value_or(Leitura{}).peso, 118.0);
    }
}

// A link that cannot open says why, as the system says it: in the link, and at the end of the
// refused capture.
TEST(LigacaoBalancaTest, OMotivoDoSistemaQuandoALigacaoNaoAbre)
{
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const quint16 porta = fechado.serverPort();
    fechado.close(); // nobody listens there now
    const struct {
        const char *nome;
        QString conexao;
        const char *motivo; ///< what the reason holds
    } casos[] = {
        {"porta serial que não existe", QStringLiteral("/dev/ttyNAOEXISTE-%1").arg(::getpid()), ""},
        {"nada escuta a porta TCP", QStringLiteral("tcp:127.0.0.1:%1").arg(porta), "refused"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const ConfigBalanca config = configTeste(c.conexao, Formato::Csv);
        LigacaoBalanca ligacao(config);
        ligacao.iniciar();
        ASSERT_TRUE(esperar([&] { return !ligacao.motivo().isEmpty(); }));
        EXPECT_EQ(ligacao.estado(), EstadoLigacao::Desligada);
        EXPECT_TRUE(ligacao.motivo().contains(QLatin1String(c.motivo), Qt::CaseInsensitive))
            << ligacao.motivo().toStdString();
        const Instantaneo agora = ligacao.instantaneo();
        EXPECT_EQ(agora.motivo, ligacao.motivo());
        const Captura recusada = avaliarCaptura(agora, config);
        EXPECT_EQ(recusada.recusa, Recusa::Desligada);
        EXPECT_TRUE(
            recusada.mensagem.startsWith(QStringLiteral("A balança está desconectada. O peso não foi "
                                                        "capturado; verifique a ligação da balança ou "
                                                        "digite o peso. Motivo: ")))
            << recusada.mensagem.toStdString();
        EXPECT_TRUE(recusada.mensagem.contains(ligacao.motivo()));
    }
}

// A host that drops the packets (here a listening socket whose queue is full, which the
// kernel answers by dropping each SYN) would hold the attempt for the kernel's timeout: the
// link gives up after its own and tries again, and connects once the host answers.
TEST(LigacaoBalancaTest, TcpSemRespostaDesisteETentaDeNovo)
{
    const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(escuta, 0);
    const auto fecha = qScopeGuard([escuta] { ::close(escuta); });
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco), 0);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr *>(&endereco), &tamanho), 0);
    ASSERT_EQ(::listen(escuta, 0), 0);
    // Fill the queue: connections that nobody accepts.
    QList<QTcpSocket *> enchimento;
    const auto solta = qScopeGuard([&enchimento] { qDeleteAll(enchimento); });
    for (int i = 0; i < 4; ++i) {
        auto *s = new QTcpSocket;
        enchimento.append(s);
        s->connectToHost(QHostAddress::LocalHost, ntohs(endereco.sin_port));
    }
    rodar(300);

    ConfigBalanca config =
        configTeste(QStringLiteral("tcp:127.0.0.1:%1").arg(ntohs(endereco.sin_port)), Formato::Csv);
    config.tempoConexaoMs = 200;
    LigacaoBalanca ligacao(config);
    ligacao.iniciar();
    ASSERT_TRUE(esperar([&] { return !ligacao.motivo().isEmpty(); }, 3000))
        << "the attempt was held beyond the link's own time";
    EXPECT_EQ(ligacao.motivo(), QStringLiteral("Sem resposta em 0,2 s"));
    EXPECT_EQ(ligacao.estado(), EstadoLigacao::Desligada);

    // The host answers again: the queue emptied, the next attempt connects.
    qDeleteAll(enchimento);
    enchimento.clear();
    for (;;) {
        const int aceita = ::accept(escuta, nullptr, nullptr);
        if (aceita < 0)
            break;
        ::close(aceita);
    }
    int outra = -1;
    ASSERT_TRUE(esperar([&] {
        if (outra < 0)
            outra = ::accept(escuta, nullptr, nullptr);
        return outra >= 0 && ligacao.estado() == EstadoLigacao::Conectada;
    }));
    ::close(outra);
    EXPECT_TRUE(ligacao.motivo().isEmpty());
}

// Bytes that are no frame (a wrong baud rate or parity) are told from silence, and counted.
TEST(LigacaoBalancaTest, QuadrosIlegiveisNaoSaoSilencio)
{
    Pty pty;
    ASSERT_FALSE(pty.caminho().isEmpty()) << "openpty failed";
    LigacaoBalanca ligacao(configTeste(pty.caminho(), Formato::Csv));
    ligacao.iniciar();
    ASSERT_EQ(ligacao.estado(), EstadoLigacao::Conectada);
    ASSERT_TRUE(esperar([&] {
        pty.escrever("\xf3\x1c\x9a\xe0\x06\r\n");
        return ligacao.estado() == EstadoLigacao::Ilegivel;
    }));
    EXPECT_EQ(nomeDoEstado(ligacao.estado()), QStringLiteral("Quadros ilegíveis"));
    EXPECT_GT(ligacao.instantaneo().rejeitados, 3);
    // Silence afterwards is silence.
    ASSERT_TRUE(esperar([&] { return ligacao.estado() == EstadoLigacao::SemDados; }));
}
