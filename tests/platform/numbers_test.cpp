/*
 * Checks how numbers become text and text becomes numbers, for long double and 64-bit integers.
 * The first part compares results with tables of written-out texts, covering general, fixed,
 * grouped and currency forms, format patterns and the readers. The second part has no fixed
 * answers: it runs a value through two ways of doing the same work, the slower one chosen by a
 * trailing true argument, and demands the same digits or bits. GeneralRoundTrip keeps knowledge of
 * the last value it handled, so the order of calls in the helpers that use it is part of the test.
 * Random inputs use fixed seeds.
 */
#include "platform/numbers.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>

namespace zov {
namespace {

// A comma-decimal profile written out, so that these tests never depend on locale data.
TFormatSettings CommaSettings() {
    // Both separators are changed together. Fixed() groups with a comma, so changing the decimal
    // separator alone would leave one character with two meanings.
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    return fs;
}

// The value is a long double so that literals keep digits a double would lose; where a double's
// own error is wanted, a case casts explicitly.
struct TFloatCase {
    long double value;
    std::u16string_view text;
};

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
    // Values are rounded to 15 significant digits before the form is chosen. Plain digits serve
    // from 0.0001 up to 999999999999999; 1E15 and 0.00001 take an exponent. 9999999999999999 has
    // 16 nines and rounds up to 1E16.
    const TFloatCase cases[] = {
        {0, u"0"},
        {-0.0L, u"0"},
        {1, u"1"},
        {-1.5L, u"-1.5"},
        {100, u"100"},
        {1234.5L, u"1234.5"},
        {0.1L + 0.2L, u"0.3"},
        {static_cast<long double>(0.1 + 0.2), u"0.3"},
        {1.0L / 3, u"0.333333333333333"},
        {2.0L / 3, u"0.666666666666667"},
        {1E20L, u"1E20"},
        {1.5E-7L, u"1.5E-7"},
        {123456789012345678.0L, u"1.23456789012346E17"},
        {-0.0000123456789012345678L, u"-1.23456789012346E-5"},
        {999999999999999.0L, u"999999999999999"},
        {1E15L, u"1E15"},
        {9999999999999999.0L, u"1E16"}, // rounding carries into a new digit
        {0.0001L, u"0.0001"},
        {0.00001L, u"1E-5"},
        {0.00012L, u"0.00012"},
        {-2.5E300L, u"-2.5E300"},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(FloatToStr(c.value, fs), c.text);
    }
}

TEST(FloatToStr, UsesTheSettingsDecimalSeparatorAndNamesSpecialValues) {
    EXPECT_EQ(FloatToStr(2.5L, CommaSettings()), u"2,5");
    EXPECT_EQ(FloatToStr(1.5E-7L, CommaSettings()), u"1,5E-7");
    const TFormatSettings fs = TFormatSettings::Fixed();
    // Special values are named instead of spelled in digits, and of these just the infinity
    // carries a sign.
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN(), fs), u"NAN");
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::infinity(), fs), u"INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity(), fs), u"-INF");
}

// The meaning of digits depends on the format. For ffFixed, ffNumber and ffCurrency it counts
// decimals; for ffGeneral and ffExponent it is the least number of exponent digits, so 1.5E-7 with
// 2 becomes "1.5E-07".
struct TFloatFCase {
    long double value;
    TFloatFormat format;
    int precision, digits;
    std::u16string_view text;
};

TEST(FloatToStrF, EachKind) {
    using enum TFloatFormat;
    // Precision is applied before decimals: 1234.5678 at precision 4 is 1235, and two decimals
    // then add "1235.00". Grouping comes after rounding, so 999.999 gains a separator as
    // "1,000.00". To 18 digits 1.005L is an exact half at two decimals and goes up to 1.01.
    const TFloatFCase cases[] = {
        {1.5E-7L, ffGeneral, 15, 2, u"1.5E-07"},
        {1234.5L, ffGeneral, 3, 0, u"1.23E3"},
        {1234.5L, ffExponent, 5, 2, u"1.2345E+03"},
        {1234.5L, ffExponent, 4, 2, u"1.235E+03"}, // half away from zero
        {-0.00012L, ffExponent, 3, 0, u"-1.20E-4"},
        {0, ffExponent, 3, 2, u"0.00E+00"},
        {1E100L, ffExponent, 2, 4, u"1.0E+0100"},
        {7, ffExponent, 1, 1, u"7E+0"},
        {1234.5L, ffFixed, 15, 2, u"1234.50"},
        {-1234.567L, ffFixed, 15, 2, u"-1234.57"},
        {0.125L, ffFixed, 15, 2, u"0.13"},
        {-0.125L, ffFixed, 15, 2, u"-0.13"},
        {2.5L, ffFixed, 18, 0, u"3"},
        {-2.5L, ffFixed, 18, 0, u"-3"},
        {1.005L, ffFixed, 18, 2, u"1.01"},
        {-0.001L, ffFixed, 15, 2, u"0.00"}, // no sign on a value that rounds to zero
        {0.5L, ffFixed, 15, 2, u"0.50"},
        {1234.5678L, ffFixed, 4, 2, u"1235.00"}, // precision limits the significant digits
        {1E20L, ffFixed, 15, 2, u"1E20"},        // more integer digits than precision
        {1234567.891L, ffNumber, 15, 2, u"1,234,567.89"},
        {-1234.5L, ffNumber, 15, 0, u"-1,235"},
        {999.999L, ffNumber, 15, 2, u"1,000.00"},
        {123, ffNumber, 15, 2, u"123.00"},
        {100000, ffNumber, 15, 0, u"100,000"},
        {0.5L, ffNumber, 15, 2, u"0.50"},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, fs), c.text);
    }
}

