#include "engine/output_targets.h"

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/spool_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace zov {

// The files of a run in file mode.
struct TZovOutputFiles {
    TOutputTarget Target;
    std::unique_ptr<TTempFile> Assembled; ///< the report beside the target, while written
    std::unique_ptr<FileStream> Direct;   ///< the pipe or device, while written
};

namespace {

// Bytes of the report before its first written table stay in memory up to this size, so that
// the tables can go in front of the rest without moving it.
constexpr size_t kTmpHeadLimit = 1 << 20;

bool IsDirect(const TZovOutputFiles* files) {
    return files != nullptr && files->Target.Kind == TOutputKind::okDirect;
}

// Temporary files beside the report are hidden and carry its name.
String TempPrefixBeside(const String& path) {
    return u"." + path.substr(path.find_last_of(u'/') + 1) + u".zvr";
}

} // namespace

TZovOutputTargets::TZovOutputTargets() = default;
TZovOutputTargets::~TZovOutputTargets() = default;

void TZovOutputTargets::Flush() {
    if (FPendSize == 0) return;
    const size_t n = std::exchange(FPendSize, 0);
    if (FTarget != nullptr) FTarget->WriteBuffer(FPend.get(), n);
}

void TZovOutputTargets::Write(std::u16string_view s) {
    if (FTarget == nullptr || s.empty()) return;
    // Most writes of a run: a short text into the buffer, in the run's code page.
    if (FRunTable && FPend && s.size() <= kPendSize - FPendSize) {
        FRunTable->EncodeInto(s, FPend.get() + FPendSize);
        FPendSize += s.size();
        return;
    }
    if (!FPend) FPend = std::make_unique_for_overwrite<char[]>(kPendSize);
    std::shared_ptr<const TCodePageTable> held;
    const TCodePageTable& table = FRunTable ? *FRunTable : *(held = AnsiTable());
    while (!s.empty()) {
        if (FPendSize == kPendSize) Flush();
        const size_t n = std::min(s.size(), kPendSize - FPendSize);
        table.EncodeInto(s.substr(0, n), FPend.get() + FPendSize);
        FPendSize += n;
        s.remove_prefix(n);
    }
}

void TZovOutputTargets::WriteAscii(std::string_view ascii) {
    if (FRunAsciiSame) {
        WriteBytes(ascii);
        return;
    }
    const String text(ascii.begin(), ascii.end());
    Write(text);
}

void TZovOutputTargets::HoldCodePage(std::shared_ptr<const TCodePageTable> table) {
    FRunTable = std::move(table);
    FRunAsciiSame = FRunTable && FRunTable->AsciiSame();
}

char* TZovOutputTargets::AsciiRoomOut(std::size_t n) {
    if (FTarget == nullptr || !FRunAsciiSame || n > kPendSize / 2) return nullptr;
    if (!FPend) FPend = std::make_unique_for_overwrite<char[]>(kPendSize);
    if (n > kPendSize - FPendSize) Flush();
    return FPend.get() + FPendSize;
}

void TZovOutputTargets::WriteBytesOut(std::string_view bytes) {
    if (FTarget == nullptr || bytes.empty()) return;
    if (bytes.size() > kPendSize / 2) {
        Target()->WriteBytes(bytes);
        return;
    }
    if (!FPend) FPend = std::make_unique_for_overwrite<char[]>(kPendSize);
    if (bytes.size() > kPendSize - FPendSize) Flush();
    std::memcpy(FPend.get() + FPendSize, bytes.data(), bytes.size());
    FPendSize += bytes.size();
}

void TZovOutputTargets::Prepare(const String& outFile) {
    FFiles.reset();
    if (FHostStream != nullptr) return;
    auto files = std::make_unique<TZovOutputFiles>();
    files->Target = ResolveOutputTarget(outFile);
    // A failed run leaves no report at the output path, never an earlier one; a pipe or a
    // device is no report and stays.
    if (files->Target.Kind == TOutputKind::okRegularFile) DeleteFile(files->Target.Path);
    FFiles = std::move(files);
}

void TZovOutputTargets::SetFinal() {
    Flush();
    if (FHostStream != nullptr) {
        FHostStream->SetPosition(0);
        FTarget = FHostStream;
        return;
    }
    assert(FFiles && "Prepare runs before the report is written");
    const TOutputTarget& target = FFiles->Target;
    if (target.Kind == TOutputKind::okDirect) {
        FFiles->Direct = std::make_unique<FileStream>(target.Path, TFileMode::fmOpenWrite);
        FTarget = FFiles->Direct.get();
        return;
    }
    // The report is assembled beside its file and put in place when complete, so a failed
    // run never leaves a half-written report behind.
    FFiles->Assembled = std::make_unique<TTempFile>(ExtractFileDir(target.Path),
                                                    TempPrefixBeside(target.Path), target.Path);
    FTarget = FFiles->Assembled.get();
}

void TZovOutputTargets::Commit() {
    Flush();
    if (FHostStream != nullptr || !FFiles) return;
    FTarget = nullptr;
    if (FFiles->Direct) {
        // A report the pipe or device did not take must fail the run.
        FFiles->Direct->Flush();
        FFiles->Direct.reset();
    } else if (FFiles->Assembled) {
        FFiles->Assembled->LinkAs(FFiles->Target.Path, FFiles->Target.Mode);
        FFiles->Assembled.reset();
    }
}

bool TZovOutputTargets::CommitInPlace(const MemoryStream& assembledHead) {
    auto* spool = dynamic_cast<TSpoolStream*>(FTmp.get());
    if (FHostStream != nullptr || spool == nullptr || IsDirect(FFiles.get())) return false;
    if (spool->HeadEnded() &&
        spool->TailOffset() != static_cast<int64_t>(assembledHead.Data().size()))
        return false;
    TTempFile& file = spool->File();
    file.SetPosition(0);
    file.WriteBuffer(assembledHead.Data().data(), assembledHead.Data().size());
    file.LinkAs(FFiles->Target.Path, FFiles->Target.Mode);
    return true;
}

void TZovOutputTargets::Free() {
    FPendSize = 0; // a report that was not committed is given up
    if (FHostStream != nullptr && FTarget == FHostStream) FHostStream->SetPosition(0);
    // An unfinished report file goes with its guard.
    FFiles.reset();
    FTarget = nullptr;
}

void TZovOutputTargets::CreateTmp(
    std::function<int64_t(const std::vector<uint8_t>& head)> assembledSize) {
    if (dynamic_cast<MemoryStream*>(FHostStream) != nullptr) {
        // The last run's buffer keeps its capacity: no regrowth, no fresh pages.
        if (FSpareTmp) {
            FTmp = std::move(FSpareTmp); // emptied when it was put aside
        } else {
            FTmp = std::make_unique<MemoryStream>();
        }
        return;
    }
    // A report file is written beside its target, so that what follows the head is written
    // once; a pipe, a device or a host's stream gets the report copied from $TMPDIR.
    assert((FHostStream != nullptr || FFiles) && "Prepare runs before the report is written");
    std::unique_ptr<TTempFile> file;
    if (FHostStream != nullptr || IsDirect(FFiles.get())) {
        file = std::make_unique<TTempFile>(u"zvr");
    } else {
        const String& path = FFiles->Target.Path;
        file = std::make_unique<TTempFile>(ExtractFileDir(path), TempPrefixBeside(path), path);
    }
    FTmp = std::make_unique<TSpoolStream>(std::move(file), kTmpHeadLimit, std::move(assembledSize));
}

void TZovOutputTargets::FreeTmp() {
    if (FTarget == FTmp.get()) {
        FPendSize = 0; // a run that ended early
        FTarget = nullptr;
    }
    // A small buffer is kept for the next run; a large one goes back at once.
    constexpr int64_t keepUpTo = int64_t{32} << 20;
    if (auto* ms = dynamic_cast<MemoryStream*>(FTmp.get());
        ms != nullptr && static_cast<int64_t>(ms->Data().capacity()) <= keepUpTo) {
        ms->Clear();
        FSpareTmp.reset(static_cast<MemoryStream*>(FTmp.release()));
    }
    FTmp.reset();
}

Stream* TZovOutputTargets::Tmp() {
    if (FTarget == FTmp.get()) Flush();
    return FTmp.get();
}

void TZovOutputTargets::EndTmpHead() {
    Flush();
    if (auto* spool = dynamic_cast<TSpoolStream*>(FTmp.get())) spool->EndHead();
}

const std::vector<uint8_t>* TZovOutputTargets::TmpHead() const {
    auto* spool = dynamic_cast<const TSpoolStream*>(FTmp.get());
    return spool != nullptr ? &spool->Head() : nullptr;
}

} // namespace zov
