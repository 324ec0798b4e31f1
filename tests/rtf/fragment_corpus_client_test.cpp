// Whole documents, inserted as fragments into a small report body, must bring their text
// along: a word processor reads the body's text with the document's text between its two
// paragraphs. The project's fixture documents always, the corpus when it is there.
#include "support/documents.h"
#include "support/fragment_report.h"
#include "support/test_support.h"
#include "support/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace zov {
namespace {

// LibreOffice reads blanks and indents of these two by their documents' settings: it puts
// blanks before a plain paragraph of the first, and keeps the second's runs of blanks only in
// its own header; inserted into another report, the same text is spaced differently.
bool KnownGap(const std::string& name) {
    return name == "gdocs_aspose_list" || name == "wordmac_japanese_hyperlink";
}

void ExpectTextAsFragments(const std::vector<test::TDocument>& documents,
                           const std::string& savePrefix) {
    test::TScratchDir dir;
    std::vector<test::TReadBack> reports;
    for (const test::TDocument& d : documents) {
        if (KnownGap(d.Name) || d.TextFile.empty()) continue;
        SCOPED_TRACE(d.Name);
        const std::string out = dir.File(d.Name + ".rtf");
        test::WriteFileBytes(out, test::ReportWithFragment(test::ReadFileBytes(d.RtfFile)));
        reports.push_back({d.Name, out,
                           "Report before\n" + test::ReadFileBytes(d.TextFile) + "\nReport after\n",
                           d.RtfFile});
    }
    ASSERT_FALSE(reports.empty());
    test::ExpectReadBack(reports, savePrefix);
}

TEST(FragmentFixtureDocuments, BringTheirTextIntoTheReport) {
    ExpectTextAsFragments(test::FixtureDocuments(), "fragment_fixture_");
}

TEST(FragmentCorpusDocuments, BringTheirTextIntoTheReport) {
    if (!test::HaveCorpus()) GTEST_SKIP() << test::NoCorpusReason();
    ExpectTextAsFragments(test::CorpusDocuments(), "fragment_");
}

// Where a reader reads other words from a document inserted as a fragment than from the
// document itself, and why; Corpus tells the corpus document from the fixture of that name.
struct TReaderGap {
    test::TReader Reader;
    bool Corpus;
    const char* Name;
    const char* Why;
};

constexpr TReaderGap kReaderGaps[] = {
    {test::TReader::AbiWord, false, "word_revisions",
     "shows the text of theme colour entries before the first paragraph, there the report's own"},
    {test::TReader::AbiWord, true, "word2013_various_shapes_footnote_hyperlink",
     "shows the text of theme colour entries before the first paragraph, there the report's own"},
    {test::TReader::AbiWord, true, "word_lists",
     "shows the names of a style that has several before the first paragraph, there the report's "
     "own"},
    {test::TReader::Pandoc, true, "cp1251_nested_table",
     "reads the document in the wrong code page; the fragment reads right but for the last "
     "paragraph of a nested table's cell, which it drops from both"},
    {test::TReader::Pandoc, true, "raw8bit_gbk_fontname",
     "drops the character after a control word ended by \"?\" in the document, where the "
     "fragment has a blank; it drops the results of fields in both"},
    // It takes every character and table style for style 0, the last one winning, and gives
    // each paragraph that style's formatting and the start of its name.
    {test::TReader::Pandoc, true, "word2003_sample_table_footnote",
     "sets the document's text as superscript, its footnote reference style taken for style 0; "
     "the fragment reads right but for the footnote's marks"},
    {test::TReader::Pandoc, true, "wordmac_footnote_noteref",
     "sets the document's footnote as superscript, its footnote reference style taken for style "
     "0; the fragment reads right but for the footnote's marks"},
    {test::TReader::Pandoc, true, "word_lists",
     "shows the start of a style name before the document's paragraphs, a character style taken "
     "for style 0; the fragment reads right but for the numbers of a list, which it counts "
     "otherwise"},
    {test::TReader::Unrtf, false, "word_hyperlink",
     "shows the word \"hyperlink\" for a link whose instruction opens its group (its HTML output)"},
    {test::TReader::Unrtf, true, "libreoffice_lists",
     "shows no bullet for the document's list, a question mark for the fragment's"},
    {test::TReader::Unrtf, true, "textedit_cp10001",
     "loses two lines after a Unicode character in a Mac font of the report; the document has "
     "8-bit text there"},
};

const TReaderGap* FindGap(test::TReader reader, bool corpus, const std::string& name) {
    for (const TReaderGap& g : kReaderGaps)
        if (g.Reader == reader && g.Corpus == corpus && g.Name == name) return &g;
    return nullptr;
}

// The first place where two lists of words part, with a few words around it.
std::string FirstDifference(const std::vector<std::string>& want,
                            const std::vector<std::string>& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    auto around = [i](const std::vector<std::string>& w) {
        std::string s;
        for (size_t k = i < 3 ? 0 : i - 3; k < w.size() && k < i + 4; ++k)
            s += (k == i ? "[" : "") + w[k] + (k == i ? "] " : " ");
        return s;
    };
    return "word " + std::to_string(i) + ": document \"" + around(want) + "\", fragment \"" +
           around(got) + "\"";
}

// The words of two readings of one document, as runs they share and places where they part.
struct TReadingPart {
    std::vector<std::string> First, Second; // equal where the readings agree
};

std::vector<TReadingPart> CompareReadings(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
    // Longest common subsequence over words; documents have a few thousand at most.
    const size_t n = a.size(), m = b.size();
    std::vector<uint16_t> len((n + 1) * (m + 1), 0);
    auto at = [m, &len](size_t i, size_t j) -> uint16_t& { return len[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                    : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<TReadingPart> parts;
    auto add = [&parts](bool same, const std::string* first, const std::string* second) {
        if (parts.empty() || (parts.back().First == parts.back().Second) != same)
            parts.emplace_back();
        if (first) parts.back().First.push_back(*first);
        if (second) parts.back().Second.push_back(*second);
    };
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j])
            add(true, &a[i++], &b[j++]);
        else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1)))
            add(false, &a[i++], nullptr);
        else
            add(false, nullptr, &b[j++]);
    }
    return parts;
}

