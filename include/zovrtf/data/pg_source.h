// Datasets read from PostgreSQL queries through libpq.
#pragma once

#include <zovrtf/data/sql_parameter.h>
#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

/// A connection to a PostgreSQL server for report queries. The queries of one connection run
/// in one read-only transaction at the repeatable-read level, so that a report cannot change
/// data and all its datasets see the same state of it. Messages never hold the connection
/// string nor a password.
class TZovPgDatabase {
public:
    /// Keeps a libpq connection string ("host=... dbname=..." or a postgresql:// URI; empty
    /// for libpq's environment: PGHOST, PGDATABASE, PGUSER, PGPASSWORD, ~/.pgpass) and
    /// connects at the first query. Raises EIOError "PostgreSQL: the connection string does
    /// not read: <reason>" for one libpq cannot parse, the quoted pieces of the reason masked.
    explicit TZovPgDatabase(std::string conninfo);
    ~TZovPgDatabase();
    TZovPgDatabase(const TZovPgDatabase&) = delete;
    TZovPgDatabase& operator=(const TZovPgDatabase&) = delete;

    /// Runs one query and returns its rows as a dataset called name. Fields take their types
    /// from the result's column types: int2/int4/int8 integers, numeric/float4/float8
    /// numbers, bool booleans, date dates, timestamp/timestamptz date-times (timestamptz in
    /// the session's time zone), bytea blobs, the rest strings; NULL is null. A column name
    /// may carry a type suffix as a CSV column name does ("Photo:graphic"). Raises EIOError
    /// "PostgreSQL: dataset '<name>': <server's message>" when the connection, the query or
    /// a value fails.
    std::unique_ptr<TZovMemDataSet> Query(const String& name, std::string_view sql);

    /// Runs one query as a dataset that holds a block of rows at a time, read through a
    /// cursor as it moves; going back moves the cursor. Named parameters (":B_Id") take the
    /// values given, by name as written, through the protocol's parameters, never as SQL
    /// text: numbers, texts (UTF-8), booleans, dates as ISO text, bytes as bytea. A parameter
    /// without a value is null. Fields and messages as Query. The database must outlive the
    /// dataset.
    std::unique_ptr<TZovStreamDataSet> Open(const String& name, std::string_view sql,
                                            const std::vector<TZovSqlParameter>& parameters = {});

    /// The named parameters of a query as written (":B_Id"), each once, in order of first
    /// use. Connects and prepares the query, so that a fault of the query (an unknown table)
    /// shows before any report; raises as Open.
    std::vector<std::string> ParameterNames(const String& name, std::string_view sql);

    /// Whether a connection string holds a password (password=..., or user:password@ in a
    /// URI); false for one that does not parse.
    static bool HoldsPassword(const std::string& conninfo);

    /// The connection and its transaction; the library's own.
    struct TSession;

private:
    std::unique_ptr<TSession> FSession;
};

} // namespace zov
