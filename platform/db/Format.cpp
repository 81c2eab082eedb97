/*
 * Converts numbers and date-times to and from text under one fixed settings block. It also
 * converts between date-times and a double day count whose zero is 30/12/1899 at midnight. Parsers
 * accept only the whole trimmed text in the expected shape and throw ConvertError with a
 * Portuguese message otherwise. A number mask is split into positive, negative and zero sections.
 * Each section is read for literals and its 0, #, '.' and ',' placeholders. The value is rounded
 * on its decimal digits by toFixed, then padded, trimmed and grouped as the section asks. Date
 * masks are read as runs of one letter, where 'm' right after an hour means minutes.
 */
#include "platform/db/Format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pesagem::fmt {

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;

[[noreturn]] void failNumber(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' não é um número válido").arg(text).toStdString());
}

[[noreturn]] void failDate(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' não é uma data válida").arg(text).toStdString());
}

[[noreturn]] void failDateTime(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(text).toStdString());
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// A non-negative value in fixed notation, rounded half away from zero at `decimals` after
/// being reduced to 15 significant digits (so that 1.005 rounds to 1.01, as the operator expects).
struct FixedDigits {
    QString integer;  ///< without leading zeros; empty for a value below 1
    QString fraction; ///< exactly `decimals` digits
};

// Trace with 9.996 and 2 decimals: digits "9996", exponent 1, keep 3. The digit at 3 is '6', so
// the rest rounds up. "999" carries to "000", then '1' is prepended and the exponent becomes 2.
// The result is integer "10" and fraction "00".
FixedDigits toFixed(double absValue, int decimals)
{
    QString digits; // the value is 0.<digits> * 10^exponent
    int exponent = 0;
    if (absValue != 0) {
        const QString sci = QString::number(absValue, 'e', 14);
        const qsizetype e = sci.indexOf(u'e');
        // The first digit plus those after the point, dropping the point itself.
        digits = sci.left(1) + sci.mid(2, e - 2);
        // One more than the scientific exponent, because the digits are read as 0.<digits>: 9.996
        // is 0.9996 times 10^1.
        exponent = sci.mid(e + 1).toInt() + 1;
        while (digits.endsWith(u'0'))
            digits.chop(1);
    }

    const int keep = exponent + decimals; // significant digits that stay
    // The value lies below the last kept decimal: 0.0004 with 2 decimals has exponent -3, so keep
    // is -1 and the result is zero.
    if (keep < 0) {
        digits.clear();
        exponent = 0;
    } else if (keep < digits.size()) {
        const bool roundUp = digits.at(keep) >= u'5';
        digits.truncate(keep);
        if (roundUp) {
            int i = keep - 1;
            while (i >= 0 && digits.at(i) == u'9') {
                digits[i] = u'0';
                --i;
            }
            // When every kept digit was 9, or none was kept, a new leading 1 lengthens the number.
            // For example, 0.006 with 2 decimals gives digits "1" and exponent -1, which is 0.01.
            if (i >= 0) {
                digits[i] = QChar(digits.at(i).unicode() + 1);
            } else {
                digits.prepend(u'1');
                ++exponent;
            }
        }
    }

    FixedDigits out;
    if (exponent > 0) {
        // Pads with zeros when the integer part has more places than significant digits: 1200 has
        // digits "12" and exponent 4, giving "1200".
        out.integer = digits.left(exponent).leftJustified(exponent, u'0');
        out.fraction = digits.mid(exponent);
    } else {
        // Below 1, the leading zeros of the fraction come from the negative exponent: 0.05 has
        // digits "5" and exponent -1, giving fraction "05".
        out.fraction = QString(-exponent, u'0') + digits;
    }
    // The third argument also cuts, so the fraction ends up exactly `decimals` long.
    out.fraction = out.fraction.leftJustified(decimals, u'0', true);
    // A value below 1 ends with an empty integer part; the mask's required places pad it later.
    while (out.integer.startsWith(u'0'))
        out.integer.remove(0, 1);
    return out;
}

QString groupThousands(const QString &integer)
{
    QString out;
    const qsizetype n = integer.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes before every digit that leaves a multiple of three behind it: "1234567"
        // splits as 1, 234, 567.
        if (i > 0 && (n - i) % 3 == 0)
            out += settings().thousandSeparator;
        out += integer.at(i);
    }
    return out;
}

