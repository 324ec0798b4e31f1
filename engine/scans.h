// The block controller of one run: numbers the blocks of a template, keeps the stack of open
// blocks while it is compiled, and tracks the current block and its dataset while it runs.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/scan_info.h>
#include <zovrtf/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zov {

class TZovRTF;

/// The blocks of one run.
class TZovScans {
public:
    /// Block numbers travel through the command stream as 16-bit values.
    static constexpr uint16_t MaxScanCount = UINT16_MAX;

    /// A controller with no blocks, for the given report.
    explicit TZovScans(TZovRTF& owner);
    TZovScans(const TZovScans&) = delete;
    TZovScans& operator=(const TZovScans&) = delete;
    ~TZovScans();

    // Compilation: the stack of open blocks.

    /// Opens a level with a new block record numbered ScCount + 1. Raises EIllegalScanUse when
    /// the template already has MaxScanCount blocks.
    void EnterScan(int32_t cmPos, int32_t pnt, TZovDataSet* ds, bool page, bool noEof, bool isWhile,
                   const String& whileText, int32_t lngId);
    /// Closes the innermost level; nothing when none is open. The record stays.
    void ExitScan();
    /// Records the scanentry of the innermost level; nothing when none is open.
    void SetScanEntry(int32_t cmPos, int32_t pnt);
    /// Records the scanfooter of the innermost level; nothing when none is open.
    void SetScanFooter(int32_t cmPos, int32_t pnt);
    /// The place in datasets of each block's dataset, -1 for a block without one.
    std::vector<int32_t> DataSetPlaces(const std::vector<TZovDataSet*>& datasets) const;
    /// A copy of the blocks as compiled, for a later run over datasets: each block takes the
    /// dataset at its place (from DataSetPlaces).
    std::unique_ptr<TZovScans> CopyFor(const std::vector<int32_t>& places,
                                       const std::vector<TZovDataSet*>& datasets) const;
    /// From now on the compile pass moves only items written after this call: the blocks open
    /// now and the blocks opened later are the only ones whose offsets a move can change.
    void WatchMoves();
    /// Maps the command-stream offsets of the blocks a move can change (every block until
    /// WatchMoves is called) after the compile pass moved items.
    void RemapCmPositions(const std::function<int32_t(int32_t)>& map);
    /// The innermost open level's block number, 0 when none.
    uint16_t CurrentScanNum() const;
    /// The innermost open level's record, null when none.
    TZovScanInfo* CurrentTopScanInfo() const;
    /// Elsif levels of the current if-chain.
    uint16_t ScElsIfCount() const { return FElsIfCount; }
    /// Sets the elsif count of the current if-chain.
    void SetScElsIfCount(uint16_t value) { FElsIfCount = value; }

    // Execution: the current block.

    /// Makes block n current (0: none); an unknown number makes no block current.
    void SetCurrentScan(uint16_t n);
    /// The current block's record, null when none.
    TZovScanInfo* CurrentScanInfo() const;
    /// Template position after the current block's opening field; 0 when none.
    int32_t ScanPnt() const;
    /// Template position where the current block's repetitions restart; 0 when none.
    int32_t ScanEntryPnt() const;
    /// Positions the current block's dataset on its first record or first selected row.
    void GoFirst();
    /// Moves the current block's dataset to its next record or next selected row.
    void GoNext();
    /// True while the current block has a record (or selected row) to visit.
    bool NotDataSetEof() const;
    /// The result of the last control expression of the report.
    bool LastManageResult() const;
    /// The current block's condition (when it has one) holds and it has a record to visit.
    bool NotEof() const;

    /// During compilation the number of open levels, during execution the current block's level.
    uint16_t ScLevel() const { return FScLevel; }
    /// Blocks created so far.
    uint16_t ScCount() const { return FScCount; }
    /// The report of the run.
    TZovRTF& OwnerReport() const { return FOwnerReport; }

    /// Where LastManageResult reads the report's control result; false until set.
    void SetManageResultSource(std::function<bool()> source) {
        FManageResultSource = std::move(source);
    }

private:
    TZovScanInfo* ScanInfo(uint16_t n) const;

    TZovRTF& FOwnerReport;
    uint16_t FScCount = 0;
    uint16_t FScLevel = 0;
    uint16_t FNum = 0;
    uint16_t FElsIfCount = 0;
    size_t FMovableFrom = 0;            ///< index of the first record a move can change,
    std::vector<uint16_t> FMovableOpen; ///< and the numbers of older ones open at WatchMoves
    std::vector<uint16_t> FScanNum;     // open levels, index level - 1
    std::vector<std::unique_ptr<TZovScanInfo>> FArrScanInfo; // index number - 1
    std::function<bool()> FManageResultSource;
};

// Asked for by every expression and block item of every record: inline.
inline TZovScanInfo* TZovScans::ScanInfo(uint16_t n) const {
    if (n == 0 || n > FArrScanInfo.size()) return nullptr;
    return FArrScanInfo[n - 1u].get();
}

inline void TZovScans::SetCurrentScan(uint16_t n) {
    const TZovScanInfo* info = ScanInfo(n);
    FNum = info != nullptr ? n : 0;
    FScLevel = info != nullptr ? static_cast<uint16_t>(info->FLevel) : 0;
}

inline TZovScanInfo* TZovScans::CurrentScanInfo() const {
    return ScanInfo(FNum);
}

} // namespace zov
