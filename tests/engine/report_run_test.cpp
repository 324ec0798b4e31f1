/*
 * Runs small RTF template bodies through the report engine in memory and compares the written
 * body, the raised errors or the listed warnings with exact texts. A shared fixture holds one
 * engine, a dataset of three orders and an empty one; its Run method wraps a body into a document,
 * executes it and strips the wrapper again. Templates reach the datasets by their place in the
 * list passed to Run, A for the first and B for the second. Variables, handlers and function lists
 * set on the engine carry over to later runs of the same test, while GoogleTest builds a new
 * fixture for the next test. The default format settings live outside the fixture, so they are
 * saved before each test and put back after it.
 */
#include "platform/numbers.h"
#include "support/expect_raises.h"
#include "support/test_report.h"
#include "support/test_support.h"

#include <zovrtf/scan_info.h>
#include <zovrtf/variables.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

namespace zov {
namespace {

using V = TZovMemValue;

// Runs a template body (inside "{\rtf1 " ... "}") into memory and returns the body of the
// result. Field markers are written as \\ in RTF.
class ReportTemplates : public ::testing::Test {
protected:
    // Expected texts such as 1234.5 and 2/29/2024 depend on the default format settings, so these
    // are fixed before a template runs. The three orders are chosen for easy sums: quantities 2, 1
    // and 4 give 7, prices 1.5, 3.25 and 2 give 6.75. The second dataset gets a field but no
    // record, for scans that find nothing.
    void SetUp() override {
        saved = DefaultFormatSettings();
        SetDefaultFormatSettings(TFormatSettings::Fixed());
        orders.AddField(u"Item", TZovFieldType::ftString);
        orders.AddField(u"Qty", TZovFieldType::ftInteger);
        orders.AddField(u"Price", TZovFieldType::ftFloat);
        orders.AppendRecord({V::OfText(u"Tea"), V::OfInteger(2), V::OfFloat(1.5L)});
        orders.AppendRecord({V::OfText(u"Cake"), V::OfInteger(1), V::OfFloat(3.25L)});
        orders.AppendRecord({V::OfText(u"Jam"), V::OfInteger(4), V::OfFloat(2L)});
        empty.AddField(u"X", TZovFieldType::ftString);
    }
    // GoogleTest calls this after a failed check too, so a test that leaves other separators
    // behind, as the comma locale below does, cannot change the numbers in the next one.
    void TearDown() override { SetDefaultFormatSettings(saved); }

    // Runs the body, expects it to raise, and hands the exception to check.
    void ExpectRunRaises(const std::string& body, const arrdataset& ds,
                         const std::function<void(const Exception&)>& check) {
        // Catching by reference keeps the raised object whole, so check sees the class name, place
        // and message of the derived exception. An exception of an unrelated type is not caught
        // here and fails the test through GoogleTest.
        try {
            Run(body, ds);
            // Reached when Run returned normally. The failure is recorded without ending the test,
            // so a loop over cases goes on to the next one.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            check(e);
        }
    }

    // Wraps body in a minimal document and returns what the engine made of it, without the
    // wrapper. The template string lives until ExecuteStream has returned, so the buffer given to
    // the engine stays valid for the whole run. Errors pass through to the caller, which
    // ExpectRunRaises relies on.
    std::string Run(const std::string& body, const arrdataset& ds = {}) {
        std::string tmpl = "{\\rtf1\\ansi " + body + "}";
        rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        MemoryStream out;
        rtf.ExecuteStream(ds, out);
        std::string s = out.Bytes();
        const std::string head = "{\\rtf1\\ansi ";
        // The header is compared first, so back() is not called on an empty result. The header has
        // 12 characters: for "{\rtf1\ansi x}", 14 long, the returned part starts at 12 and is 14 -
        // 12 - 1 = 1 long, the "x".
        if (s.compare(0, head.size(), head) == 0 && s.back() == '}') {
            return s.substr(head.size(), s.size() - head.size() - 1);
        }
        // Output without the expected wrapper comes back whole, so the failed comparison shows
        // what was really written.
        return s;
    }

