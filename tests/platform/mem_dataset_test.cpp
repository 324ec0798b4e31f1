/*
 * Exercises the in-memory dataset: records of typed values are appended, converted to their field
 * types, walked with a cursor and read back. The MemDataSet fixture gives its tests two records
 * under fixed format settings, with the cursor on the first; tests that need another shape build a
 * dataset of their own. Fields have to be added before records, since a dataset that holds records
 * refuses new ones. A field reads from the record the cursor is on, so a test moves with First,
 * Next, Last or GotoBookmark before it checks values.
 */
#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include "platform/date_time.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zov {
namespace {

using V = TZovMemValue;

// GoogleTest builds a new fixture object for each test, so cursor moves do not carry over. The
// default format settings live outside the object, which is why SetUp keeps them in saved and
// TearDown puts them back.
class MemDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DefaultFormatSettings();
        SetDefaultFormatSettings(TFormatSettings::Fixed());
        ds.AddField(u"Name", TZovFieldType::ftString);
        ds.AddField(u"Qty", TZovFieldType::ftInteger);
        ds.AddField(u"Price", TZovFieldType::ftFloat);
        ds.AddField(u"Paid", TZovFieldType::ftBoolean);
        ds.AddField(u"Day", TZovFieldType::ftDate);
        ds.AddField(u"Photo", TZovFieldType::ftGraphic);
        // One value for each of the six fields. Day is given as text and must be stored as a date;
        // the bytes of Photo come with their length, 4, which BlobSize has to report.
        ds.AppendRecord({V::OfText(u"Tea"), V::OfInteger(3), V::OfFloat(2.5L), V::OfBoolean(true),
                         V::OfText(u"2024-02-29"), V::OfBytes(std::string("\x89PNG", 4))});
        // Four values for six fields: Day and Photo are left out and must read as null. Qty, Price
        // and Paid come as text, so appending has to convert them.
        ds.AppendRecord(
            {V::OfText(u"Coffee"), V::OfText(u"12"), V::OfText(u"0.1"), V::OfText(u"false")});
        // Tests count on starting at the Tea record: a single Next must land on Coffee.
        ds.First();
    }
    void TearDown() override { SetDefaultFormatSettings(saved); }
    TFormatSettings saved;
    TZovMemDataSet ds{u"Orders"};
};

