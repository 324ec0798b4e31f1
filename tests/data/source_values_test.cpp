/*
 * Checks the functions that turn source text into field values: splitting a typed column name,
 * guessing a column's type from its values, and reading integers, numbers, booleans, dates and
 * strings. Most tests walk a table of cases and name the case in the failure output. The number
 * tests add thousands of generated texts and compare the results with the C library or with the
 * 15-digit round trip. Their random generators have fixed seeds, so a failing text comes back on
 * the next run. The short-decimal test also passes its values through a TZovMemDataSet, which
 * covers storage and the field accessors along with the conversion.
 */
#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include "platform/date_time.h"
#include "platform/numbers.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace zov {
namespace {

using FT = TZovFieldType;

// The type is what follows the last colon, so "Time:From:string" splits into "Time:From" and
// ftString. Its case does not matter, as "BOOLEAN" and "DateTime" show. A column without a colon
// gets an empty type, which keeps it distinct from one marked as string.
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

// A colon with nothing after it counts as an unknown type with an empty name, not as an untyped
// column.
TEST(SplitTypedName, RejectsAnUnknownSuffix) {
    for (const char* column : {"Price:money", "Price:"}) {
        SCOPED_TRACE(column);
        // "Price:" is 6 characters long, so the suffix starts at index 6: "money" for the first
        // column and an empty string for the second. A column with a name of another length would
        // need another offset.
        std::string suffix = std::string(column).substr(6);
        test::ExpectRaises<EConvertError>([&] { SplitTypedName(column); },
                                          u"unknown type '" + FromUtf8(suffix) + u"'");
    }
}

// Values are days counted from 1899-12-30, with the time as the fraction of a day. Digits beyond
// milliseconds are dropped: the fraction .123456 must give 123 ms, and .25 gives 250 ms.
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
        // Starts as the opposite of the expected flag, so the check below fails if ReadIsoDateTime
        // leaves it unwritten, for texts with and without a time alike.
        bool hasTime = !c.hasTime;
        std::optional<double> v = ReadIsoDateTime(c.text, &hasTime);
        ASSERT_TRUE(v.has_value());
        // 1e-9 of a day is about 0.09 ms: wide enough for rounding in the fraction, yet narrow
        // enough that a result one millisecond off fails.
        EXPECT_NEAR(*v, c.value, 1e-9);
        EXPECT_EQ(hasTime, c.hasTime);
    }
}

// A bad text gives an empty result, not an exception. The cases cover wrong shapes, such as
// one-digit months, a dangling "T" or a zone letter, and well-formed texts naming no real moment,
// such as 29 February in 2023, month 13 or hour 24.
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

// One guess takes in all values of a column. Integers widen to ftFloat beside fractions, and dates
// widen to ftDateTime beside times; other mixtures, and a column with no values, end as ftString.
// A single odd value decides for the whole column: "007" after "1" makes it text, so the leading
// zeros are kept.
TEST(TZovTypeGuess, NamesTheTypeAllValuesShare) {
    // Beyond the range the library reads: far too small to be a number, though it looks one.
    static const std::string tiny = "0." + std::string(5000, '0') + "1";
    // The table stores the pointer from tiny.c_str(), so tiny has to outlive it and stay
    // unmodified.
    struct {
        const char* name;
        std::vector<const char*> values;
        FT type;
    } cases[] = {
        {"no values", {}, FT::ftString},
        {"integers", {"1", "-20", "0", " 12 "}, FT::ftLargeint},
        {"integers and numbers", {"1", "2.5", "-3e2"}, FT::ftFloat},
        {"integer beyond 64 bits", {"1", "99999999999999999999"}, FT::ftFloat},
        {"integers of 18 and 19 digits",
         {"123456789012345678", "-1234567890123456789"},
         FT::ftLargeint},
        {"negative zero", {"-0", "5"}, FT::ftLargeint},
        {"leading zero after a sign", {"-07"}, FT::ftString},
        {"exponent beyond the range", {"1.5", "1e5000"}, FT::ftString},
        {"fraction beyond the range", {"1.5", tiny.c_str()}, FT::ftString},
        {"leading zeros are codes", {"1", "007"}, FT::ftString},
        {"plus sign is text", {"+1"}, FT::ftString},
        {"bare point is text", {"1."}, FT::ftString},
        {"fractions", {"0.5", "-12.25", "832.98", "3"}, FT::ftFloat},
        {"a fraction with a leading zero", {"1.5", "00.5"}, FT::ftString},
        {"a fraction without digits after", {"1.5", "-3."}, FT::ftString},
        {"a fraction beside a date", {"1.5", "2024-01-31"}, FT::ftString},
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
        // Add accumulates, so each case needs a fresh guess.
        TZovTypeGuess guess;
        for (const char* v : c.values)
            guess.Add(v);
        EXPECT_EQ(guess.Result(), c.type);
    }
}

