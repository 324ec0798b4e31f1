// The record of one block of a template (scan, if, else or elsif branch), handed to the host
// in the scan events.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/string.h>

#include <cstdint>

namespace zov {

class TZovRTF;
class TZovScans;

/// One block of a template; it lives for the whole run, so block numbers stay valid.
class TZovScanInfo {
public:
    /// A fresh record of the given report; the block controller fills in the rest.
    explicit TZovScanInfo(TZovRTF* owner) : FOwnerReport(owner) {}

    /// Command-stream offset of the block's opening item.
    int32_t CmPosition() const { return FCmPosition; }
    /// Where repetitions restart: the scan-entry item, else the opening item.
    int32_t EntryCmPosition() const { return FEntryCmPosition; }
    /// Page option: a page break before every record but the first.
    bool NewPage() const { return FNewPage; }
    /// No-eof option: the block is skipped when there is no record.
    bool NoEof() const { return FNoEof; }
    /// The block has finished for its current entry.
    bool IsCompleted() const { return FIsCompleted; }
    /// Marks the block finished or entered.
    void SetIsCompleted(bool value) { FIsCompleted = value; }
    /// The scan has a scanentry.
    bool IsEntry() const { return FIsEntry; }
    /// The scan has a scanfooter.
    bool IsFooter() const { return FIsFooter; }
    /// The level has a condition (while scans, and every if, else and elsif level).
    bool IsWhile() const { return FIsWhile; }
    /// The condition text: the while option, or the IF(...)/ELSIF(...) text; empty for else.
    const String& WhileString() const { return FWhileString; }
    /// The condition result of an if level, restored at its end.
    bool ScanManageResult() const { return FScanManageResult; }
    /// Stores the condition result of an if level.
    void SetScanManageResult(bool value) { FScanManageResult = value; }
    /// Block kind: 0 scan, 4 if, 5 else, 7 elsif.
    int32_t ZovLngId() const { return FzovlngId; }
    /// The block's body is being executed for the first time since the block started.
    bool FirstPass() const { return FFirstPass; }
    /// Sets or clears the first-pass flag.
    void SetFirstPass(bool value) { FFirstPass = value; }
    /// The brace data of the block has been computed.
    bool Balance() const { return FBalance; }
    /// Records whether the brace data has been computed.
    void SetBalance(bool value) { FBalance = value; }
    /// Signed brace balance of one repetition of a scan.
    int32_t FullBalance() const { return FFullBalance; }
    /// Stores the brace balance of one repetition.
    void SetFullBalance(int32_t value) { FFullBalance = value; }
    /// Brace skeleton written in place of a skipped block.
    const String& EmptyBalance() const { return FEmptyBalanceS; }
    /// Stores the brace skeleton.
    void SetEmptyBalance(const String& value) { FEmptyBalanceS = value; }
    /// The report of the run.
    TZovRTF* OwnerReport() const { return FOwnerReport; }
    /// Block number, 1-based, in order of opening.
    int32_t Number() const { return FNumber; }
    /// Nesting depth of the block, 1 for an outermost block.
    int32_t ScanLevel() const { return FLevel; }
    /// The scanned dataset; null for a pure while scan and for if levels.
    TZovDataSet* DataSet() const { return FDataSet; }
    /// Iterate the selected rows instead of the whole dataset.
    bool UseSelectedRows() const { return FUseBookMarkList; }
    /// Turns iteration over the selected rows on or off.
    void SetUseSelectedRows(bool value) { FUseBookMarkList = value; }
    /// The rows selected in a grid; not owned.
    TZovBookmarkList* SelectedRows() const { return FBookMarkList; }
    /// Stores the selected rows; the list must outlive the run. Null also turns
    /// UseSelectedRows off.
    void SetSelectedRows(TZovBookmarkList* value) {
        FBookMarkList = value;
        if (value == nullptr) FUseBookMarkList = false;
    }

    /// Template position after the block's opening field.
    int32_t ScanPnt() const { return FScanPnt; }
    /// Template position belonging to EntryCmPosition.
    int32_t ScanEntryPnt() const { return FScanEntryPnt; }
    /// Command-stream offset of the scan-footer item.
    int32_t FooterCmPosition() const { return FFooterCmPosition; }
    /// Template position after the scanfooter field.
    int32_t ScanFooterPnt() const { return FScanFooterPnt; }
    /// Index of the current selected row.
    int32_t BookMarkPos() const { return FBookMarkPos; }

private:
    friend class TZovScans;

    TZovRTF* FOwnerReport;
    int32_t FScanPnt = 0;
    int32_t FCmPosition = 0;
    int32_t FNumber = 0;
    int32_t FLevel = 0;
    int32_t FEntryCmPosition = 0;
    int32_t FScanEntryPnt = 0;
    bool FIsEntry = false;
    int32_t FFooterCmPosition = 0;
    int32_t FScanFooterPnt = 0;
    bool FIsFooter = false;
    TZovDataSet* FDataSet = nullptr;
    bool FUseBookMarkList = false;
    TZovBookmarkList* FBookMarkList = nullptr;
    int32_t FBookMarkPos = 0;
    bool FNewPage = false;
    bool FNoEof = false;
    bool FIsCompleted = false;
    bool FFirstPass = true;
    bool FIsWhile = false;
    String FWhileString;
    bool FScanManageResult = false;
    bool FBalance = false;
    int32_t FFullBalance = 0;
    String FEmptyBalanceS;
    int32_t FzovlngId = 0;
};

} // namespace zov
