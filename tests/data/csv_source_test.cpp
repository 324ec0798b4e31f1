/*
 * Checks the CSV loader from two sides: text that must load, compared as field lists and record
 * dumps, and text that must raise EIOError with an exact message. The tests reach it through
 * LoadCsvFile and OpenCsvFile on files written to a scratch directory, and through LoadCsvText on
 * bytes in memory. The bulk tests send the same bytes through a file and through memory and expect
 * the same outcome. A dumped cell shows its kind and value, such as int:3, or null for an empty
 * one; dates are dumped as day numbers.
 */
#include <zovrtf/data/csv_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace zov {
namespace {

using FT = TZovFieldType;
using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<String, FT>>;
using test::ShowFields;
using test::ShowRecords;

// Each test gets a scratch directory of its own, since googletest builds a new fixture object for
// each test.
class CsvSource : public ::testing::Test {
protected:
    // Goes through a real file, so a second call in the same test replaces the first one's bytes.
    std::unique_ptr<TZovMemDataSet> Load(std::string_view bytes) {
        test::WriteFileBytes(Path(), bytes);
        return LoadCsvFile(u"Orders", Path());
    }
    std::string Path() const { return scratch.File("orders.csv"); }
    test::TScratchDir scratch;
};

TEST_F(CsvSource, InfersTypesAndReadsQuotedFields) {
    // The byte order mark must not become part of the first column name. A column's type has to
    // suit all its values: At holds one bare date but is a date-time because of the other two, and
    // Code stays text, which keeps the zeros of 007.
    auto ds = Load("\xEF\xBB\xBF"
                   "Name,Qty,Price,Paid,Day,At,Code,Größe\r\n"
                   "\"Tea, green\",3,2.5,true,2024-02-29,2024-02-29T10:30,007,  x  \r\n"
                   "\"Say \"\"hi\"\"\",,0.25,FALSE,,2024-03-01,010,\"two\r\nlines\"\r\n"
                   "\r\n"
                   "Grüße, 12 ,-1e2,false,2024-01-01,2024-01-01 06:00,,\"\"");
    EXPECT_EQ(ds->Name(), u"Orders");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Name", FT::ftString},
                                       {u"Qty", FT::ftLargeint},
                                       {u"Price", FT::ftFloat},
                                       {u"Paid", FT::ftBoolean},
                                       {u"Day", FT::ftDate},
                                       {u"At", FT::ftDateTime},
                                       {u"Code", FT::ftString},
                                       {u"Größe", FT::ftString}}));
    // Day numbers run from 45292 for 2024-01-01, so 2024-02-29, 59 days on, is 45351, and 10:30
    // adds 10.5 / 24 = 0.4375. Blanks round the number 12 are dropped, while those round x stay,
    // being text. An empty field is null whether quoted or not, and the blank line makes no
    // record.
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"text:Tea, green", "int:3", "float:2.5", "bool:1",
                                       "dt:45351", "dt:45351.4375", "text:007", "text:  x  "},
                                      {"text:Say \"hi\"", "null", "float:0.25", "bool:0", "null",
                                       "dt:45352", "text:010", "text:two\r\nlines"},
                                      {"text:Grüße", "int:12", "float:-100", "bool:0", "dt:45292",
                                       "dt:45292.25", "null", "null"}}));
    // Even after the dump the dataset must stand on its first record, which has number 0.
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 0);
}