/// Splits a mask into its sections at ';' outside quotes.
QStringList maskSections(const QString &mask)
{
    // Starts with one empty section, so an empty mask yields one section. Quote characters stay in
    // the section text for formatSection to read as literals.
    QStringList sections(1);
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

/// One section of a number mask, without sign handling. `isZero` tells whether the written
/// number came out as zero.
QString formatSection(const QString &section, double absValue, bool *isZero)
{
    QString prefix;
    QString suffix;
    int integerPlaces = 0;
    int firstIntegerZero = -1;
    int decimals = 0;
    int lastDecimalZero = 0;
    bool afterPoint = false;
    bool grouping = false;
    bool seenPlaceholder = false;

    // Literal text before the first placeholder is the prefix, and text after it is the suffix.
    auto literal = [&](const QString &text) { (seenPlaceholder ? suffix : prefix) += text; };

    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"' || c == u'\'') {
            // An unclosed quote runs to the end of the section.
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            seenPlaceholder = true;
            if (afterPoint) {
                ++decimals;
                // Decimals up to the last '0' always show, while trailing zero digits of '#'
                // places are dropped. With "0.0#", 1.5 shows one decimal and 1.25 shows two.
                if (c == u'0')
                    lastDecimalZero = decimals;
            } else {
                // Integer places from the first '0' on are required. "#,#00" has 4 places with the
                // first '0' at 2, so 5 shows as "05".
                if (c == u'0' && firstIntegerZero < 0)
                    firstIntegerZero = integerPlaces;
                ++integerPlaces;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            seenPlaceholder = true;
        } else if (c == u',' && !afterPoint) {
            grouping = true;
        } else {
            literal(QString(c));
        }
    }

    // A section with no placeholder is plain text, and zero is judged from the raw value.
    if (integerPlaces == 0 && decimals == 0 && !afterPoint) {
        *isZero = absValue == 0;
        return prefix + suffix;
    }

    FixedDigits fixed = toFixed(absValue, decimals);
    // A digit other than 0 anywhere: a plain walk (a pattern compiled at every call made
    // formatting a weight cost some ten times more than the digits themselves).
    const auto semAlgarismo = [](const QString &digitos) {
        return std::none_of(digitos.begin(), digitos.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    };
    *isZero = semAlgarismo(fixed.integer) && semAlgarismo(fixed.fraction);

    const int minInteger = firstIntegerZero < 0 ? 0 : integerPlaces - firstIntegerZero;
    if (fixed.integer.size() < minInteger)
        fixed.integer = fixed.integer.rightJustified(minInteger, u'0');
    while (fixed.fraction.size() > lastDecimalZero && fixed.fraction.endsWith(u'0'))
        fixed.fraction.chop(1);

    QString out = prefix + (grouping ? groupThousands(fixed.integer) : fixed.integer);
    if (!fixed.fraction.isEmpty())
        out += settings().decimalSeparator + fixed.fraction;
    return out + suffix;
}

} // namespace

