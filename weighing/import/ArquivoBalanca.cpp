/*
 * Reads a scale file into text with exactly one '\n' per line, refusing input that does not look
 * like a scale's text file. lerArquivo checks that the path is a regular file within the size
 * limit, then feeds its bytes in pieces to a LeitorArquivo. The reader picks the encoding from a
 * leading mark (UTF-16 LE or BE, or UTF-8), falling back to Windows-1252, and turns CR, LF and CR
 * LF into one break each. It refuses NUL characters, unpaired surrogates, over-long lines, too
 * many distinct non-ASCII characters and oversize input. terminar closes the last line and hands
 * over a TextoArquivo, which gives back its lines or their archived CR LF form; the free functions
 * check lines and cut fields from fixed-width and semicolon-separated lines.
 */
#include "weighing/import/ArquivoBalanca.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pesagem::weighing::arquivo {

namespace {

/// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five bytes the code page leaves
/// undefined keep their Latin-1 value, as Windows itself decodes them.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

/// The piece of a file read at a time, and the characters decoded at a time.
constexpr qsizetype kPedaco = 64 * 1024;
// Windows-1252 and UTF-16 decoding go through a stack buffer of this many UTF-16 units.
constexpr qsizetype kBloco = 4096;

[[noreturn]] void arquivoBinario()
{
    throw ErroArquivo(QStringLiteral("Atenção! Arquivo inválido! O arquivo contém caracteres nulos: não é um "
                                     "arquivo de texto."));
}

[[noreturn]] void surrogateSemPar()
{
    throw ErroArquivo(QStringLiteral("Atenção! Arquivo inválido! O texto UTF-16 do arquivo está corrompido "
                                     "(surrogate sem par)."));
}

[[noreturn]] void arquivoGrande(qint64 limite)
{
    // A limit of whole mebibytes is shown in MiB and any other limit in bytes: 16777216 reads 16
    // MiB, while 1000000 reads 1000000 bytes.
    const QString tamanho = limite % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(limite / (1024 * 1024))
                                                        : QStringLiteral("%1 bytes").arg(limite);
    throw ErroArquivo(
        QStringLiteral("Atenção! Arquivo inválido! O arquivo tem mais de %1: não é um arquivo de balança.")
            .arg(tamanho));
}

/// One line of UTF-8: a mark at its start is a character like any other; a sequence cut short
/// reads as the replacement character.
QString decodificaUtf8(QByteArrayView linha)
{
    // Each line gets a fresh, stateless decoder. ConvertInitialBom keeps a leading mark as the
    // character U+FEFF instead of dropping it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return utf8.decode(linha);
}

/// A descriptor closed when the scope ends.
struct Descritor {
    int fd;
    ~Descritor()
    {
        // A failed open leaves -1, which is never closed.
        if (fd >= 0)
            ::close(fd);
    }
};

QString erroDoSistema(int erro)
{
    return QString::fromLocal8Bit(std::strerror(erro));
}

[[noreturn]] void naoFoiPossivelLer(const QString &caminho, int erro)
{
    throw ErroArquivo(
        QStringLiteral("Atenção! Não foi possível ler o arquivo %1 (%2).").arg(caminho, erroDoSistema(erro)));
}

/// Refuses what is not a regular file, naming what it is.
void exigeArquivoComum(const QString &caminho, mode_t modo)
{
    if (S_ISREG(modo))
        return;
    if (S_ISDIR(modo))
        throw ErroArquivo(QStringLiteral("Atenção! %1 é uma pasta, não um arquivo.").arg(caminho));
    // Anything that is neither a regular file nor a folder is named by its kind in the message.
    const QString tipo = S_ISFIFO(modo)   ? QStringLiteral("um pipe (FIFO)")
                         : S_ISCHR(modo)  ? QStringLiteral("um dispositivo de caracteres")
                         : S_ISBLK(modo)  ? QStringLiteral("um dispositivo de blocos")
                         : S_ISSOCK(modo) ? QStringLiteral("um socket")
                                          : QStringLiteral("um objeto especial");
    throw ErroArquivo(
        QStringLiteral(
            "Atenção! %1 não é um arquivo comum, e sim %2: escolha o arquivo gravado pela balança.")
            .arg(caminho, tipo));
}

} // namespace

