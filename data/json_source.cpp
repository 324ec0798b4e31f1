/*
 * Turns a JSON array of objects into a dataset without holding the whole document as a tree.
 * Building a TJsonSource streams the bytes through TSurveyReader, which builds one record at a
 * time and hands it to Survey to collect the fields, their types and the record count. The bytes
 * are then rewound to the first record, and a Read parses one object and stores its values by the
 * types now settled. Both passes move the single read position in FBytes, so the survey must
 * finish before the first Read. A bad record found by the survey therefore stops the dataset from
 * opening at all.
 */
#include <zovrtf/data/json_source.h>

#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zov {

namespace {

// Keys keep their order so that fields come in the order the file names them.
using TJson = nlohmann::ordered_json;

enum class TJsonKind { Integer, Number, Boolean, String };

struct TJsonField {
    std::string Name;
    std::string Key;                       // the first key naming the field, with its suffix
    std::optional<TZovFieldType> Declared; // from a type suffix
    std::optional<TJsonKind> Kind;         // of the values seen, when untyped
    // Both flags start true and only strings clear them, so they mean something only when Kind is
    // String.
    bool AllDates = true;
    bool AllDateTimes = true;
    TZovFieldType Type = TZovFieldType::ftString;
};

const char16_t* KindText(TJsonKind k) {
    switch (k) {
    case TJsonKind::Integer:
    case TJsonKind::Number:
        return u"a number";
    case TJsonKind::Boolean:
        return u"a boolean";
    case TJsonKind::String:
        return u"a string";
    }
    return u"a value";
}

// The library holds a non-negative integer as unsigned and a negative one as signed, so only the
// unsigned form can pass the limit: 9223372036854775807 fits, 9223372036854775808 does not and is
// taken as a Number.
bool FitsInt64(const TJson& v) {
    return !v.is_number_unsigned() ||
           v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

// Rewrites "[json.exception.parse_error.101] parse error at line 2, column 5: what" as
// "<source>:2:5: what".
String ParseErrorText(const String& source, const std::string& what) {
    static constexpr std::string_view lineTag = "at line ", columnTag = ", column ";
    // Each search starts at the last match and a miss passes npos on, so the one test below covers
    // all three marks.
    size_t l = what.find(lineTag);
    size_t c = l == std::string::npos ? l : what.find(columnTag, l);
    size_t colon = c == std::string::npos ? c : what.find(": ", c);
    if (colon == std::string::npos) return source + u": " + FromUtf8(what);
    long line = std::strtol(what.c_str() + l + lineTag.size(), nullptr, 10);
    long column = std::strtol(what.c_str() + c + columnTag.size(), nullptr, 10);
    return source + u":" + IntToStr(line) + u":" + IntToStr(column) + u": " +
           FromUtf8(what.substr(colon + 2));
}

// The bytes of a source as the input iterator the JSON library reads from.
class TByteIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    TByteIterator() = default; // the end
    // Copies share one TSourceBytes, so the position moves for all of them and outlasts the
    // parser; Read counts on this to go on just behind the last object.
    explicit TByteIterator(TSourceBytes& bytes) : FBytes(&bytes) {}
    char operator*() const {
        char c = 0;
        FBytes->Peek(c);
        return c;
    }
    TByteIterator& operator++() {
        FBytes->Skip();
        return *this;
    }
    // Equality only tells whether both are at the end. Two iterators still inside the bytes
    // compare equal wherever they are, which is enough for the library's test against the end.
    bool operator==(const TByteIterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const TByteIterator& other) const { return !(*this == other); }

private:
    bool AtEnd() const {
        char c = 0;
        return FBytes == nullptr || !FBytes->Peek(c);
    }
    TSourceBytes* FBytes = nullptr;
};

// A JSON source: a first pass reads the whole document for the fields and their types,
// checking every record; then its records are read one object at a time.
class TJsonSource {
public:
    TJsonSource(std::unique_ptr<TSourceBytes> bytes, const std::string& sourceName,
                const std::string& baseDir)
        : FBytes(std::move(bytes)), FSource(FromUtf8(sourceName)), FBaseDir(baseDir) {
        TSurveyReader reader(*this);
        // Parsing is strict by default, so anything but blanks after the closing bracket is an
        // error here, and Read need not look beyond the last record.
        TJson::sax_parse(TByteIterator(*FBytes), TByteIterator(), &reader);
        if (!FStart) throw EIOError(FSource + u": the top level is not an array of objects");
        FCount = static_cast<int64_t>(reader.Records());
        // Types are settled only now because the last record can still change one: an integer
        // field becomes ftFloat at its first fraction.
        for (TJsonField& f : FFields)
            f.Type = FieldType(f);
        FBytes->Seek(*FStart);
    }

