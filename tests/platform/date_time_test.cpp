/*
 * Checks the conversions between calendar parts, day serials and text. A serial counts days from
 * 30 December 1899 and carries the time of day as its fraction. The encoding and decoding tests
 * come first, because later tests build their expected values with EncodeDate and EncodeTime. The
 * formatting tests write dates and times through patterns and compare a pattern kept for reuse
 * with one given as text; the reading tests go the other way, taking part order and separators
 * from the settings. Settings are passed in explicitly, so the machine's clock matters just where
 * a year is left out or the clock itself is tested.
 */
#include "platform/date_time.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace zov {
namespace {

std::string Narrow(std::u16string_view s) {
    return ToUtf8(s);
}

// A day-month-year profile with dots, written out so it never depends on locale data.
TFormatSettings DotSettings() {
    // Fields not set below, such as the time separator and the day and month names, keep their
    // Fixed() values. A test that needs another one changes its own copy.
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    fs.DateSeparator = u'.';
    // This format serves reading as well as writing: its day-month-year order is what makes
    // "31.12.2024" readable, and its slash stands for DateSeparator, so a dot is written.
    fs.ShortDateFormat = u"dd/MM/yyyy";
    fs.LongDateFormat = u"dddd, d. MMMM yyyy";
    fs.ShortTimeFormat = u"hh:nn";
    fs.LongTimeFormat = u"hh:nn:ss";
    return fs;
}

// Each row is checked in both directions. The rows sit on both sides of day 0, at both ends of the
// range and on leap days, 1600 being a leap year because 400 divides it.
TEST(EncodeDate, KnownDayNumbers) {
    const struct {
        int y, m, d;
        double serial;
    } cases[] = {{1899, 12, 30, 0},     {1899, 12, 31, 1},   {1900, 1, 1, 2},
                 {1899, 12, 29, -1},    {2000, 1, 1, 36526}, {2024, 1, 1, 45292},
                 {2024, 2, 29, 45351},  {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
                 {1600, 2, 29, -109512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        // Exact comparison is right here: whole numbers of this size have no rounding error in a
        // double.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(EncodeDate, RejectsImpossibleDates) {
    // Each row breaks one rule. 1900 and 2100 are divisible by 100 but not by 400, so they have no
    // 29 February; the years 0 and 10000 lie just outside the range.
    const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                          {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}, {2024, 1, 32}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b[0] * 10000 + b[1] * 100 + b[2]);
        // The 7 is a marker: a failed call must leave the caller's value as it was, which the
        // comparison after it checks.
        TDateTime dt = 7;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], dt));
        EXPECT_EQ(dt, 7);
        test::ExpectRaises<EConvertError>([&] { EncodeDate(b[0], b[1], b[2]); },
                                          u"Invalid argument to date encode");
    }
    TDateTime dt = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, dt)); // divisible by 400
}

TEST(EncodeDate, EveryDayOfTheRangeRoundTrips) {
    // Starts as 31 December of a year 0, so that the first serial, which is 1 January of year 1,
    // passes the year-change branch below without a special case.
    int prevY = 0, prevM = 12, prevD = 31;
    for (int serial = -693593; serial <= 2958465; ++serial) {
        int y = 0, m = 0, d = 0;
        DecodeDate(serial, y, m, d);
        // Each day follows the one before it.
        bool next =
            (y == prevY && m == prevM && d == prevD + 1) ||
            (y == prevY && m == prevM + 1 && d == 1 && prevD == DaysInMonth(prevY, prevM)) ||
            (y == prevY + 1 && m == 1 && d == 1 && prevM == 12 && prevD == 31);
        // A plain test in place of an EXPECT per day keeps the 3,652,059 passes cheap. FAIL also
        // leaves the test at the first bad day, before the days after it add their own reports.
        if (!next || EncodeDate(y, m, d) != serial) {
            FAIL() << "day " << serial << " is " << y << "-" << m << "-" << d;
        }
        prevY = y, prevM = m, prevD = d;
    }
    EXPECT_EQ(prevY, 9999);
}