// What counts is whether the value fits a double, not how the literal is typed. 0.1 as a double
// shows its error in the 18th digit, while 0.1L does not fit and gives 1 followed by zeros.
TEST(FloatToStrF, EighteenDigitsOfValuesFromDoubles) {
    // Values that come from doubles are converted through the double: its digits must be
    // the long double's, ties included.
    const TFloatCase cases[] = {
        {static_cast<long double>(0.1), u"1.00000000000000006E-01"},
        {static_cast<long double>(2.675), u"2.67499999999999982E+00"},
        {123456789012345.8125L, u"1.23456789012345812E+14"}, // a tie goes to the even digit
        {123456789012345.6875L, u"1.23456789012345688E+14"},
        {static_cast<long double>(1E22), u"1.00000000000000000E+22"},
        {static_cast<long double>(5E-324), u"4.94065645841246544E-324"},
        {static_cast<long double>(1.7976931348623157E308), u"1.79769313486231571E+308"},
        {0.1L, u"1.00000000000000000E-01"}, // not a double: the long double's own digits
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        // Precision 18 means one digit before the point and 17 after it. The 2 is a minimum for
        // the exponent, which grows to three digits for E-324.
        EXPECT_EQ(FloatToStrF(c.value, TFloatFormat::ffExponent, 18, 2, fs), c.text);
    }
}

TEST(FloatToStrF, NumberUsesTheSettingsSeparators) {
    EXPECT_EQ(FloatToStrF(1234567.891L, TFloatFormat::ffNumber, 15, 2, CommaSettings()),
              u"1.234.567,89");
    // The fixed kind takes the decimal separator from the settings but does not group thousands.
    EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffFixed, 15, 1, CommaSettings()), u"1234,5");
}

// The general, fixed and number kinds take an integer path; it must write what the path of
// the spelled digits writes, for every precision and decimals, and for a value the round
// trip has just kept (whose digits it knows without working them out).
void ExpectFixedTextsAgree(long double v) {
    // Static because the function is called for thousands of values, each of which runs through
    // 686 combinations of settings, format, precision and decimals.
    static const TFormatSettings settings[] = {TFormatSettings::Fixed(), CommaSettings()};
    for (const TFormatSettings& fs : settings) {
        for (TFloatFormat format :
             {TFloatFormat::ffGeneral, TFloatFormat::ffFixed, TFloatFormat::ffNumber}) {
            for (int precision : {1, 2, 5, 15, 17, 18, 19}) {
                // The general kind reads them as the exponent's digits, 0 to 4.
                const int lastDecimals = format == TFloatFormat::ffGeneral ? 5 : 19;
                // Starts at -1 and ends past the useful range, so both ways must also agree on how
                // they limit arguments that are out of range.
                for (int decimals = -1; decimals <= lastDecimals; ++decimals) {
                    const String fast = FloatToStrF(v, format, precision, decimals, fs);
                    // The last argument asks for the way through spelled digits, which serves as
                    // the reference for the other two texts.
                    const String byDigits = FloatToStrF(v, format, precision, decimals, fs, true);
                    // Starts with some text in it, because AssignFloatToStrF has to replace what
                    // is there and not append to it.
                    String kept = u"an earlier text";
                    AssignFloatToStrF(kept, v, format, precision, decimals, fs);
                    if (fast != byDigits || kept != byDigits) {
                        ADD_FAILURE()
                            << static_cast<double>(v) << " at " << precision << ":" << decimals
                            << ": " << ToUtf8(fast) << " against " << ToUtf8(byDigits);
                        // One report per value is enough: a value that differs once tends to
                        // differ in many of the combinations.
                        return;
                    }
                }
            }
        }
    }
}