    // The settings in force before the test, held for TearDown.
    TFormatSettings saved;
    // One engine for all runs of a test. What a run needs, such as a variable or a handler, must
    // be set before it, and a later run still sees it.
    TZovRTF rtf;
    TZovMemDataSet orders{u"Orders"};
    TZovMemDataSet empty{u"Empty"};
};

TEST_F(ReportTemplates, FieldsOfEveryKindAreReplaced) {
    rtf.CreateVar(u"Name", String(u"Ann"));
    rtf.CreateVar(u"Total", 1234.5);
    struct TCase {
        const char* name;
        std::string body;
        std::string out;
    };
    // A replaced field is written as its value after "\lang0 ", while a field that cannot be
    // resolved stays in the text with its markers. Braces in a value are escaped again on output.
    // Formatting that stood inside the markers is not lost: in the last case the group moves
    // behind the value as "{\b }", which keeps the braces paired.
    const TCase cases[] = {
        {"Variable", R"(Hello \\Name\\!)", R"(Hello \lang0 Ann!)"},
        {"VariableAnyCase", R"(\\NAME\\)", R"(\lang0 Ann)"},
        {"MissingVariableStays", R"(\\Nobody\\)", R"(\\Nobody\\)"},
        {"NumberConstant", R"(\\12.50\\)", R"(\lang0 12.50)"},
        {"StringConstant", R"(\\"a\{b\}"\\)", R"(\lang0 a\{b\})"},
        {"BooleanConstant", R"(\\TRUE\\)", R"(\lang0 True)"},
        {"DateConstant", R"(\\\{2024-02-29\}\\)", R"(\lang0 2/29/2024)"},
        {"FormattedVariable", R"(\\FFIX(Total, 1)\\)", R"(\lang0 1234.5)"},
        {"Expression", R"(\\2+3*4\\)", R"(\lang0 14)"},
        {"LeftOperandFirst", R"(\\10-4\\ \\10/4\\)", R"(\lang0 6 \lang0 2.5)"},
        {"Function", R"(\\UPPER(Name)\\)", R"(\lang0 ANN)"},
        {"UnknownFunctionStays", R"(\\NOSUCH(1)\\)", R"(\\NOSUCH(1)\\)"},
        {"NotAFieldStays", R"(a \\ b \\ c)", R"(a \\ b \\ c)"},
        {"FieldInsideFormatting", R"(\\{\b Name}\\)", R"(\lang0 Ann{\b })"},
    };
    // The trace adds the case name to a failure, and EXPECT_EQ lets the remaining cases run after
    // one has failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.body), c.out);
    }
}

TEST_F(ReportTemplates, MissingFieldsDisappearWithClearMissedFields) {
    // The options are changed in a copy, so they take effect with SetOptions, and the options set
    // before keep their values. The characters <, | and > in the template show that nothing but
    // the fields themselves is removed.
    TZovRTFOptions o = rtf.Options();
    o.Include(eoClearMissedFields);
    rtf.SetOptions(o);
    EXPECT_EQ(Run(R"(<\\Nobody\\|\\NOSUCH(1)\\|\\A:Nope\\>)", {&orders}), "<||>");
}

TEST_F(ReportTemplates, DatasetFieldsByNameNumberAndAlias) {
    // No scan moves the dataset in these cases, so a field reads the current record. Going to the
    // first one makes that the Tea order.
    orders.First();
    struct TCase {
        const char* name;
        std::string body;
        std::string out;
    };
    // Field numbers in parentheses count from zero: (2) is Price, hence 1.5, and (9) lies beyond
    // the three fields, so that field stays as text. A letter without a dataset behind it, here C
    // with one dataset passed, is left as text as well.
    const TCase cases[] = {
        {"Colon", R"(\\A:Item\\)", R"(\lang0 Tea)"},
        {"DotAsColon", R"(\\A.Item\\)", R"(\lang0 Tea)"},
        {"ByName", R"(\\Orders:Qty\\)", R"(\lang0 2)"},
        {"ByNumber", R"(\\A:(2)\\)", R"(\lang0 1.5)"},
        {"NumberOutOfRangeStays", R"(\\A:(9)\\)", R"(\\A:(9)\\)"},
        {"UnknownFieldStays", R"(\\A:Colour\\)", R"(\\A:Colour\\)"},
        {"MissingDatasetStays", R"(\\C:Item\\)", R"(\\C:Item\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.body, {&orders}), c.out);
    }
}

TEST_F(ReportTemplates, ScanRepeatsItsBodyPerRecordWithRunningTotals) {
    // The total is updated before the body of its record is written: 1.5, then 1.5 + 3.25 = 4.75,
    // then 4.75 + 2 = 6.75. It keeps the last value after endscan, so a template can print it
    // below the rows.
    EXPECT_EQ(
        Run(R"(\\scan(A), SUM(A:Price, T)\\[\\A:Item\\ \\T\\]\\endscan\\=\\T\\)", {&orders}),
        R"([\lang0 Tea \lang0 1.5][\lang0 Cake \lang0 4.75][\lang0 Jam \lang0 6.75]=\lang0 6.75)");
}

// Number fields are formatted from their number, other fields from their text read back: a
// float or integer field must give what a text field holding its text gives, in both
// locales and in every number format.
TEST_F(ReportTemplates, NumberFieldsFormatAsTheirTexts) {
    // The fixed seed makes one build draw the same values on each run, so a failure can be
    // repeated.
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<int64_t> cents(-100000000000, 100000000000);
    std::uniform_int_distribution<int> exponents(-30, 30);
    // The text fields are written with the separators of the locale under test, so the dataset is
    // built anew for each of the two. The same settings must also be the default when the
    // templates run, or the texts would be read back with the wrong separator.
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma" : "dot");
        TFormatSettings fs = TFormatSettings::Fixed();
        if (comma) {
            fs.DecimalSeparator = u',';
            fs.ThousandSeparator = u'.';
        }
        SetDefaultFormatSettings(fs);
        TZovMemDataSet numbers(u"Numbers");
        numbers.AddField(u"F", TZovFieldType::ftFloat);
        numbers.AddField(u"I", TZovFieldType::ftInteger);
        numbers.AddField(u"FT", TZovFieldType::ftString);
        numbers.AddField(u"IT", TZovFieldType::ftString);
        // Stores each value twice, once as a number and once as the text of that number.
        // FloatToStr is given the local settings, so its decimal separator is the one the run
        // expects when it reads the text.
        auto add = [&](long double f, int64_t i) {
            numbers.AppendRecord({V::OfFloat(f), V::OfInteger(i), V::OfText(FloatToStr(f, fs)),
                                  V::OfText(IntToStr(i))});
        };
        // Gives integers of changing sign and shrinking length: -999999999999999 / -10 + 7 is
        // 100000000000006, and the next step gives -9999999999993.
        int64_t whole = -999999999999999;
        // The values sit where two ways of formatting part most easily: ties such as 1.005 and
        // 2.675, which binary floating point cannot hold exactly, a negative zero, numbers that
        // round to nothing, and numbers with more digits than a double keeps.
        for (long double f : {0.0L, -0.0L, 0.005L, 1.005L, 2.675L, 99.995L, -0.125L, 1e15L,
                              123456789012345678.0L, 1e-7L, 1.5e20L, 1.0L / 3}) {
            add(f, whole);
            whole = whole / -10 + 7;
        }
        // The limits of the integer type: the largest value loses digits when it goes through a
        // double, and the smallest has no positive counterpart in the same type.
        add(0, std::numeric_limits<int64_t>::max());
        add(0, std::numeric_limits<int64_t>::min());
        for (int i = 0; i < 2000; ++i) {
            // Even steps give amounts with two decimals, up to a thousand million either way. Odd
            // steps scale a number by a power of ten from -30 to 30, to reach very small and very
            // large magnitudes.
            const long double f =
                i % 2 == 0 ? cents(random) / 100.0L
                           : static_cast<double>(cents(random)) * std::pow(10.0, exponents(random));
            add(f, cents(random));
        }
        for (const char* format : {"FFIX(%s, 2)", "FNUM(%s, 3)", "FFIXR(%s, 2)", "FNUMR(%s, 1)",
                                   "FFIX(%s, 0)", "FNUM(%s, 12)"}) {
            SCOPED_TRACE(format);
            // Puts a field name into the format in place of %s, so "FFIX(%s, 2)" with A:F becomes
            // FFIX(A:F, 2). The results are far shorter than the 64 bytes, and snprintf would cut
            // a longer one off rather than write past the end.
            auto call = [&](const char* field) {
                char text[64];
                std::snprintf(text, sizeof text, format, field);
                return std::string(text);
            };
            const std::string body =
                R"(\\scan(A)\\[\\)" + call("A:F") + R"(\\|\\)" + call("A:I") + R"(\\]\\endscan\\)";
            const std::string textBody = R"(\\scan(A)\\[\\)" + call("A:FT") + R"(\\|\\)" +
                                         call("A:IT") + R"(\\]\\endscan\\)";
            // Neither side is a written-down result: the number fields and the text fields must
            // agree with each other. The brackets and the bar in both bodies keep the values
            // apart, so a difference cannot hide in the joint between two of them.
            EXPECT_EQ(Run(body, {&numbers}), Run(textBody, {&numbers}));
        }
    }
}

// Used to reset the total anyway: NORESET reached the aggregate as a nameless local.
TEST_F(ReportTemplates, NoResetKeepsTotalsAcrossFieldsAndScans) {
    // SUM as a field of its own writes nothing, and the keyword is accepted in either case: 5 + 7
    // = 12 is printed by the last field.
    EXPECT_EQ(Run(R"(\\SUM(5,T,NORESET)\\\\SUM(7,T,noreset)\\\\T\\)"), R"(\lang0 12)");
    // Two scans over quantities 2, 1 and 4 add up to 7 + 7 = 14. Each check in this test has its
    // own total name, so a sum left by an earlier one cannot enter it.
    EXPECT_EQ(Run(R"(\\scan(A), SUM(A:Qty, G, NORESET)\\\\endscan\\)"
                  R"(\\scan(A), SUM(A:Qty, G, NORESET)\\\\endscan\\=\\G\\)",
                  {&orders}),
              R"(=\lang0 14)");
    // Without the keyword each scan starts again.
    EXPECT_EQ(Run(R"(\\scan(A), SUM(A:Qty, H)\\\\endscan\\)"
                  R"(\\scan(A), SUM(A:Qty, H)\\\\endscan\\=\\H\\)",
                  {&orders}),
              R"(=\lang0 7)");
}

TEST_F(ReportTemplates, ScanEntryAndFooterRunOnce) {
    // The text before scanentry is written once ahead of the records and the text after scanfooter
    // once behind them. Only the part between the two commands repeats, here the quantity and its
    // comma.
    EXPECT_EQ(Run(R"(\\scan(A)\\<\\scanentry\\\\A:Qty\\,\\scanfooter\\>\\endscan\\)", {&orders}),
              R"(<\lang0 2,\lang0 1,\lang0 4,>)");
}

TEST_F(ReportTemplates, EmptyScanRunsOnceUnlessNoEof) {
    int records = 0, eofs = 0;
    // The handlers hold references to local counters, so the engine must not run again after this
    // test body has ended.
    rtf.OnScanRecord = [&](TZovScanInfo*) { ++records; };
    rtf.OnScanEof = [&](TZovScanInfo*) { ++eofs; };
    // A scan over no records still writes its body once, with the field left as a blank, and fires
    // the record event as if there had been one.
    EXPECT_EQ(Run(R"(\\scan(A)\\[\\A:X\\]\\endscan\\)", {&empty}), "[ ]");
    EXPECT_EQ(records, 1);
    EXPECT_EQ(eofs, 1);
    // The handlers keep adding to the same counters, so these go back to zero before the second
    // run.
    records = eofs = 0;
    // The skipped body leaves only the braces that keep the groups balanced.
    EXPECT_EQ(Run(R"({\b \\scan(A), noeof\\x}{\i [\\A:X\\]\\endscan\\}.)", {&empty}),
              R"({\b }{}.)");
    // With noeof the record event stays silent, yet the end event still fires. A handler for the
    // end of a scan therefore cannot take it as a sign that the body was written.
    EXPECT_EQ(records, 0);
    EXPECT_EQ(eofs, 1);
}

TEST_F(ReportTemplates, PageOptionBreaksBetweenRecords) {
    // The break is written between records, not after each one: three records give two \page
    // words, and the report does not end on an empty page.
    EXPECT_EQ(Run(R"(\\scan(A), page\\\\A:Qty\\\\endscan\\)", {&orders}),
              R"(\lang0 2\page \lang0 1\page \lang0 4)");
}

TEST_F(ReportTemplates, RepeatedPartKeepsGroupsBalanced) {
    // The scan field opens inside a group that ends before endscan.
    EXPECT_EQ(Run(R"({\b \\scan(A)\\\\A:Qty\\}-\\endscan\\)", {&orders}),
              R"({\b \lang0 2}-{\lang0 1}-{\lang0 4}-)");
}

TEST_F(ReportTemplates, WhileScanStopsAtItsCondition) {
    // The condition is tested before each pass, so N needs a number before the scan starts. It
    // goes from 0 to 1, 2 and 3, each printed after the assignment, and 3<3 then ends the loop.
    // The scan has no dataset; its while condition alone drives it.
    rtf.CreateVar(u"N", 0.0);
    EXPECT_EQ(Run(R"(\\scan(), while(N<3)\\\\N:=N+1\\\\N\\,\\endscan\\)"),
              R"(\lang0 1,\lang0 2,\lang0 3,)");
}

TEST_F(ReportTemplates, NestedScansAndSelectedRows) {
    // Rows are visited in the order their bookmarks were added, not in dataset order: Jam comes
    // before Tea, and Cake, which was not added, is left out.
    TZovBookmarkVector rows;
    orders.Last();
    rows.Add(orders.GetBookmark());
    orders.First();
    rows.Add(orders.GetBookmark());
    // The selection is set just before the scan starts, and it takes both calls: one hands over
    // the list, the other turns its use on. The list is passed by address, so it must outlive the
    // run.
    rtf.OnScanBefore = [&](TZovScanInfo* si) {
        si->SetSelectedRows(&rows);
        si->SetUseSelectedRows(true);
    };
    EXPECT_EQ(Run(R"(\\scan(A)\\\\A:Item\\;\\endscan\\)", {&orders}), R"(\lang0 Jam;\lang0 Tea;)");
}

TEST_F(ReportTemplates, IfChainsTakeOneBranch) {
    const std::string chain = R"(\\if(X=1)\\one\\elsif(X=2)\\two\\else\\other\\endif\\)";
    for (auto [x, out] : {std::pair{1.0, "one"}, {2.0, "two"}, {3.0, "other"}}) {
        SCOPED_TRACE(out);
        // A new engine for each value keeps the branches independent of each other. Run works on
        // the fixture's engine, so the wrapper is built by hand here and remains part of the
        // expected text.
        TZovRTF r;
        r.CreateVar(u"X", x);
        std::string tmpl = "{\\rtf1\\ansi " + chain + "}";
        r.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        MemoryStream ms;
        r.ExecuteStream({}, ms);
        EXPECT_EQ(ms.Bytes(), std::string("{\\rtf1\\ansi ") + out + "}");
    }
}

TEST_F(ReportTemplates, IfNestedInAnElsifBranchStaysInIt) {
    rtf.CreateVar(u"a", false);
    rtf.CreateVar(u"b", false);
    rtf.CreateVar(u"c", true);
    // With a and b false the whole elsif branch is skipped, including the inner if, although its
    // own condition c is true. The inner endif must close the inner if alone; otherwise Y would be
    // written in the first run.
    const std::string body = R"(\\if(a)\\A\\elsif(b)\\\\if(c)\\X\\endif\\Y\\endif\\.)";
    EXPECT_EQ(Run(body), ".");
    // Changing the variable on the same engine is enough for the next run to take the other
    // branch: the inner if then gives X, and Y follows.
    rtf.VarByName(u"b").SetAsBoolean(true);
    EXPECT_EQ(Run(body), "XY.");
}

TEST_F(ReportTemplates, SkippedIfKeepsItsBraceSkeleton) {
    rtf.CreateVar(u"a", false);
    // The skipped part here opens and closes its own groups, so nothing of it has to be kept. In
    // the next check it holds "}{", which closes the outer group and opens one that ends after
    // endif, so those two braces are written and the \i between them is dropped.
    EXPECT_EQ(Run(R"(\\if(a)\\{\b x}{\i \\if(a)\\y\\endif\\}\\endif\\.)"), ".");
    EXPECT_EQ(Run(R"({\b \\if(a)\\x}{\i y\\endif\\}.)"), R"({\b }{}.)");
}

TEST_F(ReportTemplates, ABlockCommandAloneInItsParagraphTakesTheParagraphMark) {
    // The paragraph marks after scan and endscan go with their commands, so a block laid out on
    // separate lines adds no empty paragraphs. The mark after the quantity belongs to the body and
    // repeats with it.
    EXPECT_EQ(Run("\\pard a\\par \\\\scan(A)\\\\\\par \\\\A:Qty\\\\\\par \\\\endscan\\\\\\par b",
                  {&orders}),
              "\\pard a\\par \\lang0 2\\par \\lang0 1\\par \\lang0 4\\par b");
}

// The renderer keeps a date pattern from value to value and from field to field; a run with
// other patterns, whose texts come in the same places, must not write the last run's.
TEST_F(ReportTemplates, DatePatternsFollowEachFieldAndRun) {
    TZovMemDataSet days(u"Days");
    days.AddField(u"Day", TZovFieldType::ftDate);
    days.AppendRecord({V::OfDateTime(45356)}); // 5 March 2024
    days.AppendRecord({V::OfDateTime(45657)}); // 31 December 2024
    // The first and third fields share a pattern and the second has another, so a kept pattern has
    // to change and change back within one record.
    const std::string body = R"(\\scan(A)\\\\FDTM(A:Day, 'dd.mm.yyyy')\\/)"
                             R"(\\FDTM(A:Day, 'yyyy')\\/\\FDTM(A:Day, 'dd.mm.yyyy')\\;\\endscan\\)";
    EXPECT_EQ(Run(body, {&days}), "\\lang0 05.03.2024/\\lang0 2024/\\lang0 05.03.2024;"
                                  "\\lang0 31.12.2024/\\lang0 2024/\\lang0 31.12.2024;");
    // The same template with other patterns: their texts are stored in the same places.
    std::string other = body;
    // The order of these replacements matters. While the first field still holds dd.mm.yyyy, a
    // search for yyyy would stop inside it; once that is replaced, the search finds the second
    // field's pattern, and the last call reaches the third.
    other.replace(other.find("dd.mm.yyyy"), 10, "mm");
    other.replace(other.find("yyyy"), 4, "dd");
    other.replace(other.find("dd.mm.yyyy"), 10, "mm");
    days.First();
    EXPECT_EQ(Run(other, {&days}),
              "\\lang0 03/\\lang0 05/\\lang0 03;\\lang0 12/\\lang0 31/\\lang0 12;");
    // One field a run: the next run's first pattern takes the place of the last one.
    for (const char* pattern : {"dd.mm.yyyy", "mm", "yy"}) {
        days.First();
        const std::string one =
            std::string(R"(\\scan(A)\\\\FDTM(A:Day, ')") + pattern + R"(')\\;\\endscan\\)";
        const std::string expected = std::string(pattern) == "mm"   ? "03;12;"
                                     : std::string(pattern) == "yy" ? "24;24;"
                                                                    : "05.03.2024;31.12.2024;";
        std::string got = Run(one, {&days});
        // Removes each "\lang0 ", 7 characters long, so the expected texts can be written as bare
        // dates.
        for (std::size_t at; (at = got.find("\\lang0 ")) != std::string::npos;)
            got.erase(at, 7);
        EXPECT_EQ(got, expected) << pattern;
    }
}

TEST_F(ReportTemplates, IifComputesOnlyTheBranchTaken) {
    TZovUDFList list;
    // The printed value alone would not show whether the unused branch had been computed and
    // thrown away; the counter does.
    int calls = 0;
    list.AddFunction("COUNTME", 0, 0, udfrTZovReportVariable,
                     [&](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                         ++calls;
                         std::get<TZovReportVariable*>(r)->SetAsString(u"called");
                     });
    rtf.SetUDFList(&list);
    EXPECT_EQ(Run(R"(\\IIF(1=1, "yes", COUNTME())\\)"), R"(\lang0 yes)");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Run(R"(\\IIF(1=2, "yes", COUNTME())\\)"), R"(\lang0 called)");
    EXPECT_EQ(calls, 1);
}

