// Field text extraction: CutRtString separates a field's RTF into the text the author typed and
// the formatting around it; KillPar takes the paragraph mark of a block command that stands
// alone in its paragraph.
#include "rtf/field_text.h"
#include "rtf/template_cursor.h"

#include <zovrtf/zovrtf.h>

#include "platform/code_page.h"
#include "rtf/field_scanner.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zov {

namespace {

constexpr size_t kPadding = 10;
// A token that ends this many characters before the end of a cut reads nothing past that end,
// so a longer cut of the same start reads it the same way.
constexpr size_t kCutLookAhead = 8;
static_assert(kCutLookAhead < kPadding);

// The ASCII characters the squeeze acts on: blanks, brackets and quotes.
constexpr std::array<bool, 0x80> kSqueezeMarks = [] {
    std::array<bool, 0x80> marks{};
    for (char16_t c : std::u16string_view(u" []"))
        marks[c] = true;
    for (char16_t c = 0; c < 0x80; ++c)
        if (IsLeftQuoteChar(c)) marks[c] = true;
    return marks;
}();

// KillPar's first look at a range reads this many bytes; each next look twice as many.
constexpr size_t kFirstTextProbe = 64;

// Field text that survives the squeeze: anything but blanks, control characters and the
// brackets that only mark kept spaces.
bool IsSignificantFieldChar(char16_t c) {
    return c > u' ' && c != u'[' && c != u']';
}

// A named quote control word at pos (just after the backslash), not followed by a letter or
// digit.
bool WordAt(std::u16string_view s, size_t pos, std::u16string_view word) {
    if (s.substr(pos, word.size()) != word) return false;
    char16_t after = pos + word.size() < s.size() ? s[pos + word.size()] : u' ';
    return !IsLetter(after) && !IsDigit(after);
}

// A "\cell" or "\row" control word (nested ones too) among template bytes [from, to) (1-based).
bool HoldsCellEnd(const ByteArray& bytes, int32_t from, int32_t to) {
    const auto end = static_cast<size_t>(to - 1);
    for (auto i = static_cast<size_t>(from - 1); i < end; ++i) {
        if (bytes[i] != '\\') continue;
        size_t j = i + 1;
        ByteString word;
        while (j < end && IsAsciiLetter(bytes[j]))
            word += ToLowerAscii(static_cast<char>(bytes[j++]));
        if (word == "cell" || word == "row" || word == "nestcell" || word == "nestrow") return true;
        // An escaped backslash is passed over whole.
        i = word.empty() ? j : j - 1;
    }
    return false;
}

} // namespace

String SqueezeFieldText(std::u16string_view text) {
    String r;
    SqueezeFieldTextInto(text, r);
    return r;
}

void SqueezeFieldTextInto(std::u16string_view text, String& r) {
    const std::u16string_view trimmed = TrimView(text);
    // Written in place: the text only gets shorter.
    r.resize(trimmed.size());
    size_t n = 0;
    bool inQuote = false;
    bool dropSpaces = true;
    char16_t open = 0;
    for (char16_t c : trimmed) {
        // Most characters of a field are none of those the squeeze looks at.
        if (!inQuote && c < 0x80 && !kSqueezeMarks[c]) {
            r[n++] = c;
            continue;
        }
        if (inQuote) {
            r[n++] = c;
            if (IsRightQuoteChar(open, c)) inQuote = false;
        } else if (IsLeftQuoteChar(c)) {
            inQuote = true;
            open = c;
            r[n++] = c;
        } else if (c == u'[') {
            dropSpaces = false;
        } else if (c == u']') {
            dropSpaces = true;
        } else if (c != u' ' || !dropSpaces) {
            r[n++] = c;
        }
    }
    r.resize(n);
    CutDownTo(r, TrimView(r));
}

size_t TZovBaseRTFReport::CutRtText(const String& rtstring, String& fld, String& outstring,
                                    bool stopAtText) {
    const auto table = AnsiTable();
    const size_t ln = rtstring.size();
    // Padding lets every look-ahead past the end read spaces.
    const String s = rtstring + String(kPadding, u' ');
    const std::u16string_view sv(s);
    fld.reserve(fld.size() + ln);
    size_t firstText = String::npos;
    bool textAdded = false;
    bool SkipCharAfterUnicode = false;
    int32_t SkippedCount = 0;
    // Fallback characters after a "\u" character are dropped, however they are written.
    auto AddNextChar = [&](char16_t c) {
        if (!SkipCharAfterUnicode) {
            fld += c;
            textAdded = textAdded || IsSignificantFieldChar(c);
            return;
        }
        ++SkippedCount;
        if (SkippedCount >= FScan->UnicodeSkipCount) {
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
            FScan->UcStack.Push(FScan->UnicodeSkipCount);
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
                if (depth == 0) FScan->UnicodeSkipCount = FScan->UcStack.Pop();
            }
        } else if (c == u'}') {
            outstring += c;
            ++f;
            FScan->UnicodeSkipCount = FScan->UcStack.Pop();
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
                    FScan->UnicodeSkipCount = RtfDigitsToInt(word.substr(3, d - 3));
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
        if (textAdded && firstText == String::npos) {
            firstText = f;
            if (stopAtText) break;
        }
    }
    return firstText;
}

