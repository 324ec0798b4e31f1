#include "platform/numbers.h"

#include "platform/char_class.h"

#include <zovrtf/exceptions.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace zov {
namespace {

// An extended value holds at most 18 reliable decimal digits.
constexpr int MaxPrecision = 18;

// A magnitude as decimal digits: value = 0.Digits x 10^Exponent. Digits carry no leading
// or trailing zeros; empty digits mean zero.
// Decimal digits of one value without a heap allocation: at most 18 digits and the one a
// carry adds in front.
class TDigitText {
public:
    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    char back() const { return FText[FSize - 1]; }
    char operator[](std::size_t i) const { return FText[i]; }
    char& operator[](std::size_t i) { return FText[i]; }
    void push_back(char c) {
        assert(FSize < FText.size() && "at most 18 digits and a carry");
        FText[FSize++] = c;
    }
    void pop_back() { --FSize; }
    void clear() { FSize = 0; }
    void assign(const char* text, std::size_t n) {
        assert(n <= FText.size() && "at most 18 digits and a carry");
        std::memcpy(FText.data(), text, n);
        FSize = n;
    }
    void resize(std::size_t n) { FSize = n; } // only ever shrinks
    void insert_front(char c) {
        std::memmove(FText.data() + 1, FText.data(), FSize);
        FText[0] = c;
        ++FSize;
    }
    std::string_view view() const { return {FText.data(), FSize}; }

private:
    std::array<char, 24> FText{};
    std::size_t FSize = 0;
};

struct TDecimal {
    bool Negative = false;
    TDigitText Digits;
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

// 18 significant digits through the C library's exact conversion.
TDecimal LibraryDecimal(long double v) {
    TDecimal d;
    d.Negative = std::signbit(v);
    if (v == 0) return d;
    std::array<char, 64> buf{};
    const long double a = std::fabs(v);
    // A value a double holds exactly takes the double's conversion: the same correctly
    // rounded digits, without the C library's printf that a long double goes through.
    const auto asDouble = static_cast<double>(a);
    auto res = static_cast<long double>(asDouble) == a
                   ? std::to_chars(buf.data(), buf.data() + buf.size(), asDouble,
                                   std::chars_format::scientific, MaxPrecision - 1)
                   : std::to_chars(buf.data(), buf.data() + buf.size(), a,
                                   std::chars_format::scientific, MaxPrecision - 1);
    std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (IsDigit(text[i])) d.Digits.push_back(text[i]);
    }
    d.Exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

__extension__ using u128 = unsigned __int128; // GCC and clang both have it

constexpr uint64_t Pow10U64(int n) {
    uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// 10^0 to 10^38, looked up: the digits of every formatted number take one or two.
constexpr auto kPowersOfTenU128 = [] {
    std::array<u128, 39> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i)
        t[i] = t[i - 1] * 10;
    return t;
}();

constexpr u128 Pow10U128(int n) {
    return kPowersOfTenU128[static_cast<std::size_t>(n)];
}

// 10^n for n from 0 to 19, looked up.
constexpr uint64_t Pow10Of(int n) {
    return static_cast<uint64_t>(Pow10U128(n));
}

// The first `keep` (0 to 18) of 18 significant digits, rounded half up on the digits after
// them, as RoundDecimal rounds their text.
uint64_t RoundedDigits(uint64_t digits, int keep) {
    const uint64_t unit = Pow10Of(MaxPrecision - keep);
    return digits / unit + (unit > 1 && digits % unit >= unit / 2 ? 1 : 0);
}

// The integer part of a x 10^scale, where a = m x 2^q exactly, and whether the nearest
// integer is the next one up (ties to even, as the library rounds). False when the exact
// product does not fit 128-bit arithmetic.
bool ScaledDigits(uint64_t m, int q, int scale, u128& digits, bool& up) {
    u128 quotient = 0, remainder = 0, divisor = 0;
    if (scale >= 0) {
        if (scale > 19) return false;
        const u128 p = u128(m) * static_cast<uint64_t>(Pow10U128(scale)); // 10^19 < 2^64
        if (q >= 0) {
            if (q > 63 || (p >> (127 - q)) != 0) return false;
            digits = p << q;
            up = false;
            return true;
        }
        if (-q > 126) return false;
        divisor = u128(1) << -q;
        quotient = p >> -q;
        remainder = p & (divisor - 1);
    } else {
        if (-scale > 38) return false;
        u128 n = m;
        divisor = Pow10U128(-scale);
        if (q >= 0) {
            if (q > 63) return false;
            n <<= q;
        } else {
            if (-q > 63 || (divisor >> (127 - -q)) != 0) return false;
            divisor <<= -q;
        }
        quotient = n / divisor;
        remainder = n % divisor;
    }
    const u128 twice = remainder * 2; // remainder < divisor < 2^127
    up = twice > divisor || (twice == divisor && (quotient & 1) != 0);
    digits = quotient;
    return true;
}

// The significand and binary exponent of a normal x87 extended value, read from its bits
// rather than through the library's frexp and ldexp: |v| = m x 2^(e2 - 64).
bool SplitExtended(long double v, uint64_t& m, int& e2) {
    if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10) {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &v, sizeof v);
        uint16_t top = 0;
        std::memcpy(&m, bytes, 8);
        std::memcpy(&top, bytes + 8, 2);
        const int biased = top & 0x7FFF;
        if (biased == 0 || biased == 0x7FFF || (m >> 63) == 0) return false;
        e2 = biased - 16383 + 1;
        return true;
    }
    return false;
}

