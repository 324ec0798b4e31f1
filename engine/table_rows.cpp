// Blocks in table rows. A scan or if that opens in a cell of a table row and is still open at
// the end of that cell gives whole rows: its opening items move to the start of the row,
// before "\trowd", and its ending items wait for the end of the row in which it ends, after
// "\row", so that a scan repeats the row definition with the cells and an if keeps or drops
// them together. A block that opens and ends in one cell stays where it stands.
#include <zovrtf/zovrtf.h>

#include "engine/compile_state.h"
#include "engine/row_content.h"
#include "engine/scans.h"
#include "engine/table_rows.h"
#include "rtf/template_cursor.h"

#include <algorithm>

namespace zov {

namespace {

constexpr std::u16string_view kEndsOutsideRow = u"ends outside a table row";
constexpr std::u16string_view kEndsInNestedRow = u"ends in a row of a table nested in its row";
constexpr std::u16string_view kEndsOutsideTable = u"does not end in its table";
constexpr std::u16string_view kFollowsRowBlock =
    u"shares its row with another block that gives whole rows";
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

void TZovRTF::TableRowStarted(int32_t cm, int32_t groupDepth) {
    // Items move only within the outermost open row.
    if (FCompile->Rows.Rows.empty() && FScs) FScs->WatchMoves();
    TZovOpenRow& row = FCompile->Rows.Rows.emplace_back();
    row.cm = cm;
    row.groupDepth = groupDepth;
}

void TZovRTF::TableCellEnded() {
    if (FCompile->Rows.Rows.empty()) return;
    MoveRowOpeners();
    // A block that gives whole rows of a table nested in this cell must end in that table.
    for (const TZovRowBlock& b : FCompile->Rows.Blocks) {
        if (b.depth > FCompile->Rows.Rows.size()) RaiseRowBlockError(b, kEndsOutsideTable);
    }
}

void TZovRTF::TableRowEnded() {
    if (FCompile->Rows.Rows.empty()) return;
    MoveRowOpeners();
    const bool nested = FCompile->Rows.Rows.size() > 1;
    if (!FCompile->Rows.Rows.back().closers.empty()) {
        // The rows end where the groups opened in them close: Word writes
        // "{... \trowd ... \row }", a nested row "{\*\nesttableprops ... \nestrow}".
        while (FScan->UcStack.Count() > FCompile->Rows.Rows.back().groupDepth && !FileEof()) {
            const uint8_t c = FTpl->PFile[static_cast<size_t>(FTpl->Pnt - 1)];
            if (c == '}') {
                FScan->UnicodeSkipCount = FScan->UcStack.Pop();
            } else if (c != ' ' && c != '\r' && c != '\n') {
                break;
            }
            IncPnt(1);
        }
        // The paragraph mark for readers without nested tables goes with its row.
        if (nested) SkipNoNestTablesGroup();
        CmSaveBlocItem();
        FlushRowClosers();
    }
    FCompile->Rows.Rows.pop_back();
}

void TZovRTF::NoteRowOpener(int32_t cmFrom, const String& fldname, const String& out, bool isScan) {
    if (FCompile->Rows.Rows.empty()) return;
    TZovRowOpener& o = FCompile->Rows.Rows.back().openers.emplace_back();
    o.level = FScs->ScLevel();
    o.cmFrom = cmFrom;
    o.cmTo = FCm->Pos;
    o.fpnt = FTpl->Pnt;
    o.field = fldname;
    o.out = out;
    o.isScan = isScan;
}

bool TZovRTF::EndsRowBlock(int32_t level, const String& fldname, bool isScan) {
    if (!FCompile->Rows.Blocks.empty() && FCompile->Rows.Blocks.back().level == level) {
        const size_t depth = FCompile->Rows.Blocks.back().depth;
        if (FCompile->Rows.Rows.size() < depth)
            RaiseBlockError(isScan, RowBlockMessage(isScan, kEndsOutsideRow, fldname));
        if (FCompile->Rows.Rows.size() > depth)
            RaiseBlockError(isScan, RowBlockMessage(isScan, kEndsInNestedRow, fldname));
        FCompile->Rows.Blocks.pop_back();
        return true;
    }
    // Opened before the row: its end stays in place, before the ends that wait for the row's end.
    // This holds for every row the end stands in, out to the row the block opened in.
    for (auto row = FCompile->Rows.Rows.rbegin(); row != FCompile->Rows.Rows.rend(); ++row) {
        if (HasRowOpener(*row, level)) break;
        if (!row->closers.empty()) {
            RaiseBlockError(isScan, u"Error: block opened before the table row ends in a row "
                                    u"that another block repeats or drops whole: " +
                                        fldname);
        }
        row->outerEnd = true;
    }
    return false;
}

void TZovRTF::HoldRowCloserTexts(int32_t cmFrom, String& sout, String& mpar) {
    FCompile->Rows.CloserFrom = cmFrom;
    FCompile->Rows.CloserOut = sout + mpar;
    sout.clear();
    mpar.clear();
}

void TZovRTF::CheckRowBranch(int32_t level, const String& fldname, bool isScan) {
    if (!FCompile->Rows.Blocks.empty() && FCompile->Rows.Blocks.back().level == level) {
        RaiseBlockError(isScan, RowBlockMessage(isScan, BranchWhy(isScan), fldname));
    }
    // An opener of a cell may still end in it; if not, the branch makes it an error then.
    // No block may move to the start of a row that the branch stands in and the block opened
    // before: the moved block would start before the branch and end after it.
    for (auto row = FCompile->Rows.Rows.rbegin(); row != FCompile->Rows.Rows.rend(); ++row) {
        for (TZovRowOpener& o : row->openers) {
            if (o.level != level) continue;
            if (o.why.empty()) o.why = BranchWhy(isScan);
            return;
        }
        row->outerEnd = true;
    }
}

bool TZovRTF::HasRowOpener(const TZovOpenRow& row, int32_t level) {
    return std::ranges::any_of(row.openers,
                               [level](const TZovRowOpener& o) { return o.level == level; });
}

void TZovRTF::RaiseRowBlockError(const TZovRowBlock& b, std::u16string_view why) {
    const String message = RowBlockMessage(b.isScan, why, b.field);
    auto placed = [&](auto error) {
        if (b.place.cmFrom >= 0)
            MarkFieldPlace(error, b.place.kwdPnt, FCm->FieldTexts.Get(b.place.text));
        return error;
    };
    if (b.isScan) throw placed(EIllegalScanUse(message));
    throw placed(EIllegalIFUse(message));
}

void TZovRTF::MoveRowOpeners() {
    TZovOpenRow& row = FCompile->Rows.Rows.back();
    // Outer blocks come first and keep their order at the row's start.
    for (size_t i = 0; i < row.openers.size(); ++i) {
        const TZovRowOpener o = row.openers[i];
        if (o.level > FScs->ScLevel()) continue;
        // Raised by the scanner, not by the field: the error gets the field's place here.
        TZovRowBlock b;
        b.level = o.level;
        b.depth = FCompile->Rows.Rows.size();
        b.isScan = o.isScan;
        b.field = o.field;
        auto it = std::ranges::lower_bound(FCm->FieldItems, o.cmFrom, {}, &TZovFieldItems::cmFrom);
        if (it != FCm->FieldItems.end() && it->cmFrom == o.cmFrom) {
            b.place = *it;
        } else {
            b.place.cmFrom = -1;
        }
        if (o.why.empty() && row.outerEnd) RaiseRowBlockError(b, kSharesRowWithEnd);
        // A block that gave these rows ended already: the two cannot both repeat them.
        if (o.why.empty() && !row.closers.empty()) RaiseRowBlockError(b, kFollowsRowBlock);
        if (!o.why.empty()) RaiseRowBlockError(b, o.why);
        const int32_t from = o.cmFrom;
        const int32_t to = o.cmTo;
        const int32_t at = row.cm;
        const int32_t size = to - from;
        CmPutItems(at, CmTakeItems(from, to));
        RemapCmPositions(at, [&](int32_t x) {
            if (x >= at && x < from) return x + size;
            if (x >= from && x < to) return x - from + at;
            return x;
        });
        CmClearCommandTexts(at, at + size);
        // Where the field stood, its out-text, which also takes the template past the field.
        const int32_t end = FCm->Pos;
        CmSaveRawItem(o.out);
        ByteString raw = CmTakeItems(end, FCm->Pos);
        CmSetItemsFpnt(raw, o.fpnt);
        CmPutItems(to, raw);
        const auto rawSize = static_cast<int32_t>(raw.size());
        RemapCmPositions(to, [&](int32_t x) { return x >= to ? x + rawSize : x; });
        row.cm += size;
        FCompile->Rows.Blocks.push_back(b);
    }
    row.openers.clear();
}

void TZovRTF::FinishRowField() {
    for (TZovOpenRow& row : FCompile->Rows.Rows) {
        std::erase_if(row.openers,
                      [this](const TZovRowOpener& o) { return o.level > FScs->ScLevel(); });
    }
    if (FCompile->Rows.CloserFrom < 0) return;
    const int32_t from = FCompile->Rows.CloserFrom;
    FCompile->Rows.CloserFrom = -1;
    TZovRowCloser& c = FCompile->Rows.Rows.back().closers.emplace_back();
    // The field's items were noted last; their place goes with them.
    if (!FCm->FieldItems.empty() && FCm->FieldItems.back().cmFrom == from) {
        c.place = FCm->FieldItems.back();
        FCm->FieldItems.pop_back();
    } else {
        c.place.cmFrom = -1;
    }
    c.items = CmTakeItems(from, FCm->Pos);
    CmSaveRawItem(FCompile->Rows.CloserOut);
}

void TZovRTF::FlushRowClosers() {
    if (FCompile->Rows.Rows.empty()) return;
    for (TZovRowCloser& c : FCompile->Rows.Rows.back().closers) {
        CmSetItemsFpnt(c.items, FTpl->Pnt);
        const int32_t at = FCm->Pos;
        CmPutItems(at, c.items);
        if (c.place.cmFrom < 0) continue;
        c.place.cmFrom = at;
        c.place.cmTo = FCm->Pos;
        FCm->FieldItems.push_back(c.place);
    }
    FCompile->Rows.Rows.back().closers.clear();
}

void TZovRTF::RemapCmPositions(int32_t from, const std::function<int32_t(int32_t)>& map) {
    // The fields' items are in stream order and do not overlap: those ending at from or
    // before it stay.
    const auto moved = std::ranges::partition_point(
        FCm->FieldItems, [from](const TZovFieldItems& f) { return f.cmTo <= from; });
    // Ends are exclusive: an end maps with the last byte before it.
    for (auto f = moved; f != FCm->FieldItems.end(); ++f) {
        f->cmTo = map(f->cmTo - 1) + 1;
        f->cmFrom = map(f->cmFrom);
    }
    std::stable_sort(
        moved, FCm->FieldItems.end(),
        [](const TZovFieldItems& a, const TZovFieldItems& b) { return a.cmFrom < b.cmFrom; });
    for (TZovOpenRow& row : FCompile->Rows.Rows) {
        for (TZovRowOpener& o : row.openers) {
            o.cmTo = map(o.cmTo - 1) + 1;
            o.cmFrom = map(o.cmFrom);
        }
    }
    FScs->RemapCmPositions(map);
}

} // namespace zov
