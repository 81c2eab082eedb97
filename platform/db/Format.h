#pragma once
/// The module's number and date format settings and every conversion that follows them.
///
/// The operators work with Brazilian settings: short date "dd/mm/yyyy", decimal separator ",",
/// thousands separator ".". They are fixed here, in one place; every text shown to the
/// operator or read from an edit goes through these routines. A window uses them as
///
///     const double peso = fmt::strToFloat(edit->text());     // "1.234,5" -> 1234.5
///     label->setText(fmt::formatFloat("##,###,##0.00", peso)); // "1.234,50"
///     const QDate abate = fmt::strToDate(dateText);            // throws ConvertError
///
/// Conversions that fail throw ConvertError with a message meant for the operator, such as
/// "'abc' não é um número válido" or "'32/13/2026' não é uma data válida".

#include <QDate>
#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace pesagem::fmt {

/// The format settings of the module.
struct Settings {
    QChar decimalSeparator;
    QChar thousandSeparator;
    QChar dateSeparator;
    QChar timeSeparator;
    /// Delphi-style pattern of a short date ("dd/mm/yyyy").
    QString shortDateFormat;
    /// Delphi-style pattern of a time with seconds ("hh:nn:ss").
    QString longTimeFormat;
};

/// The one set of settings in force.
const Settings &settings();

/// A text that is not a number or a date; what() is the operator's message.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a number: optional sign, digits with optional thousands separators in groups of three,
/// decimal separator, optional exponent ("1,5E3"); blanks around it are ignored.
/// "1.234,5" -> 1234.5, "1234,5" -> 1234.5, " -3 " -> -3. Anything else throws ConvertError.
double strToFloat(const QString &text);

/// Reads a date "dd/mm/yyyy" (day and month may have one digit); throws ConvertError.
QDate strToDate(const QString &text);

/// Reads "dd/mm/yyyy" optionally followed by "hh:nn" or "hh:nn:ss"; throws ConvertError.
QDateTime strToDateTime(const QString &text);

/// Shortest text of a number with 15 significant digits: 2.5 -> "2,5", 238 -> "238",
/// 0.1 + 0.2 -> "0,3", 1e20 -> "1E20".
QString floatToStr(double value);

/// Fixed notation with `decimals` decimals and no grouping: (233.2391, 2) -> "233,24".
QString floatToStrF(double value, int decimals);

/// Formats by a Delphi-style mask: '0' a digit always written, '#' a digit written when
/// significant, '.' the decimal point, ',' anywhere before it turns on thousands grouping,
/// text in quotes and other characters before or after the digits are copied; up to three
/// sections "positive;negative;zero". ("##,###,##0.00", 1234567.8) -> "1.234.567,80",
/// ("000", 7) -> "007", ("0.00", -0.001) -> "0,00". An empty mask gives floatToStr.
QString formatFloat(const QString &mask, double value);

/// Formats a date-time by a Delphi-style mask: d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss,
/// '/' the date separator, ':' the time separator, quoted text copied.
QString formatDateTime(const QString &mask, const QDateTime &value);

/// "dd/mm/yyyy".
QString dateToStr(const QDate &date);

/// "dd/mm/yyyy hh:nn:ss", or only the date when the time of day is 00:00:00.
QString dateTimeToStr(const QDateTime &value);

/// Days since 30/12/1899 with the time of day as the fraction (three hours = 0.125).
double toDayCount(const QDateTime &value);

/// The date-time of a day count (inverse of toDayCount, to the millisecond).
QDateTime fromDayCount(double days);

} // namespace pesagem::fmt
