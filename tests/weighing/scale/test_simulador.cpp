// The simulator drives the link as an indicator would: over its pseudo-terminal and over TCP,
// with noise and broken frames, the link reads each carcass's settled weight in turn; and each
// scenario, played once, gives the captures and refusals a station must give.
#include "weighing/scale/CapturaBalanca.h"
#include "weighing/scale/LigacaoBalanca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace pesagem::balanca;

namespace {

QString simulador()
{
    return qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/pesagem-balanca");
}

/// Starts the simulator and returns the link it prints.
QString iniciar(QProcess &p, const QStringList &args)
{
    p.start(simulador(), args);
    if (!p.waitForStarted(5000) || !p.waitForReadyRead(5000))
        return {};
    return QString::fromLocal8Bit(p.readLine()).trimmed();
}

/// The settled weights the link sees, in order and each once (a carcass that settles again
/// after a refused frame is the same carcass), until `quantos` are seen.
QList<double> assentados(LigacaoBalanca &ligacao, int quantos, int ms = 10000)
{
    QList<double> vistos;
    QElapsedTimer t;
    t.start();
    bool assentadoAntes = false;
    while (vistos.size() < quantos && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::optional<Leitura> l = ligacao.leituraAssentada();
        if (l && !assentadoAntes && l->peso != 0 && (vistos.isEmpty() || vistos.back() != l->peso))
            vistos.append(l->peso);
        assentadoAntes = l.has_value();
        QThread::msleep(2);
    }
    return vistos;
}

ConfigBalanca config(const QString &conexao, Formato formato)
{
    ConfigBalanca c;
    c.conexao = conexao;
    c.formato = formato;
    c.leiturasEstaveis = 3;
    c.esperaInicialMs = 50;
    c.esperaMaximaMs = 200;
    return c;
}

struct Finalizar {
    QProcess &p;
    ~Finalizar()
    {
        p.kill();
        p.waitForFinished(5000);
    }
};

} // namespace

TEST(SimuladorBalancaTest, SequenciaPorPseudoTerminalETcp)
{
    struct Caso {
        QStringList args;
        Formato formato;
    };
    const QStringList sequencia = {QStringLiteral("--interval"), QStringLiteral("10"),
                                   QStringLiteral("--weights"),  QStringLiteral("120.5,118.0"),
                                   QStringLiteral("--motion"),   QStringLiteral("4"),
                                   QStringLiteral("--settled"),  QStringLiteral("10"),
                                   QStringLiteral("--empty"),    QStringLiteral("3")};
    // A refused frame starts the settling again: with noise every 7 frames and a broken frame
    // every 11 (or the other way round), ten settled frames still hold a run of three.
    const Caso casos[] = {
        {QStringList{QStringLiteral("--pty"), QStringLiteral("--format"), QStringLiteral("STX-CS")} +
             sequencia,
         Formato::StxSoma},
        {QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--noise"),
                     QStringLiteral("7"), QStringLiteral("--broken"), QStringLiteral("11")} +
             sequencia,
         Formato::Csv},
        {QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--format"),
                     QStringLiteral("STX"), QStringLiteral("--noise"), QStringLiteral("11"),
                     QStringLiteral("--broken"), QStringLiteral("7")} +
             sequencia,
         Formato::Stx},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        Finalizar fim{p};
        const QString conexao = iniciar(p, c.args);
        ASSERT_FALSE(conexao.isEmpty()) << p.readAllStandardError().toStdString();
        LigacaoBalanca ligacao(config(conexao, c.formato));
        ligacao.iniciar();
        // The sequence repeats: whichever weight comes first, the next is the other one.
        const QList<double> vistos = assentados(ligacao, 3);
        ASSERT_EQ(vistos.size(), 3);
        for (double v : vistos)
            EXPECT_TRUE(v == 120.5 || v == 118.0) << v;
        EXPECT_NE(vistos[0], vistos[1]);
        EXPECT_EQ(vistos[0], vistos[2]);
        if (c.args.contains(QStringLiteral("--broken"))) {
            EXPECT_GT(ligacao.quadrosRejeitados(), 0);
        }
    }
}

