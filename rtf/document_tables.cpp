// The template's font table, colour table, stylesheet and document information: read during
// compilation, extended by the run, written back at assembly.
#include "rtf/document_tables.h"
#include "rtf/template_cursor.h"

#include "rtf/field_scanner.h"

#include <algorithm>
#include <optional>

namespace zov {

namespace {

constexpr std::u16string_view kFcharset = u"fcharset";

// Lists compare entries without regard to ASCII letter case.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Upper-casing works unit by unit and keeps the length, so unequal sizes settle the answer
    // without building copies.
    return a.size() == b.size() && UpperCaseAscii(a) == UpperCaseAscii(b);
}

// The digits that directly follow position pos; an empty run makes the conversion fail.
int32_t NumberAfter(const String& text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    return RtfDigitsToInt(std::u16string_view(text).substr(pos, end - pos));
}

ByteString TrimBytes(const ByteString& t) {
    size_t b = 0;
    size_t e = t.size();
    // The cast keeps bytes from 0x80 up out of the blank range where char is signed.
    while (b < e && static_cast<uint8_t>(t[b]) <= ' ')
        ++b;
    while (e > b && static_cast<uint8_t>(t[e - 1]) <= ' ')
        --e;
    return t.substr(b, e - b);
}

} // namespace

// Throws both when the word is absent and when no digit follows it. RewriteFontCharset tests for
// the word first, so there only a missing number raises.
int32_t FontEntryCharset(const String& entry) {
    size_t at = entry.find(kFcharset);
    if (at == String::npos) throw EBadRtfFormat(String(kMsgFontCharset));
    size_t start = at + kFcharset.size();
    // The entry's last character (its closing brace) never belongs to the number.
    size_t limit = entry.empty() ? 0 : entry.size() - 1;
    size_t end = start;
    while (end < limit && IsDigit(entry[end]))
        ++end;
    if (end == start) throw EBadRtfFormat(String(kMsgFontCharset));
    return RtfDigitsToInt(std::u16string_view(entry).substr(start, end - start));
}

// Fonts that share the document's code page are recognised by comparing this result with it. The
// -1 for an unlisted set such as 2 equals no real code page, so RewriteFontCharset leaves those
// fonts alone.
int CharsetCodePage(int32_t charset, int docCodePage) {
    struct TCharsetCp {
        int32_t charset;
        int cp;
    };
    static constexpr TCharsetCp kMap[] = {
        {0, 1252},   {77, 10000}, {78, 10001}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
        {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
        {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850},
    };
    if (charset == 1) return docCodePage;
    for (const auto& m : kMap) {
        if (m.charset == charset) return m.cp;
    }
    return -1;
}

// An "\ansicpg" number takes precedence over the older words; if it is missing or zero, the search
// falls through to them.
int TemplateCodePage(std::string_view header) {
    size_t at = header.find("\\ansicpg");
    if (at != std::string_view::npos) {
        const size_t digits = at + 8;
        size_t end = digits;
        while (end < header.size() && IsDecimalDigit(static_cast<uint8_t>(header[end])))
            ++end;
        std::optional<int32_t> cp = RtfParamValue(header.substr(digits, end - digits));
        if (cp && *cp > 0) return *cp;
    }
    auto word = [header](std::string_view w) {
        // A hit followed by a letter is the start of a longer word, so the search goes on: "\pc"
        // is not found in "\pca".
        for (size_t p = header.find(w); p != std::string_view::npos; p = header.find(w, p + 1)) {
            size_t e = p + w.size();
            if (e >= header.size() || !IsLetter(static_cast<uint8_t>(header[e]))) return true;
        }
        return false;
    };
    if (word("\\mac")) return 10000;
    if (word("\\pca")) return 850;
    if (word("\\pc")) return 437;
    return 1252;
}

String RewriteFontCharset(const String& entry, uint8_t charset, int docCodePage) {
    size_t at = entry.find(kFcharset);
    if (at == String::npos) return entry;
    // Called even when charset is 1, so an entry without a number raises whatever set is asked
    // for.
    int32_t old = FontEntryCharset(entry);
    // With document page 1252, an entry of set 0 (1252) is rewritten, while one of set 204 (1251)
    // keeps its number.
    if (charset == 1 || CharsetCodePage(old, docCodePage) != docCodePage) return entry;
    size_t start = at + kFcharset.size();
    // The digits as written may carry leading zeros; replace exactly those.
    size_t end = start;
    // Same bound as in FontEntryCharset, whose success above means there is at least one digit
    // here. With charset 204, "\fcharset000 Arial" becomes "\fcharset204 Arial".
    size_t limit = entry.size() - 1;
    while (end < limit && IsDigit(entry[end]))
        ++end;
    return entry.substr(0, start) + IntToStr(charset) + entry.substr(end);
}

// Takes the text by value because the search overwrites letters in it. For
// ";\red255\green0\blue0;" it returns the automatic entry ";" and one colour, 255, 0, 0.
TParsedColorTable ParseColorTable(String text) {
    TParsedColorTable t;
    size_t firstSlash = text.find(u'\\');
    // A backslash at position 0 means the table opens directly with a colour and has no automatic
    // entry.
    if (firstSlash != String::npos && firstSlash >= 1) {
        t.HasAuto = true;
        t.AutoEntry = text.substr(0, firstSlash);
    }
    // Every "red" is one colour; a component read is made unusable so the next colour finds
    // the next one. None of the three words can start inside another's occurrence, so each
    // search goes on from where its word was last found instead of from the start.
    auto takeComponent = [&text](std::u16string_view word, size_t& from, uint8_t& out) -> bool {
        size_t at = text.find(word, from);
        if (at == String::npos) return false;
        text[at] = u'_';
        from = at + 1;
        out = static_cast<uint8_t>(NumberAfter(text, at + word.size()));
        return true;
    };
    // Each word keeps its own search position, since the reds are all read before the first green
    // or blue.
    size_t red = 0, green = 0, blue = 0;
    // The number of "red" words fixes how many colours there are; surplus greens and blues are not
    // read.
    for (;;) {
        TZovColor c;
        if (!takeComponent(u"red", red, c.fr)) break;
        t.Colors.push_back(c);
    }
    for (TZovColor& c : t.Colors) {
        takeComponent(u"green", green, c.fg);
        takeComponent(u"blue", blue, c.fb);
    }
    return t;
}

// ProcessColorTable stores the template's colours in this spelling. UseColor compares text, so it
// finds one of them only when asked with the same spelling, letter case aside.
String ColorEntry(const TZovColor& c) {
    return u"\\red" + IntToStr(c.fr) + u"\\green" + IntToStr(c.fg) + u"\\blue" + IntToStr(c.fb) +
           u";";
}

int32_t TZovColorStringList::UseColor(const String& s) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (SameTextIgnoringCase((*this)[i], s)) return i;
    }
    // Index 0 is the automatic colour in RTF, so an empty table gets that entry first and the new
    // colour does not land there.
    if (Count() == 0) Add(u";");
    return Add(s);
}

