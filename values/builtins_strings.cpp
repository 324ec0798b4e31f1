// The string and number functions and the power routines.
#include "values/builtins.h"

#include "language/language_tables.h"
#include "platform/numbers.h"
#include "values/builtins_common.h"

#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cmath>

namespace zov {

// ---- Power routines ----

long double ipwr(long double X, int32_t N) {
    // Widened to 64 bits before the sign is turned, because the negation of the lowest 32-bit
    // value does not fit in 32 bits.
    int64_t k = N < 0 ? -int64_t{N} : int64_t{N};
    long double r = 1;
    // Raises by repeated squaring: X is squared while k is even, and multiplied into r when k is
    // odd. For N = 10, k goes 10, 5 and r becomes X^2, then 4, 2, 1 and r becomes X^2 * X^8. No
    // square is computed that the result does not use.
    while (k > 0) {
        while (k % 2 == 0) {
            k /= 2;
            X *= X;
        }
        r *= X;
        --k;
    }
    // Tested before the reciprocal is taken, so a negative exponent whose positive power overflows
    // raises as well, instead of giving 0.
    if (std::isinf(r)) throw EOverflow(String(OverflowMsg));
    if (N < 0) {
        // r is 0 when X is 0, or when the power became too small to represent. Neither has a
        // usable reciprocal.
        if (r == 0) throw EZeroDivide(String(ZeroDivideMsg));
        return 1 / r;
    }
    return r;
}

long double pwr(long double X, long double Y) {
    // Comes first, so a base of 0 with exponent 0 gives 1.
    if (Y == 0) return 1;
    if (X == 0 && Y > 0) return 0;
    // Whole exponents that fit go to ipwr, which multiplies and so accepts a negative base: (-2)^3
    // is -8. Fractional or larger ones need the logarithm, which a negative base does not have, so
    // those raise.
    if (Y != std::trunc(Y) || std::fabs(Y) > 2147483647.0L) {
        if (X < 0) throw EInvalidOp(String(InvalidOpMsg));
        // A positive Y with a zero base has returned already, so here the exponent is negative.
        // For whole exponents ipwr raises the same error itself.
        if (X == 0) throw EZeroDivide(String(ZeroDivideMsg));
        return CheckFloat(std::exp(Y * std::log(X)));
    }
    return ipwr(X, static_cast<int32_t>(Y));
}

namespace {

/// What one argument of a string or number function must be, and its two messages.
struct TArgRule {
    // A row is found by the function's id together with the argument's zero-based index. CheckArg
    // raises kindMsg when the argument has no value and typeMsg when its type is not the one
    // given; CheckedCopy also asks for its copy in that type.
    int32_t id;
    uint8_t index;
    TZovDataType type;
    std::u16string_view kindMsg;
    std::u16string_view typeMsg;
};

// Expands to the three rows of one function, whose messages name all three spellings. The last row
// ends without a comma because the place of use supplies it.
#define ZOV_MIDLIKE(ID)                                                                            \
    TArgRule{ID, 0, zovdtString,                                                                   \
             u"First operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression ",  \
             u"First operand of string type expected in functions \"MID\", \"COPY\", "             \
             u"\"SUBSTR\", expression "},                                                          \
        TArgRule{ID, 1, zovdtNumber,                                                               \
                 u"Second operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", "         \
                 u"expression ",                                                                   \
                 u"Second operand of numeric type expected in functions \"MID\", \"COPY\", "       \
                 u"\"SUBSTR\", expression "},                                                      \
        TArgRule {                                                                                 \
        ID, 2, zovdtNumber,                                                                        \
            u"Third operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression ",   \
            u"Third operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", " \
            u"expression "                                                                         \
    }

// The messages differ in small ways from function to function ("Function"/"Functions",
// "in function"/"in functions"); hosts compare them, so each is written out as raised.
constexpr std::array ArgRules{
    TArgRule{zovfnTRIM, 0, zovdtString, u"Operand type unknown. Function \"TRIM\", expression ",
             u"Operand of string type expected. Function \"TRIM\", expression "},
    ZOV_MIDLIKE(zovfnMID),
    ZOV_MIDLIKE(zovfnSUBSTR),
    ZOV_MIDLIKE(zovfnCOPY),
    TArgRule{zovfnUPPER, 0, zovdtString, u"Operand type unknown. Function \"UPPER\", expression ",
             u"Operand of string type expected. Function \"UPPER\", expression "},
    TArgRule{zovfnLOWER, 0, zovdtString, u"Operand type unknown. Function \"LOWER\", expression ",
             u"Operand of string type expected. Function \"LOWER\", expression "},
    TArgRule{zovfnPOS, 0, zovdtString, u"First operand type unknown. Function \"POS\", expression ",
             u"First operand of string type expected in function \"POS\", expression "},
    TArgRule{zovfnPOS, 1, zovdtString,
             u"Second operand type unknown. Functions \"POS\", expression ",
             u"Second operand of string type expected in functions \"POS\", expression "},
    TArgRule{zovfnSTR, 0, zovdtNumber,
             u"First operand type unknown. Functions \"STR\", expression ",
             u"First operand of numeric type expected in function \"STR\", expression "},
    TArgRule{zovfnSTR, 1, zovdtNumber,
             u"Second operand type unknown. Function \"STR\", expression ",
             u"Second operand of numeric type expected in functions \"STR\", expression "},
    TArgRule{zovfnSTR, 2, zovdtNumber, u"Third operand type unknown. Function \"STR\", expression ",
             u"Third operand of numeric type expected in function \"STR\", expression "},
    TArgRule{zovfnVAL, 0, zovdtString, u"Operand type unknown. Function \"VAL\", expression ",
             u"Operand of string type expected. Function \"VAL\", expression "},
    TArgRule{zovfnFORMATFLOAT, 0, zovdtString,
             u"First operand type unknown. Functions \"FLOATFORMAT\", expression ",
             u"First operand of string type expected in function \"FLOATFORMAT\", expression "},
    TArgRule{zovfnFORMATFLOAT, 1, zovdtNumber,
             u"Second operand type unknown. Function \"FLOATFORMAT\", expression ",
             u"Second operand of numeric type expected in functions \"FLOATFORMAT\", expression "},
    TArgRule{zovfnINT, 0, zovdtNumber, u"Operand type unknown. Function \"INT\", expression ",
             u"Operand of numeric type expected. Function \"INT\", expression "},
    TArgRule{zovfnFRAC, 0, zovdtNumber, u"Operand type unknown. Function \"FRAC\", expression ",
             u"Operand of numeric type expected. Function \"FRAC\", expression "},
    TArgRule{zovfnROUND, 0, zovdtNumber,
             u"First operand type unknown. Functions \"ROUND\", expression ",
             u"First operand of numeric type expected in function \"ROUND\", expression "},
    TArgRule{zovfnROUND, 1, zovdtNumber,
             u"Second operand type unknown. Function \"ROUND\", expression ",
             u"Second operand of numeric type expected in functions \"ROUND\", expression "},
    TArgRule{zovfnPOWER, 0, zovdtNumber,
             u"First operand type unknown. Functions \"POWER\", expression ",
             u"First operand of numeric type expected in function \"POWER\", expression "},
    TArgRule{zovfnPOWER, 1, zovdtNumber,
             u"Second operand type unknown. Function \"POWER\", expression ",
             u"Second operand of numeric type expected in functions \"POWER\", expression "},
    TArgRule{zovfnINTPOWER, 0, zovdtNumber,
             u"First operand type unknown. Functions \"INTPOWER\", expression ",
             u"First operand of numeric type expected in function \"INTPOWER\", expression "},
    // The message speaks of an integer, but only the number type is checked here; a fraction
    // fails later in the integer read.
    TArgRule{zovfnINTPOWER, 1, zovdtNumber,
             u"Second operand type unknown. Function \"INTPOWER\", expression ",
             u"Second operand of integer numeric type expected in functions \"INTPOWER\", "
             u"expression "},
};
#undef ZOV_MIDLIKE

const TArgRule& RuleOf(int32_t id, std::size_t index) {
    for (const auto& r : ArgRules) {
        if (r.id == id && r.index == index) return r;
    }
    // A pair without a row is a programming mistake: a new function, or a new optional argument,
    // needs its row in ArgRules before DoStringNumber checks it. Where asserts are disabled, the
    // first row is used instead.
    assert(false && "every argument of a string or number function has a rule");
    return ArgRules.front();
}

/// Counts, positions, widths and exponents use the low 32 bits of the integer read.
int32_t Int32Of(const TZovReportVariable& v) {
    // Higher bits are dropped, not clamped: 4294967299, which is 2^32 + 3, is read as 3.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.AsInteger())));
}

// The mapping follows the default locale and handles the text as a whole, so the length can
// change: "ß" becomes "SS" in upper case. That is why the result is built from the mapped length
// and not from s.size().
String CaseMapped(const String& s, bool upper) {
    icu::UnicodeString mapped(reinterpret_cast<const UChar*>(s.data()),
                              static_cast<int32_t>(s.size()));
    if (upper) {
        mapped.toUpper(icu::Locale::getDefault());
    } else {
        mapped.toLower(icu::Locale::getDefault());
    }
    return String(reinterpret_cast<const char16_t*>(mapped.getBuffer()),
                  static_cast<std::size_t>(mapped.length()));
}

String Mid(const String& s, int32_t start, bool hasCount, int32_t count) {
    const auto len = static_cast<int64_t>(s.size());
    if (!hasCount) {
        // Without a count, a start below 1 gives an empty text. With a count it is moved up to 1
        // instead, so start 0 on "ABCDE" gives "" here but "AB" with count 2.
        if (start < 1 || start > len) return String();
        return s.substr(static_cast<std::size_t>(start - 1));
    }
    if (count < 0) return String();
    int64_t from = std::max<int64_t>(start, 1);
    if (from > len) return String();
    // Cuts the count to what is left: start 4 and count 10 on "ABCDE" give min(10, 5 - 4 + 1) = 2,
    // so "DE". The count is not shortened when the start was moved up to 1.
    int64_t n = std::min<int64_t>(count, len - from + 1);
    return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n));
}

/// The fixed notation of STR: "." as decimal point, no thousands separators.
String FixedText(long double x, int32_t decimals) {
    // Works on a copy, so the separator set here does not reach the shared default settings.
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = u'.';
    return FloatToStrF(x, TFloatFormat::ffFixed, 18, std::clamp(decimals, 0, 18), fs);
}

String PadLeft(const String& s, int32_t width) {
    // Widths above 255 are treated as 255. Text that already fills the width is returned whole,
    // not cut.
    width = std::min(width, 255);
    // The size is made signed for this test. Compared as unsigned, a negative width would look
    // huge and the padding below would be built from it.
    if (static_cast<int64_t>(s.size()) >= width) return s;
    return String(static_cast<std::size_t>(width) - s.size(), u' ') + s;
}

} // namespace

