// TZovBaseReport: properties, the template bytes and the output targets.
#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "platform/char_class.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/spool_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace zov {

// The files of a run in file mode.
struct TZovOutputFiles {
    TOutputTarget Target;
    std::unique_ptr<TTempFile> Assembled; ///< the report beside the target, while written
    std::unique_ptr<FileStream> Direct;   ///< the pipe or device, while written
};

TZovBaseReport::TZovBaseReport() : FmtSett(DefaultFormatSettings()) {}

TZovBaseReport::~TZovBaseReport() {
    if (FUDFList != nullptr) FUDFList->RemoveFreeNotification(this);
}

void TZovBaseReport::SetInFile(const String& value) {
    if (value == FInFile) return;
    FInFile = value;
    ++FTemplateVersion;
    if (FTmLoaded) {
        FTmLoaded = false;
        FPFile.clear();
        Flent = -1;
    }
}

void TZovBaseReport::SetUDFList(TZovUDFList* value) {
    if (value == FUDFList) return;
    if (FExecute) throw EIllegalFunctionUse("Can't set UDFList while executing report");
    if (value != nullptr && value->Version() != Version()) {
        throw EIllegalFunctionUse(u"TZovRTF version " + IntToStr(Version()) +
                                  u" doesn't equal TZovUDFList version " +
                                  IntToStr(value->Version()));
    }
    if (FUDFList != nullptr) FUDFList->RemoveFreeNotification(this);
    FUDFList = value;
    if (FUDFList != nullptr) FUDFList->FreeNotification(this);
}

void TZovBaseReport::UDFListRemoved(TZovUDFList* list) {
    if (list == FUDFList) FUDFList = nullptr;
}

void TZovBaseReport::SetTemplateBuffer(const void* Buffer, int32_t Size) {
    if (FExecute) throw EIOError("Can't set template while executing report");
    // The bytes are copied, so the caller's buffer may go away after the call.
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    Size = std::max<int32_t>(Size, 0);
    SetTemplateBuffer(ByteArray(bytes, bytes + (bytes == nullptr ? 0 : Size)));
}

void TZovBaseReport::SetTemplateBuffer(ByteArray Bytes) {
    if (FExecute) throw EIOError("Can't set template while executing report");
    FPFile = std::move(Bytes);
    Flent = static_cast<int32_t>(FPFile.size());
    FTmLoaded = true;
    ++FTemplateVersion;
    FInFile.clear();
}

void TZovBaseReport::FreeTemplate() {
    if (!FTmLoaded) return;
    FPFile.clear();
    FPFile.shrink_to_fit();
    FTmLoaded = false;
    ++FTemplateVersion;
    Fpnt = 1;
    Flent = -1;
}

int32_t TZovBaseReport::CtoN(const String& c) const {
    // Looked up for every field of every record: the usual one-letter alias makes no copy.
    const std::u16string_view trimmed = TrimView(c);
    if (trimmed.empty()) return -1;
    auto lookup = [this](std::u16string_view name) -> int32_t {
        for (const auto& [n, index] : FInDList) {
            if (n == name) return index;
        }
        return -1;
    };
    if (trimmed.size() == 1) {
        const char16_t letter =
            trimmed[0] >= u'a' && trimmed[0] <= u'z' ? char16_t(trimmed[0] - 32) : trimmed[0];
        const std::u16string_view alias(&letter, 1);
        if (FInDListOneCharExists) {
            int32_t n = lookup(alias);
            if (n >= 0) return n;
        }
        if (IsUpperAscii(letter)) return letter - u'A';
        return lookup(alias);
    }
    return lookup(UpperCaseAscii(trimmed));
}

int32_t TZovBaseReport::ShellOpenFile(const String& FileName, int32_t ShowCmd) {
    return ShellOpen(FileName, ShowCmd);
}

String TZovBaseReport::CreateTmpFileName(const String& Prefix) {
    return CreateUniqueFile(TempDirectory(), Prefix);
}

