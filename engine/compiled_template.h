// A compile kept for the next runs of one template: what identifies it and what it made.
#pragma once

#include <zovrtf/zovrtf.h>

#include "engine/scans.h"
#include "engine/table_rows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zov {

struct TZovRTF::TCompiled {
    // What the compile was made for.
    struct TKey {
        uint64_t TemplateVersion = 0;
        bool TmLoaded = false;
        int64_t FileSize = -1; ///< of the template file, with its time of change
        int64_t FileTimeNs = 0;
        std::vector<std::pair<String, int32_t>> InDList;
        uint32_t Options = 0;
        const TZovUDFList* UDFList = nullptr;
        int32_t UDFCount = 0;
        uint8_t Charset = 0;
        uint16_t Lang = 0;
        bool UnicodeByDefault = false;
        char16_t DecimalRSeparator = 0;
        char16_t DecimalRTerminator = 0;
        bool operator==(const TKey&) const = default;
    } Key;

    // What it made.
    ByteArray PFile; ///< the template read from its file
    int32_t Lent = -1;
    std::vector<uint8_t> CmBytes;
    TZovPackedStrings CmStrings;
    std::unique_ptr<TZovScans> Scans;
    std::vector<int32_t> ScanPlaces;
    int32_t IifNumber = 0;
    int32_t LastBoundaryPnt = -1;
    int32_t KwdPnt = -1;
    int32_t CmPos = 0;
    int32_t CmLastId = 0;
    int32_t CmLastFpnt = 0;
    int32_t CmSkip = 0;
    int32_t UnicodeSkipCount = 1;
    TZovIntStack UcStack;
    int32_t TextBoundaryPnt = -1;
    int32_t TextSeenTo = 0;
    int32_t QuoteIndex = 0;
    int32_t QuoteSkip = 0;
    String QuoteStr;
    bool InTable = false;
    bool TableRowOpen = false;
    int32_t NestedRows = 0;
    std::vector<uint16_t> ElsIfCounts;
    TZovFontStringList RTFFont;
    TZovColorStringList RTFColor;
    TZovStringList RTFStyle;
    TZovStringList RTFDocInfo;
    bool IsFontTable = false;
    bool IsColorTable = false;
    bool IsStyle = false;
    bool IsDocInfo = false;
    TZovColorArray DocColorTable;
    uint16_t DocColorCount = 0;
    TZovColorArray ColorTable;
    uint16_t ColorCount = 0;
    std::vector<TZovFieldItems> FieldItems;
    TZovPackedStrings FieldTexts;
    std::vector<TZovFieldWarning> Warnings;
    TRowState RowState;
};

} // namespace zov
