/*
 * Turns ICU locale data into the library's own format settings and keeps the process-wide default.
 * FromLocale starts from the fixed profile, lets ReadNumbers and then ReadDates overwrite what ICU
 * can supply, and leaves the fixed value wherever ICU gives nothing. Patterns are translated
 * rather than passed on: ConvertPattern rewrites date and time letters, and CurrencyShape reduces
 * a currency pattern to a layout that is looked up in a table. The default is built from the
 * locale environment variables on first use, under a lock, and then published through an atomic
 * pointer for later reads. SetDefaultFormatSettings assigns into that same object, so references
 * already handed out show the new values.
 */
#include <zovrtf/settings.h>

#include "platform/char_class.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zov {
namespace {

String ToString(const icu::UnicodeString& u) {
    // The length is passed because an ICU buffer need not end in a null character.
    return String(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

// ICU patterns often put a no-break space where a plain one would be expected, so all three count
// as spacing and never as a separator.
bool IsSpaceOrNoBreak(char16_t c) {
    return c == u' ' || c == 0x00A0 || c == 0x202F;
}

// Direction marks stand beside separators in right-to-left locales; they are not one.
bool IsDirectionMark(char16_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

// The first separator after the first field written with one of `fieldLetters`.
char16_t FindSeparator(const String& icuPattern, std::u16string_view fieldLetters,
                       char16_t fallback) {
    // Both flags are set at the first matching field and stay set, so punctuation before it is
    // ignored and spaces after it are skipped. With the letters dMLy, "EEE, d.M" passes over the
    // comma and gives '.', while "d MMM y" has only spaces and gives the fallback.
    bool inField = false, seenField = false, quoted = false;
    for (char16_t c : icuPattern) {
        if (c == u'\'') {
            quoted = !quoted;
            // For "H 'h' mm" the hour is followed by a word, so the time separator becomes the
            // fallback ':'.
            if (seenField) return fallback; // quoted text, not a separator
            continue;
        }
        if (quoted) continue;
        if (IsLetter(c)) {
            if (fieldLetters.find(c) != std::u16string_view::npos) inField = seenField = true;
            continue;
        }
        if (inField && !IsSpaceOrNoBreak(c) && !IsDirectionMark(c)) return c;
    }
    return fallback;
}

// Converts an ICU date or time pattern into our pattern letters. Literal text is quoted where
// it would otherwise read as a pattern letter; `sep` becomes `sepToken` so that the settings'
// separator applies.
String ConvertPattern(const String& p, char16_t sep, char16_t sepToken) {
    // Example with sep '.' and sepToken '/': "dd.MM.yy" becomes "dd/MM/yyyy". Adjacent literal
    // characters that need quoting collect in quotedRun, so "d 'de' MMMM" gives one quoted "de"
    // and not two quoted letters.
    String out, quotedRun;
    // Has to run before anything else is appended to out, and once more at the end; otherwise
    // pending literal text would land after what follows it, or be lost.
    auto flush = [&] {
        if (!quotedRun.empty()) out += u"\"" + quotedRun + u"\"";
        quotedRun.clear();
    };
    auto literal = [&](char16_t c) {
        // Comes first so that no-break spaces reach the output as plain ones.
        if (IsSpaceOrNoBreak(c)) c = u' ';
        // A zero sepToken turns the replacement off, as for long dates, where punctuation is kept
        // as literal text.
        if (sepToken && c == sep) {
            flush();
            out += sepToken;
        } else if (c == u'"') {
            // A double quote cannot stand inside a run delimited by double quotes, so the run is
            // closed and the character is written between single quotes.
            flush();
            out += u"'\"'";
        } else if (IsLetter(c) || c == u'/' || c == u':' || c == u'\'') {
            quotedRun += c;
        } else {
            flush();
            out += c;
        }
    };
    std::size_t i = 0;
    while (i < p.size()) {
        char16_t c = p[i];
        if (c == u'\'') {
            if (i + 1 < p.size() && p[i + 1] == u'\'') { // '' is one quote
                literal(u'\'');
                i += 2;
                continue;
            }
            // Reads quoted text up to its closing quote, with a doubled quote inside standing for
            // one. If the closing quote is missing, the rest of the pattern is taken as literal
            // and the outer loop ends.
            for (++i; i < p.size(); ++i) {
                if (p[i] == u'\'') {
                    if (i + 1 < p.size() && p[i + 1] == u'\'') {
                        literal(u'\'');
                        ++i;
                        continue;
                    }
                    break;
                }
                literal(p[i]);
            }
            ++i;
            continue;
        }
        if (!IsLetter(c)) {
            literal(c);
            ++i;
            continue;
        }
        // ICU gives a field's width by repeating its letter, so the whole run is one field and n
        // selects the form.
        std::size_t n = 1;
        while (i + n < p.size() && p[i + n] == c)
            ++n;
        i += n;
        flush();
        switch (c) {
        // Years are always written in full: two digits lose the century in a report.
        case u'y':
        case u'Y':
        case u'u':
            out += u"yyyy";
            break;
        case u'M':
        case u'L':
            // Capped at four letters, the full month name, so ICU's five-letter narrow form also
            // comes out as the full name.
            out += String(std::min<std::size_t>(n, 4), u'M');
            break;
        case u'd':
            out += n == 1 ? u"d" : u"dd";
            break;
        case u'E':
            out += n <= 3 ? u"ddd" : u"dddd";
            break;
        case u'c':
        case u'e':
            // One or two letters mean a weekday number in ICU, which is dropped here; only the
            // names are carried over.
            if (n >= 3) out += n == 3 ? u"ddd" : u"dddd";
            break;
        case u'H':
        case u'h':
        case u'k':
        // The four ICU hour letters differ in 12 or 24 hours and in where counting starts. All map
        // to h, and a 12-hour clock is marked by the AMPM token that the a, b or B field adds.
        case u'K':
            out += n == 1 ? u"h" : u"hh";
            break;
        case u'm':
            // Minutes are written n.
            out += n == 1 ? u"n" : u"nn";
            break;
        case u's':
            out += n == 1 ? u"s" : u"ss";
            break;
        case u'S':
            out += n == 1 ? u"z" : u"zzz";
            break;
        case u'a':
        case u'b':
        case u'B':
            out += u"AMPM";
            break;
        default:
            break; // eras, time zones, quarters: not part of our formats
        }
    }
    flush();
    return out;
}

// Exactly one style is meant to differ from kNone; if both do, the date style wins. The result is
// empty when ICU gives no SimpleDateFormat, and ReadDates then keeps the fixed values.
String DatePattern(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                   const icu::Locale& loc) {
    std::unique_ptr<icu::DateFormat> df(dateStyle != icu::DateFormat::kNone
                                            ? icu::DateFormat::createDateInstance(dateStyle, loc)
                                            : icu::DateFormat::createTimeInstance(timeStyle, loc));
    auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(df.get());
    if (!sdf) return {};
    icu::UnicodeString pattern;
    sdf->toPattern(pattern);
    return ToString(pattern);
}

// The layout of a currency pattern: "$1", "1 $", "-$1", "($1)" and so on.
String CurrencyShape(std::u16string_view sub) {
    // Repeated currency signs and the whole run of digits, grouping and decimal marks each shrink
    // to one character: "¤#,##0.00" gives "$1" and "#,##0.00 ¤" gives "1 $". Quoted text and
    // characters without a branch, such as direction marks, are left out so that they cannot spoil
    // the table lookup.
    String shape;
    bool quoted = false;
    for (char16_t c : sub) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == 0x00A4) {
            if (shape.empty() || shape.back() != u'$') shape += u'$';
        } else if (c == u'#' || c == u'0' || c == u',' || c == u'.' || (c >= u'1' && c <= u'9')) {
            if (shape.empty() || shape.back() != u'1') shape += u'1';
        } else if (IsSpaceOrNoBreak(c)) {
            shape += u' ';
        } else if (c == u'-' || c == u'(' || c == u')') {
            shape += c;
        }
    }
    return shape;
}

// The position in each table is the number stored in CurrencyFormat or NegCurrFormat, so entries
// must not be reordered. Each positive shape with a leading '-' is also in the negative table,
// which the fallback in ReadNumbers relies on.
constexpr std::array<std::u16string_view, 4> PositiveShapes{u"$1", u"1$", u"$ 1", u"1 $"};
constexpr std::array<std::u16string_view, 16> NegativeShapes{
    u"($1)", u"-$1",  u"$-1",  u"$1-",  u"(1$)", u"-1$",  u"1-$",   u"1$-",
    u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"};

template <std::size_t N>
int ShapeIndex(const std::array<std::u16string_view, N>& shapes, std::u16string_view shape) {
    for (std::size_t k = 0; k < N; ++k) {
        if (shapes[k] == shape) return static_cast<int>(k);
    }
    return -1;
}

void ReadNumbers(const icu::Locale& loc, TFormatSettings& fs) {
    UErrorCode st = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(loc, st);
    // U_FAILURE ignores ICU's warnings, such as the one for falling back to a parent locale, so
    // such data is still used.
    if (U_FAILURE(st)) return;
    // The settings hold a single UTF-16 unit per separator, so only the first one of ICU's string
    // is taken.
    auto first = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which, char16_t fallback) {
        const icu::UnicodeString& s = symbols.getConstSymbol(which);
        return s.length() > 0 ? static_cast<char16_t>(s.charAt(0)) : fallback;
    };
    fs.DecimalSeparator = first(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, u'.');
    fs.ThousandSeparator = first(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, u',');
    fs.CurrencyString =
        ToString(symbols.getConstSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));

    std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createCurrencyInstance(loc, st));
    auto* df = dynamic_cast<icu::DecimalFormat*>(nf.get());
    // The separators and the currency sign are already set here; only the decimals and the layouts
    // keep their fixed values.
    if (U_FAILURE(st) || !df) return;
    fs.CurrencyDecimals = static_cast<uint8_t>(std::clamp(df->getMaximumFractionDigits(), 0, 18));
    icu::UnicodeString u;
    df->toPattern(u);
    String pattern = ToString(u);
    std::size_t semi = pattern.find(u';');
    String positive = CurrencyShape(std::u16string_view(pattern).substr(0, semi));
    int pos = ShapeIndex(PositiveShapes, positive);
    fs.CurrencyFormat = static_cast<uint8_t>(pos < 0 ? 0 : pos);
    // Without a ';' the pattern has no negative half, and ICU's rule is a minus before the
    // positive form. For "#,##0.00 ¤" the positive shape "1 $" is index 3, and "-1 $" then gives
    // 8.
    String negative = semi == String::npos
                          ? u"-" + String(PositiveShapes[fs.CurrencyFormat])
                          : CurrencyShape(std::u16string_view(pattern).substr(semi + 1));
    int neg = ShapeIndex(NegativeShapes, negative);
    // An unlisted negative layout falls back to a minus before the chosen positive shape, which
    // the table always contains, so -1 never reaches the cast.
    fs.NegCurrFormat = static_cast<uint8_t>(
        neg >= 0 ? neg
                 : ShapeIndex(NegativeShapes, u"-" + String(PositiveShapes[fs.CurrencyFormat])));
}