TEST(EncodeTime, FractionsOfADay) {
    // Halves and quarters of a day are exact in binary, so these results can be compared without a
    // tolerance.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0);
    int h = 0, n = 0, s = 0, z = 0;
    DecodeTime(0.5, h, n, s, z);
    // Packs the four parts into one number, so 12:00:00.000 becomes 12 * 10000000 = 120000000 and
    // a stray minute, second or millisecond would show.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 120000000);
    // Every second of the day, with a changing millisecond, survives encode and decode.
    for (int sec = 0; sec < 86400; ++sec) {
        // 7 and 1000 share no factor, so any 1000 seconds in a row use every millisecond value
        // once; second 200, for instance, gets 1400 % 1000 = 400.
        int ms = sec * 7 % 1000;
        TDateTime t = EncodeTime(sec / 3600, sec / 60 % 60, sec % 60, ms);
        // Adding a day number of this size costs the fraction its lowest bits. Decoding must
        // therefore round to the nearest millisecond; cutting off would lose one whenever the sum
        // fell slightly short.
        DecodeTime(45292 + t, h, n, s, z);
        if (h * 3600 + n * 60 + s != sec || z != ms) FAIL() << "second " << sec;
    }
}

TEST(EncodeTime, RejectsOutOfRangeParts) {
    // Each row has one part just past its limit. Hour 24 is refused too, so the end of a day can't
    // be encoded as 24:00.
    const int bad[][4] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                          {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, -1, 0, 0}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b[0] * 1000000 + b[1] * 10000 + b[2] * 100 + b[3]);
        test::ExpectRaises<EConvertError>([&] { EncodeTime(b[0], b[1], b[2], b[3]); },
                                          u"Invalid argument to time encode");
    }
}

TEST(DecodeDateTime, NegativeDatesAndRounding) {
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    // In a negative serial the whole part names the day and the fraction still counts forward from
    // midnight: -1.25 is day -1, 29 December 1899, at 6:00, not 18:00 of the day before.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    // A plain sum would give -1 + 0.25 = -0.75, which is day 0 at 18:00. For days before the epoch
    // the time has to be subtracted, as ComposeDateTime does here.
    EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_EQ(ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(6, 0, 0, 0)), 45356.25);
    // A time that rounds up to midnight belongs to the next day, for date and time alike.
    DecodeDate(1.0 - 1e-10, y, m, d);
    DecodeTime(1.0 - 1e-10, h, n, s, z);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991231);
    EXPECT_EQ(h + n + s + z, 0);
    // Outside the years 1 to 9999 there is no date.
    DecodeDate(1e12, y, m, d);
    EXPECT_EQ(y + m + d, 0);
    // NaN makes every ordered comparison false, so a range check that looks just for "too small"
    // or "too large" would let it through.
    DecodeDate(std::nan(""), y, m, d);
    EXPECT_EQ(y + m + d, 0);
    EXPECT_EQ(DayOfWeek(1e12), 0);
}

