// Plain text to RTF text, and fresh output file names.
#pragma once

#include <zovrtf/string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zov {

/// The RTF text of s; characters above U+00FF become Unicode escapes with a fallback byte
/// when unicodeByDefault is on, and otherwise the hexadecimal escape of their byte in the
/// ANSI code page ("?" when it has none).
String TextToRtf(std::u16string_view s, bool unicodeByDefault);
/// The same appended to out.
void AppendTextRtf(String& out, std::u16string_view s, bool unicodeByDefault);
/// The most bytes the RTF text of n characters takes: a Unicode escape with its fallback
/// byte is 12 ("\\u65535 \\'3f"), and a group marks the fallbacks' count.
constexpr std::size_t MaxRtfTextBytes(std::size_t n) {
    return n * 12 + 7;
}
/// The same as ASCII bytes at out, which has room for MaxRtfTextBytes(s.size()); gives
/// their end.
char* WriteTextRtf(char* out, std::u16string_view s, bool unicodeByDefault);

/// Whether TextToRtf changes the text: a control character it spells as a keyword, a
/// backslash or brace, or a character past ASCII.
constexpr bool NeedsRtfEscapes(std::u16string_view s) {
    for (char16_t c : s) {
        if (c >= 0x80 || c == u'\\' || c == u'{' || c == u'}' || c == u'\t' || c == u'\v' ||
            c == u'\f' || c == u'\r')
            return true;
    }
    return false;
}

/// A tick count as upper-case hexadecimal digits without leading zeros ("0" for zero).
String TickPart(uint32_t ticks);

/// Directory + "/" (when missing) + Prefix + TickPart(ticks) + four hex digits of random
/// + extension ("." put in front when missing; none when empty).
String MakeFileName(const String& directory, const String& prefix, const String& extension,
                    uint32_t ticks, uint16_t random);

} // namespace zov