    // The fields, named and typed, and the number of records.
    size_t Columns() const { return FFields.size(); }
    const std::string& Name(size_t i) const { return FFields[i].Name; }
    TZovFieldType Type(size_t i) const { return FFields[i].Type; }
    std::optional<int64_t> Count() const { return FCount; }

    // Reads the next record; with values, stores its values there (one per field).
    bool Read(std::vector<TZovMemValue>* values) {
        char c = 0;
        // Separators are skipped loosely, commas among them, since the first pass has checked the
        // grammar. After the last record the closing bracket stops the loop and ends the reading.
        while (FBytes->Peek(c) && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','))
            FBytes->Skip();
        if (c != '{' || FRecord >= FCount) return false;
        TJson object;
        TRecordReader reader(*this, object);
        // The final false turns strict parsing off: the parser stops at the object's closing brace
        // and does not object to the comma or bracket that follows.
        TJson::sax_parse(TByteIterator(*FBytes), TByteIterator(), &reader,
                         nlohmann::detail::input_format_t::json, false);
        // Without values the object is still parsed, which is how a record is skipped. FRecord
        // rises only afterwards, so that errors name this record.
        if (values != nullptr) Record(static_cast<size_t>(FRecord), object, *values);
        ++FRecord;
        return true;
    }

    // Where the next record begins: its byte offset, and its number in place of a line.
    TZovStreamDataSet::TPosition Position() const { return {FBytes->Offset(), FRecord}; }
    // A position taken after a Read lies just behind that object, and the next Read skips the
    // comma from there. Offset and number go back together, since the number serves the end test
    // and the messages.
    void Seek(const TZovStreamDataSet::TPosition& position) {
        FBytes->Seek(position.Offset);
        FRecord = position.Line;
    }

private:
    // The first pass: the library's own document builder for one record at a time, told
    // which record and field it is in, so that its errors leave as EIOError and a number out
    // of range is named by record and field. Each record is looked at as it ends.
    class TSurveyReader {
    public:
        using number_integer_t = TJson::number_integer_t;
        using number_unsigned_t = TJson::number_unsigned_t;
        using number_float_t = TJson::number_float_t;
        using string_t = TJson::string_t;
        using binary_t = TJson::binary_t;

        explicit TSurveyReader(TJsonSource& source) : FSource(source) {}

        size_t Records() const { return FRecords; }

        // The value handlers call Value before they touch FDom, which is empty until the first
        // record begins.
        bool null() {
            Value();
            return FDom->null();
        }
        bool boolean(bool v) {
            Value();
            return FDom->boolean(v);
        }
        bool number_integer(number_integer_t v) {
            Value();
            return FDom->number_integer(v);
        }
        bool number_unsigned(number_unsigned_t v) {
            Value();
            return FDom->number_unsigned(v);
        }
        bool number_float(number_float_t v, const string_t& s) {
            Value();
            return FDom->number_float(v, s);
        }
        bool string(string_t& v) {
            Value();
            return FDom->string(v);
        }
        bool binary(binary_t& v) {
            Value();
            return FDom->binary(v);
        }
        bool start_object(size_t n) {
            // Directly inside the top array an object is a record. It gets an empty FObject and a
            // fresh builder, since a builder keeps a reference to its target and the state of the
            // nesting.
            if (FDepth == 1) {
                ++FRecords;
                FObject = TJson();
                FDom.emplace(FObject);
            } else {
                Value();
            }
            ++FDepth;
            return FDom->start_object(n);
        }
        bool key(string_t& k) {
            // Only the record's own keys are kept, so a number out of range inside a nested object
            // is named by the outer field.
            if (FDepth == 2) FKey = k;
            return FDom->key(k);
        }
        bool end_object() {
            // The depth drops first: from 2 to 1 the record itself has closed, from 3 to 2 only
            // something nested. The builder must close the object before Survey looks at it.
            --FDepth;
            const bool done = FDom->end_object();
            if (FDepth == 1) FSource.Survey(FRecords - 1, FObject);
            return done;
        }
        bool start_array(size_t n) {
            // The top array is kept from the builder, so end_array leaves it out too. The parser
            // has read no further than the bracket here, so the offset is where the first record
            // can begin.
            if (FDepth == 0) {
                FSource.FStart = FSource.FBytes->Offset();
                ++FDepth;
                return true;
            }
            Value();
            ++FDepth;
            return FDom->start_array(n);
        }
        bool end_array() {
            --FDepth;
            return FDepth == 0 || FDom->end_array();
        }

