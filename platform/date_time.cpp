/*
 * Turns day-count doubles into calendar and clock fields and back, writes them through letter
 * patterns and reads them from text. The writing and decoding functions here start from Split,
 * which rounds to a millisecond once and fills a TParts. Patterns are cut into steps by StepAt;
 * TFormatter writes the steps, while TDateTimePattern keeps them for reuse and writes plain digit
 * patterns itself. Reading runs a TScanner through ScanDate and ScanTime, whose numbers are
 * checked by TryEncodeDate and TryEncodeTime. The state kept between calls is DateToStr's pattern,
 * one per thread.
 */
#include "platform/date_time.h"

#include "platform/char_class.h"
#include "platform/numbers.h"

#include <zovrtf/exceptions.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace zov {
namespace {

constexpr int64_t MSecsPerDay = 86'400'000;

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the end of the year before, so the leap day is the last day of
    // the shifted year and needs no special case.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0 for March, 31
    // for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the shifted year is 1969, so era is 4,
    // yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, and the result is 0.
    return era * 146097 + doe - 719468;
}

constexpr int64_t DayZero = DaysFromCivil(1899, 12, 30);
constexpr int64_t MinDay = DaysFromCivil(1, 1, 1) - DayZero;
constexpr int64_t MaxDay = DaysFromCivil(9999, 12, 31) - DayZero;
// Pins the calendar arithmetic at compile time: a slip in DaysFromCivil or DayZero stops the
// build.
static_assert(MinDay == -693593 && MaxDay == 2958465);

struct TCivil {
    int Year, Month, Day;
};