// The sign of v read from its bits, as SplitExtended reads the rest: the x87 unit's own test
// of it stalls the unit.
bool SignBit(long double v) {
    if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10) {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &v, sizeof v);
        return (bytes[9] & 0x80) != 0;
    }
    return std::signbit(v);
}

// The 18 significant digits of |v| in exact integer arithmetic, 10^17 <= digits < 10^18 and
// |v| close to 0.digits x 10^e; false where the value is too small or too large for it.
// |v| = m x 2^(e2 - 64), with the top bit of m set.
bool IntegerDigitsOf(uint64_t m, int e2, uint64_t& digits, int& exponent) {
    const int q = e2 - 64;
    // 10^(e-1) <= |v| < 10^e, give or take one (floor of (e2 - 1) x log10 2, the shift
    // rounding down for negative exponents too); corrected below.
    int e = (((e2 - 1) * 78913) >> 18) + 1;
    constexpr uint64_t low = Pow10U64(MaxPrecision - 1), high = Pow10U64(MaxPrecision);
    u128 scaled = 0;
    bool up = false;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3 || !ScaledDigits(m, q, MaxPrecision - e, scaled, up)) return false;
        if (scaled < low) {
            --e;
        } else if (scaled >= high) {
            ++e;
        } else {
            break;
        }
    }
    digits = uint64_t(scaled) + (up ? 1 : 0);
    if (digits == high) { // rounded up to the next power of ten
        digits = low;
        ++e;
    }
    exponent = e;
    return true;
}

bool IntegerDigits(long double v, uint64_t& digits, int& exponent) {
    uint64_t m = 0;
    int e2 = 0;
    if (!SplitExtended(v, m, e2)) {
        const long double fraction = std::frexp(std::fabs(v), &e2); // in [0.5, 1)
        m = static_cast<uint64_t>(std::ldexp(fraction, 64));
    }
    return IntegerDigitsOf(m, e2, digits, exponent);
}

// The bits of a value, compared as integers: the x87 unit's compare of values loaded from
// memory stalls it. For two values one of which is normal, equal bits are equal values.
struct TValueBits {
    uint64_t Low = 0;
    uint16_t High = 0;
    bool operator==(const TValueBits&) const = default;
};

constexpr bool kExtendedBits =
    std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10;

TValueBits BitsOf(long double v) {
    TValueBits b;
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    std::memcpy(&b.Low, bytes, 8);
    std::memcpy(&b.High, bytes + 8, 2);
    return b;
}

// v has no fraction: read from its bits, as truncating through the x87 unit stalls it.
bool IsWhole(long double v) {
    uint64_t m = 0;
    int e2 = 0; // |v| = m x 2^(e2 - 64)
    if (!SplitExtended(v, m, e2)) return v == std::trunc(v);
    if (e2 >= 64) return true;
    if (e2 <= 0) return false;
    return (m << e2) == 0; // the bits below the point
}

// The `count` digits of n, leading zeros included and trailing zeros left off, two per
// division.
void SetDigits(TDigitText& out, uint64_t n, int count) {
    static constexpr std::array<char, 200> pairs = [] {
        std::array<char, 200> t{};
        for (int i = 0; i < 100; ++i) {
            t[2 * i] = char('0' + i / 10);
            t[2 * i + 1] = char('0' + i % 10);
        }
        return t;
    }();
    char text[20];
    int i = count;
    for (; i >= 2; i -= 2) {
        const auto pair = static_cast<std::size_t>(n % 100) * 2;
        text[i - 2] = pairs[pair];
        text[i - 1] = pairs[pair + 1];
        n /= 100;
    }
    if (i == 1) text[0] = static_cast<char>('0' + n % 10);
    int len = count;
    while (len > 0 && text[len - 1] == '0')
        --len;
    out.assign(text, static_cast<std::size_t>(len));
}

// The value as 18 significant digits; false where IntegerDigits cannot give them.
bool IntegerDecimal(long double v, TDecimal& d) {
    uint64_t digits = 0;
    int e = 0;
    if (!IntegerDigits(v, digits, e)) return false;
    d.Negative = SignBit(v);
    SetDigits(d.Digits, digits, MaxPrecision);
    d.Exponent = e;
    return true;
}

// The value rounded to 18 significant digits first, then every further rounding works on
// these decimal digits, so 1.005 rounds to 1.01 at two decimals as people expect. Integer
// arithmetic gives the library's digits without its multi-precision cost.
// The value GeneralRoundTrip gave last and its digits, which it knew already: the value is
// the one nearest those 15 digits, so its 18 digits are these.
thread_local long double tKeptValue = std::numeric_limits<long double>::quiet_NaN();
thread_local TValueBits tKeptBits; // tKeptValue's, once it is a number (always a normal one)
thread_local bool tKeptAny = false;
thread_local TDecimal tKeptDigits;
// The 15 digits as an integer, spelled into tKeptDigits only when asked for: most kept
// numbers (running totals) are never written.
thread_local uint64_t tKeptMantissa = 0;

// v is the kept value; that is always normal, so its bits tell.
bool IsKept(long double v) {
    if constexpr (kExtendedBits) return tKeptAny && BitsOf(v) == tKeptBits;
    return v == tKeptValue;
}