TEST_F(CsvSource, TypeSuffixesOverrideInference) {
    // Values that inference would read otherwise show that the suffix wins: 1 becomes a float
    // under number and true under boolean, and 12345 stays text under string. Note has no suffix,
    // so it is still inferred, as an integer. Blanks round a column name are not part of it.
    auto ds = Load("Id:number,Flag:boolean,Day:date,At:datetime,Zip :string, Note \n"
                   "1,1,2024-02-29,2024-02-29,12345,7\n"
                   ",0,,2024-02-29T10:30:00,,\n");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Id", FT::ftFloat},
                                       {u"Flag", FT::ftBoolean},
                                       {u"Day", FT::ftDate},
                                       {u"At", FT::ftDateTime},
                                       {u"Zip", FT::ftString},
                                       {u"Note", FT::ftLargeint}}));
    EXPECT_EQ(ShowRecords(*ds),
              (Rows{{"float:1", "bool:1", "dt:45351", "dt:45351", "text:12345", "int:7"},
                    {"null", "bool:0", "null", "dt:45351.4375", "null", "null"}}));
}

TEST_F(CsvSource, HeaderOnlyGivesAnEmptyDataset) {
    auto ds = Load("A,B:number\n");
    // With no values to judge by, a column without a suffix is text.
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"A", FT::ftString}, {u"B", FT::ftFloat}}));
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(ds->Eof());
}

TEST_F(CsvSource, GraphicColumnLoadsPictureFiles) {
    std::filesystem::create_directory(scratch.File("img"));
    // The length is given because the bytes contain NULs, at which a plain C string would end: 8
    // bytes of signature, 4 of chunk length and 4 of chunk type make 16.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    test::WriteFileBytes(scratch.File("img/a.png"), png);
    test::WriteFileBytes(scratch.File("b.gif"), "GIF89a");
    auto ds = Load("Name,Photo:graphic\n"
                   "A,img/a.png\n"
                   "B,\n"
                   "C," +
                   scratch.File("b.gif") + "\n");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Name", FT::ftString}, {u"Photo", FT::ftGraphic}}));
    // A relative picture path starts from the directory of the CSV file, a full path is used as it
    // stands, and an empty cell is null instead of an error.
    EXPECT_EQ(ShowRecords(*ds),
              (Rows{{"text:A", "bytes:" + png}, {"text:B", "null"}, {"text:C", "bytes:GIF89a"}}));
    // Field reads the current record, so this relies on the dataset standing on the first one,
    // whose picture has 16 bytes.
    EXPECT_EQ(ds->Field(1).BlobSize(), png.size());
}

TEST(CsvText, NamesTheSourceAndTakesPicturesFromTheBaseDirectory) {
    test::TScratchDir scratch;
    test::WriteFileBytes(scratch.File("p.png"), "PNGDATA");
    // Text in memory has no directory of its own, so the last argument says where relative picture
    // paths start; the third is the name that error messages give as the source.
    auto ds = LoadCsvText(u"Aufträge", "P:graphic\np.png\n", "stdin", scratch.Path() + "/");
    EXPECT_EQ(ds->Name(), u"Aufträge");
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"bytes:PNGDATA"}}));
    test::ExpectRaises<EIOError>([&] { LoadCsvText(u"A", "A,B\n1\n", "stdin"); },
                                 u"stdin:2: expected 2 fields, found 1");
}

// Adding a column used to upper-case every earlier name to look for a duplicate: a header of
// 20,000 columns took most of a minute, 10,000 many seconds.
TEST(CsvText, WideHeaderLoadsAndFindsColumnsByName) {
    std::string header, row;
    // Column Ci holds the value i, so a lookup that lands on a neighbouring column shows up as a
    // wrong number.
    for (int i = 0; i < 10000; ++i) {
        header += (i == 0 ? "C" : ",C") + std::to_string(i);
        row += (i == 0 ? "" : ",") + std::to_string(i);
    }
    auto ds = LoadCsvText(u"A", header + "\n" + row + "\n", "wide.csv");
    ASSERT_EQ(ds->FieldCount(), 10000);
    // The lower-case name must find C1234. C10000 is one past the last column, C9999, and gives
    // null.
    EXPECT_EQ(ds->FindField(u"c1234")->AsInteger(), 1234);
    EXPECT_EQ(ds->FindField(u"C10000"), nullptr);
    // The extra c9999 clashes with C9999 because names are compared without regard to case; the
    // message keeps the spelling of the later one.
    try {
        LoadCsvText(u"A", header + ",c9999\n", "wide.csv");
        FAIL() << "no exception";
    } catch (const EIOError& e) {
        EXPECT_EQ(e.Message(), u"wide.csv:1: duplicate column name 'c9999'");
    }
}

