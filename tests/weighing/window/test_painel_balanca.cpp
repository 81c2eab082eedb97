// The scale panel and the station's row beyond the link itself, on lot 1 of the demonstration
// data (company 1's station: kg, 20 to 500 kg, 3 equal readings): the return rule, the zero
// band, net readings and the settle time read from the row and checked by the database, and
// an older row upgraded; the return to zero through F5 (the same carcass settling again is
// refused, a capture undone is taken again); the reading with the indicator's own decimals,
// "LÍQUIDO" and its tare, a frame not zeroed since power-up; the system's reason of a port
// that cannot open, and bytes that are no frame.
#include "platform/pgserver/PrivateServer.h"
#include "tests/support/JanelaPesagemTeste.h"
#include "tests/support/Operator.h"
#include "weighing/scale/CapturaBalanca.h"
#include "weighing/window/EstacaoBalanca.h"
#include "weighing/window/PainelBalanca.h"

#include <QLabel>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

using namespace pesagem;
using pesagem::balanca::Formato;
using pesagem::balanca::Leitura;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

/// The indicator's side: a TCP port the station's row points at; the test writes its bytes.
class Indicador {
public:
    bool escuta() { return m_servidor.listen(QHostAddress::LocalHost); }
    QString ligacao() const { return QStringLiteral("tcp:127.0.0.1:%1").arg(m_servidor.serverPort()); }
    bool aceita()
    {
        if (!QTest::qWaitFor([this] { return m_servidor.hasPendingConnections(); }, 5000))
            return false;
        m_cliente = m_servidor.nextPendingConnection();
        return m_cliente != nullptr;
    }
    void envia(const QByteArray &bytes, int vezes = 1)
    {
        ASSERT_NE(m_cliente, nullptr);
        m_cliente->write(bytes.repeated(vezes));
        m_cliente->flush();
    }

private:
    QTcpServer m_servidor;
    QTcpSocket *m_cliente = nullptr;
};

QByteArray linha(const char *texto)
{
    return QByteArray(texto) + "\r\n";
}

/// An STX frame: status words A, B, C, six digits of weight and six of tare.
QByteArray stx(char a, char b, const char *peso, const char *tara = "000000")
{
    return QByteArray("\x02") + a + b + '\x20' + peso + tara + '\r';
}

/// The columns and checks of the station's table, as the catalogue describes them.
const QString kDescricao =
    QStringLiteral("select string_agg(x, ' | ' order by x) from ("
                   " select column_name || ' ' || data_type || coalesce('(' || numeric_precision || ',' || "
                   "numeric_scale || ')',"
                   " '') || coalesce('(' || character_maximum_length || ')', '') as x"
                   "   from information_schema.columns"
                   "  where table_schema = 'novra_pcp' and table_name = 'parametro_balanca'"
                   " union all"
                   " select conname || ' ' || pg_get_constraintdef(oid) from pg_constraint"
                   "  where conrelid = 'novra_pcp.parametro_balanca'::regclass) t");

class PainelBalancaTest : public test::JanelaPesagemTest {
protected:
    void ligaEstacao(const QString &ligacao, const QString &formato = QStringLiteral("CSV"))
    {
        test::exec(
            m_db->db(),
            QStringLiteral("update novra_pcp.parametro_balanca set balanca_ligacao = ?, balanca_formato = ? "
                           "where codigo_empresa = 1"),
            {ligacao, formato});
    }
    QLabel *rotulo(const char *nome) const { return controle<QLabel>(nome); }
    QString texto(const char *nome) const { return rotulo(nome)->text(); }
    /// Waits until the panel shows `peso` and the mark `marca`.
    bool mostra(const QString &peso, const QString &marca) const
    {
        return QTest::qWaitFor(
            [&] { return texto("lblPesoBalanca") == peso && texto("lblEstabilidade") == marca; }, 5000);
    }
    double noBanco(const char *coluna, int id) const
    {
        return valor(QStringLiteral("select %1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = %2")
                         .arg(QLatin1String(coluna))
                         .arg(id));
    }
    QString celula(int linha, int coluna) const
    {
        return grade()->model()->index(linha, coluna).data().toString();
    }
    double linhaAtual() const
    {
        return m_janela->linhas().fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asFloat();
    }
    /// The window on lot 1 linked to `indicador` (in `formato`), the grid on row 3's Peso1; row 3
    /// as generated, no weight saved yet (a saved one would be replaced only after a question).
    void abreLigada(Indicador &indicador, const QString &formato = QStringLiteral("CSV"))
    {
        test::exec(m_db->db(), QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 0, peso2 = 0 "
                                              "where id_carcaca_pesagem = 3"));
        ASSERT_TRUE(indicador.escuta());
        ligaEstacao(indicador.ligacao(), formato);
        abre();
        ASSERT_TRUE(indicador.aceita());
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return texto("lblEstadoBalanca") == QStringLiteral("Conectada"); }, 5000));
        escolheLote(1);
        vaiPara(3, test::cPeso1);
    }
    /// F5, and the message it gave (empty: none).
    QString f5()
    {
        ui::DialogSeam::clear();
        test::typeKey(Qt::Key_F5);
        const QString dito = textos().join(u'\n');
        ui::DialogSeam::clear();
        return dito;
    }
};

