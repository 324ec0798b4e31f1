// The format of one field, as the field parser reads it and the value rendering applies it.
#pragma once

#include <cstdint>

namespace zov {

/// The format of one field: a format number and two parameters.
struct TZovFieldFormat {
    int32_t fmtnumber = 0;  ///< index in the format table; 0 means none
    int32_t precision = 18; ///< digits; also ImgFmt (pictures) and NDtStr (date patterns)
    int32_t decimals = 2;   ///< digits after the decimal separator
    int32_t& ImgFmt() { return precision; }
    int32_t& NDtStr() { return precision; }
    bool operator==(const TZovFieldFormat&) const = default;
};

} // namespace zov
