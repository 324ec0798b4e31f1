// The execution pass: runs the command stream into the temporary output, repeating scan
// blocks and choosing if branches, with the RTF braces of repeated and skipped parts kept
// balanced.
#include <zovrtf/zovrtf.h>

#include "engine/expression_fields.h"
#include "engine/output_targets.h"
#include "engine/row_content.h"
#include "engine/run_state.h"
#include "engine/scans.h"
#include "language/value_render.h"
#include "platform/char_class.h"
#include "platform/code_page.h"
#include "rtf/template_cursor.h"

#include <zovrtf/scan_info.h>
#include <zovrtf/variables.h>

namespace zov {

namespace {

// Lives as long as the program, so PassNestedScan can return a reference to it and SkipBlock can
// point at it when there is no closing item.
const String emptyText;

// Braces of a text that are not escaped with a backslash, in order.
template <typename Char> void AppendBraces(std::basic_string_view<Char> s, String& skeleton) {
    // Starts as a space so that a brace in the very first place counts as unescaped.
    Char before = ' ';
    for (Char c : s) {
        if ((c == '{' || c == '}') && before != '\\') skeleton += static_cast<char16_t>(c);
        before = c;
    }
}

// Opening minus closing unescaped braces: "{\b {x}" gives 1 (+1, +1, -1), and "\}" alone gives 0.
// A positive result means groups left open, a negative one groups closed that were opened earlier.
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

// The range test relies on cmiNumber to cmiDate staying next to each other in the enumeration.
// These items keep their leading text in rc.sout, not in sout.
bool IsFieldItem(int32_t id) {
    return id == cmiVariable || (id >= cmiNumber && id <= cmiDate) || id == cmiDataFieldDot ||
           id == cmiDataFieldColon;
}

// Items that carry two texts, sout and mpar, both of which count when braces are collected.
bool IsCommandItem(int32_t id) {
    return id == cmiScan || id == cmiScanWhile || id == cmiScanEntry || id == cmiScanFooter ||
           id == cmiEndScan || id == cmiIf || id == cmiEndIf;
}

} // namespace

int32_t CountStringBalance(std::u16string_view s) {
    return BalanceOf(s);
}

// Keeps the order of the braces, which a plain balance loses: "a{b}c{" gives "{}{".
String CountStringBalanceEmp(std::u16string_view s) {
    String skeleton;
    AppendBraces(s, skeleton);
    return skeleton;
}

// Taking out a pair never changes the balance. What closes up around a removed pair is not looked
// at again: "{{}}" becomes "{}".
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

// Places count from 1 and "to" is exclusive: from 3 to 6 gives the three bytes at indexes 2, 3 and
// 4. Ends outside the template are clamped and an empty or reversed range gives an empty view. The
// view points into PFile, so it holds only while PFile is left alone.
std::string_view TZovRTF::TemplateBytes(int32_t from, int32_t to) const {
    if (from < 1) from = 1;
    if (to > FTpl->Lent + 1) to = FTpl->Lent + 1;
    if (to <= from) return {};
    return {reinterpret_cast<const char*>(FTpl->PFile.data()) + from - 1,
            static_cast<size_t>(to - from)};
}

void TZovRTF::RunCommandStream() {
    struct THoldTable {
        TZovOutputTargets& output;
        // Runs on every way out, an exception included, so the output never keeps the table past
        // this pass.
        ~THoldTable() { output.HoldCodePage(nullptr); }
    } hold{*FOutput};
    FOutput->HoldCodePage(AnsiTable());
    FScan->InTable = false;
    CreateTmpStream([this](const std::vector<uint8_t>& head) {
        MemoryStream assembled;
        AssembleHead(head, assembled);
        return assembled.Size();
    });
    SetOutfToTmp();
    FTpl->Pnt = 0;
    SeekToBeginCmStream();
    CmDecodeStream();
    // A finished pass leaves cmiEnd here, which would end the loop before its first item.
    FCm->LastId = 0;
    // Tests LastId, not the item dispatched, because handlers read further items themselves. A
    // skip that runs into cmiEnd ends the pass here too.
    while (FCm->LastId != cmiEnd) {
        TZovCmItem& item = CmNextItem();
        switch (item.id) {
        case cmiVariable:
            OutVar(item);
            break;
        case cmiNumber:
        case cmiString:
        case cmiBoolean:
        case cmiDate:
            OutConst(item);
            break;
        case cmiDataFieldDot:
        case cmiDataFieldColon:
            OutAnyField(item);
            break;
        case cmiBlock:
        case cmiBalancedBlock:
            // LastFpnt and Pnt are the 1-based start and end of the block just taken: 11 and 15
            // mean offset 10 and 4 bytes. A balanced block is written the same way, but the brace
            // counts below leave it out.
            wrBlock(FTpl->PFile, FCm->LastFpnt - 1, FTpl->Pnt - FCm->LastFpnt);
            break;
        case cmiTableBegin:
            FScan->InTable = true;
            break;
        case cmiTableEnd:
            FScan->InTable = false;
            break;
        case cmiRaw:
            wr(item.sout);
            break;
        case cmiExprBegin:
            OutUDF(item);
            break;
        case cmiFontTable:
        case cmiColorTable:
        case cmiStyleSheet:
        case cmiDocInfo:
            SaveToOutTable(item.id);
            break;
        case cmiIf:
            RunIfItem(item);
            break;
        case cmiEndIf:
            RunEndIfItem(item);
            break;
        case cmiScan:
        case cmiScanWhile:
            RunScanItem(item);
            break;
        case cmiScanEntry:
            // Reached when a scan is entered from its top. For a repetition RunScanEndItem takes
            // the item at the entry position itself and writes only its mpar.
            wr(item.sout);
            wr(item.mpar);
            FScs->SetCurrentScan(item.scannum);
            break;
        case cmiScanStep:
            FScs->SetCurrentScan(item.scannum);
            if (FScs->NotDataSetEof()) FScs->GoNext();
            // A true left by the previous record must not carry over to the next one.
            if (FScs->CurrentScanInfo()->IsWhile()) FManageResult = false;
            break;
        case cmiScanFooter:
        case cmiEndScan:
            RunScanEndItem(item);
            break;
        default:
            break;
        }
    }
}

// --- fields -------------------------------------------------------------------------------

void TZovRTF::OutVar(const TZovCmItem& item) {
    const TZovRowContent& rc = item.rc;
    // Numbers start at 1 and 0 means there is no such variable, hence the n - 1 for NumberOf
    // below.
    if (const int32_t n = ItemVarNumber(*this, item); n != 0) {
        TZovReportVariable& var = VarByName(rc.Field);
        // A kept number under a number format: the number its text would be read back as,
        // when the text shows the separator it is read with.
        long double v = 0;
        if (IsFloatFormat(rc.fmt.fmtnumber) && GetVarTypeByNumber(n) == zovdtNumber &&
            var.DecimalSeparator() == DefaultFormatSettings().DecimalSeparator &&
            VarList().NumberOf(n - 1, v)) {
            Render().WriteNumberRTF(v, rc.fmt, rc.sout);
            return;
        }
        String s = var.AsString();
        Render().WriteVarRTF(s, rc.fmt, rc.sout);
    } else {
        wr(FOptions.Contains(eoClearMissedFields) ? rc.sout : rc.stestf);
    }
}

void TZovRTF::OutConst(const TZovCmItem& item) {
    const TZovRowContent& rc = item.rc;
    Render().WriteConstRTF(item.id, rc.Field, rc.fmt, rc.sout);
}

void TZovRTF::OutAnyField(TZovCmItem& item) {
    // Must come before OutField, which relies on DefinedType and NField being set. The item is not
    // const because the result is stored in it.
    ResolveField(item.rc);
    OutField(item.rc);
}

void TZovRTF::ResolveField(TZovRowContent& rc) {
    if (rc.Defined) return;
    // rc is the decoded item's, so later passes through the item skip the lookup.
    DefineFieldNumber(rc);
    // Set for a failed lookup as well, so a missing field is searched for once and then written as
    // missing on each pass.
    rc.Defined = true;
}

TZovDataSet& TZovRTF::FieldDataSet(TZovRowContent& rc) {
    // The aliases stay the same for the whole run, as does the decoded item.
    if (rc.NDataSet < 0) rc.NDataSet = CtoN(rc.Dalias);
    // The index is not checked here. OutField comes this far only with rcdata, which
    // DefineFieldNumber sets after finding the same alias within the range of DataSets.
    return *FRunState->DataSets[static_cast<size_t>(rc.NDataSet)];
}

void TZovRTF::OutField(TZovRowContent& rc) {
    // This is the state DefineFieldNumber leaves when the alias or the field was not found.
    if (rc.DefinedType == rcsimple) {
        wr(FOptions.Contains(eoClearMissedFields) ? rc.sout : rc.stestf);
        return;
    }
    TZovDataSet* ds = &FieldDataSet(rc);
    // Past the last record no field is read; a space stands where the value would be.
    if (ds->Eof()) {
        wr(u" " + rc.sout);
        return;
    }
    Render().WriteFieldRTF(ds->Field(rc.NField), rc.fmt, rc.sout);
}
void TZovRTF::DefineFieldNumber(TZovRowContent& R) {
    // Starts as not found, so each early return below leaves the field unresolved.
    R.NField = -1;
    R.DefinedType = rcsimple;
    int32_t n = CtoN(R.Dalias);
    if (n < 0 || n >= static_cast<int32_t>(FRunState->DataSets.size())) return;
    TZovDataSet* ds = FRunState->DataSets[static_cast<size_t>(n)];
    const String& f = R.Field;
    // A name such as "(2)" picks a field by its index from 0, here the third. Once in this form, a
    // non-digit or a number past the last field leaves it unresolved; the search by name is not
    // tried.
    if (f.size() > 2 && f.front() == u'(' && f.back() == u')') {
        String digits = f.substr(1, f.size() - 2);
        int64_t value = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return;
            value = value * 10 + (c - u'0');
            // Checked after each digit, so value is at most INT32_MAX before the next
            // multiplication and the 64-bit sum cannot overflow.
            if (value > INT32_MAX) return;
        }
        if (value <= ds->FieldCount() - 1) {
            R.NField = static_cast<int32_t>(value);
            R.DefinedType = rcdata;
        }
        return;
    }
    for (int32_t i = 0; i < ds->FieldCount(); ++i) {
        // Of several fields with the same name the first one wins.
        if (EqualsAsciiNoCase(ds->Field(i).FieldName(), f)) {
            R.NField = i;
            R.DefinedType = rcdata;
            return;
        }
    }
}

