// Report variables: type codes, date texts, the variable list and the typed accessors.
#include <zovrtf/variables.h>

#include "values/var_text.h"

#include "platform/char_class.h"
#include "platform/date_time.h"
#include "platform/numbers.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

#include <array>
#include <atomic>
#include <cmath>

namespace zov {

namespace {

// Versions of the names are drawn from one count for every list: two lists, or one list at
// two times, with the same version hold the same names (a copy takes its source's).
uint64_t NewNamesVersion() {
    // Relaxed order is enough here, because only the uniqueness of the numbers matters and the
    // atomic addition gives that by itself. The first call returns 2, so 0 and 1 are never drawn.
    static std::atomic<uint64_t> last{1};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Ties a type to its integer code and its display text, so the three conversions below read one
// table.
struct TDataTypeInfo {
    TZovDataType Type;
    int32_t Code;
    std::u16string_view Text;
};

// The rows stand in the order of the enumeration, since Info uses the type's own value as the
// index.
constexpr std::array dataTypeInfo{
    TDataTypeInfo{zovdtUnknown, -1, u"Unknown"},  TDataTypeInfo{zovdtString, 0, u"String"},
    TDataTypeInfo{zovdtNumber, 1, u"Number"},     TDataTypeInfo{zovdtBoolean, 2, u"Boolean"},
    TDataTypeInfo{zovdtDateTime, 3, u"DateTime"},
};
// Checked at compile time: swapping two rows, or two enumerators, stops the build instead of
// giving wrong codes at run time. A new type needs its own row here, or Info answers with the
// Unknown row.
static_assert([] {
    for (size_t i = 0; i < dataTypeInfo.size(); ++i)
        if (static_cast<size_t>(dataTypeInfo[i].Type) != i) return false;
    return true;
}());

const TDataTypeInfo& Info(TZovDataType t) {
    // A negative value turns into a huge size_t, so one upper bound test catches both ends and
    // falls back to row 0, Unknown.
    auto i = static_cast<size_t>(t);
    return dataTypeInfo[i < dataTypeInfo.size() ? i : 0];
}

bool IsBlankOrControl(char16_t c) {
    return c <= u' ';
}

// Stored texts are decimal: the hexadecimal forms that the general integer reader also takes
// ("$1F", "0x1F") are refused here.
int64_t DecimalToInt64(std::u16string_view s) {
    // Blanks and one sign are stepped over first, so a prefix behind them is still noticed. For
    // "-0x1F", i moves to 1, where "0" followed by "x" is refused. A lone "0" passes, as the i + 1
    // test stops the look past the end.
    size_t i = 0;
    while (i < s.size() && IsBlankOrControl(s[i]))
        ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    bool hex = i < s.size() && (s[i] == u'$' || (s[i] == u'0' && i + 1 < s.size() &&
                                                 (s[i + 1] == u'x' || s[i + 1] == u'X')));
    if (hex) throw EConvertError(u"'" + String(s) + u"' is not a valid integer value");
    return StrToInt64(s);
}

// pos1 counts from 1. In "{2024-03-05}" the pieces (2, 4), (7, 2) and (10, 2) are "2024", "03" and
// "05". Callers check the length beforehand, because substr throws std::out_of_range when the
// start lies beyond the end.
int ReadPiece(std::u16string_view s, size_t pos1, size_t len) {
    return static_cast<int>(DecimalToInt64(s.substr(pos1 - 1, len)));
}

String Padded(int value, size_t width) {
    // Negating in 64 bits keeps the lowest int from overflowing. The sign is not counted in the
    // width: -5 with width 2 becomes "-05".
    String digits = IntToStr(value < 0 ? -int64_t{value} : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
    return value < 0 ? u"-" + digits : digits;
}

void ReplaceFirstDot(String& text, char16_t separator) {
    if (separator == u'.') return;
    if (auto p = text.find(u'.'); p != String::npos) text[p] = separator;
}

// A variable made without a report has no list to look its name up in.
[[noreturn]] void RaiseNoVarList(const String& ident) {
    throw Exception(u"Incorrect using report variable (or variable doesn't exist):" + ident);
}

const String defaultTrueValue = u"True";
const String defaultFalseValue = u"False";

} // namespace

int32_t DataType2Int(TZovDataType t) {
    return Info(t).Code;
}

TZovDataType Int2DataType(int32_t code) {
    // Codes 0 to 3 find their type; -1 and every other code come out as zovdtUnknown.
    for (const auto& info : dataTypeInfo)
        if (info.Code == code && code >= 0) return info.Type;
    return zovdtUnknown;
}

String DataTypeToText(TZovDataType t) {
    return String(Info(t).Text);
}

// 5 March 2024 becomes "{2024-03-05}", 12 characters. The zero padding matters, because
// VarStrToDate picks the parts by position.
String DateToVarStr(TDateTime Date) {
    int y, m, d;
    DecodeDate(Date, y, m, d);
    return u"{" + Padded(y, 4) + u"-" + Padded(m, 2) + u"-" + Padded(d, 2) + u"}";
}

// Gives 25 characters for a four-digit year, such as "{2024-03-05,14:07:09:025}". VarStrToDateTime
// relies on that length and on the comma at index 11 to know that a time is present.
String DateTimeToVarStr(TDateTime Date) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(Date, y, mo, d);
    DecodeTime(Date, h, mi, s, ms);
    return u"{" + Padded(y, 4) + u"-" + Padded(mo, 2) + u"-" + Padded(d, 2) + u"," + Padded(h, 2) +
           u":" + Padded(mi, 2) + u":" + Padded(s, 2) + u":" + Padded(ms, 3) + u"}";
}

TDateTime VarStrToDate(std::u16string_view s) {
    // Twelve characters is the length of "{yyyy-mm-dd}". A longer date and time text is accepted
    // too, and its time part is ignored.
    if (s.size() < 12) throw Exception(String(s) + u" is not a valid date value");
    return EncodeDate(ReadPiece(s, 2, 4), ReadPiece(s, 7, 2), ReadPiece(s, 10, 2));
}

TDateTime VarStrToDateTime(std::u16string_view s) {
    if (s.size() < 12) throw Exception(String(s) + u" is not a valid datetime value");
    TDateTime date = EncodeDate(ReadPiece(s, 2, 4), ReadPiece(s, 7, 2), ReadPiece(s, 10, 2));
    // A text of another length, or without the comma at index 11, is read as a date alone, with no
    // time added.
    if (s.size() != 25 || s[11] != u',') return date;
    TDateTime time = EncodeTime(ReadPiece(s, 13, 2), ReadPiece(s, 16, 2), ReadPiece(s, 19, 2),
                                ReadPiece(s, 22, 3));
    // Plain addition would move a time before 30 December 1899 onto the wrong day.
    return ComposeDateTime(date, time);
}

bool Letter(char16_t ch) {
    return IsLetter(ch);
}

bool Digit(char16_t ch) {
    return IsDigit(ch);
}

bool ZeroOut(std::u16string_view s) {
    // True means that no digit other than "0" was found, so an empty text or one without digits
    // also gives true. "0.00" gives true and "0.05" gives false.
    for (char16_t c : s)
        if (IsDigit(c) && c != u'0') return false;
    return true;
}

String VarFloatText(long double value) {
    // The stored form always uses ".", whatever the locale the process runs under.
    static const TFormatSettings dotSettings = [] {
        TFormatSettings fs = TFormatSettings::Fixed();
        fs.DecimalSeparator = u'.';
        return fs;
    }();
    return FloatToStr(value, dotSettings);
}

String KeptNumberText(long double value, bool integer) {
    // The integer branch needs a whole value within the 64-bit range, as the cast would drop a
    // fraction. SetInteger and SetAsInteger meet this by starting from an int64_t.
    return integer ? IntToStr(static_cast<int64_t>(value)) : VarFloatText(value);
}

namespace {

std::u16string_view BooleanText(bool value, const String& trueValue, const String& falseValue) {
    // With both texts equal, say "Yes", a stored false would read as true, so the fixed words take
    // their place. The result is a view into the arguments or a literal, so the arguments must
    // outlive it.
    if (trueValue == falseValue) return value ? u"True" : u"False";
    return value ? trueValue : falseValue;
}

} // namespace

String VarBooleanText(bool value, const String& trueValue, const String& falseValue) {
    return String(BooleanText(value, trueValue, falseValue));
}

bool TextReadsTrue(std::u16string_view text, const String& trueValue) {
    // The report's own true text must match exactly, while "true" matches in any case. With
    // trueValue "Yes", both "Yes" and "TRUE" read as true, but "yes" does not.
    return text == trueValue || EqualsAsciiNoCase(text, u"TRUE");
}

// With trueValue "1" and falseValue "True", a stored false has the text "True" and so reads back
// as true. Giving the same answer here keeps a shortcut in step with a real store and read.
bool VarBooleanReadBack(bool value, const String& trueValue, const String& falseValue) {
    // The true text reads as true by its making; the false one may still spell a true.
    return value || TextReadsTrue(BooleanText(false, trueValue, falseValue), trueValue);
}

void RaiseListIndexError(int32_t index) {
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

// --- TZovVarListRow, TZovVarList ---

String TZovVarListRow::Name() const {
    auto p = Text.find(u'=');
    return p == String::npos ? String() : Text.substr(0, p);
}

String TZovVarListRow::Value() const {
    // Only the first "=" separates, so "a=b=c" has the value "b=c". A row that begins with "=" has
    // no name and is given no value either.
    auto p = Text.find(u'=');
    return p == String::npos || p == 0 ? String() : Text.substr(p + 1);
}

const TZovVarListRow& TZovVarList::Row(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    const auto i = static_cast<size_t>(index);
    // FNumbers runs parallel to FRows. A row set by SetNumber holds only "name=" until someone
    // asks for it, so its digits must be added before the row is handed out.
    if (FNumbers[i].TextStale) MakeText(i);
    return FRows[i];
}

TZovVarListRow& TZovVarList::Row(int32_t index) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    const auto i = static_cast<size_t>(index);
    if (FNumbers[i].TextStale) MakeText(i);
    // Writing Text through this reference changes neither FVersion nor the kept number; SetStrings
    // takes care of both.
    return FRows[i];
}

// The type alone: a kept number's text is not made for it.
TZovDataType TZovVarList::DataType(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FRows[static_cast<size_t>(index)].DataType;
}

void TZovVarList::SetDataType(int32_t index, TZovDataType t) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    FRows[static_cast<size_t>(index)].DataType = t;
}

void TZovVarList::MakeText(std::size_t index) const {
    const TNumber& n = FNumbers[index];
    // Appends to a text that ends in "=": "Total=" with 12.5 kept becomes "Total=12.5". Clearing
    // the flag afterwards matters, since a second pass would add the digits twice. The number
    // itself stays known.
    FRows[index].Text += KeptNumberText(n.Value, n.Integer);
    FNumbers[index].TextStale = false;
}

const std::vector<TZovVarListRow>& TZovVarList::Rows() const {
    // FAnyStale is a hint that spares the scan. It may stay true after Row has made the last
    // pending text, but while any row is stale it is true.
    if (FAnyStale) {
        for (std::size_t i = 0; i < FRows.size(); ++i)
            if (FNumbers[i].TextStale) MakeText(i);
        FAnyStale = false;
    }
    return FRows;
}

void TZovVarList::SetStrings(int32_t index, String text) {
    // Row checks the index before anything changes. The new text may carry another name, hence the
    // new version, and the earlier kept number no longer describes it, hence the empty TNumber.
    // The row's data type is left alone.
    Row(index).Text = std::move(text);
    FVersion = NewNamesVersion();
    FNumbers[static_cast<size_t>(index)] = TNumber{};
}

void TZovVarList::SetNumber(int32_t index, std::u16string_view name, long double value) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    // The text of an earlier number is not made: it is replaced unread.
    TZovVarListRow& row = FRows[static_cast<size_t>(index)];
    // The same name in another case finds the same rows.
    const std::size_t n = name.size();
    const std::u16string_view text(row.Text);
    // A number set again under the same name, as totals are, finds its row as it left it.
    if (text.size() != n + 1 || text[n] != u'=' || text.substr(0, n) != name) {
        // Setting "Total" on a row "total=5" rewrites the spelling but keeps the version, since
        // lookups ignore case and still find the same index. On a row "Tax=5" the name really
        // changes, so cached lookups must lapse. The size test comes first to keep text[n] in
        // range.
        if (text.size() <= n || text[n] != u'=' || !EqualsAsciiNoCase(text.substr(0, n), name))
            FVersion = NewNamesVersion();
        // The view in text refers to the old contents and must not be used from here on.
        row.Text.assign(name);
        row.Text += u'=';
    }
    row.DataType = zovdtNumber;
    // The number is known, not an integer, and its text is still to be made. Replacing the whole
    // record also drops the integer mark of an earlier SetInteger.
    FNumbers[static_cast<size_t>(index)] = TNumber{GeneralRoundTrip(value), true, false, true};
    FAnyStale = true;
}

