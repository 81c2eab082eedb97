// The module's number and date conversions, each as a table of cases.
#include "platform/db/Format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pesagem;

namespace {

// Returns the ConvertError message, or "(no error)" when nothing throws, so a missing throw shows
// up as a message mismatch.
std::string thrownMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const fmt::ConvertError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// The input uses '.' between thousands groups and ',' for decimals, with an optional sign,
// surrounding spaces and a leading comma. An exponent may follow, e.g. "1,5E3" gives 1500.
TEST(FormatTest, StrToFloatReadsTheOperatorsNumbers)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"1.234,5", 1234.5}, {"1234,5", 1234.5},     {"-3", -3},      {"  7 ", 7}, {"+2,50", 2.5},
        {",5", 0.5},         {"1.234.567", 1234567}, {"1,5E3", 1500}, {"0", 0},    {"233,24", 233.24},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(fmt::strToFloat(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A '.' must separate groups of exactly three digits, so "12.34", "1.2345" and "1..234" fail, as
// do blank text, a lone sign, inner spaces and trailing junk; the message quotes the input as
// given.
TEST(FormatTest, StrToFloatRefusesWhatIsNotANumber)
{
    const char *cases[] = {"abc",    "",  "   ", "1,2,3", "12.34",   "1.2345",
                           "1..234", "-", "1 2", "2.5e",  "1.234,5x"};
    for (const char *text : cases) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(thrownMessage([&] { fmt::strToFloat(t); }),
                  QStringLiteral("'%1' não é um número válido").arg(t).toStdString());
    }
}

// At most 15 significant digits are written, so 1/3 gives fifteen threes and 0.1+0.2 gives 0,3.
// Very large or small values switch to E notation, while 123456.789 stays plain.
TEST(FormatTest, FloatToStrWritesTheShortestForm)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {2.5, "2,5"},   {238, "238"},       {0.1 + 0.2, "0,3"},         {-0.5, "-0,5"},
        {1e20, "1E20"}, {0.00001, "1E-5"},  {123456.789, "123456,789"}, {1.0 / 3, "0,333333333333333"},
        {0, "0"},       {233.24, "233,24"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fmt::floatToStr(c.value).toStdString(), c.expected) << c.value;
}

// In a mask, '0' forces a digit, '#' shows one only if needed, ',' groups thousands (written '.')
// and '.' marks decimals (written ','). The stored double 1.005 lies slightly below 1.005, yet the
// mask gives 1,01; 999.995 carries to 1.000,00.
TEST(FormatTest, FixedAndMaskedFormsRoundHalfAwayFromZero)
{
    const struct {
        const char *mask;
        double value;
        const char *expected;
    } masks[] = {
        {"##,###,##0.00", 1234567.8, "1.234.567,80"},
        {"##,###,##0.00", 999.995, "1.000,00"},
        {"##,###,##0.00", -1234.5, "-1.234,50"},
        {"000", 7, "007"},
        {"000", 1234, "1234"},
        {"0.00", -0.001, "0,00"},
        {"0.00", 1.005, "1,01"},
        {"#,##0", 0, "0"},
        {"#.##", 0.5, ",5"},
        {"0.0#", 2.5, "2,5"},
        {"0.0#", 2.567, "2,57"},
        {"#,##0.00;(#,##0.00)", -1234.5, "(1.234,50)"},
        {"0.00;-0.00;'zero'", 0, "zero"},
        {"0.00 'kg'", 3, "3,00 kg"},
        {"", 2.5, "2,5"},
    };
    // A value that rounds to zero drops its minus sign. A second ';' section formats negatives
    // without a sign, a third section handles zero, and quoted text is copied as is.
    for (const auto &c : masks)
        EXPECT_EQ(fmt::formatFloat(QString::fromUtf8(c.mask), c.value).toStdString(), c.expected)
            << c.mask << " " << c.value;

    const struct {
        double value;
        int decimals;
        const char *expected;
    } fixed[] = {
        {233.2391, 2, "233,24"},       {238, 2, "238,00"}, {-0.004, 2, "0,00"},
        {1234567.891, 1, "1234567,9"}, {2.5, 0, "3"},      {-2.5, 0, "-3"},
    };
    // Fixed output has no thousands grouping and rounds ties away from zero: 2.5 gives 3 and -2.5
    // gives -3.
    for (const auto &c : fixed)
        EXPECT_EQ(fmt::floatToStrF(c.value, c.decimals).toStdString(), c.expected) << c.value;
}

// Dates are read as day/month/year with one- or two-digit day and month and surrounding spaces
// ignored; an optional time may include seconds.
TEST(FormatTest, DatesReadAndWrittenAsDayMonthYear)
{
    const struct {
        const char *text;
        QDateTime expected;
    } dateTimes[] = {
        {"01/02/2024", QDateTime(QDate(2024, 2, 1), QTime(0, 0))},
        {"1/2/2024", QDateTime(QDate(2024, 2, 1), QTime(0, 0))},
        {" 29/02/2024 ", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"01/02/2024 13:45", QDateTime(QDate(2024, 2, 1), QTime(13, 45))},
        {"01/02/2024 13:45:10", QDateTime(QDate(2024, 2, 1), QTime(13, 45, 10))},
    };
    for (const auto &c : dateTimes)
        EXPECT_EQ(fmt::strToDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(fmt::strToDate(QStringLiteral("29/02/2024")), QDate(2024, 2, 29));

    // strToDate rejects impossible days, ISO order, two-digit years and any time part.
    for (const char *text : {"32/13/2026", "31/02/2024", "2024-02-01", "", "01/02/24", "01/02/2024 10:00"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(thrownMessage([&] { fmt::strToDate(t); }),
                  QStringLiteral("'%1' não é uma data válida").arg(t).toStdString());
    }
    // strToDateTime rejects hour 25, minute 60 and 30 February, each with the date-and-time
    // message.
    for (const char *text : {"01/02/2024 25:00", "01/02/2024 10:60", "30/02/2024 10:00", "abc"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(thrownMessage([&] { fmt::strToDateTime(t); }),
                  QStringLiteral("'%1' não é uma data e hora válida").arg(t).toStdString());
    }

    EXPECT_EQ(fmt::dateToStr(QDate(2024, 2, 1)), QStringLiteral("01/02/2024"));
    // A midnight time is left out, while any other time is written with seconds.
    EXPECT_EQ(fmt::dateTimeToStr(QDateTime(QDate(2024, 2, 1), QTime(0, 0))), QStringLiteral("01/02/2024"));
    EXPECT_EQ(fmt::dateTimeToStr(QDateTime(QDate(2024, 2, 1), QTime(13, 45, 10))),
              QStringLiteral("01/02/2024 13:45:10"));
    // In this pattern the first "mm" is the month and the one after "hh" is minutes, so 9:05
    // becomes 09:05.
    EXPECT_EQ(
        fmt::formatDateTime(QStringLiteral("dd/mm/yyyy hh:mm"), QDateTime(QDate(2024, 2, 1), QTime(9, 5))),
        QStringLiteral("01/02/2024 09:05"));
}

TEST(FormatTest, DayCountsCountFromTheEndOf1899WithTheTimeAsFraction)
{
    const struct {
        QDateTime value;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2},
        {QDateTime(QDate(2024, 1, 1), QTime(3, 0)), 45292.125},
        {QDateTime(QDate(2024, 1, 1), QTime(18, 0)), 45292.75},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(fmt::toDayCount(c.value), c.days) << c.value.toString().toStdString();
        EXPECT_EQ(fmt::fromDayCount(c.days), c.value);
    }
}
