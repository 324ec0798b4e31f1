/*
 * Checks the profiles that drive the number and date functions: the built-in Fixed() profile,
 * profiles built from locale data, and the replaceable default. The locale tests compare single
 * fields and, for German and Brazilian Portuguese, also run the profile through the formatters,
 * since a field can look right and still be misread as a pattern. Whole profiles are compared with
 * Same(), which goes through every field listed in Fields().
 */
#include <zovrtf/settings.h>

#include <gtest/gtest.h>

#include <tuple>

#include "platform/date_time.h"
#include "platform/numbers.h"

namespace zov {
namespace {

// std::tie holds references, so nothing is copied and the settings must outlive the tuple. A field
// missing from this list is ignored by Same(), so a new member of TFormatSettings has to be added
// here.
auto Fields(const TFormatSettings& f) {
    return std::tie(f.DecimalSeparator, f.ThousandSeparator, f.CurrencyString, f.CurrencyFormat,
                    f.NegCurrFormat, f.CurrencyDecimals, f.DateSeparator, f.TimeSeparator,
                    f.ShortDateFormat, f.LongDateFormat, f.ShortTimeFormat, f.LongTimeFormat,
                    f.TimeAMString, f.TimePMString, f.ShortMonthNames, f.LongMonthNames,
                    f.ShortDayNames, f.LongDayNames, f.TwoDigitYearCenturyWindow);
}

bool Same(const TFormatSettings& a, const TFormatSettings& b) {
    return Fields(a) == Fields(b);
}

TEST(FormatSettings, FixedIsAnEnglishProfile) {
    const TFormatSettings fs = TFormatSettings::Fixed();
    EXPECT_EQ(fs.DecimalSeparator, u'.');
    EXPECT_EQ(fs.ThousandSeparator, u',');
    EXPECT_EQ(fs.CurrencyString, u"$");
    EXPECT_EQ(fs.CurrencyFormat, 0);
    EXPECT_EQ(fs.NegCurrFormat, 0);
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    EXPECT_EQ(fs.DateSeparator, u'/');
    EXPECT_EQ(fs.TimeSeparator, u':');
    EXPECT_EQ(fs.ShortDateFormat, u"M/d/yyyy");
    EXPECT_EQ(fs.LongDateFormat, u"dddd, MMMM d, yyyy");
    EXPECT_EQ(fs.TimeAMString, u"AM");
    // Name tables start at index 0, with January and Sunday first. DayOfWeek starts at 1, so its
    // result less one is the index of the day name.
    EXPECT_EQ(fs.LongMonthNames[11], u"December");
    EXPECT_EQ(fs.ShortDayNames[0], u"Sun");
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(FormatDateTime(u"t", dt, fs), u"2:07 PM");
    EXPECT_EQ(FormatDateTime(u"tt", dt, fs), u"2:07:09 PM");
}

TEST(FormatSettings, GermanFromLocaleData) {
    const TFormatSettings fs = TFormatSettings::FromLocale("de_DE");
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_EQ(fs.ThousandSeparator, u'.');
    EXPECT_EQ(fs.DateSeparator, u'.');
    EXPECT_EQ(fs.TimeSeparator, u':');
    EXPECT_EQ(fs.CurrencyString, u"\u20AC");
    EXPECT_EQ(fs.CurrencyFormat, 3); // 1 EUR after the number, with a blank
    EXPECT_EQ(fs.NegCurrFormat, 8);  // -1 EUR
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    // The slash is a placeholder: written with the dot from DateSeparator, this pattern gives
    // 31.12.2024.
    EXPECT_EQ(fs.ShortDateFormat, u"dd/MM/yyyy");
    EXPECT_EQ(fs.LongDateFormat, u"dddd, d. MMMM yyyy");
    EXPECT_EQ(fs.ShortTimeFormat, u"hh:nn");
    EXPECT_EQ(fs.LongTimeFormat, u"hh:nn:ss");
    EXPECT_EQ(fs.LongMonthNames[2], u"M\u00E4rz");
    EXPECT_EQ(fs.LongDayNames[0], u"Sonntag");

    // The profile drives the writers and readers.
    const TDateTime dt = EncodeDate(2024, 12, 31) + EncodeTime(9, 5, 0, 0);
    EXPECT_EQ(DateTimeToStr(dt, fs), u"31.12.2024 09:05:00");
    EXPECT_EQ(FormatDateTime(u"dddddd", dt, fs), u"Dienstag, 31. Dezember 2024");
    // Several fields meet in this one text: the leading minus and the trailing symbol from
    // NegCurrFormat 8, the dot for thousands and the comma for decimals.
    EXPECT_EQ(FloatToStrF(-1234.5L, TFloatFormat::ffCurrency, 18, 2, fs), u"-1.234,50 \u20AC");
    EXPECT_EQ(StrToFloat(u"1,5", fs), 1.5L);
    EXPECT_EQ(StrToDate(u"31.12.2024", fs), EncodeDate(2024, 12, 31));
    TDateTime read = 0;
    EXPECT_FALSE(TryStrToDate(u"12/31/2024", read, fs));
    // Day-first order holds for reading too: 31 is refused as a month even though the separator is
    // right.
    EXPECT_FALSE(TryStrToDate(u"12.31.2024", read, fs));
    EXPECT_EQ(StrToDateTime(u"31.12.2024 09:05", fs), dt);
}

TEST(FormatSettings, EnglishLocaleMatchesTheFixedDateForms) {
    const TFormatSettings fs = TFormatSettings::FromLocale("en_US");
    const TFormatSettings fixed = TFormatSettings::Fixed();
    EXPECT_EQ(fs.ShortDateFormat, fixed.ShortDateFormat);
    EXPECT_EQ(fs.LongDateFormat, fixed.LongDateFormat);
    EXPECT_EQ(fs.ShortTimeFormat, fixed.ShortTimeFormat);
    EXPECT_EQ(fs.LongTimeFormat, fixed.LongTimeFormat); // narrow blanks become blanks
    // Here the locale differs from Fixed(), which has 0, so the two profiles are compared field by
    // field and not with Same().
    EXPECT_EQ(fs.NegCurrFormat, 1);                     // -$1
}

TEST(FormatSettings, LiteralTextOfLocalePatternsStaysLiteral) {
    // "de" inside the long date must not read as a day.
    const TFormatSettings fs = TFormatSettings::FromLocale("pt_BR");
    // Unquoted, the d of each "de" would be replaced by the day number 5.
    EXPECT_EQ(FormatDateTime(u"dddddd", EncodeDate(2024, 3, 5), fs),
              u"ter\u00E7a-feira, 5 de mar\u00E7o de 2024");
    // The yen is used without decimals, so the count must come from the currency and not from a
    // general default of 2.
    EXPECT_EQ(TFormatSettings::FromLocale("ja_JP").CurrencyDecimals, 0);
}

TEST(FormatSettings, LocaleNameSuffixesAreIgnored) {
    const TFormatSettings de = TFormatSettings::FromLocale("de_DE");
    // The encoding after the dot and the modifier after the @ are dropped, and a hyphen counts as
    // an underscore.
    for (const char* name : {"de_DE.UTF-8", "de_DE@euro", "de_DE.ISO-8859-15@euro", "de-DE"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Same(TFormatSettings::FromLocale(name), de));
    }
    // Names without data quietly give the Fixed() profile; FromLocale itself does not report them.
    for (const char* name : {"C", "POSIX", "", "C.UTF-8", "xx_YY"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Same(TFormatSettings::FromLocale(name), TFormatSettings::Fixed()));
    }
}

TEST(FormatSettings, KnownLocalesAreTheOnesWithData) {
    // KnownLocale tells a real match from that fallback. A language alone, such as "fr", is
    // enough, but a known language with an unknown region, such as "de_XX", is refused. "C" and
    // "POSIX" are known, the empty name is not.
    for (const char* name :
         {"de_DE", "de_DE.UTF-8", "en-US", "fr", "ja_JP", "C", "POSIX", "C.UTF-8", "pt_BR@euro"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(TFormatSettings::KnownLocale(name));
    }
    for (const char* name : {"", "xx_YY", "de_XX", "german", ".UTF-8", "12"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TFormatSettings::KnownLocale(name));
    }
}

TEST(FormatSettings, DefaultCanBeReplaced) {
    // This must be a copy: a reference would change along with the default and leave nothing to
    // restore. The default is shared, so it is put back at the end for code that runs later.
    const TFormatSettings saved = DefaultFormatSettings();
    const TFormatSettings* address = &DefaultFormatSettings();
    TFormatSettings mine = TFormatSettings::Fixed();
    mine.DecimalSeparator = u';';
    SetDefaultFormatSettings(mine);
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, u';');
    // The new settings are assigned into the existing object, so its address stays the same while
    // its content changes.
    EXPECT_EQ(&DefaultFormatSettings(), address); // references held by others stay valid
    SetDefaultFormatSettings(saved);
    EXPECT_TRUE(Same(DefaultFormatSettings(), saved));
}

} // namespace
} // namespace zov
