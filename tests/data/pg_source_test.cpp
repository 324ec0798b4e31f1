/*
 * Checks PostgreSQL queries as datasets against a real server that the tests start for themselves.
 * The first test to ask for TPgServer starts the cluster and fills the items table; the later ones
 * share it, and they are skipped if it can't be had. Each test opens its own TZovPgDatabase, where
 * Query loads a result whole and Open reads it through a cursor as the dataset moves. The tests
 * cover column types, moving back and forth, parameters, recovery after a failed query, and what
 * connection errors may show.
 */
#include <zovrtf/data/pg_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "data/stream_moves.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace zov {
namespace {

using FT = TZovFieldType;
using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<String, FT>>;
using test::ShowFields;
using test::ShowRecords;

// The script that runs the cluster, called here with available, start, stop and bindir. It is
// initialized before the server object in Get() and so outlives it, which matters because
// ~TPgServer still builds a command from it.
const std::string kCluster = std::string(ZOV_TEST_SUPPORT_DIR) + "/pg_cluster.sh";

// A private server for the tests of this file, started by the first of them and stopped when
// the tests end; should the process die, the cluster's watchdog stops it.
class TPgServer {
public:
    // The server, or null when its programs are not installed.
    static TPgServer* Get() {
        // Start runs once. A null result is kept too, so after a failed start the remaining tests
        // skip without trying again.
        static std::unique_ptr<TPgServer> server = Start();
        return server.get();
    }
    ~TPgServer() { Shell("stop " + FDir); }

    const std::string& Dir() const { return FDir; }
    // The host is a directory, which makes libpq connect through the Unix socket in it and not
    // over the network.
    std::string Dsn() const { return "host=" + FDir + " user=zovrtf dbname=postgres"; }
    // Reads the first line of the file without its line break.
    std::string Password() const {
        std::ifstream file(FDir + "/password");
        std::string password;
        std::getline(file, password);
        return password;
    }
    // Runs statements as the trusted user: the sources themselves only read.
    void Sql(const std::string& sql) const {
        const std::string file = FDir + "/statements.sql";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before psql reads it.
        std::ofstream(file) << sql;
        // ON_ERROR_STOP makes psql exit with an error status when a statement fails; without it
        // the check below would pass. -X keeps the user's own psqlrc out of the run.
        const std::string psql =
            "\"$(bash " + kCluster + " bindir)/psql\" -X -q -v ON_ERROR_STOP=1 ";
        // ASSERT_EQ returns from the function it stands in, which is why Sql has to return void.
        ASSERT_EQ(
            std::system((psql + "-h " + FDir + " -U zovrtf -d postgres -f " + file + " >/dev/null")
                            .c_str()),
            0)
            << sql;
    }

private:
    // Gives the raw status from std::system, fit only for comparing with 0.
    static int Shell(const std::string& arguments) {
        return std::system(("bash " + kCluster + " " + arguments).c_str());
    }
    static std::unique_ptr<TPgServer> Start() {
        if (Shell("available") != 0) return nullptr;
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/zovrtf-pg.XXXXXX";
        if (::mkdtemp(dir) == nullptr) return nullptr;
        // From here on the object owns the cluster: if the start below fails, its destructor still
        // runs stop on the directory.
        auto server = std::unique_ptr<TPgServer>(new TPgServer(dir));
        if (Shell("start " + server->FDir + " " + std::to_string(::getpid())) != 0) return nullptr;
        // Rows have ids 0 to 1299, names n0 to n1299 and a price of a quarter of the id; the tests
        // rely on these values and on the count of 1300. rename_all is a write hidden in a
        // function, so that a plain SELECT can attempt one.
        server->Sql(R"(
CREATE TABLE items(id int PRIMARY KEY, name text, price float8);
INSERT INTO items SELECT i, 'n' || i, i * 0.25 FROM generate_series(0, 1299) i;
CREATE FUNCTION rename_all() RETURNS int LANGUAGE sql AS
    $$ UPDATE items SET name = 'changed' RETURNING 1 $$;
)");
        return server;
    }
    explicit TPgServer(std::string dir) : FDir(std::move(dir)) {}
    std::string FDir;
};

// CI installs the server; elsewhere the tests show as skipped.
class PgSource : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests may use server without
        // checking it. The pointer is not owned.
        server = TPgServer::Get();
        if (server == nullptr) GTEST_SKIP() << "no PostgreSQL server programs (initdb)";
    }
    TPgServer* server = nullptr;
};

