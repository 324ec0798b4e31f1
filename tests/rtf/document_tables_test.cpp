/*
 * Checks how the font, colour, style and info tables of a template are read into lists and written
 * back into the output. One group of tests loads a short RTF string into a TScanReport, calls
 * ScanAll and compares the entries then held in FTables. The charset choice must be set before
 * that scan, because the font entries are already rewritten when it ends. The TableOutput tests
 * run the engine from end to end and compare exact bytes, so they also show which blanks and line
 * breaks a rebuilt table loses. The remaining tests call the parsing and charset helpers directly.
 */
#include "rtf/document_tables.h"

#include "rtf/scan_report.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

using test::TScanReport;
using Strings = std::vector<String>;

// Runs a template through the whole engine; fields stay text.
std::string RunTemplate(const std::string& in, uint8_t charset = 1) {
    TZovRTF rtf;
    // Charset 1 leaves fonts as written, so a caller that omits the argument tests the rebuilding
    // of tables alone.
    rtf.SetCharset(charset);
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    rtf.ExecuteStream({}, out);
    return out.Bytes();
}

// Load stays outside the checked lambda, so only an exception raised by ScanAll counts as the
// expected one.
template <class E> void ExpectError(const std::string& rtf, std::u16string_view message) {
    TScanReport r;
    r.Load(rtf);
    test::ExpectRaises<E>([&] { r.ScanAll(); }, message);
}

TEST(FontTable, EveryInnerGroupIsOneEntryAndBytesBetweenAreDropped) {
    TScanReport r;
    // The escaped brace in the second font opens no group. Counted as one, it would make that
    // entry swallow the brace that closes the table.
    r.Load("{\\rtf1{\\fonttbl\r\n{\\f0\\froman Times{\\*\\falt T};}\n {\\f1 A\\{b;}}\\f0 x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFFont.Items(),
              (Strings{u"{\\f0\\froman Times{\\*\\falt T};}", u"{\\f1 A\\{b;}"}));
    EXPECT_TRUE(r.FTables->IsFontTable);
}

TEST(FontTable, FontsWithoutBracesBecomeGroups) {
    // Written so by some word processors; used to come out as an empty font table, which
    // changes how the text of every font reads.
    TScanReport r;
    // The alternative name sits in a group of its own before the semicolon, and it must stay
    // inside the font begun by \f1 instead of becoming a separate entry.
    r.Load("{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\n\\f1\\fnil Hira{\\*\\falt H};}x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFFont.Items(),
              (Strings{u"{\\f0\\fswiss Helvetica;}", u"{\\f1\\fnil Hira{\\*\\falt H};}"}));
}

// One font table with a single entry: header follows \rtf1 directly, charset is the set asked for,
// and expected is the entry as stored after the scan.
struct TCharsetCase {
    const char* name;
    const char* header;
    const char* font;
    uint8_t charset;
    const char16_t* expected;
};

