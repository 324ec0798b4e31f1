/*
 * Checks how a JSON array of objects becomes an in-memory dataset, with one record per object and
 * one field per distinct name. Tests of good input load a document and compare the dumped fields
 * and records. Faulty documents sit in a table that one parameterized test writes to a file and
 * loads, expecting an EIOError that tells the place. That place is a line and column when the text
 * doesn't parse, and a record and field when it parses but doesn't fit a dataset.
 */
#include <zovrtf/data/json_source.h>

#include <zovrtf/exceptions.h>

#include "data/dataset_dump.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zov {
namespace {

using FT = TZovFieldType;
using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<String, FT>>;
using test::ShowFields;
using test::ShowRecords;

// Each test gets a new fixture object and with it a TScratchDir of its own.
class JsonSource : public ::testing::Test {
protected:
    // Writes to the same path each time, so a second Load in one test replaces the first document.
    std::unique_ptr<TZovMemDataSet> Load(std::string_view bytes) {
        test::WriteFileBytes(Path(), bytes);
        return LoadJsonFile(u"Orders", Path());
    }
    std::string Path() const { return scratch.File("orders.json"); }
    test::TScratchDir scratch;
};

TEST_F(JsonSource, TypesFieldsFromTheirValues) {
    // A field's type has to fit its values in all records, nulls aside. Price has 2 and 0.25 and
    // becomes a float, At mixes a date and time with a bare date and becomes a date and time, and
    // Code falls back to a string because 007 is no date. Late first turns up in the second record
    // and is added as the last field. In the raw literal the backslashes reach the JSON parser,
    // which turns them into a quote and a line break.
    auto ds = Load(R"([
  {"Name": "Tea, \"green\"", "Qty": 3, "Price": 2, "Paid": true, "Day": "2024-02-29",
   "At": "2024-02-29T10:30", "Code": "007", "Größe": "ß"},
  {"Name": "Grüße\nzwei", "Qty": -4, "Price": 0.25, "Paid": false, "Day": null,
   "At": "2024-03-01", "Code": "2024-03-01", "Größe": null, "Late": 1e2},
  {"Qty": 9223372036854775807}
])");
    EXPECT_EQ(ds->Name(), u"Orders");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Name", FT::ftString},
                                       {u"Qty", FT::ftLargeint},
                                       {u"Price", FT::ftFloat},
                                       {u"Paid", FT::ftBoolean},
                                       {u"Day", FT::ftDate},
                                       {u"At", FT::ftDateTime},
                                       {u"Code", FT::ftString},
                                       {u"Größe", FT::ftString},
                                       {u"Late", FT::ftFloat}}));
    // A name that an object lacks reads as null, the same as an explicit null. The last Qty is the
    // largest signed 64-bit integer and must come through digit for digit, which a double could
    // not do.
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"text:Tea, \"green\"", "int:3", "float:2", "bool:1",
                                       "dt:45351", "dt:45351.4375", "text:007", "text:ß", "null"},
                                      {"text:Grüße\nzwei", "int:-4", "float:0.25", "bool:0", "null",
                                       "dt:45352", "text:2024-03-01", "null", "float:100"},
                                      {"null", "int:9223372036854775807", "null", "null", "null",
                                       "null", "null", "null", "null"}}));
}

TEST_F(JsonSource, TypeSuffixesReadValuesThroughTheirText) {
    test::WriteFileBytes(scratch.File("a.png"), "PNGDATA");
    // With a suffix, the JSON kind may vary from record to record: Zip is a number and then a
    // string, Flag is 1 and then "false". The value is taken as text and converted to the named
    // type. Big has no suffix and is 2^64 - 1, too large for a signed 64-bit integer, so the field
    // becomes a float, shown here with 15 digits.
    auto ds = Load(R"(
[{"Zip:string": 12345, "Price:number": "2.5", "Day:date": "2024-02-29", "Flag:boolean": 1,
  "Photo:graphic": "a.png", "Big": 18446744073709551615},
 {"Zip:string": "007", "Price:number": 3, "Flag:boolean": "false", "Photo:graphic": null}])");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"Zip", FT::ftString},
                                       {u"Price", FT::ftFloat},
                                       {u"Day", FT::ftDate},
                                       {u"Flag", FT::ftBoolean},
                                       {u"Photo", FT::ftGraphic},
                                       {u"Big", FT::ftFloat}}));
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"text:12345", "float:2.5", "dt:45351", "bool:1",
                                       "bytes:PNGDATA", "float:1.84467440737096e+19"},
                                      {"text:007", "float:3", "null", "bool:0", "null", "null"}}));
}