TEST_F(ReportTemplates, UserFunctionsGetTheirArgumentsAndResultKinds) {
    TZovUDFList list;
    // The arguments arrive in different forms: the constant "x" as a report variable, A:Item as
    // the dataset field itself. A handler must ask std::get for the form it was given, since
    // another one throws.
    list.AddFunction(
        "JOIN", 2, 2, udfrTZovReportVariable,
        [](TZovBaseReport* sender, const TZovUDFArgs& args, int32_t n, TZovUDFResult r) {
            EXPECT_NE(sender, nullptr);
            EXPECT_EQ(n, 2);
            String a = std::get<TZovReportVariable*>(args[0])->AsString();
            String b = std::get<TZovField*>(args[1])->AsString();
            std::get<TZovReportVariable*>(r)->SetAsString(a + u"+" + b);
        });
    // A stream result goes into the report as raw RTF, without "\lang0 " and without escaping, so
    // the handler has to write balanced groups itself. A variable result is written like any other
    // value.
    list.AddFunction("RAW", 0, 0, udfrTMemoryStream,
                     [](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                         std::get<MemoryStream*>(r)->WriteBytes("{\\b raw}");
                     });
    // A function registered without a handler is still known by name, so its field is replaced by
    // an empty value instead of staying as text.
    list.AddFunction("NOHANDLER", 0, 0, udfrTZovReportVariable, nullptr);
    rtf.SetUDFList(&list);
    orders.First();
    EXPECT_EQ(Run(R"(\\JOIN("x", A:Item)\\|\\RAW()\\|\\NOHANDLER()\\|)", {&orders}),
              R"(\lang0 x+Tea|{\b raw}|\lang0 |)");
}

