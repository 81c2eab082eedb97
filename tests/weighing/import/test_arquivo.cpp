// The scale file as text: encodings, line breaks, bad files, the blank-line rule, the line
// checks and the cutting of fields.
#include "weighing/import/ArquivoBalanca.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pesagem::weighing;
using namespace pesagem::weighing::arquivo;

namespace {

// Each int is narrowed to one char, so a byte such as 0xEF goes in as that byte value; this lets a
// case spell marks, Windows-1252 bytes and NULs as numbers.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int c : b)
        r.append(char(c));
    return r;
}

// Runs `fn` and returns the message of the ErroImportacao it throws, or "<nada>" when nothing is
// thrown; the tests compare against "<nada>" to assert a call went through. Exceptions of other
// types are not caught here.
QString mensagemDe(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const ErroImportacao &e) {
        return e.mensagem();
    }
    return QStringLiteral("<nada>");
}

/// The lines of `entrada` read as a whole file, in pieces of `pedaco` bytes (0: at once).
QStringList le(const QByteArray &entrada, qsizetype pedaco = 0)
{
    // With `pedaco` > 0 the input goes in as consecutive views, the last one shorter: 7 bytes in
    // pieces of 3 arrive as 3, 3 and 1. `terminar` is called once, after the last piece.
    LeitorArquivo leitor;
    if (pedaco <= 0)
        leitor.acrescentar(entrada);
    else
        for (qsizetype i = 0; i < entrada.size(); i += pedaco)
            leitor.acrescentar(QByteArrayView(entrada).sliced(i, std::min(pedaco, entrada.size() - i)));
    return leitor.terminar().linhas();
}

QByteArray utf8ComMarca(const QString &texto)
{
    return bytes({0xEF, 0xBB, 0xBF}) + texto.toUtf8();
}

