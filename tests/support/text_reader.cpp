#include "support/text_reader.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zov::test {

namespace fs = std::filesystem;

std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files) {
    std::map<std::string, std::string> texts;
    if (files.empty()) return texts;
    TScratchDir dir;
    std::string command = "soffice -env:UserInstallation=file://" + dir.Path() +
                          "/profile --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                          ShellQuoted(dir.File("out"));
    for (const std::string& f : files)
        command += " " + ShellQuoted(f);
    RunCommand(command + " > /dev/null 2>&1");
    for (const std::string& f : files) {
        const fs::path txt =
            fs::path(dir.File("out")) / fs::path(f).filename().replace_extension(".txt");
        if (!fs::exists(txt)) continue;
        std::string text = ReadFileBytes(txt.string());
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        texts[f] = std::move(text);
    }
    return texts;
}

std::string CompareText(const std::string& actual, const std::string& expected) {
    TScratchDir dir;
    WriteFileBytes(dir.File("actual.txt"), actual);
    WriteFileBytes(dir.File("expected.txt"), expected);
    const int same =
        RunCommand("python3 " + ShellQuoted(std::string(ZOV_TOOLS_DIR) + "/compare-text.py") + " " +
                   ShellQuoted(dir.File("actual.txt")) + " " +
                   ShellQuoted(dir.File("expected.txt")) + " > " + ShellQuoted(dir.File("diff")));
    return same == 0 ? std::string()
                     : ReadFileBytes(dir.File("diff")) + "(exit " + std::to_string(same) + ")";
}

void ExpectReadBack(const std::vector<TReadBack>& reports, const std::string& savePrefix) {
    std::vector<std::string> files;
    for (const TReadBack& r : reports)
        files.push_back(r.RtfFile);
    const auto texts = ReadRtfFilesAsText(files);
    for (const TReadBack& r : reports) {
        SCOPED_TRACE(r.Name);
        auto text = texts.find(r.RtfFile);
        if (text == texts.end()) {
            ADD_FAILURE() << "LibreOffice could not read the report";
            continue;
        }
        const std::string diff = CompareText(text->second, r.Expected);
        if (!diff.empty()) {
            fs::create_directories(ZOV_TEST_OUTPUT_DIR);
            fs::copy_file(r.RtfFile, fs::path(ZOV_TEST_OUTPUT_DIR) / (savePrefix + r.Name + ".rtf"),
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(diff, "");
    }
}

} // namespace zov::test
