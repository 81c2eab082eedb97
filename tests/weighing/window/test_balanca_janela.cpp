// The scale link in the weighing window on lot 1 of the demonstration data (company 1's station:
// kg, 20 to 500 kg, 3 equal readings): the live reading beside the header, F5 and "Capturar
// Peso" writing a settled weight as if typed and moving on as Enter does, each refused capture
// with its message and nothing written, typing with the link down, and the whole flow driven by
// the simulator through the real modal loop.
#include "platform/ui/Modal.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "tests/support/Operator.h"
#include "weighing/record/VerificacaoRegistro.h"
#include "weighing/scale/LeituraBalanca.h"
#include "weighing/window/EstacaoBalanca.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace pesagem;
using pesagem::balanca::Leitura;
using pesagem::balanca::Limite;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

/// A scale indicator that the test plays: a TCP port that the station's row points at, and the
/// frames the test writes to the window's link.
class Indicador {
public:
    bool escuta(quint16 porta = 0) { return m_servidor.listen(QHostAddress::LocalHost, porta); }
    QString ligacao() const { return QStringLiteral("tcp:127.0.0.1:%1").arg(m_porta()); }
    /// Waits for the window's link to connect.
    bool aceita()
    {
        if (!QTest::qWaitFor([this] { return m_servidor.hasPendingConnections(); }, 5000))
            return false;
        m_cliente = m_servidor.nextPendingConnection();
        return m_cliente != nullptr;
    }
    /// Sends `vezes` frames of `peso` (CSV, two decimals).
    void envia(double peso, bool estavel, int vezes = 1, const char *unidade = "kg",
               Limite limite = Limite::Normal)
    {
        Leitura l;
        l.peso = peso;
        l.unidade = QString::fromLatin1(unidade);
        l.estavel = estavel;
        l.limite = limite;
        const QByteArray quadro = balanca::escreverQuadro(balanca::Formato::Csv, l, 2);
        ASSERT_NE(m_cliente, nullptr);
        m_cliente->write(quadro.repeated(vezes));
        m_cliente->flush();
    }
    /// The indicator goes away: its connection drops and nobody listens any more.
    void cai()
    {
        m_servidor.close();
        if (m_cliente)
            m_cliente->abort();
    }

private:
    quint16 m_porta() const { return m_servidor.serverPort(); }
    QTcpServer m_servidor;
    QTcpSocket *m_cliente = nullptr;
};

class BalancaJanelaTest : public test::JanelaPesagemTest {
protected:
    /// Points the station's row (company 1, this workstation) at `ligacao` (empty: no link).
    void ligaEstacao(const QString &ligacao)
    {
        test::exec(m_db->db(),
                   QStringLiteral("update novra_pcp.parametro_balanca set balanca_ligacao = nullif(?, '') "
                                  "where codigo_empresa = 1"),
                   {ligacao});
    }
    QLabel *rotulo(const char *nome) const { return controle<QLabel>(nome); }
    QString peso() const { return rotulo("lblPesoBalanca")->text(); }
    QString marca() const { return rotulo("lblEstabilidade")->text(); }
    QString estado() const { return rotulo("lblEstadoBalanca")->text(); }
    /// Waits until the panel shows `texto` as the weight and `m` as its mark.
    bool mostra(const QString &texto, const QString &m, int ms = 5000) const
    {
        return QTest::qWaitFor([&] { return peso() == texto && marca() == m; }, ms);
    }
    double noBanco(const char *coluna, int id) const
    {
        return valor(QStringLiteral("select %1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = %2")
                         .arg(QLatin1String(coluna))
                         .arg(id));
    }
    /// Row `id` as generated, before its half carcasses hang on the scale: no weight saved yet.
    void semPesos(int id)
    {
        test::exec(m_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 0, peso2 = 0 "
                                              "where id_carcaca_pesagem = %1")
                                   .arg(id));
    }
    /// Captures in the weighing record (written with the row's save).
    int capturasRegistradas() const
    {
        return conta(QStringLiteral("select count(*) from novra_pec.captura_peso where tipo = 'C'"));
    }
    QString celula(int linha, int coluna) const
    {
        return grade()->model()->index(linha, coluna).data().toString();
    }
    double linhaAtual() const
    {
        return m_janela->linhas().fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    }
    /// The window on lot 1 with its link connected to `indicador`, the grid on row 3's Peso1.
    TF_CarcacaPesagem &abreLigada(Indicador &indicador)
    {
        EXPECT_TRUE(indicador.escuta());
        ligaEstacao(indicador.ligacao());
        TF_CarcacaPesagem &w = abre();
        EXPECT_TRUE(indicador.aceita());
        EXPECT_TRUE(QTest::qWaitFor([this] { return estado() == QStringLiteral("Conectada"); }, 5000));
        escolheLote(1);
        vaiPara(3, test::cPeso1);
        return w;
    }
};

