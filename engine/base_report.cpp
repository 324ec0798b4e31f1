// TZovBaseReport: properties, the template bytes and the output targets.
#include <zovrtf/zovrtf.h>

#include "engine/output_targets.h"
#include "engine/row_content.h"
#include "engine/run_state.h"
#include "platform/char_class.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "rtf/template_cursor.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace zov {

// The four helper objects are created here, so the methods below use FTpl, FOutput and FRunState
// without checking for null.
TZovBaseReport::TZovBaseReport()
    : FTpl(std::make_unique<TZovTemplateCursor>()), FOutput(std::make_unique<TZovOutputTargets>()),
      FCm(std::make_unique<TZovCommandStream>()), FRunState(std::make_unique<TZovRunState>()),
      FmtSett(DefaultFormatSettings()) {}

bool TZovBaseReport::Executing() const {
    return FRunState->Execute;
}

// Ends the registration made in SetUDFList, so the list keeps no pointer to a destroyed report.
TZovBaseReport::~TZovBaseReport() {
    if (FUDFList != nullptr) FUDFList->RemoveFreeNotification(this);
}

// Only stores the name; the file is read later by ReadFileBody. A template set from memory is
// dropped, because while TmLoaded is true ReadFileBody returns early and the new name would have
// no effect.
void TZovBaseReport::SetInFile(const String& value) {
    if (value == FInFile) return;
    FInFile = value;
    ++FTpl->Version;
    if (FTpl->TmLoaded) {
        FTpl->TmLoaded = false;
        FTpl->Release();
    }
}

// Both checks come before any change, so a refused list leaves the earlier link and its
// registration as they were. Null unlinks the current list.
void TZovBaseReport::SetUDFList(TZovUDFList* value) {
    if (value == FUDFList) return;
    if (FRunState->Execute) throw EIllegalFunctionUse("Can't set UDFList while executing report");
    if (value != nullptr && value->Version() != Version()) {
        throw EIllegalFunctionUse(u"TZovRTF version " + IntToStr(Version()) +
                                  u" doesn't equal TZovUDFList version " +
                                  IntToStr(value->Version()));
    }
    if (FUDFList != nullptr) FUDFList->RemoveFreeNotification(this);
    FUDFList = value;
    if (FUDFList != nullptr) FUDFList->FreeNotification(this);
}

// A notice from a list that is no longer linked is ignored, so it can't clear the link to its
// successor.
void TZovBaseReport::UDFListRemoved(TZovUDFList* list) {
    if (list == FUDFList) FUDFList = nullptr;
}

void TZovBaseReport::SetTemplateBuffer(const void* Buffer, int32_t Size) {
    if (FRunState->Execute) throw EIOError("Can't set template while executing report");
    // The bytes are copied, so the caller's buffer may go away after the call.
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    // A negative size counts as 0. That, like a null Buffer, gives an empty template that still
    // counts as loaded.
    Size = std::max<int32_t>(Size, 0);
    SetTemplateBuffer(ByteArray(bytes, bytes + (bytes == nullptr ? 0 : Size)));
}

// Takes over the bytes and sets TmLoaded, which makes ReadFileBody skip the disk. FInFile is
// cleared directly because SetInFile would release the bytes just stored.
void TZovBaseReport::SetTemplateBuffer(ByteArray Bytes) {
    if (FRunState->Execute) throw EIOError("Can't set template while executing report");
    FTpl->PFile = std::move(Bytes);
    FTpl->Lent = static_cast<int32_t>(FTpl->PFile.size());
    FTpl->TmLoaded = true;
    ++FTpl->Version;
    FInFile.clear();
}

// Drops only a template set from memory; without one nothing changes, not even Version.
void TZovBaseReport::FreeTemplate() {
    if (!FTpl->TmLoaded) return;
    FTpl->Release();
    FTpl->TmLoaded = false;
    ++FTpl->Version;
    FTpl->Pnt = 1;
}