// --- TextoArquivo ------------------------------------------------------------------------------

TextoArquivo TextoArquivo::deLinhas(const QStringList &linhas)
{
    // Lines go through the same reader as a file, so every check and normalization applies to
    // them. The leading UTF-8 mark fixes the encoding, so non-ASCII text is not read as
    // Windows-1252, and each line gets a break.
    LeitorArquivo leitor;
    leitor.acrescentar(QByteArrayView("\xEF\xBB\xBF"));
    for (const QString &l : linhas) {
        leitor.acrescentar((l + u'\n').toUtf8());
    }
    return leitor.terminar();
}

void TextoArquivo::paraCadaLinha(const std::function<void(QStringView)> &f) const
{
    const QStringView texto(m_texto);
    qsizetype inicio = 0;
    // Every line of the text ends with '\n', since terminar closes an unterminated last line, and
    // f receives each line without its break.
    while (inicio < texto.size()) {
        const qsizetype fim = texto.indexOf(u'\n', inicio);
        f(texto.sliced(inicio, fim - inicio));
        inicio = fim + 1;
    }
}

QStringList TextoArquivo::linhas() const
{
    QStringList r;
    r.reserve(m_linhas);
    paraCadaLinha([&](QStringView l) { r.append(l.toString()); });
    return r;
}

void TextoArquivo::paraCadaPedacoArquivado(const std::function<void(QStringView)> &pedaco) const
{
    paraCadaLinha([&](QStringView l) {
        // An empty line passes only its CR LF, so no empty piece reaches the callback: a line ab
        // followed by a blank one gives ab, CR LF, CR LF.
        if (!l.isEmpty())
            pedaco(l);
        pedaco(u"\r\n");
    });
}

QString TextoArquivo::arquivado() const
{
    QString texto;
    // Each '\n' becomes two characters, hence one extra per line.
    texto.reserve(m_texto.size() + m_linhas);
    paraCadaPedacoArquivado([&](QStringView p) { texto += p; });
    return texto;
}

// --- LeitorArquivo -----------------------------------------------------------------------------

LeitorArquivo::LeitorArquivo(qint64 tamanhoMaximo, qsizetype linhaMaxima, qsizetype distintosMaximos)
    : m_tamanhoMaximo(tamanhoMaximo), m_linhaMaxima(linhaMaxima), m_distintosMaximos(distintosMaximos)
{
}

void LeitorArquivo::reservar(qint64 bytes)
{
    // A byte gives at most one character, and the last line may gain its break.
    m_texto.m_texto.reserve(qsizetype(std::clamp<qint64>(bytes, 0, m_tamanhoMaximo) + 1));
}

void LeitorArquivo::acrescentar(QByteArrayView bytes)
{
    // An empty piece changes nothing, not even the encoding choice.
    if (bytes.isEmpty())
        return;
    // The bytes up to the limit are read and checked as any others, so that a file is refused
    // for its first fault whatever the pieces it came in.
    const qint64 cabem = m_tamanhoMaximo - m_bytes;
    // Example: with a limit of 100, 90 bytes read and a piece of 20, only 10 bytes are taken and
    // the file is then refused as too large.
    const bool excede = bytes.size() > cabem;
    if (excede)
        bytes = bytes.first(qsizetype(std::max<qint64>(cabem, 0)));
    m_bytes += bytes.size();
    if (m_codificacao == Codificacao::Indefinida) {
        // Until the encoding is known, the bytes wait in m_inicio.
        m_inicio.append(bytes);
        escolheCodificacao(false);
    } else {
        decodifica(bytes);
    }
    if (excede) {
        // The count is left one past the limit, so bytesLidos shows that the file passed it.
        ++m_bytes;
        arquivoGrande(m_tamanhoMaximo);
    }
}

