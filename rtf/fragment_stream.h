// Reading an RTF fragment token by token and writing what may stand in a report body.
#pragma once

#include "rtf/fragment_merge.h"
#include "rtf/keyword_table.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

class Stream;
class TZovStringList;

/// The list definitions and list overrides that inserted fragments add to a report, written
/// after the report's stylesheet. Numbers are fresh for the report: list ids above every
/// "\listid" and override numbers above every "\ls" of the template.
struct TZovFragmentLists {
    /// "{\list...}" groups, in the report's numbers.
    std::vector<std::string> Lists;
    /// "{\listoverride...}" groups, in the report's numbers.
    std::vector<std::string> Overrides;
    /// The highest list id and override number in use.
    int32_t LastListId = 0;
    int32_t LastLs = 0;
};

/// What an inserted fragment needs from the report it goes into.
class TZovFragmentOwner {
public:
    virtual ~TZovFragmentOwner() = default;
    /// True while the report is writing inside one of its own tables.
    virtual bool InTable() const = 0;
    /// The report's font list, one "{\fN...}" group per entry; rebuilt by an insertion.
    virtual TZovStringList& FragmentFonts() = 0;
    /// The report's colour list, one entry ending in ";" per colour; rebuilt by an insertion.
    virtual TZovStringList& FragmentColors() = 0;
    /// The report's stylesheet, one style group per entry; rebuilt by an insertion.
    virtual TZovStringList& FragmentStyles() = 0;
    /// The report's lists; null when the report keeps no lists (a fragment's list
    /// numbering is then dropped).
    virtual TZovFragmentLists* FragmentLists() { return nullptr; }
};

/// A byte buffer of a size fixed at construction.
class TZovGetMem {
public:
    explicit TZovGetMem(size_t size) : FData(size, 0) {}
    /// Number of bytes.
    size_t Size() const { return FData.size(); }
    /// Byte i; 0 outside the buffer.
    uint8_t GetItem(size_t i) const { return i < FData.size() ? FData[i] : 0; }
    /// Sets byte i; ignored outside the buffer.
    void SetItem(size_t i, uint8_t b) {
        if (i < FData.size()) FData[i] = b;
    }
    /// The bytes, for bulk reads.
    uint8_t* Data() { return FData.data(); }
    /// The first count bytes as a byte string.
    std::string Text(size_t count) const;

private:
    std::vector<uint8_t> FData;
};

/// Tokenizer of an RTF fragment that writes the fragment's body to a report's output,
/// dropping its header and document groups and translating its table numbers.
class TZovStream {
public:
    /// Reads Source from its current position; Owner (may be null: never in a table) is
    /// asked whether the report is inside a table.
    TZovStream(const TZovFragmentOwner* Owner, Stream& Source);
    ~TZovStream();
    TZovStream(const TZovStream&) = delete;
    TZovStream& operator=(const TZovStream&) = delete;

    /// The stream written to (not owned).
    void SetOutStream(Stream* stream) { FOutStream = stream; }
    /// Processes the fragment to its end; false at once when no output stream is set.
    bool Process();
    /// Reads one token and advances the source past it.
    TZOVkwType ReadNext();
    /// Writes the pending group text, then s.
    void Write(std::string_view s);
    /// Writes the bytes of s to stream.
    static void WrStream(Stream& stream, std::string_view s);
    /// Pushes the position of the "{" just read.
    bool Push();
    /// The innermost open group's position; -1 when none is open.
    int64_t Pop();
    /// Index into kwtable of the current control word; -1 when it is not listed.
    int32_t FindKeyWord() const;
    /// Dispatches the current control word by its action.
    void ProcessKeyWord();
    /// Moves past the group whose "{" is at the source position; false (source at its end)
    /// when it is never closed.
    bool SkipGroup();
    /// Copies the group whose "{" is at the source position to the output; false (source
    /// back at the "{") when it is never closed.
    bool SaveGroup();
    /// Reads the group whose "{" is at the source position into Buffer (one zero byte added),
    /// Count its length; false (source back at the "{") when it is never closed.
    bool ReadGroup(std::unique_ptr<TZovGetMem>& Buffer, int32_t& Count);

