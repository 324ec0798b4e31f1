// Datasets read from SQLite queries.
#pragma once

#include <zovrtf/data/sql_parameter.h>
#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zov {

/// An SQLite database opened read-only, for running report queries on it.
class TZovSqliteDatabase {
public:
    /// Opens the database file; raises EIOError
    /// "SQLite: cannot open '<path>': <reason>" when it cannot.
    explicit TZovSqliteDatabase(const std::string& path);
    ~TZovSqliteDatabase();
    TZovSqliteDatabase(const TZovSqliteDatabase&) = delete;
    TZovSqliteDatabase& operator=(const TZovSqliteDatabase&) = delete;

    /// Runs one query and returns its rows as a dataset called name. Fields take their types
    /// from the declared column types (INT integers, REAL/FLOAT/DOUBLE numbers, TEXT/CHAR/CLOB
    /// strings, BLOB blobs, BOOL booleans, DATE dates, DATETIME/TIMESTAMP date-times) or, for
    /// expressions and other declared types, from the values; a column holding a blob is a
    /// blob field. A column name may carry a type suffix as a CSV column name does; a text
    /// value of a graphic column names a picture file, relative to the database's directory.
    /// Raises EIOError "SQLite: <reason>" for an SQL error or a value that does not convert.
    std::unique_ptr<TZovMemDataSet> Query(const String& name, std::string_view sql);

    /// Runs one query as a dataset that steps its rows as it moves, holding only the current
    /// one: fields, types and messages as Query. When a column has no type suffix, a first
    /// pass runs the query to its end for the types, checking the values and counting the
    /// rows; going back to an earlier row runs it again, so the rows must come in one order
    /// (ORDER BY). The database must outlive the dataset.
    std::unique_ptr<TZovStreamDataSet> Open(const String& name, std::string_view sql);
    /// Open with values bound to the query's named parameters, always through the SQLite
    /// binding, never as SQL text: numbers as numbers, texts as UTF-8 text, bytes as a blob,
    /// dates as ISO text ("2026-03-14", or "2026-03-14 09:30:00" with a time). A parameter
    /// without a value is null.
    std::unique_ptr<TZovStreamDataSet> Open(const String& name, std::string_view sql,
                                            const std::vector<TZovSqlParameter>& parameters);

    /// The parameters of a query as written (":B_Id"), in order; "?" for one without a name.
    /// Raises as Open for a query that does not prepare.
    std::vector<std::string> ParameterNames(std::string_view sql);

    /// The database file.
    const std::string& Path() const { return FPath; }

private:
    sqlite3* FDb = nullptr;
    std::string FPath;
};

/// Turns off SQLite's memory statistics for the process. They take one process-wide lock on
/// every allocation of every connection, so that workers reading their own connections wait
/// on each other. Call it before SQLite is first used; false when SQLite has already started
/// (the statistics then stay on).
bool DisableSqliteMemoryStatistics();

/// Opens a database, runs one query on it and returns its rows as a dataset called name.
std::unique_ptr<TZovMemDataSet> LoadSqliteQuery(const String& name, const std::string& dbPath,
                                                std::string_view sql);

} // namespace zov
