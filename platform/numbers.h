// Number to text and text to number under the user's format settings.
#pragma once

#include <zovrtf/settings.h>
#include <zovrtf/string.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zov {

/// The float-to-text kinds, in the order the number formats number them (0 to 4).
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

/// The general text of v: 15 significant digits, no trailing zeros, exponent form ("1E20",
/// "1.5E-7") when the integer part has more than 15 digits or the value is below 0.0001.
String FloatToStr(long double v, const TFormatSettings& fs);
/// The value that FloatToStr's text of a finite v (15 significant digits) reads back as, in
/// integer arithmetic instead of through the text; v itself when not finite.
long double GeneralRoundTrip(long double v);

/// v written in one of the float-to-text kinds. precision: significant digits (1 to 18);
/// digits: minimum exponent digits (general, exponent: 0 to 4) or digits after the decimal
/// separator (fixed, number, currency: 0 to 18). byDigits takes the general path through
/// the spelled digits for the fixed and number kinds too; the two must agree (tests compare).
String FloatToStrF(long double v, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs, bool byDigits = false);
/// FloatToStrF's text put into out, whose room is kept.
void AssignFloatToStrF(String& out, long double v, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs);

/// v written through a number-format pattern: 0 and # placeholders, ".", "," thousands,
/// E+ E- e+ e- exponents, quoted literals, up to three ";" sections (positive;negative;zero).
/// Rounds half away from zero; an empty pattern gives FloatToStr.
String FormatFloat(std::u16string_view pattern, long double v, const TFormatSettings& fs);

/// Reads a number written with the settings' decimal separator and an optional exponent;
/// blanks around it are allowed. False when s is not such a number or overflows.
bool TryStrToFloat(std::u16string_view s, long double& v, const TFormatSettings& fs);
/// As TryStrToFloat; raises EConvertError "'s' is not a valid floating point value".
long double StrToFloat(std::u16string_view s, const TFormatSettings& fs);

/// The strict reader of numbers written with ".": optional leading blanks, sign, digits,
/// fraction, exponent, and nothing after them (a trailing blank is an error).
bool TryValFloat(std::u16string_view s, long double& v);

/// Reads a 64-bit integer: optional leading blanks, sign, decimal digits or hexadecimal
/// digits after "$" or "0x"; nothing after them. False on overflow.
bool TryStrToInt64(std::u16string_view s, int64_t& v);
/// As TryStrToInt64; raises EConvertError "'s' is not a valid integer value".
int64_t StrToInt64(std::u16string_view s);

/// The 18 significant digits of v as every formatting function starts from them, with "-"
/// in front when negative: v = 0.digits x 10^exponent. byLibrary takes the C library's
/// conversion instead of the integer one; the two must agree (tests compare them).
std::string DecimalDigits(long double v, int& exponent, bool byLibrary = false);
/// The readers' conversion of an ASCII number (sign, digits, ".", exponent) as the readers
/// above accept it; byLibrary takes strtold instead of the exact fast path.
bool ReadAsciiNumber(const std::string& ascii, long double& v, bool byLibrary = false);
/// Appends the decimal digits of value, zeros in front up to minDigits, without allocating.
void AppendDecimal(String& out, int64_t value, int minDigits = 0);
/// The exact fast path of ReadAsciiNumber alone: false, v untouched, for more than 19
/// significant digits or a power of ten beyond 10^27 either way.
bool ReadExactDecimal(std::string_view ascii, long double& v);
/// A plain decimal alone, [+-] digits [. digits] with a digit somewhere, read in one pass as
/// ReadExactDecimal reads it, with its digits from the first nonzero one; false, v untouched,
/// for any other text and where ReadExactDecimal would be false.
bool ReadPlainDecimal(std::string_view ascii, long double& v, int& significant);

} // namespace zov
