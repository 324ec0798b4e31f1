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
    std::vector<test::TReadBack> reports;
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
        reports.push_back(
            {name, out, test::ReadFileBytes((corpus / "text" / (name + ".txt")).string())});
    }
    ASSERT_FALSE(reports.empty());
    test::ExpectReadBack(reports, "");
}

} // namespace
} // namespace zov
