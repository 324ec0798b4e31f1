// The comparison of read-back texts and words: what must not count, and what must.
#include "support/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zov {
namespace {

// The views point at string literals, which last for the whole run. Name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct TReaderTextCase {
    const char* Name;
    std::string_view In, Out;
};

constexpr TReaderTextCase readerTextCases[] = {
    {"ByteOrderMark", "\uFEFFone\n", "one\n"},
    {"ByteOrderMarkOnlyAtTheStart", "a\n\uFEFFb", "a\n\uFEFFb\n"},
    {"LineEnds", "a\r\nb\rc\nd", "a\nb\nc\nd\n"},
    {"BlankLines", "\n\na\n \t\n\r\nb\n\n", "a\nb\n"},
    {"TrailingBlanks", "a \t\nb\f\v\n", "a\nb\n"},
    {"LeadingAndInnerBlanksCount", "  a  b\n\tc", "  a  b\n\tc\n"},
    {"WideBlanksAtTheEnd", "a\u2006 \u00A0\n\u3000\n", "a\n"},
    {"WideBlanksInside", "a\u00A0b\n", "a\u00A0b\n"},
    {"Empty", "", ""},
};

class ReaderText : public ::testing::TestWithParam<TReaderTextCase> {};

TEST_P(ReaderText, KeepsOnlyWhatAReaderSees) {
    // The test:: prefix is needed: inside the fixture the plain name means the fixture class, not
    // the function.
    EXPECT_EQ(test::ReaderText(GetParam().In), GetParam().Out);
}
INSTANTIATE_TEST_SUITE_P(Cases, ReaderText, ::testing::ValuesIn(readerTextCases),
                         [](const auto& i) { return std::string(i.param.Name); });

struct TWordsCase {
    const char* Name;
    std::string_view In;
    std::vector<std::string> Out;
};

// Built at run time, unlike the table above, because the expected words are vectors of strings. In
// TableBorders "c-d" stays although it holds a dash, while "------" goes.
const TWordsCase wordsCases[] = {
    {"Blanks", " one\ttwo\r\nthree\u00A0four\u3000", {"one", "two", "three", "four"}},
    {"Punctuation", "one, two.", {"one,", "two."}},
    {"DirectionMarks", "\uFEFFto\u202D \u202CThursday\u200E", {"to", "Thursday"}},
    {"TableBorders", "+---+--+\n| a | b |\n+===+\n------ c-d", {"a", "b", "c-d"}},
    {"Empty", "", {}},
};

class Words : public ::testing::TestWithParam<TWordsCase> {};

// Order and repetition count too, since whole vectors are compared.
TEST_P(Words, SplitsAtBlanksAndDropsWhatIsNoText) {
    EXPECT_EQ(test::Words(GetParam().In), GetParam().Out);
}
INSTANTIATE_TEST_SUITE_P(Cases, Words, ::testing::ValuesIn(wordsCases),
                         [](const auto& i) { return std::string(i.param.Name); });

} // namespace
} // namespace zov
