#include "support/fragment_report.h"

#include "rtf/fragment_merge.h"
#include "rtf/fragment_stream.h"

#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <string_view>

namespace zov::test {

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

} // namespace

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

} // namespace zov::test
