#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include "platform/char_class.h"
#include "platform/date_time.h"
#include "platform/numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zov {

namespace {

std::string_view TrimBlanksAround(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Most cells have no blanks around them: told inline, where every reader calls it.
inline std::string_view TrimBlanks(std::string_view s) {
    if (s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()))) return s;
    return TrimBlanksAround(s);
}

// FromUtf8 into a buffer whose room is kept. ASCII bytes are widened here and the runs of
// other bytes decoded by FromUtf8: no sequence holds an ASCII byte, so the runs decode as the
// whole text would. The runs of Latin text (a letter or two) are decoded without allocating.
void AssignUtf8(String& out, std::string_view utf8) {
    out.resize(utf8.size()); // a byte gives at most one UTF-16 unit
    char16_t* const begin = out.data();
    char16_t* w = begin;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            *w++ = static_cast<char16_t>(utf8[i++]);
            continue;
        }
        size_t end = i + 1;
        while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x80)
            ++end;
        // Two-byte sequences, the letters of Latin, Greek and Cyrillic text, decoded here;
        // any other run as FromUtf8 decodes it.
        char16_t* const runStart = w;
        size_t k = i;
        for (; k + 1 < end; k += 2) {
            const auto lead = static_cast<unsigned char>(utf8[k]);
            const auto next = static_cast<unsigned char>(utf8[k + 1]);
            if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) break;
            *w++ = static_cast<char16_t>((lead & 0x1F) << 6 | (next & 0x3F));
        }
        if (k != end) {
            w = runStart;
            const String run = FromUtf8(utf8.substr(i, end - i));
            w = std::copy(run.begin(), run.end(), w);
        }
        i = end;
    }
    out.resize(static_cast<size_t>(w - begin));
}

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = ToLowerAscii(c);
    return r;
}

size_t SkipDigits(std::string_view s, size_t p) {
    while (p < s.size() && IsDigit(s[p]))
        ++p;
    return p;
}

// What IsNumberSyntax found in a number text.
struct TNumberForm {
    bool Integral = true;   // no point, no exponent
    size_t Significant = 0; // digits from the first nonzero one to the exponent
};

// The digits of [begin, end) after its leading zeros; zeros count as leading while lead is set,
// which a nonzero digit clears.
size_t DigitsAfterLeadingZeros(std::string_view s, size_t begin, size_t end, bool& lead) {
    size_t p = begin;
    if (lead) {
        while (p < end && s[p] == '0')
            ++p;
        lead = p == end;
    }
    return end - p;
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?; strict asks for the JSON
// form instead: no '+', no leading zero, digits on both sides of the point. Leading zeros
// mark codes (postal codes, article numbers) that inference must leave as text.
bool IsNumberSyntax(std::string_view s, bool strict, TNumberForm& form) {
    size_t p = 0;
    form = TNumberForm();
    if (p < s.size() && (s[p] == '-' || (!strict && s[p] == '+'))) ++p;
    size_t intStart = p;
    p = SkipDigits(s, p);
    size_t intDigits = p - intStart;
    if (strict && (intDigits == 0 || (intDigits > 1 && s[intStart] == '0'))) return false;
    bool lead = true;
    form.Significant = DigitsAfterLeadingZeros(s, intStart, p, lead);
    size_t fracDigits = 0;
    if (p < s.size() && s[p] == '.') {
        form.Integral = false;
        size_t f = p + 1;
        p = SkipDigits(s, f);
        fracDigits = p - f;
        if (strict && fracDigits == 0) return false;
        form.Significant += DigitsAfterLeadingZeros(s, f, p, lead);
    }
    if (intDigits + fracDigits == 0) return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        form.Integral = false;
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        size_t e = p;
        p = SkipDigits(s, p);
        if (p == e) return false;
    }
    return p == s.size();
}

