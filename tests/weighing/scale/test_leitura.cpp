// The indicator's frames read without I/O: each format's cases, the cutting of a stream that
// arrives in pieces with noise and broken frames, and the settling rule.
#include "weighing/scale/LeituraBalanca.h"

#include <gtest/gtest.h>

using namespace pesagem::balanca;

namespace {

struct Caso {
    const char *nome;
    QByteArray quadro;
    bool lido;
    double peso = 0;
    const char *unidade = "";
    bool estavel = false;
    bool liquido = false;
    Limite limite = Limite::Normal;
};

void confere(const Caso &c, const std::optional<Leitura> &l)
{
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(l.has_value(), c.lido);
    if (!l)
        return;
    EXPECT_DOUBLE_EQ(l->peso, c.peso);
    EXPECT_EQ(l->unidade, QString::fromLatin1(c.unidade));
    EXPECT_EQ(l->estavel, c.estavel);
    EXPECT_EQ(l->liquido, c.liquido);
    EXPECT_EQ(l->limite, c.limite);
    // A line is kept without its line end; an STX frame ends in CR (or its checksum) itself.
    QByteArray bruto = c.quadro;
    if (!bruto.startsWith('\x02'))
        while (bruto.endsWith('\r') || bruto.endsWith('\n'))
            bruto.chop(1);
    EXPECT_EQ(l->bruto, bruto);
}

/// An STX frame from its status words and digits, with or without its checksum.
QByteArray stx(char a, char b, char c, const char *peso, const char *tara, bool soma = false)
{
    QByteArray q;
    q.append('\x02').append(a).append(b).append(c).append(peso).append(tara).append('\r');
    if (soma) {
        unsigned s = 0;
        for (char x : q)
            s += static_cast<unsigned char>(x);
        q.append(char((0x80 - (s & 0x7F)) & 0x7F));
    }
    return q;
}

} // namespace

TEST(LeituraCsvTest, Casos)
{
    const Caso casos[] = {
        {"estável bruto", "ST,GS,+0120.50kg\r\n", true, 120.5, "kg", true, false},
        {"instável líquido", "US,NT,+0118.00kg\r\n", true, 118.0, "kg", false, true},
        {"negativo", "ST,GS,-0002.50kg\r\n", true, -2.5, "kg", true, false},
        {"unidade com espaço", "ST,GS,+00012.34  g\r\n", true, 12.34, "g", true, false},
        {"sinal e brancos", "ST,GS,+   120.5 kg\r\n", true, 120.5, "kg", true, false},
        {"sem cabeçalho bruto/líquido", "ST,+0120.50kg\r\n", true, 120.5, "kg", true, false},
        {"sem unidade (cortado)", "ST,GS,+0120.50\r\n", false},
        {"campo de unidade em branco", "ST,GS,+0012345  \r\n", true, 12345, "", true, false},
        {"sobrecarga com ponto", "OL,GS,+    .  kg\r\n", true, 0, "kg", false, false, Limite::Sobrecarga},
        {"subcarga com ponto", "OL,GS,-    .  kg\r\n", true, 0, "kg", false, false, Limite::Subcarga},
        {"só LF", "ST,GS,+0120.50kg\n", true, 120.5, "kg", true, false},
        {"minúsculas", "st,gs,+0120.50KG\r\n", true, 120.5, "kg", true, false},
        {"sobrecarga", "OL,GS,+9999999kg\r\n", true, 0, "kg", false, false, Limite::Sobrecarga},
        {"subcarga", "OL,GS,-9999999kg\r\n", true, 0, "kg", false, false, Limite::Subcarga},
        {"sobrecarga em brancos", "OL,GS,        kg\r\n", true, 0, "kg", false, false, Limite::Sobrecarga},
        {"cabeçalho desconhecido", "QT,GS,+0000012PC\r\n", false},
        {"tara exibida", "ST,TR,+0010.00kg\r\n", false},
        {"sem dígitos", "ST,GS,+kg\r\n", false},
        {"dois pontos", "ST,GS,+01.20.5kg\r\n", false},
        {"letra no número", "ST,GS,+01A0.5kg\r\n", false},
        {"campos demais", "ST,GS,XX,+0120.50kg\r\n", false},
        {"unidade longa", "ST,GS,+0120.50kilos\r\n", false},
        {"vazio", "\r\n", false},
        {"só o ponto", "ST,GS,+.kg\r\n", false},
    };
    for (const Caso &c : casos)
        confere(c, analisarCsv(c.quadro));
}

