// Table rows repeated from their cells, read back by LibreOffice: every record is a row of its
// own, from a LibreOffice template and from a Word template.
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

TEST(TableRowsReadBack, EveryRecordIsARowOfItsOwn) {
    SetDefaultFormatSettings(TFormatSettings::Fixed());
    using V = TZovMemValue;
    TZovMemDataSet fees(u"Fees");
    fees.AddField(u"Name", TZovFieldType::ftString);
    fees.AddField(u"Fee", TZovFieldType::ftInteger);
    fees.AddField(u"Status", TZovFieldType::ftString);
    fees.AppendRecord({V::OfText(u"Ann"), V::OfInteger(120), V::OfText(u"paid")});
    fees.AppendRecord({V::OfText(u"Bob Smith"), V::OfInteger(80), V::OfText(u"open")});
    fees.AppendRecord({V::OfText(u"Cid"), V::OfInteger(200), V::OfText(u"paid")});

    test::TScratchDir dir;
    std::vector<test::TReadBack> reports;
    for (const char* name : {"lo_fee_rows", "word_fee_rows"}) {
        const std::string out = dir.File(std::string(name) + ".rtf");
        TZovRTF rtf;
        rtf.SetInFile(std::string(ZOV_FIXTURES_DIR) + "/rows/" + name + ".rtf");
        rtf.SetOutFile(out);
        rtf.Execute({&fees});
        // One line per cell; the empty cell of the total row gives none.
        reports.push_back({name, out,
                           "Fees\nName\nFee\nStatus\n"
                           "Ann\n120\npaid\nBob Smith\n80\nopen\nCid\n200\npaid\n"
                           "Total\n400\nPaid in full.\n"});
    }
    test::ExpectReadBack(reports, "table_rows_");
}

} // namespace
} // namespace zov
