// A well-formedness check of RTF documents: what a reader needs to read every part of one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zov::test {

/// The kinds of fault the check finds.
enum class TRtfFaultKind {
    UnbalancedGroups, ///< a "}" without its "{", or groups left open at the end
    BinPastTheEnd,    ///< "\binN" with fewer than N bytes left
    MissingFallback,  ///< "\uN" followed by fewer fallback characters than "\ucN" says
    UndefinedFont,    ///< a font number that the font table does not define
    UndefinedColor,   ///< a colour number past the colour table
    UndefinedStyle,   ///< a style number that the stylesheet does not define
    UndefinedList,    ///< a list override number that the override table does not define
    CellsPerRow,      ///< a row with a different number of "\cell" than of "\cellx"
    ReturnAfterWord,  ///< a control word ended by a lone carriage return
};

/// One fault: its kind and where it was found.
struct TRtfFault {
    TRtfFaultKind Kind;
    std::string Detail;
};

/// The name of a kind, as the messages print it.
std::string_view FaultName(TRtfFaultKind kind);

/// Every fault of the document, in document order.
std::vector<TRtfFault> CheckRtf(std::string_view rtf);

/// The faults of report that original has no fault of the same kind for, one line each;
/// empty when there are none.
std::string NewFaults(std::string_view report, std::string_view original);

} // namespace zov::test
