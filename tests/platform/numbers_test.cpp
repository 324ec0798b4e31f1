#include "platform/numbers.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zov {
namespace {

// A comma-decimal profile written out, so that these tests never depend on locale data.
TFormatSettings CommaSettings() {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    return fs;
}

struct TFloatCase {
    long double value;
    std::u16string_view text;
};

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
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
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN(), fs), u"NAN");
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::infinity(), fs), u"INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity(), fs), u"-INF");
}

struct TFloatFCase {
    long double value;
    TFloatFormat format;
    int precision, digits;
    std::u16string_view text;
};

TEST(FloatToStrF, EachKind) {
    using enum TFloatFormat;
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

TEST(FloatToStrF, NumberUsesTheSettingsSeparators) {
    EXPECT_EQ(FloatToStrF(1234567.891L, TFloatFormat::ffNumber, 15, 2, CommaSettings()),
              u"1.234.567,89");
    EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffFixed, 15, 1, CommaSettings()), u"1234,5");
}

TEST(FloatToStrF, CurrencyPlacesTheSymbolByEachFormat) {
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
    EXPECT_EQ(FloatToStrF(-0.001L, TFloatFormat::ffCurrency, 18, 2, fs), u"0,00 \u20AC");
    EXPECT_EQ(FloatToStrF(5, TFloatFormat::ffCurrency, 18, 0, fs), u"5 \u20AC");
}

struct TPatternCase {
    std::u16string_view pattern;
    long double value;
    std::u16string_view text;
};

TEST(FormatFloat, PatternLanguage) {
    const std::u16string_view money = u"\"$\"#,##0.00;(\"$\"#,##0.00);\"zero\"";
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
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(FormatFloat(c.pattern, c.value, fs), c.text);
    }
}

TEST(FormatFloat, WritesTheSettingsSeparators) {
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
        long double v = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, v, fs));
        EXPECT_EQ(v, c.value);
    }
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
    EXPECT_FALSE(TryStrToFloat(u"1.5", v, CommaSettings()));
}

TEST(StrToFloat, RaisesAConvertError) {
    EXPECT_EQ(StrToFloat(u"2.5", TFormatSettings::Fixed()), 2.5L);
    test::ExpectRaises<EConvertError>([&] { StrToFloat(u"abc", TFormatSettings::Fixed()); },
                                      u"'abc' is not a valid floating point value");
}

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
        int64_t v = 42;
        EXPECT_FALSE(TryStrToInt64(text, v));
        EXPECT_EQ(v, 42);
    }
}

TEST(StrToInt64, RaisesAConvertError) {
    test::ExpectRaises<EConvertError>([&] { StrToInt64(u"2.5"); },
                                      u"'2.5' is not a valid integer value");
}

} // namespace
} // namespace zov