void Keep(long double r) {
    tKeptValue = r;
    if constexpr (kExtendedBits) tKeptBits = BitsOf(r);
    tKeptAny = true;
}

TDecimal ToDecimal(long double v) {
    if (IsKept(v)) {
        if (tKeptMantissa != 0) {
            SetDigits(tKeptDigits.Digits, tKeptMantissa, 15); // 10^14 <= m < 10^15
            tKeptMantissa = 0;
        }
        return tKeptDigits;
    }
    TDecimal d;
    if (v != 0 && std::isfinite(v) && IntegerDecimal(v, d)) return d;
    return LibraryDecimal(v);
}

// Rounds half away from zero to at most `digits` significant digits and at most
// `decimals` digits after the point.
void RoundDecimal(TDecimal& d, int digits, int decimals) {
    if (d.IsZero()) return;
    int keep = std::min(digits, d.Exponent + decimals);
    if (keep >= static_cast<int>(d.Digits.size())) return;
    if (keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') {
            d.Digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.Digits.insert_front('1');
            ++d.Exponent;
        } else {
            ++d.Digits[static_cast<std::size_t>(i)];
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty()) d.Exponent = 0;
}

char16_t DigitAt(const TDecimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.Digits.size())
               ? static_cast<char16_t>(d.Digits[static_cast<std::size_t>(index)])
               : u'0';
}

void AppendExponent(String& out, int exponent, bool alwaysSign, int minDigits) {
    if (exponent < 0) {
        out += u'-';
    } else if (alwaysSign) {
        out += u'+';
    }
    String digits = AsciiToString(std::to_string(std::abs(exponent)));
    if (static_cast<int>(digits.size()) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - digits.size(), u'0');
    out += digits;
}

// d.ddd with `mantissaDigits` digits (0: only the significant ones) and an exponent.
String ScientificText(const TDecimal& d, int mantissaDigits, bool alwaysSign, int expDigits,
                      const TFormatSettings& fs) {
    String out;
    if (d.Negative && !d.IsZero()) out += u'-';
    int count = mantissaDigits > 0 ? mantissaDigits : std::max<int>(1, int(d.Digits.size()));
    out += DigitAt(d, 0);
    if (count > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < count; ++i)
            out += DigitAt(d, i);
    }
    out += u'E';
    AppendExponent(out, d.IsZero() ? 0 : d.Exponent - 1, alwaysSign, expDigits);
    return out;
}

String GeneralText(TDecimal d, int precision, int expDigits, const TFormatSettings& fs) {
    RoundDecimal(d, precision, std::numeric_limits<int>::max() / 2);
    if (d.IsZero()) return u"0";
    if (d.Exponent > precision || d.Exponent < -3)
        return ScientificText(d, 0, false, expDigits, fs);
    String out;
    if (d.Negative) out += u'-';
    int len = static_cast<int>(d.Digits.size());
    if (d.Exponent <= 0) {
        out += u'0';
        out += fs.DecimalSeparator;
        out.append(static_cast<std::size_t>(-d.Exponent), u'0');
        for (int i = 0; i < len; ++i)
            out += DigitAt(d, i);
        return out;
    }
    for (int i = 0; i < d.Exponent; ++i)
        out += DigitAt(d, i);
    if (len > d.Exponent) {
        out += fs.DecimalSeparator;
        for (int i = d.Exponent; i < len; ++i)
            out += DigitAt(d, i);
    }
    return out;
}

// The unsigned digits of a rounded magnitude with `decimals` digits after the separator.
String FixedDigits(const TDecimal& d, int decimals, bool thousands, const TFormatSettings& fs) {
    const int intDigits = std::max(d.Exponent, 1);
    const bool grouped = thousands && fs.ThousandSeparator != 0;
    const int separators = grouped ? (intDigits - 1) / 3 : 0;
    // Sized once and filled in place: the text of every formatted number comes here.
    String out(static_cast<std::size_t>(intDigits + separators + (decimals > 0 ? 1 + decimals : 0)),
               u'0');
    std::size_t at = 0;
    for (int i = 0; i < intDigits; ++i) {
        if (d.Exponent > 0) out[at] = DigitAt(d, i);
        ++at;
        const int left = intDigits - 1 - i;
        if (grouped && left > 0 && left % 3 == 0) out[at++] = fs.ThousandSeparator;
    }
    if (decimals > 0) {
        out[at++] = fs.DecimalSeparator;
        for (int i = 0; i < decimals; ++i)
            out[at++] = DigitAt(d, d.Exponent + i);
    }
    return out;
}

String PlaceCurrency(const String& number, bool negative, const TFormatSettings& fs) {
    const String& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1:
            return number + c;
        case 2:
            return c + u" " + number;
        case 3:
            return number + u" " + c;
        default:
            return c + number;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1:
        return u"-" + c + number;
    case 2:
        return c + u"-" + number;
    case 3:
        return c + number + u"-";
    case 4:
        return u"(" + number + c + u")";
    case 5:
        return u"-" + number + c;
    case 6:
        return number + u"-" + c;
    case 7:
        return number + c + u"-";
    case 8:
        return u"-" + number + u" " + c;
    case 9:
        return u"-" + c + u" " + number;
    case 10:
        return number + u" " + c + u"-";
    case 11:
        return c + u" " + number + u"-";
    case 12:
        return c + u" -" + number;
    case 13:
        return number + u"- " + c;
    case 14:
        return u"(" + c + u" " + number + u")";
    case 15:
        return u"(" + number + u" " + c + u")";
    default:
        return u"(" + c + number + u")";
    }
}

