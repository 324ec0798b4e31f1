/*
 * Runs CheckRtf on small documents and compares the whole printed fault list, so the order and
 * byte offsets of faults are tested as well as their kinds. Each case supplies only a body, which
 * is put between a common head with all the tables and a closing brace. NewFaults is tested apart,
 * with documents of its own.
 */
#include "support/rtf_check.h"

#include <gtest/gtest.h>

#include <string>

namespace zov::test {
namespace {

// The faults of a document, one "kind: detail" line each.
std::string Faults(std::string_view rtf) {
    std::string lines;
    for (const TRtfFault& f : CheckRtf(rtf))
        lines += std::string(FaultName(f.Kind)) + ": " + f.Detail + "\n";
    return lines;
}

// Defines fonts 0 and 31506, colours 0 and 1, styles 0 and 5, and list 1. The first brace is left
// open for the test to close.
const std::string kHead = "{\\rtf1{\\fonttbl{\\f0 A;}{\\fhiminor\\f31506 B;}}"
                          "{\\colortbl;\\red1\\green2\\blue3;}"
                          "{\\stylesheet{\\s0 Normal;}{\\*\\cs5\\sbasedon0 C;}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid9\\ls1}}";

// " at byte " and the offset of a place in the body after kHead.
std::string At(size_t inBody) {
    return " at byte " + std::to_string(kHead.size() + inBody);
}

struct TCheckCase {
    const char* name;
    std::string body;
    std::string faults;
};

// At reads kHead while this array is being built, so kHead must stay defined above it.
const TCheckCase checkCases[] = {
    {"WellFormed",
     "\\f31506\\af0\\cf1\\chcbpat0\\cs5\\ls1 a\\u1055\\'cf{\\uc2\\u1055 ??}\\bin2 }{"
     "\\trowd\\cellx1\\cellx2 a\\cell b\\cell\\row\\par\r\n",
     ""},
    {"UndefinedNumbers", "\\f3\\pnf3 \\cf2\\highlight1\\s2\\ls2 x",
     "undefined font: \\f3" + At(0) + "\nundefined font: \\pnf3" + At(3) +
         "\nundefined colour: \\cf2" + At(9) + "\nundefined style: \\s2" + At(24) +
         "\nundefined list: \\ls2" + At(27) + "\n"},
    {"Groups", "}}{{x",
     "unbalanced groups: \"}\" without its group" + At(1) +
         "\nunbalanced groups: 1 groups left open\n"},
    {"Bin", "\\bin9 ab", "\\bin past the end: \\bin9" + At(0) + "\n"},
    {"Fallback", "{\\u1055}{\\uc0\\u1055}{\\uc2\\u1055 ?\\par}",
     "missing \\u fallback: 1 missing" + At(7) + "\nmissing \\u fallback: 1 missing" + At(33) +
         "\n"},
    {"Cells", "\\trowd\\cellx1\\cellx2 a\\cell\\row", "cells per row: row 1: 1 cells, 2 \\cellx\n"},
    // Row properties again after the cells, and a nested row, as Word writes them.
    {"RowPropertiesAfterTheCells",
     "\\trowd\\cellx1 a\\cell{\\*\\nesttableprops\\trowd\\cellx5\\cellx6\\nestrow}"
     "\\trowd\\cellx1\\row",
     ""},
    {"ReturnAfterWord", "{\\b\rbold}\\b0\r\nx",
     "control word ended by a carriage return: \\b" + At(1) + "\n"},
};

class CheckRtfCases : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(CheckRtfCases, FindsTheFaults) {
    // The added "}" takes part in the Groups case: the body "}}{{x" closes the document, has one
    // surplus brace and opens two groups, of which this brace closes one.
    EXPECT_EQ(Faults(kHead + GetParam().body + "}"), GetParam().faults);
}
// GoogleTest needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CheckRtfCases, ::testing::ValuesIn(checkCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(NewFaults, CountsOnlyKindsTheSourceLacks) {
    const std::string report = "{\\rtf1{\\fonttbl{\\f0 A;}}\\f1\\cf3 x}";
    // The original has no font table, so its "\f9" makes undefined fonts a known kind and "\f1" is
    // left out.
    EXPECT_EQ(NewFaults(report, "{\\rtf1\\f9 y}"), "undefined colour: \\cf3 at byte 27\n");
    EXPECT_EQ(NewFaults(report, ""),
              "undefined font: \\f1 at byte 24\nundefined colour: \\cf3 at byte 27\n");
}

} // namespace
} // namespace zov::test
