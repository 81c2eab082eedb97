/*
 * Turns the bytes of a scale file into lines and cuts fields out of single lines. lerArquivo reads
 * the file, passes the bytes to decodificar and the resulting text to dividirLinhas, and every
 * failure on that path is thrown as ErroArquivo. The checks and extractors then work on one line
 * at a time and throw ErroImportacao, the base class, so one handler for ErroImportacao also
 * catches every file error.
 */
#include "weighing/ArquivoBalanca.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pesagem::weighing::arquivo {

namespace {

/// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five bytes the code page leaves
/// undefined keep their Latin-1 value, as Windows itself decodes them.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

[[noreturn]] void arquivoBinario()
{
    throw ErroArquivo(QStringLiteral("Atenção! Arquivo inválido! O arquivo contém caracteres nulos: não é um "
                                     "arquivo de texto."));
}

QString decodificarUtf16(const QByteArray &bytes, qsizetype inicio, bool bigEndian)
{
    // tamanho excludes the two-byte mark: a file of 9 bytes leaves 7, an odd count, so the last
    // UTF-16 unit would be only half present.
    const qsizetype tamanho = bytes.size() - inicio;
    if (tamanho % 2 != 0)
        throw ErroArquivo(
            QStringLiteral("Atenção! Arquivo inválido! O texto UTF-16 do arquivo está incompleto "
                           "(número ímpar de bytes)."));
    QString texto(tamanho / 2, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + inicio;
    char16_t *out = reinterpret_cast<char16_t *>(texto.data());
    for (qsizetype i = 0; i < tamanho / 2; ++i) {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        // The mark chose the byte order: bytes 41 00 give unit 0x0041 when little-endian and
        // 0x4100 when big-endian.
        out[i] = char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    // Second pass over the decoded units. A high surrogate followed by a low one is accepted and
    // both are stepped over; a high surrogate without a following low one, or a low surrogate
    // reached on its own, falls through to the throw.
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = out[i];
        if (c == 0)
            arquivoBinario();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < texto.size() && QChar::isLowSurrogate(out[i + 1])) {
                ++i;
                continue;
            }
        } else if (!QChar::isLowSurrogate(c)) {
            continue;
        }
        throw ErroArquivo(
            QStringLiteral("Atenção! Arquivo inválido! O texto UTF-16 do arquivo está corrompido "
                           "(surrogate sem par)."));
    }
    return texto;
}

} // namespace

