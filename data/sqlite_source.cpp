#include <zovrtf/data/sqlite_source.h>

#include "data/source_values.h"
#include "platform/char_class.h"

#include <zovrtf/exceptions.h>

#include <sqlite3.h>

#include <climits>
#include <optional>
#include <vector>

namespace zov {

namespace {

// A value of a result row as SQLite gives it; text and blob bytes stay SQLite's until the
// next step.
struct TSqlCell {
    // Type tells which of the other members is filled; the rest keep their defaults.
    int Type = SQLITE_NULL;
    int64_t Int = 0;
    double Real = 0;
    std::string_view Bytes; // text or blob
};

TSqlCell CellOf(sqlite3_stmt* stmt, int i) {
    TSqlCell cell;
    cell.Type = sqlite3_column_type(stmt, i);
    if (cell.Type == SQLITE_INTEGER) {
        cell.Int = sqlite3_column_int64(stmt, i);
    } else if (cell.Type == SQLITE_FLOAT) {
        cell.Real = sqlite3_column_double(stmt, i);
    } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
        const void* data = cell.Type == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                               : sqlite3_column_blob(stmt, i);
        // The size is asked after the text or blob pointer, because fetching the text may convert
        // the value and change its length. Empty text leaves Bytes empty, and only Type then tells
        // it from NULL.
        int size = sqlite3_column_bytes(stmt, i);
        if (data != nullptr && size > 0)
            cell.Bytes =
                std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    return cell;
}

// Takes the message of the connection's latest failure, so it must be called before another SQLite
// call on db replaces it.
EIOError SqlError(sqlite3* db) {
    return EIOError(u"SQLite: " + FromUtf8(sqlite3_errmsg(db)));
}

std::string UpperAscii(const char* s) {
    std::string r = s != nullptr ? s : "";
    for (char& c : r)
        c = ToUpperAscii(c);
    return r;
}

// The field type a declared column type asks for; none where the values decide.
std::optional<TZovFieldType> DeclaredType(const char* declared) {
    // A null declared type, as SQLite gives for an expression, becomes "" and matches none of the
    // parts below.
    std::string d = UpperAscii(declared);
    auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
    // The first match wins, so the order matters: "DATETIME" also contains "DATE" and must be
    // tested before it. "VARCHAR(20)" gives ftString, while "DECIMAL(10,2)" matches nothing and is
    // left to the values.
    if (has("BOOL")) return TZovFieldType::ftBoolean;
    if (has("DATETIME") || has("TIMESTAMP")) return TZovFieldType::ftDateTime;
    if (has("DATE")) return TZovFieldType::ftDate;
    if (has("INT")) return TZovFieldType::ftLargeint;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return TZovFieldType::ftString;
    if (has("BLOB")) return TZovFieldType::ftBlob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return TZovFieldType::ftFloat;
    return std::nullopt;
}

// The type of a column without a type suffix from its declared type and the kinds of its
// values: a blob makes a blob field, a real in an INT column a number field, and an
// undeclared column takes the kind its values share.
class TSqlTypeGuess {
public:
    // NULL sets no flag, so it has no say in the type.
    void Add(const TSqlCell& cell) {
        if (cell.Type == SQLITE_INTEGER) FInts = true;
        if (cell.Type == SQLITE_FLOAT) FReals = true;
        if (cell.Type == SQLITE_BLOB) FBlobs = true;
        if (cell.Type == SQLITE_TEXT) {
            FTexts = true;
            // FDates holds only while FDateTimes does. "2026-03-14" keeps both; a following
            // "2026-03-14 09:30" clears FDates alone, giving ftDateTime; a text that is no date
            // clears both, and later texts are not parsed again.
            if (FDateTimes) {
                bool hasTime = false;
                bool date = ReadIsoDateTime(cell.Bytes, &hasTime).has_value();
                FDateTimes = date;
                FDates = FDates && date && !hasTime;
            }
        }
    }