// exact tells whether the value is the one nearest the text, read in integers.
std::optional<long double> ConvertNumber(std::string_view s, bool& exact) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long double v = 0;
    // Most values are short decimals, read exactly in integers; the library reads the rest.
    exact = ReadExactDecimal(s, v);
    if (exact) return v;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// [+-]? digits as a 64-bit integer, and no other text: the library reads -? digits, the '+'
// is taken here.
std::optional<int64_t> ConvertInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// ReadNumberText, telling whether the value is a short decimal (TZovMemValue::ShortDecimal).
std::optional<long double> ReadNumber(std::string_view text, bool& shortDecimal) {
    text = TrimBlanks(text);
    // Most numbers are plain decimals, checked and read in one pass.
    long double plain = 0;
    int significant = 0;
    if (ReadPlainDecimal(text, plain, significant)) {
        shortDecimal = significant <= 15 && plain != 0;
        return plain;
    }
    TNumberForm form;
    shortDecimal = false;
    if (!IsNumberSyntax(text, false, form)) return std::nullopt;
    bool exact = false;
    const std::optional<long double> v = ConvertNumber(text, exact);
    // The value nearest 15 digits or fewer is what those digits, written again, read back as.
    shortDecimal = exact && form.Significant <= 15 && *v != 0;
    return v;
}

bool ReadFixedDigits(std::string_view s, size_t pos, size_t len, int& v) {
    if (pos + len > s.size()) return false;
    v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (!IsDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

String ErrnoText(int err) {
    return FromUtf8(std::strerror(err));
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

// The bytes of a file, or the errno that stopped reading it.
int TryReadFile(const std::string& path, std::string& bytes) {
    TFilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return errno;
    bytes.clear();
    char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f.get());
        bytes.append(buf, n);
        if (n < sizeof buf) break;
    }
    // A directory opens on Linux and fails on the first read.
    if (std::ferror(f.get())) return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

TWorkFolder::TWorkFolder(const std::string& beside) {
    std::string templ = beside + "/.zvrpdf-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        throw EInOutError("Cannot create a temporary folder in \"" + beside + "\". " +
                          std::strerror(errno));
    }
    FPath = templ;
}

TWorkFolder::~TWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::string IsoDateText(double days) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    DecodeDate(days, y, mo, d);
    DecodeTime(days, h, mi, sec, ms);
    char text[32];
    if (h == 0 && mi == 0 && sec == 0 && ms == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, mo, d);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    return text;
}

String QuotedUtf8(std::string_view text) {
    return u"'" + FromUtf8(text) + u"'";
}

TZovTypedName SplitTypedName(std::string_view column) {
    TZovTypedName r;
    size_t colon = column.rfind(':');
    if (colon == std::string_view::npos) {
        r.Name = column;
        return r;
    }
    r.Name = column.substr(0, colon);
    std::string_view suffix = column.substr(colon + 1);
    static constexpr struct {
        std::string_view Suffix;
        TZovFieldType Type;
    } suffixes[] = {
        {"number", TZovFieldType::ftFloat},  {"boolean", TZovFieldType::ftBoolean},
        {"date", TZovFieldType::ftDate},     {"datetime", TZovFieldType::ftDateTime},
        {"string", TZovFieldType::ftString}, {"graphic", TZovFieldType::ftGraphic},
    };
    std::string key = LowerAscii(suffix);
    for (const auto& s : suffixes) {
        if (key == s.Suffix) {
            r.Type = s.Type;
            return r;
        }
    }
    throw EConvertError(u"unknown type " + QuotedUtf8(suffix));
}

std::optional<int64_t> ReadIntegerText(std::string_view text) {
    text = TrimBlanks(text);
    // Most integers: up to 18 digits, which cannot overflow, read here.
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (!digits.empty() && digits.size() <= 18) {
        int64_t v = 0;
        std::size_t i = 0;
        for (; i < digits.size() && IsDigit(digits[i]); ++i)
            v = v * 10 + (digits[i] - '0');
        if (i == digits.size()) return negative ? -v : v;
    }
    // The library reads just the integer form, so no syntax check is needed first.
    return ConvertInteger(text);
}

