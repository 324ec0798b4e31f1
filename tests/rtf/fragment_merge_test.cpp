#include "rtf/fragment_merge.h"

#include "rtf/fragment_stream.h"
#include "support/expect_raises.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

class TFakeReport : public TZovFragmentOwner {
public:
    bool InTable() const override { return FInTable; }
    TZovStringList& FragmentFonts() override { return FFonts; }
    TZovStringList& FragmentColors() override { return FColors; }
    TZovStringList& FragmentStyles() override { return FStyles; }
    TZovFragmentLists* FragmentLists() override { return FKeepsLists ? &FLists : nullptr; }

    bool FInTable = false;
    bool FKeepsLists = false;
    TZovStringList FFonts, FColors, FStyles;
    TZovFragmentLists FLists;
};

void Fill(TZovStringList& list, const std::vector<std::string>& entries) {
    list.Clear();
    for (const std::string& e : entries)
        list.Add(AnsiToString(e));
}

std::vector<std::string> Entries(const TZovStringList& list) {
    std::vector<std::string> r;
    for (const String& s : list.Items())
        r.push_back(StringToAnsi(s));
    return r;
}

// A report with the output of one insertion.
struct TInsertion {
    TFakeReport report;
    MemoryStream out;
    std::string Insert(const std::string& fragment, bool par = false) {
        const int64_t before = out.Size();
        if (par)
            InsertRtfMemoPar(report, out, AnsiToString(fragment));
        else
            InsertRtfMemo(report, out, AnsiToString(fragment));
        EXPECT_EQ(out.Position(), out.Size());
        return out.Bytes().substr(static_cast<size_t>(before));
    }
};

TEST(ReplTable, TranslatesListedNumbersAndKeepsOthers) {
    TZOVReplTable t;
    EXPECT_EQ(t.Old2New(5), 5);
    t.AddRepl(3, 7);
    t.AddRepl(1, 2);
    EXPECT_EQ(t.Old2New(1), 2);
    EXPECT_EQ(t.Old2New(3), 7);
    EXPECT_EQ(t.Old2New(2), 2);
    EXPECT_EQ(t.Old2New(-1), -1);
    // A pair added after a lookup is found: the table sorts again.
    t.AddRepl(0, 9);
    EXPECT_EQ(t.Old2New(0), 9);
    EXPECT_EQ(t.Old2New(3), 7);
}

