#include <zovrtf/data/pg_source.h>

#include "data/pg_statement.h"
#include "data/source_values.h"
#include "platform/char_class.h"

#include <zovrtf/exceptions.h>

#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zov {

namespace {

// libpq, loaded when a PostgreSQL dataset is first opened: linked, it and the two dozen
// libraries it needs would load with every program that reads any dataset.
struct TLibPq {
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
    decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQfreemem) PQfreemem = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQprepare) PQprepare = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
};

template <typename F> void Bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    if (f == nullptr) throw EIOError(std::string("PostgreSQL: libpq has no ") + name);
}

const TLibPq& LibPq() {
    static const TLibPq lib = [] {
        void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            throw EIOError(std::string("PostgreSQL: cannot load libpq (Debian package libpq5): ") +
                           (why != nullptr ? why : "not found"));
        }
        TLibPq l{};
        Bind(handle, "PQclear", l.PQclear);
        Bind(handle, "PQconnectdbParams", l.PQconnectdbParams);
        Bind(handle, "PQconninfoFree", l.PQconninfoFree);
        Bind(handle, "PQconninfoParse", l.PQconninfoParse);
        Bind(handle, "PQerrorMessage", l.PQerrorMessage);
        Bind(handle, "PQexec", l.PQexec);
        Bind(handle, "PQexecParams", l.PQexecParams);
        Bind(handle, "PQfinish", l.PQfinish);
        Bind(handle, "PQfname", l.PQfname);
        Bind(handle, "PQfreemem", l.PQfreemem);
        Bind(handle, "PQftype", l.PQftype);
        Bind(handle, "PQgetisnull", l.PQgetisnull);
        Bind(handle, "PQgetlength", l.PQgetlength);
        Bind(handle, "PQgetvalue", l.PQgetvalue);
        Bind(handle, "PQnfields", l.PQnfields);
        Bind(handle, "PQntuples", l.PQntuples);
        Bind(handle, "PQprepare", l.PQprepare);
        Bind(handle, "PQresultErrorField", l.PQresultErrorField);
        Bind(handle, "PQresultStatus", l.PQresultStatus);
        Bind(handle, "PQstatus", l.PQstatus);
        return l;
    }();
    return lib;
}

// Rows fetched from a cursor at a time: what the dataset holds at most.
constexpr int kFetchRows = 512;

// Field types of the server's built-in types by their fixed OIDs; any other type is a string
// in the server's text form.
struct TPgType {
    Oid Id;
    TZovFieldType Type;
};

constexpr Oid kBool = 16, kBytea = 17, kFloat4 = 700, kFloat8 = 701, kTimestampTz = 1184;

constexpr std::array kPgTypes{
    TPgType{kBool, TZovFieldType::ftBoolean}, TPgType{kBytea, TZovFieldType::ftBlob},
    TPgType{20, TZovFieldType::ftLargeint},   TPgType{21, TZovFieldType::ftLargeint},
    TPgType{23, TZovFieldType::ftLargeint},   TPgType{kFloat4, TZovFieldType::ftFloat},
    TPgType{kFloat8, TZovFieldType::ftFloat}, TPgType{1082, TZovFieldType::ftDate},
    TPgType{1114, TZovFieldType::ftDateTime}, TPgType{kTimestampTz, TZovFieldType::ftDateTime},
    TPgType{1700, TZovFieldType::ftFloat},
};
static_assert(std::ranges::is_sorted(kPgTypes, {}, &TPgType::Id));

TZovFieldType FieldTypeOf(Oid type) {
    const auto at = std::ranges::lower_bound(kPgTypes, type, {}, &TPgType::Id);
    return at != kPgTypes.end() && at->Id == type ? at->Type : TZovFieldType::ftString;
}

// The bytes of bytea in the hex output form ("\x0102"), which the session asks for.
std::string ByteaBytes(std::string_view text) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0)
        throw EConvertError("a bytea value is not in hex form");
    std::string bytes;
    bytes.reserve(text.size() / 2 - 1);
    for (size_t i = 2; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) throw EConvertError("a bytea value is not in hex form");
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The local time of a timestamptz: the offset the server writes after it is dropped.
std::string_view WithoutZone(std::string_view text) {
    const size_t sign = text.find_last_of("+-");
    return sign != std::string_view::npos && sign > 10 ? text.substr(0, sign) : text;
}

