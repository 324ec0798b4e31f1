/*
 * Checks the command stream a report saves, as raw bytes and as items read back. An item is a
 * header of three int32 words (id, template position, length of body plus trailer), a body, and a
 * trailer naming the item's own start offset. Texts stay out of the items, which carry their
 * numbers in a string table. A save takes its position from Tpl().Pnt, so tests set Pnt first;
 * reading a header puts that position back into Pnt. Reading goes item by item from
 * SeekToBeginCmStream, or through CmDecodeStream and the list it fills. The last tests use
 * TZovPackedStrings and ClearRowContent without a report.
 */
#include "support/test_report.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zov {
namespace {

using test::TTestReport;

// Little-endian int32 words of a byte string, for layout checks.
std::vector<int32_t> Words(const std::string& bytes, size_t from, size_t count) {
    // The caller must make sure that from + 4 * count does not pass the end of bytes: the indexing
    // below is unchecked. That is why the tests assert the size first where a wrong size is
    // likely.
    std::vector<int32_t> out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // The byte goes through uint8_t because char may be signed: a plain 0xFB would widen
            // to 0xFFFFFFFB and fill the higher bytes with ones.
            v |= uint32_t{static_cast<uint8_t>(bytes[from + 4 * i + k])} << (8 * k);
        }
        // Ids are negative, so the word goes back to signed: the bytes FB FF FF FF give
        // 0xFFFFFFFB, which is -5.
        out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

class CommandStream : public ::testing::Test {
protected:
    void SetUp() override {
        r.CreateCmStream();
        // A known starting position: an item saved before a test moves Pnt carries 1, as the begin
        // item of the first test does.
        r.Tpl().Pnt = 1;
    }
    TTestReport r;
};

TEST_F(CommandStream, ConsecutiveBlocksMergeIntoOneItemEndingAtTheLaterPosition) {
    r.CmSaveBegin();
    r.Tpl().Pnt = 10;
    r.CmSaveBlocItem();
    r.Tpl().Pnt = 25;
    r.CmSaveBlocItem();
    // begin item (16 bytes) then one block item: id -5, fpnt 25, skip 4, trailer 16.
    std::string bytes = r.CmBytes();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(Words(bytes, 0, 4), (std::vector<int32_t>{-9999, 1, 4, 0}));
    EXPECT_EQ(Words(bytes, 16, 4), (std::vector<int32_t>{-5, 25, 4, 16}));
    // While saving, Pos is the offset at which the next item will start, here the end of the
    // stream. While reading, it is the start of the item whose trailer was read last.
    EXPECT_EQ(r.Cm().Pos, 32);
}

TEST_F(CommandStream, ABlockAfterAFieldStartsANewItem) {
    r.Tpl().Pnt = 5;
    r.CmSaveBlocItem();
    TZovRowContent rc;
    r.CmSaveField(0, rc);
    r.Tpl().Pnt = 9;
    r.CmSaveBlocItem();
    std::string bytes = r.CmBytes();
    // Block 16, field 12 + 38 + 4 = 54, block 16. The second block therefore starts at 16 + 54 =
    // 70, which its trailer must name.
    ASSERT_EQ(bytes.size(), 16u + (12 + 38 + 4) + 16u);
    EXPECT_EQ(Words(bytes, 16 + 54, 4), (std::vector<int32_t>{-5, 9, 4, 16 + 54}));
}

TEST_F(CommandStream, FieldRecordHasTheDocumentedLayout) {
    TZovRowContent rc;
    rc.stestf = u"\\\\A:Price\\\\";
    rc.Dalias = u"A";
    rc.Field = u"Price";
    rc.sout = u"\\b";
    rc.fmt = {2, 10, 3};
    rc.ftype = rcsimple;
    rc.NField = 7;
    rc.DefinedType = rcdata;
    rc.Defined = true;
    r.Tpl().Pnt = 40;
    r.CmSaveField(-2, rc);
    std::string b = r.CmBytes();
    ASSERT_EQ(b.size(), 12u + 38u + 4u);
    EXPECT_EQ(Words(b, 0, 3), (std::vector<int32_t>{-2, 40, 42}));
    // The body starts after the 12 header bytes: four text numbers, then the three format words,
    // 28 bytes in all. The type byte at 28 leaves the later words unaligned: NField at 29, the
    // DefinedType byte at 33, and Defined as a whole word at 34, ending at 38.
    EXPECT_EQ(Words(b, 12, 7), (std::vector<int32_t>{0, 1, 2, 3, 2, 10, 3}));
    EXPECT_EQ(static_cast<uint8_t>(b[12 + 28]), rcsimple);
    EXPECT_EQ(Words(b, 12 + 29, 1)[0], 7);
    EXPECT_EQ(static_cast<uint8_t>(b[12 + 33]), rcdata);
    EXPECT_EQ(Words(b, 12 + 34, 1)[0], 1);
    EXPECT_EQ(Words(b, 12 + 38, 1)[0], 0); // trailer: the item's start
    // Texts are numbered in the order the field stores them, stestf, Dalias, Field, sout, so
    // number 1 is the alias.
    EXPECT_EQ(r.CmGetString(1), u"A");
}

TEST_F(CommandStream, RecordSizesOfEveryBodyKind) {
    struct TCase {
        const char* name;
        std::function<void()> save;
        int32_t id;
        int32_t body;
    };
    TZovRowContent rc;
    // Body sizes add up from 4 for a text number, an int or a boolean and 2 for a scan number. An
    // if item is 4 + 4 + 2 + 4 = 14, and an expression is the 38 of a field + 4 + 4 + 2 = 48.
    const TCase cases[] = {
        {"raw", [&] { r.CmSaveRawItem(u"x"); }, -16, 4},
        {"scan", [&] { r.CmSaveScanItem(u"", u"", 1); }, -3, 10},
        {"if", [&] { r.CmSaveIfItem(u"", u"", 1, true); }, -23, 14},
        {"step", [&] { r.CmSaveScanSkipItem(3); }, -22, 2},
        {"expr", [&] { r.CmSaveExprBeginItem(rc, true, false, 2); }, -13, 48},
        {"call", [&] { r.CmSaveExecuteUDFItem(-5, 2, 0, 1, -5); }, -15, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, so that the item starts at offset 0 and the size is that of
        // one item.
        r.CreateCmStream();
        c.save();
        std::string b = r.CmBytes();
        ASSERT_EQ(b.size(), static_cast<size_t>(12 + c.body + 4));
        EXPECT_EQ(Words(b, 0, 1)[0], c.id);
        EXPECT_EQ(Words(b, 8, 1)[0], c.body + 4);
    }
}

TEST_F(CommandStream, ItemsReadBackWhatWasSaved) {
    TZovRowContent rc;
    rc.stestf = u"t";
    rc.Field = u"Total";
    rc.fmt = {9, 4, 0};
    rc.ftype = rcdata;
    r.CmSaveBegin();
    r.Tpl().Pnt = 3;
    r.CmSaveIfItem(u"\\i", u"\\par", 4, true);
    r.CmSaveExprBeginItem(rc, true, true, 6);
    r.CmSaveExecuteUDFItem(-12, 3, 2, 1, -40);
    r.CmSaveScanItem(u"o", u"p", 9);
    r.CmSaveEnd();

    r.SeekToBeginCmStream();
    r.Tpl().Pnt = 1;
    r.CmReadItemInfo();
    // The begin item has no body reader, so its trailer must be read by hand; otherwise the next
    // header would start on it. The typed readers below take the trailer themselves.
    r.CmReadItemPos();
    EXPECT_EQ(r.Cm().LastId, -9999);

    r.CmReadItemInfo();
    EXPECT_EQ(r.Cm().LastId, -23);
    EXPECT_EQ(r.Tpl().Pnt, 3);
    // LastFpnt keeps the position held before this header was read, here the 1 of the begin item.
    EXPECT_EQ(r.Cm().LastFpnt, 1);
    String sout, mpar;
    uint16_t scan = 0;
    bool isElse = false;
    r.CmReadIfItem(sout, mpar, scan, isElse);
    EXPECT_EQ(sout, u"\\i");
    EXPECT_EQ(mpar, u"\\par");
    EXPECT_EQ(scan, 4);
    EXPECT_TRUE(isElse);
    EXPECT_EQ(r.Cm().Pos, 16);

    r.CmReadItemInfo();
    TZovRowContent back;
    bool inDoc = false, manage = false;
    r.CmReadExprBeginItem(back, inDoc, manage, scan);
    EXPECT_EQ(back, rc);
    EXPECT_TRUE(inDoc);
    EXPECT_TRUE(manage);
    EXPECT_EQ(scan, 6);

    r.CmReadItemInfo();
    int32_t a, b, c, d, e;
    r.CmReadExecuteUDFItem(a, b, c, d, e);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d, e}), (std::vector<int32_t>{-12, 3, 2, 1, -40}));

    r.CmReadItemInfo();
    r.CmReadScanItem(sout, mpar, scan);
    EXPECT_EQ(sout + mpar, u"op");
    EXPECT_EQ(scan, 9);

    r.CmReadItemInfo();
    EXPECT_EQ(r.Cm().LastId, -10000);
}