void TZovVarList::SetInteger(int32_t index, std::u16string_view name, int64_t value) {
    // SetNumber does the index check, the name, the type and the version with a placeholder 0. The
    // real value and the integer mark must follow it, because it resets both.
    SetNumber(index, name, 0);
    // A long double holds every 64-bit integer exactly.
    FNumbers[static_cast<size_t>(index)].Value = static_cast<long double>(value);
    FNumbers[static_cast<size_t>(index)].Integer = true;
}

bool TZovVarList::IntegerOf(int32_t index, int64_t& value) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    const TNumber& n = FNumbers[static_cast<size_t>(index)];
    // A number stored by SetNumber is refused even when it is whole, and value is then left
    // untouched; AsInteger goes on to the row's text.
    if (!n.Known || !n.Integer) return false;
    value = static_cast<int64_t>(n.Value);
    return true;
}

bool TZovVarList::NumberOf(int32_t index, long double& value) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    const TNumber& n = FNumbers[static_cast<size_t>(index)];
    if (!n.Known) return false;
    value = n.Value;
    return true;
}

int32_t TZovVarList::Add(String text, TZovDataType t) {
    FRows.push_back({std::move(text), t});
    // Each row needs its record at the same index, so the two vectors grow and shrink together
    // here and in Insert, Delete and Clear.
    FNumbers.emplace_back();
    FVersion = NewNamesVersion();
    return Count() - 1;
}