TEST(LeituraStxTest, Casos)
{
    // Word A 0x2B: increment x1 (bit 3), point one digit in (code 3). 0x2A: whole numbers.
    // Word B: 0x30 kg gross stable; 0x31 net; 0x32 negative; 0x34 out of range; 0x38 motion.
    const Caso casos[] = {
        {"kg estável, uma casa", stx(0x2B, 0x30, 0x20, "001205", "000000"), true, 120.5, "kg", true, false},
        {"líquido em movimento", stx(0x2B, 0x39, 0x20, "001180", "000020"), true, 118.0, "kg", false, true},
        {"negativo", stx(0x2B, 0x32, 0x20, "000025", "000000"), true, -2.5, "kg", true, false},
        {"libras, inteiro", stx(0x2A, 0x20, 0x20, "000265", "000000"), true, 265, "lb", true, false},
        {"x10", stx(0x29, 0x30, 0x20, "000012", "000000"), true, 120, "kg", true, false},
        {"gramas, três casas", stx(0x2D, 0x20, 0x21, "012345", "000000"), true, 12.345, "g", true, false},
        {"brancos à esquerda", stx(0x2B, 0x30, 0x20, "  1205", "     0"), true, 120.5, "kg", true, false},
        {"sobrecarga", stx(0x2B, 0x34, 0x20, "000000", "000000"), true, 0, "kg", false, false,
         Limite::Sobrecarga},
        {"abaixo de zero", stx(0x2B, 0x36, 0x20, "000000", "000000"), true, 0, "kg", false, false,
         Limite::Subcarga},
        {"sem CR", stx(0x2B, 0x30, 0x20, "001205", "000000").replace('\r', ' '), false},
        {"palavra de estado inválida", stx(char(0xCB), 0x30, 0x20, "001205", "000000"), false},
        {"CR no lugar da palavra", stx(0x2B, '\r', 0x20, "001205", "000000"), false},
        {"dígito inválido", stx(0x2B, 0x30, 0x20, "0012x5", "000000"), false},
        {"peso em branco", stx(0x2B, 0x30, 0x20, "      ", "000000"), false},
        {"curto", QByteArray("\x02,0 00120\r"), false},
    };
    for (const Caso &c : casos)
        confere(c, analisarStx(c.quadro, false));

    const QByteArray comSoma = stx(0x2B, 0x30, 0x20, "001205", "000000", true);
    confere({"com soma", comSoma, true, 120.5, "kg", true, false}, analisarStx(comSoma, true));
    QByteArray somaErrada = comSoma;
    somaErrada[17] = char(somaErrada[17] ^ 0x01);
    EXPECT_FALSE(analisarStx(somaErrada, true));
    // A frame without its checksum is not read as one with it, nor the other way round.
    EXPECT_FALSE(analisarStx(stx(0x2B, 0x30, 0x20, "001205", "000000"), true));
    EXPECT_FALSE(analisarStx(comSoma, false));
}

TEST(LeituraPadraoTest, Casos)
{
    // An indicator that writes "P:  120,5 kg E" (E stable, M moving; L net; OVER).
    const QRegularExpression re = compilarPadrao(QStringLiteral(
        R"(^P:\s*(?<peso>[-+]?\s*[\d.,]+)?\s*(?<unidade>[a-z]+)\s+(?:(?<estavel>E)|M)(?<liquido>L)?(?<sobrecarga>\s+OVER)?$)"));
    const Caso casos[] = {
        {"estável, vírgula", "P:  120,5 kg E\r\n", true, 120.5, "kg", true, false},
        {"em movimento", "P: 118.0 kg M\r\n", true, 118.0, "kg", false, false},
        {"líquido", "P: 10 kg EL\r\n", true, 10, "kg", true, true},
        {"sobrecarga", "P: kg M OVER\r\n", true, 0, "kg", false, false, Limite::Sobrecarga},
        {"não casa", "X: 120 kg E\r\n", false},
        {"peso ausente", "P: kg E\r\n", false},
    };
    for (const Caso &c : casos)
        confere(c, analisarPadrao(c.quadro, re));

    // Without a stability group every reading counts as stable; "movimento" marks motion.
    const QRegularExpression simples =
        compilarPadrao(QStringLiteral(R"((?<peso>\d+\.\d+)(?<movimento>\?)?)"));
    confere({"sem grupo de estabilidade", "=0120.50\r", true, 120.5, "", true, false},
            analisarPadrao(QByteArray("=0120.50\r"), simples));
    confere({"movimento", "=0120.50?\r", true, 120.5, "", false, false},
            analisarPadrao(QByteArray("=0120.50?\r"), simples));

    EXPECT_THROW(compilarPadrao(QStringLiteral("(?<peso>\\d+")), ErroConfiguracaoBalanca);
    EXPECT_THROW(compilarPadrao(QStringLiteral("(?<valor>\\d+)")), ErroConfiguracaoBalanca);
    EXPECT_THROW(compilarPadrao(QString()), ErroConfiguracaoBalanca);
}

