/*
 * Checks RTF text in one pass over its bytes and lists the faults. Scan keeps a stack of groups
 * and splits the text into control words and text units; words with a number go to Word, the
 * others to Table. Word records which numbers are defined and which are used, and Run compares the
 * two only after the scan, so a table may follow its first use. Faults of undefined numbers
 * therefore come after those the scan finds itself. A checker carries the state of one document
 * and gives its fault list away, so each serves a single Run.
 */
#include "support/rtf_check.h"

#include <charconv>
#include <set>

namespace zov::test {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The part of a document a group belongs to; the first control word of a group can open a
// table whose words define numbers instead of using them.
enum class TDest { Body, FontTable, ColorTable, StyleSheet, ListTable, OverrideTable, NestProps };

struct TGroup {
    TDest Dest = TDest::Body;
    int Uc = 1;
};

// A use of a number, kept until the whole document has been read and its tables are known.
struct TRef {
    TRtfFaultKind Kind;
    long Number;
    std::string Word;
    size_t At;
};

constexpr std::string_view kColorWords[] = {
    "cf",      "cb",      "highlight", "chcbpat", "chcfpat", "cbpat",   "cfpat",
    "clcbpat", "clcfpat", "brdrcf",    "ulc",     "pncf",    "trcbpat", "trcfpat",
};

bool IsColorWord(std::string_view w) {
    for (std::string_view c : kColorWords)
        if (w == c) return true;
    return false;
}

bool IsStyleWord(std::string_view w) {
    return w == "s" || w == "cs" || w == "ds" || w == "ts";
}

class TChecker {
public:
    explicit TChecker(std::string_view rtf) : FRtf(rtf) {}

    std::vector<TRtfFault> Run() {
        Scan();
        for (const TRef& r : FRefs)
            if (!Defined(r)) Fault(r.Kind, r.Word, r.Number, r.At);
        return std::move(FFaults);
    }

private:
    void Fault(TRtfFaultKind kind, std::string_view word, long n, size_t at) {
        FFaults.push_back({kind, "\\" + std::string(word) + std::to_string(n) + " at byte " +
                                     std::to_string(at)});
    }

    bool Defined(const TRef& r) const {
        // Number 0 is the automatic colour, the Normal style and no list without any table.
        if (r.Number == 0 && r.Kind != TRtfFaultKind::UndefinedFont) return true;
        switch (r.Kind) {
        case TRtfFaultKind::UndefinedFont:
            return FFonts.contains(r.Number);
        case TRtfFaultKind::UndefinedColor:
            // Colours are defined by position: "{\colortbl;\red1\green2\blue3;}" has two
            // semicolons, so FColors is 2 and the numbers 0 and 1 are valid.
            return r.Number >= 0 && r.Number < FColors;
        case TRtfFaultKind::UndefinedStyle:
            return FStyles.contains(r.Number);
        default:
            return FLists.contains(r.Number);
        }
    }

    void Use(TRtfFaultKind kind, std::string_view word, long n, size_t at) {
        FRefs.push_back({kind, n, std::string(word), at});
    }

    // A text unit: one character of text, or one fallback character after "\u".
    void Unit() {
        if (FFallback > 0) --FFallback;
    }

    void EndFallback(size_t at) {
        if (FFallback > 0)
            FFaults.push_back(
                {TRtfFaultKind::MissingFallback,
                 std::to_string(FFallback) + " missing at byte " + std::to_string(at)});
        FFallback = 0;
    }

