// Every document of the shared RTF corpus, used as a template without fields, must come out of
// the engine with the text a word processor reads from the original.
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zov {
namespace {

namespace fs = std::filesystem;

TEST(CorpusDocuments, KeepTheirTextThroughTheEngine) {
    const fs::path corpus(ZOV_CORPUS_DIR);
    if (!fs::exists(corpus / "text")) GTEST_SKIP() << "no corpus at " << corpus;

    test::TScratchDir dir;
    std::vector<std::string> names, outputs;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.path().extension() != ".rtf") continue;
        const std::string name = e.path().stem().string();
        if (!fs::exists(corpus / "text" / (name + ".txt"))) continue;
        SCOPED_TRACE(name);
        const std::string out = dir.File(name + ".rtf");
        TZovRTF rtf;
        rtf.SetInFile(e.path().string());
        rtf.SetOutFile(out);
        EXPECT_NO_THROW(rtf.Execute({}));
        names.push_back(name);
        outputs.push_back(out);
    }
    ASSERT_FALSE(names.empty());

    const auto texts = test::ReadRtfFilesAsText(outputs);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        auto text = texts.find(outputs[i]);
        ASSERT_NE(text, texts.end()) << "LibreOffice could not read the report";
        const std::string diff = test::CompareText(
            text->second, test::ReadFileBytes((corpus / "text" / (names[i] + ".txt")).string()));
        if (!diff.empty()) {
            fs::create_directories(ZOV_TEST_OUTPUT_DIR);
            fs::copy_file(outputs[i], fs::path(ZOV_TEST_OUTPUT_DIR) / (names[i] + ".rtf"),
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(diff, "");
    }
}

} // namespace
} // namespace zov
