// Report variables: data types, the variable list and the typed variable object.
#pragma once

#include <zovrtf/string.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

class TZovBaseReport;

/// Days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

/// The type of a value; every value is text plus one of these.
enum class TZovDataType : uint8_t {
    zovdtUnknown = 0,  ///< never set; read as text, typed reads apply their rules unchanged
    zovdtString = 1,   ///< any text
    zovdtNumber = 2,   ///< a decimal number written with "."
    zovdtBoolean = 3,  ///< TrueValue or FalseValue ("True" and "False" when they are equal)
    zovdtDateTime = 4, ///< {YYYY-MM-DD} or {YYYY-MM-DD,HH:MM:SS:ZZZ}
};
using enum TZovDataType;

/// The persisted code of a type: -1 unknown, 0 string, 1 number, 2 boolean, 3 date-time.
int32_t DataType2Int(TZovDataType t);
/// The type of a persisted code; codes outside 0..3 give zovdtUnknown.
TZovDataType Int2DataType(int32_t code);
/// The type's name: "Unknown", "String", "Number", "Boolean", "DateTime".
String DataTypeToText(TZovDataType t);

/// The date form {YYYY-MM-DD} of the date part.
String DateToVarStr(TDateTime Date);
/// The date-time form {YYYY-MM-DD,HH:MM:SS:ZZZ}.
String DateTimeToVarStr(TDateTime Date);
/// The date of a date or date-time form, time ignored. Raises zov::Exception
/// "s is not a valid date value" for fewer than 12 characters, EConvertError for pieces that
/// are not integers or an impossible date. Brackets and separators are not checked.
TDateTime VarStrToDate(std::u16string_view s);
/// The date and, from a 25-character text with "," at position 12, the time; otherwise
/// midnight. Raises zov::Exception "s is not a valid datetime value" for fewer than 12
/// characters, EConvertError for bad pieces.
TDateTime VarStrToDateTime(std::u16string_view s);

/// True for the ASCII letters a-z and A-Z only.
bool Letter(char16_t ch);
/// True for 0-9 only.
bool Digit(char16_t ch);
/// True when no character of s is a digit other than 0 (also for the empty text).
bool ZeroOut(std::u16string_view s);

/// Integer types accepted as variable values; bool and character types are not numbers, and
/// unsigned 64-bit values might not fit.
template <class T>
concept ZovIntegerValue =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
    !std::same_as<T, char32_t> && (std::signed_integral<T> || sizeof(T) < sizeof(int64_t));

/// One row of the variable list: the text name "=" value and its type holder.
struct TZovVarListRow {
    String Text;                          ///< the whole row, name "=" value
    TZovDataType DataType = zovdtUnknown; ///< the holder's type; zovdtUnknown when none was set

    /// The text before the first "="; empty when there is none.
    String Name() const;
    /// The text after the first "="; empty when there is none or "=" comes first.
    String Value() const;
    bool operator==(const TZovVarListRow&) const = default;
};

/// The report's variables: ordered rows name=value, each with a type. Unsorted; duplicate
/// names are possible and a lookup finds the first. Index errors raise EListError
/// "List index out of bounds (i)".
class TZovVarList {
public:
    TZovVarList() = default;

