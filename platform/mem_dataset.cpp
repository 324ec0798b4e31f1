// TZovMemDataSet: a complete in-memory dataset. Values are converted to the field's type
// when a record is appended, so every read works on one canonical form per type.
#include <zovrtf/dataset.h>

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include "platform/char_class.h"
#include "platform/date_time.h"
#include "platform/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zov {

// Memo types count as blobs here although their values are stored as text. BlobBytes uses this as
// its gate, so a memo can be read as bytes while an ftString field raises a cast error.
bool IsBlobFieldType(TZovFieldType type) {
    switch (type) {
    case TZovFieldType::ftBlob:
    case TZovFieldType::ftMemo:
    case TZovFieldType::ftGraphic:
    case TZovFieldType::ftFmtMemo:
    case TZovFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

namespace {

using TKind = TZovMemValue::TKind;

// The order is significant: TMemField casts a class to an index into kStoredKind. A new class
// needs its entry at the same position there, and Unknown has to stay last for the size check to
// hold.
enum class TClass { Integer, Float, Boolean, DateTime, Text, Memo, Blob, Unknown };

// Groups field types that share one stored form. There is no default label, so a type without a
// case leaves the switch and is treated as Unknown, which accepts values without conversion.
TClass ClassOf(TZovFieldType t) {
    switch (t) {
    case TZovFieldType::ftSmallint:
    case TZovFieldType::ftInteger:
    case TZovFieldType::ftWord:
    case TZovFieldType::ftAutoInc:
    case TZovFieldType::ftLargeint:
        return TClass::Integer;
    case TZovFieldType::ftFloat:
    case TZovFieldType::ftCurrency:
    case TZovFieldType::ftBCD:
        return TClass::Float;
    case TZovFieldType::ftBoolean:
        return TClass::Boolean;
    case TZovFieldType::ftDate:
    case TZovFieldType::ftTime:
    case TZovFieldType::ftDateTime:
        return TClass::DateTime;
    case TZovFieldType::ftString:
    case TZovFieldType::ftFixedChar:
    case TZovFieldType::ftWideString:
        return TClass::Text;
    case TZovFieldType::ftMemo:
    case TZovFieldType::ftFmtMemo:
    case TZovFieldType::ftWideMemo:
        return TClass::Memo;
    case TZovFieldType::ftBlob:
    case TZovFieldType::ftGraphic:
        return TClass::Blob;
    case TZovFieldType::ftUnknown:
        return TClass::Unknown;
    }
    return TClass::Unknown;
}

// The kind each class stores its values as, in TClass order; Null for Unknown, which stores
// any kind.
constexpr std::array kStoredKind{TKind::Integer, TKind::Float, TKind::Boolean, TKind::DateTime,
                                 TKind::Text,    TKind::Text,  TKind::Bytes,   TKind::Null};
// Catches a missing or surplus entry, but not a wrong order: two swapped kinds would still compile
// and make Normalize pass values of the wrong kind.
static_assert(kStoredKind.size() == static_cast<size_t>(TClass::Unknown) + 1);

// "YYYY-MM-DD", optionally followed by "T" or a blank and "HH:MM[:SS[.mmm]]".
bool TryIsoDateTime(std::u16string_view s, double& dt) {
    // Reads exactly len decimal digits at pos. The length test comes first, so a short string
    // gives false instead of an access past its end; v may hold a partial number after a failure.
    auto num = [&](size_t pos, size_t len, int& v) {
        if (pos + len > s.size()) return false;
        v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < u'0' || s[i] > u'9') return false;
            v = v * 10 + (s[i] - u'0');
        }
        return true;
    };
    // The time parts start at zero, so a date alone means midnight and a time without seconds
    // means the full minute.
    int y, m, d, h = 0, n = 0, sec = 0, ms = 0;
    // The size test has to stand before s[4] and s[7], since the first num call only proves that
    // four characters exist.
    if (!num(0, 4, y) || s.size() < 10 || s[4] != u'-' || !num(5, 2, m) || s[7] != u'-' ||
        !num(8, 2, d)) {
        return false;
    }
    if (s.size() > 10) {
        // With 13 to 15 characters the hour can be read but the minutes are incomplete; the size
        // test rejects that before s[13] is touched.
        if ((s[10] != u'T' && s[10] != u' ') || !num(11, 2, h) || s.size() < 16 || s[13] != u':' ||
            !num(14, 2, n)) {
            return false;
        }
        size_t p = 16;
        if (p < s.size() && s[p] == u':') {
            if (!num(p + 1, 2, sec)) return false;
            p += 3;
            if (p < s.size() && s[p] == u'.') {
                size_t q = p + 1;
                int digits = 0;
                // Takes at most three digits. A fourth one stays unread, p then falls short of the
                // end, and the whole string is rejected by the final length check rather than
                // truncated.
                while (q < s.size() && IsDigit(s[q]) && digits < 3) {
                    ms = ms * 10 + (s[q] - u'0');
                    ++q;
                    ++digits;
                }
                if (digits == 0) return false;
                // Scales a short fraction to milliseconds. For ".5" ms is 5 with one digit read,
                // and two rounds make it 500; for ".25" one round makes it 250.
                while (digits++ < 3)
                    ms *= 10;
                p = q;
            }
        }
        if (p != s.size()) return false;
    }
    TDateTime date, time;
    // The parsing above checks digits and separators only, so the encoders have the last word on
    // the numbers. dt is assigned after both succeed, and a failed call leaves the caller's value
    // alone.
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, sec, ms, time)) return false;
    dt = ComposeDateTime(date, time);
    return true;
}

