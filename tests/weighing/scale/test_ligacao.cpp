// The link to the indicator over a real pseudo-terminal (the serial port's path) and over TCP on
// loopback: settling, motion, overload, silence, the link lost and found again.
#include "weighing/scale/CapturaBalanca.h"
#include "weighing/scale/LigacaoBalanca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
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

    // Noise and a broken frame between the readings do not break the count.
    cliente->write(escreverQuadro(f, leitura(120.5, true), 1).repeated(2) + "\x01\xff garbage\r\nST,GS,+01");
    cliente->write("\r\n" + escreverQuadro(f, leitura(120.5, true), 1));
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
        auto captura = [&](quint64 ultimo = 0) {
            return avaliarCaptura(ligacao.instantaneo(), config, ultimo);
        };
        EXPECT_EQ(captura().recusa, Recusa::SemLeitura);

        const QByteArray quadro = escreverQuadro(f, leitura(120.5, true), 1);
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(119.0, false), 1) + quadro.repeated(3)));
        ASSERT_TRUE(esperar([&] { return captura().leitura.has_value(); }));
        const Captura tomada = captura();
        EXPECT_DOUBLE_EQ(tomada.leitura->peso, 120.5);
        EXPECT_EQ(tomada.leitura->bruto, tcp ? quadro.chopped(2) : quadro) << "the scale's own words";
        EXPECT_EQ(captura(tomada.assentamento).recusa, Recusa::JaCapturada);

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
        ASSERT_TRUE(envia(escreverQuadro(f, leitura(118.0, true), 1).repeated(3)));
        ASSERT_TRUE(esperar([&] { return captura(tomada.assentamento).leitura.has_value(); }));
        EXPECT_DOUBLE_EQ(captura(tomada.assentamento).leitura->peso, 118.0);
    }
}