    TZovFieldType Result(std::optional<TZovFieldType> declared) const {
        // One blob outweighs even the declared type.
        if (FBlobs) return TZovFieldType::ftBlob;
        if (declared) {
            // A column declared INT that holds 1 and 2.5 becomes ftFloat, since its reals would
            // not fit an integer field.
            return *declared == TZovFieldType::ftLargeint && FReals ? TZovFieldType::ftFloat
                                                                    : *declared;
        }
        // The date flags start out true, so they mean something only once a text was seen. Texts
        // mixed with numbers fall back to ftString.
        if (FTexts) {
            if (FInts || FReals) return TZovFieldType::ftString;
            return FDates       ? TZovFieldType::ftDate
                   : FDateTimes ? TZovFieldType::ftDateTime
                                : TZovFieldType::ftString;
        }
        if (FReals) return TZovFieldType::ftFloat;
        if (FInts) return TZovFieldType::ftLargeint;
        // Reached when the column had no rows or only NULLs.
        return TZovFieldType::ftString;
    }

private:
    bool FInts = false, FReals = false, FTexts = false, FBlobs = false;
    bool FDates = true, FDateTimes = true;
};

// The text SQLite itself gives for a value.
std::string CellText(const TSqlCell& cell) {
    switch (cell.Type) {
    case SQLITE_INTEGER:
        return std::to_string(cell.Int);
    case SQLITE_FLOAT: {
        // The "!" flag keeps a digit after the point, so 2.0 is written "2.0" and not "2". The
        // buffer belongs to SQLite's allocator and goes back through sqlite3_free; a null result
        // becomes "".
        char* s = sqlite3_mprintf("%!.15g", cell.Real);
        std::string r = s != nullptr ? s : "";
        sqlite3_free(s);
        return r;
    }
    default:
        return std::string(cell.Bytes);
    }
}

// A value as a stored value of a field type, into a value kept from row to row: a text's or
// bytes' room stays, and the members its new kind does not read are left as they were.
// Raises EConvertError where it does not convert.
void CellValueInto(const TSqlCell& cell, TZovFieldType type, const std::string& baseDir,
                   TZovMemValue& value) {
    using TKind = TZovMemValue::TKind;
    if (cell.Type == SQLITE_NULL) {
        value.Kind = TKind::Null;
    } else if (type == TZovFieldType::ftLargeint && cell.Type == SQLITE_INTEGER) {
        value.Kind = TKind::Integer;
        value.Int = cell.Int;
    } else if (type == TZovFieldType::ftFloat &&
               (cell.Type == SQLITE_INTEGER || cell.Type == SQLITE_FLOAT)) {
        value.Kind = TKind::Float;
        value.Float = cell.Type == SQLITE_INTEGER ? static_cast<long double>(cell.Int)
                                                  : static_cast<long double>(cell.Real);
        value.ShortDecimal = false;
    } else if (type == TZovFieldType::ftBoolean && cell.Type == SQLITE_INTEGER) {
        value.Kind = TKind::Boolean;
        value.Int = cell.Int != 0 ? 1 : 0;
    } else if (type == TZovFieldType::ftGraphic) {
        value = TZovMemValue::OfBytes(cell.Type == SQLITE_BLOB
                                          ? std::string(cell.Bytes)
                                          : ReadPictureFile(CellText(cell), baseDir));
    } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
        TextIntoMemValue(cell.Bytes, type, value);
    } else {
        TextIntoMemValue(CellText(cell), type, value);
    }
}

// Finalized also when the constructor fails, or the database could not be closed.
struct TStatement {
    // Stays null until Prepare fills it; finalizing null does nothing. Copying is deleted because
    // two owners would finalize the same statement twice.
    sqlite3_stmt* Stmt = nullptr;
    TStatement() = default;
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { sqlite3_finalize(Stmt); }
};

// Prepares the one statement of sql, which must return columns.
void Prepare(sqlite3* db, std::string_view sql, TStatement& statement) {
    // sqlite3_prepare_v2 takes the length as an int, so a longer text could not be passed on.
    if (sql.size() > INT_MAX) throw EIOError("SQLite: the query is too long");
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement.Stmt, &tail) !=
        SQLITE_OK) {
        throw SqlError(db);
    }
    // Text made only of blanks or comments prepares without an error but yields no statement.
    if (statement.Stmt == nullptr) throw EIOError("SQLite: the query is empty");
    // Whatever follows the statement may only be blanks, semicolons and comments.
    const char* end = sql.data() + sql.size();
    // For "SELECT 1; -- x" the tail starts after the semicolon; preparing it succeeds with no
    // statement and the loop ends. For "SELECT 1; SELECT 2" it yields a second statement, which is
    // refused.
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* rest = tail;
        const int rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &next, &tail);
        // Finalized before the checks so that neither throw leaks it; afterwards next is only
        // compared with null.
        sqlite3_finalize(next);
        if (rc != SQLITE_OK) throw SqlError(db);
        if (next != nullptr) throw EIOError("SQLite: the query holds more than one statement");
        // Without progress the loop would never end.
        if (tail == rest) break;
    }
    if (sqlite3_column_count(statement.Stmt) == 0)
        throw EIOError("SQLite: the statement returns no columns");
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const TZovSqlParameter& parameter) {
    // The name must be spelled as in the query, prefix included, such as ":id".
    const int index = sqlite3_bind_parameter_index(stmt, parameter.Name.c_str());
    if (index == 0) return; // the query does not use it
    const TZovMemValue& v = parameter.Value;
    int rc = SQLITE_OK;
    switch (v.Kind) {
    case TZovMemValue::TKind::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
    // Booleans go in as integers, since SQLite has no boolean storage of its own.
    case TZovMemValue::TKind::Integer:
    case TZovMemValue::TKind::Boolean:
        rc = sqlite3_bind_int64(stmt, index, v.Int);
        break;
    case TZovMemValue::TKind::Float:
        rc = sqlite3_bind_double(stmt, index, static_cast<double>(v.Float));
        break;
    case TZovMemValue::TKind::DateTime: {
        // Dates go in as the ISO text the databases of reports keep them in.
        const std::string text = IsoDateText(static_cast<double>(v.Float));
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is gone at
        // the end of this block while the statement runs later.
        rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    case TZovMemValue::TKind::Text: {
        const std::string text = ToUtf8(v.Text);
        rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    case TZovMemValue::TKind::Bytes:
        // Copied as well: the statement is stepped, and may be run again, after the caller's
        // parameters are gone.
        rc = sqlite3_bind_blob64(stmt, index, v.Bytes.data(), v.Bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) throw SqlError(db);
}

// The rows of one query, stepped as the dataset moves. Going back runs the query again from
// its start; the rows must come in the same order each time (ORDER BY).
class TSqliteDataSet : public TZovStreamDataSet {
public:
    TSqliteDataSet(const String& name, sqlite3* db, std::string_view sql, std::string baseDir,
                   const std::vector<TZovSqlParameter>& parameters)
        : TZovStreamDataSet(name), FDb(db), FBaseDir(std::move(baseDir)) {
        // The statement must exist before parameters are bound, and they must be bound before
        // Survey takes the first step.
        Prepare(FDb, sql, FStatement);
        for (const TZovSqlParameter& parameter : parameters)
            Bind(FDb, FStatement.Stmt, parameter);
        const auto columns = static_cast<size_t>(sqlite3_column_count(FStatement.Stmt));
        std::vector<TZovTypedName> names(columns);
        std::vector<std::optional<TZovFieldType>> declared(columns);
        bool survey = false;
        for (size_t c = 0; c < columns; ++c) {
            const char* raw = sqlite3_column_name(FStatement.Stmt, static_cast<int>(c));
            std::string column = raw != nullptr ? raw : "";
            try {
                names[c] = SplitTypedName(column);
            } catch (const EConvertError& e) {
                throw EIOError(u"SQLite: column " + QuotedUtf8(column) + u": " + e.Message());
            }
            if (names[c].Name.empty()) {
                throw EIOError(u"SQLite: column " + IntToStr(static_cast<int64_t>(c) + 1) +
                               u" has no name");
            }
            declared[c] =
                DeclaredType(sqlite3_column_decltype(FStatement.Stmt, static_cast<int>(c)));
            // One column without a suffix is enough to require the first pass. When all have one,
            // the query is not run here and the row count stays unknown.
            survey = survey || !names[c].Type;
            FNames.push_back(names[c].Name);
        }
        FTypes.resize(columns);
        // ftString only holds the place of an untyped column until Survey replaces it.
        for (size_t c = 0; c < columns; ++c)
            FTypes[c] = names[c].Type.value_or(TZovFieldType::ftString);
        if (survey) Survey(names, declared);
        // Fields are added after the survey because their types are final only then.
        for (size_t c = 0; c < columns; ++c) {
            try {
                AddField(FromUtf8(FNames[c]), FTypes[c]);
            } catch (const EListError&) {
                throw EIOError(u"SQLite: duplicate column name " + QuotedUtf8(FNames[c]));
            }
        }
        Start();
    }

protected:
    bool ReadRecord(std::vector<TZovMemValue>* values) override {
        if (!Step()) return false;
        if (values != nullptr) {
            for (size_t c = 0; c < FTypes.size(); ++c)
                ValueInto(c, (*values)[c]);
        }
        return true;
    }
    TPosition Position() const override { return {FRow, 0}; }
    void Seek(const TPosition& position) override {
        if (position.Offset < FRow) Rewind();
        while (FRow < position.Offset && Step()) {
        }
    }

private:
    // The first pass, for columns without a type suffix: it runs the query to its end, for
    // the types, checking the values of the typed columns and counting the rows.
    void Survey(const std::vector<TZovTypedName>& names,
                const std::vector<std::optional<TZovFieldType>>& declared) {
        std::vector<TSqlTypeGuess> guesses(FTypes.size());
        while (Step()) {
            for (size_t c = 0; c < FTypes.size(); ++c) {
                if (!names[c].Type) {
                    guesses[c].Add(CellOf(FStatement.Stmt, static_cast<int>(c)));
                } else if (FTypes[c] != TZovFieldType::ftGraphic) {
                    // The result is dropped; the call is made for the error it raises on a bad
                    // value. Graphic columns are left out, as converting them could read a picture
                    // file for each row.
                    Value(c);
                }
            }
        }
        for (size_t c = 0; c < FTypes.size(); ++c) {
            if (!names[c].Type) FTypes[c] = guesses[c].Result(declared[c]);
        }
        // FRow equals the number of rows here and must be taken before Rewind sets it to 0.
        SetKnownCount(FRow);
        Rewind();
    }

    TZovMemValue Value(size_t c) {
        TZovMemValue value;
        ValueInto(c, value);
        return value;
    }

    void ValueInto(size_t c, TZovMemValue& value) {
        try {
            CellValueInto(CellOf(FStatement.Stmt, static_cast<int>(c)), FTypes[c], FBaseDir, value);
        } catch (const EConvertError& e) {
            throw EIOError(u"SQLite: row " + IntToStr(FRow) + u", column " + QuotedUtf8(FNames[c]) +
                           u": " + e.Message());
        }
    }

    bool Step() {
        // Stepping a finished statement would make SQLite start the query over, so the end is
        // remembered until Rewind.
        if (FDone) return false;
        const int rc = sqlite3_step(FStatement.Stmt);
        if (rc == SQLITE_DONE) {
            FDone = true;
            return false;
        }
        if (rc != SQLITE_ROW) throw SqlError(FDb);
        ++FRow;
        return true;
    }

    void Rewind() {
        // A reset keeps the bound parameters, so the new run uses the same values.
        sqlite3_reset(FStatement.Stmt);
        FRow = 0;
        FDone = false;
    }

    sqlite3* FDb;
    std::string FBaseDir;
    TStatement FStatement;
    std::vector<std::string> FNames;
    std::vector<TZovFieldType> FTypes;
    int64_t FRow = 0; ///< rows stepped since the query started
    bool FDone = false;
};

} // namespace

bool DisableSqliteMemoryStatistics() {
    // SQLite accepts this setting only before it is initialized, so a call after the library is in
    // use gives false.
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

TZovSqliteDatabase::TZovSqliteDatabase(const std::string& path) : FPath(path) {
    // Read-only: a report never writes, and a mistyped name must not create an empty database.
    int rc = sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and must be closed.
        // The text is copied first because closing frees it; without a handle the bare result code
        // is explained instead.
        String reason = FromUtf8(FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EIOError(u"SQLite: cannot open " + QuotedUtf8(path) + u": " + reason);
    }
    // When another connection holds a lock, calls wait up to 5000 ms before they fail as busy.
    sqlite3_busy_timeout(FDb, 5000);
    // SQLite reads the file only at the first statement; reading the schema now names the
    // file when it is not a database.
    if (sqlite3_exec(FDb, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        String reason = FromUtf8(sqlite3_errmsg(FDb));
        // Closed by hand because the destructor does not run when the constructor throws.
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EIOError(u"SQLite: cannot open " + QuotedUtf8(path) + u": " + reason);
    }
}

TZovSqliteDatabase::~TZovSqliteDatabase() {
    // sqlite3_close refuses while a statement is not finalized, so streamed datasets must be
    // destroyed before the database object.
    sqlite3_close(FDb);
}

std::unique_ptr<TZovMemDataSet> TZovSqliteDatabase::Query(const String& name,
                                                          std::string_view sql) {
    // Reading the rows happens inside the guard too, so running out of memory midway is reported
    // in the same way. The streamed dataset is a temporary and releases its statement before this
    // returns.
    return WithMemoryGuard(u"SQLite: " + QuotedUtf8(FPath),
                           [&] { return Open(name, sql)->ReadAll(); });
}

std::unique_ptr<TZovStreamDataSet> TZovSqliteDatabase::Open(const String& name,
                                                            std::string_view sql) {
    return Open(name, sql, {});
}

std::unique_ptr<TZovStreamDataSet>
TZovSqliteDatabase::Open(const String& name, std::string_view sql,
                         const std::vector<TZovSqlParameter>& parameters) {
    // The guard covers the construction with its first pass, not the later reads. Relative picture
    // names are resolved against the folder of the database file.
    return WithMemoryGuard(u"SQLite: " + QuotedUtf8(FPath), [&] {
        return std::make_unique<TSqliteDataSet>(name, FDb, sql, DirectoryOf(FPath), parameters);
    });
}

std::vector<std::string> TZovSqliteDatabase::ParameterNames(std::string_view sql) {
    TStatement statement;
    Prepare(FDb, sql, statement);
    std::vector<std::string> names;
    // Parameters are numbered from 1 and the query is not run. A name used twice shares one number
    // and is listed once; a nameless one gives "?". Numbers skipped in the query count too, so
    // "?3" alone gives "?", "?", "?3".
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement.Stmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(statement.Stmt, i);
        names.emplace_back(name != nullptr ? name : "?");
    }
    return names;
}

std::unique_ptr<TZovMemDataSet> LoadSqliteQuery(const String& name, const std::string& dbPath,
                                                std::string_view sql) {
    // The temporary database closes at the end of this statement, which works because Query has
    // already read all rows into memory.
    return TZovSqliteDatabase(dbPath).Query(name, sql);
}

} // namespace zov