// Whether got reads, wherever the reader's and the reference's words of the document part, as
// one of the two, and as both elsewhere: the report may mend what the reader misreads in the
// document (its code page, a character after a control word), and shows what that reader
// shows its own way in both (fields, nested tables), but loses nothing the two readings share.
bool ReadsAsEitherReading(const std::vector<std::string>& reader,
                          const std::vector<std::string>& reference,
                          const std::vector<std::string>& got) {
    std::vector<char> reach(got.size() + 1, 0), next(got.size() + 1);
    reach[0] = 1;
    auto matches = [&got](size_t p, const std::vector<std::string>& w) {
        return p + w.size() <= got.size() && std::equal(w.begin(), w.end(), got.begin() + p);
    };
    for (const TReadingPart& part : CompareReadings(reader, reference)) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t p = 0; p <= got.size(); ++p) {
            if (!reach[p]) continue;
            if (matches(p, part.First)) next[p + part.First.size()] = 1;
            if (matches(p, part.Second)) next[p + part.Second.size()] = 1;
        }
        reach.swap(next);
    }
    return reach[got.size()] != 0;
}

// Without the bullets of lists: each reader draws a list's bullet its own way (pandoc writes
// "-" for every one, LibreOffice the document's character, a Symbol font's as a private-use
// character), so a bullet is no word of the text.
std::vector<std::string> WithoutBullets(std::vector<std::string> words) {
    auto bullet = [](const std::string& w) {
        static const char* const kBullets[] = {"•", "◦", "▪", "‣", "○", "●"};
        if (std::find(std::begin(kBullets), std::end(kBullets), w) != std::end(kBullets))
            return true;
        // U+F000 to U+F0FF, where readers put the characters of symbol fonts
        return w.size() == 3 && static_cast<unsigned char>(w[0]) == 0xEF &&
               (static_cast<unsigned char>(w[1]) & 0xFC) == 0x80;
    };
    words.erase(std::remove_if(words.begin(), words.end(), bullet), words.end());
    return words;
}

