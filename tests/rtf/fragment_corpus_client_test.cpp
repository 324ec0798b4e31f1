// Whole documents, inserted as fragments into a small report body, must bring their text
// along: a word processor reads the body's text with the document's text between its two
// paragraphs. The project's fixture documents always, the corpus when it is there.
#include "rtf/fragment_merge.h"
#include "rtf/fragment_stream.h"
#include "support/documents.h"
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zov {
namespace {

class TBodyReport : public TZovFragmentOwner {
public:
    bool InTable() const override { return false; }
    TZovStringList& FragmentFonts() override { return FFonts; }
    TZovStringList& FragmentColors() override { return FColors; }
    TZovStringList& FragmentStyles() override { return FStyles; }
    TZovFragmentLists* FragmentLists() override { return &FLists; }

    TZovStringList FFonts, FColors, FStyles;
    TZovFragmentLists FLists;
};

std::string Group(const char* word, const TZovStringList& list) {
    std::string g = std::string("{") + word;
    for (const String& s : list.Items())
        g += StringToAnsi(s);
    return g + "}";
}

// The report: its own tables, a paragraph before and after the fragment.
std::string ReportWithFragment(const std::string& fragment) {
    TBodyReport report;
    report.FFonts.Add(u"{\\f0\\fswiss\\fcharset0 Arial;}");
    report.FColors.Add(u";");
    report.FColors.Add(u"\\red0\\green0\\blue0;");
    report.FStyles.Add(u"{\\ql\\snext0 Normal;}");
    MemoryStream body;
    body.WriteBytes("\\pard\\plain\\f0 Report before\\par\n");
    MemoryStream source(fragment);
    InsertRtfMemoStreamPar(report, body, source);
    body.WriteBytes("\n\\pard\\plain\\f0\\par Report after\\par\n");
    // A report is written in the code page of the data it shows, from a template made by the
    // fragment's writer: LibreOffice keeps runs of blanks as they are only in documents it
    // takes for a word processor's (a "\generator" group or a default Asian font
    // "\stshfdbch"), settings of the document, not of its text.
    std::string codePage;
    for (std::string_view word : {"\\ansicpg", "\\stshfdbch"})
        if (size_t at = fragment.find(word); at != std::string::npos)
            codePage += fragment.substr(
                at, fragment.find_first_not_of("0123456789", at + word.size()) - at);
    std::string generator;
    if (size_t at = fragment.find("{\\*\\generator"); at != std::string::npos)
        generator = fragment.substr(at, fragment.find('}', at) + 1 - at);
    std::string lists;
    if (!report.FLists.Lists.empty()) {
        lists = "{\\*\\listtable";
        for (const std::string& l : report.FLists.Lists)
            lists += l;
        lists += "}{\\*\\listoverridetable";
        for (const std::string& o : report.FLists.Overrides)
            lists += o;
        lists += "}";
    }
    return "{\\rtf1\\ansi" + codePage + "\\deff0" + Group("\\fonttbl", report.FFonts) +
           Group("\\colortbl", report.FColors) + Group("\\stylesheet", report.FStyles) + lists +
           generator + "\n" + body.Bytes() + "}";
}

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
        test::WriteFileBytes(out, ReportWithFragment(test::ReadFileBytes(d.RtfFile)));
        reports.push_back(
            {d.Name, out,
             "Report before\n" + test::ReadFileBytes(d.TextFile) + "\nReport after\n"});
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

} // namespace
} // namespace zov