std::optional<long double> ReadNumberText(std::string_view text) {
    bool shortDecimal = false;
    return ReadNumber(text, shortDecimal);
}

std::optional<bool> ReadBooleanText(std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (EqualsAsciiNoCase(t, "true") || t == "1") return true;
    if (EqualsAsciiNoCase(t, "false") || t == "0") return false;
    return std::nullopt;
}

namespace {

// The parts of an ISO date and time, as read and checked, not yet a day count.
struct TIsoDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
    bool HasTime = false;
    std::chrono::year_month_day Date; // of Year, Month and Day
};

// Reads the ISO form, its parts in their ranges and the date in the calendar.
bool ReadIsoParts(std::string_view text, TIsoDateTime& t) {
    std::string_view s = TrimBlanks(text);
    if (s.size() < 10 || !ReadFixedDigits(s, 0, 4, t.Year) || s[4] != '-' ||
        !ReadFixedDigits(s, 5, 2, t.Month) || s[7] != '-' || !ReadFixedDigits(s, 8, 2, t.Day)) {
        return false;
    }
    t.HasTime = s.size() > 10;
    if (t.HasTime) {
        if ((s[10] != 'T' && s[10] != ' ') || s.size() < 16 || !ReadFixedDigits(s, 11, 2, t.Hour) ||
            s[13] != ':' || !ReadFixedDigits(s, 14, 2, t.Minute)) {
            return false;
        }
        size_t p = 16;
        if (p < s.size() && s[p] == ':') {
            if (!ReadFixedDigits(s, p + 1, 2, t.Second)) return false;
            p += 3;
            if (p < s.size() && s[p] == '.') {
                size_t q = SkipDigits(s, p + 1);
                if (q == p + 1) return false;
                // Milliseconds; finer digits are dropped.
                for (size_t i = p + 1; i < p + 4; ++i)
                    t.MSec = t.MSec * 10 + (i < q ? s[i] - '0' : 0);
                p = q;
            }
        }
        if (p != s.size() || t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
    }
    using namespace std::chrono;
    t.Date = year_month_day{year{t.Year}, month{static_cast<unsigned>(t.Month)},
                            day{static_cast<unsigned>(t.Day)}};
    return t.Year >= 1 && t.Date.ok();
}

} // namespace