// The inverse of DaysFromCivil, with the same March-based year and 400-year era; z counts from
// 1970-01-01, so callers add DayZero to a TDateTime day first.
constexpr TCivil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365. The last term keeps the final day of
    // an era, doe 146096, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year that DaysFromCivil took them from.
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// A date-time taken apart once, so that date and time always agree about rounding.
struct TParts {
    // False leaves the date fields and Dow at 0. Name lookups index with Month - 1 or Dow - 1, so
    // they must test this first.
    bool Valid = false;
    int Year = 0, Month = 0, Day = 0, Dow = 0;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Takes dt apart, rounding to the millisecond before any field is set. A value past the calendar
// by less than a day keeps its time fields with Valid false; one further out, an infinity or a NaN
// gives all zeros.
TParts Split(TDateTime dt) {
    TParts p;
    // This test must come before the cast to int64_t, which is undefined for a NaN or a value too
    // large. The margin of one day lets in times on the last day and fractions below the first.
    if (!std::isfinite(dt) || dt < double(MinDay - 1) || dt > double(MaxDay + 1)) return p;
    double whole = std::trunc(dt);
    auto day = static_cast<int64_t>(whole);
    // Rounded half away from zero as llround rounds, without its call: the product is
    // below a day's milliseconds, so its whole part and the rest are exact.
    const double msecs = std::fabs(dt - whole) * double(MSecsPerDay);
    auto ms = static_cast<int64_t>(msecs);
    if (msecs - static_cast<double>(ms) >= 0.5) ++ms;
    // The day moves forward for negative values too, as their fraction also counts forward in
    // time: -1.9999999999 is the end of 29 December 1899 and becomes day 0, 00:00.
    if (ms >= MSecsPerDay) { // rounds up to the next midnight
        ms -= MSecsPerDay;
        ++day;
    }
    p.Hour = static_cast<int>(ms / 3'600'000);
    p.Minute = static_cast<int>(ms / 60'000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MSec = static_cast<int>(ms % 1000);
    // Checked after the carry, since rounding up can push the last moment of 9999 out of range.
    if (day < MinDay || day > MaxDay) return p;
    TCivil c = CivilFromDays(day + DayZero);
    p.Valid = true;
    p.Year = c.Year;
    p.Month = c.Month;
    p.Day = c.Day;
    // Day 0 was a Saturday.
    p.Dow = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
    return p;
}

// An empty what never matches, so a blank AM or PM string in the settings is not found everywhere.
// The test of at comes before the subtraction, which would otherwise wrap around.
bool StartsWithNoCase(std::u16string_view s, std::size_t at, std::u16string_view what) {
    if (what.empty() || at > s.size() || s.size() - at < what.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k) {
        if (ToUpperAscii(s[at + k]) != ToUpperAscii(what[k])) return false;
    }
    return true;
}

// ---- Formatting -------------------------------------------------------------------------

// The markers that start with "a", in the order they are tried; the first three ask for the
// twelve-hour clock. Anything else is the letter alone.
enum class TMarker { AmPm, AP, AmPmText, LongDay, ShortDay, Letter };
// The order must match TMarker, because MarkerAt casts the index to it. "aaaa" stands before
// "aaa", or the shorter one would match first.
constexpr std::array<std::u16string_view, 5> kMarkers{u"am/pm", u"a/p", u"ampm", u"aaaa", u"aaa"};

TMarker MarkerAt(std::u16string_view f, std::size_t i) {
    std::size_t k = 0;
    while (k < kMarkers.size() && !StartsWithNoCase(f, i, kMarkers[k]))
        ++k;
    // When nothing matches, k is 5, which is TMarker::Letter.
    return static_cast<TMarker>(k);
}

std::size_t MarkerLength(TMarker m) {
    return m == TMarker::Letter ? 1 : kMarkers[static_cast<std::size_t>(m)].size();
}

// The step at i; lastToken is the letter of the step before, for telling minutes from months.
TDateTimeStep StepAt(std::u16string_view f, std::size_t i, char16_t& lastToken) {
    const char16_t c = f[i];
    char16_t token = ToUpperAscii(c);
    std::size_t count = 1;
    // Runs are matched by exact character, so "Mm" makes two steps although both have the token M.
    while (i + count < f.size() && f[i + count] == c)
        ++count;
    if (IsUpperAscii(token)) {
        // m right after an hour means minutes.
        if (token == u'M' && lastToken == u'H') token = u'N';
        // Separators and quoted text leave lastToken alone, so the m in "h:m" still follows the h.
        // It then holds N, so a later m in "h:m m" is a month again.
        lastToken = token;
    }
    switch (token) {
    case u'Y':
    case u'M':
    case u'D':
    case u'H':
    case u'N':
    case u'S':
    case u'Z':
    case u'T':
    case u'C':
        break;
    case u'A':
        count = MarkerLength(MarkerAt(f, i));
        break;
    case u'\'':
    case u'"': {
        const std::size_t end = f.find(c, i + 1);
        // Count covers both quotes. An unclosed literal counts one character past the end, as if
        // the quote were there, so Write can take off 2 in both cases; the loops over a pattern
        // stop because they test for less than its size.
        count = (end == std::u16string_view::npos ? f.size() : end) - i + 1;
        break;
    }
    default:
        // Other characters are taken singly, even in a run, because Write puts out one character
        // for such a step.
        count = 1;
        break;
    }
    return {token, i, count};
}

// Writes the steps of one value. It holds references, so the parts, settings and output must
// outlive it. Use12Hour stays set once a marker or an hour turns it on, also across nested
// patterns, so a formatter must not be reused for another value.
struct TFormatter {
    const TParts& P;
    const TFormatSettings& Fs;
    String& Out;
    bool Use12Hour = false;

    // Whether the next am/pm marker after an hour, before the next hour, asks for 12 hours.
    bool AmPmFollows(std::u16string_view f, std::size_t from) const {
        char16_t quote = 0;
        for (std::size_t k = from; k < f.size(); ++k) {
            char16_t c = f[k];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'a' || c == u'A') {
                // The first unquoted a decides, whatever it turns out to be: a day name or a lone
                // letter means the 24-hour clock for this look ahead.
                return MarkerAt(f, k) <= TMarker::AmPmText;
            } else if (c == u'h' || c == u'H') {
                return false;
            }
        }
        return false;
    }

    // The depth is 0 for the caller's pattern and grows by one for each settings pattern inside
    // it. Write stops nesting at 2, so a short date format that contains "ddddd" or "c" cannot
    // recurse without end.
    void Append(std::u16string_view f, int depth) {
        char16_t lastToken = 0;
        for (std::size_t i = 0; i < f.size();) {
            const TDateTimeStep step = StepAt(f, i, lastToken);
            Write(f, step, depth);
            i += step.Count;
        }
    }

    void Write(std::u16string_view f, const TDateTimeStep& step, int depth) {
        const std::size_t i = step.At, count = step.Count;
        switch (step.Token) {
        case u'Y':
            if (count <= 2) {
                AppendDecimal(Out, P.Year % 100, 2);
            } else {
                AppendDecimal(Out, P.Year, 4);
            }
            break;
        case u'M':
            if (count <= 2) {
                // Without a valid date the digits are still written, as zeros, while the names
                // below are left out.
                AppendDecimal(Out, P.Month, int(count));
            } else if (P.Valid) {
                Out += count == 3 ? Fs.ShortMonthNames[std::size_t(P.Month - 1)]
                                  : Fs.LongMonthNames[std::size_t(P.Month - 1)];
            }
            break;
        case u'D':
            if (count <= 2) {
                AppendDecimal(Out, P.Day, int(count));
            } else if (count <= 4) {
                if (P.Valid)
                    Out += count == 3 ? Fs.ShortDayNames[std::size_t(P.Dow - 1)]
                                      : Fs.LongDayNames[std::size_t(P.Dow - 1)];
            } else if (depth < 2) {
                Append(count == 5 ? Fs.ShortDateFormat : Fs.LongDateFormat, depth + 1);
            }
            break;
        case u'H': {
            if (AmPmFollows(f, i + count)) Use12Hour = true;
            int h = P.Hour;
            // Midnight is 12 and 13 becomes 1, so "h:nn am/pm" writes 13:05 as "1:05 pm"; the look
            // ahead is needed because the hour comes before its marker.
            if (Use12Hour) h = h == 0 ? 12 : h > 12 ? h - 12 : h;
            AppendDecimal(Out, h, count > 2 ? 2 : int(count));
            break;
        }
        case u'N':
            AppendDecimal(Out, P.Minute, count > 2 ? 2 : int(count));
            break;
        case u'S':
            AppendDecimal(Out, P.Second, count > 2 ? 2 : int(count));
            break;
        case u'Z':
            AppendDecimal(Out, P.MSec, count > 3 ? 3 : int(count));
            break;
        case u'T':
            if (depth < 2) Append(count == 1 ? Fs.ShortTimeFormat : Fs.LongTimeFormat, depth + 1);
            break;
        case u'C':
            if (depth < 2) {
                Append(Fs.ShortDateFormat, depth + 1);
                // Uses the rounded fields, so a value within half a millisecond of midnight also
                // writes the date alone.
                if (P.Hour || P.Minute || P.Second || P.MSec) {
                    Out += u' ';
                    Append(Fs.LongTimeFormat, depth + 1);
                }
            }
            break;
        case u'A':
            AppendMarker(f, i);
            break;
        case u'\'':
        case u'"': // up to the closing quote, or the end of an unclosed one
            // For 'ab' in quotes count is 4 and the two characters between them are copied;
            // without the closing quote StepAt gives 4 as well.
            Out.append(f.substr(i + 1, count - 2));
            break;
        case u'/':
            // A separator of 0 in the settings stands for none and writes nothing.
            if (Fs.DateSeparator) Out += Fs.DateSeparator;
            break;
        case u':':
            if (Fs.TimeSeparator) Out += Fs.TimeSeparator;
            break;
        default:
            Out += f[i];
            break;
        }
    }

    // am/pm, a/p (in the pattern's own letter case), ampm (the settings' strings), aaa and
    // aaaa (day names).
    void AppendMarker(std::u16string_view f, std::size_t i) {
        const bool pm = P.Hour >= 12;
        switch (MarkerAt(f, i)) {
        case TMarker::AmPm:
            // Picks the letters from the pattern itself: in "AM/PM" the afternoon part starts 3
            // characters in. Noon counts as afternoon, midnight as morning.
            Out.append(f.substr(i + (pm ? 3 : 0), 2));
            Use12Hour = true;
            break;
        case TMarker::AP:
            Out += f[i + (pm ? 2 : 0)];
            Use12Hour = true;
            break;
        case TMarker::AmPmText:
            Out += pm ? Fs.TimePMString : Fs.TimeAMString;
            Use12Hour = true;
            break;
        case TMarker::LongDay:
            if (P.Valid) Out += Fs.LongDayNames[std::size_t(P.Dow - 1)];
            break;
        case TMarker::ShortDay:
            if (P.Valid) Out += Fs.ShortDayNames[std::size_t(P.Dow - 1)];
            break;
        case TMarker::Letter:
            Out += f[i];
            break;
        }
    }
};

// ---- Reading ------------------------------------------------------------------------------

struct TScanner {
    std::u16string_view S;
    std::size_t Pos = 0;

