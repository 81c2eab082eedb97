// The scale file as text: encodings, line breaks, bad files, the blank-line rule, the line
// checks and the cutting of fields.
#include "weighing/ArquivoBalanca.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pesagem::weighing;
using namespace pesagem::weighing::arquivo;

namespace {

// Each int is cut to a char, so values above 127 are stored as raw bytes.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int c : b)
        r.append(char(c));
    return r;
}

// Returns the message of the ErroImportacao that fn throws, or "<nada>" when it throws nothing.
// Any other exception escapes and fails the test.
QString mensagemDe(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const ErroImportacao &e) {
        return e.mensagem();
    }
    return QStringLiteral("<nada>");
}

TEST(ArquivoBalanca, DecodesByByteOrderMarkElseWindows1252)
{
    struct Caso {
        const char *nome;
        QByteArray entrada;
        QString esperado;
    };
    const QString cao = QStringLiteral("Cão€");
    // The UTF-16 inputs are built by hand: the two-byte mark, then each code unit low byte first
    // for LE and high byte first for BE. All four characters fit in one unit each.
    QByteArray utf16le = bytes({0xFF, 0xFE});
    QByteArray utf16be = bytes({0xFE, 0xFF});
    for (QChar c : cao) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Without a mark, the bytes are decoded as Windows-1252. The last two cases show that ASCII
    // passes unchanged and that 0x81 comes through as U+0081.
    const Caso casos[] = {
        {"utf-8 with mark", bytes({0xEF, 0xBB, 0xBF}) + cao.toUtf8(), cao},
        {"utf-16 le", utf16le, cao},
        {"utf-16 be", utf16be, cao},
        // without a mark, UTF-8 bytes are read as Windows-1252, as the workstation would
        {"cp1252 accents", bytes({'C', 0xE3, 'o', 0x80}), cao},
        {"cp1252 quotes", bytes({0x93, 'x', 0x94, 0x81}), QStringLiteral("“x”\u0081")},
        {"plain ascii", QByteArray("1;2;M\r\n"), QStringLiteral("1;2;M\r\n")},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(decodificar(c.entrada), c.esperado) << c.nome;
}

TEST(ArquivoBalanca, RefusesBinaryAndBrokenUtf16)
{
    struct Caso {
        const char *nome;
        QByteArray entrada;
        const char *trecho;
    };
    // A NUL is refused in every encoding. UTF-16 is also refused when it has an odd byte count or
    // a surrogate without its partner, including a high surrogate in the last unit.
    const Caso casos[] = {
        {"NUL in cp1252", QByteArray("1;2\0;3", 6), "caracteres nulos"},
        {"NUL in utf-8", bytes({0xEF, 0xBB, 0xBF, 'a', 0, 'b'}), "caracteres nulos"},
        {"NUL in utf-16", bytes({0xFF, 0xFE, 'a', 0, 0, 0}), "caracteres nulos"},
        {"odd utf-16", bytes({0xFF, 0xFE, 'a', 0, 'b'}), "número ímpar"},
        {"lone high surrogate", bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), "surrogate"},
        {"lone low surrogate", bytes({0xFE, 0xFF, 0xDC, 0x00}), "surrogate"},
        {"high surrogate at the end", bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}), "surrogate"},
    };
    for (const Caso &c : casos) {
        EXPECT_TRUE(mensagemDe([&] { decodificar(c.entrada); }).contains(QString::fromUtf8(c.trecho)))
            << c.nome;
    }
    // a valid pair passes
    EXPECT_EQ(decodificar(bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x04, 0xDC})), QStringLiteral("🐄"));
}