TEST(FontStrings, AcceptsOnlyFontGroupsWithANumber) {
    TZOVFontStrings fonts(nullptr);
    struct {
        const char* entry;
        bool ok;
    } cases[] = {
        {"{\\f2\\fswiss Arial;}", true},
        {"{\\f12}", true},
        {"{\\f1}", false},
        {"{\\f Arial;}", false},
        {"{\\fx Arial;}", false},
        {"{\\f1 Arial;", false},
        {"\\f1 Arial;}}", false},
        // Used to refuse a theme font, whose number the body still used.
        {"{\\flomajor\\f31500 Times;}", true},
        {"{\\fhimajor \\f31501 Times;}", true},
        {"{\\flomajor Times;}", false},
        {"{\\fhiminorx\\f1 Times;}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(fonts.Add(c.entry), c.ok);
        EXPECT_EQ(fonts.AddNew(c.entry), c.ok);
    }
    EXPECT_EQ(fonts.GetString(0), "{\\f2\\fswiss Arial;}");
    EXPECT_EQ(fonts.GetString(1), "{\\f12}");
    EXPECT_EQ(fonts.GetString(2), "{\\f31500\\flomajor Times;}");
    EXPECT_EQ(fonts.GetString(3), "{\\f31501\\fhimajor Times;}");
    EXPECT_EQ(fonts.GetString(4), "");
    EXPECT_EQ(fonts.GetString(-1), "");
    EXPECT_EQ(fonts.HighNumber(), 31501);
}

TEST(FontStrings, MergesAnEqualFontAndNumbersANewOneAfterTheHighest) {
    TZOVFontStrings fonts(nullptr);
    ASSERT_TRUE(fonts.Add("{\\f0\\froman Times;}"));
    ASSERT_TRUE(fonts.Add("{\\f2\\fswiss Arial;}"));
    ASSERT_TRUE(fonts.Add("{\\f3\\fmodern Courier;}"));
    EXPECT_TRUE(fonts.AddNew("{\\f0\\fswiss Arial;}"));
    EXPECT_TRUE(fonts.AddNew("{\\f1\\fnil Symbol;}"));
    EXPECT_EQ(fonts.Old2New(0), 2);
    EXPECT_EQ(fonts.Old2New(1), 4);
    EXPECT_EQ(fonts.Count(), 4);
    EXPECT_EQ(fonts.GetString(3), "{\\f4\\fnil Symbol;}");
    EXPECT_EQ(fonts.FindNumber("\\fswiss Arial;}"), 1);
    EXPECT_EQ(fonts.FindNumber("\\fswiss arial;}"), -1);
}

TEST(ColorStrings, MergesEqualEntriesAndAppendsOthers) {
    TZOVColorStrings colors(nullptr);
    EXPECT_TRUE(colors.Add(";"));
    EXPECT_TRUE(colors.Add("\\red255\\green0\\blue0;"));
    EXPECT_FALSE(colors.Add("\\red1\\green1\\blue1"));
    EXPECT_TRUE(colors.AddNew(0, ";"));
    EXPECT_TRUE(colors.AddNew(1, "\\red255\\green0\\blue0;"));
    EXPECT_TRUE(colors.AddNew(2, "\\red0\\green0\\blue255;"));
    EXPECT_FALSE(colors.AddNew(3, "\\red0"));
    EXPECT_EQ(colors.Old2New(0), 0);
    EXPECT_EQ(colors.Old2New(1), 1);
    EXPECT_EQ(colors.Old2New(2), 2);
    EXPECT_EQ(colors.Old2New(3), 3);
    EXPECT_EQ(colors.Count(), 3);
    EXPECT_EQ(colors.GetString(2), "\\red0\\green0\\blue255;");
    EXPECT_EQ(colors.GetString(3), "");
}

struct TCutCase {
    const char* entry;
    const char* number;
    uint8_t kind;
    const char* rest;
};

TEST(StyleStrings, CutNumberReadsKindAndNumber) {
    const TCutCase cases[] = {
        {"{\\s1 Heading;}", "1", 1, " Heading;}"},
        {"{\\s12\\ql X;}", "12", 1, "\\ql X;}"},
        {"{\\*\\cs10 \\additive Default;}", "10", 2, " \\additive Default;}"},
        {"{\\*\\ds3 S;}", "3", 3, " S;}"},
        {"{\\*\\ts11\\tsrowd T;}", "11", 4, "\\tsrowd T;}"},
        {"{\\cs5 C;}", "5", 2, " C;}"},
        {"{\\ds6 D;}", "6", 3, " D;}"},
        {"{\\ts7 T;}", "7", 4, " T;}"},
        {"{\\ql Normal;}", "0", 1, "\\ql Normal;}"},
        // "\sb" is space before, not a style number.
        {"{\\sb120 Normal;}", "0", 1, "\\sb120 Normal;}"},
        {"{\\s;}", "0", 0, "{\\s;}"},
    };
    for (const TCutCase& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string s = c.entry;
        uint8_t t = 99;
        EXPECT_EQ(TZOVStyleStrings::CutNumber(s, t), c.number);
        EXPECT_EQ(t, c.kind);
        EXPECT_EQ(s, c.rest);
    }
}

TEST(StyleStrings, AddsWellFormedStylesInTheirOwnForm) {
    TZOVStyleStrings styles(nullptr);
    EXPECT_TRUE(styles.Add("{\\ql\\snext0 Normal;}"));
    EXPECT_TRUE(styles.Add("{\\s3\r\n\\b Heading;}\r\n"));
    EXPECT_TRUE(styles.Add("{\\*\\cs10 \\additive Default;}"));
    EXPECT_TRUE(styles.Add("{\\ds4 D;}"));
    EXPECT_TRUE(styles.Add("{\\*\\ts11 T;}"));
    EXPECT_FALSE(styles.Add("{\\s2 Broken}"));
    EXPECT_FALSE(styles.Add("\\s2 X;}"));
    EXPECT_EQ(styles.HighNumber(), 11);
    std::vector<std::string> got;
    for (int32_t i = 0; i < styles.Count(); ++i)
        got.push_back(styles.GetString(i));
    EXPECT_EQ(got, (std::vector<std::string>{"{\\s0\\ql\\snext0 Normal;}", "{\\s3\\b Heading;}",
                                             "{\\*\\cs10 \\additive Default;}", "{\\ds4 D;}",
                                             "{\\*\\ts11 T;}"}));
}

TEST(StyleStrings, MergesOnlyStylesWithoutReferencesToOthers) {
    MemoryStream empty;
    TZovStream owner(nullptr, empty);
    TZOVStyleStrings& styles = owner.StyleTable();
    ASSERT_TRUE(styles.Add("{\\ql\\snext0 Normal;}"));
    ASSERT_TRUE(styles.Add("{\\s1\\ql\\b\\snext0 Heading;}"));
    ASSERT_TRUE(styles.Add("{\\s5\\qc Title;}"));

    EXPECT_TRUE(styles.AddNew("{\\s1\\ql\\b\\snext1 Heading;}"));        // merged with 1
    EXPECT_TRUE(styles.AddNew("{\\s2\\ql\\b\\sbasedon1\\snext2 Sub;}")); // based on: new 6
    EXPECT_TRUE(styles.AddNew("{\\s8\\qc\\snext8 Title;}"));             // 5 has no \snext: new 7
    EXPECT_TRUE(styles.AddNew("{\\s3\\qc\\snext1 Title;}"));  // next is another style: new 8
    EXPECT_TRUE(styles.AddNew("{\\s4\\QC Title;}"));          // letter case counts: new 9
    EXPECT_TRUE(styles.AddNew("{\\s7\\qc Title;}"));          // equal to 5
    EXPECT_TRUE(styles.AddNew("{\\s9\\ql\\slink2 Linked;}")); // linked: new 10
    EXPECT_FALSE(styles.AddNew("{\\s10 Broken}"));

    EXPECT_EQ(styles.Old2New(1), 1);
    EXPECT_EQ(styles.Old2New(2), 6);
    EXPECT_EQ(styles.Old2New(8), 7);
    EXPECT_EQ(styles.Old2New(3), 8);
    EXPECT_EQ(styles.Old2New(4), 9);
    EXPECT_EQ(styles.Old2New(7), 5);
    EXPECT_EQ(styles.Old2New(9), 10);
    EXPECT_EQ(styles.Old2New(10), 10);
    EXPECT_EQ(styles.Count(), 8);
}

TEST(StyleStrings, CorrectNewStylesTranslatesReferencesOfNewStylesOnly) {
    MemoryStream empty;
    TZovStream owner(nullptr, empty);
    owner.FontTable().AddRepl(1, 4);
    owner.ColorTable().AddRepl(2, 3);
    TZOVStyleStrings& styles = owner.StyleTable();
    ASSERT_TRUE(styles.Add("{\\s1\\f1\\cf2\\snext1 Report;}"));
    ASSERT_TRUE(styles.AddNew("{\\s1\\f1\\fs20\\cf2\\chcfpat2\\sbasedon2\\snext2 A;}"));
    ASSERT_TRUE(styles.AddNew("{\\s2\\f1\\loch\\f1\\hich\\af1\\sbasedon1\\sbasedon1\\slink1 B;}"));
    styles.CorrectNewStyles();
    EXPECT_EQ(styles.GetString(0), "{\\s1\\f1\\cf2\\snext1 Report;}");
    // Used to leave "\\chcfpat" and "\\af" with the fragment's numbers.
    EXPECT_EQ(styles.GetString(1), "{\\s2\\f4\\fs20\\cf3\\chcfpat3\\sbasedon3\\snext3 A;}");
    EXPECT_EQ(styles.GetString(2),
              "{\\s3\\f4\\loch\\f4\\hich\\af4\\sbasedon2\\sbasedon1\\slink2 B;}");
    // Corrected once: a second call changes nothing.
    styles.CorrectNewStyles();
    EXPECT_EQ(styles.GetString(1), "{\\s2\\f4\\fs20\\cf3\\chcfpat3\\sbasedon3\\snext3 A;}");
}

// The fragment's tables: fonts 0 (new) and 1 (equal to report font 5), colour 1 (new),
// four styles of the four kinds; its default font is 1.
const std::string fragmentHead =
    "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fnil Alpha;}{\\f1\\fnil Beta;}}"
    "{\\colortbl;\\red1\\green2\\blue3;}"
    "{\\stylesheet{\\s1 P;}{\\*\\cs2 \\additive C;}{\\*\\ts3 T;}{\\ds4 D;}}";

void FillReport(TFakeReport& report) {
    Fill(report.FFonts, {"{\\f0\\fnil Other;}", "{\\f5\\fnil Beta;}"});
    Fill(report.FColors, {";", "\\red9\\green9\\blue9;"});
    Fill(report.FStyles, {"{\\s7 Q;}"});
}

struct TTranslateCase {
    const char* name;
    const char* body;
    bool inTable;
    const char* out;
};

const TTranslateCase translateCases[] = {
    {"Font", "\\f0 x\\f1 y", false, "\\f6 x\\f5 y"},
    {"ListFont", "\\pnf0 ", false, "\\pnf6 "},
    // Used to drop all four words: runs of associated text lost their fonts.
    {"AssociatedFonts", "\\loch\\af0\\hich\\af1\\dbch\\f0 ", false,
     "\\loch\\af6\\hich\\af5\\dbch\\f6 "},
    {"UnknownFontKept", "\\f9 ", false, "\\f9 "},
    {"Colours", "\\cf1 \\cb1\\highlight1\\ulc0\\chcbpat1 ", false,
     "\\cf2 \\cb2\\highlight2\\ulc0\\chcbpat2 "},
    {"Styles", "\\s1\\cs2\\ts3\\ds4 ", false, "\\s8\\cs9\\ts10\\ds11 "},
    {"PlainTakesTheDefaultFont", "\\plain x", false, "\\plain\\f5 x"},
    {"CellShadingOutsideATable", "\\clcbpat1\\clcfpat0 ", false, "\\clcbpat2\\clcfpat0 "},
    {"CellShadingInsideATable", "\\clcbpat1\\clcfpat0 x", true, "x"},
    {"RowAndPardOutsideATable", "\\pard a\\cell\\row ", false, "\\pard a\\cell\\row "},
    {"RowAndPardInsideATable", "\\pard a\\cell\\row ", true, "\\pard\\intbl a\\line "},
    {"UpperCaseKeyword", "\\CF1 ", false, "\\CF2 "},
};

class TranslateKeyword : public ::testing::TestWithParam<TTranslateCase> {};

TEST_P(TranslateKeyword, WritesTheReportNumber) {
    const TTranslateCase& c = GetParam();
    TInsertion ins;
    FillReport(ins.report);
    ins.report.FInTable = c.inTable;
    EXPECT_EQ(ins.Insert(fragmentHead + c.body + "}"), "{" + std::string(c.out) + "}");
}

INSTANTIATE_TEST_SUITE_P(Keywords, TranslateKeyword, ::testing::ValuesIn(translateCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(InsertRtfMemo, ReplacesTheReportListsByTheMergedTables) {
    TInsertion ins;
    FillReport(ins.report);
    ins.report.FFonts.Add(AnsiToString("{\\f Times;}"));
    ins.report.FStyles.Add(AnsiToString("{\\s8 NoEnd}"));
    ins.Insert(fragmentHead + "x}");
    EXPECT_EQ(Entries(ins.report.FFonts),
              (std::vector<std::string>{"{\\f0\\fnil Other;}", "{\\f5\\fnil Beta;}",
                                        "{\\f6\\fnil Alpha;}"}));
    EXPECT_EQ(Entries(ins.report.FColors),
              (std::vector<std::string>{";", "\\red9\\green9\\blue9;", "\\red1\\green2\\blue3;"}));
    EXPECT_EQ(Entries(ins.report.FStyles),
              (std::vector<std::string>{"{\\s7 Q;}", "{\\s8 P;}", "{\\*\\cs9 \\additive C;}",
                                        "{\\*\\ts10 T;}", "{\\s0 Normal;}", "{\\ds11 D;}"}));
}

// Readers that take every character and table style for style 0 gave each paragraph the last
// one's formatting and the text of its name before an escape ("Fu" for "Fu\'dfnote"). A
// report without style 0 gets a plain one after them (ReplacesTheReportListsByTheMergedTables).
TEST(InsertRtfMemo, WritesNewCharacterAndTableStylesBeforeTheReportStyleZero) {
    TInsertion ins;
    FillReport(ins.report);
    Fill(ins.report.FStyles, {"{\\s0 Normal;}", "{\\*\\cs1 \\additive Old;}", "{\\s7 Q;}"});
    ins.Insert(fragmentHead + "x}");
    EXPECT_EQ(
        ins.Insert("{\\rtf1{\\stylesheet{\\*\\cs1 \\additive\\super Fu\\'dfnote;}}{\\cs1 x}}"),
        "{{\\cs12 x}}");
    EXPECT_EQ(Entries(ins.report.FStyles),
              (std::vector<std::string>{"{\\*\\cs9 \\additive C;}", "{\\*\\ts10 T;}",
                                        "{\\*\\cs12 \\additive\\super Fu\\'dfnote;}",
                                        "{\\s0 Normal;}", "{\\*\\cs1 \\additive Old;}", "{\\s7 Q;}",
                                        "{\\s8 P;}", "{\\ds11 D;}"}));
}

// Used to drop theme fonts and fonts listed without braces while the body kept their numbers.
TEST(InsertRtfMemo, TakesThemeFontsAndFontsListedWithoutBraces) {
    const struct {
        const char* name;
        std::string fragment, out, added;
    } cases[] = {
        {"ThemeFont",
         "{\\rtf1{\\fonttbl{\\f0\\fnil Beta;}{\\fhiminor\\f31506\\fswiss Calibri;}}"
         "\\f31506 a\\f0 b}",
         "{\\f6 a\\f5 b}", "{\\f6\\fhiminor\\fswiss Calibri;}"},
        {"NoInnerBraces",
         "{\\rtf1{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\r\n\\f1\\fnil Beta;}\\f0 a\\f1 b}",
         "{\\f6 a\\f5 b}", "{\\f6\\fswiss\\fcharset0 Helvetica;}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInsertion ins;
        FillReport(ins.report);
        EXPECT_EQ(ins.Insert(c.fragment), c.out);
        EXPECT_EQ(Entries(ins.report.FFonts),
                  (std::vector<std::string>{"{\\f0\\fnil Other;}", "{\\f5\\fnil Beta;}", c.added}));
    }
}

// Text in another code page than the report's (1252 here) used to reach the report as its bytes,
// read there as other characters. It becomes Unicode with a fallback in the report's code page,
// in a group that sets one fallback where the fragment has not; text in the report's code page,
// symbol fonts and the fragment's own fallbacks stay as they are.
TEST(InsertRtfMemo, WritesTextOfOtherCodePagesAsUnicode) {
    const struct {
        const char* name;
        std::string fragment, out;
    } cases[] = {
        {"DocumentCodePage", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 T;}}\\f0 \\'cf\\'e0}",
         "{\\f1 {\\uc1\\u1055\\'3F}{\\uc1\\u1072\\'3F}}"},
        {"FontCharsets",
         "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\fcharset0 B;}}\\f0 \\'cf\\f1 "
         "\\'e9}",
         "{\\uc1\\f1 \\u1055\\'3F\\f2 \\'e9}"},
        {"FontCodePage", "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0\\fcharset0\\cpg1253 A;}}\\f0 \\'e1}",
         "{\\uc1\\f1 \\u945\\'3F}"},
        {"MacFontsWithoutBraces", "{\\rtf1\\mac{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 \\'8a}",
         "{\\f1 {\\uc1\\u228\\'E4}}"},
        {"DoubleBytePairs",
         "{\\rtf1\\ansi\\ansicpg932\\uc2{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 "
         "\\'83V\\'83\r\n\\'93}",
         "{\\uc2\\f1 {\\uc1\\u12471\\'3F}\r\n{\\uc1\\u12531\\'3F}}"},
        {"LoneLeadByte", "{\\rtf1\\ansi\\ansicpg932\\uc1{\\fonttbl{\\f0 M;}}\\f0 \\'83}a",
         "{\\uc1\\f1 ?}a"},
        {"FallbackOfTheFragment",
         "{\\rtf1\\ansi\\ansicpg1251\\uc1{\\fonttbl{\\f0 T;}}\\f0\\u1055\\'cf a}",
         "{\\uc1\\f1\\u1055\\'cf a}"},
        {"SymbolFont", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7}",
         "{\\f1 \\'b7}"},
        {"ReportCodePage", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 T;}}\\f0 \\'e9}",
         "{\\f1 \\'e9}"},
        {"GroupKeepsItsFont",
         "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f0{\\f1 \\'cf}"
         "\\'e9}",
         "{\\uc1\\f1{\\f2 \\u1055\\'3F}\\'e9}"},
        {"PlainTakesTheDefaultFont",
         "{\\rtf1\\ansi\\uc1\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f0 "
         "\\'e9\\plain\\'cf}",
         "{\\uc1\\f1 \\'e9\\plain\\f2\\u1055\\'3F}"},
        {"DoubleByteRunsTakeTheAssociatedFont",
         "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f0\\dbch\\af1 "
         "\\'cf\\loch\\f0 \\'e9}",
         "{\\uc1\\f1\\dbch\\af2 \\u1055\\'3F\\loch\\f1 \\'e9}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInsertion ins;
        EXPECT_EQ(ins.Insert(c.fragment), c.out);
    }
}

