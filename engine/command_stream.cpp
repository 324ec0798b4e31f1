// The command stream: fixed-size item records written by the compilation pass and read,
// re-read and patched by the execution pass. Texts live in the string table so that every
// record has a fixed size.
#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "rtf/template_cursor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <functional>
#include <utility>

namespace zov {

namespace {

// Integers are little-endian whatever the host. The width is fixed at each use; on a
// little-endian host the bytes are the integer's own, and one copy of them becomes a single
// store or load (the byte loop stayed a loop).
template <int Width> void PutLE(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, Width);
    } else {
        for (int i = 0; i < Width; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

template <int Width> uint32_t GetLE(const uint8_t* p) {
    uint32_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, Width);
    } else {
        for (int i = 0; i < Width; ++i)
            v |= uint32_t{p[i]} << (8 * i);
    }
    return v;
}

// An item: a 12-byte header (id, fpnt, skip), its body, and a 4-byte trailer.
constexpr size_t kItemHeaderSize = 12;
constexpr size_t kItemFpntOffset = 4;
constexpr size_t kItemSkipOffset = 8;
constexpr size_t kItemTrailerSize = 4;

int32_t ItemIdAt(const uint8_t* bytes, size_t p) {
    return static_cast<int32_t>(GetLE<4>(bytes + p));
}

// An item's header: its id, the template position and the byte count after the header (the
// body and the trailer).
void PutItemHeader(uint8_t* p, int32_t id, int32_t fpnt, int32_t bodySize) {
    PutLE<4>(p, static_cast<uint32_t>(id));
    PutLE<4>(p + kItemFpntOffset, static_cast<uint32_t>(fpnt));
    PutLE<4>(p + kItemSkipOffset, static_cast<uint32_t>(bodySize + kItemTrailerSize));
}

// One item, header to trailer, built in place: the compile pass writes several items a field,
// and the stream takes each with one append instead of one write per number.
class TItemRecord {
public:
    TItemRecord(int32_t id, int32_t fpnt, int32_t bodySize)
        : FSize(kItemHeaderSize), FId(id), FBodySize(bodySize) {
        PutItemHeader(FBytes.data(), id, fpnt, bodySize);
    }
    void Int(int32_t v) { Put<4>(static_cast<uint32_t>(v)); }
    void Word(uint16_t v) { Put<2>(v); }
    void Byte(uint8_t v) { Put<1>(v); }
    void Bool(bool v) { Int(v ? 1 : 0); }
    // Ends the record with its trailer, the previous item's end, and appends it; cmPos becomes
    // this item's end.
    void AppendTo(MemoryStream& stream, int32_t& cmPos, int32_t& lastId) {
        assert(FSize == kItemHeaderSize + static_cast<size_t>(FBodySize) &&
               "the body is as long as its header says");
        Int(cmPos);
        stream.WriteBuffer(FBytes.data(), FSize);
        cmPos = static_cast<int32_t>(stream.Position());
        lastId = FId;
    }

private:
    template <int Width> void Put(uint32_t v) {
        PutLE<Width>(FBytes.data() + FSize, v);
        FSize += Width;
    }
    std::array<uint8_t, kItemHeaderSize + cmExprRecordSize + kItemTrailerSize> FBytes;
    size_t FSize;
    int32_t FId;
    [[maybe_unused]] int32_t FBodySize; // read only by the check of a debug build
};

// The record of a field, the first part of an expression beginning; store gives a text's
// number in the string table.
template <class TStore>
void PutRowContent(TItemRecord& rec, const TZovRowContent& rc, TStore store) {
    rec.Int(store(rc.stestf));
    rec.Int(store(rc.Dalias));
    rec.Int(store(rc.Field));
    rec.Int(store(rc.sout));
    rec.Int(rc.fmt.fmtnumber);
    rec.Int(rc.fmt.precision);
    rec.Int(rc.fmt.decimals);
    rec.Byte(rc.ftype);
    rec.Int(rc.NField);
    rec.Byte(rc.DefinedType);
    rec.Bool(rc.Defined);
}

} // namespace

void TZovBaseReport::CreateCmStream() {
    FCm->Stream = std::make_unique<MemoryStream>();
    FCm->Stream->Reserve(1000);
    FCm->Strings.Clear();
    FCm->Pos = 0;
    FCm->LastId = -9999;
}

