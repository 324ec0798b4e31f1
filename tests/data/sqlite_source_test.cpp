/*
 * Runs queries against a small SQLite database and checks the in-memory datasets that come back:
 * field names, field types, values and error messages. The fixture writes a new database for each
 * test through the plain SQLite API, since the source under test opens it read-only. Field types
 * come from a type suffix in the column name, from the declared column type or from the values
 * themselves, and the tests take these in turn. The last ones cover queries and files that must
 * raise EIOError.
 */
#include <zovrtf/data/sqlite_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zov {
namespace {

using FT = TZovFieldType;
using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<String, FT>>;
using test::ShowFields;
using test::ShowRecords;

// Writes a database with the given statements; the sources themselves only read.
void MakeDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it; on success the pointer stays null.
    // The assertion on the result comes last because ASSERT_EQ returns from the function, which
    // would leave the database open.
    std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

class SqliteSource : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDatabase(path, R"(
PRAGMA synchronous = OFF;
PRAGMA journal_mode = MEMORY;
CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL, qty INT, paid BOOLEAN,
                   day DATE, at DATETIME, photo BLOB, note VARCHAR(20), amount NUMERIC, loose);
INSERT INTO items VALUES (1, 'Tea', 2.5, 3, 1, '2024-02-29', '2024-02-29 10:30:00',
                          X'89504E470D0A1A0A', 'Grüße', 10, 'x');
INSERT INTO items VALUES (2, 'Käse, "alt"', NULL, NULL, 0, NULL, '2024-03-01T00:00', X'00FF00',
                          NULL, 2.5, 7);
CREATE TABLE mixed(q INTEGER, day DATE, label TEXT);
INSERT INTO mixed VALUES (1, '2024-02-29', 'a'), (1.5, 'soon', 'b'), ('n/a', NULL, 'c');
)");
    }
    std::unique_ptr<TZovMemDataSet> Query(std::string_view sql) {
        // The database object is a temporary that is gone once this returns, so the dataset has to
        // stand without it.
        return TZovSqliteDatabase(path).Query(u"Items", sql);
    }
    // Must stay above path, whose initializer calls it; members are initialized in the order of
    // declaration.
    test::TScratchDir scratch;
    std::string path = scratch.File("shop.db");
};

TEST_F(SqliteSource, TypesFieldsFromDeclaredTypesAndValues) {
    auto ds = Query("SELECT * FROM items ORDER BY id");
    EXPECT_EQ(ds->Name(), u"Items");
    // A declared type wins over what the values look like: amount is ftFloat although its first
    // value is 10, and qty is ftLargeint in spite of a NULL. The untyped loose becomes ftString,
    // so its 7 is read as text.
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"id", FT::ftLargeint},
                                       {u"name", FT::ftString},
                                       {u"price", FT::ftFloat},
                                       {u"qty", FT::ftLargeint},
                                       {u"paid", FT::ftBoolean},
                                       {u"day", FT::ftDate},
                                       {u"at", FT::ftDateTime},
                                       {u"photo", FT::ftBlob},
                                       {u"note", FT::ftString},
                                       {u"amount", FT::ftFloat},
                                       {u"loose", FT::ftString}}));
    // Day 45351 is 2024-02-29 counted from 1899-12-30, and 10:30 adds 10.5 / 24 = 0.4375. The
    // second blob contains zero bytes, which would end a plain literal, so its length is given:
    // six characters of "bytes:" and three of data.
    EXPECT_EQ(
        ShowRecords(*ds),
        (Rows{{"int:1", "text:Tea", "float:2.5", "int:3", "bool:1", "dt:45351", "dt:45351.4375",
               "bytes:\x89PNG\r\n\x1a\n", "text:Grüße", "float:10", "text:x"},
              {"int:2", "text:Käse, \"alt\"", "null", "null", "bool:0", "null", "dt:45352",
               std::string("bytes:\0\xFF\0", 9), "null", "float:2.5", "text:7"}}));
    EXPECT_EQ(ds->Field(7).BlobSize(), 8u);
}

TEST_F(SqliteSource, TypesExpressionsFromTheirValues) {
    // Expressions have no declared type, so the values decide. datetime() returns a text with a
    // time of 00:00:00, which makes the field ftDateTime even though the value is the whole number
    // 45351. A column with nothing but NULL falls back to ftString.
    auto ds = Query("SELECT count(*) AS n, date('2024-02-29') AS d, datetime('2024-02-29') AS t, "
                    "sum(price) AS f, 'a' || 'b' AS s, NULL AS z, X'0102' AS b, "
                    "max(qty) AS \"Größte\" FROM items");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"n", FT::ftLargeint},
                                       {u"d", FT::ftDate},
                                       {u"t", FT::ftDateTime},
                                       {u"f", FT::ftFloat},
                                       {u"s", FT::ftString},
                                       {u"z", FT::ftString},
                                       {u"b", FT::ftBlob},
                                       {u"Größte", FT::ftLargeint}}));
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"int:2", "dt:45351", "dt:45351", "float:2.5", "text:ab",
                                       "null", "bytes:\x01\x02", "int:3"}}));
}

TEST_F(SqliteSource, IntegerColumnHoldingRealsBecomesNumbers) {
    // Leaving out 'c' removes the 'n/a' row, so 1 and 1.5 remain. The reals widen the whole column
    // to ftFloat, and the integer 1 is delivered as a float as well.
    auto ds = Query("SELECT q FROM mixed WHERE label <> 'c'");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"q", FT::ftFloat}}));
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"float:1"}, {"float:1.5"}}));
}

