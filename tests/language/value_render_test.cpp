/*
 * Checks how values are turned into RTF text: format calls such as FFIX(x, 2) are first compiled
 * into a TZovFieldFormat, then a render writes variables, constants, expression results or dataset
 * fields under that format. The report writes into a memory stream, which the tests read back and
 * compare with the exact RTF expected. A recording render stands in for the picture and fragment
 * writers, so those paths are checked by which hook was called and with what. Most cases sit in
 * tables that feed parameterised tests. Number and date texts depend on process-wide format
 * settings, so the fixture sets these before it makes a report and puts the old ones back
 * afterwards.
 */
#include "language/value_render.h"

#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>
#include <zovrtf/picture.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include "platform/date_time.h"
#include "rtf/field_scanner.h"
#include "values/values_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zov {
namespace {

using test::ExpectRaises;

// A report whose output goes to a memory stream the test reads.
class TRenderReport : public TZovRTF {
public:
    using TZovBaseReport::CmGetString;
    using TZovBaseReport::CmStoreString;
    using TZovBaseReport::FmtSett;
    using TZovRTF::RenderContext;

    // FOut is a member, so it is already constructed when this body runs and its address can be
    // handed to the base.
    TRenderReport() { SetOutfTarget(&FOut); }
    /// What was written since the last call, as text (the output is ASCII here).
    std::string TakeOutput() {
        // Text may still wait in the report's own buffer, so it is flushed before the stream is
        // read.
        FlushOut();
        std::string s = FOut.Bytes();
        // Emptying the stream lets one test make several writes and compare each on its own, as
        // the tests with many Var calls do.
        FOut.Clear();
        return s;
    }

private:
    MemoryStream FOut;
};

// Records what reaches the picture and fragment hooks, and writes a mark for each.
class TRecordingRender : public TZovValueRender {
public:
    using TZovValueRender::TZovValueRender;
    // One entry per hook call, in call order. TakeOutput does not empty it, so a test compares the
    // whole history at its end; only a new render, as UseSettings makes, starts with an empty
    // list.
    std::vector<std::string> Calls;

protected:
    // Logs the precision because that is where CheckFormat puts the number given to FIMG: FIMG(x,
    // 4) on logo.png gives "var logo.png 4". This hook receives soutrtf and must write it itself,
    // or the closing RTF would be lost.
    void WriteGraphicVarRTF(const String& s, const TZovFieldFormat& fmt,
                            const String& soutrtf) override {
        Calls.push_back("var " + ToUtf8(s) + " " + std::to_string(fmt.precision));
        Write(u"<pic>" + soutrtf);
    }
    // Logs fmtnumber as well as precision, which shows when a field reaches the picture writer
    // under a format other than the one the caller passed. Like the variable hook, it has to write
    // soutrtf.
    void WriteGraphicRTF(TZovField& Fld, const TZovFieldFormat& fmt,
                         const String& soutrtf) override {
        Calls.push_back("field " + ToUtf8(Fld.FieldName()) + " " + std::to_string(fmt.fmtnumber) +
                        " " + std::to_string(fmt.precision));
        Write(u"<pic>" + soutrtf);
    }
    // Gets no soutrtf, so the caller adds it after the hook returns; writing it here too would
    // double it.
    void WritePictureRTF(TZovPicture& /*picture*/, const TZovFieldFormat& fmt) override {
        Calls.push_back("picture " + std::to_string(fmt.fmtnumber));
        Write(u"<pic>");
    }
    // Logs the content exactly as received and writes only a mark. The out text that follows the
    // mark in the expected output comes from the caller.
    void InsertRtfFragment(const String& RtfContent) override {
        Calls.push_back("rtf " + ToUtf8(RtfContent));
        Write(u"<rtf>");
    }
    // Has its own log prefix, since the written mark is the same as for InsertRtfFragment and the
    // output alone could not tell the two hooks apart.
    void InsertRtfFieldFragment(const String& RtfContent) override {
        Calls.push_back("rtf field " + ToUtf8(RtfContent));
        Write(u"<rtf>");
    }
};

// The function-local static is built once on first use, so the returned reference stays valid for
// the whole run.
const TZovQuoteTests& CharQuotes() {
    static const TZovQuoteTests quotes{IsLeftQuoteChar, IsRightQuoteChar};
    return quotes;
}

// Pins the process-wide format settings (restored afterwards) and makes the report under them.
class ValueRenderTest : public ::testing::Test {
protected:
    void SetUp() override { UseSettings(TFormatSettings::Fixed()); }
    // The render goes before the report because it was built on that report's context. The saved
    // settings come back last, so tests that run later in the same process do not inherit changed
    // separators or date patterns.
    void TearDown() override {
        FRender.reset();
        FReport.reset();
        SetDefaultFormatSettings(FSaved);
    }
    // Replaces both report and render, so references taken earlier from Report() or Render()
    // dangle, and options set on the old report are gone. Call it first in a test, then configure
    // the new report. Language 1049 is the one that Wrapped expects.
    void UseSettings(const TFormatSettings& fs) {
        SetDefaultFormatSettings(fs);
        // The old render must go first: the assignment below destroys the report whose context it
        // holds.
        FRender.reset();
        FReport = std::make_unique<TRenderReport>();
        FReport->FmtSett = fs;
        FReport->SetLang(1049);
        FRender = std::make_unique<TRecordingRender>(FReport->RenderContext());
    }
    TRenderReport& Report() { return *FReport; }
    TRecordingRender& Render() { return *FRender; }

