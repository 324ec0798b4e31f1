/*
 * Renders one report for each record of a dataset, by several workers at once. Plan checks the
 * name pattern and the sources against the records, then copies the records of its share into
 * memory with their file names; Run needs that result, since query parameters, joined rows and
 * field positions are settled there. Each worker owns a report engine, a one-record dataset and a
 * view per source, whose ForRecord gives the rows that belong to the current record. Workers draw
 * report indexes from an atomic counter, read the planned rows without changing them, and report
 * outcomes through Done under one lock. PDF output adds a stage: the RTF files are collected and
 * converted in groups.
 */
#include <zovrtf/data/batch.h>

#include "data/source_values.h"
#include "platform/char_class.h"

#include <zovrtf/data/pg_source.h>
#include <zovrtf/data/sqlite_source.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace zov {

namespace {

String Quoted(std::u16string_view text) {
    return u"'" + String(text) + u"'";
}

// The value of a field as a dataset in memory keeps it.
TZovMemValue ValueOf(const TZovField& field) {
    if (field.IsNull()) return TZovMemValue::Null();
    // Field types collapse to a few storage kinds here. Currency and BCD go through AsFloat, so
    // they are held as floating point from this point on.
    switch (field.DataType()) {
    case TZovFieldType::ftSmallint:
    case TZovFieldType::ftInteger:
    case TZovFieldType::ftWord:
    case TZovFieldType::ftAutoInc:
    case TZovFieldType::ftLargeint:
        return TZovMemValue::OfInteger(field.AsInteger());
    case TZovFieldType::ftFloat:
    case TZovFieldType::ftCurrency:
    case TZovFieldType::ftBCD:
        return TZovMemValue::OfFloat(field.AsFloat());
    case TZovFieldType::ftBoolean:
        return TZovMemValue::OfBoolean(field.AsBoolean());
    case TZovFieldType::ftDate:
    case TZovFieldType::ftTime:
    case TZovFieldType::ftDateTime:
        return TZovMemValue::OfDateTime(field.AsDateTime());
    default:
        // Memo and wide memo are blob types too, but they hold text, so they fall through to
        // AsString; other blobs are kept as raw bytes.
        if (IsBlobFieldType(field.DataType()) && field.DataType() != TZovFieldType::ftMemo &&
            field.DataType() != TZovFieldType::ftWideMemo) {
            return TZovMemValue::OfBytes(field.BlobBytes());
        }
        return TZovMemValue::OfText(field.AsString());
    }
}

// A field's text in a file name: dates in ISO form, so that names sort by them.
std::string NameText(const TZovField& field) {
    // A null field adds nothing to the name, so two records that differ only in a null placeholder
    // field can still end up with the same name, which Plan rejects.
    if (field.IsNull()) return std::string();
    switch (field.DataType()) {
    case TZovFieldType::ftDate:
    case TZovFieldType::ftDateTime:
        return IsoDateText(field.AsDateTime());
    default:
        return field.AsStringUtf8();
    }
}

// An empty dataset with the fields of another, to hold one record at a time.
std::unique_ptr<TZovMemDataSet> EmptyLike(const String& name, const std::vector<String>& names,
                                          const std::vector<TZovFieldType>& types) {
    auto ds = std::make_unique<TZovMemDataSet>(name);
    for (size_t i = 0; i < names.size(); ++i)
        ds->AddField(names[i], types[i]);
    return ds;
}

// Appends to both lists without clearing them, so a caller that reuses its lists has to empty them
// first, as Plan does. The two lists stay parallel: names[i] goes with types[i].
void Fields(TZovDataSet& ds, std::vector<String>& names, std::vector<TZovFieldType>& types) {
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
        names.push_back(ds.Field(i).FieldName());
        types.push_back(ds.Field(i).DataType());
    }
}

// Replaces the rows of ds with copies of rows (AppendValues may convert what it is given).
void Fill(TZovMemDataSet& ds, const std::vector<std::vector<TZovMemValue>>& rows,
          std::vector<TZovMemValue>& scratch) {
    ds.ClearRecords();
    for (const auto& row : rows) {
        // The copy protects the source rows, which for a join are shared by several threads.
        // Reusing one scratch vector lets it keep its capacity from row to row.
        scratch = row;
        ds.AppendValues(scratch);
    }
    // Appending moves the dataset on, so it is put back on its first record for the report to read
    // from the start.
    ds.First();
}

