// Helpers shared by the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zov::test {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
/// s as one word of a shell command, whatever it holds.
std::string ShellQuoted(const std::string& s);
/// Runs a shell command; its exit status, or -1 when it did not exit normally.
int RunCommand(const std::string& command);

} // namespace zov::test

namespace zov::test {

/// A fresh directory that $TMPDIR points to while the object lives; removed afterwards.
class TScratchDir {
public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    /// The directory.
    const std::string& Path() const { return FPath; }
    /// A path inside the directory.
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    /// The names of the files in the directory, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string FPath;
    std::string FOldTmpDir;
    bool FHadTmpDir = false;
};

} // namespace zov::test
