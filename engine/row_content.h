// The command stream's items: the parsed description of one field, as the stream carries it,
// the decoded items, the stream itself with its texts, and the fields its items came from.
#pragma once

#include "language/field_format.h"
#include "rtf/template_cursor.h"

#include <zovrtf/string.h>
#include <zovrtf/zovrtf.h>

#include <cassert>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zov {

/// Value kind of a field: data, simple, not text.
enum TZovRcTypes : uint8_t { rcdata = 0, rcsimple = 1, rcnottext = 2 };

/// One field of the template.
struct TZovRowContent {
    String stestf; ///< written back when the field cannot be resolved
    String Dalias; ///< dataset alias, else empty
    String Field;  ///< variable name, constant text or dataset field name
    String sout;   ///< RTF inside the markers that is not field text
    int32_t NField = -1;
    int32_t NDataSet = -1; ///< the dataset Dalias names, once the run has looked it up
    TZovFieldFormat fmt;
    TZovRcTypes ftype = rcsimple;
    TZovRcTypes DefinedType = rcsimple;
    bool Defined = false;
    bool operator==(const TZovRowContent&) const = default;
};

/// Empties rc as a new one is, keeping the room of its texts: the compile reuses one for
/// every field. (Moving the texts into a new one costs about 6% of a dense compile.)
inline void ClearRowContent(TZovRowContent& rc) {
    rc.stestf.clear();
    rc.Dalias.clear();
    rc.Field.clear();
    rc.sout.clear();
    rc.NField = -1;
    rc.NDataSet = -1;
    rc.fmt = TZovFieldFormat();
    rc.ftype = rcsimple;
    rc.DefinedType = rcsimple;
    rc.Defined = false;
}

/// Item ids of the command stream.
enum TZovCmItemId : int32_t {
    cmiBegin = -9999,
    cmiEnd = -10000,
    cmiBlock = -5,
    cmiBalancedBlock = -10,
    cmiTableBegin = -6,
    cmiTableEnd = -7,
    cmiRaw = -16,
    cmiVariable = 0,
    cmiNumber = 2,
    cmiString = 3,
    cmiBoolean = 4,
    cmiDate = 5,
    cmiDataFieldDot = -1,
    cmiDataFieldColon = -2,
    cmiScan = -3,
    cmiScanWhile = -21,
    cmiScanEntry = -11,
    cmiScanFooter = -12,
    cmiEndScan = -4,
    cmiEndIf = -24,
    cmiIf = -23,
    cmiScanStep = -22,
    cmiExprBegin = -13,
    cmiExprEnd = -14,
    cmiExecuteUDF = -15,
    cmiFontTable = -17,
    cmiColorTable = -18,
    cmiStyleSheet = -19,
    cmiDocInfo = -20,
    cmiScanFirst = -26,
    // Kinds of the field classifier that never become items.
    cmiElse = -25,
    cmiElsIf = -27,
};

/// One item of the command stream with its operands already read: the execution pass runs
/// these by index instead of reading the bytes again on every repetition.
struct TZovCmItem {
    int32_t id = cmiEnd;
    int32_t fpnt = 0;  ///< template position written with the item
    int32_t cmPos = 0; ///< byte offset of the item in the command stream
    TZovRowContent rc; ///< fields and expression beginnings; a field's lookup is kept here
    String sout;       ///< block commands; the text of a raw item
    String mpar;       ///< block commands
    uint16_t scannum = 0;
    bool iselse = false;
    bool InDocument = false;
    bool IsManage = false;
    int32_t udfnumber = 0;
    int32_t parcount = 0;
    int32_t iifnumber = 0;
    int32_t argnumber = 0;
    int32_t mainudfnumber = 0;
    /// Expression beginnings: 1 when the number evaluator takes the expression, -1 when it
    /// does not, 0 before the first evaluation.
    int8_t NumberExpr = 0;
    /// A number constant as the number evaluator read it, and the decimal separator it was
    /// read with.
    bool ConstantKnown = false;
    char16_t ConstantSeparator = 0;
    long double ConstantValue = 0;
    /// A variable item: the number of the variable its name finds, and the version of the
    /// variable names it was found in.
    mutable uint64_t VarVersion = 0;
    mutable int32_t VarNumber = 0;
};