        template <class TError>
        bool parse_error(size_t, const std::string& token, const TError& e) {
            // 406: a number beyond the range of a double; every other error is one of syntax.
            if (e.id != 406) throw EIOError(ParseErrorText(FSource.FSource, e.what()));
            const String what = u"the number " + FromUtf8(token) + u" is out of range";
            if (FDepth == 0) throw EIOError(FSource.FSource + u": " + what);
            // Between records FRecords counts those already begun, so after two of them a number
            // in third place is reported as record 3. Inside a record it includes the current one,
            // hence the minus 1 below.
            if (FDepth == 1) {
                throw EIOError(FSource.FSource + u": record " + RecordNo(FRecords) + u": " + what);
            }
            throw EIOError(FSource.At(FRecords - 1, FKey) + what);
        }

    private:
        // Only an array of objects is a dataset.
        void Value() {
            if (FDepth == 0) {
                throw EIOError(FSource.FSource + u": the top level is not an array of objects");
            }
            if (FDepth == 1) {
                throw EIOError(FSource.FSource + u": record " + RecordNo(FRecords) +
                               u" is not an object");
            }
        }

        TJsonSource& FSource;
        TJson FObject; // the record being read
        std::optional<nlohmann::detail::json_sax_dom_parser<TJson>> FDom;
        // 0 outside the top array, 1 between its records, 2 in a record, 3 or more in something
        // nested.
        size_t FDepth = 0;
        size_t FRecords = 0; // begun so far
        std::string FKey;    // of the field being read
    };

    // The second pass: one record, checked by the first.
    class TRecordReader : public nlohmann::detail::json_sax_dom_parser<TJson> {
    public:
        TRecordReader(const TJsonSource& source, TJson& object)
            : json_sax_dom_parser(object), FSource(source) {}
        // Hides the base method. The parser is a template on the reader's type, so it calls this
        // one although nothing is virtual.
        template <class TError> bool parse_error(size_t, const std::string&, const TError& e) {
            throw EIOError(FSource.FSource + u": record " + RecordNo(FSource.FRecord) + u": " +
                           FromUtf8(e.what()));
        }

    private:
        const TJsonSource& FSource;
    };

    static String RecordNo(size_t r) { return IntToStr(static_cast<int64_t>(r) + 1); }
    static String RecordNo(int64_t r) { return IntToStr(r + 1); }

    String At(size_t r, const std::string& field) const {
        return FSource + u": record " + RecordNo(r) + u", field " + QuotedUtf8(field) + u": ";
    }

    size_t FieldIndex(size_t r, const std::string& key) {
        TZovTypedName typed;
        try {
            typed = SplitTypedName(key);
        } catch (const EConvertError& e) {
            throw EIOError(At(r, key) + e.Message());
        }
        if (typed.Name.empty()) {
            throw EIOError(FSource + u": record " + RecordNo(r) + u": a field has no name");
        }
        // The size before the push is the index the new field will get; a known name keeps its
        // own. Fields are only appended, so indexes stay valid.
        auto [it, added] = FIndex.try_emplace(typed.Name, FFields.size());
        if (added) {
            // FIndex tells names apart by case and FNames does not: "Total" after "total" is new
            // to the first and refused by the second.
            if (!FNames.insert(UpperCaseAscii(FromUtf8(typed.Name))).second) {
                throw EIOError(FSource + u": duplicate field name " + QuotedUtf8(typed.Name));
            }
            FFields.push_back(TJsonField{typed.Name, key, typed.Type, {}});
        }
        TJsonField& f = FFields[it->second];
        // Every key of a field must carry the type of its first one; a suffix in one record and
        // none in another would leave the type in doubt.
        if (f.Declared != typed.Type) {
            throw EIOError(At(r, key) + u"the field is typed differently by " + QuotedUtf8(f.Key));
        }
        return it->second;
    }

