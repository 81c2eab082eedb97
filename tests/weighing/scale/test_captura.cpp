// The capture rule without I/O: a table of what the link knows at the key press against the
// station's configuration, the reading taken or the refusal and its words; a settling taken
// once; the frame written for the audit log byte for byte.
#include "weighing/scale/CapturaBalanca.h"

#include <gtest/gtest.h>

using namespace pesagem::balanca;

namespace {

constexpr qint64 kAgora = 100'000;

Leitura leitura(double peso, bool estavel, const char *unidade = "kg", qint64 idadeMs = 100,
                Limite limite = Limite::Normal)
{
    Leitura l;
    l.peso = peso;
    l.unidade = QString::fromLatin1(unidade);
    l.estavel = estavel;
    l.limite = limite;
    l.recebidaMs = kAgora - idadeMs;
    l.bruto = escreverQuadro(Formato::Csv, l, 1).chopped(2);
    return l;
}

Instantaneo instante(std::optional<Leitura> l, bool assentada,
                     EstadoLigacao estado = EstadoLigacao::Conectada)
{
    Instantaneo i;
    i.estado = estado;
    i.ultima = std::move(l);
    i.assentada = assentada;
    i.assentamento = 7;
    i.agoraMs = kAgora;
    return i;
}

ConfigBalanca estacao(std::optional<double> minimo = 20, std::optional<double> capacidade = 500)
{
    ConfigBalanca c;
    c.conexao = QStringLiteral("tcp:127.0.0.1:4001");
    c.unidade = QStringLiteral("kg");
    c.pesoMinimo = minimo;
    c.capacidade = capacidade;
    return c;
}

} // namespace

