// The table rows of a template as the compile pass sees them: the blocks opened in a row's
// cells and the block ends that wait for the row's end, so that a block gives whole rows.
#pragma once

#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"

#include <cstdint>
#include <vector>

namespace zov {

/// A block opened in the current cell of a table row.
struct TZovRTF::TZovRowOpener {
    int32_t level = 0;  ///< its level in the block stack
    int32_t cmFrom = 0; ///< its items in the command stream
    int32_t cmTo = 0;
    int32_t fpnt = 0; ///< template position after the field
    String field;     ///< the field text, for errors
    String out;       ///< RTF the field writes in place
    bool isScan = false;
    String why; ///< when set, why the block cannot give whole rows
};
/// The items of a block end that wait for the end of the row, with its field's place.
struct TZovRTF::TZovRowCloser {
    ByteString items;
    TZovFieldItems place;
};
/// A table row the scanner is in; rows of nested tables come after the row they are in.
struct TZovRTF::TZovOpenRow {
    int32_t cm = 0;         ///< command-stream offset of the row's first item
    int32_t groupDepth = 0; ///< group depth where the row started
    std::vector<TZovRowOpener> openers;
    std::vector<TZovRowCloser> closers;
    bool outerEnd = false; ///< a block opened before the row ended in it
};
/// An open block that gives whole rows of the table at depth (1 for a top-level table).
struct TZovRTF::TZovRowBlock {
    int32_t level = 0;
    size_t depth = 0;
    bool isScan = false;
    String field;
    TZovFieldItems place; ///< cmFrom < 0 when unknown
};
/// What the compile knows of the rows it is in.
struct TZovRTF::TRowState {
    std::vector<TZovOpenRow> Rows;
    std::vector<TZovRowBlock> Blocks;
    int32_t CloserFrom = -1; ///< items of the field just compiled that wait for the row end
    String CloserOut;
};

} // namespace zov