    bool AtEnd() const { return Pos >= S.size(); }
    void SkipBlanks() {
        while (Pos < S.size() && (S[Pos] == u' ' || S[Pos] == u'\t'))
            ++Pos;
    }
    // Up to four digits.
    bool Number(int& value, int& length) {
        // The length includes leading zeros; ScanDate needs it to tell "05" from "0005", and
        // ScanTime to scale a fraction. A fifth digit fails the number.
        SkipBlanks();
        value = 0;
        length = 0;
        while (Pos < S.size() && IsDigit(S[Pos])) {
            if (++length > 4) return false;
            value = value * 10 + (S[Pos++] - u'0');
        }
        return length > 0;
    }
    bool Char(char16_t c) {
        SkipBlanks();
        // A separator of 0 never matches, so a setting without one cannot be read past.
        if (c == 0 || Pos >= S.size() || S[Pos] != c) return false;
        ++Pos;
        return true;
    }
    bool Text(std::u16string_view what) {
        if (!StartsWithNoCase(S, Pos, what)) return false;
        Pos += what.size();
        return true;
    }
    // 0 for a morning marker, 1 for an afternoon one, -1 for none.
    int AmPm(const TFormatSettings& fs) {
        SkipBlanks();
        // The settings' strings are tried first, then the plain English ones, in any letter case.
        if (Text(fs.TimeAMString) || Text(u"AM")) return 0;
        if (Text(fs.TimePMString) || Text(u"PM")) return 1;
        return -1;
    }
};

enum class TDateOrder { MDY, DMY, YMD };

// The first d, m or y outside quotes decides the order, so "yyyy-mm-dd" is YMD; a format with none
// of them reads as MDY.
TDateOrder DateOrderOf(std::u16string_view format) {
    char16_t quote = 0;
    for (char16_t c : format) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == u'\'' || c == u'"') quote = c;
        switch (ToUpperAscii(c)) {
        case u'D':
            return TDateOrder::DMY;
        case u'Y':
            return TDateOrder::YMD;
        case u'M':
            return TDateOrder::MDY;
        default:
            break;
        }
    }
    return TDateOrder::MDY;
}