// Expects the read position just after the table's keyword and consumes the table's closing brace.
// Each braced group becomes one list entry, braces included. With looseEntries, a definition
// lacking braces is wrapped in them: "\f0\fnil Arial;" is stored as "{\f0\fnil Arial;}". Without
// it, bytes between groups are dropped.
void TZovBaseRTFReport::ReadTableEntries(TZovStringList& list, bool looseEntries) {
    auto blank = [](const ByteString& t) {
        return std::all_of(t.begin(), t.end(),
                           [](char c) { return static_cast<uint8_t>(c) <= ' '; });
    };
    ByteString loose; // a definition written without braces of its own, up to its ";"
    uint8_t ch = ' ';
    while (!FileEof()) {
        ReadFb(ch);
        if (ch == kEofByte || ch == '}') break;
        if (ch != '{') {
            if (!looseEntries) continue;
            loose += static_cast<char>(ch);
            if (ch == ';') {
                if (!blank(loose)) list.Add(AnsiToString("{" + TrimBytes(loose) + "}"));
                loose.clear();
            }
            continue;
        }
        ByteString group(1, '{');
        // The opening brace is already in group, so the count starts at one and nested groups stay
        // within the same entry.
        int32_t depth = 1;
        while (depth > 0 && !FileEof()) {
            ReadFb(ch);
            if (ch == kEofByte) break;
            group += static_cast<char>(ch);
            if (ch == '\\') {
                // An escaped brace or backslash is text, not structure.
                if (!FileEof() &&
                    (FTpl->PFile[FTpl->Pnt - 1] == '{' || FTpl->PFile[FTpl->Pnt - 1] == '}' ||
                     FTpl->PFile[FTpl->Pnt - 1] == '\\')) {
                    group += static_cast<char>(FTpl->PFile[FTpl->Pnt - 1]);
                    // The escaped byte was copied straight from the template; unless it is passed
                    // here, the next ReadFb would count it as a real brace.
                    IncPnt(1);
                }
            } else if (ch == '{') {
                ++depth;
            } else if (ch == '}') {
                --depth;
            }
        }
        // A group met in the middle of a loose definition is part of it: "\f0{\*\panose 02}Arial;"
        // stays one entry, completed at its ";".
        if (looseEntries && !blank(loose))
            loose += group;
        else
            list.Add(AnsiToString(group));
    }
}