// --- if blocks ----------------------------------------------------------------------------

void TZovRTF::RunIfItem(const TZovCmItem& item) {
    wr(item.sout);
    // Read before SetCurrentScan switches away: the block takes over the first-pass state of the
    // one that was current, or true when there was none.
    TZovScanInfo* outer = FScs->CurrentScanInfo();
    bool firstPass = outer == nullptr || outer->FirstPass();
    FScs->SetCurrentScan(item.scannum);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(firstPass);
    // Balance() tells that the braces were already counted, so reading ahead happens once for a
    // block, however often it is run.
    if (!si->Balance()) CountIfBalance(item);
    // Conditions inside the block overwrite FManageResult; RunEndIfItem puts this value back.
    si->SetScanManageResult(FManageResult);
    // A plain branch is skipped on false and an else branch on true. Skipping also consumes the
    // matching end-if, so RunEndIfItem does not run for it and FManageResult stays as it was for a
    // following else.
    if (FManageResult == item.iselse) {
        SkipIfBlock();
        si->SetIsCompleted(true);
    } else {
        wr(item.mpar);
        si->SetIsCompleted(false);
    }
}

void TZovRTF::RunEndIfItem(const TZovCmItem& item) {
    // Nested blocks make themselves current and do not switch back.
    FScs->SetCurrentScan(item.scannum);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(false);
    wr(item.sout);
    wr(item.mpar);
    si->SetIsCompleted(true);
    // An else that follows must see the result of its own if, not of one nested in the branch.
    FManageResult = si->ScanManageResult();
}