void TZovBaseReport::ReadFileBody() {
    Fpnt = 1;
    if (FTmLoaded) return;
    struct stat st {};
    if (FInFile.empty() || ::stat(ToUtf8(FInFile).c_str(), &st) != 0) {
        throw EIOError(u"Can't read file " + FInFile);
    }
    auto size = static_cast<int64_t>(st.st_size);
    FileStream file(FInFile, TFileMode::fmOpenRead);
    FPFile.assign(static_cast<size_t>(size), 0);
    size_t got = size > 0 ? file.Read(FPFile.data(), FPFile.size()) : 0;
    FPFile.resize(got);
    Flent = static_cast<int32_t>(got);
    if (static_cast<int64_t>(got) < size) {
        throw EIOError(u"Can't read report template from file: " + FInFile);
    }
}

void TZovBaseReport::CheckRtfSignature() {
    static constexpr uint8_t signature[] = {'{', '\\', 'r', 't', 'f'};
    if (Flent >= 5 && std::equal(std::begin(signature), std::end(signature), FPFile.begin())) {
        return;
    }
    if (!FTmLoaded) {
        FPFile.clear();
        Flent = -1;
    }
    throw EBadRtfFormat("Template is not RTF file.");
}

namespace {

constexpr size_t kOutPendSize = 16 * 1024;

} // namespace

void TZovBaseReport::FlushOut() {
    if (FOutPendSize == 0) return;
    const size_t n = std::exchange(FOutPendSize, 0);
    if (FOutf != nullptr) FOutf->WriteBuffer(FOutPend.get(), n);
}

void TZovBaseReport::wr(std::u16string_view s) {
    if (FOutf == nullptr) return;
    if (!FOutPend) FOutPend = std::make_unique<char[]>(kOutPendSize);
    // A run holds its code page, so that each write does not take the process-wide lock.
    std::shared_ptr<const TCodePageTable> held;
    const TCodePageTable& table = FRunTable ? *FRunTable : *(held = AnsiTable());
    while (!s.empty()) {
        if (FOutPendSize == kOutPendSize) FlushOut();
        const size_t n = std::min(s.size(), kOutPendSize - FOutPendSize);
        char* out = FOutPend.get() + FOutPendSize;
        size_t i = 0;
        if (table.AsciiSame()) {
            // Eight ASCII characters at a time, most of a report: no table lookups.
            for (; i + 8 <= n; i += 8) {
                char16_t any = 0;
                for (size_t k = 0; k < 8; ++k)
                    any |= s[i + k];
                if (any >= 0x80) break;
                for (size_t k = 0; k < 8; ++k)
                    out[i + k] = static_cast<char>(s[i + k]);
            }
        }
        for (; i < n; ++i) {
            const int b = table.ByteOf(s[i]);
            out[i] = b >= 0 ? static_cast<char>(b) : '?';
        }
        FOutPendSize += n;
        s.remove_prefix(n);
    }
}

void TZovBaseReport::wrBytes(std::string_view bytes) {
    if (FOutf == nullptr || bytes.empty()) return;
    if (bytes.size() > kOutPendSize / 2) {
        Outf()->WriteBytes(bytes);
        return;
    }
    if (!FOutPend) FOutPend = std::make_unique<char[]>(kOutPendSize);
    if (bytes.size() > kOutPendSize - FOutPendSize) FlushOut();
    std::memcpy(FOutPend.get() + FOutPendSize, bytes.data(), bytes.size());
    FOutPendSize += bytes.size();
}

void TZovBaseReport::wrBlock(const ByteArray& Arb, int32_t index, int32_t ln) {
    if (ln <= 0) return;
    wrBytes(std::string_view(reinterpret_cast<const char*>(Arb.data()) + index,
                             static_cast<size_t>(ln)));
}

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

void TZovBaseReport::PrepareOutFile() {
    FOutFiles.reset();
    if (FUseStream) return;
    auto files = std::make_unique<TZovOutputFiles>();
    files->Target = ResolveOutputTarget(FOutFile);
    // A failed run leaves no report at the output path, never an earlier one; a pipe or a
    // device is no report and stays.
    if (files->Target.Kind == TOutputKind::okRegularFile) DeleteFile(files->Target.Path);
    FOutFiles = std::move(files);
}

void TZovBaseReport::SetOutf() {
    FlushOut();
    if (FUseStream) {
        FOutStream->SetPosition(0);
        FOutf = FOutStream;
        return;
    }
    assert(FOutFiles && "PrepareOutFile runs before the report is written");
    const TOutputTarget& target = FOutFiles->Target;
    if (target.Kind == TOutputKind::okDirect) {
        FOutFiles->Direct = std::make_unique<FileStream>(target.Path, TFileMode::fmOpenWrite);
        FOutf = FOutFiles->Direct.get();
        return;
    }
    // The report is assembled beside its file and put in place when complete, so a failed
    // run never leaves a half-written report behind.
    FOutFiles->Assembled = std::make_unique<TTempFile>(ExtractFileDir(target.Path),
                                                       TempPrefixBeside(target.Path), target.Path);
    FOutf = FOutFiles->Assembled.get();
}