    /// Number of rows.
    int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
    /// Changes whenever a row's name or the rows' order does, to a value no list had before:
    /// while it is the same, so are the names and the row each finds.
    uint64_t Version() const { return FVersion; }
    /// The rows.
    const std::vector<TZovVarListRow>& Rows() const;
    /// The text of row index (0-based).
    const String& Strings(int32_t index) const { return Row(index).Text; }
    /// Replaces the text of row index; its type stays.
    void SetStrings(int32_t index, String text);
    /// The type of row index.
    TZovDataType DataType(int32_t index) const;
    /// Sets the type of row index.
    void SetDataType(int32_t index, TZovDataType t);
    /// The name of row index (text before the first "=").
    String Names(int32_t index) const { return Row(index).Name(); }
    /// The value of row index (text after the first "=").
    String ValueFromIndex(int32_t index) const { return Row(index).Value(); }
    /// Sets row index to name "=" the general text of a finite number (FloatToStr, "."),
    /// type zovdtNumber. The text is made when it is first read; the number the text reads
    /// back as is kept for NumberOf.
    void SetNumber(int32_t index, std::u16string_view name, long double value);
    /// The same for a whole number, whose text is its decimal digits.
    void SetInteger(int32_t index, std::u16string_view name, int64_t value);
    /// The number that row index's value text reads back as, when the row was last set by
    /// SetNumber; false otherwise.
    bool NumberOf(int32_t index, long double& value) const;
    /// The whole number of a row last set by SetInteger; false otherwise.
    bool IntegerOf(int32_t index, int64_t& value) const;

    /// Appends a row and returns its index.
    int32_t Add(String text, TZovDataType t = zovdtUnknown);
    /// Appends a row given in UTF-8.
    int32_t Add(std::string_view utf8, TZovDataType t = zovdtUnknown);
    /// Inserts a row before index (index == Count appends).
    void Insert(int32_t index, String text, TZovDataType t = zovdtUnknown);
    /// Removes row index with its type.
    void Delete(int32_t index);
    /// Removes every row.
    void Clear();
    /// Index of the first row whose name equals name, ASCII case ignored, no trimming; rows
    /// without "=" or with "=" first are skipped. -1 when none.
    int32_t IndexOfName(std::u16string_view name) const;

    bool operator==(const TZovVarList& other) const { return Rows() == other.Rows(); }

private:
    const TZovVarListRow& Row(int32_t index) const;
    TZovVarListRow& Row(int32_t index);
    /// Writes the value text of a row set by SetNumber.
    void MakeText(std::size_t index) const;

    /// A number kept beside its row: the value text is made only when read.
    struct TNumber {
        long double Value = 0;
        bool Known = false;     ///< the row's value text reads back as Value
        bool Integer = false;   ///< Value is whole and its text is its decimal digits
        bool TextStale = false; ///< the row's text holds the name and "=" only so far
    };
    /// The row of a name as IndexOfName finds it.
    int32_t FindName(std::u16string_view name) const;

    /// Names looked up lately and the rows found, valid while FVersion stays: a report looks
    /// the same few names up again and again. Changing a row's name or the rows' order
    /// changes FVersion.
    struct TFoundName {
        String Name;
        int32_t Index = -1;
        uint64_t Version = 0;
    };
    mutable std::array<TFoundName, 4> FFound;
    mutable std::size_t FNextFound = 0;
    uint64_t FVersion = 1;

    // Mutable: the value texts of numbers are made when first read.
    mutable std::vector<TZovVarListRow> FRows;
    mutable std::vector<TNumber> FNumbers; ///< one per row
    mutable bool FAnyStale = false;
};

/// A report variable: a handle on a named row of the owner's list, or (Local) a value of its
/// own. Every typed read and write converts through the value text.
class TZovReportVariable {
public:
    /// A variable with an empty name; non-local when an owner is given, local otherwise.
    explicit TZovReportVariable(TZovBaseReport* VarOwner);

    /// Makes the variable what TZovReportVariable(VarOwner) makes, keeping the room its texts
    /// had.
    void Reset(TZovBaseReport* VarOwner);
    /// True when the variable holds its own value and has no row.
    bool Local() const { return FLocal; }
    /// Changing the flag empties the local value and resets the local type to zovdtUnknown.
    void SetLocal(bool value);
    /// The name under which the row is looked up.
    const String& Name() const { return FVarName; }
    /// Sets the name only; nothing is checked and no row changes.
    void SetVarName(const String& VarName) { FVarName = VarName; }
    /// The same from UTF-8.
    void SetVarName(std::string_view VarName);
    /// Renames the variable and, when non-local, its row. Raises EIOError
    /// "Report variable not found: " + name, or "Can't set variable name to " + NewVarName +
    /// ", because variable with the same name already exists" (letter case is ignored).
    void ChangeVarName(const String& NewVarName);
    /// The same from UTF-8.
    void ChangeVarName(std::string_view NewVarName);
    /// 0 for a local variable, else the row number (1-based). Raises EIOError
    /// ErrMsg + ": report variable not found: " + name.
    int32_t GetCheckVarNumber(std::u16string_view ErrMsg) const;

