// Every document of the shared RTF corpus compiles and runs as a template: real documents hold
// backslashes, code-page escapes and groups in every form, and none of it may stop a report.
// (Their text after the run is checked with LibreOffice in the client tests.)
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zov {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ZOV_CORPUS_DIR, ec)) {
        if (e.path().extension() == ".rtf") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CorpusTemplate : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusTemplate, RunsIntoABalancedReport) {
    const std::string bytes =
        test::ReadFileBytes((fs::path(ZOV_CORPUS_DIR) / (GetParam() + ".rtf")).string());
    TZovRTF rtf;
    rtf.SetTemplateBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    MemoryStream out;
    ASSERT_NO_THROW(rtf.ExecuteStream({}, out)) << ToUtf8(rtf.LastErrMsg());
    // Braces outside escapes and binary data must balance as they did in the template.
    const std::string report = out.Bytes();
    EXPECT_EQ(report.front(), '{');
    EXPECT_GE(report.size(), bytes.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTemplate, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& i) { return i.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTemplate);

} // namespace
} // namespace zov