void TZovBuiltins::CheckArg(int32_t udfnumber, const TZovUDFArgs& Args, std::size_t index,
                            const String& ExprText) const {
    const TArgRule& rule = RuleOf(udfnumber, index);
    const TZovUDFArg& a = Arg(Args, index);
    if (!IsValue(a)) RaiseBuiltin(rule.kindMsg, ExprText);
    if (ArgType(a) != rule.type) RaiseBuiltin(rule.typeMsg, ExprText);
}

// Checks before copying, so a wrong argument raises the function's own message and Copy is asked
// for a type the argument already has.
TZovBuiltins::TVarPtr TZovBuiltins::CheckedCopy(int32_t udfnumber, const TZovUDFArgs& Args,
                                                std::size_t index, const String& ExprText) const {
    CheckArg(udfnumber, Args, index, ExprText);
    return Copy(Arg(Args, index), RuleOf(udfnumber, index).type);
}

void TZovBuiltins::DoStringNumber(int32_t udfnumber, const TZovUDFArgs& Args,
                                  TZovReportVariable& result, const String& ExprText) {
    // The first argument is checked first and copied last; the others are checked, copied
    // and read in turn, so a bad second argument stops the call before the third is seen.
    CheckArg(udfnumber, Args, 0, ExprText);
    // Delays the copy of the first argument until a branch has dealt with the others. StrText
    // copies that argument itself, so STR does not use this.
    auto first = [&] { return Copy(Args[0], RuleOf(udfnumber, 0).type); };
    switch (udfnumber) {
    case zovfnTRIM:
        result.SetAsString(TrimString(first()->AsString()));
        return;
    case zovfnMID:
    case zovfnSUBSTR:
    case zovfnCOPY: {
        // The temporary copy lives to the end of the statement, which is long enough for Int32Of
        // to take its value.
        const int32_t start = Int32Of(*CheckedCopy(udfnumber, Args, 1, ExprText));
        const bool hasCount = Args.size() > 2;
        const int32_t count = hasCount ? Int32Of(*CheckedCopy(udfnumber, Args, 2, ExprText)) : 0;
        result.SetAsString(Mid(first()->AsString(), start, hasCount, count));
        return;
    }
    case zovfnUPPER:
    case zovfnLOWER:
        result.SetAsString(CaseMapped(first()->AsString(), udfnumber == zovfnUPPER));
        return;
    case zovfnPOS: {
        const String s = CheckedCopy(udfnumber, Args, 1, ExprText)->AsString();
        const String sub = first()->AsString();
        // The first argument is the text looked for and the second the text searched. "lo" in
        // "hello" is found at offset 3 and reported as 4. An empty text is treated as not found,
        // since find would report it at offset 0 and the result would be 1.
        const std::size_t p = sub.empty() ? String::npos : s.find(sub);
        result.SetAsInteger(p == String::npos ? 0 : static_cast<int64_t>(p) + 1);
        return;
    }
    case zovfnSTR:
        result.SetAsString(StrText(Args, ExprText));
        return;
    case zovfnVAL: {
        String s = first()->AsString();
        // Accepts the user's decimal separator by turning its first occurrence into ".": with a
        // comma set, "3,5" is read as "3.5".
        const char16_t sep = FRun.FormatSettings().DecimalSeparator;
        if (sep != u'.') {
            const std::size_t p = s.find(sep);
            if (p != String::npos) s[p] = u'.';
        }
        long double v = 0;
        // Text that cannot be read as a number gives 0 and raises nothing; v is reset in case the
        // attempt left something in it.
        if (!TryValFloat(s, v)) v = 0;
        result.SetAsFloat(v);
        return;
    }
    case zovfnFORMATFLOAT: {
        const long double x = CheckedCopy(udfnumber, Args, 1, ExprText)->AsFloat();
        const String pattern = first()->AsString();
        result.SetAsString(TrimString(FormatFloat(pattern, x, DefaultFormatSettings())));
        return;
    }
    case zovfnINT:
        // Goes toward zero, and FRAC keeps the rest with its sign: -2.75 gives -2 here and -0.75
        // there, so the two add up to the argument.
        result.SetAsFloat(std::trunc(first()->AsFloat()));
        return;
    case zovfnFRAC: {
        const long double x = first()->AsFloat();
        result.SetAsFloat(x - std::trunc(x));
        return;
    }
    case zovfnROUND: {
        const int32_t d = Args.size() > 1 ? Int32Of(*CheckedCopy(udfnumber, Args, 1, ExprText)) : 0;
        const long double x = first()->AsFloat();
        // Rounds the magnitude and puts the sign back at the end, so halves go away from zero:
        // -2.5 gives 3 and then -3. With d = 1, 1.25 scales to 12.5, rounds to 13 and returns as
        // 1.3. A negative d rounds to tens or hundreds: 1234 with d = -2 scales to 12.34 and ends
        // as 1200.
        const long double m = std::fabs(x);
        const long double s = x < 0 ? -1 : 1;
        // Beyond 32 bits the scaled value is truncated as a whole number instead of wrapping.
        const long double scaled = d == 0 ? m : CheckFloat(m * ipwr(10, d));
        const long double t = std::trunc(scaled);
        // Narrowing to double lets a fraction that misses one half by less than double can show
        // count as a half and round up.
        const double f = static_cast<double>(scaled - t);
        const long double n = f >= 0.5 ? t + 1 : t;
        result.SetAsFloat(CheckFloat(d == 0 ? s * n : ipwr(10, -d) * s * n));
        return;
    }
    case zovfnPOWER: {
        const long double y = CheckedCopy(udfnumber, Args, 1, ExprText)->AsFloat();
        result.SetAsFloat(pwr(first()->AsFloat(), y));
        return;
    }
    case zovfnINTPOWER: {
        // Read as an integer, unlike the exponent of POWER, which keeps its fraction and lets pwr
        // choose the method.
        const int32_t n = Int32Of(*CheckedCopy(udfnumber, Args, 1, ExprText));
        result.SetAsFloat(ipwr(first()->AsFloat(), n));
        return;
    }
    default:
        return;
    }
}