TEST_F(BalancaJanelaTest, TheLiveReadingShowsWeightMarkAndStateBesideTheHeader)
{
    Indicador indicador;
    TF_CarcacaPesagem &w = abreLigada(indicador);
    auto *painel = controle<QFrame>("pnlBalanca");
    EXPECT_TRUE(painel->isVisible());
    EXPECT_TRUE(botao("bCapturarPeso")->isVisible());
    EXPECT_EQ(botao("bCapturarPeso")->text(), QStringLiteral("Capturar Peso"));
    EXPECT_EQ(painel->parentWidget(), controle<QFrame>("pnlTop")->parentWidget()) << "beside the lot header";
    EXPECT_EQ(peso(), QStringLiteral("----")) << "nothing read yet";

    indicador.envia(131.25, false);
    EXPECT_TRUE(mostra(QStringLiteral("131,25 kg"), QStringLiteral("EM MOVIMENTO")));
    indicador.envia(1131.25, true, 2);
    EXPECT_TRUE(mostra(QStringLiteral("1.131,25 kg"), QStringLiteral("EM MOVIMENTO"))) << "two of three";
    indicador.envia(1131.25, true);
    EXPECT_TRUE(mostra(QStringLiteral("1.131,25 kg"), QStringLiteral("ESTÁVEL")));
    EXPECT_EQ(estado(), QStringLiteral("Conectada"));
    indicador.envia(0, false, 1, "kg", Limite::Sobrecarga);
    EXPECT_TRUE(mostra(QStringLiteral("----"), QStringLiteral("SOBRECARGA")));
    EXPECT_TRUE(QTest::qWaitFor([this] { return estado() == QStringLiteral("Sobrecarga"); }, 2000));
    indicador.envia(118, true, 3);
    EXPECT_TRUE(mostra(QStringLiteral("118,00 kg"), QStringLiteral("ESTÁVEL")));
    // Silence: "no data" after 2 s, and the reading is no longer steady.
    EXPECT_TRUE(QTest::qWaitFor([this] { return estado() == QStringLiteral("Sem dados"); }, 4000));
    EXPECT_EQ(marca(), QStringLiteral("EM MOVIMENTO"));
    indicador.cai();
    EXPECT_TRUE(QTest::qWaitFor([this] { return estado() == QStringLiteral("Desconectada"); }, 5000));
    EXPECT_EQ(peso(), QStringLiteral("----"));
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse) << "the reading never touches the rows";
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, TheButtonCapturesAsF5DoesOnceForEachSettlingAndTheRecordKeepsTheFrame)
{
    semPesos(3);
    Indicador indicador;
    TF_CarcacaPesagem &w = abreLigada(indicador);
    indicador.envia(130, true, 3);
    ASSERT_TRUE(mostra(QStringLiteral("130,00 kg"), QStringLiteral("ESTÁVEL")));
    QTest::mouseClick(botao("bCapturarPeso"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_EQ(linhaAtual(), 3);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2) << "on as Enter goes";
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 130);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Edit) << "saved when the row is left, as typed";
    EXPECT_TRUE(grade()->hasFocus());
    EXPECT_EQ(capturasRegistradas(), 0) << "recorded with the row's save, not before";
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra.log_novra where observacao like '(Capturar%'")), 0)
        << "no audit text of its own";

    // The same settling again: refused, Peso2 untouched.
    test::typeKey(Qt::Key_F5);
    EXPECT_EQ(textos(),
              QStringList{QStringLiteral("Retire a carcaça da balança: o peso não voltou a zero desde "
                                         "a última captura. O peso não foi capturado.")});
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    EXPECT_EQ(capturasRegistradas(), 0);
    // The next half carcass settles: F5 puts it into Peso2 and the row is saved.
    ui::DialogSeam::clear();
    indicador.envia(0, false);
    indicador.envia(128.4, true, 3);
    ASSERT_TRUE(mostra(QStringLiteral("128,40 kg"), QStringLiteral("ESTÁVEL")));
    test::typeKey(Qt::Key_F5);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_EQ(linhaAtual(), 4);
    EXPECT_EQ(noBanco("peso1", 3), 130);
    EXPECT_EQ(noBanco("peso2", 3), 128.4);
    EXPECT_EQ(capturasRegistradas(), 2);
    // Each record keeps the indicator's frame byte for byte, the station's link, the login and
    // the weight as the indicator wrote it; the row says both weights were captured.
    const QString registro =
        test::scalar(m_db->db(),
                     QStringLiteral("select convert_from(quadro, 'UTF8') || '|' || ligacao || '|' || "
                                    "usuario || '|' || peso::text || '|' || carcaca || '|' || "
                                    "estacao from novra_pec.captura_peso where lado = 1"))
            .toString();
    EXPECT_EQ(registro.section(u'|', 0, 1), QStringLiteral("ST,GS,+0130.00kg|") + indicador.ligacao());
    EXPECT_EQ(registro.section(u'|', 3, 4), QStringLiteral("130.00|5"))
        << "the weight as the indicator wrote it";
    EXPECT_FALSE(registro.section(u'|', 2, 2).isEmpty()) << "the login that wrote it";
    EXPECT_EQ(
        test::scalar(m_db->db(), QStringLiteral("select origem_peso1 || origem_peso2 from "
                                                "novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3"))
            .toString(),
        QStringLiteral("CC"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, ARefusedCaptureSaysWhyAndWritesNothing)
{
    const QString naoCapturado = QStringLiteral("O peso não foi capturado");
    struct Caso {
        const char *nome;
        std::function<void(Indicador &)> prepara;
        std::function<bool()> pronto; ///< the panel shows what was sent
        QString mensagem;
    };
    const auto movimento = QStringLiteral("O peso da balança não está estável. %1; aguarde a balança "
                                          "estabilizar e capture de novo.")
                               .arg(naoCapturado);
    const Caso casos[] = {
        {"em movimento", [](Indicador &i) { i.envia(121.1, false, 3); },
         [this] { return mostra(QStringLiteral("121,10 kg"), QStringLiteral("EM MOVIMENTO")); }, movimento},
        {"ainda não assentado", [](Indicador &i) { i.envia(122.2, true, 2); },
         [this] { return mostra(QStringLiteral("122,20 kg"), QStringLiteral("EM MOVIMENTO")); }, movimento},
        {"abaixo do mínimo", [](Indicador &i) { i.envia(15, true, 3); },
         [this] { return mostra(QStringLiteral("15,00 kg"), QStringLiteral("ESTÁVEL")); },
         QStringLiteral("O peso 15 kg está fora da faixa da balança (de 20 kg a 500 kg). %1.")
             .arg(naoCapturado)},
        {"acima da capacidade", [](Indicador &i) { i.envia(512.5, true, 3); },
         [this] { return mostra(QStringLiteral("512,50 kg"), QStringLiteral("ESTÁVEL")); },
         QStringLiteral("O peso 512,5 kg está fora da faixa da balança (de 20 kg a 500 kg). %1.")
             .arg(naoCapturado)},
        {"sobrecarga", [](Indicador &i) { i.envia(0, false, 1, "kg", Limite::Sobrecarga); },
         [this] { return mostra(QStringLiteral("----"), QStringLiteral("SOBRECARGA")); },
         QStringLiteral("A balança está em sobrecarga. %1.").arg(naoCapturado)},
        {"outra unidade", [](Indicador &i) { i.envia(267.5, true, 3, "lb"); },
         [this] { return mostra(QStringLiteral("267,50 lb"), QStringLiteral("ESTÁVEL")); },
         QStringLiteral("A balança envia o peso em lb, e a estação pesa em kg. %1.").arg(naoCapturado)},
        {"leitura de mais de 2 s", [](Indicador &i) { i.envia(123.3, true, 3); },
         [this] {
             return mostra(QStringLiteral("123,30 kg"), QStringLiteral("ESTÁVEL")) &&
                    QTest::qWaitFor([this] { return estado() == QStringLiteral("Sem dados"); }, 4000);
         },
         QStringLiteral(
             "A última leitura da balança tem mais de 2 segundos. %1; verifique a balança ou digite "
             "o peso.")
             .arg(naoCapturado)},
        {"balança desconectada",
         [](Indicador &i) {
             i.envia(124.4, true, 3);
             i.cai();
         },
         [this] {
             return QTest::qWaitFor(
                 [this] {
                     return estado() == QStringLiteral("Desconectada") &&
                            rotulo("lblEstadoBalanca")
                                ->toolTip()
                                .contains(QStringLiteral("Connection refused"));
                 },
                 5000);
         },
         QStringLiteral("A balança está desconectada. %1; verifique a ligação da balança ou digite o peso. "
                        "Motivo: Connection refused.")
             .arg(naoCapturado)},
    };
    Indicador indicador;
    TF_CarcacaPesagem &w = abreLigada(indicador);
    const QString peso1 = celula(2, test::cPeso1);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ui::DialogSeam::clear();
        indicador.envia(60, false); // whatever settled before is gone
        c.prepara(indicador);
        ASSERT_TRUE(c.pronto());
        test::typeKey(Qt::Key_F5);
        EXPECT_EQ(textos(), QStringList{c.mensagem});
        EXPECT_EQ(ui::DialogSeam::records().value(0).kind, ui::MsgKind::Warning);
        EXPECT_EQ(linhaAtual(), 3) << "nothing moved";
        EXPECT_EQ(grade()->selectedIndex(), test::cPeso1);
        EXPECT_EQ(celula(2, test::cPeso1), peso1) << "nothing written";
        EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
        EXPECT_EQ(capturasRegistradas(), 0);
    }
    EXPECT_EQ(noBanco("peso1", 3), 98.2);

    // Not on a weight cell, or on a closed lot: the cell takes nothing.
    ui::DialogSeam::clear();
    grade()->setSelectedIndex(test::cGenero);
    test::typeKey(Qt::Key_F5);
    escolheLote(3);
    grade()->setFocus();
    grade()->setSelectedIndex(test::cPeso2);
    test::typeKey(Qt::Key_F5);
    EXPECT_EQ(textos(),
              (QStringList{QStringLiteral("Posicione a grade no Peso1 ou no Peso2 de uma carcaça para "
                                          "capturar o peso."),
                           QStringLiteral("As pesagens deste lote não podem ser alteradas. O peso não "
                                          "foi capturado.")}));
    EXPECT_EQ(capturasRegistradas(), 0);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, TypingWorksWithTheLinkDown)
{
    // A link that never answers: the window opens at once, says so, and takes typed weights.
    Indicador ausente;
    ASSERT_TRUE(ausente.escuta());
    const QString ligacao = ausente.ligacao();
    ausente.cai();
    ligaEstacao(ligacao);
    TF_CarcacaPesagem &w = abre();
    EXPECT_TRUE(controle<QFrame>("pnlBalanca")->isVisible());
    EXPECT_EQ(estado(), QStringLiteral("Desconectada"));
    escolheLote(1);
    vaiPara(3, test::cPeso1);
    test::typeKey(Qt::Key_F5);
    EXPECT_EQ(textos().size(), 1);
    EXPECT_TRUE(textos().value(0).startsWith(QStringLiteral("A balança está desconectada.")));
    ui::DialogSeam::clear();
    test::typeText(QStringLiteral("121"));
    test::typeKey(Qt::Key_Return);
    test::typeText(QStringLiteral("119"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(linhaAtual(), 4);
    EXPECT_EQ(noBanco("peso1", 3), 121);
    EXPECT_EQ(noBanco("peso2", 3), 119);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, AStationWithoutALinkWorksAsBefore)
{
    // Company 1's station linked, company 2's not: the panel follows the company chosen.
    Indicador indicador;
    ASSERT_TRUE(indicador.escuta());
    ligaEstacao(indicador.ligacao());
    abre();
    ASSERT_TRUE(indicador.aceita());
    EXPECT_TRUE(controle<QFrame>("pnlBalanca")->isVisible());
    escolheEmpresa(2);
    EXPECT_FALSE(controle<QFrame>("pnlBalanca")->isVisible());
    EXPECT_FALSE(botao("bCapturarPeso")->isVisible());
    escolheLote(9);
    vaiPara(20, test::cPeso1);
    test::typeKey(Qt::Key_F5); // nothing: no link, no message
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    test::typeText(QStringLiteral("101,5"));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    EXPECT_EQ(m_janela->linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 101.5);
    m_janela->linhas().cancel();

    // Back on company 1 the link opens again; with its row emptied, a new window has none.
    escolheEmpresa(1);
    EXPECT_TRUE(controle<QFrame>("pnlBalanca")->isVisible());
    ligaEstacao(QString());
    abre();
    EXPECT_FALSE(controle<QFrame>("pnlBalanca")->isVisible());
    EXPECT_FALSE(botao("bCapturarPeso")->isVisible());
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, TheStationRowIsReadIntoTheLinkAndABadOneIsSaid)
{
    exec(QStringLiteral(
        "update novra_pcp.parametro_balanca set balanca_ligacao = ' /dev/ttyUSB3 ', balanca_baud = 4800, "
        "balanca_bits_dados = 7, balanca_paridade = 'E', balanca_bits_parada = 2, balanca_formato = 'REGEX', "
        "balanca_padrao = '^(?<peso>[0-9.]+)$', balanca_unidade = 'KG', balanca_capacidade = 300, "
        "balanca_peso_minimo = null, balanca_leituras_estaveis = 5 where codigo_empresa = 1"));
    const std::optional<balanca::ConfigBalanca> c = weighing::estacao::ligacaoDaEstacao(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->conexao, QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(c->baud, 4800);
    EXPECT_EQ(c->bitsDados, 7);
    EXPECT_EQ(c->paridade, QChar(u'E'));
    EXPECT_EQ(c->bitsParada, 2);
    EXPECT_EQ(c->formato, balanca::Formato::Padrao);
    EXPECT_EQ(c->padrao, QStringLiteral("^(?<peso>[0-9.]+)$"));
    EXPECT_EQ(c->unidade, QStringLiteral("kg"));
    EXPECT_EQ(c->capacidade, std::optional<double>(300));
    EXPECT_FALSE(c->pesoMinimo);
    EXPECT_EQ(c->leiturasEstaveis, 5);
    EXPECT_FALSE(weighing::estacao::ligacaoDaEstacao(1, QStringLiteral("OUTRA-ESTACAO"))) << "no row";
    EXPECT_FALSE(weighing::estacao::ligacaoDaEstacao(2)) << "a row without a link";

    // A pattern the link cannot use: the panel says so, F5 says why, typing goes on.
    exec(QStringLiteral("update novra_pcp.parametro_balanca set balanca_padrao = '(?<peso>[0-9' "
                        "where codigo_empresa = 1"));
    abre();
    EXPECT_TRUE(controle<QFrame>("pnlBalanca")->isVisible());
    EXPECT_EQ(estado(), QStringLiteral("Configuração inválida"));
    escolheLote(1);
    vaiPara(3, test::cPeso1);
    test::typeKey(Qt::Key_F5);
    ASSERT_EQ(textos().size(), 1);
    EXPECT_TRUE(textos().value(0).startsWith(QStringLiteral(
        "A ligação da balança está mal configurada: O padrão do quadro da balança é inválido: ")))
        << textos().value(0).toStdString();
    EXPECT_TRUE(textos().value(0).endsWith(QStringLiteral(" O peso não foi capturado.")));
    EXPECT_EQ(m_janela->linhas().state(), db::Query::State::Browse);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(BalancaJanelaTest, ADatabaseBeforeTheLinkColumnsWorksAsBefore)
{
    exec(QStringLiteral("alter table novra_pcp.parametro_balanca drop column balanca_ligacao cascade"));
    EXPECT_FALSE(weighing::estacao::ligacaoDaEstacao(1));
    abre();
    EXPECT_FALSE(controle<QFrame>("pnlBalanca")->isVisible());
    EXPECT_FALSE(botao("bCapturarPeso")->isVisible());
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// The whole flow as at the scale: the simulator plays a carcass settling on 120,5 and the next
// on 118,0; the window runs modally in its own loop, the operator presses F5 at each settled
// weight, and the row is saved with the class of 238,5 kg.
TEST_F(BalancaJanelaTest, TheSimulatorSettlesTwiceAndF5TwiceSavesTheRowThroughTheModalLoop)
{
    QProcess simulador;
    simulador.start(qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/pesagem-balanca"),
                    {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--weights"),
                     QStringLiteral("120.5,118.0"), QStringLiteral("--interval"), QStringLiteral("25"),
                     QStringLiteral("--motion"), QStringLiteral("6"), QStringLiteral("--settled"),
                     QStringLiteral("60"), QStringLiteral("--empty"), QStringLiteral("6")});
    const auto fim = qScopeGuard([&simulador] {
        simulador.kill();
        simulador.waitForFinished(5000);
    });
    ASSERT_TRUE(simulador.waitForStarted(5000) && simulador.waitForReadyRead(5000));
    const QString ligacao = QString::fromLocal8Bit(simulador.readLine()).trimmed();
    ASSERT_TRUE(ligacao.startsWith(QStringLiteral("tcp:"))) << ligacao.toStdString();
    ligaEstacao(ligacao);
    semPesos(3);

    m_janela = std::make_unique<TF_CarcacaPesagem>();
    QStringList passos;
    bool modal = false;
    // Driven from inside the window's own modal loop, once it runs.
    QTimer vigia;
    const QDeadlineTimer prazo(30'000);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != m_janela.get()) {
            if (prazo.hasExpired()) {
                vigia.stop();
                m_janela->close();
            }
            return;
        }
        vigia.stop();
        modal = true;
        const auto fecha = qScopeGuard([&] { m_janela->close(); });
        m_janela->activateWindow();
        if (!QTest::qWaitForWindowActive(m_janela.get()))
            return;
        escolheLote(1);
        vaiPara(3, test::cPeso1);
        if (!mostra(QStringLiteral("120,50 kg"), QStringLiteral("ESTÁVEL"), 15000))
            return;
        test::typeKey(Qt::Key_F5);
        passos << QStringLiteral("Peso1 %1, %2").arg(linhaAtual()).arg(grade()->selectedIndex());
        if (!mostra(QStringLiteral("118,00 kg"), QStringLiteral("ESTÁVEL"), 15000))
            return;
        test::typeKey(Qt::Key_F5);
        passos << QStringLiteral("Peso2 %1, %2").arg(linhaAtual()).arg(grade()->selectedIndex());
    });
    vigia.start(20);
    ui::showModal(m_janela.get());

    EXPECT_TRUE(modal);
    EXPECT_EQ(passos, (QStringList{QStringLiteral("Peso1 3, %1").arg(test::cPeso2),
                                   QStringLiteral("Peso2 4, %1").arg(test::cPeso1)}));
    EXPECT_EQ(noBanco("peso1", 3), 120.5);
    EXPECT_EQ(noBanco("peso2", 3), 118.0);
    // 238,5 kg less the company's 2 % discount, 233,73 kg: BOI from 200,01 to 300.
    EXPECT_EQ(noBanco("id_classificacao_pesagem", 3), 13);
    EXPECT_EQ(capturasRegistradas(), 2);
    EXPECT_EQ(conta(QStringLiteral(
                  "select count(*) from novra_pec.captura_peso where lado = 1 and peso::text = '120.50' "
                  "and quadro = convert_to('ST,GS,+0120.50kg', 'UTF8')")),
              1);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace

// The weighing record from the window: a capture is recorded with its row's save and never
// without it, a weight already saved is replaced only when the operator says so, and what the
// window recorded checks clean.
class RegistroJanelaTest : public BalancaJanelaTest {
protected:
    int registros() const { return conta(QStringLiteral("select count(*) from novra_pec.captura_peso")); }
    QStringList divergencias() const
    {
        QStringList s;
        for (const weighing::registro::Falha &f : weighing::registro::verifica(1).falhas)
            s << f.texto;
        return s;
    }
};

TEST_F(RegistroJanelaTest, EscAfterF5LeavesNoRecordAndTheCarcassMayBeCapturedAgain)
{
    Indicador indicador;
    TF_CarcacaPesagem &w = abreLigada(indicador);
    vaiPara(3, test::cPeso1);
    indicador.envia(130, true, 3);
    ASSERT_TRUE(mostra(QStringLiteral("130,00 kg"), QStringLiteral("ESTÁVEL")));
    m_resposta = ui::Button::Yes; // replace the saved 98,2
    test::typeKey(Qt::Key_F5);
    ASSERT_EQ(w.linhas().state(), db::Query::State::Edit);
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 130);
    test::typeKey(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 98.2);
    EXPECT_EQ(registros(), 0) << "a cancelled capture leaves nothing";
    EXPECT_EQ(noBanco("peso1", 3), 98.2);

    // The carcass still hangs: it may be captured again, and this time the row is saved.
    ui::DialogSeam::clear();
    vaiPara(3, test::cPeso1);
    test::typeKey(Qt::Key_F5);
    ASSERT_EQ(w.linhas().state(), db::Query::State::Edit) << textos().join(u'\n').toStdString();
    test::typeKey(Qt::Key_Return); // Peso2 as it is: the row is saved on leaving it
    EXPECT_EQ(noBanco("peso1", 3), 130);
    EXPECT_EQ(registros(), 1);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.captura_peso where peso_substituido = 98.2")),
        1);
    EXPECT_TRUE(divergencias().isEmpty()) << divergencias().join(u'\n').toStdString();
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(RegistroJanelaTest, ReplacingASavedWeightAsksFirstAndNoWritesNothing)
{
    Indicador indicador;
    TF_CarcacaPesagem &w = abreLigada(indicador);
    indicador.envia(130, true, 3);
    ASSERT_TRUE(mostra(QStringLiteral("130,00 kg"), QStringLiteral("ESTÁVEL")));
    m_resposta = ui::Button::No;
    test::typeKey(Qt::Key_F5);
    ASSERT_EQ(ui::DialogSeam::records().size(), 1);
    const ui::DialogRecord pergunta = ui::DialogSeam::records().first();
    EXPECT_EQ(pergunta.kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(pergunta.text, QStringLiteral("O Peso1 da carcaça 5 já tem o peso 98,2 kg gravado.\r"
                                            "Substituí-lo pelo peso da balança, 130,00 kg?"));
    EXPECT_EQ(pergunta.buttons, ui::Button::Yes | ui::Button::No);
    EXPECT_EQ(pergunta.defaultButton, ui::Button::No);
    // No: the cell, the row, the record and the audit log are untouched; the grid stays.
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso1);
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO1")).asFloat(), 98.2);
    EXPECT_EQ(registros(), 0);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra.log_novra")), 0);

    // Yes: the capture replaces it, recorded as a correction of the weight it replaced; then the
    // next half carcass goes into Peso2 (also saved: 97,6 kg), and the row verifies clean.
    ui::DialogSeam::clear();
    m_resposta = ui::Button::Yes;
    test::typeKey(Qt::Key_F5);
    EXPECT_EQ(textos().size(), 1);
    indicador.envia(0, true, 3); // the hook emptied
    indicador.envia(60, false);
    indicador.envia(128.35, true, 3);
    ASSERT_TRUE(mostra(QStringLiteral("128,35 kg"), QStringLiteral("ESTÁVEL")));
    test::typeKey(Qt::Key_F5);
    EXPECT_EQ(linhaAtual(), 4);
    EXPECT_EQ(noBanco("peso1", 3), 130);
    EXPECT_EQ(noBanco("peso2", 3), 128.35);
    // The grid's cell rounds; its tooltip gives the weight as stored, and where it came from.
    EXPECT_EQ(grade()->model()->index(2, test::cPeso2).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Peso2 gravado: 128,35 (capturado)"));
    EXPECT_EQ(conta(QStringLiteral(
                  "select count(*) from novra_pec.captura_peso where tipo = 'C' and "
                  "((lado = 1 and peso_substituido = 98.2) or (lado = 2 and peso_substituido = 97.6))")),
              2);
    EXPECT_TRUE(divergencias().isEmpty()) << divergencias().join(u'\n').toStdString();

    // A weight typed over a capture is recorded as typed, and still verifies clean; the same
    // weight changed afterwards by the superuser does not.
    vaiPara(3, test::cPeso1);
    test::typeText(QStringLiteral("131"));
    test::typeKey(Qt::Key_Return);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(noBanco("peso1", 3), 131);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.captura_peso where tipo = 'D' and lado = 1 "
                             "and peso = 131 and peso_substituido = 130")),
        1);
    EXPECT_TRUE(divergencias().isEmpty()) << divergencias().join(u'\n').toStdString();
    test::exec(
        m_db->db(),
        QStringLiteral("update novra_pec.carcaca_pesagem set peso2 = 129 where id_carcaca_pesagem = 3"));
    EXPECT_EQ(divergencias(),
              QStringList{QStringLiteral("Pesagem 3 (carcaça 6, Peso2): o peso gravado 129 difere do "
                                         "último registro (128.35 kg, sequência 2).")
                              .replace(QStringLiteral("128.35"), QStringLiteral("128,35"))});
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}