TEST_F(PgSource, TypesFieldsFromTheColumnTypes) {
    // The session's time zone shows in a timestamptz: 09:30 UTC is 15:00 in Kolkata.
    TZovPgDatabase db(server->Dsn() + " options='-c TimeZone=Asia/Kolkata'");
    // The second row is null but for b, and z is null in both: types come from the columns and not
    // from the values. The int8 is 2^53 + 1, which a double can't hold, so it shows that integers
    // aren't read by way of one. The alias "x:number" has a type suffix as in CSV and JSON, which
    // turns the text '7' into a float field named x.
    auto ds = db.Query(u"T", R"(
SELECT 1::int2 AS s, -2::int4 AS i, 9007199254740993::int8 AS l, 12.345::numeric AS n,
       1.5::float4 AS f4, 0.1::float8 AS f8, true AS b, DATE '2024-02-29' AS d,
       TIMESTAMP '2024-02-29 10:30:15.250' AS ts, TIMESTAMPTZ '2024-02-29 09:30:00+00' AS tz,
       'Grüße'::text AS t, 'v'::varchar(5) AS v, 'c'::char(3) AS c, 'nm'::name AS nm,
       '\x00ff41'::bytea AS y, NULL::int AS z, '{"a": 1}'::json AS j, '7' AS "x:number"
UNION ALL
SELECT NULL, NULL, NULL, NULL, NULL, NULL, false, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
       NULL, NULL, NULL, NULL
)");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"s", FT::ftLargeint},
                                       {u"i", FT::ftLargeint},
                                       {u"l", FT::ftLargeint},
                                       {u"n", FT::ftFloat},
                                       {u"f4", FT::ftFloat},
                                       {u"f8", FT::ftFloat},
                                       {u"b", FT::ftBoolean},
                                       {u"d", FT::ftDate},
                                       {u"ts", FT::ftDateTime},
                                       {u"tz", FT::ftDateTime},
                                       {u"t", FT::ftString},
                                       {u"v", FT::ftString},
                                       {u"c", FT::ftString},
                                       {u"nm", FT::ftString},
                                       {u"y", FT::ftBlob},
                                       {u"z", FT::ftLargeint},
                                       {u"j", FT::ftString},
                                       {u"x", FT::ftFloat}}));
    // 45351 is 2024-02-29; a float8 keeps its double exactly.
    EXPECT_EQ(ShowRecords(*ds),
              (Rows{{"int:1", "int:-2", "int:9007199254740993", "float:12.345", "float:1.5",
                     "float:0.1", "bool:1", "dt:45351", "dt:45351.4376765046", "dt:45351.625",
                     "text:Grüße", "text:v", "text:c  ", "text:nm",
                     std::string("bytes:\0\xff"
                                 "A",
                                 9),
                     "null", "text:{\"a\": 1}", "float:7"},
                    {"null", "null", "null", "null", "null", "null", "bool:0", "null", "null",
                     "null", "null", "null", "null", "null", "null", "null", "null", "null"}}));
    // The dump rounds to 15 digits, so only this comparison shows that the value is the double
    // nearest to 0.1 and not a closer long double.
    EXPECT_EQ(ds->Value(5).Float, static_cast<long double>(0.1));
}

// A cursor reads a block at a time; going back across blocks gives the same records as the
// dataset loaded whole.
TEST_F(PgSource, MovesLikeTheLoadedDataset) {
    TZovPgDatabase db(server->Dsn());
    const char* sql = "SELECT * FROM items ORDER BY id";
    auto streamed = db.Open(u"A", sql);
    // The cursor hasn't reached the end yet, so the count isn't known.
    EXPECT_FALSE(streamed->KnownRecordCount().has_value());
    test::ExpectSameMoves(*db.Query(u"A", sql), *streamed, 1300);
    // An empty result still has its three fields, each null, and stands at both ends with record
    // number -1.
    auto none = db.Open(u"A", "SELECT * FROM items WHERE id < 0");
    EXPECT_EQ(test::Show(*none, none->RecNo()), "eof=1 bof=1 rec=-1 null null null");
}

// Values are bound as the protocol's parameters: a text that would widen a pasted query finds
// nothing, and each kind of value reaches the server as its type.
TEST_F(PgSource, BindsNamedParameters) {
    TZovPgDatabase db(server->Dsn());
    // The names include the colon. :Missing is used in the query but left out here on purpose, and
    // is bound as null.
    const std::vector<TZovSqlParameter> values{
        {":Name", TZovMemValue::OfText(std::string_view("n1' OR 'a'='a"))},
        {":Id", TZovMemValue::OfInteger(41)},
        {":Price", TZovMemValue::OfFloat(2.5)},
        {":Flag", TZovMemValue::OfBoolean(true)},
        {":Day", TZovMemValue::OfDateTime(45351)},
        {":Bytes", TZovMemValue::OfBytes(std::string("\0\x01", 2))},
    };
    // :Id + 1 is 42 and finds n42, and the day after 45351 is 45352. The double colon of a cast
    // doesn't start a parameter, and ':Name' in quotes is plain text. No item has either name, so
    // matches is 0.
    auto ds = db.Open(u"P", R"(
SELECT count(*) AS matches, (SELECT name FROM items WHERE id = :Id + 1) AS byid,
       :Price::float8 * 2 AS price, NOT :Flag::bool AS flag, :Day::date + 1 AS day,
       length(:Bytes::bytea) AS bytes, :Missing::text IS NULL AS missing
FROM items WHERE name = :Name OR name = ':Name'
)",
                      values);
    // ShowRecords needs a dataset in memory, which ReadAll makes from the streamed one.
    EXPECT_EQ(ShowRecords(*ds->ReadAll()),
              (Rows{{"int:0", "text:n42", "float:5", "bool:0", "dt:45352", "int:2", "bool:1"}}));
    // A parameter used twice is listed once.
    EXPECT_EQ(db.ParameterNames(u"P", "SELECT :B_Id, :Since, :B_Id"),
              (std::vector<std::string>{":B_Id", ":Since"}));
}