// What a query's parameter takes: a field of the records, or a fixed value.
struct TQueryParameter {
    std::string Name;   ///< as written (":B_Id")
    int32_t Field = -1; ///< of the records; -1 for Fixed
    TZovMemValue Fixed;
};

// The records' parameter a query names (":B_Id"): the alias is what stands before an
// underscore, the field what follows it. Otherwise a variable of that name, when the source
// takes variables (":Company").
TQueryParameter ParameterOf(const TZovBatchRecords& records, const std::string& parameter,
                            const String& what, const std::vector<TZovSqlParameter>* variables) {
    const String text = FromUtf8(parameter);
    if (text.size() > 1 && (text[0] == u':' || text[0] == u'@' || text[0] == u'$')) {
        // Each underscore is tried in turn, because an alias may contain one itself: with
        // :My_Orders_Id the candidates are My, then My_Orders. The first that is an alias decides,
        // and the rest of the text is the field. From then on a missing field is an error, and the
        // variables are not consulted.
        for (size_t bar = text.find(u'_', 1); bar != String::npos; bar = text.find(u'_', bar + 1)) {
            if (!records.IsAlias(std::u16string_view(text).substr(1, bar - 1))) continue;
            return {parameter, records.FieldIndex(std::u16string_view(text).substr(bar + 1), what),
                    TZovMemValue()};
        }
        // Variables come second, so a parameter that starts with the records' alias and an
        // underscore is taken as a field even if a variable has the same full name.
        if (variables != nullptr) {
            const std::string_view name = std::string_view(parameter).substr(1);
            for (const TZovSqlParameter& variable : *variables)
                if (EqualsAsciiNoCase(variable.Name, name)) return {parameter, -1, variable.Value};
        }
    }
    // Reached also for parameters without a leading ':', '@' or '$', such as a bare '?', as these
    // have no name to match.
    throw EBatchSetup(what + u": parameter " + Quoted(text) + u" is not :" + records.Name() +
                      (variables != nullptr ? u"_Field (a field of the records) nor a variable"
                                            : u"_Field (a field of the records)"));
}

// The parameters a database's queries name, by the means each has of finding them.
std::vector<std::string> ParametersOf(TZovSqliteDatabase& db, const String& /*name*/,
                                      std::string_view sql) {
    return db.ParameterNames(sql);
}

std::vector<std::string> ParametersOf(TZovPgDatabase& db, const String& name,
                                      std::string_view sql) {
    return db.ParameterNames(name, sql);
}

// One worker's access to a query. It keeps its own connection and the dataset of the last record;
// the reference ForRecord returns is good until the next call that opens the query again.
template <class TDatabase> class TQueryView final : public TZovBatchView {
public:
    TQueryView(const std::string& database, const String& name, const std::string& sql,
               const std::vector<TQueryParameter>& parameters)
        : FDb(database), FName(name), FSql(sql), FParameters(parameters) {
        for (const TQueryParameter& p : FParameters) {
            // FValues runs parallel to FParameters, so index i means the same parameter in both.
            // Fixed values are set here once; those taken from a field are overwritten for each
            // record.
            FValues.push_back({p.Name, p.Fixed});
            FPerRecord = FPerRecord || p.Field >= 0;
        }
    }
    TZovDataSet& ForRecord(TZovDataSet& record) override {
        // A query without the records' parameters gives the same rows for every record.
        if (FDataSet && !FPerRecord) {
            FDataSet->First();
            return *FDataSet;
        }
        // The previous result is closed before the query is opened anew on the same connection. If
        // Open then throws, FDataSet stays null and the next call opens the query again rather
        // than returning stale rows.
        FDataSet.reset();
        for (size_t i = 0; i < FParameters.size(); ++i)
            if (FParameters[i].Field >= 0)
                FValues[i].Value = ValueOf(record.Field(FParameters[i].Field));
        FDataSet = FDb.Open(FName, FSql, FValues);
        return *FDataSet;
    }

private:
    // Declared before FDataSet, so that it is destroyed after it: the open result goes first, then
    // the connection it reads from.
    TDatabase FDb; // a connection per worker: a connection is not shared by threads
    String FName;
    std::string FSql;
    std::vector<TQueryParameter> FParameters;
    std::vector<TZovSqlParameter> FValues;
    bool FPerRecord = false;
    std::unique_ptr<TZovStreamDataSet> FDataSet;
};

