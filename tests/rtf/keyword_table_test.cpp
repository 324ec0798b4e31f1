/*
 * Checks FindKwAction against kwtable from three sides. Each row must be reachable by its own key,
 * a sample of keys must lead to the right action and procedure number, and near misses must give
 * -1. The lookup returns a row index, so the tests read the row back through kwtable.
 */
#include "rtf/keyword_table.h"

#include <gtest/gtest.h>

#include <string>

namespace zov {
namespace {

TEST(KeywordTable, BisectionFindsEveryRow) {
    for (const TZOVkwAction& row : kwtable) {
        SCOPED_TRACE(row.n);
        int32_t i = FindKwAction(row.n);
        // Stops the test before the cast below would turn -1 into a huge index.
        ASSERT_GE(i, 0);
        EXPECT_EQ(kwtable[static_cast<size_t>(i)].n, row.n);
    }
}

struct TLookupCase {
    std::string_view key;
    TZOVkwActionMethod a;
    uint16_t proc;
};

// Only the changing, running and block-reading actions carry a procedure number; the others have
// 0. The rows here use each number from 1 to 23 exactly once, so two swapped procedures show up.
constexpr TLookupCase lookupCases[] = {
    {"\\absh", amSave, 0},
    {"\\zwnj", amSave, 0},
    {"\\b", amSave, 0},
    {"\\charscalex", amSave, 0},
    {"\\mdefjc", amSave, 0},
    {"\\u", amSave, 0},
    {"\\rtf", amSkip, 0},
    {"\\ansicpg", amSkip, 0},
    {"\\info", amSkipBlock, 0},
    {"\\generator", amSkipBlock, 0},
    {"\\xmlopen", amSkipBlock, 0},
    {"\\cell", amSkipInTable, 0},
    {"\\trowd", amSkipInTable, 0},
    {"\\page", amSkipInTable, 0},
    {"\\pict", amSaveBlock, 0},
    {"\\shppict", amSaveBlock, 0},
    {"\\f", amSaveChange, 6},
    {"\\cb", amSaveChange, 7},
    {"\\ulc", amSaveChange, 8},
    {"\\s", amSaveChange, 9},
    {"\\cs", amSaveChange, 10},
    {"\\ds", amSaveChange, 11},
    {"\\plain", amSaveChange, 12},
    {"\\highlight", amSaveChange, 13},
    {"\\row", amSaveChange, 14},
    {"\\pnf", amSaveChange, 15},
    {"\\pard", amSaveChange, 16},
    {"\\clcfpat", amSaveChange, 17},
    {"\\ts", amSaveChange, 19},
    {"\\bin", amSaveRun, 3},
    {"\\par", amSaveRun, 18},
    {"\\deff", amSkipRun, 1},
    {"\\fonttbl", amReadBlockRun, 2},
    {"\\colortbl", amReadBlockRun, 4},
    {"\\stylesheet", amReadBlockRun, 5},
    {"\\listtable", amReadBlockRun, 20},
    {"\\listoverridetable", amReadBlockRun, 21},
    {"\\ls", amSaveChange, 22},
    {"\\listtext", amSkipRun, 23},
    {"\\footnote", amSave, 0},
    {"\\ilvl", amSave, 0},
    {"\\tc", amSkipBlock, 0},
    {"\\xe", amSkipBlock, 0},
};

TEST(KeywordTable, LooksUpEachKindOfAction) {
    for (const TLookupCase& c : lookupCases) {
        SCOPED_TRACE(c.key);
        int32_t i = FindKwAction(c.key);
        ASSERT_GE(i, 0);
        EXPECT_EQ(kwtable[static_cast<size_t>(i)].a, c.a);
        EXPECT_EQ(kwtable[static_cast<size_t>(i)].proc, c.proc);
    }
}

TEST(KeywordTable, MissesWordsThatAreNotListed) {
    // The near misses matter most: "\\footnotes" extends a listed word, "\\abs" cuts "\\absh"
    // short, "\\B" differs from "\\b" only in case, and "absh" lacks its backslash.
    for (std::string_view key : {"", "\\", "\\a", "\\footnotes", "\\zzz", "\\B", "absh", "\\abs"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(FindKwAction(key), -1);
    }
}

} // namespace
} // namespace zov