// What decides is whether the font's set reads the same code page as the header names. With 1251
// in the header, charset 204 matches and is replaced; with 1252, charset 128 means page 932 and
// stays. \mac stands for page 10000, which charset 77 matches.
constexpr TCharsetCase charsetCases[] = {
    // The default set leaves every font as written.
    {"DefaultKeepsWestern", "\\ansi\\ansicpg1252", "{\\f0\\fcharset0 Arial;}", 1,
     u"{\\f0\\fcharset0 Arial;}"},
    {"DefaultKeepsCyrillic", "\\ansi\\ansicpg1252", "{\\f0\\fcharset204 Arial;}", 1,
     u"{\\f0\\fcharset204 Arial;}"},
    // A chosen set replaces the fonts that read the document's own code page.
    {"ChosenReplacesWestern", "\\ansi\\ansicpg1252", "{\\f0\\fcharset0 Arial;}", 204,
     u"{\\f0\\fcharset204 Arial;}"},
    {"ChosenReplacesDefault", "\\ansi", "{\\f0\\fcharset1 Arial;}", 238,
     u"{\\f0\\fcharset238 Arial;}"},
    {"ChosenReplacesLeadingZeros", "\\ansi", "{\\f0\\fcharset000 Arial;}", 204,
     u"{\\f0\\fcharset204 Arial;}"},
    {"ChosenReplacesCyrillicInCyrillicDocument", "\\ansi\\ansicpg1251",
     "{\\f0\\fcharset204 Arial;}", 0, u"{\\f0\\fcharset0 Arial;}"},
    // Fonts of another script, and symbol fonts, keep their set: their text reads through it.
    {"ChosenKeepsJapanese", "\\ansi\\ansicpg1252", "{\\f0\\fcharset128 MS Mincho;}", 204,
     u"{\\f0\\fcharset128 MS Mincho;}"},
    {"ChosenKeepsSymbol", "\\ansi", "{\\f0\\fcharset2 Symbol;}", 204, u"{\\f0\\fcharset2 Symbol;}"},
    {"MacDocument", "\\mac", "{\\f0\\fcharset77 Helvetica;}", 204,
     u"{\\f0\\fcharset204 Helvetica;}"},
    {"OnlyFirstOccurrenceExactCase", "\\ansi", "{\\f0\\FCHARSET5\\fcharset0 A fcharset9;}", 204,
     u"{\\f0\\FCHARSET5\\fcharset204 A fcharset9;}"},
    {"NoCharsetUnchanged", "\\ansi", "{\\f0 Arial;}", 204, u"{\\f0 Arial;}"},
    // An overlong number is read clamped, as word processors do, and names no code page; it
    // used to stop the report.
    {"OverlongCharsetKept", "\\ansi", "{\\f0\\fcharset99999999999 A;}", 204,
     u"{\\f0\\fcharset99999999999 A;}"},
};

class FontCharset : public ::testing::TestWithParam<TCharsetCase> {};

TEST_P(FontCharset, IsRewrittenOnlyWhereTheTextReadsTheSame) {
    TScanReport r;
    r.FCharset = GetParam().charset;
    r.Load(std::string("{\\rtf1") + GetParam().header + "{\\fonttbl" + GetParam().font + "}x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFFont.Items(), Strings{GetParam().expected});
}
// GoogleTest builds the test names from the name field, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, FontCharset, ::testing::ValuesIn(charsetCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FontTable, UnreadableCharsetNumberIsAFontTableError) {
    // The word is there but has no digits, ended once by a space and once by the brace. An entry
    // without the word at all is no error, as NoCharsetUnchanged shows.
    for (const char* font : {"{\\f0\\fcharset Arial;}", "{\\f0\\fcharset}"}) {
        SCOPED_TRACE(font);
        ExpectError<EBadRtfFormat>(std::string("{\\rtf1{\\fonttbl") + font + "}}",
                                   u"Can't read font table from input file");
    }
}

TEST(CharsetHelpers, NumberAndCodePages) {
    EXPECT_EQ(FontEntryCharset(u"{\\f0\\fcharset204 A;}"), 204);
    test::ExpectRaises<EBadRtfFormat>([&] { FontEntryCharset(u"{\\f0 A;}"); },
                                      u"Can't define font charset in input file");
    // \ansicpg wins over the plain \ansi before it, which alone would mean 1252.
    EXPECT_EQ(TemplateCodePage("{\\rtf1\\ansi\\ansicpg1251\\deff0"), 1251);
    EXPECT_EQ(TemplateCodePage("{\\rtf1\\mac\\deff0"), 10000);
    EXPECT_EQ(TemplateCodePage("{\\rtf1\\pca"), 850);
    EXPECT_EQ(TemplateCodePage("{\\rtf1\\pc "), 437);
    // Control words are compared whole: \pcx is not \pc, so the search goes on to \ansi and gives
    // 1252 instead of 437.
    EXPECT_EQ(TemplateCodePage("{\\rtf1\\pcx\\ansi"), 1252);
    // Charset 1 has no page of its own and takes the document's, passed as the second argument.
    // Charset 128 ignores that argument.
    EXPECT_EQ(CharsetCodePage(1, 932), 932);
    EXPECT_EQ(CharsetCodePage(128, 1252), 932);
    // A symbol set gives -1, which equals no document page, so such a font keeps its charset.
    EXPECT_EQ(CharsetCodePage(2, 1252), -1);
}

