#include <zovrtf/data/csv_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace zov {
namespace {

using test::ShowValue;

// The state a reader of a dataset sees: position flags and every value of the current record.
std::string Show(TZovDataSet& ds, int64_t recNo) {
    std::string s = "eof=" + std::to_string(ds.Eof()) + " bof=" + std::to_string(ds.Bof()) +
                    " rec=" + std::to_string(recNo);
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
        TZovField& f = ds.Field(i);
        s += f.IsNull() ? " null" : " " + f.AsStringUtf8();
    }
    return s;
}

// A CSV of many blocks of records, with what makes reading it hard: quoted fields across
// lines, CR, LF and CR LF line ends, blank lines, a byte-order mark and one field longer than
// the reader's block.
std::string HardCsv(int records, bool typed) {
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
            name = "\"say \"\"" + name + "\"\"\"";
            break;
        default:
            break;
        }
        if (i == records / 2) name = std::string(600 * 1024, 'x');
        csv += std::to_string(i) + "," + name + "," + std::to_string(i % 97) + ".25," +
               (i % 3 == 0 ? "" : "2024-03-0" + std::to_string(i % 9 + 1));
        csv += ends[random() % 3];
        if (random() % 50 == 0) csv += "\n";
    }
    return csv;
}

class CsvStream : public ::testing::TestWithParam<bool> {
protected:
    std::string Write(std::string_view bytes) {
        test::WriteFileBytes(scratch.File("data.csv"), bytes);
        return scratch.File("data.csv");
    }
    test::TScratchDir scratch;
};

// Every move of a dataset read from the file gives what the same moves give on the dataset
// loaded whole: forwards, backwards across blocks, to the end, to bookmarks, past either end.
TEST_P(CsvStream, MovesLikeTheLoadedDataset) {
    const int records = 1500;
    const std::string path = Write(HardCsv(records, GetParam()));
    auto loaded = LoadCsvFile(u"A", path);
    auto streamed = OpenCsvFile(u"A", path);
    EXPECT_EQ(streamed->KnownRecordCount().has_value(), !GetParam());
    ASSERT_EQ(streamed->FieldCount(), loaded->FieldCount());
    for (int32_t i = 0; i < loaded->FieldCount(); ++i)
        EXPECT_EQ(streamed->Field(i).DataType(), loaded->Field(i).DataType());
    ASSERT_EQ(Show(*streamed, streamed->RecNo()), Show(*loaded, loaded->RecNo()));

    std::mt19937 random(11);
    std::vector<std::pair<TZovBookmark, TZovBookmark>> marks;
    for (int step = 0; step < 6000; ++step) {
        int move = static_cast<int>(random() % 100);
        std::string what;
        if (move < 55) {
            what = "Next";
            loaded->Next(), streamed->Next();
        } else if (move < 85) {
            what = "Prior";
            loaded->Prior(), streamed->Prior();
        } else if (move < 88) {
            what = "First";
            loaded->First(), streamed->First();
        } else if (move < 90) {
            what = "Last";
            loaded->Last(), streamed->Last();
        } else if (move < 95) {
            what = "GetBookmark";
            marks.emplace_back(loaded->GetBookmark(), streamed->GetBookmark());
        } else if (!marks.empty()) {
            what = "GotoBookmark";
            auto [l, s] = marks[random() % marks.size()];
            loaded->GotoBookmark(l), streamed->GotoBookmark(s);
        } else {
            what = "RecordCount";
            EXPECT_EQ(streamed->RecordCount(), loaded->RecordCount());
        }
        ASSERT_EQ(Show(*streamed, streamed->RecNo()), Show(*loaded, loaded->RecNo()))
            << "step " << step << ": " << what;
    }
    EXPECT_EQ(streamed->RecordCount(), records);
    test::ExpectRaises<EListError>([&] { streamed->GotoBookmark(TZovBookmark("x")); },
                                   "Record not found");
}

INSTANTIATE_TEST_SUITE_P(TypedAndInferred, CsvStream, ::testing::Bool());

TEST(CsvStreamFaults, AreRaisedWithTheirPlace) {
    test::TScratchDir scratch;
    const std::string path = scratch.File("late.csv");
    // Inferred types read the whole file when it opens: the fault is found there.
    test::WriteFileBytes(path, "A,B\n1,2\n3,4\n5\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); },
                                 path + ":4: expected 2 fields, found 1");
    test::WriteFileBytes(path, "A,B:number\n1,2\n3,x\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); },
                                 path + ":3: column 'B': 'x' is not a valid floating point value");
    // Typed columns are read as the dataset moves: the fault comes when it reaches it.
    test::WriteFileBytes(path, "A:number,B:number\n1,2\n3,\"4\n");
    auto ds = OpenCsvFile(u"A", path);
    EXPECT_FALSE(ds->KnownRecordCount());
    EXPECT_EQ(ds->Field(1).AsInteger(), 2);
    test::ExpectRaises<EIOError>([&] { ds->Next(); }, path + ":3: field 2 has no closing quote");
    test::WriteFileBytes(path, "A:number\n1\n\"2\"x\n");
    ds = OpenCsvFile(u"A", path);
    test::ExpectRaises<EIOError>([&] { ds->Last(); }, path + ":3: misplaced quote in field 1");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", scratch.File("none.csv")); },
                                 scratch.File("none.csv") +
                                     ": cannot open the file: No such file or directory");
}

TEST(CsvStreamFaults, EmptyAndHeaderOnlyFiles) {
    test::TScratchDir scratch;
    const std::string path = scratch.File("empty.csv");
    test::WriteFileBytes(path, "\r\n\n");
    test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", path); }, path + ": no header row");
    test::WriteFileBytes(path, "A:number\n\n");
    auto ds = OpenCsvFile(u"A", path);
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Field(0).IsNull());
    ds->Next();
    ds->Prior();
    ds->Last();
    EXPECT_EQ(Show(*ds, ds->RecNo()), "eof=1 bof=1 rec=-1 null");
    EXPECT_EQ(ds->RecordCount(), 0);
}

} // namespace
} // namespace zov