// ---- Number-format patterns ------------------------------------------------------------

// Splits a pattern at ";" outside quotes.
std::array<std::u16string_view, 3> SplitSections(std::u16string_view pattern, int& count) {
    std::array<std::u16string_view, 3> sections{};
    count = 0;
    std::size_t start = 0;
    char16_t quote = 0;
    auto push = [&](std::size_t end) {
        if (count < 3) sections[std::size_t(count++)] = pattern.substr(start, end - start);
        start = end + 1;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            push(i);
        }
    }
    push(pattern.size());
    return sections;
}

// What a section asks for, found in one pass before the value is rounded.
struct TSectionLayout {
    int IntPlaces = 0;     // 0 and # before the decimal point
    int FirstIntZero = -1; // index among them of the first 0
    int FracPlaces = 0;    // 0 and # after the decimal point
    int LastFracZero = 0;  // fraction placeholders up to and including the last 0
    bool Thousands = false;
    bool Scientific = false;
};

bool IsExponentAt(std::u16string_view s, std::size_t i) {
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() &&
           (s[i + 1] == u'+' || s[i + 1] == u'-');
}

TSectionLayout ReadLayout(std::u16string_view s) {
    TSectionLayout l;
    bool afterPoint = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\'' || c == u'"') {
            std::size_t end = s.find(c, i + 1);
            i = end == std::u16string_view::npos ? s.size() : end;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++l.FracPlaces;
                if (c == u'0') l.LastFracZero = l.FracPlaces;
            } else {
                if (c == u'0' && l.FirstIntZero < 0) l.FirstIntZero = l.IntPlaces;
                ++l.IntPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            l.Thousands = true;
        } else if (IsExponentAt(s, i)) {
            l.Scientific = true;
            break;
        }
    }
    return l;
}

// Writes a rounded magnitude through a section.
String ApplySection(std::u16string_view s, const TSectionLayout& l, const TDecimal& d,
                    const TFormatSettings& fs) {
    // Integer and fraction digits to place.
    std::string intDigits, fracDigits;
    int exponent = 0;
    if (l.Scientific) {
        if (!d.IsZero()) exponent = d.Exponent - l.IntPlaces;
        for (int i = 0; i < l.IntPlaces; ++i)
            intDigits += char(DigitAt(d, i));
        for (int i = l.IntPlaces; i < static_cast<int>(d.Digits.size()); ++i)
            fracDigits += char(DigitAt(d, i));
        std::size_t nz = intDigits.find_first_not_of('0');
        intDigits.erase(0, nz == std::string::npos ? intDigits.size() : nz);
    } else {
        for (int i = 0; i < d.Exponent; ++i)
            intDigits += char(DigitAt(d, i));
        for (int i = std::max(d.Exponent, 0); i < static_cast<int>(d.Digits.size()); ++i)
            fracDigits += char(DigitAt(d, i));
        if (d.Exponent < 0) fracDigits.insert(0, static_cast<std::size_t>(-d.Exponent), '0');
    }
    // Leading zeros that the first 0 placeholder asks for.
    int shownInt = l.FirstIntZero < 0 ? 0 : l.IntPlaces - l.FirstIntZero;
    if (static_cast<int>(intDigits.size()) < shownInt)
        intDigits.insert(0, static_cast<std::size_t>(shownInt) - intDigits.size(), '0');
    const int total = static_cast<int>(intDigits.size());
    const int width = std::max(total, l.IntPlaces);
    int fracShown = std::max<int>(l.LastFracZero, static_cast<int>(fracDigits.size()));
    fracShown = std::min(fracShown, l.FracPlaces);

    String out;
    auto emitInt = [&](int from, int to) { // virtual positions [from, to)
        for (int p = from; p < to; ++p) {
            int idx = p - (width - total);
            if (idx < 0) continue;
            out += static_cast<char16_t>(intDigits[static_cast<std::size_t>(idx)]);
            int left = width - 1 - p;
            if (l.Thousands && left > 0 && left % 3 == 0 && fs.ThousandSeparator != 0)
                out += fs.ThousandSeparator;
        }
    };
    int intSeen = 0, fracSeen = 0;
    bool afterPoint = false, intWritten = l.IntPlaces > 0;
    auto writeLooseInt = [&] { // digits of a pattern without integer placeholders
        if (!intWritten) {
            emitInt(0, width);
            intWritten = true;
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\'' || c == u'"') {
            std::size_t end = s.find(c, i + 1);
            std::size_t stop = end == std::u16string_view::npos ? s.size() : end;
            out.append(s.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (fracSeen < fracShown) {
                    out += fracSeen < static_cast<int>(fracDigits.size())
                               ? static_cast<char16_t>(fracDigits[std::size_t(fracSeen)])
                               : u'0';
                }
                ++fracSeen;
            } else {
                int from = intSeen == 0 ? 0 : width - l.IntPlaces + intSeen;
                emitInt(from, width - l.IntPlaces + intSeen + 1);
                ++intSeen;
            }
        } else if (c == u'.') {
            if (!afterPoint) {
                writeLooseInt();
                afterPoint = true;
                if (fracShown > 0) out += fs.DecimalSeparator;
            }
        } else if (c == u',') {
            // Only asks for thousands separators.
        } else if (IsExponentAt(s, i)) {
            writeLooseInt();
            out += c;
            bool alwaysSign = s[i + 1] == u'+';
            i += 2;
            int expDigits = 0;
            while (i < s.size() && s[i] == u'0' && expDigits < 4) {
                ++expDigits;
                ++i;
            }
            --i;
            AppendExponent(out, exponent, alwaysSign, expDigits);
            afterPoint = true;
            fracSeen = l.FracPlaces; // placeholders after the exponent are plain text
        } else {
            out += c;
        }
    }
    writeLooseInt();
    return out;
}

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Reads sign, digits, fraction and exponent from s starting at i into ASCII with ".".
bool ScanNumberText(std::u16string_view s, std::size_t& i, char16_t decimalSep,
                    std::string& ascii) {
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii += char(s[i++]);
    int digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ascii += char(s[i++]);
        ++digits;
    }
    if (i < s.size() && s[i] == decimalSep) {
        ascii += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ascii += char(s[i++]);
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        ascii += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii += char(s[i++]);
        int expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ascii += char(s[i++]);
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    return true;
}

