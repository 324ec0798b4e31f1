#include "rtf/fragment_merge.h"

#include "platform/char_class.h"
#include "rtf/document_tables.h"
#include "rtf/field_scanner.h"
#include "rtf/fragment_stream.h"
#include "rtf/group_scan.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace zov {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits of a table entry as a number; false when there are none or it is above limit.
bool DigitsToNumber(std::string_view digits, int32_t limit, int32_t& n) {
    std::optional<int32_t> v = RtfParamValue(digits);
    if (!v || *v > limit) return false;
    n = *v;
    return true;
}

size_t DigitsEnd(std::string_view s, size_t from) {
    while (from < s.size() && IsDigit(s[from]))
        ++from;
    return from;
}

// The theme word that may open a font group before its number ("{\fhiminor\f31506 ...}");
// empty when there is none.
std::string_view ThemeWord(std::string_view s) {
    for (std::string_view w : {"\\flomajor", "\\fhimajor", "\\fdbmajor", "\\fbimajor", "\\flominor",
                               "\\fhiminor", "\\fdbminor", "\\fbiminor"})
        if (s.starts_with(w)) return w;
    return {};
}

// Splits "{\fN rest" into N and rest; a theme word before "\fN" goes to the front of rest.
bool ParseFont(std::string_view s, uint16_t& n, std::string& text) {
    if (s.size() <= 5 || s.front() != '{' || s.back() != '}') return false;
    const std::string_view theme = ThemeWord(s.substr(1));
    size_t at = 1 + theme.size();
    if (!theme.empty() && s[at] == ' ') ++at;
    if (s.substr(at, 2) != "\\f" || at + 2 >= s.size() || !IsDigit(s[at + 2])) return false;
    size_t end = DigitsEnd(s, at + 2);
    int32_t number = 0;
    if (!DigitsToNumber(s.substr(at + 2, end - at - 2), UINT16_MAX, number)) return false;
    n = static_cast<uint16_t>(number);
    text = std::string(theme) + std::string(s.substr(end));
    return true;
}

std::string WithoutControlChars(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (static_cast<uint8_t>(c) >= 0x20) r += c;
    return r;
}

bool IsStyleShape(std::string_view s) {
    return s.size() > 5 && s.front() == '{' && s.substr(s.size() - 2) == ";}";
}