TEST(LeituraFormatoTest, Nomes)
{
    for (Formato f : {Formato::Csv, Formato::Stx, Formato::StxSoma, Formato::Padrao})
        EXPECT_EQ(formatoDeNome(nomeDoFormato(f)), f);
    EXPECT_EQ(formatoDeNome(QStringLiteral(" stx-cs ")), Formato::StxSoma);
    EXPECT_FALSE(formatoDeNome(QStringLiteral("TOLEDO")));
}

TEST(LeituraFormatoTest, OQueSeEscreveSeLe)
{
    // What the simulator writes reads back the same, in every format and state.
    for (Formato f : {Formato::Csv, Formato::Stx, Formato::StxSoma}) {
        for (int casas : {0, 1, 2, 3}) {
            Leitura l;
            l.peso = casas == 0 ? 265 : 120.5;
            l.unidade = QStringLiteral("kg");
            l.estavel = casas % 2 == 0;
            l.liquido = casas == 3;
            SCOPED_TRACE(nomeDoFormato(f).toStdString() + " " + std::to_string(casas));
            const QByteArray q = escreverQuadro(f, l, casas);
            std::optional<Leitura> lida =
                f == Formato::Csv ? analisarCsv(q) : analisarStx(q, f == Formato::StxSoma);
            ASSERT_TRUE(lida);
            EXPECT_DOUBLE_EQ(lida->peso, l.peso);
            EXPECT_EQ(lida->unidade, l.unidade);
            EXPECT_EQ(lida->estavel, l.estavel);
            EXPECT_EQ(lida->liquido, l.liquido);
            l.limite = Limite::Sobrecarga;
            lida = f == Formato::Csv ? analisarCsv(escreverQuadro(f, l, casas))
                                     : analisarStx(escreverQuadro(f, l, casas), f == Formato::StxSoma);
            ASSERT_TRUE(lida);
            EXPECT_EQ(lida->limite, Limite::Sobrecarga);
        }
    }
}

TEST(DecodificadorTest, CortaFluxoEmPedacosComRuidoEQuadrosQuebrados)
{
    Leitura l;
    l.peso = 120.5;
    l.unidade = QStringLiteral("kg");
    l.estavel = true;
    for (Formato f : {Formato::Csv, Formato::Stx, Formato::StxSoma}) {
        SCOPED_TRACE(nomeDoFormato(f).toStdString());
        const QByteArray q = escreverQuadro(f, l, 1);
        // noise, a frame, half a frame cut off by another, a frame, garbage, a frame
        const QByteArray fluxo =
            QByteArray("\x7f\xff noise\r\n") + q + q.left(5) + "\r\n" + q + QByteArray("\x02\x02zz\r\n") + q;
        const QByteArray bruto = f == Formato::Csv ? q.chopped(2) : q;
        // Fed one byte at a time, then all at once: the same three readings.
        for (int passo : {1, 7, int(fluxo.size())}) {
            Decodificador dec(f);
            QList<Leitura> lidas;
            for (qsizetype i = 0; i < fluxo.size(); i += passo)
                lidas += dec.alimentar(
                    QByteArrayView(fluxo).sliced(i, std::min<qsizetype>(passo, fluxo.size() - i)));
            ASSERT_EQ(lidas.size(), 3) << "passo " << passo;
            for (const Leitura &x : lidas) {
                EXPECT_DOUBLE_EQ(x.peso, 120.5);
                EXPECT_EQ(x.bruto, bruto);
            }
            EXPECT_GE(dec.rejeitados(), 2);
        }
    }
}