TEST_F(MemDataSet, FieldsReadInEveryTypedForm) {
    EXPECT_EQ(ds.FieldCount(), 6);
    // Names are matched without regard to case, so DAY finds Day. Text given as 2024-02-29 comes
    // back in the date form of the fixed settings, 2/29/2024.
    TZovField& day = *ds.FindField(u"DAY");
    EXPECT_EQ(day.AsString(), u"2/29/2024");
    EXPECT_EQ(day.AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(ds.Field(1).AsString(), u"3");
    EXPECT_EQ(ds.Field(2).AsString(), u"2.5");
    EXPECT_EQ(ds.Field(2).AsCurrency(), 2.5L);
    EXPECT_EQ(ds.Field(3).AsString(), u"True");
    EXPECT_TRUE(ds.Field(3).AsBoolean());
    EXPECT_EQ(ds.Field(5).BlobSize(), 4u);
    EXPECT_EQ(ds.Field(0).DataType(), TZovFieldType::ftString);
}

// A field's text read in place is the text AsString makes, in every kind of value; the text
// of a text value is not copied.
TEST_F(MemDataSet, TextViewIsAsStringsText) {
    // The second pass moves to Coffee, whose Day and Photo are null, so nulls are compared as well
    // as values.
    for (bool second : {false, true}) {
        if (second) ds.Next();
        for (int32_t i = 0; i < ds.FieldCount(); ++i) {
            // Starts with text in it, so a field that has nothing to show must not let the old
            // content through.
            String buffer = u"stale";
            EXPECT_EQ(ds.Field(i).TextView(buffer), ds.Field(i).AsString()) << i;
        }
    }
    ds.First();
    String buffer;
    // The view has to point into the dataset's own storage; pointing at the buffer would mean the
    // text was copied there.
    EXPECT_TRUE(ds.Field(0).TextView(buffer).data() != buffer.data());
}

TEST_F(MemDataSet, TextIsConvertedToTheFieldTypeOnAppend) {
    ds.Next();
    EXPECT_EQ(ds.Field(1).AsInteger(), 12);
    // Compared with 0.1L, which is not the same number as the double 0.1: converting the text by
    // way of a double would fail here.
    EXPECT_EQ(ds.Field(2).AsFloat(), 0.1L);
    EXPECT_FALSE(ds.Field(3).AsBoolean());
    EXPECT_TRUE(ds.Field(4).IsNull());
    EXPECT_EQ(ds.Field(4).AsString(), u"");
    EXPECT_TRUE(ds.Field(5).IsNull());

    TZovMemDataSet bad(u"Bad");
    bad.AddField(u"N", TZovFieldType::ftInteger);
    bad.AddField(u"D", TZovFieldType::ftDateTime);
    test::ExpectRaises<EConvertError>([&] { bad.AppendRecord({V::OfText(u"12x")}); },
                                      u"'12x' is not a valid integer value");
    // The null is accepted and the second value fails, as there is no month 13. The count below
    // shows that neither failed append left a record behind.
    test::ExpectRaises<EConvertError>(
        [&] {
            bad.AppendRecord({V::Null(), V::OfText(u"2024-13-01")});
        },
        "'2024-13-01' is not a valid date and time");
    EXPECT_EQ(bad.RecordCount(), 0);
}

TEST_F(MemDataSet, WrongReadsAreCastErrors) {
    test::ExpectRaises<EInvalidCast>([&] { ds.Field(0).BlobBytes(); },
                                     u"Field 'Name' cannot be read as Blob");
    test::ExpectRaises<EInvalidCast>([&] { ds.Field(5).AsFloat(); },
                                     "Field 'Photo' cannot be read as Float");
    // Name is a text field, so reading it as a number is allowed and only its content is refused,
    // with EConvertError; a pairing of types that is never allowed gives EInvalidCast instead.
    test::ExpectRaises<EConvertError>([&] { ds.Field(0).AsFloat(); },
                                      "'Tea' is not a valid floating point value");
    // Valid indexes run from 0 to 5, and one outside raises. An unknown name raises nothing:
    // FindField returns null, so its caller has to check.
    test::ExpectRaises<EListError>([&] { ds.Field(9); }, "List index out of bounds (9)");
    EXPECT_EQ(ds.FindField(u"nothing"), nullptr);
}

TEST_F(MemDataSet, NavigationSetsTheEndFlagsAsDatasetsDo) {
    struct TStep {
        const char* what;
        void (TZovMemDataSet::*move)();
        int32_t rec;
        bool bof, eof;
    };
    // The steps run on one cursor, each starting where the last one stopped, so their order
    // matters. Reaching record 1 by Next leaves Eof false; only the Next after it, which cannot
    // move, sets it. Prior then goes to record 0 with both flags false, and a second Prior sets
    // Bof. First and Last set their flag at once.
    const TStep steps[] = {
        {"first", &TZovMemDataSet::First, 0, true, false},
        {"next", &TZovMemDataSet::Next, 1, false, false},
        {"nextAtEnd", &TZovMemDataSet::Next, 1, false, true},
        {"prior", &TZovMemDataSet::Prior, 0, false, false},
        {"priorAtStart", &TZovMemDataSet::Prior, 0, true, false},
        {"last", &TZovMemDataSet::Last, 1, false, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        (ds.*s.move)();
        EXPECT_EQ(ds.RecNo(), s.rec);
        EXPECT_EQ(ds.Bof(), s.bof);
        EXPECT_EQ(ds.Eof(), s.eof);
    }
}

TEST_F(MemDataSet, AnEmptyDatasetIsAtBothEnds) {
    TZovMemDataSet empty(u"E");
    empty.AddField(u"X", TZovFieldType::ftString);
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    // With no record to move to, Next leaves Eof set, and reading a field gives null rather than
    // raising.
    empty.Next();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Field(0).IsNull());
}

TEST_F(MemDataSet, BookmarksReturnToTheirRecord) {
    ds.Next();
    TZovBookmark b = ds.GetBookmark();
    ds.First();
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.Field(0).AsString(), u"Coffee");
    test::ExpectRaises<EListError>([&] { ds.GotoBookmark("nonsense"); }, "Record not found");
}

TEST_F(MemDataSet, ControlsNestWithACount) {
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.DisableControls();
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    // Two disables less one enable leave a count of 1, so controls stay off until the second
    // enable.
    EXPECT_EQ(ds.DisableCount(), 1);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
}