// Describes a query once for all workers. Check turns the parameter names into field positions or
// fixed values, and NewView hands a copy of these to each view, so Check has to run before
// NewView.
template <class TDatabase> class TQuerySource final : public TZovBatchSource {
public:
    TQuerySource(std::string database, String name, std::string sql,
                 std::optional<std::vector<TZovSqlParameter>> variables)
        : FDatabase(std::move(database)), FName(std::move(name)), FSql(std::move(sql)),
          FVariables(std::move(variables)) {}
    String Name() const override { return FName; }
    void Check(const TZovBatchRecords& records) override {
        const String what = u"query of " + FName;
        // This connection serves only to find the parameters and closes when Check returns; the
        // views open their own.
        TDatabase db(FDatabase);
        for (const std::string& parameter : ParametersOf(db, FName, FSql)) {
            TQueryParameter p =
                ParameterOf(records, parameter, what, FVariables ? &*FVariables : nullptr);
            // A query may name a parameter several times, but it is bound once. The test also
            // keeps a repeated Check from adding the same names again.
            if (std::ranges::none_of(FParameters, [&](const auto& q) { return q.Name == p.Name; }))
                FParameters.push_back(std::move(p));
        }
    }
    std::unique_ptr<TZovBatchView> NewView(const TZovBatchRecords& /*records*/) override {
        return std::make_unique<TQueryView<TDatabase>>(FDatabase, FName, FSql, FParameters);
    }

private:
    std::string FDatabase; ///< the file, or the connection string
    String FName;
    std::string FSql;
    std::optional<std::vector<TZovSqlParameter>> FVariables;
    std::vector<TQueryParameter> FParameters;
};

// The rows of a joined dataset, grouped by the text of the joined field; shared by the
// workers, which only read it.
struct TJoinRows {
    String Name;
    std::vector<String> Names;
    std::vector<TZovFieldType> Types;
    // Rows under one key keep the order of the joined dataset. Keys compare as exact text, so
    // fields of different types can be joined as long as AsString writes their values alike, and a
    // difference in case is a difference in key.
    std::unordered_map<String, std::vector<std::vector<TZovMemValue>>> ByKey;
};

class TJoinView final : public TZovBatchView {
public:
    TJoinView(std::shared_ptr<const TJoinRows> rows, int32_t recordField)
        : FRows(std::move(rows)), FRecordField(recordField),
          FDataSet(EmptyLike(FRows->Name, FRows->Names, FRows->Types)) {}
    TZovDataSet& ForRecord(TZovDataSet& record) override {
        // Stands for "no matching rows". It is const and shared by all views, so concurrent reads
        // do no harm.
        static const std::vector<std::vector<TZovMemValue>> none;
        const TZovField& key = record.Field(FRecordField);
        // A null key matches nothing, as in SQL; Check leaves rows with a null joined field out of
        // the map for the same reason. The lookup uses find rather than operator[], which would
        // insert into a map other threads are reading.
        auto found = key.IsNull() ? FRows->ByKey.end() : FRows->ByKey.find(key.AsString());
        Fill(*FDataSet, found == FRows->ByKey.end() ? none : found->second, FScratch);
        return *FDataSet;
    }

private:
    std::shared_ptr<const TJoinRows> FRows;
    int32_t FRecordField;
    std::unique_ptr<TZovMemDataSet> FDataSet;
    std::vector<TZovMemValue> FScratch;
};

// Joins by reading the detail dataset once, in Check, instead of searching it for each record. The
// cost is that all its rows with a non-null key stay in memory, held by a shared pointer that the
// views keep alive.
class TJoinSource final : public TZovBatchSource {
public:
    TJoinSource(std::unique_ptr<TZovDataSet> all, String field, String recordField)
        : FAll(std::move(all)), FField(std::move(field)), FRecordField(std::move(recordField)) {}
    String Name() const override { return FAll->Name(); }
    void Check(const TZovBatchRecords& records) override {
        const String what = u"join of " + FAll->Name();
        TZovField* joined = FAll->FindField(FField);
        if (joined == nullptr)
            throw EBatchSetup(what + u": " + FAll->Name() + u" has no field " + Quoted(FField));
        FRecordIndex = records.FieldIndex(FRecordField, what);
        // The map is filled through a non-const pointer and then stored as const, so from the end
        // of Check on nobody can change it through FRows.
        auto rows = std::make_shared<TJoinRows>();
        rows->Name = FAll->Name();
        Fields(*FAll, rows->Names, rows->Types);
        for (FAll->First(); !FAll->Eof(); FAll->Next()) {
            if (joined->IsNull()) continue;
            std::vector<TZovMemValue> values;
            for (int32_t i = 0; i < FAll->FieldCount(); ++i)
                values.push_back(ValueOf(FAll->Field(i)));
            // With detail rows for orders 1, 2 and 1, the key "1" gets the first and third row and
            // "2" the second.
            rows->ByKey[joined->AsString()].push_back(std::move(values));
        }
        FRows = std::move(rows);
    }
    std::unique_ptr<TZovBatchView> NewView(const TZovBatchRecords& /*records*/) override {
        return std::make_unique<TJoinView>(FRows, FRecordIndex);
    }

private:
    std::unique_ptr<TZovDataSet> FAll;
    String FField, FRecordField;
    int32_t FRecordIndex = -1;
    std::shared_ptr<const TJoinRows> FRows;
};