/// Texts kept end to end in one buffer, numbered from 0 in the order added. An equal text is
/// kept once, so that a template's many copies of the same field texts take little room.
class TZovPackedStrings {
public:
    /// shareEqual: an equal text gets the number it has; else every text a number of its own.
    explicit TZovPackedStrings(bool shareEqual = false) : FShareEqual(shareEqual) {}
    /// Appends a text and returns its number.
    int32_t Add(std::u16string_view s);
    /// The text of a number; empty when there is none.
    String Get(int32_t n) const;
    /// The same without a copy, valid until the next Add or Clear.
    std::u16string_view View(int32_t n) const;
    /// Removes every text and gives back the memory.
    void Clear();
    /// Room for n numbers, taken at once.
    void Reserve(size_t n) {
        if (!FShareEqual) FNumbers.reserve(n);
    }

private:
    // The place of a text in FText, the same for equal texts.
    int32_t Keep(std::u16string_view s);
    std::u16string_view Kept(size_t k) const;
    void Grow();
    bool FShareEqual;
    String FText;
    std::vector<size_t> FEnds;     ///< where kept text k ends in FText
    std::vector<int32_t> FSlots;   ///< open addressing by hash: a kept text, or -1
    std::vector<int32_t> FNumbers; ///< unless shareEqual: the kept text of each number
};

/// The command-stream items [cmFrom, cmTo) that one field wrote, and where it stands.
struct TZovFieldItems {
    int32_t cmFrom = 0;
    int32_t cmTo = 0;
    int32_t kwdPnt = 0; ///< position of the field's opening marker
    int32_t text = 0;   ///< number of the field text in FieldTexts
};

/// The compiled template: the command stream with its texts, where the passes stand in it, and
/// its items decoded once per run for the execution pass.
struct TZovCommandStream {
    std::unique_ptr<MemoryStream> Stream;
    TZovPackedStrings Strings; ///< the texts the items refer to by number
    /// Writing: where the next item starts. After reading a trailer: where that item starts.
    int32_t Pos = 0;
    int32_t LastId = -9999; ///< the item last written or whose header was read; -9999 none
    int32_t LastFpnt = 0;   ///< the template position before the last header was read
    int32_t Skip = 0;       ///< the skip count of the last header read
    std::vector<TZovCmItem> Items;
    size_t Next = 0;   ///< index of the next decoded item
    size_t Sought = 0; ///< the item a seek found last: a block seeks its start every record
    /// The fields that wrote items, in stream order, for the places of errors.
    std::vector<TZovFieldItems> FieldItems;
    TZovPackedStrings FieldTexts{true}; ///< a template repeats its fields: kept once
};

// Taken for every item of every record: inline where the item is complete.
inline TZovCmItem& TZovBaseReport::CmNextItem() {
    TZovCommandStream& cm = *FCm;
    assert(cm.Next < cm.Items.size() && "the passes stop at the end item");
    TZovCmItem& item = cm.Items[cm.Next++];
    cm.LastId = item.id;
    cm.LastFpnt = FTpl->Pnt;
    FTpl->Pnt = item.fpnt;
    return item;
}

/// Body sizes of the records.
inline constexpr int32_t cmFieldRecordSize = 38;
inline constexpr int32_t cmExprRecordSize = 48;
inline constexpr int32_t cmCommandRecordSize = 10;
inline constexpr int32_t cmIfRecordSize = 14;
inline constexpr int32_t cmCallRecordSize = 20;
/// Offset of NField inside a field record: four string indexes, the format, ftype.
inline constexpr int32_t cmNFieldOffset = 29;

} // namespace zov