// Replaces the number after key (every occurrence, or only the first) by its translation.
void TranslateNumbers(std::string& text, std::string_view key, TZOVReplTable& table, bool all) {
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(key, from);
        if (at == std::string::npos) break;
        size_t digits = at + key.size();
        size_t end = DigitsEnd(text, digits);
        int32_t n = 0;
        if (end == digits ||
            !DigitsToNumber(std::string_view(text).substr(digits, end - digits), INT32_MAX, n)) {
            out.append(text, from, digits - from);
            from = digits;
            continue;
        }
        out.append(text, from, digits - from);
        out += std::to_string(table.Old2New(n));
        from = end;
        if (!all) break;
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// The text without its first "\snext" and that keyword's digits.
std::string WithoutSnext(std::string_view s, bool& has) {
    size_t at = s.find("\\snext");
    has = at != std::string_view::npos;
    if (!has) return std::string(s);
    size_t end = DigitsEnd(s, at + 6);
    return std::string(s.substr(0, at)) + std::string(s.substr(end));
}

// Calls f with every group inside the group text g, byte for byte, from index from on.
void ForEachInnerGroup(std::string_view g, size_t from,
                       const std::function<void(std::string_view)>& f) {
    size_t i = from;
    while (i < g.size()) {
        if (g[i] == '\\') {
            i += 2;
        } else if (g[i] == '{') {
            TStringBytes bytes(g, i);
            int64_t end = ScanGroupEnd(bytes);
            if (end < 0) return;
            f(g.substr(i, static_cast<size_t>(end) - i));
            i = static_cast<size_t>(end);
        } else {
            ++i;
        }
    }
}

// Calls f with every entry ended by ";" that stands in the group text g outside its inner
// groups, after the control word word that opens g; blanks before an entry are left out.
void ForEachLooseEntry(std::string_view g, std::string_view word,
                       const std::function<void(std::string_view)>& f) {
    const size_t open = g.find(word);
    if (open == std::string_view::npos) return;
    std::string entry;
    for (size_t i = open + word.size(); i + 1 < g.size();) {
        if (g[i] == '{') {
            TStringBytes bytes(g, i);
            const int64_t end = ScanGroupEnd(bytes);
            if (end < 0) return;
            i = static_cast<size_t>(end);
            continue;
        }
        const size_t len = g[i] == '\\' ? 2 : 1;
        if (!(entry.empty() && static_cast<uint8_t>(g[i]) <= 0x20)) entry.append(g, i, len);
        if (g[i] == ';') {
            f(entry);
            entry.clear();
        }
        i += len;
    }
}

// Where the first number after key stands (an optional "-" and digits right after it: list
// ids use the whole 32-bit range).
bool FindKeyNumber(std::string_view text, std::string_view key, size_t& at, size_t& end,
                   int32_t& n) {
    for (size_t from = 0;; from = at + key.size()) {
        at = text.find(key, from);
        if (at == std::string_view::npos) return false;
        size_t digits = at + key.size();
        end = DigitsEnd(text, digits < text.size() && text[digits] == '-' ? digits + 1 : digits);
        if (std::optional<int32_t> v = RtfParamValue(text.substr(digits, end - digits))) {
            n = *v;
            return true;
        }
    }
}

// The text with the number after key replaced by n.
std::string WithKeyNumber(std::string_view text, std::string_view key, int32_t n) {
    size_t at = 0, end = 0;
    int32_t old = 0;
    if (!FindKeyNumber(text, key, at, end, old)) return std::string(text);
    return std::string(text.substr(0, at + key.size())) + std::to_string(n) +
           std::string(text.substr(end));
}

// True when group g opens with exactly the control word word ("{\list" and not
// "{\listpicture").
bool OpensWith(std::string_view g, std::string_view word) {
    if (g.substr(0, word.size()) != word) return false;
    return g.size() == word.size() || !IsLetter(g[word.size()]);
}

// The keyword handlers that translate a font number and those that translate a colour number.
constexpr bool TranslatesFont(uint16_t proc) {
    return proc == 6 || proc == 15;
}

constexpr bool TranslatesColor(uint16_t proc) {
    return proc == 7 || proc == 8 || proc == 13 || proc == 17;
}

// The next free number after last, past a template whose numbers reach the top.
int32_t NextNumber(int32_t& last) {
    last = last >= INT32_MAX - 1 ? 1 : last + 1;
    return last;
}

} // namespace

// ---- TZOVReplTable

void TZOVReplTable::AddRepl(int32_t old, int32_t newNumber) {
    FRepl.push_back({old, newNumber});
    FReplSorted = false;
}

int32_t TZOVReplTable::Old2New(int32_t n) {
    int32_t result = n;
    Lookup(n, result);
    return result;
}

bool TZOVReplTable::Lookup(int32_t old, int32_t& n) {
    if (FRepl.empty()) return false;
    if (!FReplSorted) SortReplTable();
    auto it = std::lower_bound(FRepl.begin(), FRepl.end(), old,
                               [](const TZOVReplCell& c, int32_t v) { return c.old < v; });
    if (it == FRepl.end() || it->old != old) return false;
    n = it->new_;
    return true;
}

void TZOVReplTable::SortReplTable() {
    std::stable_sort(FRepl.begin(), FRepl.end(),
                     [](const TZOVReplCell& a, const TZOVReplCell& b) { return a.old < b.old; });
    FReplSorted = true;
}

// ---- TZOVFontStrings

bool TZOVFontStrings::Add(std::string_view s) {
    TZOVFontStr f;
    if (!ParseFont(s, f.n, f.text)) return false;
    FHighNumber = std::max<int32_t>(FHighNumber, f.n);
    FStrings.push_back(std::move(f));
    return true;
}