const Settings &settings()
{
    static const Settings s{u',', u'.', u'/', u':', QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:nn:ss")};
    return s;
}

double strToFloat(const QString &text)
{
    const QString t = text.trimmed();
    const Settings &s = settings();
    qsizetype i = 0;
    QString plain; // the number in the C locale
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        plain += t.at(i++);

    // integer part, with thousands separators in groups of three
    QStringList groups(1);
    // Separator groups are checked below: the first must have 1 to 3 digits and each later one
    // exactly 3. So 1, 234, 567 passes, but 12, 34 fails.
    while (i < t.size() && (isAsciiDigit(t.at(i)) || t.at(i) == s.thousandSeparator)) {
        if (t.at(i) == s.thousandSeparator)
            groups.append(QString());
        else
            groups.last() += t.at(i);
        ++i;
    }
    if (groups.size() > 1) {
        if (groups.first().isEmpty() || groups.first().size() > 3)
            failNumber(text);
        for (qsizetype g = 1; g < groups.size(); ++g)
            if (groups.at(g).size() != 3)
                failNumber(text);
    }
    const QString integer = groups.join(QString());
    QString fraction;
    if (i < t.size() && t.at(i) == s.decimalSeparator) {
        ++i;
        while (i < t.size() && isAsciiDigit(t.at(i)))
            fraction += t.at(i++);
    }
    // A sign alone, or a separator with no digits, is not a number.
    if (integer.isEmpty() && fraction.isEmpty())
        failNumber(text);
    // The trailing '0' keeps an empty fraction valid, and an empty integer becomes "0", so the
    // C-locale text always has digits on both sides of the point.
    plain += (integer.isEmpty() ? QStringLiteral("0") : integer) + u'.' + fraction + u'0';

    if (i < t.size() && (t.at(i) == u'e' || t.at(i) == u'E')) {
        plain += u'e';
        ++i;
        if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
            plain += t.at(i++);
        const qsizetype start = i;
        while (i < t.size() && isAsciiDigit(t.at(i)))
            plain += t.at(i++);
        if (i == start)
            failNumber(text);
    }
    // Any character left over, such as a unit after the number, rejects the whole text.
    if (i != t.size())
        failNumber(text);

    bool ok = false;
    const double value = plain.toDouble(&ok);
    // Overflow such as "1e999" is rejected instead of giving infinity.
    if (!ok || !std::isfinite(value))
        failNumber(text);
    return value;
}

QDate strToDate(const QString &text)
{
    static const QRegularExpression rx(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = rx.match(text.trimmed());
    if (!m.hasMatch())
        failDate(text);
    // Read as day, month, year; an impossible date such as 31/02/2024 makes QDate invalid and
    // fails.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        failDate(text);
    return date;
}

QDateTime strToDateTime(const QString &text)
{
    static const QRegularExpression rx(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = rx.match(text.trimmed());
    if (!m.hasMatch())
        failDateTime(text);
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    QTime time(0, 0);
    // Time and seconds are optional: "5/3/2024 7:05" gives 07:05:00, and an hour such as 24 fails
    // the validity check.
    if (m.hasCaptured(4))
        time =
            QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    if (!date.isValid() || !time.isValid())
        failDateTime(text);
    return QDateTime(date, time);
}

QString floatToStr(double value)
{
    // Also catches -0.0, which compares equal to 0 and so never shows a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits, with the exponent rewritten without '+' or leading zeros:
    // "1.5e-07" becomes "1.5E-7".
    QString out = QString::number(value, 'g', 15);
    const qsizetype e = out.indexOf(u'e');
    if (e >= 0) {
        QString exponent = out.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        out = out.left(e) + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    out.replace(u'.', settings().decimalSeparator);
    return out;
}

QString floatToStrF(double value, int decimals)
{
    // Zero or negative decimals give mask "0", which rounds to a whole number.
    const QString mask = decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
    return formatFloat(mask, value);
}

QString formatFloat(const QString &mask, double value)
{
    if (mask.isEmpty())
        return floatToStr(value);
    const QStringList sections = maskSections(mask);
    const bool negative = value < 0;
    // The negative section is used only when present and non-empty; it then carries its own sign
    // text, so no '-' is added.
    const bool negativeSection = negative && sections.size() > 1 && !sections.at(1).isEmpty();
    bool isZero = false;
    QString out = formatSection(negativeSection ? sections.at(1) : sections.at(0), std::fabs(value), &isZero);
    if (isZero && sections.size() > 2 && !sections.at(2).isEmpty())
        return formatSection(sections.at(2), 0, &isZero);
    // The minus is added only under the first section, and only when the rounded result is not
    // zero.
    if (negative && !negativeSection && !isZero)
        out.prepend(u'-');
    return out;
}

QString formatDateTime(const QString &mask, const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        const QChar lower = c.toLower();
        qsizetype run = 1;
        // A run is the same letter repeated regardless of case, so "dd" is read once as a
        // two-digit day.
        while (i + run < mask.size() && mask.at(i + run).toLower() == lower)
            ++run;
        if (c == u'"' || c == u'\'') {
            const qsizetype end = mask.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? mask.size() : end;
            out += mask.mid(i + 1, stop - i - 1);
            // Copies the quoted text and skips past the closing quote.
            i = stop + 1;
            continue;
        }
        auto number = [&](int v, int width) { out += QString::number(v).rightJustified(width, u'0'); };
        bool hour = false;
        switch (lower.unicode()) {
        case u'y':
            if (run >= 4)
                number(d.year(), 4);
            else
                number(d.year() % 100, 2);
            break;
        case u'm':
            // Right after an hour letter, 'm' means minutes. The ':' case below skips the update,
            // so "hh:mm" still reads minutes.
            if (lastWasHour)
                number(t.minute(), run >= 2 ? 2 : 1);
            else
                number(d.month(), run >= 2 ? 2 : 1);
            break;
        case u'd':
            number(d.day(), run >= 2 ? 2 : 1);
            break;
        case u'h':
            number(t.hour(), run >= 2 ? 2 : 1);
            hour = true;
            break;
        case u'n':
            number(t.minute(), run >= 2 ? 2 : 1);
            break;
        case u's':
            number(t.second(), run >= 2 ? 2 : 1);
            break;
        case u'/':
            out += QString(run, settings().dateSeparator);
            break;
        case u':':
            out += QString(run, settings().timeSeparator);
            i += run;
            continue; // "hh:mm" still reads the minutes
        default:
            out += mask.mid(i, run);
            break;
        }
        // Only letters reset the hour mark; separators and other symbols keep it.
        if (lower.isLetter())
            lastWasHour = hour;
        i += run;
    }
    return out;
}

QString dateToStr(const QDate &date)
{
    return formatDateTime(settings().shortDateFormat, QDateTime(date, QTime(0, 0)));
}

QString dateTimeToStr(const QDateTime &value)
{
    QString out = dateToStr(value.date());
    // A time of exactly midnight is left out, so a plain date shows without a time.
    if (value.time() != QTime(0, 0))
        out += u' ' + formatDateTime(settings().longTimeFormat, value);
    return out;
}

double toDayCount(const QDateTime &value)
{
    // Before day zero the whole part goes negative while the time stays a positive fraction:
    // 29/12/1899 12:00 gives -1 + 0.5 = -0.5.
    return double(kDayZero.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / kMsecsPerDay;
}

QDateTime fromDayCount(double days)
{
    // std::floor rather than truncation keeps negative counts the inverse of toDayCount: -0.5
    // gives whole -1 and half a day.
    double whole = std::floor(days);
    qint64 msecs = std::llround((days - whole) * kMsecsPerDay);
    // Rounding can reach a full day, as with 2.9999999999, which carries to midnight of the next
    // day.
    if (msecs >= qint64(kMsecsPerDay)) {
        whole += 1;
        msecs = 0;
    }
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace pesagem::fmt
