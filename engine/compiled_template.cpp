// A compile kept for the next runs: a batch renders one template many times over data of one
// shape, and compiling it again for each report would redo the same work.
#include "engine/compiled_template.h"
#include "engine/run_state.h"
#include "rtf/template_cursor.h"

#include <zovrtf/udf_list.h>

#include <sys/stat.h>

namespace zov {

void TZovRTF::SetKeepCompiled(bool value) {
    FKeepCompiled = value;
    if (!value) FCompiled.reset();
}

std::optional<TZovRTF::TCompiled::TKey> TZovRTF::TCompiled::KeyOf(const TZovRTF& r) {
    TKey key;
    key.TemplateVersion = r.FTpl->Version;
    key.TmLoaded = r.FTpl->TmLoaded;
    if (!r.FTpl->TmLoaded) {
        // A file written again since the compile is another template.
        struct stat st {};
        if (r.FInFile.empty() || ::stat(ToUtf8(r.FInFile).c_str(), &st) != 0) return std::nullopt;
        key.FileSize = static_cast<int64_t>(st.st_size);
        key.FileTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         static_cast<int64_t>(st.st_mtim.tv_nsec);
    }
    key.InDList = r.FRunState->InDList;
    key.Options = r.FOptions.Bits();
    key.UDFList = r.FUDFList;
    key.UDFCount = r.FUDFList != nullptr ? r.FUDFList->Count() : 0;
    key.Charset = r.FCharset;
    key.Lang = r.FLang;
    key.UnicodeByDefault = r.FUnicodeByDefault;
    key.DecimalRSeparator = r.FDecimalRSeparator;
    key.DecimalRTerminator = r.FDecimalRTerminator;
    return key;
}

void TZovRTF::KeepCompiledTemplate() {
    std::optional<TCompiled::TKey> key = TCompiled::KeyOf(*this);
    if (!key) {
        FCompiled.reset();
        return;
    }
    auto c = std::make_unique<TCompiled>();
    c->Key = std::move(*key);
    if (!FTpl->TmLoaded) c->PFile = FTpl->PFile;
    c->CmBytes = FCm->Stream->Data();
    c->ScanPlaces = FScs->DataSetPlaces(FRunState->DataSets);
    c->Scans = FScs->CopyFor(c->ScanPlaces, FRunState->DataSets);
    c->EachPart(*this, [](auto& kept, const auto& own) { kept = own; });
    FCompiled = std::move(c);
}

bool TZovRTF::RestoreCompiledTemplate() {
    if (!FKeepCompiled || !FCompiled) return false;
    if (const std::optional<TCompiled::TKey> now = TCompiled::KeyOf(*this);
        !now || !(*now == FCompiled->Key)) {
        FCompiled.reset();
        return false;
    }
    TCompiled& c = *FCompiled;
    CreateCmStream();
    FCm->Stream->Write(c.CmBytes.data(), c.CmBytes.size());
    if (!FTpl->TmLoaded) FTpl->PFile = c.PFile;
    FTpl->Pnt = 1;
    PrepareOutFile();
    FScs = c.Scans->CopyFor(c.ScanPlaces, FRunState->DataSets);
    FScs->SetManageResultSource([this] { return FManageResult; });
    c.EachPart(*this, [](const auto& kept, auto& own) { own = kept; });
    // The warnings go to the handler as a compile would give them.
    if (OnWarning) {
        for (const TZovFieldWarning& w : FCompile->Warnings)
            OnWarning(w);
    }
    return true;
}

} // namespace zov