int CurrentYear() {
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return y;
}

// Reads from the scanner's position and leaves the rest, after blanks, to the caller, which must
// test AtEnd or go on with ScanTime.
bool ScanDate(TScanner& sc, TDateTime& dt, const TFormatSettings& fs) {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    TDateOrder order = DateOrderOf(fs.ShortDateFormat);
    int y = 0, m = 0, d = 0;
    // A separator after the second number may end a date without a year ("31.12.").
    bool hasYear = sc.Char(fs.DateSeparator) && sc.Number(n3, l3);
    if (hasYear) {
        switch (order) {
        case TDateOrder::MDY:
            y = n3, m = n1, d = n2;
            break;
        case TDateOrder::DMY:
            y = n3, m = n2, d = n1;
            break;
        case TDateOrder::YMD:
            y = n1, m = n2, d = n3;
            break;
        }
        // The digits typed decide, not the value: "05" is put into a century, "0005" stays the
        // year 5.
        int yearLength = order == TDateOrder::YMD ? l1 : l3;
        if (yearLength <= 2) {
            int now = CurrentYear();
            int window = fs.TwoDigitYearCenturyWindow;
            if (window > 0) {
                // The year lands in the 100 years that start at base. With 2024 and a window of
                // 50, base is 1974: 80 gives 1980, while 30 gives 1930, which is below base and
                // becomes 2030. A window of 0 takes the current century.
                int base = now - window;
                y += base / 100 * 100;
                if (y < base) y += 100;
            } else {
                y += now / 100 * 100;
            }
        }
    } else {
        y = CurrentYear();
        // With the year missing, YMD leaves month then day, the same as MDY.
        if (order == TDateOrder::DMY) {
            d = n1, m = n2;
        } else {
            m = n1, d = n2;
        }
    }
    sc.SkipBlanks();
    return TryEncodeDate(y, m, d, dt);
}

