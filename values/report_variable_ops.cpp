// The report's variable operations and the persisted "VarDataTypes" block.
#include <zovrtf/zovrtf.h>

#include "values/var_text.h"

#include <zovrtf/stream.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zov {

namespace {

void WriteInt32(Stream& s, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    // Low byte first whatever the machine's own order, so 258 is written as 2, 1, 0, 0. ReadInt32
    // must put the bytes together in the same order.
    std::array<uint8_t, 4> b{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    s.WriteBuffer(b.data(), b.size());
}

int32_t ReadInt32(Stream& s) {
    std::array<uint8_t, 4> b{};
    s.ReadBuffer(b.data(), b.size());
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

} // namespace

void TZovBaseReport::SetVarList(const TZovVarList& value) {
    if (&value == &FVarList) return;
    FVarList = value;
}

// One shared object serves all names. A later call points it at another variable, so a reference
// kept from an earlier call then stands for the new name.
TZovReportVariable& TZovBaseReport::VarByName(const String& VarName) {
    FReportVariable.SetVarName(VarName);
    return FReportVariable;
}

// The Create methods end here: each turns its value into text, and the row holds "name=text" with
// the type beside it. Integers and both floating-point forms are stored as zovdtNumber.
void TZovBaseReport::AddVar(const String& Name, String text, TZovDataType t) {
    // The check uses the name as given, the row the trimmed name.
    if (GetVarNumber(Name) > 0)
        throw EIOError(u"Can't add report variable " + Name + u" - variable already exists");
    FVarList.Add(TrimString(Name) + u"=" + text, t);
}

void TZovBaseReport::CreateBooleanVar(const String& Name, bool Value) {
    AddVar(Name, VarBooleanText(Value, FTrueValue, FFalseValue), zovdtBoolean);
}

void TZovBaseReport::CreateIntegerVar(const String& Name, int64_t Value) {
    AddVar(Name, IntToStr(Value), zovdtNumber);
}

void TZovBaseReport::CreateVar(const String& Name, const String& Value) {
    AddVar(Name, Value, zovdtString);
}

void TZovBaseReport::CreateVar(const String& Name, double Value) {
    AddVar(Name, VarFloatText(Value), zovdtNumber);
}

void TZovBaseReport::CreateVar(const String& Name, long double Value) {
    AddVar(Name, VarFloatText(Value), zovdtNumber);
}

void TZovBaseReport::CreateVar(const String& Name, TDateTime Value, bool IgnoreTime) {
    AddVar(Name, IgnoreTime ? DateToVarStr(Value) : DateTimeToVarStr(Value), zovdtDateTime);
}

void TZovBaseReport::FreeVar(const String& Name) {
    int32_t n = GetVarNumber(Name);
    // An unknown name is ignored. Deleting a row lowers the numbers of the variables after it by
    // one.
    if (n > 0) FVarList.Delete(n - 1);
}

void TZovBaseReport::ClearVars() {
    FVarList.Clear();
    // The shared object of VarByName is reset too, so it does not keep the name of a deleted
    // variable.
    FReportVariable.SetVarName(String());
}

// Numbers start at 1 and 0 means not found, while the list counts from 0. GetVarByNumber and
// GetVarTypeByNumber subtract the 1 again.
int32_t TZovBaseReport::GetVarNumber(std::u16string_view ident) const {
    return FVarList.IndexOfName(ident) + 1;
}

String TZovBaseReport::GetVarByNumber(int32_t number) const {
    return FVarList.ValueFromIndex(number - 1);
}

TZovDataType TZovBaseReport::GetVarTypeByNumber(int32_t number) const {
    return FVarList.DataType(number - 1);
}

// Writes the count and then one type code per row, in list order. No names are written, so reading
// matches types to variables by position.
void TZovBaseReport::WriteVarDataType(Stream& s) const {
    WriteInt32(s, FVarList.Count());
    for (const auto& row : FVarList.Rows())
        WriteInt32(s, DataType2Int(row.DataType));
}

void TZovBaseReport::ReadVarDataType(Stream& s) {
    // Everything is read and checked before a type changes, so a bad block leaves the list
    // as it was. The codes of rows that exist are read first, as a row-by-row reader would
    // meet a short block before the missing row.
    int32_t n = ReadInt32(s);
    if (n < 0) RaiseListIndexError(n);
    // A block with fewer codes than the list has rows is accepted, and the rows beyond it keep
    // their types. The bound also keeps a huge count from reserving memory.
    int32_t known = std::min(n, FVarList.Count());
    std::vector<TZovDataType> types;
    types.reserve(static_cast<size_t>(known));
    for (int32_t i = 0; i < known; ++i)
        types.push_back(Int2DataType(ReadInt32(s)));
    if (n > known) {
        // With 2 rows and a count of 3, the third code is read and dropped, so a stream that ends
        // there fails on the read. Otherwise index 2 is reported as out of range.
        ReadInt32(s);
        RaiseListIndexError(known);
    }
    for (int32_t i = 0; i < known; ++i)
        FVarList.SetDataType(i, types[static_cast<size_t>(i)]);
}

} // namespace zov
