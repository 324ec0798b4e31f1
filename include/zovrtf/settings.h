// Process-wide settings: locale formats, the shell opener, the screen resolution, the picture
// size limit.
#pragma once

#include <zovrtf/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zov {

/// The user's format settings: separators, currency, date and time formats and names.
/// Date and time formats use the pattern letters of the formatting routines
/// (d, m, yy, h, n, s, z, am/pm, ...), not ICU's.
struct TFormatSettings {
    char16_t DecimalSeparator = u'.';              ///< decimal separator
    char16_t ThousandSeparator = u',';             ///< thousands separator
    String CurrencyString = u"$";                  ///< currency symbol
    uint8_t CurrencyFormat = 0;                    ///< 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t NegCurrFormat = 0;                     ///< 0 "($1)" ... 15 "(1 $)"
    uint8_t CurrencyDecimals = 2;                  ///< digits after the point for currency
    char16_t DateSeparator = u'/';                 ///< the "/" of date patterns
    char16_t TimeSeparator = u':';                 ///< the ":" of time patterns
    String ShortDateFormat = u"M/d/yyyy";          ///< short date pattern
    String LongDateFormat = u"dddd, MMMM d, yyyy"; ///< long date pattern
    String ShortTimeFormat = u"h:nn AMPM";         ///< short time pattern
    String LongTimeFormat = u"h:nn:ss AMPM";       ///< long time pattern
    String TimeAMString = u"AM";                   ///< morning suffix
    String TimePMString = u"PM";                   ///< afternoon suffix
    std::array<String, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                           u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    std::array<String, 12> LongMonthNames{u"January",   u"February", u"March",    u"April",
                                          u"May",       u"June",     u"July",     u"August",
                                          u"September", u"October",  u"November", u"December"};
    std::array<String, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    std::array<String, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                       u"Thursday", u"Friday", u"Saturday"};
    uint16_t TwoDigitYearCenturyWindow = 50; ///< two-digit years within this many of now

    /// A fixed English profile ("." decimals, M/d/yyyy, h:nn:ss AMPM) for tests and defaults.
    static TFormatSettings Fixed();
    /// Settings built from an ICU locale name ("de_DE", "en_US.UTF-8", "C").
    static TFormatSettings FromLocale(std::string_view localeName);
    /// Whether ICU has data for the locale's language (and knows its country, when named);
    /// "C" and "POSIX" are known. FromLocale falls back to Fixed() for the others.
    static bool KnownLocale(std::string_view localeName);
};

/// The process-wide settings: built once from LC_ALL, LC_NUMERIC, LC_TIME, LANG unless replaced.
const TFormatSettings& DefaultFormatSettings();
/// Replaces the process-wide settings (hosts and tests).
void SetDefaultFormatSettings(const TFormatSettings& settings);

/// Opens a file with the desktop's default application; returns a shell result code
/// (greater than 32 for success).
using TShellOpener = std::function<int(const String& fileName, int showCmd)>;
/// Installs the process-wide opener; an empty function restores the default (xdg-open).
void SetShellOpener(TShellOpener opener);

/// The screen's pixels per inch used for pictures (default 96).
int ScreenPixelsPerInch();
/// Sets the screen's pixels per inch.
void SetScreenPixelsPerInch(int ppi);

/// Pictures that would decode to more pixels than this are refused, whatever their header
/// claims (default TZovPicture::MaxPixels, 100 million).
uint64_t MaxPicturePixels();
/// Sets the limit on decoded picture pixels; 0 is ignored.
void SetMaxPicturePixels(uint64_t pixels);

} // namespace zov
