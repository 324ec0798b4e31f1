#include "support/test_report.h"
#include "support/test_support.h"

#include <zovrtf/dataset.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/variables.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>

namespace zov {
namespace {

// A fragment with its own font and colour, both numbered differently from the report's.
constexpr char16_t kDoc[] =
    u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 red\\par}";
// The report's own tables, put in front of a template body.
const std::string kTables = "{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue255;}";

// Runs a template body (inside "{\rtf1\ansi " ... "}") into memory and returns the whole
// result. Field markers are written as \\ in RTF.
class FrtfTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DefaultFormatSettings();
        SetDefaultFormatSettings(TFormatSettings::Fixed());
        memos.AddField(u"Doc", TZovFieldType::ftMemo);
        memos.AppendRecord({TZovMemValue::OfText(kDoc)});
    }
    void TearDown() override { SetDefaultFormatSettings(saved); }

    void KeepPar(bool keep) {
        TZovRTFOptions o = rtf.Options();
        if (keep)
            o.Include(eoKeepFrtfPar);
        else
            o.Exclude(eoKeepFrtfPar);
        rtf.SetOptions(o);
    }

    std::string Run(const std::string& body, const arrdataset& ds = {}) {
        std::string tmpl = "{\\rtf1\\ansi " + body + "}";
        rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        MemoryStream out;
        rtf.ExecuteStream(ds, out);
        return out.Bytes();
    }

    TFormatSettings saved;
    TZovRTF rtf;
    TZovMemDataSet memos{u"Memos"};
};

// The fragment's font and colour join the report's tables under fresh numbers, and its body
// refers to them by those numbers; the final mark stays only when asked for.
TEST_F(FrtfTemplates, VariablesAndMemoFieldsMergeTheirTables) {
    rtf.CreateVar(u"Doc", String(kDoc));
    memos.First();
    const std::string tables = "{\\rtf1\\ansi {\\fonttbl{\\f0 Times;}{\\f1 Arial;}}"
                               "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}";
    struct TCase {
        const char* name;
        std::string body;
        bool keep;
        std::string out;
    };
    const TCase cases[] = {
        {"VariableKeepsPar", "\\\\FRTF(Doc)\\\\|", true, "\\f1\\cf2 red\\par}|"},
        {"VariableBlanksPar", "\\\\FRTF(Doc)\\\\|", false, "\\f1\\cf2 red\r\r\r\r}|"},
        {"FieldKeepsPar", "\\\\FRTF(Memos:Doc)\\\\|", true, "\\f1\\cf2 red\\par}|"},
        {"FieldBlanksPar", "\\\\FRTF(Memos:Doc)\\\\|", false, "\\f1\\cf2 red\r\r\r\r}|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepPar(c.keep);
        const std::string out = Run(kTables + c.body, {&memos});
        EXPECT_EQ(out.substr(0, tables.size()), tables) << out;
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        // The fragment's own header and tables do not reach the body.
        EXPECT_EQ(out.find("\\rtf1", 2), std::string::npos) << out;
        EXPECT_EQ(out.find("Arial"), out.rfind("Arial")) << out;
    }
}

// Two insertions of the same fragment reuse the entries the first one added.
// Overlong control word parameters, in the template or in a fragment, used to stop the report
// with "'99999999999999999999' is not a valid integer value". They are read clamped to 32 bits
// as word processors read them; a fragment font whose number no font table holds stays out of
// the report's table.
TEST_F(FrtfTemplates, OverlongParametersAreReadClampedAndTheReportGoesOn) {
    rtf.CreateVar(u"Doc", u"{\\rtf1{\\fonttbl{\\f99999999999999999999 Arial;}{\\f0 Courier;}}"
                          u"\\f99999999999999999999\\uc99999999999 red\\u1055?\\f0 mono\\par}");
    KeepPar(true);
    const struct {
        const char* name;
        std::string body;
        std::string out;
    } cases[] = {
        {"Template",
         "{\\fonttbl{\\f99999999999999999999 Times;}}\\f99999999999999999999\\uc99999999999 "
         "a\\u1055?b",
         "{\\rtf1\\ansi {\\fonttbl{\\f99999999999999999999 Times;}}\\f99999999999999999999"
         "\\uc99999999999 a\\u1055?b}"},
        {"Fragment", kTables + "a\\\\FRTF(Doc)\\\\b",
         "{\\rtf1\\ansi {\\fonttbl{\\f0 Times;}{\\f1 "
         "Courier;}}{\\colortbl;\\red0\\green0\\blue255;}"
         "a{\\f2147483647\\uc99999999999 red\\u1055 ?\\f1 mono\\par}b}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.body), c.out);
    }
}

TEST_F(FrtfTemplates, RepeatedFragmentsReuseTheirMergedEntries) {
    rtf.CreateVar(u"Doc", String(kDoc));
    KeepPar(true);
    const std::string out = Run(kTables + "\\\\FRTF(Doc)\\\\\\\\FRTF(Doc)\\\\");
    EXPECT_NE(out.find("{\\fonttbl{\\f0 Times;}{\\f1 Arial;}}"), std::string::npos) << out;
    EXPECT_NE(out.find("{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"),
              std::string::npos)
        << out;
    const std::size_t first = out.find("\\f1\\cf2 red\\par");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("\\f1\\cf2 red\\par", first + 1), std::string::npos) << out;
}

// Used to leave "\cs2" pointing at nothing: a template without a stylesheet wrote none. Its
// plain style 0 follows the character style, which some readers take for style 0 otherwise.
TEST_F(FrtfTemplates, StylesOfAFragmentGetAStylesheetOfTheirOwn) {
    rtf.CreateVar(u"Doc", u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}"
                          u"{\\*\\cs1 \\b Strong;}}\\cs1 bold\\par}");
    KeepPar(true);
    EXPECT_EQ(Run(kTables + "\\\\FRTF(Doc)\\\\"),
              "{\\rtf1\\ansi {\\fonttbl{\\f0 Times;}{\\f1 Arial;}}"
              "{\\colortbl;\\red0\\green0\\blue255;}"
              "{\\stylesheet{\\s1 Normal;}{\\*\\cs2 \\b Strong;}{\\s0 Normal;}}{\\cs2 bold\\par}}");
}

