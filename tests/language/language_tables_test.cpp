/*
 * Checks the fixed tables of the template language and the lookups over them: built-in functions,
 * operator symbols, block nesting and language names. A name lookup yields a signed number,
 * negative for a built-in row (-1 to -68) and zero or above for an index into a user function
 * list, and the argument count and result kind readers take that number. Operators take two steps,
 * from symbol to a SYS_ name and from that name to a built-in id. Lookups by text answer
 * std::nullopt when nothing matches.
 */
#include "language/language_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zov {
namespace {

// Trace messages go through a narrow stream, which has no output for UTF-16 views, so names are
// converted first.
std::string Utf8(std::u16string_view s) {
    return ToUtf8(s);
}

// Only the procedures (aggregates, SET, dataset moves, assignment) yield no value.
TEST(LanguageTables, OnlyProceduresHaveNilResult) {
    // A new built-in row has to return a report variable or be added to this set, since each row
    // of the table is checked against it.
    const std::set<std::u16string_view> procedures = {
        u"SUM", u"CTN", u"CTS", u"VAR", u"SET", u"NEXT", u"PRIOR", u"FIRST", u"LAST", u"SYS_LET"};
    for (const auto& row : ZovBaseFunctionsArr) {
        SCOPED_TRACE(Utf8(row.name));
        EXPECT_EQ(row.ResultType, procedures.count(row.name) ? udfrNil : udfrTZovReportVariable);
    }
}

TEST(LanguageTables, ArgumentCountsAreReadByPosition) {
    struct Case {
        int32_t id;
        const char16_t* name;
        int32_t argmin, argmax;
    };
    // Id -22 is the nameless row that a bare bracket call reaches; it takes exactly one argument.
    // Equal bounds fix the count, as with IIF at 3, while VAR accepts 1 to 10000.
    const Case cases[] = {
        {-1, u"SUM", 2, 3},      {-4, u"VAR", 1, 10000},
        {-22, u"", 1, 1},        {-31, u"STR", 1, 3},
        {-41, u"ROUND", 1, 2},   {-42, u"NOW", 0, 0},
        {-62, u"IIF", 3, 3},     {-64, u"POS", 2, 2},
        {-65, u"SYS_LET", 2, 2}, {-68, u"SYS_IIF_FALSE", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Comparing the row's own id with the id asked for catches a row inserted or moved out of
        // place, where reading by position would hand back another function's bounds.
        EXPECT_EQ(BaseFunctionRow(c.id).id, c.id);
        EXPECT_EQ(BaseFunctionRow(c.id).name, c.name);
        EXPECT_EQ(BaseFunctionArgMin(c.id), c.argmin);
        EXPECT_EQ(BaseFunctionArgMax(c.id), c.argmax);
    }
    // The last id reads the last row.
    EXPECT_EQ(&BaseFunctionRow(-68), &ZovBaseFunctionsArr.back());
}

TEST(LanguageTables, ResultKindOfAnUnknownIdIsNil) {
    EXPECT_EQ(BaseFunctionResultType(-25), udfrTZovReportVariable);
    EXPECT_EQ(BaseFunctionResultType(-65), udfrNil);
    // -69 lies one past the last row, and 68 shows that the sign counts, since -68 is a real id.
    // Nil is also the true answer for a procedure such as -65, so nil alone does not tell an
    // unknown id from a known one.
    for (int32_t id : {-69, -1000, 0, 1, 68}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(BaseFunctionResultType(id), udfrNil);
    }
}

struct FunctionNameCase {
    const char* label;
    std::u16string_view name;
    // Empty when no built-in may match the name.
    std::optional<int32_t> id;
};

// Blanks are dropped at the ends only, so "  iif\t" finds IIF but "TR IM" finds nothing. A name of
// blanks trims to the empty string and therefore lands on the nameless row, -22. TRI and TRIMS
// guard against matching by prefix in either direction.
const FunctionNameCase functionNameCases[] = {
    {"Upper", u"TRIM", -25},
    {"Lower", u"trim", -25},
    {"Mixed", u"Trim", -25},
    {"Blanks", u"  iif\t", -62},
    {"LastRow", u"sys_iif_false", -68},
    {"FirstRow", u"Sum", -1},
    {"Empty", u"", -22},
    {"OnlyBlanks", u"   ", -22},
    {"InnerBlank", u"TR IM", std::nullopt},
    {"Prefix", u"TRI", std::nullopt},
    {"Longer", u"TRIMS", std::nullopt},
    {"Unknown", u"MYFUNC", std::nullopt},
    // Only ASCII letters are folded.
    {"NonAsciiLetter", u"\u00e9", std::nullopt},
};

class FindBaseFunctionTest : public ::testing::TestWithParam<FunctionNameCase> {};

TEST_P(FindBaseFunctionTest, GivesId) {
    EXPECT_EQ(FindBaseFunction(GetParam().name), GetParam().id);
}

// The label becomes part of the test's name, so labels must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Names, FindBaseFunctionTest, ::testing::ValuesIn(functionNameCases),
                         [](const auto& i) { return std::string(i.param.label); });

TEST(LanguageTables, EveryRowIsFoundByItsName) {
    for (const auto& row : ZovBaseFunctionsArr) {
        SCOPED_TRACE(Utf8(row.name));
        // This round trip works only while no two rows share a name under case folding; with a
        // duplicate, one of the two rows would get the other's id.
        EXPECT_EQ(FindBaseFunction(row.name), row.id);
    }
}

TEST(LanguageTables, UserFunctionHidesBuiltInOfTheSameName) {
    TZovUDFList list;
    list.AddFunction("Other", 0, 0, udfrNil, {});
    list.AddFunction("trim", 2, 4, udfrTPicture, {});
    // "Other" holds index 0, so the user's trim is 1. It wins over built-in -25 although its case
    // and surrounding blanks differ from the text looked up.
    EXPECT_EQ(FindFunctionNumber(&list, u" TRIM "), 1);
    EXPECT_EQ(FunctionArgMin(&list, 1), 2);
    EXPECT_EQ(FunctionArgMax(&list, 1), 4);
    EXPECT_EQ(FunctionResultType(&list, 1), udfrTPicture);
    // Names the list lacks still reach the built-ins.
    EXPECT_EQ(FindFunctionNumber(&list, u"upper"), -29);
    // A negative number goes to the built-in table even when a list is passed, so the caller need
    // not know which kind of function it holds.
    EXPECT_EQ(FunctionArgMax(&list, -29), 1);
    EXPECT_EQ(FunctionResultType(&list, -29), udfrTZovReportVariable);
    EXPECT_EQ(FunctionResultType(&list, -69), udfrNil);
    // Without the list, or with an empty one, TRIM is the built-in again.
    EXPECT_EQ(FindFunctionNumber(nullptr, u"trim"), -25);
    TZovUDFList empty;
    EXPECT_EQ(FindFunctionNumber(&empty, u"trim"), -25);
    EXPECT_EQ(FindFunctionNumber(&list, u"nosuch"), std::nullopt);
    // The nameless bracket call is never taken by an unnamed entry.
    list.Functions().Add();
    // The entry just added has an empty name, yet the lookup passes it by and gives the built-in
    // row.
    EXPECT_EQ(FindFunctionNumber(&list, u""), -22);
}

TEST(LanguageTables, OperatorSymbolsGiveSystemNames) {
    struct Case {
        std::u16string_view symbol;
        std::optional<int32_t> index;
        std::optional<std::u16string_view> sys;
    };
    // Different symbols may lead to one name: "=>" and ">=" both give SYS_GTEQ, "<>" and "!=" both
    // give SYS_NOTEQ. "u-" and "u+" stand for the unary signs, apart from the binary "-" and "+".
    // Unlike function names, symbols are not trimmed, so "&& " is unknown.
    const Case cases[] = {
        {u"&&", 0, u"SYS_AND"},
        {u"||", 1, u"SYS_OR"},
        {u"<=", 2, u"SYS_LTEQ"},
        {u"=>", 3, u"SYS_GTEQ"},
        {u">=", 4, u"SYS_GTEQ"},
        {u"<>", 5, u"SYS_NOTEQ"},
        {u"!=", 6, u"SYS_NOTEQ"},
        {u"u-", 7, u"SYS_UMINUS"},
        {u"u+", 8, u"SYS_UPLUS"},
        {u"!", 9, u"SYS_NOT"},
        {u"*", 10, u"SYS_MULT"},
        {u"/", 11, u"SYS_DIV"},
        {u"%", 12, u"SYS_PERCENT"},
        {u"+", 13, u"SYS_ADD"},
        {u"-", 14, u"SYS_SUB"},
        {u">", 15, u"SYS_GT"},
        {u"<", 16, u"SYS_LT"},
        {u"=", 17, u"SYS_EQ"},
        {u":=", 18, u"SYS_LET"},
        // Letter case does not matter.
        {u"U-", 7, u"SYS_UMINUS"},
        {u"U+", 8, u"SYS_UPLUS"},
        // There is no "=<", and nothing else is an operator.
        {u"=<", std::nullopt, std::nullopt},
        {u"", std::nullopt, std::nullopt},
        {u"&", std::nullopt, std::nullopt},
        {u"(", std::nullopt, std::nullopt},
        {u"u", std::nullopt, std::nullopt},
        {u"&& ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.symbol));
        EXPECT_EQ(FindMathId(c.symbol), c.index);
        EXPECT_EQ(SysNameOfSymbol(c.symbol), c.sys);
    }
}

TEST(LanguageTables, EveryOperatorLeadsToABuiltInRow) {
    for (const auto& op : ZovMathIDs) {
        SCOPED_TRACE(Utf8(op.text));
        const auto sys = SysNameOfSymbol(op.text);
        // The assertions stop the test here because the optionals are dereferenced right after; an
        // operator whose name has no built-in row is reported instead of read.
        ASSERT_TRUE(sys.has_value());
        const auto id = FindBaseFunction(*sys);
        ASSERT_TRUE(id.has_value());
        // Minimum and maximum must both equal the operand count, so a built-in behind an operator
        // cannot have optional arguments.
        const int32_t operands = (op.text == u"u-" || op.text == u"u+" || op.text == u"!") ? 1 : 2;
        EXPECT_EQ(BaseFunctionArgMin(*id), operands);
        EXPECT_EQ(BaseFunctionArgMax(*id), operands);
    }
}

TEST(LanguageTables, BlockNesting) {
    struct Case {
        int32_t open, keyword;
        bool allowed;
    };
    // Each row asks whether a keyword may come while the first one is in force. The chain scan,
    // entry, footer, end of scan passes at each step, but once the footer is reached neither an
    // entry nor a second footer is accepted. Likewise an else ends the branches: after it only the
    // closing keyword of the if passes, not another else or elsif.
    const Case cases[] = {
        // A scan takes its parts in order and closes; if-branches do not belong to it.
        {zovlngScan, zovlngScanEntry, true},
        {zovlngScan, zovlngScanFooter, true},
        {zovlngScan, zovlngEndScan, true},
        {zovlngScan, zovlngElse, false},
        {zovlngScan, zovlngEndIf, false},
        {zovlngScan, zovlngElsIf, false},
        {zovlngScanEntry, zovlngScanEntry, false},
        {zovlngScanEntry, zovlngScanFooter, true},
        {zovlngScanFooter, zovlngScanEntry, false},
        {zovlngScanFooter, zovlngScanFooter, false},
        {zovlngScanFooter, zovlngEndScan, true},
        // An if takes its branches and closes; scan parts do not belong to it.
        {zovlngIf, zovlngElse, true},
        {zovlngIf, zovlngElsIf, true},
        {zovlngIf, zovlngEndIf, true},
        {zovlngIf, zovlngEndScan, false},
        {zovlngIf, zovlngScanEntry, false},
        {zovlngElsIf, zovlngElsIf, true},
        {zovlngElsIf, zovlngElse, true},
        {zovlngElse, zovlngElse, false},
        {zovlngElse, zovlngElsIf, false},
        {zovlngElse, zovlngEndIf, true},
        {zovlngElse, zovlngEndScan, false},
        // Rows of closing keywords.
        {zovlngEndScan, zovlngScanEntry, false},
        {zovlngEndScan, zovlngElsIf, true},
        {zovlngEndIf, zovlngScanEntry, true},
        {zovlngEndIf, zovlngElse, true},
        {zovlngEndIf, zovlngElsIf, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + " " + std::to_string(c.keyword));
        EXPECT_EQ(BlockKeywordAllowed(c.open, c.keyword), c.allowed);
    }
    // Opening a nested scan or if is allowed under each of these eight values, whatever may follow
    // inside.
    for (int32_t open = 0; open < 8; ++open) {
        EXPECT_TRUE(BlockKeywordAllowed(open, zovlngScan));
        EXPECT_TRUE(BlockKeywordAllowed(open, zovlngIf));
    }
}

TEST(LanguageTables, LanguageCatalogue) {
    struct Case {
        std::u16string_view name;
        std::optional<int32_t> value;
    };
    // wdLanguageNone has the value 0, so a caller must test the optional itself and not the number
    // to learn whether the name was found. Case is folded, but blanks are not trimmed:
    // "wdEnglishUS " fails.
    const Case cases[] = {
        {u"wdLanguageNone", 0},
        {u"wdNoProofing", 0x400},
        {u"wdEnglishUS", 0x409},
        {u"wdRussian", 0x419},
        {u"wdSpanishModernSort", 0xC0A},
        {u"wdSesotho", 0x430},
        {u"wdSutu", 0x430},
        {u"wdAfrikaans", 1078},
        {u"wdZulu", 1077},
        {u"wdMalayalam", 1100},
        {u"wdMalayBruneiDarussalam", 2110},
        {u"WDENGLISHUK", 0x809},
        {u"wdgerman", 0x407},
        {u"wdKlingon", std::nullopt},
        {u"", std::nullopt},
        {u"wdEnglish", std::nullopt},
        {u"wdEnglishUS ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        EXPECT_EQ(FindLanguageId(c.name), c.value);
    }
    // Every row is found by bisection, and only Sesotho and Sutu share a value.
    std::set<int32_t> values;
    // Bisection relies on the rows being sorted in the order the lookup compares by; a row put in
    // the wrong place may never be found although it is in the table.
    for (const auto& row : ZovLanguageIDs) {
        SCOPED_TRACE(Utf8(row.Name));
        EXPECT_EQ(FindLanguageId(row.Name), row.Value);
        // Sutu is left out so that Sesotho alone enters 0x430; insert reports false for any value
        // already in the set, which exposes any further sharing.
        if (row.Name != u"wdSutu") {
            EXPECT_TRUE(values.insert(row.Value).second);
        }
    }
}

} // namespace
} // namespace zov