bool ScanTime(TScanner& sc, TDateTime& dt, const TFormatSettings& fs) {
    // The marker may stand before the hour; line-end markers are tried later, when this finds
    // none.
    int ampm = sc.AmPm(fs);
    int hour = 0, minute = 0, second = 0, msec = 0, len = 0;
    if (!sc.Number(hour, len)) return false;
    bool hasMinutes = sc.Char(fs.TimeSeparator);
    if (hasMinutes) {
        if (!sc.Number(minute, len)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(second, len)) return false;
            if (sc.Char(fs.DecimalSeparator) || sc.Char(u'.')) {
                // Digits after the seconds are a fraction: .5 is 500 milliseconds.
                if (!sc.Number(msec, len) || len > 3) return false;
                // Scales by the digits read: .5 has length 1 and becomes 500, .05 has length 2 and
                // becomes 50.
                for (; len < 3; ++len)
                    msec *= 10;
            }
        }
    }
    if (ampm < 0) ampm = sc.AmPm(fs);
    // A bare number is no time, but "3 pm" is.
    if (!hasMinutes && ampm < 0) return false;
    if (ampm >= 0) {
        // With a marker the hour must be 1 to 12. 12 turns into 0 before the afternoon's 12 is
        // added, so 12 AM is 0 and 12 PM is 12.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 1) hour += 12;
    }
    sc.SkipBlanks();
    return TryEncodeTime(hour, minute, second, msec, dt);
}

[[noreturn]] void RaiseNotValid(std::u16string_view s, std::u16string_view what) {
    throw EConvertError(u"'" + String(s) + u"' is not a valid " + String(what));
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Gives 0 for a month outside 1 to 12, which also keeps the table index in range.
int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& dt) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Reached after the range checks; a false result leaves dt as it was. 1 January 1900 gives 2.
    dt = static_cast<double>(DaysFromCivil(year, month, day) - DayZero);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime dt = 0;
    if (!TryEncodeDate(year, month, day, dt))
        throw EConvertError(std::string_view("Invalid argument to date encode"));
    return dt;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& dt) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        return false;
    int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    // Summing whole milliseconds first leaves a single rounding, in the division: 6:00 is 21600000
    // / 86400000, or 0.25.
    dt = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime dt = 0;
    if (!TryEncodeTime(hour, minute, second, msec, dt))
        throw EConvertError(std::string_view("Invalid argument to time encode"));
    return dt;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    double day = std::trunc(date);
    double t = std::fabs(time - std::trunc(time));
    // Before day 0 the time is subtracted, to move the fraction away from zero: day -1 with 0.25
    // gives -1.25, where adding would give -0.75, a time on day 0.
    return day < 0 ? day - t : day + t;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    TParts p = Split(dt);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    TParts p = Split(dt);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    msec = p.MSec;
}

