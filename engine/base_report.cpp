// TZovBaseReport: properties, the template bytes and the output targets.
#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "platform/code_page.h"
#include "platform/char_class.h"
#include "platform/files.h"
#include "platform/shell.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zov {

TZovBaseReport::TZovBaseReport() : FmtSett(DefaultFormatSettings()) {}

TZovBaseReport::~TZovBaseReport() {
    if (FUDFList != nullptr) FUDFList->RemoveFreeNotification(this);
}

void TZovBaseReport::SetInFile(const String& value) {
    if (value == FInFile) return;
    FInFile = value;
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
    FPFile.assign(bytes, bytes + (bytes == nullptr ? 0 : Size));
    Flent = static_cast<int32_t>(FPFile.size());
    FTmLoaded = true;
    FInFile.clear();
}

void TZovBaseReport::FreeTemplate() {
    if (!FTmLoaded) return;
    FPFile.clear();
    FPFile.shrink_to_fit();
    FTmLoaded = false;
    Fpnt = 1;
    Flent = -1;
}

int32_t TZovBaseReport::CtoN(const String& c) const {
    String alias = UpperCaseAscii(TrimString(c));
    if (alias.empty()) return -1;
    auto lookup = [this](const String& name) -> int32_t {
        for (const auto& [n, index] : FInDList) {
            if (n == name) return index;
        }
        return -1;
    };
    if (alias.size() == 1 && FInDListOneCharExists) {
        int32_t n = lookup(alias);
        if (n >= 0) return n;
    }
    if (alias.size() == 1 && IsUpperAscii(alias[0])) return alias[0] - u'A';
    return lookup(alias);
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

void TZovBaseReport::wr(std::u16string_view s) {
    if (FOutf == nullptr) return;
    // Encoded through a buffer on the stack: a run makes many short writes.
    const std::shared_ptr<const TCodePageTable> table = AnsiTable();
    char buf[512];
    while (!s.empty()) {
        const size_t n = std::min(s.size(), sizeof buf);
        for (size_t i = 0; i < n; ++i) {
            const int b = table->ByteOf(s[i]);
            buf[i] = b >= 0 ? static_cast<char>(b) : '?';
        }
        FOutf->WriteBuffer(buf, n);
        s.remove_prefix(n);
    }
}

void TZovBaseReport::wrBytes(std::string_view bytes) {
    if (FOutf != nullptr) FOutf->WriteBytes(bytes);
}

void TZovBaseReport::wrBlock(const ByteArray& Arb, int32_t index, int32_t ln) {
    if (FOutf == nullptr || ln <= 0) return;
    FOutf->WriteBuffer(Arb.data() + index, static_cast<size_t>(ln));
}

void TZovBaseReport::SetOutf() {
    if (FUseStream) {
        FOutStream->SetPosition(0);
        FOutf = FOutStream;
        return;
    }
    // The report is assembled beside OutFile and renamed over it when complete, so a
    // failed run never leaves a half-written report behind.
    String dir = ExtractFileDir(FOutFile);
    String base = FOutFile.substr(FOutFile.find_last_of(u'/') + 1);
    try {
        FOutfTmpName = CreateUniqueFile(dir, u"." + base + u".zvr");
    } catch (const EInOutError&) {
        throw EFOpenError("Cannot create file \"" + ToUtf8(FOutFile) + "\". " +
                          std::strerror(errno));
    }
    FOutfFile = std::make_unique<FileStream>(FOutfTmpName, TFileMode::fmOpenReadWrite);
    FOutf = FOutfFile.get();
    FOutfCreated = true;
}

void TZovBaseReport::CommitOutf() {
    if (FUseStream || !FOutfCreated || FOutfTmpName.empty()) return;
    // A report the disk did not take must fail the run, not be renamed into place.
    FOutfFile->Flush();
    FOutfFile.reset();
    FOutf = nullptr;
    // mkstemp made the file private; a report gets the mode any new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(ToUtf8(FOutfTmpName).c_str(), 0666 & ~mask);
    RenameFile(FOutfTmpName, FOutFile);
    FOutfTmpName.clear();
}

void TZovBaseReport::FreeOutf() {
    if (FUseStream) {
        if (FOutf == FOutStream && FOutStream != nullptr) FOutStream->SetPosition(0);
    } else if (FOutfCreated) {
        FOutfFile.reset();
        if (!FOutfTmpName.empty()) DeleteFile(FOutfTmpName);
        FOutfTmpName.clear();
        FOutfCreated = false;
    }
    FOutf = nullptr;
}

void TZovBaseReport::CreateTmpStream() {
    if (FUseStream && dynamic_cast<MemoryStream*>(FOutStream) != nullptr) {
        FTmpStream = std::make_unique<MemoryStream>();
        FTmpFileName.clear();
        return;
    }
    FTmpFileName = CreateTmpFileName(u"zvr");
    FTmpStream = std::make_unique<FileStream>(FTmpFileName, TFileMode::fmOpenReadWrite);
}

void TZovBaseReport::FreeTmpStream() {
    if (FOutf == FTmpStream.get()) FOutf = nullptr;
    FTmpStream.reset();
    if (!FTmpFileName.empty()) DeleteFile(FTmpFileName);
    FTmpFileName.clear();
}

} // namespace zov