void TZovVarList::Clear() {
    FRows.clear();
    FNumbers.clear();
    // Cached lookups are not erased: they carry the old version and so stop matching.
    FVersion = NewNamesVersion();
    FAnyStale = false;
}

int32_t TZovVarList::Add(std::string_view utf8, TZovDataType t) {
    return Add(FromUtf8(utf8), t);
}

void TZovVarList::Insert(int32_t index, String text, TZovDataType t) {
    // An index equal to Count() is allowed and appends the row.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    FRows.insert(FRows.begin() + index, {std::move(text), t});
    FNumbers.insert(FNumbers.begin() + index, TNumber{});
    FVersion = NewNamesVersion();
}

void TZovVarList::Delete(int32_t index) {
    // Called for its bounds check, before the vectors are touched.
    Row(index);
    FRows.erase(FRows.begin() + index);
    FNumbers.erase(FNumbers.begin() + index);
    // The rows behind the deleted one move down by one, so indexes found earlier no longer hold.
    FVersion = NewNamesVersion();
}

int32_t TZovVarList::IndexOfName(std::u16string_view name) const {
    // The cache compares the exact spelling, so "Total" and "TOTAL" take separate entries with the
    // same index. Misses are kept as well: a repeated search for an absent name returns -1 without
    // a scan.
    for (const TFoundName& found : FFound) {
        if (found.Version == FVersion && found.Name == name) return found.Index;
    }
    const int32_t index = FindName(name);
    TFoundName& found = FFound[FNextFound];
    // The entries are filled in a ring, so a new result replaces the oldest one.
    FNextFound = (FNextFound + 1) % FFound.size();
    found.Name.assign(name);
    found.Index = index;
    found.Version = FVersion;
    return index;
}