void TZovBaseReport::CommitOutf() {
    FlushOut();
    if (FUseStream || !FOutFiles) return;
    FOutf = nullptr;
    if (FOutFiles->Direct) {
        // A report the pipe or device did not take must fail the run.
        FOutFiles->Direct->Flush();
        FOutFiles->Direct.reset();
    } else if (FOutFiles->Assembled) {
        FOutFiles->Assembled->LinkAs(FOutFiles->Target.Path, FOutFiles->Target.Mode);
        FOutFiles->Assembled.reset();
    }
}

bool TZovBaseReport::CommitInPlace(const MemoryStream& assembledHead) {
    auto* spool = dynamic_cast<TSpoolStream*>(FTmpStream.get());
    if (FUseStream || spool == nullptr || IsDirect(FOutFiles.get())) return false;
    if (spool->HeadEnded() &&
        spool->TailOffset() != static_cast<int64_t>(assembledHead.Data().size()))
        return false;
    TTempFile& file = spool->File();
    file.SetPosition(0);
    file.WriteBuffer(assembledHead.Data().data(), assembledHead.Data().size());
    file.LinkAs(FOutFiles->Target.Path, FOutFiles->Target.Mode);
    return true;
}

void TZovBaseReport::FreeOutf() {
    FOutPendSize = 0; // a report that was not committed is given up
    if (FUseStream) {
        if (FOutf == FOutStream && FOutStream != nullptr) FOutStream->SetPosition(0);
    }
    // An unfinished report file goes with its guard.
    FOutFiles.reset();
    FOutf = nullptr;
}

void TZovBaseReport::CreateTmpStream(
    std::function<int64_t(const std::vector<uint8_t>& head)> assembledSize) {
    if (FUseStream && dynamic_cast<MemoryStream*>(FOutStream) != nullptr) {
        // The last run's buffer keeps its capacity: no regrowth, no fresh pages.
        if (FSpareTmp) {
            FTmpStream = std::move(FSpareTmp); // emptied when it was put aside
        } else {
            FTmpStream = std::make_unique<MemoryStream>();
        }
        return;
    }
    // A report file is written beside its target, so that what follows the head is written
    // once; a pipe, a device or a host's stream gets the report copied from $TMPDIR.
    assert((FUseStream || FOutFiles) && "PrepareOutFile runs before the report is written");
    std::unique_ptr<TTempFile> file;
    if (FUseStream || IsDirect(FOutFiles.get())) {
        file = std::make_unique<TTempFile>(u"zvr");
    } else {
        const String& path = FOutFiles->Target.Path;
        file = std::make_unique<TTempFile>(ExtractFileDir(path), TempPrefixBeside(path), path);
    }
    FTmpStream =
        std::make_unique<TSpoolStream>(std::move(file), kTmpHeadLimit, std::move(assembledSize));
}

void TZovBaseReport::FreeTmpStream() {
    if (FOutf == FTmpStream.get()) {
        FOutPendSize = 0; // a run that ended early
        FOutf = nullptr;
    }
    // A small buffer is kept for the next run; a large one goes back at once.
    constexpr int64_t keepUpTo = int64_t{32} << 20;
    if (auto* ms = dynamic_cast<MemoryStream*>(FTmpStream.get());
        ms != nullptr && static_cast<int64_t>(ms->Data().capacity()) <= keepUpTo) {
        ms->Clear();
        FSpareTmp.reset(static_cast<MemoryStream*>(FTmpStream.release()));
    }
    FTmpStream.reset();
}

void TZovBaseReport::EndTmpHead() {
    FlushOut();
    if (auto* spool = dynamic_cast<TSpoolStream*>(FTmpStream.get())) spool->EndHead();
}

const std::vector<uint8_t>* TZovBaseReport::TmpHead() const {
    auto* spool = dynamic_cast<const TSpoolStream*>(FTmpStream.get());
    return spool != nullptr ? &spool->Head() : nullptr;
}

} // namespace zov
