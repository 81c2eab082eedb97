// libFuzzer target: the scale indicator's byte stream through the frame cutter and the parsers
// of every format. The first byte chooses the format and the size of the pieces the stream
// arrives in. Whatever arrives, a reading read is whole: a finite weight, a known limit, and
// what it carries rewritten by the writer reads back the same.
#include "weighing/scale/LeituraBalanca.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace pesagem::balanca;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Formato formatos[] = {Formato::Csv, Formato::Stx, Formato::StxSoma, Formato::Padrao};
    const Formato formato = formatos[data[0] & 0x03];
    const qsizetype passo = 1 + (data[0] >> 2);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    static const QString padrao = QStringLiteral(
        R"((?<estavel>S)?\s*(?<peso>[-+]?\s*[\d.,]+)\s*(?<unidade>[a-z]*)(?<liquido>N)?(?<sobrecarga>O)?)");
    Decodificador dec(formato, padrao);
    QList<Leitura> lidas;
    for (qsizetype i = 0; i < bytes.size(); i += passo)
        lidas += dec.alimentar(bytes.sliced(i, std::min(passo, bytes.size() - i)));

    // The same stream in one piece gives the same readings.
    Decodificador inteiro(formato, padrao);
    const QList<Leitura> deUmaVez = inteiro.alimentar(bytes);
    if (deUmaVez.size() != lidas.size())
        std::abort();

    for (qsizetype i = 0; i < lidas.size(); ++i) {
        const Leitura &l = lidas[i];
        if (!std::isfinite(l.peso) || !std::isfinite(l.tara))
            std::abort();
        if (l.bruto != deUmaVez[i].bruto || l.peso != deUmaVez[i].peso)
            std::abort();
        if (l.limite != Limite::Normal && (l.estavel || l.peso != 0))
            std::abort();
        if (!bytes.toByteArray().contains(l.bruto))
            std::abort();
        if (formato == Formato::Padrao || l.limite != Limite::Normal || std::abs(l.peso) >= 99999)
            continue;
        // Rewritten with three decimals and read again: the same reading, to the digit written.
        Leitura copia = l;
        if (formato != Formato::Csv && copia.unidade != u"kg" && copia.unidade != u"g" &&
            copia.unidade != u"t")
            copia.unidade = QStringLiteral("kg");
        if (formato == Formato::Csv && copia.unidade.size() > 3)
            continue;
        const QByteArray q = escreverQuadro(formato, copia, formato == Formato::Csv ? 3 : 0);
        const std::optional<Leitura> relida =
            formato == Formato::Csv ? analisarCsv(q) : analisarStx(q, formato == Formato::StxSoma);
        if (!relida || relida->estavel != copia.estavel || relida->liquido != copia.liquido ||
            relida->unidade != copia.unidade)
            std::abort();
        const double tolerancia = formato == Formato::Csv ? 0.0005 : 0.5;
        if (std::abs(relida->peso - copia.peso) > tolerancia + 1e-9 * std::abs(copia.peso))
            std::abort();
    }
    return 0;
}