TEST_F(ReportTemplates, CompileErrorsNameTheField) {
    struct TCase {
        const char* name;
        std::string body;
        std::string cls;
        std::string message;
    };
    // Messages quote the expression without the blanks of the template, so "scan(A), while(x<10)"
    // appears as "scan(A),while(x<10)". The ELSEVALUE case shows that a name beginning with else
    // is taken as that command and not looked up as a variable.
    const TCase cases[] = {
        {"OpenScan", R"(\\scan(A)\\x)", "EIllegalScanUse",
         "Nesting error - endscan expected, but end of document found"},
        {"OpenIf", R"(\\if(1=1)\\x)", "EIllegalIFUse", "Endif expected, but end of document found"},
        {"EmptyScan", R"(\\scan()\\x\\endscan\\)", "EIllegalScanUse",
         "Either \"scan\" with DataSet or \"while\" function must be present in command scan()"},
        {"UnknownAlias", R"(\\scan(Z)\\x\\endscan\\)", "EIllegalScanUse",
         "Scan Alias not found: Z"},
        {"ElseInScan", R"(\\scan(A)\\\\else\\\\endscan\\)", "EIllegalIFUse",
         "Error: \"else\" is not expected: else"},
        {"ElseValueIsElse", R"(\\ELSEVALUE\\)", "EIllegalIFUse",
         "Error: \"else\" must be after \"if\": ELSEVALUE"},
        {"SecondEntry", R"(\\scan(A)\\\\scanentry\\\\scanentry\\\\endscan\\)", "EIllegalScanUse",
         "Error: Scanentry already exists for scan block: scanentry"},
        {"EndifAlone", R"(\\endif\\)", "EIllegalIFUse",
         "Error: \"endif\" must be after \"if\": endif"},
        {"EndscanInIf", R"(\\if(1=1)\\\\endscan\\\\endif\\)", "EIllegalScanUse",
         "Error: Endscan is not expected: endscan"},
        {"TwoWhiles", R"(\\scan(A), while(x<10), while(y)\\\\endscan\\)", "EIllegalScanUse",
         "More than one \"while\" function is not allowed in command scan(A),while(x<10),while(y)"},
        {"NoResetWord", R"(\\scan(A), SUM(A:Qty, T, RESET)\\\\endscan\\)", "EIllegalFunctionUse",
         "Illegal function use: RESET - symbol \")\" or keyword \"NORESET\" expected as third "
         "argument in expression SUM(A:Qty,T,RESET)"},
        {"FormattedSumArgument", R"(\\scan(A), SUM(FFIX(A:Qty), T)\\\\endscan\\)",
         "EIllegalFunctionUse",
         "Illegal function use: FFIX(A:Qty) - format function not allowed in scan command in "
         "expression SUM(FFIX(A:Qty),T)"},
        {"FormatInArgument", R"(\\TRIM(FFIX(X))\\)", "EIllegalFunctionUse",
         "Illegal function use: expression X has format function FFIX, which is not allowed "
         "within another expression"},
        {"UnknownInnerFunction", R"(\\TRIM(NOSUCH(1))\\)", "EIllegalFunctionUse",
         "Function not found: NOSUCH(1)"},
        {"TooManyArguments", R"(\\TRIM(1, 2)\\)", "EIllegalFunctionUse",
         "Illegal function use: TRIM(1,2) - number of arguments is more than maximum allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRunRaises(c.body, {&orders}, [&](const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.cls);
            EXPECT_EQ(e.what(), c.message);
        });
    }
}