// Gives the same rows to all records. The dataset belongs to one worker, since its cursor moves
// while a report reads it.
class TSharedView final : public TZovBatchView {
public:
    explicit TSharedView(std::unique_ptr<TZovDataSet> ds) : FDataSet(std::move(ds)) {}
    // Each report finds it where a report of its own would: on the first record.
    TZovDataSet& ForRecord(TZovDataSet& /*record*/) override {
        FDataSet->First();
        return *FDataSet;
    }

private:
    std::unique_ptr<TZovDataSet> FDataSet;
};

class TSharedSource final : public TZovBatchSource {
public:
    TSharedSource(String name, std::function<std::unique_ptr<TZovDataSet>()> open)
        : FName(std::move(name)), FOpen(std::move(open)) {}
    String Name() const override { return FName; }
    std::unique_ptr<TZovBatchView> NewView(const TZovBatchRecords& /*records*/) override {
        // FOpen runs once per view, thus once per worker, and has to return a separate dataset
        // each time. Run creates all views before it starts its threads, so these calls do not
        // overlap.
        return std::make_unique<TSharedView>(FOpen());
    }

private:
    String FName;
    std::function<std::unique_ptr<TZovDataSet>()> FOpen;
};

} // namespace

std::unique_ptr<TZovBatchSource> BatchQuery(std::string dbPath, String name, std::string sql) {
    // Passing nullopt means that the source takes no variables at all, which also changes the
    // wording of the error for an unknown parameter.
    return std::make_unique<TQuerySource<TZovSqliteDatabase>>(std::move(dbPath), std::move(name),
                                                              std::move(sql), std::nullopt);
}

std::unique_ptr<TZovBatchSource> BatchPgQuery(std::string conninfo, String name, std::string sql,
                                              std::vector<TZovSqlParameter> variables) {
    return std::make_unique<TQuerySource<TZovPgDatabase>>(std::move(conninfo), std::move(name),
                                                          std::move(sql), std::move(variables));
}

std::unique_ptr<TZovBatchSource> BatchJoin(std::unique_ptr<TZovDataSet> all, String field,
                                           String recordField) {
    return std::make_unique<TJoinSource>(std::move(all), std::move(field), std::move(recordField));
}

std::unique_ptr<TZovBatchSource> BatchShared(String name,
                                             std::function<std::unique_ptr<TZovDataSet>()> open) {
    return std::make_unique<TSharedSource>(std::move(name), std::move(open));
}

// ---- Records ----

TZovBatchRecords::TZovBatchRecords(TZovDataSet& records, size_t index, std::vector<String> names)
    : FRecords(records), FIndex(index), FNames(std::move(names)) {}

// Finds a dataset by name or by position letter, ignoring case and outer blanks; -1 means none.
// Names win over letters: with the names "B" and "X", "B" gives 0 although the letter alone would
// mean 1. With two names "A" can give 0, but "C" gives -1 unless a dataset is called so.
int64_t AliasIndex(std::u16string_view alias, const std::vector<String>& names) {
    const String a = UpperCaseAscii(TrimView(alias));
    if (a.empty()) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (UpperCaseAscii(names[i]) == a) return static_cast<int64_t>(i);
    if (a.size() != 1 || a[0] < u'A' || a[0] > u'Z') return -1;
    const auto index = static_cast<size_t>(a[0] - u'A');
    return index < names.size() ? static_cast<int64_t>(index) : -1;
}