int32_t TZovVarList::FindName(std::u16string_view name) const {
    // A row's name ends at its first "=", so no row has an empty name; a name without "=" can
    // only be a row whose "=" stands right after it, which is quick to test.
    if (name.empty()) return -1;
    if (name.find(u'=') == std::u16string_view::npos) {
        const size_t n = name.size();
        for (size_t i = 0; i < FRows.size(); ++i) {
            std::u16string_view text = FRows[i].Text;
            // The length test guards text[n]. Searching "Total" accepts "total=5", but fails on
            // "Total2=5", where index 5 holds "2". The first matching row wins if a name occurs
            // twice.
            if (text.size() > n && text[n] == u'=' && EqualsAsciiNoCase(text.substr(0, n), name))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    for (size_t i = 0; i < FRows.size(); ++i) {
        // A row whose value text is still to be made holds its name and "=" already.
        std::u16string_view text = FRows[i].Text;
        auto p = text.find(u'=');
        // A row without "=" or with "=" first has no name.
        if (p == std::u16string_view::npos || p == 0) continue;
        if (EqualsAsciiNoCase(text.substr(0, p), name)) return static_cast<int32_t>(i);
    }
    return -1;
}

// --- TZovReportVariable ---

TZovReportVariable::TZovReportVariable(TZovBaseReport* VarOwner)
    : FOwnerBaseReport(VarOwner), FLocal(VarOwner == nullptr),
      FDecimalSeparator(DefaultFormatSettings().DecimalSeparator) {}

void TZovReportVariable::Reset(TZovBaseReport* VarOwner) {
    FOwnerBaseReport = VarOwner;
    FVarName.clear();
    FLocal = VarOwner == nullptr;
    FLocalValue.clear();
    FLocalType = zovdtUnknown;
    FLocalNumber = 0;
    FLocalNumberKnown = false;
    FLocalInteger = false;
    FLocalTextStale = false;
    FDecimalSeparator = DefaultFormatSettings().DecimalSeparator;
}

void TZovReportVariable::SetLocal(bool value) {
    // Only a real change of mode discards the local value. Nothing is carried between the local
    // value and the report's row in either direction.
    if (value == FLocal) return;
    FLocal = value;
    FLocalValue.clear();
    FLocalType = zovdtUnknown;
    // FLocalNumber and FLocalInteger may keep old contents, as they are read only while this flag
    // or the stale flag is set.
    FLocalNumberKnown = false;
    FLocalTextStale = false;
}

const String& TZovReportVariable::LocalText() const {
    // The text is made on the first read and then kept. The returned reference shows the new
    // contents after a later store, so a caller who needs the old text must copy it.
    if (FLocalTextStale) {
        FLocalValue = KeptNumberText(FLocalNumber, FLocalInteger);
        FLocalTextStale = false;
    }
    return FLocalValue;
}

void TZovReportVariable::SetVarName(std::string_view VarName) {
    FVarName = FromUtf8(VarName);
}

int32_t TZovReportVariable::GetCheckVarNumber(std::u16string_view ErrMsg) const {
    // A local variable has no row, and 0 says so. Otherwise the result counts from 1, which is why
    // list calls use n - 1.
    if (FLocal) return 0;
    if (FOwnerBaseReport == nullptr) RaiseNoVarList(FVarName);
    int32_t n = FOwnerBaseReport->GetVarNumber(FVarName);
    if (n == 0) throw EIOError(String(ErrMsg) + u": report variable not found: " + FVarName);
    return n;
}

void TZovReportVariable::ChangeVarName(const String& NewVarName) {
    if (FLocal) {
        FVarName = NewVarName;
        return;
    }
    if (FOwnerBaseReport == nullptr) RaiseNoVarList(FVarName);
    int32_t n = FOwnerBaseReport->GetVarNumber(FVarName);
    if (n == 0) throw EIOError(u"Report variable not found: " + FVarName);
    if (FOwnerBaseReport->GetVarNumber(NewVarName) > 0)
        throw EIOError(u"Can't set variable name to " + NewVarName +
                       u", because variable with the same name already exists");
    TZovVarList& list = FOwnerBaseReport->VarList();
    const String& row = list.Strings(n - 1);
    auto p = row.find(u'=');
    // The value is copied out before SetStrings overwrites the row. Renaming "Total=12.5" to "Sum"
    // gives "Sum=12.5"; an empty value stays empty.
    String value = p != String::npos && p + 1 < row.size() ? row.substr(p + 1) : String();
    list.SetStrings(n - 1, NewVarName + u"=" + value);
    // Changed last, so that if a step above throws, the accessor still names the existing row.
    FVarName = NewVarName;
}

void TZovReportVariable::ChangeVarName(std::string_view NewVarName) {
    ChangeVarName(FromUtf8(NewVarName));
}

void TZovReportVariable::Read(String& text, TZovDataType& t) const {
    if (FLocal) {
        text = LocalText();
        t = FLocalType;
        return;
    }
    int32_t n = GetCheckVarNumber(u"Get variable");
    text = FOwnerBaseReport->GetVarByNumber(n);
    t = FOwnerBaseReport->GetVarTypeByNumber(n);
}

String TZovReportVariable::ReadText() const {
    if (FLocal) return LocalText();
    int32_t n = GetCheckVarNumber(u"Get variable");
    return FOwnerBaseReport->GetVarByNumber(n);
}

void TZovReportVariable::Store(String text, TZovDataType t) {
    if (FLocal) {
        FLocalValue = std::move(text);
        FLocalType = t;
        // Without this, AsFloat and AsInteger would go on returning the number kept before the
        // text was stored.
        FLocalNumberKnown = false;
        FLocalTextStale = false;
        return;
    }
    int32_t n = GetCheckVarNumber(u"Set variable");
    TZovVarList& list = FOwnerBaseReport->VarList();
    // The row takes the name as this accessor spells it.
    list.SetStrings(n - 1, FVarName + u"=" + text);
    list.SetDataType(n - 1, t);
}

String TZovReportVariable::AsString() const {
    String text;
    TZovDataType t;
    Read(text, t);
    if (t == zovdtNumber) {
        ReplaceFirstDot(text, FDecimalSeparator);
    } else if (t == zovdtDateTime && text.size() >= 12) {
        const TFormatSettings& fs = DefaultFormatSettings();
        // Index 11 holds "," when a time follows and "}" in a plain date.
        if (text[11] == u',') return DateTimeToStr(VarStrToDateTime(text), fs);
        return DateToStr(VarStrToDate(text), fs);
    }
    return text;
}

void TZovReportVariable::SetAsString(const String& value) {
    Store(value, zovdtString);
}

void TZovReportVariable::SetAsString(std::string_view value) {
    Store(FromUtf8(value), zovdtString);
}

long double TZovReportVariable::AsFloat() const {
    String text;
    if (FLocal) {
        if (FLocalNumberKnown) return FLocalNumber;
        // The member can be read directly, because a text is pending only while a number is known,
        // and that case has just returned.
        text = FLocalValue;
    } else {
        const int32_t n = GetCheckVarNumber(u"Get variable");
        long double v = 0;
        if (FOwnerBaseReport->VarList().NumberOf(n - 1, v)) return v;
        text = FOwnerBaseReport->GetVarByNumber(n);
    }
    if (TrimString(text).empty()) return 0;
    // Stored numbers use "."; the reader takes the process-wide separator, so both the stored
    // form and a number typed in the locale's form are read.
    const TFormatSettings& fs = DefaultFormatSettings();
    // With "," as separator, "12.5" becomes "12,5", while a typed "12,5" has no dot and stays
    // unchanged.
    ReplaceFirstDot(text, fs.DecimalSeparator);
    return StrToFloat(text, fs);
}

void TZovReportVariable::SetAsFloat(long double value) {
    // "NAN" and "INF" do not read back as numbers: they stay texts.
    if (!std::isfinite(value)) {
        Store(VarFloatText(value), zovdtNumber);
        return;
    }
    if (FLocal) {
        // The list's SetNumber applies the same GeneralRoundTrip, so local and report variables
        // keep the same number.
        KeepLocalNumber(GeneralRoundTrip(value), false);
        return;
    }
    int32_t n = GetCheckVarNumber(u"Set variable");
    // The row takes the name as this accessor spells it.
    FOwnerBaseReport->VarList().SetNumber(n - 1, FVarName, value);
}

void TZovReportVariable::KeepLocalNumber(long double value, bool integer) {
    // Making the digits is left to LocalText, so a variable that is set many times and read as a
    // number never builds them.
    FLocalValue.clear();
    FLocalType = zovdtNumber;
    FLocalNumber = value;
    FLocalNumberKnown = true;
    FLocalInteger = integer;
    FLocalTextStale = true;
}

int64_t TZovReportVariable::AsInteger() const {
    String text;
    if (FLocal) {
        // A number kept by SetAsFloat is not taken here; its text is parsed instead, as it is for
        // a report variable.
        if (FLocalNumberKnown && FLocalInteger) return static_cast<int64_t>(FLocalNumber);
        text = LocalText();
    } else {
        const int32_t n = GetCheckVarNumber(u"Get variable");
        int64_t v = 0;
        if (FOwnerBaseReport->VarList().IntegerOf(n - 1, v)) return v;
        text = FOwnerBaseReport->GetVarByNumber(n);
    }
    // A blank value counts as 0, as in AsFloat.
    if (TrimString(text).empty()) return 0;
    return DecimalToInt64(text);
}

void TZovReportVariable::SetAsInteger(int64_t value) {
    if (FLocal) {
        KeepLocalNumber(static_cast<long double>(value), true);
        return;
    }
    int32_t n = GetCheckVarNumber(u"Set variable");
    FOwnerBaseReport->VarList().SetInteger(n - 1, FVarName, value);
}

TDateTime TZovReportVariable::AsDate() const {
    return VarStrToDate(ReadText());
}

void TZovReportVariable::SetAsDate(TDateTime value) {
    Store(DateToVarStr(value), zovdtDateTime);
}

TDateTime TZovReportVariable::AsDateTime() const {
    return VarStrToDateTime(ReadText());
}

void TZovReportVariable::SetAsDateTime(TDateTime value) {
    Store(DateTimeToVarStr(value), zovdtDateTime);
}

bool TZovReportVariable::AsBoolean() const {
    const String& trueValue =
        FOwnerBaseReport != nullptr ? FOwnerBaseReport->TrueValue() : defaultTrueValue;
    // Compared in place, without copies: conditions read this often.
    return FLocal ? TextReadsTrue(LocalText(), trueValue) : TextReadsTrue(ReadText(), trueValue);
}

void TZovReportVariable::SetAsBoolean(bool value) {
    // Without a report the default texts are used, and Store raises the error if the variable is
    // not local.
    if (FOwnerBaseReport == nullptr) {
        Store(VarBooleanText(value, defaultTrueValue, defaultFalseValue), zovdtBoolean);
        return;
    }
    Store(VarBooleanText(value, FOwnerBaseReport->TrueValue(), FOwnerBaseReport->FalseValue()),
          zovdtBoolean);
}

TZovDataType TZovReportVariable::DataType() const {
    if (FLocal) return FLocalType;
    int32_t n = GetCheckVarNumber(u"Get variable");
    return FOwnerBaseReport->GetVarTypeByNumber(n);
}

void TZovReportVariable::SetDataType(TZovDataType value) {
    if (FLocal) {
        // Only the type mark changes; the text and any kept number stay as they are.
        FLocalType = value;
        return;
    }
    // The lookup goes first: it is what refuses a variable without a report.
    int32_t n = GetCheckVarNumber(u"Set variable");
    FOwnerBaseReport->VarList().SetDataType(n - 1, value);
}

} // namespace zov