// Conversion to a known type is more lenient than TZovTypeGuess: "+7" reads as 7 here, while a
// column holding "+1" is guessed to be text.
TEST(TextToMemValue, ConvertsToTheFieldType) {
    using K = TZovMemValue::TKind;
    TZovMemValue v = TextToMemValue(" -42 ", FT::ftLargeint);
    EXPECT_EQ(v.Kind, K::Integer);
    EXPECT_EQ(v.Int, -42);
    v = TextToMemValue("+1.5e1", FT::ftFloat);
    EXPECT_EQ(v.Kind, K::Float);
    // 15 and 0.5 are exact in binary, so these comparisons need no tolerance.
    EXPECT_EQ(v.Float, 15.0L);
    v = TextToMemValue(".5", FT::ftFloat);
    EXPECT_EQ(v.Float, 0.5L);
    v = TextToMemValue("+7", FT::ftLargeint);
    EXPECT_EQ(v.Int, 7);
    v = TextToMemValue("0", FT::ftBoolean);
    EXPECT_EQ(v.Kind, K::Boolean);
    // Booleans are kept in Int as 0 or 1, and dates in Float as a day number.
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
    // Several cases sit on either side of a limit. With a 64-bit significand, 10^27 is the last
    // power of ten held exactly, because 5^27 is below 2^64 and 5^28 is not; hence 1e27 beside
    // 1e28. 7e-4900 is far below the range of double, so a detour through double would turn it
    // into 0.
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
        // The random shift of 0 to 63 bits spreads the lengths from one digit up to twenty;
        // without it nearly all numbers would have 19 or 20 digits.
        std::string digits = std::to_string(random() >> (random() % 64));
        const size_t point = random() % (digits.size() + 1);
        // The point may land at either end, so "42" can become ".42", "4.2" or "42.", and all
        // three must be read.
        digits.insert(point, ".");
        if (digits == ".") digits = "0";
        // Exponents run from -40 to 39, past the powers of ten that are exact.
        if (random() % 3 == 0) digits += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
        cases.push_back((random() % 2 ? "-" : "") + digits);
    }
    for (const std::string& text : cases) {
        const std::optional<long double> read = ReadNumberText(text);
        ASSERT_TRUE(read.has_value()) << text;
        const long double expected = std::strtold(text.c_str(), nullptr);
        // The sign is compared separately because -0 equals 0. The message converts to double, so
        // a very tiny value prints as 0.
        EXPECT_TRUE(*read == expected && std::signbit(*read) == std::signbit(expected))
            << text << ": " << static_cast<double>(*read);
    }
}

// Short integers are read without the library; every form must read as the library reads
// it, up to the limits of 64 bits.
TEST(ReadIntegerText, ReadsAsTheLibraryDoes) {
    // The 18-digit and 19-digit cases straddle the length up to which any integer fits in 64 bits.
    // One past INT64_MAX gives an empty result and must not wrap. Blanks are allowed around the
    // number but not inside it, and bytes above 0x7F must not pass for digits.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"0", 0},
        {"007", 7},
        {"-0", 0},
        {" 12\t", 12},
        {"+5", 5},
        {"-42", -42},
        {"123456789012345678", 123456789012345678},
        {"-999999999999999999", -999999999999999999},
        {"1234567890123456789", 1234567890123456789},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.0", std::nullopt},
        {"\xff\xff\xff\xff\xff\xff\xff\xff\xff", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ReadIntegerText(text), value) << text;
    }
}

// The message quotes the text as given and names the type that was wanted, with separate wording
// for ftDate and ftDateTime. A text with a time is refused for ftDate instead of losing its time,
// and "1e99999" is refused instead of becoming infinity.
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
        {"+-5", FT::ftLargeint, u"'+-5' is not a valid integer value"},
        {"+", FT::ftLargeint, u"'+' is not a valid integer value"},
        {"1 2", FT::ftLargeint, u"'1 2' is not a valid integer value"},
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