    // Takes one record into account for the fields and their types, and checks it.
    void Survey(size_t r, const TJson& object) {
        // Marks the fields this record has given. FieldIndex may add a field during the loop, so
        // the vector is grown after the call and before it is indexed.
        std::vector<bool> given(FFields.size());
        for (const auto& [key, value] : object.items()) {
            const size_t i = FieldIndex(r, key);
            given.resize(FFields.size());
            TJsonField& f = FFields[i];
            // The builder has already merged identical keys, the last value winning, so this meets
            // keys spelled differently that split into the same name and type.
            if (given[i]) throw EIOError(At(r, f.Name) + u"the field is given twice");
            given[i] = true;
            if (value.is_structured()) {
                throw EIOError(At(r, f.Name) + u"nested objects and arrays are not supported");
            }
            if (value.is_null()) continue;
            if (f.Declared) {
                // Picture files are not opened in this pass, only when the record is read with its
                // values.
                if (*f.Declared == TZovFieldType::ftGraphic) continue;
                try {
                    // The result is dropped: the conversion runs only to report a bad value now,
                    // with its record and field.
                    TextToMemValue(DeclaredText(value), *f.Declared);
                } catch (const EConvertError& e) {
                    throw EIOError(At(r, f.Name) + e.Message());
                }
                continue;
            }
            TJsonKind kind = value.is_boolean()                              ? TJsonKind::Boolean
                             : value.is_string()                             ? TJsonKind::String
                             : value.is_number_integer() && FitsInt64(value) ? TJsonKind::Integer
                                                                             : TJsonKind::Number;
            if (kind == TJsonKind::String) {
                bool hasTime = false;
                bool date =
                    ReadIsoDateTime(value.get_ref<const std::string&>(), &hasTime).has_value();
                // A date with a time clears only AllDates, other text clears both. A plain date
                // followed by one with a time gives ftDateTime; a single ordinary word makes the
                // field ftString.
                f.AllDateTimes = f.AllDateTimes && date;
                f.AllDates = f.AllDates && date && !hasTime;
            }
            bool numeric = kind == TJsonKind::Integer || kind == TJsonKind::Number;
            if (!f.Kind) {
                // Numbers widen one way: 1, 2.5, 3 goes from Integer to Number and stays there,
                // giving ftFloat. Mixing numbers, booleans and strings is an error.
                f.Kind = kind;
            } else if (*f.Kind == TJsonKind::Integer && kind == TJsonKind::Number) {
                f.Kind = TJsonKind::Number;
            } else if (*f.Kind != kind && !(numeric && *f.Kind == TJsonKind::Number)) {
                throw EIOError(At(r, f.Name) + u"expected " + KindText(*f.Kind) + u", found " +
                               KindText(kind));
            }
        }
    }

    static TZovFieldType FieldType(const TJsonField& f) {
        if (f.Declared) return *f.Declared;
        // No record gave a value other than null, so there is nothing to judge by.
        if (!f.Kind) return TZovFieldType::ftString;
        switch (*f.Kind) {
        case TJsonKind::Integer:
            return TZovFieldType::ftLargeint;
        case TJsonKind::Number:
            return TZovFieldType::ftFloat;
        case TJsonKind::Boolean:
            return TZovFieldType::ftBoolean;
        case TJsonKind::String:
            break;
        }
        // AllDates is tried first because a field of plain dates leaves both flags true.
        return f.AllDates       ? TZovFieldType::ftDate
               : f.AllDateTimes ? TZovFieldType::ftDateTime
                                : TZovFieldType::ftString;
    }

