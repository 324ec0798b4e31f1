#include "rtf/field_text.h"

#include "rtf/scan_report.h"
#include "support/expect_raises.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>

namespace zov {
namespace {

using test::TScanReport;

struct TCutCase {
    const char* name;
    std::u16string_view rtf;
    std::u16string_view field;
    std::u16string_view outside;
    int32_t skipCount = 1;
};

constexpr TCutCase cutCases[] = {
    {"GroupInsideName", u"Cust{\\b om}er", u"Customer", u"{\\b }"},
    {"LanguageChange", u"Order\\lang1033  Date", u"OrderDate", u"\\lang1033 "},
    {"BracketsKeepSpaces", u"[Order\\lang1033  Date]", u"Order Date", u"\\lang1033 "},
    {"BracketedLetterIsTrimmed", u"[ x ]", u"x", u""},
    {"QuotedStringKeepsSpaces", u"Format(x,\\ldblquote dd mm\\rdblquote )",
     u"Format(x,\u201Cdd mm\u201D)", u""},
    {"SingleQuoteWords", u"F(\\lquote a b\\rquote )", u"F('a b')", u""},
    // A control word at the end takes the padding space that ends it.
    {"QuoteWordFollowedByLetter", u"\\lquotex", u"", u"\\lquotex "},
    {"Unicode", u"\\u1055?", u"\u041F", u""},
    {"UnicodeAtTheEnd", u"\\u1055", u"\u041F", u""},
    {"UnicodeTwoFallbacks", u"\\u1055??a", u"\u041Fa", u"", 2},
    {"UnicodeHexFallback", u"\\u1055\\'3fa", u"\u041Fa", u""},
    {"UnicodeCountZeroStillDropsOne", u"\\u1055?a", u"\u041Fa", u"", 0},
    {"NegativeUnicode", u"\\u-3913?", u"\uF0B7", u""},
    {"UnicodeSkipCountFromField", u"\\uc2 \\u1055??a", u"\u041Fa", u"\\uc2 "},
    {"HexEscape", u"a\\'e9b", u"a\u00E9b", u""},
    {"HexZeroGivesNothing", u"a\\'00b", u"ab", u""},
    {"HexInvalidGivesNothing", u"a\\'zzb", u"ab", u""},
    {"Caret", u"a^b", u"ab", u"^"},
    {"EscapedCharacters", u"a\\\\b\\{c\\}d\\~e", u"a\\b{c}de", u""},
    {"ControlSymbolTakesFollowingText", u"a\\*b c", u"ac", u"\\*b "},
    {"CharactersAboveCyrillicGoOutside", u"a\u0450b\u2013c", u"abc", u"\u0450\u2013"},
    {"LineFeedAndTabGoOutside", u"a\nb\tc", u"abc", u"\n\t"},
    // Used to take the text after the line break into the control word.
    {"LineBreakEndsAControlWord", u"Cu\\loch\nst", u"Cust", u"\\loch\n"},
    {"ParagraphNumbering", u"{\\*\\pntext 1.}Name", u"Name", u"{\\*\\pntext 1.}"},
    {"ParagraphNumberingNested", u"{\\*\\pn \\pnlvl{\\pntxta .}}A", u"A",
     u"{\\*\\pn \\pnlvl{\\pntxta .}}"},
    {"NotParagraphNumbering", u"{\\*\\pn1}x", u"x", u"{\\*\\pn1}"},
    {"SpacesInsideQuotesStay", u"F( \"a  b\" , 'c d' )", u"F(\"a  b\",'c d')", u""},
    {"RawCurlyQuotesAreFieldText", u"F(\u201Ca b\u201D)", u"F(\u201Ca b\u201D)", u""},
};

class CutRtString : public ::testing::TestWithParam<TCutCase> {};

TEST_P(CutRtString, SeparatesTextAndFormatting) {
    TScanReport r;
    r.Scan().UnicodeSkipCount = GetParam().skipCount;
    String fld = u"old", out = u"old";
    r.CutRtString(String(GetParam().rtf), fld, out);
    EXPECT_EQ(fld, GetParam().field);
    EXPECT_EQ(out, GetParam().outside);
}
INSTANTIATE_TEST_SUITE_P(Cases, CutRtString, ::testing::ValuesIn(cutCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(CutRtStringState, BracesSaveAndRestoreTheSkipCount) {
    TScanReport r;
    String fld, out;
    r.CutRtString(u"{\\uc3 a}b", fld, out);
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 1);
    r.CutRtString(u"{\\uc3 a", fld, out);
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 3);
    r.CutRtString(u"}", fld, out);
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 1);
    // An unbalanced brace pops an empty stack; one fallback character is still dropped.
    r.CutRtString(u"}\\u1055?x", fld, out);
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 0);
    EXPECT_EQ(fld, u"\u041Fx");
}