void ReadDates(const icu::Locale& loc, TFormatSettings& fs) {
    String shortDate = DatePattern(icu::DateFormat::kShort, icu::DateFormat::kNone, loc);
    String longDate = DatePattern(icu::DateFormat::kFull, icu::DateFormat::kNone, loc);
    String shortTime = DatePattern(icu::DateFormat::kNone, icu::DateFormat::kShort, loc);
    String longTime = DatePattern(icu::DateFormat::kNone, icu::DateFormat::kMedium, loc);
    if (!shortDate.empty()) {
        // The separator must be found first, because ConvertPattern replaces that very character
        // with the '/' token.
        fs.DateSeparator = FindSeparator(shortDate, u"dMLy", u'/');
        fs.ShortDateFormat = ConvertPattern(shortDate, fs.DateSeparator, u'/');
    }
    if (!longDate.empty()) fs.LongDateFormat = ConvertPattern(longDate, 0, 0);
    if (!shortTime.empty()) {
        fs.TimeSeparator = FindSeparator(shortTime, u"HhkK", u':');
        fs.ShortTimeFormat = ConvertPattern(shortTime, fs.TimeSeparator, u':');
    }
    // Uses the separator found in the short time, so both time formats share one TimeSeparator.
    if (!longTime.empty()) fs.LongTimeFormat = ConvertPattern(longTime, fs.TimeSeparator, u':');

    UErrorCode st = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(loc, st);
    if (U_FAILURE(st)) return;
    int32_t n = 0;
    const icu::UnicodeString* names = symbols.getAmPmStrings(n);
    if (n >= 2) {
        fs.TimeAMString = ToString(names[0]);
        fs.TimePMString = ToString(names[1]);
    }
    using Dfs = icu::DateFormatSymbols;
    names = symbols.getMonths(n, Dfs::FORMAT, Dfs::WIDE);
    // ICU sets n to the length of the array it returns; checking it as well as 12 keeps the loop
    // inside both arrays.
    for (int32_t k = 0; k < 12 && k < n; ++k)
        fs.LongMonthNames[std::size_t(k)] = ToString(names[k]);
    names = symbols.getMonths(n, Dfs::FORMAT, Dfs::ABBREVIATED);
    for (int32_t k = 0; k < 12 && k < n; ++k)
        fs.ShortMonthNames[std::size_t(k)] = ToString(names[k]);
    // Weekday arrays start with an empty entry; Sunday is 1.
    names = symbols.getWeekdays(n, Dfs::FORMAT, Dfs::WIDE);
    for (int32_t k = 1; k <= 7 && k < n; ++k)
        fs.LongDayNames[std::size_t(k - 1)] = ToString(names[k]);
    names = symbols.getWeekdays(n, Dfs::FORMAT, Dfs::ABBREVIATED);
    for (int32_t k = 1; k <= 7 && k < n; ++k)
        fs.ShortDayNames[std::size_t(k - 1)] = ToString(names[k]);
}