// Handles STR with one, two or three arguments: the number alone in general notation, or in fixed
// notation with a width and optional decimals. It relies on DoStringNumber having checked the
// first argument.
String TZovBuiltins::StrText(const TZovUDFArgs& Args, const String& ExprText) {
    if (Args.size() < 2) {
        String s =
            TrimString(FloatToStr(Copy(Args[0], zovdtNumber)->AsFloat(), DefaultFormatSettings()));
        // STR writes "." whatever the user's separator.
        const std::size_t p = s.find(FRun.FormatSettings().DecimalSeparator);
        if (p != String::npos) s[p] = u'.';
        return s;
    }
    const int32_t width = Int32Of(*CheckedCopy(zovfnSTR, Args, 1, ExprText));
    const bool hasDecimals = Args.size() > 2;
    // Without a third argument the number is shown with no decimals: 2.75 with width 5 becomes "3"
    // after four blanks.
    const int32_t decimals = hasDecimals ? Int32Of(*CheckedCopy(zovfnSTR, Args, 2, ExprText)) : 0;
    const String text = FixedText(Copy(Args[0], zovdtNumber)->AsFloat(), decimals);
    // A width below 1 together with decimals means no padding in the result: 3.14159 with width 0
    // and 2 decimals gives "3.14". With width 8 the same text gets four blanks in front.
    if (hasDecimals && width < 1) return TrimString(PadLeft(text, 18));
    return PadLeft(text, width);
}

} // namespace zov