TEST_F(PainelBalancaTest, TheStationsReturnRuleNetAndSettleTimeAreReadAndChecked)
{
    // Empty columns: the return to zero with the minimum as the zero band, gross only.
    std::optional<balanca::ConfigBalanca> c = weighing::estacao::ligacaoDaEstacao(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->regraRetorno, balanca::RegraRetorno::Zero);
    EXPECT_FALSE(c->zonaZero);
    EXPECT_FALSE(c->diferencaMinima);
    EXPECT_FALSE(c->capturaLiquido);
    EXPECT_EQ(c->tempoAssentamentoMs, 0);
    EXPECT_EQ(balanca::zonaDeZero(*c), 20) << "the minimum weight";

    exec(QStringLiteral("update novra_pcp.parametro_balanca set balanca_retorno = 'DIFERENCA', "
                        "balanca_diferenca_minima = 2.5, balanca_zona_zero = 5, balanca_liquido = 1, "
                        "balanca_tempo_assentamento = 600 where codigo_empresa = 1"));
    c = weighing::estacao::ligacaoDaEstacao(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->regraRetorno, balanca::RegraRetorno::Diferenca);
    EXPECT_EQ(c->diferencaMinima, std::optional<double>(2.5));
    EXPECT_EQ(c->zonaZero, std::optional<double>(5));
    EXPECT_TRUE(c->capturaLiquido);
    EXPECT_EQ(c->tempoAssentamentoMs, 600);
    EXPECT_EQ(balanca::zonaDeZero(*c), 5);
    exec(QStringLiteral(
        "update novra_pcp.parametro_balanca set balanca_retorno = 'NENHUM', balanca_liquido = 0 "
        "where codigo_empresa = 1"));
    c = weighing::estacao::ligacaoDaEstacao(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->regraRetorno, balanca::RegraRetorno::Desligada) << "off only when the row says so";
    EXPECT_FALSE(c->capturaLiquido);

    // What the database refuses, as the checks say.
    struct Recusado {
        const char *colunas;
        QVariantList valores;
    };
    const Recusado recusados[] = {
        {"balanca_retorno = ?", {QStringLiteral("SEMPRE")}},
        {"balanca_retorno = ?, balanca_diferenca_minima = null", {QStringLiteral("DIFERENCA")}},
        {"balanca_diferenca_minima = ?", {0}},
        {"balanca_zona_zero = ?", {0}},
        {"balanca_zona_zero = ?", {20.5}}, // above the minimum weight: a carcass would count as none
        {"balanca_liquido = ?", {2}},
        {"balanca_tempo_assentamento = ?", {-1}},
    };
    for (const Recusado &r : recusados) {
        QSqlQuery q(m_db->db());
        ASSERT_TRUE(
            q.prepare(QStringLiteral("update novra_pcp.parametro_balanca set %1 where codigo_empresa = 1")
                          .arg(QLatin1String(r.colunas))));
        for (const QVariant &v : r.valores)
            q.addBindValue(v);
        EXPECT_FALSE(q.exec()) << r.colunas;
    }
    exec(QStringLiteral(
        "update novra_pcp.parametro_balanca set balanca_zona_zero = 20 where codigo_empresa = 1"));
}