// Adds to the skeleton the braces of the item just taken; an expression is passed over up
// to its end.
void TZovRTF::CollectItemBraces(const TZovCmItem& item, String& skeleton, int32_t& depth,
                                int32_t openId, int32_t closeId) {
    int32_t id = item.id;
    if (IsFieldItem(id)) {
        AppendBraces(std::u16string_view(item.rc.sout), skeleton);
    } else if (IsCommandItem(id)) {
        bool opens = id == openId || (openId == cmiScan && id == cmiScanWhile);
        if (opens) {
            ++depth;
        } else if (id == closeId) {
            // The closing item of the outermost block is left out because SkipBlock writes its
            // texts itself, after the skeleton.
            if (depth >= 2) {
                AppendBraces(std::u16string_view(item.sout), skeleton);
                AppendBraces(std::u16string_view(item.mpar), skeleton);
            }
            --depth;
            return;
        }
        AppendBraces(std::u16string_view(item.sout), skeleton);
        AppendBraces(std::u16string_view(item.mpar), skeleton);
    } else if (id == cmiRaw) {
        AppendBraces(std::u16string_view(item.sout), skeleton);
    } else if (id == cmiExprBegin) {
        AppendBraces(std::u16string_view(item.rc.sout), skeleton);
        SkipToExprEnd();
    } else if (id == cmiBlock) {
        // LastFpnt and Pnt describe only the item taken last, so this has to be read before the
        // next CmNextItem.
        AppendBraces(TemplateBytes(FCm->LastFpnt, FTpl->Pnt), skeleton);
    }
}

