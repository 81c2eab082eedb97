// pesagem-balanca: a scale indicator for trying and testing the scale link. It serves a TCP
// port or a pseudo-terminal, and plays a sequence in the chosen frame format at the chosen rate:
// a carcass arrives (the reading moves), settles on its weight, and is taken off (back to zero).
// A scenario adds what a station must cope with: the same carcass settling again, a drift of one
// division, net readings, an indicator not zeroed since power-up, the A&D "LO" and "G " headers.
#include "weighing/scale/LeituraBalanca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

using namespace pesagem::balanca;

namespace {

constexpr int kSucesso = 0;
constexpr int kUso = 2;
constexpr int kFalha = 1;

/// What one step of the sequence sends.
struct Passo {
    double peso;
    bool estavel;
    Limite limite = Limite::Normal;
    bool semZeroInicial = false;
};

/// What the sequence plays besides the carcasses.
enum class Cenario {
    Normal,         ///< each carcass: motion, settled, taken off
    Reassentamento, ///< the carcass settles, one frame of motion, and settles again on the same weight
    Deriva,         ///< the carcass settles, then drifts one division while stable
    Liquido,        ///< every frame net, with its tare
    Partida,        ///< not zeroed since power-up (STX) until the hook is first emptied
    Lo,             ///< A&D's other headers: "LO" out of range (a bump after the settling), "G ", "N "
};

std::optional<Cenario> cenarioDeNome(const QString &nome)
{
    const QString n = nome.trimmed().toLower();
    if (n == u"normal")
        return Cenario::Normal;
    if (n == u"reassentamento")
        return Cenario::Reassentamento;
    if (n == u"deriva")
        return Cenario::Deriva;
    if (n == u"liquido")
        return Cenario::Liquido;
    if (n == u"partida")
        return Cenario::Partida;
    if (n == u"lo")
        return Cenario::Lo;
    return std::nullopt;
}

/// The sequence: for each weight, motion around it, settled on it (with the scenario's turn),
/// then taken off.
QList<Passo> roteiro(const QList<double> &pesos, int movimento, int assentado, int vazio, double capacidade,
                     Cenario cenario, double divisao)
{
    QList<Passo> passos;
    auto assenta = [&](double peso) {
        const Limite limite = capacidade > 0 && peso > capacidade ? Limite::Sobrecarga : Limite::Normal;
        for (int i = 0; i < assentado; ++i)
            passos.append({limite == Limite::Normal ? peso : 0, limite == Limite::Normal, limite});
    };
    for (double peso : pesos) {
        for (int i = movimento; i > 0; --i) {
            // Swinging on the hook: off by less each time, alternately above and below.
            const double desvio = peso * 0.04 * i / movimento * (i % 2 ? 1 : -1);
            passos.append({peso + desvio, false});
        }
        assenta(peso);
        switch (cenario) {
        case Cenario::Reassentamento:
            passos.append({peso, false});
            assenta(peso);
            break;
        case Cenario::Deriva:
            assenta(peso + divisao);
            break;
        case Cenario::Lo:
            for (int i = 0; i < 3; ++i)
                passos.append({0, false, Limite::Sobrecarga});
            assenta(peso);
            break;
        case Cenario::Normal:
        case Cenario::Liquido:
        case Cenario::Partida:
            break;
        }
        if (vazio > 0) {
            passos.append({peso / 2, false});
            for (int i = 0; i < vazio; ++i)
                passos.append({0, true});
        }
    }
    if (cenario == Cenario::Partida) {
        // Switched on without its zero: every frame says so until the hook is first emptied.
        for (Passo &p : passos) {
            if (p.peso == 0 && p.estavel)
                break;
            p.semZeroInicial = true;
        }
    }
    return passos;
}

class Simulador : public QObject {
public:
    Simulador(Formato formato, int casas, QList<Passo> passos, bool repetir, int ruido, int quebrados,
              Cenario cenario, double tara)
        : formato_(formato), casas_(casas), passos_(std::move(passos)), repetir_(repetir), ruido_(ruido),
          quebrados_(quebrados), cenario_(cenario), tara_(tara)
    {
        connect(&relogio_, &QTimer::timeout, this, &Simulador::enviarProximo);
    }

    ~Simulador() override
    {
        if (mestre_ >= 0)
            ::close(mestre_);
        if (escravo_ >= 0)
            ::close(escravo_);
    }