int DayOfWeek(TDateTime dt) {
    return Split(dt).Dow;
}

String FormatDateTime(std::u16string_view pattern, TDateTime dt, const TFormatSettings& fs) {
    String out;
    out.reserve(pattern.size() + 8); // most patterns write about as much as they are long
    AppendDateTime(out, pattern, dt, fs);
    return out;
}

void AppendDateTime(String& out, std::u16string_view pattern, TDateTime dt,
                    const TFormatSettings& fs) {
    TParts parts = Split(dt);
    TFormatter f{parts, fs, out};
    f.Append(pattern.empty() ? std::u16string_view(u"c") : pattern, 0);
}

namespace {

// Whether the formatter writes the step as digits of the date, as its one character, or as a
// separator of the settings.
bool IsDigitsOrLiteral(const TDateTimeStep& step) {
    switch (step.Token) {
    case u'Y':
        return true;
    case u'M':
    case u'D':
        return step.Count <= 2;
    case u'H':
    case u'N':
    case u'S':
    case u'Z':
    case u'T':
    case u'C':
    case u'A':
    case u'\'':
    case u'"':
        return false;
    default:
        return true;
    }
}

// Whether the formatter writes the step by another pattern of the settings.
bool NestsPattern(const TDateTimeStep& step) {
    return (step.Token == u'D' && step.Count >= 5) || step.Token == u'T' || step.Token == u'C';
}

// value with at least minDigits digits, as AppendDecimal writes 0 to 9999.
char16_t* PutDigits(char16_t* at, int value, int minDigits) {
    const int size = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
    for (int k = size; k < minDigits; ++k)
        *at++ = u'0';
    if (size >= 4) *at++ = static_cast<char16_t>(u'0' + value / 1000);
    if (size >= 3) *at++ = static_cast<char16_t>(u'0' + value / 100 % 10);
    if (size >= 2) *at++ = static_cast<char16_t>(u'0' + value / 10 % 10);
    *at++ = static_cast<char16_t>(u'0' + value % 10);
    return at;
}

} // namespace

// FSource is initialised from FText, so FText must stay declared before it. Steps hold offsets
// into FSource, not pointers.
TDateTimePattern::TDateTimePattern(std::u16string_view pattern)
    : FText(pattern), FSource(pattern.empty() ? u"c" : FText) {
    char16_t lastToken = 0;
    for (std::size_t i = 0; i < FSource.size(); i += FSteps.back().Count)
        FSteps.push_back(StepAt(FSource, i, lastToken));
    // The limit of 16 steps matches the 64-character buffer in Append, at four characters a step;
    // change both together.
    FDigitsOnly =
        FSteps.size() <= 16 && std::all_of(FSteps.begin(), FSteps.end(), IsDigitsOrLiteral);
    FNests = std::any_of(FSteps.begin(), FSteps.end(), NestsPattern);
}

// Writes what AppendDateTime would for the same pattern. The object is not changed, and the
// settings are looked up at each call, so new separators or names take effect at once.
void TDateTimePattern::Append(String& out, TDateTime dt, const TFormatSettings& fs) const {
    TParts parts = Split(dt);
    if (FDigitsOnly) {
        // At most four characters a step, appended at once.
        char16_t text[64];
        char16_t* at = text;
        for (const TDateTimeStep& step : FSteps) {
            switch (step.Token) {
            case u'Y':
                at = step.Count <= 2 ? PutDigits(at, parts.Year % 100, 2)
                                     : PutDigits(at, parts.Year, 4);
                break;
            case u'M':
                at = PutDigits(at, parts.Month, static_cast<int>(step.Count));
                break;
            case u'D':
                at = PutDigits(at, parts.Day, static_cast<int>(step.Count));
                break;
            case u'/':
                if (fs.DateSeparator) *at++ = fs.DateSeparator;
                break;
            case u':':
                if (fs.TimeSeparator) *at++ = fs.TimeSeparator;
                break;
            default:
                *at++ = FSource[step.At];
                break;
            }
        }
        out.append(text, static_cast<std::size_t>(at - text));
        return;
    }
    // One formatter serves all the steps, so a 12-hour marker still affects later hours, and a
    // fresh one per call keeps it from reaching the next value.
    TFormatter f{parts, fs, out};
    for (const TDateTimeStep& step : FSteps)
        f.Write(FSource, step, 0);
}

String DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime(u"c", dt, fs);
}

String DateToStr(TDateTime dt, const TFormatSettings& fs) {
    // The short date format, read once a thread while it stays the same; one that writes
    // another pattern nests a level deeper from "ddddd", so the formatter writes it.
    thread_local String format;
    thread_local std::unique_ptr<TDateTimePattern> pattern;
    // The null test matters for an empty format, which equals the initial empty string. Its
    // pattern becomes "c", which nests, so "ddddd" handles it below and writes nothing.
    if (!pattern || format != fs.ShortDateFormat) {
        pattern = std::make_unique<TDateTimePattern>(fs.ShortDateFormat);
        format = fs.ShortDateFormat;
    }
    if (pattern->Nests()) return FormatDateTime(u"ddddd", dt, fs);
    String out;
    pattern->Append(out, dt, fs);
    return out;
}

String TimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime(u"tt", dt, fs);
}

bool TryStrToDate(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime d = 0;
    // Blanks around the date are accepted, as the scan skips them; anything else left over fails.
    // The result goes through d, so dt keeps its value on failure.
    if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
    dt = d;
    return true;
}

TDateTime StrToDate(std::u16string_view s, const TFormatSettings& fs) {
    TDateTime dt = 0;
    if (!TryStrToDate(s, dt, fs)) RaiseNotValid(s, u"date");
    return dt;
}

bool TryStrToTime(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime t = 0;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    dt = t;
    return true;
}

TDateTime StrToTime(std::u16string_view s, const TFormatSettings& fs) {
    TDateTime dt = 0;
    if (!TryStrToTime(s, dt, fs)) RaiseNotValid(s, u"time");
    return dt;
}

bool TryStrToDateTime(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs) {
    TScanner sc{s};
    TDateTime d = 0, t = 0;
    // The time scan goes on from where the date ended. If either part fails, the whole text is
    // read again from its start as a time, which is how "10:30" gets through with "/" as the date
    // separator.
    if (ScanDate(sc, d, fs)) {
        if (sc.AtEnd()) {
            dt = d;
            return true;
        }
        if (ScanTime(sc, t, fs) && sc.AtEnd()) {
            dt = ComposeDateTime(d, t);
            return true;
        }
    }
    return TryStrToTime(s, dt, fs);
}

TDateTime StrToDateTime(std::u16string_view s, const TFormatSettings& fs) {
    TDateTime dt = 0;
    if (!TryStrToDateTime(s, dt, fs)) RaiseNotValid(s, u"date and time");
    return dt;
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    // Rounding down keeps the milliseconds from 0 to 999 and gives localtime_r the second they
    // belong to, as std::tm has no field for them.
    auto secs = floor<seconds>(now);
    auto ms = duration_cast<milliseconds>(now - secs).count();
    std::time_t t = system_clock::to_time_t(secs);
    std::tm local{};
    localtime_r(&t, &local);
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // A leap second shows as the 59th.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                  static_cast<int>(ms), time);
    return ComposeDateTime(date, time);
}

TDateTime Date() {
    return std::trunc(Now());
}

// Reads the clock anew, as Date does; a caller that needs both parts of one instant should take
// Now once and split it.
TDateTime Time() {
    TDateTime now = Now();
    return now - std::trunc(now);
}

} // namespace zov