// Used to say nothing of where the faulty field stands.
TEST_F(ReportTemplates, CompileErrorsNameTheFieldAndItsPlace) {
    struct TCase {
        const char* name;
        std::string body;
        int32_t line, column;
        std::u16string field;
    };
    // Lines and columns count from 1 and point at the opening marker. In the second case "\par c "
    // takes 7 characters of the third line, so the field is at column 8. A carriage return with a
    // line feed is one line break, and a lone carriage return is one too. Unlike the messages, the
    // field text keeps its blanks.
    const TCase cases[] = {
        {"FirstLine", R"(\\TRIM(1, 2)\\)", 1, 13, u"TRIM(1, 2)"},
        {"AfterLineFeeds", "a\n\\par b\n\\par c \\\\scan(Z)\\\\x\\\\endscan\\\\", 3, 8, u"scan(Z)"},
        {"AfterCarriageReturns", "a\r\n\\par\r\\par \\\\endif\\\\", 3, 6, u"endif"},
        {"NestedExpression", "\n  \\\\TRIM(NOSUCH(1))\\\\", 2, 3, u"TRIM(NOSUCH(1))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRunRaises(c.body, {&orders}, [&](const Exception& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_EQ(e.FieldText(), c.field);
        });
    }
    // An error at the end of the document has no field.
    ExpectRunRaises(R"(\\scan(A)\\x)", {&orders}, [&](const Exception& e) {
        EXPECT_EQ(e.Line(), 0);
        EXPECT_EQ(e.Position(), -1);
    });
}