void LeitorArquivo::escolheCodificacao(bool fim)
{
    const auto inicia = [&](std::initializer_list<unsigned char> marca) {
        return m_inicio.size() >= qsizetype(marca.size()) &&
               std::equal(marca.begin(), marca.end(),
                          reinterpret_cast<const unsigned char *>(m_inicio.constData()));
    };
    // The longest mark has three bytes: until then (or the end) the choice waits.
    if (m_inicio.size() < 3 && !fim)
        return;
    // The mark's bytes are dropped, and every byte after them is decoded; without a mark, every
    // byte is decoded.
    qsizetype marca = 0;
    if (inicia({0xFF, 0xFE})) {
        m_codificacao = Codificacao::Utf16LE;
        marca = 2;
    } else if (inicia({0xFE, 0xFF})) {
        m_codificacao = Codificacao::Utf16BE;
        marca = 2;
    } else if (inicia({0xEF, 0xBB, 0xBF})) {
        m_codificacao = Codificacao::Utf8;
        marca = 3;
    } else {
        // Without a mark, a file that ended before three bytes is taken as Windows-1252 too.
        m_codificacao = Codificacao::Windows1252;
    }
    const QByteArray resto = m_inicio.mid(marca);
    // m_inicio is emptied before decoding, since it is used only while the encoding is undefined.
    m_inicio = QByteArray();
    decodifica(resto);
}

