// The indicator's frames read without I/O: each format's cases, the decimals and increment each
// tells, the cutting of a stream that arrives in pieces with noise and broken frames (refusals
// where they sit), and the settling rule.
#include "weighing/scale/CapturaBalanca.h"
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
        // The AD-4402/4404 say "LO" for out of range; some models write "G " and "N ".
        {"LO acima", "LO,GS,        kg\r\n", true, 0, "kg", false, false, Limite::Sobrecarga},
        {"LO abaixo", "LO,GS,-       kg\r\n", true, 0, "kg", false, false, Limite::Subcarga},
        {"G e branco", "ST,G ,+0120.50kg\r\n", true, 120.5, "kg", true, false},
        {"N e branco", "US,N ,+0118.00kg\r\n", true, 118.0, "kg", false, true},
        {"T e branco é a tara", "ST,T ,+0010.00kg\r\n", false},
        {"cabeçalho de uma letra desconhecido", "ST,X ,+0120.50kg\r\n", false},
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
        {"não zerada desde que ligou", stx(0x2B, 0x70, 0x20, "001205", "000000"), true, 120.5, "kg", true,
         false},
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

TEST(LeituraStxTest, BitDePartidaETara)
{
    // Word B bit 6: not zeroed since power-up (the Toledo continuous output's "power-up not
    // zeroed"); the frame is read, and says so.
    const std::optional<Leitura> partida = analisarStx(stx(0x2B, 0x70, 0x20, "001205", "000000"), false);
    ASSERT_TRUE(partida);
    EXPECT_TRUE(partida->semZeroInicial);
    const std::optional<Leitura> liquido = analisarStx(stx(0x2B, 0x31, 0x20, "001180", "000025"), false);
    ASSERT_TRUE(liquido);
    EXPECT_FALSE(liquido->semZeroInicial);
    EXPECT_TRUE(liquido->liquido);
    EXPECT_TRUE(liquido->comTara);
    EXPECT_DOUBLE_EQ(liquido->tara, 2.5);
    EXPECT_FALSE(analisarCsv("ST,NT,+0118.00kg")->comTara) << "a line does not carry its tare";
}