TEST(ColorTable, ColoursAndTheAutomaticEntry) {
    TScanReport r;
    r.Load("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\n\\red1\\green2\\blue300;}x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFColor.Items(),
              (Strings{u";", u"\\red255\\green0\\blue0;", u"\\red1\\green2\\blue44;"}));
    // The automatic entry counts in RTFColor but not here, so DocColorTable runs one index behind:
    // RTFColor entry 2 is DocColorTable[1].
    ASSERT_EQ(r.FTables->DocColorCount, 2);
    EXPECT_EQ(r.FTables->DocColorTable[1], TZovColor(1, 2, 44)); // 300 keeps its low 8 bits
    EXPECT_TRUE(r.FTables->IsColorTable);
}

TEST(ColorTable, WithoutAutomaticColourStartsWithTheFirstColour) {
    TScanReport r;
    // No automatic entry is put in front, since colour numbers in the text count entries from 0
    // and would all shift by one.
    r.Load("{\\rtf1{\\colortbl\\red1\\green2\\blue3;}x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFColor.Items(), Strings{u"\\red1\\green2\\blue3;"});
}

TEST(ColorTable, ThemeTintsAndOrderOfComponents) {
    // The argument is the table's content after \colortbl, up to and including its closing brace.
    // Components are matched by kind and order, not by entry: in the malformed table below,
    // \green3 stands in the second entry but is the first green, so it goes to the first colour.
    TZovColorArray colors =
        ParseColorTable(u";\\ctextone\\ctint200\\blue9\\green8\\red7;\\red1\\green2\\blue3;}")
            .Colors;
    EXPECT_EQ(colors, (TZovColorArray{{7, 8, 9}, {1, 2, 3}}));
    // A malformed table with fewer greens and blues than reds gets zeros for them.
    EXPECT_EQ(ParseColorTable(u"\\red1;\\red2\\green3\\blue4;}").Colors,
              (TZovColorArray{{1, 3, 4}, {2, 0, 0}}));
}

TEST(ColorTable, Errors) {
    // Input that ends before the table's closing brace is a format error, while a component
    // without digits is a conversion error that quotes the empty text.
    ExpectError<EBadRtfFormat>("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;",
                               u"Can't read color table from input file");
    ExpectError<EConvertError>("{\\rtf1{\\colortbl;\\red\\green2\\blue3;}}",
                               u"'' is not a valid integer value");
}

// The number is clamped to 2147483647, whose low 8 bits are 255.
TEST(ColorTable, OverlongComponentIsReadClamped) {
    // Used to stop the report with "'99999999999' is not a valid integer value".
    EXPECT_EQ(ParseColorTable(u";\\red1\\green99999999999\\blue3;}").Colors,
              (TZovColorArray{{1, 255, 3}}));
}

TEST(StylesheetAndInfo, GroupsAreKept) {
    TScanReport r;
    // Each inner group is stored with its braces and any \* mark, so it can be written back as it
    // stands.
    r.Load(
        "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\*\\cs1 Strong;}}{\\info{\\title T}{\\author A}}x}");
    r.ScanAll();
    EXPECT_EQ(r.FTables->RTFStyle.Items(), (Strings{u"{\\s0 Normal;}", u"{\\*\\cs1 Strong;}"}));
    EXPECT_EQ(r.FTables->RTFDocInfo.Items(), (Strings{u"{\\title T}", u"{\\author A}"}));
}

TEST(UseColor, FindsIgnoringCaseOrAppendsAfterTheAutomaticColour) {
    TZovColorStringList list;
    // The list is empty, so the automatic entry is added at 0 first and the new colour gets 1.
    EXPECT_EQ(list.UseColor(u"\\red1\\green2\\blue3;"), 1);
    EXPECT_EQ(list.Items(), (Strings{u";", u"\\red1\\green2\\blue3;"}));
    // A match that differs only in case returns the existing index and adds nothing, so the next
    // new colour gets 2.
    EXPECT_EQ(list.UseColor(u"\\RED1\\Green2\\blue3;"), 1);
    EXPECT_EQ(list.UseColor(u"\\red4\\green5\\blue6;"), 2);
    EXPECT_EQ(list.UseColor(u";"), 0);
}

TEST(OutTable, RecordsSegmentsOfTheTemporaryOutput) {
    TScanReport r;
    MemoryStream tmp;
    r.SetOutfTarget(&tmp);
    tmp.WriteBytes("abc");
    // Each call closes the segment that began where the last one ended, with n2 exclusive: three
    // bytes give 0 to 3, two more give 3 to 5, and a call with nothing written gives the empty
    // segment 5 to 5.
    r.SaveToOutTable(-17);
    tmp.WriteBytes("de");
    r.SaveToOutTable(-18);
    r.SaveToOutTable(0);
    ASSERT_EQ(r.FOutTab.size(), 3u);
    EXPECT_EQ((std::vector<int32_t>{r.FOutTab[0].n1, r.FOutTab[0].n2, r.FOutTab[0].id}),
              (std::vector<int32_t>{0, 3, -17}));
    EXPECT_EQ((std::vector<int32_t>{r.FOutTab[1].n1, r.FOutTab[1].n2, r.FOutTab[1].id}),
              (std::vector<int32_t>{3, 5, -18}));
    EXPECT_EQ((std::vector<int32_t>{r.FOutTab[2].n1, r.FOutTab[2].n2, r.FOutTab[2].id}),
              (std::vector<int32_t>{5, 5, 0}));
}

TEST(TableOutput, TemplateTablesAreRebuiltInPlaceAndInfoIsDropped) {
    // The first info group is dropped and the second stays, because only the first is read as a
    // table. Blanks between fonts and the one before the last colour's semicolon go, but the space
    // after \colortbl and the line break after the font table remain.
    const std::string in = "{\\rtf1\\ansi{\\fonttbl {\\f0\\fcharset204 A;}\r\n{\\f1 B;}}\r\n"
                           "{\\colortbl ;\\red1\\green2\\blue3 ;}{\\stylesheet{\\s0 N;}}"
                           "{\\info{\\title T}}{\\info{\\title U}}\\f1 Text\\par}";
    EXPECT_EQ(RunTemplate(in), "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 A;}{\\f1 B;}}\r\n"
                               "{\\colortbl ;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 N;}}"
                               "{\\info{\\title U}}\\f1 Text\\par}");
}

TEST(TableOutput, ChosenCharsetReachesTheOutput) {
    EXPECT_EQ(RunTemplate("{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}}x}", 204),
              "{\\rtf1{\\fonttbl{\\f0\\fcharset204 A;}}x}");
}

TEST(TableOutput, SingleFontWithoutBracesKeepsItsDefinition) {
    EXPECT_EQ(RunTemplate("{\\rtf1{\\fonttbl\\f0 A;}x}"), "{\\rtf1{\\fonttbl{\\f0 A;}}x}");
}

class TColourAdder : public test::TTestReport {
protected:
    // Stands in for a run that draws a border: the colour is added while the pass runs.
    void RunCommandStream() override {
        // On an empty list UseColor adds the automatic entry first, which is why a colour table
        // made from nothing starts with a lone semicolon.
        FTables->RTFColor.UseColor(u"\\red255\\green0\\blue0;");
        TZovRTF::RunCommandStream();
    }
};

TEST(TableOutput, ColoursAddedToATemplateWithoutColourTableFollowTheFontTable) {
    TColourAdder rtf;
    const std::string in = "{\\rtf1{\\fonttbl{\\f0 A;}}x}";
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    rtf.ExecuteStream({}, out);
    EXPECT_EQ(out.Bytes(), "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red255\\green0\\blue0;}x}");

    // Without a font table there is nowhere to put them.
    const std::string bare = "{\\rtf1 x}";
    // The same object runs a second template and adds the colour again; the run must still succeed
    // and give the input back unchanged.
    rtf.SetTemplateBuffer(bare.data(), static_cast<int32_t>(bare.size()));
    MemoryStream out2;
    rtf.ExecuteStream({}, out2);
    EXPECT_EQ(out2.Bytes(), bare);
}

TEST(TableOutput, ColoursAddedToATemplateWithColourTableGoIntoIt) {
    TColourAdder rtf;
    // The new colour goes behind the existing ones, so numbers already used in the text keep their
    // meaning: black stays 1 and red becomes 2.
    const std::string in = "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red0\\green0\\blue0;}x}";
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    rtf.ExecuteStream({}, out);
    EXPECT_EQ(out.Bytes(), "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red0\\green0\\blue0;"
                           "\\red255\\green0\\blue0;}x}");
}

} // namespace
} // namespace zov
