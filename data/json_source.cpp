#include <zovrtf/data/json_source.h>

#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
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

bool FitsInt64(const TJson& v) {
    return !v.is_number_unsigned() ||
           v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

// Rewrites "[json.exception.parse_error.101] parse error at line 2, column 5: what" as
// "<source>:2:5: what".
String ParseErrorText(const String& source, const std::string& what) {
    static constexpr std::string_view lineTag = "at line ", columnTag = ", column ";
    size_t l = what.find(lineTag);
    size_t c = l == std::string::npos ? l : what.find(columnTag, l);
    size_t colon = c == std::string::npos ? c : what.find(": ", c);
    if (colon == std::string::npos) return source + u": " + FromUtf8(what);
    long line = std::strtol(what.c_str() + l + lineTag.size(), nullptr, 10);
    long column = std::strtol(what.c_str() + c + columnTag.size(), nullptr, 10);
    return source + u":" + IntToStr(line) + u":" + IntToStr(column) + u": " +
           FromUtf8(what.substr(colon + 2));
}

class TJsonLoader {
public:
    TJsonLoader(const std::string& sourceName, const std::string& baseDir)
        : FSource(FromUtf8(sourceName)), FBaseDir(baseDir) {}

    std::unique_ptr<TZovMemDataSet> Load(const String& name, std::string_view text) {
        TJson doc;
        TDocumentReader reader(*this, doc);
        TJson::sax_parse(text, &reader);
        if (!doc.is_array())
            throw EIOError(FSource + u": the top level is not an array of objects");
        for (size_t r = 0; r < doc.size(); ++r) {
            if (!doc[r].is_object()) {
                throw EIOError(FSource + u": record " + RecordNo(r) + u" is not an object");
            }
            for (const auto& [key, value] : doc[r].items())
                Survey(r, key, value);
        }
        auto ds = std::make_unique<TZovMemDataSet>(name);
        for (TJsonField& f : FFields) {
            f.Type = FieldType(f);
            try {
                ds->AddField(FromUtf8(f.Name), f.Type);
            } catch (const EListError&) {
                throw EIOError(FSource + u": duplicate field name " + QuotedUtf8(f.Name));
            }
        }
        for (size_t r = 0; r < doc.size(); ++r)
            ds->AppendRecord(Record(r, doc[r]));
        ds->First();
        return ds;
    }

private:
    // The library's own document builder, told which record and field it is in, so that its
    // errors leave as EIOError and a number out of range is named by record and field.
    class TDocumentReader {
    public:
        using number_integer_t = TJson::number_integer_t;
        using number_unsigned_t = TJson::number_unsigned_t;
        using number_float_t = TJson::number_float_t;
        using string_t = TJson::string_t;
        using binary_t = TJson::binary_t;

        TDocumentReader(const TJsonLoader& loader, TJson& doc) : FLoader(loader), FDom(doc) {}

        bool null() {
            Value();
            return FDom.null();
        }
        bool boolean(bool v) {
            Value();
            return FDom.boolean(v);
        }
        bool number_integer(number_integer_t v) {
            Value();
            return FDom.number_integer(v);
        }
        bool number_unsigned(number_unsigned_t v) {
            Value();
            return FDom.number_unsigned(v);
        }
        bool number_float(number_float_t v, const string_t& s) {
            Value();
            return FDom.number_float(v, s);
        }
        bool string(string_t& v) {
            Value();
            return FDom.string(v);
        }
        bool binary(binary_t& v) {
            Value();
            return FDom.binary(v);
        }
        bool start_object(size_t n) {
            Value();
            ++FDepth;
            return FDom.start_object(n);
        }
        bool key(string_t& k) {
            if (FDepth == 2) FKey = k;
            return FDom.key(k);
        }
        bool end_object() {
            --FDepth;
            return FDom.end_object();
        }
        bool start_array(size_t n) {
            Value();
            ++FDepth;
            return FDom.start_array(n);
        }
        bool end_array() {
            --FDepth;
            return FDom.end_array();
        }

        template <class TError>
        bool parse_error(size_t, const std::string& token, const TError& e) {
            // 406: a number beyond the range of a double; every other error is one of syntax.
            if (e.id != 406) throw EIOError(ParseErrorText(FLoader.FSource, e.what()));
            const String what = u"the number " + FromUtf8(token) + u" is out of range";
            if (FDepth == 0) throw EIOError(FLoader.FSource + u": " + what);
            if (FDepth == 1) {
                throw EIOError(FLoader.FSource + u": record " + RecordNo(FRecords) + u": " + what);
            }
            throw EIOError(FLoader.At(FRecords - 1, FKey) + what);
        }

    private:
        // A value at the top level of the array opens the next record.
        void Value() {
            if (FDepth == 1) ++FRecords;
        }

        const TJsonLoader& FLoader;
        nlohmann::detail::json_sax_dom_parser<TJson> FDom;
        size_t FDepth = 0;
        size_t FRecords = 0; // begun so far
        std::string FKey;    // of the field being read
    };

    static String RecordNo(size_t r) { return IntToStr(static_cast<int64_t>(r) + 1); }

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
        auto [it, added] = FIndex.try_emplace(typed.Name, FFields.size());
        if (added) FFields.push_back(TJsonField{typed.Name, key, typed.Type, {}});
        TJsonField& f = FFields[it->second];
        if (f.Declared != typed.Type) {
            throw EIOError(At(r, key) + u"the field is typed differently by " + QuotedUtf8(f.Key));
        }
        return it->second;
    }

    void Survey(size_t r, const std::string& key, const TJson& value) {
        TJsonField& f = FFields[FieldIndex(r, key)];
        if (value.is_structured()) {
            throw EIOError(At(r, f.Name) + u"nested objects and arrays are not supported");
        }
        if (value.is_null() || f.Declared) return;
        TJsonKind kind = value.is_boolean()                              ? TJsonKind::Boolean
                         : value.is_string()                             ? TJsonKind::String
                         : value.is_number_integer() && FitsInt64(value) ? TJsonKind::Integer
                                                                         : TJsonKind::Number;
        if (kind == TJsonKind::String) {
            bool hasTime = false;
            bool date = ReadIsoDateTime(value.get_ref<const std::string&>(), &hasTime).has_value();
            f.AllDateTimes = f.AllDateTimes && date;
            f.AllDates = f.AllDates && date && !hasTime;
        }
        bool numeric = kind == TJsonKind::Integer || kind == TJsonKind::Number;
        if (!f.Kind) {
            f.Kind = kind;
        } else if (*f.Kind == TJsonKind::Integer && kind == TJsonKind::Number) {
            f.Kind = TJsonKind::Number;
        } else if (*f.Kind != kind && !(numeric && *f.Kind == TJsonKind::Number)) {
            throw EIOError(At(r, f.Name) + u"expected " + KindText(*f.Kind) + u", found " +
                           KindText(kind));
        }
    }

    static TZovFieldType FieldType(const TJsonField& f) {
        if (f.Declared) return *f.Declared;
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
        return f.AllDates       ? TZovFieldType::ftDate
               : f.AllDateTimes ? TZovFieldType::ftDateTime
                                : TZovFieldType::ftString;
    }

    std::vector<TZovMemValue> Record(size_t r, const TJson& object) {
        std::vector<TZovMemValue> values(FFields.size());
        std::vector<bool> given(FFields.size());
        for (const auto& [key, value] : object.items()) {
            size_t i = FieldIndex(r, key);
            const TJsonField& f = FFields[i];
            if (given[i]) throw EIOError(At(r, f.Name) + u"the field is given twice");
            given[i] = true;
            if (value.is_null()) continue;
            try {
                values[i] = Value(f, value);
            } catch (const EConvertError& e) {
                throw EIOError(At(r, f.Name) + e.Message());
            }
        }
        return values;
    }

    TZovMemValue Value(const TJsonField& f, const TJson& value) const {
        if (f.Declared) {
            // A typed field reads every value through its text form.
            std::string text =
                value.is_string() ? value.get_ref<const std::string&>() : value.dump();
            if (f.Type == TZovFieldType::ftGraphic) {
                return TZovMemValue::OfBytes(ReadPictureFile(text, FBaseDir));
            }
            return TextToMemValue(text, f.Type);
        }
        switch (f.Type) {
        case TZovFieldType::ftLargeint:
            return TZovMemValue::OfInteger(value.get<int64_t>());
        case TZovFieldType::ftFloat:
            return TZovMemValue::OfFloat(value.get<long double>());
        case TZovFieldType::ftBoolean:
            return TZovMemValue::OfBoolean(value.get<bool>());
        case TZovFieldType::ftDate:
        case TZovFieldType::ftDateTime:
            return TextToMemValue(value.get_ref<const std::string&>(), f.Type);
        default:
            return TZovMemValue::OfText(FromUtf8(value.get_ref<const std::string&>()));
        }
    }

    String FSource;
    std::string FBaseDir;
    std::vector<TJsonField> FFields;
    std::unordered_map<std::string, size_t> FIndex;
};

} // namespace

std::unique_ptr<TZovMemDataSet> LoadJsonText(const String& name, std::string_view text,
                                             const std::string& sourceName,
                                             const std::string& baseDir) {
    return WithMemoryGuard(FromUtf8(sourceName),
                           [&] { return TJsonLoader(sourceName, baseDir).Load(name, text); });
}

std::unique_ptr<TZovMemDataSet> LoadJsonFile(const String& name, const std::string& path) {
    return LoadJsonText(name, ReadSourceFile(path), path, DirectoryOf(path));
}

} // namespace zov