// A cell in the server's text form as a stored value of its field's type.
TZovMemValue CellValue(std::string_view text, Oid type, TZovFieldType field) {
    if (type == kBytea) {
        std::string bytes = ByteaBytes(text);
        if (IsBlobFieldType(field) && field != TZovFieldType::ftMemo &&
            field != TZovFieldType::ftWideMemo)
            return TZovMemValue::OfBytes(std::move(bytes));
        return TextToMemValue(bytes, field);
    }
    if (field == TZovFieldType::ftGraphic) return TZovMemValue::OfBytes(ReadPictureFile(text, ""));
    if (type == kBool) return TextToMemValue(text == "t" ? "true" : "false", field);
    // The server writes floats in their shortest exact form; read as doubles they keep the
    // very value stored, as the other sources' doubles do.
    if ((type == kFloat4 || type == kFloat8) && field == TZovFieldType::ftFloat) {
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size())
            return TZovMemValue::OfFloat(value);
    }
    return TextToMemValue(type == kTimestampTz ? WithoutZone(text) : text, field);
}

// Frees a result when it goes.
struct TResult {
    PGresult* Res = nullptr;
    explicit TResult(PGresult* res) : Res(res) {}
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;
    TResult(TResult&& other) noexcept : Res(std::exchange(other.Res, nullptr)) {}
    TResult& operator=(TResult&& other) noexcept {
        std::swap(Res, other.Res);
        return *this;
    }
    ~TResult() { LibPq().PQclear(Res); }
};

// What messages name: the dataset, never the connection.
String Source(const String& name) {
    return u"PostgreSQL: dataset " + QuotedUtf8(ToUtf8(name));
}

String Prefix(const String& name) {
    return Source(name) + u": ";
}

} // namespace

struct TZovPgDatabase::TSession {
    std::string ConnInfo;
    std::vector<std::string> Secrets; ///< the passwords, kept out of messages
    PGconn* Conn = nullptr;
    bool InTransaction = false;
    uint64_t Transaction = 0; ///< counts the transactions begun, to tell a cursor's is over
    uint64_t NextCursor = 0;

    ~TSession() {
        if (Conn != nullptr) LibPq().PQfinish(Conn); // never connected: libpq may be unloaded
    }

    [[noreturn]] void Raise(const String& name, std::string_view message) const {
        throw EIOError(Prefix(name) + FromUtf8(CleanMessage(message, Secrets)));
    }

    // Raises the error of a failed command; an error ends the transaction, so the next
    // query begins another.
    [[noreturn]] void Fail(const String& name, const PGresult* res, std::string_view lead = {}) {
        const char* primary =
            res != nullptr ? LibPq().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const std::string message =
            std::string(lead) + (primary != nullptr ? primary : LibPq().PQerrorMessage(Conn));
        if (LibPq().PQstatus(Conn) != CONNECTION_OK) {
            LibPq().PQfinish(Conn);
            Conn = nullptr;
            InTransaction = false;
        } else if (InTransaction) {
            InTransaction = false;
            LibPq().PQclear(LibPq().PQexec(Conn, "ROLLBACK"));
        }
        Raise(name, message);
    }

    // Runs a command that returns no rows.
    void Command(const String& name, const char* sql) {
        TResult res(LibPq().PQexec(Conn, sql));
        if (LibPq().PQresultStatus(res.Res) != PGRES_COMMAND_OK) Fail(name, res.Res);
    }

    void Connect(const String& name) {
        if (Conn != nullptr) return;
        // The client's texts are UTF-8 whatever the environment says.
        const std::array<const char*, 3> keys{"dbname", "client_encoding", nullptr};
        const std::array<const char*, 3> values{ConnInfo.c_str(), "UTF8", nullptr};
        Conn = LibPq().PQconnectdbParams(keys.data(), values.data(), 1);
        if (Conn == nullptr) Raise(name, "out of memory");
        if (LibPq().PQstatus(Conn) != CONNECTION_OK) {
            const std::string message = LibPq().PQerrorMessage(Conn);
            LibPq().PQfinish(Conn);
            Conn = nullptr;
            Raise(name, message);
        }
        // The forms the values are read in, whatever the server's defaults.
        Command(name, "SET DateStyle = ISO, YMD; SET IntervalStyle = iso_8601; "
                      "SET extra_float_digits = 3; SET bytea_output = hex");
    }