constexpr std::array<long double, 28> kExactPowersOfTen = [] {
    std::array<long double, 28> p{};
    long double x = 1;
    for (long double& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// w x 10^scale for |scale| <= 27: both operands exact, so one rounding, as the library's
// reader rounds. Below 2^63 w is converted as a signed integer, in one instruction.
long double ScaledExactly(uint64_t w, int scale) {
    const long double r = w < (uint64_t{1} << 63)
                              ? static_cast<long double>(static_cast<int64_t>(w))
                              : static_cast<long double>(w);
    return scale >= 0 ? r * kExactPowersOfTen[std::size_t(scale)]
                      : r / kExactPowersOfTen[std::size_t(-scale)];
}

// Digits that fit 64 bits times an exactly representable power of ten: one multiplication
// or division in extended precision rounds exactly as the library's reader does.
bool FastAsciiToFloat(std::string_view ascii, long double& v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
    uint64_t w = 0;
    int significant = 0, scale = 0;
    bool afterPoint = false;
    for (; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (w == 0 && c == '0') {
            if (afterPoint) --scale;
            continue;
        }
        if (++significant > 19) return false;
        w = w * 10 + uint64_t(c - '0');
        if (afterPoint) --scale;
    }
    if (i < ascii.size()) { // the exponent
        ++i;
        bool expNegative = false;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            expNegative = ascii[i++] == '-';
        int exponent = 0;
        for (; i < ascii.size(); ++i) {
            if (exponent > 1000) return false;
            exponent = exponent * 10 + (ascii[i] - '0');
        }
        scale += expNegative ? -exponent : exponent;
    }
    long double r = 0;
    if (w != 0) {
        if (scale > 27 || scale < -27) return false;
        r = ScaledExactly(w, scale);
    }
    v = negative ? -r : r;
    return true;
}

} // namespace

bool ReadPlainDecimal(std::string_view ascii, long double& v, int& significant) {
    std::size_t i = 0;
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
    uint64_t w = 0;
    int scale = 0, digits = 0, counted = 0; // counted in locals, not through the reference
    bool afterPoint = false;
    for (; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (c == '.') {
            if (afterPoint) return false;
            afterPoint = true;
            continue;
        }
        const auto digit = static_cast<unsigned>(c) - unsigned{'0'};
        if (digit > 9) return false;
        ++digits;
        scale -= afterPoint ? 1 : 0;
        if (w == 0 && digit == 0) continue;
        if (++counted > 19) return false;
        w = w * 10 + digit;
    }
    if (digits == 0) return false;
    significant = counted;
    long double r = 0;
    if (w != 0) {
        if (scale < -27) return false;
        r = ScaledExactly(w, scale);
    }
    v = negative ? -r : r;
    return true;
}

namespace {

bool LibraryAsciiToFloat(const std::string& ascii, long double& v) {
    errno = 0;
    char* end = nullptr;
    long double r = strtold_l(ascii.c_str(), &end, CLocale());
    if (end != ascii.c_str() + ascii.size()) return false;
    if (errno == ERANGE && std::isinf(r)) return false;
    v = r;
    return true;
}

// ascii is what ScanNumberText accepted.
bool AsciiToFloat(const std::string& ascii, long double& v) {
    return FastAsciiToFloat(ascii, v) || LibraryAsciiToFloat(ascii, v);
}

} // namespace

std::string DecimalDigits(long double v, int& exponent, bool byLibrary) {
    const TDecimal d = byLibrary ? LibraryDecimal(v) : ToDecimal(v);
    exponent = d.Exponent;
    return std::string(d.Negative ? "-" : "") + std::string(d.Digits.view());
}

void AppendDecimal(String& out, int64_t value, int minDigits) {
    if (value >= 0 && value < 10000 && minDigits <= 4) {
        // The parts of dates and times, and most small integers: no conversion call.
        const int size = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
        for (int k = size; k < minDigits; ++k)
            out += u'0';
        const auto v = static_cast<int>(value);
        if (size >= 4) out += static_cast<char16_t>(u'0' + v / 1000);
        if (size >= 3) out += static_cast<char16_t>(u'0' + v / 100 % 10);
        if (size >= 2) out += static_cast<char16_t>(u'0' + v / 10 % 10);
        out += static_cast<char16_t>(u'0' + v % 10);
        return;
    }
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto size = static_cast<int>(end - digits);
    if (size < minDigits) out.append(static_cast<std::size_t>(minDigits - size), u'0');
    for (const char* p = digits; p != end; ++p)
        out += static_cast<char16_t>(*p);
}

bool ReadExactDecimal(std::string_view ascii, long double& v) {
    return FastAsciiToFloat(ascii, v);
}

bool ReadAsciiNumber(const std::string& ascii, long double& v, bool byLibrary) {
    return byLibrary ? LibraryAsciiToFloat(ascii, v) : AsciiToFloat(ascii, v);
}

namespace {

// The value nearest the decimal d; v, with beyond set, when that lies beyond the range.
long double RoundTripValue(const TDecimal& d, long double v, bool& beyond) {
    uint64_t m = 0;
    for (std::size_t i = 0; i < d.Digits.size(); ++i)
        m = m * 10 + uint64_t(d.Digits[i] - '0');
    const int scale = d.Exponent - static_cast<int>(d.Digits.size());
    long double r = 0;
    if (scale >= -27 && scale <= 27) {
        r = ScaledExactly(m, scale); // as the reader's fast path reads it
    } else if (!LibraryAsciiToFloat(std::to_string(m) + "e" + std::to_string(scale), r)) {
        beyond = true;
        return v;
    }
    return d.Negative ? -r : r;
}

// Whether r is a normal value, read from its bits where they can be.
bool IsNormal(long double r) {
    uint64_t m = 0;
    int e2 = 0;
    if constexpr (kExtendedBits) return SplitExtended(r, m, e2);
    return std::isnormal(r);
}

// The round trip worked out, its digits kept for the formats that read the value next. With
// m set, |v| = m x 2^(e2 - 64) as SplitExtended gives it.
long double RoundTripOf(long double v, uint64_t m = 0, int e2 = 0) {
    // The 15 digits straight from the 18 as an integer: rounding the 18 at their 15th digit
    // half up, as RoundDecimal does with their text. The integer scaled by an exact power of
    // ten reads back as the text would (both operands exact, one rounding).
    uint64_t digits = 0;
    int e = 0;
    if (!IsKept(v) && (m != 0 ? IntegerDigitsOf(m, e2, digits, e) : IntegerDigits(v, digits, e))) {
        constexpr uint64_t low15 = Pow10U64(14), high15 = Pow10U64(15);
        uint64_t m15 = RoundedDigits(digits, 15);
        if (m15 == high15) {
            m15 = low15;
            ++e;
        }
        const int scale = e - 15;
        if (scale >= -27 && scale <= 27) {
            long double r = ScaledExactly(m15, scale);
            const bool negative = SignBit(v);
            if (negative) r = -r;
            if (IsNormal(r)) {
                tKeptDigits.Negative = negative;
                tKeptMantissa = m15;
                tKeptDigits.Exponent = e;
                Keep(r);
            }
            return r;
        }
    }
    TDecimal d = ToDecimal(v);
    RoundDecimal(d, 15, std::numeric_limits<int>::max() / 2);
    bool beyond = false;
    const long double r = RoundTripValue(d, v, beyond);
    // A normal value is within a 2^-64 part of the decimal, far inside its 18th digit; where
    // the reader gave v back (beyond the range), the digits are not its own.
    if (!beyond && IsNormal(r)) {
        tKeptDigits = d;
        tKeptMantissa = 0;
        Keep(r);
    }
    return r;
}

} // namespace

long double GeneralRoundTrip(long double v) {
    uint64_t m = 0;
    int e2 = 0; // |v| = m x 2^(e2 - 64)
    if (!SplitExtended(v, m, e2)) {
        // Zero, a value beyond the normal ones, or another layout of long double.
        if (v == 0) return 0; // "0", read back without its sign
        if (!std::isfinite(v)) return v;
        if (std::fabs(v) < 1e15L && IsWhole(v)) return v;
        thread_local long double lastIn = std::numeric_limits<long double>::quiet_NaN();
        thread_local long double lastOut = lastIn;
        if (v == lastOut) return v;
        if (v == lastIn) return lastOut;
        lastIn = v;
        lastOut = RoundTripOf(v);
        return lastOut;
    }
    // Whole numbers below 10^15 (2^50 and more is beyond) are written with every digit and
    // read back as they were.
    if (e2 >= 1 && e2 <= 50 && (m << e2) == 0 && (m >> (64 - e2)) < Pow10U64(15)) return v;
    // A kept number is often kept again (copied, assigned, added up): the last one given
    // back reads back as itself, and the last one asked for gives the same again. v is
    // normal, so equal bits are equal values.
    thread_local TValueBits lastIn, lastOut;
    thread_local long double lastOutValue = 0;
    thread_local bool any = false;
    const TValueBits bits = BitsOf(v);
    if (any && bits == lastOut) return v;
    if (any && bits == lastIn) return lastOutValue;
    lastIn = bits;
    lastOutValue = RoundTripOf(v, m, e2);
    lastOut = BitsOf(lastOutValue);
    any = true;
    return lastOutValue;
}

String FloatToStr(long double v, const TFormatSettings& fs) {
    return FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, fs);
}

