// Every document of the shared RTF corpus, inserted as a fragment into a small report body,
// must bring its text along: a word processor reads the body's text with the document's
// text between its two paragraphs.
#include "rtf/fragment_merge.h"
#include "rtf/fragment_stream.h"
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zov {
namespace {

namespace fs = std::filesystem;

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

std::vector<std::string> CorpusDocuments() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ZOV_CORPUS_DIR, ec))
        if (e.path().extension() == ".rtf") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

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

TEST(FragmentCorpusDocuments, BringTheirTextIntoTheReport) {
    const fs::path corpus(ZOV_CORPUS_DIR);
    if (!fs::exists(corpus / "text")) GTEST_SKIP() << "no corpus at " << corpus;

    test::TScratchDir dir;
    std::vector<test::TReadBack> reports;
    for (const std::string& name : CorpusDocuments()) {
        if (KnownGap(name) || !fs::exists(corpus / "text" / (name + ".txt"))) continue;
        SCOPED_TRACE(name);
        const std::string out = dir.File(name + ".rtf");
        test::WriteFileBytes(
            out, ReportWithFragment(test::ReadFileBytes((corpus / (name + ".rtf")).string())));
        reports.push_back({name, out,
                           "Report before\n" +
                               test::ReadFileBytes((corpus / "text" / (name + ".txt")).string()) +
                               "\nReport after\n"});
    }
    ASSERT_FALSE(reports.empty());
    test::ExpectReadBack(reports, "fragment_");
}

} // namespace
} // namespace zov