// Used to leave run-time errors without the place of the field that raised them.
TEST_F(ReportTemplates, RunErrorsNameTheFieldAndItsPlace) {
    TZovUDFList list;
    list.AddFunction("FAIL", 0, 0, udfrTZovReportVariable,
                     [](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult) {
                         throw EIOError("the host gave up");
                     });
    rtf.SetUDFList(&list);
    // The fragment has \f without a number, which FRTF finds out when it reads the text during the
    // run.
    rtf.CreateVar(u"Frag", String(u"{\\rtf1 \\f x}"));
    TZovMemDataSet pictures(u"Pictures");
    pictures.AddField(u"Logo", TZovFieldType::ftGraphic);
    pictures.AppendRecord({V::OfBytes("twenty-one or more bytes of text")});
    // A name that would stay as text in a field of its own raises an error inside a call, as with
    // A:Nmae and Nobody. The scan case passes its first record, 12 / (2 - 1), and fails on the
    // second, where the quantity is 1 and the divisor 0. Its field follows 12 header bytes and the
    // 11 of the scan field, hence column 24.
    struct TCase {
        const char* name;
        std::string body;
        std::string cls, message;
        int32_t line, column;
        std::u16string field;
    };
    // Each body stands after "{\rtf1\ansi " (12 bytes) on the template's first line.
    const TCase cases[] = {
        {"TypeMismatch", R"(ab \\"a"+1\\)", "Exception",
         "Operator/operand type mismatch. Operation \"+\", expression \"a\"+1", 1, 16, u"\"a\"+1"},
        {"UnknownDatasetField", R"(\\TRIM(A:Nmae)\\)", "EIllegalFunctionUse",
         "Illegal function use: TRIM(A:Nmae) - dataset field Nmae not found", 1, 13,
         u"TRIM(A:Nmae)"},
        {"UnknownVariableInACall", "x\n\\par \\\\TRIM(Nobody)\\\\", "EIllegalFunctionUse",
         "Illegal expression: TRIM(Nobody) - report variable Nobody not found", 2, 6,
         u"TRIM(Nobody)"},
        {"NestedExpression", R"(\\UPPER(TRIM("a"+1))\\)", "Exception",
         "Operator/operand type mismatch. Operation \"+\", expression UPPER(TRIM(\"a\"+1))", 1, 13,
         u"UPPER(TRIM(\"a\"+1))"},
        {"UserFunctionRaises", R"(\\A:Qty\\ \\TRIM(FAIL())\\)", "EIOError", "the host gave up", 1,
         23, u"TRIM(FAIL())"},
        {"IfCondition", R"(\\if("a"+1)\\x\\endif\\)", "Exception",
         "Operator/operand type mismatch. Operation \"+\", expression if(\"a\"+1)", 1, 13,
         u"if(\"a\"+1)"},
        {"SecondRecordOfAScan", R"(\\scan(A)\\\\12 / (A:Qty - 1)\\\\endscan\\)", "Exception",
         "Division by zero. Operation \"/\", expression 12/(A:Qty-1)", 1, 24, u"12 / (A:Qty - 1)"},
        {"Fragment", R"(\\FRTF(Frag)\\)", "EConvertError", "'' is not a valid integer value", 1, 13,
         u"FRTF(Frag)"},
        {"Picture", R"(\\FIMG(B:Logo)\\)", "EInvalidGraphic",
         "Field Logo holds no readable picture: Unknown picture format", 1, 13, u"FIMG(B:Logo)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRunRaises(c.body, {&orders, &pictures}, [&](const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.cls);
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_EQ(e.FieldText(), c.field);
            EXPECT_EQ(rtf.LastErrMsgUtf8(), c.message); // the message itself stays as raised
        });
    }
}

