/*
 * Checks how the scanner walks a template, finds the fields between backslash markers and divides
 * the other bytes into items. Tests load a string into a TScanReport and then either ask for one
 * field at a time, which lets them look at positions and state between calls, or scan to the end
 * and compare the item list. In that list B: is a block of ordinary text, Z: a group that is not
 * searched for fields, a single letter a document table, and T+ and T- the table row marks.
 * Positions count from 1. Later tests send broken and random templates through the whole engine
 * and expect the same bytes back.
 */
#include "rtf/field_scanner.h"

#include "rtf/scan_report.h"
#include "support/expect_raises.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zov {
namespace {

using test::TScanReport;
using Items = std::vector<std::string>;
using Fields = std::vector<String>;

TEST(FieldScanner, TemplateWithoutFieldsIsBlocksAndTableMarkers) {
    TScanReport r;
    r.Load(R"({\rtf1{\fonttbl{\f0 A;}}{\colortbl;\red1\green2\blue3;})"
           R"({\stylesheet{\s0 Normal;}}{\info{\title T}}Hello\par})");
    // ScanAll also returns the empty string that signals the end of the template, whereas Fields
    // leaves it out.
    EXPECT_EQ(r.ScanAll(), Fields{u""});
    EXPECT_EQ(r.Items(), (Items{"B:{\\rtf1", "F", "C", "S", "I", "B:Hello\\par}"}));
}

// field is the body as the scanner returns it. A raw byte is decoded, so 0x93 becomes U+201C,
// while \'93 stays an escape. Quote words and the escape of a closing quote come back in lower
// case, so \'BB becomes \'bb. Backslash pairs inside quotes are part of the body and do not end
// it.
struct TFieldCase {
    const char* name;
    const char* rtf;
    std::u16string_view field;
};

// Each template holds one field candidate after "{\rtf1 ".
constexpr TFieldCase fieldCases[] = {
    {"DoubleBackslash", R"({\rtf1 a\\Name\\b})", u"Name"},
    {"HexLower", R"({\rtf1 a\'5cName\'5cb})", u"Name"},
    {"HexUpper", R"({\rtf1 a\'5CName\'5Cb})", u"Name"},
    {"MixedMarkers", R"({\rtf1 a\\Name\'5cb})", u"Name"},
    {"FormattingStays", R"({\rtf1 \\Cust{\b om}er\\})", u"Cust{\\b om}er"},
    {"HexEscapeIsCopied", R"({\rtf1 \\a\'e9b\\})", u"a\\'e9b"},
    {"NonBreakingSpaceIsCopied", R"({\rtf1 \\a\~b\\})", u"a\\~b"},
    {"DoubleQuote", R"({\rtf1 \\F("x\\y")\\})", u"F(\"x\\\\y\")"},
    {"HexMarkerInQuote", R"({\rtf1 \\F("x\'5Cy")\\})", u"F(\"x\\'5Cy\")"},
    {"SingleQuote", R"({\rtf1 \\F('x\\y')\\})", u"F('x\\\\y')"},
    {"Backtick", R"({\rtf1 \\F(`x\\y`)\\})", u"F(`x\\\\y`)"},
    {"Tilde", R"({\rtf1 \\F(~x\\y~)\\})", u"F(~x\\\\y~)"},
    {"RawCurly", "{\\rtf1 \\\\F(\x93x\\\\y\x94)\\\\}", u"F(\u201Cx\\\\y\u201D)"},
    {"HexCurly", R"({\rtf1 \\F(\'93x\\y\'94)\\})", u"F(\\'93x\\\\y\\'94)"},
    {"CurlyClosedByWord", R"({\rtf1 \\F(\'94x\\y\rdblquote )\\})", u"F(\\'94x\\\\y\\rdblquote )"},
    {"SingleWords", R"({\rtf1 \\F(\lquote x\\y\rquote )\\})", u"F(\\lquote x\\\\y\\rquote )"},
    {"SingleWordClosedByApostrophe", R"({\rtf1 \\F(\lquote x\\y')\\})", u"F(\\lquote x\\\\y')"},
    {"DoubleWords", R"({\rtf1 \\Format(x,\ldblquote dd\\mm\rdblquote )\\})",
     u"Format(x,\\ldblquote dd\\\\mm\\rdblquote )"},
    {"WordsAnyCase", R"({\rtf1 \\F(\LDBLQUOTE x\\y\RDBLQUOTE)\\})",
     u"F(\\ldblquote x\\\\y\\rdblquote)"},
    {"RawGuillemets", "{\\rtf1 \\\\F(\xABx\\\\y\xBB)\\\\}", u"F(\u00ABx\\\\y\u00BB)"},
    {"HexGuillemets", R"({\rtf1 \\F(\'abx\\y\'BB)\\})", u"F(\\'abx\\\\y\\'bb)"},
    {"QuoteCrossesParagraph", R"({\rtf1 \\F("x\par y")\\})", u"F(\"x\\par y\")"},
    {"HexEscapeInQuote", R"({\rtf1 \\F("\'e9\~")\\})", u"F(\"\\'e9\\~\")"},
    {"CrPassedOverLfKept", "{\\rtf1 \\\\Na\r\nme\\\\}", u"Na\nme"},
};

class FieldForms : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(FieldForms, ReturnTheBodyBetweenTheMarkers) {
    TScanReport r;
    r.Load(GetParam().rtf);
    EXPECT_EQ(r.Fields(), Fields{String(GetParam().field)});
    // Quote tracking must be back at rest when the closing marker is found, or the next field
    // would start as if inside a quote.
    EXPECT_EQ(r.Scan().QuoteIndex, 0);
    EXPECT_EQ(r.Scan().QuoteStr, u"");
}
INSTANTIATE_TEST_SUITE_P(Cases, FieldForms, ::testing::ValuesIn(fieldCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FieldScanner, OneCallAccountsForTheTextBeforeTheField) {
    TScanReport r;
    // The text before the marker fills positions 1 to 9, the opening marker 10 and 11, Name 12 to
    // 15 and the closing marker 16 and 17, so reading goes on at 18.
    r.Load(R"({\rtf1 ab\\Name\\cd})");
    EXPECT_EQ(r.GetNextReportField(), u"Name");
    EXPECT_EQ(r.Scan().KwdPnt, 10); // the opening marker's first backslash
    EXPECT_EQ(r.Tpl().Pnt, 18);     // just after the closing marker
    EXPECT_EQ(r.Items(), Items{"B:{\\rtf1 ab"});
}

TEST(FieldScanner, AdjacentMarkersAreAnEmptyField) {
    TScanReport r;
    // An empty result also means an abandoned candidate or the end, so the position tells them
    // apart: 13 is behind both markers, while giving up would leave it at 11, behind the first.
    r.Load(R"({\rtf1 a\\\\b})");
    EXPECT_EQ(r.GetNextReportField(), u"");
    EXPECT_EQ(r.Tpl().Pnt, 13);
    EXPECT_EQ(r.Scan().KwdPnt, 9);
}

TEST(FieldScanner, CandidateCrossingAParagraphIsAbandoned) {
    TScanReport r;
    r.Load(R"({\rtf1 \\x\par y\\z})");
    // Giving up goes back to just behind the opening marker, so the text after it is scanned again
    // as ordinary text and later markers are still found.
    EXPECT_EQ(r.GetNextReportField(), u"");
    EXPECT_EQ(r.Tpl().Pnt, 10); // just after the first marker
    // The second marker opens a new candidate, which the end of the group does not close.
    EXPECT_EQ(r.GetNextReportField(), u"");
    EXPECT_EQ(r.Scan().KwdPnt, 17);
    // After this save and the rest of the scan, the text of both abandoned candidates must lie in
    // one block, with no byte lost or doubled.
    r.CmSaveBlocItem();
    EXPECT_EQ(r.ScanAll(), Fields{u""});
    EXPECT_EQ(r.Items(), Items{"B:{\\rtf1 \\\\x\\par y\\\\z}"});
}

TEST(FieldScanner, CandidateIsAbandonedAtANeverScannedGroup) {
    TScanReport r;
    // The picture ends the candidate opened before it. The marker after the picture then opens a
    // new one that finds no end, so no field results.
    r.Load(R"({\rtf1 \\a{\pict 00}b\\})");
    EXPECT_EQ(r.Fields(), Fields{});
    EXPECT_EQ(r.Items(), (Items{"B:{\\rtf1 \\\\a", "Z:{\\pict 00}", "B:b\\\\}"}));
}

TEST(FieldScanner, BackslashBeforeControlSymbolStarIsNoMarker) {
    TScanReport r;
    r.Load(R"({\rtf1 a\\*b\\*c})");
    EXPECT_EQ(r.Fields(), Fields{});
}

TEST(FieldScanner, PictureGroupIsOneBalancedBlock) {
    TScanReport r;
    // The markers inside the picture are not fields, and the inner group must be counted, or the
    // block would end at the first closing brace.
    r.Load(R"({\rtf1 {\pict\\x\\ {\*\blip 1}}\\F\\})");
    EXPECT_EQ(r.Fields(), Fields{u"F"});
    EXPECT_EQ(r.Items(),
              (Items{"B:{\\rtf1 ", "Z:{\\pict\\\\x\\\\ {\\*\\blip 1}}", "B:\\\\F\\\\}"}));
}

TEST(FieldScanner, BinaryDataIsNeverExamined) {
    TScanReport r;
    // The space ends the control word, the next four bytes }}{} are data, and only the fifth, a
    // brace, closes the picture. Counting the data as braces would end the group too early.
    r.Load("{\\rtf1{\\pict\\bin4 }}{}}x\\\\F\\\\}");
    EXPECT_EQ(r.Fields(), Fields{u"F"});
    EXPECT_EQ(r.Items(), (Items{"B:{\\rtf1", "Z:{\\pict\\bin4 }}{}}", "B:x\\\\F\\\\}"}));
}

TEST(FieldScanner, FormFieldsAreScannedOnlyWhenAsked) {
    const char* rtf = R"({\rtf1{\field{\*\fldinst \\A\\}{\fldrslt \\B\\}}})";
    TScanReport off;
    off.Load(rtf);
    EXPECT_EQ(off.Fields(), Fields{});
    EXPECT_EQ(off.Items()[1], R"(Z:{\field{\*\fldinst \\A\\}{\fldrslt \\B\\}})");

    TScanReport on;
    on.FOptions.Include(eoProcessFormFields);
    on.Load(rtf);
    EXPECT_EQ(on.Fields(), Fields{u"B"});
    EXPECT_EQ(on.Items()[1], R"(Z:{\*\fldinst \\A\\})");
}

TEST(FieldScanner, OtherDestinationsThatAreNeverScanned) {
    // The list includes an upper-case word and an instruction group outside any \field, so neither
    // letter case nor the enclosing group matters.
    for (const char* group : {R"({\object \\A\\})", R"({\shprslt \\A\\})", R"({\*\fldinst \\A\\})",
                              R"({\PICT \\A\\})"}) {
        SCOPED_TRACE(group);
        TScanReport r;
        r.Load(std::string("{\\rtf1 ") + group + "}");
        EXPECT_EQ(r.Fields(), Fields{});
        // Item 0 is the text before the group, so the group itself is item 1.
        EXPECT_EQ(r.Items()[1], std::string("Z:") + group);
    }
}

TEST(FieldScanner, OnlyTheFirstGroupOfEachTableIsRead) {
    TScanReport r;
    // A repeated table is treated as ordinary text: its entries do not reach FTables, and its
    // bytes stay in the blocks where they stood.
    r.Load(R"({\rtf1{\fonttbl{\f0 A;}}{\fonttbl{\f1 B;}}{\info{\title T}}{\info{\title U}}})");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFFont.Items(), std::vector<String>{u"{\\f0 A;}"});
    EXPECT_EQ(r.FTables->RTFDocInfo.Items(), std::vector<String>{u"{\\title T}"});
    EXPECT_EQ(r.Items(),
              (Items{"B:{\\rtf1", "F", "B:{\\fonttbl{\\f1 B;}}", "I", "B:{\\info{\\title U}}}"}));
}

TEST(FieldScanner, UnicodeSkipCountFollowsGroups) {
    TScanReport r;
    // Closing the first group restores the default count of 1. In the last group the empty inner
    // group saves and restores 0, so the count there is still 0 at H.
    r.Load(R"({\rtf1{\uc2 \\F\\}\\G\\{\uc0{}\\H\\}})");
    EXPECT_EQ(r.GetNextReportField(), u"F");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 2);
    EXPECT_EQ(r.GetNextReportField(), u"G");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 1);
    EXPECT_EQ(r.GetNextReportField(), u"H");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 0);
}