TEST(InsertRtfMemo, FindsTheFontsOfAnEarlierFragmentByText) {
    TInsertion ins;
    FillReport(ins.report);
    EXPECT_EQ(ins.Insert(fragmentHead + "\\f0 a}"), "{\\f6 a}");
    EXPECT_EQ(ins.Insert("{\\rtf1{\\fonttbl{\\f3\\fnil Alpha;}{\\f4\\fnil Gamma;}}\\f3 b\\f4 c}"),
              "{\\f6 b\\f7 c}");
    EXPECT_EQ(ins.report.FFonts.Count(), 4);
}

TEST(InsertRtfMemo, MapsTheAutomaticColourOfARichEditTable) {
    TInsertion ins;
    Fill(ins.report.FColors, {";", "\\red255\\green0\\blue0;"});
    // RichEdit writes a blank before the first ";".
    EXPECT_EQ(ins.Insert("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                         "\\cf0 a\\cf1 b\\cf2 c}"),
              "{\\cf0 a\\cf1 b\\cf2 c}");
    EXPECT_EQ(ins.report.FColors.Count(), 3);
}

TEST(InsertRtfMemo, PlainUsesTheReportNumberOfDefaultFontZero) {
    TInsertion ins;
    Fill(ins.report.FFonts, {"{\\f0\\fnil A;}", "{\\f1\\fnil B;}"});
    EXPECT_EQ(ins.Insert("{\\rtf1\\deff0{\\fonttbl{\\f0\\fnil B;}}\\plain x}"), "{\\plain\\f1 x}");
}