// Turns a dataset alias into its index, or -1 when there is none. Case and outer blanks don't
// matter: " b " becomes "B", which gives 1 unless InDList declares its own "B".
int32_t TZovBaseReport::CtoN(const String& c) const {
    // Looked up for every field of every record: the usual one-letter alias makes no copy.
    const std::u16string_view trimmed = TrimView(c);
    if (trimmed.empty()) return -1;
    auto lookup = [this](std::u16string_view name) -> int32_t {
        // The comparison is exact and the name sought is already in upper case, so an entry
        // holding lower-case ASCII letters is never found. With duplicates the first entry wins.
        for (const auto& [n, index] : FRunState->InDList) {
            if (n == name) return index;
        }
        return -1;
    };
    if (trimmed.size() == 1) {
        const char16_t letter =
            trimmed[0] >= u'a' && trimmed[0] <= u'z' ? char16_t(trimmed[0] - 32) : trimmed[0];
        // The view points at the local letter, so it must not outlive this block.
        const std::u16string_view alias(&letter, 1);
        if (FRunState->InDListOneCharExists) {
            int32_t n = lookup(alias);
            if (n >= 0) return n;
        }
        // A declared alias has been tried by now, so the letter stands for its position: "A" is 0,
        // "C" is 2. The result isn't checked against the number of entries in InDList.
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

// Pnt is reset even when the template is already in memory, so a repeated run starts from the same
// place.
void TZovBaseReport::ReadFileBody() {
    FTpl->Pnt = 1;
    if (FTpl->TmLoaded) return;
    struct stat st {};
    if (FInFile.empty() || ::stat(ToUtf8(FInFile).c_str(), &st) != 0) {
        throw EIOError(u"Can't read file " + FInFile);
    }
    auto size = static_cast<int64_t>(st.st_size);
    FileStream file(FInFile, TFileMode::fmOpenRead);
    FTpl->PFile.assign(static_cast<size_t>(size), 0);
    size_t got = size > 0 ? file.Read(FTpl->PFile.data(), FTpl->PFile.size()) : 0;
    // Cut to what was really read before the size check, so PFile and Lent agree even when the
    // exception leaves: 600 bytes of an expected 1000 give a Lent of 600.
    FTpl->PFile.resize(got);
    FTpl->Lent = static_cast<int32_t>(got);
    if (static_cast<int64_t>(got) < size) {
        throw EIOError(u"Can't read report template from file: " + FInFile);
    }
}

// Relies on Lent and PFile, so the template must be loaded first. The length test comes first to
// keep the comparison inside the array.
void TZovBaseReport::CheckRtfSignature() {
    static constexpr uint8_t signature[] = {'{', '\\', 'r', 't', 'f'};
    if (FTpl->Lent >= 5 &&
        std::equal(std::begin(signature), std::end(signature), FTpl->PFile.begin())) {
        return;
    }
    // Bytes read from a file are released on failure, while a template set from memory stays until
    // it is replaced or freed.
    if (!FTpl->TmLoaded) FTpl->Release();
    throw EBadRtfFormat("Template is not RTF file.");
}

// The output targets, as the report's passes use them.

void TZovBaseReport::wr(std::u16string_view s) {
    if (!s.empty()) FOutput->Write(s); // the blocks' own texts are mostly empty
}

void TZovBaseReport::wrBytes(std::string_view bytes) {
    FOutput->WriteBytes(bytes);
}

// Here index counts from 0: index 10 with ln 4 writes bytes 10 to 13. The caller must keep the
// range inside Arb, as only ln is tested.
void TZovBaseReport::wrBlock(const ByteArray& Arb, int32_t index, int32_t ln) {
    if (ln <= 0) return;
    FOutput->WriteBytes(std::string_view(reinterpret_cast<const char*>(Arb.data()) + index,
                                         static_cast<size_t>(ln)));
}

Stream* TZovBaseReport::Outf() {
    return FOutput->Target();
}

void TZovBaseReport::SetOutfTarget(Stream* target) {
    FOutput->SetTarget(target);
}

void TZovBaseReport::FlushOut() {
    FOutput->Flush();
}

void TZovBaseReport::SetOutfToTmp() {
    FOutput->SetTargetToTmp();
}

// FOutFile is read at this moment, so the name must be set before the call.
void TZovBaseReport::PrepareOutFile() {
    FOutput->Prepare(FOutFile);
}

void TZovBaseReport::SetOutf() {
    FOutput->SetFinal();
}

void TZovBaseReport::CommitOutf() {
    FOutput->Commit();
}

bool TZovBaseReport::CommitInPlace(const MemoryStream& assembledHead) {
    return FOutput->CommitInPlace(assembledHead);
}

void TZovBaseReport::FreeOutf() {
    FOutput->Free();
}

void TZovBaseReport::CreateTmpStream(
    std::function<int64_t(const std::vector<uint8_t>& head)> assembledSize) {
    FOutput->CreateTmp(std::move(assembledSize));
}

void TZovBaseReport::FreeTmpStream() {
    FOutput->FreeTmp();
}

Stream* TZovBaseReport::TmpStream() {
    return FOutput->Tmp();
}

void TZovBaseReport::EndTmpHead() {
    FOutput->EndTmpHead();
}

const std::vector<uint8_t>* TZovBaseReport::TmpHead() const {
    return FOutput->TmpHead();
}

} // namespace zov