// The position of a field, compared without regard to ASCII case; the first match counts. It
// throws instead of returning -1, with what telling the user which query, join or pattern asked.
int32_t TZovBatchRecords::FieldIndex(std::u16string_view field, const String& what) const {
    for (int32_t i = 0; i < FRecords.FieldCount(); ++i)
        if (EqualsAsciiNoCase(FRecords.Field(i).FieldName(), field)) return i;
    throw EBatchSetup(what + u": " + Name() + u" has no field " + Quoted(field));
}

// ---- Names ----

std::string SafeNamePart(std::string_view value) {
    std::string safe(value);
    for (char& c : safe) {
        // Plain char may be signed, and then the bytes of non-ASCII UTF-8 characters would compare
        // below 0x20 and be replaced. The cast leaves them as they are.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots))
        safe.replace(dots, 2, "__");
    return safe;
}

// Splits the pattern into literal pieces and placeholders. "out/{A:Id}_{#}.rtf" becomes "out/",
// the field Id of A, "_", the record's number and ".rtf"; a placeholder with an empty Field is the
// number.
TZovNamePattern::TZovNamePattern(std::string_view pattern) : FPattern(pattern) {
    const String what = u"name pattern " + Quoted(FromUtf8(pattern));
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) FPieces.push_back({std::move(literal), String(), false});
        // A moved-from string has an unspecified value, so it is cleared explicitly before the
        // next literal is gathered.
        literal.clear();
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '}') throw EBatchSetup(what + u": a '}' without its '{'");
        if (pattern[i] != '{') {
            literal += pattern[i];
            continue;
        }
        const size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) throw EBatchSetup(what + u": a '{' left open");
        const std::string_view inside = pattern.substr(i + 1, close - i - 1);
        const size_t colon = inside.find(':');
        flush();
        if (inside == "#") {
            // Both the alias and the field are required, so "{A:}" and "{:Id}" are refused. A '/'
            // inside is refused too, which lets the code below and Plan treat each slash of the
            // pattern as a path separator.
            FPieces.push_back({std::string(), String(), true});
        } else if (colon != std::string_view::npos && colon > 0 && colon + 1 < inside.size() &&
                   inside.find_first_of("{/") == std::string_view::npos) {
            FPieces.push_back(
                {std::string(inside.substr(0, colon)), FromUtf8(inside.substr(colon + 1)), true});
        } else {
            throw EBatchSetup(what + u": " + Quoted(FromUtf8(pattern.substr(i, close - i + 1))) +
                              u" is neither {ALIAS:Field} nor {#}");
        }
        i = close;
    }
    flush();
    // The folder is the directory before the first placeholder: values cannot reach above it.
    const size_t firstValue = FPieces.empty() || FPieces[0].Value ? 0 : FPieces[0].Text.size();
    // Only the leading literal is searched: for "out/x_{#}.pdf" that is "out/x_", the slash is at
    // 3, and the folder becomes "out". The test for 0 keeps the subtraction from wrapping around
    // when the pattern starts with a placeholder.
    const size_t slash = FPattern.rfind('/', firstValue == 0 ? 0 : firstValue - 1);
    const bool hasFolder = firstValue > 0 && slash != std::string::npos && slash < firstValue;
    // A slash at position 0 is the root itself; cutting before it would leave an empty folder
    // name.
    FFolder = hasFolder ? (slash == 0 ? "/" : FPattern.substr(0, slash)) : ".";
    const std::string rest = hasFolder ? FPattern.substr(slash + 1) : FPattern;
    if (rest.empty() || rest.back() == '/') throw EBatchSetup(what + u": it names no file");
    for (size_t from = 0; from <= rest.size();) {
        size_t to = rest.find('/', from);
        if (to == std::string::npos) to = rest.size();
        // Whole path components are compared, so "a..b" is allowed while "{#}/../x.rtf" is not.
        if (rest.compare(from, to - from, "..") == 0)
            throw EBatchSetup(what + u": it leaves its folder " + Quoted(FromUtf8(FFolder)));
        from = to + 1;
    }
}

// Resolves each field placeholder to its position among the records' fields. It has to run before
// Name, which reads piece.Index without looking the field up again.
void TZovNamePattern::Check(const TZovBatchRecords& records) const {
    const String what = u"name pattern " + Quoted(FromUtf8(FPattern));
    for (const TPiece& piece : FPieces) {
        if (!piece.Value || piece.Field.empty()) continue;
        if (!records.IsAlias(FromUtf8(piece.Text))) {
            throw EBatchSetup(what + u": " + Quoted(FromUtf8(piece.Text)) +
                              u" is not the alias of the records (" + records.Name() + u")");
        }
        piece.Index = records.FieldIndex(piece.Field, what);
    }
}