TEST(FieldScanner, EscapedBracesDoNotTouchTheUnicodeStack) {
    // Used to push at "\{" and pop the wrong count at the group's end.
    TScanReport r;
    r.Load(R"({\rtf1{\uc2 a\{b}\\F\\})");
    EXPECT_EQ(r.GetNextReportField(), u"F");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 1);
}

TEST(FieldScanner, OverlongUnicodeCountIsClamped) {
    // Used to stop the report with "'99999999999' is not a valid integer value".
    TScanReport r;
    r.Load(R"({\rtf1{\uc99999999999 \\F\\}})");
    EXPECT_EQ(r.GetNextReportField(), u"F");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, INT32_MAX);
}

TEST(RtfParamValue, ClampsToThirtyTwoBitsAndRefusesWhatIsNoNumber) {
    // A number too large for 32 bits still has a value, the nearest limit. Text that is no number
    // has none: empty, a lone or doubled sign, a trailing letter or a leading blank.
    const struct {
        std::string_view text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"0042", 42},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999999", INT32_MIN},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RtfParamValue(c.text), c.value);
        // The wide-character overload must agree with the narrow one on each text.
        EXPECT_EQ(RtfParamValue(AsciiToString(c.text)), c.value);
    }
}

TEST(FieldScanner, TableRowsRecordTheirBeginAndEnd) {
    TScanReport r;
    // T+ is recorded at \trowd and again at \intbl, but only \row gives T-, so the marks do not
    // come in pairs.
    r.Load(R"({\rtf1 \trowd\cellx100 \intbl A\cell\row x})");
    r.ScanAll();
    EXPECT_EQ(r.Items(), (Items{"B:{\\rtf1 ", "T+", "B:\\trowd\\cellx100 ", "T+",
                                "B:\\intbl A\\cell\\row", "T-", "B: x}"}));
    EXPECT_FALSE(r.Scan().InTable);
}