void TZovRTF::SkipToExprEnd() {
    do {
        CmNextItem();
    } while (FCm->LastId != cmiExprEnd && FCm->LastId != cmiEnd);
}

// Goes back to just after the opening item of block si, as right after it was first taken.
void TZovRTF::RereadBlockItem(const TZovScanInfo* si) {
    CmSeekItem(si->CmPosition());
    CmNextItem();
    // Blocks are cut from the template by this point, so it must go back together with the command
    // stream.
    FTpl->Pnt = si->ScanPnt();
}

void TZovRTF::CountIfBalance(const TZovCmItem& item) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    String skeleton;
    // Starts from mpar because RunIfItem has already written sout, whether or not the branch is
    // taken.
    AppendBraces(std::u16string_view(item.mpar), skeleton);
    int32_t depth = 1;
    while (depth > 0) {
        const TZovCmItem& next = CmNextItem();
        if (next.id == cmiEnd) break;
        CollectItemBraces(next, skeleton, depth, cmiIf, cmiEndIf);
    }
    // Written in place of a skipped branch. With mpar "{" and a block "\b x}{y" the skeleton is
    // "{}{", which shrinks to "{": the one group that the text after the branch still needs open.
    si->SetEmptyBalance(RemoveEmptyBrackets(skeleton));
    RereadBlockItem(si);
    si->SetFullBalance(0);
    si->SetBalance(true);
}

