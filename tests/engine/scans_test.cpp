/*
 * Exercises the bookkeeping of nested scan, if and else blocks and the cursor movement that
 * repeats a scan's body. Blocks are first opened and closed with EnterScan and ExitScan, which
 * number them and keep a record of each, and are then run by number through SetCurrentScan. From
 * there GoFirst, GoNext, NotDataSetEof and NotEof act on the current block, drawing on its
 * dataset, its optional list of selected rows and a manage result supplied by a callback. The
 * helpers build numbered in-memory datasets, so the expected results are plain lists of record
 * indexes.
 */
#include "engine/scans.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/scan_info.h>
#include <zovrtf/zovrtf.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zov {
namespace {

// Block kinds, passed as the last EnterScan argument and read back through ZovLngId.
constexpr int32_t kScan = 0;
constexpr int32_t kIf = 4;
constexpr int32_t kElse = 5;

// A dataset whose records hold their own index, so RecNo tells where the cursor is.
std::unique_ptr<TZovMemDataSet> NumberedDataSet(int count) {
    auto ds = std::make_unique<TZovMemDataSet>(u"A");
    ds->AddField(u"N", TZovFieldType::ftInteger);
    for (int i = 0; i < count; ++i)
        ds->AppendRecord({TZovMemValue::OfInteger(i)});
    return ds;
}

// Walks from the first record, so the cursor is left on recNo. A test that cares about the
// starting record has to position the dataset after its last call here.
TZovBookmark BookmarkOf(TZovMemDataSet& ds, int recNo) {
    ds.First();
    for (int i = 0; i < recNo; ++i)
        ds.Next();
    return ds.GetBookmark();
}

// Keeps the order of recNos, which need not be ascending. An empty recNos gives an empty list and
// leaves the cursor alone; otherwise the cursor ends on the last row asked for.
TZovBookmarkVector Selection(TZovMemDataSet& ds, const std::vector<int>& recNos) {
    TZovBookmarkVector list;
    for (int r : recNos)
        list.Add(BookmarkOf(ds, r));
    return list;
}

// Drives block n the way the execution pass does and returns the record seen by each
// repetition of the body; before is the host's OnScanBefore.
std::vector<int32_t> RunScan(TZovScans& scs, uint16_t n, const TZovMemDataSet& ds,
                             const std::function<void(TZovScanInfo*)>& before = {}) {
    std::vector<int32_t> seen;
    scs.SetCurrentScan(n);
    // The callback runs once the block is current but before the end check below, so a selection
    // it sets already counts when NoEof decides whether to skip the block.
    if (before) before(scs.CurrentScanInfo());
    // Only a NoEof block can be skipped entirely. Without the flag the body runs at least once,
    // even over an empty dataset.
    if (scs.CurrentScanInfo()->NoEof() && !scs.NotEof()) return seen;
    scs.GoFirst();
    for (;;) {
        seen.push_back(ds.RecNo());
        // Stops a scan whose end is not reached. ADD_FAILURE does not leave the function, so the
        // break is what ends the loop, after 101 records.
        if (seen.size() > 100) {
            ADD_FAILURE() << "the scan does not end";
            break;
        }
        // The step comes before the NotEof check, so the check speaks for the next repetition.
        // With three records, the step after record 2 reaches the end, NotEof turns false and the
        // result is 0, 1, 2.
        if (scs.NotDataSetEof()) scs.GoNext();
        if (!scs.NotEof()) break;
    }
    return seen;
}

class ScansTest : public ::testing::Test {
protected:
    TZovRTF FReport;
    // Refers to FReport, which must stay declared above it so that it is constructed first and
    // destroyed last.
    TZovScans FScs{FReport};
    bool FManage = false;