// Semicolon exports used to load as one column per line.
TEST(CsvText, OtherDelimitersSplitFieldsAndKeepQuoting) {
    // With a semicolon as delimiter the comma is an ordinary character, so a,b stays one field,
    // and a semicolon inside quotes does not split.
    auto ds = LoadCsvText(u"A", "Name;Qty;Note\n\"Tea; green\";3;a,b\n", "semi.csv", "", ';');
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"text:Tea; green", "int:3", "text:a,b"}}));
    ds = LoadCsvText(u"A", "Name\tQty\nTea\t3\n", "tab.csv", "", '\t');
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"text:Tea", "int:3"}}));
    // These three already have a meaning in the CSV syntax itself, so they are refused before the
    // text is read: the message carries no line number.
    for (char bad : {'"', '\r', '\n'}) {
        SCOPED_TRACE(static_cast<int>(bad));
        test::ExpectRaises<EIOError>([&] { LoadCsvText(u"A", "A\n1\n", "x.csv", "", bad); },
                                     u"x.csv: a CSV delimiter cannot be a double quote, CR or LF");
    }
}

// Random records written from their cells read back as those cells: plain cells of every length,
// so that delimiters fall at each place of the sixteen bytes the scanner takes at once, quoted
// cells with delimiters, quotes and line ends in them, empty cells, and lines across the blocks
// a file is read in.
TEST_F(CsvSource, RandomRecordsReadBackAsWritten) {
    // The fixed seed makes each run build the same records, so a failure can be repeated.
    std::mt19937 random(20270104);
    // Both delimiters are among the pieces, so in each round one of them splits fields and the
    // other is plain text. The characters of two and three bytes shift the places at which
    // delimiters fall.
    const std::string pieces[] = {"a", "Z", " ", "7", "\xC3\xA9", "\xE2\x82\xAC", ";", ",", "\t"};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (const char delimiter : {',', ';'}) {
        SCOPED_TRACE(delimiter);
        constexpr int columns = 7;
        std::string bytes;
        for (int c = 0; c < columns; ++c)
            bytes += std::string(c == 0 ? "" : std::string(1, delimiter)) + "C" +
                     std::to_string(c) + ":string";
        // The string suffix on each column keeps inference out of the comparison; a column of
        // cells such as 7 could otherwise come back as integers.
        bytes += "\n";
        Rows rows;
        for (int r = 0; r < 6000; ++r) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                std::string cell;
                const int length = static_cast<int>(random() % 24);
                for (int i = 0; i < length; ++i)
                    cell += pieces[random() % std::size(pieces)];
                // A cell holding the delimiter has to be quoted; about one in nine of the others
                // is quoted without need, which must not change its value.
                const bool quoted = cell.find(delimiter) != std::string::npos || random() % 9 == 0;
                // Quotes and line ends are added only to cells already chosen for quoting, because
                // in an unquoted cell they would break the record.
                if (quoted && random() % 3 == 0) cell += random() % 2 ? "\"" : "\r\n";
                if (c > 0) bytes += delimiter;
                if (quoted) {
                    bytes += '"';
                    // A quote inside a quoted cell is written twice, so a"b goes out as "a""b".
                    for (char ch : cell)
                        bytes += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                    bytes += '"';
                } else {
                    bytes += cell;
                }
                // An empty cell reads back as null even when it was written as a pair of quotes.
                row.push_back(cell.empty() ? "null" : "text:" + cell);
            }
            // Seven columns put at least six delimiters on a line, so a record of empty cells
            // cannot be taken for a blank line.
            bytes += ends[random() % 3];
        }
        // The same bytes are read from memory and then from a file, so a fault at a block edge of
        // the file reader can be told from one in the splitting itself.
        EXPECT_EQ(ShowRecords(*LoadCsvText(u"A", bytes, "mem.csv", "", delimiter)), rows);
        test::WriteFileBytes(Path(), bytes);
        EXPECT_EQ(ShowRecords(*LoadCsvFile(u"A", Path(), delimiter)), rows);
    }
}