    /// Listens on `endereco`:`porta` (0: any free port); returns the link as the station writes it.
    QString servirTcp(const QHostAddress &endereco, quint16 porta)
    {
        if (!servidor_.listen(endereco, porta))
            return {};
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = servidor_.nextPendingConnection()) {
                // The sequence begins with the first station that connects, from its start.
                if (!relogio_.isActive())
                    relogio_.start(intervaloMs_);
                clientes_.append(s);
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    clientes_.removeAll(s);
                    s->deleteLater();
                });
            }
        });
        const QString host = endereco.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(endereco.toString())
                                 : endereco.toString();
        return QStringLiteral("tcp:%1:%2").arg(host).arg(servidor_.serverPort());
    }

    /// Opens a pseudo-terminal; returns the path the station opens as its serial port.
    QString servirPty()
    {
        char nome[128] = {};
        if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0)
            return {};
        // Raw, as a serial line: no CR to LF, no echo. The side kept open here holds the settings
        // and keeps the terminal alive between readers.
        termios t{};
        tcgetattr(escravo_, &t);
        cfmakeraw(&t);
        tcsetattr(escravo_, TCSANOW, &t);
        ::fcntl(mestre_, F_SETFL, ::fcntl(mestre_, F_GETFL) | O_NONBLOCK);
        return QString::fromLocal8Bit(nome);
    }

    /// Starts the sequence now (a pseudo-terminal), or when a station connects (TCP).
    void iniciar(int intervaloMs)
    {
        intervaloMs_ = intervaloMs;
        if (mestre_ >= 0)
            relogio_.start(intervaloMs);
    }

private:
    void enviarProximo()
    {
        if (indice_ >= passos_.size()) {
            if (!repetir_) {
                QCoreApplication::quit();
                return;
            }
            indice_ = 0;
        }
        const Passo &p = passos_.at(indice_++);
        Leitura l;
        l.peso = p.peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = p.estavel;
        l.limite = p.limite;
        l.semZeroInicial = p.semZeroInicial;
        if (cenario_ == Cenario::Liquido) {
            l.liquido = true;
            l.tara = tara_;
        }
        QByteArray quadro = escreverQuadro(formato_, l, casas_);
        if (cenario_ == Cenario::Lo) {
            // The headers of the AD-4402/4404 ("LO" out of range) and of the models that write
            // the gross/net header as one letter and a blank.
            if (quadro.startsWith("OL,"))
                quadro.replace(0, 2, "LO");
            quadro.replace(",GS,", ",G ,").replace(",NT,", ",N ,");
        }
        ++enviados_;
        if (quebrados_ > 0 && enviados_ % quebrados_ == 0) {
            // A frame cut short, as a loose connector does; a line keeps its end.
            QByteArray cortado = quadro.left(quadro.size() / 2);
            if (formato_ == Formato::Csv || formato_ == Formato::Padrao)
                cortado += "\r\n";
            escrever(cortado);
        }
        if (ruido_ > 0 && enviados_ % ruido_ == 0) {
            QByteArray lixo(1 + int(QRandomGenerator::global()->bounded(12)), '\0');
            for (char &c : lixo)
                c = char(QRandomGenerator::global()->bounded(256));
            escrever(lixo + "\r\n");
        }
        escrever(quadro);
    }

    void escrever(const QByteArray &bytes)
    {
        for (QTcpSocket *s : std::as_const(clientes_))
            s->write(bytes);
        if (mestre_ >= 0) {
            // With nobody reading, what was sent piles up in the terminal: kept to a few frames,
            // so that a reader who comes later sees the scale as it is, not as it was.
            int pendente = 0;
            if (::ioctl(escravo_, FIONREAD, &pendente) == 0 && pendente > 256)
                ::tcflush(escravo_, TCIFLUSH);
            const ssize_t escritos = ::write(mestre_, bytes.constData(), size_t(bytes.size()));
            (void)escritos; // a full terminal drops the frame, as a line without a listener does
        }
    }

    Formato formato_;
    int casas_;
    QList<Passo> passos_;
    bool repetir_;
    int ruido_;
    int quebrados_;
    Cenario cenario_;
    double tara_;
    int intervaloMs_ = 100;
    qsizetype indice_ = 0;
    qint64 enviados_ = 0;
    QTimer relogio_;
    QTcpServer servidor_;
    QList<QTcpSocket *> clientes_;
    int mestre_ = -1;
    int escravo_ = -1;
};