void TZovBaseRTFReport::CutRtString(const String& rtstring, String& fldstring, String& outstring) {
    outstring.clear();
    // Most fields are typed text alone: no group, control word or escape to take apart.
    if (std::all_of(rtstring.begin(), rtstring.end(),
                    [](char16_t c) { return IsFieldTextChar(c); })) {
        SqueezeFieldTextInto(rtstring, fldstring);
        return;
    }
    String fld;
    CutRtText(rtstring, fld, outstring, false);
    SqueezeFieldTextInto(fld, fldstring);
}

bool TZovBaseRTFReport::FindFieldText(ByteString& bytes, const TZovRangeReader& read) {
    const int32_t keepCount = FScan->UnicodeSkipCount;
    const TZovIntStack keepStack = FScan->UcStack;
    // The range is read and cut in growing steps, so that text near its start is found
    // without reading the rest: a paragraph of many commands is read once, not once each.
    for (size_t limit = kFirstTextProbe;; limit *= 2) {
        const bool complete = read(bytes, limit);
        FScan->UnicodeSkipCount = keepCount;
        FScan->UcStack = keepStack;
        String fld, out;
        const size_t text = CutRtText(AnsiToString(bytes), fld, out, true);
        // A partial range counts only text that its end cannot change.
        if (text != String::npos && (complete || text + kCutLookAhead <= bytes.size())) {
            return true;
        }
        if (complete) return false;
    }
}

String TZovBaseRTFReport::KillPar() {
    const int32_t saved = FTpl->Pnt;
    // The cuts must not count braces a second time: the scanner has walked those before the
    // command and walks those after it again unless the mark is taken.
    const int32_t keepCount = FScan->UnicodeSkipCount;
    const TZovIntStack keepStack = FScan->UcStack;
    auto restore = [&] {
        FScan->UnicodeSkipCount = keepCount;
        FScan->UcStack = keepStack;
        FTpl->Pnt = saved;
    };
    if (FScan->LastBoundaryPnt > -1 && FScan->LastBoundaryPnt < FScan->KwdPnt) {
        // Text once found before a command stays before every later command of the paragraph.
        bool textBefore =
            FScan->TextBoundaryPnt == FScan->LastBoundaryPnt && FScan->KwdPnt >= FScan->TextSeenTo;
        if (!textBefore) {
            FTpl->Pnt = FScan->LastBoundaryPnt;
            ByteString bytes;
            textBefore = FindFieldText(bytes, [this](ByteString& b, size_t limit) {
                while (FTpl->Pnt < FScan->KwdPnt && !FileEof() && b.size() < limit) {
                    uint8_t x = 0;
                    ReadFb(x);
                    if (x != kEofByte && FTpl->Pnt <= FScan->KwdPnt) b += static_cast<char>(x);
                }
                return FTpl->Pnt >= FScan->KwdPnt || FileEof();
            });
            if (textBefore) {
                FScan->TextBoundaryPnt = FScan->LastBoundaryPnt;
                FScan->TextSeenTo = FTpl->Pnt;
            }
            restore();
        }
        if (textBefore) return String();
    }

    // "\par" after a backslash just read; "\pard" and "\par2" are not paragraph marks.
    auto atParWord = [this] {
        ByteString la = getns(4);
        auto up = [](char x) { return (x >= 'a' && x <= 'z') ? static_cast<char>(x - 32) : x; };
        return up(la[0]) == 'P' && up(la[1]) == 'A' && up(la[2]) == 'R' &&
               !IsAsciiLetter(static_cast<uint8_t>(la[3])) &&
               !IsDecimalDigit(static_cast<uint8_t>(la[3]));
    };
    bool found = false;
    ByteString between;
    const bool textAfter = FindFieldText(between, [&](ByteString& b, size_t limit) {
        while (!found && !FileEof() && b.size() < limit) {
            uint8_t x = 0;
            ReadFb(x);
            if (x == kEofByte) break;
            b += static_cast<char>(x);
            if (x == '\\' && atParWord()) {
                found = true;
                b.pop_back();
            }
        }
        return found || FileEof();
    });
    if (found && !textAfter) {
        // The braces up to the mark stay counted by the cut: nobody walks them again.
        FScan->LastBoundaryPnt = FTpl->Pnt - 1;
        IncPnt(3);
        if (!FileEof() && FTpl->PFile[static_cast<size_t>(FTpl->Pnt - 1)] == ' ') IncPnt(1);
        return AnsiToString(between);
    }
    restore();
    return String();
}

String TZovBaseRTFReport::KillParInCell() {
    if (!FScan->TableRowOpen) return KillPar();
    const int32_t from = FTpl->Pnt;
    const TZovScanState scan = *FScan;
    String between = KillPar();
    if (FTpl->Pnt == from || !HoldsCellEnd(FTpl->PFile, from, FTpl->Pnt)) return between;
    FTpl->Pnt = from;
    *FScan = scan;
    return String();
}

} // namespace zov