    void Scan() {
        // The bottom entry stands for the text outside all groups. It is never popped, so
        // groups.back() stays valid even after a surplus "}".
        std::vector<TGroup> groups{TGroup{}};
        bool groupStart = false;
        size_t i = 0;
        while (i < FRtf.size()) {
            const char c = FRtf[i];
            if (c == '{') {
                EndFallback(i);
                groups.push_back(groups.back());
                groupStart = true;
                ++i;
                continue;
            }
            if (c == '}') {
                EndFallback(i);
                if (groups.size() == 1)
                    FFaults.push_back({TRtfFaultKind::UnbalancedGroups,
                                       "\"}\" without its group at byte " + std::to_string(i)});
                else
                    groups.pop_back();
                groupStart = false;
                ++i;
                continue;
            }
            TGroup& g = groups.back();
            if (c != '\\') {
                if (g.Dest == TDest::ColorTable && c == ';') ++FColors;
                // Raw line breaks are not text in RTF, so they must not use up a fallback
                // character.
                if (c != '\r' && c != '\n') Unit();
                ++i;
                continue;
            }
            if (i + 1 >= FRtf.size()) break;
            const char next = FRtf[i + 1];
            if (next == '\'') {
                Unit();
                // "\'" and its two hex digits are four bytes but one unit. If the text ends within
                // them, i passes the end and the loop stops.
                i += 4;
                continue;
            }
            if (!IsAsciiLetter(next)) {
                // groupStart stays set here, so in "{\*\listtable" the word after "\*" still opens
                // the table.
                if (next == '*') {
                    i += 2;
                    continue;
                }
                // A backslash before a line break means a paragraph end, so it stops the fallback
                // as a control word does. Other symbols, such as "\{", count as one character.
                if (next == '\r' || next == '\n')
                    EndFallback(i);
                else
                    Unit();
                i += 2;
                continue;
            }
            const size_t at = i;
            size_t j = i + 1;
            while (j < FRtf.size() && IsAsciiLetter(FRtf[j]))
                ++j;
            const std::string_view word = FRtf.substr(i + 1, j - i - 1);
            const size_t digits = j;
            if (j < FRtf.size() && FRtf[j] == '-') ++j;
            while (j < FRtf.size() && IsAsciiDigit(FRtf[j]))
                ++j;
            long n = 0;
            // A lone "-" or a number too large for long does not parse, and the word is then
            // treated as having no number.
            const bool hasNumber =
                j > digits &&
                std::from_chars(FRtf.data() + digits, FRtf.data() + j, n).ec == std::errc();
            // A single space after a control word belongs to the word. Left in place, it would
            // count as a fallback character.
            if (j < FRtf.size() && FRtf[j] == ' ') {
                ++j;
            } else if (j < FRtf.size() && FRtf[j] == '\r' &&
                       (j + 1 >= FRtf.size() || FRtf[j + 1] != '\n')) {
                FFaults.push_back({TRtfFaultKind::ReturnAfterWord,
                                   "\\" + std::string(FRtf.substr(at + 1, j - at - 1)) +
                                       " at byte " + std::to_string(at)});
            }
            i = j;
            if (word == "u" && hasNumber) {
                EndFallback(at);
                FFallback = g.Uc;
                continue;
            }
            EndFallback(at);
            // Open must come before Word and Table, since both choose by the group's Dest.
            if (groupStart) Open(g, word);
            groupStart = false;
            if (word == "bin") {
                // For "\bin9 ab}" three bytes are left, fewer than 9. The scan stops there,
                // because no later byte can be told from data, and groups still open are not
                // reported.
                if (hasNumber && n > 0 && static_cast<size_t>(n) > FRtf.size() - i) {
                    FFaults.push_back(
                        {TRtfFaultKind::BinPastTheEnd,
                         "\\bin" + std::to_string(n) + " at byte " + std::to_string(at)});
                    return;
                }
                // The data is jumped over whole, so braces and backslashes in it are not read as
                // RTF.
                if (hasNumber && n > 0) i += static_cast<size_t>(n);
                continue;
            }
            if (word == "uc" && hasNumber) g.Uc = static_cast<int>(n);
            if (hasNumber)
                Word(g, word, n, at);
            else
                Table(g, word);
        }
        EndFallback(FRtf.size());
        // The bottom entry is not a group: after "{{x" the stack holds three entries and two
        // groups are open.
        if (groups.size() > 1)
            FFaults.push_back({TRtfFaultKind::UnbalancedGroups,
                               std::to_string(groups.size() - 1) + " groups left open"});
    }