int falhaDeUso(const QString &mensagem)
{
    std::fprintf(stderr, "pesagem-balanca: %s Veja pesagem-balanca --help.\n", qPrintable(mensagem));
    return kUso;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pesagem-balanca"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PESAGEM_VERSION));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Simulador de indicador de balança para a ligação da estação de pesagem.\n"
        "Serve uma porta TCP (--tcp) ou um pseudoterminal (--pty), escreve na saída a ligação\n"
        "a configurar na estação (tcp:HOST:PORTA ou o caminho do terminal) e envia, no formato\n"
        "escolhido, a sequência: movimento, peso assentado, retirada (zero), para cada peso.\n"
        "Por TCP, a sequência começa quando a estação se conecta.\n"
        "Cenários (--scenario): normal; reassentamento (um quadro em movimento e o mesmo peso\n"
        "assentado de novo); deriva (uma divisão a mais, estável); liquido (peso líquido com a\n"
        "tara de --tare); partida (STX: não zerada desde que foi ligada, até a primeira\n"
        "retirada); lo (CSV: cabeçalhos \"LO\", \"G \" e \"N \", e um \"LO\" depois de assentar).\n"
        "Exemplo: pesagem-balanca --tcp 4001 --weights 120.5,118.0"));
    cl.addHelpOption();
    cl.addVersionOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"),
                                 QStringLiteral("Serve a porta TCP PORTA (0: uma livre)."),
                                 QStringLiteral("PORTA"));
    const QCommandLineOption escuta(QStringLiteral("listen"),
                                    QStringLiteral("Endereço da porta TCP (padrão 127.0.0.1)."),
                                    QStringLiteral("ENDEREÇO"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Serve um pseudoterminal (porta serial)."));
    const QCommandLineOption formato(QStringLiteral("format"),
                                     QStringLiteral("Formato do quadro: CSV, STX ou STX-CS (padrão CSV)."),
                                     QStringLiteral("FORMATO"), QStringLiteral("CSV"));
    const QCommandLineOption intervalo(QStringLiteral("interval"),
                                       QStringLiteral("Milissegundos entre quadros (padrão 100)."),
                                       QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption pesos(
        QStringLiteral("weights"),
        QStringLiteral("Pesos da sequência em kg, separados por vírgula ou ponto e "
                       "vírgula (padrão 120.5,118.0)."),
        QStringLiteral("PESOS"), QStringLiteral("120.5,118.0"));
    const QCommandLineOption movimento(QStringLiteral("motion"),
                                       QStringLiteral("Quadros em movimento antes de assentar (padrão 10)."),
                                       QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption assentado(QStringLiteral("settled"),
                                       QStringLiteral("Quadros assentados em cada peso (padrão 30)."),
                                       QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption vazio(
        QStringLiteral("empty"),
        QStringLiteral("Quadros em zero depois da retirada (padrão 10; 0: sem retirada)."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption casas(QStringLiteral("decimals"),
                                   QStringLiteral("Casas decimais (0 a 3, padrão 2)."), QStringLiteral("N"),
                                   QStringLiteral("2"));
    const QCommandLineOption capacidade(
        QStringLiteral("capacity"),
        QStringLiteral("Capacidade em kg: pesos acima dela dão sobrecarga (padrão: sem)."),
        QStringLiteral("KG"), QStringLiteral("0"));
    const QCommandLineOption ruido(QStringLiteral("noise"),
                                   QStringLiteral("Envia bytes aleatórios a cada N quadros (padrão: nunca)."),
                                   QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption quebrados(
        QStringLiteral("broken"), QStringLiteral("Envia um quadro cortado a cada N quadros (padrão: nunca)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption umaVez(QStringLiteral("once"),
                                    QStringLiteral("Toca a sequência uma vez e termina (padrão: repete)."));
    const QCommandLineOption cenario(
        QStringLiteral("scenario"),
        QStringLiteral("Cenário: normal, reassentamento, deriva, liquido, partida ou lo (padrão normal)."),
        QStringLiteral("CENÁRIO"), QStringLiteral("normal"));
    const QCommandLineOption tara(QStringLiteral("tare"),
                                  QStringLiteral("Tara em kg do cenário liquido (padrão 5)."),
                                  QStringLiteral("KG"), QStringLiteral("5"));
    cl.addOptions({tcp, escuta, pty, formato, intervalo, pesos, movimento, assentado, vazio, casas,
                   capacidade, ruido, quebrados, umaVez, cenario, tara});
    if (!cl.parse(app.arguments()))
        return falhaDeUso(cl.errorText() + u'.');
    if (cl.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(cl.helpText()), stdout);
        return kSucesso;
    }
    if (cl.isSet(QStringLiteral("version"))) {
        std::printf("pesagem-balanca %s\n", PESAGEM_VERSION);
        return kSucesso;
    }
    if (cl.isSet(tcp) == cl.isSet(pty))
        return falhaDeUso(QStringLiteral("Escolha --tcp PORTA ou --pty."));

    const std::optional<Formato> f = formatoDeNome(cl.value(formato));
    if (!f || *f == Formato::Padrao)
        return falhaDeUso(
            QStringLiteral("O formato \"%1\" não é CSV, STX nem STX-CS.").arg(cl.value(formato)));
    auto inteiro = [&](const QCommandLineOption &o, int min, int max) -> std::optional<int> {
        bool ok = false;
        const int n = cl.value(o).toInt(&ok);
        if (!ok || n < min || n > max)
            return std::nullopt;
        return n;
    };
    const auto ms = inteiro(intervalo, 1, 60000);
    const auto nMov = inteiro(movimento, 0, 100000);
    const auto nAss = inteiro(assentado, 1, 100000);
    const auto nVazio = inteiro(vazio, 0, 100000);
    const auto nCasas = inteiro(casas, 0, 3);
    const auto nRuido = inteiro(ruido, 0, 100000);
    const auto nQuebrados = inteiro(quebrados, 0, 100000);
    const auto porta = cl.isSet(tcp) ? inteiro(tcp, 0, 65535) : std::optional<int>(0);
    if (!ms || !nMov || !nAss || !nVazio || !nCasas || !nRuido || !nQuebrados || !porta)
        return falhaDeUso(QStringLiteral("Um valor numérico está fora da faixa."));
    bool ok = false;
    const double cap = cl.value(capacidade).toDouble(&ok);
    if (!ok || cap < 0)
        return falhaDeUso(QStringLiteral("A capacidade é inválida."));
    const double kgTara = cl.value(tara).toDouble(&ok);
    if (!ok || kgTara < 0 || kgTara > 99999)
        return falhaDeUso(QStringLiteral("A tara é inválida."));
    const std::optional<Cenario> c = cenarioDeNome(cl.value(cenario));
    if (!c)
        return falhaDeUso(
            QStringLiteral("O cenário \"%1\" não é normal, reassentamento, deriva, liquido, partida "
                           "nem lo.")
                .arg(cl.value(cenario)));
    if (*c == Cenario::Partida && *f == Formato::Csv)
        return falhaDeUso(QStringLiteral("O cenário partida pede o formato STX ou STX-CS."));
    if (*c == Cenario::Lo && *f != Formato::Csv)
        return falhaDeUso(QStringLiteral("O cenário lo pede o formato CSV."));
    QList<double> lista;
    for (const QString &p :
         cl.value(pesos).split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const double peso = p.trimmed().toDouble(&ok);
        if (!ok || peso < 0 || peso > 99999)
            return falhaDeUso(QStringLiteral("O peso \"%1\" é inválido.").arg(p.trimmed()));
        lista.append(peso);
    }
    if (lista.isEmpty())
        return falhaDeUso(QStringLiteral("Nenhum peso na sequência."));
    const QHostAddress endereco(cl.value(escuta));
    if (cl.isSet(tcp) && endereco.isNull())
        return falhaDeUso(QStringLiteral("O endereço \"%1\" é inválido.").arg(cl.value(escuta)));

    Simulador sim(*f, *nCasas, roteiro(lista, *nMov, *nAss, *nVazio, cap, *c, std::pow(10.0, -*nCasas)),
                  !cl.isSet(umaVez), *nRuido, *nQuebrados, *c, kgTara);
    const QString ligacao = cl.isSet(tcp) ? sim.servirTcp(endereco, quint16(*porta)) : sim.servirPty();
    if (ligacao.isEmpty()) {
        std::fprintf(stderr, "pesagem-balanca: não foi possível abrir %s.\n",
                     cl.isSet(tcp) ? "a porta TCP" : "um pseudoterminal");
        return kFalha;
    }
    // The link on stdout, alone on its line, for whoever configures the station or starts this.
    std::printf("%s\n", qPrintable(ligacao));
    std::fflush(stdout);
    sim.iniciar(*ms);
    return app.exec();
}