    void SetUp() override {
        // The callback reads FManage at the time of the call, so a test can change the condition's
        // outcome midway by assigning the field.
        FScs.SetManageResultSource([this] { return FManage; });
    }
    void EnterIf(int32_t cmPos, int32_t pnt) {
        // The last of the three flags marks a level governed by a condition; such a level may have
        // no dataset.
        FScs.EnterScan(cmPos, pnt, nullptr, false, false, true, u"IF(X)", kIf);
    }
    // Leaves the level open. Tests that nest or count levels close it themselves, while others go
    // straight on to SetCurrentScan.
    void EnterDataScan(TZovDataSet* ds, bool noEof = false) {
        FScs.EnterScan(10, 20, ds, false, noEof, false, u"", kScan);
    }
};

TEST_F(ScansTest, EnterScanFillsANewRecord) {
    TZovMemDataSet ds(u"B");
    FScs.EnterScan(120, 45, &ds, true, true, true, u"while(N<3)", kScan);

    TZovScanInfo* info = FScs.CurrentTopScanInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Number(), 1);
    EXPECT_EQ(info->ScanLevel(), 1);
    EXPECT_EQ(info->OwnerReport(), &FReport);
    EXPECT_EQ(&FScs.OwnerReport(), &FReport);
    EXPECT_EQ(info->CmPosition(), 120);
    // With no SetScanEntry call yet, the entry position and point equal those of the block itself.
    EXPECT_EQ(info->EntryCmPosition(), 120);
    EXPECT_EQ(info->ScanPnt(), 45);
    EXPECT_EQ(info->ScanEntryPnt(), 45);
    EXPECT_EQ(info->DataSet(), &ds);
    EXPECT_TRUE(info->NewPage());
    EXPECT_TRUE(info->NoEof());
    EXPECT_TRUE(info->IsWhile());
    EXPECT_EQ(info->WhileString(), u"while(N<3)");
    EXPECT_EQ(info->ZovLngId(), kScan);
    EXPECT_FALSE(info->IsEntry());
    EXPECT_FALSE(info->IsFooter());
    EXPECT_FALSE(info->IsCompleted());
    EXPECT_TRUE(info->FirstPass());
    EXPECT_FALSE(info->ScanManageResult());
    EXPECT_FALSE(info->Balance());
    EXPECT_EQ(info->FullBalance(), 0);
    EXPECT_EQ(info->EmptyBalance(), u"");
    EXPECT_EQ(info->SelectedRows(), nullptr);
    EXPECT_FALSE(info->UseSelectedRows());
    EXPECT_EQ(info->BookMarkPos(), 0);
}

// A number identifies a block for good, while a level is only its nesting depth. The else opened
// after the first if has closed is therefore block 4 but back at level 1.
TEST_F(ScansTest, BlocksAreNumberedInOrderOfOpeningAndStackedByLevel) {
    EXPECT_EQ(FScs.CurrentScanNum(), 0);
    EXPECT_EQ(FScs.CurrentTopScanInfo(), nullptr);

    // if ... scan ... if ... endif endscan ... else ... endif
    EnterIf(0, 1);
    EnterDataScan(nullptr);
    EnterIf(0, 1);
    EXPECT_EQ(FScs.ScLevel(), 3);
    EXPECT_EQ(FScs.ScCount(), 3);
    EXPECT_EQ(FScs.CurrentScanNum(), 3);
    EXPECT_EQ(FScs.CurrentTopScanInfo()->ScanLevel(), 3);
    FScs.ExitScan();
    // Closing a level brings back the number of the enclosing one, not the last number given out.
    EXPECT_EQ(FScs.CurrentScanNum(), 2);
    FScs.ExitScan();
    EXPECT_EQ(FScs.CurrentScanNum(), 1);
    FScs.ExitScan();
    FScs.EnterScan(0, 1, nullptr, false, false, true, u"", kElse);
    EXPECT_EQ(FScs.CurrentScanNum(), 4);
    EXPECT_EQ(FScs.CurrentTopScanInfo()->ScanLevel(), 1);
    FScs.ExitScan();

    EXPECT_EQ(FScs.ScLevel(), 0);
    EXPECT_EQ(FScs.CurrentScanNum(), 0);
    EXPECT_EQ(FScs.CurrentTopScanInfo(), nullptr);
    FScs.ExitScan(); // closing with nothing open is ignored
    EXPECT_EQ(FScs.ScLevel(), 0);
    EXPECT_EQ(FScs.ScCount(), 4);

    // Closed levels keep their records for the execution pass.
    const int32_t levels[] = {1, 2, 3, 1};
    const int32_t kinds[] = {kIf, kScan, kIf, kElse};
    for (uint16_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        FScs.SetCurrentScan(n);
        ASSERT_NE(FScs.CurrentScanInfo(), nullptr);
        EXPECT_EQ(FScs.CurrentScanInfo()->Number(), n);
        EXPECT_EQ(FScs.CurrentScanInfo()->ScanLevel(), levels[n - 1]);
        EXPECT_EQ(FScs.CurrentScanInfo()->ZovLngId(), kinds[n - 1]);
        // Making a block current also sets ScLevel to that block's depth, although no level is
        // open any more.
        EXPECT_EQ(FScs.ScLevel(), levels[n - 1]);
    }
}