TEST(ArquivoBalancaTest, DecodesByByteOrderMarkElseWindows1252)
{
    struct Caso {
        const char *nome;
        QByteArray entrada;
        QStringList esperado;
    };
    const QString cao = QStringLiteral("Cão€");
    QByteArray utf16le = bytes({0xFF, 0xFE});
    QByteArray utf16be = bytes({0xFE, 0xFF});
    // Each QChar is a UTF-16 unit, so the cow goes in as its two surrogate units; LE writes the
    // low byte first and BE the high byte first. The "\r\n" makes the expected result two lines.
    for (QChar c : cao + QStringLiteral("\r\n🐄")) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Only a leading mark is stripped: a second U+FEFF stays as text. A file that is only a mark
    // gives no lines, and two bytes that are not a mark are read as Windows-1252. Bytes left
    // undefined by Windows-1252, such as 0x81, come out as the matching C1 code point.
    const Caso casos[] = {
        {"utf-8 with mark", utf8ComMarca(cao + QStringLiteral("\n🐄")), {cao, QStringLiteral("🐄")}},
        {"utf-16 le", utf16le, {cao, QStringLiteral("🐄")}},
        {"utf-16 be", utf16be, {cao, QStringLiteral("🐄")}},
        // without a mark, UTF-8 bytes are read as Windows-1252, as the workstation would
        {"cp1252 accents", bytes({'C', 0xE3, 'o', 0x80}), {cao}},
        {"cp1252 quotes", bytes({0x93, 'x', 0x94, 0x81}), {QStringLiteral("“x”\u0081")}},
        {"plain ascii", QByteArray("1;2;M\r\n"), {QStringLiteral("1;2;M")}},
        {"a second mark is text", utf8ComMarca(QStringLiteral("\uFEFFa")), {QStringLiteral("\uFEFFa")}},
        {"broken utf-8 is replaced",
         bytes({0xEF, 0xBB, 0xBF, 'a', 0xC3, '\n', 'b', 0xFF}),
         {QStringLiteral("a\uFFFD"), QStringLiteral("b\uFFFD")}},
        {"only a mark", bytes({0xFF, 0xFE}), {}},
        {"two bytes", QByteArray("ab"), {QStringLiteral("ab")}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(le(c.entrada), c.esperado) << c.nome;
}

TEST(ArquivoBalancaTest, ThePiecesAFileArrivesInMakeNoDifference)
{
    // Marks, multi-byte characters, UTF-16 units, surrogate pairs and CR LF all cut in two.
    QByteArray utf16 = bytes({0xFF, 0xFE});
    // Built by hand, as in the decoding test, so that surrogate pairs and CR LF land at varied
    // byte offsets.
    for (QChar c : QStringLiteral("1;Cão\r\n🐄;2\r3\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QByteArray entradas[] = {
        utf8ComMarca(QStringLiteral("1;Cão€\r\n\r\n2;🐄\r3;x\n")),
        utf16,
        bytes({'a', 0x80, '\r', '\n', 0xE3, '\r', '\r', '\n'}),
        bytes({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x90, '\n', 0xC3}),
    };
    for (const QByteArray &e : entradas) {
        // The whole-file read is the reference; the ASSERT keeps an empty reference from making
        // every piece comparison pass trivially.
        const QStringList inteiro = le(e);
        ASSERT_FALSE(inteiro.isEmpty());
        // Piece sizes 1, 2, 3 and 5 cut the mark, multi-byte sequences, surrogate pairs and CR LF
        // at different points.
        for (qsizetype pedaco : {1, 2, 3, 5})
            EXPECT_EQ(le(e, pedaco), inteiro) << e.toHex().constData() << " in pieces of " << pedaco;
    }
}

TEST(ArquivoBalancaTest, RefusesBinaryAndBrokenUtf16)
{
    struct Caso {
        const char *nome;
        QByteArray entrada;
        const char *trecho;
    };
    // NULs are refused in each encoding, and so are an odd UTF-16 byte count and an unpaired
    // surrogate, whether it is high or low, at the end of the file or separated from its partner
    // by a break.
    const Caso casos[] = {
        {"NUL in cp1252", QByteArray("1;2\0;3", 6), "caracteres nulos"},
        {"NUL in utf-8", bytes({0xEF, 0xBB, 0xBF, 'a', 0, 'b'}), "caracteres nulos"},
        {"NUL in utf-16", bytes({0xFF, 0xFE, 'a', 0, 0, 0}), "caracteres nulos"},
        {"odd utf-16", bytes({0xFF, 0xFE, 'a', 0, 'b'}), "número ímpar"},
        {"lone high surrogate", bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), "surrogate"},
        {"lone low surrogate", bytes({0xFE, 0xFF, 0xDC, 0x00}), "surrogate"},
        {"high surrogate at the end", bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}), "surrogate"},
        {"high surrogate before a break", bytes({0xFF, 0xFE, 0x3D, 0xD8, '\n', 0, 0x04, 0xDC}), "surrogate"},
    };
    for (const Caso &c : casos) {
        // Each case is read whole and byte by byte, so a refusal must not depend on where the
        // pieces fall.
        for (qsizetype pedaco : {0, 1}) {
            EXPECT_TRUE(mensagemDe([&] { le(c.entrada, pedaco); }).contains(QString::fromUtf8(c.trecho)))
                << c.nome << " in pieces of " << pedaco;
        }
    }
    // a valid pair passes
    EXPECT_EQ(le(bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x04, 0xDC})), QStringList{QStringLiteral("🐄")});
}

