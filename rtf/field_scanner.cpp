// The template field scanner: walks the RTF before each field into command-stream items and
// reads the field's RTF between its two backslash markers.
#include "rtf/field_scanner.h"
#include "rtf/document_tables.h"
#include "rtf/template_cursor.h"

#include <zovrtf/zovrtf.h>

#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <optional>
#include <string_view>

namespace zov {

namespace {

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLf = 0x0A;

// What must follow a keyword for a recogniser to hold.
enum class TNext { Any, NotLetter, Digit };

// The look-ahead (upper-cased) begins with word and the character after it passes next.
bool Ahead(std::string_view upperLook, std::string_view word, TNext next) {
    // Most candidates differ in their first byte.
    if (upperLook.size() < word.size() + 1 || upperLook[0] != word[0] ||
        upperLook.substr(0, word.size()) != word) {
        return false;
    }
    char after = upperLook[word.size()];
    switch (next) {
    case TNext::NotLetter:
        return !IsUpperAscii(after);
    case TNext::Digit:
        return IsDigit(after);
    case TNext::Any:
        break;
    }
    return true;
}

// Control bytes other than TAB are not read by look-aheads; the template's last byte always is.
bool IsSignificantAt(const ByteArray& file, int32_t lent, int32_t p) {
    const uint8_t b = file[static_cast<size_t>(p - 1)];
    return b >= 0x20 || b == kTab || p == lent;
}

// Gives put the next n significant bytes from the read position, the end byte for those past
// the template's end.
template <class TPut> void SignificantAhead(const TZovTemplateCursor& tpl, size_t n, TPut put) {
    // In locals: what put stores could otherwise change them.
    const ByteArray& file = tpl.PFile;
    const int32_t lent = tpl.Lent;
    size_t k = 0;
    for (int32_t p = std::max(tpl.Pnt, 1); k < n; ++p) {
        if (p > lent) {
            for (; k < n; ++k)
                put(static_cast<char>(kEofByte));
            return;
        }
        if (IsSignificantAt(file, lent, p)) {
            put(static_cast<char>(file[static_cast<size_t>(p - 1)]));
            ++k;
        }
    }
}

// The next significant bytes from a position, upper-cased: read in place, as the scanner
// looks ahead at every backslash and brace.
class TUpperLook {
public:
    static constexpr size_t kMax = 20;
    /// The next n significant bytes from the template's read position.
    TUpperLook(const TZovTemplateCursor& tpl, size_t n) : FSize(n) {
        assert(n <= kMax && "a look-ahead longer than any keyword");
        size_t k = 0;
        SignificantAhead(tpl, n, [&](char c) { FBytes[k++] = ToUpperAscii(c); });
    }
    std::string_view View() const { return {FBytes.data(), FSize}; }
    char operator[](size_t i) const { return FBytes[i]; }

private:
    std::array<char, kMax> FBytes;
    size_t FSize;
};

// The bytes the scanner acts on outside a field; every other byte is plain text to it.
constexpr bool IsRtfSpecial(uint8_t b) {
    return b == '\\' || b == '{' || b == '}';
}

// Boundary control words, in the order they are tried.
constexpr std::array<std::string_view, 7> kBoundaryWords{"TROWD", "ROW",  "CELL", "PAGE",
                                                         "SECT",  "LINE", "PAR"};

constexpr bool IsBoundaryInitial(char c) {
    return std::ranges::any_of(kBoundaryWords, [c](std::string_view w) { return w[0] == c; });
}

// The bytes that may open a quote in a field: the quote characters and the backslash of their
// control words.
constexpr auto kMayOpenQuote = [] {
    std::array<bool, 256> t{};
    for (int b : {0x93, 0x94, 0xAB, 0xBB, int{'"'}, int{'\''}, int{'`'}, int{'~'}, int{'\\'}})
        t[static_cast<size_t>(b)] = true;
    return t;
}();

// A byte of a field that neither marks, quotes, opens a group nor is passed over by the reader.
constexpr bool IsPlainFieldByte(uint8_t b) {
    return b >= 0x20 && b != '\\' && b != '{' && !kMayOpenQuote[b];
}

// Digits past the 32-bit range stop growing the value; it is clamped at the end.
template <class TChar> std::optional<int32_t> ParamValue(std::basic_string_view<TChar> text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t v = 0;
    for (TChar c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = std::min(v * 10 + (c - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -v : std::min(v, limit - 1));
}

} // namespace

std::optional<int32_t> RtfParamValue(std::string_view text) {
    return ParamValue(text);
}

std::optional<int32_t> RtfParamValue(std::u16string_view text) {
    return ParamValue(text);
}

int32_t RtfDigitsToInt(std::u16string_view digits) {
    std::optional<int32_t> v = RtfParamValue(digits);
    if (!v) throw EConvertError(u"'" + String(digits) + u"' is not a valid integer value");
    return *v;
}

bool IsQuotedText(std::u16string_view s) {
    if (s.size() <= 2 || !IsLeftQuoteChar(s.front()) || !IsRightQuoteChar(s.front(), s.back())) {
        return false;
    }
    return s.substr(1, s.size() - 2).find(s.back()) == std::u16string_view::npos;
}

bool TZovBaseRTFReport::LeftQuote(char16_t c) const {
    return IsLeftQuoteChar(c);
}

bool TZovBaseRTFReport::RightQuote(char16_t lc, char16_t rc) const {
    return IsRightQuoteChar(lc, rc);
}

bool TZovBaseRTFReport::IsQuoted(const String& s) const {
    return IsQuotedText(s);
}

void TZovBaseRTFReport::ReadFb(uint8_t& ch) {
    // The position in a local: a store through ch could otherwise change it.
    TZovTemplateCursor& t = *FTpl;
    int32_t p = std::max(t.Pnt, 1);
    ch = kEofByte;
    while (p <= t.Lent) {
        const uint8_t c = t.PFile[static_cast<size_t>(p - 1)];
        ++p;
        if (c >= 0x20 || c == kLf || c == kTab) {
            ch = c;
            break;
        }
    }
    t.Pnt = p;
}

ByteString TZovBaseRTFReport::getns(int32_t n) const {
    ByteString r;
    if (n >= 0) {
        SignificantAhead(*FTpl, static_cast<size_t>(n), [&r](char c) { r += c; });
        return r;
    }
    for (int32_t p = std::min(FTpl->Pnt - 1, FTpl->Lent); static_cast<int32_t>(r.size()) < -n;
         --p) {
        if (p < 1) {
            r.append(static_cast<size_t>(-n) - r.size(), static_cast<char>(kEofByte));
            break;
        }
        if (IsSignificantAt(FTpl->PFile, FTpl->Lent, p))
            r += static_cast<char>(FTpl->PFile[static_cast<size_t>(p - 1)]);
    }
    return r;
}

namespace {

// In double-byte code pages "\'5c" is often the second byte of a character whose first
// byte is the escape just before it. A run of high-byte escapes of odd length before the
// "\'5c" ends in such a lead byte. `at` is the 0-based index of the backslash.
bool FollowsLeadByte(const ByteArray& bytes, size_t at) {
    size_t run = 0;
    while (at >= 4 && bytes[at - 4] == '\\' && bytes[at - 3] == '\'') {
        int hi = HexDigitValue(bytes[at - 2]), lo = HexDigitValue(bytes[at - 1]);
        if (hi < 0 || lo < 0 || hi * 16 + lo < 0x81) break;
        ++run;
        at -= 4;
    }
    return run % 2 == 1;
}

} // namespace

bool TZovBaseRTFReport::IsFieldMarker(uint8_t ch) const {
    if (ch != '\\') return false;
    // A backslash before a line break is a paragraph mark (TextEdit writes them), not the
    // first half of an escaped backslash.
    if (!FileEof() && (FTpl->PFile[static_cast<size_t>(FTpl->Pnt - 1)] == '\n' ||
                       FTpl->PFile[static_cast<size_t>(FTpl->Pnt - 1)] == '\r')) {
        return false;
    }
    const TUpperLook la(*FTpl, 3);
    if (la[0] == '\\') return la[1] != '*';
    return la[0] == '\'' && la[1] == '5' && la[2] == 'C' &&
           !FollowsLeadByte(FTpl->PFile, static_cast<size_t>(FTpl->Pnt - 2));
}

bool TZovBaseRTFReport::IsBoundary(uint8_t ch) {
    if (ch != '\\') return false;
    // Most control words differ from every boundary word in their first letter.
    if (!IsBoundaryInitial(TUpperLook(*FTpl, 1)[0])) return false;
    const TUpperLook look(*FTpl, 7);
    const std::string_view la = look.View();
    for (std::string_view w : kBoundaryWords) {
        if (Ahead(la, w, TNext::NotLetter)) {
            FScan->LastBoundaryPnt = FTpl->Pnt - 1;
            return true;
        }
    }
    return false;
}

bool TZovBaseRTFReport::NeedToSkipBlock(uint8_t ch) const {
    if (ch != '{') return false;
    const TUpperLook look(*FTpl, 11);
    const std::string_view la = look.View();
    if (!FOptions.Contains(eoProcessFormFields) && Ahead(la, "\\FIELD", TNext::NotLetter)) {
        return true;
    }
    return Ahead(la, "\\*\\FLDINST", TNext::NotLetter) || Ahead(la, "\\PICT", TNext::NotLetter) ||
           Ahead(la, "\\OBJECT", TNext::NotLetter) || Ahead(la, "\\SHPRSLT", TNext::NotLetter);
}

bool TZovBaseRTFReport::isLeftQuote(uint8_t ch) {
    struct TForm {
        int32_t kind;
        const char16_t* str;
        int32_t skip;
    };
    auto set = [this](const TForm& f) {
        FScan->QuoteIndex = f.kind;
        FScan->QuoteStr = f.str;
        FScan->QuoteSkip = f.skip;
        return true;
    };
    switch (ch) {
    case 0x93:
        return set({1, u"\u201C", 1});
    case 0x94:
        return set({1, u"\u201D", 1});
    case 0xAB:
        return set({3, u"\u00AB", 1});
    case 0xBB:
        return set({3, u"\u00BB", 1});
    case '"':
        return set({4, u"\"", 1});
    case '\'':
        return set({5, u"'", 1});
    case '`':
        return set({6, u"`", 1});
    case '~':
        return set({7, u"~", 1});
    case '\\':
        break;
    default:
        return false;
    }
    // Every quote control word or escape starts with one of these: a field's closing marker
    // does not.
    if (const char first = TUpperLook(*FTpl, 1)[0]; first != '\'' && first != 'L' && first != 'R')
        return false;
    const TUpperLook look(*FTpl, 10);
    const std::string_view la = look.View();
    if (Ahead(la, "'93", TNext::Any)) return set({1, u"\\'93", 4});
    if (Ahead(la, "'94", TNext::Any)) return set({1, u"\\'94", 4});
    if (Ahead(la, "LQUOTE", TNext::NotLetter)) return set({2, u"\\lquote", 7});
    if (Ahead(la, "LDBLQUOTE", TNext::Any)) return set({8, u"\\ldblquote", 10});
    if (Ahead(la, "RDBLQUOTE", TNext::Any)) return set({8, u"\\rdblquote", 10});
    if (Ahead(la, "RQUOTE", TNext::NotLetter)) return set({2, u"\\rquote", 7});
    if (Ahead(la, "'AB", TNext::Any)) return set({3, u"\\'ab", 4});
    if (Ahead(la, "'BB", TNext::Any)) return set({3, u"\\'bb", 4});
    return false;
}

bool TZovBaseRTFReport::isRightQuote(uint8_t ch) {
    auto set = [this](const char16_t* str, int32_t skip) {
        FScan->QuoteStr = str;
        FScan->QuoteSkip = skip;
        return true;
    };
    const TUpperLook look(*FTpl, ch == '\\' ? 10 : 0);
    const std::string_view la = look.View();
    switch (FScan->QuoteIndex) {
    case 1:
    case 8:
        if (ch == 0x94) return set(u"\u201D", 1);
        if (Ahead(la, "'94", TNext::Any)) return set(u"\\'94", 4);
        if (Ahead(la, "RDBLQUOTE", TNext::Any)) return set(u"\\rdblquote", 10);
        return false;
    case 2:
    case 5:
        if (ch == '\'') return set(u"'", 1);
        if (Ahead(la, "RQUOTE", TNext::NotLetter)) return set(u"\\rquote", 7);
        return false;
    case 3:
        if (Ahead(la, "'BB", TNext::Any)) return set(u"\\'bb", 4);
        if (ch == 0xBB) return set(u"\u00BB", 1);
        return false;
    case 4:
        return ch == '"' && set(u"\"", 1);
    case 6:
        return ch == '`' && set(u"`", 1);
    case 7:
        return ch == '~' && set(u"~", 1);
    default:
        return false;
    }
}

void TZovBaseRTFReport::SkipBlock(bool write) {
    const int32_t start = std::max(FTpl->Pnt, 1);
    const auto size = static_cast<size_t>(std::max(FTpl->Lent, 0));
    const uint8_t* b = FTpl->PFile.data();
    size_t i = static_cast<size_t>(start - 1); // 0-based index of the byte to examine
    int32_t depth = 1;
    while (i < size) {
        uint8_t c = b[i];
        if (c == '\\') {
            if (i + 4 < size && ToLowerAscii(b[i + 1]) == 'b' && ToLowerAscii(b[i + 2]) == 'i' &&
                ToLowerAscii(b[i + 3]) == 'n' && IsDigit(b[i + 4])) {
                // Binary data is counted, never examined: it may hold any brace.
                size_t j = i + 4;
                while (j < size && IsDecimalDigit(b[j]))
                    ++j;
                const std::string_view digits(reinterpret_cast<const char*>(b) + i + 4, j - i - 4);
                const auto count = static_cast<uint64_t>(RtfParamValue(digits).value_or(0));
                i = static_cast<size_t>(std::min<uint64_t>(j + 1 + count, size));
                continue;
            }
            // An escaped brace or backslash is text.
            if (i + 1 < size && (b[i + 1] == '{' || b[i + 1] == '}' || b[i + 1] == '\\')) {
                i += 2;
                continue;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            ++i;
            break;
        }
        ++i;
    }
    FTpl->Pnt = static_cast<int32_t>(std::min(i, size)) + 1;
    if (write) wrBlock(FTpl->PFile, start - 1, FTpl->Pnt - start);
}

int32_t TZovBaseRTFReport::NestingAhead() const {
    // The paragraph's properties follow "\pard": control words up to its first text or group.
    const auto size = static_cast<size_t>(std::max(FTpl->Lent, 0));
    const uint8_t* b = FTpl->PFile.data();
    size_t i = static_cast<size_t>(FTpl->Pnt - 1) + 4; // past "pard"
    const size_t limit = std::min(size, i + 1024);
    while (i < limit) {
        const uint8_t c = b[i];
        if (c == ' ' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= limit || !IsAsciiLetter(b[i + 1])) break;
        size_t j = i + 1;
        while (j < limit && IsAsciiLetter(b[j]))
            ++j;
        const std::string_view word(reinterpret_cast<const char*>(b) + i + 1, j - i - 1);
        const size_t digits = j;
        if (j < limit && b[j] == '-') ++j;
        while (j < limit && IsDecimalDigit(b[j]))
            ++j;
        if (word == "itap") {
            const std::string_view value(reinterpret_cast<const char*>(b) + digits, j - digits);
            return std::max(RtfParamValue(value).value_or(1), 0);
        }
        if (word == "pard" || word == "cell" || word == "nestcell" || word == "row" ||
            word == "nestrow" || word == "par") {
            break;
        }
        i = j;
    }
    return 1;
}

void TZovBaseRTFReport::SkipNoNestTablesGroup() {
    if (!Ahead(TUpperLook(*FTpl, 15).View(), "{\\NONESTTABLES", TNext::NotLetter)) {
        return;
    }
    IncPnt(1);
    SkipBlock(false);
}

void TZovBaseRTFReport::EndNestedRows() {
    // A cell or row of the outer table ends every nested row still open in it.
    while (FScan->NestedRows > 0) {
        --FScan->NestedRows;
        TableRowEnded();
    }
}

namespace {
constexpr size_t kFieldTextRoom = 48;
} // namespace

String TZovBaseRTFReport::GetNextReportField() {
    String result;
    ReadNextReportField(result);
    return result;
}

void TZovBaseRTFReport::ReadNextReportField(String& result) {
    result.clear();
    std::shared_ptr<const TCodePageTable> held;
    const TCodePageTable* table = FScan->Ansi ? FScan->Ansi.get() : (held = AnsiTable()).get();
    uint8_t ch = 0;
    bool atMarker = false;

    // The RTF before the field.
    while (!FileEof()) {
        const int32_t walked = FTpl->Pnt; // every byte before it is accounted for
        ReadFb(ch);
        IsBoundary(ch);
        if (ch == '{') {
            const TUpperLook look(*FTpl, 12);
            const std::string_view la = look.View();
            if (!FTables->IsFontTable && Ahead(la, "\\FONTTBL", TNext::NotLetter)) {
                ProcessFontTable();
                continue;
            }
            if (!FTables->IsColorTable && Ahead(la, "\\COLORTBL", TNext::NotLetter)) {
                ProcessColorTable();
                continue;
            }
            if (!FTables->IsStyle && Ahead(la, "\\STYLESHEET", TNext::NotLetter)) {
                ProcessStyleSheet();
                continue;
            }
            if (!FTables->IsDocInfo && Ahead(la, "\\INFO", TNext::NotLetter)) {
                ProcessDocInfo();
                continue;
            }
            if (NeedToSkipBlock(ch)) {
                SkipBlock(false);
                CmSaveBalancedBlocItem();
                continue;
            }
            FScan->UcStack.Push(FScan->UnicodeSkipCount);
        } else if (ch == '}') {
            FScan->UnicodeSkipCount = FScan->UcStack.Pop();
        } else if (ch == '\\') {
            // The control words the walk acts on all start with a letter; a field's marker
            // does not.
            if (IsUpperAscii(TUpperLook(*FTpl, 1)[0])) {
                const TUpperLook look(*FTpl, 20);
                const std::string_view la = look.View();
                if (Ahead(la, "UC", TNext::Digit)) {
                    size_t end = 2;
                    while (end < la.size() && IsDigit(la[end]))
                        ++end;
                    FScan->UnicodeSkipCount = RtfDigitsToInt(AsciiToString(la.substr(2, end - 2)));
                }
                if (Ahead(la, "TROWD", TNext::NotLetter)) {
                    // The table begins right before the backslash of "\trowd".
                    IncPnt(-1);
                    if (walked < FTpl->Pnt) CmSaveBlocItem(); // control bytes passed over
                    // Word writes the row definition again before "\row": only the first opens it.
                    const bool rowStarts = !FScan->TableRowOpen;
                    const auto cm = CmStreamPosition();
                    CmSaveTableBegin();
                    FScan->InTable = true;
                    FScan->TableRowOpen = true;
                    IncPnt(1);
                    CmSaveBlocItem();
                    if (rowStarts) TableRowStarted(cm, FScan->UcStack.Count());
                    continue;
                }
                if (Ahead(la, "ROW", TNext::NotLetter)) {
                    IncPnt(3);
                    CmSaveBlocItem();
                    CmSaveTableEnd();
                    FScan->InTable = false;
                    if (FScan->TableRowOpen) {
                        EndNestedRows();
                        FScan->TableRowOpen = false;
                        TableRowEnded();
                    }
                    continue;
                }
                if (FScan->TableRowOpen && Ahead(la, "CELL", TNext::NotLetter)) {
                    EndNestedRows();
                    TableCellEnded();
                }
                if (FScan->NestedRows > 0 && Ahead(la, "NESTCELL", TNext::NotLetter))
                    TableCellEnded();
                if (FScan->NestedRows > 0 && Ahead(la, "NESTROW", TNext::NotLetter)) {
                    IncPnt(7);
                    CmSaveBlocItem();
                    --FScan->NestedRows;
                    TableRowEnded();
                    continue;
                }
                if (FScan->TableRowOpen && Ahead(la, "PARD", TNext::NotLetter)) {
                    // A row of a nested table starts with the first paragraph of its first cell.
                    // Deeper levels than any writer gives are taken as this one.
                    constexpr int32_t kMaxNesting = 64;
                    const int32_t itap = std::min(NestingAhead(), kMaxNesting);
                    if (itap > FScan->NestedRows + 1) {
                        IncPnt(-1);
                        if (walked < FTpl->Pnt) CmSaveBlocItem();
                        const auto cm = CmStreamPosition();
                        // Items moved to the row's start are followed by a position to go on from.
                        CmSaveTableBegin();
                        while (FScan->NestedRows + 1 < itap) {
                            ++FScan->NestedRows;
                            TableRowStarted(cm, FScan->UcStack.Count());
                        }
                        IncPnt(1);
                    }
                }
                if (Ahead(la, "INTBL", TNext::Any)) {
                    IncPnt(-1);
                    if (walked < FTpl->Pnt) CmSaveBlocItem();
                    CmSaveTableBegin();
                    FScan->InTable = true;
                    IncPnt(1);
                    CmSaveBlocItem();
                    continue;
                }
                if (FScan->InTable && !FScan->TableRowOpen && Ahead(la, "PARD", TNext::Any)) {
                    IncPnt(4);
                    CmSaveBlocItem();
                    CmSaveTableEnd();
                    FScan->InTable = false;
                    continue;
                }
            }
            if (IsFieldMarker(ch)) {
                FScan->KwdPnt = FTpl->Pnt - 1;
                atMarker = true;
                break;
            }
            // "\{" and "\}" are text: they neither open nor close a group.
            if (!FileEof() &&
                (FTpl->PFile[FTpl->Pnt - 1] == '{' || FTpl->PFile[FTpl->Pnt - 1] == '}'))
                IncPnt(1);
        } else {
            // Other bytes only move the block's end: a run of them is passed at once.
            while (!FileEof() && !IsRtfSpecial(FTpl->PFile[static_cast<size_t>(FTpl->Pnt - 1)]))
                ++FTpl->Pnt;
        }
        CmSaveBlocItem();
    }
    if (!atMarker) return;
    // Room for a common field at once, instead of growing character by character.
    result.reserve(kFieldTextRoom);

    // The field: the rest of the opening marker, then the body up to the closing marker.
    auto readMarkerRest = [&] {
        ReadFb(ch);
        if (ch == '\'') {
            ReadFb(ch);
            ReadFb(ch);
        }
    };
    // Appends the next n significant bytes as they stand.
    auto copyBytes = [&](int32_t n) {
        for (int32_t k = 0; k < n && !FileEof(); ++k) {
            uint8_t b = 0;
            ReadFb(b);
            result += table->CharOf(b);
        }
    };
    auto skipBytes = [&](int32_t n) {
        uint8_t b = 0;
        for (int32_t k = 0; k < n && !FileEof(); ++k)
            ReadFb(b);
    };
    auto clearQuote = [this] {
        FScan->QuoteIndex = 0;
        FScan->QuoteSkip = 0;
        FScan->QuoteStr.clear();
    };

    readMarkerRest();
    const int32_t MStoredPnt = FTpl->Pnt;
    int32_t cnt = 0;
    bool closed = false;
    while (cnt < kMaxFieldBytes && !FileEof()) {
        if (FScan->QuoteIndex == 0) {
            // A run of plain bytes outside quotes is field text as it stands: nothing can
            // start at them.
            TZovTemplateCursor& t = *FTpl;
            const auto from = static_cast<size_t>(t.Pnt - 1);
            const size_t limit = std::min(static_cast<size_t>(t.Lent),
                                          from + static_cast<size_t>(kMaxFieldBytes - cnt));
            size_t end = from;
            while (end < limit && IsPlainFieldByte(t.PFile[end]))
                ++end;
            // Decoded straight into the text's room.
            const size_t at = result.size();
            result.resize(at + (end - from));
            for (size_t k = from; k < end; ++k)
                result[at + (k - from)] = table->CharOf(t.PFile[k]);
            t.Pnt += static_cast<int32_t>(end - from);
            cnt += static_cast<int32_t>(end - from);
            if (cnt >= kMaxFieldBytes || FileEof()) break;
        }
        ReadFb(ch);
        if (ch == kEofByte) break;
        // After a backslash: compared with symbols only, which upper-casing leaves alone.
        const char s = ch == '\\' ? TUpperLook(*FTpl, 1)[0] : '\0';
        if (FScan->QuoteIndex == 0 && isLeftQuote(ch)) {
            result += FScan->QuoteStr;
            cnt += FScan->QuoteSkip;
            skipBytes(FScan->QuoteSkip - 1);
        } else if (FScan->QuoteIndex != 0 && !isRightQuote(ch)) {
            // Inside a string constant a marker is text and does not end the field.
            if (IsFieldMarker(ch)) {
                result += u'\\';
                int32_t rest = s == '\\' ? 1 : 3;
                copyBytes(rest);
                cnt += rest + 1;
            } else if (ch == '\\' && s == '\'') {
                result += u'\\';
                copyBytes(3);
                cnt += 4;
            } else if (ch == '\\' && s == '~') {
                result += u'\\';
                copyBytes(1);
                cnt += 2;
            } else {
                result += table->CharOf(ch);
                cnt += 1;
            }
        } else if (FScan->QuoteIndex != 0) {
            result += FScan->QuoteStr;
            cnt += FScan->QuoteSkip;
            skipBytes(FScan->QuoteSkip - 1);
            // The space that ends a closing quote control word belongs to it.
            if ((FScan->QuoteIndex == 2 || FScan->QuoteIndex == 8) && !FileEof() &&
                FTpl->PFile[FTpl->Pnt - 1] == ' ') {
                result += u' ';
                IncPnt(1);
                cnt += 1;
            }
            clearQuote();
        } else if (IsFieldMarker(ch)) {
            closed = true;
            break;
        } else if (ch == '\\' && s == '\'') {
            result += u'\\';
            copyBytes(3);
            cnt += 4;
        } else if (ch == '\\' && s == '~') {
            result += u'\\';
            copyBytes(1);
            cnt += 2;
        } else {
            result += table->CharOf(ch);
            cnt += 1;
            if (IsBoundary(ch) || NeedToSkipBlock(ch)) break;
        }
    }
    if (closed) {
        readMarkerRest();
        return;
    }
    // Not a field: the opening marker is text and the body is walked again as RTF.
    FTpl->Pnt = MStoredPnt;
    clearQuote();
    CmSaveBlocItem();
    result.clear();
}

} // namespace zov