TEST(CutRtStringState, SkippingNeverContinuesIntoTheNextCut) {
    TScanReport r;
    r.Scan().UnicodeSkipCount = 2;
    String fld, out;
    r.CutRtString(u"\\u1055?", fld, out);
    r.CutRtString(u"ab", fld, out);
    EXPECT_EQ(fld, u"ab");
}

// Overlong numbers used to stop the report with "'99999999999' is not a valid integer value".
TEST(CutRtStringState, OverlongNumbersAreClamped) {
    const struct {
        std::u16string_view rtf;
        std::u16string_view field;
        int32_t skipCount;
    } cases[] = {
        {u"\\u99999999999?a", u"\uFFFFa", 1},
        {u"\\u-99999999999?a", u"a", 1},
        {u"\\uc99999999999 x\\u65 bc", u"xA", INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(String(c.rtf)));
        TScanReport r;
        String fld, out;
        r.CutRtString(String(c.rtf), fld, out);
        EXPECT_EQ(fld, c.field);
        EXPECT_EQ(r.Scan().UnicodeSkipCount, c.skipCount);
    }
}

TEST(SqueezeFieldText, SecondPhaseRules) {
    EXPECT_EQ(SqueezeFieldText(u"  a b  "), u"ab");
    EXPECT_EQ(SqueezeFieldText(u"[a b] c"), u"a bc");
    EXPECT_EQ(SqueezeFieldText(u"\"[a] b\" [c]"), u"\"[a] b\"c");
    EXPECT_EQ(SqueezeFieldText(u"\u00ABa \u00AB b\u00BB c"), u"\u00ABa \u00AB b\u00BBc");
    EXPECT_EQ(SqueezeFieldText(u"\"open only"), u"\"open only");
}

// KillPar is called with the read position after a command's closing marker; the templates below
// put the command \\C\\ after "{\rtf1".
struct TKillCase {
    const char* name;
    const char* rtf;
    const char16_t* result;
    bool removed;
};

constexpr TKillCase killCases[] = {
    {"AloneInParagraph", "{\\rtf1 x\\par \\\\C\\\\\\par y}", u"", true},
    {"FormattingAround", "{\\rtf1 x\\par\\pard\\b \\\\C\\\\\\b0 \\par y}", u"\\b0 ", true},
    {"TextBefore", "{\\rtf1 x\\par a\\\\C\\\\\\par y}", u"", false},
    {"TextAfter", "{\\rtf1 x\\par \\\\C\\\\ a\\par y}", u"", false},
    {"CellDoesNotStopTheSearch", "{\\rtf1 x\\par \\\\C\\\\\\cell a\\par y}", u"", false},
    {"ParagraphMarkWithDigitIsNot", "{\\rtf1 x\\par \\\\C\\\\\\par2 b\\par y}", u"", false},
    {"NoParagraphMarkAfter", "{\\rtf1 x\\par \\\\C\\\\ }", u"", false},
    {"FirstParagraph", "{\\rtf1 a \\\\C\\\\\\par y}", u"", true},
    // The mark is looked for in growing steps; text far from the command still counts, and a
    // control word cut by a step is read whole. "\\u65536" is U+0000, no text, but its first
    // digits alone ("\\u6553", ending at the first step) would be.
    {"TextPastTheFirstStep",
     "{\\rtf1 x\\par "
     "\\\\C\\\\\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b"
     "\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b a\\par y}",
     u"", false},
    {"TextBeforeFarFromTheBoundary",
     "{\\rtf1 x\\par "
     "\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b"
     "\\b\\b\\b\\b\\b\\b\\b\\b\\b a\\\\C\\\\\\par y}",
     u"", false},
    {"ControlWordAcrossTheFirstStep",
     "{\\rtf1 x\\par "
     "\\\\C\\\\\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b"
     "\\b\\u65536 \\par y}",
     u"\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\u65"
     u"536 ",
     true},
};