// The time of day is rounded to milliseconds half away from zero, as llround rounds: for
// halves and the values beside them, on either side of the epoch.
TEST(DecodeDateTime, MillisecondsRoundAsLlround) {
    std::mt19937 random(4012027);
    std::uniform_int_distribution<int64_t> milliseconds(0, 86400000 - 1);
    // Stays inside the calendar, -693593 to 2958465, so no value here is decoded as out of range.
    std::uniform_int_distribution<int> days(-600000, 2900000);
    for (int i = 0; i < 20000; ++i) {
        // An odd number of 2048ths of a day is an exact half of a millisecond (a day is 2^10
        // times an odd number of them); others come near one.
        const double half = i % 2 == 0
                                ? static_cast<double>(2 * (i / 2 % 1024) + 1) / 2048.0
                                : (static_cast<double>(milliseconds(random)) + 0.5) / 86400000.0;
        for (double fraction : {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0)}) {
            const double whole = days(random);
            // The fraction moves away from zero on both sides of the epoch, as serials are built:
            // day -2 with 0.25 is -2.25.
            const double dt = whole < 0 ? whole - fraction : whole + fraction;
            // Works from dt and not from the fraction, because adding the day rounds off low bits:
            // a neighbour of a half may land on the half itself, and the expected value must
            // follow what DecodeTime is really given.
            const int64_t expected = std::llround(std::fabs(dt - std::trunc(dt)) * 86400000.0);
            if (expected >= 86400000) continue; // the next day's midnight
            int h = 0, n = 0, s = 0, z = 0;
            DecodeTime(dt, h, n, s, z);
            ASSERT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, expected) << dt;
        }
    }
}

// The results fit (day + 6) mod 7 + 1 with a remainder that is not negative. Day 45356 gives 45362
// mod 7 = 2, so 3. Day -693593 leaves -6 under the % of C++, which must count as 1 to give 2, a
// Monday.
TEST(DayOfWeek, SundayIsOne) {
    EXPECT_EQ(DayOfWeek(0), 7);                      // 30 December 1899, a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // a Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3) + 0.9), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);      // a Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // before day 0
}

TDateTime Sample() { // Tuesday 5 March 2024, 14:07:09.045
    // Day, month, hour, minute and second all differ, so a mixed-up letter shows. The one-digit
    // parts show padding, and an hour after noon tells the two clocks apart. The plain sum works
    // because the day is positive.
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
}

struct TFormatCase {
    std::u16string_view pattern, text;
};

// An m is a month unless it comes right after an hour, so "mm h:m m" gives "03 14:7 3". An am/pm
// mark affects hours before it as well as after it, so the whole pattern has to be known before
// the first hour is written.
TEST(FormatDateTime, EveryLetter) {
    const TFormatCase cases[] = {
        {u"d", u"5"},
        {u"dd", u"05"},
        {u"ddd", u"Tue"},
        {u"dddd", u"Tuesday"},
        {u"ddddd", u"3/5/2024"},
        {u"dddddd", u"Tuesday, March 5, 2024"},
        {u"m", u"3"},
        {u"mm", u"03"},
        {u"mmm", u"Mar"},
        {u"mmmm", u"March"},
        {u"y", u"24"},
        {u"yy", u"24"},
        {u"yyyy", u"2024"},
        {u"h", u"14"},
        {u"hh", u"14"},
        {u"n", u"7"},
        {u"nn", u"07"},
        {u"s", u"9"},
        {u"ss", u"09"},
        {u"z", u"45"},
        {u"zzz", u"045"},
        {u"t", u"2:07 PM"},
        {u"tt", u"2:07:09 PM"},
        {u"c", u"3/5/2024 2:07:09 PM"},
        {u"", u"3/5/2024 2:07:09 PM"},
        {u"h:mm", u"14:07"}, // m after an hour is minutes
        {u"hh:mm:ss", u"14:07:09"},
        {u"hh:mm mm", u"14:07 03"}, // only the m right after the hour
        {u"h:nn am/pm", u"2:07 pm"},
        {u"h:nn AM/PM", u"2:07 PM"},
        {u"h a/p", u"2 p"},
        {u"hh:nn ampm", u"02:07 PM"},
        {u"aaa aaaa", u"Tue Tuesday"},
        {u"DD.MM.YYYY HH:MM", u"05.03.2024 14:07"}, // letters in either case
        {u"yyyy-mm-dd", u"2024-03-05"},
        {u"dd/mm/yyyy", u"05/03/2024"},
        {u"'d' d \"m: \"m", u"d 5 m: 3"},
        {u"[d]", u"[5]"},
        {u"d 'open", u"5 open"},   // a quote left open runs to the end
        {u"h am/pm h", u"2 pm 2"}, // the twelve-hour clock holds for later hours too
        {u"mm h:m m", u"03 14:7 3"},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        EXPECT_EQ(FormatDateTime(c.pattern, Sample(), fs), c.text);
        // The same pattern read once and written through twice.
        const TDateTimePattern kept(c.pattern);
        // The second writing must not inherit state from the first, such as the twelve-hour clock
        // or "an hour came before". "h am/pm h" has to give "2 pm 22 pm 2".
        String twice;
        kept.Append(twice, Sample(), fs);
        kept.Append(twice, Sample(), fs);
        EXPECT_EQ(twice, String(c.text) + String(c.text));
    }
}