std::optional<double> ReadIsoDateTime(std::string_view text, bool* hasTime) {
    TIsoDateTime t;
    if (!ReadIsoParts(text, t)) return std::nullopt;
    using namespace std::chrono;
    constexpr year_month_day epoch{year{1899}, December, day{30}};
    double days = static_cast<double>((sys_days{t.Date} - sys_days{epoch}).count());
    double frac = (((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second) * 1000.0 + t.MSec) / 86400000.0;
    if (hasTime != nullptr) *hasTime = t.HasTime;
    // Before the epoch the time still counts forwards from midnight.
    return days < 0 ? days - frac : days + frac;
}

namespace {

// -?(0|[1-9] and up to 17 more digits): what the number test below finds an integer the library
// reads, told in one pass; most integer columns hold nothing else.
bool IsPlainInteger(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    if (t.empty() || t.size() > 18 || (t.size() > 1 && t.front() == '0')) return false;
    return std::all_of(t.begin(), t.end(), IsDigit<char>);
}

// -?(0|[1-9] digits) . digits, shorter than the thousands of digits a number needs to leave the
// range the library reads: what the test below finds a number and no integer, told in one
// pass; most columns of amounts hold nothing else.
bool IsPlainFraction(std::string_view t) {
    if (t.size() >= 4000) return false;
    size_t i = !t.empty() && t.front() == '-' ? 1 : 0;
    const size_t whole = i;
    i = SkipDigits(t, i);
    if (i == whole || (i - whole > 1 && t[whole] == '0')) return false;
    if (i == t.size() || t[i] != '.') return false;
    const size_t fraction = i + 1;
    i = SkipDigits(t, fraction);
    return i == t.size() && i > fraction;
}

} // namespace

void TZovTypeGuess::Add(std::string_view text) {
    FAny = true;
    std::string_view t = TrimBlanks(text);
    // A column that some value has ruled out for a type is not tested for it again.
    if (FNumber && !IsPlainInteger(t)) {
        if (IsPlainFraction(t)) {
            FInteger = false; // a number, not an integer
        } else {
            TNumberForm form;
            FNumber = IsNumberSyntax(t, true, form);
            // An integer the library reads is a number it reads too.
            const bool integer = FNumber && form.Integral && ConvertInteger(t).has_value();
            // Without an exponent, a number needs thousands of digits to leave the range the
            // library reads: shorter ones need not be converted to know it.
            auto inRange = [t] {
                return t.size() < 4000 && std::none_of(t.begin(), t.end(),
                                                       [](char c) { return c == 'e' || c == 'E'; });
            };
            bool exact = false;
            FNumber = FNumber && (integer || inRange() || ConvertNumber(t, exact).has_value());
            FInteger = FInteger && integer;
        }
    }
    if (FBoolean) FBoolean = EqualsAsciiNoCase(t, "true") || EqualsAsciiNoCase(t, "false");
    if (FDateTime) {
        // Told without the day count, which only the values need.
        TIsoDateTime parts;
        FDateTime = ReadIsoParts(t, parts);
        FDate = FDate && FDateTime && !parts.HasTime;
    } else {
        FDate = false;
    }
}

TZovFieldType TZovTypeGuess::Result() const {
    if (!FAny) return TZovFieldType::ftString;
    if (FInteger) return TZovFieldType::ftLargeint;
    if (FNumber) return TZovFieldType::ftFloat;
    if (FBoolean) return TZovFieldType::ftBoolean;
    if (FDate) return TZovFieldType::ftDate;
    if (FDateTime) return TZovFieldType::ftDateTime;
    return TZovFieldType::ftString;
}

TZovMemValue TextToMemValue(std::string_view text, TZovFieldType type) {
    TZovMemValue v;
    TextIntoMemValue(text, type, v);
    return v;
}

void TextIntoMemValue(std::string_view text, TZovFieldType type, TZovMemValue& value) {
    using TKind = TZovMemValue::TKind;
    switch (type) {
    case TZovFieldType::ftLargeint:
        if (auto v = ReadIntegerText(text)) {
            value.Kind = TKind::Integer;
            value.Int = *v;
            return;
        }
        throw EConvertError(QuotedUtf8(text) + u" is not a valid integer value");
    case TZovFieldType::ftFloat: {
        bool shortDecimal = false;
        if (auto v = ReadNumber(text, shortDecimal)) {
            value.Kind = TKind::Float;
            value.ShortDecimal = shortDecimal;
            value.Float = *v;
            return;
        }
        throw EConvertError(QuotedUtf8(text) + u" is not a valid floating point value");
    }
    case TZovFieldType::ftBoolean:
        if (auto v = ReadBooleanText(text)) {
            value.Kind = TKind::Boolean;
            value.Int = *v ? 1 : 0;
            return;
        }
        throw EConvertError(QuotedUtf8(text) + u" is not a valid boolean value");
    case TZovFieldType::ftDate: {
        bool hasTime = false;
        auto v = ReadIsoDateTime(text, &hasTime);
        if (v && !hasTime) {
            value.Kind = TKind::DateTime;
            value.Float = *v;
            return;
        }
        throw EConvertError(QuotedUtf8(text) + u" is not a valid date");
    }
    case TZovFieldType::ftDateTime:
        if (auto v = ReadIsoDateTime(text)) {
            value.Kind = TKind::DateTime;
            value.Float = *v;
            return;
        }
        throw EConvertError(QuotedUtf8(text) + u" is not a valid date and time");
    case TZovFieldType::ftBlob:
    case TZovFieldType::ftGraphic:
        value.Kind = TKind::Bytes;
        value.Bytes.assign(text);
        return;
    default:
        value.Kind = TKind::Text;
        AssignUtf8(value.Text, text);
        return;
    }
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadPictureFile(std::string_view path, const std::string& baseDir) {
    std::string full(path);
    if (!full.empty() && full.front() != '/') full = baseDir + full;
    std::string bytes;
    if (int err = TryReadFile(full, bytes)) {
        throw EConvertError(u"cannot read picture file " + QuotedUtf8(path) + u": " +
                            ErrnoText(err));
    }
    return bytes;
}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kBlock = 256 * 1024;

} // namespace

TSourceBytes::TSourceBytes(const std::string& path, const String& source) : FSource(source) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    int err = FFd < 0 ? errno : (::fstat(FFd, &st) != 0 ? errno : 0);
    if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    if (err != 0) {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
        throw EIOError(FSource + u": cannot open the file: " + ErrnoText(err));
    }
    FBuffer.resize(kBlock);
}

