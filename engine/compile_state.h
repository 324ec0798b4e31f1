// What a compile keeps track of besides the command stream.
#pragma once

#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "engine/table_rows.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zov {

struct TZovRTF::TCompileState {
    int32_t IifNumber = 0;             ///< the conditional functions numbered so far
    std::vector<uint16_t> ElsIfCounts; ///< elsif counts of the enclosing if-chains
    TRowState Rows;
    std::vector<TZovFieldWarning> Warnings;
    std::vector<std::pair<size_t, String>> UnknownVars; ///< warning index, upper-cased name
    /// Upper-cased names the template declares, with the place of the declaring field.
    std::vector<std::pair<String, int32_t>> DeclaredVars;
    // Reused by every field, so that their room is taken once a compile.
    String FieldName;
    String CallName;
    TZovRowContent Row;
};

} // namespace zov
