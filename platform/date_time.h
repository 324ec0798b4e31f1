// Date-time values: encoding, decoding, formatting and reading under the format settings.
#pragma once

#include <zovrtf/settings.h>
#include <zovrtf/string.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace zov {

/// Days since 30 December 1899, the time of day as the fraction. Before that day the integer
/// part is the day and the fraction's absolute value the time (-1.25 is 29 December, 6:00).
using TDateTime = double;

/// True for leap years of the proleptic Gregorian calendar.
bool IsLeapYear(int year);
/// Days in a month (1-12) of a year.
int DaysInMonth(int year, int month);

/// The date of year (1-9999), month and day; false when there is no such date.
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
/// As TryEncodeDate; raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
/// The time of day (a fraction of 1); false unless hour < 24, minute < 60, second < 60,
/// msec < 1000.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& dt);
/// As TryEncodeTime; raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int msec);
/// A date plus a time of day, also right for dates before 30 December 1899.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

/// Year, month and day of dt, after rounding to the nearest millisecond (so a time that
/// rounds up to midnight belongs to the next day); all 0 outside the years 1 to 9999.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
/// Hour, minute, second and millisecond of dt, rounded to the nearest millisecond.
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
/// Day of the week, 1 = Sunday ... 7 = Saturday; 0 outside the years 1 to 9999.
int DayOfWeek(TDateTime dt);

/// dt written through a date-time pattern (d, m, y, h, n, s, z, t, c, am/pm, a/p, ampm, / and
/// :, quoted literals); an empty pattern is "c".
String FormatDateTime(std::u16string_view pattern, TDateTime dt, const TFormatSettings& fs);
/// FormatDateTime's text appended to out.
void AppendDateTime(String& out, std::u16string_view pattern, TDateTime dt,
                    const TFormatSettings& fs);
/// One piece of a date-time pattern: a token (the upper-cased letter, N for minutes, or the
/// character itself) and the characters of the pattern it takes.
struct TDateTimeStep {
    char16_t Token;
    std::size_t At, Count;
};

/// A date-time pattern read once, for writing many values through it as AppendDateTime does.
class TDateTimePattern {
public:
    explicit TDateTimePattern(std::u16string_view pattern);
    TDateTimePattern(const TDateTimePattern&) = delete;
    TDateTimePattern& operator=(const TDateTimePattern&) = delete;
    /// The pattern as given.
    std::u16string_view Text() const { return FText; }
    void Append(String& out, TDateTime dt, const TFormatSettings& fs) const;
    /// Whether it writes another pattern of the settings (a long or short date or time).
    bool Nests() const { return FNests; }

private:
    String FText;
    String FSource; ///< what the steps read: the pattern, or "c" for an empty one
    std::vector<TDateTimeStep> FSteps;
    /// Only days, months and years in digits, separators and literal characters: the most
    /// common patterns, written without the general formatter.
    bool FDigitsOnly = false;
    bool FNests = false;
};

/// Short date, a blank and long time; the time is left out at midnight.
String DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
/// The date in the short date format.
String DateToStr(TDateTime dt, const TFormatSettings& fs);
/// The time in the long time format.
String TimeToStr(TDateTime dt, const TFormatSettings& fs);

/// Reads a date in the order of the short date format with the date separator; two-digit
/// years fall in the century window, a missing year is the current year.
bool TryStrToDate(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs);
/// As TryStrToDate; raises EConvertError "'s' is not a valid date".
TDateTime StrToDate(std::u16string_view s, const TFormatSettings& fs);
/// Reads h:m[:s[.z]] with an optional AM or PM string before or after it.
bool TryStrToTime(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs);
/// As TryStrToTime; raises EConvertError "'s' is not a valid time".
TDateTime StrToTime(std::u16string_view s, const TFormatSettings& fs);
/// Reads a date optionally followed by a time, or a time alone (on day 0).
bool TryStrToDateTime(std::u16string_view s, TDateTime& dt, const TFormatSettings& fs);
/// As TryStrToDateTime; raises EConvertError "'s' is not a valid date and time".
TDateTime StrToDateTime(std::u16string_view s, const TFormatSettings& fs);

/// The current local date and time.
TDateTime Now();
/// Today at midnight.
TDateTime Date();
/// The current local time of day on day 0.
TDateTime Time();

} // namespace zov