bool TZOVFontStrings::AddNew(std::string_view s) {
    TZOVFontStr f;
    if (!ParseFont(s, f.n, f.text)) return false;
    const int32_t old = f.n;
    int32_t i = FindNumber(f.text);
    int32_t number = 0;
    if (i >= 0) {
        number = FStrings[static_cast<size_t>(i)].n;
    } else {
        if (FHighNumber >= UINT16_MAX) return false;
        number = FHighNumber + 1;
        f.n = static_cast<uint16_t>(number);
        FHighNumber = number;
        FStrings.push_back(std::move(f));
    }
    AddRepl(old, number);
    return true;
}

void TZOVFontStrings::AddFromList(const TZovStringList& list) {
    for (const String& s : list.Items())
        Add(StringToAnsi(s));
}

int32_t TZOVFontStrings::FindNumber(std::string_view text) const {
    for (size_t i = 0; i < FStrings.size(); ++i)
        if (FStrings[i].text == text) return static_cast<int32_t>(i);
    return -1;
}

std::string TZOVFontStrings::GetString(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    const TZOVFontStr& f = FStrings[static_cast<size_t>(i)];
    return "{\\f" + std::to_string(f.n) + f.text;
}

// ---- TZOVColorStrings

bool TZOVColorStrings::Add(std::string_view s) {
    if (s.empty() || s.back() != ';') return false;
    FStrings.emplace_back(s);
    return true;
}

bool TZOVColorStrings::AddNew(int32_t oldNumber, std::string_view s) {
    if (s.empty() || s.back() != ';') return false;
    int32_t i = FindNumber(s);
    if (i < 0) {
        FStrings.emplace_back(s);
        i = Count() - 1;
    }
    AddRepl(oldNumber, i);
    return true;
}

int32_t TZOVColorStrings::FindNumber(std::string_view s) const {
    for (size_t i = 0; i < FStrings.size(); ++i)
        if (FStrings[i] == s) return static_cast<int32_t>(i);
    return -1;
}

std::string TZOVColorStrings::GetString(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    return FStrings[static_cast<size_t>(i)];
}

// ---- TZOVStyleStrings

std::string TZOVStyleStrings::CutNumber(std::string& s, uint8_t& t) {
    if (s.size() <= 5) {
        t = 0;
        return "0";
    }
    // A style control word counts only with its number: "{\sb120..." is a paragraph
    // style without one.
    auto numberAt = [&](size_t i) { return i < s.size() && IsDigit(s[i]); };
    auto kindOf = [](char c) -> uint8_t { return c == 'c' ? 2 : c == 'd' ? 3 : 4; };
    auto isKindWord = [&](size_t i) {
        return s.compare(i, 1, "\\") == 0 &&
               (s.compare(i + 1, 2, "cs") == 0 || s.compare(i + 1, 2, "ds") == 0 ||
                s.compare(i + 1, 2, "ts") == 0);
    };
    size_t from = 0;
    if (s.compare(1, 2, "\\s") == 0 && numberAt(3)) {
        t = 1;
        from = 3;
    } else if (s.compare(1, 2, "\\*") == 0 && isKindWord(3) && numberAt(6)) {
        t = kindOf(s[4]);
        from = 6;
    } else if (isKindWord(1) && numberAt(4)) {
        t = kindOf(s[2]);
        from = 4;
    } else {
        t = 1;
        s.erase(0, 1);
        return "0";
    }
    size_t end = DigitsEnd(s, from);
    std::string number = s.substr(from, end - from);
    s.erase(0, end);
    return number;
}

