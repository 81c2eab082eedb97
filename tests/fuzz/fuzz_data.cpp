// libFuzzer target: the module's text-to-date conversions (the slaughter date of a scale file).
#include "platform/db/Format.h"

#include <cstdint>
#include <cstdlib>

using namespace pesagem;

// Any bytes, read as UTF-8 text: each conversion either throws ConvertError, which is accepted, or
// gives a valid value; a date must come back unchanged through dateToStr and strToDate, and the
// date-time's formatting and day count must only not fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QDate d = fmt::strToDate(texto);
        if (!d.isValid() || fmt::strToDate(fmt::dateToStr(d)) != d)
            std::abort();
    } catch (const fmt::ConvertError &) {
    }
    try {
        const QDateTime dt = fmt::strToDateTime(texto);
        if (!dt.isValid())
            std::abort();
        fmt::dateTimeToStr(dt);
        fmt::toDayCount(dt);
    } catch (const fmt::ConvertError &) {
    }
    return 0;
}