// "de_DE.UTF-8@euro" -> "de_DE"; empty for the C locale.
std::string BaseLocaleName(std::string_view name) {
    // Without a '.' or '@' the search returns npos and substr keeps the whole name.
    std::string base(name.substr(0, name.find_first_of(".@")));
    for (char& c : base) {
        if (c == '-') c = '_';
    }
    if (base == "C" || base == "POSIX") base.clear();
    return base;
}

std::optional<icu::Locale> IcuLocale(std::string_view name) {
    std::string base = BaseLocaleName(name);
    if (base.empty()) return std::nullopt;
    icu::Locale loc(base.c_str());
    // ICU accepts almost any well-formed text as a locale; an empty three-letter code shows that
    // it does not know the language.
    if (loc.isBogus() || loc.getISO3Language()[0] == 0) return std::nullopt;
    // Latin digits and the Gregorian calendar whatever the locale's own defaults.
    UErrorCode st = U_ZERO_ERROR;
    loc.setKeywordValue("numbers", "latn", st);
    loc.setKeywordValue("calendar", "gregorian", st);
    return loc;
}

std::string FirstEnv(std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // A variable set to an empty string counts as unset, so the search goes on to the next
        // name.
        if (v && *v) return v;
    }
    return {};
}

// With LANG=en_US and LC_NUMERIC=de_DE, dates and names come from en_US, and separators and
// currency from de_DE. LC_ALL, when set, decides both. With nothing set the names are empty and
// FromLocale returns the fixed profile.
TFormatSettings BuildDefault() {
    std::string numeric = FirstEnv({"LC_ALL", "LC_NUMERIC", "LANG"});
    std::string time = FirstEnv({"LC_ALL", "LC_TIME", "LANG"});
    TFormatSettings fs = TFormatSettings::FromLocale(time);
    if (numeric != time) {
        TFormatSettings n = TFormatSettings::FromLocale(numeric);
        fs.DecimalSeparator = n.DecimalSeparator;
        fs.ThousandSeparator = n.ThousandSeparator;
        fs.CurrencyString = n.CurrencyString;
        fs.CurrencyFormat = n.CurrencyFormat;
        fs.NegCurrFormat = n.NegCurrFormat;
        fs.CurrencyDecimals = n.CurrencyDecimals;
    }
    return fs;
}

