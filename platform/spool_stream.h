// A stream whose head stays in memory and whose rest goes into a temporary file.
#pragma once

#include "platform/files.h"

#include <zovrtf/stream.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zov {

/// A stream that keeps its first bytes in memory and writes the rest into a temporary file,
/// from an offset chosen when the memory part (the head) ends. A document whose head is
/// rewritten once the rest is known can so have the rest written once, already where it
/// belongs in the file, when the rewritten head fills exactly the room left before it.
class TSpoolStream : public Stream {
public:
    /// The head ends before it would grow past headLimit, or by EndHead; tailOffset then
    /// gives, from the head's bytes, the file offset of the byte that follows the head.
    TSpoolStream(std::unique_ptr<TTempFile> file, size_t headLimit,
                 std::function<int64_t(const std::vector<uint8_t>& head)> tailOffset);
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return FSize; }

    /// Ends the head at the current size; every later byte goes to the file.
    void EndHead();
    /// True once the head has ended.
    bool HeadEnded() const { return FHeadEnded; }
    /// The bytes kept in memory: the whole stream until the head ends.
    const std::vector<uint8_t>& Head() const { return FHead; }
    /// The file offset of the first byte after the head.
    int64_t TailOffset() const { return FTailOffset; }
    /// The file.
    TTempFile& File() { return *FFile; }

private:
    // Moves the file to the offset of stream position pos, past the head.
    void FileTo(int64_t pos);
    std::unique_ptr<TTempFile> FFile;
    size_t FHeadLimit;
    std::function<int64_t(const std::vector<uint8_t>&)> FTailOffsetOf;
    std::vector<uint8_t> FHead;
    bool FHeadEnded = false;
    int64_t FTailOffset = 0;
    int64_t FFileOffset = 0; ///< where the file stands, so that writes in order need no seek
    int64_t FPosition = 0;
    int64_t FSize = 0;
};

} // namespace zov
