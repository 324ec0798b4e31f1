/*
 * Checks the string and number functions for their results, their argument checks and their error
 * classes. Two tables of calls feed two parameterised suites, and both hand each row to one shared
 * routine that either compares the result or expects an exception. Separate tests cover what a row
 * cannot express: other locale settings, arguments taken from fields and variables, and an
 * over-long width. The power routines are also called directly, without the function dispatcher.
 * Unlike the binary operators, these functions receive their arguments in the order in which they
 * are written.
 */
#include "values/builtins.h"

#include "language/language_tables.h"
#include "values/builtins_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace zov {
namespace {

using test::ExpectRaises;
using test::TOperand;

/// The class of an expected error.
enum class TErr { None, Base, Convert, ZeroDivide, InvalidOp, Overflow };

/// A call with its arguments; the result as "stored text:type", or an error of a class with
/// its whole message.
struct TFunctionCase {
    // Used as the test name suffix, so it has to be unique within its own table.
    const char* name;
    int32_t id;
    // The number of entries is part of the case: leaving out an optional argument differs from
    // passing an empty slot, which is refused.
    std::vector<TOperand> args;
    // Read only for rows without an error; the others leave it empty.
    const char* result;
    // The default lets a row for a successful call end after its result.
    TErr err = TErr::None;
    // Needed for the classes Base and Convert. The three floating-point classes have one fixed
    // message each, written in Check, so their rows leave this out.
    std::u16string_view error = u"";
};

class StringBuiltins : public test::TBuiltinsTest {
protected:
    // The one place where a row becomes a call. A new error class needs a branch here, because
    // without one the row would run no check at all.
    void Check(const TFunctionCase& c) {
        TZovUDFArgs args = MakeArgs(c.args);
        // Only defines the call; it runs when ExpectRaises invokes it, so that the exception is
        // thrown where it can be caught. The success branch makes its own call instead.
        auto call = [&] { Call(c.id, args); };
        switch (c.err) {
        case TErr::None:
            EXPECT_EQ(Call(c.id, args), c.result);
            break;
        case TErr::Base:
            ExpectRaises<Exception>(call, c.error);
            break;
        case TErr::Convert:
            ExpectRaises<EConvertError>(call, c.error);
            break;
        case TErr::ZeroDivide:
            // The text is fixed here, so a message given in the row would not be looked at.
            ExpectRaises<EZeroDivide>(call, u"Floating point division by zero");
            break;
        case TErr::InvalidOp:
            ExpectRaises<EInvalidOp>(call, u"Invalid floating point operation");
            break;
        case TErr::Overflow:
            ExpectRaises<EOverflow>(call, u"Floating point overflow");
            break;
        }
    }
};

constexpr TOperand none{'0', u""};
// Short forms for the two commonest kinds of argument. The operand is built from a view, so
// callers should pass text that outlives it, as the literals below do.
TOperand S(std::u16string_view t) {
    return {'s', t};
}
TOperand N(std::u16string_view t) {
    return {'n', t};
}

// The three names share one set of messages, so a call by any of them must produce the text that
// lists all three. "Kind" constants are for an argument without a known type, "Type" constants for
// a known but wrong one.
constexpr std::u16string_view midFirstKind =
    u"First operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E";
constexpr std::u16string_view midFirstType =
    u"First operand of string type expected in functions \"MID\", \"COPY\", \"SUBSTR\", "
    u"expression E";
constexpr std::u16string_view midSecondKind =
    u"Second operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E";
constexpr std::u16string_view midSecondType =
    u"Second operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", "
    u"expression E";
constexpr std::u16string_view midThirdKind =
    u"Third operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression E";
constexpr std::u16string_view midThirdType =
    u"Third operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", "
    u"expression E";

// MID counts from 1; with a count, a start below 1 acts as 1, so (0, 2) gives "ab". STR without
// decimals rounds to a whole number, and a width pads on the left: 3.14 in 8 places gets four
// blanks. VAL gives 0 for text it cannot read, and accepts leading but not trailing blanks. The
// expected UTF-8 texts are split into pieces because B and C are hex digits and would otherwise be
// taken into the \x escape before them.
const TFunctionCase stringCases[] = {
    {"TrimControls", zovfnTRIM, {S(u"\t a b \r\n")}, "a b:String"},
    {"TrimNumber",
     zovfnTRIM,
     {N(u"1")},
     "",
     TErr::Base,
     u"Operand of string type expected. Function \"TRIM\", expression E"},
    {"TrimEmptySlot",
     zovfnTRIM,
     {none},
     "",
     TErr::Base,
     u"Operand type unknown. Function \"TRIM\", expression E"},
    {"MidToEnd", zovfnMID, {S(u"abcdef"), N(u"3")}, "cdef:String"},
    {"MidFromZero", zovfnMID, {S(u"abcdef"), N(u"0")}, ":String"},
    {"MidFromZeroCount", zovfnMID, {S(u"abcdef"), N(u"0"), N(u"2")}, "ab:String"},
    {"MidCountBeyondEnd", zovfnMID, {S(u"abcdef"), N(u"5"), N(u"10")}, "ef:String"},
    {"MidStartBeyondEnd", zovfnMID, {S(u"abcdef"), N(u"7")}, ":String"},
    {"MidStartBeyondEndCount", zovfnMID, {S(u"abcdef"), N(u"7"), N(u"1")}, ":String"},
    {"MidNegativeCount", zovfnMID, {S(u"abcdef"), N(u"3"), N(u"-1")}, ":String"},
    {"MidLastChar", zovfnMID, {S(u"abcdef"), N(u"6")}, "f:String"},
    {"MidNegativeStart", zovfnMID, {S(u"abcdef"), N(u"-3"), N(u"2")}, "ab:String"},
    // Counts are the low 32 bits of the integer read: 4294967298 is 2.
    {"MidLow32Bits", zovfnMID, {S(u"abcdef"), N(u"4294967298")}, "bcdef:String"},
    {"SubstrSame", zovfnSUBSTR, {S(u"abcdef"), N(u"2"), N(u"3")}, "bcd:String"},
    {"CopySame", zovfnCOPY, {S(u"abcdef"), N(u"2"), N(u"3")}, "bcd:String"},
    {"MidFirstKind", zovfnMID, {none, N(u"1")}, "", TErr::Base, midFirstKind},
    {"MidFirstType", zovfnMID, {N(u"5"), S(u"x")}, "", TErr::Base, midFirstType},
    {"MidSecondKind", zovfnSUBSTR, {S(u"a"), none}, "", TErr::Base, midSecondKind},
    {"MidSecondType", zovfnCOPY, {S(u"a"), S(u"1")}, "", TErr::Base, midSecondType},
    {"MidThirdKind", zovfnMID, {S(u"a"), N(u"1"), none}, "", TErr::Base, midThirdKind},
    {"MidThirdType", zovfnMID, {S(u"a"), N(u"1"), {'u', u"1"}}, "", TErr::Base, midThirdType},
    // The second argument is read before the third is looked at.
    {"MidSecondNotInteger",
     zovfnMID,
     {S(u"a"), N(u"2.5"), none},
     "",
     TErr::Convert,
     u"'2.5' is not a valid integer value"},
    {"UpperLocale",
     zovfnUPPER,
     {S(u"\u00e4bc\u00f6")},
     "\xc3\x84"
     "BC"
     "\xc3\x96:String"},
    {"LowerLocale",
     zovfnLOWER,
     {S(u"\u00c4BC\u00d6")},
     "\xc3\xa4"
     "bc"
     "\xc3\xb6:String"},
    {"UpperDate",
     zovfnUPPER,
     {{'d', u"{2024-03-05}"}},
     "",
     TErr::Base,
     u"Operand of string type expected. Function \"UPPER\", expression E"},
    {"LowerEmptySlot",
     zovfnLOWER,
     {none},
     "",
     TErr::Base,
     u"Operand type unknown. Function \"LOWER\", expression E"},
    {"Pos", zovfnPOS, {S(u"b"), S(u"abcb")}, "2:Number"},
    {"PosCaseSensitive", zovfnPOS, {S(u"B"), S(u"abc")}, "0:Number"},
    {"PosEmpty", zovfnPOS, {S(u""), S(u"abc")}, "0:Number"},
    {"PosFirstKind",
     zovfnPOS,
     {none, S(u"abc")},
     "",
     TErr::Base,
     u"First operand type unknown. Function \"POS\", expression E"},
    {"PosFirstType",
     zovfnPOS,
     {N(u"1"), S(u"abc")},
     "",
     TErr::Base,
     u"First operand of string type expected in function \"POS\", expression E"},
    {"PosSecondKind",
     zovfnPOS,
     {S(u"a"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Functions \"POS\", expression E"},
    {"PosSecondType",
     zovfnPOS,
     {S(u"a"), N(u"1")},
     "",
     TErr::Base,
     u"Second operand of string type expected in functions \"POS\", expression E"},
    {"Str", zovfnSTR, {N(u"1234.5")}, "1234.5:String"},
    {"StrWidth", zovfnSTR, {N(u"1234.4"), N(u"8")}, "    1234:String"},
    {"StrWidthDoesNotCut", zovfnSTR, {N(u"1234567"), N(u"3")}, "1234567:String"},
    {"StrDecimals", zovfnSTR, {N(u"3.14159"), N(u"8"), N(u"2")}, "    3.14:String"},
    {"StrDecimalsNoWidth", zovfnSTR, {N(u"3.14159"), N(u"0"), N(u"2")}, "3.14:String"},
    {"StrNegative", zovfnSTR, {N(u"-2.5"), N(u"6"), N(u"1")}, "  -2.5:String"},
    {"StrNoThousands", zovfnSTR, {N(u"1234567.891"), N(u"-5"), N(u"2")}, "1234567.89:String"},
    {"StrFirstKind",
     zovfnSTR,
     {none},
     "",
     TErr::Base,
     u"First operand type unknown. Functions \"STR\", expression E"},
    {"StrFirstType",
     zovfnSTR,
     {S(u"1")},
     "",
     TErr::Base,
     u"First operand of numeric type expected in function \"STR\", expression E"},
    {"StrSecondKind",
     zovfnSTR,
     {N(u"1"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Function \"STR\", expression E"},
    {"StrSecondType",
     zovfnSTR,
     {N(u"1"), S(u"1")},
     "",
     TErr::Base,
     u"Second operand of numeric type expected in functions \"STR\", expression E"},
    {"StrThirdKind",
     zovfnSTR,
     {N(u"1"), N(u"1"), none},
     "",
     TErr::Base,
     u"Third operand type unknown. Function \"STR\", expression E"},
    {"StrThirdType",
     zovfnSTR,
     {N(u"1"), N(u"1"), {'b', u"True"}},
     "",
     TErr::Base,
     u"Third operand of numeric type expected in function \"STR\", expression E"},
    {"ValNotANumber", zovfnVAL, {S(u"12abc")}, "0:Number"},
    {"ValEmpty", zovfnVAL, {S(u"")}, "0:Number"},
    {"ValExponent", zovfnVAL, {S(u"1e3")}, "1000:Number"},
    {"ValLeadingBlanks", zovfnVAL, {S(u"  -2.5")}, "-2.5:Number"},
    {"ValTrailingBlank", zovfnVAL, {S(u"5 ")}, "0:Number"},
    {"ValCommaInDotLocale", zovfnVAL, {S(u"2,5")}, "0:Number"},
    {"ValNumber",
     zovfnVAL,
     {N(u"5")},
     "",
     TErr::Base,
     u"Operand of string type expected. Function \"VAL\", expression E"},
    {"ValEmptySlot",
     zovfnVAL,
     {none},
     "",
     TErr::Base,
     u"Operand type unknown. Function \"VAL\", expression E"},
    {"FormatThousands", zovfnFORMATFLOAT, {S(u"#,##0.00"), N(u"1234.5")}, "1,234.50:String"},
    {"FormatSections", zovfnFORMATFLOAT, {S(u"0.00;(0.00);zero"), N(u"-1.5")}, "(1.50):String"},
    {"FormatZeroSection", zovfnFORMATFLOAT, {S(u"0.00;(0.00);zero"), N(u"0")}, "zero:String"},
    {"FormatRoundsHalfAway", zovfnFORMATFLOAT, {S(u"0"), N(u"2.5")}, "3:String"},
    {"FormatExponent", zovfnFORMATFLOAT, {S(u"0.00E+00"), N(u"1234")}, "1.23E+03:String"},
    {"FormatTrimmed", zovfnFORMATFLOAT, {S(u"' '0' '"), N(u"7")}, "7:String"},
    {"FormatEmptyPattern", zovfnFORMATFLOAT, {S(u""), N(u"2.5")}, "2.5:String"},
    {"FormatFirstKind",
     zovfnFORMATFLOAT,
     {none, N(u"1")},
     "",
     TErr::Base,
     u"First operand type unknown. Functions \"FLOATFORMAT\", expression E"},
    {"FormatFirstType",
     zovfnFORMATFLOAT,
     {N(u"0"), N(u"1")},
     "",
     TErr::Base,
     u"First operand of string type expected in function \"FLOATFORMAT\", expression E"},
    {"FormatSecondKind",
     zovfnFORMATFLOAT,
     {S(u"0"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Function \"FLOATFORMAT\", expression E"},
    {"FormatSecondType",
     zovfnFORMATFLOAT,
     {S(u"0"), S(u"1")},
     "",
     TErr::Base,
     u"Second operand of numeric type expected in functions \"FLOATFORMAT\", expression E"},
};

// INT cuts towards zero, so -2.7 gives -2, and FRAC keeps the sign. ROUND takes halves away from
// zero: 0.125 at two digits is 0.13, and -2.5 is -3. Negative digits round left of the point: 1250
// at -2 is 12.5 hundreds, hence 1300. The root of 2 is 1.41421356237310 with 15 significant
// digits, stored without its last zero. 10 to the power 5000.5 exceeds even an 80-bit long double.
const TFunctionCase numberCases[] = {
    {"IntNegative", zovfnINT, {N(u"-2.7")}, "-2:Number"},
    {"IntPositive", zovfnINT, {N(u"2.7")}, "2:Number"},
    {"Frac", zovfnFRAC, {N(u"2.75")}, "0.75:Number"},
    {"FracNegative", zovfnFRAC, {N(u"-2.75")}, "-0.75:Number"},
    {"IntString",
     zovfnINT,
     {S(u"1")},
     "",
     TErr::Base,
     u"Operand of numeric type expected. Function \"INT\", expression E"},
    {"FracEmptySlot",
     zovfnFRAC,
     {none},
     "",
     TErr::Base,
     u"Operand type unknown. Function \"FRAC\", expression E"},
    {"RoundHalfUp", zovfnROUND, {N(u"2.5")}, "3:Number"},
    {"RoundHalfAwayFromZero", zovfnROUND, {N(u"-2.5")}, "-3:Number"},
    {"RoundDown", zovfnROUND, {N(u"2.49")}, "2:Number"},
    {"RoundTwoDigits", zovfnROUND, {N(u"0.125"), N(u"2")}, "0.13:Number"},
    {"RoundTwoDigitsNegative", zovfnROUND, {N(u"-0.125"), N(u"2")}, "-0.13:Number"},
    {"RoundHundreds", zovfnROUND, {N(u"1234"), N(u"-2")}, "1200:Number"},
    {"RoundHundredsHalf", zovfnROUND, {N(u"1250"), N(u"-2")}, "1300:Number"},
    {"RoundZeroDigits", zovfnROUND, {N(u"7.5"), N(u"0")}, "8:Number"},
    {"RoundFirstKind",
     zovfnROUND,
     {none},
     "",
     TErr::Base,
     u"First operand type unknown. Functions \"ROUND\", expression E"},
    {"RoundFirstType",
     zovfnROUND,
     {S(u"1")},
     "",
     TErr::Base,
     u"First operand of numeric type expected in function \"ROUND\", expression E"},
    {"RoundSecondKind",
     zovfnROUND,
     {N(u"1"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Function \"ROUND\", expression E"},
    {"RoundSecondType",
     zovfnROUND,
     {N(u"1"), S(u"1")},
     "",
     TErr::Base,
     u"Second operand of numeric type expected in functions \"ROUND\", expression E"},
    {"RoundDigitsNotInteger",
     zovfnROUND,
     {N(u"1"), N(u"1.5")},
     "",
     TErr::Convert,
     u"'1.5' is not a valid integer value"},
    {"PowerRoot", zovfnPOWER, {N(u"2"), N(u"0.5")}, "1.4142135623731:Number"},
    {"PowerZeroZero", zovfnPOWER, {N(u"0"), N(u"0")}, "1:Number"},
    {"PowerZeroBase", zovfnPOWER, {N(u"0"), N(u"2.5")}, "0:Number"},
    {"PowerNegativeBaseIntegral", zovfnPOWER, {N(u"-2"), N(u"3")}, "-8:Number"},
    {"PowerNegativeBaseFraction",
     zovfnPOWER,
     {N(u"-8"), N(u"0.333333333333333")},
     "",
     TErr::InvalidOp},
    {"PowerZeroBaseNegative", zovfnPOWER, {N(u"0"), N(u"-1")}, "", TErr::ZeroDivide},
    {"PowerZeroBaseNegativeFraction", zovfnPOWER, {N(u"0"), N(u"-0.5")}, "", TErr::ZeroDivide},
    {"PowerOverflow", zovfnPOWER, {N(u"10"), N(u"5000.5")}, "", TErr::Overflow},
    {"PowerFirstKind",
     zovfnPOWER,
     {none, N(u"1")},
     "",
     TErr::Base,
     u"First operand type unknown. Functions \"POWER\", expression E"},
    {"PowerFirstType",
     zovfnPOWER,
     {S(u"1"), N(u"1")},
     "",
     TErr::Base,
     u"First operand of numeric type expected in function \"POWER\", expression E"},
    {"PowerSecondKind",
     zovfnPOWER,
     {N(u"1"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Function \"POWER\", expression E"},
    {"PowerSecondType",
     zovfnPOWER,
     {N(u"1"), S(u"1")},
     "",
     TErr::Base,
     u"Second operand of numeric type expected in functions \"POWER\", expression E"},
    {"IntPowerNegative", zovfnINTPOWER, {N(u"2"), N(u"-2")}, "0.25:Number"},
    {"IntPowerZero", zovfnINTPOWER, {N(u"0"), N(u"0")}, "1:Number"},
    {"IntPowerTen", zovfnINTPOWER, {N(u"3"), N(u"10")}, "59049:Number"},
    {"IntPowerFraction",
     zovfnINTPOWER,
     {N(u"2"), N(u"2.5")},
     "",
     TErr::Convert,
     u"'2.5' is not a valid integer value"},
    {"IntPowerZeroBaseNegative", zovfnINTPOWER, {N(u"0"), N(u"-1")}, "", TErr::ZeroDivide},
    {"IntPowerFirstKind",
     zovfnINTPOWER,
     {none, N(u"1")},
     "",
     TErr::Base,
     u"First operand type unknown. Functions \"INTPOWER\", expression E"},
    {"IntPowerFirstType",
     zovfnINTPOWER,
     {S(u"1"), N(u"1")},
     "",
     TErr::Base,
     u"First operand of numeric type expected in function \"INTPOWER\", expression E"},
    {"IntPowerSecondKind",
     zovfnINTPOWER,
     {N(u"1"), none},
     "",
     TErr::Base,
     u"Second operand type unknown. Function \"INTPOWER\", expression E"},
    {"IntPowerSecondType",
     zovfnINTPOWER,
     {N(u"1"), S(u"1")},
     "",
     TErr::Base,
     u"Second operand of integer numeric type expected in functions \"INTPOWER\", "
     u"expression E"},
};

// Separate classes for the two tables give separate suites, so a case name has to be unique only
// within its table.
class StringFunctions : public StringBuiltins,
                        public ::testing::WithParamInterface<TFunctionCase> {};
TEST_P(StringFunctions, ComputeOrRaise) {
    Check(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Cases, StringFunctions, ::testing::ValuesIn(stringCases),
                         [](const auto& i) { return std::string(i.param.name); });

class NumberFunctions : public StringBuiltins,
                        public ::testing::WithParamInterface<TFunctionCase> {};
TEST_P(NumberFunctions, ComputeOrRaise) {
    Check(GetParam());
}
// Uses the same naming as the string suite, so a failure shows the row's name instead of its
// index.
INSTANTIATE_TEST_SUITE_P(Cases, NumberFunctions, ::testing::ValuesIn(numberCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A width of 300 is brought down to 255 instead of being refused.
TEST_F(StringBuiltins, StrWidthIsCappedAt255) {
    TZovReportVariable& r = CallRaw(zovfnSTR, {Num(u"1"), Num(u"300")});
    // The digit takes one place of the 255, which leaves 254 blanks in front of it.
    EXPECT_EQ(r.AsString(), String(254, u' ') + u"1");
}

// Shows which functions follow the locale: STR does not, VAL accepts either decimal separator, and
// FORMATFLOAT writes the locale's own.
TEST_F(StringBuiltins, CommaLocaleKeepsDotsInStrAndReadsBothInVal) {
    // Has to come before the calls, which are all meant to run under these settings.
    UseSettings(test::CommaSettings());
    EXPECT_EQ(Call(zovfnSTR, {Num(u"2.5")}), "2.5:String");
    // Width and decimals do not bring the comma back: "2.50" has four characters and gets one
    // blank to fill five places.
    EXPECT_EQ(Call(zovfnSTR, {Num(u"2.5"), Num(u"5"), Num(u"2")}), " 2.50:String");
    // The same text gives 0 under the dot settings, as the row "ValCommaInDotLocale" shows.
    EXPECT_EQ(Call(zovfnVAL, {Str(u"2,5")}), "2.5:Number");
    EXPECT_EQ(Call(zovfnVAL, {Str(u"2.5")}), "2.5:Number");
    // FORMATFLOAT writes the user's separators.
    EXPECT_EQ(Call(zovfnFORMATFLOAT, {Str(u"#,##0.00"), Num(u"1234.5")}), "1.234,50:String");
}

// Checks that the functions take their type and value from fields and report variables just as
// from the literal operands in the tables.
TEST_F(StringBuiltins, ArgumentsMayBeFieldsAndHandles) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"Name", TZovFieldType::ftWideString);
    ds.AddField(u"Amount", TZovFieldType::ftCurrency);
    ds.AppendRecord({TZovMemValue::OfText(u"  Ann  "), TZovMemValue::OfFloat(12.345L)});
    UseDataSets({&ds});
    Report().CreateVar(u"Digits", 2);
    EXPECT_EQ(Call(zovfnTRIM, {ds.FindField(u"Name")}), "Ann:String");
    // The value comes from a field and the digit count from a variable. 12.345 at two digits is a
    // half and goes away from zero, to 12.35.
    EXPECT_EQ(Call(zovfnROUND, {ds.FindField(u"Amount"), Handle(u"Digits")}), "12.35:Number");
}

TEST(PowerRoutines, IntegerPowers) {
    // An exponent of 0 gives 1 for whatever base is tested, 0 included.
    EXPECT_EQ(ipwr(123.0L, 0), 1.0L);
    EXPECT_EQ(ipwr(0.0L, 0), 1.0L);
    EXPECT_EQ(ipwr(2.0L, 10), 1024.0L);
    EXPECT_EQ(ipwr(-2.0L, 3), -8.0L);
    // A negative exponent gives the reciprocal, 1 / 8. Powers of two are exact in binary, so
    // comparing for equality is sound here.
    EXPECT_EQ(ipwr(2.0L, -3), 0.125L);
    ExpectRaises<EZeroDivide>([] { ipwr(0.0L, -2); }, u"Floating point division by zero");
    // INT_MIN has no positive counterpart in an int, so this is the edge case for turning the
    // exponent round. The true value would be tiny, yet overflow is expected, which fits raising 2
    // to the positive power before taking the reciprocal.
    ExpectRaises<EOverflow>([] { ipwr(2.0L, INT_MIN); }, u"Floating point overflow");
}

TEST(PowerRoutines, RealPowers) {
    // Zero to the power zero is 1 here too, in agreement with ipwr.
    EXPECT_EQ(pwr(0.0L, 0.0L), 1.0L);
    EXPECT_EQ(pwr(0.0L, 3.5L), 0.0L);
    // A negative base is allowed when the exponent is integral and fits 32 bits.
    EXPECT_EQ(pwr(-3.0L, 2.0L), 9.0L);
    // One third has no exact binary form, so the root is compared within a tolerance and not for
    // equality.
    EXPECT_NEAR(static_cast<double>(pwr(8.0L, 1.0L / 3)), 2.0, 1e-15);
    // An integral exponent beyond 32 bits goes through the logarithm.
    EXPECT_EQ(pwr(1.0L, 3e9L), 1.0L);
    // The exponent is integral, but too large for the integer route, and a negative base has no
    // real logarithm. The call is therefore refused, although -1 to an even power is
    // mathematically 1.
    ExpectRaises<EInvalidOp>([] { pwr(-1.0L, 3e9L); }, u"Invalid floating point operation");
}

} // namespace
} // namespace zov