    // A report only reads: every query runs in a read-only transaction, one snapshot for all.
    void Begin(const String& name) {
        Connect(name);
        if (InTransaction) return;
        Command(name, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        InTransaction = true;
        ++Transaction;
    }

    // A command with the text of the query, its named parameters numbered.
    TResult Run(const std::string& sql, const TPgStatement& statement,
                const std::vector<TZovSqlParameter>& parameters);
};

namespace {

// A parameter's value as the server reads it: text, or bytes for bytea; none for null.
struct TPgValue {
    std::optional<std::string> Text;
    Oid Type = 0; ///< 0: the server infers it from the query
    int Format = 0;
};

TPgValue PgValueOf(const TZovMemValue& v) {
    switch (v.Kind) {
    case TZovMemValue::TKind::Null:
        return {};
    case TZovMemValue::TKind::Integer:
        return {std::to_string(v.Int)};
    case TZovMemValue::TKind::Boolean:
        return {v.Int != 0 ? "true" : "false"};
    case TZovMemValue::TKind::Float: {
        std::array<char, 64> text{};
        auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), v.Float);
        return {std::string(text.data(), ec == std::errc() ? end : text.data())};
    }
    case TZovMemValue::TKind::DateTime:
        return {IsoDateText(static_cast<double>(v.Float))};
    case TZovMemValue::TKind::Text:
        return {ToUtf8(v.Text)};
    case TZovMemValue::TKind::Bytes:
        return {v.Bytes, kBytea, 1};
    }
    return {};
}

} // namespace

TResult TZovPgDatabase::TSession::Run(const std::string& sql, const TPgStatement& statement,
                                      const std::vector<TZovSqlParameter>& parameters) {
    std::vector<TPgValue> values(statement.Names.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const auto given =
            std::ranges::find(parameters, statement.Names[i], &TZovSqlParameter::Name);
        if (given != parameters.end()) values[i] = PgValueOf(given->Value);
    }
    std::vector<const char*> texts;
    std::vector<Oid> types;
    std::vector<int> lengths, formats;
    for (const TPgValue& value : values) {
        texts.push_back(value.Text ? value.Text->c_str() : nullptr);
        types.push_back(value.Type);
        lengths.push_back(value.Text ? static_cast<int>(value.Text->size()) : 0);
        formats.push_back(value.Format);
    }
    return TResult(LibPq().PQexecParams(Conn, sql.c_str(), static_cast<int>(values.size()),
                                        types.data(), texts.data(), lengths.data(), formats.data(),
                                        0));
}

namespace {

// The rows of one query through a cursor of the session's transaction, fetched a block at a
// time; going back moves the cursor.
class TPgDataSet : public TZovStreamDataSet {
public:
    TPgDataSet(const String& name, TZovPgDatabase::TSession& session, std::string_view sql,
               const std::vector<TZovSqlParameter>& parameters)
        : TZovStreamDataSet(name), FSession(session), FName(name) {
        TPgStatement statement;
        try {
            statement = NumberParameters(sql);
        } catch (const EConvertError& e) {
            throw EIOError(Prefix(name) + e.Message());
        }
        FStatement = std::move(statement);
        FParameters = parameters;
        Declare();
        Fetch();
        const int columns = LibPq().PQnfields(FBlock.Res);
        for (int c = 0; c < columns; ++c) {
            const std::string column = LibPq().PQfname(FBlock.Res, c);
            TZovTypedName typed;
            try {
                typed = SplitTypedName(column);
            } catch (const EConvertError& e) {
                throw EIOError(Prefix(name) + u"column " + QuotedUtf8(column) + u": " +
                               e.Message());
            }
            FOids.push_back(LibPq().PQftype(FBlock.Res, c));
            FTypes.push_back(typed.Type.value_or(FieldTypeOf(FOids.back())));
            FNames.push_back(typed.Name);
            try {
                AddField(FromUtf8(typed.Name), FTypes.back());
            } catch (const EListError&) {
                throw EIOError(Prefix(name) + u"duplicate column name " + QuotedUtf8(typed.Name));
            }
        }
        Start();
    }

