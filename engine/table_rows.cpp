// Blocks in table rows. A scan or if that opens in a cell of a table row and is still open at
// the end of that cell gives whole rows: its opening items move to the start of the row,
// before "\trowd", and its ending items wait for the end of the row in which it ends, after
// "\row", so that a scan repeats the row definition with the cells and an if keeps or drops
// them together. A block that opens and ends in one cell stays where it stands.
#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "engine/scans.h"

#include <algorithm>

namespace zov {

namespace {

constexpr std::u16string_view kEndsOutsideRow = u"ends outside a table row";
constexpr std::u16string_view kSharesRowWithEnd =
    u"shares its row with the end of a block opened before the row";

std::u16string_view BranchWhy(bool isScan) {
    return isScan ? u"has a scanentry or scanfooter" : u"has an else or elsif";
}

// Why a block that opens in a table row cannot give whole rows.
String RowBlockMessage(bool isScan, std::u16string_view why, const String& field) {
    return u"Error: " + String(isScan ? u"scan" : u"if") + u" opened in a table row " +
           String(why) + u", so it cannot give whole rows: " + field;
}

[[noreturn]] void RaiseBlockError(bool isScan, const String& message) {
    if (isScan) throw EIllegalScanUse(message);
    throw EIllegalIFUse(message);
}

} // namespace

void TZovRTF::TableRowStarted() {
    FRowOuterEnd = false;
}

void TZovRTF::TableCellEnded() {
    MoveRowOpeners();
}

void TZovRTF::TableRowEnded() {
    MoveRowOpeners();
    FRowOuterEnd = false;
    if (FRowClosers.empty()) return;
    // The rows end where the groups opened in them close: Word writes "{... \trowd ... \row }".
    while (FUcStack.Count() > FRowDepth && !FileEof()) {
        const uint8_t c = FPFile[static_cast<size_t>(Fpnt - 1)];
        if (c == '}') {
            FUnicodeSkipCount = FUcStack.Pop();
        } else if (c != ' ' && c != '\r' && c != '\n') {
            break;
        }
        IncPnt(1);
    }
    CmSaveBlocItem();
    FlushRowClosers();
}

void TZovRTF::NoteRowOpener(int32_t cmFrom, const String& fldname, const String& out, bool isScan) {
    if (!FTableRowOpen) return;
    TZovRowOpener& o = FRowOpeners.emplace_back();
    o.level = FScs->ScLevel();
    o.cmFrom = cmFrom;
    o.cmTo = FCmPos;
    o.fpnt = Fpnt;
    o.field = fldname;
    o.out = out;
    o.isScan = isScan;
}

bool TZovRTF::EndsRowBlock(int32_t level, const String& fldname, bool isScan) {
    if (!FRowLevels.empty() && FRowLevels.back() == level) {
        if (!FTableRowOpen)
            RaiseBlockError(isScan, RowBlockMessage(isScan, kEndsOutsideRow, fldname));
        FRowLevels.pop_back();
        return true;
    }
    const bool inCell = std::ranges::any_of(
        FRowOpeners, [level](const TZovRowOpener& o) { return o.level == level; });
    if (FTableRowOpen && !inCell) {
        // Its end stays in place, before the ends that wait for the row's end.
        if (!FRowClosers.empty()) {
            RaiseBlockError(isScan, u"Error: block opened before the table row ends in a row "
                                    u"that another block repeats or drops whole: " +
                                        fldname);
        }
        FRowOuterEnd = true;
    }
    return false;
}

void TZovRTF::HoldRowCloserTexts(int32_t cmFrom, String& sout, String& mpar) {
    FRowCloserFrom = cmFrom;
    FRowCloserOut = sout + mpar;
    sout.clear();
    mpar.clear();
}

void TZovRTF::CheckRowBranch(int32_t level, const String& fldname, bool isScan) {
    if (!FRowLevels.empty() && FRowLevels.back() == level) {
        RaiseBlockError(isScan, RowBlockMessage(isScan, BranchWhy(isScan), fldname));
    }
    // An opener of this cell may still end in it; if not, the branch makes it an error then.
    for (TZovRowOpener& o : FRowOpeners) {
        if (o.level == level) {
            if (o.why.empty()) o.why = BranchWhy(isScan);
            return;
        }
    }
    if (FTableRowOpen) FRowOuterEnd = true;
}

void TZovRTF::MoveRowOpeners() {
    // Outer blocks come first and keep their order at the row's start.
    for (TZovRowOpener& o : FRowOpeners) {
        if (o.level > FScs->ScLevel()) continue;
        if (o.why.empty() && FRowOuterEnd) o.why = kSharesRowWithEnd;
        if (!o.why.empty()) {
            // Raised by the scanner, not by the field: the error gets the field's place here.
            auto it = std::ranges::find(FFieldItems, o.cmFrom, &TZovFieldItems::cmFrom);
            auto raise = [&](auto error) {
                if (it != FFieldItems.end()) {
                    MarkFieldPlace(error, it->kwdPnt, FFieldTexts.Get(it->text));
                }
                throw error;
            };
            const String message = RowBlockMessage(o.isScan, o.why, o.field);
            if (o.isScan) raise(EIllegalScanUse(message));
            raise(EIllegalIFUse(message));
        }
        const int32_t from = o.cmFrom;
        const int32_t to = o.cmTo;
        const int32_t at = FRowCm;
        const int32_t size = to - from;
        CmPutItems(at, CmTakeItems(from, to));
        RemapCmPositions([&](int32_t x) {
            if (x >= at && x < from) return x + size;
            if (x >= from && x < to) return x - from + at;
            return x;
        });
        CmClearCommandTexts(at, at + size);
        // Where the field stood, its out-text, which also takes the template past the field.
        const int32_t end = FCmPos;
        CmSaveRawItem(o.out);
        ByteString raw = CmTakeItems(end, FCmPos);
        CmSetItemsFpnt(raw, o.fpnt);
        CmPutItems(to, raw);
        const auto rawSize = static_cast<int32_t>(raw.size());
        RemapCmPositions([&](int32_t x) { return x >= to ? x + rawSize : x; });
        FRowCm += size;
        FRowLevels.push_back(o.level);
    }
    FRowOpeners.clear();
}

void TZovRTF::FinishRowField() {
    if (!FRowOpeners.empty()) {
        std::erase_if(FRowOpeners,
                      [this](const TZovRowOpener& o) { return o.level > FScs->ScLevel(); });
    }
    if (FRowCloserFrom < 0) return;
    const int32_t from = FRowCloserFrom;
    FRowCloserFrom = -1;
    TZovRowCloser& c = FRowClosers.emplace_back();
    // The field's items were noted last; their place goes with them.
    if (!FFieldItems.empty() && FFieldItems.back().cmFrom == from) {
        c.place = FFieldItems.back();
        FFieldItems.pop_back();
    } else {
        c.place.cmFrom = -1;
    }
    c.items = CmTakeItems(from, FCmPos);
    CmSaveRawItem(FRowCloserOut);
}

void TZovRTF::FlushRowClosers() {
    for (TZovRowCloser& c : FRowClosers) {
        CmSetItemsFpnt(c.items, Fpnt);
        const int32_t at = FCmPos;
        CmPutItems(at, c.items);
        if (c.place.cmFrom < 0) continue;
        c.place.cmFrom = at;
        c.place.cmTo = FCmPos;
        FFieldItems.push_back(c.place);
    }
    FRowClosers.clear();
}

void TZovRTF::RemapCmPositions(const std::function<int32_t(int32_t)>& map) {
    // Ends are exclusive: an end maps with the last byte before it.
    for (TZovFieldItems& f : FFieldItems) {
        f.cmTo = map(f.cmTo - 1) + 1;
        f.cmFrom = map(f.cmFrom);
    }
    std::ranges::stable_sort(FFieldItems, {}, &TZovFieldItems::cmFrom);
    for (TZovRowOpener& o : FRowOpeners) {
        o.cmTo = map(o.cmTo - 1) + 1;
        o.cmFrom = map(o.cmFrom);
    }
    FScs->RemapCmPositions(map);
}

} // namespace zov
