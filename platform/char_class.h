// ASCII character classes and case, for template bytes and UTF-16 text alike. RTF control
// words, field names and keywords are ASCII whatever the locale, so nothing here asks the C
// library, whose answers follow the process locale.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace zov {

/// A byte or a UTF-16 code unit (and the int a byte reader returns, -1 at the end).
template <class C>
concept CharUnit = std::integral<C> && !std::same_as<C, bool>;

template <CharUnit C> constexpr bool IsUpperAscii(C c) {
    return c >= C('A') && c <= C('Z');
}
template <CharUnit C> constexpr bool IsLowerAscii(C c) {
    return c >= C('a') && c <= C('z');
}
/// An ASCII letter; national letters are not.
template <CharUnit C> constexpr bool IsLetter(C c) {
    return IsUpperAscii(c) || IsLowerAscii(c);
}
template <CharUnit C> constexpr bool IsDigit(C c) {
    return c >= C('0') && c <= C('9');
}
/// The value of a hexadecimal digit in either case, or -1.
template <CharUnit C> constexpr int HexDigitValue(C c) {
    if (IsDigit(c)) return static_cast<int>(c - C('0'));
    if (c >= C('a') && c <= C('f')) return static_cast<int>(c - C('a')) + 10;
    if (c >= C('A') && c <= C('F')) return static_cast<int>(c - C('A')) + 10;
    return -1;
}
template <CharUnit C> constexpr bool IsHexDigit(C c) {
    return HexDigitValue(c) >= 0;
}
/// Blank or tab.
template <CharUnit C> constexpr bool IsBlank(C c) {
    return c == C(' ') || c == C('\t');
}
/// Blank, tab, line feed, vertical tab, form feed or carriage return.
template <CharUnit C> constexpr bool IsSpace(C c) {
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <CharUnit C> constexpr C ToUpperAscii(C c) {
    return IsLowerAscii(c) ? static_cast<C>(c - C('a') + C('A')) : c;
}
template <CharUnit C> constexpr C ToLowerAscii(C c) {
    return IsUpperAscii(c) ? static_cast<C>(c - C('A') + C('a')) : c;
}
/// Upper-cases the ASCII letters of text in place, keeping its room.
template <CharUnit C> void UpperCaseAsciiInPlace(std::basic_string<C>& text) {
    for (C& c : text)
        c = ToUpperAscii(c);
}

namespace char_class_detail {
template <CharUnit C>
constexpr bool EqualsAsciiNoCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    return true;
}
} // namespace char_class_detail

/// Equal but for ASCII case.
constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    return char_class_detail::EqualsAsciiNoCase(a, b);
}
constexpr bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    return char_class_detail::EqualsAsciiNoCase(a, b);
}

static_assert(IsLetter('z') && IsLetter(u'A') && !IsLetter('@') && !IsLetter('[') &&
              !IsLetter(u'\u00E9') && !IsLetter(char(0xE9)));
static_assert(IsDigit('0') && IsDigit(u'9') && !IsDigit('/') && !IsDigit(':'));
static_assert(HexDigitValue('f') == 15 && HexDigitValue(u'A') == 10 && HexDigitValue('g') == -1 &&
              HexDigitValue('9') == 9 && !IsHexDigit('G'));
static_assert(IsSpace('\r') && IsSpace('\t') && !IsSpace('\x0E') && IsBlank('\t') &&
              !IsBlank('\n'));
static_assert(ToUpperAscii('q') == 'Q' && ToUpperAscii(u'\u00E9') == u'\u00E9' &&
              ToLowerAscii(u'Q') == u'q' && ToLowerAscii('[') == '[' && ToUpperAscii('`') == '`');
static_assert(EqualsAsciiNoCase(u"NoReset", u"NORESET") && !EqualsAsciiNoCase("ab", "abc") &&
              !EqualsAsciiNoCase("[", "{"));

} // namespace zov
