// A compile kept for the next runs of one template: what identifies it and what it made.
#pragma once

#include <zovrtf/zovrtf.h>

#include "engine/compile_state.h"
#include "engine/row_content.h"
#include "engine/scans.h"
#include "rtf/document_tables.h"
#include "rtf/template_cursor.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    };
    TKey Key;

    /// What identifies a compile of report's run now; empty when the template file cannot be
    /// looked at.
    static std::optional<TKey> KeyOf(const TZovRTF& report);

    // What it made.
    ByteArray PFile; ///< the template read from its file
    int32_t Lent = -1;
    std::vector<uint8_t> CmBytes;
    TZovPackedStrings CmStrings;
    std::unique_ptr<TZovScans> Scans;
    std::vector<int32_t> ScanPlaces;
    int32_t CmPos = 0;
    int32_t CmLastId = 0;
    int32_t CmLastFpnt = 0;
    int32_t CmSkip = 0;
    TZovScanState Scan;
    TZovDocumentTables Tables;
    std::vector<TZovFieldItems> FieldItems;
    TZovPackedStrings FieldTexts{true};
    TCompileState Compile;

    /// Calls f(kept, report's own) for each part of the compile that is copied one to one;
    /// keeping copies one way, restoring the other, so the two cannot drift apart.
    template <typename F> void EachPart(TZovRTF& r, F f) {
        f(Lent, r.FTpl->Lent);
        f(CmStrings, r.FCm->Strings);
        f(CmPos, r.FCm->Pos);
        f(CmLastId, r.FCm->LastId);
        f(CmLastFpnt, r.FCm->LastFpnt);
        f(CmSkip, r.FCm->Skip);
        f(Scan, *r.FScan);
        f(Tables, *r.FTables);
        f(FieldItems, r.FCm->FieldItems);
        f(FieldTexts, r.FCm->FieldTexts);
        f(Compile, *r.FCompile);
    }
};

} // namespace zov