TEST(FloatToStrF, FixedKindsAgreeWithTheDigitsOnHardCases) {
    const long double cases[] = {
        0, 1, 0.5L, 0.05L, 0.005L, 1.005L, 2.675L, 99.995L, 999.9995L, 0.95L, 9.5L, 0.45L, 0.125L,
        1.0L / 3, 2.0L / 3, 832.98L, 14234.56L, 1e15L - 0.5L, 999999999999999999.0L, 1e17L, 1e18L,
        1e19L, 1234567890123456789.0L, 18446744073709551615.0L, 1e-18L, 1e-19L,
        4.9999999999999999e-3L, 5e-19L, 0.4999999999999999999L, 123456.7890123456789L,
        // the general kind's plain and exponent forms
        0.001L, 0.0001L, 0.00012345L, 999999999999999.5L, 1e16L, 9.9999999999999999e-5L,
        std::numeric_limits<long double>::min(), std::numeric_limits<long double>::max()};
    for (long double v : cases) {
        // Each case is tried with its sign changed and with its two neighbours, which for a tie
        // fall on either side of the half. The target 2 * v + 1 lies above v for the values
        // listed.
        for (long double x : {v, -v, std::nextafter(v, 0.0L), std::nextafter(v, 2 * v + 1)}) {
            // The upper neighbour of the largest long double is infinity, which has no digits to
            // compare.
            if (!std::isfinite(x)) continue;
            ExpectFixedTextsAgree(x);
            ExpectFixedTextsAgree(GeneralRoundTrip(x)); // its digits kept
        }
    }
}

TEST(FloatToStrF, FixedKindsAgreeWithTheDigitsOnRandomValues) {
    std::mt19937_64 random(4012027);
    std::uniform_int_distribution<int> exponents(-25, 25);
    std::uniform_int_distribution<int> cents(-100000000, 100000000);
    for (int i = 0; i < 3000; ++i) {
        long double x = 0;
        switch (i % 3) {
        case 0:
            // A 64-bit integer scaled by 2^-75 to 2^-25, so the results stay below 2^39 and fill
            // the whole mantissa.
            x = std::ldexp(static_cast<long double>(random()), exponents(random) - 50);
            break;
        case 1: // amounts and their products, as reports compute them
            x = cents(random) / 100.0L * (cents(random) % 50);
            break;
        default: // ties at some decimal
            // A half scaled by a power of ten from -12 to 12: 12.5 times 10^-2, for instance, is
            // 0.125, a tie at two decimals.
            x = (cents(random) + 0.5L) * std::pow(10.0L, exponents(random) / 2);
            break;
        }
        ExpectFixedTextsAgree(x);
        ExpectFixedTextsAgree(GeneralRoundTrip(x));
    }
}

TEST(FloatToStrF, CurrencyPlacesTheSymbolByEachFormat) {
    // The position in each table is the format number, 4 layouts for positive amounts and 16 for
    // negative ones, so the order of the rows must not change.
    const std::u16string_view positive[] = {u"$1,234.50", u"1,234.50$", u"$ 1,234.50",
                                            u"1,234.50 $"};
    const std::u16string_view negative[] = {
        u"($1,234.50)", u"-$1,234.50",  u"$-1,234.50",   u"$1,234.50-",
        u"(1,234.50$)", u"-1,234.50$",  u"1,234.50-$",   u"1,234.50$-",
        u"-1,234.50 $", u"-$ 1,234.50", u"1,234.50 $-",  u"$ 1,234.50-",
        u"$ -1,234.50", u"1,234.50- $", u"($ 1,234.50)", u"(1,234.50 $)"};
    TFormatSettings fs = TFormatSettings::Fixed();
    for (uint8_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        fs.CurrencyFormat = f;
        EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffCurrency, 15, 2, fs), positive[f]);
    }
    // CurrencyFormat still holds 3 from the loop above. Negative amounts must follow NegCurrFormat
    // alone, or these texts would take on the spacing of the positive layout.
    for (uint8_t f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        fs.NegCurrFormat = f;
        EXPECT_EQ(FloatToStrF(-1234.5L, TFloatFormat::ffCurrency, 15, 2, fs), negative[f]);
    }
}

TEST(FloatToStrF, CurrencyZeroAndOtherSymbols) {
    TFormatSettings fs = CommaSettings();
    fs.CurrencyString = String(1, u'\u20AC'); // one character: GCC 12 misreads a literal here
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffCurrency, 18, 2, fs), u"1.234,50 \u20AC");
    EXPECT_EQ(FloatToStrF(-1234.5L, TFloatFormat::ffCurrency, 18, 2, fs), u"-1.234,50 \u20AC");
    // The amount rounds to zero first and is then laid out as positive, so neither a minus sign
    // nor NegCurrFormat plays a part.
    EXPECT_EQ(FloatToStrF(-0.001L, TFloatFormat::ffCurrency, 18, 2, fs), u"0,00 \u20AC");
    EXPECT_EQ(FloatToStrF(5, TFloatFormat::ffCurrency, 18, 0, fs), u"5 \u20AC");
}