void TZovRTF::CountScanBalance(const TZovCmItem& item) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    String skeleton;
    AppendBraces(std::u16string_view(item.mpar), skeleton);
    int32_t depth = 1;
    while (depth > 0) {
        const TZovCmItem& next = CmNextItem();
        if (next.id == cmiEnd) break;
        CollectItemBraces(next, skeleton, depth, cmiScan, cmiEndScan);
    }
    si->SetEmptyBalance(RemoveEmptyBrackets(skeleton));
    // The second count reads the same items again, so the stream returns to the start of the block
    // before it and once more after it.
    RereadBlockItem(si);
    si->SetFullBalance(CountScanBalanceFull(item.mpar));
    si->SetBalance(true);
    RereadBlockItem(si);
}

// Passes over a nested scan whose opening item was just taken, up to and including its
// matching end-scan, and returns that end-scan's paragraph text.
const String& TZovRTF::PassNestedScan() {
    int32_t depth = 1;
    while (depth > 0) {
        const TZovCmItem& item = CmNextItem();
        if (item.id == cmiEnd) break;
        if (item.id == cmiScan || item.id == cmiScanWhile) {
            ++depth;
        } else if (item.id == cmiEndScan) {
            if (--depth == 0) return item.mpar;
        }
    }
    return emptyText;
}

// Net braces of one repetition, from the entry's mpar, or the scan's own without an entry, up to
// the sout of the footer or end-scan. This is the stretch that RunScanEndItem repeats, and it uses
// the result to level the braces between two passes.
int32_t TZovRTF::CountScanBalanceFull(const String& scanMPar) {
    TZovScanInfo* si = FScs->CurrentScanInfo();
    const String* start = &scanMPar;
    if (si->IsEntry()) {
        for (;;) {
            const TZovCmItem& item = CmNextItem();
            if (item.id == cmiEnd) break;
            if (item.id == cmiScanEntry) {
                start = &item.mpar;
                break;
            }
            // A nested scan may have an entry of its own, which must not be taken for this one's.
            if (item.id == cmiScan || item.id == cmiScanWhile) PassNestedScan();
        }
    }
    int32_t balance = CountStringBalance(*start);
    int32_t endId = si->IsFooter() ? cmiScanFooter : cmiEndScan;
    for (;;) {
        const TZovCmItem& item = CmNextItem();
        int32_t id = item.id;
        if (id == cmiEnd) break;
        if (IsFieldItem(id)) {
            balance += CountStringBalance(item.rc.sout);
        } else if (id == cmiIf || id == cmiEndIf) {
            // Both branches of an if count, since a skipped one still writes its brace skeleton.
            balance += CountStringBalance(item.sout + item.mpar);
        } else if (id == cmiScan || id == cmiScanWhile) {
            balance += CountStringBalance(item.sout);
            // Passing over the nested scan also keeps its footer or end-scan from matching endId.
            balance += CountStringBalance(PassNestedScan());
        } else if (id == cmiRaw) {
            balance += CountStringBalance(item.sout);
        } else if (id == cmiExprBegin) {
            balance += CountStringBalance(item.rc.sout);
            SkipToExprEnd();
        } else if (id == cmiBlock) {
            balance += BalanceOf(TemplateBytes(FCm->LastFpnt, FTpl->Pnt));
        } else if (id == endId) {
            // The closing sout is written after each record, but its mpar only when the scan is
            // over, so mpar stays out.
            balance += CountStringBalance(item.sout);
            break;
        }
    }
    return balance;
}