TEST(ArquivoBalancaTest, SplitsOnEveryLineBreak)
{
    struct Caso {
        const char *nome;
        QString texto;
        QStringList linhas;
    };
    // CR LF, a lone LF and a lone CR each end one line; LF followed by CR is two breaks; a final
    // break adds no empty line, yet "\r\n" alone gives one empty line, and empty text gives none.
    const Caso casos[] = {
        {"crlf", QStringLiteral("a\r\nb\r\n"), {"a", "b"}},
        {"lf", QStringLiteral("a\nb"), {"a", "b"}},
        {"lone cr", QStringLiteral("a\rb\r"), {"a", "b"}},
        {"mixed, blank lines kept", QStringLiteral("a\r\n\nb\r\r\nc"), {"a", "", "b", "", "c"}},
        {"lf cr is two breaks", QStringLiteral("a\n\rb"), {"a", "", "b"}},
        {"only a break", QStringLiteral("\r\n"), {""}},
        {"empty", QString(), {}},
    };
    for (const Caso &c : casos) {
        LeitorArquivo leitor;
        // The mark makes the text read as UTF-8 rather than Windows-1252.
        leitor.acrescentar(utf8ComMarca(c.texto));
        const TextoArquivo texto = leitor.terminar();
        EXPECT_EQ(texto.linhas(), c.linhas) << c.nome;
        EXPECT_EQ(texto.quantidadeLinhas(), c.linhas.size()) << c.nome;
    }

    const TextoArquivo texto = TextoArquivo::deLinhas({"a", "", "b"});
    // `arquivado` ends every line with CR LF, the last line included, whatever breaks the input
    // used.
    EXPECT_EQ(texto.arquivado(), QStringLiteral("a\r\n\r\nb\r\n"));
    QStringList pedacos;
    texto.paraCadaPedacoArquivado([&](QStringView p) { pedacos << p.toString(); });
    EXPECT_EQ(pedacos.join(QString()), texto.arquivado()) << "the pieces make the archived text";
}

TEST(ArquivoBalancaTest, RefusesAHugeLineWhileReading)
{
    // One byte over the per-line limit and with no break, so the whole piece is a single line.
    const QByteArray longa(kTamanhoMaximoLinha + 1, '9');
    LeitorArquivo leitor;
    // A short first line shows the limit applies to each line, not to the bytes from the start of
    // the file.
    leitor.acrescentar("1;2\r\n");
    EXPECT_TRUE(mensagemDe([&] { leitor.acrescentar(longa); }).contains(QStringLiteral("linha de mais de")))
        << "refused by the piece that makes the line too long, before the file ends";
    EXPECT_EQ(le(longa.left(kTamanhoMaximoLinha)).size(), 1);
    // Two lines, each exactly at the limit, are taken, so the count starts again after every
    // break.
    EXPECT_EQ(le(longa.left(kTamanhoMaximoLinha) + "\r\n" + longa.left(kTamanhoMaximoLinha)).size(), 2);
}

TEST(ArquivoBalancaTest, RefusesMoreDistinctCharactersBeyondAsciiThanAScaleWrites)
{
    // Characters beyond ASCII, each once: the last one allowed is taken, one more is refused.
    QString texto;
    // Code points from U+0100 upward, one of each, give exactly the maximum number of distinct
    // characters; all are in the BMP, so `left` counts them one per unit.
    for (char32_t c = 0x100; c < 0x100 + char32_t(kCaracteresDistintosMaximos); ++c)
        texto += QString::fromUcs4(&c, 1);
    // "ã" (U+00E3) and the cow lie outside that range, so `texto` holds two more distinct
    // characters than the maximum.
    texto += QStringLiteral("ãããã🐄\n"); // repeated characters count once; a pair is one
    // Maximum minus one of them plus the cow, written twice, is exactly the maximum, and it is
    // accepted as one line.
    EXPECT_EQ(le(utf8ComMarca(QStringLiteral("1;2;") + texto.left(kCaracteresDistintosMaximos - 1) +
                              QStringLiteral("🐄🐄\n")))
                  .size(),
              1);
    EXPECT_EQ(mensagemDe([&] { le(utf8ComMarca(texto)); }),
              QStringLiteral("Atenção! Arquivo inválido! O arquivo tem mais de 1024 caracteres diferentes "
                             "além do ASCII: não é um arquivo de balança."));
    // Windows-1252 holds at most 128 of them.
    QByteArray todos;
    for (int b = 0x80; b <= 0xFF; ++b)
        todos.append(char(b));
    // The 128 high bytes, repeated three times, contain no break, so they read as a single line
    // below the limit.
    EXPECT_EQ(le(todos.repeated(3)).size(), 1);
}