class KillPar : public ::testing::TestWithParam<TKillCase> {};

TEST_P(KillPar, TakesTheMarkOfAnEmptyParagraph) {
    TScanReport r;
    r.Load(GetParam().rtf);
    ASSERT_EQ(r.GetNextReportField(), u"C");
    const int32_t after = r.Tpl().Pnt;
    const std::string rtf = GetParam().rtf;
    EXPECT_EQ(r.KillPar(), GetParam().result);
    if (GetParam().removed) {
        size_t par = rtf.find("\\par", static_cast<size_t>(after - 1));
        EXPECT_EQ(r.Scan().LastBoundaryPnt, static_cast<int32_t>(par) + 1);
        size_t end = par + 4 + (rtf[par + 4] == ' ' ? 1 : 0);
        EXPECT_EQ(r.Tpl().Pnt, static_cast<int32_t>(end) + 1);
    } else {
        EXPECT_EQ(r.Tpl().Pnt, after);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, KillPar, ::testing::ValuesIn(killCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(KillParState, BracesAreCountedOnceWhateverTheOutcome) {
    // Used to count the braces between the boundary and the command a second time.
    TScanReport r;
    r.Load("{\\rtf1\\par {\\uc2 \\\\C\\\\ a\\par }\\\\D\\\\}");
    ASSERT_EQ(r.GetNextReportField(), u"C");
    EXPECT_EQ(r.KillPar(), u"");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 2);
    EXPECT_EQ(r.Scan().UcStack.Count(), 2);
    ASSERT_EQ(r.GetNextReportField(), u"D");
    EXPECT_EQ(r.Scan().UnicodeSkipCount, 1);

    // Taken: the braces up to the mark are counted by the cut, since nobody walks them again.
    TScanReport t;
    t.Load("{\\rtf1\\par \\\\C\\\\{\\uc2 \\par }\\\\D\\\\}");
    ASSERT_EQ(t.GetNextReportField(), u"C");
    EXPECT_EQ(t.KillPar(), u"{\\uc2 ");
    EXPECT_EQ(t.Scan().UnicodeSkipCount, 2);
    ASSERT_EQ(t.GetNextReportField(), u"D");
    EXPECT_EQ(t.Scan().UnicodeSkipCount, 1);
}

// Used to read the rest of the paragraph again for every block command in it: 10,000 commands
// in one paragraph took minutes to compile, and 300 next to 100 kB of text many seconds.
TEST(KillParScale, ManyCommandsInOneLongParagraphCompileInOneReading) {
    auto repeat = [](std::string_view s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    constexpr int n = 300;
    const std::string text = repeat("text ", 20000);
    const struct {
        const char* name;
        std::string body;
    } shapes[] = {
        {"Nested", repeat("\\\\if(1=1)\\\\ ", n) + "x" + repeat("\\\\endif\\\\", n) + text},
        {"InARow", repeat("\\\\if(1=1)\\\\x\\\\endif\\\\", n) + text},
        // Text first found far from the paragraph's start is found once for the paragraph.
        {"AfterLongBlanks",
         "\\par " + std::string(100000, ' ') + repeat("\\\\if(1=1)\\\\x\\\\endif\\\\", n)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string rtf = "{\\rtf1 " + shape.body + "\\par}";
        TZovRTF r;
        r.SetTemplateBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
        r.CompileOnly({});
        EXPECT_TRUE(r.ExecuteSuccessful());
    }
}

} // namespace
} // namespace zov