struct TPatternCase {
    std::u16string_view pattern;
    long double value;
    std::u16string_view text;
};

TEST(FormatFloat, PatternLanguage) {
    // Three sections divided by semicolons, for positive, negative and zero values. The section is
    // settled by the rounded value, so 0.001 at two decimals uses the third one.
    const std::u16string_view money = u"\"$\"#,##0.00;(\"$\"#,##0.00);\"zero\"";
    // Digits fill the placeholders from the right and any surplus goes before the first one:
    // 123456 in "##-##" is "1234-56". With an exponent the integer placeholders fix the scale:
    // 12345 in "00.0E+0" is "12.3E+3". A rounding carry moves the exponent, so 9.96 in "0.0E+0" is
    // "1.0E+1".
    const TPatternCase cases[] = {
        {u"#,##0.00", 1234567.891L, u"1,234,567.89"},
        {u"#,##0.00", 0.5L, u"0.50"},
        {u"#,##0.00", -1234.5L, u"-1,234.50"},
        {u"#,##0", 1234567, u"1,234,567"},
        {u"#,##0", 123, u"123"},
        {u"0.00", 0.125L, u"0.13"},
        {u"0.00", -0.125L, u"-0.13"},
        {u"0.00", 1.005L, u"1.01"},
        {u"0", 2.5L, u"3"},
        {u"0", -2.5L, u"-3"},
        {u"0.0", -0.04L, u"0.0"}, // rounds to zero: no sign
        {u"000", 7, u"007"},
        {u"#.##", 5, u"5"},
        {u"#.##", 5.1L, u"5.1"},
        {u"#.##", 0.5L, u".5"},
        {u"0.0#", 2, u"2.0"},
        {u"0.0#", 2.345L, u"2.35"},
        {u"#", 1234, u"1234"},
        {u"##-##", 1234, u"12-34"},
        {u"##-##", 123456, u"1234-56"},
        {u"0.###E+00", 12345, u"1.235E+04"},
        {u"0.###E+00", 0.00012L, u"1.2E-04"},
        {u"0.###E+00", -12345, u"-1.235E+04"},
        {u"0.00E-0", 12345, u"1.23E4"},
        {u"0.00E-0", 0.0012345L, u"1.23E-3"},
        {u"0.00e+000", 12345, u"1.23e+004"},
        {u"00.0E+0", 12345, u"12.3E+3"},
        {u"0.000E+00", 0, u"0.000E+00"},
        {u"0.0E+0", 9.96L, u"1.0E+1"},
        {money, 1234.5L, u"$1,234.50"},
        {money, -1234.5L, u"($1,234.50)"},
        {money, 0, u"zero"},
        {money, 0.001L, u"zero"}, // rounds to zero: the zero section
        {u"'abc'0", 5, u"abc5"},
        {u"0 'x;y'", 5, u"5 x;y"},  // a quoted ; does not split sections
        {u"0;;\"nil\"", -3, u"-3"}, // empty negative section: the positive one with a sign
        {u"0;-0;\"nil\"", 0, u"nil"},
        {u"", 2.5L, u"2.5"},
        {u"0.0", 1E20L, u"1E20"}, // too large for digits: the general form
        {u"\"$\"#,##0.00", -5, u"-$5.00"},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        // Copies character by character, which is enough for a message since the patterns here are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(FormatFloat(c.pattern, c.value, fs), c.text);
    }
}

TEST(FormatFloat, WritesTheSettingsSeparators) {
    // Inside a pattern the comma and the point are fixed signs for grouping and decimals; the
    // settings decide just what is written in their place.
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5L, CommaSettings()), u"1.234,50");
    EXPECT_EQ(FormatFloat(u"0.00E+00", 1234.5L, CommaSettings()), u"1,23E+03");
}

TEST(StrToFloat, ReadsNumbersWithTheSettingsSeparator) {
    const struct {
        std::u16string_view text;
        long double value;
    } good[] = {{u"1.5", 1.5L},   {u" 1.5 ", 1.5L}, {u"-2.5e3", -2500},
                {u"1E-2", 0.01L}, {u".5", 0.5L},    {u"5.", 5},
                {u"+3", 3},       {u"0", 0},        {u"123456789012345678", 123456789012345678.0L}};
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : good) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Starts at -1 so that reading "0" has to store something for the comparison to pass.
        long double v = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, v, fs));
        // Compared without a tolerance: 0.01 has no exact binary form, so the reader must reach
        // the very long double the compiler gives for the literal.
        EXPECT_EQ(v, c.value);
    }
    // The comma is the grouping sign of these settings but is not accepted on input. "1e5000" is
    // well formed and still fails, being beyond the range of a long double.
    const std::u16string_view bad[] = {u"",   u" ", u"abc", u"1,5",    u"1.5x", u"1e",
                                       u"e5", u".", u"1 5", u"1e5000", u"--1",  u"1.2.3"};
    for (auto text : bad) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        long double v = 42;
        EXPECT_FALSE(TryStrToFloat(text, v, fs));
        EXPECT_EQ(v, 42); // untouched on failure
    }
    long double v = 0;
    EXPECT_TRUE(TryStrToFloat(u"1,5", v, CommaSettings()));
    EXPECT_EQ(v, 1.5L);
    // The point groups thousands in this profile, and it is refused instead of skipped; skipping
    // it would turn "1.5" into 15.
    EXPECT_FALSE(TryStrToFloat(u"1.5", v, CommaSettings()));
}

