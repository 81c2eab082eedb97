// The simulator drives the link as an indicator would: over its pseudo-terminal and over TCP,
// with noise and broken frames, the link reads each carcass's settled weight in turn.
#include "weighing/scale/LigacaoBalanca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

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

/// The settled weights the link sees, in order and each once, until `quantos` are seen.
QList<double> assentados(LigacaoBalanca &ligacao, int quantos, int ms = 10000)
{
    QList<double> vistos;
    QElapsedTimer t;
    t.start();
    bool assentadoAntes = false;
    while (vistos.size() < quantos && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::optional<Leitura> l = ligacao.leituraAssentada();
        if (l && !assentadoAntes && l->peso != 0)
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
                                   QStringLiteral("--settled"),  QStringLiteral("6"),
                                   QStringLiteral("--empty"),    QStringLiteral("3")};
    const Caso casos[] = {
        {QStringList{QStringLiteral("--pty"), QStringLiteral("--format"), QStringLiteral("STX-CS")} +
             sequencia,
         Formato::StxSoma},
        {QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--noise"),
                     QStringLiteral("3"), QStringLiteral("--broken"), QStringLiteral("5")} +
             sequencia,
         Formato::Csv},
        {QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--format"),
                     QStringLiteral("STX"), QStringLiteral("--noise"), QStringLiteral("4"),
                     QStringLiteral("--broken"), QStringLiteral("3")} +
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

TEST(SimuladorBalancaTest, OpcoesInvalidasRecusadas)
{
    const QStringList invalidas[] = {
        {},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pty")},
        {QStringLiteral("--pty"), QStringLiteral("--format"), QStringLiteral("REGEX")},
        {QStringLiteral("--pty"), QStringLiteral("--weights"), QStringLiteral("abc")},
        {QStringLiteral("--pty"), QStringLiteral("--interval"), QStringLiteral("0")},
        {QStringLiteral("--pty"), QStringLiteral("--bogus")},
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
