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

struct TSqlCell {
    int Type = SQLITE_NULL;
    int64_t Int = 0;
    double Real = 0;
    std::string Bytes; // text or blob
};

struct TStatementGuard {
    sqlite3_stmt* Stmt = nullptr;
    ~TStatementGuard() { sqlite3_finalize(Stmt); }
};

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
    std::string d = UpperAscii(declared);
    auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
    if (has("BOOL")) return TZovFieldType::ftBoolean;
    if (has("DATETIME") || has("TIMESTAMP")) return TZovFieldType::ftDateTime;
    if (has("DATE")) return TZovFieldType::ftDate;
    if (has("INT")) return TZovFieldType::ftLargeint;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return TZovFieldType::ftString;
    if (has("BLOB")) return TZovFieldType::ftBlob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return TZovFieldType::ftFloat;
    return std::nullopt;
}

// The type of an undeclared column from the kinds of its values.
TZovFieldType ValueType(const std::vector<std::vector<TSqlCell>>& rows, size_t c) {
    bool ints = false, reals = false, texts = false, dates = true, dateTimes = true;
    for (const auto& row : rows) {
        const TSqlCell& cell = row[c];
        if (cell.Type == SQLITE_INTEGER) ints = true;
        if (cell.Type == SQLITE_FLOAT) reals = true;
        if (cell.Type == SQLITE_TEXT) {
            texts = true;
            bool hasTime = false;
            bool date = ReadIsoDateTime(cell.Bytes, &hasTime).has_value();
            dateTimes = dateTimes && date;
            dates = dates && date && !hasTime;
        }
    }
    if (texts) {
        if (ints || reals) return TZovFieldType::ftString;
        return dates       ? TZovFieldType::ftDate
               : dateTimes ? TZovFieldType::ftDateTime
                           : TZovFieldType::ftString;
    }
    if (reals) return TZovFieldType::ftFloat;
    if (ints) return TZovFieldType::ftLargeint;
    return TZovFieldType::ftString;
}

// The text SQLite itself gives for a value.
std::string CellText(const TSqlCell& cell) {
    switch (cell.Type) {
    case SQLITE_INTEGER:
        return std::to_string(cell.Int);
    case SQLITE_FLOAT: {
        char* s = sqlite3_mprintf("%!.15g", cell.Real);
        std::string r = s != nullptr ? s : "";
        sqlite3_free(s);
        return r;
    }
    default:
        return cell.Bytes;
    }
}

} // namespace

