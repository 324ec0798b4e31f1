// The execution pass: runs the command stream into the temporary output, repeating scan
// blocks and choosing if branches, with the RTF braces of repeated and skipped parts kept
// balanced.
#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "engine/scans.h"
#include "language/value_render.h"

#include <zovrtf/scan_info.h>
#include <zovrtf/variables.h>

namespace zov {

namespace {

// Braces of a text that are not escaped with a backslash, in order.
template <typename Char> void AppendBraces(std::basic_string_view<Char> s, String& skeleton) {
    Char before = ' ';
    for (Char c : s) {
        if ((c == '{' || c == '}') && before != '\\') skeleton += static_cast<char16_t>(c);
        before = c;
    }
}

template <typename Char> int32_t BalanceOf(std::basic_string_view<Char> s) {
    int32_t balance = 0;
    Char before = ' ';
    for (Char c : s) {
        if (before != '\\') {
            if (c == '{') ++balance;
            if (c == '}') --balance;
        }
        before = c;
    }
    return balance;
}

bool IsFieldItem(int32_t id) {
    return id == cmiVariable || (id >= cmiNumber && id <= cmiDate) || id == cmiDataFieldDot ||
           id == cmiDataFieldColon;
}

bool IsCommandItem(int32_t id) {
    return id == cmiScan || id == cmiScanWhile || id == cmiScanEntry || id == cmiScanFooter ||
           id == cmiEndScan || id == cmiIf || id == cmiEndIf;
}

} // namespace

int32_t CountStringBalance(std::u16string_view s) {
    return BalanceOf(s);
}

String CountStringBalanceEmp(std::u16string_view s) {
    String skeleton;
    AppendBraces(s, skeleton);
    return skeleton;
}

String RemoveEmptyBrackets(std::u16string_view s) {
    // One pass: a "{" directly followed by "}" and that "}" both go.
    String out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'{' && i + 1 < s.size() && s[i + 1] == u'}') {
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::string_view TZovRTF::TemplateBytes(int32_t from, int32_t to) const {
    if (from < 1) from = 1;
    if (to > Flent + 1) to = Flent + 1;
    if (to <= from) return {};
    return {reinterpret_cast<const char*>(FPFile.data()) + from - 1,
            static_cast<size_t>(to - from)};
}

void TZovRTF::RunCommandStream() {
    FInTable = false;
    CreateTmpStream([this](const std::vector<uint8_t>& head) {
        MemoryStream assembled;
        AssembleHead(head, assembled);
        return assembled.Size();
    });
    SetOutfToTmp();
    Fpnt = 0;
    SeekToBeginCmStream();
    FCmLastId = 0;
    while (FCmLastId != cmiEnd) {
        CmReadItemInfo();
        switch (FCmLastId) {
        case cmiVariable:
            OutVar();
            break;
        case cmiNumber:
        case cmiString:
        case cmiBoolean:
        case cmiDate:
            OutConst(FCmLastId);
            break;
        case cmiDataFieldDot:
        case cmiDataFieldColon:
            OutAnyField();
            break;
        case cmiBlock:
        case cmiBalancedBlock:
            CmReadItemPos();
            wrBlock(FPFile, FCmLastFpnt - 1, Fpnt - FCmLastFpnt);
            break;
        case cmiTableBegin:
            CmReadItemPos();
            FInTable = true;
            break;
        case cmiTableEnd:
            CmReadItemPos();
            FInTable = false;
            break;
        case cmiRaw: {
            String s;
            CmReadRawItem(s);
            wr(s);
            break;
        }
        case cmiExprBegin:
            OutUDF();
            break;
        case cmiFontTable:
        case cmiColorTable:
        case cmiStyleSheet:
        case cmiDocInfo:
            CmReadItemPos();
            SaveToOutTable(FCmLastId);
            break;
        case cmiIf:
            RunIfItem();
            break;
        case cmiEndIf:
            RunEndIfItem();
            break;
        case cmiScan:
        case cmiScanWhile:
            RunScanItem();
            break;
        case cmiScanEntry: {
            String fldoutstr, MPar;
            uint16_t Mn = 0;
            CmReadScanEntryItem(fldoutstr, MPar, Mn);
            wr(fldoutstr);
            wr(MPar);
            FScs->SetCurrentScan(Mn);
            break;
        }
        case cmiScanStep: {
            uint16_t Mn = 0;
            CmReadScanSkipItem(Mn);
            FScs->SetCurrentScan(Mn);
            if (FScs->NotDataSetEof()) FScs->GoNext();
            if (FScs->CurrentScanInfo()->IsWhile()) FManageResult = false;
            break;
        }
        case cmiScanFooter:
        case cmiEndScan:
            RunScanEndItem();
            break;
        default:
            FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
            break;
        }
    }
}

// --- fields -------------------------------------------------------------------------------

void TZovRTF::OutVar() {
    TZovRowContent rc;
    CmReadField(rc);
    if (GetVarNumber(rc.Field) != 0) {
        String s = VarByName(rc.Field).AsString();
        TZovValueRender(*this).WriteVarRTF(s, rc.fmt, rc.sout);
    } else {
        wr(FOptions.Contains(eoClearMissedFields) ? rc.sout : rc.stestf);
    }
}

void TZovRTF::OutConst(int32_t id) {
    TZovRowContent rc;
    CmReadField(rc);
    TZovValueRender(*this).WriteConstRTF(id, rc.Field, rc.fmt, rc.sout);
}

void TZovRTF::OutAnyField() {
    TZovRowContent rc;
    CmReadField(rc);
    ResolveField(rc);
    OutField(rc);
}

void TZovRTF::ResolveField(TZovRowContent& rc) {
    if (rc.Defined) return;
    // The lookup is stored in the item, so later passes through it skip it.
    DefineFieldNumber(rc);
    rc.Defined = true;
    int64_t after = FCmStream->Position();
    FCmStream->SetPosition(FCmPos);
    CmUpdateField(rc.NField, rc.DefinedType, rc.Defined);
    FCmStream->SetPosition(after);
}

void TZovRTF::OutField(TZovRowContent& rc) {
    if (rc.DefinedType == rcsimple) {
        wr(FOptions.Contains(eoClearMissedFields) ? rc.sout : rc.stestf);
        return;
    }
    TZovDataSet* ds = FDFiles[static_cast<size_t>(CtoN(rc.Dalias))];
    if (ds->Eof()) {
        wr(u" " + rc.sout);
        return;
    }
    TZovValueRender(*this).WriteFieldRTF(ds->Field(rc.NField), rc.fmt, rc.sout);
}

void TZovRTF::DefineFieldNumber(TZovRowContent& R) {
    R.NField = -1;
    R.DefinedType = rcsimple;
    int32_t n = CtoN(R.Dalias);
    if (n < 0 || n >= static_cast<int32_t>(FDFiles.size())) return;
    TZovDataSet* ds = FDFiles[static_cast<size_t>(n)];
    const String& f = R.Field;
    if (f.size() > 2 && f.front() == u'(' && f.back() == u')') {
        String digits = f.substr(1, f.size() - 2);
        int64_t value = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return;
            value = value * 10 + (c - u'0');
            if (value > INT32_MAX) return;
        }
        if (value <= ds->FieldCount() - 1) {
            R.NField = static_cast<int32_t>(value);
            R.DefinedType = rcdata;
        }
        return;
    }
    String key = UpperCaseAscii(f);
    for (int32_t i = 0; i < ds->FieldCount(); ++i) {
        if (UpperCaseAscii(ds->Field(i).FieldName()) == key) {
            R.NField = i;
            R.DefinedType = rcdata;
            return;
        }
    }
}

// --- if blocks ----------------------------------------------------------------------------

void TZovRTF::RunIfItem() {
    String fldoutstr, MPar;
    uint16_t Mn = 0;
    bool MElseFlag = false;
    CmReadIfItem(fldoutstr, MPar, Mn, MElseFlag);
    wr(fldoutstr);
    TZovScanInfo* outer = FScs->CurrentScanInfo();
    bool firstPass = outer == nullptr || outer->FirstPass();
    FScs->SetCurrentScan(Mn);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(firstPass);
    if (!si->Balance()) CountIfBalance(fldoutstr, MPar, Mn, MElseFlag);
    si->SetScanManageResult(FManageResult);
    if (FManageResult == MElseFlag) {
        SkipIfBlock();
        si->SetIsCompleted(true);
    } else {
        wr(MPar);
        si->SetIsCompleted(false);
    }
}

void TZovRTF::RunEndIfItem() {
    String fldoutstr, MPar;
    uint16_t Mn = 0;
    CmReadEndIfItem(fldoutstr, MPar, Mn);
    FScs->SetCurrentScan(Mn);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(false);
    wr(fldoutstr);
    wr(MPar);
    si->SetIsCompleted(true);
    FManageResult = si->ScanManageResult();
}

// Adds to the skeleton the braces of the item whose header was just read, and reads or
// skips the item. Returns the id.
void TZovRTF::CollectItemBraces(String& skeleton, int32_t& depth, int32_t openId, int32_t closeId) {
    int32_t id = FCmLastId;
    if (IsFieldItem(id)) {
        TZovRowContent rc;
        CmReadField(rc);
        AppendBraces(std::u16string_view(rc.sout), skeleton);
    } else if (IsCommandItem(id)) {
        String fldoutstr, MPar;
        uint16_t n = 0;
        bool e = false;
        if (id == cmiIf) {
            CmReadIfItem(fldoutstr, MPar, n, e);
        } else {
            CmReadCommand(fldoutstr, MPar, n);
        }
        bool opens = id == openId || (openId == cmiScan && id == cmiScanWhile);
        if (opens) {
            ++depth;
        } else if (id == closeId) {
            if (depth >= 2) {
                AppendBraces(std::u16string_view(fldoutstr), skeleton);
                AppendBraces(std::u16string_view(MPar), skeleton);
            }
            --depth;
            return;
        }
        AppendBraces(std::u16string_view(fldoutstr), skeleton);
        AppendBraces(std::u16string_view(MPar), skeleton);
    } else if (id == cmiRaw) {
        String s;
        CmReadRawItem(s);
        AppendBraces(std::u16string_view(s), skeleton);
    } else if (id == cmiExprBegin) {
        TZovRowContent rc;
        bool inDoc = false, manage = false;
        uint16_t scanNum = 0;
        CmReadExprBeginItem(rc, inDoc, manage, scanNum);
        AppendBraces(std::u16string_view(rc.sout), skeleton);
        SkipToExprEnd();
    } else if (id == cmiBlock) {
        CmReadItemPos();
        AppendBraces(TemplateBytes(FCmLastFpnt, Fpnt), skeleton);
    } else {
        FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
    }
}

void TZovRTF::SkipToExprEnd() {
    do {
        CmReadItemInfo();
        FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
    } while (FCmLastId != cmiExprEnd && FCmLastId != cmiEnd);
}

void TZovRTF::RereadBlockItem(TZovScanInfo* si, String& fldoutstr, String& MPar, uint16_t& Mn,
                              bool& MElseFlag) {
    FCmStream->SetPosition(si->CmPosition());
    CmReadItemInfo();
    if (FCmLastId == cmiIf) {
        CmReadIfItem(fldoutstr, MPar, Mn, MElseFlag);
    } else {
        CmReadCommand(fldoutstr, MPar, Mn);
    }
    Fpnt = si->ScanPnt();
}

void TZovRTF::CountIfBalance(String& fldoutstr, String& MPar, uint16_t& Mn, bool& MElseFlag) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    String skeleton;
    AppendBraces(std::u16string_view(MPar), skeleton);
    int32_t depth = 1;
    while (depth > 0) {
        CmReadItemInfo();
        if (FCmLastId == cmiEnd) break;
        CollectItemBraces(skeleton, depth, cmiIf, cmiEndIf);
    }
    si->SetEmptyBalance(RemoveEmptyBrackets(skeleton));
    RereadBlockItem(si, fldoutstr, MPar, Mn, MElseFlag);
    si->SetFullBalance(0);
    si->SetBalance(true);
}

