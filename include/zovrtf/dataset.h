// Dataset interfaces the engine reads, and a complete in-memory dataset.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zov {

/// Data type of a dataset field.
enum class TZovFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftWideMemo,
};

/// Blob-like field types (blob, memo, graphic, formatted memo, wide memo).
bool IsBlobFieldType(TZovFieldType type);

/// One field of the current record of a dataset.
class TZovField {
public:
    virtual ~TZovField() = default;
    /// The field's name.
    virtual String FieldName() const = 0;
    /// The field's data type.
    virtual TZovFieldType DataType() const = 0;
    /// True when the current record has no value for the field.
    virtual bool IsNull() const = 0;
    /// The value as text ("" for null). Raises EConvertError where no text form exists.
    virtual String AsString() const = 0;
    /// AsString in UTF-8.
    std::string AsStringUtf8() const { return ToUtf8(AsString()); }
    /// AsString's text without a copy where the field holds it, valid until the record
    /// changes; otherwise the text is made in buffer.
    virtual std::u16string_view TextView(String& buffer) const {
        buffer = AsString();
        return buffer;
    }
    /// The value as a 64-bit integer (0 for null); raises EConvertError or EInvalidCast.
    virtual int64_t AsInteger() const = 0;
    /// The value as a floating-point number (0 for null).
    virtual long double AsFloat() const = 0;
    /// The number that AsString's text reads back as, when the field makes that text from a
    /// number itself; false otherwise, and the text is read instead.
    virtual bool TextNumber(long double& /*value*/) const { return false; }
    /// AsFloat's value when the field knows, without working it out, that the value is what
    /// its 15-digit text reads back as (a number read from a short decimal text); false
    /// otherwise.
    virtual bool ShortDecimalNumber(long double& /*value*/) const { return false; }
    /// The value as currency (0 for null).
    virtual long double AsCurrency() const = 0;
    /// The value as a Boolean (false for null).
    virtual bool AsBoolean() const = 0;
    /// The value as days since 30 December 1899 (0 for null).
    virtual double AsDateTime() const = 0;
    /// The bytes of a blob field; raises EInvalidCast for other fields.
    virtual std::string BlobBytes() const = 0;
    /// Blob size in bytes (0 for null); raises EInvalidCast for other fields.
    std::size_t BlobSize() const { return BlobBytes().size(); }
};

/// An opaque position in a dataset.
using TZovBookmark = std::string;

/// The rows selected in a grid, as bookmarks.
class TZovBookmarkList {
public:
    virtual ~TZovBookmarkList() = default;
    /// Number of selected rows.
    virtual int32_t Count() const = 0;
    /// The bookmark of the selected row at index.
    virtual TZovBookmark Item(int32_t index) const = 0;
};

/// A plain vector of bookmarks.
class TZovBookmarkVector : public TZovBookmarkList {
public:
    TZovBookmarkVector() = default;
    /// The given bookmarks, in order.
    explicit TZovBookmarkVector(std::vector<TZovBookmark> items) : FItems(std::move(items)) {}
    int32_t Count() const override { return static_cast<int32_t>(FItems.size()); }
    TZovBookmark Item(int32_t index) const override {
        return FItems.at(static_cast<std::size_t>(index));
    }
    /// Adds a bookmark.
    void Add(TZovBookmark b) { FItems.push_back(std::move(b)); }

private:
    std::vector<TZovBookmark> FItems;
};

/// A dataset: a cursor over records, with data-aware controls that can be disabled.
class TZovDataSet {
public:
    virtual ~TZovDataSet() = default;
    /// The dataset's component name (used as its alias).
    virtual String Name() const = 0;
    /// Moves to the first record.
    virtual void First() = 0;
    /// Moves to the next record; at the last one sets Eof.
    virtual void Next() = 0;
    /// Moves to the previous record; at the first one sets Bof.
    virtual void Prior() = 0;
    /// Moves to the last record.
    virtual void Last() = 0;
    /// True past the last record (and for an empty dataset).
    virtual bool Eof() const = 0;
    /// True at the first record after First or an attempt to move before it.
    virtual bool Bof() const = 0;
    /// Number of fields.
    virtual int32_t FieldCount() const = 0;
    /// The field at a 0-based index.
    virtual TZovField& Field(int32_t index) = 0;
    /// The field of that name (case-insensitive), or null.
    virtual TZovField* FindField(std::u16string_view name) = 0;
    /// FindField with a name in UTF-8. A derived class that overrides FindField brings this
    /// one back with `using TZovDataSet::FindField;`.
    TZovField* FindField(std::string_view name) { return FindField(FromUtf8(name)); }
    /// Disables the data-aware controls (nests).
    virtual void DisableControls() = 0;
    /// Undoes one DisableControls.
    virtual void EnableControls() = 0;
    /// True while the controls are disabled.
    virtual bool ControlsDisabled() const = 0;
    /// The current record's bookmark.
    virtual TZovBookmark GetBookmark() const = 0;
    /// Moves to the record of a bookmark.
    virtual void GotoBookmark(const TZovBookmark& bookmark) = 0;
};

/// A value stored in an in-memory dataset: null, number, text or bytes.
struct TZovMemValue {
    enum class TKind { Null, Integer, Float, Boolean, DateTime, Text, Bytes };
    TKind Kind = TKind::Null;
    int64_t Int = 0;
    long double Float = 0;
    String Text;
    std::string Bytes;
    /// Float only: the value nearest a nonzero decimal text of at most 15 significant digits,
    /// so that its 15-digit text reads back as the value itself. Set by readers that know it.
    bool ShortDecimal = false;