TEST(FieldScanner, ParagraphsInATableWithoutRowDefinitionEndAtPard) {
    // Each \intbl records a T+. The first \pard comes before any table and records nothing; the
    // last one ends the table and belongs to the block before the T-.
    TScanReport r;
    r.Load(R"({\rtf1\pard\intbl a\cell\intbl b\cell\intbl c\cell\pard d})");
    r.ScanAll();
    EXPECT_EQ(r.Items(),
              (Items{"B:{\\rtf1\\pard", "T+", "B:\\intbl a\\cell", "T+", "B:\\intbl b\\cell", "T+",
                     "B:\\intbl c\\cell\\pard", "T-", "B: d}"}));
}

TEST(FieldScanner, PardInsideAnOpenRowDoesNotEndTheTable) {
    TScanReport r;
    // Once \trowd has opened a row, only \row ends it, so this \pard stays in the block and gives
    // no T-.
    r.Load(R"({\rtf1\trowd\pard\intbl a\cell\row})");
    r.ScanAll();
    EXPECT_EQ(r.Items(), (Items{"B:{\\rtf1", "T+", "B:\\trowd\\pard", "T+",
                                "B:\\intbl a\\cell\\row", "T-", "B:}"}));
}

TEST(FieldScanner, BoundaryPositionIsTheBackslashOfTheLastBoundaryWord) {
    struct TCase {
        const char* rtf;
        int32_t boundary;
    };
    // -1 means no boundary so far. \pard and \cellx do not count although they begin with \par and
    // \cell. In the fourth case \cell is at 8, \sect at 13 and \page at 18, and the last one wins.
    for (const TCase& c :
         {TCase{R"({\rtf1 a\par b\\F\\})", 9}, TCase{R"({\rtf1 a\line\\F\\})", 9},
          TCase{R"({\rtf1 a\pard b\\F\\})", -1}, TCase{R"({\rtf1 \cell\sect\page\\F\\})", 18},
          TCase{R"({\rtf1 \cellx5 \\F\\})", -1}}) {
        SCOPED_TRACE(c.rtf);
        TScanReport r;
        r.Load(c.rtf);
        EXPECT_EQ(r.GetNextReportField(), u"F");
        EXPECT_EQ(r.Scan().LastBoundaryPnt, c.boundary);
    }
}