void TZovBaseRTFReport::ProcessFontTable() {
    try {
        // The read position is just past the table's "{", so only the bytes up to it are searched.
        // Body text cannot be mistaken for a code-page declaration.
        const int docCodePage = TemplateCodePage(std::string_view(
            reinterpret_cast<const char*>(FTpl->PFile.data()), static_cast<size_t>(FTpl->Pnt - 1)));
        // Passes the eight characters of "\fonttbl"; the other table readers skip their own
        // keyword the same way.
        IncPnt(8);
        ReadTableEntries(FTables->RTFFont, true);
        for (int32_t i = 0; i < FTables->RTFFont.Count(); ++i)
            FTables->RTFFont[i] = RewriteFontCharset(FTables->RTFFont[i], FCharset, docCodePage);
    } catch (const Exception&) {
        // Replaces whatever the steps above raised, including the charset message of
        // FontEntryCharset, so callers see one error for the whole font table.
        throw EBadRtfFormat(String(kMsgFontTable));
    }
    CmSaveFontTable();
    // GetNextReportField tests this flag, so only the first font table comes here and a later one
    // is walked as ordinary RTF. The other three tables work alike.
    FTables->IsFontTable = true;
}

// Colours are separated by ";" rather than grouped, so the whole table is gathered as text and
// parsed at once instead of through ReadTableEntries.
void TZovBaseRTFReport::ProcessColorTable() {
    IncPnt(9);
    ByteString text;
    int32_t depth = 1;
    while (depth > 0 && !FileEof()) {
        uint8_t ch = 0;
        ReadFb(ch);
        if (ch == kEofByte) break;
        text += static_cast<char>(ch);
        if (ch == '{') ++depth;
        if (ch == '}') --depth;
    }
    if (FileEof()) throw EBadRtfFormat(String(kMsgColorTable));
    TParsedColorTable parsed = ParseColorTable(AnsiToString(text));
    FTables->DocColorTable = parsed.Colors;
    FTables->DocColorCount = static_cast<uint16_t>(parsed.Colors.size());
    // Added before the colours to keep the template's numbering: with an automatic entry the first
    // colour is index 1, without one it is index 0. The document's colour references depend on
    // this.
    if (parsed.HasAuto) FTables->RTFColor.Add(parsed.AutoEntry);
    for (const TZovColor& c : parsed.Colors)
        FTables->RTFColor.Add(ColorEntry(c));
    CmSaveColorTable();
    FTables->IsColorTable = true;
}

void TZovBaseRTFReport::ProcessStyleSheet() {
    IncPnt(11);
    ReadTableEntries(FTables->RTFStyle, false);
    CmSaveStyleSheet();
    FTables->IsStyle = true;
}

void TZovBaseRTFReport::ProcessDocInfo() {
    IncPnt(5);
    ReadTableEntries(FTables->RTFDocInfo, false);
    CmSaveDocInfo();
    FTables->IsDocInfo = true;
}

// Closes one segment of the output and tags it with id. Each segment starts where the previous one
// ended: closing at 120 and then at 300 records 0 to 120 and 120 to 300.
void TZovBaseRTFReport::SaveToOutTable(int32_t id) {
    TZovOutTabRec rec;
    rec.n1 = FOutTab.empty() ? 0 : FOutTab.back().n2;
    Stream* tmp = TmpStream();
    // Positions come from the temporary stream while there is one, otherwise from the output; with
    // neither, the segment is empty.
    if (tmp == nullptr) tmp = Outf();
    rec.n2 = tmp != nullptr ? static_cast<int32_t>(tmp->Position()) : rec.n1;
    rec.id = id;
    FOutTab.push_back(rec);
    // Once every table of the template has its place, the rest of the report cannot move.
    if (IsWrittenTable(id)) {
        const auto placed = std::count_if(FOutTab.begin(), FOutTab.end(),
                                          [](const auto& r) { return IsWrittenTable(r.id); });
        // The flags add up to the number of tables the template has. With fonts and colours but no
        // stylesheet, the second written table triggers EndTmpHead.
        if (placed ==
            int{FTables->IsFontTable} + int{FTables->IsColorTable} + int{FTables->IsStyle})
            EndTmpHead();
    }
}

void TZovBaseRTFReport::OutFontTable() {
    wr(u"{\\fonttbl");
    // Entries carry their own braces from ReadTableEntries, so they are written back to back
    // inside the group.
    for (const String& e : FTables->RTFFont.Items())
        wr(e);
    wr(u"}");
    // Colours a run added to a template without a colour table need a table of their own.
    if (!FTables->IsColorTable && FTables->RTFColor.Count() > 0) OutColorTable();
}

void TZovBaseRTFReport::OutColorTable() {
    wr(u"{\\colortbl");
    for (const String& e : FTables->RTFColor.Items())
        wr(e);
    wr(u"}");
}

void TZovBaseRTFReport::OutStyle() {
    wr(u"{\\stylesheet");
    for (const String& e : FTables->RTFStyle.Items())
        wr(e);
    wr(u"}");
}

// Maps a segment's id to the table written at that place; unlisted ids write nothing.
void TZovBaseRTFReport::OutDocTable(int32_t id) {
    switch (id) {
    case -17:
        OutFontTable();
        break;
    case -18:
        OutColorTable();
        break;
    case -19:
        OutStyle();
        break;
    default:
        // The document information is never written; 0 closes the last segment.
        break;
    }
}

} // namespace zov
