// Templates written by a word processor: the fields found in them, with the text cut out of
// their formatting, and the report they give while fields stay text.
#include "rtf/scan_report.h"
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zov {
namespace {

namespace fs = std::filesystem;

// One line per field: the field text, a tab, the formatting around it.
std::string DescribeFields(const std::string& rtf) {
    test::TScanReport r;
    r.Load(rtf);
    std::string lines;
    while (r.Tpl().Pnt <= r.Tpl().Lent) {
        String testf = r.GetNextReportField();
        r.CmSaveBlocItem();
        if (testf.empty()) continue;
        String fld, out;
        r.CutRtString(testf, fld, out);
        lines += ToUtf8(fld) + "\t" + ToUtf8(out) + "\n";
    }
    return lines;
}

std::string Report(const std::string& in) {
    test::TTextOnlyReport rtf;
    rtf.SetTemplateBuffer(in.data(), static_cast<int32_t>(in.size()));
    MemoryStream out;
    rtf.ExecuteStream({}, out);
    return out.Bytes();
}

// A mismatch leaves the actual text in the build folder for diffing.
void ExpectFile(const std::string& actual, const std::string& expectedName) {
    const fs::path expected = fs::path(ZOV_FIXTURES_DIR) / expectedName;
    const std::string want = test::ReadFileBytes(expected.string());
    if (actual != want) {
        fs::create_directories(ZOV_TEST_OUTPUT_DIR);
        test::WriteFileBytes((fs::path(ZOV_TEST_OUTPUT_DIR) / expectedName).string(), actual);
    }
    EXPECT_TRUE(actual == want) << expectedName << " differs; actual written to "
                                << ZOV_TEST_OUTPUT_DIR;
}

class WordProcessorTemplate : public ::testing::TestWithParam<const char*> {};

TEST_P(WordProcessorTemplate, FieldsAndReportMatchTheExpectedFiles) {
    const std::string name = GetParam();
    const std::string in = test::ReadFileBytes(std::string(ZOV_FIXTURES_DIR) + "/" + name + ".rtf");
    ExpectFile(DescribeFields(in), name + ".fields.txt");
    ExpectFile(Report(in), name + ".out.rtf");
}
INSTANTIATE_TEST_SUITE_P(LibreOffice, WordProcessorTemplate,
                         ::testing::Values("lo_invoice_fields", "lo_table_fields"),
                         [](const auto& i) { return std::string(i.param); });

} // namespace
} // namespace zov