TSourceBytes::~TSourceBytes() {
    if (FFd >= 0) ::close(FFd);
}

void TSourceBytes::SkipBom() {
    while (FText.size() - FPos < kBom.size() && Fill()) {
    }
    if (FText.substr(FPos).starts_with(kBom)) FPos += kBom.size();
}

namespace {

// The first CR or LF in [p, end), or null: sixteen bytes at a time while there are as many.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\n' || *p == '\r') return p;
    }
    return nullptr;
}

} // namespace

bool TSourceBytes::NextLine(std::string_view& line) {
    for (;;) {
        const size_t rest = FText.size() - FPos;
        if (rest == 0) {
            if (!FEnd && Fill()) continue;
            return false;
        }
        const char* begin = FText.data() + FPos;
        const char* end = FindLineEnd(begin, begin + rest);
        if (end != nullptr) {
            size_t stop = static_cast<size_t>(end - begin) + 1;
            if (*end == '\r') {
                // Whether an LF follows is known only with the next byte.
                if (stop == rest && !FEnd && Fill()) continue;
                if (stop < FText.size() - FPos && begin[stop] == '\n') ++stop;
            }
            line = FText.substr(FPos, stop);
            FPos += stop;
            return true;
        }
        if (!FEnd && Fill()) continue;
        line = FText.substr(FPos);
        FPos = FText.size();
        return true;
    }
}

void TSourceBytes::Seek(int64_t offset) {
    if (offset >= FBase && offset <= FBase + static_cast<int64_t>(FText.size())) {
        FPos = static_cast<size_t>(offset - FBase);
        return;
    }
    // Only a file leaves parts of its bytes unread.
    if (::lseek(FFd, offset, SEEK_SET) < 0) ReadFault(errno);
    FBase = offset;
    FPos = 0;
    FText = std::string_view(FBuffer.data(), 0);
    FEnd = false;
}

// Keeps the unread bytes and reads more after them; false when the file has no more.
bool TSourceBytes::Fill() {
    if (FFd < 0 || FEnd) return false;
    const size_t keep = FText.size() - FPos;
    if (keep > 0) std::memmove(FBuffer.data(), FText.data() + FPos, keep);
    FBase += static_cast<int64_t>(FPos);
    FPos = 0;
    // A line longer than the buffer makes it grow.
    if (keep == FBuffer.size()) FBuffer.resize(FBuffer.size() * 2);
    ssize_t got;
    do {
        got = ::read(FFd, FBuffer.data() + keep, FBuffer.size() - keep);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ReadFault(errno);
    FText = std::string_view(FBuffer.data(), keep + static_cast<size_t>(got));
    if (got == 0) FEnd = true;
    return got > 0;
}

void TSourceBytes::ReadFault(int err) const {
    throw EIOError(FSource + u": cannot read the file: " + ErrnoText(err));
}

} // namespace zov
