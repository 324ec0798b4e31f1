/*
 * Implements streams over memory and over file descriptors, with helpers built on a stream's own
 * Read, Write and Seek. ReadBuffer and WriteBuffer turn a short transfer into an EInOutError, and
 * CopyFrom relies on them for its chunks. A file stream gathers small writes in one buffer, so the
 * descriptor's offset lags behind the logical position by FWriteSize bytes. Reads, size changes
 * and real moves therefore flush first. A write error can thus surface in a later call than the
 * Write that took the bytes.
 */
#include <zovrtf/stream.h>

#include <zovrtf/exceptions.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zov {
namespace {

// A big buffer filled from end to end takes a page fault every 4 KB; advised huge pages (where
// the system leaves them to the program) take one every 2 MB.
void AdviseHugePages([[maybe_unused]] const void* p, [[maybe_unused]] size_t n) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // Buffers under 8 MB are left alone. madvise needs a page-aligned start, and the range is
    // shrunk inward to 2 MB borders, which keeps it inside the buffer: for 8 MB starting at
    // address 3 MB, from is 4 MB and to is 10 MB.
    if (n < 4 * kHuge) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

} // namespace

// Measures by moving to the end and back, so the stream must be able to seek; a Seek that throws
// midway leaves the position moved.
int64_t Stream::Size() {
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

void Stream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EInOutError("Stream read error");
}

void Stream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EInOutError("Stream write error");
}

// A count of 0 means the whole source from its start; any other count copies from the source's
// current position. A source that runs out raises after the earlier chunks were written: 100 KB
// asked of an 80 KB source writes 64 KB, then throws.
int64_t Stream::CopyFrom(Stream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr int64_t chunk = 64 * 1024;
    std::vector<char> buf(static_cast<size_t>(std::min(count, chunk)));
    int64_t left = count;
    while (left > 0) {
        auto n = static_cast<size_t>(std::min(left, chunk));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

MemoryStream::MemoryStream(std::string_view bytes) : FData(bytes.begin(), bytes.end()) {}

size_t MemoryStream::Read(void* buffer, size_t count) {
    auto size = static_cast<int64_t>(FData.size());
    // Seek allows a position past the end; without this test the subtraction below would go
    // negative and turn into a huge size.
    if (FPosition >= size) return 0;
    auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - FPosition));
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += static_cast<int64_t>(n);
    return n;
}

// The advice comes right after the allocation, before the new memory is filled, because the page
// faults it is meant to save happen on first touch.
void MemoryStream::Reserve(int64_t bytes) {
    FData.reserve(static_cast<size_t>(bytes));
    AdviseHugePages(FData.data(), FData.capacity());
}

size_t MemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    auto end = static_cast<size_t>(FPosition) + count;
    if (static_cast<size_t>(FPosition) == FData.size()) {
        // Appending, the usual case, copies the bytes once; resizing would zero them first.
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // The source must not lie inside FData itself, since insert may move the storage while
        // growing.
        FData.insert(FData.end(), bytes, bytes + count);
        FPosition = static_cast<int64_t>(end);
        return count;
    }
    // Reached when overwriting or when the position is past the end. A gap is filled with zeros by
    // resize: with 10 bytes held and position 20, writing 5 gives size 25 and zeros in bytes 10 to
    // 19. Doubling the capacity keeps repeated small extensions from reallocating each time.
    if (end > FData.size()) {
        if (end > FData.capacity()) FData.reserve(std::max(end, FData.capacity() * 2));
        FData.resize(end);
    }
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = static_cast<int64_t>(end);
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? FPosition
                                                      : static_cast<int64_t>(FData.size());
    // A position before the start is a programming error; past the end is allowed.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

// Growing adds zeros and leaves the position alone; shrinking pulls a position beyond the new end
// back to it. A negative size counts as 0.
void MemoryStream::SetSize(int64_t size) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, static_cast<int64_t>(FData.size()));
}

void MemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

FileStream::FileStream(const String& fileName, TFileMode mode) : FFileName(ToUtf8(fileName)) {
    Open(mode);
}

FileStream::FileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    Open(mode);
}

// Takes ownership of an open descriptor, which the destructor closes. It is taken as writable
// without asking the system; the name serves the error messages.
FileStream::FileStream(int handle, std::string fileName)
    : FFileName(std::move(fileName)), FHandle(handle), FWritable(true) {}