    static TZovMemValue Null() { return {}; }
    static TZovMemValue OfInteger(int64_t v) {
        TZovMemValue r;
        r.Kind = TKind::Integer;
        r.Int = v;
        return r;
    }
    static TZovMemValue OfFloat(long double v) {
        TZovMemValue r;
        r.Kind = TKind::Float;
        r.Float = v;
        return r;
    }
    static TZovMemValue OfBoolean(bool v) {
        TZovMemValue r;
        r.Kind = TKind::Boolean;
        r.Int = v ? 1 : 0;
        return r;
    }
    static TZovMemValue OfDateTime(double v) {
        TZovMemValue r;
        r.Kind = TKind::DateTime;
        r.Float = v;
        return r;
    }
    static TZovMemValue OfText(String v) {
        TZovMemValue r;
        r.Kind = TKind::Text;
        r.Text = std::move(v);
        return r;
    }
    /// A text given in UTF-8.
    static TZovMemValue OfText(std::string_view utf8) { return OfText(FromUtf8(utf8)); }
    static TZovMemValue OfBytes(std::string v) {
        TZovMemValue r;
        r.Kind = TKind::Bytes;
        r.Bytes = std::move(v);
        return r;
    }
};

/// A complete in-memory dataset with typed fields. Values are kept compactly: 16 bytes each,
/// texts and bytes in one arena per dataset.
class TZovMemDataSet : public TZovDataSet {
public:
    /// An empty dataset with the given name.
    explicit TZovMemDataSet(String name);
    /// The same with a name in UTF-8.
    explicit TZovMemDataSet(std::string_view name) : TZovMemDataSet(FromUtf8(name)) {}
    ~TZovMemDataSet() override;
    /// Adds a field; only before the first record is added.
    void AddField(String name, TZovFieldType type);
    /// The same with a name in UTF-8.
    void AddField(std::string_view name, TZovFieldType type) { AddField(FromUtf8(name), type); }
    /// Appends a record; values are given per field, in field order (missing ones are null).
    void AppendRecord(std::vector<TZovMemValue> values);
    /// The same from values the call may convert in place, so that a caller can reuse them.
    void AppendValues(std::span<TZovMemValue> values);
    /// Removes every record; the fields stay, and so does the room the records took.
    void ClearRecords();
    /// Number of records.
    int32_t RecordCount() const { return FRecordCount; }
    /// The current record's index (0-based), or -1 when empty.
    int32_t RecNo() const { return FRecordCount == 0 ? -1 : FCurrent; }
    /// The disable count of the controls.
    int32_t DisableCount() const { return FDisableCount; }
    /// Renames the dataset.
    void SetName(String name) { FName = std::move(name); }

    String Name() const override { return FName; }
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override { return FEof; }
    bool Bof() const override { return FBof; }
    int32_t FieldCount() const override { return static_cast<int32_t>(FFields.size()); }
    TZovField& Field(int32_t index) override;
    TZovField* FindField(std::u16string_view name) override;
    using TZovDataSet::FindField;
    void DisableControls() override { ++FDisableCount; }
    void EnableControls() override {
        if (FDisableCount > 0) --FDisableCount;
    }
    bool ControlsDisabled() const override { return FDisableCount > 0; }
    TZovBookmark GetBookmark() const override;
    void GotoBookmark(const TZovBookmark& bookmark) override;

    /// The stored value of a field in the current record (null when there is none).
    TZovMemValue Value(int32_t fieldIndex) const;

private:
    class TMemField;
    struct TView;
    /// A stored value: a number, date or boolean in place, a text or bytes as a piece of
    /// an arena.
    struct TSlot {
        unsigned char Data[15] = {};
        uint8_t Kind = 0; ///< a TZovMemValue::TKind
    };
    /// The stored value of a field in the current record, texts and bytes in place.
    TView View(int32_t fieldIndex) const;
    /// The kind of that value alone.
    TZovMemValue::TKind KindOf(int32_t fieldIndex) const;
    /// The slot of a field in the current record; null when there is none.
    const TSlot* SlotOf(int32_t fieldIndex) const;
    /// Fills slot, a new one, with v.
    void Pack(const TZovMemValue& v, TSlot& slot);

    String FName;
    std::vector<std::unique_ptr<TMemField>> FFields;
    std::unordered_map<String, int32_t> FFieldIndex; ///< upper-cased name = index
    std::vector<TSlot> FSlots;                       ///< FieldCount() slots per record
    std::u16string FTexts;                           ///< the texts of every record
    std::string FBytes;                              ///< the bytes of every record
    std::vector<long double> FWideFloats; ///< numbers a slot cannot hold (128-bit long double)
    int32_t FRecordCount = 0;
    int32_t FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
    int32_t FDisableCount = 0;
};

// Read for every value a field gives: inline.
inline const TZovMemDataSet::TSlot* TZovMemDataSet::SlotOf(int32_t fieldIndex) const {
    // The slots' own count bounds the index.
    if (FRecordCount == 0 || fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= FFields.size())
        return nullptr;
    return &FSlots[static_cast<size_t>(FCurrent) * FFields.size() +
                   static_cast<size_t>(fieldIndex)];
}

} // namespace zov
