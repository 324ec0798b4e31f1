// Byte streams: the abstract stream, an in-memory stream and a file stream.
#pragma once

#include <zovrtf/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zov {

/// Where a seek offset counts from.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

/// A seekable byte stream.
class Stream {
public:
    virtual ~Stream() = default;
    /// Reads up to count bytes; returns how many were read.
    virtual size_t Read(void* buffer, size_t count) = 0;
    /// Writes count bytes; returns how many were written.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    /// Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    /// Changes the size; the position is kept unless it lies past the new end.
    virtual void SetSize(int64_t size) = 0;
    /// Size in bytes.
    virtual int64_t Size();

    /// Current position.
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    /// Moves to an absolute position.
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    /// Reads exactly count bytes or raises EInOutError "Stream read error".
    void ReadBuffer(void* buffer, size_t count);
    /// Writes exactly count bytes or raises EInOutError "Stream write error".
    void WriteBuffer(const void* buffer, size_t count);
    /// Writes the bytes of a byte string.
    void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }
    /// Copies count bytes from source's position; count 0 copies all of source from its start.
    int64_t CopyFrom(Stream& source, int64_t count);
};

/// A growable in-memory stream.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    /// A stream holding a copy of the bytes, positioned at 0.
    explicit MemoryStream(std::string_view bytes);
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    /// The bytes held.
    const std::vector<uint8_t>& Data() const { return FData; }
    /// The bytes held, as a byte string.
    ByteString Bytes() const { return ByteString(FData.begin(), FData.end()); }
    /// The bytes held, to change in place; valid until the size changes.
    uint8_t* Memory() { return FData.data(); }
    /// Empties the stream.
    void Clear();
    /// Reserves room for that many bytes without changing the size; a big room is advised to
    /// the system as one to be filled.
    void Reserve(int64_t bytes);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

/// How a file stream opens its file.
enum class TFileMode {
    fmCreate,        ///< create, or truncate an existing file; read and write
    fmOpenRead,      ///< an existing file, read only
    fmOpenReadWrite, ///< an existing file, read and write
    fmOpenWrite,     ///< an existing file, write only (a pipe or a device)
};

/// A stream over a file. Opening failures raise EFOpenError.
class FileStream : public Stream {
public:
    /// Opens the file named in UTF-16.
    FileStream(const String& fileName, TFileMode mode);
    /// Opens the file named in UTF-8.
    FileStream(const std::string& fileName, TFileMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    /// The file's name as given (UTF-8).
    const std::string& FileName() const { return FFileName; }
    /// Writes what is buffered; raises EInOutError naming the file and the system's reason
    /// when the file does not take it all, as Write does. Reading, seeking and resizing flush
    /// first; closing flushes quietly.
    void Flush();

protected:
    /// A stream over an open handle, written to; closed with the stream.
    FileStream(int handle, std::string fileName);
    /// The open handle.
    int Handle() const { return FHandle; }

private:
    void Open(TFileMode mode);
    /// 0, or the error number of the write that failed.
    int WriteOut(const char* data, size_t count);
    [[noreturn]] void RaiseWriteError(int error) const;
    std::string FFileName;
    int FHandle = -1;
    bool FWritable = false;
    // Reports are written in pieces of a few bytes: one system call each would dominate.
    std::unique_ptr<char[]> FWriteBuffer;
    size_t FWriteSize = 0; ///< bytes waiting in FWriteBuffer
};

/// Removes the named temporary files of the runs in progress (unnamed ones need nothing);
/// async-signal-safe, for a host's handler of a signal that ends the process.
void RemoveTemporaryFiles() noexcept;

} // namespace zov