// Each scenario played once over TCP (it begins when the link connects), and a capture tried at
// every reading, as an operator pressing F5 all the time would: each carcass is taken once, and
// what must be refused is refused.
TEST(SimuladorBalancaTest, CenariosContraARegraDeCaptura)
{
    struct Caso {
        const char *nome;
        QStringList args;
        std::function<void(ConfigBalanca &)> estacao;
        QList<double> tomadas;
        QList<Recusa> recusas; ///< refusals that must be seen (besides motion and the like)
        bool comTara = false;
    };
    const auto nada = [](ConfigBalanca &) {};
    const Caso casos[] = {
        {"normal", {}, nada, {120.5, 118.0}, {Recusa::NaoVoltouAZero}},
        {"reassentamento",
         {QStringLiteral("--scenario"), QStringLiteral("reassentamento")},
         nada,
         {120.5, 118.0},
         {Recusa::NaoVoltouAZero}},
        {"deriva",
         {QStringLiteral("--scenario"), QStringLiteral("deriva")},
         nada,
         {120.5, 118.0},
         {Recusa::NaoVoltouAZero}},
        {"líquido numa estação de bruto",
         {QStringLiteral("--scenario"), QStringLiteral("liquido")},
         nada,
         {},
         {Recusa::Liquido}},
        {"líquido numa estação que o captura",
         {QStringLiteral("--scenario"), QStringLiteral("liquido"), QStringLiteral("--tare"),
          QStringLiteral("4.5"), QStringLiteral("--format"), QStringLiteral("STX")},
         [](ConfigBalanca &c) {
             c.formato = Formato::Stx;
             c.capturaLiquido = true;
         },
         {120.5, 118.0},
         {Recusa::NaoVoltouAZero},
         true},
        {"partida",
         {QStringLiteral("--scenario"), QStringLiteral("partida"), QStringLiteral("--format"),
          QStringLiteral("STX")},
         [](ConfigBalanca &c) { c.formato = Formato::Stx; },
         {118.0},
         {Recusa::NaoZerada}},
        {"lo",
         {QStringLiteral("--scenario"), QStringLiteral("lo")},
         nada,
         {120.5, 118.0},
         {Recusa::Sobrecarga}},
        {"trilho contínuo: sem zero, a regra da diferença",
         {QStringLiteral("--empty"), QStringLiteral("0"), QStringLiteral("--weights"),
          QStringLiteral("120.5,118.0,118.4,125")},
         [](ConfigBalanca &c) {
             c.regraRetorno = RegraRetorno::Diferenca;
             c.diferencaMinima = 1;
         },
         {120.5, 118.0, 125.0},
         {Recusa::PoucaDiferenca}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QProcess p;
        Finalizar fim{p};
        const QString conexao = iniciar(
            p, QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--once"),
                           QStringLiteral("--interval"), QStringLiteral("5"), QStringLiteral("--motion"),
                           QStringLiteral("4"), QStringLiteral("--settled"), QStringLiteral("5"),
                           QStringLiteral("--empty"), QStringLiteral("3"), QStringLiteral("--weights"),
                           QStringLiteral("120.5,118.0")} +
                   c.args);
        ASSERT_FALSE(conexao.isEmpty()) << p.readAllStandardError().toStdString();
        ConfigBalanca estacao = config(conexao, Formato::Csv);
        estacao.pesoMinimo = 20;
        c.estacao(estacao);
        LigacaoBalanca ligacao(estacao);
        QList<double> tomadas;
        QList<Recusa> recusas;
        bool comTara = false;
        QObject::connect(&ligacao, &LigacaoBalanca::leituraRecebida, [&] {
            const Captura captura = avaliarCaptura(ligacao.instantaneo(), estacao);
            if (captura.leitura) {
                tomadas.append(captura.leitura->peso);
                comTara = comTara || (captura.leitura->comTara && captura.leitura->tara == 4.5);
                ligacao.registrarCaptura(*captura.leitura);
            } else if (!recusas.contains(captura.recusa)) {
                recusas.append(captura.recusa);
            }
        });
        bool conectou = false;
        QObject::connect(&ligacao, &LigacaoBalanca::estadoMudou,
                         [&](EstadoLigacao e) { conectou = conectou || e == EstadoLigacao::Conectada; });
        ligacao.iniciar();
        // The simulator ends its sequence and closes: the link goes down.
        QElapsedTimer t;
        t.start();
        while (!(conectou && ligacao.estado() == EstadoLigacao::Desligada) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(conectou);
        EXPECT_EQ(tomadas, c.tomadas);
        for (Recusa r : c.recusas)
            EXPECT_TRUE(recusas.contains(r)) << int(r);
        EXPECT_EQ(comTara, c.comTara);
    }
}

TEST(SimuladorBalancaTest, OpcoesInvalidasRecusadas)
{
    const QStringList invalidas[] = {
        {},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pty")},
        {QStringLiteral("--pty"), QStringLiteral("--format"), QStringLiteral("REGEX")},
        {QStringLiteral("--pty"), QStringLiteral("--weights"), QStringLiteral("abc")},
        {QStringLiteral("--pty"), QStringLiteral("--interval"), QStringLiteral("0")},
        {QStringLiteral("--pty"), QStringLiteral("--bogus")},
        {QStringLiteral("--pty"), QStringLiteral("--scenario"), QStringLiteral("nenhum")},
        {QStringLiteral("--pty"), QStringLiteral("--scenario"), QStringLiteral("partida")},
        {QStringLiteral("--pty"), QStringLiteral("--scenario"), QStringLiteral("lo"),
         QStringLiteral("--format"), QStringLiteral("STX")},
        {QStringLiteral("--pty"), QStringLiteral("--tare"), QStringLiteral("x")},
    };
    for (const QStringList &args : invalidas) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QProcess p;
        p.start(simulador(), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(p.readAllStandardError().contains("--help"));
    }
}