TEST_F(CommandStream, UpdateFieldPatchesTheLookupInPlace) {
    TZovRowContent rc;
    rc.Field = u"Price";
    r.CmSaveField(-2, rc);
    // With an end item behind the field, the position 54 checked below differs from the end of the
    // stream at 70.
    r.CmSaveEnd();
    r.SeekToBeginCmStream();
    r.CmUpdateField(4, rcdata, true);
    EXPECT_EQ(r.Cm().Stream->Position(), 54); // after the item
    EXPECT_EQ(r.Cm().Pos, 0);

    r.SeekToBeginCmStream();
    r.CmReadItemInfo();
    TZovRowContent back;
    r.CmReadField(back);
    EXPECT_EQ(back.NField, 4);
    EXPECT_EQ(back.DefinedType, rcdata);
    EXPECT_TRUE(back.Defined);
    EXPECT_EQ(back.Field, u"Price");
}

TEST_F(CommandStream, DecodeReadsEveryItemWithItsOperandsAndOffset) {
    TZovRowContent field;
    field.Dalias = u"A";
    field.Field = u"Price";
    field.sout = u"}";
    field.fmt = {9, 4, 0};
    r.CmSaveBegin();
    r.Tpl().Pnt = 3;
    r.CmSaveIfItem(u"\\i", u"\\par", 4, true);
    r.CmSaveExprBeginItem(field, true, false, 6);
    r.CmSaveExecuteUDFItem(-12, 3, 2, 1, -40);
    r.CmSaveExprEndItem();
    r.Tpl().Pnt = 7;
    r.CmSaveField(cmiDataFieldColon, field);
    r.CmSaveRawItem(u"{\\b ");
    // An item kind the execution pass does not know: its size in the header still leads
    // to the next item.
    r.CmSaveItemInfo(-99, 8, r.Tpl().Pnt);
    // Two ints make up the 8 bytes announced in the header. CmSaveItemPos must follow to write the
    // trailer, or the step item would not start where the header leads.
    r.CmWriteInt(1);
    r.CmWriteInt(2);
    r.CmSaveItemPos();
    r.CmSaveScanSkipItem(9);
    r.Tpl().Pnt = 12;
    r.CmSaveBlocItem();
    r.CmSaveScanItem(u"o", u"p", 9);
    r.CmSaveEnd();

    r.CmDecodeStream();
    const std::vector<TZovCmItem>& items = r.Cm().Items;
    std::vector<int32_t> ids, offsets;
    for (const TZovCmItem& item : items) {
        ids.push_back(item.id);
        offsets.push_back(item.cmPos);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{cmiBegin, cmiIf, cmiExprBegin, cmiExecuteUDF, cmiExprEnd,
                                         cmiDataFieldColon, cmiRaw, -99, cmiScanStep, cmiBlock,
                                         cmiScan, cmiEnd}));
    // Each offset is where the item's header starts: the trailer of the next one names it.
    std::string bytes = r.CmBytes();
    for (size_t i = 1; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Words(bytes, static_cast<size_t>(items[i].cmPos) - 4, 1)[0], items[i - 1].cmPos);
    }
    EXPECT_EQ(items[1].sout + u"|" + items[1].mpar, u"\\i|\\par");
    EXPECT_EQ(items[1].scannum, 4);
    EXPECT_TRUE(items[1].iselse);
    EXPECT_EQ(items[2].rc, field);
    EXPECT_TRUE(items[2].InDocument);
    EXPECT_FALSE(items[2].IsManage);
    EXPECT_EQ(items[2].scannum, 6);
    EXPECT_EQ((std::vector<int32_t>{items[3].udfnumber, items[3].parcount, items[3].iifnumber,
                                    items[3].argnumber, items[3].mainudfnumber}),
              (std::vector<int32_t>{-12, 3, 2, 1, -40}));
    EXPECT_EQ(items[5].rc, field);
    EXPECT_EQ(items[5].fpnt, 7);
    EXPECT_EQ(items[6].sout, u"{\\b ");
    EXPECT_EQ(items[8].scannum, 9);
    EXPECT_EQ(items[9].fpnt, 12);
    EXPECT_EQ(items[10].sout + items[10].mpar, u"op");
    EXPECT_EQ(items[10].scannum, 9);
}

