/*
 * Turns UTF-16 text into ASCII-only RTF and builds names for output files. WriteTextRtf does the
 * escaping into a raw buffer its caller has sized; AppendTextRtf supplies that buffer and widens
 * the result into a String, and TextToRtf goes that way only when something needs escaping. The
 * report's methods pass in what varies: txt2rtf its Unicode setting, CreateFileName the clock and
 * a random number. The free functions therefore depend on their arguments alone, apart from the
 * ANSI code page.
 */
#include "rtf/text_encoding.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/zovrtf.h>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>

namespace zov {

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// The characters RTF takes as they are: ASCII but for the ones spelled below.
constexpr auto kPlainRtf = [] {
    // Filled at compile time from NeedsRtfEscapes, so the table and that test cannot disagree; LF
    // and NUL, for example, count as plain.
    std::array<bool, 0x80> t{};
    for (char16_t c = 0; c < 0x80; ++c)
        t[c] = !NeedsRtfEscapes(std::u16string_view(&c, 1));
    return t;
}();

// Copies the plain characters of s from i on, narrowed to bytes; gives where they end.
std::size_t CopyPlain(std::u16string_view s, std::size_t i, char*& out) {
    // The range test must come first: it guards the index into the 128-entry table.
    for (; i < s.size() && s[i] < 0x80 && kPlainRtf[s[i]]; ++i)
        *out++ = static_cast<char>(s[i]);
    return i;
}

char* PutAscii(char* out, std::string_view ascii) {
    std::memcpy(out, ascii.data(), ascii.size());
    return out + ascii.size();
}

char* PutHexByte(char* out, unsigned b) {
    out[0] = '\\';
    out[1] = '\'';
    out[2] = static_cast<char>(kHex[(b >> 4) & 0xF]);
    out[3] = static_cast<char>(kHex[b & 0xF]);
    return out + 4;
}

} // namespace

String TextToRtf(std::u16string_view s, bool unicodeByDefault) {
    if (!NeedsRtfEscapes(s)) return String(s);
    String out;
    AppendTextRtf(out, s, unicodeByDefault);
    return out;
}

char* WriteTextRtf(char* out, std::u16string_view s, bool unicodeByDefault) {
    char* const start = out;
    // Most texts are plain throughout.
    std::size_t i = CopyPlain(s, 0, out);
    if (i == s.size()) return out;
    // The ANSI code page, taken once and only when a character needs it.
    std::shared_ptr<const TCodePageTable> ansi;
    auto ansiByte = [&ansi](char16_t c) {
        if (!ansi) ansi = AnsiTable();
        return ansi->ByteOf(c);
    };
    bool hasUnicode = false;
    while (i < s.size()) {
        const char16_t c = s[i++];
        switch (c) {
        case u'\t':
            out = PutAscii(out, "\\tab ");
            break;
        case u'\v':
            out = PutAscii(out, "\\line ");
            break;
        case u'\f':
            out = PutAscii(out, "\\page ");
            break;
        case u'\r':
            out = PutAscii(out, "\\par ");
            break;
        case u'\\':
            out = PutAscii(out, "\\\\");
            break;
        case u'{':
            out = PutAscii(out, "\\{");
            break;
        case u'}':
            out = PutAscii(out, "\\}");
            break;
        default:
            if (c <= 0xFF) {
                // U+0080 to U+00FF are written as their own code, without asking the code page:
                // U+00E9 gives \'E9.
                out = PutHexByte(out, c);
            } else if (unicodeByDefault) {
                hasUnicode = true;
                out = PutAscii(out, "\\u");
                out = std::to_chars(out, out + 5, static_cast<unsigned>(c)).ptr;
                *out++ = ' ';
                const int b = ansiByte(c);
                out = PutHexByte(out, b < 0 ? unsigned{'?'} : static_cast<unsigned>(b));
            } else {
                // A raw 8-bit byte is not RTF text: readers show a control character or drop it.
                const int b = ansiByte(c);
                if (b >= 0x80)
                    out = PutHexByte(out, static_cast<unsigned>(b));
                else
                    *out++ = b < 0 ? '?' : static_cast<char>(b);
            }
            break;
        }
        i = CopyPlain(s, i, out);
    }
    // Readers must skip exactly one fallback byte after each Unicode escape.
    if (hasUnicode) {
        constexpr std::string_view open = "{\\uc1 ";
        // The group is put round text already written, which moves up six bytes; the two ranges
        // may overlap, hence memmove. These six bytes and the closing brace are the 7 in
        // MaxRtfTextBytes.
        std::memmove(start + open.size(), start, static_cast<std::size_t>(out - start));
        std::memcpy(start, open.data(), open.size());
        out += open.size();
        *out++ = '}';
    }
    return out;
}

void AppendTextRtf(String& out, std::u16string_view s, bool unicodeByDefault) {
    char small[256];
    std::string large;
    char* room = small;
    // Up to 20 characters fit the stack buffer (20 * 12 + 7 = 247); 21 could need 259 bytes and go
    // to the heap.
    if (MaxRtfTextBytes(s.size()) > sizeof small) {
        large.resize(MaxRtfTextBytes(s.size()));
        room = large.data();
    }
    const char* end = WriteTextRtf(room, s, unicodeByDefault);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(end - room));
    // WriteTextRtf emits only bytes below 0x80, so widening each char to a UTF-16 unit keeps its
    // value.
    std::copy(static_cast<const char*>(room), end, out.begin() + static_cast<std::ptrdiff_t>(at));
}

String TickPart(uint32_t ticks) {
    String out;
    for (int shift = 28; shift >= 0; shift -= 4) {
        char16_t d = kHex[(ticks >> shift) & 0xF];
        // Leading zeros are dropped but the last digit stays: 0x1A0 gives "1A0" and 0 gives "0".
        if (out.empty() && d == u'0' && shift > 0) continue;
        out += d;
    }
    return out;
}

String MakeFileName(const String& directory, const String& prefix, const String& extension,
                    uint32_t ticks, uint16_t random) {
    String name = directory;
    if (!name.empty() && name.back() != u'/') name += u'/';
    name += prefix + TickPart(ticks);
    // The random part keeps its zeros: "out", "r", "doc", ticks 0x1F and random 0xA give
    // "out/r1F000A.doc".
    for (int shift = 12; shift >= 0; shift -= 4)
        name += kHex[(random >> shift) & 0xF];
    if (!extension.empty()) {
        if (extension.front() != u'.') name += u'.';
        name += extension;
    }
    return name;
}

String TZovBaseRTFReport::txt2rtf(std::u16string_view s) const {
    return TextToRtf(s, FUnicodeByDefault);
}

String TZovBaseRTFReport::CreateFileName(const String& Directory, const String& Prefix) {
    return CreateFileName(Directory, Prefix, u".doc");
}

String TZovBaseRTFReport::CreateFileName(const String& Directory, const String& Prefix,
                                         const String& Extension) {
    // An empty directory skips the check and gives a name without a path.
    if (!Directory.empty() && !DirectoryExists(Directory)) {
        throw EIOError(u"CreateFileName: directory " + Directory + u" does not exist");
    }
    using namespace std::chrono;
    // Milliseconds cut to 32 bits start over after about 49.7 days; the random part helps to tell
    // apart names made in the same millisecond.
    auto ticks = static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    std::mt19937 gen(static_cast<uint32_t>(system_clock::now().time_since_epoch().count()));
    auto random = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 65534)(gen));
    return MakeFileName(Directory, Prefix, Extension, ticks, random);
}

} // namespace zov