void LeitorArquivo::decodifica(QByteArrayView bytes)
{
    switch (m_codificacao) {
    case Codificacao::Indefinida:
        break;
    case Codificacao::Windows1252: {
        char16_t texto[kBloco];
        for (qsizetype de = 0; de < bytes.size(); de += kBloco) {
            const qsizetype n = std::min(kBloco, bytes.size() - de);
            for (qsizetype i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(bytes[de + i]);
                // Only bytes 0x80 to 0x9F go through the table, and every other byte becomes the
                // character with the same number.
                texto[i] = (b >= 0x80 && b < 0xA0) ? kCp1252Alto[b - 0x80] : char16_t(b);
            }
            acrescentaTexto(QStringView(texto, n));
        }
        break;
    }
    case Codificacao::Utf8: {
        // Decoded a line at a time: a break is never part of a sequence, so how the bytes were
        // cut into pieces cannot change what a broken sequence decodes to.
        for (qsizetype de = 0; de < bytes.size();) {
            qsizetype fim = de;
            // tamanho starts from the part of the line kept from earlier pieces, so the length cap
            // holds across pieces.
            qsizetype tamanho = m_linhaUtf8.size();
            while (fim < bytes.size() && bytes[fim] != '\r' && bytes[fim] != '\n') {
                if (bytes[fim] == '\0')
                    arquivoBinario();
                // A character takes at most three bytes: a line this long is too long whatever
                // it holds.
                if (++tamanho > 3 * m_linhaMaxima)
                    linhaLonga();
                ++fim;
            }
            // Bytes of a line not yet ended stay in m_linhaUtf8 until a break arrives or terminar
            // runs.
            m_linhaUtf8.append(bytes.sliced(de, fim - de));
            if (fim == bytes.size())
                break;
            acrescentaTexto(decodificaUtf8(std::exchange(m_linhaUtf8, QByteArray())));
            // The break goes on as text so that acrescentaTexto can pair a CR with a following LF,
            // even across pieces. For ab CR LF cd, ab and CR are added, then an empty part and LF,
            // and cd waits.
            acrescentaTexto(bytes[fim] == '\r' ? QStringView(u"\r") : QStringView(u"\n"));
            de = fim + 1;
        }
        break;
    }
    case Codificacao::Utf16LE:
    case Codificacao::Utf16BE: {
        const bool bigEndian = m_codificacao == Codificacao::Utf16BE;
        char16_t texto[kBloco];
        qsizetype n = 0;
        // Each pair of bytes becomes one code unit in the chosen byte order, and the buffer is
        // flushed whenever it fills.
        const auto unidade = [&](unsigned a, unsigned b) {
            texto[n++] = char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
            if (n == kBloco) {
                acrescentaTexto(QStringView(texto, n));
                n = 0;
            }
        };
        qsizetype i = 0;
        // A byte left over from the previous piece pairs with this piece's first byte.
        if (m_byteUtf16 >= 0 && !bytes.isEmpty()) {
            unidade(unsigned(m_byteUtf16), static_cast<unsigned char>(bytes[0]));
            m_byteUtf16 = -1;
            i = 1;
        }
        for (; i + 1 < bytes.size(); i += 2)
            unidade(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
        // An odd byte at the end is carried to the next piece, or refused by terminar.
        if (i < bytes.size())
            m_byteUtf16 = static_cast<unsigned char>(bytes[i]);
        acrescentaTexto(QStringView(texto, n));
        break;
    }
    }
}

void LeitorArquivo::acrescentaTexto(QStringView texto)
{
    QString &destino = m_texto.m_texto;
    qsizetype corrida = 0; // start of the run of ordinary characters not yet copied
    const auto copia = [&](qsizetype ate) {
        if (ate > corrida)
            destino.append(texto.sliced(corrida, ate - corrida));
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        // CR, LF and CR LF each end one line, while CR CR ends two. The break character is never
        // copied; fechaLinha writes a single '\n' instead.
        if (c == u'\r' || c == u'\n') {
            copia(i);
            corrida = i + 1;
            // A pending high surrogate cannot be completed by a break.
            if (m_altoPendente)
                surrogateSemPar();
            if (c == u'\n' && m_crPendente)
                m_crPendente = false; // the LF of a CR LF
            else
                fechaLinha();
            m_crPendente = c == u'\r';
            continue;
        }
        m_crPendente = false;
        if (c == 0)
            arquivoBinario();
        // Surrogates must come high then low, and a complete pair is noted as one code point.
        if (QChar::isHighSurrogate(c)) {
            if (m_altoPendente)
                surrogateSemPar();
            m_altoPendente = true;
            m_alto = c;
        } else if (QChar::isLowSurrogate(c)) {
            if (!m_altoPendente)
                surrogateSemPar();
            m_altoPendente = false;
            anotaCaractere(QChar::surrogateToUcs4(m_alto, c));
        } else if (m_altoPendente) {
            surrogateSemPar();
        } else if (c >= 0x80) {
            anotaCaractere(c);
        }
        // The line length is counted in UTF-16 units, so a surrogate pair counts as two.
        if (++m_tamanhoLinha > m_linhaMaxima)
            linhaLonga();
    }
    copia(texto.size());
}

void LeitorArquivo::anotaCaractere(char32_t codigo)
{
    // A table with one flag per code point, allocated at the first non-ASCII character.
    if (m_vistos.empty())
        m_vistos.resize(0x110000);
    if (m_vistos[codigo])
        return;
    m_vistos[codigo] = true;
    // Only the first sight of a code point counts toward the limit.
    if (++m_distintos > m_distintosMaximos)
        throw ErroArquivo(QStringLiteral("Atenção! Arquivo inválido! O arquivo tem mais de %1 caracteres "
                                         "diferentes além do ASCII: não é um arquivo de balança.")
                              .arg(m_distintosMaximos));
}

void LeitorArquivo::linhaLonga() const
{
    throw ErroArquivo(QStringLiteral("Atenção! Arquivo inválido! O arquivo tem uma linha de mais de %1 "
                                     "caracteres: não é um arquivo de balança.")
                          .arg(m_linhaMaxima));
}

void LeitorArquivo::fechaLinha()
{
    m_texto.m_texto.append(u'\n');
    ++m_texto.m_linhas;
    m_tamanhoLinha = 0;
}

TextoArquivo LeitorArquivo::terminar()
{
    // An empty file, or one shorter than three bytes, gets its encoding chosen here.
    if (m_codificacao == Codificacao::Indefinida)
        escolheCodificacao(true);
    if (m_byteUtf16 >= 0)
        throw ErroArquivo(
            QStringLiteral("Atenção! Arquivo inválido! O texto UTF-16 do arquivo está incompleto "
                           "(número ímpar de bytes)."));
    // A last line without a break is decoded here.
    if (!m_linhaUtf8.isEmpty())
        acrescentaTexto(decodificaUtf8(std::exchange(m_linhaUtf8, QByteArray())));
    if (m_altoPendente)
        surrogateSemPar();
    // A last line without a break gets its '\n', so the text keeps one break per line.
    if (m_tamanhoLinha > 0)
        fechaLinha();
    // The counts and the encoding are reset for another file, and the text is moved out, leaving
    // an empty one behind.
    m_bytes = 0;
    m_vistos.clear();
    m_distintos = 0;
    m_codificacao = Codificacao::Indefinida;
    m_crPendente = false;
    return std::exchange(m_texto, TextoArquivo());
}

TextoArquivo lerArquivo(const QString &caminho, qint64 tamanhoMaximo)
{
    const QByteArray nome = QFile::encodeName(caminho);
    struct stat info = {};
    // Told by the name first, so that nothing special is ever opened; told again by the open
    // descriptor, in case the name was given to something else in between.
    if (::stat(nome.constData(), &info) == 0)
        exigeArquivoComum(caminho, info.st_mode);
    // O_NONBLOCK keeps the open from waiting on a FIFO swapped in after the check, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    Descritor arquivo{::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (arquivo.fd < 0)
        naoFoiPossivelLer(caminho, errno);
    if (::fstat(arquivo.fd, &info) != 0)
        naoFoiPossivelLer(caminho, errno);
    exigeArquivoComum(caminho, info.st_mode);
    // The size fstat gives is refused before reading, while the read loop keeps watching the
    // limit.
    if (info.st_size > tamanhoMaximo)
        arquivoGrande(tamanhoMaximo);

    LeitorArquivo leitor(tamanhoMaximo);
    leitor.reservar(info.st_size);
    QByteArray pedaco(kPedaco, Qt::Uninitialized);
    for (;;) {
        // Never more than one byte past the limit: a file that grows while it is read is
        // refused as soon as it passes it.
        const qint64 falta = tamanhoMaximo + 1 - leitor.bytesLidos();
        // Example: with a limit of 100 and nothing read, the loop asks for 101 bytes, so a
        // 101-byte file is cut at 100 and refused.
        const ssize_t n = ::read(arquivo.fd, pedaco.data(), size_t(std::min<qint64>(kPedaco, falta)));
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            naoFoiPossivelLer(caminho, errno);
        }
        if (n == 0)
            break;
        leitor.acrescentar(QByteArrayView(pedaco.constData(), n));
    }
    TextoArquivo texto = leitor.terminar();
    if (texto.vazio())
        throw ErroArquivo(QStringLiteral("Atenção! O arquivo %1 está vazio.").arg(caminho));
    return texto;
}