String Quoted(const String& s) {
    return u"'" + s + u"'";
}

} // namespace

// A stored value as the fields read it: texts and bytes point into the dataset's arenas.
struct TZovMemDataSet::TView {
    // Null is the default because View returns an untouched TView when there is no slot to read.
    TKind Kind = TKind::Null;
    bool ShortDecimal = false;
    // Carries a Boolean too, with nonzero meaning true.
    int64_t Int = 0;
    // Carries a DateTime too, as a day count widened from the double in the slot.
    long double Float = 0;
    // Points into FTexts, which may reallocate when a record is appended, so a view must not be
    // kept across an append or ClearRecords.
    std::u16string_view Text;
    std::string_view Bytes;
};

namespace {

// Bytes of a long double that carry its value: 10 for the x87 extended format.
constexpr std::size_t kFloatBytes =
    std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
// The slot byte that keeps a float's ShortDecimal, past its value's bytes or its index.
constexpr std::size_t kShortDecimalAt = 14;
// When the value bytes end before the flag byte, the number lives in the slot itself. A 16-byte
// long double with another mantissa size does not fit, so it goes to FWideFloats and the slot
// keeps its index.
constexpr bool kFloatInSlot = kFloatBytes <= kShortDecimalAt;

// Copies bytes instead of casting the pointer, because slot data is a plain byte array that need
// not be aligned for T.
template <typename T> void Put(unsigned char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

template <typename T> T Get(const unsigned char* at) {
    T v{};
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The text or bytes a slot's data names: its offset and length in the arena.
template <typename C>
std::basic_string_view<C> PieceOf(const std::basic_string<C>& arena, const unsigned char* data) {
    // Offset and length count characters of C, not bytes. An empty piece stored at the very end of
    // the arena is still valid, since substr accepts an offset equal to the size.
    return std::basic_string_view<C>(arena).substr(Get<uint64_t>(data), Get<uint32_t>(data + 8));
}

// The number a slot's data holds in place (where kFloatInSlot).
long double FloatIn(const unsigned char* data) {
    long double v = 0;
    // Copies just the bytes that carry the value; Pack leaves out the padding of an x87 long
    // double in the same way.
    std::memcpy(&v, data, kFloatBytes);
    return v;
}

} // namespace

// Holds no value of its own. Reads go through FOwner with FIndex to the current record, so the
// same field object gives different results as the cursor moves, and it must not outlive its
// dataset.
class TZovMemDataSet::TMemField : public TZovField {
public:
    TMemField(TZovMemDataSet& owner, int32_t index, String name, TZovFieldType type)
        : FOwner(owner), FIndex(index), FName(std::move(name)), FType(type), FClass(ClassOf(type)),
          FKind(kStoredKind[static_cast<size_t>(FClass)]) {}

    String FieldName() const override { return FName; }
    TZovFieldType DataType() const override { return FType; }
    bool IsNull() const override { return FOwner.KindOf(FIndex) == TKind::Null; }

    String AsString() const override {
        const TView v = V();
        const TFormatSettings& fs = DefaultFormatSettings();
        switch (v.Kind) {
        case TKind::Null:
            return String();
        case TKind::Integer:
            return IntToStr(v.Int);
        case TKind::Float:
            return FloatToStr(v.Float, fs);
        case TKind::Boolean:
            return v.Int != 0 ? u"True" : u"False";
        case TKind::DateTime:
            // Dates, times and date-times are stored alike as one day count; the declared field
            // type alone decides which part is written.
            if (FType == TZovFieldType::ftDate) return DateToStr(static_cast<double>(v.Float), fs);
            if (FType == TZovFieldType::ftTime) return TimeToStr(static_cast<double>(v.Float), fs);
            return DateTimeToStr(static_cast<double>(v.Float), fs);
        case TKind::Text:
            return String(v.Text);
        case TKind::Bytes:
            return AnsiToString(v.Bytes);
        }
        return String();
    }

    // A stored text comes back as a view into FTexts without a copy, while an integer is written
    // into buffer. The caller has to keep buffer alive and must not append or clear records while
    // using the result.
    std::u16string_view TextView(String& buffer) const override {
        // Integers and texts, most fields, straight from their slot.
        if (const TSlot* s = FOwner.SlotOf(FIndex)) {
            if (s->Kind == static_cast<uint8_t>(TKind::Text))
                return PieceOf(FOwner.FTexts, s->Data);
            if (s->Kind == static_cast<uint8_t>(TKind::Integer)) {
                // AsString's digits, made in the kept buffer.
                char digits[24];
                // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the
                // 24-character array is always large enough and the error code needs no check.
                const char* end =
                    std::to_chars(digits, digits + sizeof digits, Get<int64_t>(s->Data)).ptr;
                buffer.resize(static_cast<std::size_t>(end - digits));
                std::copy(static_cast<const char*>(digits), end, buffer.begin());
                return buffer;
            }
        }
        const TView v = V();
        if (v.Kind == TKind::Text) return v.Text;
        if (v.Kind == TKind::Integer) { // AsString's digits, made in the kept buffer
            buffer.clear();
            AppendDecimal(buffer, v.Int);
            return buffer;
        }
        return TZovField::TextView(buffer);
    }

    int64_t AsInteger() const override {
        // Integers and booleans share the same 64-bit form in the slot, so both can be read
        // directly without building a TView.
        if (const TSlot* s = FOwner.SlotOf(FIndex);
            s != nullptr && (s->Kind == static_cast<uint8_t>(TKind::Integer) ||
                             s->Kind == static_cast<uint8_t>(TKind::Boolean)))
            return Get<int64_t>(s->Data);
        const TView v = V();
        switch (v.Kind) {
        case TKind::Null:
            return 0;
        case TKind::Integer:
        case TKind::Boolean:
            return v.Int;
        case TKind::Float:
        case TKind::DateTime:
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A date-time rounds to
            // the nearest day, so 45000.75 gives 45001.
            return static_cast<int64_t>(std::llround(v.Float));
        case TKind::Text:
            return StrToInt64(TrimString(v.Text));
        case TKind::Bytes:
            break;
        }
        throw CastError(u"Integer");
    }

    long double AsFloat() const override {
        const TView v = V();
        switch (v.Kind) {
        case TKind::Null:
            return 0;
        case TKind::Integer:
            return static_cast<long double>(v.Int);
        case TKind::Float:
        case TKind::DateTime:
            return v.Float;
        case TKind::Text:
            // Text is read here with the default format settings, whereas text stored into a float
            // field is parsed by Converted without them.
            return StrToFloat(v.Text, DefaultFormatSettings());
        case TKind::Boolean:
        case TKind::Bytes:
            break;
        }
        throw CastError(u"Float");
    }

    // Gives the number that the field's written text would read back as, without producing that
    // text for the caller. Nulls, texts, booleans, date-times and non-finite floats return false
    // and leave value unchanged.
    bool TextNumber(long double& value) const override {
        if (const TSlot* s = FOwner.SlotOf(FIndex);
            s != nullptr && s->Kind == static_cast<uint8_t>(TKind::Integer)) {
            value = static_cast<long double>(Get<int64_t>(s->Data)); // every digit is written
            return true;
        }
        const TView v = V();
        if (v.Kind == TKind::Integer) {
            value = static_cast<long double>(v.Int); // every digit is written
            return true;
        }
        if (v.Kind != TKind::Float || !std::isfinite(v.Float)) return false;
        // A short decimal is what its text reads back as: the round trip would give it again.
        value = v.ShortDecimal ? v.Float : GeneralRoundTrip(v.Float);
        return true;
    }

    bool ShortDecimalNumber(long double& value) const override {
        // Where floats lie in the slot, the kind and the flag byte settle the answer here.
        // Otherwise the slot holds an index, and the path through V() fetches the number from
        // FWideFloats.
        if (const TSlot* s = FOwner.SlotOf(FIndex); kFloatInSlot && s != nullptr) {
            if (s->Kind != static_cast<uint8_t>(TKind::Float) || s->Data[kShortDecimalAt] == 0)
                return false;
            value = FloatIn(s->Data);
            return true;
        }
        const TView v = V();
        if (v.Kind != TKind::Float || !v.ShortDecimal) return false;
        value = v.Float;
        return true;
    }

    // For example 1.23456 becomes 12345.6, rounds to 12346 and returns 1.2346. Kinds that AsFloat
    // refuses raise the same cast error here.
    long double AsCurrency() const override {
        // Currency is a fixed-point value with four decimals.
        return std::round(AsFloat() * 10000.0L) / 10000.0L;
    }

    bool AsBoolean() const override {
        const TView v = V();
        switch (v.Kind) {
        case TKind::Null:
            return false;
        case TKind::Integer:
        case TKind::Boolean:
            return v.Int != 0;
        case TKind::Text: {
            String t = TrimString(v.Text);
            // Only the first letter of the trimmed text decides. Blank text gives a zero
            // character, which matches neither group and so raises EConvertError.
            char16_t c = t.empty() ? u'\0' : t[0];
            if (c == u'T' || c == u't' || c == u'Y' || c == u'y') return true;
            if (c == u'F' || c == u'f' || c == u'N' || c == u'n') return false;
            throw EConvertError(Quoted(String(v.Text)) + u" is not a valid boolean value");
        }
        default:
            break;
        }
        throw CastError(u"Boolean");
    }

    double AsDateTime() const override {
        if (const TSlot* s = FOwner.SlotOf(FIndex);
            s != nullptr && s->Kind == static_cast<uint8_t>(TKind::DateTime))
            return Get<double>(s->Data);
        const TView v = V();
        switch (v.Kind) {
        case TKind::Null:
            return 0;
        case TKind::Float:
        case TKind::DateTime:
            return static_cast<double>(v.Float);
        case TKind::Integer:
            return static_cast<double>(v.Int);
        case TKind::Text:
            return StrToDateTime(v.Text, DefaultFormatSettings());
        default:
            break;
        }
        throw CastError(u"DateTime");
    }

    std::string BlobBytes() const override {
        // The field type is tested before the value, so even a null in a non-blob field raises,
        // while a null in a blob field returns an empty string.
        if (!IsBlobFieldType(FType)) throw CastError(u"Blob");
        const TView v = V();
        if (v.Kind == TKind::Bytes) return std::string(v.Bytes);
        if (v.Kind == TKind::Text) return StringToAnsi(v.Text);
        return std::string();
    }

    // Converts the value to this field's type in place; raises EConvertError for text that
    // does not read as that type. A value of the stored kind is left as it is.
    void Normalize(TZovMemValue& v) const {
        // A null is valid for every field type and stays null. Unknown fields need their own test
        // because their FKind is Null, which would not match the kind of an actual value.
        if (v.Kind == TKind::Null || v.Kind == FKind || FClass == TClass::Unknown) return;
        v = Converted(v);
    }

private:
    // Normalize has already returned for nulls and for values of the stored kind, so the cases
    // list just the foreign kinds that can be converted. The rest break out to the common error at
    // the end.
    TZovMemValue Converted(const TZovMemValue& v) const {
        switch (FClass) {
        case TClass::Integer:
            if (v.Kind == TKind::Boolean) return TZovMemValue::OfInteger(v.Int);
            if (v.Kind == TKind::Float) {
                return TZovMemValue::OfInteger(static_cast<int64_t>(std::llround(v.Float)));
            }
            if (v.Kind == TKind::Text)
                return TZovMemValue::OfInteger(StrToInt64(TrimString(v.Text)));
            break;
        case TClass::Float:
            if (v.Kind == TKind::Integer) {
                return TZovMemValue::OfFloat(static_cast<long double>(v.Int));
            }
            if (v.Kind == TKind::Text) {
                long double f = 0;
                if (!TryValFloat(TrimString(v.Text), f)) {
                    throw EConvertError(Quoted(v.Text) + u" is not a valid floating point value");
                }
                return TZovMemValue::OfFloat(f);
            }
            break;
        case TClass::Boolean:
            if (v.Kind == TKind::Integer) return TZovMemValue::OfBoolean(v.Int != 0);
            if (v.Kind == TKind::Text) {
                String t = UpperCaseAscii(TrimString(v.Text));
                // Storing accepts just these four spellings after trimming, in either letter case.
                // "yes" raises here, although AsBoolean would read it as true from a text field.
                if (t == u"TRUE" || t == u"1") return TZovMemValue::OfBoolean(true);
                if (t == u"FALSE" || t == u"0") return TZovMemValue::OfBoolean(false);
                throw EConvertError(Quoted(v.Text) + u" is not a valid boolean value");
            }
            break;
        case TClass::DateTime:
            // A float is taken as a day count. An integer has no branch in this class and ends in
            // the error below.
            if (v.Kind == TKind::Float)
                return TZovMemValue::OfDateTime(static_cast<double>(v.Float));
            if (v.Kind == TKind::Text) {
                double dt = 0;
                if (!TryIsoDateTime(TrimString(v.Text), dt)) {
                    throw EConvertError(Quoted(v.Text) + u" is not a valid date and time");
                }
                return TZovMemValue::OfDateTime(dt);
            }
            break;
        case TClass::Text:
        case TClass::Memo:
            // Text fields convert bytes but do not format numbers, booleans or dates; the caller
            // has to supply those as text.
            if (v.Kind == TKind::Bytes) return TZovMemValue::OfText(AnsiToString(v.Bytes));
            break;
        case TClass::Blob:
            if (v.Kind == TKind::Text) return TZovMemValue::OfBytes(StringToAnsi(v.Text));
            break;
        case TClass::Unknown:
            break;
        }
        throw EConvertError(u"A value of another kind cannot be stored in field " + Quoted(FName));
    }

    TView V() const { return FOwner.View(FIndex); }
    EInvalidCast CastError(const char16_t* what) const {
        return EInvalidCast(u"Field " + Quoted(FName) + u" cannot be read as " + what);
    }

    TZovMemDataSet& FOwner;
    int32_t FIndex;
    String FName;
    TZovFieldType FType;
    // Must be declared before FKind, whose initializer uses it; members are initialized in
    // declaration order.
    TClass FClass;
    TKind FKind; ///< the kind every value is stored as
};

TZovMemDataSet::TZovMemDataSet(String name) : FName(std::move(name)) {}
TZovMemDataSet::~TZovMemDataSet() = default;

void TZovMemDataSet::AddField(String name, TZovFieldType type) {
    // Records lie one after another in FSlots with one slot per field, so another field would
    // shift the position of every value already stored.
    if (FRecordCount > 0) throw EListError("Fields cannot be added to a dataset with records");
    // The key is the upper-cased name, so "Name" and "NAME" are duplicates. The index entry is
    // made before the field is pushed, while the field count still equals the new field's index.
    if (!FFieldIndex.try_emplace(UpperCaseAscii(name), FieldCount()).second) {
        throw EListError(u"Duplicate field name '" + name + u"'");
    }
    FFields.push_back(std::make_unique<TMemField>(*this, FieldCount(), std::move(name), type));
}

void TZovMemDataSet::AppendRecord(std::vector<TZovMemValue> values) {
    AppendValues(values);
}

// Converts the caller's values in place. If one fails, the dataset is unchanged, but values before
// it in the span may already have their new kind.
void TZovMemDataSet::AppendValues(std::span<TZovMemValue> values) {
    if (values.size() > FFields.size()) {
        throw EListError("A record has more values than the dataset has fields");
    }
    // Every value is converted before any is stored: a failed record adds nothing.
    for (size_t i = 0; i < values.size(); ++i)
        FFields[i]->Normalize(values[i]);
    for (const TZovMemValue& v : values)
        Pack(v, FSlots.emplace_back()); // made in place: a slot handed back whole stalls
    // A short record is filled up so that it still takes FFields.size() slots. With three fields
    // and two values, one default slot is added.
    for (size_t i = values.size(); i < FFields.size(); ++i)
        FSlots.emplace_back();
    ++FRecordCount;
    // The first record puts the cursor on itself and ends the empty state. Later appends leave the
    // cursor and its flags alone.
    if (FRecordCount == 1) {
        FCurrent = 0;
        FEof = false;
        FBof = true;
    }
}

// Slots hold offsets into the arenas, so all of them are emptied together. The fields remain and
// new records can be appended straight away.
void TZovMemDataSet::ClearRecords() {
    FSlots.clear();
    FTexts.clear();
    FBytes.clear();
    FWideFloats.clear();
    FRecordCount = 0;
    FCurrent = 0;
    FEof = true;
    FBof = true;
}

void TZovMemDataSet::First() {
    FCurrent = 0;
    FBof = true;
    FEof = (FRecordCount == 0);
}

void TZovMemDataSet::Next() {
    // On the last of three records FCurrent is 2 and 3 is not below the count, so the cursor stays
    // there and only the flags change.
    if (!(FRecordCount == 0) && FCurrent + 1 < RecordCount()) {
        ++FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
        if (!(FRecordCount == 0)) FBof = false;
    }
}

void TZovMemDataSet::Prior() {
    // On the first record the cursor stays at 0 and FBof reports the attempt to go before it. An
    // empty dataset keeps FEof set as well.
    if (FCurrent > 0 && !(FRecordCount == 0)) {
        --FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
        if (!(FRecordCount == 0)) FEof = false;
    }
}

void TZovMemDataSet::Last() {
    FCurrent = (FRecordCount == 0) ? 0 : RecordCount() - 1;
    // As with any dataset, the cursor on the last record after Last reports the end.
    FEof = true;
    FBof = (FRecordCount == 0);
}

TZovField& TZovMemDataSet::Field(int32_t index) {
    if (index < 0 || index >= FieldCount()) {
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    }
    return *FFields[static_cast<size_t>(index)];
}

// Folds the name exactly as AddField does, so lookup ignores ASCII letter case. An unknown name
// gives a null pointer, unlike Field, which raises for a bad index.
TZovField* TZovMemDataSet::FindField(std::u16string_view name) {
    auto it = FFieldIndex.find(UpperCaseAscii(name));
    return it == FFieldIndex.end() ? nullptr : FFields[static_cast<size_t>(it->second)].get();
}

// The bookmark is the raw bytes of the record index. Appending keeps it valid, but after
// ClearRecords and a refill the same bookmark names whatever record now has that index.
TZovBookmark TZovMemDataSet::GetBookmark() const {
    TZovBookmark b(sizeof(int32_t), '\0');
    std::memcpy(b.data(), &FCurrent, sizeof(int32_t));
    return b;
}

void TZovMemDataSet::GotoBookmark(const TZovBookmark& bookmark) {
    // A bookmark of the wrong size leaves rec at -1 and so meets the same error as an index out of
    // range. The cursor moves only after the check.
    int32_t rec = -1;
    if (bookmark.size() == sizeof(int32_t)) std::memcpy(&rec, bookmark.data(), sizeof(int32_t));
    if (rec < 0 || rec >= RecordCount()) throw EListError("Record not found");
    FCurrent = rec;
    FEof = false;
    FBof = false;
}

// Writes the layout that View, PieceOf and the fields' direct slot reads rely on: a value or arena
// offset at byte 0, a length at byte 8 and the short-decimal flag at byte 14. A change here has to
// be made in all of them.
void TZovMemDataSet::Pack(const TZovMemValue& v, TSlot& slot) {
    static_assert(sizeof(TSlot) == 16);
    slot.Kind = static_cast<uint8_t>(v.Kind);
    switch (v.Kind) {
    case TKind::Null:
        break;
    case TKind::Integer:
    case TKind::Boolean:
        Put(slot.Data, v.Int);
        break;
    case TKind::DateTime:
        Put(slot.Data, static_cast<double>(v.Float)); // a day count in double precision
        break;
    case TKind::Float:
        if constexpr (kFloatInSlot) {
            std::memcpy(slot.Data, &v.Float, kFloatBytes);
        } else {
            // The index is the size before the push, which is where the new number will land.
            Put(slot.Data, static_cast<uint64_t>(FWideFloats.size()));
            FWideFloats.push_back(v.Float);
        }
        slot.Data[kShortDecimalAt] = v.ShortDecimal ? 1 : 0;
        break;
    case TKind::Text:
        // The offset has to be taken before the text is appended. With 10 characters in the arena,
        // "abc" gets offset 10 and length 3, and the arena grows to 13.
        Put(slot.Data, static_cast<uint64_t>(FTexts.size()));
        Put(slot.Data + 8, static_cast<uint32_t>(v.Text.size()));
        FTexts += v.Text;
        break;
    case TKind::Bytes:
        Put(slot.Data, static_cast<uint64_t>(FBytes.size()));
        Put(slot.Data + 8, static_cast<uint32_t>(v.Bytes.size()));
        FBytes += v.Bytes;
        break;
    }
}

// Reads the kind without unpacking the value, which is all IsNull needs. A missing slot counts as
// null.
TZovMemValue::TKind TZovMemDataSet::KindOf(int32_t fieldIndex) const {
    const TSlot* slot = SlotOf(fieldIndex);
    return slot == nullptr ? TKind::Null : static_cast<TKind>(slot->Kind);
}

// The inverse of Pack. Texts and bytes are not copied but point into the arenas, so the result is
// meant for immediate use.
TZovMemDataSet::TView TZovMemDataSet::View(int32_t fieldIndex) const {
    TView v;
    const TSlot* found = SlotOf(fieldIndex);
    if (found == nullptr) return v;
    const TSlot& slot = *found;
    v.Kind = static_cast<TKind>(slot.Kind);
    switch (v.Kind) {
    case TKind::Null:
        break;
    case TKind::Integer:
    case TKind::Boolean:
        v.Int = Get<int64_t>(slot.Data);
        break;
    case TKind::DateTime:
        v.Float = Get<double>(slot.Data);
        break;
    case TKind::Float:
        if constexpr (kFloatInSlot) {
            v.Float = FloatIn(slot.Data);
        } else {
            v.Float = FWideFloats[Get<uint64_t>(slot.Data)];
        }
        v.ShortDecimal = slot.Data[kShortDecimalAt] != 0;
        break;
    case TKind::Text:
        v.Text = PieceOf(FTexts, slot.Data);
        break;
    case TKind::Bytes:
        v.Bytes = PieceOf(FBytes, slot.Data);
        break;
    }
    return v;
}

// Copies the text and bytes out of the arenas, so unlike a TView the result stays valid after
// records are appended or cleared.
TZovMemValue TZovMemDataSet::Value(int32_t fieldIndex) const {
    const TView v = View(fieldIndex);
    TZovMemValue r;
    r.Kind = v.Kind;
    r.ShortDecimal = v.ShortDecimal;
    r.Int = v.Int;
    r.Float = v.Float;
    r.Text = String(v.Text);
    r.Bytes = std::string(v.Bytes);
    return r;
}

} // namespace zov
