/*
 * Checks that datasets read record by record from CSV, JSON and SQLite behave like the same data
 * loaded whole, and that faults name the place where they occur. The comparison tests open one
 * source both ways and hand the pair to ExpectSameMoves, which puts both through one series of
 * moves. A bool parameter picks typed or inferred columns, and that decides whether a CSV file or
 * a query is read through once on opening. The fault tests use the same split to tell errors of
 * opening from errors of moving.
 */
#include <zovrtf/data/csv_source.h>
#include <zovrtf/data/json_source.h>
#include <zovrtf/data/sqlite_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "data/stream_moves.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

namespace zov {
namespace {

using test::ExpectSameMoves;
using test::Show;
using test::ShowValue;

// A CSV of many blocks of records, with what makes reading it hard: quoted fields across
// lines, CR, LF and CR LF line ends, blank lines, a byte-order mark and one field longer than
// the reader's block.
std::string HardCsv(int records, bool typed) {
    // The fixed seed gives the same text on every run, so a failure can be repeated. Adding or
    // reordering draws changes the records that follow.
    std::mt19937 random(7);
    std::string csv = "\xEF\xBB\xBF";
    csv += typed ? "No:number,Name:string,Price:number,Day:date\r\n" : "No,Name,Price,Day\r\n";
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (int i = 0; i < records; ++i) {
        std::string name = "n" + std::to_string(i);
        switch (random() % 5) {
        case 0:
            name = "\"two\r\nlines, " + name + "\"";
            break;
        case 1:
            // Doubled quotes stand for one: record 5 is written "say ""n5""" and reads back as say
            // "n5".
            name = "\"say \"\"" + name + "\"\"\"";
            break;
        default:
            break;
        }
        // Replaces whatever the switch chose, so the long field is unquoted. Of 1500 records it is
        // number 750, with ordinary records on both sides for moves in either direction.
        if (i == records / 2) name = std::string(600 * 1024, 'x');
        // Every third record has an empty day. Elsewhere i % 9 + 1 stays within 1 to 9, so a
        // single digit makes a valid date: i = 17 gives 2024-03-09.
        csv += std::to_string(i) + "," + name + "," + std::to_string(i % 97) + ".25," +
               (i % 3 == 0 ? "" : "2024-03-0" + std::to_string(i % 9 + 1));
        csv += ends[random() % 3];
        if (random() % 50 == 0) csv += "\n";
    }
    return csv;
}

class StreamedDataSet : public ::testing::TestWithParam<bool> {
protected:
    test::TScratchDir scratch;
};

TEST_P(StreamedDataSet, MovesLikeTheLoadedDataset) {
    const int records = 1500;
    const std::string path = scratch.File("data.csv");
    test::WriteFileBytes(path, HardCsv(records, GetParam()));
    auto streamed = OpenCsvFile(u"A", path);
    // Inferring the types takes a pass over the whole file, which also counts the records; with
    // typed columns nothing has been counted yet.
    EXPECT_EQ(streamed->KnownRecordCount().has_value(), !GetParam());
    ExpectSameMoves(*LoadCsvFile(u"A", path), *streamed, records);
}

// The same over the objects of a JSON array, with blanks of every kind between them, fields
// missing, null or typed.
TEST_P(StreamedDataSet, JsonMovesLikeTheLoadedDataset) {
    std::mt19937 random(3);
    std::string json = "\xEF\xBB\xBF [";
    const char* blanks[] = {"", " ", "\n", "\r\n\t"};
    const int records = 1100;
    for (int i = 0; i < records; ++i) {
        json += i == 0 ? "" : ",";
        json += blanks[random() % 4];
        json += std::string("{\"No") + (GetParam() ? ":number" : "") + "\": " + std::to_string(i);
        // Every fourth object has no Name. The braces and escaped quotes lie inside the string and
        // must not end the object or the text: i = 5 reads back as n "5" {x}.
        if (i % 4 != 0) json += ", \"Name\":\"n \\\"" + std::to_string(i) + "\\\" {x}\"";
        json += i % 5 == 0 ? ", \"Price\": null" : ", \"Price\": " + std::to_string(i) + ".5";
        json += std::string(blanks[random() % 4]) + "}";
    }
    json += "\n]\n";
    const std::string path = scratch.File("data.json");
    test::WriteFileBytes(path, json);
    auto streamed = OpenJsonFile(u"A", path);
    EXPECT_EQ(streamed->KnownRecordCount(), records);
    ExpectSameMoves(*LoadJsonFile(u"A", path), *streamed, records);
    test::WriteFileBytes(path, " [ ] ");
    auto none = OpenJsonFile(u"A", path);
    EXPECT_EQ(Show(*none, none->RecNo()), "eof=1 bof=1 rec=-1");
}

// The same over the rows of a query, typed by suffixes (stepped as it goes) or by a first
// pass; a query without rows is an empty dataset.
TEST_P(StreamedDataSet, QueriesMoveLikeTheLoadedDataset) {
    const std::string path = scratch.File("data.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The recursive query yields 0 to 1299, the 1300 rows expected below. The CASE has no ELSE, so
    // day is NULL where i is a multiple of 3; i = 4 gives 2024-03-05.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(no INTEGER, name TEXT, price REAL, day);"
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 1299) INSERT INTO t SELECT i, 'n' || i, i * 0.25, "
                           "CASE WHEN i % 3 THEN date('2024-03-01', '+' || (i % 9) || ' days') "
                           "END FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The two datasets run the query separately, and SQL promises no row order without ORDER BY.
    const std::string sql = GetParam() ? "SELECT no AS \"No:number\", name AS \"Name:string\", "
                                         "day AS \"Day:date\" FROM t ORDER BY no"
                                       : "SELECT * FROM t ORDER BY no";
    TZovSqliteDatabase database(path);
    auto streamed = database.Open(u"A", sql);
    EXPECT_EQ(streamed->KnownRecordCount().has_value(), !GetParam());
    ExpectSameMoves(*database.Query(u"A", sql), *streamed, 1300);
    auto none = database.Open(u"A", "SELECT * FROM t WHERE no < 0");
    EXPECT_EQ(Show(*none, none->RecNo()), "eof=1 bof=1 rec=-1 null null null null");
}

INSTANTIATE_TEST_SUITE_P(TypedAndInferred, StreamedDataSet, ::testing::Bool());

TEST(StreamedFaults, AreRaisedWithTheirPlace) {
    test::TScratchDir scratch;
    const std::string path = scratch.File("late.csv");
    // Inferred types read the whole file when it opens: the fault is found there.
    test::WriteFileBytes(path, "A,B\n1,2\n3,4\n5\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); },
                                 path + ":4: expected 2 fields, found 1");
    // One column without a suffix is enough to have the whole file read on opening, so the bad
    // value in typed column B is found there too.
    test::WriteFileBytes(path, "A,B:number\n1,2\n3,x\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); },
                                 path + ":3: column 'B': 'x' is not a valid floating point value");
    // Typed columns are read as the dataset moves: the fault comes when it reaches it.
    test::WriteFileBytes(path, "A:number,B:number\n1,2\n3,\"4\n");
    auto ds = OpenCsvFile(u"A", path);
    EXPECT_FALSE(ds->KnownRecordCount());
    // Fields are indexed from 0 here but counted from 1 in the messages: Field(1) is their field
    // 2.
    EXPECT_EQ(ds->Field(1).AsInteger(), 2);
    test::ExpectRaises<EIOError>([&] { ds->Next(); }, path + ":3: field 2 has no closing quote");
    test::WriteFileBytes(path, "A:number\n1\n\"2\"x\n");
    ds = OpenCsvFile(u"A", path);
    test::ExpectRaises<EIOError>([&] { ds->Last(); }, path + ":3: misplaced quote in field 1");
    // So are the rows of a query typed by suffixes.
    TZovSqliteDatabase db(":memory:");
    auto rows = db.Open(u"A", "SELECT column1 AS \"A:number\" FROM (VALUES ('1'), ('x'))");
    test::ExpectRaises<EIOError>(
        [&] { rows->Next(); },
        "SQLite: row 2, column 'A': 'x' is not a valid floating point value");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", scratch.File("none.csv")); },
                                 scratch.File("none.csv") +
                                     ": cannot open the file: No such file or directory");
}

TEST(StreamedFaults, EmptyAndHeaderOnlyFiles) {
    test::TScratchDir scratch;
    const std::string path = scratch.File("empty.csv");
    test::WriteFileBytes(path, "\r\n\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); }, path + ": no header row");
    test::WriteFileBytes(path, "A:number\n\n");
    auto ds = OpenCsvFile(u"A", path);
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Field(0).IsNull());
    // With no records, each move must leave the dataset at both ends without raising.
    ds->Next();
    ds->Prior();
    ds->Last();
    EXPECT_EQ(Show(*ds, ds->RecNo()), "eof=1 bof=1 rec=-1 null");
    EXPECT_EQ(ds->RecordCount(), 0);
}

} // namespace
} // namespace zov