// Builds the name for the record the dataset currently stands on. Field values pass through
// SafeNamePart; the literals are used as written, as their slashes are meant to be separators.
std::string TZovNamePattern::Name(TZovDataSet& records, int64_t number) const {
    std::string name;
    for (const TPiece& piece : FPieces) {
        if (!piece.Value)
            name += piece.Text;
        else if (piece.Field.empty())
            name += std::to_string(number);
        else
            name += SafeNamePart(NameText(records.Field(piece.Index)));
    }
    return name;
}

// ---- The batch ----

struct TZovBatch::TWorker {
    TZovRTF Report;
    std::unique_ptr<TZovMemDataSet> Record;
    std::vector<std::unique_ptr<TZovBatchView>> Views; ///< null at the records' position
    arrdataset DataSets;
    std::vector<TZovMemValue> Scratch;
    // PDF output: the converter, the folder the group is made in, the group.
    std::unique_ptr<TZovPdfConverter> Converter;
    std::unique_ptr<TWorkFolder> WorkDir;
    std::vector<size_t> Group; ///< reports rendered, waiting for conversion
};

// The state of one Run, made anew each time so that counters and the stop flag start fresh.
struct TZovBatch::TState {
    std::mutex Lock; // the result and the host's callbacks
    TZovBatchResult Result;
    TZovBatchProgress Progress;
    std::atomic<size_t> Next{0};
    std::atomic<bool> Stop{false};
};

TZovBatch::TZovBatch(TZovDataSet& records, size_t index,
                     std::vector<std::unique_ptr<TZovBatchSource>> sources)
    : FRecords(records, index,
               [&] {
                   std::vector<String> names;
                   for (size_t i = 0; i < sources.size(); ++i)
                       names.push_back(i == index ? records.Name() : sources[i]->Name());
                   return names;
               }()),
      FSources(std::move(sources)) {
    assert(index < FSources.size() && !FSources[index] && "the records have no source");
}

TZovBatch::~TZovBatch() = default;

bool TZovBatch::IsPdf(const std::string& name) const {
    // The length test asks for at least one character before the extension; ToPdf makes all
    // reports PDF whatever their names.
    return ToPdf || (name.size() > 4 && EqualsAsciiNoCase(name.substr(name.size() - 4), ".pdf"));
}

// Settles everything that can be known before rendering, so that a bad pattern, parameter or
// duplicate name is reported before any report is written. It can be called again: rows, fields
// and reports are replaced.
void TZovBatch::Plan(std::string_view pattern, int part, int parts) {
    if (parts < 1 || part < 1 || part > parts) {
        throw EBatchSetup("share " + std::to_string(part) + "/" + std::to_string(parts) +
                          ": K/N needs 1 <= K <= N");
    }
    const TZovNamePattern names(pattern);
    names.Check(FRecords);
    for (const auto& source : FSources)
        if (source) source->Check(FRecords);
    FFolder = names.Folder();

    TZovDataSet& records = FRecords.DataSet();
    FFieldNames.clear();
    FTypes.clear();
    Fields(records, FFieldNames, FTypes);
    FRows.clear();
    FReports.clear();
    // Every name is made, also those of other shares, so that each share sees a clash.
    std::unordered_map<std::string, int64_t> seen;
    int64_t number = 0;
    bool pdfChecked = false;
    for (records.First(); !records.Eof(); records.Next()) {
        ++number;
        std::string name = names.Name(records, number);
        if (IsPdf(name) && !pdfChecked) {
            // Checked once, and only if some name calls for PDF, so a batch of RTF files does not
            // need the converter.
            TZovPdfConverter::CheckAvailable(Pdf.Program);
            pdfChecked = true;
        }
        // Names are compared in normal form, so "out/./a.rtf" and "out/a.rtf" count as the same
        // file.
        const std::string key = std::filesystem::path(name).lexically_normal().string();
        auto [at, fresh] = seen.emplace(key, number);
        if (!fresh) {
            throw EBatchSetup("records " + std::to_string(at->second) + " and " +
                              std::to_string(number) + " both give the name " + name);
        }
        // Records are dealt out in turn: share 2 of 3 takes records 2, 5, 8. The number stays the
        // position among all records, so {#} gives the same names however the work is divided.
        if ((number - 1) % parts != part - 1) continue;
        // The record is copied because the records' dataset has one cursor, which the workers
        // could not share.
        std::vector<TZovMemValue> values;
        for (int32_t i = 0; i < records.FieldCount(); ++i)
            values.push_back(ValueOf(records.Field(i)));
        FRows.push_back(std::move(values));
        FReports.push_back({number, std::move(name), FRows.size() - 1});
    }
    // A placeholder in a directory name makes folders that may not exist yet.
    const size_t brace = pattern.find('{');
    // True for "out/{A:Year}/{#}.rtf", false for "out/{#}.rtf", whose only folder Run creates
    // itself.
    FNamedDirectories =
        brace != std::string_view::npos && pattern.find('/', brace) != std::string_view::npos;
}

