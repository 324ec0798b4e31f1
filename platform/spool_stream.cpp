/*
 * Presents a memory buffer followed by a region of a temporary file as one seekable stream. Writes
 * collect in the head until one would pass the limit or EndHead is called; the callback then fixes
 * where the tail starts in the file. From then on the head's length is the border between the two
 * parts, and reads and writes that cross it are split there.
 */
#include "platform/spool_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zov {

TSpoolStream::TSpoolStream(std::unique_ptr<TTempFile> file, size_t headLimit,
                           std::function<int64_t(const std::vector<uint8_t>& head)> tailOffset)
    : FFile(std::move(file)), FHeadLimit(headLimit), FTailOffsetOf(std::move(tailOffset)) {}

void TSpoolStream::EndHead() {
    if (FHeadEnded) return;
    // The callback runs before the flag is set, so if it throws the head stays open.
    FTailOffset = FTailOffsetOf(FHead);
    FHeadEnded = true;
    FFileOffset = -1;
}

void TSpoolStream::FileTo(int64_t pos) {
    // With a head of 300 bytes and a tail offset of 1000, stream position 350 is file offset 1050.
    const int64_t offset = FTailOffset + (pos - static_cast<int64_t>(FHead.size()));
    if (offset != FFileOffset) FFile->Seek(offset, TSeekOrigin::soBeginning);
    FFileOffset = offset;
}

size_t TSpoolStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    const auto want = static_cast<size_t>(std::clamp<int64_t>(FSize - FPosition, 0, count));
    size_t done = 0;
    const auto headSize = static_cast<int64_t>(FHead.size());
    if (FPosition < headSize) {
        done = std::min(want, static_cast<size_t>(headSize - FPosition));
        std::memcpy(out, FHead.data() + FPosition, done);
        FPosition += static_cast<int64_t>(done);
    }
    // Before the head ends FSize equals the head's length, so a read never gets here and the unset
    // tail offset is not used.
    if (done < want) {
        FileTo(FPosition);
        const size_t got = FFile->Read(out + done, want - done);
        FFileOffset += static_cast<int64_t>(got);
        FPosition += static_cast<int64_t>(got);
        done += got;
    }
    return done;
}

size_t TSpoolStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    const auto* data = static_cast<const uint8_t*>(buffer);
    // The write that crosses the limit is not split to fill the head: with limit 100, 20 bytes
    // appended at position 90 leave a head of 90 and all go to the file.
    if (!FHeadEnded && static_cast<size_t>(FPosition) + count > FHeadLimit) EndHead();
    if (!FHeadEnded) {
        const auto end = static_cast<size_t>(FPosition) + count;
        if (end > FHead.size()) FHead.resize(end);
        std::memcpy(FHead.data() + FPosition, data, count);
        FPosition = static_cast<int64_t>(end);
        FSize = std::max(FSize, FPosition);
        return count;
    }
    size_t left = count;
    if (const auto headSize = static_cast<int64_t>(FHead.size()); FPosition < headSize) {
        // A write back into the head, such as a mark blanked after the fact.
        const size_t n = std::min(left, static_cast<size_t>(headSize - FPosition));
        std::memcpy(FHead.data() + FPosition, data, n);
        data += n;
        left -= n;
        FPosition += static_cast<int64_t>(n);
    }
    if (left > 0) {
        FileTo(FPosition);
        FFile->WriteBuffer(data, left);
        FFileOffset += static_cast<int64_t>(left);
        FPosition += static_cast<int64_t>(left);
    }
    FSize = std::max(FSize, FPosition);
    return count;
}

int64_t TSpoolStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPosition
                                                            : FSize;
    // Only the stream position moves; the file is repositioned by FileTo at the next transfer.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TSpoolStream::SetSize(int64_t size) {
    size = std::max<int64_t>(0, size);
    const auto headSize = static_cast<int64_t>(FHead.size());
    if (!FHeadEnded || size <= headSize) {
        FHead.resize(static_cast<size_t>(size));
        if (FHeadEnded) FFile->SetSize(FTailOffset);
    } else {
        FFile->SetSize(FTailOffset + size - headSize);
    }
    // Forces a seek before the next file access, as the remembered offset may no longer hold.
    FFileOffset = -1;
    FSize = size;
    FPosition = std::min(FPosition, size);
}

} // namespace zov
