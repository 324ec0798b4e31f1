#include "rtf/fragment_stream.h"

#include "platform/char_class.h"
#include "platform/code_page.h"
#include "rtf/field_scanner.h"
#include "rtf/group_scan.h"

#include <zovrtf/stream.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <utility>

namespace zov {

namespace {

constexpr size_t kWindowSize = 100; // bytes looked at for one token
constexpr size_t kCopyBlockSize = 1000;

// Control symbols that stand for a character and are passed through.
bool IsWrittenSymbol(uint8_t b) {
    return b == '-' || b == '\\' || b == '_' || b == '{' || b == '}' || b == '~';
}

// Reads a stream in blocks for the group scanner.
class TStreamBytes {
public:
    TStreamBytes(Stream& s, int64_t start, int64_t end) : FStream(s), FPos(start), FEnd(end) {}
    int Get() {
        if (FIndex == FCount) {
            if (FPos >= FEnd) return -1;
            FStream.SetPosition(FPos);
            FCount = FStream.Read(
                FBuf, static_cast<size_t>(std::min<int64_t>(kCopyBlockSize, FEnd - FPos)));
            FIndex = 0;
            FPos += static_cast<int64_t>(FCount);
            if (FCount == 0) return -1;
        }
        return static_cast<uint8_t>(FBuf[FIndex++]);
    }
    void Unget() { --FIndex; }
    bool Skip(int64_t count) {
        int64_t inBuffer = static_cast<int64_t>(FCount - FIndex);
        if (count <= inBuffer) {
            FIndex += static_cast<size_t>(count);
            return true;
        }
        FPos += count - inBuffer;
        FIndex = FCount;
        return FPos <= FEnd;
    }
    int64_t Offset() const { return FPos - static_cast<int64_t>(FCount - FIndex); }

private:
    Stream& FStream;
    int64_t FPos;
    int64_t FEnd;
    char FBuf[kCopyBlockSize];
    size_t FCount = 0;
    size_t FIndex = 0;
};

} // namespace

std::string TZovGetMem::Text(size_t count) const {
    count = std::min(count, FData.size());
    return std::string(reinterpret_cast<const char*>(FData.data()), count);
}

TZovStream::TZovStream(const TZovFragmentOwner* Owner, Stream& Source)
    : FStream(Source), FOwner(Owner), FSize(Source.Size()), FReportCodePage(AnsiCodePage()),
      FStyleTable(std::make_unique<TZOVStyleStrings>(this)),
      FFontTable(std::make_unique<TZOVFontStrings>(this)),
      FColorTable(std::make_unique<TZOVColorStrings>(this)) {}

TZovStream::~TZovStream() = default;

bool TZovStream::Process() {
    if (FOutStream == nullptr) return false;
    for (;;) {
        Fkw = ReadNext();
        switch (Fkw) {
        case kwNone: {
            // Groups left open would swallow the rest of the report: close those whose
            // brace has been written. A brace still pending was never written.
            size_t open = FPositionStack.size();
            if (open > 0 && !FPreWrite.empty() && FPreWrite.front() == '{') --open;
            FPreWrite.clear();
            Emit(std::string(open, '}'));
            FPositionStack.clear();
            FCharStack.clear();
            return true;
        }
        case kwOpen:
            FlushLead();
            FFallbackLeft = 0;
            Push();
            if (!FPreWrite.empty()) Emit(FPreWrite);
            FPreWrite = "{";
            break;
        case kwKeyDest:
            FlushLead();
            FPreWrite += "\\*";
            break;
        case kwClose:
            FlushLead();
            FFallbackLeft = 0;
            // A "}" that closes no group of the fragment would close one of the report.
            if (Pop() >= 0) Write("}");
            break;
        case kwKeyWord:
            ProcessKeyWord();
            break;
        case kwKeyChar:
        case kwHexChar:
        case kwChar:
            if (FLastRead.find_first_not_of(" \t\r\n") != std::string::npos) FTextAfterPar = true;
            WriteText();
            break;
        }
    }
}

TZOVkwType TZovStream::ReadNext() {
    FLastRead.clear();
    FLastKey.clear();
    FLastParam.clear();
    FLastDelimeter.clear();
    const int64_t start = FStream.Position();
    if (start >= FSize) return kwNone;
    const size_t got = FStream.Read(
        FWindow.Data(), static_cast<size_t>(std::min<int64_t>(kWindowSize, FSize - start)));
    if (got == 0) return kwNone;
    const std::string w = FWindow.Text(got);

    TZOVkwType kw = kwChar;
    const uint8_t first = static_cast<uint8_t>(w[0]);
    if (first == 0) {
        kw = kwNone;
    } else if (first == '{') {
        kw = kwOpen;
        FLastRead = "{";
    } else if (first == '}') {
        kw = kwClose;
        FLastRead = "}";
    } else if (first != '\\') {
        FLastRead = w.substr(0, 1);
    } else if (got == 1) {
        kw = kwNone;
        FLastRead = "\\";
    } else {
        const uint8_t second = static_cast<uint8_t>(w[1]);
        if (IsLetter(second)) {
            size_t i = 1;
            while (i < got && IsLetter(static_cast<uint8_t>(w[i])))
                ++i;
            FLastKey = w.substr(0, i);
            size_t j = i;
            if (j + 1 < got && w[j] == '-' && IsDigit(static_cast<uint8_t>(w[j + 1]))) ++j;
            while (j < got && IsDigit(static_cast<uint8_t>(w[j])))
                ++j;
            FLastParam = w.substr(i, j - i);
            if (j < got && w[j] == ' ') {
                FLastDelimeter = " ";
                ++j;
            }
            FLastRead = w.substr(0, j);
            kw = kwKeyWord;
        } else if (second == '\'') {
            if (got >= 4) {
                kw = kwHexChar;
                FLastRead = w.substr(0, 4);
            } else {
                kw = kwNone;
                FLastRead = w;
            }
        } else if (second == '*') {
            kw = kwKeyDest;
            FLastRead = "\\*";
        } else if (IsWrittenSymbol(second)) {
            kw = kwKeyChar;
            FLastRead = w.substr(0, 2);
        } else if (second == '\r' || second == '\n') {
            // A backslash before a line break is a paragraph mark.
            kw = kwKeyWord;
            FLastRead = w.substr(0, 2);
            FLastKey = "\\par";
            FLastDelimeter = " ";
        } else {
            // Any other control symbol is not in the keyword table and so is dropped.
            kw = kwKeyWord;
            FLastRead = w.substr(0, 2);
            FLastKey = FLastRead;
        }
    }
    FStream.SetPosition(start + static_cast<int64_t>(FLastRead.size()));
    return kw;
}

void TZovStream::Write(std::string_view s) {
    if (FOutStream == nullptr) return;
    if (!FPreWrite.empty()) {
        Emit(FPreWrite);
        FPreWrite.clear();
    }
    Emit(s);
}

namespace {

// True when text ends in a control word without its delimiter.
bool EndsInOpenWord(std::string_view s) {
    size_t i = s.size();
    while (i > 0 && IsDigit(static_cast<uint8_t>(s[i - 1])))
        --i;
    if (i < s.size() && i > 0 && s[i - 1] == '-') --i;
    size_t letters = i;
    while (i > 0 && IsLetter(static_cast<uint8_t>(s[i - 1])))
        --i;
    return i < letters && i > 0 && s[i - 1] == '\\';
}

} // namespace

void TZovStream::Emit(std::string_view s) {
    if (FOutStream == nullptr || s.empty()) return;
    // Something dropped between a control word and text would let them join, or leave the
    // word ended by the text's first character, which some readers take for its delimiter:
    // the word gets the blank that ends it. Some readers take a carriage return for text, so
    // it will not do.
    const char first = s.front();
    if (FWordOpen && first != '\\' && first != '{' && first != '}' && first != '\r' &&
        first != '\n')
        WrStream(*FOutStream, " ");
    WrStream(*FOutStream, s);
    FWordOpen = EndsInOpenWord(s);
}

void TZovStream::WrStream(Stream& stream, std::string_view s) {
    if (!s.empty()) stream.WriteBytes(s);
}

bool TZovStream::Push() {
    FPositionStack.push_back(FStream.Position() - 1);
    FCharStack.push_back(FChar);
    return true;
}

int64_t TZovStream::Pop() {
    if (FPositionStack.empty()) return -1;
    int64_t p = FPositionStack.back();
    FPositionStack.pop_back();
    FChar = FCharStack.back();
    FCharStack.pop_back();
    return p;
}

void TZovStream::TrackCharState(std::string_view key) {
    const std::optional<int32_t> n = RtfParamValue(FLastParam);
    if (key == "\\f" && n) FChar.Font = *n;
    // Double-byte runs read their text in the associated font.
    if (key == "\\af" && n && FChar.Dbch) FChar.Font = *n;
    if (key == "\\dbch") FChar.Dbch = true;
    if (key == "\\loch" || key == "\\hich") FChar.Dbch = false;
    if (key == "\\plain") FChar = {-1, false, FChar.Uc};
    if (key == "\\uc" && n) FChar.Uc = std::max(*n, 0);
    if (key == "\\u") FFallbackLeft = FChar.Uc < 0 ? 1 : FChar.Uc;
    if (key == "\\ansicpg" && n && *n > 0) FDocCodePage = *n;
    if (key == "\\mac") FDocCodePage = 10000;
    if (key == "\\pc") FDocCodePage = 437;
    if (key == "\\pca") FDocCodePage = 850;
}

int TZovStream::TextCodePage() const {
    const auto it = FFontCodePages.find(FChar.Font < 0 ? FDefFont : FChar.Font);
    return it == FFontCodePages.end() ? FDocCodePage : it->second;
}

void TZovStream::WriteText() {
    // The byte of text the token stands for; -1 for a symbol that stands for none.
    int byte = -1;
    if (Fkw == kwChar) byte = static_cast<uint8_t>(FLastRead[0]);
    if (Fkw == kwKeyChar && (FLastRead[1] == '\\' || FLastRead[1] == '{' || FLastRead[1] == '}'))
        byte = static_cast<uint8_t>(FLastRead[1]);
    if (Fkw == kwHexChar) {
        const int hi = HexDigitValue(static_cast<uint8_t>(FLastRead[2]));
        const int lo = HexDigitValue(static_cast<uint8_t>(FLastRead[3]));
        if (hi >= 0 && lo >= 0) byte = hi * 16 + lo;
    }
    // Line breaks mean nothing to readers, even between the two bytes of a character.
    if (byte == '\r' || byte == '\n' || FFallbackLeft > 0) {
        if (byte != '\r' && byte != '\n') --FFallbackLeft;
        Write(FLastRead);
        return;
    }
    const int cp = TextCodePage();
    const TDocumentCodePage* page =
        cp > 0 && cp != FReportCodePage ? TDocumentCodePage::Find(cp).get() : nullptr;
    if (FLead >= 0) {
        const auto lead = static_cast<uint8_t>(std::exchange(FLead, -1));
        if (page != nullptr && byte >= 0) {
            WriteChar(page->CharOf(lead, static_cast<uint8_t>(byte)));
            return;
        }
        WriteChar(0);
    }
    // Text in another code page than the report's would read as other characters there.
    if (page == nullptr || byte < 0x80) {
        Write(FLastRead);
    } else if (page->IsLeadByte(static_cast<uint8_t>(byte))) {
        FLead = byte;
    } else {
        WriteChar(page->CharOf(static_cast<uint8_t>(byte)));
    }
}

void TZovStream::WriteChar(char16_t c) {
    if (c == 0) {
        Write("?");
        return;
    }
    // The fallback is a hexadecimal escape right after the number: some readers take a
    // blank and a plain character there for the start of a word and skip all of it.
    const int b = CharToAnsiByte(c);
    const auto fallback = static_cast<unsigned>(b < 0 ? '?' : b);
    constexpr char kHex[] = "0123456789ABCDEF";
    const std::string u = "\\u" + std::to_string(static_cast<unsigned>(c)) + "\\'" +
                          kHex[fallback >> 4] + kHex[fallback & 0xF];
    // Readers skip as many fallback characters as "\uc" says, and some skip one whatever it
    // says: where the fragment has not set one, or another, the character sets its own.
    Write(FChar.Uc == 1 ? u : "{\\uc1" + u + "}");
}

void TZovStream::FlushLead() {
    // A lead byte without its trail byte is no character.
    if (std::exchange(FLead, -1) >= 0) WriteChar(0);
}

int32_t TZovStream::FindKeyWord() const {
    std::string key = FLastKey;
    for (char& c : key)
        c = ToLowerAscii(c);
    return FindKwAction(key);
}

void TZovStream::ProcessKeyWord() {
    FlushLead();
    FFallbackLeft = 0;
    std::string key = FLastKey;
    for (char& c : key)
        c = ToLowerAscii(c);
    TrackCharState(key);
    const int32_t i = FindKwAction(key);
    TZOVkwActionMethod a = i < 0 ? amSkip : kwtable[static_cast<size_t>(i)].a;
    // An unknown word that opens a "{\*" group names a destination that readers skip;
    // its text is not body text.
    if (i < 0 && FPreWrite.size() >= 3 && FPreWrite.compare(FPreWrite.size() - 3, 3, "{\\*") == 0)
        a = amSkipBlock;
    const uint16_t proc = i < 0 ? 0 : kwtable[static_cast<size_t>(i)].proc;
    switch (a) {
    case amSkip:
        // Nothing stands in for the word: Emit gives a control word before it the delimiter
        // that what follows needs.
        break;
    case amSave:
        Write(FLastRead);
        break;
    case amSkipInTable:
        if (!InReportTable()) Write(FLastRead);
        break;
    case amSkipBlock:
        if (PopToGroupStart()) SkipGroup();
        break;
    case amSaveBlock:
        // A group never closed holds everything after its brace: nothing more to write.
        if (PopToGroupStart() && !SaveGroup()) StopProcessing();
        break;
    case amReadBlockRun:
        ProcessReadBlockRun(proc);
        break;
    case amSaveChange:
        ProcessSaveChange(proc);
        break;
    case amSaveRun:
        ProcessSaveRun(proc);
        break;
    case amSkipRun:
        ProcessSkipRun(proc);
        break;
    }
}

bool TZovStream::InReportTable() const {
    return FOwner != nullptr && FOwner->InTable();
}

void TZovStream::StopProcessing() {
    FStream.SetPosition(FSize);
}

bool TZovStream::PopToGroupStart() {
    if (FPositionStack.empty()) return false;
    // The group's brace has been written once something inside it was: close it so the
    // report's braces stay balanced.
    const bool braceWritten = FPreWrite.empty() || FPreWrite.front() != '{';
    FStream.SetPosition(Pop());
    FPreWrite.clear();
    if (braceWritten) Emit("}");
    return true;
}

int64_t TZovStream::FindGroupEnd(int64_t start) {
    TStreamBytes bytes(FStream, start, FSize);
    return ScanGroupEnd(bytes);
}

bool TZovStream::SkipGroup() {
    const int64_t end = FindGroupEnd(FStream.Position());
    FStream.SetPosition(end < 0 ? FSize : end);
    return end >= 0;
}

bool TZovStream::SaveGroup() {
    const int64_t start = FStream.Position();
    const int64_t end = FindGroupEnd(start);
    if (end < 0) {
        FStream.SetPosition(start);
        return false;
    }
    FStream.SetPosition(start);
    char block[kCopyBlockSize];
    for (int64_t left = end - start; left > 0;) {
        size_t n = FStream.Read(block, static_cast<size_t>(std::min<int64_t>(left, sizeof block)));
        if (n == 0) break;
        if (FOutStream != nullptr) FOutStream->WriteBuffer(block, n);
        FWordOpen = false;
        FTextAfterPar = true;
        left -= static_cast<int64_t>(n);
    }
    FStream.SetPosition(end);
    return true;
}

bool TZovStream::ReadGroup(std::unique_ptr<TZovGetMem>& Buffer, int32_t& Count) {
    const int64_t start = FStream.Position();
    const int64_t end = FindGroupEnd(start);
    if (end < 0 || end - start >= INT32_MAX) {
        FStream.SetPosition(start);
        return false;
    }
    Count = static_cast<int32_t>(end - start);
    Buffer = std::make_unique<TZovGetMem>(static_cast<size_t>(Count) + 1);
    FStream.SetPosition(start);
    size_t done = 0;
    while (done < static_cast<size_t>(Count)) {
        size_t n = FStream.Read(Buffer->Data() + done, static_cast<size_t>(Count) - done);
        if (n == 0) break;
        done += n;
    }
    FStream.SetPosition(end);
    return true;
}

} // namespace zov
