#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include "platform/date_time.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace zov {
namespace {

using FT = TZovFieldType;

TEST(SplitTypedName, ReadsEverySuffixAndKeepsEarlierColons) {
    struct {
        const char* column;
        const char* name;
        std::optional<FT> type;
    } cases[] = {
        {"Price", "Price", std::nullopt},          {"Price:number", "Price", FT::ftFloat},
        {"Paid:BOOLEAN", "Paid", FT::ftBoolean},   {"Day:date", "Day", FT::ftDate},
        {"At:DateTime", "At", FT::ftDateTime},     {"Note:string", "Note", FT::ftString},
        {"Photo:graphic", "Photo", FT::ftGraphic}, {"Time:From:string", "Time:From", FT::ftString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TZovTypedName t = SplitTypedName(c.column);
        EXPECT_EQ(t.Name, c.name);
        EXPECT_EQ(t.Type, c.type);
    }
}

TEST(SplitTypedName, RejectsAnUnknownSuffix) {
    for (const char* column : {"Price:money", "Price:"}) {
        SCOPED_TRACE(column);
        std::string suffix = std::string(column).substr(6);
        test::ExpectRaises<EConvertError>([&] { SplitTypedName(column); },
                                          u"unknown type '" + FromUtf8(suffix) + u"'");
    }
}

TEST(ReadIsoDateTime, EncodesAsThePlatformDoes) {
    struct {
        const char* text;
        double value;
        bool hasTime;
    } cases[] = {
        {"2024-02-29", EncodeDate(2024, 2, 29), false},
        {"1899-12-30", 0, false},
        {"0001-01-01", EncodeDate(1, 1, 1), false},
        {"2024-02-29T13:45", ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 0, 0)),
         true},
        {"2024-02-29 13:45:07", ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 7, 0)),
         true},
        {"2024-02-29T13:45:07.25",
         ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 7, 250)), true},
        {"2024-02-29T13:45:07.123456",
         ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 7, 123)), true},
        // Before the epoch the time part still runs forwards from midnight.
        {"1899-12-29T06:00", ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool hasTime = !c.hasTime;
        std::optional<double> v = ReadIsoDateTime(c.text, &hasTime);
        ASSERT_TRUE(v.has_value());
        EXPECT_NEAR(*v, c.value, 1e-9);
        EXPECT_EQ(hasTime, c.hasTime);
    }
}

TEST(ReadIsoDateTime, RejectsOtherForms) {
    for (const char* text :
         {"", "2024-2-29", "2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01", "24-02-29",
          "2024/02/29", "2024-02-29T", "2024-02-29T13", "2024-02-29T24:00", "2024-02-29T13:60",
          "2024-02-29T13:45:61", "2024-02-29T13:45:07.", "2024-02-29T13:45Z", "2024-02-29x13:45",
          "29.02.2024"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadIsoDateTime(text).has_value());
    }
}