    /// The text; a number shows the locale decimal separator, a date-time form the
    /// process-wide short date (and long time unless midnight).
    String AsString() const;
    /// AsString in UTF-8.
    std::string AsStringUtf8() const { return ToUtf8(AsString()); }
    /// Sets the text, type zovdtString.
    void SetAsString(const String& value);
    /// The same from UTF-8.
    void SetAsString(std::string_view value);
    /// The text as a number ("." or the locale separator; empty or blank is 0); EConvertError
    /// otherwise. The type is not consulted.
    long double AsFloat() const;
    /// Stores the general text (15 significant digits, "."), type zovdtNumber.
    void SetAsFloat(long double value);
    /// The text as a 64-bit decimal integer (empty or blank is 0); EConvertError otherwise.
    int64_t AsInteger() const;
    /// Stores the decimal text, type zovdtNumber.
    void SetAsInteger(int64_t value);
    /// VarStrToDate of the text.
    TDateTime AsDate() const;
    /// Stores the date form, type zovdtDateTime.
    void SetAsDate(TDateTime value);
    /// VarStrToDateTime of the text.
    TDateTime AsDateTime() const;
    /// Stores the date-time form, type zovdtDateTime.
    void SetAsDateTime(TDateTime value);
    /// True when the text is the owner's TrueValue or "TRUE" in any ASCII case.
    bool AsBoolean() const;
    /// Stores TrueValue or FalseValue ("True"/"False" when the two are equal), type
    /// zovdtBoolean.
    void SetAsBoolean(bool value);
    /// The type.
    TZovDataType DataType() const;
    /// Changes the type only; the text is not converted.
    void SetDataType(TZovDataType value);
    /// The type's name ("Number", ...).
    String DataTypeText() const { return DataTypeToText(DataType()); }
    /// The type's persisted code (-1 to 3).
    int32_t DataTypeNumber() const { return DataType2Int(DataType()); }

    /// The decimal separator the text of a number shows.
    char16_t DecimalSeparator() const { return FDecimalSeparator; }

    /// The report whose list and true/false texts the variable uses; null for a free local.
    TZovBaseReport* Owner() const { return FOwnerBaseReport; }

private:
    /// The value text and type, from the row (looked up again) or the local fields.
    void Read(String& text, TZovDataType& t) const;
    /// The value text alone.
    String ReadText() const;
    /// Stores the text and type in the row or the local fields.
    void Store(String text, TZovDataType t);

    /// A local value text; a number set by SetAsFloat is kept as the number its text reads
    /// back as, the text made when first read.
    const String& LocalText() const;
    /// Keeps a local number whose text is made when read: its decimal digits when integer,
    /// else its general text.
    void KeepLocalNumber(long double value, bool integer);

    TZovBaseReport* FOwnerBaseReport;
    String FVarName;
    bool FLocal;
    mutable String FLocalValue;
    TZovDataType FLocalType = zovdtUnknown;
    long double FLocalNumber = 0;
    bool FLocalNumberKnown = false;       ///< FLocalValue reads back as FLocalNumber
    bool FLocalInteger = false;           ///< and is its decimal digits
    mutable bool FLocalTextStale = false; ///< FLocalValue is still to be made from it
    /// The user's decimal separator when the variable was created; the only part of the locale
    /// formats a variable uses.
    char16_t FDecimalSeparator;
};

} // namespace zov