TEST(FieldScanner, BodyOfTenThousandBytesIsAbandoned) {
    for (size_t n : {size_t{9999}, size_t{10000}}) {
        SCOPED_TRACE(n);
        TScanReport r;
        r.Load("{\\rtf1 \\\\" + std::string(n, 'a') + "\\\\}");
        String f = r.GetNextReportField();
        if (n < 10000) {
            EXPECT_EQ(f.size(), n);
        } else {
            // The opening marker takes positions 8 and 9, so scanning resumes at 10 with the body
            // as ordinary text.
            EXPECT_EQ(f, u"");
            EXPECT_EQ(r.Tpl().Pnt, 10);
        }
    }
}

TEST(ReadFb, PassesOverControlBytesAndStopsAtTheEnd) {
    TScanReport r;
    r.Load("a\r\x01\tb\n\r");
    uint8_t ch = 0;
    std::string got;
    for (int i = 0; i < 5; ++i) {
        r.ReadFb(ch);
        got += static_cast<char>(ch);
    }
    // Carriage return and byte 1 are passed over, but tab and line feed are delivered. The fifth
    // read finds the input used up and gives 0x1A, with the position one past the seven bytes.
    EXPECT_EQ(got, "a\tb\n\x1A");
    EXPECT_EQ(r.Tpl().Pnt, 8);
    // Reading on at the end repeats 0x1A and does not move, so a loop that reads too far cannot
    // run out of the buffer.
    r.ReadFb(ch);
    EXPECT_EQ(ch, 0x1A);
    EXPECT_EQ(r.Tpl().Pnt, 8);
}

