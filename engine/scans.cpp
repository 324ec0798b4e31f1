// The block controller: block records, the compile-time stack and run-time dataset iteration.
#include "engine/scans.h"

#include <zovrtf/exceptions.h>

#include <algorithm>
#include <cassert>

namespace zov {

// Keeps one record per block in a flat list, with block number n at index n - 1, beside a stack
// holding the numbers of the open blocks. Compilation pushes and pops that stack, and closing a
// block leaves its record in the list. A run leaves the stack alone: SetCurrentScan picks a record
// by number, then GoFirst, NotEof and GoNext work on that record's dataset. Both phases share
// FScLevel, so a level means stack depth in one and the current block's nesting in the other.
TZovScans::TZovScans(TZovRTF& owner) : FOwnerReport(owner) {}

TZovScans::~TZovScans() = default;

void TZovScans::EnterScan(int32_t cmPos, int32_t pnt, TZovDataSet* ds, bool page, bool noEof,
                          bool isWhile, const String& whileText, int32_t lngId) {
    // A 65536th block would be numbered 0, which the command stream reads as "no block".
    if (FScCount == MaxScanCount)
        throw EIllegalScanUse(u"Too many scan and if blocks: at most " + IntToStr(MaxScanCount) +
                              u" are allowed");
    // Levels are reused, numbers are not: a block opened inside block 1 gets number 2 at level 2;
    // once both close, the next gets number 3 at level 1.
    ++FScLevel;
    ++FScCount;
    auto info = std::make_unique<TZovScanInfo>(&FOwnerReport);
    info->FNumber = FScCount;
    info->FLevel = FScLevel;
    info->FScanPnt = pnt;
    // Entry starts equal to the opening, so a block without a scanentry repeats from just after
    // its opening field.
    info->FScanEntryPnt = pnt;
    info->FCmPosition = cmPos;
    info->FEntryCmPosition = cmPos;
    info->FDataSet = ds;
    info->FNewPage = page;
    info->FNoEof = noEof;
    info->FIsWhile = isWhile;
    info->FWhileString = whileText;
    info->FzovlngId = lngId;
    FArrScanInfo.push_back(std::move(info));
    FScanNum.resize(FScLevel);
    FScanNum[FScLevel - 1u] = FScCount;
}

void TZovScans::ExitScan() {
    if (FScLevel == 0) return;
    --FScLevel;
    FScanNum.resize(FScLevel);
}

void TZovScans::SetScanEntry(int32_t cmPos, int32_t pnt) {
    TZovScanInfo* info = CurrentTopScanInfo();
    if (info == nullptr) return;
    info->FScanEntryPnt = pnt;
    info->FEntryCmPosition = cmPos;
    info->FIsEntry = true;
}

void TZovScans::SetScanFooter(int32_t cmPos, int32_t pnt) {
    TZovScanInfo* info = CurrentTopScanInfo();
    if (info == nullptr) return;
    info->FScanFooterPnt = pnt;
    info->FFooterCmPosition = cmPos;
    info->FIsFooter = true;
}

// The result has one element per block, in number order: with datasets {A, B} and blocks on B, on
// nothing and on A, it is {1, -1, 0}.
std::vector<int32_t> TZovScans::DataSetPlaces(const std::vector<TZovDataSet*>& datasets) const {
    std::vector<int32_t> places;
    for (const auto& info : FArrScanInfo) {
        const auto at = std::find(datasets.begin(), datasets.end(), info->FDataSet);
        places.push_back(info->FDataSet == nullptr || at == datasets.end()
                             ? -1
                             : static_cast<int32_t>(at - datasets.begin()));
    }
    return places;
}

std::unique_ptr<TZovScans> TZovScans::CopyFor(const std::vector<int32_t>& places,
                                              const std::vector<TZovDataSet*>& datasets) const {
    // Places pair with blocks by index alone, so a list taken from another controller would bind
    // the wrong datasets.
    assert(places.size() == FArrScanInfo.size() && "places come from these blocks");
    auto copy = std::make_unique<TZovScans>(FOwnerReport);
    copy->FScCount = FScCount;
    copy->FScLevel = FScLevel;
    copy->FNum = FNum;
    copy->FElsIfCount = FElsIfCount;
    copy->FScanNum = FScanNum;
    for (size_t i = 0; i < FArrScanInfo.size(); ++i) {
        // The copied record still points at the earlier run's dataset, so FDataSet is replaced
        // before the record is stored. The control result source is not copied; the new controller
        // needs its own.
        auto info = std::make_unique<TZovScanInfo>(*FArrScanInfo[i]);
        const int32_t place = places[i];
        info->FDataSet = place >= 0 && static_cast<size_t>(place) < datasets.size()
                             ? datasets[static_cast<size_t>(place)]
                             : nullptr;
        copy->FArrScanInfo.push_back(std::move(info));
    }
    return copy;
}

void TZovScans::WatchMoves() {
    // The count doubles as the index of the next record: with 3 blocks so far and block 2 open,
    // later moves touch block 2 and blocks 4 onwards.
    FMovableFrom = FScCount;
    FMovableOpen = FScanNum;
}

void TZovScans::RemapCmPositions(const std::function<int32_t(int32_t)>& map) {
    auto remap = [&](TZovScanInfo& info) {
        info.FCmPosition = map(info.FCmPosition);
        info.FEntryCmPosition = map(info.FEntryCmPosition);
        // The footer offset means something only once a scanfooter has set it.
        if (info.FIsFooter) info.FFooterCmPosition = map(info.FFooterCmPosition);
    };
    // Open numbers are at most FMovableFrom, so this loop and the next never meet the same record.
    // Mapping an offset twice would shift it twice.
    for (const uint16_t n : FMovableOpen)
        remap(*FArrScanInfo[n - 1u]);
    for (size_t i = FMovableFrom; i < FArrScanInfo.size(); ++i)
        remap(*FArrScanInfo[i]);
}

uint16_t TZovScans::CurrentScanNum() const {
    // During execution FScLevel follows the current block while the stack stays empty.
    if (FScLevel == 0 || FScLevel > FScanNum.size()) return 0;
    return FScanNum[FScLevel - 1u];
}

TZovScanInfo* TZovScans::CurrentTopScanInfo() const {
    return ScanInfo(CurrentScanNum());
}

int32_t TZovScans::ScanPnt() const {
    const TZovScanInfo* info = CurrentScanInfo();
    return info != nullptr ? info->FScanPnt : 0;
}

int32_t TZovScans::ScanEntryPnt() const {
    const TZovScanInfo* info = CurrentScanInfo();
    return info != nullptr ? info->FScanEntryPnt : 0;
}

void TZovScans::GoFirst() {
    TZovScanInfo* info = CurrentScanInfo();
    // A while scan continues from the dataset's current record.
    if (info == nullptr || info->FIsWhile) return;
    if (info->FUseBookMarkList) {
        info->FBookMarkPos = 0;
        if (info->FDataSet != nullptr && info->FBookMarkList != nullptr &&
            info->FBookMarkList->Count() > 0)
            info->FDataSet->GotoBookmark(info->FBookMarkList->Item(0));
    } else if (info->FDataSet != nullptr) {
        info->FDataSet->First();
    }
}

void TZovScans::GoNext() {
    TZovScanInfo* info = CurrentScanInfo();
    if (info == nullptr || info->FDataSet == nullptr) return;
    if (info->FUseBookMarkList) {
        // The position advances even past the last bookmark, which is how NotDataSetEof sees the
        // end: with 2 rows it goes 0, 1, 2, and the dataset stays on the last row.
        ++info->FBookMarkPos;
        if (info->FBookMarkList != nullptr && info->FBookMarkPos < info->FBookMarkList->Count())
            info->FDataSet->GotoBookmark(info->FBookMarkList->Item(info->FBookMarkPos));
    } else {
        info->FDataSet->Next();
    }
}

bool TZovScans::NotDataSetEof() const {
    const TZovScanInfo* info = CurrentScanInfo();
    if (info == nullptr) return false;
    // With no records to run out of, such a loop ends only when its condition turns false in
    // NotEof.
    if (info->FIsWhile && info->FDataSet == nullptr) return true;
    if (info->FUseBookMarkList)
        return info->FBookMarkList != nullptr && info->FBookMarkPos < info->FBookMarkList->Count();
    // Only a condition level goes without a dataset; anything else has no record to visit.
    return info->FDataSet != nullptr && !info->FDataSet->Eof();
}

bool TZovScans::LastManageResult() const {
    // Calling an empty std::function would throw, hence the test.
    return FManageResultSource ? FManageResultSource() : false;
}

bool TZovScans::NotEof() const {
    const TZovScanInfo* info = CurrentScanInfo();
    if (info == nullptr) return false;
    return (info->FIsWhile ? LastManageResult() : true) && NotDataSetEof();
}

} // namespace zov