    /// Handlers of the keyword actions that translate numbers and read the fragment's tables.
    bool ProcessReadBlockRun(uint16_t proc);
    bool ReadFontTable();
    bool ReadColorTable();
    bool ReadStyleSheet();
    bool ReadListTable();
    bool ReadListOverrideTable();
    bool ReadListGroups(std::string_view word, const std::function<void(std::string&)>& merge);
    void ProcessSaveChange(uint16_t proc);
    void ProcessSaveRun(uint16_t proc);
    bool ProcessSkipRun(uint16_t proc);

    /// The last token: its whole text, control word, parameter and delimiter.
    const std::string& LastRead() const { return FLastRead; }
    const std::string& LastKey() const { return FLastKey; }
    const std::string& LastParam() const { return FLastParam; }
    const std::string& LastDelimeter() const { return FLastDelimeter; }
    /// Output position of the last "\par" written, -1 when none; and its delimiter.
    int64_t LastParPosition() const { return FLastParPosition; }
    const std::string& LastParDelimeter() const { return FLastParDelimeter; }
    /// True when the last "\par" followed a control word without its delimiter.
    bool ParAfterWord() const { return FParAfterWord; }
    /// True when text or a picture was written after the last "\par".
    bool TextAfterLastPar() const { return FTextAfterPar; }
    /// The fragment's default font and its number in the report.
    int32_t DefFont() const { return FDefFont; }
    int32_t NewDefFont() const { return FNewDefFont; }
    /// The merge tables.
    TZOVStyleStrings& StyleTable() { return *FStyleTable; }
    TZOVFontStrings& FontTable() { return *FFontTable; }
    TZOVColorStrings& ColorTable() { return *FColorTable; }
    /// The report's lists that this fragment's lists are merged into (null: dropped).
    void SetLists(TZovFragmentLists* lists) { FLists = lists; }
    /// Learns the code page in which the text of a fragment font entry reads.
    void NoteFontCodePage(std::string_view entry);

private:
    // What a reader keeps per group to read text: the font whose code page applies (-1: the
    // default font), whether "\dbch" runs take their font from "\af", and the number of
    // fallback characters after "\u" (-1: not set by the fragment).
    struct TCharState {
        int32_t Font = -1;
        bool Dbch = false;
        int32_t Uc = -1;
    };

    void Emit(std::string_view s);
    void TrackCharState(std::string_view key);
    int TextCodePage() const;
    void WriteText();
    void WriteChar(char16_t c);
    void FlushLead();
    bool InReportTable() const;
    int32_t ParamNumber() const;
    void WriteTranslated(std::string_view key, int32_t number);
    void StopProcessing();
    bool PopToGroupStart();
    int64_t FindGroupEnd(int64_t start);

    Stream& FStream;
    Stream* FOutStream = nullptr;
    const TZovFragmentOwner* FOwner;
    int64_t FSize;
    TZOVkwType Fkw = kwNone;
    std::string FPreWrite;
    std::string FLastRead;
    std::string FLastKey;
    std::string FLastParam;
    std::string FLastDelimeter;
    int64_t FLastParPosition = -1;
    std::string FLastParDelimeter;
    std::vector<int64_t> FPositionStack; // positions of the "{" of the open groups
    std::vector<TCharState> FCharStack;  // the state outside each open group
    TCharState FChar;
    int FDocCodePage = 1252;
    const int FReportCodePage;
    std::map<int32_t, int> FFontCodePages; // -1: text read as it is (symbol fonts)
    int32_t FFallbackLeft = 0;             // fallback characters of the fragment's "\u" to pass
    int FLead = -1;                        // the lead byte of a double-byte character
    int32_t FDefFont = 0;
    int32_t FNewDefFont = 0;
    std::unique_ptr<TZOVStyleStrings> FStyleTable;
    std::unique_ptr<TZOVFontStrings> FFontTable;
    std::unique_ptr<TZOVColorStrings> FColorTable;
    TZovFragmentLists* FLists = nullptr;
    TZOVReplTable FListIds; // the fragment's list ids to the report's
    TZOVReplTable FLsTable; // the fragment's override numbers to the report's
    TZovGetMem FWindow{100};
    bool FWordOpen = false;     // the output ends in a control word without its delimiter
    bool FTextAfterPar = false; // text was written after the last "\par"
    bool FParAfterWord = false; // the last "\par" followed an open control word
};

} // namespace zov