TEST(Getns, LooksAheadOverSignificantBytesWithoutMoving) {
    TScanReport r;
    r.Load("ab\r\n\tc\r");
    r.Tpl().Pnt = 2;
    // Position 2 is b. Unlike ReadFb, this look-ahead passes over the line feed as well as the
    // carriage return.
    EXPECT_EQ(r.getns(3), "b\tc");
    EXPECT_EQ(r.getns(6), "b\tc\r\x1A\x1A"); // the last byte is taken whatever it is
    EXPECT_EQ(r.Tpl().Pnt, 2);
    r.Tpl().Pnt = 4;
    // A negative count looks back from the byte before the position, nearest first: the carriage
    // return at 3 is passed over, then b and a follow.
    EXPECT_EQ(r.getns(-2), "ba");
}

TEST(QuoteCharacters, OpenCloseAndQuotedText) {
    TScanReport r;
    // The closing guillemet and the closing curly quote can open a quote too.
    for (char16_t c : std::u16string_view(u"\"'`~\u00AB\u00BB\u201C\u201D")) {
        EXPECT_TRUE(r.LeftQuote(c)) << int(c);
    }
    for (char16_t c : std::u16string_view(u"[(<\u2018")) {
        EXPECT_FALSE(r.LeftQuote(c)) << int(c);
    }
    struct TPair {
        char16_t l, r;
        bool closes;
    };
    // A guillemet quote or a curly quote ends only at the closing form, whichever form opened it;
    // the opening form ends nothing.
    for (const TPair& p : {TPair{u'"', u'"', true}, TPair{u'\'', u'\'', true},
                           TPair{u'`', u'`', true}, TPair{u'~', u'~', true},
                           TPair{u'\u00AB', u'\u00BB', true}, TPair{u'\u00BB', u'\u00BB', true},
                           TPair{u'\u201C', u'\u201D', true}, TPair{u'\u201D', u'\u201D', true},
                           TPair{u'\u00AB', u'\u00AB', false}, TPair{u'\u201C', u'\u201C', false},
                           TPair{u'"', u'\'', false}, TPair{u'x', u'x', false}}) {
        EXPECT_EQ(r.RightQuote(p.l, p.r), p.closes) << int(p.l) << " " << int(p.r);
    }
    EXPECT_TRUE(r.IsQuoted(u"\"ab\""));
    // The second opening guillemet is not the closing character, so it may stand inside the quoted
    // text.
    EXPECT_TRUE(r.IsQuoted(u"\u00ABa\u00AB\u00BB"));
    EXPECT_TRUE(r.IsQuoted(u"\u201Cx\u201C\u201D"));
    EXPECT_FALSE(r.IsQuoted(u"\"\""));     // two characters are not enough
    EXPECT_FALSE(r.IsQuoted(u"\"a\"b\"")); // the closing character inside
    EXPECT_FALSE(r.IsQuoted(u"\"ab'"));
    EXPECT_FALSE(r.IsQuoted(u"ab"));
}