TEST(ArquivoBalancaTest, AStreamOfGoodLinesIsRefusedOnceItPassesTheSizeLimit)
{
    // Lines that would pass every check: only the size stops them, after at most the limit. The
    // stream ends two pieces past it, so that a reader that lets it through fails here at once.
    const QByteArray linhas = QByteArray("1;2;M;01;10;A;4;128.40;126.10;\r\n").repeated(2048);
    // With the 16 MiB named in the message: 16777216 / 65536 = 256, plus 2, gives 258 pieces.
    const qint64 pedacos = kTamanhoMaximoArquivo / linhas.size() + 2;
    LeitorArquivo leitor;
    QString mensagem;
    try {
        for (qint64 i = 0; i < pedacos; ++i)
            leitor.acrescentar(linhas);
    } catch (const ErroArquivo &e) {
        mensagem = e.mensagem();
    }
    EXPECT_EQ(mensagem, QStringLiteral("Atenção! Arquivo inválido! O arquivo tem mais de 16 MiB: não é um "
                                       "arquivo de balança."));
    // The refusal comes with the first piece that crosses the limit, so no more than one piece
    // past it is counted.
    EXPECT_LE(leitor.bytesLidos(), kTamanhoMaximoArquivo + linhas.size());

    // At the limit exactly, a file is taken.
    LeitorArquivo noLimite(64);
    // 62 bytes plus CR LF total exactly the 64-byte limit given to the constructor; 65 bytes are
    // refused, and the message names that limit.
    noLimite.acrescentar(QByteArray(62, 'x') + "\r\n");
    EXPECT_EQ(noLimite.terminar().quantidadeLinhas(), 1);
    LeitorArquivo alem(64);
    EXPECT_TRUE(
        mensagemDe([&] { alem.acrescentar(QByteArray(65, 'x')); }).contains(QStringLiteral("64 bytes")));
}

TEST(ArquivoBalancaTest, BadFilesGiveOneMessageEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QFile closes when the lambda returns, so the content is on disk before any read.
    const auto escreve = [&](const QString &nome, const QByteArray &conteudo) {
        QFile f(dir.filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return f.fileName();
    };
    const QString vazio = escreve(QStringLiteral("vazio.txt"), {});
    const QString soMarca = escreve(QStringLiteral("marca.txt"), bytes({0xEF, 0xBB, 0xBF}));
    // The literal is split so that "\x7f" does not swallow the hex digits "E" and "F"; the
    // explicit length of 7 keeps the NULs.
    const QString binario = escreve(QStringLiteral("binario.bin"), QByteArray("\x7f"
                                                                              "ELF\0\0\0",
                                                                              7));
    // 10 MiB with no break: refused as a too-long line, not by the file size.
    const QString enorme = escreve(QStringLiteral("enorme.txt"), QByteArray(10 * 1024 * 1024, '7'));
    // One byte over the limit: refused by its size, before a byte is read (sparse, so cheap).
    const QString gigante = escreve(QStringLiteral("gigante.txt"), "1;2\r\n");
    // `truncate` grows the file to one byte over the limit without writing data.
    EXPECT_EQ(::truncate(QFile::encodeName(gigante).constData(), kTamanhoMaximoArquivo + 1), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = dir.filePath(QStringLiteral("socket"));
    // Binding a Unix socket leaves a socket node at the path for `lerArquivo` to meet.
    const int servidor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un endereco = {};
    endereco.sun_family = AF_UNIX;
    // `qstrncpy` cuts the path to fit `sun_path` and keeps the terminator.
    qstrncpy(endereco.sun_path, QFile::encodeName(socket).constData(), sizeof endereco.sun_path);
    EXPECT_EQ(::bind(servidor, reinterpret_cast<const sockaddr *>(&endereco), sizeof endereco), 0);
    const QString fechado = escreve(QStringLiteral("fechado.txt"), "1;2\r\n");
    QFile::setPermissions(fechado, QFileDevice::Permissions());
    // A process that can still open a file with no permissions, as root can, would read it, so
    // that case is added only when the open fails.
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
        {gigante, "mais de 16 MiB"},
        {fifo, "não é um arquivo comum, e sim um pipe (FIFO)"},
        {QStringLiteral("/dev/null"), "não é um arquivo comum, e sim um dispositivo de caracteres"},
        {socket, "não é um arquivo comum, e sim um socket"},
        {dir.filePath(QStringLiteral("nao-existe.txt")), "Não foi possível ler"},
    };
    if (!rootLeTudo)
        casos.push_back({fechado, "Não foi possível ler"});
    for (const Caso &c : casos) {
        // Read aside, so that a read that hangs (a pipe without a writer) fails the test.
        auto leitura =
            std::async(std::launch::async, [&] { return mensagemDe([&] { lerArquivo(c.caminho); }); });
        if (leitura.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << qPrintable(c.caminho) << ": still reading";
            // Opening the pipe for writing releases a blocked read-side open, so the `get` below
            // can return.
            QFile escritor(c.caminho); // lets a waiting open of a pipe go on
            if (escritor.open(QIODevice::WriteOnly))
                escritor.close();
        }
        const QString m = leitura.get();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.trecho)))
            << qPrintable(c.caminho) << ": " << qPrintable(m);
        // Each message must be a single line.
        EXPECT_FALSE(m.contains(u'\n')) << "one line";
    }
}