TEST_F(JsonSource, IntegersBeyondSixtyFourBitsReadAsNumbers) {
    // One integer outside the signed 64-bit range makes the whole column a float, so the 1 in the
    // first record is a float as well.
    auto ds = Load(R"([{"N": 1}, {"N": 99999999999999999999}, {"N": -99999999999999999999}])");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"N", FT::ftFloat}}));
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"float:1"}, {"float:1e+20"}, {"float:-1e+20"}}));
}

TEST_F(JsonSource, EmptyArrayAndByteOrderMark) {
    // No objects means no fields at all, unlike a CSV with only a header. The byte-order mark is
    // skipped in both documents.
    auto ds = Load("\xEF\xBB\xBF[]");
    EXPECT_EQ(ds->FieldCount(), 0);
    EXPECT_TRUE(ds->Eof());
    // A field that is null throughout gives no hint of its type and becomes a string.
    ds = Load("\xEF\xBB\xBF[{\"A\": null}]");
    EXPECT_EQ(ShowFields(*ds), (Fields{{u"A", FT::ftString}}));
    EXPECT_EQ(ShowRecords(*ds), (Rows{{"null"}}));
}

TEST(JsonText, NamesTheSource) {
    auto ds = LoadJsonText(u"Aufträge", R"([{"A": 1}])", "stdin");
    EXPECT_EQ(ds->Name(), u"Aufträge");
    // The source name stands where a file name would. An object at the top level is refused even
    // when it is empty.
    test::ExpectRaises<EIOError>([&] { LoadJsonText(u"A", "{}", "stdin"); },
                                 u"stdin: the top level is not an array of objects");
}

// One faulty document and the text its error must have after the file name.
struct TBadJson {
    const char* name;
    std::string bytes;
    std::u16string message; // after the file name
};

// Found by GoogleTest through argument-dependent lookup, so a failure prints the case name and not
// the struct's bytes.
void PrintTo(const TBadJson& c, std::ostream* os) {
    *os << c.name;
}