// Malformed templates: the scanner never stops, and since fields stay text the run gives
// back every byte of a template without document tables.
struct TRobustCase {
    const char* name;
    // A std::string with its own length, since one case holds a zero byte that would cut a plain
    // literal short; the 17 given there covers all its bytes.
    std::string rtf;
};

// The deep cases nest 100000 groups, which would exhaust the stack of a scanner that called itself
// for each brace. The long bodies of 20000 bytes exceed the limit at which a field is abandoned.
std::vector<TRobustCase> RobustCases() {
    return {
        {"UnbalancedClose", R"({\rtf1 }}}}\\F\\ }})"},
        {"UnbalancedOpen", R"({\rtf1 {{{{\\F\\ {)"},
        {"UnclosedPicture", R"({\rtf1 {\pict \\F\\ 0102)"},
        {"BinPastTheEnd", R"({\rtf1 {\pict\bin999999999999999999999 ab}\\F\\})"},
        {"BinAtTheVeryEnd", R"({\rtf1 {\pict\bin5)"},
        {"EndsInsideMarker", R"({\rtf1 a\\)"},
        {"EndsInsideHexMarker", R"({\rtf1 a\'5)"},
        {"EndsAfterOpeningHexMarker", R"({\rtf1 a\'5c)"},
        {"EndsInsideQuote", R"({\rtf1 \\F("abc)"},
        {"EndsInsideQuoteWord", R"({\rtf1 \\F(\ldblquote a\rdblq)"},
        {"EndsInsideField", R"({\rtf1 \\Name)"},
        {"LoneBackslashAtEnd", "{\\rtf1 a\\"},
        {"UnicodeCountAtEnd", R"({\rtf1 \uc)"},
        {"DeepNesting",
         "{\\rtf1 " + std::string(100000, '{') + "\\\\F\\\\" + std::string(100000, '}') + "}"},
        {"DeepNestingInPicture",
         "{\\rtf1 {\\pict " + std::string(100000, '{') + std::string(100000, '}') + "}}"},
        {"LongFieldBody", "{\\rtf1 \\\\" + std::string(20000, 'x') + "\\\\}"},
        {"LongQuotedBody", "{\\rtf1 \\\\F(\"" + std::string(20000, 'x') + "\")\\\\}"},
        {"ControlBytes", std::string("{\\rtf1 \\\\F\0\x01\\\\\r\n}", 17)},
        {"HighBytes", "{\\rtf1 \\\\\x93\xff\x80\\\\\xAB}"},
    };
}

class MalformedTemplate : public ::testing::TestWithParam<TRobustCase> {};