    ~TPgDataSet() override {
        // The cursor goes with its transaction; only one still open is closed.
        if (FSession.Conn != nullptr && FSession.InTransaction &&
            FSession.Transaction == FTransaction) {
            LibPq().PQclear(LibPq().PQexec(FSession.Conn, ("CLOSE " + FCursor).c_str()));
        }
    }

protected:
    bool ReadRecord(std::vector<TZovMemValue>* values) override {
        if (FIndex >= LibPq().PQntuples(FBlock.Res)) {
            if (LibPq().PQntuples(FBlock.Res) < kFetchRows) return false;
            Fetch();
            if (LibPq().PQntuples(FBlock.Res) == 0) return false;
        }
        if (values != nullptr) {
            for (size_t c = 0; c < FTypes.size(); ++c)
                (*values)[c] = Value(static_cast<int>(c));
        }
        ++FIndex;
        return true;
    }

    TPosition Position() const override { return {FFirst + FIndex, 0}; }

    void Seek(const TPosition& position) override {
        const int64_t row = position.Offset;
        if (row >= FFirst && row <= FFirst + LibPq().PQntuples(FBlock.Res)) {
            FIndex = static_cast<int>(row - FFirst);
            return;
        }
        if (Ended()) Declare();
        MoveTo(row);
        FFirst = row;
        FIndex = 0;
        FBlock = TResult(nullptr);
        Fetch();
    }

private:
    // Whether the cursor went with its transaction: a failed query of the same connection
    // ends it.
    bool Ended() const { return !FSession.InTransaction || FSession.Transaction != FTransaction; }

    // Opens the cursor in the session's transaction, beginning one when none is open.
    void Declare() {
        FSession.Begin(FName);
        FTransaction = FSession.Transaction;
        FCursor = "zovrtf_" + std::to_string(++FSession.NextCursor);
        // SCROLL: a report may go back, and a cursor that can moves there exactly.
        const std::string declare = "DECLARE " + FCursor + " SCROLL CURSOR FOR ";
        TResult declared = FSession.Run(declare + FStatement.Sql, FStatement, FParameters);
        if (LibPq().PQresultStatus(declared.Res) == PGRES_COMMAND_OK) return;
        // A cursor takes only a query that reads: a syntax error at the statement's first
        // word is an INSERT, UPDATE or the like, which the server would name no better.
        const size_t first = FStatement.Sql.find_first_not_of(" \t\r\n");
        const char* code = LibPq().PQresultErrorField(declared.Res, PG_DIAG_SQLSTATE);
        const char* at = LibPq().PQresultErrorField(declared.Res, PG_DIAG_STATEMENT_POSITION);
        const bool notAQuery = code != nullptr && std::string_view(code) == "42601" &&
                               at != nullptr && first != std::string::npos &&
                               std::to_string(declare.size() + first + 1) == at;
        FSession.Fail(FName, declared.Res,
                      notAQuery ? "a report runs only queries that read (SELECT, VALUES, "
                                  "TABLE, WITH): "
                                : "");
    }

    // Puts the cursor after row (counted from 1): the next FETCH reads row + 1.
    void MoveTo(int64_t row) {
        TResult res(LibPq().PQexec(
            FSession.Conn, ("MOVE ABSOLUTE " + std::to_string(row) + " IN " + FCursor).c_str()));
        if (LibPq().PQresultStatus(res.Res) != PGRES_COMMAND_OK) FSession.Fail(FName, res.Res);
    }

