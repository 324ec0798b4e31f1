/*
 * Tests report variables, which are rows of "Name=text" plus a data type, with dates held as
 * braced fixed-position text. The first tests cover free functions that map type codes, classify
 * characters and convert dates to and from that text. The fixture tests then add rows to a report,
 * reach them through an accessor found by name, and check what reads, writes and renames do to the
 * rows. The same accessor can be made local, and then holds a value of its own and leaves the rows
 * alone. Locale settings and the report's true and false texts are shared state, so tests set them
 * before reading.
 */
#include <zovrtf/variables.h>

#include "platform/date_time.h"
#include "platform/numbers.h"
#include "values/values_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zov {
namespace {

using test::ExpectRaises;
using test::TVariablesTest;

TEST(DataType, CodesAndNames) {
    struct TCase {
        TZovDataType type;
        int32_t code;
        std::u16string_view text;
    };
    const TCase cases[] = {{zovdtUnknown, -1, u"Unknown"},
                           {zovdtString, 0, u"String"},
                           {zovdtNumber, 1, u"Number"},
                           {zovdtBoolean, 2, u"Boolean"},
                           {zovdtDateTime, 3, u"DateTime"}};
    // Each case is checked in both directions, so the type, its integer code and its display name
    // cannot drift apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(DataType2Int(c.type), c.code);
        EXPECT_EQ(DataTypeToText(c.type), c.text);
        EXPECT_EQ(Int2DataType(c.code), c.type);
    }
    // -2 and 4 lie just outside the range -1 to 3. The minimum int32_t has a low byte of 0, so a
    // conversion that narrowed to the one-byte type before checking the range would return
    // zovdtString instead of zovdtUnknown.
    for (int32_t code : {-2, 4, 99, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(Int2DataType(code), zovdtUnknown) << code;
    EXPECT_EQ(sizeof(TZovDataType), 1U);
}

// Letter and Digit accept ASCII characters only. The first two loops take the ends of each range,
// where an off-by-one comparison would show.
TEST(CharacterTests, LetterDigitZeroOut) {
    for (char16_t c : std::u16string_view(u"azAZmQ")) {
        EXPECT_TRUE(Letter(c)) << char(c);
        EXPECT_FALSE(Digit(c)) << char(c);
    }
    for (char16_t c : std::u16string_view(u"0159")) {
        EXPECT_TRUE(Digit(c)) << char(c);
        EXPECT_FALSE(Letter(c)) << char(c);
    }
    // Neighbours of the ranges and letters outside ASCII are neither.
    for (char16_t c : std::u16string_view(u"@[`{/:_ \u00E9\u00C4\u0660"))
        EXPECT_FALSE(Letter(c) || Digit(c)) << int(c);

    // The answer is true when the text has no ASCII digit from 1 to 9. Empty text and "abc"
    // therefore count as zero, while "x9" does not. U+0661, the Arabic-Indic digit one, counts as
    // zero because only ASCII digits are looked at.
    const std::pair<std::u16string_view, bool> zeroCases[] = {
        {u"0.00", true},  {u"", true},    {u"abc", true}, {u"-0,000", true},
        {u"0.01", false}, {u"10", false}, {u"x9", false}, {u"\u0661", true},
    };
    for (const auto& [text, expected] : zeroCases)
        EXPECT_EQ(ZeroOut(text), expected) << ToUtf8(text);
}

// The field order matters, since the case tables fill this struct by position from the year down
// to the milliseconds.
struct TDateParts {
    int y, mo, d, h, mi, s, ms;
};

// Builds expected values from numbers, without going through the text conversions under test.
TDateTime Compose(const TDateParts& p) {
    return ComposeDateTime(EncodeDate(p.y, p.mo, p.d), EncodeTime(p.h, p.mi, p.s, p.ms));
}

TEST(VarDateText, WritesFixedWidthForms) {
    struct TCase {
        TDateParts at;
        std::u16string_view date, dateTime;
    };
    // The rows cover a leap day, a year that needs padding to four digits, the last millisecond of
    // year 9999, and a day in 1899 with a time part. Padding keeps every field at a fixed
    // position, which the readers depend on.
    const TCase cases[] = {
        {{2024, 2, 29, 13, 5, 9, 7}, u"{2024-02-29}", u"{2024-02-29,13:05:09:007}"},
        {{5, 1, 1, 0, 0, 0, 0}, u"{0005-01-01}", u"{0005-01-01,00:00:00:000}"},
        {{9999, 12, 31, 23, 59, 59, 999}, u"{9999-12-31}", u"{9999-12-31,23:59:59:999}"},
        {{1899, 12, 29, 6, 0, 0, 0}, u"{1899-12-29}", u"{1899-12-29,06:00:00:000}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.dateTime));
        TDateTime dt = Compose(c.at);
        // The date form leaves out the time part of the same value, so 13:05:09 on 2024-02-29
        // gives just "{2024-02-29}".
        EXPECT_EQ(DateToVarStr(dt), c.date);
        EXPECT_EQ(DateTimeToVarStr(dt), c.dateTime);
        // Writing what was read must give the same text back, down to the milliseconds.
        EXPECT_EQ(DateTimeToVarStr(VarStrToDateTime(c.dateTime)), c.dateTime);
        EXPECT_EQ(VarStrToDate(c.dateTime), EncodeDate(c.at.y, c.at.mo, c.at.d));
    }
}

// Fields are taken by position, counted from 1: year at 2 to 5, month at 7 to 8, day at 10 to 11.
// In the long form the hour follows at 13, the minute at 16, the second at 19 and the three
// millisecond digits at 22.
TEST(VarDateText, ReadsByPosition) {
    struct TCase {
        std::u16string_view text;
        TDateParts dateTime;
    };
    const TCase cases[] = {
        {u"{2024-03-05}", {2024, 3, 5, 0, 0, 0, 0}},
        {u"{2024-03-05,13:04:05:006}", {2024, 3, 5, 13, 4, 5, 6}},
        // The time is read only from exactly 25 characters with "," at 12.
        {u"{2024-03-05,13:04:05:06}", {2024, 3, 5, 0, 0, 0, 0}},
        {u"{2024-03-05,13:04:05:0066}", {2024, 3, 5, 0, 0, 0, 0}},
        {u"{2024-03-05;13:04:05:006}", {2024, 3, 5, 0, 0, 0, 0}},
        // Brackets and separators are not checked.
        {u"[2024/03/05]", {2024, 3, 5, 0, 0, 0, 0}},
        {u"x2024x03x05x13x04x05x006x", {2024, 3, 5, 0, 0, 0, 0}},
        {u"{2024-03-05}trailing text", {2024, 3, 5, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        // The text with "x" at every separator has 25 characters but no comma at 12, so its
        // expected time is midnight although digits stand in the time positions.
        EXPECT_EQ(VarStrToDateTime(c.text), Compose(c.dateTime));
        EXPECT_EQ(VarStrToDate(c.text), EncodeDate(c.dateTime.y, c.dateTime.mo, c.dateTime.d));
    }
}

// There are two kinds of failure. A text too short for the date positions raises Exception quoting
// the whole text, with "date" or "datetime" depending on the function called. A long enough text
// with bad fields raises EConvertError about the field or the encoding. "{2024-03-5}" has 11
// characters, one fewer than the shortest accepted form.
TEST(VarDateText, ReadErrors) {
    ExpectRaises<Exception>([] { VarStrToDate(u"{2024-03-5}"); },
                            u"{2024-03-5} is not a valid date value");
    ExpectRaises<Exception>([] { VarStrToDate(u""); }, u" is not a valid date value");
    ExpectRaises<Exception>([] { VarStrToDateTime(u"2024-03-05"); },
                            u"2024-03-05 is not a valid datetime value");
    struct TCase {
        std::u16string_view text, message;
    };
    // The first five texts fail while a field is turned into an integer, so the message quotes
    // just that slice. Hexadecimal forms such as "$7E8" and "0x10" are refused too. The last three
    // have numeric fields but name no real day: 2023 is no leap year, and year 0 and month 13 are
    // out of range.
    const TCase convertCases[] = {
        {u"{20x4-03-05}", u"'20x4' is not a valid integer value"},
        {u"{2024-0a-05}", u"'0a' is not a valid integer value"},
        {u"{2024-03-  }", u"'  ' is not a valid integer value"},
        {u"{$7E8-03-05}", u"'$7E8' is not a valid integer value"},
        {u"{0x10-03-05}", u"'0x10' is not a valid integer value"},
        {u"{2023-02-29}", u"Invalid argument to date encode"},
        {u"{0000-01-01}", u"Invalid argument to date encode"},
        {u"{2024-13-01}", u"Invalid argument to date encode"},
    };
    // Both readers share the date rules, so each must fail with the same message.
    for (const auto& c : convertCases) {
        SCOPED_TRACE(ToUtf8(c.text));
        ExpectRaises<EConvertError>([&] { VarStrToDate(c.text); }, c.message);
        ExpectRaises<EConvertError>([&] { VarStrToDateTime(c.text); }, c.message);
    }
    ExpectRaises<EConvertError>([] { VarStrToDateTime(u"{2024-03-05,24:00:00:000}"); },
                                u"Invalid argument to time encode");
    ExpectRaises<EConvertError>([] { VarStrToDateTime(u"{2024-03-05,12:00:0x:000}"); },
                                u"'0x' is not a valid integer value");
    // A bad time in a text that is not the 25-character form is never read.
    EXPECT_EQ(VarStrToDateTime(u"{2024-03-05,24:00:00:00}"), EncodeDate(2024, 3, 5));
}

// --- the variable accessors ---

class ReportVariable : public TVariablesTest {
protected:
    // Finds the accessor without regard to case. An unknown name still yields an accessor that
    // knows its name; the error comes when it is used, as the tests of missing variables rely on.
    TZovReportVariable& Var(std::u16string_view name) { return Report().VarByName(String(name)); }
};

// Number text with a dot is read under both locales, because rows are stored with a dot. A comma
// is accepted just where it is the locale's decimal separator. Blank text reads as 0, and spaces
// around a number are allowed.
TEST_F(ReportVariable, AsFloatReadsNumberTextInBothLocales) {
    struct TCase {
        std::u16string_view text;
        long double dot, comma; // NAN: a conversion error
    };
    // NAN marks the cases that must fail. It never compares equal to itself, so the loop below has
    // to test it with std::isnan.
    const long double bad = NAN;
    const TCase cases[] = {
        {u"2.5", 2.5L, 2.5L},
        {u"-0.125", -0.125L, -0.125L},
        {u"2,5", bad, 2.5L}, // a number typed in the locale's form
        {u"", 0, 0},
        {u"   ", 0, 0},
        {u"1E20", 1E20L, 1E20L},
        {u"1.5E-7", 1.5E-7L, 1.5E-7L},
        {u" 42 ", 42, 42},
        {u"True", bad, bad},
        {u"1.2.3", bad, bad},
    };
    for (bool comma : {false, true}) {
        UseSettings(comma ? test::CommaSettings() : test::DotSettings());
        // The stored type must not matter to AsFloat, which goes by the text alone.
        for (TZovDataType t : {zovdtNumber, zovdtString, zovdtUnknown}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(ToUtf8(u"N=" + String(c.text)) + (comma ? " comma" : " dot") +
                             " type " + std::to_string(DataType2Int(t)));
                // Rows pile up in the report, so without this the lookup of N could find the row
                // of an earlier case.
                Report().ClearVars();
                AddRow(u"N=" + String(c.text), t);
                long double expected = comma ? c.comma : c.dot;
                if (std::isnan(expected)) {
                    String shown(c.text);
                    // In the comma locale the error quotes the text after its first dot became a
                    // comma, so "1.2.3" is reported as '1,2.3'. Text without a dot, such as
                    // "True", is quoted unchanged.
                    if (comma && shown.find(u'.') != String::npos) shown[shown.find(u'.')] = u',';
                    ExpectRaises<EConvertError>([&] { (void)Var(u"N").AsFloat(); },
                                                u"'" + shown +
                                                    u"' is not a valid floating point value");
                } else {
                    EXPECT_EQ(Var(u"N").AsFloat(), expected);
                }
            }
        }
    }
}

// Integers are read more strictly than floats: "3 " with a trailing space fails, as do "2.5",
// "1E3" and hexadecimal forms. Text that is empty or all spaces still gives 0. The two int64_t
// limits pass, and one above the maximum is an error rather than a wrapped value.
TEST_F(ReportVariable, AsIntegerReadsDecimalText) {
    struct TCase {
        std::u16string_view text;
        int64_t value;
        bool ok;
    };
    const TCase cases[] = {
        {u"3", 3, true},
        {u"-17", -17, true},
        {u"", 0, true},
        {u"  ", 0, true},
        {u"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
        {u"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
        {u"9223372036854775808", 0, false},
        {u"2.5", 0, false},
        {u"1E3", 0, false},
        {u"$10", 0, false},
        {u"0x10", 0, false},
        {u"3 ", 0, false},
        {u"True", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        Report().ClearVars();
        AddRow(u"I=" + String(c.text), zovdtNumber);
        if (c.ok) {
            EXPECT_EQ(Var(u"I").AsInteger(), c.value);
        } else {
            ExpectRaises<EConvertError>([&] { (void)Var(u"I").AsInteger(); },
                                        u"'" + String(c.text) + u"' is not a valid integer value");
        }
    }
}

// Two comparisons apply. "True" in any case is true whatever the report's TrueValue is, while
// TrueValue itself must match exactly, so with "Yes" set "yes" is false. Surrounding spaces are
// not trimmed, and "1" is not true.
TEST_F(ReportVariable, AsBooleanComparesWithTrueValue) {
    struct TCase {
        std::u16string_view text;
        bool withDefault, withYes; // TrueValue "True", then TrueValue "Yes"
    };
    const TCase cases[] = {
        {u"True", true, true},    {u"true", true, true},    {u"TRUE", true, true},
        {u"tRuE", true, true},    {u"Yes", false, true},    {u"yes", false, false},
        {u"False", false, false}, {u"", false, false},      {u"1", false, false},
        {u" True", false, false}, {u"True ", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        for (TZovDataType t : {zovdtBoolean, zovdtString, zovdtNumber}) {
            Report().ClearVars();
            Report().SetTrueValue(u"True");
            AddRow(u"B=" + String(c.text), t);
            EXPECT_EQ(Var(u"B").AsBoolean(), c.withDefault);
            // The row is not written again here: TrueValue is consulted at the time of reading, so
            // changing it changes the answer for a row already stored.
            Report().SetTrueValue(u"Yes");
            EXPECT_EQ(Var(u"B").AsBoolean(), c.withYes);
        }
    }
}

// Only the type decides whether text is localised. "2.5" becomes "2,5" in the comma locale as a
// Number but stays as it is when String or Unknown.
TEST_F(ReportVariable, AsStringShowsNumbersAndDatesInTheLocale) {
    struct TCase {
        std::u16string_view text;
        TZovDataType type;
        std::u16string_view dot, comma;
    };
    // For numbers only the first dot is replaced, so "1.5.5" shows as "1,5.5" with no check that
    // it is a number. For dates the milliseconds are not shown, and a time of exactly midnight is
    // dropped, leaving the date alone.
    const TCase cases[] = {
        {u"2.5", zovdtNumber, u"2.5", u"2,5"},
        {u"1.5.5", zovdtNumber, u"1.5.5", u"1,5.5"},
        {u"1.5E-7", zovdtNumber, u"1.5E-7", u"1,5E-7"},
        {u"2.5", zovdtString, u"2.5", u"2.5"},
        {u"5", zovdtUnknown, u"5", u"5"},
        {u"2.5", zovdtUnknown, u"2.5", u"2.5"},
        {u"True", zovdtBoolean, u"True", u"True"},
        {u"{2024-03-05}", zovdtDateTime, u"3/5/2024", u"05.03.2024"},
        {u"{2024-03-05,13:04:05:006}", zovdtDateTime, u"3/5/2024 1:04:05 PM",
         u"05.03.2024 13:04:05"},
        {u"{2024-03-05,00:00:00:000}", zovdtDateTime, u"3/5/2024", u"05.03.2024"},
        // 24 or 26 characters with "," at 12 read as the date alone.
        {u"{2024-03-05,13:04:05:06}", zovdtDateTime, u"3/5/2024", u"05.03.2024"},
        {u"{2024-03-05,13:04:05:0066}", zovdtDateTime, u"3/5/2024", u"05.03.2024"},
        // Shorter texts are returned as they are.
        {u"{2024-3-5}", zovdtDateTime, u"{2024-3-5}", u"{2024-3-5}"},
        {u"{2024-03-05}", zovdtString, u"{2024-03-05}", u"{2024-03-05}"},
    };
    for (bool comma : {false, true}) {
        UseSettings(comma ? test::CommaSettings() : test::DotSettings());
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.text) + (comma ? " comma" : " dot"));
            AddRow(u"V=" + String(c.text), c.type);
            EXPECT_EQ(Var(u"V").AsString(), comma ? c.comma : c.dot);
            Report().ClearVars();
        }
    }
    // At 12 characters this text is long enough to be parsed, so the impossible day raises an
    // error, unlike the shorter "{2024-3-5}", which is shown as it stands.
    AddRow(u"V={2024-02-30}", zovdtDateTime);
    ExpectRaises<EConvertError>([&] { (void)Var(u"V").AsString(); },
                                u"Invalid argument to date encode");
}

// Each setter fixes both the text and the type, whatever type the row had before. The stored text
// must be the same under both locales, otherwise a row written under one could not be relied on
// under another.
TEST_F(ReportVariable, SettersStoreFixedTextsAndTypes) {
    struct TCase {
        const char* name;
        std::function<void(TZovReportVariable&)> set;
        std::u16string_view text;
        TZovDataType type;
    };
    const TDateTime at = Compose({2024, 3, 5, 13, 4, 5, 6});
    // Floats are written with at most 15 significant digits: 1/3 gives 0.333333333333333, and 0.1
    // + 0.2 gives 0.3 because the error in the last bits is rounded away. Integers keep all their
    // digits. The narrow string overload takes UTF-8, so its byte pairs become single UTF-16
    // units.
    const TCase cases[] = {
        {"string", [](auto& v) { v.SetAsString(u"a=b"); }, u"a=b", zovdtString},
        {"utf8 string", [](auto& v) { v.SetAsString("gr\xC3\xBC\xC3\x9F"); }, u"gr\u00FC\u00DF",
         zovdtString},
        {"float", [](auto& v) { v.SetAsFloat(2.5L); }, u"2.5", zovdtNumber},
        {"integral float", [](auto& v) { v.SetAsFloat(100); }, u"100", zovdtNumber},
        {"15 digits", [](auto& v) { v.SetAsFloat(1.0L / 3); }, u"0.333333333333333", zovdtNumber},
        {"rounded sum", [](auto& v) { v.SetAsFloat(0.1L + 0.2L); }, u"0.3", zovdtNumber},
        {"large", [](auto& v) { v.SetAsFloat(1E20L); }, u"1E20", zovdtNumber},
        {"small", [](auto& v) { v.SetAsFloat(-1.5E-7L); }, u"-1.5E-7", zovdtNumber},
        {"integer", [](auto& v) { v.SetAsInteger(-42); }, u"-42", zovdtNumber},
        {"int64 min", [](auto& v) { v.SetAsInteger(std::numeric_limits<int64_t>::min()); },
         u"-9223372036854775808", zovdtNumber},
        {"date", [&](auto& v) { v.SetAsDate(at); }, u"{2024-03-05}", zovdtDateTime},
        {"date-time", [&](auto& v) { v.SetAsDateTime(at); }, u"{2024-03-05,13:04:05:006}",
         zovdtDateTime},
        {"true", [](auto& v) { v.SetAsBoolean(true); }, u"True", zovdtBoolean},
        {"false", [](auto& v) { v.SetAsBoolean(false); }, u"False", zovdtBoolean},
    };
    for (bool comma : {false, true}) {
        UseSettings(comma ? test::CommaSettings() : test::DotSettings());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (comma ? " comma" : " dot"));
            Report().ClearVars();
            // The row starts in lower case and with another type, so the checks below show that
            // the setter replaces name spelling, text and type together.
            AddRow(u"v=old", zovdtUnknown);
            c.set(Var(u"V"));
            // The row takes the name as the accessor spells it.
            EXPECT_EQ(Report().VarList().Strings(0), u"V=" + String(c.text));
            EXPECT_EQ(Report().VarList().DataType(0), c.type);

            // The same setters run on a local variable, which must take the same type. The row
            // count stays at 1 because a local write adds no row.
            TZovReportVariable local(&Report());
            local.SetLocal(true);
            c.set(local);
            EXPECT_EQ(local.DataType(), c.type);
            EXPECT_EQ(local.DataTypeNumber(), DataType2Int(c.type));
            EXPECT_EQ(Report().VarList().Count(), 1);
        }
    }
}

// The report's own texts are stored if they differ from each other. When they are equal, as with
// "X" and "X" or two empty texts, true and false could not be told apart, so "True" and "False"
// are stored instead.
TEST_F(ReportVariable, BooleanTextsFollowTheReport) {
    struct TCase {
        std::u16string_view trueValue, falseValue, storedTrue, storedFalse;
    };
    const TCase cases[] = {
        {u"True", u"False", u"True", u"False"},
        {u"Yes", u"No", u"Yes", u"No"},
        {u"X", u"X", u"True", u"False"},
        {u"", u"", u"True", u"False"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.trueValue) + "/" + ToUtf8(c.falseValue));
        Report().SetTrueValue(String(c.trueValue));
        Report().SetFalseValue(String(c.falseValue));
        Report().ClearVars();
        AddRow(u"B=");
        auto& b = Var(u"B");
        b.SetAsBoolean(true);
        // GetVarByNumber counts from 1, while VarList().Strings counts from 0, and it returns the
        // text without the name.
        EXPECT_EQ(Report().GetVarByNumber(1), c.storedTrue);
        EXPECT_TRUE(b.AsBoolean());
        b.SetAsBoolean(false);
        EXPECT_EQ(Report().GetVarByNumber(1), c.storedFalse);
        EXPECT_FALSE(b.AsBoolean());
    }
}

// The last argument of CreateVar selects the date-only form. It stores 12 characters and so loses
// the time, and reading D as a date-time gives midnight. The 25-character form brings back the
// whole value.
TEST_F(ReportVariable, DatesSurviveTheRoundTrip) {
    const TDateTime at = Compose({2031, 12, 31, 23, 59, 58, 999});
    Report().CreateVar(u"D", at, true);
    Report().CreateVar(u"T", at, false);
    EXPECT_EQ(Report().GetVarByNumber(1).size(), 12U);
    EXPECT_EQ(Report().GetVarByNumber(2).size(), 25U);
    EXPECT_EQ(Var(u"D").AsDateTime(), EncodeDate(2031, 12, 31));
    EXPECT_EQ(Var(u"T").AsDateTime(), at);
    EXPECT_EQ(Var(u"T").AsDate(), EncodeDate(2031, 12, 31));
    // Checks the last time field on its own, since a fractional day that came back slightly low
    // could decode to 998.
    int h, mi, s, ms;
    DecodeTime(Var(u"T").AsDateTime(), h, mi, s, ms);
    EXPECT_EQ(ms, 999);

    // A string write puts no check on the text. The failure appears later, when AsDate finds too
    // few characters.
    Var(u"D").SetAsString(u"{2031}");
    ExpectRaises<Exception>([&] { (void)Var(u"D").AsDate(); }, u"{2031} is not a valid date value");
}

// Changing the type leaves the text and the name spelling of the row untouched, whereas the value
// setters rewrite both.
TEST_F(ReportVariable, DataTypeWriteKeepsTheText) {
    AddRow(u"N=5");
    auto& n = Var(u"n");
    EXPECT_EQ(n.DataType(), zovdtUnknown);
    EXPECT_EQ(n.DataTypeText(), u"Unknown");
    EXPECT_EQ(n.DataTypeNumber(), -1);
    EXPECT_EQ(n.AsFloat(), 5);
    EXPECT_EQ(n.AsString(), u"5");
    n.SetDataType(zovdtDateTime);
    EXPECT_EQ(Report().VarList().Strings(0), u"N=5"); // not rewritten under the accessor's name
    EXPECT_EQ(n.DataTypeText(), u"DateTime");
    // The row is now a DateTime, but "5" is too short for the date form, so it is shown unchanged
    // instead of raising an error.
    EXPECT_EQ(n.AsString(), u"5");
}

// A variable made with a report starts bound to rows. Once local, it does not see a row of the
// same name: it starts empty and of Unknown type, and its writes and renames stay with it.
TEST_F(ReportVariable, LocalVariablesKeepTheirOwnValue) {
    AddRow(u"X=row", zovdtString);
    TZovReportVariable v(&Report());
    EXPECT_FALSE(v.Local());
    v.SetVarName(u"X");
    v.SetLocal(true);
    EXPECT_EQ(v.AsString(), u"");
    EXPECT_EQ(v.DataType(), zovdtUnknown);
    v.SetAsFloat(1.5L);
    v.SetLocal(true); // the same flag changes nothing
    EXPECT_EQ(v.AsString(), u"1.5");
    EXPECT_EQ(Report().VarList().Strings(0), u"X=row");
    v.ChangeVarName(u"Y"); // a local rename touches no row
    EXPECT_EQ(v.Name(), u"Y");
    EXPECT_EQ(Report().VarList().Strings(0), u"X=row");
    v.SetLocal(false); // a change of flag forgets the local value
    v.SetLocal(true);
    EXPECT_EQ(v.AsString(), u"");
    EXPECT_EQ(v.DataType(), zovdtUnknown);
}

// A variable made new again must be what a fresh one is, whatever it held: an evaluation
// reuses its variables from one record to the next.
TEST_F(ReportVariable, ResetGivesAFreshVariable) {
    AddRow(u"X=row", zovdtString);
    // Gathers name, binding, type and text into one string, so a single comparison covers the
    // visible state and a failure prints all of it.
    auto shown = [](const TZovReportVariable& v) {
        return ToUtf8(v.Name()) + "|" + (v.Local() ? "local" : "row") + "|" +
               ToUtf8(DataTypeToText(v.DataType())) + "|" + ToUtf8(v.AsString());
    };
    // The casts give both list elements one pointer type, which the loop needs. The null owner
    // matters because a variable without a report starts local, so Reset must restore a flag that
    // depends on the new owner.
    for (TZovBaseReport* owner :
         {static_cast<TZovBaseReport*>(&Report()), static_cast<TZovBaseReport*>(nullptr)}) {
        TZovReportVariable used(&Report());
        used.SetVarName(u"X");
        used.SetLocal(true);
        // Three kinds of write in a row leave behind a fraction, a long string and an integer, so
        // Reset has each kind of leftover to clear.
        used.SetAsFloat(2.0L / 3);
        used.SetAsString(String(100, u'x'));
        used.SetAsInteger(7);
        used.Reset(owner);
        TZovReportVariable fresh(owner);
        EXPECT_EQ(used.Local(), fresh.Local());
        EXPECT_EQ(used.Name(), u"");
        EXPECT_EQ(used.Owner(), owner);
        // Both are made local before their values are read, because a nameless variable bound to
        // rows would raise an error on reading.
        used.SetLocal(true);
        fresh.SetLocal(true);
        EXPECT_EQ(shown(used), shown(fresh));
        EXPECT_EQ(used.AsFloat(), 0);
    }
}

// A number is kept as the value its text reads back as; the text is made when read. Every
// way a row or a local value changes afterwards must drop the kept number.
TEST_F(ReportVariable, KeptNumbersFollowTheirTexts) {
    AddRow(u"A=first", zovdtString);
    AddRow(u"V=old", zovdtUnknown);
    TZovVarList& list = Report().VarList();
    Var(u"v").SetAsFloat(0.1L + 0.2L);
    // The expected value is parsed from "0.3" rather than computed as 0.1L + 0.2L, whose last bits
    // may differ. Reading must give what the text says, not the more exact sum that was passed in.
    EXPECT_EQ(Var(u"V").AsFloat(), StrToFloat(u"0.3", test::DotSettings()));
    // Moved with its row when a row is inserted or deleted before it.
    list.Insert(0, u"B=x", zovdtString);
    // The rows are now B, A and V. Deleting index 1 removes A, so V ends at index 1 and its kept
    // number must have moved with it both times.
    list.Delete(1);
    EXPECT_EQ(list.IndexOfName(u"V"), 1);
    EXPECT_EQ(Var(u"V").AsFloat(), StrToFloat(u"0.3", test::DotSettings()));
    // This list is built from plain text, while the other holds a kept number. Equality must
    // depend on the text and type, not on how the value is held.
    TZovVarList same;
    same.Add(u"B=x", zovdtString);
    same.Add(u"v=0.3", zovdtNumber);
    EXPECT_EQ(list, same);
    EXPECT_EQ(list.Rows()[1].Text, u"v=0.3");
    // Replacing the row's text directly must discard the kept 0.3. The string write further down
    // must discard 2.5 in the same way.
    list.SetStrings(1, u"V=7");
    EXPECT_EQ(Var(u"V").AsFloat(), 7);
    Var(u"V").SetAsFloat(2.5L);
    Var(u"V").SetAsString(u"8");
    EXPECT_EQ(Var(u"V").AsFloat(), 8);
    Var(u"V").SetAsFloat(2.5L);
    // A rename changes the name alone, so the number must survive it and still produce "2.5" as
    // the text.
    Var(u"V").ChangeVarName(u"W");
    EXPECT_EQ(list.Strings(1), u"W=2.5");
    EXPECT_EQ(Var(u"W").AsFloat(), 2.5L);
    // A whole number keeps every digit; a float's text is no integer.
    EXPECT_THROW(Var(u"W").AsInteger(), EConvertError);
    // This value has 19 digits, more than the 15 a float write keeps, so passing it through the
    // float format would lose the end of it.
    Var(u"W").SetAsInteger(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Var(u"W").AsInteger(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Var(u"W").AsFloat(), 9223372036854775807.0L);
    EXPECT_EQ(list.Strings(1), u"W=9223372036854775807");

    TZovReportVariable local(&Report());
    local.SetLocal(true);
    local.SetAsFloat(1.0L / 3);
    // The copy is taken before the text of the number has been read. It must make that text from
    // its own state after the original has been overwritten.
    const TZovReportVariable copy = local;
    local.SetAsString(u"4");
    EXPECT_EQ(local.AsFloat(), 4);
    EXPECT_EQ(copy.AsString(), u"0.333333333333333");
    EXPECT_EQ(copy.AsFloat(), StrToFloat(u"0.333333333333333", test::DotSettings()));
    local.SetAsInteger(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(local.AsString(), u"-9223372036854775808");
    EXPECT_EQ(local.AsInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(local.AsFloat(), -9223372036854775808.0L);
    // Not finite: the text, which does not read back as a number.
    local.SetAsFloat(std::numeric_limits<long double>::infinity());
    EXPECT_EQ(local.AsString(), u"INF");
    EXPECT_THROW(local.AsFloat(), EConvertError);
}

// With no report the variable is local from the start, and its boolean texts are "True" and
// "False". Turning the local flag off leaves it nothing to refer to, so reads, writes, renames and
// type changes all raise the same error.
TEST_F(ReportVariable, VariableWithoutReport) {
    TZovReportVariable v(nullptr);
    EXPECT_TRUE(v.Local());
    v.SetAsBoolean(true);
    EXPECT_EQ(v.AsString(), u"True");
    EXPECT_TRUE(v.AsBoolean());
    v.SetVarName("x");
    v.SetLocal(false);
    ExpectRaises<Exception>([&] { (void)v.AsString(); },
                            u"Incorrect using report variable (or variable doesn't exist):x");
    ExpectRaises<Exception>([&] { v.ChangeVarName(u"y"); },
                            u"Incorrect using report variable (or variable doesn't exist):x");
    // The message still ends in "x", which shows that the rename refused just before did not
    // change the name.
    ExpectRaises<Exception>([&] { v.SetDataType(zovdtString); },
                            u"Incorrect using report variable (or variable doesn't exist):x");
    ExpectRaises<Exception>([&] { v.SetAsFloat(1); },
                            u"Incorrect using report variable (or variable doesn't exist):x");
    ExpectRaises<Exception>([&] { (void)v.DataType(); },
                            u"Incorrect using report variable (or variable doesn't exist):x");
}

// The prefix tells reading from writing, and SetDataType counts as writing. A setter must not
// create the missing row, so the list is checked after each failure.
TEST_F(ReportVariable, MissingVariableMessages) {
    AddRow(u"other=1");
    struct TCase {
        const char* name;
        std::function<void(TZovReportVariable&)> use;
        std::u16string_view prefix;
    };
    const TCase cases[] = {
        {"AsString", [](auto& v) { (void)v.AsString(); }, u"Get variable"},
        {"AsFloat", [](auto& v) { (void)v.AsFloat(); }, u"Get variable"},
        {"AsInteger", [](auto& v) { (void)v.AsInteger(); }, u"Get variable"},
        {"AsDate", [](auto& v) { (void)v.AsDate(); }, u"Get variable"},
        {"AsDateTime", [](auto& v) { (void)v.AsDateTime(); }, u"Get variable"},
        {"AsBoolean", [](auto& v) { (void)v.AsBoolean(); }, u"Get variable"},
        {"DataType", [](auto& v) { (void)v.DataType(); }, u"Get variable"},
        {"DataTypeText", [](auto& v) { (void)v.DataTypeText(); }, u"Get variable"},
        {"SetAsString", [](auto& v) { v.SetAsString(u"x"); }, u"Set variable"},
        {"SetAsFloat", [](auto& v) { v.SetAsFloat(1); }, u"Set variable"},
        {"SetAsInteger", [](auto& v) { v.SetAsInteger(1); }, u"Set variable"},
        {"SetAsDate", [](auto& v) { v.SetAsDate(1); }, u"Set variable"},
        {"SetAsDateTime", [](auto& v) { v.SetAsDateTime(1); }, u"Set variable"},
        {"SetAsBoolean", [](auto& v) { v.SetAsBoolean(true); }, u"Set variable"},
        {"SetDataType", [](auto& v) { v.SetDataType(zovdtString); }, u"Set variable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRaises<EIOError>([&] { c.use(Var(u"Nope")); },
                               String(c.prefix) + u": report variable not found: Nope");
        EXPECT_EQ(Report().VarList().Count(), 1);
        EXPECT_EQ(Report().VarList().Strings(0), u"other=1");
    }
}

// A rename keeps the row's text and type and updates the accessor's own name. It also works on an
// empty value, and "Eq=a=b" is split at the first equals sign, so the rest stays in the value.
TEST_F(ReportVariable, ChangeVarName) {
    Report().CreateVar(u"ABC", 1.5);
    AddRow(u"Empty=", zovdtString);
    AddRow(u"Eq=a=b", zovdtString);
    auto& v = Var(u"abc");
    v.ChangeVarName(u"Total");
    EXPECT_EQ(v.Name(), u"Total");
    EXPECT_EQ(Report().VarList().Strings(0), u"Total=1.5");
    EXPECT_EQ(Report().VarList().DataType(0), zovdtNumber);

    Var(u"empty").ChangeVarName("Blank");
    EXPECT_EQ(Report().VarList().Strings(1), u"Blank=");
    Var(u"EQ").ChangeVarName(u"eq2");
    EXPECT_EQ(Report().VarList().Strings(2), u"eq2=a=b");
    EXPECT_EQ(Report().VarList().DataType(2), zovdtString);

    // The check for an existing name ignores case and does not exempt the row being renamed, so
    // changing "Total" to "total" is refused.
    ExpectRaises<EIOError>([&] { Var(u"TOTAL").ChangeVarName(u"total"); },
                           u"Can't set variable name to total, because variable with the same "
                           u"name already exists");
    ExpectRaises<EIOError>([&] { Var(u"Total").ChangeVarName(u"BLANK"); },
                           u"Can't set variable name to BLANK, because variable with the same "
                           u"name already exists");
    // Renaming a missing variable has its own message, without the "Get variable" or "Set
    // variable" prefix used by the other accessors.
    ExpectRaises<EIOError>([&] { Var(u"Missing").ChangeVarName(u"Other"); },
                           u"Report variable not found: Missing");
    // The refused renames must leave both the row and the accessor's name as they were.
    EXPECT_EQ(Report().VarList().Strings(0), u"Total=1.5");
    EXPECT_EQ(Var(u"Missing").Name(), u"Missing");
}

} // namespace
} // namespace zov
