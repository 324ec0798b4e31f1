// The template's bytes and how far the scanner has read them.
#pragma once

#include <zovrtf/string.h>
#include <zovrtf/zovrtf.h>

#include <cstdint>

namespace zov {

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

// Asked for every byte the scanner reads: inline where the cursor is complete.
inline void TZovBaseReport::IncPnt(int32_t delta) {
    FTpl->Pnt += delta;
}

inline bool TZovBaseReport::FileEof() const {
    return FTpl->Lent < FTpl->Pnt;
}

} // namespace zov