void TZovBaseReport::FreeCmStream() {
    FCm->Stream.reset();
    FCm->Strings.Clear();
    FCm->Pos = 0;
    FCm->LastId = -9999;
}

void TZovBaseReport::SeekToBeginCmStream() {
    FCm->Stream->SetPosition(0);
    FCm->LastId = -9999;
    FCm->LastFpnt = 0;
    FCm->Pos = 0;
}

int32_t TZovBaseReport::CmStreamPosition() const {
    return static_cast<int32_t>(FCm->Stream->Position());
}

int32_t TZovPackedStrings::Add(std::u16string_view s) {
    const int32_t kept = Keep(s);
    if (FShareEqual) return kept;
    FNumbers.push_back(kept);
    return static_cast<int32_t>(FNumbers.size()) - 1;
}

int32_t TZovPackedStrings::Keep(std::u16string_view s) {
    // Half the slots at most are taken, so that a probe ends soon at a free one.
    if (FSlots.size() < 2 * (FEnds.size() + 1)) Grow();
    const size_t mask = FSlots.size() - 1;
    for (size_t i = std::hash<std::u16string_view>{}(s)&mask;; i = (i + 1) & mask) {
        const int32_t k = FSlots[i];
        if (k < 0) {
            FText.append(s);
            FEnds.push_back(FText.size());
            FSlots[i] = static_cast<int32_t>(FEnds.size()) - 1;
            return FSlots[i];
        }
        // memcmp: the character-wise compare of u16string_view is a loop.
        const std::u16string_view kept = Kept(static_cast<size_t>(k));
        if (kept.size() == s.size() &&
            (s.empty() || std::memcmp(kept.data(), s.data(), s.size() * sizeof(char16_t)) == 0))
            return k;
    }
}

void TZovPackedStrings::Grow() {
    size_t size = 16;
    while (size < 4 * (FEnds.size() + 1))
        size *= 2;
    std::vector<int32_t> slots(size, -1);
    const size_t mask = slots.size() - 1;
    for (size_t k = 0; k < FEnds.size(); ++k) {
        size_t i = std::hash<std::u16string_view>{}(Kept(k)) & mask;
        while (slots[i] >= 0)
            i = (i + 1) & mask;
        slots[i] = static_cast<int32_t>(k);
    }
    FSlots = std::move(slots);
}

std::u16string_view TZovPackedStrings::Kept(size_t k) const {
    const size_t start = k == 0 ? 0 : FEnds[k - 1];
    return std::u16string_view(FText).substr(start, FEnds[k] - start);
}

String TZovPackedStrings::Get(int32_t n) const {
    return String(View(n));
}

std::u16string_view TZovPackedStrings::View(int32_t n) const {
    if (n < 0) return {};
    auto k = static_cast<size_t>(n);
    if (!FShareEqual) {
        if (k >= FNumbers.size()) return {};
        k = static_cast<size_t>(FNumbers[k]);
    }
    return k < FEnds.size() ? Kept(k) : std::u16string_view();
}

void TZovPackedStrings::Clear() {
    String().swap(FText);
    std::vector<size_t>().swap(FEnds);
    std::vector<int32_t>().swap(FSlots);
    std::vector<int32_t>().swap(FNumbers);
}

int32_t TZovBaseReport::CmStoreString(std::u16string_view s) {
    // Most texts of a field are empty; they take no room, as a number without a text reads
    // back empty.
    if (s.empty()) return -1;
    return FCm->Strings.Add(s);
}

String TZovBaseReport::CmGetString(int32_t n) const {
    return FCm->Strings.Get(n);
}

void TZovBaseReport::CmWriteInt(int32_t v) {
    uint8_t b[4];
    PutLE<4>(b, static_cast<uint32_t>(v));
    FCm->Stream->WriteBuffer(b, 4);
}

int32_t TZovBaseReport::CmReadInt() {
    uint8_t b[4];
    FCm->Stream->ReadBuffer(b, 4);
    return static_cast<int32_t>(GetLE<4>(b));
}

uint16_t TZovBaseReport::CmReadWord() {
    uint8_t b[2];
    FCm->Stream->ReadBuffer(b, 2);
    return static_cast<uint16_t>(GetLE<2>(b));
}

