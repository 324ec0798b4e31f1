// Field text extraction: CutRtString separates a field's RTF into the text the author typed and
// the formatting around it; KillPar takes the paragraph mark of a block command that stands
// alone in its paragraph.
#include "rtf/field_text.h"

#include <zovrtf/zovrtf.h>

#include "platform/code_page.h"
#include "rtf/field_scanner.h"

#include <string_view>

namespace zov {

namespace {

constexpr size_t kPadding = 10;

// A named quote control word at pos (just after the backslash), not followed by a letter or
// digit.
bool WordAt(std::u16string_view s, size_t pos, std::u16string_view word) {
    if (s.substr(pos, word.size()) != word) return false;
    char16_t after = pos + word.size() < s.size() ? s[pos + word.size()] : u' ';
    return !IsLetter(after) && !IsDigit(after);
}

} // namespace

bool IsFieldTextChar(char16_t c) {
    if (c >= 0x20 && c <= 0x5B) return true;
    if (c == 0x5D || (c >= 0x5F && c <= 0x7A) || c == 0x7C) return true;
    if (c >= 0x7E && c <= 0x44F) return true;
    // Typographic double quotes delimit string constants like their control-word forms do.
    return c == u'\u201C' || c == u'\u201D';
}

String SqueezeFieldText(std::u16string_view text) {
    String trimmed = TrimString(text);
    String r;
    bool inQuote = false;
    bool dropSpaces = true;
    char16_t open = 0;
    for (char16_t c : trimmed) {
        if (inQuote) {
            r += c;
            if (IsRightQuoteChar(open, c)) inQuote = false;
        } else if (IsLeftQuoteChar(c)) {
            inQuote = true;
            open = c;
            r += c;
        } else if (c == u'[') {
            dropSpaces = false;
        } else if (c == u']') {
            dropSpaces = true;
        } else if (c != u' ' || !dropSpaces) {
            r += c;
        }
    }
    return TrimString(r);
}

void TZovBaseRTFReport::CutRtString(const String& rtstring, String& fldstring, String& outstring) {
    fldstring.clear();
    outstring.clear();
    const auto table = AnsiTable();
    const size_t ln = rtstring.size();
    // Padding lets every look-ahead past the end read spaces.
    const String s = rtstring + String(kPadding, u' ');
    const std::u16string_view sv(s);
    String fld;
    bool SkipCharAfterUnicode = false;
    int32_t SkippedCount = 0;
    // Fallback characters after a "\u" character are dropped, however they are written.
    auto AddNextChar = [&](char16_t c) {
        if (!SkipCharAfterUnicode) {
            fld += c;
            return;
        }
        ++SkippedCount;
        if (SkippedCount >= FUnicodeSkipCount) {
            SkipCharAfterUnicode = false;
            SkippedCount = 0;
        }
    };

    size_t f = 0;
    while (f < ln) {
        const char16_t c = s[f];
        if (c == u'{') {
            outstring += c;
            ++f;
            FUcStack.Push(FUnicodeSkipCount);
            // A paragraph-numbering group never holds field text.
            if (ln - f >= 7 && sv.substr(f, 5) == u"\\*\\pn" &&
                (s[f + 5] == u' ' || IsLetter(s[f + 5]))) {
                int32_t depth = 1;
                while (depth > 0 && f < ln) {
                    char16_t g = s[f++];
                    outstring += g;
                    if (g == u'\\' && f < ln) {
                        outstring += s[f++]; // an escaped brace does not count
                    } else if (g == u'{') {
                        ++depth;
                    } else if (g == u'}') {
                        --depth;
                    }
                }
                if (depth == 0) FUnicodeSkipCount = FUcStack.Pop();
            }
        } else if (c == u'}') {
            outstring += c;
            ++f;
            FUnicodeSkipCount = FUcStack.Pop();
        } else if (c == u'\\') {
            const char16_t n = s[f + 1];
            if (n == u'\\' || n == u'{' || n == u'}') {
                AddNextChar(n);
                f += 2;
            } else if (n == u'~') {
                AddNextChar(u' ');
                f += 2;
            } else if (n == u'\'') {
                int hi = HexDigitValue(s[f + 2]);
                int lo = HexDigitValue(s[f + 3]);
                int value = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
                if (value > 0) AddNextChar(table->CharOf(static_cast<uint8_t>(value)));
                f += 4;
            } else if ((n == u'u' || n == u'U') &&
                       (IsDigit(s[f + 2]) || (s[f + 2] == u'-' && IsDigit(s[f + 3])))) {
                // Negative numbers stand for characters above U+7FFF.
                size_t start = f + 2;
                size_t end = start + (s[start] == u'-' ? 1 : 0);
                while (end < s.size() && IsDigit(s[end]))
                    ++end;
                int32_t code = RtfDigitsToInt(sv.substr(start, end - start));
                AddNextChar(static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFF));
                f = end;
                if (s[f] == u' ') ++f;
                SkipCharAfterUnicode = true;
                SkippedCount = 0;
            } else if (WordAt(sv, f + 1, u"lquote") || WordAt(sv, f + 1, u"rquote")) {
                AddNextChar(u'\'');
                f += 7;
                if (s[f] == u' ') ++f;
            } else if (WordAt(sv, f + 1, u"ldblquote") || WordAt(sv, f + 1, u"rdblquote")) {
                AddNextChar(n == u'l' ? u'\u201C' : u'\u201D');
                f += 10;
                if (s[f] == u' ') ++f;
            } else {
                // A control word or symbol goes out whole, with the space that ends it. A line
                // break ends it too: some word processors break lines after control words.
                size_t end = f + 1;
                while (end < s.size() && s[end] != u'\\' && s[end] != u' ' && s[end] != u'{' &&
                       s[end] != u'}' && s[end] != u'\n')
                    ++end;
                std::u16string_view word = sv.substr(f, end - f);
                outstring += word;
                if (end < s.size() && s[end] == u' ') {
                    outstring += u' ';
                    ++end;
                }
                if (word.size() > 3 && (word[1] == u'u' || word[1] == u'U') &&
                    (word[2] == u'c' || word[2] == u'C') && IsDigit(word[3])) {
                    size_t d = 3;
                    while (d < word.size() && IsDigit(word[d]))
                        ++d;
                    FUnicodeSkipCount = RtfDigitsToInt(word.substr(3, d - 3));
                }
                f = end;
            }
        } else if (IsFieldTextChar(c)) {
            AddNextChar(c);
            ++f;
        } else {
            outstring += c;
            ++f;
        }
    }
    fldstring = SqueezeFieldText(fld);
}

