// Single-byte code pages as 256-entry tables built from ICU converters.
#pragma once

#include <zovrtf/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zov {

/// A single-byte code page: byte to character and back.
class TCodePageTable {
public:
    /// Builds the tables of a Windows code page (1250 ... 1258, 874, 437, ...).
    explicit TCodePageTable(int codePage);
    int CodePage() const { return FCodePage; }
    char16_t CharOf(uint8_t b) const { return FToChar[b]; }
    /// The byte of a character, -1 when the code page has none.
    int ByteOf(char16_t c) const { return FFromChar[c]; }
    /// Whether every ASCII character is its own byte.
    bool AsciiSame() const { return FAsciiSame; }
    String Decode(std::string_view bytes) const;
    /// One byte per code unit; "?" where the code page has no byte.
    ByteString Encode(std::u16string_view text) const;
    /// The same into out, which has room for text.size() bytes.
    void EncodeInto(std::u16string_view text, char* out) const;

private:
    int FCodePage;
    std::array<char16_t, 256> FToChar{};
    std::vector<int16_t> FFromChar;
    bool FAsciiSame = false; ///< every ASCII character is its own byte (not so in EBCDIC)
};

/// The process-wide ANSI table; a run holds the shared pointer while it converts.
std::shared_ptr<const TCodePageTable> AnsiTable();

/// A code page in which a document's bytes are read: a single-byte Windows or Mac code page
/// or a double-byte one (932, 936, 949, 950), where a lead byte and the byte after it make one
/// character.
class TDocumentCodePage {
public:
    /// The code page, built once and shared; null when it is not known.
    static std::shared_ptr<const TDocumentCodePage> Find(int codePage);
    explicit TDocumentCodePage(int codePage);
    int CodePage() const { return FCodePage; }
    /// True when b begins a two-byte character.
    bool IsLeadByte(uint8_t b) const { return FLead[b]; }
    /// The character of a single byte, or of a lead byte and its trail byte; 0 when the code
    /// page gives none.
    char16_t CharOf(uint8_t b) const { return FSingle[b]; }
    char16_t CharOf(uint8_t lead, uint8_t trail) const;

private:
    int FCodePage;
    std::array<char16_t, 256> FSingle{};
    std::array<bool, 256> FLead{};
    std::vector<char16_t> FDouble; // 256 trail bytes per lead byte, by the lead's rank
    std::array<int16_t, 256> FLeadRank{};
};

} // namespace zov