TEST(TZovTypeGuess, NamesTheTypeAllValuesShare) {
    struct {
        const char* name;
        std::vector<const char*> values;
        FT type;
    } cases[] = {
        {"no values", {}, FT::ftString},
        {"integers", {"1", "-20", "0", " 12 "}, FT::ftLargeint},
        {"integers and numbers", {"1", "2.5", "-3e2"}, FT::ftFloat},
        {"integer beyond 64 bits", {"1", "99999999999999999999"}, FT::ftFloat},
        {"leading zeros are codes", {"1", "007"}, FT::ftString},
        {"plus sign is text", {"+1"}, FT::ftString},
        {"bare point is text", {"1."}, FT::ftString},
        {"booleans", {"true", "FALSE", "True"}, FT::ftBoolean},
        {"0 and 1 are integers", {"1", "0"}, FT::ftLargeint},
        {"booleans and numbers", {"true", "1"}, FT::ftString},
        {"dates", {"2024-01-31", "1999-12-31"}, FT::ftDate},
        {"dates and times", {"2024-01-31", "2024-01-31T10:00"}, FT::ftDateTime},
        {"times then a bad date", {"2024-01-31T10:00", "2024-02-30"}, FT::ftString},
        {"dates then text", {"2024-01-31", "soon"}, FT::ftString},
        {"text", {"Tea", "1"}, FT::ftString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZovTypeGuess guess;
        for (const char* v : c.values)
            guess.Add(v);
        EXPECT_EQ(guess.Result(), c.type);
    }
}

TEST(TextToMemValue, ConvertsToTheFieldType) {
    using K = TZovMemValue::TKind;
    TZovMemValue v = TextToMemValue(" -42 ", FT::ftLargeint);
    EXPECT_EQ(v.Kind, K::Integer);
    EXPECT_EQ(v.Int, -42);
    v = TextToMemValue("+1.5e1", FT::ftFloat);
    EXPECT_EQ(v.Kind, K::Float);
    EXPECT_EQ(v.Float, 15.0L);
    v = TextToMemValue(".5", FT::ftFloat);
    EXPECT_EQ(v.Float, 0.5L);
    v = TextToMemValue("0", FT::ftBoolean);
    EXPECT_EQ(v.Kind, K::Boolean);
    EXPECT_EQ(v.Int, 0);
    v = TextToMemValue("TRUE", FT::ftBoolean);
    EXPECT_EQ(v.Int, 1);
    v = TextToMemValue("2024-02-29", FT::ftDateTime);
    EXPECT_EQ(v.Kind, K::DateTime);
    EXPECT_EQ(v.Float, EncodeDate(2024, 2, 29));
    v = TextToMemValue("Grüße", FT::ftString);
    EXPECT_EQ(v.Kind, K::Text);
    EXPECT_EQ(v.Text, u"Grüße");
}

// Numbers read exactly as the C library reads them, the short ones by the integer path
// and the rest (many digits, huge or tiny powers) by the library.
TEST(ReadNumberText, ReadsAsTheLibraryDoes) {
    std::mt19937_64 random(5);
    std::vector<std::string> cases = {"0",
                                      "-0",
                                      "0.1",
                                      "395.37",
                                      "-1e-5",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "1e27",
                                      "1e28",
                                      "1.5e-27",
                                      "1e-28",
                                      "7e-4900",
                                      "00000000000000000000001.25",
                                      "9.999999999999999999e300"};
    for (int i = 0; i < 20000; ++i) {
        std::string digits = std::to_string(random() >> (random() % 64));
        const size_t point = random() % (digits.size() + 1);
        digits.insert(point, ".");
        if (digits == ".") digits = "0";
        if (random() % 3 == 0) digits += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
        cases.push_back((random() % 2 ? "-" : "") + digits);
    }
    for (const std::string& text : cases) {
        const std::optional<long double> read = ReadNumberText(text);
        ASSERT_TRUE(read.has_value()) << text;
        const long double expected = std::strtold(text.c_str(), nullptr);
        EXPECT_TRUE(*read == expected && std::signbit(*read) == std::signbit(expected))
            << text << ": " << static_cast<double>(*read);
    }
}

TEST(TextToMemValue, NamesTheTextThatDoesNotConvert) {
    struct {
        const char* text;
        FT type;
        std::u16string message;
    } cases[] = {
        {"12a", FT::ftLargeint, u"'12a' is not a valid integer value"},
        {"1.5", FT::ftLargeint, u"'1.5' is not a valid integer value"},
        {"9223372036854775808", FT::ftLargeint,
         u"'9223372036854775808' is not a valid integer value"},
        {"1,5", FT::ftFloat, u"'1,5' is not a valid floating point value"},
        {"1e99999", FT::ftFloat, u"'1e99999' is not a valid floating point value"},
        {"nan", FT::ftFloat, u"'nan' is not a valid floating point value"},
        {"yes", FT::ftBoolean, u"'yes' is not a valid boolean value"},
        {"2024-02-29T10:00", FT::ftDate, u"'2024-02-29T10:00' is not a valid date"},
        {"2024-02-30", FT::ftDateTime, u"'2024-02-30' is not a valid date and time"},
        {"Käse", FT::ftDate, u"'Käse' is not a valid date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::ExpectRaises<EConvertError>([&] { TextToMemValue(c.text, c.type); }, c.message);
    }
}

} // namespace
} // namespace zov