bool TZOVStyleStrings::Store(std::string_view s, bool isNew) {
    std::string text = WithoutControlChars(s);
    if (!IsStyleShape(text)) return false;
    TZOVStyleStr style;
    int32_t number = 0;
    if (!DigitsToNumber(CutNumber(text, style.t), UINT16_MAX, number)) return false;
    style.n = static_cast<uint16_t>(number);
    style.text = std::move(text);
    style.new_ = isNew;
    if (!isNew) {
        FHighNumber = std::max<int32_t>(FHighNumber, number);
        FStrings.push_back(std::move(style));
        return true;
    }
    // Only a style that refers to no other style (or only to itself as the next one) can
    // stand for an equal style of the report.
    bool mergeable = style.text.find("\\sbasedon") == std::string::npos &&
                     style.text.find("\\slink") == std::string::npos;
    size_t next = style.text.find("\\snext");
    if (mergeable && next != std::string::npos) {
        size_t end = DigitsEnd(style.text, next + 6);
        int32_t nextNumber = -1;
        mergeable = DigitsToNumber(std::string_view(style.text).substr(next + 6, end - next - 6),
                                   INT32_MAX, nextNumber) &&
                    nextNumber == number;
    }
    int32_t i = mergeable ? FindNumber(style.text) : -1;
    int32_t newNumber = 0;
    if (i >= 0) {
        newNumber = FStrings[static_cast<size_t>(i)].n;
    } else {
        if (FHighNumber >= UINT16_MAX) return false;
        newNumber = FHighNumber + 1;
        FHighNumber = newNumber;
        style.n = static_cast<uint16_t>(newNumber);
        FStrings.insert(InsertionPoint(style.t), std::move(style));
    }
    AddRepl(number, newNumber);
    return true;
}

std::vector<TZOVStyleStr>::iterator TZOVStyleStrings::InsertionPoint(uint8_t kind) {
    if (kind != 2 && kind != 4) return FStrings.end();
    // Some readers take every character and table style for style 0, the last one winning
    // over "\s0", and give each paragraph its formatting and the text of its name before
    // the last escape in it: a fragment's go ahead of the report's style 0, and a report
    // without one gets the plain style 0 that its paragraphs have anyway.
    auto zero = std::find_if(FStrings.begin(), FStrings.end(),
                             [](const TZOVStyleStr& s) { return s.t == 1 && s.n == 0; });
    if (zero == FStrings.end())
        zero = FStrings.insert(zero, TZOVStyleStr{0, 1, " Normal;}", false});
    return zero;
}

bool TZOVStyleStrings::Add(std::string_view s) {
    return Store(s, false);
}

bool TZOVStyleStrings::AddNew(std::string_view s) {
    return Store(s, true);
}