// Lock covers both the building and the replacing of Settings.
struct TDefaultHolder {
    std::mutex Lock;
    std::optional<TFormatSettings> Settings;
    std::atomic<bool> Ready{false}; // Settings is made: readers need not take the lock
};

TDefaultHolder& Holder() {
    static TDefaultHolder holder;
    return holder;
}

// The settings once made, read without the holder's guard: nothing to destroy at exit.
constinit std::atomic<const TFormatSettings*> gMade{nullptr};

} // namespace

// The member defaults are the fixed profile.
TFormatSettings TFormatSettings::Fixed() {
    return TFormatSettings{};
}

TFormatSettings TFormatSettings::FromLocale(std::string_view localeName) {
    TFormatSettings fs = Fixed();
    std::optional<icu::Locale> loc = IcuLocale(localeName);
    // An unknown locale is not an error here; callers that must tell the difference ask
    // KnownLocale.
    if (!loc) return fs;
    ReadNumbers(*loc, fs);
    ReadDates(*loc, fs);
    return fs;
}

bool TFormatSettings::KnownLocale(std::string_view localeName) {
    const std::string base = BaseLocaleName(localeName);
    // An empty base has two causes: "C", "POSIX" or "C.UTF-8", which are known, and a name that is
    // empty or starts with its suffix, such as ".UTF-8", which is not.
    if (base.empty()) return !localeName.empty() && localeName.find_first_of(".@") != 0;
    std::optional<icu::Locale> loc = IcuLocale(localeName);
    if (!loc) return false;
    // A name without a country passes; one with a country code that ICU cannot map to three
    // letters is refused.
    if (loc->getCountry()[0] != 0 && loc->getISO3Country()[0] == 0) return false;
    // The identifiers, not Locale objects: making all of them costs milliseconds per command.
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        char language[ULOC_LANG_CAPACITY] = {};
        // Reset on each pass, because ICU functions return at once when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        uloc_getLanguage(uloc_getAvailable(i), language, sizeof language, &status);
        // Only the language is compared, so a known country paired with a language ICU has no data
        // for there, such as "de_JP", is still accepted.
        if (U_SUCCESS(status) && std::strcmp(language, loc->getLanguage()) == 0) return true;
    }
    return false;
}

const TFormatSettings& DefaultFormatSettings() {
    // Read for every formatted value; once made, the settings only change in place.
    if (const TFormatSettings* made = gMade.load(std::memory_order_acquire)) return *made;
    TDefaultHolder& h = Holder();
    if (h.Ready.load(std::memory_order_acquire)) return *h.Settings;
    std::lock_guard guard(h.Lock);
    // Settings may already exist, made by another thread while this one waited or by
    // SetDefaultFormatSettings; the environment is then not read.
    if (!h.Settings) h.Settings = BuildDefault();
    // The release stores come after Settings is complete and pair with the acquire loads above, so
    // a thread that sees the flag or the pointer also sees the finished value.
    h.Ready.store(true, std::memory_order_release);
    gMade.store(&*h.Settings, std::memory_order_release);
    return *h.Settings; // assignments replace the value in place, so references stay valid
}

void SetDefaultFormatSettings(const TFormatSettings& settings) {
    TDefaultHolder& h = Holder();
    std::lock_guard guard(h.Lock);
    // Assigning to a filled optional assigns to the object inside it, so its address, which gMade
    // may hold, does not change. On an empty one this creates the value, and the first read
    // publishes it later.
    h.Settings = settings;
}

} // namespace zov
