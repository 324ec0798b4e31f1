/*
 * Checks how plain text becomes RTF and how names for new files are put together. TextToRtf is run
 * over a table of inputs, compared with NeedsRtfEscapes for the ASCII characters from 1 up, and
 * reached through a report to see that its Unicode setting is passed on. File names are tested
 * first with fixed tick and random numbers, then through a report, where only their pattern can be
 * checked.
 */
#include "rtf/text_encoding.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/zovrtf.h>

#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace zov {
namespace {

struct TEncodeCase {
    const char* name;
    std::u16string_view in;
    bool unicode;
    std::u16string_view out;
};

constexpr TEncodeCase encodeCases[] = {
    {"Empty", u"", false, u""},
    {"Reserved", u"a\t{}\\", false, u"a\\tab \\{\\}\\\\"},
    {"ControlWords", u"\v\f", false, u"\\line \\page "},
    {"CrLfIsOneParagraph", u"x\r\ny", false, u"x\\par \ny"},
    {"Latin1AsHex", u"caf\u00E9 \u00A0", false, u"caf\\'E9 \\'A0"},
    {"Latin1AsHexEvenWithUnicode", u"\u00E9", true, u"\\'E9"},
    // Used to leave the character for the writer, which wrote it as a raw 8-bit byte.
    {"AboveFFAsHexOfItsAnsiByte", u"\u20AC1\u0160", false, u"\\'801\\'8A"},
    {"AboveFFWithoutAnsiByte", u"a\u4E2Db\U0001F600", false, u"a?b??"},
    {"EuroWithFallback", u"\u20AC", true, u"{\\uc1 \\u8364 \\'80}"},
    {"NoByteFallsBackToQuestionMark", u"a\u4E2Db", true, u"{\\uc1 a\\u20013 \\'3Fb}"},
    {"SurrogatePairGivesTwoEscapes", u"\U0001F600", true, u"{\\uc1 \\u55357 \\'3F\\u56832 \\'3F}"},
    {"HighCodeUnitIsNeverNegative", u"\uFFFD", true, u"{\\uc1 \\u65533 \\'3F}"},
};

class TextToRtfCases : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(TextToRtfCases, Escapes) {
    EXPECT_EQ(TextToRtf(GetParam().in, GetParam().unicode), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, TextToRtfCases, ::testing::ValuesIn(encodeCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Text that skips the escaping must be exactly the text the escaping loop leaves alone: each
// ASCII character after one that forces the loop.
TEST(TextToRtf, PlainTextIsWhatTheLoopLeavesAlone) {
    for (char16_t c = 1; c < 0x80; ++c) {
        const String in{u'\u00E9', c};
        String unchanged = u"\\'E9";
        unchanged += c;
        const bool plain = !NeedsRtfEscapes(std::u16string_view(&c, 1));
        // Comparing the two answers catches both errors: a character wrongly sent past the loop
        // and one needlessly sent through it.
        EXPECT_EQ(TextToRtf(in, false) == unchanged, plain) << int(c);
    }
}

TEST(TextToRtf, FollowsTheReportsUnicodeSetting) {
    TZovRTF r;
    EXPECT_EQ(r.txt2rtf(u"\u20AC"), u"\\'80");
    r.SetUnicodeByDefault(true);
    EXPECT_EQ(r.txt2rtf(u"\u20AC"), u"{\\uc1 \\u8364 \\'80}");
}

TEST(CreateFileName, BuildsDirectoryPrefixTickRandomAndExtension) {
    // The tick is hexadecimal without leading zeros, the random part always has four digits. A
    // slash or dot is added only where it is missing, and an empty extension gets no dot.
    EXPECT_EQ(MakeFileName(u"/tmp/x", u"rep", u"doc", 0x00ABCDEF, 0x0F0A),
              u"/tmp/x/repABCDEF0F0A.doc");
    EXPECT_EQ(MakeFileName(u"/tmp/x/", u"", u".rtf", 0, 0), u"/tmp/x/00000.rtf");
    EXPECT_EQ(MakeFileName(u"", u"r", u"", 16, 65534), u"r10FFFE");
    EXPECT_EQ(TickPart(0), u"0");
    EXPECT_EQ(TickPart(0xFFFFFFFF), u"FFFFFFFF");
}

TEST(CreateFileName, ChecksTheDirectoryAndUsesDocByDefault) {
    test::TScratchDir dir;
    TZovRTF r;
    String name = r.CreateFileName(FromUtf8(dir.Path()), u"zr");
    EXPECT_TRUE(std::regex_match(ToUtf8(name),
                                 std::regex(dir.Path() + "/zr[0-9A-F]{1,8}[0-9A-F]{4}\\.doc")))
        << ToUtf8(name);
    // One to eight tick digits and four random ones make 5 to 12. An empty directory is accepted
    // and adds no slash.
    EXPECT_TRUE(std::regex_match(ToUtf8(r.CreateFileName(u"", u"p", u"txt")),
                                 std::regex("p[0-9A-F]{5,12}\\.txt")));
    String missing = FromUtf8(dir.File("none"));
    test::ExpectRaises<EIOError>([&] { r.CreateFileName(missing, u"x"); },
                                 u"CreateFileName: directory " + missing + u" does not exist");
}

} // namespace
} // namespace zov
