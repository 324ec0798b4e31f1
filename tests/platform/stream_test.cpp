/*
 * Drives the memory and file streams through the calls they share: writing moves the position,
 * seeking and resizing move it again, and the outcome is compared with the stream's own bytes or
 * with the file read back. The first tests fix the rules for short reads, gaps and copying on the
 * memory stream. The file tests then check what reaches the disk, and that failures raise the
 * expected exception with its exact message. Test files live in a scratch directory made by each
 * test, so no test depends on another.
 */
#include <zovrtf/exceptions.h>
#include <zovrtf/stream.h>

#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zov {
namespace {

using test::TScratchDir;

TEST(MemoryStream, OverwritesExtendsAndSeeksLikeAFile) {
    MemoryStream s;
    s.WriteBytes("hello world");
    s.SetPosition(6);
    // Six bytes at position 6 replace the five of "world" and add one, so the length goes from 11
    // to 12.
    s.WriteBytes("there!");
    EXPECT_EQ(s.Bytes(), "hello there!");
    EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 9);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, sizeof buf), 3u); // a short read at the end
    EXPECT_EQ(std::string(buf, 3), "re!");
    EXPECT_EQ(s.Read(buf, 1), 0u);
    s.SetSize(5);
    // The reads left the position at 12; shrinking to 5 must pull it back to the new end.
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Bytes(), "hello");
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    MemoryStream s;
    s.SetPosition(3);
    s.WriteBytes("x");
    // The explicit length 4 is needed: without it the string would stop at the first zero and be
    // empty.
    EXPECT_EQ(s.Bytes(), std::string("\0\0\0x", 4));
}

TEST(Stream, ReadBufferFailsOnAShortRead) {
    MemoryStream s("ab");
    char buf[3];
    test::ExpectRaises<EInOutError>([&] { s.ReadBuffer(buf, 3); }, "Stream read error");
}

TEST(Stream, CopyFromCopiesACountOrTheWholeSource) {
    MemoryStream src("0123456789");
    src.SetPosition(2);
    MemoryStream dst;
    // A non-zero count starts at the source's current position, here 2, and leaves it at 5.
    EXPECT_EQ(dst.CopyFrom(src, 3), 3);
    EXPECT_EQ(dst.Bytes(), "234");
    // The full copy must rewind the source, or only the 5 bytes after "234" would come. It is
    // added after the 3 already copied, giving 13.
    EXPECT_EQ(dst.CopyFrom(src, 0), 10); // 0: everything, from the start
    EXPECT_EQ(dst.Bytes(), "2340123456789");
}

TEST(FileStream, CreatesReadsAndRewrites) {
    TScratchDir dir;
    std::string name = dir.File("f.bin");
    {
        // The block destroys the stream before the file is opened again. Nothing calls Flush, so
        // closing alone must deliver the bytes.
        FileStream f(name, TFileMode::fmCreate);
        f.WriteBytes("abcdef");
        EXPECT_EQ(f.Size(), 6);
    }
    {
        FileStream f(name, TFileMode::fmOpenReadWrite);
        f.Seek(2, TSeekOrigin::soBeginning);
        f.WriteBytes("XY");
        // "abXYef" loses its last byte, while the position, 4, still lies inside the file.
        f.SetSize(5);
    }
    FileStream f(name, TFileMode::fmOpenRead);
    std::string back(5, '\0');
    f.ReadBuffer(back.data(), 5);
    EXPECT_EQ(back, "abXYe");
    test::ExpectRaises<EInOutError>([&] { f.WriteBytes("z"); }, "Stream write error");
}

TEST(FileStream, OpeningFailuresNameTheFileAndTheReason) {
    TScratchDir dir;
    struct TCase {
        std::string name;
        TFileMode mode;
        std::string message;
    };
    const TCase cases[] = {
        {dir.File("missing"), TFileMode::fmOpenRead,
         "Cannot open file \"" + dir.File("missing") + "\". No such file or directory"},
        {dir.File("a/b"), TFileMode::fmCreate,
         "Cannot create file \"" + dir.File("a/b") + "\". No such file or directory"},
        {dir.Path(), TFileMode::fmOpenRead,
         "Cannot open file \"" + dir.Path() + "\". Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ExpectRaises<EFOpenError>([&] { FileStream f(c.name, c.mode); }, c.message);
    }
}

// Writes are buffered; the position, reads, seeks and resizing see every byte written.
TEST(FileStream, BufferedWritesAreSeenByEveryOtherOperation) {
    TScratchDir dir;
    const std::string name = dir.File("b.bin");
    FileStream f(name, TFileMode::fmCreate);
    const std::string big(4 << 20, 'x'); // more than the stream buffers
    f.WriteBytes("ab");
    EXPECT_EQ(f.Position(), 2);
    f.WriteBytes(big);
    f.WriteBytes("cd");
    EXPECT_EQ(f.Position(), 4 + static_cast<int64_t>(big.size()));
    EXPECT_EQ(f.Size(), 4 + static_cast<int64_t>(big.size()));
    f.SetPosition(1);
    f.WriteBytes("Z");
    f.SetPosition(0);
    std::string head(3, '\0');
    f.ReadBuffer(head.data(), 3);
    EXPECT_EQ(head, "aZx");
    f.Seek(0, TSeekOrigin::soEnd);
    f.WriteBytes("ef");
    // The file is read by name while the stream is still open, so bytes left in its buffer would
    // be missing from the comparison.
    f.Flush();
    EXPECT_EQ(test::ReadFileBytes(name), "aZ" + big + "cdef");
}

// A device that takes nothing: the bytes fail at the flush, or at once when they are too many
// to buffer, and the message names the file and the reason. Used to say only "Stream write
// error", with no file and no reason.
TEST(FileStream, WriteFailuresNameTheFileAndTheReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string big(4 << 20, 'x'); // more than the stream buffers
    struct TCase {
        const char* name;
        std::function<void(FileStream&)> write;
    };
    const TCase cases[] = {
        {"buffered, at the flush",
         [](FileStream& f) {
             f.WriteBytes("abc");
             f.Flush();
         }},
        {"too big to buffer", [&big](FileStream& f) { f.WriteBytes(big); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened outside the try, so a failure to open is not mistaken for the write error
        // expected below.
        FileStream f(std::string("/dev/full"), TFileMode::fmOpenReadWrite);
        try {
            c.write(f);
            FAIL() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Cannot write file \"/dev/full\". No space left on device");
        }
    }
}

} // namespace
} // namespace zov