    // The first control word of a group decides which table the group is.
    static void Open(TGroup& g, std::string_view word) {
        // Any other word leaves the inherited Dest alone, so the group of each font inside
        // "\fonttbl" still counts as part of the font table.
        if (word == "fonttbl") g.Dest = TDest::FontTable;
        if (word == "colortbl") g.Dest = TDest::ColorTable;
        if (word == "stylesheet") g.Dest = TDest::StyleSheet;
        if (word == "listtable") g.Dest = TDest::ListTable;
        if (word == "listoverridetable") g.Dest = TDest::OverrideTable;
        if (word == "nesttableprops") g.Dest = TDest::NestProps;
    }

    void Word(const TGroup& g, std::string_view word, long n, size_t at) {
        using enum TRtfFaultKind;
        // In the font table "\f" defines a number and must not also be noted as a use.
        if (g.Dest == TDest::FontTable) {
            if (word == "f") FFonts.insert(n);
            return;
        }
        // "\s5" in the stylesheet defines style 5, while "\sbasedon", "\snext" and colours there
        // go on to be noted as uses.
        if (g.Dest == TDest::StyleSheet && IsStyleWord(word)) {
            FStyles.insert(n);
            return;
        }
        if (g.Dest == TDest::OverrideTable && word == "ls") {
            FLists.insert(n);
            return;
        }
        if (word == "f" || word == "af" || word == "pnf") Use(UndefinedFont, word, n, at);
        if (IsColorWord(word)) Use(UndefinedColor, word, n, at);
        if (IsStyleWord(word) || word == "sbasedon" || word == "snext" || word == "slink")
            Use(UndefinedStyle, word, n, at);
        if (word == "ls" && g.Dest != TDest::ListTable) Use(UndefinedList, word, n, at);
        if (word == "cellx" && g.Dest != TDest::NestProps) ++FCellx;
    }

    void Table(const TGroup& g, std::string_view word) {
        // A nested row's properties describe another row, so they must not change the counts of
        // the outer one.
        if (g.Dest == TDest::NestProps) return;
        // Only the "\cellx" count restarts. Row properties may be repeated after the cells, and
        // the cells already counted must then still match them.
        if (word == "trowd") FCellx = 0;
        if (word == "cell") ++FCells;
        if (word == "row") {
            if (FCells != FCellx)
                FFaults.push_back(
                    {TRtfFaultKind::CellsPerRow, "row " + std::to_string(++FRows) + ": " +
                                                     std::to_string(FCells) + " cells, " +
                                                     std::to_string(FCellx) + " \\cellx"});
            else
                ++FRows;
            // FCellx is kept, so a following row without its own "\trowd" is measured against the
            // same definitions.
            FCells = 0;
        }
    }

    // Only a view: the caller's text must outlive the checker.
    std::string_view FRtf;
    std::vector<TRtfFault> FFaults;
    std::vector<TRef> FRefs;
    std::set<long> FFonts, FStyles, FLists;
    long FColors = 0;
    int FFallback = 0;
    int FCells = 0, FCellx = 0, FRows = 0;
};

} // namespace

std::string_view FaultName(TRtfFaultKind kind) {
    // Indexed by the enum's value, so the order must be that of TRtfFaultKind.
    constexpr std::string_view names[] = {
        "unbalanced groups", "\\bin past the end", "missing \\u fallback",
        "undefined font",    "undefined colour",   "undefined style",
        "undefined list",    "cells per row",      "control word ended by a carriage return",
    };
    return names[static_cast<size_t>(kind)];
}

std::vector<TRtfFault> CheckRtf(std::string_view rtf) {
    return TChecker(rtf).Run();
}

std::string NewFaults(std::string_view report, std::string_view original) {
    // Kinds are compared, not single faults: one undefined font in the original leaves out every
    // undefined font of the report.
    std::set<TRtfFaultKind> known;
    for (const TRtfFault& f : CheckRtf(original))
        known.insert(f.Kind);
    std::string lines;
    for (const TRtfFault& f : CheckRtf(report))
        if (!known.contains(f.Kind))
            lines += std::string(FaultName(f.Kind)) + ": " + f.Detail + "\n";
    return lines;
}

} // namespace zov::test