void TZovRTF::CountScanBalance(String& fldoutstr, String& MPar, uint16_t& Mn) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    String skeleton;
    AppendBraces(std::u16string_view(MPar), skeleton);
    int32_t depth = 1;
    while (depth > 0) {
        CmReadItemInfo();
        if (FCmLastId == cmiEnd) break;
        CollectItemBraces(skeleton, depth, cmiScan, cmiEndScan);
    }
    si->SetEmptyBalance(RemoveEmptyBrackets(skeleton));
    bool e = false;
    RereadBlockItem(si, fldoutstr, MPar, Mn, e);
    si->SetFullBalance(CountScanBalanceFull(MPar));
    si->SetBalance(true);
    RereadBlockItem(si, fldoutstr, MPar, Mn, e);
}

// Passes over a nested scan whose opening item was just read, up to and including its
// matching end-scan, and returns that end-scan's paragraph text.
String TZovRTF::PassNestedScan() {
    int32_t depth = 1;
    String fldoutstr, MPar;
    while (depth > 0) {
        CmReadItemInfo();
        if (FCmLastId == cmiEnd) break;
        if (FCmLastId == cmiScan || FCmLastId == cmiScanWhile) {
            ++depth;
        } else if (FCmLastId == cmiEndScan) {
            if (--depth == 0) {
                uint16_t n = 0;
                CmReadCommand(fldoutstr, MPar, n);
                return MPar;
            }
        }
        FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
    }
    return MPar;
}

