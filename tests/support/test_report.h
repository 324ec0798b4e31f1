// A report component with its protected parts opened for tests.
#pragma once

#include <zovrtf/zovrtf.h>

#include "engine/row_content.h"
#include "engine/run_state.h"
#include "rtf/document_tables.h"
#include "rtf/template_cursor.h"

namespace zov::test {

// The using lines make inherited members public under their own names, with all overloads of a
// method, and change nothing in how they work. A member renamed in a base class must be renamed
// here too. Tpl, Cm, Scan and Run return references to the report's own objects, so what a test
// changes through them is what the engine then works with. They dereference their pointers
// unchecked, so the objects must exist before the call, and the references must not be kept longer
// than the objects.
class TTestReport : public TZovRTF {
public:
    using TZovBaseReport::CmBackItem;
    using TZovBaseReport::CmDecodeStream;
    using TZovBaseReport::CmGetString;
    using TZovBaseReport::CmNextItem;
    using TZovBaseReport::CmReadExecuteUDFItem;
    using TZovBaseReport::CmReadExprBeginItem;
    using TZovBaseReport::CmReadField;
    using TZovBaseReport::CmReadIfItem;
    using TZovBaseReport::CmReadItemInfo;
    using TZovBaseReport::CmReadItemPos;
    using TZovBaseReport::CmReadRawItem;
    using TZovBaseReport::CmReadScanItem;
    using TZovBaseReport::CmReadScanSkipItem;
    using TZovBaseReport::CmSaveBegin;
    using TZovBaseReport::CmSaveBlocItem;
    using TZovBaseReport::CmSaveEnd;
    using TZovBaseReport::CmSaveExecuteUDFItem;
    using TZovBaseReport::CmSaveExprBeginItem;
    using TZovBaseReport::CmSaveExprEndItem;
    using TZovBaseReport::CmSaveField;
    using TZovBaseReport::CmSaveIfItem;
    using TZovBaseReport::CmSaveItemInfo;
    using TZovBaseReport::CmSaveItemPos;
    using TZovBaseReport::CmSaveRawItem;
    using TZovBaseReport::CmSaveScanItem;
    using TZovBaseReport::CmSaveScanSkipItem;
    using TZovBaseReport::CmSeekItem;
    using TZovBaseReport::CmStoreString;
    using TZovBaseReport::CmUpdateField;
    using TZovBaseReport::CmWriteInt;
    using TZovBaseReport::CreateBooleanVar;
    using TZovBaseReport::CreateCmStream;
    using TZovBaseReport::FmtSett;
    using TZovBaseReport::SeekToBeginCmStream;
    using TZovBaseRTFReport::CutRtString;
    using TZovBaseRTFReport::FCharset;
    using TZovBaseRTFReport::FOptions;
    using TZovBaseRTFReport::FOutTab;
    using TZovBaseRTFReport::FTables;
    using TZovBaseRTFReport::GetNextReportField;
    using TZovBaseRTFReport::getns;
    using TZovBaseRTFReport::IsQuoted;
    using TZovBaseRTFReport::KillPar;
    using TZovBaseRTFReport::LeftQuote;
    using TZovBaseRTFReport::OutColorTable;
    using TZovBaseRTFReport::OutDocTable;
    using TZovBaseRTFReport::OutFontTable;
    using TZovBaseRTFReport::OutStyle;
    using TZovBaseRTFReport::ReadFb;
    using TZovBaseRTFReport::RightQuote;
    using TZovBaseRTFReport::SaveToOutTable;
    using TZovBaseRTFReport::SkipBlock;
    using TZovRTF::FNumberExprs;
    using TZovRTF::RunContext;

    /// Sets the alias list as a run would build it.
    void SetAliases(const arrdataset& ds) {
        // Emptied first, so a second call replaces the aliases of the first instead of adding to
        // them.
        Run().InDList.clear();
        // The loop only ever sets this flag, so without the reset it would stay true from an
        // earlier list.
        Run().InDListOneCharExists = false;
        for (size_t i = 0; i < ds.size(); ++i) {
            // Each entry pairs the upper-case name with the position in ds: datasets "cust" and
            // "b" give CUST with 0 and B with 1. Equal names are kept as separate entries.
            Run().InDList.emplace_back(UpperCaseAscii(ds[i]->Name()), static_cast<int32_t>(i));
            // One name of length 1 is enough, and longer names after it do not clear the flag. In
            // the example above "b" sets it.
            if (ds[i]->Name().size() == 1) Run().InDListOneCharExists = true;
        }
    }
    /// The command stream's bytes.
    std::string CmBytes() const { return FCm->Stream->Bytes(); }
    /// The template and how far it has been read.
    TZovTemplateCursor& Tpl() { return *FTpl; }
    /// The command stream and where the passes stand in it.
    TZovCommandStream& Cm() { return *FCm; }
    /// Where the scanner stands.
    TZovScanState& Scan() { return *FScan; }
    /// What the run works with.
    TZovRunState& Run() { return *FRunState; }
};

} // namespace zov::test
