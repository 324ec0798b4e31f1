/*
 * Checks the result codes of XdgOpen and ShellOpen without starting a desktop program. XdgOpen
 * meets a scripted xdg-open, found through a PATH that TFakeOpener swaps and restores, while
 * ShellOpen goes to a callback installed with SetShellOpener. PATH and the callback outlive a
 * single call, so each test has to undo its change.
 */
#include "platform/shell.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace zov {
namespace {

using test::TScratchDir;
using test::WriteFileBytes;

// Puts a fake xdg-open first on PATH for the life of the object.
class TFakeOpener {
public:
    TFakeOpener(const TScratchDir& dir, const std::string& script) {
        std::string bin = dir.File("bin");
        ::mkdir(bin.c_str(), 0755);
        if (!script.empty()) {
            WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\n" + script + "\n");
            ::chmod((bin + "/xdg-open").c_str(), 0755);
        }
        // PATH becomes this one directory, so an empty script leaves no xdg-open to find, and
        // scripts can use only shell builtins or absolute paths.
        FOldPath = std::getenv("PATH");
        ::setenv("PATH", bin.c_str(), 1);
    }
    ~TFakeOpener() { ::setenv("PATH", FOldPath.c_str(), 1); }

private:
    std::string FOldPath;
};

TEST(XdgOpen, MapsTheOpenersOutcomeOntoResultCodes) {
    struct TCase {
        const char* script;
        int code;
    };
    const TCase cases[] = {
        {"exit 0", 42}, {"exit 2", 2}, {"exit 3", 31},
        {"exit 4", 31}, {"exit 1", 1}, {"kill -9 $$", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TScratchDir dir;
        WriteFileBytes(dir.File("r.doc"), "x");
        // Declared after dir, so PATH is restored before dir is destroyed.
        TFakeOpener opener(dir, c.script);
        EXPECT_EQ(XdgOpen(FromUtf8(dir.File("r.doc")), 1), c.code);
    }
}

TEST(XdgOpen, PassesTheFileAsOneArgumentNeverThroughAShell) {
    TScratchDir dir;
    std::string file = dir.File("a b;touch pwned.doc");
    WriteFileBytes(file, "x");
    // The script saves its first argument; had a shell split the name, $1 would stop at the space.
    TFakeOpener opener(dir, "printf '%s' \"$1\" > '" + dir.File("bin/arg") + "'; exit 0");
    EXPECT_EQ(XdgOpen(FromUtf8(file), 1), 42);
    EXPECT_EQ(test::ReadFileBytes(dir.File("bin/arg")), file);
}

TEST(XdgOpen, MissingOpenerOrFileHasItsCode) {
    TScratchDir dir;
    WriteFileBytes(dir.File("r.doc"), "x");
    TFakeOpener noOpener(dir, "");
    EXPECT_EQ(XdgOpen(FromUtf8(dir.File("r.doc")), 1), 31);
    // The opener is still missing here, yet the answer is 2, not 31: a missing file takes
    // precedence.
    EXPECT_EQ(XdgOpen(FromUtf8(dir.File("missing.doc")), 1), 2);
}

TEST(ShellOpen, UsesTheInstalledOpenerUntilItIsRemoved) {
    String seen;
    SetShellOpener([&](const String& f, int) {
        seen = f;
        return 33;
    });
    EXPECT_EQ(ShellOpen(u"x.doc", 1), 33);
    EXPECT_EQ(seen, u"x.doc");
    // The lambda refers to the local seen, so it must not stay installed after this test.
    SetShellOpener(nullptr);
    EXPECT_EQ(ShellOpen(u"/definitely/not/here.doc", 1), 2);
}

} // namespace
} // namespace zov