TEST(DecodificadorTest, LinhaSemFimEDescartada)
{
    Decodificador dec(Formato::Csv);
    EXPECT_TRUE(dec.alimentar(QByteArray(Decodificador::kLinhaMaxima + 1, 'x')).isEmpty());
    EXPECT_EQ(dec.rejeitados(), 1);
    // The line after the noise is read whole.
    const QList<Leitura> lidas = dec.alimentar("\r\nST,GS,+0001.00kg\r\n");
    ASSERT_EQ(lidas.size(), 1);
    EXPECT_DOUBLE_EQ(lidas[0].peso, 1.0);
}

TEST(DecodificadorTest, LinhaLongaDemaisNaoDaLeituraPorMaisQueChegueEmPedacos)
{
    // A line too long for a frame whose tail looks like one, then a frame: only the frame is
    // read, whether the stream comes byte by byte, in pieces or at once.
    const QByteArray fluxo =
        QByteArray(Decodificador::kLinhaMaxima, 'x') + "ST,GS,+0001.00kg\r\n" + "ST,GS,+0002.00kg\r\n";
    for (Formato f : {Formato::Csv, Formato::Padrao}) {
        for (int passo : {1, 5, 256, int(fluxo.size())}) {
            SCOPED_TRACE(nomeDoFormato(f).toStdString() + " passo " + std::to_string(passo));
            Decodificador dec(f, QStringLiteral(R"(ST,GS,(?<peso>[-+]?[\d.]+)(?<unidade>kg))"));
            QList<Leitura> lidas;
            for (qsizetype i = 0; i < fluxo.size(); i += passo)
                lidas += dec.alimentar(
                    QByteArrayView(fluxo).sliced(i, std::min<qsizetype>(passo, fluxo.size() - i)));
            ASSERT_EQ(lidas.size(), 1);
            EXPECT_DOUBLE_EQ(lidas[0].peso, 2.0);
            EXPECT_EQ(dec.rejeitados(), 1);
        }
    }
}

TEST(AssentamentoTest, Regra)
{
    auto leitura = [](double peso, bool estavel, qint64 ms, Limite limite = Limite::Normal) {
        Leitura l;
        l.peso = peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = estavel;
        l.limite = limite;
        l.recebidaMs = ms;
        return l;
    };
    Assentamento a(3);
    a.registrar(leitura(120.5, true, 0));
    a.registrar(leitura(120.5, true, 100));
    EXPECT_FALSE(a.leituraAssentada(200)) << "two of three";
    a.registrar(leitura(120.5, true, 200));
    ASSERT_TRUE(a.leituraAssentada(200));
    EXPECT_DOUBLE_EQ(a.leituraAssentada(200)->peso, 120.5);
    EXPECT_TRUE(a.leituraAssentada(200 + Assentamento::kValidadeMs));
    EXPECT_FALSE(a.leituraAssentada(201 + Assentamento::kValidadeMs)) << "stale";
    EXPECT_FALSE(a.ultima(201 + Assentamento::kValidadeMs));

    // A different weight, motion or an overload starts the count again.
    a.registrar(leitura(120.6, true, 300));
    EXPECT_FALSE(a.leituraAssentada(300));
    EXPECT_EQ(a.iguaisSeguidas(), 1);
    a.registrar(leitura(120.6, true, 400));
    a.registrar(leitura(120.6, false, 500));
    a.registrar(leitura(120.6, true, 600));
    a.registrar(leitura(120.6, true, 700));
    EXPECT_FALSE(a.leituraAssentada(700)) << "motion in between";
    a.registrar(leitura(120.6, true, 800));
    EXPECT_TRUE(a.leituraAssentada(800));
    a.registrar(leitura(0, false, 900, Limite::Sobrecarga));
    EXPECT_FALSE(a.leituraAssentada(900));
    ASSERT_TRUE(a.ultima(900));
    EXPECT_EQ(a.ultima(900)->limite, Limite::Sobrecarga);

    // One reading settles when one is asked for; fewer than one counts as one.
    Assentamento um(0);
    um.registrar(leitura(5, true, 0));
    EXPECT_TRUE(um.leituraAssentada(0));
}