namespace {

// The 18 significant digits that ToDecimal gives, as an integer: 10^17 <= digits < 10^18
// and |v| = 0.digits x 10^exponent. False for zero and where ToDecimal takes the library.
inline bool DecimalInteger(long double v, uint64_t& digits, int& exponent) {
    if (v == 0 || !std::isfinite(v)) return false;
    if (!IsKept(v)) return IntegerDigits(v, digits, exponent);
    if (tKeptMantissa != 0) {
        digits = tKeptMantissa * 1000; // 10^14 <= m < 10^15
    } else {
        const TDigitText& text = tKeptDigits.Digits;
        if (text.empty() || text.size() > static_cast<std::size_t>(MaxPrecision)) return false;
        digits = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            digits = digits * 10 + uint64_t(text[i] - '0');
        digits *= Pow10Of(MaxPrecision - static_cast<int>(text.size()));
    }
    exponent = tKeptDigits.Exponent;
    return true;
}

// The fixed and number kinds without spelling the digits first: the 18 digits rounded as
// RoundDecimal rounds their text, then written as FixedDigits writes them. False where the
// general path must write it: another kind, zero, a value written in the general form, a
// whole of more than 19 digits with its decimals.
bool FixedTextByInteger(long double v, TFloatFormat format, int precision, int decimals,
                        const TFormatSettings& fs, String& out) {
    if (format != TFloatFormat::ffFixed && format != TFloatFormat::ffNumber) return false;
    const bool thousands = format == TFloatFormat::ffNumber;
    precision = std::clamp(precision, 1, MaxPrecision);
    decimals = std::clamp(decimals, 0, MaxPrecision);
    uint64_t digits = 0;
    int e = 0;
    if (!DecimalInteger(v, digits, e)) return false;
    const int keep = std::min(precision, e + decimals);
    if (keep < 0) return false; // rounds to zero
    const int used = std::min(keep, MaxPrecision);
    const uint64_t kept = RoundedDigits(digits, used);
    if (kept == 0) return false;
    // |v| rounded is kept x 10^(e - used), whether or not the rounding carried.
    const int whole = kept == Pow10Of(used) ? e + 1 : e; // the digits before the point
    if (whole > precision || std::max(whole, 0) + decimals > 19) return false;
    const uint64_t units = kept * Pow10Of(e - used + decimals); // < 10^19
    const uint64_t decimalUnit = Pow10Of(decimals);
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, units / decimalUnit).ptr;
    const auto count = static_cast<std::size_t>(end - text);
    const bool grouped = thousands && fs.ThousandSeparator != 0;
    // Sign, 19 digits, 6 separators, the decimal separator: made here, then copied once.
    char16_t spelled[32];
    std::size_t n = 0;
    if (SignBit(v)) spelled[n++] = u'-';
    for (std::size_t i = 0; i < count; ++i) {
        spelled[n++] = static_cast<char16_t>(text[i]);
        const std::size_t left = count - 1 - i;
        if (grouped && left > 0 && left % 3 == 0) spelled[n++] = fs.ThousandSeparator;
    }
    if (decimals > 0) {
        spelled[n++] = fs.DecimalSeparator;
        uint64_t fraction = units % decimalUnit;
        n += static_cast<std::size_t>(decimals);
        for (std::size_t i = n; i > n - static_cast<std::size_t>(decimals); fraction /= 10)
            spelled[--i] = static_cast<char16_t>(u'0' + fraction % 10);
    }
    out.assign(spelled, n);
    return true;
}

