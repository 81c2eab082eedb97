// libFuzzer target: a scale file's bytes through decoding, line splitting, the line checks and
// the cutting of fields. The first four bytes choose the positions and counts used.
#include "weighing/ArquivoBalanca.h"

#include <cstdint>
#include <cstdlib>

using namespace pesagem::weighing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qint64 primeira = qint64(int8_t(data[0]));
    const qint64 ultima = primeira + qint64(int8_t(data[1]));
    const qint64 n = qint64(int8_t(data[2]));
    const qint64 exigido = qint64(data[3]);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 4, qsizetype(size - 4));
    QStringList linhas;
    try {
        linhas = arquivo::dividirLinhas(arquivo::decodificar(bytes));
    } catch (const ErroArquivo &) {
        return 0;
    }
    for (const QString &linha : linhas) {
        if (linha.contains(u'\r') || linha.contains(u'\n'))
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
    const QString arquivado = arquivo::textoArquivado(linhas);
    if (arquivo::dividirLinhas(arquivado) != linhas)
        std::abort();
    return 0;
}
