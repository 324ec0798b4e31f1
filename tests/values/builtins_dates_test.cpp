/*
 * Checks the date and time functions: conversion to and from text, parts of a date, and the clock.
 * A table of cases covers results and conversion errors under fixed settings, and separate tests
 * cover argument checks, dataset fields, another locale and the current time. Results are compared
 * as "stored text:type", where a date is held as {yyyy-mm-dd}, with a time part after a comma when
 * it has one. The checks on an argument's kind and type come before any conversion, so their
 * messages differ from the conversion errors.
 */
#include "values/builtins.h"

#include "language/language_tables.h"
#include "platform/date_time.h"
#include "values/builtins_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zov {
namespace {

using test::ExpectRaises;
using test::TOperand;

class DateBuiltins : public test::TBuiltinsTest {};

/// A date function applied to one argument; the result as "stored text:type", or a conversion
/// error with its message when convertError is set.
struct TDateCase {
    const char* name;
    int32_t id;
    TOperand arg;
    const char* result;
    // Empty means that the call must succeed and result is compared; otherwise result is not
    // looked at.
    std::u16string_view convertError = u"";
};

// D and S only note the kind and the text. The argument itself is made by Make inside the test,
// because the table is built before any fixture exists.
TOperand D(std::u16string_view t) {
    return {'d', t};
}
TOperand S(std::u16string_view t) {
    return {'s', t};
}

// Settings are the fixed profile: M/d/yyyy and h:nn:ss AMPM.
const TDateCase dateCases[] = {
    {"DateToStr", zovfnDATETOSTR, D(u"{2024-03-05,13:04:05:006}"), "3/5/2024:String"},
    {"DateTimeToStr", zovfnDATETIMETOSTR, D(u"{2024-03-05,13:04:05:006}"),
     "3/5/2024 1:04:05 PM:String"},
    {"DateTimeToStrAtMidnight", zovfnDATETIMETOSTR, D(u"{2024-03-05}"), "3/5/2024:String"},
    {"TimeToStr", zovfnTIMETOSTR, D(u"{2024-03-05,13:04:05:006}"), "1:04:05 PM:String"},
    {"TimeToStrOfDateForm", zovfnTIMETOSTR, D(u"{2024-03-05}"), "12:00:00 AM:String"},
    {"StrToDateIsTheDateForm", zovfnSTRTODATE, S(u"3/5/2024"), "{2024-03-05}:DateTime"},
    {"StrToDateOtherOrder", zovfnSTRTODATE, S(u"31/12/2024"), "",
     u"'31/12/2024' is not a valid date"},
    {"StrToDateTime", zovfnSTRTODATETIME, S(u"3/5/2024 13:04:05"),
     "{2024-03-05,13:04:05:000}:DateTime"},
    {"StrToDateTimeDateOnly", zovfnSTRTODATETIME, S(u"3/5/2024"),
     "{2024-03-05,00:00:00:000}:DateTime"},
    {"StrToTimeOnDayZero", zovfnSTRTOTIME, S(u"13:04:05"), "{1899-12-30,13:04:05:000}:DateTime"},
    {"StrToTimeBad", zovfnSTRTOTIME, S(u"x"), "", u"'x' is not a valid time"},
    {"YearIgnoresTime", zovfnYEAR, D(u"{2024-12-31,23:59:59:999}"), "2024:Number"},
    {"Month", zovfnMONTH, D(u"{2024-03-05,23:59:59:999}"), "3:Number"},
    {"DayIgnoresTime", zovfnDAY, D(u"{2024-03-05,23:59:59:999}"), "5:Number"},
    {"SYearPadded", zovfnSYEAR, D(u"{0987-01-02}"), "0987:String"},
    {"SMonthPadded", zovfnSMONTH, D(u"{2024-03-05}"), "03:String"},
    {"SDayPadded", zovfnSDAY, D(u"{2024-03-05,10:00:00:000}"), "05:String"},
    {"DtoS", zovfnDTOS, D(u"{2024-03-05}"), "20240305:String"},
    {"DtoSEarlyYear", zovfnDTOS, D(u"{0001-01-01}"), "00010101:String"},
    {"StoD", zovfnSTOD, S(u"20240305"), "{2024-03-05}:DateTime"},
    {"StoDImpossibleMonth", zovfnSTOD, S(u"20241305"), "", u"Invalid argument to date encode"},
    {"StoDThirtiethFebruary", zovfnSTOD, S(u"20240230"), "", u"Invalid argument to date encode"},
    {"StoDNotDigits", zovfnSTOD, S(u"2024ab05"), "", u"'ab' is not a valid integer value"},
    {"StoDNoHexadecimal", zovfnSTOD, S(u"2024$105"), "", u"'$1' is not a valid integer value"},
};

// The parameter interface is added on its own because DateBuiltins already brings the test base
// class; TestWithParam would bring a second one.
class DateFunctions : public DateBuiltins, public ::testing::WithParamInterface<TDateCase> {};

// STOD shows the stages of a conversion. "20240305" gives {2024-03-05}; "2024ab05" fails on the
// month's two characters "ab", which are no integer; "20241305" has good digits, but no month 13
// exists, so encoding the date fails.
TEST_P(DateFunctions, ComputeOrRaise) {
    const TDateCase& c = GetParam();
    TZovUDFArgs args{Make(c.arg)};
    if (c.convertError.empty()) {
        EXPECT_EQ(Call(c.id, args), c.result);
    } else {
        // The type is part of the check: bad text must raise the conversion error, not the plain
        // exception used for operands of the wrong type.
        ExpectRaises<EConvertError>([&] { Call(c.id, args); }, c.convertError);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DateFunctions, ::testing::ValuesIn(dateCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Each function goes through the same two checks: first that the operand has a known kind, then
// that its type is the one the function takes.
TEST_F(DateBuiltins, EveryFunctionChecksKindThenType) {
    struct {
        int32_t id;
        const char16_t* name;
        bool takesString;
    } functions[] = {
        {zovfnDATETOSTR, u"DATETOSTR", false},
        {zovfnDATETIMETOSTR, u"DATETIMETOSTR", false},
        {zovfnTIMETOSTR, u"TIMETOSTR", false},
        {zovfnSTRTODATE, u"STRTODATE", true},
        {zovfnSTRTODATETIME, u"STRTODATETIME", true},
        {zovfnSTRTOTIME, u"STRTOTIME", true},
        {zovfnYEAR, u"YEAR", false},
        {zovfnMONTH, u"MONTH", false},
        {zovfnDAY, u"DAY", false},
        {zovfnSYEAR, u"SYEAR", false},
        {zovfnSMONTH, u"SMONTH", false},
        {zovfnSDAY, u"SDAY", false},
        {zovfnDTOS, u"DTOS", false},
        {zovfnSTOD, u"STOD", true},
    };
    for (const auto& f : functions) {
        SCOPED_TRACE(ToUtf8(f.name));
        const String name(f.name);
        ExpectRaises<Exception>([&] { Call(f.id, {std::monostate{}}); },
                                u"Operand type unknown. Function \"" + name + u"\", expression E");
        // The other type, and a value whose type was never set.
        for (TZovReportVariable* wrong : {f.takesString ? Dt(u"{2024-03-05}") : Str(u"3/5/2024"),
                                          Untyped(f.takesString ? u"x" : u"{2024-03-05}")}) {
            // The wrong operands hold text that looks usable: "3/5/2024" is a valid date under
            // these settings, yet YEAR refuses it as a string. An untyped value is refused as
            // well, so the declared type decides and not the content.
            ExpectRaises<Exception>([&] { Call(f.id, {wrong}); },
                                    (f.takesString
                                         ? u"Operand of string type expected. Function \""
                                         : u"Operand of date/time type expected. Function \"") +
                                        name + u"\", expression E");
        }
    }
}

TEST_F(DateBuiltins, StoDNeedsEightCharacters) {
    // Seven, nine and no characters: the length is checked before the digits are read, so these
    // get the message about the form, not one about a bad integer.
    for (std::u16string_view s : {u"2024035", u"202403051", u""}) {
        ExpectRaises<Exception>(
            [&] { Call(zovfnSTOD, {Str(s)}); },
            u"Operand of string type YYYYMMDD expected. Function \"STOD\", expression E");
    }
}

TEST_F(DateBuiltins, AShortDateTextFailsInTheAccessor) {
    // The argument is copied through its date-time read, whatever the function reads later.
    ExpectRaises<Exception>([&] { Call(zovfnYEAR, {Dt(u"{2024}")}); },
                            u"{2024} is not a valid datetime value");
    ExpectRaises<Exception>([&] { Call(zovfnDATETIMETOSTR, {Dt(u"{2024}")}); },
                            u"{2024} is not a valid datetime value");
}

TEST_F(DateBuiltins, DateFieldsGiveTheirDatePart) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"At", TZovFieldType::ftDateTime);
    ds.AddField(u"Name", TZovFieldType::ftString);
    // The time is set late in the evening so that rounding to a whole day, instead of cutting the
    // time off, would show up as the 6th.
    ds.AppendRecord({TZovMemValue::OfDateTime(
                         ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(23, 30, 0, 0))),
                     TZovMemValue::OfText(u"3/5/2024")});
    UseDataSets({&ds});
    TZovField* at = ds.FindField(u"At");
    EXPECT_EQ(Call(zovfnDAY, {at}), "5:Number");
    EXPECT_EQ(Call(zovfnDTOS, {at}), "20240305:String");
    // The time survives here: a function that prints it gets the field's full value.
    EXPECT_EQ(Call(zovfnDATETIMETOSTR, {at}), "3/5/2024 11:30:00 PM:String");
    EXPECT_EQ(Call(zovfnSTRTODATE, {ds.FindField(u"Name")}), "{2024-03-05}:DateTime");
    // A text field counts as a string even though its content would parse as a date. The next
    // check is the reverse, a date field where a string is wanted.
    ExpectRaises<Exception>([&] { Call(zovfnYEAR, {ds.FindField(u"Name")}); },
                            u"Operand of date/time type expected. Function \"YEAR\", expression E");
    ExpectRaises<Exception>(
        [&] { Call(zovfnSTRTODATE, {at}); },
        u"Operand of string type expected. Function \"STRTODATE\", expression E");
}

TEST_F(DateBuiltins, DayMonthYearLocale) {
    // From here on the day comes first and dots separate the parts.
    UseSettings(test::CommaSettings());
    EXPECT_EQ(Call(zovfnSTRTODATE, {Str(u"31.12.2024")}), "{2024-12-31}:DateTime");
    // Read day first, this would be month 31. The text is refused, with no second try in the other
    // order.
    ExpectRaises<EConvertError>([&] { Call(zovfnSTRTODATE, {Str(u"12.31.2024")}); },
                                u"'12.31.2024' is not a valid date");
    EXPECT_EQ(Call(zovfnDATETOSTR, {Dt(u"{2024-03-05}")}), "05.03.2024:String");
}

TEST_F(DateBuiltins, ClockFunctions) {
    // The clock is read before and after the calls, since the exact result cannot be known; NOW
    // has to lie between the two readings.
    const TDateTime before = Now();
    TZovReportVariable& now = CallRaw(zovfnNOW, {});
    TZovReportVariable& date = CallRaw(zovfnDATE, {});
    TZovReportVariable& time = CallRaw(zovfnTIME, {});
    const TDateTime after = Now();
    // Date-times count in days, and a day has 86,400,000 milliseconds. The stored text stops at
    // milliseconds, so the value read back may differ slightly from the clock's, and the bounds
    // are widened by one.
    const double ms = 1.0 / 86400000;

    EXPECT_EQ(now.DataType(), zovdtDateTime);
    // Only the length is compared because the digits change with each run; every part is padded to
    // a fixed width, so the length does not change.
    EXPECT_EQ(Shown(now).size(), std::string("{2024-03-05,13:04:05:006}:DateTime").size());
    EXPECT_GE(now.AsDateTime(), before - ms);
    EXPECT_LE(now.AsDateTime(), after + ms);

    // DATE() is stored in the date-time form at midnight.
    const std::string d = Shown(date);
    EXPECT_TRUE(d.ends_with(",00:00:00:000}:DateTime")) << d;
    // trunc drops the time of day. Both dates are accepted because midnight may pass between the
    // two clock readings.
    EXPECT_TRUE(date.AsDateTime() == std::trunc(before) || date.AsDateTime() == std::trunc(after));

    // TIME() lies on day 0.
    const std::string t = Shown(time);
    EXPECT_TRUE(t.starts_with("{1899-12-30,")) << t;
    // A time of exactly midnight is left out of the printed text, so the result of DATE prints as
    // the date alone.
    EXPECT_EQ(Call(zovfnDATETIMETOSTR, {&date}),
              ToUtf8(DateToStr(date.AsDateTime(), DefaultFormatSettings())) + ":String");
}

} // namespace
} // namespace zov