String TZovBaseRTFReport::KillPar() {
    const int32_t saved = Fpnt;
    bool emptyBefore = true;
    auto readRange = [this](int32_t from, int32_t to) {
        ByteString bytes;
        Fpnt = from;
        while (Fpnt < to && !FileEof()) {
            uint8_t b = 0;
            ReadFb(b);
            if (b != kEofByte && Fpnt <= to) bytes += static_cast<char>(b);
        }
        return bytes;
    };
    // The cut of the text before the command must not count its braces a second time: the
    // scanner has already walked them.
    const int32_t keepCount = FUnicodeSkipCount;
    const TZovIntStack keepStack = FUcStack;
    if (FLastBoundaryPnt > -1 && FLastBoundaryPnt < FKwdPnt) {
        String fld, out;
        CutRtString(AnsiToString(readRange(FLastBoundaryPnt, FKwdPnt)), fld, out);
        if (!fld.empty()) emptyBefore = false;
    }
    FUnicodeSkipCount = keepCount;
    FUcStack = keepStack;

    Fpnt = saved;
    ByteString collected;
    bool found = false;
    while (!FileEof()) {
        uint8_t b = 0;
        ReadFb(b);
        if (b == kEofByte) break;
        collected += static_cast<char>(b);
        if (b == '\\') {
            ByteString la = getns(4);
            if (ToUpperAscii(la[0]) == 'P' && ToUpperAscii(la[1]) == 'A' &&
                ToUpperAscii(la[2]) == 'R' && !IsLetter(static_cast<uint8_t>(la[3])) &&
                !IsDigit(static_cast<uint8_t>(la[3]))) {
                found = true;
                break;
            }
        }
    }
    if (found) {
        collected.pop_back();
        String between = AnsiToString(collected);
        String fld, out;
        CutRtString(between, fld, out);
        if (fld.empty() && emptyBefore) {
            FLastBoundaryPnt = Fpnt - 1;
            IncPnt(3);
            if (!FileEof() && FPFile[static_cast<size_t>(Fpnt - 1)] == ' ') IncPnt(1);
            return between;
        }
    }
    // Nothing is taken: the scanner walks these bytes again and counts their braces then.
    FUnicodeSkipCount = keepCount;
    FUcStack = keepStack;
    Fpnt = saved;
    return String();
}

} // namespace zov