TEST_F(PainelBalancaTest, TheUpgradeGivesAStationRowOfTheFirstLinkTheNewColumns)
{
    // A database upgraded before the rule, the zero band, net readings and the settle time.
    const QString novo = test::scalar(m_db->db(), kDescricao).toString();
    ASSERT_TRUE(novo.contains(QStringLiteral("balanca_retorno character varying(10)"))) << novo.toStdString();
    exec(QStringLiteral("alter table novra_pcp.parametro_balanca drop column balanca_tempo_assentamento, "
                        "drop column balanca_retorno, drop column balanca_zona_zero, "
                        "drop column balanca_diferenca_minima, drop column balanca_liquido"));
    // The window reads it as before: the defaults.
    const std::optional<balanca::ConfigBalanca> antes = weighing::estacao::ligacaoDaEstacao(1);
    ASSERT_TRUE(antes);
    EXPECT_EQ(antes->regraRetorno, balanca::RegraRetorno::Zero);

    const QString upgrade = pgserver::PrivateServer::sqlFolder() + QStringLiteral("/upgrade_balanca.sql");
    ASSERT_NO_THROW(test::testServer().runSqlFile(m_db->name(), upgrade));
    ASSERT_NO_THROW(test::testServer().runSqlFile(m_db->name(), upgrade)) << "a second run changes nothing";
    EXPECT_EQ(test::scalar(m_db->db(), kDescricao).toString(), novo);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pcp.parametro_balanca where codigo_empresa = 1 "
                             "and balanca_ligacao = 'tcp:127.0.0.1:4001' and balanca_retorno is null")),
        1)
        << "the station kept, with the defaults";
}

// The issue's own sequence over TCP: a settling captured, one frame of motion and the same
// weight settled again, F5: refused, twice; the hook emptied and the next half carcass
// settled: taken into Peso2. A capture undone before its row was saved is taken again.
TEST_F(PainelBalancaTest, TheSameCarcassIsNotCapturedTwiceUntilTheHookIsEmptied)
{
    Indicador indicador;
    abreLigada(indicador);
    const QString retire = QStringLiteral("Retire a carcaça da balança: o peso não voltou a zero desde a "
                                          "última captura. O peso não foi capturado.");
    indicador.envia(linha("ST,GS,+0120.50kg"), 3);
    ASSERT_TRUE(mostra(QStringLiteral("120,50 kg"), QStringLiteral("ESTÁVEL")));
    const QString peso2 = celula(2, test::cPeso2);
    EXPECT_EQ(f5(), QString());
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        indicador.envia(linha("US,GS,+0120.50kg"));
        ASSERT_TRUE(mostra(QStringLiteral("120,50 kg"), QStringLiteral("EM MOVIMENTO")));
        indicador.envia(linha("ST,GS,+0120.50kg"), 3);
        ASSERT_TRUE(mostra(QStringLiteral("120,50 kg"), QStringLiteral("ESTÁVEL")));
        EXPECT_EQ(f5(), retire);
        EXPECT_EQ(grade()->selectedIndex(), test::cPeso2) << "nothing moved";
        EXPECT_EQ(celula(2, test::cPeso2), peso2) << "nothing written";
    }

    // The capture dropped before its row was saved (the window's Esc): the carcass still hangs
    // and is taken again.
    auto *painel = controle<weighing::PainelBalanca>("pnlBalanca");
    painel->capturaDesfeita();
    grade()->setSelectedIndex(test::cPeso1);
    EXPECT_EQ(f5(), QString());
    EXPECT_EQ(grade()->selectedIndex(), test::cPeso2);
    EXPECT_EQ(f5(), retire);

    indicador.envia(linha("US,GS,+0060.25kg") + linha("ST,GS,+0000.00kg") + linha("US,GS,+0090.00kg"));
    indicador.envia(linha("ST,GS,+0118.00kg"), 3);
    ASSERT_TRUE(mostra(QStringLiteral("118,00 kg"), QStringLiteral("ESTÁVEL")));
    EXPECT_EQ(f5(), QString());
    EXPECT_EQ(linhaAtual(), 4);
    EXPECT_EQ(noBanco("peso1", 3), 120.5);
    EXPECT_EQ(noBanco("peso2", 3), 118.0);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// What the panel shows is what the indicator shows: its decimals and increment, net with the
