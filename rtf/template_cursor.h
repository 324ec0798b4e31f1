// The template's bytes and how far the scanner has read them.
#pragma once

#include <zovrtf/string.h>
#include <zovrtf/zovrtf.h>

#include <cstdint>
#include <memory>

namespace zov {

class TCodePageTable;

/// The template of a report: its bytes, loaded from a file for one run or given by the host for
/// every run, and the read position, 1-based: byte p is PFile[p - 1].
struct TZovTemplateCursor {
    ByteArray PFile;
    int32_t Lent = -1;     ///< the number of bytes; -1 when none are loaded
    int32_t Pnt = 0;       ///< the first byte not yet consumed
    bool TmLoaded = false; ///< the bytes came from the host and stay between runs
    uint64_t Version = 0;  ///< counts changes of the template or its file name

    /// Gives the bytes and their memory back.
    void Release() {
        PFile.clear();
        PFile.shrink_to_fit();
        Lent = -1;
    }
};

/// Where the scanner stands: the groups, tables and quotes it is in, and the places of the last
/// paragraph boundary and field it found. A compile starts from a fresh one.
struct TZovScanState {
    int32_t QuoteIndex = 0; ///< the kind of quote a string constant opened with; 0 outside one
    int32_t QuoteSkip = 0;  ///< the template bytes of the quote just found
    String QuoteStr;        ///< the quote as the field text keeps it
    bool InTable = false;
    bool TableRowOpen = false;
    int32_t NestedRows = 0; ///< rows of nested tables open in the open row
    int32_t UnicodeSkipCount = 1;
    TZovIntStack UcStack;         ///< the Unicode skip counts of the enclosing groups
    int32_t TextBoundaryPnt = -1; ///< the boundary whose paragraph has text before TextSeenTo
    int32_t TextSeenTo = 0;
    int32_t LastBoundaryPnt = -1;
    int32_t KwdPnt = -1; ///< the opening marker of the field just found
    /// The ANSI code page of a compile, taken once for all its fields; else the process's.
    std::shared_ptr<const TCodePageTable> Ansi;
};

// Asked for every byte the scanner reads: inline where the cursor is complete.
inline void TZovBaseReport::IncPnt(int32_t delta) {
    FTpl->Pnt += delta;
}

inline bool TZovBaseReport::FileEof() const {
    return FTpl->Lent < FTpl->Pnt;
}

} // namespace zov