TEST_F(CommandStream, SeekingAnItemByOffsetTakesItAsTheStreamWould) {
    r.CmSaveBegin();
    r.Tpl().Pnt = 5;
    r.CmSaveBlocItem();
    // Taken before the save, this is the scan item's start: 16 for the begin item + 16 for the
    // block = 32.
    int32_t scanPos = r.Cm().Pos;
    r.Tpl().Pnt = 8;
    r.CmSaveScanItem(u"o", u"p", 1);
    r.Tpl().Pnt = 20;
    r.CmSaveBlocItem();
    r.CmSaveEnd();
    r.CmDecodeStream();

    r.Tpl().Pnt = 30;
    r.CmSeekItem(scanPos);
    const TZovCmItem& scan = r.CmNextItem();
    EXPECT_EQ(scan.id, cmiScan);
    EXPECT_EQ(r.Cm().LastId, cmiScan);
    // The seek leaves Pnt alone, so the 30 set before it becomes LastFpnt once the item is taken,
    // as in a sequential read.
    EXPECT_EQ(r.Cm().LastFpnt, 30);
    EXPECT_EQ(r.Tpl().Pnt, 8);
    const TZovCmItem& block = r.CmNextItem();
    EXPECT_EQ(block.id, cmiBlock);
    EXPECT_EQ(r.Cm().LastFpnt, 8);
    EXPECT_EQ(r.Tpl().Pnt, 20);
    r.CmBackItem();
    // Comparing addresses shows that the step back leads to the same decoded element, not to an
    // equal copy.
    EXPECT_EQ(&r.CmNextItem(), &block);
}