int32_t TZOVStyleStrings::FindNumber(std::string_view text) const {
    bool has = false;
    const std::string wanted = WithoutSnext(text, has);
    for (size_t i = 0; i < FStrings.size(); ++i) {
        bool stored = false;
        if (WithoutSnext(FStrings[i].text, stored) == wanted && stored == has)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void TZOVStyleStrings::CorrectNewStyles() {
    for (TZOVStyleStr& s : FStrings) {
        if (!s.new_) continue;
        // A style carries the same font and colour words as the body and translates them
        // the same way.
        for (const TZOVkwAction& row : kwtable) {
            if (FOwnerEKS == nullptr || row.a != amSaveChange) continue;
            if (TranslatesFont(row.proc))
                TranslateNumbers(s.text, row.n, FOwnerEKS->FontTable(), true);
            else if (TranslatesColor(row.proc))
                TranslateNumbers(s.text, row.n, FOwnerEKS->ColorTable(), true);
        }
        TranslateNumbers(s.text, "\\snext", *this, false);
        TranslateNumbers(s.text, "\\sbasedon", *this, false);
        TranslateNumbers(s.text, "\\slink", *this, false);
        s.new_ = false;
    }
}

std::string TZOVStyleStrings::GetString(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    const TZOVStyleStr& s = FStrings[static_cast<size_t>(i)];
    const char* head = s.t == 2 ? "{\\*\\cs" : s.t == 3 ? "{\\ds" : s.t == 4 ? "{\\*\\ts" : "{\\s";
    return head + std::to_string(s.n) + s.text;
}

// ---- TZovStream handlers of the fragment's tables and numbers

int32_t TZovStream::ParamNumber() const {
    std::optional<int32_t> v = RtfParamValue(FLastParam);
    if (!v)
        throw EConvertError(u"'" + AnsiToString(FLastParam) + u"' is not a valid integer value");
    return *v;
}

void TZovStream::WriteTranslated(std::string_view key, int32_t number) {
    Write(std::string(key) + std::to_string(number) + FLastDelimeter);
}

bool TZovStream::ProcessReadBlockRun(uint16_t proc) {
    if (!PopToGroupStart()) return false;
    switch (proc) {
    case 2:
        return ReadFontTable();
    case 4:
        return ReadColorTable();
    case 5:
        return ReadStyleSheet();
    case 20:
        return ReadListTable();
    case 21:
        return ReadListOverrideTable();
    default:
        return SkipGroup();
    }
}

bool TZovStream::ReadFontTable() {
    std::unique_ptr<TZovGetMem> buffer;
    int32_t count = 0;
    if (!ReadGroup(buffer, count)) {
        // An unclosed table holds the rest of the fragment.
        StopProcessing();
        return false;
    }
    if (count >= 17) {
        const std::string g = buffer->Text(static_cast<size_t>(count));
        auto take = [this](std::string_view f) {
            FFontTable->AddNew(f);
            NoteFontCodePage(f);
        };
        ForEachInnerGroup(g, 1, take);
        // Some writers list their fonts without braces, each entry ended by ";".
        ForEachLooseEntry(g, "\\fonttbl", [&take](std::string_view f) {
            if (f.starts_with("\\f") && f.size() > 2 && IsDigit(f[2]))
                take("{" + std::string(f) + "}");
        });
    }
    FNewDefFont = FFontTable->Old2New(FDefFont);
    return true;
}

void TZovStream::NoteFontCodePage(std::string_view entry) {
    uint16_t n = 0;
    std::string text;
    if (!ParseFont(entry, n, text)) return;
    size_t at = 0, end = 0;
    int32_t number = 0;
    int cp = FDocCodePage;
    if (FindKeyNumber(text, "\\cpg", at, end, number) && number > 0)
        cp = number;
    else if (FindKeyNumber(text, "\\fcharset", at, end, number))
        cp = CharsetCodePage(number, FDocCodePage);
    FFontCodePages[n] = cp;
}

bool TZovStream::ReadColorTable() {
    std::unique_ptr<TZovGetMem> buffer;
    int32_t count = 0;
    if (!ReadGroup(buffer, count)) {
        StopProcessing();
        return false;
    }
    if (count < 12) return true;
    const std::string g = buffer->Text(static_cast<size_t>(count));
    size_t from = g.find("\\colortbl");
    from = from == std::string::npos ? 10 : from + 9;
    int32_t number = 0;
    std::string entry;
    for (size_t i = from; i < g.size(); ++i) {
        // Blanks and line breaks are only delimiters here; without them an entry compares
        // equal to the report's own form.
        if (static_cast<uint8_t>(g[i]) <= 0x20) continue;
        entry += g[i];
        if (g[i] == ';') {
            FColorTable->AddNew(number++, entry);
            entry.clear();
        }
    }
    return true;
}

bool TZovStream::ReadStyleSheet() {
    std::unique_ptr<TZovGetMem> buffer;
    int32_t count = 0;
    if (!ReadGroup(buffer, count)) {
        StopProcessing();
        return false;
    }
    if (count < 18) return true;
    const std::string g = buffer->Text(static_cast<size_t>(count));
    ForEachInnerGroup(g, 1, [this](std::string_view s) { FStyleTable->AddNew(s); });
    FStyleTable->CorrectNewStyles();
    return true;
}

namespace {

// Adds entry text to entries under a fresh number after key, or finds an entry that differs
// only in that number (a list inserted before: the same fragment in every record); map
// learns the fragment's number. False when the entry has no number after key.
bool MergeNumbered(std::vector<std::string>& entries, const std::string& text, std::string_view key,
                   int32_t& last, TZOVReplTable& map) {
    size_t at = 0, end = 0;
    int32_t old = 0;
    if (!FindKeyNumber(text, key, at, end, old)) return false;
    const std::string bare = text.substr(0, at) + text.substr(end);
    for (const std::string& e : entries) {
        size_t eat = 0, eend = 0;
        int32_t n = 0;
        if (FindKeyNumber(e, key, eat, eend, n) && e.substr(0, eat) + e.substr(eend) == bare) {
            map.AddRepl(old, n);
            return true;
        }
    }
    const int32_t n = NextNumber(last);
    map.AddRepl(old, n);
    entries.push_back(WithKeyNumber(text, key, n));
    return true;
}

} // namespace

bool TZovStream::ReadListGroups(std::string_view word,
                                const std::function<void(std::string&)>& merge) {
    if (FLists == nullptr) return SkipGroup();
    std::unique_ptr<TZovGetMem> buffer;
    int32_t count = 0;
    if (!ReadGroup(buffer, count)) {
        StopProcessing();
        return false;
    }
    const std::string g = buffer->Text(static_cast<size_t>(count));
    // List pictures are not carried: their bullets fall back to the level text.
    ForEachInnerGroup(g, 1, [&](std::string_view e) {
        if (!OpensWith(e, word)) return;
        std::string text(e);
        TranslateNumbers(text, "\\f", *FFontTable, true);
        merge(text);
    });
    return true;
}

bool TZovStream::ReadListTable() {
    return ReadListGroups("{\\list", [this](std::string& text) {
        MergeNumbered(FLists->Lists, text, "\\listid", FLists->LastListId, FListIds);
    });
}

bool TZovStream::ReadListOverrideTable() {
    return ReadListGroups("{\\listoverride", [this](std::string& text) {
        size_t at = 0, end = 0;
        int32_t id = 0, newId = 0;
        // An override of a list the fragment never defined has nothing to point at.
        if (!FindKeyNumber(text, "\\listid", at, end, id) || !FListIds.Lookup(id, newId)) return;
        MergeNumbered(FLists->Overrides, WithKeyNumber(text, "\\listid", newId), "\\ls",
                      FLists->LastLs, FLsTable);
    });
}

void TZovStream::ProcessSaveChange(uint16_t proc) {
    switch (proc) {
    case 6:
    case 15:
        WriteTranslated(FLastKey, FFontTable->Old2New(ParamNumber()));
        break;
    case 7:
    case 8:
    case 13:
        WriteTranslated(FLastKey, FColorTable->Old2New(ParamNumber()));
        break;
    case 9:
    case 10:
    case 11:
    case 19:
        WriteTranslated(FLastKey, FStyleTable->Old2New(ParamNumber()));
        break;
    case 12:
        WriteTranslated("\\plain\\f", FNewDefFont);
        break;
    case 14:
        Write((InReportTable() ? "\\line" : "\\row") + FLastDelimeter);
        break;
    case 16:
        Write((InReportTable() ? "\\pard\\intbl" : "\\pard") + FLastDelimeter);
        break;
    case 17:
        if (!InReportTable()) WriteTranslated(FLastKey, FColorTable->Old2New(ParamNumber()));
        break;
    case 22: {
        // A paragraph of a list the report did not take keeps its text without numbering.
        int32_t ls = 0;
        if (FLists != nullptr && FLsTable.Lookup(ParamNumber(), ls)) WriteTranslated(FLastKey, ls);
        break;
    }
    default:
        Write(FLastRead);
        break;
    }
}

void TZovStream::ProcessSaveRun(uint16_t proc) {
    if (proc == 18) {
        if (FOutStream == nullptr) return;
        if (!FPreWrite.empty()) {
            Emit(FPreWrite);
            FPreWrite.clear();
        }
        FLastParPosition = FOutStream->Position();
        FLastParDelimeter = FLastDelimeter;
        FParAfterWord = FWordOpen;
        FTextAfterPar = false;
        Write("\\par" + FLastDelimeter);
    } else if (proc == 3) {
        // Binary data outside a picture means nothing in a report body; read as text it
        // would write stray bytes (or end the fragment at a zero byte).
        int64_t n = FLastParam.empty() ? 0 : ParamNumber();
        if (n > 0) FStream.SetPosition(std::min(FStream.Position() + n, FSize));
    }
}

bool TZovStream::ProcessSkipRun(uint16_t proc) {
    if (proc == 1) FDefFont = ParamNumber();
    // The numbering a list paragraph shows to readers without lists. With the lists carried
    // over it stays what it is in the fragment, a group that readers of lists skip; without
    // them its text is the only numbering left.
    if (proc == 23 && FLists != nullptr && FLsTable.ReplCount() > 0) Write(FLastRead);
    return true;
}

// ---- Insertion into a report

namespace {

void InsertFragment(TZovFragmentOwner& Sender, Stream& OutputStream, Stream& source,
                    bool blankPar) {
    TZovStream eks(&Sender, source);
    eks.SetOutStream(&OutputStream);
    eks.SetLists(Sender.FragmentLists());
    eks.FontTable().AddFromList(Sender.FragmentFonts());
    for (const String& s : Sender.FragmentColors().Items())
        eks.ColorTable().Add(StringToAnsi(s));
    for (const String& s : Sender.FragmentStyles().Items())
        eks.StyleTable().Add(StringToAnsi(s));
    eks.Process();

    TZovStringList& fonts = Sender.FragmentFonts();
    fonts.Clear();
    for (int32_t i = 0; i < eks.FontTable().Count(); ++i)
        fonts.Add(AnsiToString(eks.FontTable().GetString(i)));
    TZovStringList& colors = Sender.FragmentColors();
    colors.Clear();
    for (int32_t i = 0; i < eks.ColorTable().Count(); ++i)
        colors.Add(AnsiToString(eks.ColorTable().GetString(i)));
    TZovStringList& styles = Sender.FragmentStyles();
    styles.Clear();
    for (int32_t i = 0; i < eks.StyleTable().Count(); ++i)
        styles.Add(AnsiToString(eks.StyleTable().GetString(i)));

    // Carriage returns are ignored by RTF readers: blanking "\par" over its own bytes
    // removes the last paragraph mark without moving anything written after it.
    // Only a mark that ends the fragment's text is blanked; one between two paragraphs
    // would join them.
    if (blankPar && eks.LastParPosition() != -1 && !eks.TextAfterLastPar()) {
        OutputStream.SetPosition(eks.LastParPosition());
        std::string blank(4 + eks.LastParDelimeter().size(), '\r');
        // A control word before the mark gets a blank to end it, not a carriage return.
        if (eks.ParAfterWord()) blank.front() = ' ';
        OutputStream.WriteBytes(blank);
        OutputStream.Seek(0, TSeekOrigin::soEnd);
    }
}

void InsertString(TZovFragmentOwner& Sender, Stream& OutputStream, const String& RtfContent,
                  bool blankPar) {
    MemoryStream copy(StringToAnsi(RtfContent));
    InsertFragment(Sender, OutputStream, copy, blankPar);
}

} // namespace

void InsertRtfMemo(TZovFragmentOwner& Sender, Stream& OutputStream, const String& RtfContent) {
    InsertString(Sender, OutputStream, RtfContent, false);
}

void InsertRtfMemoPar(TZovFragmentOwner& Sender, Stream& OutputStream, const String& RtfContent) {
    InsertString(Sender, OutputStream, RtfContent, true);
}

void InsertRtfMemoStream(TZovFragmentOwner& Sender, Stream& OutputStream, Stream& RtfStream) {
    RtfStream.SetPosition(0);
    InsertFragment(Sender, OutputStream, RtfStream, false);
}

void InsertRtfMemoStreamPar(TZovFragmentOwner& Sender, Stream& OutputStream, Stream& RtfStream) {
    RtfStream.SetPosition(0);
    InsertFragment(Sender, OutputStream, RtfStream, true);
}

} // namespace zov