// Walks past the items of a block that is not produced, up to its matching closing item;
// then writes the block's brace skeleton and the closing item's texts.
void TZovRTF::SkipBlock(bool isScan) {
    // Only blocks of the kind being skipped change the depth; an if inside a skipped scan is
    // simply passed, and the other way round.
    int32_t depth = 1;
    const String* fldoutstr = &emptyText;
    const String* MPar = &emptyText;
    while (depth > 0) {
        const TZovCmItem& item = CmNextItem();
        int32_t id = item.id;
        if (id == cmiEnd) break;
        bool read = true;
        if (id == cmiIf) {
            if (!isScan) ++depth;
        } else if (id == cmiEndIf) {
            if (!isScan) --depth;
        } else if (id == cmiScan || id == cmiScanWhile) {
            if (isScan) ++depth;
        } else if (id == cmiEndScan) {
            if (isScan) --depth;
        } else if (id == cmiExprBegin) {
            read = false;
            if (isScan) {
                InitSkipUDF(item);
            } else {
                SkipToExprEnd();
            }
        } else if (id != cmiScanEntry && id != cmiScanFooter) {
            read = false;
        }
        if (read) {
            // Overwritten by each block item, so after the loop these are the texts of the closing
            // item.
            fldoutstr = &item.sout;
            MPar = &item.mpar;
            // Blocks passed over go back to first-pass state before the next one becomes current.
            if (TZovScanInfo* cur = FScs->CurrentScanInfo()) cur->SetFirstPass(true);
            FScs->SetCurrentScan(item.scannum);
        }
    }
    // The closing item made the skipped block current again, so this is its own skeleton. It must
    // have been counted beforehand, as RunIfItem and RunScanItem do.
    if (TZovScanInfo* cur = FScs->CurrentScanInfo()) wr(cur->EmptyBalance());
    wr(*fldoutstr);
    wr(*MPar);
}

void TZovRTF::SkipIfBlock() {
    SkipBlock(false);
}
void TZovRTF::SkipScanBlock() {
    SkipBlock(true);
}

// --- scan blocks --------------------------------------------------------------------------

void TZovRTF::RunScanItem(const TZovCmItem& item) {
    wr(item.sout);
    FScs->SetCurrentScan(item.scannum);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(true);
    if (!si->Balance()) CountScanBalance(item);
    if (OnScanBefore) OnScanBefore(si);
    // Only a scan with NoEof set is left out for lack of data; others run their body once even
    // then.
    if (!si->NoEof() || FScs->NotEof()) {
        wr(item.mpar);
        FScs->GoFirst();
        si->SetIsCompleted(false);
        if (OnScanRecord) OnScanRecord(si);
    } else {
        // This consumes the end-scan too, so RunScanEndItem will not be called for the block and
        // the end event has to be raised here.
        SkipScanBlock();
        if (OnScanEof) OnScanEof(si);
        si->SetIsCompleted(true);
    }
}

void TZovRTF::RunScanEndItem(const TZovCmItem& item) {
    FScs->SetCurrentScan(item.scannum);
    TZovScanInfo* si = FScs->CurrentScanInfo();
    si->SetFirstPass(false);
    wr(item.sout);
    bool more = FScs->NotEof();
    if (more && !si->IsCompleted() && OnScanRecord) OnScanRecord(si);
    // A scan with a footer comes here twice. At the footer the data runs out, the end event is
    // raised and the scan is marked completed; at the end-scan that mark prevents another
    // repetition and a second event.
    if (!more || si->IsCompleted()) {
        wr(item.mpar);
        si->SetFirstPass(true);
        if (!si->IsCompleted()) {
            if (OnScanEof) OnScanEof(si);
            si->SetIsCompleted(true);
        }
        return;
    }
    // Another repetition: rebalance the braces the repeated part leaves open or closes.
    int32_t full = si->FullBalance();
    // With a repeated part "a}{\b b}" the balance is -1, so one "{" is written to give the next
    // pass the group it will close.
    if (full < 0) wr(String(static_cast<size_t>(-full), u'{'));
    if (full > 0) wr(String(static_cast<size_t>(full), u'}'));
    CmSeekItem(si->EntryCmPosition());
    // Taken here and not by the main loop, where an opening scan item would move the data back to
    // the first record.
    const TZovCmItem& entry = CmNextItem();
    FTpl->Pnt = si->ScanEntryPnt();
    wr(entry.mpar);
    // Reached only between repetitions, so no break comes before the first record or after the
    // last.
    if (si->NewPage()) wr(u"\\page ");
}

} // namespace zov