TZovBatchResult TZovBatch::Run() {
    FState = std::make_unique<TState>();
    FState->Progress.Total = static_cast<int64_t>(FReports.size());
    // No more workers than reports, but at least one: 8 jobs for 3 reports make 3, and 0 or fewer
    // jobs make 1.
    const size_t jobs = std::clamp<size_t>(static_cast<size_t>(std::max(Jobs, 1)), 1,
                                           std::max<size_t>(1, FReports.size()));
    // The output folder is made as the folders of placeholders are: a missing one would fail
    // every report alike.
    if (std::error_code error;
        !FReports.empty() && !std::filesystem::create_directories(FFolder, error) && error) {
        throw EInOutError("Cannot create folder \"" + FFolder + "\". " + error.message());
    }
    // Every worker is made here, so that a fault in setting one up comes before any report.
    std::vector<std::unique_ptr<TWorker>> workers;
    for (size_t w = 0; w < jobs; ++w) {
        auto worker = std::make_unique<TWorker>();
        if (Prepare) Prepare(worker->Report);
        // Each worker compiles the template once, with its first report.
        worker->Report.SetKeepCompiled(true);
        worker->Record = EmptyLike(FRecords.Name(), FFieldNames, FTypes);
        for (const auto& source : FSources) {
            worker->Views.push_back(source ? source->NewView(FRecords) : nullptr);
            worker->DataSets.push_back(worker->Record.get());
        }
        workers.push_back(std::move(worker));
    }
    // The template is compiled once with the first record before any report, so that a
    // fault of the template ends the batch once instead of failing every report.
    if (!FReports.empty()) {
        TZovRTF& first = workers[0]->Report;
        StandOn(*workers[0], FReports[0]);
        // Puts the worker's own warning handler back even when CompileOnly throws. During this one
        // compilation OnWarning of the batch listens instead, so the host hears of the template's
        // warnings once and not once per worker.
        struct TKeep {
            TZovRTF& report;
            std::function<void(const TZovFieldWarning&)> handler;
            ~TKeep() { report.OnWarning = std::move(handler); }
        } keep{first, std::exchange(first.OnWarning, OnWarning)};
        first.CompileOnly(workers[0]->DataSets);
    }
    {
        // The calling thread works as worker 0, so one job starts no thread. The jthreads join at
        // the end of this block, which must come before the result is taken and the workers are
        // destroyed.
        std::vector<std::jthread> threads;
        for (size_t w = 1; w < jobs; ++w)
            threads.emplace_back([this, &workers, w] { Work(*workers[w]); });
        Work(*workers[0]);
    }
    TZovBatchResult result = std::move(FState->Result);
    // Reports that were not reached after a stop: of 10 with 4 written and 1 failed, 5 were not
    // run.
    result.NotRun = static_cast<int64_t>(FReports.size()) - result.Written -
                    static_cast<int64_t>(result.Failures.size());
    return result;
}

namespace {

// A report's failure as the host sees it.
TZovBatchFailure FailureOf(const TZovBatchReport& report, const char* className,
                           std::string message) {
    return {report.Number, report.Output, className, std::move(message)};
}

} // namespace

// The RTF of a PDF report, in the worker's folder under the record's number.
std::string TZovBatch::RtfOf(const TWorker& worker, const TZovBatchReport& report) {
    return worker.WorkDir->Path() + "/" + std::to_string(report.Number) + ".rtf";
}