TEST(StrToFloat, RaisesAConvertError) {
    EXPECT_EQ(StrToFloat(u"2.5", TFormatSettings::Fixed()), 2.5L);
    test::ExpectRaises<EConvertError>([&] { StrToFloat(u"abc", TFormatSettings::Fixed()); },
                                      u"'abc' is not a valid floating point value");
}

// Takes no settings, so the point is the fixed decimal separator. A space in front is accepted but
// one behind is not, unlike TryStrToFloat, which reads " 1.5 ".
TEST(TryValFloat, StrictReaderWithPoint) {
    long double v = 0;
    EXPECT_TRUE(TryValFloat(u" 1e3", v));
    EXPECT_EQ(v, 1000);
    EXPECT_TRUE(TryValFloat(u"-2.5", v));
    EXPECT_EQ(v, -2.5L);
    for (std::u16string_view bad : {u"1e3 ", u"12abc", u"", u"2,5", u"."}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        EXPECT_FALSE(TryValFloat(bad, v));
    }
}

TEST(StrToInt64, ReadsDecimalAndHexadecimal) {
    // Hexadecimal digits fill the 64 bits directly, so sixteen F digits give -1 rather than an
    // overflow. The smallest value needs care, since its magnitude 9223372036854775808 does not
    // fit a positive int64_t.
    const struct {
        std::u16string_view text;
        int64_t value;
    } good[] = {{u"123", 123},
                {u" -45", -45},
                {u"+7", 7},
                {u"$FF", 255},
                {u"0x1f", 31},
                {u"-$10", -16},
                {u"$FFFFFFFFFFFFFFFF", -1},
                {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
                {u"-9223372036854775808", std::numeric_limits<int64_t>::min()}};
    for (const auto& c : good) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        int64_t v = 0;
        EXPECT_TRUE(TryStrToInt64(c.text, v));
        EXPECT_EQ(v, c.value);
    }
    // The two decimal limits are each passed by one, and seventeen hexadecimal digits are one too
    // many. Spaces are refused at the end though allowed in front, and a prefix or sign needs
    // digits after it.
    const std::u16string_view bad[] = {u"9223372036854775808",
                                       u"-9223372036854775809",
                                       u"",
                                       u"12 ",
                                       u"1.5",
                                       u"$",
                                       u"abc",
                                       u"1e3",
                                       u"$FFFFFFFFFFFFFFFFF",
                                       u"-",
                                       u"$G"};
    for (auto text : bad) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        // A marker that must survive: a failed read leaves the caller's value alone.
        int64_t v = 42;
        EXPECT_FALSE(TryStrToInt64(text, v));
        EXPECT_EQ(v, 42);
    }
}

TEST(StrToInt64, RaisesAConvertError) {
    // A fraction is refused, not rounded or cut down to 2.
    test::ExpectRaises<EConvertError>([&] { StrToInt64(u"2.5"); },
                                      u"'2.5' is not a valid integer value");
}

} // namespace
} // namespace zov