TEST(CapturaTest, Tabela)
{
    struct Caso {
        const char *nome;
        Instantaneo agora;
        ConfigBalanca config;
        Recusa recusa;
        const char *mensagem; ///< the refusal's words (empty: taken)
    };
    const Caso casos[] = {
        {"estável e assentada", instante(leitura(120.5, true), true), estacao(), Recusa::Nenhuma, ""},
        {"no mínimo", instante(leitura(20, true), true), estacao(), Recusa::Nenhuma, ""},
        {"na capacidade", instante(leitura(500, true), true), estacao(), Recusa::Nenhuma, ""},
        {"sem limites", instante(leitura(0.5, true), true), estacao(std::nullopt, std::nullopt),
         Recusa::Nenhuma, ""},
        {"desconectada", instante(std::nullopt, false, EstadoLigacao::Desligada), estacao(),
         Recusa::Desligada,
         "A balança está desconectada. O peso não foi capturado; verifique a ligação da balança ou digite o "
         "peso."},
        {"nenhuma leitura ainda", instante(std::nullopt, false), estacao(), Recusa::SemLeitura,
         "A balança ainda não enviou nenhuma leitura. O peso não foi capturado."},
        {"leitura de mais de 2 s", instante(leitura(120.5, true, "kg", 2001), true, EstadoLigacao::SemDados),
         estacao(), Recusa::Antiga,
         "A última leitura da balança tem mais de 2 segundos. O peso não foi capturado; verifique a balança "
         "ou "
         "digite o peso."},
        {"leitura de 2 s exatos", instante(leitura(120.5, true, "kg", 2000), true), estacao(),
         Recusa::Nenhuma, ""},
        {"sobrecarga",
         instante(leitura(0, false, "kg", 100, Limite::Sobrecarga), false, EstadoLigacao::Sobrecarga),
         estacao(), Recusa::Sobrecarga, "A balança está em sobrecarga. O peso não foi capturado."},
        {"subcarga", instante(leitura(0, false, "kg", 100, Limite::Subcarga), false), estacao(),
         Recusa::Subcarga, "A balança está abaixo de zero (subcarga). O peso não foi capturado."},
        {"em movimento", instante(leitura(120.5, false), false), estacao(), Recusa::Movimento,
         "O peso da balança não está estável. O peso não foi capturado; aguarde a balança estabilizar e "
         "capture de novo."},
        {"estável mas ainda não assentada", instante(leitura(120.5, true), false), estacao(),
         Recusa::Movimento,
         "O peso da balança não está estável. O peso não foi capturado; aguarde a balança estabilizar e "
         "capture de novo."},
        {"outra unidade", instante(leitura(265.5, true, "lb"), true), estacao(), Recusa::Unidade,
         "A balança envia o peso em lb, e a estação pesa em kg. O peso não foi capturado."},
        {"sem unidade no quadro", instante(leitura(120.5, true, ""), true), estacao(), Recusa::Unidade,
         "A balança envia o peso sem unidade, e a estação pesa em kg. O peso não foi capturado."},
        {"abaixo do mínimo", instante(leitura(19.9, true), true), estacao(), Recusa::ForaDaFaixa,
         "O peso 19,9 kg está fora da faixa da balança (de 20 kg a 500 kg). O peso não foi capturado."},
        {"acima da capacidade", instante(leitura(500.5, true), true), estacao(), Recusa::ForaDaFaixa,
         "O peso 500,5 kg está fora da faixa da balança (de 20 kg a 500 kg). O peso não foi capturado."},
        {"zero sem mínimo", instante(leitura(0, true), true), estacao(std::nullopt, 500), Recusa::ForaDaFaixa,
         "O peso 0 kg está fora da faixa da balança (acima de 0 kg até 500 kg). O peso não foi capturado."},
        {"negativo sem limites", instante(leitura(-1.25, true), true), estacao(std::nullopt, std::nullopt),
         Recusa::ForaDaFaixa,
         "O peso -1,25 kg está fora da faixa da balança (acima de 0 kg). O peso não foi capturado."},
        {"só o mínimo", instante(leitura(12, true), true), estacao(15, std::nullopt), Recusa::ForaDaFaixa,
         "O peso 12 kg está fora da faixa da balança (a partir de 15 kg). O peso não foi capturado."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const Captura r = avaliarCaptura(c.agora, c.config, 0);
        EXPECT_EQ(r.recusa, c.recusa);
        EXPECT_EQ(r.mensagem, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(r.leitura.has_value(), c.recusa == Recusa::Nenhuma);
        if (r.leitura) {
            EXPECT_DOUBLE_EQ(r.leitura->peso, c.agora.ultima->peso);
            EXPECT_EQ(r.leitura->bruto, c.agora.ultima->bruto) << "the frame goes with the reading";
            EXPECT_EQ(r.assentamento, c.agora.assentamento);
        }
    }
}

TEST(CapturaTest, UmAssentamentoSeCapturaUmaVez)
{
    const ConfigBalanca c = estacao();
    Instantaneo agora = instante(leitura(120.5, true), true);
    const Captura primeira = avaliarCaptura(agora, c, 0);
    ASSERT_TRUE(primeira.leitura);
    const Captura segunda = avaliarCaptura(agora, c, primeira.assentamento);
    EXPECT_EQ(segunda.recusa, Recusa::JaCapturada);
    EXPECT_EQ(
        segunda.mensagem,
        QStringLiteral("Este peso (120,5 kg) já foi capturado. O peso não foi capturado de novo; retire a "
                       "carcaça e aguarde a próxima pesagem estabilizar."));
    // The next settling, even on the same weight, is a new weighing.
    agora.assentamento = primeira.assentamento + 1;
    EXPECT_TRUE(avaliarCaptura(agora, c, primeira.assentamento).leitura);
}

TEST(CapturaTest, PadraoSemGrupoDeUnidadePesaNaUnidadeDaEstacao)
{
    ConfigBalanca c = estacao();
    c.formato = Formato::Padrao;
    c.padrao = QStringLiteral("^(?<estavel>S)?\\s*(?<peso>[0-9.]+)$");
    EXPECT_TRUE(avaliarCaptura(instante(leitura(120.5, true, ""), true), c, 0).leitura);
    c.padrao = QStringLiteral("^(?<peso>[0-9.]+)\\s*(?<unidade>\\w*)$");
    EXPECT_EQ(avaliarCaptura(instante(leitura(120.5, true, ""), true), c, 0).recusa, Recusa::Unidade)
        << "a pattern that reads the unit must find it";
}

TEST(CapturaTest, AssentamentosContamCadaAssentamento)
{
    Assentamento a(3);
    auto registra = [&a](double peso, bool estavel) {
        Leitura l;
        l.peso = peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = estavel;
        a.registrar(l);
    };
    EXPECT_EQ(a.assentamentos(), 0u);
    for (int i = 0; i < 5; ++i)
        registra(120.5, true);
    EXPECT_EQ(a.assentamentos(), 1u) << "settled once, however long it stays";
    registra(60, false);
    for (int i = 0; i < 3; ++i)
        registra(118, true);
    EXPECT_EQ(a.assentamentos(), 2u);
    a.limpar();
    EXPECT_FALSE(a.registrada());
    for (int i = 0; i < 3; ++i)
        registra(118, true);
    EXPECT_EQ(a.assentamentos(), 3u) << "a link found again settles anew";
}

TEST(CapturaTest, QuadroLegivelParaAAuditoria)
{
    const struct {
        QByteArray quadro;
        const char *texto;
    } casos[] = {
        {"ST,GS,+0120.50kg", "ST,GS,+0120.50kg"},
        {QByteArray("\x02(1 001205000000\r\x00", 18), "\\x02(1 001205000000\\x0D\\x00"},
        {"a\\b\x7f\xff", "a\\\\b\\x7F\\xFF"},
        {"", ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(quadroLegivel(c.quadro), QString::fromLatin1(c.texto));
    }
}

TEST(CapturaTest, PesoLegivel)
{
    EXPECT_EQ(pesoLegivel(120.5, QStringLiteral("kg")), QStringLiteral("120,5 kg"));
    EXPECT_EQ(pesoLegivel(118.0, QStringLiteral("kg")), QStringLiteral("118 kg"));
    EXPECT_EQ(pesoLegivel(0.125, QString()), QStringLiteral("0,125"));
    EXPECT_EQ(pesoLegivel(-0.0001, QStringLiteral("kg")), QStringLiteral("0 kg"));
}
