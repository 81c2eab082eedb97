// libFuzzer target: the module's text-to-number conversion and the line record's values (the
// weights of a scale file arrive as such texts).
#include "platform/db/Format.h"
#include "weighing/import/LinhaImportacao.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace pesagem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    double v = 0;
    try {
        v = fmt::strToFloat(texto);
    } catch (const fmt::ConvertError &) {
        return 0;
    }
    // The number written back is read again (15 significant digits: close, not equal; next to
    // the largest double the rounding of the 15th digit may overflow).
    if (std::isfinite(v) && std::fabs(v) < 1e300) {
        const double de_novo = fmt::strToFloat(fmt::floatToStr(v));
        if (std::fabs(de_novo - v) > std::fabs(v) * 1e-14)
            std::abort();
        fmt::formatFloat(QStringLiteral("##,###,##0.00"), v);
    }
    QString peso = texto;
    peso.replace(u'.', u',');
    try {
        weighing::Valor::texto(peso).comoNumero();
    } catch (const fmt::ConvertError &) {
    }
    return 0;
}
