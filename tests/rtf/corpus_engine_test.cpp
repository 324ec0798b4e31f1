// Whole documents compile and run as templates, and go into reports as fragments: real
// documents hold backslashes, code-page escapes and groups in every form, and none of it may
// stop a report or leave it less well formed than the document. The project's fixture
// documents always run; the corpus of real documents runs when it is there. (Their text after
// the run is checked with LibreOffice in the client tests.)
#include "support/documents.h"
#include "support/fragment_report.h"
#include "support/rtf_check.h"
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

class DocumentTemplate : public ::testing::TestWithParam<test::TDocument> {};

TEST_P(DocumentTemplate, RunsIntoABalancedReport) {
    if (GetParam().RtfFile.empty()) GTEST_SKIP() << test::NoCorpusReason();
    const std::string bytes = test::ReadFileBytes(GetParam().RtfFile);
    TZovRTF rtf;
    rtf.SetTemplateBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    MemoryStream out;
    ASSERT_NO_THROW(rtf.ExecuteStream({}, out)) << ToUtf8(rtf.LastErrMsg());
    const std::string report = out.Bytes();
    EXPECT_EQ(report.front(), '{');
    EXPECT_GE(report.size(), bytes.size() / 2);
    EXPECT_EQ(test::NewFaults(report, bytes), "");
}

class DocumentFragment : public ::testing::TestWithParam<test::TDocument> {};

// Every font, colour, style and list number a document's body uses stays defined when it is
// inserted into a report, and the report stays well formed.
TEST_P(DocumentFragment, GivesAWellFormedReport) {
    if (GetParam().RtfFile.empty()) GTEST_SKIP() << test::NoCorpusReason();
    const std::string bytes = test::ReadFileBytes(GetParam().RtfFile);
    EXPECT_EQ(test::NewFaults(test::ReportWithFragment(bytes), bytes), "");
}

// Without a corpus one case stands for it and skips, so that the gap shows in the results.
std::vector<test::TDocument> CorpusCases() {
    std::vector<test::TDocument> documents = test::CorpusDocuments();
    if (documents.empty()) documents.push_back({"NoCorpus", "", ""});
    return documents;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentTemplate, ::testing::ValuesIn(test::FixtureDocuments()),
                         [](const auto& i) { return i.param.Name; });
INSTANTIATE_TEST_SUITE_P(Corpus, DocumentTemplate, ::testing::ValuesIn(CorpusCases()),
                         [](const auto& i) { return i.param.Name; });
INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentFragment, ::testing::ValuesIn(test::FixtureDocuments()),
                         [](const auto& i) { return i.param.Name; });
INSTANTIATE_TEST_SUITE_P(Corpus, DocumentFragment, ::testing::ValuesIn(CorpusCases()),
                         [](const auto& i) { return i.param.Name; });

} // namespace
} // namespace zov