namespace zov {
namespace {

// The integer conversions must give exactly the C library's digits and values: every report
// number goes through them. Ties at the 18th digit, carries into a new power of ten, the edges
// of the integer range and values on either side of each power of ten.
TEST(DecimalDigits, AgreeWithTheLibraryOnHardCases) {
    const long double cases[] = {
        1,
        0.1L,
        0.01L,
        0.001L,
        2.5L,
        1.005L,
        123456789012345678.0L,
        1000000000000000005.0L,  // a tie at the 18th digit, rounds to even
        1000000000000000015.0L,  // a tie that rounds up
        999999999999999999.5L,   // carries into 10^18
        9999999999999999999.0L,  // carries into 10^19
        18446744073709551615.0L, // the largest 64-bit mantissa
        0.3L - 0.1L,
        1.0L / 3,
        2.0L / 3,
        1e15L,
        1e17L,
        1e18L,
        1e19L,
        1e27L,
        1e28L,
        1e38L,
        1e-2L,
        1e-3L,
        1e-20L,
        1e300L,
        1e-300L,
        1.7976931348623157e308L,
        std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::min(),
        std::numeric_limits<long double>::denorm_min(),
        std::numeric_limits<long double>::epsilon(),
        0.5L,
        99.995L,
        1234.5L,
        6.75L,
    };
    for (long double v : cases) {
        // The neighbours matter most around powers of ten, where the last bit decides whether the
        // digits carry and the exponent changes.
        for (long double x : {v, -v, std::nextafter(v, 0.0L), std::nextafter(v, 2 * v + 1)}) {
            if (!std::isfinite(x)) continue; // the formatting functions name these themselves
            SCOPED_TRACE(::testing::Message() << static_cast<double>(x));
            int e1 = 0, e2 = 0;
            // The trailing true selects the C library's way as the reference. Each call has its
            // own exponent variable, so that one result can't cover for the other.
            EXPECT_EQ(DecimalDigits(x, e1), DecimalDigits(x, e2, true));
            EXPECT_EQ(e1, e2);
        }
    }
}

TEST(DecimalDigits, AgreeWithTheLibraryOnRandomValues) {
    std::mt19937_64 random(20261215);
    // Used in full as powers of two in the first case, and divided by 3 as powers of ten from -13
    // to 20 in the last.
    std::uniform_int_distribution<int> exponents(-40, 60);
    std::uniform_int_distribution<int> cents(-100000000, 100000000);
    for (int i = 0; i < 100000; ++i) {
        long double x = 0;
        switch (i % 3) {
        case 0: // any bits
            x = std::ldexp(static_cast<long double>(random()), exponents(random));
            break;
        case 1: // amounts of money, as reports compute them
            x = cents(random) / 100.0L * (i % 7 + 1);
            break;
        default: // short decimals near powers of ten
            x = static_cast<long double>(cents(random)) * std::pow(10.0L, exponents(random) / 3);
            break;
        }
        int e1 = 0, e2 = 0;
        const std::string fast = DecimalDigits(x, e1), library = DecimalDigits(x, e2, true);
        // Compared by hand and left at the first difference, since 100000 values could otherwise
        // flood the report.
        if (fast != library || e1 != e2) {
            ADD_FAILURE() << "digits of " << static_cast<double>(x) << ": " << fast << "e" << e1
                          << " against " << library << "e" << e2;
            break;
        }
        // What the number readers get back from any digits of 1 to 20 significant places.
        const std::size_t sign = library.rfind('-', 0) == 0 ? 1 : 0;
        // Keeps a first part of the digits: with i % 20 = 2, "-1234..." becomes "-123". Since the
        // digits have no point the number read is not x, which doesn't matter, as just the two
        // readers are compared.
        const std::string text =
            library.substr(0, sign + 1 + i % 20) + "e" + std::to_string(e2 - 3);
        long double r1 = 0, r2 = 0;
        const bool ok1 = ReadAsciiNumber(text, r1), ok2 = ReadAsciiNumber(text, r2, true);
        // The value of an 80-bit long double takes 10 bytes; the rest of its storage is padding
        // with no defined content. Comparing bytes also tells -0 from 0, which == would not.
        if (ok1 != ok2 || (ok1 && std::memcmp(&r1, &r2, 10) != 0)) {
            ADD_FAILURE() << "reading " << text;
            break;
        }
    }
}

TEST(ReadAsciiNumber, AgreesWithTheLibraryOnHardCases) {
    // Several texts sit at limits of exact arithmetic. 18446744073709551615 is the largest integer
    // of 64 bits and the next text is one more. 10^27 is the last power of ten a 64-bit mantissa
    // holds exactly, so 1e28 can't be handled by one exact factor.
    for (const char* text : {"0",
                             "-0",
                             "0.0",
                             "1",
                             "0.1",
                             "-2.5",
                             "1.005",
                             "123456789012345678",
                             "0.000000000001",
                             "18446744073709551615",
                             "18446744073709551616",
                             "9999999999999999999.5",
                             "1e27",
                             "1e28",
                             "1e-27",
                             "1e-28",
                             "12345678901234567890123",
                             "0.30000000000000000001",
                             "4.9406564584124654e-324",
                             "1.7976931348623157e308",
                             "1e5000",
                             "1e-5000",
                             "00000.00001",
                             "5e-1",
                             "+7",
                             "1.23456789012345e-5"}) {
        SCOPED_TRACE(text);
        long double r1 = 0, r2 = 0;
        const bool ok1 = ReadAsciiNumber(text, r1), ok2 = ReadAsciiNumber(text, r2, true);
        // Asks for agreement, not success: for texts such as "1e5000" the two must accept or
        // refuse alike.
        EXPECT_EQ(ok1, ok2);
        if (ok1 && ok2) {
            EXPECT_EQ(std::memcmp(&r1, &r2, 10), 0);
        }
    }
}

// Sources read plain decimals in one pass: each text must be taken exactly where it is a plain
// decimal the exact reader reads, with that reader's value and the digits after leading zeros.
TEST(ReadPlainDecimal, ReadsAsTheExactReader) {
    // An optional sign, then digits with an optional point among or after them, or a point
    // followed by digits. An exponent, a space or a second point falls outside, as does a sign
    // alone.
    const std::regex plainForm(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+))");
    auto check = [&](const std::string& text) {
        long double exact = 0, plain = 0;
        int significant = -1;
        // Both conditions are needed: "1e5" is a number but not of the plain form, and a text of
        // the plain form counts only if the exact reader takes it.
        const bool expected = std::regex_match(text, plainForm) && ReadExactDecimal(text, exact);
        const bool taken = ReadPlainDecimal(text, plain, significant);
        // A failed ASSERT leaves just this lambda, not the test, which is why the random loop
        // below looks at HasFailure itself.
        ASSERT_EQ(taken, expected) << text;
        if (!taken) return;
        EXPECT_EQ(std::memcmp(&plain, &exact, 10), 0) << text;
        // Counts from the first digit that is not zero and passes over the point: "0.0012" has 2,
        // "832.98" has 5, "007" has 1 and "0.000" has 0. Zeros after that first digit do count.
        const size_t first = text.find_first_of("123456789");
        const auto digits = first == std::string::npos
                                ? 0
                                : std::count_if(text.begin() + static_cast<std::ptrdiff_t>(first),
                                                text.end(), [](char c) { return c != '.'; });
        EXPECT_EQ(significant, digits) << text;
    };
    for (const char* text : {"0",
                             "-0",
                             "+0",
                             "0.000",
                             "832.98",
                             "-832.98",
                             "+1.5",
                             ".5",
                             "5.",
                             "-.5",
                             "007",
                             "0.0012",
                             "1234567890123456789",
                             "12345678901234567890",
                             "0.000000000000000000000000001",
                             "0.0000000000000000000000000001",
                             "1000000000000000000000000000",
                             "",
                             ".",
                             "-",
                             "+",
                             "1.2.3",
                             "1e5",
                             "1E5",
                             " 1",
                             "1 ",
                             "1,5",
                             "--1",
                             "+-1",
                             "0x10",
                             "9999999999999999999",
                             "18446744073709551615",
                             "1.8446744073709551615",
                             "123456789012345.678"})
        check(text);
    std::mt19937 random(4012027);
    // Zero appears four times to make leading zeros common. The last three characters are the
    // signs and the exponent letter, which the loop leaves out from the third place on, so that
    // many texts remain plain decimals.
    const std::string alphabet = "0000123456789.-+e";
    for (int i = 0; i < 100000 && !::testing::Test::HasFailure(); ++i) {
        std::string text;
        // Lengths run from 0 to 23, so the empty text is tried, and so are digit strings too long
        // for a 64-bit integer.
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            text += alphabet[random() % (k < 2 ? alphabet.size() : alphabet.size() - 3)];
        check(text);
    }
}

// Typed number variables keep GeneralRoundTrip(v) instead of writing FloatToStr's text and
// reading it back: the value and the text made from it must both be what the text gave.
void ExpectSameRoundTrip(long double v) {
    // The text written here is read back with the same settings, so both steps must agree on the
    // decimal separator.
    TFormatSettings dot = TFormatSettings::Fixed();
    dot.DecimalSeparator = u'.';
    const String text = FloatToStr(v, dot);
    const long double byText = StrToFloat(text, dot);
    const long double kept = GeneralRoundTrip(v);
    // Its digits, as the round trip knew them, and as worked out with another value between.
    int exponent = 0, workedExponent = 0;
    // Must follow GeneralRoundTrip(v) directly, with no other round trip in between, because this
    // call is meant to meet the digits that were just remembered.
    const std::string digits = DecimalDigits(kept, exponent);
    // Pushes the remembered value out by handling a different one. When kept is itself 2.5, 3.5 is
    // used, as the same value would displace nothing.
    GeneralRoundTrip(kept == 2.5L ? 3.5L : 2.5L);
    const std::string worked = DecimalDigits(kept, workedExponent, true);
    if (digits != worked || exponent != workedExponent) {
        ADD_FAILURE() << "digits of " << ToUtf8(text) << ": " << digits << "e" << exponent
                      << " against " << worked << "e" << workedExponent;
    }
    // Nor does it change the digits of the value it was given.
    GeneralRoundTrip(v);
    // The round trip has just seen v, whose digits beyond the 15th may differ from those of the
    // kept value. Asking for v must give its own digits, not the remembered ones.
    if (DecimalDigits(v, exponent) != DecimalDigits(v, workedExponent, true) ||
        exponent != workedExponent) {
        ADD_FAILURE() << "digits of " << static_cast<double>(v) << " after its round trip";
    }
    // Checks the value bit by bit and then its text: rounding to 15 digits a second time must
    // change nothing.
    if (std::memcmp(&byText, &kept, 10) != 0 || FloatToStr(kept, dot) != text) {
        ADD_FAILURE() << "round trip of " << ToUtf8(text) << " (" << static_cast<double>(v) << ")";
    }
    // The same value twice gives the same; a kept value is kept as it is (another value in
    // between makes it worked out again rather than remembered).
    const long double twice = GeneralRoundTrip(v);
    GeneralRoundTrip(kept == 2.5L ? 3.5L : 2.5L);
    const long double again = GeneralRoundTrip(kept);
    // Here again was worked out afresh from the kept value, while twice came from repeating v at
    // once, so both the remembered and the computed way are compared with the first result.
    if (std::memcmp(&again, &kept, 10) != 0 || std::memcmp(&twice, &kept, 10) != 0) {
        ADD_FAILURE() << "keeping " << ToUtf8(text) << " again changes it";
    }
}

TEST(GeneralRoundTrip, GivesWhatTheTextReadsBackAs) {
    // The largest double is a case of its own: to 15 digits it is 1.79769313486232E308, slightly
    // more than a double can hold, and it must still come back as a finite long double.
    const long double cases[] = {
        1, 0.1L, 0.3L - 0.1L, 1.0L / 3, 2.0L / 3, 19.99, 0.07, 1.005L, 99.995L, 2.5L,
        // ties at the 16th digit round away from zero, carries make a new power of ten
        1.000000000000005L, 1.000000000000015L, 9.999999999999995L, 999999999999999.5L,
        999999999999999.0L, 1e15L, 1e15L + 1, 123456789012345678.0L, 18446744073709551615.0L,
        // whole numbers about 2^49 and 2^50, where whole values below 10^15 are told by bits
        562949953421312.0L, 1125899906842624.0L, 1125899906842623.0L,
        // where the reader leaves its fast path
        1e27L, 1e28L, 1.5e40L, 1e-27L, 1e-28L, 1.23456789012345e-30L, 1e300L, 1e-300L,
        std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
        std::numeric_limits<long double>::denorm_min(), std::numeric_limits<double>::max(),
        // normal and subnormal doubles
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 5e-324,
        1e-310, 2.5e-320, 0.1, 1e23, 9007199254740993.0L,
        std::numeric_limits<long double>::epsilon(), 0.0001L, 0.001L, 1e-5L};
    for (long double v : cases) {
        for (long double x : {v, -v, std::nextafter(v, 0.0L), std::nextafter(v, 2 * v + 1)}) {
            // Steps up from the largest long double reach infinity, which the text form can't
            // carry back as a number; it is checked separately below.
            if (std::isfinite(x)) ExpectSameRoundTrip(x);
        }
    }
    // The general form writes minus zero as "0", so the sign is gone when the text is read, and
    // the shortcut has to drop it as well.
    const long double zero = GeneralRoundTrip(-0.0L);
    EXPECT_FALSE(std::signbit(zero)) << "\"0\" reads back without a sign";
    EXPECT_TRUE(std::isinf(GeneralRoundTrip(std::numeric_limits<long double>::infinity())));
}

TEST(GeneralRoundTrip, GivesWhatTheTextReadsBackAsOnRandomValues) {
    std::mt19937_64 random(15122026);
    std::uniform_int_distribution<int> exponents(-70, 70);
    std::uniform_int_distribution<int64_t> cents(-10000000000, 10000000000);
    std::uniform_int_distribution<uint64_t> digits(0, 999999999999999); // 15 digits
    // ExpectSameRoundTrip records failures without ending the test, so the loop asks after each
    // value whether to go on.
    for (int i = 0; i < 200000 && !::testing::Test::HasFailure(); ++i) {
        long double x = 0;
        switch (i % 4) {
        case 0: // any bits
            x = std::ldexp(static_cast<long double>(random()), exponents(random));
            break;
        case 1: // sums of money
            x = cents(random) / 100.0L + cents(random) / 100.0L;
            break;
        case 2: { // 15 digits, or 18 with a tie at the 16th
            const uint64_t d = digits(random);
            // Appending 500 to 15 digits puts an exact half behind them: 123456789012345 becomes
            // 123456789012345500, which rounds to 1.23456789012346E17. The largest such number is
            // below 10^18 and fits the 64 bits. The power of ten, from -35 to 35, then moves it
            // across the range.
            x = static_cast<long double>(i % 3 == 0 ? d : d * 1000 + 500) *
                std::pow(10.0L, exponents(random) / 2);
            break;
        }
        default: // doubles, as datasets give them
            // Divides in double arithmetic on purpose, so that x carries the rounding error of a
            // double with up to eight decimals, which 15 digits then have to remove.
            x = static_cast<double>(cents(random)) / std::pow(10.0, i % 9);
            break;
        }
        ExpectSameRoundTrip(x);
    }
}

} // namespace
} // namespace zov
