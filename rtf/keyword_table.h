// The control words an inserted RTF fragment may carry, and what to do with each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zov {

/// Kind of a fragment token.
enum TZOVkwType : uint8_t {
    kwNone = 0,    ///< end: nothing more to process
    kwOpen = 1,    ///< "{"
    kwClose = 2,   ///< "}"
    kwKeyDest = 3, ///< "\*"
    kwKeyWord = 4, ///< a control word
    kwKeyChar = 5, ///< a control symbol that is written
    kwHexChar = 6, ///< a hexadecimal escape
    kwChar = 7,    ///< any other byte
};

/// What happens to a control word of a fragment.
enum TZOVkwActionMethod : uint8_t {
    amSkip = 0,
    amSave = 1,
    amSaveChange = 2,
    amSaveRun = 3,
    amSkipRun = 4,
    amSkipBlock = 5,
    amSaveBlock = 6,
    amReadBlockRun = 7,
    amSkipInTable = 8,
};

/// One row of the keyword table.
struct TZOVkwAction {
    std::string_view n;   ///< the control word with its backslash, lower case
    TZOVkwActionMethod a; ///< its action
    uint16_t proc;        ///< which handler of the action applies; 0 where there is one
};

/// Number of rows of kwtable ("\charscalex" and "\mdefjc" stand twice). Besides the classic
/// rows it carries footnotes, list levels and list tables into the report, keeps the fonts of
/// runs of associated and double-byte text, and drops table of contents and index entries, as
/// a word processor shows them.
inline constexpr size_t kKwTableSize = 660;

/// The keyword table, sorted by n in ordinal order.
extern const std::array<TZOVkwAction, kKwTableSize> kwtable;

/// Index into kwtable of a lower-case control word (with its backslash), found by
/// bisection; -1 when it is not in the table.
int32_t FindKwAction(std::string_view lowerKey);

} // namespace zov