TEST(ArquivoBalancaTest, ReadsTheSampleFiles)
{
    // PESAGEM_SOURCE_DIR comes from the build, so the samples are read from the source tree.
    const QString dir = QStringLiteral(PESAGEM_SOURCE_DIR "/database/samples/");
    const QStringList delimitado = lerArquivo(dir + QStringLiteral("lote_2_delimitado.txt")).linhas();
    ASSERT_EQ(delimitado.size(), 6);
    EXPECT_EQ(delimitado.first(), QStringLiteral("1;2;M;01;10;A;4;128.40;126.10;"));
    const QStringList fixo = lerArquivo(dir + QStringLiteral("lote_10_posicoes_fixas.txt")).linhas();
    ASSERT_EQ(fixo.size(), 8);
    // Every fixed-position sample line is expected to be 17 characters long, the width of the
    // first one checked here.
    EXPECT_EQ(fixo.first().size(), 17);
}

TEST(ArquivoBalancaTest, BlankLineRule)
{
    EXPECT_TRUE(linhaEmBranco(QString()));
    // Tab and U+001F count as blank, as does the space; a ';' makes the line non-blank.
    EXPECT_TRUE(linhaEmBranco(QStringLiteral("  \t\x1f ")));
    EXPECT_FALSE(linhaEmBranco(QStringLiteral("  ;")));
    EXPECT_FALSE(linhaEmBranco(QStringLiteral("\u00a0"))); // a no-break space is above the space
}

TEST(ArquivoBalancaTest, LineChecks)
{
    const QString linha38 = QString(38, u'x');
    // A block line shorter than its expected width is refused, and the message gives both counts;
    // two trailing spaces bring it up to the width.
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(linha38, 40); }),
              QStringLiteral("Atenção! Arquivo inválido! Esperado 40, localizado 38 colunas na linha."));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(linha38 + QStringLiteral("  "), 40); }),
              QStringLiteral("<nada>"));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaBloco(QString(), 0); }), QStringLiteral("<nada>"));

    // Fields are the parts between ';' separators: three separators give 4 fields, and a trailing
    // ';' adds an empty fifth.
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("12;M;245.5;240,0"), 5); }),
              QStringLiteral("Atenção! Arquivo CSV inválido! Esperado 5, localizado 4 campos."));
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("12;M;245.5;240,0;"), 5); }),
              QStringLiteral("<nada>"));
    // An expected count of 0 with the one-field line "a" raises nothing.
    EXPECT_EQ(mensagemDe([&] { ValidarLinhaCSV(QStringLiteral("a"), 0); }), QStringLiteral("<nada>"));
}

TEST(ArquivoBalancaTest, ExtrairCampoFixo)
{
    struct Caso {
        qint64 primeira, ultima;
        const char *esperado;
    };
    const QString linha = QStringLiteral("00010002M0128.404");
    // Positions are 1-based and inclusive and are clamped to the line: 15..20 gives the last three
    // characters, 0..2 and -5..1 start at the first, a range past the end or reversed gives "",
    // and bounds near 2^62 still give the whole line.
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

TEST(ArquivoBalancaTest, ExtrairCampoCSV)
{
    struct Caso {
        const char *linha;
        qint64 n;
        const char *esperado;
    };
    // Fields are 1-based; a number past the last field gives the last field. Field 0 gives the
    // whole line when it has no ';', and "" otherwise. A negative number gives "", and spaces
    // around a field are kept.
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