TEST(InsertRtfMemo, KeywordWithoutItsNumberAborts) {
    for (const char* fragment : {"{\\rtf1 \\f x}", "{\\rtf1 \\cf", "{\\rtf1 \\deff x}"}) {
        SCOPED_TRACE(fragment);
        TInsertion ins;
        test::ExpectRaises<EConvertError>([&] { ins.Insert(fragment); },
                                          u"'' is not a valid integer value");
    }
}

// A \plain after the blanked mark still gains the fragment's default font in the report.
TEST(InsertRtfMemoPar, BlanksTheLastParagraphMark) {
    TInsertion ins;
    ins.out.WriteBytes("BEFORE");
    EXPECT_EQ(ins.Insert("{\\rtf1 a\\par b\\par }", true), "{a\\par b\r\r\r\r\r}");
    EXPECT_EQ(ins.Insert("{\\rtf1 c\\par}", true), "{c\r\r\r\r}");
    EXPECT_EQ(ins.Insert("{\\rtf1 d}", true), "{d}");
    EXPECT_EQ(ins.Insert("{\\rtf1 e\\par }", false), "{e\\par }");
    EXPECT_EQ(ins.Insert("{\\rtf1 f\\par\\pard\\plain\r\n}", true),
              "{f\r\r\r\r\\pard\\plain\\f0\r\n}");
    // Used to join the last two paragraphs of a fragment that does not end with a mark.
    EXPECT_EQ(ins.Insert("{\\rtf1 g\\par h}", true), "{g\\par h}");
    // A control word before the blanked mark is ended by a blank: some readers take a carriage
    // return for text and lose what follows the fragment.
    EXPECT_EQ(ins.Insert("{\\rtf1 i\\b0\\par }", true), "{i\\b0 \r\r\r\r}");
}

