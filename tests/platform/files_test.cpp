/*
 * Exercises temporary files, the resolving of output paths and small file helpers against the real
 * file system. A report is written to a temporary file that is private to its owner and then
 * linked to its final path, so the tests look at the folder's entries, the file modes and the
 * contents at each stage. Tests that create files work inside a TScratchDir, whose Entries()
 * reveals anything left behind. Failures are checked by their exact message, including the
 * system's reason.
 */
#include "platform/files.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace zov {
namespace {

using test::TScratchDir;

struct TTempCase {
    const char* name;
    TTempFileName how;
};

// Both ways of making the file run through the same checks, because the fallback to a named file
// has to give the same results.
const TTempCase tempCases[] = {
    {"unnamed", TTempFileName::tfUnnamedWherePossible},
    {"named", TTempFileName::tfNamed},
};

// An unnamed file is never seen in its folder; the named one, used where the file system
// refuses unnamed files, is private, starts with the prefix and goes with its guard.
TEST(TempFile, IsPrivateAndLeavesNothingBehind) {
    for (const auto& c : tempCases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block, so that the last listing is taken after the temporary
        // file has been destroyed.
        TScratchDir dir;
        {
            TTempFile tmp(FromUtf8(dir.Path()), u"zvr", String(), c.how);
            tmp.WriteBytes("report so far");
            // Writing leaves the position at the end; without going back to 0 there would be
            // nothing to read.
            tmp.SetPosition(0);
            std::string back(13, '\0');
            tmp.ReadBuffer(back.data(), back.size());
            EXPECT_EQ(back, "report so far");
            if (c.how == TTempFileName::tfUnnamedWherePossible) {
                EXPECT_EQ(tmp.Name(), u"");
                EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
            } else {
                std::string n = ToUtf8(tmp.Name());
                // Only the folder and the four characters of "/zvr" are compared, since the rest
                // of the name differs from file to file.
                EXPECT_EQ(n.substr(0, dir.Path().size() + 4), dir.Path() + "/zvr");
                struct stat st {};
                ASSERT_EQ(::stat(n.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
            }
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    }
}

TEST(TempFile, WithoutADirectoryGoesToTmpDir) {
    TScratchDir dir;
    TTempFile tmp(u"zvr");
    // An unnamed file still reports its folder and prefix through FileName(), while Name() is
    // empty because no folder entry exists.
    EXPECT_EQ(tmp.FileName(), dir.Path() + "/zvr");
    EXPECT_EQ(tmp.Name(), u"");
}

// Linked into place, the file has the mode asked for and replaces a file there in one step;
// nothing else is left in the folder.
TEST(TempFile, LinkAsPutsTheFileInPlace) {
    for (const auto& c : tempCases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? " over a file" : " as a new file"));
            TScratchDir dir;
            const std::string target = dir.File("out.rtf");
            if (existing) test::WriteFileBytes(target, "old report");
            // The temporary file is made in the folder of its target, because hard links and
            // renames work only within one file system.
            TTempFile tmp(FromUtf8(dir.Path()), u".out.rtf.zvr", String(), c.how);
            tmp.WriteBytes("new report");
            tmp.LinkAs(FromUtf8(target), 0640);
            // After linking, the object no longer owns a name, so its destructor has nothing to
            // remove and the report stays.
            EXPECT_EQ(tmp.Name(), u"");
            // The object is still alive here, so the content must already be readable at the
            // target once LinkAs returns.
            EXPECT_EQ(test::ReadFileBytes(target), "new report");
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.rtf"});
        }
    }
}

// A signal handler removes the named files of runs in progress; unnamed ones need nothing.
TEST(TempFile, RemoveTemporaryFilesTakesTheNamedOnes) {
    TScratchDir dir;
    TTempFile named(FromUtf8(dir.Path()), u"zvr", String(), TTempFileName::tfNamed);
    TTempFile unnamed(FromUtf8(dir.Path()), u"zvr");
    // Two temporary files exist but only the named one has a folder entry.
    ASSERT_EQ(dir.Entries().size(), 1u);
    // Removing a name deletes only the folder entry; on POSIX systems the data lives on until the
    // last open descriptor is closed.
    RemoveTemporaryFiles();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    // The handle still works; only the name is gone.
    named.WriteBytes("x");
    named.Flush();
}

TEST(TempFile, FallsBackToTmpWhenTmpDirIsNotADirectory) {
    TScratchDir dir;
    ::setenv("TMPDIR", dir.File("nothing-here").c_str(), 1);
    // TMPDIR now names a path that was never created, so the variable has to be checked before it
    // is used.
    EXPECT_EQ(TempDirectory(), u"/tmp");
}

TEST(TempFile, FailsClearlyInAMissingDirectory) {
    TScratchDir dir;
    for (const auto& c : tempCases) {
        SCOPED_TRACE(c.name);
        try {
            TTempFile tmp(FromUtf8(dir.File("gone")), u"zvr", String(), c.how);
            // Reached only if the constructor did not throw.
            FAIL() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.what(), "Cannot create a temporary file in \"" + dir.File("gone") +
                                    "\". No such file or directory");
        }
    }
    // Made for a file, the message names that file.
    try {
        // The third argument names the file that the caller really wants. It turns the error into
        // an EFOpenError about that path, so a user reads of out.rtf and not of a temporary file.
        TTempFile tmp(FromUtf8(dir.File("gone")), u".out.rtf.zvr",
                      FromUtf8(dir.File("gone/out.rtf")));
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.what(), "Cannot create file \"" + dir.File("gone/out.rtf") +
                                "\". No such file or directory");
    }
}

