/*
 * Tests conversion between UTF-16 strings and UTF-8 or single-byte code pages, plus a few ASCII
 * helpers. Input that cannot be converted is replaced, not rejected: U+FFFD or its UTF-8 form for
 * malformed Unicode, a question mark for characters a code page lacks. The current code page is
 * shared state, so tests that set it hold a TCodePageGuard, while TCodePageTable is used directly
 * without touching it.
 */
#include <zovrtf/exceptions.h>
#include <zovrtf/string.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace zov {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
    // Sequences of one to four bytes; the last becomes a surrogate pair, so four characters make
    // five UTF-16 units.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    String text = FromUtf8(utf8);
    EXPECT_EQ(text, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(ToUtf8(text), utf8);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(FromUtf8("\xC0\xAF"
                       "x"),
              u"\uFFFD\uFFFDx");                      // overlong
    // Replacement is per byte, not per sequence: two leftover bytes give two U+FFFD.
    EXPECT_EQ(FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD"); // cut short
    EXPECT_EQ(ToUtf8(u"\xD800z"), "\xEF\xBF\xBDz");   // lone surrogate
}

// Must be created before the first SetAnsiCodePage, as it saves the value current at that moment.
struct TCodePageGuard {
    int saved = AnsiCodePage();
    ~TCodePageGuard() { SetAnsiCodePage(saved); }
};

TEST(AnsiCodePage, Default1252MapsTheWindowsExtras) {
    TCodePageGuard guard;
    SetAnsiCodePage(1252);
    EXPECT_EQ(AnsiToString("\x80\x93\xE9"), u"\u20AC\u201C\u00E9");
    EXPECT_EQ(StringToAnsi(u"\u20AC\u00E9x"), "\x80\xE9x");
}

TEST(AnsiCodePage, EveryByteSurvivesTheRoundTrip) {
    TCodePageGuard guard;
    for (int cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874}) {
        SCOPED_TRACE(cp);
        SetAnsiCodePage(cp);
        std::string all;
        // Includes zero and bytes the code page leaves unassigned; these too need a distinct
        // character to come back unchanged.
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        EXPECT_EQ(StringToAnsi(AnsiToString(all)), all);
    }
}

TEST(AnsiCodePage, CharactersWithoutAByteBecomeQuestionMarks) {
    TCodePageGuard guard;
    SetAnsiCodePage(1251);
    EXPECT_EQ(StringToAnsi(u"\u0416\u00E9\u4E2D"), "\xC6??");
    // CharToAnsiByte reports a missing character as -1, so it can't be confused with a real
    // question mark.
    EXPECT_EQ(CharToAnsiByte(u'\u4E2D'), -1);
    EXPECT_EQ(AnsiCodePage(), 1251);
}

// ASCII is narrowed in blocks: a character outside it anywhere in a block, or in a short
// tail, still takes its own byte.
TEST(AnsiCodePage, EncodesEveryPlaceOfALongTextAlike) {
    const TCodePageTable table(1252);
    for (char16_t odd : {u'\u20AC', u'\u4E2D', u'\u0080', u'\u00FF'}) {
        // Lengths lie just below, at and above multiples of 8, so the odd character lands in full
        // blocks and in tails.
        for (std::size_t length : {1, 7, 8, 15, 16, 17, 33, 40}) {
            for (std::size_t at = 0; at < length; ++at) {
                String text;
                for (std::size_t k = 0; k < length; ++k)
                    text += static_cast<char16_t>(u'a' + k % 26);
                text[at] = odd;
                std::string expected;
                // ByteOf converts one character at a time, giving a reference independent of the
                // block path in Encode.
                for (char16_t c : text)
                    expected += table.ByteOf(c) >= 0 ? static_cast<char>(table.ByteOf(c)) : '?';
                ASSERT_EQ(table.Encode(text), expected) << length << " " << at;
            }
        }
    }
}

TEST(AnsiCodePage, RejectsUnknownAndMultiByteCodePages) {
    TCodePageGuard guard;
    test::ExpectRaises<Exception>([&] { SetAnsiCodePage(99999); },
                                  "Code page 99999 is not available");
    test::ExpectRaises<Exception>([&] { SetAnsiCodePage(932); },
                                  "Code page 932 is not a single-byte code page");
    // A rejected page must leave the previous one in force.
    EXPECT_EQ(AnsiCodePage(), guard.saved);
}

TEST(TextHelpers, TrimAndUpperCaseWorkOnAsciiOnly) {
    EXPECT_EQ(TrimString(u" \t ab c\r\n"), u"ab c");
    // The é stays lower case, since only a to z are changed.
    EXPECT_EQ(UpperCaseAscii(u"abz\u00E9"), u"ABZ\u00E9");
    EXPECT_EQ(IntToStr(-42), u"-42");
}

} // namespace
} // namespace zov