TEST(FragmentReadings, ReportTakesEitherReadingWhereTheyPart) {
    using W = std::vector<std::string>;
    const W reader{"a", "X", "b", "Y", "c"}, reference{"a", "x", "b", "y", "c"};
    const struct {
        W Got;
        bool Same;
    } cases[] = {
        {reader, true},
        {reference, true},
        {{"a", "x", "b", "Y", "c"}, true},
        {{"a", "X", "b", "y", "c"}, true},
        {{"a", "x", "Y", "c"}, false},           // a word both readings have, lost
        {{"a", "x", "b", "y", "c", "d"}, false}, // a word neither has
        {{"a", "b", "Y", "c"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadsAsEitherReading(reader, reference, c.Got), c.Same)
            << ::testing::PrintToString(c.Got);
    EXPECT_TRUE(ReadsAsEitherReading({}, {}, {}));
    EXPECT_EQ(WithoutBullets({"•", "one", "\xEF\x80\xAD", "o", "◦", "two-", "\xEF\x84\x80"}),
              (W{"one", "o", "two-", "\xEF\x84\x80"}));
}

// The words of a report without its own two paragraphs, wherever the reader put them (some put
// footnotes after the end of the text).
std::vector<std::string> FragmentWords(std::vector<std::string> words) {
    const std::vector<std::string> before{"Report", "before"}, after{"Report", "after"};
    if (auto at = std::search(words.begin(), words.end(), before.begin(), before.end());
        at != words.end())
        words.erase(at, at + 2);
    if (auto at = std::find_end(words.begin(), words.end(), after.begin(), after.end());
        at != words.end())
        words.erase(at, at + 2);
    return words;
}

// Each reader reads the same words from every document inserted as a fragment as from the
// document itself, or, where it misreads the document (its code page, its hidden text), the
// words of the text LibreOffice reads from it there; apart from the gaps listed. A listed gap that
// closes fails too, so that the list stays true.
void ExpectSameWords(test::TReader reader, bool corpus,
                     const std::vector<test::TDocument>& documents) {
    if (!test::HaveReader(reader)) GTEST_SKIP() << test::ReaderName(reader) << " is not installed";
    test::TScratchDir dir;
    std::vector<std::string> files;
    for (const test::TDocument& d : documents) {
        files.push_back(dir.File(d.Name + ".rtf"));
        test::WriteFileBytes(files.back(),
                             test::ReportWithFragment(test::ReadFileBytes(d.RtfFile)));
        files.push_back(d.RtfFile);
    }
    const auto texts = test::ReadRtfFilesWith(reader, files);
    size_t same = 0, asReference = 0;
    std::string gaps;
    for (size_t i = 0; i < documents.size(); ++i) {
        const test::TDocument& d = documents[i];
        SCOPED_TRACE(d.Name);
        const auto report = texts.find(files[2 * i]);
        const auto original = texts.find(files[2 * i + 1]);
        const std::vector<std::string> want = WithoutBullets(
            original == texts.end() ? std::vector<std::string>{} : test::Words(original->second));
        const std::vector<std::string> got = WithoutBullets(FragmentWords(
            report == texts.end() ? std::vector<std::string>{} : test::Words(report->second)));
        const bool reference =
            got != want && !d.TextFile.empty() &&
            ReadsAsEitherReading(want, WithoutBullets(test::Words(test::ReadFileBytes(d.TextFile))),
                                 got);
        same += got == want;
        asReference += reference;
        const TReaderGap* gap = FindGap(reader, corpus, d.Name);
        if (got == want || reference)
            EXPECT_EQ(gap, nullptr) << "reads the same words now; take it off the list";
        else if (gap == nullptr)
            ADD_FAILURE() << test::ReaderName(reader) << " reads other words, "
                          << FirstDifference(want, got);
        else
            gaps += "  " + d.Name + ": " + gap->Why + "\n";
    }
    std::cout << test::ReaderName(reader) << ": of " << documents.size()
              << " documents inserted as fragments " << same
              << " read the words it reads from the document, " << asReference
              << " more those of the reference text\n"
              << gaps;
}

class FragmentFixtureReaders : public ::testing::TestWithParam<test::TReader> {};

TEST_P(FragmentFixtureReaders, ReadTheWordsOfTheDocuments) {
    ExpectSameWords(GetParam(), false, test::FixtureDocuments());
}

class FragmentCorpusReaders : public ::testing::TestWithParam<test::TReader> {};

TEST_P(FragmentCorpusReaders, ReadTheWordsOfTheDocuments) {
    if (!test::HaveCorpus()) GTEST_SKIP() << test::NoCorpusReason();
    ExpectSameWords(GetParam(), true, test::CorpusDocuments());
}

auto ReaderCaseName = [](const auto& i) { return test::ReaderName(i.param); };
INSTANTIATE_TEST_SUITE_P(Readers, FragmentFixtureReaders, ::testing::ValuesIn(test::kReaders),
                         ReaderCaseName);
INSTANTIATE_TEST_SUITE_P(Readers, FragmentCorpusReaders, ::testing::ValuesIn(test::kReaders),
                         ReaderCaseName);

} // namespace
} // namespace zov
