// Table rows repeated from their cells, read back by LibreOffice: every record is a row of its
// own, from a LibreOffice template and from a Word template, and in nested tables.
#include "engine/fee_rows.h"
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
    test::AddFees(fees);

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
                           "Total\n400\nPaid in full.\n",
                           std::string(ZOV_FIXTURES_DIR) + "/rows/" + name + ".rtf"});
    }
    // Rows of a nested table repeated in rows of the outer table.
    TZovMemDataSet members(u"Members");
    members.AddField(u"Member", TZovFieldType::ftString);
    members.AddField(u"Since", TZovFieldType::ftInteger);
    members.AppendRecord({V::OfText(u"Eve"), V::OfInteger(2019)});
    members.AppendRecord({V::OfText(u"Dan"), V::OfInteger(2021)});
    const std::string out = dir.File("lo_nested_rows.rtf");
    TZovRTF rtf;
    rtf.SetInFile(std::string(ZOV_FIXTURES_DIR) + "/rows/lo_nested_rows.rtf");
    rtf.SetOutFile(out);
    rtf.Execute({&members, &fees});
    const std::string feeRows = "Name\nFee\nAnn\n120\nBob Smith\n80\nCid\n200\n\n";
    reports.push_back({"lo_nested_rows", out,
                       "Fees by member\nMember\nFees\nEve\n2019\n" + feeRows + "Dan\n2021\n" +
                           feeRows + "After\n",
                       std::string(ZOV_FIXTURES_DIR) + "/rows/lo_nested_rows.rtf"});
    test::ExpectReadBack(reports, "table_rows_");
}

} // namespace
} // namespace zov