TEST_F(ScansTest, EntryAndFooterGoToTheInnermostOpenLevel) {
    FScs.SetScanEntry(1, 2); // nothing open: ignored
    FScs.SetScanFooter(1, 2);

    FScs.EnterScan(100, 10, nullptr, false, false, true, u"while(X)", kScan);
    FScs.EnterScan(200, 20, nullptr, false, false, true, u"while(Y)", kScan);
    // Block 2 is innermost here and takes this entry. After the ExitScan below, the same call
    // reaches block 1, so the two entries stay apart.
    FScs.SetScanEntry(250, 25);
    FScs.ExitScan();
    FScs.SetScanEntry(150, 15);
    FScs.SetScanFooter(180, 18);
    FScs.ExitScan();

    FScs.SetCurrentScan(1);
    TZovScanInfo* outer = FScs.CurrentScanInfo();
    EXPECT_TRUE(outer->IsEntry());
    EXPECT_TRUE(outer->IsFooter());
    // Setting an entry leaves the block's own start untouched: 100 stays beside the entry at 150.
    EXPECT_EQ(outer->CmPosition(), 100);
    EXPECT_EQ(outer->EntryCmPosition(), 150);
    EXPECT_EQ(outer->FooterCmPosition(), 180);
    EXPECT_EQ(outer->ScanFooterPnt(), 18);
    EXPECT_EQ(FScs.ScanPnt(), 10);
    EXPECT_EQ(FScs.ScanEntryPnt(), 15);

    FScs.SetCurrentScan(2);
    TZovScanInfo* inner = FScs.CurrentScanInfo();
    EXPECT_TRUE(inner->IsEntry());
    EXPECT_FALSE(inner->IsFooter());
    EXPECT_EQ(inner->EntryCmPosition(), 250);
    EXPECT_EQ(FScs.ScanPnt(), 20);
    EXPECT_EQ(FScs.ScanEntryPnt(), 25);
}

TEST_F(ScansTest, CurrentBlockIsNoneUntilOneIsMadeCurrent) {
    EnterIf(0, 7);
    EnterIf(0, 8);
    FScs.ExitScan();
    FScs.ExitScan();

    // Opening and closing levels does not select a block for execution; that takes SetCurrentScan.
    EXPECT_EQ(FScs.CurrentScanInfo(), nullptr);
    EXPECT_EQ(FScs.ScanPnt(), 0);
    EXPECT_FALSE(FScs.NotEof());
    FScs.GoFirst(); // no block: nothing to move
    FScs.GoNext();

    FScs.SetCurrentScan(2);
    EXPECT_EQ(FScs.ScLevel(), 2);
    // The compile-time stack is empty while blocks run.
    EXPECT_EQ(FScs.CurrentScanNum(), 0);
    // Block numbers start at 1, so 0 means no current block.
    FScs.SetCurrentScan(0);
    EXPECT_EQ(FScs.CurrentScanInfo(), nullptr);
    EXPECT_EQ(FScs.ScLevel(), 0);
    FScs.SetCurrentScan(3); // never opened
    EXPECT_EQ(FScs.CurrentScanInfo(), nullptr);
    EXPECT_EQ(FScs.ScLevel(), 0);
}

