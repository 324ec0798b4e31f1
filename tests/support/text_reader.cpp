#include "support/text_reader.h"

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace zov::test {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files) {
    std::map<std::string, std::string> texts;
    if (files.empty()) return texts;
    TScratchDir dir;
    std::string command = "soffice -env:UserInstallation=file://" + dir.Path() +
                          "/profile --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                          Quoted(dir.File("out"));
    for (const std::string& f : files)
        command += " " + Quoted(f);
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
        RunCommand("python3 " + Quoted(std::string(ZOV_TOOLS_DIR) + "/compare-text.py") + " " +
                   Quoted(dir.File("actual.txt")) + " " + Quoted(dir.File("expected.txt")) + " > " +
                   Quoted(dir.File("diff")));
    return same == 0 ? std::string()
                     : ReadFileBytes(dir.File("diff")) + "(exit " + std::to_string(same) + ")";
}

} // namespace zov::test