TEST_F(CommandStream, BooleansAreTrueOnlyWhenExactlyOne) {
    r.CmSaveIfItem(u"", u"", 1, true);
    std::string b = r.CmBytes();
    // The flag follows two text numbers and the scan number, 4 + 4 + 2 = 10 bytes into the body;
    // its low byte changes the word from 1 to 2.
    b[12 + 10] = 2; // else flag = 2
    r.Cm().Stream = std::make_unique<MemoryStream>(b);
    r.CmReadItemInfo();
    String s, m;
    uint16_t n;
    // Starts as true, so a reader that left the flag untouched would fail the check.
    bool isElse = true;
    r.CmReadIfItem(s, m, n, isElse);
    EXPECT_FALSE(isElse);
}

TEST_F(CommandStream, StringTableStoresEveryTextAndAnswersEmptyOutOfRange) {
    EXPECT_EQ(r.CmStoreString(u"a"), 0);
    EXPECT_EQ(r.CmStoreString(u"a"), 1); // nothing is shared
    EXPECT_EQ(r.CmGetString(1), u"a");
    EXPECT_EQ(r.CmGetString(-1), u"");
    EXPECT_EQ(r.CmGetString(2), u"");
    // An empty text takes no number and no room, and reads back empty.
    EXPECT_EQ(r.CmStoreString(u""), -1);
    EXPECT_EQ(r.CmStoreString(u"bc"), 2);
    EXPECT_EQ(r.CmGetString(2), u"bc");
    EXPECT_EQ(r.CmGetString(0), u"a");
}