void TZovBaseReport::CmSaveItemInfo(int32_t id, int32_t skipbytes, int32_t cmfpnt) {
    uint8_t header[kItemHeaderSize];
    PutItemHeader(header, id, cmfpnt, skipbytes);
    FCm->Stream->WriteBuffer(header, kItemHeaderSize);
    FCm->LastId = id;
}

void TZovBaseReport::CmSaveItemPos() {
    CmWriteInt(FCm->Pos);
    FCm->Pos = CmStreamPosition();
}

void TZovBaseReport::CmReadItemInfo() {
    FCm->LastId = CmReadInt();
    int32_t fpnt = CmReadInt();
    FCm->Skip = CmReadInt();
    FCm->LastFpnt = FTpl->Pnt;
    FTpl->Pnt = fpnt;
}

void TZovBaseReport::CmReadItemPos() {
    FCm->Pos = CmReadInt();
}

void TZovBaseReport::CmSaveNoBody(int32_t id) {
    TItemRecord(id, FTpl->Pnt, 0).AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmSaveBegin() {
    CmSaveNoBody(cmiBegin);
}
void TZovBaseReport::CmSaveEnd() {
    CmSaveNoBody(cmiEnd);
}

void TZovBaseReport::CmSaveBlocItem() {
    if (FCm->LastId == cmiBlock) {
        // Consecutive blocks merge: move the previous block's end up to here. A block has no
        // body, so its fpnt lies this far before the end of the stream.
        constexpr auto back =
            static_cast<int64_t>(kItemHeaderSize + kItemTrailerSize - kItemFpntOffset);
        FCm->Stream->Seek(-back, TSeekOrigin::soCurrent);
        CmWriteInt(FTpl->Pnt);
        FCm->Stream->Seek(back - 4, TSeekOrigin::soCurrent);
        return;
    }
    CmSaveNoBody(cmiBlock);
}

void TZovBaseReport::CmReadBlocItem() {
    CmReadItemPos();
}
void TZovBaseReport::CmSaveBalancedBlocItem() {
    CmSaveNoBody(cmiBalancedBlock);
}
void TZovBaseReport::CmReadBalancedBlocItem() {
    CmReadItemPos();
}
void TZovBaseReport::CmSaveTableBegin() {
    CmSaveNoBody(cmiTableBegin);
}
void TZovBaseReport::CmReadTableBegin() {
    CmReadItemPos();
}
void TZovBaseReport::CmSaveTableEnd() {
    CmSaveNoBody(cmiTableEnd);
}
void TZovBaseReport::CmReadTableEnd() {
    CmReadItemPos();
}
void TZovBaseReport::CmSaveExprEndItem() {
    CmSaveNoBody(cmiExprEnd);
}
void TZovBaseReport::CmReadExprEndItem() {
    CmReadItemPos();
}

void TZovBaseReport::CmSaveRawItem(const String& s) {
    TItemRecord rec(cmiRaw, FTpl->Pnt, 4);
    rec.Int(CmStoreString(s));
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadRawItem(String& s) {
    s = CmReadString();
    CmReadItemPos();
}

void TZovBaseReport::CmSaveCommand(int32_t id, const String& sout, const String& mpar,
                                   uint16_t scannum) {
    TItemRecord rec(id, FTpl->Pnt, cmCommandRecordSize);
    rec.Int(CmStoreString(sout));
    rec.Int(CmStoreString(mpar));
    rec.Word(scannum);
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadCommand(String& sout, String& mpar, uint16_t& scannum) {
    sout = CmReadString();
    mpar = CmReadString();
    scannum = CmReadWord();
    CmReadItemPos();
}

void TZovBaseReport::CmSaveScanItem(const String& sout, const String& mpar, uint16_t scannum) {
    CmSaveCommand(cmiScan, sout, mpar, scannum);
}
void TZovBaseReport::CmReadScanItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}
void TZovBaseReport::CmSaveScanWhileItem(const String& sout, const String& mpar, uint16_t scannum) {
    CmSaveCommand(cmiScanWhile, sout, mpar, scannum);
}
void TZovBaseReport::CmReadScanWhileItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}
void TZovBaseReport::CmSaveScanEntryItem(const String& sout, const String& mpar, uint16_t scannum) {
    CmSaveCommand(cmiScanEntry, sout, mpar, scannum);
}
void TZovBaseReport::CmReadScanEntryItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}
void TZovBaseReport::CmSaveScanFooterItem(const String& sout, const String& mpar,
                                          uint16_t scannum) {
    CmSaveCommand(cmiScanFooter, sout, mpar, scannum);
}
void TZovBaseReport::CmReadScanFooterItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}
void TZovBaseReport::CmSaveEndScanItem(const String& sout, const String& mpar, uint16_t scannum) {
    CmSaveCommand(cmiEndScan, sout, mpar, scannum);
}
void TZovBaseReport::CmReadEndScanItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}
void TZovBaseReport::CmSaveEndIfItem(const String& sout, const String& mpar, uint16_t scannum) {
    CmSaveCommand(cmiEndIf, sout, mpar, scannum);
}
void TZovBaseReport::CmReadEndIfItem(String& sout, String& mpar, uint16_t& scannum) {
    CmReadCommand(sout, mpar, scannum);
}