TEST_F(ScansTest, SelectedRowsProperty) {
    auto ds = NumberedDataSet(2);
    EnterDataScan(ds.get());
    TZovScanInfo* info = FScs.CurrentTopScanInfo();
    TZovBookmarkVector list = Selection(*ds, {1});

    // The record keeps the address of the list, so the list must outlive its use by the scan.
    info->SetSelectedRows(&list);
    EXPECT_EQ(info->SelectedRows(), &list);
    EXPECT_FALSE(info->UseSelectedRows()); // storing a list does not turn it on
    info->SetUseSelectedRows(true);
    // Storing a list again leaves the flag on, whereas storing null also switches it off.
    info->SetSelectedRows(&list);
    EXPECT_TRUE(info->UseSelectedRows());
    info->SetSelectedRows(nullptr);
    EXPECT_EQ(info->SelectedRows(), nullptr);
    EXPECT_FALSE(info->UseSelectedRows());
}

// One row of the table below. An absent rows value and an empty one differ: the first sets no list
// at all, the second sets a list without entries.
struct TWalkCase {
    const char* name;
    int records;
    int startAt;                          // the cursor's record before the scan starts
    std::optional<std::vector<int>> rows; // selected rows, none for no list
    bool use;                             // UseSelectedRows set in OnScanBefore
    bool noEof;
    std::vector<int32_t> seen;
};

// A list in use replaces the dataset walk, and its order decides the visits: {3, 0, 4} is seen as
// 3, 0, 4. An empty or absent list in use does not move the cursor, so the single run sees
// startAt, unless NoEof skips it. The -1 is what RecNo gives for a dataset without records.
const TWalkCase walkCases[] = {
    {"WholeDataset", 3, 2, std::nullopt, false, false, {0, 1, 2}},
    {"EmptyDatasetRunsOnce", 0, 0, std::nullopt, false, false, {-1}},
    {"EmptyDatasetNoEofIsSkipped", 0, 0, std::nullopt, false, true, {}},
    {"SelectedRowsInListOrder", 5, 0, std::vector<int>{3, 0, 4}, true, false, {3, 0, 4}},
    {"SelectedRowsNoEof", 5, 0, std::vector<int>{1, 2}, true, true, {1, 2}},
    {"OneSelectedRow", 3, 0, std::vector<int>{2}, true, false, {2}},
    {"ListNotInUse", 3, 1, std::vector<int>{2}, false, false, {0, 1, 2}},
    {"EmptyListRunsOnceWithoutMoving", 3, 1, std::vector<int>{}, true, false, {1}},
    {"EmptyListNoEofIsSkipped", 3, 1, std::vector<int>{}, true, true, {}},
    {"UseWithoutListRunsOnceWithoutMoving", 3, 2, std::nullopt, true, false, {2}},
};

class ScanWalk : public ::testing::TestWithParam<TWalkCase> {};

TEST_P(ScanWalk, VisitsTheExpectedRecords) {
    const TWalkCase& c = GetParam();
    TZovRTF report;
    TZovScans scs(report);
    auto ds = NumberedDataSet(c.records);
    std::optional<TZovBookmarkVector> list;
    if (c.rows) list = Selection(*ds, *c.rows);
    // Must follow Selection, which moves the cursor while collecting bookmarks. An empty dataset
    // has no record to go to.
    if (c.records > 0) ds->GotoBookmark(BookmarkOf(*ds, c.startAt));

    scs.EnterScan(0, 1, ds.get(), false, c.noEof, false, u"", kScan);
    scs.ExitScan();
    auto before = [&](TZovScanInfo* info) {
        if (list) info->SetSelectedRows(&*list);
        info->SetUseSelectedRows(c.use);
    };
    EXPECT_EQ(RunScan(scs, 1, *ds, before), c.seen);
}

