// Pieces shared by the dataset sources: typed column names, text readers for the value
// forms the sources accept, type inference of untyped columns, and file reading.
#pragma once

#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zov {

/// A column name split from its type suffix ("Price:number").
struct TZovTypedName {
    /// The name without the suffix, UTF-8.
    std::string Name;
    /// The type the suffix asks for; empty when the name has none.
    std::optional<TZovFieldType> Type;
};

/// Splits a column name at its last ':' into name and type (number, boolean, date, datetime,
/// string, graphic; any ASCII case). Raises EConvertError "unknown type 'x'" for another suffix.
TZovTypedName SplitTypedName(std::string_view column);

/// An integer in decimal digits with an optional sign; surrounding blanks are ignored.
std::optional<int64_t> ReadIntegerText(std::string_view text);
/// A decimal number with '.' and an optional exponent; surrounding blanks are ignored.
std::optional<long double> ReadNumberText(std::string_view text);
/// "true"/"false" in any ASCII case, or "1"/"0"; surrounding blanks are ignored.
std::optional<bool> ReadBooleanText(std::string_view text);
/// An ISO date "YYYY-MM-DD", optionally followed by "T" or a blank and "HH:MM[:SS[.fff]]", as
/// days since 1899-12-30. hasTime (when given) tells whether a time part was present.
std::optional<double> ReadIsoDateTime(std::string_view text, bool* hasTime = nullptr);

/// Days since 1899-12-30 as ISO text: "2026-03-14", or "2026-03-14 09:30:00" with a time.
std::string IsoDateText(double days);

/// Infers the type of an untyped text column from its non-empty values: all integers gives
/// ftLargeint, all numbers ftFloat, all true/false ftBoolean, all ISO dates ftDate, dates
/// with times ftDateTime, anything else (or no value at all) ftString.
class TZovTypeGuess {
public:
    /// Takes one non-empty value into account.
    void Add(std::string_view text);
    /// The type every value taken so far reads as.
    TZovFieldType Result() const;

private:
    bool FAny = false;
    bool FInteger = true;
    bool FNumber = true;
    bool FBoolean = true;
    bool FDate = true;
    bool FDateTime = true;
};

/// Text (UTF-8) as a stored value of a field type (ftLargeint, ftFloat, ftBoolean, ftDate,
/// ftDateTime, ftString, ftBlob). Raises EConvertError naming the text when it does not read
/// as that type.
TZovMemValue TextToMemValue(std::string_view text, TZovFieldType type);
/// TextToMemValue into a value kept from record to record: its text and bytes buffers are
/// reused, and the members its new kind does not use are left as they were.
void TextIntoMemValue(std::string_view text, TZovFieldType type, TZovMemValue& value);

/// The directory part of a path, with its trailing '/', or "" for a bare file name.
std::string DirectoryOf(const std::string& path);
/// The bytes of a picture file named in a graphic column; a relative path is taken from
/// baseDir. Raises EConvertError "cannot read picture file '<path>': <reason>".
std::string ReadPictureFile(std::string_view path, const std::string& baseDir);

/// The bytes of a source, read forwards from any place: a text in memory, or a file read in
/// blocks so that only a block (or the longest line) is held.
class TSourceBytes {
public:
    /// A text in memory; it must outlive the reader.
    explicit TSourceBytes(std::string_view text) : FText(text), FEnd(true) {}
    /// A file; source names it in messages. Raises EIOError
    /// "<source>: cannot open the file: <reason>".
    TSourceBytes(const std::string& path, const String& source);
    ~TSourceBytes();
    TSourceBytes(const TSourceBytes&) = delete;
    TSourceBytes& operator=(const TSourceBytes&) = delete;

    /// Steps over a UTF-8 byte-order mark at the place read next.
    void SkipBom();
    /// The next line with its line end (CR, LF or CR LF); false at the end of the bytes.
    bool NextLine(std::string_view& line);
    /// The end of the bytes at hand: those after the line NextLine gave, up to here, may be
    /// read (not used) until the next call.
    const char* HeldEnd() const { return FText.data() + FText.size(); }
    /// The next byte without reading it; false at the end of the bytes.
    bool Peek(char& c) {
        if (FPos == FText.size() && !Fill()) return false;
        c = FText[FPos];
        return true;
    }
    /// Reads the byte Peek gave.
    void Skip() { ++FPos; }
    /// Where the next byte read stands.
    int64_t Offset() const { return FBase + static_cast<int64_t>(FPos); }
    /// Goes back (or on) to an offset Offset gave.
    void Seek(int64_t offset);

private:
    bool Fill();
    [[noreturn]] void ReadFault(int err) const;

    String FSource;
    int FFd = -1;
    std::string FBuffer;
    std::string_view FText; ///< the bytes at hand: the whole text, or the filled buffer
    int64_t FBase = 0;      ///< offset of FText's first byte
    size_t FPos = 0;
    bool FEnd = false; ///< nothing more to read
};

/// A streamed dataset over a source that reads its records in turn: Columns(), Name(c) (UTF-8)
/// and Type(c) of its columns, Count() when a first pass counted the records, Read(values),
/// Position() and Seek(position) as TZovStreamDataSet asks for them.
template <class TSource> class TZovSourceDataSet final : public TZovStreamDataSet {
public:
    TZovSourceDataSet(const String& name, std::unique_ptr<TSource> source)
        : TZovStreamDataSet(name), FSource(std::move(source)) {
        for (size_t c = 0; c < FSource->Columns(); ++c)
            AddField(FromUtf8(FSource->Name(c)), FSource->Type(c));
        if (const std::optional<int64_t> count = FSource->Count()) SetKnownCount(*count);
        Start();
    }

protected:
    bool ReadRecord(std::vector<TZovMemValue>* values) override { return FSource->Read(values); }
    TPosition Position() const override { return FSource->Position(); }
    void Seek(const TPosition& position) override { FSource->Seek(position); }

private:
    std::unique_ptr<TSource> FSource;
};

/// Calls load(). Sizes beyond the memory leave as EIOError "<source>: not enough memory for
/// the data" rather than as the standard library's exceptions.
template <class TLoad> auto WithMemoryGuard(const String& source, TLoad&& load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        throw EIOError(source + u": not enough memory for the data");
    } catch (const std::length_error&) {
        throw EIOError(source + u": not enough memory for the data");
    }
}

/// A hidden folder made beside files for the files of their making, removed with its contents
/// when the object goes. Raises EInOutError when it cannot be made.
class TWorkFolder {
public:
    explicit TWorkFolder(const std::string& beside);
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

/// Text of a message part quoted with single quotes.
String QuotedUtf8(std::string_view text);

} // namespace zov