TEST(ArquivoBalanca, SplitsOnEveryLineBreak)
{
    struct Caso {
        const char *nome;
        QString texto;
        QStringList linhas;
    };
    // CRLF, LF and a lone CR each end a line. A final break adds no extra line, but inner blank
    // lines are kept, and LF followed by CR counts as two breaks. Empty text gives no lines, while
    // a lone break gives one empty line.
    const Caso casos[] = {
        {"crlf", QStringLiteral("a\r\nb\r\n"), {"a", "b"}},
        {"lf", QStringLiteral("a\nb"), {"a", "b"}},
        {"lone cr", QStringLiteral("a\rb\r"), {"a", "b"}},
        {"mixed, blank lines kept", QStringLiteral("a\r\n\nb\r\r\nc"), {"a", "", "b", "", "c"}},
        {"lf cr is two breaks", QStringLiteral("a\n\rb"), {"a", "", "b"}},
        {"only a break", QStringLiteral("\r\n"), {""}},
        {"empty", QString(), {}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(dividirLinhas(c.texto), c.linhas) << c.nome;

    // The archived text ends every line with CRLF, blank lines included, so three lines give three
    // CRLFs.
    EXPECT_EQ(textoArquivado({"a", "", "b"}), QStringLiteral("a\r\n\r\nb\r\n"));
}

TEST(ArquivoBalanca, RefusesAHugeLine)
{
    // A line of exactly kTamanhoMaximoLinha characters is accepted, and one more character is
    // refused even when the long line is not the first.
    const QString longa(kTamanhoMaximoLinha + 1, u'9');
    EXPECT_TRUE(mensagemDe([&] {
                    dividirLinhas(QStringLiteral("1;2\r\n") + longa);
                }).contains(QStringLiteral("linha de mais de")));
    EXPECT_EQ(dividirLinhas(longa.left(kTamanhoMaximoLinha)).size(), 1);
}

TEST(ArquivoBalanca, BadFilesGiveOneMessageEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto escreve = [&](const QString &nome, const QByteArray &conteudo) {
        QFile f(dir.filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return f.fileName();
    };
    const QString vazio = escreve(QStringLiteral("vazio.txt"), {});
    // A file holding only the UTF-8 mark counts as empty, like a file of zero bytes.
    const QString soMarca = escreve(QStringLiteral("marca.txt"), bytes({0xEF, 0xBB, 0xBF}));
    const QString binario = escreve(QStringLiteral("binario.bin"), QByteArray("\x7f"
                                                                              "ELF\0\0\0",
                                                                              7));
    // Ten MiB of digits with no break is refused for its line length, not for its size.
    const QString enorme = escreve(QStringLiteral("enorme.txt"), QByteArray(10 * 1024 * 1024, '7'));
    const QString fechado = escreve(QStringLiteral("fechado.txt"), "1;2\r\n");
    // With no permissions the file cannot be opened unless the process reads everything anyway, so
    // its case is added only when the open really fails.
    QFile::setPermissions(fechado, QFileDevice::Permissions());
    const bool rootLeTudo = QFile(fechado).open(QIODevice::ReadOnly);

    struct Caso {
        QString caminho;
        const char *trecho;
    };
    std::vector<Caso> casos = {
        {dir.path(), "é uma pasta"},
        {vazio, "está vazio"},
        {soMarca, "está vazio"},
        {binario, "caracteres nulos"},
        {enorme, "linha de mais de"},
        {dir.filePath(QStringLiteral("nao-existe.txt")), "Não foi possível ler"},
    };
    if (!rootLeTudo)
        casos.push_back({fechado, "Não foi possível ler"});
    for (const Caso &c : casos) {
        const QString m = mensagemDe([&] { lerArquivo(c.caminho); });
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.trecho)))
            << qPrintable(c.caminho) << ": " << qPrintable(m);
        // Every message must fit on a single line.
        EXPECT_FALSE(m.contains(u'\n')) << "one line";
    }
}

TEST(ArquivoBalanca, ReadsTheSampleFiles)
{
    // The samples are read from the source tree that the build passes in. The fixed-width sample's
    // first line is 17 characters long.
    const QString dir = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");
    const QStringList delimitado = lerArquivo(dir + QStringLiteral("lote_2_delimitado.txt"));
    ASSERT_EQ(delimitado.size(), 6);
    EXPECT_EQ(delimitado.first(), QStringLiteral("1;2;M;01;10;A;4;128.40;126.10;"));
    const QStringList fixo = lerArquivo(dir + QStringLiteral("lote_10_posicoes_fixas.txt"));
    ASSERT_EQ(fixo.size(), 8);
    EXPECT_EQ(fixo.first().size(), 17);
}