// Blanking the mark keeps the output's length: carriage returns stand over "\par".
TEST_F(FrtfTemplates, BlankedMarkKeepsTheLength) {
    rtf.CreateVar(u"Doc", String(kDoc));
    KeepPar(true);
    const std::string kept = Run(kTables + "\\\\FRTF(Doc)\\\\");
    KeepPar(false);
    const std::string blanked = Run(kTables + "\\\\FRTF(Doc)\\\\");
    EXPECT_EQ(kept.size(), blanked.size());
    EXPECT_EQ(blanked.find("red\\par"), std::string::npos) << blanked;
}

// A function's memory stream is copied as it is: no table merge, no renumbering.
TEST_F(FrtfTemplates, MemoryStreamResultsAreCopiedUnchanged) {
    const std::string bytes = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\cf1 red\\par}\xE9";
    TZovUDFList list;
    list.AddFunction("RAWDOC", 0, 0, udfrTMemoryStream,
                     [&](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                         std::get<MemoryStream*>(r)->WriteBytes(bytes);
                     });
    rtf.SetUDFList(&list);
    const std::string out = Run(kTables + "<\\\\RAWDOC()\\\\>");
    EXPECT_EQ(out, "{\\rtf1\\ansi " + kTables + "<" + bytes + ">}");
}

// A fragment's list goes into the report's header after the stylesheet, numbered above the
// template's own lists, and its paragraphs inside a report table row stay in the cell.
TEST_F(FrtfTemplates, ListsFollowTheStylesheetAboveTheTemplateNumbers) {
    rtf.CreateVar(u"Doc", String(u"{\\rtf1{\\fonttbl{\\f0 Arial;}}"
                                 u"{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid1}}"
                                 u"{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                                 u"{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 one\\par}"));
    KeepPar(true);
    const std::string header = kTables + "{\\stylesheet{\\s0 Normal;}}";
    const std::string own = "{\\*\\listtable{\\list{\\listlevel\\levelnfc23}\\listid40}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid40\\ls7}}";
    const std::string out =
        Run(header + own + "\\trowd\\cellx1000\\intbl \\\\FRTF(Doc)\\\\\\cell\\row");
    const std::string lists = "{\\stylesheet{\\s0 Normal;}}"
                              "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid41}}"
                              "{\\*\\listoverridetable{\\listoverride\\listid41\\ls8}}" +
                              own;
    EXPECT_NE(out.find(lists), std::string::npos) << out;
    EXPECT_NE(out.find("\\pard\\intbl\\ls8\\ilvl0 one\\par}\\cell\\row"), std::string::npos) << out;
    EXPECT_NE(out.find("{\\listtext 1.\\tab}\\pard\\intbl\\ls8"), std::string::npos) << out;
}

} // namespace
} // namespace zov
