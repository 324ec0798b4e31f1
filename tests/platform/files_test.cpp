#include "platform/files.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zov {
namespace {

using test::TScratchDir;

TEST(TempFile, IsPrivateNamedZvrInTmpDirAndRemovedByItsGuard) {
    TScratchDir dir;
    String name;
    {
        TTempFile tmp(u"zvr");
        name = tmp.Name();
        std::string n = ToUtf8(name);
        EXPECT_EQ(n.substr(0, dir.Path().size() + 4), dir.Path() + "/zvr");
        struct stat st {};
        ASSERT_EQ(::stat(n.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    EXPECT_FALSE(FileExists(name));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(TempFile, FallsBackToTmpWhenTmpDirIsNotADirectory) {
    TScratchDir dir;
    ::setenv("TMPDIR", dir.File("nothing-here").c_str(), 1);
    EXPECT_EQ(TempDirectory(), u"/tmp");
}

TEST(TempFile, FailsClearlyInAMissingDirectory) {
    TScratchDir dir;
    test::ExpectRaises<EInOutError>([&] { TTempFile(FromUtf8(dir.File("gone")), u"zvr"); },
                                    "Cannot create a temporary file in \"" + dir.File("gone") +
                                        "\". No such file or directory");
}

TEST(Files, ExistenceSizeDeletionAndDirectories) {
    TScratchDir dir;
    String f = FromUtf8(dir.File("a.txt"));
    EXPECT_FALSE(FileExists(f));
    EXPECT_EQ(FileSizeOf(f), -1);
    test::WriteFileBytes(dir.File("a.txt"), "12345");
    EXPECT_TRUE(FileExists(f));
    EXPECT_EQ(FileSizeOf(f), 5);
    EXPECT_FALSE(FileExists(FromUtf8(dir.Path())));
    EXPECT_TRUE(DirectoryExists(FromUtf8(dir.Path())));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_TRUE(DeleteFile(f));
    EXPECT_FALSE(DeleteFile(f));
}

TEST(Files, ExtractFileDir) {
    EXPECT_EQ(ExtractFileDir(u"/a/b/c.rtf"), u"/a/b");
    EXPECT_EQ(ExtractFileDir(u"c.rtf"), u".");
    EXPECT_EQ(ExtractFileDir(u"/c.rtf"), u"/");
}

} // namespace
} // namespace zov