int32_t TZovRTF::CountScanBalanceFull(const String& scanMPar) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    String start = scanMPar;
    if (si->IsEntry()) {
        for (;;) {
            CmReadItemInfo();
            if (FCmLastId == cmiEnd) break;
            if (FCmLastId == cmiScanEntry) {
                String fldoutstr;
                uint16_t n = 0;
                CmReadCommand(fldoutstr, start, n);
                break;
            }
            if (FCmLastId == cmiScan || FCmLastId == cmiScanWhile) {
                FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
                PassNestedScan();
                continue;
            }
            FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
        }
    }
    int32_t balance = CountStringBalance(start);
    int32_t endId = si->IsFooter() ? cmiScanFooter : cmiEndScan;
    for (;;) {
        CmReadItemInfo();
        int32_t id = FCmLastId;
        if (id == cmiEnd) break;
        if (IsFieldItem(id)) {
            TZovRowContent rc;
            CmReadField(rc);
            balance += CountStringBalance(rc.sout);
        } else if (id == cmiIf || id == cmiEndIf) {
            String fldoutstr, MPar;
            uint16_t n = 0;
            bool e = false;
            if (id == cmiIf) {
                CmReadIfItem(fldoutstr, MPar, n, e);
            } else {
                CmReadCommand(fldoutstr, MPar, n);
            }
            balance += CountStringBalance(fldoutstr + MPar);
        } else if (id == cmiScan || id == cmiScanWhile) {
            String fldoutstr, MPar;
            uint16_t n = 0;
            CmReadCommand(fldoutstr, MPar, n);
            balance += CountStringBalance(fldoutstr);
            balance += CountStringBalance(PassNestedScan());
        } else if (id == cmiRaw) {
            String s;
            CmReadRawItem(s);
            balance += CountStringBalance(s);
        } else if (id == cmiExprBegin) {
            TZovRowContent rc;
            bool inDoc = false, manage = false;
            uint16_t scanNum = 0;
            CmReadExprBeginItem(rc, inDoc, manage, scanNum);
            balance += CountStringBalance(rc.sout);
            SkipToExprEnd();
        } else if (id == cmiBlock) {
            CmReadItemPos();
            balance += BalanceOf(TemplateBytes(FCmLastFpnt, Fpnt));
        } else if (id == endId) {
            String fldoutstr, MPar;
            uint16_t n = 0;
            CmReadCommand(fldoutstr, MPar, n);
            balance += CountStringBalance(fldoutstr);
            break;
        } else {
            FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
        }
    }
    return balance;
}