bool linhaEmBranco(QStringView linha)
{
    // A line is blank when every character is a space or a control character up to 0x20, and an
    // empty line counts as blank.
    return std::all_of(linha.cbegin(), linha.cend(), [](QChar c) { return c.unicode() <= 0x20; });
}

void ValidarLinhaBloco(const QString &linha, qint64 tamanho)
{
    // Only a line shorter than the layout's width is refused, and longer lines pass.
    if (linha.size() < tamanho)
        throw ErroImportacao(
            QStringLiteral("Atenção! Arquivo inválido! Esperado %1, localizado %2 colunas na linha.")
                .arg(tamanho)
                .arg(linha.size()));
}

void ValidarLinhaCSV(const QString &linha, qint64 campos)
{
    // The field count is the number of semicolons plus one: a;b;c has 3, and an empty line has 1.
    const qint64 quantidade = 1 + linha.count(u';');
    if (quantidade < campos)
        throw ErroImportacao(
            QStringLiteral("Atenção! Arquivo CSV inválido! Esperado %1, localizado %2 campos.")
                .arg(campos)
                .arg(quantidade));
}

QString ExtrairCampoFixo(const QString &linha, qint64 primeira, qint64 ultima)
{
    // Positions count from 1, are inclusive and are clipped to the line. In ABCDEFG, 3 to 5 gives
    // CDE, 5 to 20 gives EFG and 9 to 12 gives an empty text.
    const qint64 inicio = std::max<qint64>(primeira, 1);
    const qint64 fim = std::min<qint64>(ultima, linha.size());
    if (fim < inicio)
        return QString();
    return linha.mid(qsizetype(inicio - 1), qsizetype(fim - inicio + 1));
}

QString ExtrairCampoCSV(const QString &linha, qint64 n)
{
    // n counts from 1 and c counts the semicolons passed; the field collected so far is returned
    // when the n-th semicolon is reached. In a;b;c, 1 gives a, 2 gives b, and 3 gives c at the
    // line's end.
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
