// TZovBaseRTFReport: defaults, the palette and the document-table lists of a run.
#include <zovrtf/zovrtf.h>

#include "platform/char_class.h"
#include "rtf/document_tables.h"
#include "rtf/field_scanner.h"
#include "rtf/fragment_stream.h"
#include "rtf/template_cursor.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

namespace zov {

// Keeps a report's document tables and writes the output's header with those tables set between
// ranges of the template. FTables holds the font, color, style and document info lists and the
// palette, which the accessors hand out by reference. Lists that fragments bring are kept apart in
// FFragmentLists, which FragmentListsForRun creates on first use and ClearDocTables drops.
// WriteAssembled walks FOutTab in order, copying bytes and putting out tables, and AssembleHead
// runs it over a header held in memory.
TZovDocumentTables::TZovDocumentTables()
    : ColorTable{{0, 0, 0},     {0, 0, 255},   {0, 255, 255},   {0, 255, 0},
                 {255, 0, 255}, {255, 0, 0},   {255, 255, 0},   {255, 255, 255},
                 {0, 0, 128},   {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
                 {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}} {}

TZovBaseRTFReport::TZovBaseRTFReport()
    : FTables(std::make_unique<TZovDocumentTables>()), FScan(std::make_unique<TZovScanState>()) {
    FOutFile = u"outfile.doc";
}

TZovBaseRTFReport::~TZovBaseRTFReport() = default;

bool TZovBaseRTFReport::InTable() const {
    return FScan->InTable;
}

const TZovFontStringList& TZovBaseRTFReport::RTFFont() const {
    return FTables->RTFFont;
}
const TZovColorStringList& TZovBaseRTFReport::RTFColor() const {
    return FTables->RTFColor;
}
const TZovStringList& TZovBaseRTFReport::RTFStyle() const {
    return FTables->RTFStyle;
}
const TZovStringList& TZovBaseRTFReport::RTFDocInfo() const {
    return FTables->RTFDocInfo;
}
const TZovColorArray& TZovBaseRTFReport::ColorTable() const {
    return FTables->ColorTable;
}
uint16_t TZovBaseRTFReport::ColorCount() const {
    return FTables->ColorCount;
}

// The palette and ColorCount stay as they are. Dropping the fragment lists makes the next
// FragmentListsForRun scan the template again, and a reference it returned earlier is dead from
// here on.
void TZovBaseRTFReport::ClearDocTables() {
    FTables->RTFFont.Clear();
    FTables->RTFColor.Clear();
    FTables->RTFStyle.Clear();
    FTables->RTFDocInfo.Clear();
    FTables->IsFontTable = false;
    FTables->IsColorTable = false;
    FTables->IsStyle = false;
    FTables->IsDocInfo = false;
    FFragmentLists.reset();
}

namespace {

// The highest number that follows key (digits right after it) anywhere in text.
int32_t HighestNumberAfter(std::string_view text, std::string_view key) {
    // Starting at 0 means a text without the key yields 0. With the key \ls, a text holding \ls12
    // and then \ls3 gives 12.
    int32_t high = 0;
    for (size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + key.size())) {
        const size_t digits = at + key.size();
        size_t end = digits;
        while (end < text.size() && IsDecimalDigit(static_cast<uint8_t>(text[end])))
            ++end;
        if (std::optional<int32_t> v = RtfParamValue(text.substr(digits, end - digits)))
            high = std::max(high, *v);
    }
    return high;
}

} // namespace

TZovFragmentLists& TZovBaseRTFReport::FragmentListsForRun() {
    if (!FFragmentLists) {
        // The template is scanned only on this first call, so FTpl must already hold it by then.
        FFragmentLists = std::make_unique<TZovFragmentLists>();
        // The template's own lists stay valid: fragment lists are numbered above them.
        const std::string_view text(reinterpret_cast<const char*>(FTpl->PFile.data()),
                                    FTpl->PFile.size());
        FFragmentLists->LastListId = HighestNumberAfter(text, "\\listid");
        FFragmentLists->LastLs = HighestNumberAfter(text, "\\ls");
    }
    return *FFragmentLists;
}

void TZovBaseRTFReport::OutFragmentLists() {
    if (!FFragmentLists || FFragmentLists->Lists.empty()) return;
    wr(u"{\\*\\listtable");
    for (const std::string& l : FFragmentLists->Lists)
        wrBytes(l);
    // The list table goes first because an override names its list by id.
    wr(u"}{\\*\\listoverridetable");
    for (const std::string& o : FFragmentLists->Overrides)
        wrBytes(o);
    wr(u"}");
}

void TZovBaseRTFReport::WriteAssembled(int64_t upTo,
                                       const std::function<void(int64_t, int64_t)>& copy) {
    // Lists that fragments brought follow the last of the header's tables, and so do the
    // styles they brought to a template without a stylesheet.
    const TZovOutTabRec* lastTable = nullptr;
    for (const TZovOutTabRec& rec : FOutTab)
        if (IsWrittenTable(rec.id)) lastTable = &rec;
    int64_t done = 0;
    for (const TZovOutTabRec& rec : FOutTab) {
        if (rec.n2 > upTo) break;
        // Records at 0-40 and 55-90 with upTo 120 copy 40 bytes, then 35, then the last 30 after
        // the loop; bytes 40 to 55 are skipped.
        if (rec.n2 > rec.n1) copy(rec.n1, rec.n2 - rec.n1);
        done = rec.n2;
        OutDocTable(rec.id);
        if (&rec != lastTable) continue;
        if (!FTables->IsStyle && FTables->RTFStyle.Count() > 0) OutStyle();
        OutFragmentLists();
    }
    if (upTo > done) copy(done, upTo - done);
}

void TZovBaseRTFReport::AssembleHead(const std::vector<uint8_t>& head, MemoryStream& out) {
    // Puts the former target back on every way out, exceptions included; otherwise the report
    // would go on writing into the caller's stream.
    struct TRestore {
        TZovBaseRTFReport& report;
        Stream* saved;
        ~TRestore() { report.SetOutfTarget(saved); }
    } restore{*this, Outf()};
    SetOutfTarget(&out);
    WriteAssembled(static_cast<int64_t>(head.size()), [&](int64_t from, int64_t count) {
        Outf()->WriteBuffer(head.data() + from, static_cast<size_t>(count));
    });
}

} // namespace zov