// A pattern of days, months, years and plain characters is written without the general
// formatter: it must write what the general one writes, for any value, a time just before
// midnight and a value outside the calendar too.
TEST(FormatDateTime, DigitPatternsWriteWhatTheFormatterWrites) {
    TFormatSettings other = TFormatSettings::Fixed(), none = TFormatSettings::Fixed();
    other.DateSeparator = u'.';
    other.TimeSeparator = u'-';
    none.DateSeparator = 0;
    none.TimeSeparator = 0;
    // These patterns mix letter case, widths, a plain character outside ASCII, and separators at
    // the start, at the end and without any time letters, since the short way must treat each as
    // the formatter does.
    const char16_t* patterns[] = {u"dd.mm.yyyy", u"d.m.yy",   u"yyyymmdd",   u"[D-M-Y]",
                                  u"y",          u"yyy",      u"dd",         u"m",
                                  u"\u00E9 d x", u"m/d/yyyy", u"yyyy:mm:dd", u"/d/"};
    std::mt19937 random(4012027);
    // Runs past both ends of the calendar, so that some values have no date at all.
    std::uniform_real_distribution<double> days(-700000, 3000000);
    for (const TFormatSettings& fs : {TFormatSettings::Fixed(), other, none}) {
        for (const char16_t* pattern : patterns) {
            const TDateTimePattern kept(pattern);
            for (int i = 0; i < 2000; ++i) {
                double dt = days(random);
                // One pass in four ends just before midnight and one in four is exactly midnight;
                // the other two keep their random time.
                if (i % 4 == 1) dt = std::floor(dt) + 0.9999999999; // rounds to the next day
                if (i % 4 == 2) dt = std::floor(dt);
                String fast, general;
                kept.Append(fast, dt, fs);
                AppendDateTime(general, pattern, dt, fs);
                ASSERT_EQ(fast, general) << Narrow(pattern) << " of " << dt;
            }
        }
    }
}

// DateToStr reads the short date format once while it stays the same; formats that write
// another of the settings' patterns nest one level deeper and must still write as "ddddd".
TEST(FormatDateTime, ShortDatesWriteAsTheFormatter) {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.LongDateFormat = u"dddd, mmmm d, yyyy";
    const TDateTime day = Sample();
    // The first format comes back at the end, after others have taken its place, so a remembered
    // pattern has to be matched by its text. "ddddd" and "c" as short formats lead back to the
    // short date itself.
    for (const char16_t* format :
         {u"m/d/yyyy", u"dd.mm.yy", u"d mmm yyyy", u"dddd d", u"dddddd", u"ddddd", u"c", u"d/m t",
          u"", u"'on' d/m", u"'x' ddddd", u"d c", u"m/d/yyyy"}) {
        // The same settings object changes under the reader, so its address can't serve to tell
        // whether the remembered format still holds.
        fs.ShortDateFormat = format;
        EXPECT_EQ(DateToStr(day, fs), FormatDateTime(u"ddddd", day, fs)) << Narrow(format);
        // A second day through an unchanged format: the pattern may be reused here, but the text
        // written from it may not.
        EXPECT_EQ(DateToStr(day + 1, fs), FormatDateTime(u"ddddd", day + 1, fs)) << Narrow(format);
    }
}

