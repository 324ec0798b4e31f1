// Text types of the report library and the process-wide ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zov {

/// Text is UTF-16; every rule on characters works on char16_t code units.
using String = std::u16string;
/// Template bytes, RTF output and fragments are bytes.
using ByteString = std::string;

/// UTF-8 to UTF-16; malformed sequences become U+FFFD.
String FromUtf8(std::string_view utf8);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

/// Sets the process-wide ANSI code page (a single-byte code page such as 1252 or 1251).
/// Raises zov::Exception when the code page is unknown or not single-byte.
void SetAnsiCodePage(int codePage);
/// The process-wide ANSI code page, 1252 unless changed.
int AnsiCodePage();

/// Bytes to text through the ANSI code page, one byte to one code unit.
String AnsiToString(std::string_view bytes);
/// Text to bytes through the ANSI code page, one code unit to one byte; "?" where none fits.
ByteString StringToAnsi(std::u16string_view text);
/// One character through the ANSI code page; -1 when it has no byte there.
int CharToAnsiByte(char16_t c);

/// Plain ASCII conveniences used throughout the engine.
String AsciiToString(std::string_view ascii);
String IntToStr(int64_t value);
String UpperCaseAscii(std::u16string_view text);
String TrimString(std::u16string_view text);
/// The part of text TrimString keeps, without a copy: blanks and control characters trimmed,
/// as the platform's Trim does. Inline, as the compile trims every field several times.
inline std::u16string_view TrimView(std::u16string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ')
        ++b;
    while (e > b && text[e - 1] <= u' ')
        --e;
    return text.substr(b, e - b);
}
/// Cuts text down to part, a view of text itself (as TrimView gives), in place: the text keeps
/// its room, where assigning the part would copy it into a new one.
inline void CutDownTo(String& text, std::u16string_view part) {
    const auto from = static_cast<std::size_t>(part.data() - text.data());
    text.erase(from + part.size());
    text.erase(0, from);
}

} // namespace zov