// The name field becomes part of the test name, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ScanWalk, ::testing::ValuesIn(walkCases),
                         [](const auto& i) { return std::string(i.param.name); });

// For rows {2, 1} BookMarkPos goes 0, 1, 2. At 2 it equals the list size, which is the end, and
// the cursor stays on record 1.
TEST_F(ScansTest, SelectedRowsEndDoesNotMoveTheDataSet) {
    auto ds = NumberedDataSet(4);
    TZovBookmarkVector list = Selection(*ds, {2, 1});
    EnterDataScan(ds.get());
    FScs.SetCurrentScan(1);
    TZovScanInfo* info = FScs.CurrentScanInfo();
    info->SetSelectedRows(&list);
    info->SetUseSelectedRows(true);

    FScs.GoFirst();
    EXPECT_EQ(ds->RecNo(), 2);
    FScs.GoNext();
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_TRUE(FScs.NotDataSetEof());
    FScs.GoNext();
    EXPECT_FALSE(FScs.NotDataSetEof());
    EXPECT_EQ(info->BookMarkPos(), 2);
    EXPECT_EQ(ds->RecNo(), 1);

    // A second run of the block starts again at the first selected row.
    FScs.GoFirst();
    EXPECT_EQ(info->BookMarkPos(), 0);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_TRUE(FScs.NotDataSetEof());
}

TEST_F(ScansTest, NestedScansKeepTheirOwnPositions) {
    auto outer = NumberedDataSet(2);
    auto inner = NumberedDataSet(3);
    TZovBookmarkVector innerRows = Selection(*inner, {2, 0});
    EnterDataScan(outer.get());
    EnterDataScan(inner.get());
    FScs.ExitScan();
    FScs.ExitScan();

    std::vector<std::pair<int32_t, int32_t>> seen;
    FScs.SetCurrentScan(1);
    FScs.GoFirst();
    do {
        FScs.SetCurrentScan(2);
        FScs.CurrentScanInfo()->SetSelectedRows(&innerRows);
        FScs.CurrentScanInfo()->SetUseSelectedRows(true);
        // Restarts the inner block for each outer record; its position was left at the end by the
        // previous round.
        FScs.GoFirst();
        do {
            seen.emplace_back(outer->RecNo(), inner->RecNo());
            if (FScs.NotDataSetEof()) FScs.GoNext();
        } while (FScs.NotEof());
        // NotDataSetEof, GoNext and NotEof act on the current block, so the outer one must be
        // selected again or the inner scan would be advanced instead.
        FScs.SetCurrentScan(1);
        if (FScs.NotDataSetEof()) FScs.GoNext();
    } while (FScs.NotEof());

    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 2}, {0, 0}, {1, 2}, {1, 0}};
    EXPECT_EQ(seen, expected);
}

// The manage result alone decides NotEof here. GoFirst and GoNext have nothing to move, and an
// empty selection in use does not end the level.
TEST_F(ScansTest, ConditionLevelWithoutDataSetFollowsItsCondition) {
    struct TLevel {
        const char* name;
        int32_t kind;
        bool useSelectedRows;
    };
    const TLevel levels[] = {{"WhileScan", kScan, false},
                             {"If", kIf, false},
                             {"Else", kElse, false},
                             {"WhileScanWithEmptySelection", kScan, true}};
    TZovBookmarkVector empty;
    for (const TLevel& l : levels) {
        SCOPED_TRACE(l.name);
        FScs.EnterScan(0, 1, nullptr, false, false, true, u"", l.kind);
        // Read before ExitScan, because closing the level returns CurrentScanNum to 0. The numbers
        // keep growing across the loop, from 1 to 4.
        const uint16_t n = FScs.CurrentScanNum();
        FScs.ExitScan();
        FScs.SetCurrentScan(n);
        TZovScanInfo* info = FScs.CurrentScanInfo();
        info->SetSelectedRows(&empty);
        info->SetUseSelectedRows(l.useSelectedRows);

        FScs.GoFirst();
        FScs.GoNext();
        FScs.GoNext();
        // A pure condition level has no dataset end.
        EXPECT_TRUE(FScs.NotDataSetEof());
        FManage = true;
        EXPECT_TRUE(FScs.NotEof());
        FManage = false;
        EXPECT_FALSE(FScs.NotEof());
    }
}

