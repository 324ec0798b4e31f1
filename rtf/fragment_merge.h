// Merging the font, colour and style tables of an inserted RTF fragment into the report's
// tables, and inserting a fragment into the report's output.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

class Stream;
class TZovStream;
class TZovStringList;
class TZovFragmentOwner;

/// One number translation: a fragment's number and its number in the merged table.
struct TZOVReplCell {
    int32_t old = 0;
    int32_t new_ = 0; ///< "new" is a C++ keyword
};

/// Maps numbers of the fragment to numbers of the merged table.
class TZOVReplTable {
public:
    /// Appends a pair; the pairs are sorted again before the next lookup.
    void AddRepl(int32_t old, int32_t newNumber);
    /// The new number of n, or n itself when no pair has it.
    int32_t Old2New(int32_t n);
    /// Sorts the pairs by old number.
    void SortReplTable();
    /// True when a pair has old; n gets its new number.
    bool Lookup(int32_t old, int32_t& n);
    /// Number of pairs.
    int32_t ReplCount() const { return static_cast<int32_t>(FRepl.size()); }

protected:
    std::vector<TZOVReplCell> FRepl;
    bool FReplSorted = true;
};

/// One font: its number and the rest of its group after "{\f" and the number.
struct TZOVFontStr {
    uint16_t n = 0;
    std::string text;
};

/// The merged font table.
class TZOVFontStrings : public TZOVReplTable {
public:
    explicit TZOVFontStrings(TZovStream* owner) : FOwnerEKS(owner) {}
    /// A report font ("{\fN...}"), kept with its number; false when malformed.
    bool Add(std::string_view s);
    /// A fragment font, merged with an equal one or appended with a fresh number.
    bool AddNew(std::string_view s);
    /// Add for every entry of a report list (converted to the ANSI code page).
    void AddFromList(const TZovStringList& list);
    /// Index of the font with exactly that text; -1 when none.
    int32_t FindNumber(std::string_view text) const;
    /// "{\f" + number + text of entry i; empty when out of range.
    std::string GetString(int32_t i) const;
    /// Number of fonts.
    int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
    /// The highest font number so far.
    int32_t HighNumber() const { return FHighNumber; }
    /// The stream that owns the table.
    TZovStream* Owner() const { return FOwnerEKS; }

private:
    std::vector<TZOVFontStr> FStrings;
    int32_t FHighNumber = 0;
    TZovStream* FOwnerEKS;
};

/// The merged colour table; an entry's index is its colour number.
class TZOVColorStrings : public TZOVReplTable {
public:
    explicit TZOVColorStrings(TZovStream* owner) : FOwnerEKS(owner) {}
    /// A report colour entry (ending in ";"); false when malformed.
    bool Add(std::string_view s);
    /// Fragment colour oldNumber, merged with an equal entry or appended.
    bool AddNew(int32_t oldNumber, std::string_view s);
    /// Index of an identical entry; -1 when none.
    int32_t FindNumber(std::string_view s) const;
    /// Entry i; empty when out of range.
    std::string GetString(int32_t i) const;
    /// Number of colours.
    int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
    /// The stream that owns the table.
    TZovStream* Owner() const { return FOwnerEKS; }

private:
    std::vector<std::string> FStrings;
    TZovStream* FOwnerEKS;
};

/// One style: number, kind (1 paragraph, 2 character, 3 section, 4 table), the rest of its
/// group after the style control word and number, and whether it still awaits correction.
struct TZOVStyleStr {
    uint16_t n = 0;
    uint8_t t = 0;
    std::string text;
    bool new_ = false; ///< "new" is a C++ keyword
};

/// The merged stylesheet.
class TZOVStyleStrings : public TZOVReplTable {
public:
    /// The owner's font and colour tables translate the references of new styles.
    explicit TZOVStyleStrings(TZovStream* owner) : FOwnerEKS(owner) {}
    /// A report style group; false when malformed.
    bool Add(std::string_view s);
    /// A fragment style group, merged with an equal one or appended with a fresh number.
    bool AddNew(std::string_view s);
    /// Cuts "{" and the style control word with its number off s; t gets the kind.
    /// Returns the number's digits ("0" when there is none).
    static std::string CutNumber(std::string& s, uint8_t& t);
    /// Index of the first style whose text equals text apart from its "\snext" number.
    int32_t FindNumber(std::string_view text) const;
    /// Translates the font, colour and style references of the styles added by AddNew.
    void CorrectNewStyles();
    /// The style group of entry i; empty when out of range.
    std::string GetString(int32_t i) const;
    /// Number of styles.
    int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
    /// The highest style number of any kind so far.
    int32_t HighNumber() const { return FHighNumber; }

private:
    bool Store(std::string_view s, bool isNew);
    /// Where a new style of that kind goes in the list.
    std::vector<TZOVStyleStr>::iterator InsertionPoint(uint8_t kind);

    std::vector<TZOVStyleStr> FStrings;
    int32_t FHighNumber = 0;
    TZovStream* FOwnerEKS;
};

/// Inserts an RTF fragment given as text (converted to the ANSI code page) into the report's
/// output, merging its tables into the report's lists.
void InsertRtfMemo(TZovFragmentOwner& Sender, Stream& OutputStream, const String& RtfContent);
/// The same, with the fragment's last paragraph mark blanked.
void InsertRtfMemoPar(TZovFragmentOwner& Sender, Stream& OutputStream, const String& RtfContent);
/// Inserts an RTF fragment given as a stream, processed from its beginning.
void InsertRtfMemoStream(TZovFragmentOwner& Sender, Stream& OutputStream, Stream& RtfStream);
/// The same, with the fragment's last paragraph mark blanked.
void InsertRtfMemoStreamPar(TZovFragmentOwner& Sender, Stream& OutputStream, Stream& RtfStream);

} // namespace zov