    // Reads the next block of rows after those held. A cursor whose transaction ended is
    // opened again, as a query is run again to go back: the rows must come in one order.
    void Fetch() {
        if (Ended()) {
            Declare();
            MoveTo(FFirst + LibPq().PQntuples(FBlock.Res));
        }
        FFirst += LibPq().PQntuples(FBlock.Res);
        FIndex = 0;
        FBlock = TResult(nullptr);
        TResult res(LibPq().PQexec(
            FSession.Conn,
            ("FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + FCursor).c_str()));
        if (LibPq().PQresultStatus(res.Res) != PGRES_TUPLES_OK) FSession.Fail(FName, res.Res);
        FBlock = std::move(res);
    }

    TZovMemValue Value(int c) {
        if (LibPq().PQgetisnull(FBlock.Res, FIndex, c) != 0) return TZovMemValue();
        const std::string_view text(
            LibPq().PQgetvalue(FBlock.Res, FIndex, c),
            static_cast<size_t>(LibPq().PQgetlength(FBlock.Res, FIndex, c)));
        const auto column = static_cast<size_t>(c);
        try {
            return CellValue(text, FOids[column], FTypes[column]);
        } catch (const EConvertError& e) {
            throw EIOError(Prefix(FName) + u"row " + IntToStr(FFirst + FIndex + 1) + u", column " +
                           QuotedUtf8(FNames[column]) + u": " + e.Message());
        }
    }

    TZovPgDatabase::TSession& FSession;
    String FName;
    TPgStatement FStatement;
    std::vector<TZovSqlParameter> FParameters;
    std::string FCursor;
    uint64_t FTransaction = 0;
    std::vector<Oid> FOids;
    std::vector<TZovFieldType> FTypes;
    std::vector<std::string> FNames;
    TResult FBlock{nullptr};
    int64_t FFirst = 0; ///< the row number (from 0) of the block's first row
    int FIndex = 0;     ///< the block's row read next
};

} // namespace

TZovPgDatabase::TZovPgDatabase(std::string conninfo) : FSession(std::make_unique<TSession>()) {
    FSession->ConnInfo = std::move(conninfo);
    if (const char* password = std::getenv("PGPASSWORD")) FSession->Secrets.emplace_back(password);
    if (FSession->ConnInfo.empty()) return;
    char* error = nullptr;
    PQconninfoOption* options = LibPq().PQconninfoParse(FSession->ConnInfo.c_str(), &error);
    if (options == nullptr) {
        const std::string reason = error != nullptr ? MaskQuoted(error) : "out of memory";
        LibPq().PQfreemem(error);
        throw EIOError(u"PostgreSQL: the connection string does not read: " +
                       FromUtf8(CleanMessage(reason, {})));
    }
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
        if (std::string_view(o->keyword) == "password" && o->val != nullptr)
            FSession->Secrets.emplace_back(o->val);
    LibPq().PQconninfoFree(options);
}

TZovPgDatabase::~TZovPgDatabase() = default;

bool TZovPgDatabase::HoldsPassword(const std::string& conninfo) {
    if (conninfo.empty()) return false; // and libpq need not be loaded to know it
    PQconninfoOption* options = LibPq().PQconninfoParse(conninfo.c_str(), nullptr);
    bool holds = false;
    for (const PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o)
        holds = holds || (std::string_view(o->keyword) == "password" && o->val != nullptr);
    LibPq().PQconninfoFree(options);
    return holds;
}

std::unique_ptr<TZovMemDataSet> TZovPgDatabase::Query(const String& name, std::string_view sql) {
    return WithMemoryGuard(Source(name), [&] { return Open(name, sql)->ReadAll(); });
}

std::unique_ptr<TZovStreamDataSet>
TZovPgDatabase::Open(const String& name, std::string_view sql,
                     const std::vector<TZovSqlParameter>& parameters) {
    return WithMemoryGuard(Source(name), [&] {
        return std::make_unique<TPgDataSet>(name, *FSession, sql, parameters);
    });
}

std::vector<std::string> TZovPgDatabase::ParameterNames(const String& name, std::string_view sql) {
    TPgStatement statement;
    try {
        statement = NumberParameters(sql);
    } catch (const EConvertError& e) {
        throw EIOError(Prefix(name) + e.Message());
    }
    FSession->Connect(name);
    TResult res(LibPq().PQprepare(FSession->Conn, "", statement.Sql.c_str(),
                                  static_cast<int>(statement.Names.size()), nullptr));
    if (LibPq().PQresultStatus(res.Res) != PGRES_COMMAND_OK) FSession->Fail(name, res.Res);
    return statement.Names;
}

} // namespace zov
