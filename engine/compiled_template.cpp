// A compile kept for the next runs: a batch renders one template many times over data of one
// shape, and compiling it again for each report would redo the same work.
#include "engine/compiled_template.h"

#include <zovrtf/udf_list.h>

#include <sys/stat.h>

namespace zov {

void TZovRTF::SetKeepCompiled(bool value) {
    FKeepCompiled = value;
    if (!value) FCompiled.reset();
}

bool TZovRTF::FillCompiledKey(TCompiled& compiled) const {
    TCompiled::TKey& key = compiled.Key;
    key.TemplateVersion = FTemplateVersion;
    key.TmLoaded = FTmLoaded;
    if (!FTmLoaded) {
        // A file written again since the compile is another template.
        struct stat st {};
        if (FInFile.empty() || ::stat(ToUtf8(FInFile).c_str(), &st) != 0) return false;
        key.FileSize = static_cast<int64_t>(st.st_size);
        key.FileTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         static_cast<int64_t>(st.st_mtim.tv_nsec);
    }
    key.InDList = FInDList;
    key.Options = FOptions.Bits();
    key.UDFList = FUDFList;
    key.UDFCount = FUDFList != nullptr ? FUDFList->Count() : 0;
    key.Charset = FCharset;
    key.Lang = FLang;
    key.UnicodeByDefault = FUnicodeByDefault;
    key.DecimalRSeparator = FDecimalRSeparator;
    key.DecimalRTerminator = FDecimalRTerminator;
    return true;
}

void TZovRTF::KeepCompiledTemplate() {
    auto c = std::make_unique<TCompiled>();
    if (!FillCompiledKey(*c)) {
        FCompiled.reset();
        return;
    }
    if (!FTmLoaded) c->PFile = FPFile;
    c->Lent = Flent;
    c->CmBytes = FCmStream->Data();
    c->CmStrings = FCmStrings;
    c->ScanPlaces = FScs->DataSetPlaces(FDFiles);
    c->Scans = FScs->CopyFor(c->ScanPlaces, FDFiles);
    c->IifNumber = FiifNumber;
    c->LastBoundaryPnt = FLastBoundaryPnt;
    c->KwdPnt = FKwdPnt;
    c->CmPos = FCmPos;
    c->CmLastId = FCmLastId;
    c->CmLastFpnt = FCmLastFpnt;
    c->CmSkip = FCmSkip;
    c->UnicodeSkipCount = FUnicodeSkipCount;
    c->UcStack = FUcStack;
    c->TextBoundaryPnt = FTextBoundaryPnt;
    c->TextSeenTo = FTextSeenTo;
    c->QuoteIndex = FQuoteIndex;
    c->QuoteSkip = FQuoteSkip;
    c->QuoteStr = FQuoteStr;
    c->InTable = FInTable;
    c->TableRowOpen = FTableRowOpen;
    c->NestedRows = FNestedRows;
    c->ElsIfCounts = FElsIfCounts;
    c->RTFFont = FRTFFont;
    c->RTFColor = FRTFColor;
    c->RTFStyle = FRTFStyle;
    c->RTFDocInfo = FRTFDocInfo;
    c->IsFontTable = FIsFontTable;
    c->IsColorTable = FIsColorTable;
    c->IsStyle = FIsStyle;
    c->IsDocInfo = FIsDocInfo;
    c->DocColorTable = FDocColorTable;
    c->DocColorCount = FDocColorCount;
    c->ColorTable = FColorTable;
    c->ColorCount = FColorCount;
    c->FieldItems = FFieldItems;
    c->FieldTexts = FFieldTexts;
    c->Warnings = FWarnings;
    c->RowState = *FRowState;
    FCompiled = std::move(c);
}

bool TZovRTF::RestoreCompiledTemplate() {
    if (!FKeepCompiled || !FCompiled) return false;
    TCompiled now;
    if (!FillCompiledKey(now) || !(now.Key == FCompiled->Key)) {
        FCompiled.reset();
        return false;
    }
    const TCompiled& c = *FCompiled;
    CreateCmStream();
    FCmStream->Write(c.CmBytes.data(), c.CmBytes.size());
    FCmStrings = c.CmStrings;
    if (!FTmLoaded) FPFile = c.PFile;
    Flent = c.Lent;
    Fpnt = 1;
    PrepareOutFile();
    FScs = c.Scans->CopyFor(c.ScanPlaces, FDFiles);
    FScs->SetManageResultSource([this] { return FManageResult; });
    FiifNumber = c.IifNumber;
    FLastBoundaryPnt = c.LastBoundaryPnt;
    FKwdPnt = c.KwdPnt;
    FCmPos = c.CmPos;
    FCmLastId = c.CmLastId;
    FCmLastFpnt = c.CmLastFpnt;
    FCmSkip = c.CmSkip;
    FUnicodeSkipCount = c.UnicodeSkipCount;
    FUcStack = c.UcStack;
    FTextBoundaryPnt = c.TextBoundaryPnt;
    FTextSeenTo = c.TextSeenTo;
    FQuoteIndex = c.QuoteIndex;
    FQuoteSkip = c.QuoteSkip;
    FQuoteStr = c.QuoteStr;
    FInTable = c.InTable;
    FTableRowOpen = c.TableRowOpen;
    FNestedRows = c.NestedRows;
    FElsIfCounts = c.ElsIfCounts;
    FRTFFont = c.RTFFont;
    FRTFColor = c.RTFColor;
    FRTFStyle = c.RTFStyle;
    FRTFDocInfo = c.RTFDocInfo;
    FIsFontTable = c.IsFontTable;
    FIsColorTable = c.IsColorTable;
    FIsStyle = c.IsStyle;
    FIsDocInfo = c.IsDocInfo;
    FDocColorTable = c.DocColorTable;
    FDocColorCount = c.DocColorCount;
    FColorTable = c.ColorTable;
    FColorCount = c.ColorCount;
    FFieldItems = c.FieldItems;
    FFieldTexts = c.FieldTexts;
    FWarnings = c.Warnings;
    *FRowState = c.RowState;
    // The warnings go to the handler as a compile would give them.
    if (OnWarning) {
        for (const TZovFieldWarning& w : FWarnings)
            OnWarning(w);
    }
    return true;
}

} // namespace zov