// A number read exactly from 15 significant digits or fewer is marked a short decimal, and
// TextNumber and ShortDecimalNumber give it as it is instead of through its 15-digit text: that
// must be what the round trip gives, on the way through a dataset's storage too.
TEST(TextToMemValue, ShortDecimalsAreTheirOwnRoundTrip) {
    struct TKnown {
        const char* text;
        bool shortDecimal;
    };
    const TKnown known[] = {
        {"832.98", true},
        {" -0.1 ", true},
        {"+2.5e3", true},
        {"999999999999999", true},
        {"0.000000000000001", true},
        {"1e-27", true},
        {"1.5e27", true},
        {"1234567890123456", false}, // 16 digits come back as ...460
        {"0.30000000000000004", false},
        {"0", false},
        {"-0", false}, // "0" reads back without the sign
        {"1e28", false},
        {"7e-4900", false},
    };
    // The known texts go in first and in order, so a record number below the size of known indexes
    // both lists.
    std::vector<std::string> texts;
    for (const TKnown& k : known)
        texts.push_back(k.text);
    std::mt19937_64 random(16);
    for (int i = 0; i < 20000; ++i) {
        // 1 to 19 significant digits, mostly 15 or fewer, a point anywhere, maybe an exponent.
        const int digits = 1 + static_cast<int>(random() % (i % 4 == 0 ? 19 : 15));
        // The first digit is 1 to 9, so no generated number is zero or starts with a zero digit.
        std::string text = std::to_string(1 + random() % 9);
        while (static_cast<int>(text.size()) < digits)
            text += static_cast<char>('0' + random() % 10);
        text.insert(random() % (text.size() + 1), ".");
        if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 70) - 35);
        texts.push_back((random() % 2 ? "-" : "") + text);
    }
    TZovMemDataSet ds(u"Numbers");
    ds.AddField(u"F", FT::ftFloat);
    for (const std::string& text : texts)
        ds.AppendRecord({TextToMemValue(text, FT::ftFloat)});
    size_t shortDecimals = 0;
    ds.First();
    for (size_t r = 0; r < texts.size(); ++r, ds.Next()) {
        SCOPED_TRACE(texts[r]);
        // Read back from the dataset and not from the converted value, so storage that loses the
        // mark fails here.
        const bool shortDecimal = ds.Value(0).ShortDecimal;
        if (r < std::size(known)) {
            EXPECT_EQ(shortDecimal, known[r].shortDecimal);
        }
        shortDecimals += shortDecimal ? 1 : 0;
        long double given = 0;
        ASSERT_TRUE(ds.Field(0).TextNumber(given));
        const long double roundTrip = GeneralRoundTrip(ds.Field(0).AsFloat());
        // Compares the 10 bytes an 80-bit long double uses; the bytes after them are padding and
        // may differ. Unlike ==, this also tells -0 from 0, so "-0" must come back without its
        // sign, as the round trip gives it.
        EXPECT_EQ(std::memcmp(&given, &roundTrip, 10), 0) << static_cast<double>(roundTrip);
        long double asIs = 0;
        // The return value repeats the mark, and asIs is compared only when it is true.
        EXPECT_EQ(ds.Field(0).ShortDecimalNumber(asIs), shortDecimal);
        if (shortDecimal) {
            EXPECT_EQ(std::memcmp(&asIs, &roundTrip, 10), 0);
        }
    }
    // Keeps the test from passing emptily: if the mark were hardly ever set, the comparison of
    // asIs would seldom run. At least three in four generated texts have 15 digits or fewer.
    EXPECT_GT(shortDecimals, texts.size() / 2);
}

// Texts are decoded into the buffer a value already has; they must read as FromUtf8 reads
// them, malformed sequences included, whatever the buffer held before.
TEST(TextIntoMemValue, DecodesTextsAsFromUtf8) {
    // Pieces are joined at random, so one that is incomplete alone may be completed by the next or
    // broken off by it.
    const std::string pieces[] = {
        "a",        " ",        "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3",
        "\xE2\x82", "\x80",     "\xFF",     "\xED\xA0\x80", "\xC0\xAF",         "z",
        "\xC5\x99", "\xC2\x80", "\xDF\xBF", "\xC1\xBF"};
    std::mt19937 random(3);
    // Declared outside the loop on purpose: each text is decoded over the previous one, longer or
    // shorter, so leftovers would show.
    TZovMemValue kept;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        // 0 to 11 pieces; with none, the value must still be of kind Text, with the old contents
        // gone.
        const size_t length = random() % 12;
        for (size_t k = 0; k < length; ++k)
            text += pieces[random() % std::size(pieces)];
        // PrintToString escapes bytes that are not printable, which keeps malformed texts readable
        // in the trace.
        SCOPED_TRACE(::testing::PrintToString(text));
        TextIntoMemValue(text, FT::ftString, kept);
        EXPECT_EQ(kept.Kind, TZovMemValue::TKind::Text);
        EXPECT_EQ(kept.Text, FromUtf8(text));
    }
}

} // namespace
} // namespace zov