// Walks past the items of a block that is not produced, up to its matching closing item;
// then writes the block's brace skeleton and the closing item's texts.
void TZovRTF::SkipBlock(bool isScan) {
    int32_t depth = 1;
    String fldoutstr, MPar;
    while (depth > 0) {
        CmReadItemInfo();
        int32_t id = FCmLastId;
        if (id == cmiEnd) break;
        uint16_t n = 0;
        bool e = false;
        bool read = true;
        if (id == cmiIf) {
            CmReadIfItem(fldoutstr, MPar, n, e);
            if (!isScan) ++depth;
        } else if (id == cmiEndIf) {
            CmReadCommand(fldoutstr, MPar, n);
            if (!isScan) --depth;
        } else if (id == cmiScan || id == cmiScanWhile) {
            CmReadCommand(fldoutstr, MPar, n);
            if (isScan) ++depth;
        } else if (id == cmiEndScan) {
            CmReadCommand(fldoutstr, MPar, n);
            if (isScan) --depth;
        } else if (id == cmiScanEntry || id == cmiScanFooter) {
            CmReadCommand(fldoutstr, MPar, n);
        } else if (id == cmiExprBegin) {
            read = false;
            if (isScan) {
                InitSkipUDF();
            } else {
                FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
                SkipToExprEnd();
            }
        } else {
            read = false;
            FCmStream->Seek(FCmSkip, TSeekOrigin::soCurrent);
        }
        if (read) {
            if (TZovScanInfo* cur = FScs->CurrentScanInfo()) cur->SetFirstPass(true);
            FScs->SetCurrentScan(n);
        }
    }
    if (TZovScanInfo* cur = FScs->CurrentScanInfo()) wr(cur->EmptyBalance());
    wr(fldoutstr);
    wr(MPar);
}