void TZovBaseReport::CmSaveIfItem(const String& sout, const String& mpar, uint16_t scannum,
                                  bool iselse) {
    TItemRecord rec(cmiIf, FTpl->Pnt, cmIfRecordSize);
    rec.Int(CmStoreString(sout));
    rec.Int(CmStoreString(mpar));
    rec.Word(scannum);
    rec.Bool(iselse);
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadIfItem(String& sout, String& mpar, uint16_t& scannum, bool& iselse) {
    sout = CmReadString();
    mpar = CmReadString();
    scannum = CmReadWord();
    iselse = CmReadBool();
    CmReadItemPos();
}

void TZovBaseReport::CmSaveWordItem(int32_t id, uint16_t scannum) {
    TItemRecord rec(id, FTpl->Pnt, 2);
    rec.Word(scannum);
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmSaveScanSkipItem(uint16_t scannum) {
    CmSaveWordItem(cmiScanStep, scannum);
}
void TZovBaseReport::CmReadScanSkipItem(uint16_t& scannum) {
    scannum = CmReadWord();
    CmReadItemPos();
}
void TZovBaseReport::CmSaveScanFirstItem(uint16_t scannum) {
    CmSaveWordItem(cmiScanFirst, scannum);
}
void TZovBaseReport::CmReadScanFirstItem(uint16_t& scannum) {
    scannum = CmReadWord();
    CmReadItemPos();
}

void TZovBaseReport::CmReadRowContent(TZovRowContent& rc) {
    rc.stestf = CmReadString();
    rc.Dalias = CmReadString();
    rc.Field = CmReadString();
    rc.sout = CmReadString();
    rc.fmt.fmtnumber = CmReadInt();
    rc.fmt.precision = CmReadInt();
    rc.fmt.decimals = CmReadInt();
    uint8_t t = 0;
    FCm->Stream->ReadBuffer(&t, 1);
    rc.ftype = static_cast<TZovRcTypes>(t);
    rc.NField = CmReadInt();
    FCm->Stream->ReadBuffer(&t, 1);
    rc.DefinedType = static_cast<TZovRcTypes>(t);
    rc.Defined = CmReadBool();
}

void TZovBaseReport::CmSaveField(int32_t id, const TZovRowContent& rc) {
    TItemRecord rec(id, FTpl->Pnt, cmFieldRecordSize);
    PutRowContent(rec, rc, [this](const String& s) { return CmStoreString(s); });
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadField(TZovRowContent& rc) {
    CmReadRowContent(rc);
    CmReadItemPos();
}

void TZovBaseReport::CmUpdateField(int32_t n, uint8_t tp, bool defined) {
    CmReadItemInfo();
    FCm->Stream->Seek(cmNFieldOffset, TSeekOrigin::soCurrent);
    CmWriteInt(n);
    FCm->Stream->WriteBuffer(&tp, 1);
    CmWriteBool(defined);
    CmReadItemPos();
}

void TZovBaseReport::CmSaveExprBeginItem(const TZovRowContent& rc, bool InDocument, bool IsManage,
                                         uint16_t ScanNum) {
    TItemRecord rec(cmiExprBegin, FTpl->Pnt, cmExprRecordSize);
    PutRowContent(rec, rc, [this](const String& s) { return CmStoreString(s); });
    rec.Bool(InDocument);
    rec.Bool(IsManage);
    rec.Word(ScanNum);
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadExprBeginItem(TZovRowContent& rc, bool& InDocument, bool& IsManage,
                                         uint16_t& ScanNum) {
    CmReadRowContent(rc);
    InDocument = CmReadBool();
    IsManage = CmReadBool();
    ScanNum = CmReadWord();
    CmReadItemPos();
}

void TZovBaseReport::CmSaveExecuteUDFItem(int32_t udfnumber, int32_t parcount, int32_t iifnumber,
                                          int32_t argnumber, int32_t mainudfnumber) {
    TItemRecord rec(cmiExecuteUDF, FTpl->Pnt, cmCallRecordSize);
    rec.Int(udfnumber);
    rec.Int(parcount);
    rec.Int(iifnumber);
    rec.Int(argnumber);
    rec.Int(mainudfnumber);
    rec.AppendTo(*FCm->Stream, FCm->Pos, FCm->LastId);
}

void TZovBaseReport::CmReadExecuteUDFItem(int32_t& udfnumber, int32_t& parcount, int32_t& iifnumber,
                                          int32_t& argnumber, int32_t& mainudfnumber) {
    udfnumber = CmReadInt();
    parcount = CmReadInt();
    iifnumber = CmReadInt();
    argnumber = CmReadInt();
    mainudfnumber = CmReadInt();
    CmReadItemPos();
}

namespace {

// The size of the item that starts at byte p: header, body and trailer.
size_t ItemSizeAt(const uint8_t* bytes, size_t p) {
    return kItemHeaderSize + GetLE<4>(bytes + p + kItemSkipOffset);
}

// The number of items of a stream of size bytes, its end item included.
size_t CountItems(const uint8_t* bytes, size_t size) {
    size_t count = 0;
    for (size_t p = 0; p + kItemHeaderSize <= size; p += ItemSizeAt(bytes, p)) {
        ++count;
        if (ItemIdAt(bytes, p) == cmiEnd) break;
    }
    return count;
}

} // namespace

// Items are moved only while the compile pass writes the stream: the trailers are written
// again from the first moved item on, and the stream stays positioned at its end. The bytes
// move in place, so that a move in a table row costs the row, not the whole stream.
ByteString TZovBaseReport::CmTakeItems(int32_t from, int32_t to) {
    MemoryStream& stream = *FCm->Stream;
    uint8_t* bytes = stream.Memory();
    const auto size = static_cast<size_t>(stream.Size());
    const auto first = static_cast<size_t>(from);
    const auto last = static_cast<size_t>(to);
    ByteString taken(reinterpret_cast<const char*>(bytes + first), last - first);
    std::memmove(bytes + first, bytes + last, size - last);
    stream.SetSize(static_cast<int64_t>(size - (last - first)));
    CmRewrite(from);
    return taken;
}

void TZovBaseReport::CmPutItems(int32_t at, const ByteString& items) {
    MemoryStream& stream = *FCm->Stream;
    const auto size = static_cast<size_t>(stream.Size());
    const auto first = static_cast<size_t>(at);
    stream.SetSize(static_cast<int64_t>(size + items.size()));
    uint8_t* bytes = stream.Memory();
    std::memmove(bytes + first + items.size(), bytes + first, size - first);
    std::memcpy(bytes + first, items.data(), items.size());
    CmRewrite(at);
}

void TZovBaseReport::CmRewrite(int32_t from) {
    MemoryStream& stream = *FCm->Stream;
    uint8_t* bytes = stream.Memory();
    const auto size = static_cast<size_t>(stream.Size());
    int32_t lastId = FCm->LastId;
    for (size_t p = static_cast<size_t>(from); p < size;) {
        const size_t itemSize = ItemSizeAt(bytes, p);
        PutLE<4>(bytes + p + itemSize - kItemTrailerSize, static_cast<uint32_t>(p));
        lastId = ItemIdAt(bytes, p);
        p += itemSize;
    }
    stream.SetPosition(static_cast<int64_t>(size));
    FCm->Pos = static_cast<int32_t>(size);
    FCm->LastId = lastId;
}

void TZovBaseReport::CmSetItemsFpnt(ByteString& items, int32_t fpnt) {
    auto* bytes = reinterpret_cast<uint8_t*>(items.data());
    for (size_t p = 0; p < items.size(); p += ItemSizeAt(bytes, p))
        PutLE<4>(bytes + p + kItemFpntOffset, static_cast<uint32_t>(fpnt));
}

void TZovBaseReport::CmClearCommandTexts(int32_t from, int32_t to) {
    MemoryStream& stream = *FCm->Stream;
    uint8_t* bytes = stream.Memory();
    for (size_t p = static_cast<size_t>(from); p < static_cast<size_t>(to);
         p += ItemSizeAt(bytes, p)) {
        const int32_t id = ItemIdAt(bytes, p);
        if (id != cmiScan && id != cmiScanWhile && id != cmiIf) continue;
        // The out-text and the paragraph text are the body's first two string numbers; -1
        // reads back empty.
        PutLE<4>(bytes + p + kItemHeaderSize, static_cast<uint32_t>(-1));
        PutLE<4>(bytes + p + kItemHeaderSize + 4, static_cast<uint32_t>(-1));
    }
    stream.SetPosition(stream.Size());
}

void TZovBaseReport::CmDecodeStream() {
    FCm->Items.clear();
    FCm->Next = 0;
    // The items are counted first: a decoded item is many times the size of its bytes, and a
    // list grown by doubling would hold it twice for a moment.
    FCm->Items.reserve(CountItems(FCm->Stream->Memory(), static_cast<size_t>(FCm->Stream->Size())));
    FCm->Stream->SetPosition(0);
    for (;;) {
        TZovCmItem& item = FCm->Items.emplace_back();
        item.cmPos = CmStreamPosition();
        item.id = CmReadInt();
        item.fpnt = CmReadInt();
        int32_t skip = CmReadInt();
        switch (item.id) {
        case cmiVariable:
        case cmiNumber:
        case cmiString:
        case cmiBoolean:
        case cmiDate:
        case cmiDataFieldDot:
        case cmiDataFieldColon:
            CmReadField(item.rc);
            break;
        case cmiExprBegin:
            CmReadExprBeginItem(item.rc, item.InDocument, item.IsManage, item.scannum);
            break;
        case cmiExecuteUDF:
            CmReadExecuteUDFItem(item.udfnumber, item.parcount, item.iifnumber, item.argnumber,
                                 item.mainudfnumber);
            break;
        case cmiRaw:
            CmReadRawItem(item.sout);
            break;
        case cmiIf:
            CmReadIfItem(item.sout, item.mpar, item.scannum, item.iselse);
            break;
        case cmiScan:
        case cmiScanWhile:
        case cmiScanEntry:
        case cmiScanFooter:
        case cmiEndScan:
        case cmiEndIf:
            CmReadCommand(item.sout, item.mpar, item.scannum);
            break;
        case cmiScanStep:
            CmReadScanSkipItem(item.scannum);
            break;
        case cmiScanFirst:
            CmReadScanFirstItem(item.scannum);
            break;
        default:
            break;
        }
        // The header's size decides where the next item starts, whatever the body held.
        FCm->Stream->SetPosition(item.cmPos + static_cast<int32_t>(kItemHeaderSize) + skip);
        if (item.id == cmiEnd) break;
    }
    FCm->Stream->SetPosition(0);
    FCm->Pos = 0;
}

void TZovBaseReport::CmSeekItem(int32_t cmPos) {
    // No two items start at one offset: the item found last is known by its own.
    TZovCommandStream& cm = *FCm;
    if (cm.Sought < cm.Items.size() && cm.Items[cm.Sought].cmPos == cmPos) {
        cm.Next = cm.Sought;
        return;
    }
    auto it = std::ranges::lower_bound(cm.Items, cmPos, {}, &TZovCmItem::cmPos);
    assert(it != cm.Items.end() && it->cmPos == cmPos && "block positions name item starts");
    cm.Next = cm.Sought = static_cast<size_t>(it - cm.Items.begin());
}

void TZovBaseReport::CmBackItem() {
    assert(FCm->Next > 0 && "an item was taken");
    --FCm->Next;
}

} // namespace zov