    /// The format of a format call, as the compilation pass gets it.
    TZovFieldFormat Compile(std::u16string_view call) {
        // CheckFormat cuts its text down to the argument, so it works on a copy that is then
        // dropped. The x in calls like FFIX(x, 2) is therefore only a placeholder; the value comes
        // from the caller.
        String s(call);
        TZovFieldFormat fmt;
        EXPECT_TRUE(Render().CheckFormat(s, fmt)) << ToUtf8(call);
        return fmt;
    }
    /// The RTF that WriteVarRTF writes for value under the format call (or no format).
    std::string Var(std::u16string_view value, std::u16string_view call = {}) {
        // An empty call means a default-constructed format, not a compiled one, because
        // CheckFormat returns false for an empty text and Compile would then report a failure.
        TZovFieldFormat fmt = call.empty() ? TZovFieldFormat{} : Compile(call);
        Render().WriteVarRTF(String(value), fmt, u"\\b0 ");
        return Report().TakeOutput();
    }

private:
    // Initialised when the fixture object is built, which is before SetUp changes the process-wide
    // settings, so it holds the values TearDown must restore.
    TFormatSettings FSaved = DefaultFormatSettings();
    std::unique_ptr<TRenderReport> FReport;
    std::unique_ptr<TRecordingRender> FRender;
};

// Has to match the language set in UseSettings and the out text passed by Var and Field. Tests
// that change either one spell out the full RTF instead.
std::string Wrapped(const std::string& text) {
    return "\\lang1049 " + text + "\\b0 ";
}

// ---- SplitArgs ----

struct TSplitCase {
    // Becomes part of the gtest case name, so it must be unique within its table and hold only
    // letters, digits and underscores. The same goes for the other case tables.
    const char* name;
    std::u16string_view in;
    bool ok;
    // The expected list also when ok is false: the pieces found up to the fault are kept.
    std::vector<String> out;
};

// Quotes do not nest: in «a,«,b»,c the second « is plain text and the first » closes, so the split
// gives «a,«,b» and c. A wholly blank text has no arguments, yet blanks around a comma belong to
// their argument. An extra closing bracket ends the split, so a,b)c gives a and b and drops c,
// while an unclosed bracket keeps the rest as the last argument.
const TSplitCase splitCases[] = {
    {"Empty", u"", true, {}},
    {"Blank", u"   ", true, {}},
    {"One", u"a", true, {u"a"}},
    {"KeepsBlanks", u" a , b ", true, {u" a ", u" b "}},
    {"EmptyArguments", u"a,,", true, {u"a", u"", u""}},
    {"NestedCall", u"f(a,b),c", true, {u"f(a,b)", u"c"}},
    {"QuotedComma", u"'a,b', c", true, {u"'a,b'", u" c"}},
    {"QuotedBracket", u"\"(\",x", true, {u"\"(\"", u"x"}},
    {"GuillemetsCloseWithRight",
     u"\u00ABa,\u00AB,b\u00BB,c",
     true,
     {u"\u00ABa,\u00AB,b\u00BB", u"c"}},
    {"OtherQuoteInsideQuote", u"'a\"b,c', d", true, {u"'a\"b,c'", u" d"}},
    {"ExtraClose", u"a,b)c", false, {u"a", u"b"}},
    {"UnclosedBracket", u"a,f(b", false, {u"a", u"f(b"}},
    // Used to lose the last argument: the open quote swallowed the closing comma.
    {"UnclosedQuoteKeepsItsArgument", u"x, 'abc", true, {u"x", u" 'abc"}},
};

// Needs no report fixture, as SplitArgs is static and gets its quote tests as an argument.
class SplitArgsCases : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitArgsCases, SplitsAtTopLevelCommas) {
    const TSplitCase& c = GetParam();
    // The list starts with an entry so that the cases expecting no arguments prove SplitArgs
    // empties it first.
    std::vector<String> list{u"left over"};
    EXPECT_EQ(TZovValueRender::SplitArgs(c.in, list, CharQuotes()), c.ok);
    EXPECT_EQ(list, c.out);
}
INSTANTIATE_TEST_SUITE_P(Cases, SplitArgsCases, ::testing::ValuesIn(splitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- CheckFormat ----

struct TFormatCase {
    const char* name;
    std::u16string_view in;
    // What must remain in the text after the call is stripped. Blanks inside the brackets are
    // kept, so FNUM( a b ,0) leaves " a b ".
    std::u16string_view arg;
    TZovFieldFormat fmt;
};

// The numbers in fmt are precision, then decimals, with 18 and 2 as defaults. A single number sets
// the decimals; with a colon the first sets the precision, unless it is 0, which keeps 18. FIMG
// differs: its number goes into precision, which is 0 if none is given, and decimals stay 2. It
// takes the part before the colon, or the part after it when the first is 0, so 3:9 gives 3 and
// 0:9 gives 9.
const TFormatCase formatCases[] = {
    {"PrecisionAndDecimals", u"FFIX(x, 10:3)", u"x", {zovfmtFFIX, 10, 3}},
    {"DecimalsOnly", u"FFIX(x, 3)", u"x", {zovfmtFFIX, 18, 3}},
    {"ZeroPrecisionKeepsDefault", u"FFIX(x, 0:3)", u"x", {zovfmtFFIX, 18, 3}},
    {"NoParameter", u"FFIX(x)", u"x", {zovfmtFFIX, 18, 2}},
    {"LowerCaseName", u"ffix(x,1)", u"x", {zovfmtFFIX, 18, 1}},
    {"LeadingBlanksInParameter", u"FFIX(x,  4: 1)", u"x", {zovfmtFFIX, 4, 1}},
    {"ArgumentUntrimmed", u"FNUM( a b ,0)", u" a b ", {zovfmtFNUM, 18, 0}},
    {"CallAsArgument", u"FEXP(f(a,b), 5:2)", u"f(a,b)", {zovfmtFEXP, 5, 2}},
    {"FixR", u"FFIXR(x,0)", u"x", {zovfmtFFIXR, 18, 0}},
    {"NumR", u"FNUMR(x)", u"x", {zovfmtFNUMR, 18, 2}},
    {"CurrencyDefaultFromReport", u"FCUR(x)", u"x", {zovfmtFCUR, 18, 3}},
    {"CurrencyNoDecimals", u"FCUR(x, 0)", u"x", {zovfmtFCUR, 18, 0}},
    {"CurrencyPrecision", u"FCUR(x, 12:1)", u"x", {zovfmtFCUR, 12, 1}},
    {"ImageWithout", u"FIMG(p)", u"p", {zovfmtFIMG, 0, 2}},
    {"ImageNumber", u"FIMG(p, 7)", u"p", {zovfmtFIMG, 7, 2}},
    {"ImageBeforeColon", u"FIMG(p, 3:9)", u"p", {zovfmtFIMG, 3, 2}},
    {"ImageZeroBeforeColon", u"FIMG(p, 0:9)", u"p", {zovfmtFIMG, 9, 2}},
    {"Link", u"FLNK(url)", u"url", {zovfmtFLNK, 18, 2}},
    {"Bool", u"fbool(b)", u"b", {zovfmtFBOOL, 18, 2}},
    {"Rtf", u"FRTF(r)", u"r", {zovfmtFRTF, 18, 2}},
};

class CheckFormatCases : public ValueRenderTest,
                         public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(CheckFormatCases, StripsTheCallAndFillsTheFormat) {
    const TFormatCase& c = GetParam();
    // Differs from the general default of 2, so FCUR(x) giving 3 shows that its decimals come from
    // the report, while FFIX(x) still gives 2.
    Report().FmtSett.CurrencyDecimals = 3;
    String s(c.in);
    TZovFieldFormat fmt;
    EXPECT_TRUE(Render().CheckFormat(s, fmt));
    EXPECT_EQ(s, c.arg);
    EXPECT_EQ(fmt, c.fmt);
}
INSTANTIATE_TEST_SUITE_P(Cases, CheckFormatCases, ::testing::ValuesIn(formatCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The pattern is kept in the report's string store and the format carries only its number. It is
// stored raw, with the leading blank and the quotes, so whoever renders the date has to strip
// them.
TEST_F(ValueRenderTest, CheckFormatStoresTheDatePatternAsWritten) {
    String s = u"FDTM(d, 'dd.mm.yyyy')";
    TZovFieldFormat fmt;
    ASSERT_TRUE(Render().CheckFormat(s, fmt));
    EXPECT_EQ(s, u"d");
    EXPECT_EQ(fmt.fmtnumber, zovfmtFDTM);
    // Storing the pattern number must leave the decimals at their default.
    EXPECT_EQ(fmt.decimals, 2);
    EXPECT_EQ(Report().CmGetString(fmt.NDtStr()), u" 'dd.mm.yyyy'");
    // A second pattern gets a string of its own.
    String s2 = u"FDTM(e,PAT)";
    TZovFieldFormat fmt2;
    ASSERT_TRUE(Render().CheckFormat(s2, fmt2));
    EXPECT_NE(fmt2.NDtStr(), fmt.NDtStr());
    EXPECT_EQ(Report().CmGetString(fmt2.NDtStr()), u"PAT");
}

// A text counts as a format call only if it starts with a known name, ends with the closing
// bracket and has something between the brackets. One blank before or after is enough to make it
// ordinary text, and a format call nested in another function, as in TRIM(FFIX(x)), is not looked
// for.
TEST_F(ValueRenderTest, CheckFormatLeavesOtherTextsAlone) {
    for (std::u16string_view text :
         {u"", u"x", u"FFIX()", u" FFIX(x)", u"NOFORMAT(x)", u"NOFORMAT(x, 2)", u"UNKNOWN(x)",
          u"FFIX(x) ", u"FFIX x", u"(x)", u"FFIX(x)+1", u"FFIX", u"F1X(x)", u"TRIM(FFIX(x))"}) {
        SCOPED_TRACE(ToUtf8(text));
        String s(text);
        // Filled with other values beforehand, to show that a false result also resets the format
        // instead of leaving old numbers in it.
        TZovFieldFormat fmt{7, 1, 1};
        EXPECT_FALSE(Render().CheckFormat(s, fmt));
        EXPECT_EQ(s, text);
        EXPECT_EQ(fmt, TZovFieldFormat{});
    }
}

struct TFormatErrorCase {
    const char* name;
    std::u16string_view in;
    std::u16string_view message;
};

// FFIX(a)+FFIX(b) starts and ends like one call, so a)+FFIX(b is taken as its argument list and
// the balance check refuses it, whereas FFIX(x)+1 is passed over as ordinary text. FFIX( ) has a
// blank inside and raises, unlike FFIX(). Balance and count messages quote the whole call;
// messages about a bad parameter quote only the first argument, with its blanks.
const TFormatErrorCase formatErrorCases[] = {
    {"UnbalancedOpen", u"FFIX(x,(2)", u"Brackets balance violation in format function FFIX(x,(2)"},
    {"UnbalancedClose", u"FFIX(a)+FFIX(b)",
     u"Brackets balance violation in format function FFIX(a)+FFIX(b)"},
    {"BlankBetweenBrackets", u"FFIX( )",
     u"Illegal format function use: FFIX( ) - number of arguments is less than minimum required"},
    {"DateWithoutPattern", u"FDTM(x)",
     u"Illegal format function use: FDTM(x) - number of arguments is less than minimum required"},
    {"ThreeArguments", u"FFIX(x, 1, 2)",
     u"Illegal format function use: FFIX(x, 1, 2) - number of arguments is more than maximum "
     u"allowed"},
    {"LinkWithParameter", u"FLNK(a,b)",
     u"Illegal format function use: FLNK(a,b) - number of arguments is more than maximum "
     u"allowed"},
    {"BoolWithParameter", u"fbool(a,b)",
     u"Illegal format function use: fbool(a,b) - number of arguments is more than maximum "
     u"allowed"},
    {"LetterInParameter", u"FFIX(x, 2a)",
     u"Illegal use of format function x - cannot understand argument  2a"},
    {"ColonFirst", u"FFIX(x,:2)",
     u"Illegal use of format function x - cannot understand argument :2"},
    {"ColonLast", u"FNUM(x,2:)",
     u"Illegal use of format function x - cannot understand argument 2:"},
    {"SignInParameter", u"FCUR(x,-1)",
     u"Illegal use of format function x - cannot understand argument -1"},
    {"ImageParameter", u"FIMG( p ,big)",
     u"Illegal use of format function  p  - cannot understand argument big"},
};

class CheckFormatErrors : public ValueRenderTest,
                          public ::testing::WithParamInterface<TFormatErrorCase> {};

TEST_P(CheckFormatErrors, RaiseIllegalFunctionUse) {
    const TFormatErrorCase& c = GetParam();
    String s(c.in);
    TZovFieldFormat fmt;
    ExpectRaises<EIllegalFunctionUse>([&] { Render().CheckFormat(s, fmt); }, c.message);
}
INSTANTIATE_TEST_SUITE_P(Cases, CheckFormatErrors, ::testing::ValuesIn(formatErrorCases),
                         [](const auto& i) { return std::string(i.param.name); });

// These parameters hold only digits, blanks and colons in acceptable places, so they get past the
// check that raises EIllegalFunctionUse and fail later, in the integer conversion. In 1:2:3 the
// split is at the first colon, which leaves 2:3 as the second number. Leading blanks are accepted
// by the conversion, trailing ones are not.
TEST_F(ValueRenderTest, ParametersThatAreNoIntegersRaiseTheConversionError) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"FFIX(x, 1:2:3)", u"'2:3' is not a valid integer value"},
        {u"FFIX(x, 2 )", u"' 2 ' is not a valid integer value"},
        {u"FFIX(x, )", u"' ' is not a valid integer value"},
        {u"FFIX(x,99999999999)", u"'99999999999' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(ToUtf8(text));
        String s(text);
        TZovFieldFormat fmt;
        ExpectRaises<EConvertError>([&] { Render().CheckFormat(s, fmt); }, message);
    }
}

// The same 2a is refused for FFIX. FDTM takes its second argument as a pattern, so any check of it
// has to wait until a date is written.
TEST_F(ValueRenderTest, DatePatternIsNotCheckedAsANumber) {
    EXPECT_EQ(Compile(u"FDTM(x, 2a)").fmtnumber, zovfmtFDTM);
}

// ---- Number formats ----

struct TRenderCase {
    const char* name;
    std::u16string_view value;
    std::u16string_view call; // empty: no format
    std::string text;         // the text between the language tag and soutrtf
};

// FEXP(x, 4:2) gives four significant digits and two exponent digits, so 1234.5 becomes 1.235E+03.
// FFIX(x, 3:2) turns 123456.5 into 1.23E5, since six whole digits do not fit a precision of 3. The
// R formats put a hyphen between whole part and fraction, and write an equals sign instead of a
// zero fraction: -7.25 with one decimal gives -7-3, and 1234 gives 1234=. Text that is no number
// comes out as it went in.
const TRenderCase numberCases[] = {
    {"NoFormatLeavesTheText", u"1234.5", u"", "1234.5"},
    {"Exponent", u"1234.5", u"FEXP(x, 4:2)", "1.235E+03"},
    {"ExponentDefault", u"-0.5", u"FEXP(x)", "-5.00000000000000000E-01"},
    {"Fixed", u"1234.5", u"FFIX(x, 2)", "1234.50"},
    {"FixedNoDecimals", u"1234.5", u"FFIX(x, 0)", "1235"},
    {"FixedBeyondPrecisionIsExponent", u"123456.5", u"FFIX(x, 3:2)", "1.23E5"},
    {"Number", u"1234567.891", u"FNUM(x, 2)", "1,234,567.89"},
    {"Currency", u"1234.5", u"FCUR(x)", "$1,234.500"},
    {"CurrencyNegative", u"-5", u"FCUR(x, 0)", "($5)"},
    {"FixRSeparator", u"1234.5", u"FFIXR(x, 2)", "1234-50"},
    {"FixRZeroFraction", u"1234", u"FFIXR(x, 2)", "1234="},
    {"FixRNoDecimals", u"1234", u"FFIXR(x, 0)", "1234="},
    {"FixRNegative", u"-7.25", u"FFIXR(x,1)", "-7-3"},
    {"NumRThousands", u"1234567", u"FNUMR(x, 2)", "1,234,567="},
    {"NumRFraction", u"1234567.5", u"FNUMR(x)", "1,234,567-50"},
    {"NotANumberUnchanged", u"abc", u"FFIX(x, 2)", "abc"},
    {"BlankUnchanged", u"  ", u"FNUM(x)", "  "},
    {"ZeroWithoutClearZero", u"0", u"FFIX(x, 2)", "0.00"},
    {"LeadingBlanksRead", u" 12", u"FFIX(x,1)", "12.0"},
};

class NumberFormats : public ValueRenderTest, public ::testing::WithParamInterface<TRenderCase> {};

TEST_P(NumberFormats, WrapTheFormattedText) {
    const TRenderCase& c = GetParam();
    // Makes FCUR(x) show three decimals, so $1,234.500 can only come from the report's own
    // setting.
    Report().FmtSett.CurrencyDecimals = 3;
    EXPECT_EQ(Var(c.value, c.call), Wrapped(c.text));
}
INSTANTIATE_TEST_SUITE_P(Cases, NumberFormats, ::testing::ValuesIn(numberCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The amount is judged after rounding: 0.001 with two decimals is 0.00 and is blanked, 0.01 is
// not. The language tag and the out text are still written. A zero without a format, or under
// FBOOL, is not treated as an amount.
TEST_F(ValueRenderTest, ClearZeroBlanksZeroAmountsOfNumberFormatsOnly) {
    Report().SetOptions({eoNumericFormatClearZero});
    EXPECT_EQ(Var(u"0", u"FFIX(x, 2)"), Wrapped(""));
    EXPECT_EQ(Var(u"0.001", u"FFIX(x, 2)"), Wrapped(""));
    EXPECT_EQ(Var(u"-0.001", u"FNUM(x, 2)"), Wrapped(""));
    EXPECT_EQ(Var(u"0", u"FFIXR(x, 2)"), Wrapped(""));
    EXPECT_EQ(Var(u"0", u"FCUR(x, 2)"), Wrapped(""));
    EXPECT_EQ(Var(u"0.01", u"FFIX(x, 2)"), Wrapped("0.01"));
    EXPECT_EQ(Var(u"0"), Wrapped("0"));
    EXPECT_EQ(Var(u"0", u"FBOOL(x)"), Wrapped("False"));
}

// The separator is used only when a fraction remains and the terminator only when it is zero, so
// one output never shows both: 10.5 gives 10/50 and 10 gives 10#.
TEST_F(ValueRenderTest, OwnSeparatorAndTerminator) {
    Report().SetDecimalRSeparator(u'/');
    Report().SetDecimalRTerminator(u'#');
    EXPECT_EQ(Var(u"10.5", u"FFIXR(x, 2)"), Wrapped("10/50"));
    EXPECT_EQ(Var(u"10", u"FFIXR(x, 2)"), Wrapped("10#"));
    EXPECT_EQ(Var(u"10", u"FNUMR(x, 0)"), Wrapped("10#"));
}

// A number is accepted with a point or with the locale's comma, and written with the locale's
// separators. The R formats take the thousand separator from the locale but keep their own sign
// before the fraction, so 1234.0 gives 1.234= here.
TEST_F(ValueRenderTest, CommaLocaleReadsThePointAndWritesItsSeparator) {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    // The settings are passed through the fixture, not just set on the report, so that the
    // process-wide defaults and the report's copy agree.
    UseSettings(fs);
    EXPECT_EQ(Var(u"1234.5", u"FFIX(x, 2)"), Wrapped("1234,50"));
    EXPECT_EQ(Var(u"1234,5", u"FNUM(x, 2)"), Wrapped("1.234,50"));
    EXPECT_EQ(Var(u"1234.5", u"FFIXR(x, 2)"), Wrapped("1234-50"));
    EXPECT_EQ(Var(u"1234.0", u"FNUMR(x, 2)"), Wrapped("1.234="));
}

TEST_F(ValueRenderTest, MakeFloatStringLeavesTextOfOtherFormats) {
    String s = u"1234.5";
    // MakeFloatString changes the text in place, and each call below works on the result of the
    // one before. A boolean format is no number format, so the text must come through untouched.
    Render().MakeFloatString(s, TZovFieldFormat{zovfmtFBOOL, 18, 2});
    EXPECT_EQ(s, u"1234.5");
    Render().MakeFloatString(s, TZovFieldFormat{zovfmtFFIX, 18, 1});
    EXPECT_EQ(s, u"1234.5");
    Render().MakeFloatString(s, TZovFieldFormat{zovfmtFFIX, 18, 0});
    EXPECT_EQ(s, u"1235");
}

// ---- Text, language, booleans, dates, links ----

TEST_F(ValueRenderTest, StandardWrappingEscapesTheTextAndAppendsTheOutText) {
    // Zero is no special case: the language tag is still written, as \lang0.
    Report().SetLang(0);
    // Only the value is escaped. The out text is RTF already and goes out raw, otherwise its
    // backslash would be doubled and the control word would show as text.
    Render().WriteVarRTF(u"a{b}\\c\t\u00E9", {}, u"\\i0 ");
    EXPECT_EQ(Report().TakeOutput(), "\\lang0 a\\{b\\}\\\\c\\tab \\'E9\\i0 ");
    Report().SetUnicodeByDefault(true);
    Render().WriteVarRTF(u"\u20AC", {}, u"");
    EXPECT_EQ(Report().TakeOutput(), "\\lang0 {\\uc1 \\u8364 \\'80}");
    // The largest 16-bit value must print as 65535 and not as a negative number. The empty value
    // also shows that the tag is written even when there is no text.
    Report().SetLang(65535);
    Render().WriteVarRTF(u"", {}, u"}");
    EXPECT_EQ(Report().TakeOutput(), "\\lang65535 }");
}

// A text is true if it equals the report's true text exactly, or the word true in any letter case.
// So with Ja as the true text, Ja and tRuE are true, but ja and "True " with a trailing blank are
// false, as is an empty text.
TEST_F(ValueRenderTest, BooleanFormatWritesTheReportTexts) {
    EXPECT_EQ(Var(u"True", u"FBOOL(x)"), Wrapped("True"));
    EXPECT_EQ(Var(u"true", u"FBOOL(x)"), Wrapped("True"));
    EXPECT_EQ(Var(u"yes", u"FBOOL(x)"), Wrapped("False"));
    Report().SetTrueValue(u"Ja");
    Report().SetFalseValue(u"Nein");
    EXPECT_EQ(Var(u"Ja", u"FBOOL(x)"), Wrapped("Ja"));
    EXPECT_EQ(Var(u"tRuE", u"FBOOL(x)"), Wrapped("Ja"));
    EXPECT_EQ(Var(u"True ", u"FBOOL(x)"), Wrapped("Nein"));
    EXPECT_EQ(Var(u"ja", u"FBOOL(x)"), Wrapped("Nein"));
    EXPECT_EQ(Var(u"", u"FBOOL(x)"), Wrapped("Nein"));
}

// A pattern in single or double quotes is used directly. An unquoted one names a report variable,
// found regardless of letter case and surrounding blanks, and its value is the pattern. An empty
// variable or a blank argument falls back to the default date and time pattern.
TEST_F(ValueRenderTest, DateFormatPatterns) {
    Report().CreateVar(u"PAT", String(u"dd.mm.yyyy"));
    Report().CreateVar(u"EMPTY", String(u""));
    const std::pair<std::u16string_view, std::string> cases[] = {
        {u"FDTM(x, 'yyyy-mm-dd hh:nn')", "2023-12-31 10:30"},
        {u"FDTM(x,'yyyy-mm-dd hh:nn')", "2023-12-31 10:30"},
        {u"FDTM(x, \"d mmm\")", "31 Dec"},
        {u"FDTM(x, PAT)", "31.12.2023"},
        {u"FDTM(x,pat )", "31.12.2023"},
        {u"FDTM(x, EMPTY)", "12/31/2023 10:30:00 AM"},
        {u"FDTM(x, )", "12/31/2023 10:30:00 AM"},
    };
    for (const auto& [call, text] : cases) {
        SCOPED_TRACE(ToUtf8(call));
        EXPECT_EQ(Var(u"12/31/2023 10:30", call), Wrapped(text));
    }
    // The default pattern leaves out the time at midnight.
    EXPECT_EQ(Var(u"1/2/2024", u"FDTM(x, )"), Wrapped("1/2/2024"));
}

TEST_F(ValueRenderTest, DateFormatFaults) {
    // Compiling succeeds even though there is no such variable: the name is looked up only when a
    // value is written, so a variable may be created after the format is compiled.
    TZovFieldFormat missing = Compile(u"FDTM(x, NOPE)");
    ExpectRaises<EIOError>([&] { Render().WriteVarRTF(u"1/2/2024", missing, u""); },
                           u"Get variable: report variable not found: NOPE");
    TZovFieldFormat quoted = Compile(u"FDTM(x, 'yyyy')");
    ExpectRaises<EConvertError>([&] { Render().WriteVarRTF(u"abc", quoted, u""); },
                                u"'abc' is not a valid date and time");
    // Both faults arise before anything is written, so no half-finished text, not even a language
    // tag, is left in the report.
    EXPECT_EQ(Report().TakeOutput(), "");
}

struct TLinkCase {
    const char* name;
    std::u16string_view in;
    // Both are given as they appear in the RTF, after escaping.
    std::string address, shown;
};

// Only the first bar splits, so a|b|c links to a and shows b|c. Without a caption the address is
// shown. Without an address the caption is dropped too, as |x shows. Address and caption are both
// escaped, which doubles the backslashes in a file path.
const TLinkCase linkCases[] = {
    {"AddressAndCaption", u"http://a.b/c|Caption", "http://a.b/c", "Caption"},
    {"AddressOnly", u"http://a.b", "http://a.b", "http://a.b"},
    {"LeadingBar", u"|x", "", ""},
    {"FirstBarSplits", u"a|b|c", "a", "b|c"},
    {"EmptyCaption", u"a|", "a", "a"},
    {"Escaped", u"C:\\d\\f{1}.rtf|\u00DC", "C:\\\\d\\\\f\\{1\\}.rtf", "\\'DC"},
    {"Empty", u"", "", ""},
};

class LinkCases : public ValueRenderTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(LinkCases, WriteAHyperlinkField) {
    const TLinkCase& c = GetParam();
    // The language tag sits inside the field result, next to the shown text, and the out text
    // follows after the whole field group is closed.
    const std::string expected = "{\\field{\\*\\fldinst{ HYPERLINK \"" + c.address +
                                 "\" }}{\\fldrslt \\lang1049 " + c.shown + "}}\\b0 ";
    Render().WriteLink(c.in, u"\\b0 ");
    EXPECT_EQ(Report().TakeOutput(), expected);
    // The FLNK format must give the same RTF as the direct WriteLink call, so the table covers
    // both ways in.
    EXPECT_EQ(Var(c.in, u"FLNK(x)"), expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, LinkCases, ::testing::ValuesIn(linkCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Neither kind gets a language tag, unlike plain text. The fragment is handed over unescaped,
// since it is RTF to be inserted and not text to be shown.
TEST_F(ValueRenderTest, PicturesAndFragmentsGoToTheirWriters) {
    EXPECT_EQ(Var(u"logo.png", u"FIMG(x, 4)"), "<pic>\\b0 ");
    EXPECT_EQ(Var(u"{\\rtf1 x}", u"FRTF(x)"), "<rtf>\\b0 ");
    EXPECT_EQ(Render().Calls, (std::vector<std::string>{"var logo.png 4", "rtf {\\rtf1 x}"}));
}

TEST_F(ValueRenderTest, APictureFileThatCannotBeLoadedIsReportedAsText) {
    // Uses the base class on the same report, because the recording render would write its mark
    // without trying to load a file. The failed load must become text in the output, followed by
    // the out text, and must not raise.
    TZovValueRender plain(Report().RenderContext());
    plain.WriteVarRTF(u"no-such-logo.png", Compile(u"FIMG(x)"), u"\\b0 ");
    EXPECT_EQ(Report().TakeOutput(), "#Can't load file no-such-logo.png\\b0 ");
}

TEST_F(ValueRenderTest, FormatNumbersOutsideTheTableAreRefused) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"S", TZovFieldType::ftString);
    ds.AppendRecord({TZovMemValue::OfText(u"x")});
    ds.First();
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            // Such numbers cannot come from CheckFormat, only from a format filled by hand. One
            // number above the table and one below it are tried, through the variable and the
            // field entry points.
            Render().WriteVarRTF(u"x", TZovFieldFormat{12, 18, 2}, u"");
        },
        u"Unknown format function 12");
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            Render().WriteFieldRTF(ds.Field(0), TZovFieldFormat{-1, 18, 2}, u"");
        },
        u"Unknown format function -1");
}

TEST_F(ValueRenderTest, ExpressionResultsByKind) {
    auto out = [&](const TZovUDFResult& r, std::u16string_view call) {
        Render().WriteResultRTF(r, call.empty() ? TZovFieldFormat{} : Compile(call), u"\\b0 ");
        return Report().TakeOutput();
    };
    // A result without a value writes only the out text, without even the language tag that an
    // empty string would get.
    EXPECT_EQ(out(std::monostate{}, u""), "\\b0 ");
    TZovReportVariable var(&Report());
    var.SetLocal(true);
    var.SetAsFloat(12.5L);
    EXPECT_EQ(out(&var, u""), Wrapped("12.5"));
    EXPECT_EQ(out(&var, u"FFIXR(x, 1)"), Wrapped("12-5"));
    TZovPicture picture;
    EXPECT_EQ(out(&picture, u"FIMG(x)"), "<pic>\\b0 ");
    EXPECT_EQ(Render().Calls, std::vector<std::string>{"picture 5"});
    MemoryStream rtf("{\\b x}");
    // Leaves the position at the end, so the expected output shows that the stream is copied from
    // its start wherever it stood. The content goes out as raw RTF, with no escaping and no
    // language tag.
    rtf.Seek(0, TSeekOrigin::soEnd);
    EXPECT_EQ(out(&rtf, u""), "{\\b x}\\b0 ");
    MemoryStream empty;
    EXPECT_EQ(out(&empty, u""), "\\b0 ");
}

// ---- Constants ----

TEST_F(ValueRenderTest, ConstantsByKind) {
    // Neither text resembles TRUE or FALSE, so the output shows whether a constant was translated
    // or passed through.
    Report().SetTrueValue(u"Ja");
    Report().SetFalseValue(u"Nein");
    // The kinds used below are 2 for numbers, 3 for text, 4 for booleans and 5 for dates in the
    // form {yyyy-mm-dd}. A boolean becomes the report's own text only when there is no format:
    // under FFIX the word TRUE is no number and stays as it is.
    auto out = [&](int32_t kind, std::u16string_view text, std::u16string_view call) {
        TZovFieldFormat fmt = call.empty() ? TZovFieldFormat{} : Compile(call);
        Render().WriteConstRTF(kind, String(text), fmt, u"\\b0 ");
        return Report().TakeOutput();
    };
    EXPECT_EQ(out(2, u"1234.5", u""), Wrapped("1234.5"));
    EXPECT_EQ(out(2, u"2.5", u"FFIX(x, 3)"), Wrapped("2.500"));
    EXPECT_EQ(out(3, u"a b", u""), Wrapped("a b"));
    EXPECT_EQ(out(4, u"TRUE", u""), Wrapped("Ja"));
    EXPECT_EQ(out(4, u"FALSE", u""), Wrapped("Nein"));
    EXPECT_EQ(out(4, u"TRUE", u"FFIX(x)"), Wrapped("TRUE"));
    EXPECT_EQ(out(5, u"{2023-12-31}", u""), Wrapped("12/31/2023"));
    EXPECT_EQ(out(5, u"{2023-12-31}", u"FDTM(x, 'yyyy')"), Wrapped("2023"));
}

// Number constants are written with a point in the expression. Even without a format the point
// becomes the locale's separator, here 1234,5, unlike a variable's text, which is left alone when
// there is no format.
TEST_F(ValueRenderTest, NumberConstantTakesTheLocaleSeparator) {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    UseSettings(fs);
    Render().WriteConstRTF(2, u"1234.5", {}, u"");
    EXPECT_EQ(Report().TakeOutput(), "\\lang1049 1234,5");
    Render().WriteConstRTF(2, u"1234.5", Compile(u"FNUM(x, 2)"), u"");
    EXPECT_EQ(Report().TakeOutput(), "\\lang1049 1.234,50");
}

TEST_F(ValueRenderTest, DateConstants) {
    EXPECT_EQ(TZovValueRender::DateConstToStr(u"{2024-02-29}"), u"2/29/2024");
    EXPECT_EQ(TZovValueRender::DateConstToStr(u"{0001-01-01}"), u"1/1/0001");
    ExpectRaises<EConvertError>([] { TZovValueRender::DateConstToStr(u"{2023-02-30}"); },
                                u"Invalid argument to date encode");
    // The parts are cut out at fixed positions, so the two characters taken for the month in
    // {2023-1-5} are 1 and the hyphen. Months and days need their leading zero.
    ExpectRaises<EConvertError>([] { TZovValueRender::DateConstToStr(u"{2023-1-5}"); },
                                u"'1-' is not a valid integer value");
}

// ---- Dataset fields ----

class FieldRenderTest : public ValueRenderTest {
protected:
    // The base SetUp runs first, as it makes the report and render. The dataset depends on
    // neither, so a test may call UseSettings later and keep its records.
    void SetUp() override {
        ValueRenderTest::SetUp();
        FDs = std::make_unique<TZovMemDataSet>(u"A");
        // The order matters: AppendRecord takes its values by position, so a field added here
        // needs a value at the same place in both records.
        const std::pair<const char16_t*, TZovFieldType> fields[] = {
            {u"S", TZovFieldType::ftString},   {u"N", TZovFieldType::ftFloat},
            {u"I", TZovFieldType::ftInteger},  {u"B", TZovFieldType::ftBoolean},
            {u"D", TZovFieldType::ftDate},     {u"DT", TZovFieldType::ftDateTime},
            {u"C", TZovFieldType::ftCurrency}, {u"M", TZovFieldType::ftMemo},
            {u"G", TZovFieldType::ftGraphic},  {u"W", TZovFieldType::ftWideString},
            {u"L", TZovFieldType::ftLargeint},
        };
        for (const auto& [name, type] : fields)
            FDs->AddField(name, type);
        const TDateTime day = EncodeDate(2023, 12, 31);
        FDs->AppendRecord({
            TZovMemValue::OfText(u"12.5  "),
            TZovMemValue::OfFloat(1234.5L),
            TZovMemValue::OfInteger(42),
            TZovMemValue::OfBoolean(true),
            TZovMemValue::OfDateTime(day),
            TZovMemValue::OfDateTime(day + EncodeTime(10, 30, 0, 0)),
            TZovMemValue::OfFloat(-3.25L),
            TZovMemValue::OfText(u"{\\rtf1 memo}"),
            TZovMemValue::OfBytes("GIF89a..."),
            TZovMemValue::OfText(u"true"),
            TZovMemValue::OfInteger(9000000000LL),
        });
        // Mostly nulls, to show how each type renders a missing value. The exceptions are there
        // for a reason: text that is no number or date, a false boolean, a date and time at
        // midnight, and a text that reads as a date.
        FDs->AppendRecord({TZovMemValue::OfText(u"yes"), TZovMemValue::Null(), TZovMemValue::Null(),
                           TZovMemValue::OfBoolean(false), TZovMemValue::Null(),
                           TZovMemValue::OfDateTime(EncodeDate(2024, 1, 2)), TZovMemValue::Null(),
                           TZovMemValue::Null(), TZovMemValue::Null(),
                           TZovMemValue::OfText(u"12/31/2023"), TZovMemValue::Null()});
        // Tests start on the first record and move to the second with Next.
        FDs->First();
    }
    // The result of FindField is dereferenced without a check, so the name must be one of the
    // fields added in SetUp.
    TZovField& F(const char16_t* name) { return *FDs->FindField(name); }
    std::string Field(const char16_t* name, std::u16string_view call = {}) {
        TZovFieldFormat fmt = call.empty() ? TZovFieldFormat{} : Compile(call);
        Render().WriteFieldRTF(F(name), fmt, u"\\b0 ");
        return Report().TakeOutput();
    }
    std::unique_ptr<TZovMemDataSet> FDs;
};

struct TFieldCase {
    const char* name;
    const char16_t* field;
    std::u16string_view call;
    std::string first, second; // text of the first and the second record
};

// A null gives an empty text under number and date formats alike, not a zero. Boolean fields
// ignore number and date formats. A date and time field shows only its date unless FDTM is given;
// with a blank pattern it shows the time too, except at midnight. Memo text is escaped like any
// other text, so RTF stored in it shows as characters unless FRTF is used.
const TFieldCase fieldCases[] = {
    {"TextTrailingBlanksDropped", u"S", u"", "12.5", "yes"},
    {"TextAsNumber", u"S", u"FFIX(x, 2)", "12.50", "yes"},
    {"TextAsBoolean", u"S", u"FBOOL(x)", "False", "False"},
    {"WideTextAsBoolean", u"W", u"FBOOL(x)", "True", "False"},
    {"Float", u"N", u"", "1234.5", ""},
    {"FloatFixR", u"N", u"FFIXR(x, 2)", "1234-50", ""},
    {"FloatExponent", u"N", u"FEXP(x, 3:1)", "1.23E+3", ""},
    {"Integer", u"I", u"FNUM(x, 1)", "42.0", ""},
    {"Largeint", u"L", u"FNUM(x, 0)", "9,000,000,000", ""},
    {"Currency", u"C", u"FCUR(x)", "($3.250)", ""},
    {"Boolean", u"B", u"", "True", "False"},
    {"BooleanIgnoresNumberFormat", u"B", u"FFIX(x, 2)", "True", "False"},
    {"BooleanIgnoresDateFormat", u"B", u"FDTM(x, 'yyyy')", "True", "False"},
    {"Date", u"D", u"", "12/31/2023", ""},
    {"DateTimeDropsTime", u"DT", u"", "12/31/2023", "1/2/2024"},
    {"DateTimeNumberFormatDropsTime", u"DT", u"FFIX(x)", "12/31/2023", "1/2/2024"},
    {"DateTimePattern", u"DT", u"FDTM(x, 'yyyy-mm-dd hh:nn')", "2023-12-31 10:30",
     "2024-01-02 00:00"},
    {"DateTimePatternNoBlank", u"DT", u"FDTM(x,'yyyy-mm-dd hh:nn')", "2023-12-31 10:30",
     "2024-01-02 00:00"},
    {"DateTimeEmptyPattern", u"DT", u"FDTM(x, )", "12/31/2023 10:30:00 AM", "1/2/2024"},
    {"DateVariablePattern", u"D", u"FDTM(x, PAT)", "31.12.2023", ""},
    {"Memo", u"M", u"", "\\{\\\\rtf1 memo\\}", ""},
};

class FieldCases : public FieldRenderTest, public ::testing::WithParamInterface<TFieldCase> {};

TEST_P(FieldCases, RenderBothRecords) {
    const TFieldCase& c = GetParam();
    Report().FmtSett.CurrencyDecimals = 3;
    // Has to exist before the first Field call, as the DateVariablePattern case looks it up while
    // writing.
    Report().CreateVar(u"PAT", String(u"dd.mm.yyyy"));
    EXPECT_EQ(Field(c.field, c.call), Wrapped(c.first));
    FDs->Next();
    EXPECT_EQ(Field(c.field, c.call), Wrapped(c.second));
}
INSTANTIATE_TEST_SUITE_P(Cases, FieldCases, ::testing::ValuesIn(fieldCases),
                         [](const auto& i) { return std::string(i.param.name); });

// GetFieldString returns the bare text without language tag, escaping or out text. A boolean field
// gives the report's text under any of these formats, while a text field is read as a boolean only
// under FBOOL.
TEST_F(FieldRenderTest, BooleanFieldsUseTheReportTexts) {
    Report().SetTrueValue(u"Ja");
    Report().SetFalseValue(u"Nein");
    EXPECT_EQ(Render().GetFieldString(F(u"B"), {}), u"Ja");
    EXPECT_EQ(Render().GetFieldString(F(u"W"), Compile(u"FBOOL(x)")), u"Ja");
    FDs->Next();
    EXPECT_EQ(Render().GetFieldString(F(u"B"), Compile(u"FNUM(x)")), u"Nein");
}

// The cut works on the formatted text, so its result depends on how long the date comes out. Under
// the fixture's usual pattern 12/31/2023 is ten characters long, which is why the other tests see
// the time dropped.
TEST_F(FieldRenderTest, DatePartIsKeptOnlyWhenTheBlankComesAfterTheEighthCharacter) {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.ShortDateFormat = u"d/M/yy";
    UseSettings(fs);
    // "31/12/23 10:30:00 AM": the first blank is the ninth character, so the time goes.
    EXPECT_EQ(Render().GetFieldString(F(u"DT"), {}), u"31/12/23");
    // The shared records hold no afternoon or morning time on a day short enough for the second
    // half of the rule, so a dataset of its own supplies one.
    TZovMemDataSet ds(u"B");
    ds.AddField(u"T", TZovFieldType::ftDateTime);
    ds.AppendRecord({TZovMemValue::OfDateTime(EncodeDate(2024, 2, 1) + EncodeTime(9, 5, 0, 0))});
    ds.First();
    // "1/2/24 9:05:00 AM": the first blank is the seventh character; the text stays whole.
    EXPECT_EQ(Render().GetFieldString(ds.Field(0), {}), u"1/2/24 9:05:00 AM");
}

// The check for a missing value has to come before the date conversion, as an empty text is not a
// valid date and a null must not turn into day zero.
TEST_F(FieldRenderTest, MissingValuesUnderADatePatternStayEmpty) {
    FDs->Next();
    // Used to show 30 December 1899 for a missing date, and to stop the report for an empty
    // text.
    EXPECT_EQ(Render().GetFieldString(F(u"D"), Compile(u"FDTM(x, 'yyyy')")), u"");
    EXPECT_EQ(Render().GetFieldString(F(u"M"), Compile(u"FDTM(x, 'yyyy')")), u"");
    // A text field holding a date is read as one; a text that is not a date still fails.
    EXPECT_EQ(Render().GetFieldString(F(u"W"), Compile(u"FDTM(x,'yyyy')")), u"2023");
    ExpectRaises<EConvertError>(
        [&] { Render().GetFieldString(F(u"S"), Compile(u"FDTM(x, 'yyyy')")); },
        u"'yes' is not a valid date and time");
}

// The text has no bar, so it serves as both address and caption.
TEST_F(FieldRenderTest, LinksFromFields) {
    FDs->Next();
    EXPECT_EQ(Field(u"W", u"FLNK(x)"),
              "{\\field{\\*\\fldinst{ HYPERLINK \"12/31/2023\" }}{\\fldrslt "
              "\\lang1049 12/31/2023}}\\b0 ");
}

// A graphic field always goes to the picture writer. A format other than FIMG is replaced,
// precision included, so FFIX(x, 4:3) is logged as 5 0, while FIMG(x, 6) keeps its 6. A memo is
// treated as a picture only under FIMG, and under FRTF its content goes unescaped to the field
// fragment hook.
TEST_F(FieldRenderTest, GraphicFieldsArePicturesWhateverTheFormat) {
    EXPECT_EQ(Field(u"G"), "<pic>\\b0 ");
    EXPECT_EQ(Field(u"G", u"FFIX(x, 4:3)"), "<pic>\\b0 ");
    EXPECT_EQ(Field(u"G", u"FIMG(x, 6)"), "<pic>\\b0 ");
    EXPECT_EQ(Field(u"M", u"FIMG(x, 2:8)"), "<pic>\\b0 ");
    EXPECT_EQ(Field(u"M", u"FRTF(x)"), "<rtf>\\b0 ");
    EXPECT_EQ(Render().Calls, (std::vector<std::string>{"field G 5 0", "field G 5 0", "field G 5 6",
                                                        "field M 5 2", "rtf field {\\rtf1 memo}"}));
}

TEST_F(FieldRenderTest, UntilPicturesAreWrittenOnlyTheOutTextIs) {
    TZovValueRender plain(Report().RenderContext());
    plain.WriteFieldRTF(F(u"G"), {}, u"\\b0 ");
    EXPECT_EQ(Report().TakeOutput(), "\\b0 ");
}

} // namespace
} // namespace zov
