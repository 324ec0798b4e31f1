// TZovBaseRTFReport: defaults, the palette and the out table.
#include <zovrtf/zovrtf.h>

namespace zov {

TZovBaseRTFReport::TZovBaseRTFReport()
    : FColorTable{{0, 0, 0},     {0, 0, 255},   {0, 255, 255},   {0, 255, 0},
                  {255, 0, 255}, {255, 0, 0},   {255, 255, 0},   {255, 255, 255},
                  {0, 0, 128},   {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
                  {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}} {
    FOutFile = u"outfile.doc";
}

TZovBaseRTFReport::~TZovBaseRTFReport() = default;

void TZovBaseRTFReport::SaveToOutTable(int32_t id) {
    TZovOutTabRec rec;
    rec.n1 = FOutTab.empty() ? 0 : FOutTab.back().n2;
    rec.n2 = FOutf != nullptr ? static_cast<int32_t>(FOutf->Position()) : rec.n1;
    rec.id = id;
    FOutTab.push_back(rec);
}

void TZovBaseRTFReport::ClearDocTables() {
    FRTFFont.Clear();
    FRTFColor.Clear();
    FRTFStyle.Clear();
    FRTFDocInfo.Clear();
    FIsFontTable = false;
    FIsColorTable = false;
    FIsStyle = false;
    FIsDocInfo = false;
}

void TZovBaseRTFReport::OutDocTable(int32_t /*id*/) {
    // TODO: write the rebuilt font table, colour table and stylesheet once the template's
    // document tables are read; until then no table position is ever recorded.
}

} // namespace zov