TZovSqliteDatabase::TZovSqliteDatabase(const std::string& path) : FPath(path) {
    // Read-only: a report never writes, and a mistyped name must not create an empty database.
    int rc = sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        String reason = FromUtf8(FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EIOError(u"SQLite: cannot open " + QuotedUtf8(path) + u": " + reason);
    }
    sqlite3_busy_timeout(FDb, 5000);
    // SQLite reads the file only at the first statement; reading the schema now names the
    // file when it is not a database.
    if (sqlite3_exec(FDb, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        String reason = FromUtf8(sqlite3_errmsg(FDb));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EIOError(u"SQLite: cannot open " + QuotedUtf8(path) + u": " + reason);
    }
}

TZovSqliteDatabase::~TZovSqliteDatabase() {
    sqlite3_close(FDb);
}

std::unique_ptr<TZovMemDataSet> TZovSqliteDatabase::Query(const String& name,
                                                          std::string_view sql) {
    return WithMemoryGuard(u"SQLite: " + QuotedUtf8(FPath), [&] { return RunQuery(name, sql); });
}

std::unique_ptr<TZovMemDataSet> TZovSqliteDatabase::RunQuery(const String& name,
                                                             std::string_view sql) {
    if (sql.size() > INT_MAX) throw EIOError("SQLite: the query is too long");
    TStatementGuard stmt;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &stmt.Stmt, &tail) !=
        SQLITE_OK) {
        throw SqlError(FDb);
    }
    if (stmt.Stmt == nullptr) throw EIOError("SQLite: the query is empty");
    // Whatever follows the statement may only be blanks, semicolons and comments.
    const char* end = sql.data() + sql.size();
    while (tail != nullptr && tail < end) {
        TStatementGuard next;
        const char* rest = tail;
        if (sqlite3_prepare_v2(FDb, rest, static_cast<int>(end - rest), &next.Stmt, &tail) !=
            SQLITE_OK) {
            throw SqlError(FDb);
        }
        if (next.Stmt != nullptr) throw EIOError("SQLite: the query holds more than one statement");
        if (tail == rest) break;
    }
    int columnCount = sqlite3_column_count(stmt.Stmt);
    if (columnCount == 0) throw EIOError("SQLite: the statement returns no columns");
    auto columns = static_cast<size_t>(columnCount);

    std::vector<TZovTypedName> names(columns);
    std::vector<std::optional<TZovFieldType>> types(columns);
    for (size_t c = 0; c < columns; ++c) {
        const char* raw = sqlite3_column_name(stmt.Stmt, static_cast<int>(c));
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
        types[c] = names[c].Type
                       ? names[c].Type
                       : DeclaredType(sqlite3_column_decltype(stmt.Stmt, static_cast<int>(c)));
    }

    std::vector<std::vector<TSqlCell>> rows;
    for (;;) {
        int rc = sqlite3_step(stmt.Stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw SqlError(FDb);
        std::vector<TSqlCell>& row = rows.emplace_back(columns);
        for (size_t c = 0; c < columns; ++c) {
            int i = static_cast<int>(c);
            TSqlCell& cell = row[c];
            cell.Type = sqlite3_column_type(stmt.Stmt, i);
            if (cell.Type == SQLITE_INTEGER) {
                cell.Int = sqlite3_column_int64(stmt.Stmt, i);
            } else if (cell.Type == SQLITE_FLOAT) {
                cell.Real = sqlite3_column_double(stmt.Stmt, i);
            } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
                const void* data = cell.Type == SQLITE_TEXT
                                       ? static_cast<const void*>(sqlite3_column_text(stmt.Stmt, i))
                                       : sqlite3_column_blob(stmt.Stmt, i);
                int size = sqlite3_column_bytes(stmt.Stmt, i);
                if (data != nullptr && size > 0) {
                    cell.Bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
                }
            }
        }
    }

    auto ds = std::make_unique<TZovMemDataSet>(name);
    for (size_t c = 0; c < columns; ++c) {
        bool blobs = false, reals = false;
        for (const auto& row : rows) {
            blobs = blobs || row[c].Type == SQLITE_BLOB;
            reals = reals || row[c].Type == SQLITE_FLOAT;
        }
        TZovFieldType type;
        if (names[c].Type) {
            type = *names[c].Type;
        } else if (blobs) {
            type = TZovFieldType::ftBlob;
        } else if (!types[c]) {
            type = ValueType(rows, c);
        } else if (*types[c] == TZovFieldType::ftLargeint && reals) {
            type = TZovFieldType::ftFloat;
        } else {
            type = *types[c];
        }
        types[c] = type;
        try {
            ds->AddField(FromUtf8(names[c].Name), type);
        } catch (const EListError&) {
            throw EIOError(u"SQLite: duplicate column name " + QuotedUtf8(names[c].Name));
        }
    }

    std::string baseDir = DirectoryOf(FPath);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<TZovMemValue> values(columns);
        for (size_t c = 0; c < columns; ++c) {
            const TSqlCell& cell = rows[r][c];
            TZovFieldType type = *types[c];
            if (cell.Type == SQLITE_NULL) continue;
            try {
                if (type == TZovFieldType::ftLargeint && cell.Type == SQLITE_INTEGER) {
                    values[c] = TZovMemValue::OfInteger(cell.Int);
                } else if (type == TZovFieldType::ftFloat && cell.Type == SQLITE_INTEGER) {
                    values[c] = TZovMemValue::OfFloat(static_cast<long double>(cell.Int));
                } else if (type == TZovFieldType::ftFloat && cell.Type == SQLITE_FLOAT) {
                    values[c] = TZovMemValue::OfFloat(cell.Real);
                } else if (type == TZovFieldType::ftBoolean && cell.Type == SQLITE_INTEGER) {
                    values[c] = TZovMemValue::OfBoolean(cell.Int != 0);
                } else if (type == TZovFieldType::ftGraphic) {
                    values[c] = TZovMemValue::OfBytes(
                        cell.Type == SQLITE_BLOB ? cell.Bytes
                                                 : ReadPictureFile(CellText(cell), baseDir));
                } else {
                    values[c] = TextToMemValue(CellText(cell), type);
                }
            } catch (const EConvertError& e) {
                throw EIOError(u"SQLite: row " + IntToStr(static_cast<int64_t>(r) + 1) +
                               u", column " + QuotedUtf8(names[c].Name) + u": " + e.Message());
            }
        }
        ds->AppendRecord(std::move(values));
    }
    ds->First();
    return ds;
}

std::unique_ptr<TZovMemDataSet> LoadSqliteQuery(const String& name, const std::string& dbPath,
                                                std::string_view sql) {
    return TZovSqliteDatabase(dbPath).Query(name, sql);
}

} // namespace zov