TEST(InsertRtfMemoStream, ProcessesTheStreamFromItsBeginning) {
    TFakeReport report;
    MemoryStream out;
    MemoryStream fragment("{\\rtf1 a\\par }");
    fragment.Seek(0, TSeekOrigin::soEnd);
    InsertRtfMemoStream(report, out, fragment);
    EXPECT_EQ(out.Bytes(), "{a\\par }");
    MemoryStream out2;
    InsertRtfMemoStreamPar(report, out2, fragment);
    EXPECT_EQ(out2.Bytes(), "{a\r\r\r\r\r}");
}

// A numbered list as word processors write it: the list's bullet font, the override, and
// the numbering text for readers without lists.
const std::string listFragment =
    "{\\rtf1{\\fonttbl{\\f0\\fnil Alpha;}{\\f1\\fnil Symbol;}}"
    "{\\*\\listtable{\\list\\listtemplateid5{\\listlevel\\levelnfc23{\\leveltext \\'01\\'b7;}"
    "\\f1\\fi-360\\li720}\\listid77}{\\*\\listpicture{\\pict x}}}"
    "{\\*\\listoverridetable{\\listoverride\\listid77\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid99\\listoverridecount0\\ls2}}"
    "{\\listtext\\pard\\plain\\f1 \\'b7\\tab}\\pard\\ls1\\ilvl0 one\\par"
    "\\pard\\ls2 two\\par}";