TEST(LeituraFormatoTest, CasasEDivisaoComoOIndicadorMostra)
{
    // Each frame's decimals and increment, and its weight written with them, nothing rounded.
    const QRegularExpression padrao = compilarPadrao(
        QStringLiteral(R"(^(?<peso>[-+]?[\d.,]+)\s*(?<unidade>[a-z]*)(?:\s+T(?<tara>[\d.,]+))?$)"));
    const struct {
        const char *nome;
        std::optional<Leitura> lida;
        int casas;
        double divisao;
        const char *texto;
    } casos[] = {
        {"CSV, duas casas", analisarCsv("ST,GS,+0120.50kg"), 2, 0.01, "120,50 kg"},
        {"CSV, inteiro de 1 kg", analisarCsv("ST,GS,+0000120kg"), 0, 1, "120 kg"},
        {"CSV, três casas", analisarCsv("ST,GS,+120.505kg"), 3, 0.001, "120,505 kg"},
        {"CSV, milhar", analisarCsv("ST,GS,+1131.25kg"), 2, 0.01, "1.131,25 kg"},
        {"CSV, negativo", analisarCsv("ST,GS,-0002.50kg"), 2, 0.01, "-2,50 kg"},
        {"CSV, zero negativo", analisarCsv("US,GS,-0000.00kg"), 2, 0.01, "0,00 kg"},
        {"STX x1, uma casa", analisarStx(stx(0x2B, 0x30, 0x20, "001205", "000000"), false), 1, 0.1,
         "120,5 kg"},
        {"STX x5, três casas", analisarStx(stx(0x3D, 0x30, 0x20, "120505", "000000"), false), 3, 0.005,
         "120,505 kg"},
        {"STX x2, duas casas", analisarStx(stx(0x34, 0x30, 0x20, "012050", "000000"), false), 2, 0.02,
         "120,50 kg"},
        {"STX inteiro", analisarStx(stx(0x2A, 0x30, 0x20, "000120", "000000"), false), 0, 1, "120 kg"},
        {"STX x10 (um zero fixo)", analisarStx(stx(0x29, 0x30, 0x20, "000012", "000000"), false), 0, 10,
         "120 kg"},
        {"STX x100 com x5", analisarStx(stx(0x38, 0x30, 0x20, "000015", "000000"), false), 0, 500,
         "1.500 kg"},
        {"padrão, vírgula", analisarPadrao("120,50 kg", padrao), 2, 0.01, "120,50 kg"},
        {"padrão, inteiro", analisarPadrao("121 kg", padrao), 0, 1, "121 kg"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(c.lida);
        EXPECT_EQ(c.lida->casas, c.casas);
        EXPECT_DOUBLE_EQ(c.lida->divisao, c.divisao);
        EXPECT_EQ(pesoDaLeitura(*c.lida), QString::fromUtf8(c.texto));
    }
    // A reading not read from a frame: every digit it has, none invented.
    Leitura l;
    l.peso = 120.125;
    l.unidade = QStringLiteral("kg");
    EXPECT_EQ(pesoDaLeitura(l), QStringLiteral("120,125 kg"));
    EXPECT_EQ(pesoComCasas(2.5, 3, QString()), QStringLiteral("2,500"));
    // The tare a pattern reads, as its group says.
    const std::optional<Leitura> comTara = analisarPadrao("118,00 kg T5,25", padrao);
    ASSERT_TRUE(comTara);
    EXPECT_TRUE(comTara->comTara);
    EXPECT_DOUBLE_EQ(comTara->tara, 5.25);
    EXPECT_FALSE(analisarPadrao("118,00 kg T5,2,5", padrao)) << "a tare that is no number";
    // What the writer puts in word A reads back: x2, x5, and the power-up bit in word B.
    Leitura escrita = *analisarStx(stx(0x3D, 0x30, 0x20, "120505", "000000"), false);
    escrita.semZeroInicial = true;
    const std::optional<Leitura> relida = analisarStx(escreverQuadro(Formato::Stx, escrita, 3), false);
    ASSERT_TRUE(relida);
    EXPECT_DOUBLE_EQ(relida->divisao, 0.005);
    EXPECT_TRUE(relida->semZeroInicial);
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

TEST(DecodificadorTest, RecusasNoLugarDoFluxoPorMaisQueChegueEmPedacos)
{
    // What is cut from a stream, readings and refusals in their order, is the same whether it
    // arrives byte by byte, in pieces or whole; a run of noise counts once however it is cut.
    Leitura l;
    l.peso = 120.5;
    l.unidade = QStringLiteral("kg");
    l.estavel = true;
    for (Formato f : {Formato::Csv, Formato::Stx, Formato::StxSoma}) {
        SCOPED_TRACE(nomeDoFormato(f).toStdString());
        const QByteArray q = escreverQuadro(f, l, 2);
        const QByteArray fluxo = q + QByteArray("lixo sem fim de linha nem STX, ") + "mais lixo\r\n" + q +
                                 q.left(6) + "\r\n" + q + QByteArray(300, 'x') + "\r\n" + q;
        QString esperado;
        qint64 rejeitados = -1;
        for (int passo : {1, 2, 3, 7, 16, int(fluxo.size())}) {
            Decodificador dec(f);
            QString cortado; // L: a reading, R: a refusal
            for (qsizetype i = 0; i < fluxo.size(); i += passo)
                for (const std::optional<Leitura> &x : dec.cortar(
                         QByteArrayView(fluxo).sliced(i, std::min<qsizetype>(passo, fluxo.size() - i))))
                    cortado += x ? u'L' : u'R';
            if (esperado.isEmpty()) {
                esperado = cortado;
                rejeitados = dec.rejeitados();
            }
            EXPECT_EQ(cortado, esperado) << "passo " << passo;
            EXPECT_EQ(dec.rejeitados(), rejeitados) << "passo " << passo;
            EXPECT_EQ(cortado.count(u'R'), dec.rejeitados());
        }
        EXPECT_EQ(esperado.count(u'L'), 4) << esperado.toStdString();
        EXPECT_TRUE(esperado.startsWith(QStringLiteral("LR"))) << esperado.toStdString();
        EXPECT_TRUE(esperado.endsWith(u'L')) << esperado.toStdString();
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

    // A refused frame among equal readings starts the count again, where it sits.
    Assentamento r(3);
    for (qint64 ms : {0, 100, 200})
        r.registrar(leitura(118, true, ms));
    ASSERT_TRUE(r.leituraAssentada(200));
    EXPECT_EQ(r.registrada()->assentamento, 1u);
    r.rejeitar();
    EXPECT_FALSE(r.leituraAssentada(200)) << "a refused frame: no longer settled";
    EXPECT_EQ(r.registrada()->assentamento, 0u);
    r.registrar(leitura(118, true, 300));
    r.registrar(leitura(118, true, 400));
    EXPECT_FALSE(r.leituraAssentada(400));
    r.registrar(leitura(118, true, 500));
    EXPECT_TRUE(r.leituraAssentada(500));
    EXPECT_EQ(r.assentamentos(), 2u) << "a new settling";

    // A frame of an indicator not zeroed since power-up never settles.
    Assentamento p(1);
    Leitura partida = leitura(120.5, true, 0);
    partida.semZeroInicial = true;
    p.registrar(partida);
    EXPECT_FALSE(p.leituraAssentada(0));
}

TEST(AssentamentoTest, TempoDeAssentamento)
{
    // The equal readings must last: from the first of the run to the latest.
    auto leitura = [](double peso, qint64 ms) {
        Leitura l;
        l.peso = peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = true;
        l.recebidaMs = ms;
        return l;
    };
    Assentamento a(3, 500);
    a.registrar(leitura(120.5, 0));
    a.registrar(leitura(120.5, 100));
    a.registrar(leitura(120.5, 200));
    EXPECT_FALSE(a.leituraAssentada(200)) << "three readings, 200 ms";
    a.registrar(leitura(120.5, 499));
    EXPECT_FALSE(a.leituraAssentada(499));
    a.registrar(leitura(120.5, 500));
    EXPECT_TRUE(a.leituraAssentada(500));
    // A change restarts the time.
    a.registrar(leitura(120.6, 600));
    a.registrar(leitura(120.6, 700));
    a.registrar(leitura(120.6, 1000));
    EXPECT_FALSE(a.leituraAssentada(1000));
    a.registrar(leitura(120.6, 1100));
    EXPECT_TRUE(a.leituraAssentada(1100));
    EXPECT_EQ(a.assentamentos(), 2u);

    // The settle time a station gets: its own, else 500 ms for a pattern that tells no
    // stability, else none.
    ConfigBalanca c;
    EXPECT_EQ(tempoDeAssentamentoMs(c), 0);
    c.tempoAssentamentoMs = 300;
    EXPECT_EQ(tempoDeAssentamentoMs(c), 300) << "set on a station, it holds for every format";
    c.tempoAssentamentoMs = 0;
    c.formato = Formato::Padrao;
    c.padrao = QStringLiteral("(?<peso>\\d+)");
    EXPECT_EQ(tempoDeAssentamentoMs(c), 500);
    c.padrao = QStringLiteral("(?<peso>\\d+)(?<movimento>M)?");
    EXPECT_EQ(tempoDeAssentamentoMs(c), 0);
}