TEST(OutputTarget, FollowsLinksToTheFileTheyName) {
    TScratchDir dir;
    // The umask can be read only by setting it, so it is set to 0 and put back at once. It is
    // needed for the expected mode of new files: with a mask of 022, 0666 becomes 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    test::WriteFileBytes(dir.File("report.rtf"), "old");
    // An unusual mode, set with chmod so that the umask cannot alter it, shows that the mode is
    // read from the existing file.
    ASSERT_EQ(::chmod(dir.File("report.rtf").c_str(), 0604), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("report.rtf", dir.File("link").c_str()), 0);
    // A relative link counts from the folder that holds it. Here sub/chain leads to sub/../link
    // and on to sub/../report.rtf, and the expected path keeps the ".." as it is.
    ASSERT_EQ(::symlink("../link", dir.File("sub/chain").c_str()), 0);
    ASSERT_EQ(::symlink("sub/new.rtf", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.File("fifo").c_str(), dir.File("to-fifo").c_str()), 0);
    // For a regular file the mode is the one it already has, for a new file 0666 less the umask.
    // Pipes and devices are okDirect with mode 0 and keep the path as given, even when it is a
    // link such as to-fifo.
    struct TCase {
        std::string given;
        TOutputKind kind;
        std::string path;
        mode_t mode;
    };
    const TCase cases[] = {
        {dir.File("new.rtf"), TOutputKind::okNewFile, dir.File("new.rtf"), 0666 & ~mask},
        {dir.File("report.rtf"), TOutputKind::okRegularFile, dir.File("report.rtf"), 0604},
        {dir.File("link"), TOutputKind::okRegularFile, dir.File("report.rtf"), 0604},
        {dir.File("sub/chain"), TOutputKind::okRegularFile, dir.File("sub/../report.rtf"), 0604},
        {dir.File("dangling"), TOutputKind::okNewFile, dir.File("sub/new.rtf"), 0666 & ~mask},
        {dir.File("fifo"), TOutputKind::okDirect, dir.File("fifo"), 0},
        {dir.File("to-fifo"), TOutputKind::okDirect, dir.File("to-fifo"), 0},
        {"/dev/null", TOutputKind::okDirect, "/dev/null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        TOutputTarget t = ResolveOutputTarget(FromUtf8(c.given));
        EXPECT_EQ(t.Kind, c.kind);
        EXPECT_EQ(ToUtf8(t.Path), c.path);
        EXPECT_EQ(t.Mode, c.mode);
    }
}

TEST(OutputTarget, ADirectoryOrAPathThatCannotBeSeenFails) {
    TScratchDir dir;
    test::WriteFileBytes(dir.File("file"), "");
    // A missing file is a valid new output, but a missing parent folder is an error already at
    // this stage, before anything is written.
    const std::string cases[][2] = {
        {dir.Path(), "Is a directory"},
        {dir.File("file/out.rtf"), "Not a directory"},
        {dir.File("missing/out.rtf"), "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        try {
            ResolveOutputTarget(FromUtf8(c[0]));
            FAIL() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.what(), "Cannot create file \"" + c[0] + "\". " + c[1]);
        }
    }
}

TEST(Files, ExistenceSizeDeletionAndDirectories) {
    TScratchDir dir;
    String f = FromUtf8(dir.File("a.txt"));
    EXPECT_FALSE(FileExists(f));
    // -1 marks a missing file, which keeps it apart from an empty one of size 0.
    EXPECT_EQ(FileSizeOf(f), -1);
    test::WriteFileBytes(dir.File("a.txt"), "12345");
    EXPECT_TRUE(FileExists(f));
    EXPECT_EQ(FileSizeOf(f), 5);
    EXPECT_FALSE(FileExists(FromUtf8(dir.Path())));
    EXPECT_TRUE(DirectoryExists(FromUtf8(dir.Path())));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_TRUE(DeleteFile(f));
    // Deleting a file that is already gone returns false and does not throw.
    EXPECT_FALSE(DeleteFile(f));
}

TEST(Files, ExtractFileDir) {
    EXPECT_EQ(ExtractFileDir(u"/a/b/c.rtf"), u"/a/b");
    // A bare name gives "." rather than an empty string, so the result can be used as a folder.
    EXPECT_EQ(ExtractFileDir(u"c.rtf"), u".");
    EXPECT_EQ(ExtractFileDir(u"/c.rtf"), u"/");
}

} // namespace
} // namespace zov
