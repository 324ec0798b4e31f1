#include "platform/spool_stream.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zov {
namespace {

using test::TScratchDir;

// A spool whose head ends at 8 bytes; the tail goes `gap` bytes further into the file than
// the head's length, as room for what the head grows into.
struct TSpool {
    TScratchDir dir;
    std::string seenHead;
    int64_t gap = 0;
    TSpoolStream s{std::make_unique<TTempFile>(FromUtf8(dir.Path()), u"zvr"), 8,
                   [this](const std::vector<uint8_t>& head) {
                       seenHead.assign(head.begin(), head.end());
                       return static_cast<int64_t>(head.size()) + gap;
                   }};

    std::string All() {
        s.SetPosition(0);
        std::string all(static_cast<size_t>(s.Size()), '\0');
        s.ReadBuffer(all.data(), all.size());
        return all;
    }
    std::string FileBytes() {
        TTempFile& f = s.File();
        f.SetPosition(0);
        std::string bytes(static_cast<size_t>(f.Size()), '\0');
        f.ReadBuffer(bytes.data(), bytes.size());
        return bytes;
    }
};

TEST(SpoolStream, KeepsTheHeadInMemoryAndPutsTheRestAfterTheRoomAsked) {
    TSpool t;
    t.gap = 3;
    t.s.WriteBytes("{\\rtf1 ");
    EXPECT_FALSE(t.s.HeadEnded());
    EXPECT_EQ(t.s.File().Size(), 0);
    // This write would pass the limit: the head ends before it.
    t.s.WriteBytes("body text}");
    EXPECT_TRUE(t.s.HeadEnded());
    EXPECT_EQ(t.seenHead, "{\\rtf1 ");
    EXPECT_EQ(t.s.TailOffset(), 10);
    EXPECT_EQ(t.s.Size(), 17);
    EXPECT_EQ(t.All(), "{\\rtf1 body text}");
    EXPECT_EQ(t.FileBytes(), std::string(10, '\0') + "body text}");
}

// Bytes already written are rewritten where they are, in memory or in the file, also by a
// write that crosses from the head into the tail.
TEST(SpoolStream, RewritesAcrossTheEndOfTheHead) {
    TSpool t;
    t.s.WriteBytes("abcd");
    t.s.EndHead();
    EXPECT_EQ(t.seenHead, "abcd");
    t.s.WriteBytes("efghij");
    t.s.SetPosition(2);
    t.s.WriteBytes("CDEF");
    t.s.Seek(0, TSeekOrigin::soEnd);
    t.s.WriteBytes("k");
    EXPECT_EQ(t.All(), "abCDEFghijk");
    EXPECT_EQ(t.s.Head(), (std::vector<uint8_t>{'a', 'b', 'C', 'D'}));
    EXPECT_EQ(t.FileBytes(), std::string(4, '\0') + "EFghijk");
}

TEST(SpoolStream, ShrinksIntoTheHeadAndGrowsAgainInTheFile) {
    TSpool t;
    t.s.WriteBytes("abcdef");
    t.s.EndHead();
    t.s.WriteBytes("ghij");
    t.s.SetSize(3);
    EXPECT_EQ(t.s.Position(), 3);
    EXPECT_EQ(t.All(), "abc");
    t.s.WriteBytes("XY");
    EXPECT_EQ(t.All(), "abcXY");
    EXPECT_EQ(t.s.Head(), (std::vector<uint8_t>{'a', 'b', 'c'}));
    t.s.SetSize(7);
    EXPECT_EQ(t.All(), std::string("abcXY\0\0", 7));
}

} // namespace
} // namespace zov