TEST(InsertRtfMemo, CarriesListsAboveTheReportNumbers) {
    TInsertion ins;
    ins.report.FKeepsLists = true;
    ins.report.FFonts.Add(u"{\\f0\\fnil Report;}");
    ins.report.FLists.LastListId = 100;
    ins.report.FLists.LastLs = 3;
    // The numbering text stays a "\\listtext" group, which readers of lists skip (it used to
    // be dropped, and readers without lists lost the numbers); an override of an undefined
    // list is dropped with its paragraphs' reference.
    EXPECT_EQ(
        ins.Insert(listFragment),
        "{{\\listtext\\pard\\plain\\f1\\f2 \\'b7\\tab}\\pard\\ls4\\ilvl0 one\\par\\pard two\\par}");
    const std::vector<std::string> lists{
        "{\\list\\listtemplateid5{\\listlevel\\levelnfc23"
        "{\\leveltext \\'01\\'b7;}\\f2\\fi-360\\li720}\\listid101}"};
    const std::vector<std::string> overrides{
        "{\\listoverride\\listid101\\listoverridecount0\\ls4}"};
    EXPECT_EQ(ins.report.FLists.Lists, lists);
    EXPECT_EQ(ins.report.FLists.Overrides, overrides);

    // The same fragment again (one per record) uses the same list; another list with the
    // same numbers in its own document gets fresh ones.
    EXPECT_EQ(
        ins.Insert(listFragment),
        "{{\\listtext\\pard\\plain\\f1\\f2 \\'b7\\tab}\\pard\\ls4\\ilvl0 one\\par\\pard two\\par}");
    EXPECT_EQ(ins.report.FLists.Lists, lists);
    std::string other = listFragment;
    other.replace(other.find("\\levelnfc23"), 11, "\\levelnfc0");
    EXPECT_EQ(
        ins.Insert(other),
        "{{\\listtext\\pard\\plain\\f1\\f2 \\'b7\\tab}\\pard\\ls5\\ilvl0 one\\par\\pard two\\par}");
    ASSERT_EQ(ins.report.FLists.Lists.size(), 2u);
    EXPECT_NE(ins.report.FLists.Lists[1].find("\\listid102}"), std::string::npos);
    EXPECT_EQ(ins.report.FLists.Overrides.back(),
              "{\\listoverride\\listid102\\listoverridecount0\\ls5}");
}