// GoFirst does not rewind a scan that has both a condition and a dataset: starting on record 1
// gives 1, 2, 3. NotEof needs the condition to hold and records to remain, so either can end the
// scan.
TEST_F(ScansTest, WhileScanOverDataSetContinuesFromTheCurrentRecord) {
    auto ds = NumberedDataSet(4);
    ds->GotoBookmark(BookmarkOf(*ds, 1));
    FScs.EnterScan(0, 1, ds.get(), false, false, true, u"while(TRUE)", kScan);
    FScs.ExitScan();

    FManage = true;
    EXPECT_EQ(RunScan(FScs, 1, *ds), (std::vector<int32_t>{1, 2, 3}));

    // The condition stops it before the dataset does.
    ds->GotoBookmark(BookmarkOf(*ds, 0));
    FManage = false;
    // The body runs once before the condition is asked, which is why a false condition still
    // yields record 0.
    EXPECT_EQ(RunScan(FScs, 1, *ds), (std::vector<int32_t>{0}));
}

// The manage result is set opposite to the expected answer both times, so only the dataset's
// position can explain NotEof.
TEST_F(ScansTest, NotEofWithoutConditionIgnoresTheManageResult) {
    auto ds = NumberedDataSet(1);
    EnterDataScan(ds.get());
    FScs.SetCurrentScan(1);
    FScs.GoFirst();
    FManage = false;
    EXPECT_TRUE(FScs.NotEof());
    FManage = true;
    FScs.GoNext();
    EXPECT_FALSE(FScs.NotEof());
}

TEST(ScansManageResult, IsFalseUntilASourceIsSet) {
    TZovRTF report;
    TZovScans scs(report);
    EXPECT_FALSE(scs.LastManageResult());
    scs.SetManageResultSource([] { return true; });
    EXPECT_TRUE(scs.LastManageResult());
}

// Levels without a condition always come with a dataset from the compiler; one without
// must not be dereferenced.
TEST_F(ScansTest, LevelWithoutConditionOrDataSetHasNoRecord) {
    EnterDataScan(nullptr);
    FScs.SetCurrentScan(1);
    FScs.GoFirst();
    FScs.GoNext();
    // Unlike a condition level without a dataset, where NotDataSetEof stays true, this one counts
    // as ended from the start.
    EXPECT_FALSE(FScs.NotDataSetEof());
    EXPECT_FALSE(FScs.NotEof());
}

// Each block is closed at once, so depth stays at most 1 and it is the total number of blocks that
// reaches the limit. 65535 is also the largest value of the uint16_t used for block numbers.
TEST_F(ScansTest, BlockNumbersStopAtTheStreamLimit) {
    for (uint32_t i = 0; i < TZovScans::MaxScanCount; ++i) {
        EnterIf(0, 1);
        FScs.ExitScan();
    }
    EXPECT_EQ(FScs.ScCount(), 65535);
    test::ExpectRaises<EIllegalScanUse>([&] { EnterIf(0, 1); },
                                        u"Too many scan and if blocks: at most 65535 are allowed");
    // The refused opening leaves no trace: neither the count nor the level has changed.
    EXPECT_EQ(FScs.ScCount(), 65535);
    EXPECT_EQ(FScs.ScLevel(), 0);
}

} // namespace
} // namespace zov