// Lines are split by a scanner of their own unless a field goes on past the line; these are
// the quoted forms it must read as the CSV rules have them.
TEST(CsvText, SplitsQuotedFieldsWithinALine) {
    const std::string longText(3000, 'x');
    // Each case lists the CSV text and the dump it must give. Of a run of quotes, the outer two
    // enclose the field and each inner pair stands for one: four quotes read as one, six as two.
    const struct {
        const char* name;
        std::string csv;
        Rows rows;
    } cases[] = {
        {"DoubledQuotesInSeveralFields",
         "A,B,C\n\"a\"\"b\",\"\"\"\",\"c\"\"\"\n",
         {{"text:a\"b", "text:\"", "text:c\""}}},
        {"OnlyDoubledQuotesAndEmpty",
         "A,B,C\n\"\"\"\"\"\",\"\",\n",
         {{"text:\"\"", "null", "null"}}},
        {"DelimitersAndBlanksInQuotes", "A,B\n\" 1, 2 \",\",\"\n", {{"text: 1, 2 ", "text:,"}}},
        // The fields unquoted from doubled quotes share one buffer, which this line makes grow.
        {"LongerLineAfterShortOnes",
         "A,B,C\n\"a\"\"\",b,\"c\"\"\"\n\"" + longText + "\"\"\"," + longText + ",\"\"\"" +
             longText + "\"\n",
         {{"text:a\"", "text:b", "text:c\""},
          {"text:" + longText + "\"", "text:" + longText, "text:\"" + longText}}},
        {"HeaderAcrossLines", "\"A\r\nB\",C\r\n1,\"\"\"x\"\n", {{"int:1", "text:\"x"}}},
        // Unquoted fields are scanned in blocks of sixteen bytes: ends inside and past them.
        {"LongPlainFields",
         "A,B,C,D\nabcdefghijklmnopqrstuvwxy,0123456789abcdef,,\"q,q\"\n"
         "0123456789abcde,0123456789abcdefg,x,yz\n",
         {{"text:abcdefghijklmnopqrstuvwxy", "text:0123456789abcdef", "null", "text:q,q"},
          {"text:0123456789abcde", "text:0123456789abcdefg", "text:x", "text:yz"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = LoadCsvText(u"A", c.csv, "quotes.csv");
        EXPECT_EQ(ShowRecords(*ds), c.rows);
    }
}

struct TBadCsv {
    const char* name;
    std::string bytes;
    std::u16string message; // after the file name
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of TBadCsv;
// a failing case is then printed by its name.
void PrintTo(const TBadCsv& c, std::ostream* os) {
    *os << c.name;
}

const TBadCsv badCsvCases[] = {
    {"LongRow", "A,B\n1,2\n1,2,3\n", u":3: expected 2 fields, found 3"},
    {"ShortRow", "A,B\n1\n", u":2: expected 2 fields, found 1"},
    {"BlankLinesCount", "A,B\n\n1,2\n\n1\n", u":5: expected 2 fields, found 1"},
    {"RowAfterQuotedLineBreaks", "A,B\r\n\"x\r\ny\",1\r\n1,2,3\r\n",
     u":4: expected 2 fields, found 3"},
    {"RecordLineIsWhereItBegins", "A,B\n\"x\ny\",1,5\n", u":2: expected 2 fields, found 3"},
    {"LastLineWithoutBreak", "A,B\n1,2\n1", u":3: expected 2 fields, found 1"},
    {"UnterminatedQuote", "A,B\n1,\"abc\n2,3\n", u":2: field 2 has no closing quote"},
    {"TextAfterClosingQuote", "A,B\n1,2\n1,\"ab\"c\n", u":3: misplaced quote in field 2"},
    {"QuoteInUnquotedField", "A,B\nab\"c,1\n", u":2: misplaced quote in field 1"},
    {"QuoteInLongUnquotedField", "A,B\n1,abcdefgh\"ijklmnopqrstuvw\n",
     u":2: misplaced quote in field 2"},
    {"UnknownSuffix", "A,Price:money\n1,2\n", u":1: column 'Price:money': unknown type 'money'"},
    {"EmptySuffix", "A:\n", u":1: column 'A:': unknown type ''"},
    {"UnnamedColumn", "A,,C\n", u":1: column 2 has no name"},
    {"DuplicateColumn", "Name,NAME:string\n", u":1: duplicate column name 'NAME'"},
    {"BadNumber", "Price:number\n1\n\"1,5\"\n",
     u":3: column 'Price': '1,5' is not a valid floating point value"},
    {"BadDate", "Day:date\n2024-02-30\n", u":2: column 'Day': '2024-02-30' is not a valid date"},
    {"BadDateTime", "At:datetime\n2024-02-29 10h\n",
     u":2: column 'At': '2024-02-29 10h' is not a valid date and time"},
    {"BadBoolean", "Paid:boolean\nja\n", u":2: column 'Paid': 'ja' is not a valid boolean value"},
    {"NonAsciiValue", "Day:date\n\"Grüße\"\n", u":2: column 'Day': 'Grüße' is not a valid date"},
    {"MissingPicture", "Name,Photo:graphic\nA,\nB,img/none.png\n",
     u":3: column 'Photo': cannot read picture file 'img/none.png': No such file or directory"},
    {"Empty", "", u": no header row"},
    {"OnlyByteOrderMark", "\xEF\xBB\xBF\r\n", u": no header row"},
};

class BadCsv : public ::testing::TestWithParam<TBadCsv> {};

// The message is compared whole, path included, so a change of wording in the loader has to be
// made in the table as well.
TEST_P(BadCsv, RaisesNamingFileAndLine) {
    test::TScratchDir scratch;
    std::string path = scratch.File("orders.csv");
    test::WriteFileBytes(path, GetParam().bytes);
    test::ExpectRaises<EIOError>([&] { LoadCsvFile(u"A", path); },
                                 FromUtf8(path) + GetParam().message);
}

// Case names become part of the test names, so they must be unique and made of letters and digits,
// without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, BadCsv, ::testing::ValuesIn(badCsvCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Files of megabytes, read a block at a time, streamed and in memory: a value that decides a
// type may stand anywhere, quoted fields and line ends go on across blocks, and a fault far
// down is told with its line.
TEST_F(CsvSource, LargeFilesReadWhole) {
    constexpr int n = 60000; // 1 to 10 MB
    const char* const ends[] = {"\r\n", "\r", "\n"};
    // One generated file: record gives the text of record k, and a case sets either fields or
    // fault, the other being left empty.
    struct TCase {
        const char* name;
        std::string header;
        std::function<std::string(int)> record; // with its line end
        Fields fields;
        std::string fault; // after the path; empty when the file reads
    };
    const TCase cases[] = {
        {"values deciding late and early",
         "I,N,D,B,Late,S\n",
         [](int k) {
             // The day runs from 10 to 27, so it has two digits and is a valid date in January.
             const std::string day = "2024-01-" + std::to_string(10 + k % 18);
             return std::to_string(k) + "," + (k == n - 1 ? "2.5" : std::to_string(k % 100)) + "," +
                    (k == n / 2 ? day + " 10:00" : day) + "," +
                    (k == 3  ? "maybe"
                     : k % 2 ? "true"
                             : "false") +
                    "," + (k == n - 1 ? "7" : "") + ",name " + std::to_string(k) + "\n";
         },
         {{u"I", FT::ftLargeint},
          {u"N", FT::ftFloat},
          {u"D", FT::ftDateTime},
          {u"B", FT::ftString},
          {u"Late", FT::ftLargeint},
          {u"S", FT::ftString}},
         ""},
        {"quoted fields across lines",
         "A,Note,C\n",
         [](int k) {
             // Twelve lines with commas and CRLFs go into one quoted field, over 100 bytes for
             // most records, so block edges are bound to fall inside quotes.
             std::string note;
             for (int i = 0; i < 12; ++i)
                 note += std::to_string(k) + ",y\r\n";
             return std::to_string(k) + ",\"" + note + "\",2024-03-0" + std::to_string(1 + k % 9) +
                    "\n";
         },
         {{u"A", FT::ftLargeint}, {u"Note", FT::ftString}, {u"C", FT::ftDate}},
         ""},
        {"mixed line ends and blank lines",
         "A,B\r\n",
         [&ends](int k) {
             // Each seventh record gets a second line end, which makes a blank line. For k = 7m
             // both indexes equal m % 3, so the same line end is doubled; a CR followed by an LF,
             // which would merge into one line end, does not arise.
             std::string r = std::to_string(k) + "," + std::to_string(k / 2.0) + ends[k % 3];
             return k % 7 == 0 ? r + ends[(k / 7) % 3] : r;
         },
         {{u"A", FT::ftLargeint}, {u"B", FT::ftFloat}},
         ""},
        {"too few fields at the end",
         "A,B,C\n",
         [](int k) { return std::to_string(k) + (k == n - 1 ? ",x\n" : ",1,a long text\n"); },
         {},
         ":" + std::to_string(n + 1) + ": expected 3 fields, found 2"},
        {"a typed value that does not read",
         "A,B:number,C\n",
         [](int k) { return std::to_string(k) + (k == n / 2 ? ",x" : ",1") + ",a long text\n"; },
         {},
         ":" + std::to_string(n / 2 + 2) + ": column 'B': 'x' is not a valid floating point value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.header;
        for (int k = 0; k < n; ++k)
            bytes += c.record(k);
        test::WriteFileBytes(Path(), bytes);
        if (!c.fault.empty()) {
            // The fault has to come out of OpenCsvFile itself, before a record is asked for,
            // although it lies far down the file.
            test::ExpectRaises<EIOError>([&] { OpenCsvFile(u"A", Path()); }, Path() + c.fault);
            test::ExpectRaises<EIOError>([&] { LoadCsvText(u"A", bytes, "mem.csv"); },
                                         "mem.csv" + c.fault);
            continue;
        }
        auto streamed = OpenCsvFile(u"A", Path());
        // The number of records must be known as soon as the file is open, before the test moves
        // through it.
        EXPECT_EQ(streamed->KnownRecordCount(), n);
        Fields fields;
        for (int32_t i = 0; i < streamed->FieldCount(); ++i)
            fields.emplace_back(streamed->Field(i).FieldName(), streamed->Field(i).DataType());
        EXPECT_EQ(fields, c.fields);
        // The same bytes from memory must give the same types and count as the streamed file.
        auto loaded = LoadCsvText(u"A", bytes, "mem.csv");
        EXPECT_EQ(ShowFields(*loaded), c.fields);
        EXPECT_EQ(loaded->RecordCount(), n);
    }
}

TEST_F(CsvSource, UnreadableFileRaises) {
    // The reasons are the system's own error texts, for a path that does not exist and for a
    // directory given in place of a file.
    struct {
        std::string path;
        std::u16string reason;
    } cases[] = {
        {scratch.File("missing.csv"), u"No such file or directory"},
        {scratch.Path(), u"Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test::ExpectRaises<EIOError>([&] { LoadCsvFile(u"A", c.path); },
                                     FromUtf8(c.path) + u": cannot open the file: " + c.reason);
    }
}

} // namespace
} // namespace zov
