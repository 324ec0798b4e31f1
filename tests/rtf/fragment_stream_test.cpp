/*
 * Checks how an RTF fragment is split into tokens and rewritten for insertion into a report.
 * Table-driven cases feed single tokens to ReadNext and whole fragments to Process through one
 * helper, which builds a new report, source and output for each call. Further tests call the
 * group, position stack and buffer functions directly. They compare the bytes produced and often
 * the source position too, because later reads continue from wherever a call leaves the source.
 * Malformed, deeply nested and pseudo-random input goes through the same paths and must still give
 * bounded output.
 */
#include "rtf/fragment_stream.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zov {
namespace {

using namespace std::string_literals;

// Stands in for the report that receives the fragment. It hands out references to its own lists,
// so it must outlive the stream that points to it. The lists start empty, which makes the
// translated font and colour numbers predictable.
class TFakeReport : public TZovFragmentOwner {
public:
    bool InTable() const override { return FInTable; }
    TZovStringList& FragmentFonts() override { return FFonts; }
    TZovStringList& FragmentColors() override { return FColors; }
    TZovStringList& FragmentStyles() override { return FStyles; }

    bool FInTable = false;
    TZovStringList FFonts, FColors, FStyles;
};

// What the fragment writes into a report, inside a report table or not.
std::string Processed(const std::string& fragment, bool inTable = false) {
    // The report and both memory streams are declared before the stream that uses them, so they
    // are destroyed after it. A new report for each call keeps fonts gathered by one case from
    // shifting the numbers in another.
    TFakeReport report;
    report.FInTable = inTable;
    MemoryStream source(fragment);
    MemoryStream out;
    TZovStream eks(&report, source);
    eks.SetOutStream(&out);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failure is recorded and the output is still returned for comparison.
    EXPECT_TRUE(eks.Process());
    return out.Bytes();
}

// One token and the pieces it must split into. The read field holds the raw bytes consumed, while
// key, param and delimiter are filled for control words only. For "\b0 x" they are "\b0 ", "\b",
// "0" and a blank. The raw bytes and the key can differ: a backslash before a line feed reports
// the key "\par".
struct TTokenCase {
    const char* name;
    std::string in;
    TZOVkwType kw;
    std::string read, key, param, delimiter;
};

// Inputs with a NUL need the s suffix, since a plain literal converted to std::string would stop
// at the NUL and turn that case into the empty one. Most inputs carry a byte after the token to
// show that reading stops in time.
const TTokenCase tokenCases[] = {
    {"Open", "{x", kwOpen, "{", "", "", ""},
    {"Close", "}x", kwClose, "}", "", "", ""},
    {"Char", "ab", kwChar, "a", "", "", ""},
    {"LineBreakIsAChar", "\nb", kwChar, "\n", "", "", ""},
    {"HighByte", "\xE9z", kwChar, "\xE9", "", "", ""},
    {"WordWithSpace", "\\b0 x", kwKeyWord, "\\b0 ", "\\b", "0", " "},
    {"WordWithoutParam", "\\pard\\plain", kwKeyWord, "\\pard", "\\pard", "", ""},
    {"NegativeParam", "\\li-360\\x", kwKeyWord, "\\li-360", "\\li", "-360", ""},
    {"MinusWithoutDigits", "\\f-x", kwKeyWord, "\\f", "\\f", "", ""},
    {"OnlySpaceDelimits", "\\b\tx", kwKeyWord, "\\b", "\\b", "", ""},
    {"UpperCaseKept", "\\PAR x", kwKeyWord, "\\PAR ", "\\PAR", "", " "},
    {"Hex", "\\'e9x", kwHexChar, "\\'e9", "", "", ""},
    {"HexTruncated", "\\'e", kwNone, "\\'e", "", "", ""},
    {"HexWithNothing", "\\'", kwNone, "\\'", "", "", ""},
    {"Destination", "\\*\\x", kwKeyDest, "\\*", "", "", ""},
    {"EscapedOpen", "\\{", kwKeyChar, "\\{", "", "", ""},
    {"EscapedClose", "\\}", kwKeyChar, "\\}", "", "", ""},
    {"EscapedBackslash", "\\\\", kwKeyChar, "\\\\", "", "", ""},
    {"Nbsp", "\\~", kwKeyChar, "\\~", "", "", ""},
    {"OptionalHyphen", "\\-", kwKeyChar, "\\-", "", "", ""},
    {"NbHyphen", "\\_", kwKeyChar, "\\_", "", "", ""},
    {"LoneBackslash", "\\", kwNone, "\\", "", "", ""},
    {"Nul", "\0x"s, kwNone, "", "", "", ""},
    {"Empty", "", kwNone, "", "", "", ""},
    // A backslash before a line break is a paragraph mark.
    {"BackslashLineFeed", "\\\nx", kwKeyWord, "\\\n", "\\par", "", " "},
    {"BackslashReturn", "\\\rx", kwKeyWord, "\\\r", "\\par", "", " "},
    // Any other control symbol is an unlisted word, dropped without ending the fragment.
    {"OtherSymbol", "\\:x", kwKeyWord, "\\:", "\\:", "", ""},
};

class ReadNextToken : public ::testing::TestWithParam<TTokenCase> {};

// Splitting needs no report, so the owner is null here.
TEST_P(ReadNextToken, SplitsTheToken) {
    const TTokenCase& c = GetParam();
    MemoryStream source(c.in);
    TZovStream eks(nullptr, source);
    EXPECT_EQ(eks.ReadNext(), c.kw);
    EXPECT_EQ(eks.LastRead(), c.read);
    EXPECT_EQ(eks.LastKey(), c.key);
    EXPECT_EQ(eks.LastParam(), c.param);
    EXPECT_EQ(eks.LastDelimeter(), c.delimiter);
    // The source starts at 0, so its position after a token must equal the number of raw bytes
    // read: "\b0 x" leaves it at 4. When no token is found, the position is left unchecked.
    if (c.kw != kwNone) {
        EXPECT_EQ(source.Position(), static_cast<int64_t>(c.read.size()));
    }
}

// The generator turns the case name into the test name, so names must be unique within a table and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tokens, ReadNextToken, ::testing::ValuesIn(tokenCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The word is 151 bytes long. The first read takes the backslash and 99 letters, and the 51
// letters left over come back as plain characters instead of being lost.
TEST(FragmentReadNext, CutsAControlWordAtTheWindow) {
    const std::string word = "\\" + std::string(150, 'x');
    MemoryStream source(word);
    TZovStream eks(nullptr, source);
    EXPECT_EQ(eks.ReadNext(), kwKeyWord);
    EXPECT_EQ(eks.LastRead().size(), 100u);
    EXPECT_EQ(source.Position(), 100);
    EXPECT_EQ(eks.ReadNext(), kwChar);
    EXPECT_EQ(eks.LastRead(), "x");
}

TEST(FragmentReadNext, ReadsFromTheSourcePosition) {
    MemoryStream source("ab\\cf2 c");
    // Reading starts where the source stands, not at its beginning: the skipped "ab" must not
    // appear as tokens.
    source.SetPosition(2);
    TZovStream eks(nullptr, source);
    EXPECT_EQ(eks.ReadNext(), kwKeyWord);
    EXPECT_EQ(eks.LastParam(), "2");
    EXPECT_EQ(eks.ReadNext(), kwChar);
    EXPECT_EQ(eks.ReadNext(), kwNone);
}

// Without an output stream Process refuses before it reads anything, so the caller can set one and
// start again from the same position.
TEST(FragmentProcess, NeedsAnOutputStream) {
    MemoryStream source("{x}");
    TZovStream eks(nullptr, source);
    EXPECT_FALSE(eks.Process());
    EXPECT_EQ(source.Position(), 0);
}

struct TProcessCase {
    const char* name;
    std::string in, out;
};

// These run outside a report table. Font 0 of the first case comes out as \f1 because numbers are
// translated to the report's lists. When a dropped word stood between a kept word and text, a
// blank must separate them: "\b\insrsid1 12" gives "\b 12", as "\b12" would read 12 as the
// parameter. Before a backslash no blank is needed. Binary data is counted, not parsed: after
// "\bin4 " the four bytes "}{\}" belong to the picture and the next brace closes it.
const TProcessCase processCases[] = {
    {"WholeDocument",
     "{\\rtf1 \\ansi \\deff0 {\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
     "{\\info{\\title T}}\\f0\\cf1 Hello\\par }",
     "{\\f1\\cf1 Hello\\par }"},
    {"TextAndEscapes", "a\\'e9\\{\\}\\\\\\~b", "a\\'e9\\{\\}\\\\\\~b"},
    {"SavedWords", "\\b\\i0 x\\ul ", "\\b\\i0 x\\ul "},
    {"CharscalexIsFound", "\\charscalex80 x", "\\charscalex80 x"},
    {"UnlistedWordDropped", "a\\foo1b", "ab"},
    {"SkippedWordsLeaveNothing", "a\\rtf1 b\\ansi\\deflang1033 c", "abc"},
    // Used to end "\\b" with a carriage return, which some readers take for text.
    {"SkippedWordBeforeText", "{\\b\\insrsid2294299 bold}", "{\\b bold}"},
    {"SkippedWordBeforeDigitsAndMinus", "\\b\\insrsid1 12\\i\\insrsid1 -3", "\\b 12\\i -3"},
    // Some readers take any character after a control word for its delimiter.
    {"SkippedWordBeforeEscapesAndPunctuation",
     "\\b\\insrsid1 \\'e9\\i\\insrsid1 .\\ul\\insrsid1 \\{", "\\b\\'e9\\i .\\ul\\{"},
    {"DestinationGroupDropped", "{\\rtf1{\\*\\generator Foo 1.0;}b}", "{b}"},
    {"HeaderGroupDropped", "a{\\header{\\b x}\\par}b", "ab"},
    {"EmptiedGroupKeepsBraces", "a{\\ansi}b", "a{}b"},
    {"NestedPendingBraces", "{{{x}}}", "{{{x}}}"},
    {"DestinationMarkWaitsForText", "{\\*\\bkmkstart a}", "{\\*\\bkmkstart a}"},
    {"PictureCopied", "a{\\pict\\pngblip\\picw10 89504E}b", "a{\\pict\\pngblip\\picw10 89504E}b"},
    {"PictureWithBinaryBraces", "a{\\pict\\bin4 }{\\}}b", "a{\\pict\\bin4 }{\\}}b"},
    {"ObjectWithEscapedBrace", "{\\object\\objdata a\\}b}c", "{\\object\\objdata a\\}b}c"},
    {"SkipBlockAfterText", "{\\b x\\footer y}z", "{\\b x}z"},
    {"UnknownSymbolDropped", "a\\|b\\:c", "abc"},
    // Used to write the text of a destination unknown to the table.
    {"UnknownDestinationDropped", "a{\\*\\userprops{\\propname x}}b{\\*\\bkmkend c}",
     "ab{\\*\\bkmkend c}"},
    {"BackslashLineBreakIsAParagraph", "a\\\nb", "a\\par b"},
    {"StrayCloseDropped", "a}b", "ab"},
    // Used to write "\\by" after the group between them was dropped.
    {"DroppedGroupDoesNotJoinWords", "\\b{\\info x}y", "\\b y"},
    {"DroppedGroupKeepsTheBlank", "\\b{\\info x} y", "\\b  y"},
    {"DroppedGroupBeforeAWord", "\\b{\\info x}\\i y", "\\b\\i y"},
    {"TableWordsOutsideATable", "\\trowd\\cellx100\\intbl x\\cell\\row",
     "\\trowd\\cellx100\\intbl x\\cell\\row"},
    {"BinOutsidePictureSkipsItsData", "a\\bin3 \0{}b"s, "ab"},
};

class ProcessFragment : public ::testing::TestWithParam<TProcessCase> {};

TEST_P(ProcessFragment, WritesTheBody) {
    EXPECT_EQ(Processed(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Fragments, ProcessFragment, ::testing::ValuesIn(processCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FragmentProcess, DropsEveryGroupOfTheSkipList) {
    // Takes the words from the keyword table itself, so a newly added skip row is tested without
    // changes here. The nested group and the \par after it show that dropping lasts until the
    // outer brace closes, and the second form repeats the check behind a \* mark.
    for (const TZOVkwAction& row : kwtable) {
        if (row.a != amSkipBlock) continue;
        SCOPED_TRACE(row.n);
        EXPECT_EQ(Processed("x{" + std::string(row.n) + " data{\\b inner}\\par}y"), "xy");
        EXPECT_EQ(Processed("x{\\*" + std::string(row.n) + " data}y"), "xy");
    }
}

// The report owns the table, so row and cell words from the fragment must not reach it. The end of
// a row becomes \line, \pard gains \intbl so that the paragraph stays in the cell, and \plain is
// followed by \f0.
TEST(FragmentProcess, DropsTableWordsInsideAReportTable) {
    EXPECT_EQ(Processed("\\trowd\\cellx100\\intbl x\\cell\\clcbpat2 y\\row", true), "xy\\line");
    EXPECT_EQ(Processed("\\pard\\plain z", true), "\\pard\\intbl\\plain\\f0 z");
    // The dropped "\\intbl " took its blank along; "a" must not join the written "\\intbl".
    EXPECT_EQ(Processed("\\pard\\intbl a\\cell\\row", true), "\\pard\\intbl a\\line");
}

struct TMalformedCase {
    const char* name;
    std::string in, out;
};

// Damaged input is not an error: the helper still expects Process to return true. A truncated
// token or a NUL ends the fragment and keeps what came before. A block word outside a group of its
// own loses only the word, so "a\info b" gives "ab". In "{\info a\\}y" the two backslashes form
// one escaped character, so the brace after them does close the group.
const TMalformedCase malformedCases[] = {
    // Groups left open are closed so the report's braces stay balanced.
    {"UnclosedGroups", "{\\rtf1 {\\b bold", "{{\\b bold}}"},
    {"UnclosedPendingGroup", "a{", "a"},
    // A group to copy that is never closed holds everything after its brace.
    {"UnclosedPicture", "{\\rtf1 a{\\pict 0102 b\\par c", "{a}"},
    {"UnclosedPictureNoOuterGroup", "x{\\pict 0102", "x"},
    {"UnclosedFontTable", "{\\rtf1{\\fonttbl{\\f0 Arial;}x", "{}"},
    {"UnclosedColorTable", "x{\\colortbl;\\red1", "x"},
    {"UnclosedSkipGroup", "a{\\info b", "a"},
    {"BinPastTheEnd", "a\\bin100 xy", "a"},
    {"BinPastTheEndInPicture", "a{\\pict\\bin100 xx}", "a"},
    {"BinHugeCount", "a{\\pict\\bin99999999999999999999 x}b", "a"},
    {"TruncatedHex", "a\\'4", "a"},
    {"HexAtEnd", "a\\'", "a"},
    {"LoneBackslashAtEnd", "a\\", "a"},
    {"NulEndsTheFragment", "a\0b"s, "a"},
    {"SkipBlockWithoutGroup", "a\\info b", "ab"},
    {"SaveBlockWithoutGroup", "a\\pict b", "ab"},
    {"ReadBlockWithoutGroup", "a\\fonttbl b", "ab"},
    {"EscapedBraceDoesNotCloseSkippedGroup", "{\\info \\} x}y", "y"},
    {"EscapedBackslashBeforeBrace", "{\\info a\\\\}y", "y"},
};

class MalformedFragment : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedFragment, EndsQuietly) {
    EXPECT_EQ(Processed(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Fragments, MalformedFragment, ::testing::ValuesIn(malformedCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Recursing once per brace could exhaust the call stack at this depth. The four checks cover
// braces written as they come, braces closed at the end of input, a skipped group and a copied
// one.
TEST(FragmentProcess, SurvivesDeepNesting) {
    const size_t depth = 200000;
    const std::string balanced = std::string(depth, '{') + "x" + std::string(depth, '}');
    EXPECT_EQ(Processed(balanced), balanced);
    EXPECT_EQ(Processed(std::string(depth, '{') + "x"), balanced);
    EXPECT_EQ(Processed("a{\\info" + balanced + "}b"), "ab");
    EXPECT_EQ(Processed("a{\\pict" + balanced + "}b"), "a{\\pict" + balanced + "}b");
}

TEST(FragmentProcess, NeverCrashesOnScrambledFragments) {
    // Fixed seed: the same scrambled inputs every run.
    const std::string alphabet = "{}\\\\\\*'fbinpartlcolrsheet0123456789- x\r\n\x00\xFF"s;
    // Unsigned arithmetic wraps, which this generator relies on. The low bits of such a sequence
    // repeat quickly, so characters are picked from the value shifted right by 8.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 3000; ++n) {
        std::string fragment;
        const size_t length = next() % 120;
        for (size_t i = 0; i < length; ++i)
            fragment += alphabet[(next() >> 8) % alphabet.size()];
        SCOPED_TRACE(fragment);
        TFakeReport report;
        MemoryStream source(fragment);
        MemoryStream out;
        TZovStream eks(&report, source);
        eks.SetOutStream(&out);
        try {
            eks.Process();
        } catch (const EConvertError&) {
            // A translated keyword without its number aborts the insertion.
        }
        // Also checked after an exception, on whatever was written by then. Output may exceed
        // input, for example through closing braces added for open groups, but a 10-byte fragment
        // may give at most 36 bytes.
        EXPECT_LE(out.Size(), static_cast<int64_t>(2 * fragment.size() + 16));
    }
}

// The group is the first 9 bytes of the text. The inner pair is balanced and the escaped brace
// does not count, so all three calls must stop just before "rest".
TEST(FragmentGroups, SkipSaveAndReadStopAfterTheGroup) {
    const std::string text = "{a{b}\\}c}rest";
    {
        MemoryStream source(text);
        TZovStream eks(nullptr, source);
        EXPECT_TRUE(eks.SkipGroup());
        EXPECT_EQ(source.Position(), 9);
    }
    {
        MemoryStream source(text);
        MemoryStream out;
        TZovStream eks(nullptr, source);
        eks.SetOutStream(&out);
        EXPECT_TRUE(eks.SaveGroup());
        EXPECT_EQ(out.Bytes(), "{a{b}\\}c}");
        EXPECT_EQ(source.Position(), 9);
    }
    {
        MemoryStream source(text);
        TZovStream eks(nullptr, source);
        std::unique_ptr<TZovGetMem> buffer;
        int32_t count = 0;
        EXPECT_TRUE(eks.ReadGroup(buffer, count));
        // These assertions end the test on a mismatch, before the buffer contents are examined.
        // The buffer holds one byte more than the count, a terminating zero at index 9.
        ASSERT_EQ(count, 9);
        ASSERT_EQ(buffer->Size(), 10u);
        EXPECT_EQ(buffer->Text(9), "{a{b}\\}c}");
        EXPECT_EQ(buffer->GetItem(9), 0);
        EXPECT_EQ(source.Position(), 9);
    }
}

// A failed save or read puts the source back at the opening brace and delivers nothing, neither
// output nor buffer. A failed skip instead runs to the end, position 7, so it has to come last
// here.
TEST(FragmentGroups, UnclosedGroupsLeaveTheSourceAsDescribed) {
    const std::string text = "ab{c{d}";
    MemoryStream source(text);
    MemoryStream out;
    TZovStream eks(nullptr, source);
    eks.SetOutStream(&out);
    source.SetPosition(2);
    EXPECT_FALSE(eks.SaveGroup());
    EXPECT_EQ(source.Position(), 2);
    EXPECT_EQ(out.Size(), 0);
    std::unique_ptr<TZovGetMem> buffer;
    int32_t count = -1;
    EXPECT_FALSE(eks.ReadGroup(buffer, count));
    EXPECT_EQ(source.Position(), 2);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(eks.SkipGroup());
    EXPECT_EQ(source.Position(), 7);
}

// Three runs of 5000 bytes make the copy far longer than a single token, with a nested group in
// the middle. The result must match byte for byte.
TEST(FragmentGroups, CopyLargeGroupsAcrossBlocks) {
    const std::string data(5000, 'a');
    const std::string group = "{\\pict " + data + "{\\*\\x " + data + "}" + data + "}";
    EXPECT_EQ(Processed("x" + group + "y"), "x" + group + "y");
}

// Push stores where the brace just read begins, not the position after it, so the two braces give
// 0 and 1. Since 0 is a valid position, an empty stack answers -1.
TEST(FragmentPositionStack, PopsInReverseAndGivesMinusOneWhenEmpty) {
    MemoryStream source("{{");
    TZovStream eks(nullptr, source);
    EXPECT_EQ(eks.Pop(), -1);
    eks.ReadNext();
    eks.Push();
    eks.ReadNext();
    eks.Push();
    EXPECT_EQ(eks.Pop(), 1);
    EXPECT_EQ(eks.Pop(), 0);
    EXPECT_EQ(eks.Pop(), -1);
}

// Valid indexes are 0 to 2. Writing at 3 has no effect and reading there gives 0, while bytes
// never set read as zero. Text cuts a request for 10 bytes down to the 3 that exist.
TEST(FragmentGetMem, KeepsItsSizeAndIgnoresBytesOutside) {
    TZovGetMem mem(3);
    mem.SetItem(1, 'x');
    mem.SetItem(3, 'y');
    EXPECT_EQ(mem.Size(), 3u);
    EXPECT_EQ(mem.GetItem(1), 'x');
    EXPECT_EQ(mem.GetItem(3), 0);
    EXPECT_EQ(mem.Text(10), "\0x\0"s);
}

} // namespace
} // namespace zov