TEST_F(SqliteSource, TypeSuffixesInColumnNames) {
    test::WriteFileBytes(scratch.File("a.png"), "PNGDATA");
    // The suffix overrides the declared type and is cut from the field name. For graphic, a text
    // names a picture file whose bytes become the value, while a blob is taken as the picture
    // itself. The CASE has no ELSE, so the second row yields NULL and no file is read.
    auto ds = Query("SELECT qty AS \"Qty:string\", day AS \"Day:datetime\", "
                    "CASE id WHEN 1 THEN 'a.png' END AS \"Photo:graphic\", "
                    "photo AS \"Raw:graphic\" FROM items ORDER BY id");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Qty", FT::ftString},
                                       {u"Day", FT::ftDateTime},
                                       {u"Photo", FT::ftGraphic},
                                       {u"Raw", FT::ftGraphic}}));
    EXPECT_EQ(ShowRecords(*ds),
              (Rows{{"text:3", "dt:45351", "bytes:PNGDATA", "bytes:\x89PNG\r\n\x1a\n"},
                    {"null", "null", "null", std::string("bytes:\0\xFF\0", 9)}}));
}

TEST_F(SqliteSource, OneDatabaseServesSeveralQueries) {
    TZovSqliteDatabase db(path);
    EXPECT_EQ(db.Path(), path);
    // Comments and empty statements after the query are accepted; only a second real statement is
    // an error.
    auto a = db.Query(u"A", "SELECT name FROM items ORDER BY id; -- first");
    auto b = db.Query(u"B", "SELECT label FROM mixed ORDER BY label DESC;;");
    EXPECT_EQ(ShowRecords(*a), (Rows{{"text:Tea"}, {"text:Käse, \"alt\""}}));
    EXPECT_EQ(ShowRecords(*b), (Rows{{"text:c"}, {"text:b"}, {"text:a"}}));
    // No row has an id above 5. The field still gets its type from the declaration, and the
    // dataset stands at its end from the start.
    auto c = LoadSqliteQuery(u"Aufträge", path, "SELECT id FROM items WHERE id > 5");
    EXPECT_EQ(c->Name(), u"Aufträge");
    EXPECT_EQ(ShowFields(*c), (Fields{{u"id", FT::ftLargeint}}));
    EXPECT_TRUE(c->Eof());
}

TEST_F(SqliteSource, BadQueriesRaiseWithTheReason) {
    // Rows in messages are counted from 1 within the result, not the table: 'n/a' is in the third
    // row of mixed but is reported as row 2, because the filter drops 'b'. DELETE with RETURNING
    // does yield columns, so it is the read-only connection that stops it. Column names are
    // compared without regard to case, hence a and A collide.
    struct {
        const char* sql;
        std::u16string message;
    } cases[] = {
        {"SELECT * FROM x", u"SQLite: no such table: x"},
        {"SELEC 1", u"SQLite: near \"SELEC\": syntax error"},
        {"SELECT nope FROM items", u"SQLite: no such column: nope"},
        {" -- nothing\n ", u"SQLite: the query is empty"},
        {"SELECT 1; SELECT 2", u"SQLite: the query holds more than one statement"},
        {"SELECT 1; SELEC 2", u"SQLite: near \"SELEC\": syntax error"},
        {"CREATE TABLE t(a)", u"SQLite: the statement returns no columns"},
        {"DELETE FROM items RETURNING id", u"SQLite: attempt to write a readonly database"},
        {"SELECT 1 AS a, 2 AS A", u"SQLite: duplicate column name 'A'"},
        {"SELECT 1 AS \"a:money\"", u"SQLite: column 'a:money': unknown type 'money'"},
        {"SELECT 1 AS \":number\"", u"SQLite: column 1 has no name"},
        {"SELECT day FROM mixed", u"SQLite: row 2, column 'day': 'soon' is not a valid date"},
        {"SELECT q FROM mixed WHERE label <> 'b'",
         u"SQLite: row 2, column 'q': 'n/a' is not a valid integer value"},
        {"SELECT 'none.png' AS \"Photo:graphic\"",
         u"SQLite: row 1, column 'Photo': cannot read picture file 'none.png': No such file or "
         u"directory"},
    };
    TZovSqliteDatabase db(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Conversion errors arrive as EIOError too, with the row and column put before the reason,
        // so a caller needs to catch only one type.
        test::ExpectRaises<EIOError>([&] { db.Query(u"A", c.sql); }, c.message);
    }
    // A failed query leaves the database usable and unchanged.
    EXPECT_EQ(db.Query(u"A", "SELECT count(*) FROM items")->Value(0).Int, 2);
}

TEST_F(SqliteSource, DatabaseThatCannotBeOpenedRaises) {
    std::string missing = scratch.File("missing.db");
    test::ExpectRaises<EIOError>([&] { TZovSqliteDatabase db(missing); },
                                 u"SQLite: cannot open '" + FromUtf8(missing) +
                                     u"': unable to open database file");
    // Opening read-only never creates the file.
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"shop.db"});

    std::string text = scratch.File("notes.db");
    test::WriteFileBytes(text, "this is not a database, just some text that is long enough");
    // SQLite does not look at a file's content until it first has to read it. LoadSqliteQuery both
    // opens and queries, so the expected message holds whichever step finds the problem.
    test::ExpectRaises<EIOError>([&] { LoadSqliteQuery(u"A", text, "SELECT 1"); },
                                 u"SQLite: cannot open '" + FromUtf8(text) +
                                     u"': file is not a database");
}

} // namespace
} // namespace zov
