// libFuzzer target: a scale file's bytes through the streaming reader (decoding, line breaks,
// the size, line and distinct-character limits, the NUL and UTF-16 checks), the line checks and the cutting
// of fields. The first five bytes choose the limits, the size of the pieces the file arrives in, and the
// positions and counts used. Whatever the pieces, the outcome is the outcome of the whole file read at once;
// what is kept never exceeds the limits; the archived text reads back as the same lines.
#include "weighing/import/ArquivoBalanca.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace pesagem::weighing;

namespace {

struct Leitura {
    std::optional<arquivo::TextoArquivo> texto;
    QString erro;
    qint64 lidos = 0;
};

Leitura le(const QByteArray &bytes, qint64 limite, qsizetype linhaMaxima, qsizetype distintos,
           qsizetype pedaco)
{
    Leitura r;
    arquivo::LeitorArquivo leitor(limite, linhaMaxima, distintos);
    try {
        for (qsizetype i = 0; i < bytes.size(); i += pedaco)
            leitor.acrescentar(QByteArrayView(bytes).sliced(i, std::min(pedaco, bytes.size() - i)));
        r.texto = leitor.terminar();
    } catch (const ErroArquivo &e) {
        r.erro = e.mensagem();
    }
    r.lidos = leitor.bytesLidos();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const qint64 primeira = qint64(int8_t(data[0]));
    const qint64 ultima = primeira + qint64(int8_t(data[1]));
    const qint64 n = qint64(int8_t(data[2]));
    const qint64 exigido = qint64(data[3]);
    // Limits small enough for the fuzzer's inputs to reach them; pieces of 1 to 16 bytes.
    const qint64 limite = 64 + qint64(data[4]) * 16;
    const qsizetype linhaMaxima = 8 + qsizetype(data[4] % 64);
    const qsizetype distintos = 1 + qsizetype(data[4] % 16);
    const qsizetype pedaco = 1 + qsizetype(data[0] & 0x0F);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 5, qsizetype(size - 5));

    const Leitura inteiro = le(bytes, limite, linhaMaxima, distintos, std::max<qsizetype>(1, bytes.size()));
    const Leitura pedacos = le(bytes, limite, linhaMaxima, distintos, pedaco);
    if (inteiro.erro != pedacos.erro || inteiro.texto.has_value() != pedacos.texto.has_value())
        std::abort();
    if (bytes.size() > limite && inteiro.texto)
        std::abort(); // a file over the limit is never taken
    if (pedacos.lidos > limite + pedaco)
        std::abort(); // nor read much past it
    if (!inteiro.texto)
        return 0;
    const QStringList linhas = inteiro.texto->linhas();
    if (pedacos.texto->linhas() != linhas || linhas.size() != inteiro.texto->quantidadeLinhas())
        std::abort();

    for (const QString &linha : linhas) {
        if (linha.contains(u'\r') || linha.contains(u'\n') || linha.contains(QChar(0)) ||
            linha.size() > linhaMaxima)
            std::abort();
        arquivo::linhaEmBranco(linha);
        try {
            arquivo::ValidarLinhaCSV(linha, exigido);
        } catch (const ErroImportacao &) {
        }
        try {
            arquivo::ValidarLinhaBloco(linha, exigido);
        } catch (const ErroImportacao &) {
        }
        const QString fixo = arquivo::ExtrairCampoFixo(linha, primeira, ultima);
        if (fixo.size() > std::max<qint64>(0, ultima - primeira + 1) || !linha.contains(fixo))
            std::abort();
        const QString campo = arquivo::ExtrairCampoCSV(linha, n);
        if (campo.contains(u';') || !linha.contains(campo))
            std::abort();
    }

    // The archived text, read back as a UTF-16 file, gives the same lines.
    const QString arquivado = inteiro.texto->arquivado();
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : arquivado)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const Leitura relida = le(utf16, utf16.size(), linhaMaxima, distintos, pedaco);
    if (!relida.texto || relida.texto->linhas() != linhas)
        std::abort();
    return 0;
}