TEST(FormatDateTime, AppendsAfterWhatIsThere) {
    const TFormatSettings fs = TFormatSettings::Fixed();
    String out = u"on ";
    AppendDateTime(out, u"dd.mm.yyyy", EncodeDate(2024, 3, 5), fs);
    EXPECT_EQ(out, u"on 05.03.2024");
    // An empty pattern means "c", also when appending, and at midnight "c" writes the date alone.
    AppendDateTime(out, u"", EncodeDate(2024, 3, 5), fs);
    EXPECT_EQ(out, u"on 05.03.2024" + FormatDateTime(u"c", EncodeDate(2024, 3, 5), fs));
}

TEST(FormatDateTime, TwelveHourClockAndMidnight) {
    const TFormatSettings fs = TFormatSettings::Fixed();
    const TDateTime day = EncodeDate(2024, 3, 5);
    // On the twelve-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM; from 13 on, 12 is
    // taken off, so 23:05 becomes 11:05 PM.
    EXPECT_EQ(FormatDateTime(u"h:nn ampm", day + EncodeTime(0, 30, 0, 0), fs), u"12:30 AM");
    EXPECT_EQ(FormatDateTime(u"h:nn ampm", day + EncodeTime(12, 0, 0, 0), fs), u"12:00 PM");
    EXPECT_EQ(FormatDateTime(u"h:nn ampm", day + EncodeTime(23, 5, 0, 0), fs), u"11:05 PM");
    EXPECT_EQ(FormatDateTime(u"c", day, fs), u"3/5/2024"); // no time at midnight
    EXPECT_EQ(DateTimeToStr(day, fs), u"3/5/2024");
    EXPECT_EQ(DateTimeToStr(Sample(), fs), u"3/5/2024 2:07:09 PM");
    EXPECT_EQ(DateToStr(Sample(), fs), u"3/5/2024");
    EXPECT_EQ(TimeToStr(Sample(), fs), u"2:07:09 PM");
    EXPECT_EQ(FormatDateTime(u"yyyy yy", EncodeDate(1, 1, 1), fs), u"0001 01");
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn", -1.25, fs), u"29/12/1899 06:00");
}

TEST(FormatDateTime, FollowsTheSettings) {
    const TFormatSettings fs = DotSettings();
    EXPECT_EQ(DateTimeToStr(Sample(), fs), u"05.03.2024 14:07:09");
    // The dot after the day is plain text in the long format and doesn't come from DateSeparator.
    EXPECT_EQ(FormatDateTime(u"dddddd", Sample(), fs), u"Tuesday, 5. March 2024");
    TFormatSettings dots = fs;
    dots.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(u"hh:nn", Sample(), dots), u"14.07");
    // A pattern that names itself must not recurse without end.
    dots.ShortDateFormat = u"ddddd";
    EXPECT_EQ(FormatDateTime(u"ddddd", Sample(), dots), u"");
}

// Goes through the same clock and decoder as the code under test, so that dates written without a
// year are expected in the year of the run.
int CurrentYear() {
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return y;
}

struct TReadCase {
    std::u16string_view text;
    int y, m, d;
};