// A report only reads. A query that fails ends the transaction; the next query begins another,
// and the cursor of one open before is opened again where it stood.
TEST_F(PgSource, QueriesReadOnlyAndFailWithTheDatasetsName) {
    TZovPgDatabase db(server->Dsn());
    auto before = db.Open(u"Kept", "SELECT id FROM items ORDER BY id");
    // Leaves the cursor in the middle, on id 600, so that the steps after the failures show
    // whether its place was kept.
    for (int i = 0; i < 600; ++i)
        before->Next();
    // The statement is a SELECT by its text, so the refusal comes from the server's read-only
    // transaction.
    test::ExpectRaises<EIOError>(
        [&] { db.Open(u"W", "SELECT rename_all() AS n"); },
        "PostgreSQL: dataset 'W': cannot execute UPDATE in a read-only transaction");
    test::ExpectRaises<EIOError>([&] { db.ParameterNames(u"U", "SELECT * FROM nowhere"); },
                                 "PostgreSQL: dataset 'U': relation \"nowhere\" does not exist");
    // Two queries have failed since the last move, and still the next record is 601 and not the
    // first one again.
    before->Next();
    EXPECT_EQ(before->Field(0).AsInteger(), 601);
    EXPECT_EQ(before->RecordCount(), 1300);
    before->First();
    EXPECT_EQ(before->Field(0).AsInteger(), 0);
    // The name is still n1, so rename_all changed nothing.
    EXPECT_EQ(ShowRecords(*db.Query(u"R", "SELECT name FROM items WHERE id = 1")),
              (Rows{{"text:n1"}}));
    // The division fails only at the row with id 2, so the error arises while rows are being
    // computed, not when the statement is parsed.
    test::ExpectRaises<EIOError>([&] { db.Query(u"Z", "SELECT 1 / (2 - id) FROM items"); },
                                 "PostgreSQL: dataset 'Z': division by zero");
    test::ExpectRaises<EIOError>([&] { db.Query(u"C", "SELECT 'x' AS \"a:kind\""); },
                                 "PostgreSQL: dataset 'C': column 'a:kind': unknown type 'kind'");
}

TEST_F(PgSource, ConnectionFaultsHoldNoPassword) {
    const std::string password = server->Password();
    ::setenv("PGPASSWORD", "wrong-password-1", 1);
    // Creating the object doesn't connect; the login fails at the first query, and so the message
    // carries that dataset's name. libpq takes the password from PGPASSWORD.
    TZovPgDatabase wrong("host=" + server->Dir() + " user=zovrtf_secret dbname=postgres");
    test::ExpectRaises<EIOError>([&] { wrong.Query(u"L", "SELECT 1"); },
                                 "PostgreSQL: dataset 'L': connection to server on socket \"" +
                                     server->Dir() +
                                     "/.s.PGSQL.5432\" failed: FATAL:  password authentication "
                                     "failed for user \"zovrtf_secret\"");
    ::setenv("PGPASSWORD", password.c_str(), 1);
    // The same user with the right password gets in, so the failure above was due to the password
    // alone.
    TZovPgDatabase right("host=" + server->Dir() + " user=zovrtf_secret dbname=postgres");
    EXPECT_EQ(ShowRecords(*right.Query(u"L", "SELECT current_user::text AS u")),
              (Rows{{"text:zovrtf_secret"}}));
    ::unsetenv("PGPASSWORD");
    // The equals sign after password is missing, so the parser's message would quote pieces of the
    // string. They are replaced by dots, which keeps the password out of the error. This fault is
    // raised by the constructor, before any query.
    test::ExpectRaises<EIOError>(
        [&] { TZovPgDatabase("host=x password " + password); },
        "PostgreSQL: the connection string does not read: missing \"...\" after \"...\" in "
        "connection info string");
    // Both ways of writing a connection string are recognized, keyword pairs and the URI form.
    EXPECT_TRUE(TZovPgDatabase::HoldsPassword("host=x password=" + password));
    EXPECT_TRUE(TZovPgDatabase::HoldsPassword("postgresql://u:" + password + "@x/db"));
    EXPECT_FALSE(TZovPgDatabase::HoldsPassword("host=x user=u"));
}

} // namespace
} // namespace zov