QString decodificar(const QByteArray &bytes)
{
    const auto inicia = [&](std::initializer_list<unsigned char> marca) {
        if (bytes.size() < qsizetype(marca.size()))
            return false;
        return std::equal(marca.begin(), marca.end(),
                          reinterpret_cast<const unsigned char *>(bytes.constData()));
    };
    if (inicia({0xFF, 0xFE}))
        return decodificarUtf16(bytes, 2, false);
    if (inicia({0xFE, 0xFF}))
        return decodificarUtf16(bytes, 2, true);
    // Checked only after the UTF-16 marks, because UTF-16 text of ASCII characters holds a zero
    // byte in every unit; for UTF-8 and single-byte text a zero byte is a NUL character.
    if (bytes.contains('\0'))
        arquivoBinario();
    if (inicia({0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);

    // No mark: one character per byte, so the text has exactly as many characters as the file has
    // bytes. Only bytes 0x80 to 0x9F go through the table, indexed by b - 0x80 over its 32
    // entries; every other byte keeps its own value.
    QString texto(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(texto.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252Alto[b - 0x80] : char16_t(b);
    }
    return texto;
}

QStringList dividirLinhas(const QString &texto)
{
    QStringList linhas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    // fecha closes the line from inicio up to, not including, fim, and checks the length before
    // appending, so one over-long line stops the whole split.
    const auto fecha = [&](qsizetype fim) {
        if (fim - inicio > kTamanhoMaximoLinha)
            throw ErroArquivo(
                QStringLiteral("Atenção! Arquivo inválido! O arquivo tem uma linha de mais de %1 "
                               "caracteres: não é um arquivo de balança.")
                    .arg(kTamanhoMaximoLinha));
        linhas.append(texto.mid(inicio, fim - inicio));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == u'\r' || c == u'\n') {
            fecha(i);
            // CR followed by LF is one break; skipping the LF keeps it from closing an empty line.
            // "a\r\nb" gives a and b, while "a\n\nb" gives a, an empty line and b.
            if (c == u'\r' && i + 1 < n && texto.at(i + 1) == u'\n')
                ++i;
            inicio = i + 1;
        }
    }
    // Only text after the last break becomes a further line, so "a\n" and "a" both give one line.
    if (inicio < n)
        fecha(n);
    return linhas;
}

QStringList lerArquivo(const QString &caminho)
{
    const QFileInfo info(caminho);
    // Tested before opening, so a folder gets its own message rather than the generic read
    // failure.
    if (info.isDir())
        throw ErroArquivo(QStringLiteral("Atenção! %1 é uma pasta, não um arquivo.").arg(caminho));
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw ErroArquivo(QStringLiteral("Atenção! Não foi possível ler o arquivo %1 (%2).")
                              .arg(caminho, arquivo.errorString()));
    const QByteArray bytes = arquivo.readAll();
    // readAll itself reports no error; the device's error state is what tells a failed read from a
    // file with no bytes.
    if (arquivo.error() != QFileDevice::NoError)
        throw ErroArquivo(QStringLiteral("Atenção! Não foi possível ler o arquivo %1 (%2).")
                              .arg(caminho, arquivo.errorString()));
    const QString texto = decodificar(bytes);
    // Tested on the decoded text, so a file holding only a byte-order mark also counts as empty.
    if (texto.isEmpty())
        throw ErroArquivo(QStringLiteral("Atenção! O arquivo %1 está vazio.").arg(caminho));
    return dividirLinhas(texto);
}

QString textoArquivado(const QStringList &linhas)
{
    QString texto;
    qsizetype total = 0;
    // Two extra characters per line for CR LF, so a single reserve covers the whole result.
    for (const QString &l : linhas)
        total += l.size() + 2;
    texto.reserve(total);
    for (const QString &l : linhas) {
        texto += l;
        texto += QLatin1String("\r\n");
    }
    return texto;
}

bool linhaEmBranco(const QString &linha)
{
    // An empty line passes too, since all_of over no characters is true.
    return std::all_of(linha.cbegin(), linha.cend(), [](QChar c) { return c.unicode() <= 0x20; });
}

void ValidarLinhaBloco(const QString &linha, qint64 tamanho)
{
    if (linha.size() < tamanho)
        throw ErroImportacao(
            QStringLiteral("Atenção! Arquivo inválido! Esperado %1, localizado %2 colunas na linha.")
                .arg(tamanho)
                .arg(linha.size()));
}

void ValidarLinhaCSV(const QString &linha, qint64 campos)
{
    // Semicolons plus one, with no quoting: "a;b;" counts 3 fields and an empty line counts 1.
    const qint64 quantidade = 1 + linha.count(u';');
    if (quantidade < campos)
        throw ErroImportacao(
            QStringLiteral("Atenção! Arquivo CSV inválido! Esperado %1, localizado %2 campos.")
                .arg(campos)
                .arg(quantidade));
}

QString ExtrairCampoFixo(const QString &linha, qint64 primeira, qint64 ultima)
{
    // Both ends are clamped to the line: on a line of 10 characters, 8..15 becomes 8..10 and
    // mid(7, 3) takes the last three characters; a start of 0 or less begins at 1.
    const qint64 inicio = std::max<qint64>(primeira, 1);
    const qint64 fim = std::min<qint64>(ultima, linha.size());
    if (fim < inicio)
        return QString();
    return linha.mid(qsizetype(inicio - 1), qsizetype(fim - inicio + 1));
}

// c counts the semicolons read and t holds the current field, cleared at each semicolon before
// field n. For n = 2 and "a;b;c": the first ';' sets c = 1 and clears "a", "b" is read, the second
// ';' sets c = 2 and stops with "b".
QString ExtrairCampoCSV(const QString &linha, qint64 n)
{
    qint64 c = 0;
    QString t;
    for (const QChar ch : linha) {
        if (c > n)
            break;
        if (ch == u';') {
            ++c;
            if (c == n)
                break;
            t.clear();
        } else {
            t += ch;
        }
    }
    return t;
}

} // namespace pesagem::weighing::arquivo