void TZovRTF::SkipIfBlock() {
    SkipBlock(false);
}
void TZovRTF::SkipScanBlock() {
    SkipBlock(true);
}

// --- scan blocks --------------------------------------------------------------------------

void TZovRTF::RunScanItem() {
    String fldoutstr, MPar;
    uint16_t Mn = 0;
    CmReadCommand(fldoutstr, MPar, Mn);
    wr(fldoutstr);
    FScs->SetCurrentScan(Mn);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(true);
    if (!si->Balance()) CountScanBalance(fldoutstr, MPar, Mn);
    if (OnScanBefore) OnScanBefore(si);
    if (!si->NoEof() || FScs->NotEof()) {
        wr(MPar);
        FScs->GoFirst();
        si->SetIsCompleted(false);
        if (OnScanRecord) OnScanRecord(si);
    } else {
        SkipScanBlock();
        if (OnScanEof) OnScanEof(si);
        si->SetIsCompleted(true);
    }
}

void TZovRTF::RunScanEndItem() {
    String fldoutstr, MPar;
    uint16_t Mn = 0;
    CmReadCommand(fldoutstr, MPar, Mn);
    FScs->SetCurrentScan(Mn);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(false);
    wr(fldoutstr);
    bool more = FScs->NotEof();
    if (more && !si->IsCompleted() && OnScanRecord) OnScanRecord(si);
    if (!more || si->IsCompleted()) {
        wr(MPar);
        si->SetFirstPass(true);
        if (!si->IsCompleted()) {
            if (OnScanEof) OnScanEof(si);
            si->SetIsCompleted(true);
        }
        return;
    }
    // Another repetition: rebalance the braces the repeated part leaves open or closes.
    int32_t full = si->FullBalance();
    if (full < 0) wr(String(static_cast<size_t>(-full), u'{'));
    if (full > 0) wr(String(static_cast<size_t>(full), u'}'));
    FCmStream->SetPosition(si->EntryCmPosition());
    CmReadItemInfo();
    String entryOut, entryPar;
    uint16_t n = 0;
    CmReadCommand(entryOut, entryPar, n);
    Fpnt = si->ScanEntryPnt();
    wr(entryPar);
    if (si->NewPage()) wr(u"\\page ");
}

} // namespace zov
