// TZovBaseRTFReport: defaults, the palette and the document-table lists of a run.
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

} // namespace zov