// The general kind as GeneralText writes it, from the 18 digits as an integer: rounded to
// the precision as RoundDecimal rounds their text, trailing zeros left off. False where the
// general path must write it: zero, a value written with an exponent, and where ToDecimal
// takes the library.
bool GeneralTextByInteger(long double v, int precision, const TFormatSettings& fs, String& out) {
    uint64_t digits = 0;
    int e = 0;
    if (!DecimalInteger(v, digits, e)) return false;
    const int keep = std::clamp(precision, 1, MaxPrecision);
    uint64_t kept = RoundedDigits(digits, keep);
    if (kept == Pow10Of(keep)) { // rounded up to the next power of ten
        kept /= 10;
        ++e;
    }
    if (e > keep || e < -3) return false;
    // kept has keep digits, the first not 0, so up to 17 trailing zeros, left off first.
    int count = keep;
    for (const auto& [power, zeros] : {std::pair<uint64_t, int>{Pow10Of(16), 16},
                                       {Pow10Of(8), 8},
                                       {Pow10Of(4), 4},
                                       {Pow10Of(2), 2},
                                       {10, 1}}) {
        if (kept % power == 0) {
            kept /= power;
            count -= zeros;
        }
    }
    char text[MaxPrecision];
    for (int i = count; i > 0; kept /= 10)
        text[--i] = static_cast<char>('0' + kept % 10);
    // Sign, "0.", three zeros and 18 digits, or 18 digits, the separator and 17 more.
    char16_t spelled[48];
    std::size_t n = 0;
    if (SignBit(v)) spelled[n++] = u'-';
    if (e <= 0) {
        spelled[n++] = u'0';
        spelled[n++] = fs.DecimalSeparator;
        for (int i = 0; i < -e; ++i)
            spelled[n++] = u'0';
        for (int i = 0; i < count; ++i)
            spelled[n++] = static_cast<char16_t>(text[i]);
    } else {
        for (int i = 0; i < e; ++i)
            spelled[n++] = i < count ? static_cast<char16_t>(text[i]) : u'0';
        if (count > e) {
            spelled[n++] = fs.DecimalSeparator;
            for (int i = e; i < count; ++i)
                spelled[n++] = static_cast<char16_t>(text[i]);
        }
    }
    out.assign(spelled, n);
    return true;
}