// check used to say ok for fields that the run writes into the report as text.
TEST_F(ReportTemplates, FieldsWrittenAsTextAreWarnedOf) {
    rtf.CreateVar(u"Name", String(u"Ann"));
    // One field that warns at the start of each line from the second, then fields that do not.
    const std::string body =
        "\n\\par \\\\Compnay\\\\"
        "\n\\par \\\\A:Nmae\\\\"
        "\n\\par \\\\FOO(1)\\\\"
        "\n\\par \\\\C:Name\\\\"
        "\n\\par \\\\TRIM(Name\\\\"
        "\n\\par \\\\Later\\\\ \\\\Later := 1\\\\ \\\\Later\\\\"
        "\n\\par \\\\#x\\\\"
        "\n\\par \\\\Name\\\\ \\\\A:Qty\\\\ \\\\A.Item\\\\ \\\\A:(0)\\\\ \\\\\\\\"
        " \\\\VAR(V)\\\\ \\\\V\\\\ \\\\SET(W, 2)\\\\ \\\\W\\\\ \\\\Tot\\\\"
        "\n\\par \\\\scan(A), SUM(A:Qty, Tot)\\\\\\\\Tot\\\\\\\\endscan\\\\";
    // Keeps the message of each warning as it is raised, to be compared later with the list the
    // engine holds.
    std::vector<std::u16string> seen;
    rtf.OnWarning = [&](const TZovFieldWarning& w) { seen.push_back(w.Message); };
    const std::string tmpl = "{\\rtf1\\ansi " + body + "}";
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
    // Compiling is enough to get the warnings, so no report is written here. Run would execute the
    // template too, which is why the wrapper is built by hand.
    rtf.CompileOnly({&orders});
    // The defaulted comparison lets whole lists be compared at once, so a missing, extra or
    // misplaced warning fails the check as well as a wrong text.
    struct TWarning {
        int32_t line, column;
        std::u16string field, message;
        bool operator==(const TWarning&) const = default;
    };
    std::vector<TWarning> got;
    for (const TZovFieldWarning& w : rtf.Warnings())
        got.push_back({w.Line, w.Column, w.FieldText, w.Message});
    const std::vector<TWarning> expected = {
        {2, 6, u"Compnay", u"unknown variable Compnay"},
        {3, 6, u"A:Nmae", u"unknown dataset field A:Nmae"},
        {4, 6, u"FOO(1)", u"unknown function FOO in FOO(1)"},
        {5, 6, u"C:Name", u"unknown dataset C in C:Name"},
        {6, 6, u"TRIM(Name", u"unclosed parenthesis in TRIM(Name"},
        // Declared further on: the run reaches this field before the variable exists.
        {7, 6, u"Later", u"unknown variable Later"},
        {8, 6, u"#x", u"not an expression: #x"},
        // The total is declared by the scan below.
        {9, 88, u"Tot", u"unknown variable Tot"},
    };
    EXPECT_EQ(got, expected);
    std::vector<std::u16string> messages;
    for (const TWarning& w : expected)
        messages.push_back(w.message);
    // The handler must have been called once for each listed warning, in the same order.
    EXPECT_EQ(seen, messages);

    // The fields stay text; a run reports the same warnings.
    seen.clear();
    EXPECT_EQ(Run(R"(\\Compnay\\ \\FOO(1)\\ \\C:Name\\)", {&orders}),
              R"(\\Compnay\\ \\FOO(1)\\ \\C:Name\\)");
    EXPECT_EQ(seen.size(), 3U);

    // A compile that fails reports its error and no warnings.
    EXPECT_THROW(Run(R"(\\Compnay\\ \\scan(A)\\)", {&orders}), EIllegalScanUse);
    // The list belongs to the latest compile: the failed one has dropped the three warnings of the
    // run before and does not show the one for its own unknown variable.
    EXPECT_TRUE(rtf.Warnings().empty());

    // As errors they stop the run before anything is written; the warnings stay listed.
    rtf.SetWarningsAsErrors(true);
    test::ExpectRaises<ETemplateWarning>([&] { Run(R"(\\Compnay\\ \\FOO(1)\\)", {&orders}); },
                                         "2 fields would be written as text");
    EXPECT_EQ(rtf.Warnings().size(), 2U);
    // The setting is still on, but a template without warnings runs as usual, and the stopped run
    // has left the engine usable.
    EXPECT_EQ(Run(R"(\\Name\\)"), R"(\lang0 Ann)");
}

