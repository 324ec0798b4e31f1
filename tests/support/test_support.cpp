/*
 * Reads and writes whole files, runs shell commands and gives a test a temporary folder of its
 * own. While a TScratchDir lives, TMPDIR points to its folder; the destructor restores the old
 * value and deletes the folder. TMPDIR belongs to the whole process, so nested objects must end in
 * reverse order.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace zov::test {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Inside single quotes only the quote itself is special to the shell: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zov::test

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace zov::test {

TScratchDir::TScratchDir() {
    if (const char* old = std::getenv("TMPDIR")) {
        // Kept apart from the value, so an empty TMPDIR is not taken for an unset one.
        FHadTmpDir = true;
        FOldTmpDir = old;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "zovtestXXXXXX").string();
    FPath = ::mkdtemp(templ.data());
    ::setenv("TMPDIR", FPath.c_str(), 1);
}

TScratchDir::~TScratchDir() {
    if (FHadTmpDir) {
        ::setenv("TMPDIR", FOldTmpDir.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // With an error code remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::vector<std::string> TScratchDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(FPath)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zov::test