const TBadJson badJsonCases[] = {
    {"Object", R"({"A": 1})", u": the top level is not an array of objects"},
    {"Scalar", "42", u": the top level is not an array of objects"},
    {"ArrayOfScalars", R"([{"A": 1}, 2])", u": record 2 is not an object"},
    {"NestedObject", R"([{"A": 1}, {"A": 2, "B": {"C": 1}}])",
     u": record 2, field 'B': nested objects and arrays are not supported"},
    {"NestedArray", R"([{"A": [1, 2]}])",
     u": record 1, field 'A': nested objects and arrays are not supported"},
    {"NumberThenString", R"([{"A": 1}, {"A": null}, {"A": "x"}])",
     u": record 3, field 'A': expected a number, found a string"},
    {"StringThenBoolean", R"([{"A": "x"}, {"A": true}])",
     u": record 2, field 'A': expected a string, found a boolean"},
    {"BooleanThenNumber", R"([{"A": false}, {"A": 1.5}])",
     u": record 2, field 'A': expected a boolean, found a number"},
    {"UnknownSuffix", R"([{"A:money": 1}])", u": record 1, field 'A:money': unknown type 'money'"},
    {"SuffixDiffers", R"([{"A:number": 1}, {"A": 2}])",
     u": record 2, field 'A': the field is typed differently by 'A:number'"},
    {"GivenTwice", R"([{"A": 1, "A:number": 2}])",
     u": record 1, field 'A:number': the field is typed differently by 'A'"},
    {"GivenTwiceWithSuffixes", R"([{"A:number": 1, "A:NUMBER": 2}])",
     u": record 1, field 'A': the field is given twice"},
    {"UnnamedField", R"([{"": 1}])", u": record 1: a field has no name"},
    {"NamesDifferInCase", R"([{"Name": 1, "NAME": 2}])", u": duplicate field name 'NAME'"},
    {"BadTypedValue", R"([{"Day:date": "2024-02-29"}, {"Day:date": "soon"}])",
     u": record 2, field 'Day': 'soon' is not a valid date"},
    {"BadTypedNumber", R"([{"P:number": true}])",
     u": record 1, field 'P': 'true' is not a valid floating point value"},
    {"MissingPicture", R"([{"Photo:graphic": "none.png"}])",
     u": record 1, field 'Photo': cannot read picture file 'none.png': No such file or directory"},
    // Numbers beyond the range of a double used to escape as the JSON library's own exception,
    // past hosts that catch zov::Exception.
    {"NumberOutOfRange", R"([{"A": 1}, {"A": 1e999}])",
     u": record 2, field 'A': the number 1e999 is out of range"},
    {"NegativeNumberOutOfRange", R"([{"P:number": -1e999}])",
     u": record 1, field 'P:number': the number -1e999 is out of range"},
    {"OutOfRangeInsideANestedArray", R"([{"A": 1, "B": [2, [1E400]]}])",
     u": record 1, field 'B': the number 1E400 is out of range"},
    {"RecordOutOfRange", "[{}, 1e999]", u": record 2: the number 1e999 is out of range"},
    {"TopLevelOutOfRange", "-1e999", u": the number -1e999 is out of range"},
    {"InvalidUtf8InValue",
     "[{\"A\": \"a\xFF"
     "b\"}]",
     u":1:10: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last "
     u"read: '\"a\uFFFD'"},
    {"InvalidUtf8InName", "[{\"\xC3\x28\": 1}]",
     u":1:5: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; "
     u"last read: '\"\uFFFD('; expected string literal"},
    {"SyntaxError", "[\n  {\"A\": tru}\n]",
     u":2:12: syntax error while parsing value - invalid literal; last read: '\"A\": tru}'"},
    {"Truncated", "[{\"A\": 1}",
     u":1:10: syntax error while parsing array - unexpected end of input; expected ']'"},
    {"Empty", "",
     u":1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
     u"a literal"},
    {"TrailingText", "[] x",
     u":1:4: syntax error while parsing value - invalid literal; last read: '[] x'; expected end "
     u"of input"},
};

class BadJson : public ::testing::TestWithParam<TBadJson> {};

TEST_P(BadJson, RaisesNamingFileAndRecord) {
    test::TScratchDir scratch;
    std::string path = scratch.File("orders.json");
    test::WriteFileBytes(path, GetParam().bytes);
    // The path is converted from UTF-8 because the expected messages are UTF-16.
    test::ExpectRaises<EIOError>([&] { LoadJsonFile(u"A", path); },
                                 FromUtf8(path) + GetParam().message);
}

// Case names end up in the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, BadJson, ::testing::ValuesIn(badJsonCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(JsonSource, DeepNestingIsAnErrorNotACrash) {
    // The brackets are balanced, so the document is valid JSON and nesting is its only fault. At
    // 100,000 levels, code that used a stack frame for each level could run out of stack, be it in
    // reading the value or in freeing it. The error has to be the same as for an array one level
    // deep.
    std::string deep = "[{\"A\": " + std::string(100000, '[') + std::string(100000, ']') + "}]";
    test::ExpectRaises<EIOError>([&] { Load(deep); },
                                 FromUtf8(Path()) +
                                     u": record 1, field 'A': nested objects and arrays are not "
                                     u"supported");
}

TEST_F(JsonSource, MissingFileRaises) {
    // Load is not called here, so nothing has been written at Path().
    test::ExpectRaises<EIOError>([&] { LoadJsonFile(u"A", Path()); },
                                 FromUtf8(Path()) +
                                     u": cannot open the file: No such file or directory");
}

} // namespace
} // namespace zov
