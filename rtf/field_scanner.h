// Byte-level helpers of the template field scanner and the quote tests on text characters.
#pragma once

#include <zovrtf/string.h>

#include "platform/char_class.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zov {

/// Byte that stands for "past the end of the template".
inline constexpr uint8_t kEofByte = 0x1A;
/// A field body is abandoned once it reaches this many template bytes.
inline constexpr int32_t kMaxFieldBytes = 10000;

/// ASCII letter test on a byte or character.
constexpr bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
/// Decimal digit test on a byte or character.
constexpr bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

/// The value of a control word's parameter: decimal digits after an optional "-". Word
/// processors read overlong parameters without complaint, so the value is clamped to 32 bits;
/// nullopt when there are no digits or anything else among them.
std::optional<int32_t> RtfParamValue(std::string_view text);
std::optional<int32_t> RtfParamValue(std::u16string_view text);

/// The value of a run of decimal digits, optionally after a "-", clamped as RtfParamValue;
/// raises EConvertError "'digits' is not a valid integer value" when there is no number.
int32_t RtfDigitsToInt(std::u16string_view digits);

/// True for the characters that open a quoted text: " ' ` ~ « » “ ”.
constexpr bool IsLeftQuoteChar(char16_t c) {
    switch (c) {
    case u'"':
    case u'\'':
    case u'`':
    case u'~':
    case u'\u00AB':
    case u'\u00BB':
    case u'\u201C':
    case u'\u201D':
        return true;
    default:
        return false;
    }
}

/// True when rc closes a quote opened by lc.
constexpr bool IsRightQuoteChar(char16_t lc, char16_t rc) {
    switch (lc) {
    case u'"':
    case u'\'':
    case u'`':
    case u'~':
        return rc == lc;
    case u'\u00AB':
    case u'\u00BB':
        return rc == u'\u00BB';
    case u'\u201C':
    case u'\u201D':
        return rc == u'\u201D';
    default:
        return false;
    }
}

/// True when s has more than two characters, opens with a quote, ends with the character that
/// closes it and holds that character nowhere between.
bool IsQuotedText(std::u16string_view s);

} // namespace zov