// Values are packed into slots of 16 bytes, texts and bytes into arenas shared by every
// record: each value must come back bit for bit, record after record.
TEST(MemDataSetStorage, EveryValueComesBackAsStored) {
    // Zero with either sign, the extremes of the range, infinity and NaN: values a narrower or
    // lossy slot would change.
    const long double floats[] = {0.0L,
                                  -0.0L,
                                  0.1L,
                                  -1.0L / 3,
                                  std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::infinity(),
                                  std::numeric_limits<long double>::quiet_NaN()};
    const int64_t ints[] = {0, -1, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()};
    const std::u16string texts[] = {u"", u"Tea", std::u16string(u"a\0b", 3), u"\u00E9t\u00E9",
                                    std::u16string(5000, u'x')};
    TZovMemDataSet ds(u"All");
    ds.AddField(u"F", TZovFieldType::ftFloat);
    ds.AddField(u"I", TZovFieldType::ftLargeint);
    ds.AddField(u"T", TZovFieldType::ftString);
    ds.AddField(u"D", TZovFieldType::ftDateTime);
    ds.AddField(u"B", TZovFieldType::ftBlob);
    ds.AddField(u"Y", TZovFieldType::ftBoolean);
    const int records = 1000;
    // What goes into a record depends on r alone, so the reading loop can work it out again. For r
    // = 8 that is floats[0], ints[0], texts[3], 45008.5, one byte of value 8, and true.
    for (int r = 0; r < records; ++r) {
        // Every fifth record leaves its values null, empty text is not null.
        if (r % 5 == 4) {
            ds.AppendRecord({});
            continue;
        }
        ds.AppendRecord({V::OfFloat(floats[r % 8]), V::OfInteger(ints[r % 4]),
                         V::OfText(texts[r % 5]), V::OfDateTime(45000.5 + r),
                         V::OfBytes(std::string(static_cast<size_t>(r % 7), char(r))),
                         V::OfBoolean(r % 2 == 0)});
    }
    ASSERT_EQ(ds.RecordCount(), records);
    int r = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++r) {
        SCOPED_TRACE(r);
        if (r % 5 == 4) {
            for (int32_t i = 0; i < ds.FieldCount(); ++i) {
                EXPECT_TRUE(ds.Field(i).IsNull());
                EXPECT_EQ(ds.Value(i).Kind, V::TKind::Null);
            }
            continue;
        }
        const long double f = ds.Field(0).AsFloat();
        if (std::isnan(floats[r % 8])) {
            EXPECT_TRUE(std::isnan(f));
        } else {
            // Ten bytes are the 80 bits an x87 long double uses; the rest of its storage is
            // padding and may differ. Comparing bytes also tells -0.0 from 0.0, which == does not.
            EXPECT_EQ(std::memcmp(&f, &floats[r % 8], 10), 0);
        }
        EXPECT_EQ(ds.Field(1).AsInteger(), ints[r % 4]);
        EXPECT_EQ(ds.Field(2).AsString(), texts[r % 5]);
        EXPECT_FALSE(ds.Field(2).IsNull());
        // Halves of this size are exact in a double, so equality is a fair test.
        EXPECT_EQ(ds.Field(3).AsDateTime(), 45000.5 + r);
        EXPECT_EQ(ds.Field(4).BlobBytes(), std::string(static_cast<size_t>(r % 7), char(r)));
        EXPECT_EQ(ds.Field(5).AsBoolean(), r % 2 == 0);
        EXPECT_EQ(ds.Value(2).Text, texts[r % 5]);
    }
    EXPECT_EQ(r, records);
    // A record that fails to convert adds nothing, not even its first values.
    test::ExpectRaises<EConvertError>(
        [&] {
            ds.AppendRecord({V::OfFloat(1), V::OfText(u"x")});
        },
        "'x' is not a valid integer value");
    EXPECT_EQ(ds.RecordCount(), records);
    // Record 999 is one of the null ones (999 % 5 is 4), so a 1 left over from the failed append
    // would show here.
    ds.Last();
    EXPECT_TRUE(ds.Field(0).IsNull());
}

TEST_F(MemDataSet, FieldsAreFixedOnceRecordsExist) {
    test::ExpectRaises<EListError>([&] { ds.AddField(u"Late", TZovFieldType::ftString); },
                                   "Fields cannot be added to a dataset with records");
    TZovMemDataSet fresh(u"F");
    fresh.AddField(u"A", TZovFieldType::ftString);
    // The check for duplicates ignores case, like the lookup: A is taken, so a is refused.
    test::ExpectRaises<EListError>([&] { fresh.AddField(u"a", TZovFieldType::ftString); },
                                   "Duplicate field name 'a'");
}

} // namespace
} // namespace zov

namespace zov {
namespace {

// Hosts that keep their text in UTF-8 name fields, give texts and read them back without
// converting themselves.
TEST(MemDataSetUtf8, NamesTextsAndLookupsTakeUtf8) {
    TZovMemDataSet ds("Zähler");
    ds.AddField("Straße", TZovFieldType::ftString);
    ds.AppendRecord({TZovMemValue::OfText("Grüße, 東京")});
    ds.First();
    EXPECT_EQ(ds.Name(), u"Z\u00E4hler");
    TZovField* f = ds.FindField("straße");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->AsStringUtf8(), "Grüße, 東京");
    // Ignoring case does not turn ß into ss, so this spelling finds nothing.
    EXPECT_EQ(ds.FindField("Strasse"), nullptr);
    TZovDataSet& base = ds;
    EXPECT_EQ(base.FindField("STRAßE"), f);
}

} // namespace
} // namespace zov
