/*
 * Turns UTF-16 text into RTF and builds names for output files. The text conversion copies runs of
 * plain ASCII whole and spells the other characters one at a time; txt2rtf reaches it through
 * TextToRtf, which returns a copy at once when nothing needs escaping. CreateFileName checks the
 * directory and takes the clock and random values, then leaves the assembly to MakeFileName, whose
 * result depends on its arguments alone.
 */
#include "rtf/text_encoding.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/zovrtf.h>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/numbers.h"

#include <array>
#include <chrono>
#include <random>

namespace zov {

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

void AppendHexByte(String& out, unsigned b) {
    out += u"\\'";
    out += kHex[(b >> 4) & 0xF];
    out += kHex[b & 0xF];
}

} // namespace

String TextToRtf(std::u16string_view s, bool unicodeByDefault) {
    if (!NeedsRtfEscapes(s)) return String(s);
    String out;
    AppendTextRtf(out, s, unicodeByDefault);
    return out;
}

void AppendTextRtf(String& out, std::u16string_view s, bool unicodeByDefault) {
    // The ASCII characters written as they are; the others are spelled below.
    static constexpr auto kPlain = [] {
        // Built at compile time from NeedsRtfEscapes, so the copy loop and that test cannot
        // disagree. A line feed counts as plain and is copied raw.
        std::array<bool, 0x80> t{};
        for (char16_t c = 0; c < 0x80; ++c)
            t[c] = !NeedsRtfEscapes(std::u16string_view(&c, 1));
        return t;
    }();
    // Returns the index of the first character at or after from that is not plain, or s.size().
    // The test against 0x80 must come before the lookup, because the table has only 128 entries.
    auto plainRun = [&s](size_t from) {
        while (from < s.size() && s[from] < 0x80 && kPlain[s[from]])
            ++from;
        return from;
    };
    size_t i = plainRun(0);
    if (i == s.size()) {
        out += s;
        return;
    }
    // The caller's string may already hold text, so the place where this call's output begins is
    // kept for the group opened at the end.
    const size_t start = out.size();
    out.reserve(start + s.size() + 8);
    // The ANSI code page, taken once and only when a character needs it.
    std::shared_ptr<const TCodePageTable> ansi;
    auto ansiByte = [&ansi](char16_t c) {
        if (!ansi) ansi = AnsiTable();
        return ansi->ByteOf(c);
    };
    bool hasUnicode = false;
    out.append(s.data(), i);
    // At the top of each pass i stands on a character that is not plain; the run of plain ones
    // after it is copied before the next pass.
    while (i < s.size()) {
        const char16_t c = s[i++];
        switch (c) {
        case u'\t':
            out += u"\\tab ";
            break;
        case u'\v':
            out += u"\\line ";
            break;
        case u'\f':
            out += u"\\page ";
            break;
        case u'\r':
            out += u"\\par ";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'{':
            out += u"\\{";
            break;
        case u'}':
            out += u"\\}";
            break;
        default:
            // Characters from U+0080 to U+00FF use their own code as the byte, without asking the
            // code page: U+00E9 becomes \'E9.
            if (c <= 0xFF) {
                AppendHexByte(out, c);
            } else if (unicodeByDefault) {
                hasUnicode = true;
                out += u"\\u";
                AppendDecimal(out, c);
                out += u' ';
                const int b = ansiByte(c);
                AppendHexByte(out, b < 0 ? unsigned{'?'} : static_cast<unsigned>(b));
            } else {
                // A raw 8-bit byte is not RTF text: readers show a control character or drop it.
                const int b = ansiByte(c);
                if (b >= 0x80)
                    AppendHexByte(out, static_cast<unsigned>(b));
                else
                    out += b < 0 ? u'?' : static_cast<char16_t>(b);
            }
            break;
        }
        const size_t run = plainRun(i);
        out.append(s.data() + i, run - i);
        i = run;
    }
    // Readers must skip exactly one fallback byte after each Unicode escape.
    if (hasUnicode) {
        // The group covers only what this call appended, and closing it restores the skip count
        // that was in force before.
        out.insert(start, u"{\\uc1 ");
        out += u'}';
    }
}

String TickPart(uint32_t ticks) {
    String out;
    for (int shift = 28; shift >= 0; shift -= 4) {
        char16_t d = kHex[(ticks >> shift) & 0xF];
        // Zeros are dropped only until the first digit is out, so 0xA0 gives "A0"; the last
        // position is exempt, or zero would give an empty string.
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
    // The random part keeps its zeros: directory "out", prefix "r", ticks 0x1A2F, random 0x00B7
    // and extension "doc" give "out/r1A2F00B7.doc".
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
    // An empty directory passes and yields a name relative to the current one. The file itself is
    // neither created nor looked for.
    if (!Directory.empty() && !DirectoryExists(Directory)) {
        throw EIOError(u"CreateFileName: directory " + Directory + u" does not exist");
    }
    using namespace std::chrono;
    // The cast keeps the low 32 bits of the milliseconds, so the value wraps after about 49.7
    // days.
    auto ticks = static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    std::mt19937 gen(static_cast<uint32_t>(system_clock::now().time_since_epoch().count()));
    auto random = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 65534)(gen));
    return MakeFileName(Directory, Prefix, Extension, ticks, random);
}

} // namespace zov