TEST_P(MalformedTemplate, ComesBackUnchanged) {
    test::TTextOnlyReport rtf;
    const std::string& in = GetParam().rtf;
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    ASSERT_NO_THROW(rtf.ExecuteStream({}, out));
    // Comparing inside EXPECT_TRUE keeps a failure from printing strings of more than 200000
    // bytes.
    EXPECT_TRUE(out.Bytes() == in);
}
// With fields compiled and run, the same templates either give a report or fail with one
// of the library's exceptions.
TEST_P(MalformedTemplate, CompiledFailsOnlyWithLibraryErrors) {
    TZovRTF rtf;
    const std::string& in = GetParam().rtf;
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    try {
        rtf.ExecuteStream({}, out);
    } catch (const Exception&) {
        // Either outcome is accepted, but a run that threw must not report success. An exception
        // of another type is not caught here and fails the test.
        EXPECT_FALSE(rtf.ExecuteSuccessful());
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, MalformedTemplate, ::testing::ValuesIn(RobustCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MalformedTemplate, RandomTokenSoupComesBackUnchanged) {
    // Several tokens are fragments that change meaning with what follows: a lone backslash before
    // a brace makes an escaped brace, and \pard directly before Name becomes a different control
    // word.
    const std::vector<std::string> tokens = {
        "{",
        "}",
        "\\\\",
        "\\'5c",
        "\\'5C",
        "\\par ",
        "\\pard",
        "\\bin3 ",
        "{\\pict ",
        "{\\*\\fldinst ",
        "{\\field",
        "{\\object",
        "\\ldblquote ",
        "\\rdblquote ",
        "\\lquote ",
        "\\rquote",
        "\"",
        "'",
        "`",
        "~",
        "\\~",
        "\x93",
        "\x94",
        "\xAB",
        "\xBB",
        "\\'93",
        "\\'ab",
        "\\uc2 ",
        "\\uc0",
        "\\u1055?",
        "\\u-3 ",
        "a",
        "Name",
        " ",
        "\\trowd ",
        "\\row ",
        "\\intbl ",
        "\\cell ",
        "\r\n",
        "\\",
        "\\{",
        "\\}",
        "\\*",
        "\\'",
        "\x01",
    };
    // The fixed seed makes the run repeatable with a given standard library; the distributions may
    // give other values with another one, so the trace prints each template.
    std::mt19937 gen(20240601);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 80);
    for (int n = 0; n < 400; ++n) {
        // No closing brace is added, so even an empty choice of tokens gives a template with an
        // open group.
        std::string in = "{\\rtf1 ";
        for (int k = length(gen); k > 0; --k)
            in += tokens[pick(gen)];
        SCOPED_TRACE(in);
        test::TTextOnlyReport rtf;
        rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
        MemoryStream out;
        ASSERT_NO_THROW(rtf.ExecuteStream({}, out));
        ASSERT_TRUE(out.Bytes() == in) << out.Bytes();
    }
}

} // namespace
} // namespace zov

namespace zov {
namespace {

TEST(FieldScanner, TrailByteOfADoubleByteCharacterIsNoMarker) {
    // Used to open a field at the second byte of a Shift-JIS character.
    struct TCase {
        const char* name;
        std::string rtf;
        std::vector<String> fields;
    };
    // \'83 is a lead byte and takes the next escape as its second half. In the first case a marker
    // at \'5c would return " and " instead of x. In the second the pair is complete after \'41,
    // and in the third \'41 is no lead byte, so \'5c opens a field in both.
    const TCase cases[] = {
        {"AfterLeadByte", R"({\rtf1 \'83\'5c and \\x\\})", {u"x"}},
        {"AfterAPair", R"({\rtf1 \'83\'41\'5cy\'5c})", {u"y"}},
        {"AfterLowEscape", R"({\rtf1 \'41\'5cz\'5c})", {u"z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TScanReport r;
        r.Load(c.rtf);
        EXPECT_EQ(r.Fields(), c.fields);
    }
}

TEST(FieldScanner, BackslashBeforeALineBreakIsAParagraphMark) {
    // TextEdit ends paragraphs with a backslash and a line break.
    test::TScanReport r;
    // If the line breaks were passed over, each backslash would touch the one that starts the next
    // control word and look like a marker, and "pard two" would be returned as a field. Both line
    // feed alone and carriage return with line feed are covered.
    r.Load("{\\rtf1 one\\\n\\pard two\\\r\n\\par three}");
    EXPECT_TRUE(r.Fields().empty());
}

} // namespace
} // namespace zov