TEST(StrToDate, MonthDayYear) {
    // A year of two digits is given a century, 24 as 2024 and 99 as 1999, whereas "0987" has four
    // digits and stays 987.
    const TReadCase cases[] = {
        {u"3/5/2024", 2024, 3, 5},   {u" 3/5/2024 ", 2024, 3, 5},   {u"12/31/2024", 2024, 12, 31},
        {u"2/29/2024", 2024, 2, 29}, {u"3/5/24", 2024, 3, 5},       {u"3/5/99", 1999, 3, 5},
        {u"03/05/0987", 987, 3, 5},  {u"3/5", CurrentYear(), 3, 5},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        TDateTime dt = 0;
        ASSERT_TRUE(TryStrToDate(c.text, dt, fs));
        EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d));
    }
    // An impossible month is not tried as a day, so "13/1/2024" fails. A date reader also refuses
    // a time after the date, a five-digit year and a number standing alone.
    for (std::u16string_view bad : {u"2/30/2024", u"13/1/2024", u"3-5-2024", u"", u"3/5/2024x",
                                    u"3/5/20245", u"3", u"3/5/2024 14:00", u"0/0/0"}) {
        SCOPED_TRACE(Narrow(bad));
        TDateTime dt = 0;
        EXPECT_FALSE(TryStrToDate(bad, dt, fs));
    }
    test::ExpectRaises<EConvertError>([&] { StrToDate(u"31/12/2024", fs); },
                                      u"'31/12/2024' is not a valid date");
}

TEST(StrToDate, OrderAndSeparatorFromTheSettings) {
    const TFormatSettings fs = DotSettings();
    TDateTime dt = 0;
    EXPECT_TRUE(TryStrToDate(u"31.12.2024", dt, fs));
    EXPECT_EQ(dt, EncodeDate(2024, 12, 31));
    // Read as day 12 of month 31: the order of the settings is binding even where another order
    // would make a date.
    EXPECT_FALSE(TryStrToDate(u"12.31.2024", dt, fs));
    EXPECT_FALSE(TryStrToDate(u"31/12/2024", dt, fs));
    EXPECT_TRUE(TryStrToDate(u"5.3.", dt, fs)); // a trailing separator without a year
    EXPECT_EQ(dt, EncodeDate(CurrentYear(), 3, 5));

    TFormatSettings ymd = TFormatSettings::Fixed();
    // The slash in the format stands for DateSeparator, so the text has to use "-". With the year
    // first, "24" is the short year and not the day.
    ymd.ShortDateFormat = u"yyyy/mm/dd";
    ymd.DateSeparator = u'-';
    EXPECT_TRUE(TryStrToDate(u"2024-3-5", dt, ymd));
    EXPECT_EQ(dt, EncodeDate(2024, 3, 5));
    EXPECT_TRUE(TryStrToDate(u"24-3-5", dt, ymd));
    EXPECT_EQ(dt, EncodeDate(2024, 3, 5));
}

TEST(StrToDate, WrittenDatesReadBack) {
    for (const TFormatSettings& fs : {TFormatSettings::Fixed(), DotSettings()}) {
        for (TDateTime d :
             {EncodeDate(1, 1, 1), EncodeDate(1899, 12, 29), Sample(), EncodeDate(9999, 12, 31)}) {
            String text = DateToStr(d, fs);
            SCOPED_TRACE(Narrow(text));
            // The time is not in the text, so it is cut off here too. Year 1 is written
            // "01.01.0001" by the dotted profile; the four digits keep it from being given a
            // century.
            EXPECT_EQ(StrToDate(text, fs), std::trunc(d));
        }
    }
}

struct TTimeCase {
    std::u16string_view text;
    int h, n, s, z;
};