TEST(InsertRtfMemo, WithoutReportListsKeepsTheNumberingText) {
    TInsertion ins;
    ins.report.FFonts.Add(u"{\\f0\\fnil Report;}");
    EXPECT_EQ(ins.Insert(listFragment),
              "{{\\pard\\plain\\f1\\f2 \\'b7\\tab}\\pard\\ilvl0 one\\par\\pard two\\par}");
}

TEST(InsertRtfMemo, KeepsFootnotesAndDropsContentsAndIndexEntries) {
    TInsertion ins;
    EXPECT_EQ(ins.Insert("{\\rtf1 a{\\chftn{\\footnote\\pard{\\chftn} note}}"
                         "{\\tc\\v entry}{\\tcn x}{\\xe\\v word} b}"),
              "{a{\\chftn{\\footnote\\pard{\\chftn} note}} b}");
}

// Lists come from data: entries without numbers and a table never closed leave the report's
// lists as they were, or end the fragment there.
TEST(InsertRtfMemo, MalformedListsAddNothing) {
    struct TCase {
        const char* name;
        std::string fragment;
        std::string out;
    };
    const TCase cases[] = {
        {"NoNumbers",
         "{\\*\\listtable{\\list\\listid}}{\\*\\listoverridetable{\\listoverride\\ls}}x}", "x}"},
        {"OverrideOfUnknownList", "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}\\ls1 x}",
         "x}"},
        {"UnclosedTable", "a{\\*\\listtable{\\list\\listid3}\\ls1 x", "a}"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInsertion ins;
        ins.report.FKeepsLists = true;
        EXPECT_EQ(ins.Insert("{\\rtf1" + c.fragment), "{" + c.out);
        EXPECT_TRUE(ins.report.FLists.Lists.empty());
        EXPECT_TRUE(ins.report.FLists.Overrides.empty());
    }
}

// An overlong list id is read clamped, as word processors read it, and the list is carried over
// under a number of the report's.
TEST(InsertRtfMemo, OverlongListIdIsReadClamped) {
    TInsertion ins;
    ins.report.FKeepsLists = true;
    EXPECT_EQ(ins.Insert("{\\rtf1{\\*\\listtable{\\list\\listid99999999999}}{\\*\\listoverridetable"
                         "{\\listoverride\\listid99999999999\\ls1}}\\ls1 x}"),
              "{\\ls1 x}");
    EXPECT_EQ(ins.report.FLists.Lists, std::vector<std::string>{"{\\list\\listid1}"});
    EXPECT_EQ(ins.report.FLists.Overrides,
              std::vector<std::string>{"{\\listoverride\\listid1\\ls1}"});
}

} // namespace
} // namespace zov