// The kinds with an integer path: general, fixed and number.
bool TextByInteger(long double v, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs, String& out) {
    if (format == TFloatFormat::ffGeneral) return GeneralTextByInteger(v, precision, fs, out);
    return FixedTextByInteger(v, format, precision, digits, fs, out);
}

} // namespace

void AssignFloatToStrF(String& out, long double v, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
    if (!TextByInteger(v, format, precision, digits, fs, out))
        out = FloatToStrF(v, format, precision, digits, fs, true);
}

String FloatToStrF(long double v, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs, bool byDigits) {
    if (std::isnan(v)) return u"NAN";
    if (std::isinf(v)) return v < 0 ? u"-INF" : u"INF";
    precision = std::clamp(precision, 1, MaxPrecision);
    if (String out; !byDigits && TextByInteger(v, format, precision, digits, fs, out)) return out;
    TDecimal d = ToDecimal(v);
    switch (format) {
    case TFloatFormat::ffGeneral:
        return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffExponent:
        RoundDecimal(d, precision, std::numeric_limits<int>::max() / 2);
        return ScientificText(d, precision, true, std::clamp(digits, 0, 4), fs);
    default:
        break;
    }
    digits = std::clamp(digits, 0, MaxPrecision);
    RoundDecimal(d, precision, digits);
    if (d.Exponent > precision) return GeneralText(d, precision, 0, fs);
    bool negative = d.Negative && !d.IsZero();
    String number = FixedDigits(d, digits, format != TFloatFormat::ffFixed, fs);
    if (format == TFloatFormat::ffCurrency) return PlaceCurrency(number, negative, fs);
    return negative ? u"-" + number : number;
}

String FormatFloat(std::u16string_view pattern, long double v, const TFormatSettings& fs) {
    if (pattern.empty() || !std::isfinite(v)) return FloatToStr(v, fs);
    int count = 0;
    auto sections = SplitSections(pattern, count);
    auto has = [&](int k) { return k < count && !sections[std::size_t(k)].empty(); };

    TDecimal d = ToDecimal(v);
    int chosen = 0;
    if (d.IsZero() && has(2)) {
        chosen = 2;
    } else if (d.Negative && !d.IsZero() && has(1)) {
        chosen = 1;
    }
    std::u16string_view section = sections[std::size_t(chosen)];
    TSectionLayout layout = ReadLayout(section);
    if (!layout.Scientific && d.Exponent > MaxPrecision) return FloatToStr(v, fs);
    if (layout.Scientific) {
        RoundDecimal(d, std::max(1, layout.IntPlaces + layout.FracPlaces),
                     std::numeric_limits<int>::max() / 2);
    } else {
        RoundDecimal(d, MaxPrecision, layout.FracPlaces);
    }
    // A value that rounds to zero is written as zero, without a sign.
    if (d.IsZero() && chosen != 2) {
        chosen = has(2) ? 2 : 0;
        section = sections[std::size_t(chosen)];
        layout = ReadLayout(section);
    }
    String body = ApplySection(section, layout, d, fs);
    return chosen == 0 && d.Negative && !d.IsZero() ? u"-" + body : body;
}

bool TryStrToFloat(std::u16string_view s, long double& v, const TFormatSettings& fs) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    std::string ascii;
    if (!ScanNumberText(s, i, fs.DecimalSeparator, ascii)) return false;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    if (i != s.size()) return false;
    return AsciiToFloat(ascii, v);
}

long double StrToFloat(std::u16string_view s, const TFormatSettings& fs) {
    long double v = 0;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(u"'" + String(s) + u"' is not a valid floating point value");
    return v;
}

bool TryValFloat(std::u16string_view s, long double& v) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    std::string ascii;
    if (!ScanNumberText(s, i, u'.', ascii) || i != s.size()) return false;
    return AsciiToFloat(ascii, v);
}

bool TryStrToInt64(std::u16string_view s, int64_t& v) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    unsigned base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) return false;
    // Hexadecimal text may fill all 64 bits, as a bit pattern.
    const uint64_t limit = base == 16 ? std::numeric_limits<uint64_t>::max()
                                      : uint64_t(std::numeric_limits<int64_t>::max()) + negative;
    uint64_t r = 0;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        const int value = HexDigitValue(c);
        if (value < 0 || unsigned(value) >= base) return false;
        const auto digit = unsigned(value);
        if (r > (limit - digit) / base) return false;
        r = r * base + digit;
    }
    v = negative ? static_cast<int64_t>(0 - r) : static_cast<int64_t>(r);
    return true;
}

int64_t StrToInt64(std::u16string_view s) {
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(u"'" + String(s) + u"' is not a valid integer value");
    return v;
}

} // namespace zov
