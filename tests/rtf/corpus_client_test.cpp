// Every document of the shared RTF corpus, used as a template without fields, must come out of
// the engine with the text a word processor reads from the original.
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zov {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> CorpusDocuments() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ZOV_CORPUS_DIR, ec)) {
        if (e.path().extension() == ".rtf") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CorpusDocument : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDocument, KeepsItsTextThroughTheEngine) {
    const fs::path corpus(ZOV_CORPUS_DIR);
    const std::string name = GetParam();
    const fs::path expected = corpus / "text" / (name + ".txt");
    if (!fs::exists(expected)) GTEST_SKIP() << "no reference text for " << name;

    test::TScratchDir dir;
    const std::string out = dir.File(name + ".rtf");
    const std::string text = dir.File(name + ".txt");
    TZovRTF rtf;
    rtf.SetInFile((corpus / (name + ".rtf")).string());
    rtf.SetOutFile(out);
    ASSERT_NO_THROW(rtf.Execute({}));

    const std::string tools = ZOV_TOOLS_DIR;
    ASSERT_EQ(RunCommand("bash " + Quoted(tools + "/rtf-to-text.sh") + " " + Quoted(out) + " " +
                         Quoted(text)),
              0);
    const std::string diff = dir.File("diff.txt");
    int same = RunCommand("python3 " + Quoted(tools + "/compare-text.py") + " " + Quoted(text) +
                          " " + Quoted(expected.string()) + " > " + Quoted(diff));
    if (same != 0) {
        fs::create_directories(ZOV_TEST_OUTPUT_DIR);
        fs::copy_file(out, fs::path(ZOV_TEST_OUTPUT_DIR) / (name + ".rtf"),
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(same, 0) << test::ReadFileBytes(diff);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDocument, ::testing::ValuesIn(CorpusDocuments()),
                         [](const auto& i) { return i.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusDocument);

} // namespace
} // namespace zov