void FileStream::Open(TFileMode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case TFileMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TFileMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case TFileMode::fmOpenWrite:
        flags |= O_WRONLY;
        break;
    }
    // Lets Write refuse at once on a read-only stream; otherwise the bytes would be buffered and
    // the failure would show only at the flush.
    FWritable = mode != TFileMode::fmOpenRead;
    FHandle = ::open(FFileName.c_str(), flags, 0666);
    if (FHandle < 0) {
        const char* what =
            mode == TFileMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        throw EFOpenError(what + FFileName + "\". " + std::strerror(errno));
    }
    // The system opens a directory for reading without complaint, so it is refused here. The
    // constructor is about to throw and the destructor will not run, hence the explicit close.
    struct stat st {};
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + FFileName + "\". " + std::strerror(EISDIR));
    }
}

namespace {

// A file system pays for each write call (the inode's times, its journal): a report of tens of
// megabytes written in 64 KB pieces spent a tenth of its time there. Larger than a megabyte
// leaves the core's cache.
constexpr size_t kWriteBufferSize = 1024 * 1024;

} // namespace

FileStream::~FileStream() {
    if (FHandle < 0) return;
    // A caller that must know the data arrived calls Flush first.
    if (FWriteSize != 0) WriteOut(FWriteBuffer.get(), FWriteSize);
    ::close(FHandle);
}

// Returns 0 or an errno value instead of throwing, so that the destructor can use it too. A write
// may take only part of the data, so the loop goes on from what was taken.
int FileStream::WriteOut(const char* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A file that takes nothing of a write has no room left.
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void FileStream::RaiseWriteError(int error) const {
    throw EInOutError("Cannot write file \"" + FFileName + "\". " + std::strerror(error));
}

void FileStream::Flush() {
    if (FWriteSize == 0) return;
    const int error = WriteOut(FWriteBuffer.get(), FWriteSize);
    // Emptied before the error is raised, so that neither a later call nor the destructor writes
    // the same bytes again after a partial failure.
    FWriteSize = 0;
    if (error != 0) RaiseWriteError(error);
}

// The flush puts the descriptor at the logical position and lets the read see bytes just written.
// End of file and a read error both end the loop with a short count, which ReadBuffer turns into
// an exception.
size_t FileStream::Read(void* buffer, size_t count) {
    Flush();
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t FileStream::Write(const void* buffer, size_t count) {
    const char* data = static_cast<const char*>(buffer);
    if (!FWritable) return 0;
    // Half a buffer or more, with none buffered, goes out at once: a writer that gathers its
    // own (a report's) is not copied again.
    if (FWriteSize + count > kWriteBufferSize ||
        (FWriteSize == 0 && count >= kWriteBufferSize / 2)) {
        // Pending bytes must reach the file before newer ones. With 700 KB buffered, a write of
        // 600 KB sends both out; one of 400 KB sends out the 700 KB and is then buffered itself.
        Flush();
        if (count >= kWriteBufferSize / 2) {
            if (const int error = WriteOut(data, count); error != 0) RaiseWriteError(error);
            return count;
        }
    }
    // Allocated at the first small write, so streams that only read or write big blocks never pay
    // for it.
    if (!FWriteBuffer) FWriteBuffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
    std::memcpy(FWriteBuffer.get() + FWriteSize, data, count);
    FWriteSize += count;
    return count;
}

int64_t FileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Asking for the position is frequent and needs no flush.
    if (origin == TSeekOrigin::soCurrent && offset == 0 && FWriteSize != 0) {
        // The descriptor stands where the buffered bytes will start, so the logical position is
        // its offset plus their count.
        off_t r = ::lseek(FHandle, 0, SEEK_CUR);
        if (r < 0)
            throw EInOutError("Stream seek error on \"" + FFileName + "\". " +
                              std::strerror(errno));
        return static_cast<int64_t>(r) + static_cast<int64_t>(FWriteSize);
    }
    // Buffered bytes belong at the old offset, and a seek from the end must count them in the
    // file's size.
    Flush();
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (r < 0)
        throw EInOutError("Stream seek error on \"" + FFileName + "\". " + std::strerror(errno));
    return static_cast<int64_t>(r);
}

void FileStream::SetSize(int64_t size) {
    Flush();
    if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0) {
        throw EInOutError("Cannot change the size of \"" + FFileName + "\". " +
                          std::strerror(errno));
    }
    // ftruncate leaves the offset alone; a position beyond the new end would make the next write
    // leave a gap of zeros.
    if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
}

} // namespace zov