// tare, a frame not zeroed since power-up; and F5 refuses the net and the not zeroed.
TEST_F(PainelBalancaTest, ThePanelShowsTheIndicatorsOwnDecimalsNetAndPowerUp)
{
    Indicador indicador;
    abreLigada(indicador, QStringLiteral("STX"));
    // Word A 0x3D: three decimals, x5; 0x2A: whole kilograms; 0x2B: one decimal. Word B 0x30:
    // kg, gross, stable; 0x31: net; 0x70: not zeroed since power-up.
    const struct {
        const char *nome;
        QByteArray quadro;
        const char *peso;
        const char *marca;
        const char *liquido;
        const char *tara;
        const char *recusa; ///< F5's words (empty: not tried)
    } casos[] = {
        {"cinco gramas", stx(0x3D, 0x30, "120505"), "120,505 kg", "ESTÁVEL", "", "", ""},
        {"um quilo", stx(0x2A, 0x30, "000120"), "120 kg", "ESTÁVEL", "", "", ""},
        {"líquido com a tara", stx(0x2B, 0x31, "001180", "000025"), "118,0 kg", "ESTÁVEL", "LÍQUIDO",
         "Tara 2,5 kg",
         "A balança mostra o peso líquido, e a estação captura só o peso bruto. O peso não foi capturado; "
         "retire a "
         "tara da balança e capture de novo."},
        {"não zerada desde que ligou", stx(0x2B, 0x70, "001205"), "120,5 kg", "NÃO ZERADA", "", "",
         "A balança não foi zerada desde que foi ligada. O peso não foi capturado; zere a balança vazia e "
         "capture "
         "de novo."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        indicador.envia(c.quadro, 3);
        ASSERT_TRUE(mostra(QString::fromUtf8(c.peso), QString::fromUtf8(c.marca)))
            << texto("lblPesoBalanca").toStdString() << " " << texto("lblEstabilidade").toStdString();
        EXPECT_EQ(texto("lblLiquido"), QString::fromUtf8(c.liquido));
        EXPECT_EQ(texto("lblTara"), QString::fromUtf8(c.tara));
        if (*c.recusa) {
            EXPECT_EQ(f5(), QString::fromUtf8(c.recusa));
            EXPECT_EQ(m_janela->linhas().state(), db::Query::State::Browse) << "nothing written";
        }
    }
    EXPECT_EQ(noBanco("peso1", 3), 0) << "nothing written";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// A port that cannot open says why, in the panel and in F5's refusal; bytes that are no frame
// are told from silence, and the refused frames are counted.
TEST_F(PainelBalancaTest, APortThatCannotOpenSaysWhyAndUnreadableBytesAreTold)
{
    ligaEstacao(QStringLiteral("/dev/ttyNAOEXISTE%1").arg(::getpid()));
    abre();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return rotulo("lblEstadoBalanca")->toolTip().startsWith(QStringLiteral("Desconectada: ")); },
        5000));
    EXPECT_EQ(texto("lblEstadoBalanca"), QStringLiteral("Desconectada"));
    const QString motivo = rotulo("lblEstadoBalanca")->toolTip().section(u'\n', 0, 0).mid(14);
    EXPECT_FALSE(motivo.isEmpty());
    EXPECT_TRUE(rotulo("lblEstadoBalanca")->toolTip().endsWith(QStringLiteral("\nQuadros rejeitados: 0")));
    escolheLote(1);
    vaiPara(3, test::cPeso1);
    EXPECT_EQ(f5(),
              QStringLiteral("A balança está desconectada. O peso não foi capturado; verifique a ligação da "
                             "balança ou digite o peso. Motivo: %1.")
                  .arg(motivo));

    // The wrong baud rate, as the window sees it: bytes, and no frame read from them.
    Indicador indicador;
    ASSERT_TRUE(indicador.escuta());
    ligaEstacao(indicador.ligacao());
    abre();
    ASSERT_TRUE(indicador.aceita());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            indicador.envia(QByteArray("\xf3\x1c\x9a\xe0\x06\r\n"));
            return texto("lblEstadoBalanca") == QStringLiteral("Quadros ilegíveis");
        },
        6000));
    EXPECT_FALSE(rotulo("lblEstadoBalanca")->toolTip().endsWith(QStringLiteral("Quadros rejeitados: 0")));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
