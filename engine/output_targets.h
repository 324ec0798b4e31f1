// Where a report's bytes go: the execution pass's temporary stream, the final target (a host's
// stream, a pipe or device, or a file assembled beside its place), and the buffer that gathers
// a run's many short writes in front of whichever target is current.
#pragma once

#include <zovrtf/stream.h>
#include <zovrtf/string.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zov {

class TCodePageTable;
struct TZovOutputFiles;

class TZovOutputTargets {
public:
    TZovOutputTargets();
    ~TZovOutputTargets();
    TZovOutputTargets(const TZovOutputTargets&) = delete;
    TZovOutputTargets& operator=(const TZovOutputTargets&) = delete;

    // The current target. Every use of it other than these writes empties the buffer first.
    /// Writes text in the run's code page ("?" for a character it has no byte for).
    void Write(std::u16string_view s);
    void WriteBytes(std::string_view bytes) {
        // The template's text between fields, most of a report: into the buffer, inline.
        if (FTarget != nullptr && FPend && bytes.size() <= kPendSize / 2 &&
            bytes.size() <= kPendSize - FPendSize) {
            if (!bytes.empty()) std::memcpy(FPend.get() + FPendSize, bytes.data(), bytes.size());
            FPendSize += bytes.size();
            return;
        }
        WriteBytesOut(bytes);
    }
    /// ASCII bytes, written as Write writes their characters.
    void WriteAscii(std::string_view ascii);
    /// Room for ASCII bytes written in place, n at most: null where there is no target, the
    /// run's code page spells ASCII otherwise, or n does not fit. Wrote keeps what was written
    /// there, up to end; no other write comes between the two.
    char* AsciiRoom(std::size_t n) {
        if (FTarget != nullptr && FPend && FRunAsciiSame && n <= kPendSize / 2 &&
            n <= kPendSize - FPendSize)
            return FPend.get() + FPendSize;
        return AsciiRoomOut(n);
    }
    void Wrote(const char* end) { FPendSize = static_cast<size_t>(end - FPend.get()); }
    /// The current target, with every byte written so far in it.
    Stream* Target() {
        Flush();
        return FTarget;
    }
    void SetTarget(Stream* target) {
        Flush();
        FTarget = target;
    }
    void Flush();

    /// The code page a run writes in, held so that each write does not take the process-wide
    /// lock; released with nullptr.
    void HoldCodePage(std::shared_ptr<const TCodePageTable> table);

    // The final target.
    /// The host's stream the next run writes to; nullptr for the report's file.
    void UseHostStream(Stream* stream) { FHostStream = stream; }
    /// In file mode: finds what outFile names and deletes an earlier report there.
    void Prepare(const String& outFile);
    /// Makes the final target current: the host's stream, the pipe or device, or a new
    /// temporary file beside the report's file.
    void SetFinal();
    /// Puts the finished report in place; raises when it cannot be written completely.
    void Commit();
    /// Gives up a report that was not committed.
    void Free();

    // The execution pass's temporary stream.
    /// Its head stays in memory; when the head ends, assembledSize gives the size the head
    /// takes in the report, its tables in.
    void CreateTmp(std::function<int64_t(const std::vector<uint8_t>& head)> assembledSize);
    void FreeTmp();
    /// The temporary stream, with every byte written to it so far.
    Stream* Tmp();
    void SetTargetToTmp() { SetTarget(FTmp.get()); }
    /// Ends the memory part of the temporary stream; nothing for a stream wholly in memory.
    void EndTmpHead();
    /// The temporary stream's bytes kept in memory, or null when all of it is.
    const std::vector<uint8_t>* TmpHead() const;
    /// In file mode, when what follows the temporary stream's head already lies where it
    /// belongs in the report file: writes the assembled head before it and puts the file in
    /// place. False, with nothing done, otherwise.
    bool CommitInPlace(const MemoryStream& assembledHead);

private:
    /// As large as a file stream's own buffer, so that a full one is written out without a
    /// copy.
    static constexpr size_t kPendSize = 1024 * 1024;
    void WriteBytesOut(std::string_view bytes);
    char* AsciiRoomOut(std::size_t n);

    std::unique_ptr<Stream> FTmp;                    ///< the execution pass's output
    std::unique_ptr<MemoryStream> FSpareTmp;         ///< a small memory run's, for the next
    std::shared_ptr<const TCodePageTable> FRunTable; ///< the code page held for one run
    bool FRunAsciiSame = false;                      ///< it writes ASCII as it is
    Stream* FHostStream = nullptr;
    Stream* FTarget = nullptr;     ///< the current target; its bytes in FPend come first
    std::unique_ptr<char[]> FPend; ///< made on the first write
    size_t FPendSize = 0;
    std::unique_ptr<TZovOutputFiles> FFiles; ///< file mode: the target and its files
};

} // namespace zov