TEST(ArquivoBalanca, BlankLineRule)
{
    EXPECT_TRUE(linhaEmBranco(QString()));
    // Characters at or below the space count as blank, including tab and 0x1f. A ";" or a no-break
    // space makes the line non-blank.
    EXPECT_TRUE(linhaEmBranco(QStringLiteral("  \t\x1f ")));
    EXPECT_FALSE(linhaEmBranco(QStringLiteral("  ;")));
    EXPECT_FALSE(linhaEmBranco(QStringLiteral("\u00a0"))); // a no-break space is above the space
}

TEST(ArquivoBalanca, LineChecks)
{
    const QString linha38 = QString(38, u'x');
    // A line of 38 columns when 40 are expected is refused with both numbers. Two trailing spaces
    // bring it to 40 and pass, so spaces count as columns.
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(linha38, 40); }),
              QStringLiteral("Atenção! Arquivo inválido! Esperado 40, localizado 38 colunas na linha."));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(linha38 + QStringLiteral("  "), 40); }),
              QStringLiteral("<nada>"));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(QString(), 0); }), QStringLiteral("<nada>"));

    // Fields are the semicolons plus one, so three semicolons give 4 fields and a trailing ";"
    // gives 5. With 0 expected, a one-field line passes.
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("12;M;245.5;240,0"), 5); }),
              QStringLiteral("Atenção! Arquivo CSV inválido! Esperado 5, localizado 4 campos."));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("12;M;245.5;240,0;"), 5); }),
              QStringLiteral("<nada>"));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("a"), 0); }), QStringLiteral("<nada>"));
}

TEST(ArquivoBalanca, ExtrairCampoFixo)
{
    struct Caso {
        qint64 primeira, ultima;
        const char *esperado;
    };
    const QString linha = QStringLiteral("00010002M0128.404");
    // Positions are 1-based and inclusive, and the range is clipped to the 17-character line:
    // 15..20 gives "404", a start past the end or first above last gives "", and 0 or negative
    // starts begin at 1. Bounds near 2^62 still give the whole line.
    const Caso casos[] = {
        {1, 4, "0001"},
        {5, 8, "0002"},
        {9, 9, "M"},
        {10, 16, "0128.40"},
        {17, 17, "4"},
        {15, 20, "404"},
        {18, 20, ""},
        {100, 200, ""},
        {4, 3, ""},
        {0, 2, "00"},
        {-5, 1, "0"},
        {1, 1LL << 62, "00010002M0128.404"},
        {-(1LL << 62), 1LL << 62, "00010002M0128.404"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ExtrairCampoFixo(linha, c.primeira, c.ultima), QString::fromUtf8(c.esperado))
            << c.primeira << ".." << c.ultima;
    // spaces are kept
    EXPECT_EQ(ExtrairCampoFixo(QStringLiteral("ab X cd"), 3, 5), QStringLiteral(" X "));
}

TEST(ArquivoBalanca, ExtrairCampoCSV)
{
    struct Caso {
        const char *linha;
        qint64 n;
        const char *esperado;
    };
    // Fields are counted from 1 and taken untrimmed. An n beyond the count gives the last field,
    // so 9 gives "240,0", or "" after a trailing ";". Field 0 is the whole line only when it has
    // no semicolon, and a negative n gives "".
    const Caso casos[] = {
        {"12;M;245.5;240,0", 1, "12"},
        {"12;M;245.5;240,0", 2, "M"},
        {"12;M;245.5;240,0", 3, "245.5"},
        {"12;M;245.5;240,0", 4, "240,0"},
        {"12;M;245.5;240,0", 9, "240,0"}, // beyond the fields: the last one
        {"12;M;245.5;240,0;", 5, ""},
        {"12;M;245.5;240,0;", 9, ""},
        {"sem ponto e virgula", 0, "sem ponto e virgula"},
        {"a;b", 0, ""},
        {";b", 1, ""},
        {";b", 2, "b"},
        {" a ; b ", 2, " b "}, // taken as it stands
        {"a;;c", 2, ""},
        {"a;b", -1, ""},
        {"", 1, ""},
        {"", 0, ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ExtrairCampoCSV(QString::fromUtf8(c.linha), c.n), QString::fromUtf8(c.esperado))
            << c.linha << " field " << c.n;
}

} // namespace