// Takes reports until none are left or a stop is asked for. Each report reaches Done once:
// directly when an RTF is written or rendering fails, otherwise from ConvertGroup.
void TZovBatch::Work(TWorker& worker) {
    for (;;) {
        // fetch_add gives each index to one worker. A stop is noticed between reports, so one
        // already being rendered is finished.
        const size_t i = FState->Stop.load() ? FReports.size() : FState->Next.fetch_add(1);
        if (i >= FReports.size()) break;
        const TZovBatchReport& report = FReports[i];
        try {
            if (RenderOne(worker, i)) Done(std::nullopt);
        } catch (const Exception& e) {
            Done(FailureOf(report, e.ClassName(), e.what()));
        } catch (const std::exception& e) {
            Done(FailureOf(report, "error", e.what()));
        }
        if (static_cast<int>(worker.Group.size()) >= std::max(PdfGroup, 1)) ConvertGroup(worker);
    }
    // Converts the last, incomplete group. It runs after a stop as well, so PDFs already rendered
    // are still delivered and counted.
    ConvertGroup(worker);
}

void TZovBatch::Done(std::optional<TZovBatchFailure> failure) {
    // The lock is held during the callbacks too, so the host gets them one at a time, though from
    // different threads. A slow callback holds up other workers that have finished a report.
    std::lock_guard guard(FState->Lock);
    if (failure) {
        ++FState->Progress.Failed;
        if (FailFast) FState->Stop.store(true);
        // Called before the failure is moved into the result, which would leave nothing to show.
        // Failures are listed in the order they happen, not by record number.
        if (OnFailure) OnFailure(*failure);
        FState->Result.Failures.push_back(std::move(*failure));
    } else {
        ++FState->Progress.Done;
        ++FState->Result.Written;
    }
    if (OnProgress) OnProgress(FState->Progress);
}

// Loads one planned record into the worker and brings the sources in line with it. The record must
// be in place first, because the views read their parameter and key values from it.
void TZovBatch::StandOn(TWorker& worker, const TZovBatchReport& report) {
    worker.Scratch = FRows[report.Row];
    worker.Record->ClearRecords();
    worker.Record->AppendValues(worker.Scratch);
    worker.Record->First();
    // The pointer is renewed each time, since a view may return a different dataset object than
    // for the record before.
    for (size_t i = 0; i < worker.Views.size(); ++i)
        if (worker.Views[i]) worker.DataSets[i] = &worker.Views[i]->ForRecord(*worker.Record);
}

// Returns true when the report is finished and false when its RTF still waits for conversion; the
// caller calls Done only for true. Exceptions are left to Work, which counts them as this report's
// failure.
bool TZovBatch::RenderOne(TWorker& worker, size_t index) {
    const TZovBatchReport& report = FReports[index];
    StandOn(worker, report);
    if (FNamedDirectories) {
        const std::filesystem::path dir = std::filesystem::path(report.Output).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir);
    }
    const bool pdf = IsPdf(report.Output);
    // Beside the reports, so that a finished PDF is renamed into place.
    if (pdf && !worker.WorkDir) worker.WorkDir = std::make_unique<TWorkFolder>(FFolder);
    worker.Report.SetOutFile(std::string_view(pdf ? RtfOf(worker, report) : report.Output));
    worker.Report.Execute(worker.DataSets);
    if (!pdf) return true;
    // Added after Execute has succeeded, so a report that failed to render is not converted and
    // counted a second time.
    worker.Group.push_back(index);
    return false;
}

// Turns the waiting RTF files into PDFs in one call and reports each outcome. errors has one entry
// per job in the same order, and an empty one means success.
void TZovBatch::ConvertGroup(TWorker& worker) {
    if (worker.Group.empty()) return;
    std::vector<TZovPdfConverter::TJob> jobs;
    for (size_t index : worker.Group) {
        jobs.push_back({RtfOf(worker, FReports[index]), FReports[index].Output});
    }
    std::vector<std::string> errors;
    try {
        if (!worker.Converter) worker.Converter = std::make_unique<TZovPdfConverter>(Pdf);
        errors = worker.Converter->Convert(jobs, worker.WorkDir->Path());
    } catch (const Exception& e) {
        // If the conversion fails as a whole, all reports of the group fail with the same message.
        errors.assign(jobs.size(), e.what());
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::error_code ignored;
        // The RTF is removed whether or not its conversion succeeded. A failure to delete it is
        // ignored, as it says nothing about the PDF.
        std::filesystem::remove(jobs[i].Rtf, ignored);
        const TZovBatchReport& report = FReports[worker.Group[i]];
        Done(errors[i].empty() ? std::nullopt
                               : std::optional(FailureOf(report, "EIOError", errors[i])));
    }
    worker.Group.clear();
}

} // namespace zov