    void Record(size_t r, const TJson& object, std::vector<TZovMemValue>& values) const {
        // What the vector held before would otherwise show through where this record omits a field
        // or gives null.
        for (TZovMemValue& v : values)
            v = TZovMemValue();
        for (const auto& [key, value] : object.items()) {
            if (value.is_null()) continue;
            // The first pass entered the name of every key, so the lookup finds it; the suffix is
            // cut off again because FIndex holds bare names.
            const size_t i = FIndex.at(SplitTypedName(key).Name);
            try {
                values[i] = Value(FFields[i], value);
            } catch (const EConvertError& e) {
                throw EIOError(At(r, FFields[i].Name) + e.Message());
            }
        }
    }

    // A typed field reads every value through its text form.
    static std::string DeclaredText(const TJson& value) {
        // A string goes in without its quotes, anything else as JSON writes it: the number 12
        // becomes the text 12.
        return value.is_string() ? value.get_ref<const std::string&>() : value.dump();
    }

    TZovMemValue Value(const TJsonField& f, const TJson& value) const {
        if (f.Declared) {
            if (f.Type == TZovFieldType::ftGraphic) {
                return TZovMemValue::OfBytes(ReadPictureFile(DeclaredText(value), FBaseDir));
            }
            return TextToMemValue(DeclaredText(value), f.Type);
        }
        switch (f.Type) {
        case TZovFieldType::ftLargeint:
            // An untyped field has this type only if all its values passed FitsInt64, so the read
            // cannot overflow.
            return TZovMemValue::OfInteger(value.get<int64_t>());
        case TZovFieldType::ftFloat:
            return TZovMemValue::OfFloat(value.get<long double>());
        case TZovFieldType::ftBoolean:
            return TZovMemValue::OfBoolean(value.get<bool>());
        case TZovFieldType::ftDate:
        case TZovFieldType::ftDateTime:
            return TextToMemValue(value.get_ref<const std::string&>(), f.Type);
        default:
            // Only strings get here: a field that is null throughout is ftString too, but Record
            // skips nulls.
            return TZovMemValue::OfText(FromUtf8(value.get_ref<const std::string&>()));
        }
    }

    std::unique_ptr<TSourceBytes> FBytes;
    String FSource;
    std::string FBaseDir;
    std::vector<TJsonField> FFields;
    std::unordered_map<std::string, size_t> FIndex;
    std::unordered_set<String> FNames; // upper-cased, as fields are found
    std::optional<int64_t> FStart;     // where the records begin, after the array's bracket
    int64_t FCount = 0;
    int64_t FRecord = 0; // the record read next
};

using TJsonDataSet = TZovSourceDataSet<TJsonSource>;

std::unique_ptr<TZovStreamDataSet> OpenJson(const String& name, std::unique_ptr<TSourceBytes> bytes,
                                            const std::string& sourceName,
                                            const std::string& baseDir) {
    // The guard covers the source's constructor, because the survey of the whole document runs
    // there.
    return WithMemoryGuard(FromUtf8(sourceName), [&]() -> std::unique_ptr<TZovStreamDataSet> {
        return std::make_unique<TJsonDataSet>(
            name, std::make_unique<TJsonSource>(std::move(bytes), sourceName, baseDir));
    });
}

} // namespace

std::unique_ptr<TZovMemDataSet> LoadJsonText(const String& name, std::string_view text,
                                             const std::string& sourceName,
                                             const std::string& baseDir) {
    auto ds = OpenJson(name, std::make_unique<TSourceBytes>(text), sourceName, baseDir);
    // OpenJson's guard has ended by now, so reading the records needs its own.
    return WithMemoryGuard(FromUtf8(sourceName), [&] { return ds->ReadAll(); });
}

std::unique_ptr<TZovMemDataSet> LoadJsonFile(const String& name, const std::string& path) {
    auto ds = OpenJsonFile(name, path);
    return WithMemoryGuard(FromUtf8(path), [&] { return ds->ReadAll(); });
}

std::unique_ptr<TZovStreamDataSet> OpenJsonFile(const String& name, const std::string& path) {
    // The file's own folder becomes the base for the pictures it names.
    return OpenJson(name, std::make_unique<TSourceBytes>(path, FromUtf8(path)), path,
                    DirectoryOf(path));
}

} // namespace zov