TEST_F(ReportTemplates, RunErrorsEndTheRunWithTheirMessage) {
    test::ExpectRaises<Exception>(
        [&] { Run(R"(\\"a"+1\\)"); },
        "Operator/operand type mismatch. Operation \"+\", expression \"a\"+1");
    // A caller that has already handled the exception can still ask the engine whether the run
    // succeeded.
    EXPECT_FALSE(rtf.ExecuteSuccessful());
}

TEST_F(ReportTemplates, NestedScansOverTwoDatasets) {
    TZovMemDataSet sizes(u"Sizes");
    sizes.AddField(u"S", TZovFieldType::ftString);
    sizes.AppendRecord({V::OfText(u"S")});
    sizes.AppendRecord({V::OfText(u"L")});
    // The inner scan starts from its first record again for each outer record, so both sizes are
    // printed three times, and the outer scan keeps its own place meanwhile.
    EXPECT_EQ(
        Run(R"(\\scan(A)\\\\A:Qty\\(\\scan(B)\\\\B:S\\\\endscan\\)\\endscan\\)", {&orders, &sizes}),
        R"(\lang0 2(\lang0 S\lang0 L)\lang0 1(\lang0 S\lang0 L)\lang0 4(\lang0 S\lang0 L))");
}

TEST_F(ReportTemplates, DatasetFunctionsNameTheirDataset) {
    // EOF stays false while the last record is being written, so no dot follows the 4. A template
    // cannot use it inside the body to single out the last row.
    EXPECT_EQ(Run(R"(\\scan(A)\\\\A:Qty\\\\if(EOF(A))\\.\\endif\\\\endscan\\)", {&orders}),
              R"(\lang0 2\lang0 1\lang0 4)");
}

TEST_F(ReportTemplates, AFieldLookupIsCachedInTheCommandStream) {
    // A field resolved on the first record is found again on the next ones.
    EXPECT_EQ(Run(R"(\\scan(A)\\\\A:(0)\\\\A:Item\\;\\endscan\\)", {&orders}),
              R"(\lang0 Tea\lang0 Tea;\lang0 Cake\lang0 Cake;\lang0 Jam\lang0 Jam;)");
}

TEST_F(ReportTemplates, EachEvaluationStartsFromAnEmptyState) {
    // The evaluation state is kept for the next expression: each record takes its own IIF
    // branch, and an evaluation that raised leaves nothing for the next run.
    EXPECT_EQ(Run(R"(\\scan(A)\\\\IIF(A:Qty>1, "many", "one")\\;\\endscan\\)", {&orders}),
              R"(\lang0 many;\lang0 one;\lang0 many;)");
    // The failing expression runs on the fixture's engine on purpose: the next check uses the same
    // one and must get "no", with nothing of the broken evaluation left over.
    EXPECT_THROW(Run(R"(\\"a"+1\\)"), Exception);
    EXPECT_EQ(Run(R"(\\IIF(1=2, "yes", "no")\\)"), R"(\lang0 no)");
}

} // namespace
} // namespace zov