TEST(StrToTime, HoursMinutesSecondsAndMarkers) {
    // Digits after the decimal separator are a fraction of a second and not a count: ".5" is 500
    // milliseconds and ".045" is 45. With a marker an hour alone is enough, and the marker may
    // stand in front.
    const TTimeCase cases[] = {
        {u"14:07", 14, 7, 0, 0},         {u" 14:07 ", 14, 7, 0, 0},
        {u"2:07 PM", 14, 7, 0, 0},       {u"2:07:09 pm", 14, 7, 9, 0},
        {u"12:00 AM", 0, 0, 0, 0},       {u"12:30 PM", 12, 30, 0, 0},
        {u"14:07:09.045", 14, 7, 9, 45}, {u"14:07:09.5", 14, 7, 9, 500},
        {u"PM 2:07", 14, 7, 0, 0},       {u"2 PM", 14, 0, 0, 0},
        {u"0:0:0", 0, 0, 0, 0},
    };
    const TFormatSettings fs = TFormatSettings::Fixed();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // Two of the cases are midnight, so a start at 0 would hide a result that was never
        // written.
        TDateTime t = -1;
        ASSERT_TRUE(TryStrToTime(c.text, t, fs));
        EXPECT_EQ(t, EncodeTime(c.h, c.n, c.s, c.z));
    }
    // With a marker the hour must be 1 to 12, which rules out "13:00 PM" and "0:30 AM". A fourth
    // decimal and a trailing separator are refused, though a date may end in its separator.
    for (std::u16string_view bad : {u"25:00", u"14", u"13:00 PM", u"0:30 AM", u"14:60", u"abc", u"",
                                    u"14:07x", u"14:07:09.1234", u"14:"}) {
        SCOPED_TRACE(Narrow(bad));
        TDateTime t = 0;
        EXPECT_FALSE(TryStrToTime(bad, t, fs));
    }
    test::ExpectRaises<EConvertError>([&] { StrToTime(u"x", fs); }, u"'x' is not a valid time");
}

TEST(StrToTime, UsesTheSettingsStrings) {
    TFormatSettings fs = DotSettings();
    // These markers end in a dot, which has to be matched as part of the marker.
    fs.TimeAMString = u"vorm.";
    fs.TimePMString = u"nachm.";
    TDateTime t = 0;
    EXPECT_TRUE(TryStrToTime(u"2:07 nachm.", t, fs));
    EXPECT_EQ(t, EncodeTime(14, 7, 0, 0));
    EXPECT_TRUE(TryStrToTime(u"14:07:09,5", t, fs)); // the settings' decimal separator
    EXPECT_EQ(t, EncodeTime(14, 7, 9, 500));
    fs.TimeSeparator = u'.';
    EXPECT_TRUE(TryStrToTime(u"14.07", t, fs));
    EXPECT_EQ(t, EncodeTime(14, 7, 0, 0));
}

TEST(StrToDateTime, DateTimeOrEither) {
    const TFormatSettings fs = TFormatSettings::Fixed();
    TDateTime dt = 0;
    EXPECT_TRUE(TryStrToDateTime(u"3/5/2024 14:07:09", dt, fs));
    EXPECT_EQ(dt, EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    EXPECT_TRUE(TryStrToDateTime(u"3/5/2024", dt, fs));
    EXPECT_EQ(dt, EncodeDate(2024, 3, 5));
    EXPECT_TRUE(TryStrToDateTime(u"14:07", dt, fs)); // a time alone is on day 0
    EXPECT_EQ(dt, EncodeTime(14, 7, 0, 0));
    EXPECT_TRUE(TryStrToDateTime(u"12/29/1899 6:00 AM", dt, fs));
    // The time is subtracted for a day before the epoch: -1 - 0.25, as ComposeDateTime does.
    EXPECT_EQ(dt, -1.25);
    // The long time format has no milliseconds, so the sample's 45 are lost on the way through
    // text and the expected value leaves them out.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(Sample(), fs), fs),
              EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    test::ExpectRaises<EConvertError>([&] { StrToDateTime(u"3/5/2024 25:00", fs); },
                                      u"'3/5/2024 25:00' is not a valid date and time");
}

TEST(Clock, NowIsTodayPlusTheTime) {
    // Must be read before Date(): if midnight passes between the calls, today is the later day and
    // the comparison with before still holds.
    TDateTime before = Now();
    TDateTime today = Date();
    TDateTime time = Time();
    EXPECT_EQ(today, std::trunc(today));
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
    EXPECT_GE(today, std::trunc(before));
    EXPECT_GT(today, EncodeDate(2020, 1, 1));
}

} // namespace
} // namespace zov