TEST(PackedStrings, SharedTextsKeepTheirNumbersAsTheTableGrows) {
    // Enough texts to grow the table several times; every one is found again by its text.
    TZovPackedStrings strings(true);
    // The number in each text makes all 3000 differ, and every third one ends in a blank, which
    // must count as part of the text.
    std::vector<String> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(u"A:" + IntToStr(i) + (i % 3 == 0 ? u" " : u""));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(strings.Add(texts[i]), static_cast<int32_t>(i));
    // The test runs before the decrement, so the body sees 2999 down to 0 and the unsigned index
    // never wraps inside it.
    for (size_t i = texts.size(); i-- > 0;) {
        ASSERT_EQ(strings.Add(texts[i]), static_cast<int32_t>(i));
        ASSERT_EQ(strings.View(static_cast<int32_t>(i)), texts[i]);
    }
    // A kept copy answers as the original does and grows on its own.
    TZovPackedStrings copy = strings;
    // 17 is not a multiple of 3, so this text was stored without a blank and is found under its
    // own number.
    EXPECT_EQ(copy.Add(u"A:17"), 17);
    EXPECT_EQ(copy.Add(u"new"), 3000);
    // Also 3000: the text added to the copy took no number here.
    EXPECT_EQ(strings.Add(u"other"), 3000);
    strings.Clear();
    // Clearing must empty the lookup as well as the texts; a stale entry would still answer 17.
    EXPECT_EQ(strings.Add(u"A:17"), 0);
}

TEST(PackedStrings, UnsharedTextsEachTakeANumberAcrossGrowth) {
    // Texts that repeat, as a template's field texts do: each store is a number of its own,
    // and every number reads back its text after the table has grown.
    TZovPackedStrings strings;
    std::vector<String> texts;
    for (int i = 0; i < 3000; ++i) {
        // Only seven different texts occur, so from i = 7 on each store repeats one and must still
        // get a new number.
        texts.push_back(u"A:" + IntToStr(i % 7));
        ASSERT_EQ(strings.Add(texts.back()), i);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(strings.View(static_cast<int32_t>(i)), texts[i]);
    // One past the last number, 2999.
    EXPECT_EQ(strings.View(3000), u"");
    strings.Clear();
    EXPECT_EQ(strings.View(0), u"");
    EXPECT_EQ(strings.Add(u"A:3"), 0);
}

// The compile reuses one row content for every field: emptied, it must be a new one.
TEST(RowContent, ClearedIsANewRowContent) {
    // Every member away from its default.
    TZovRowContent rc{u"\\\\A:Price\\\\", u"A",   u"Price",  u"\\b ", 3, 0,
                      {2, 4, 1},          rcdata, rcnottext, true};
    ClearRowContent(rc);
    EXPECT_EQ(rc, TZovRowContent());
}

} // namespace
} // namespace zov
