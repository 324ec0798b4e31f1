// Reports read back by LibreOffice: what a word processor shows is what the template meant,
// with table rows repeated per record and the groups of the document balanced.
#include "support/rtf_check.h"
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>

namespace zov {
namespace {

// What a word processor shows of the report, as compared: no blank lines or trailing blanks.
// The report must be well formed but for the kinds of fault its template has too.
std::string ReadBack(const std::string& rtfFile, const std::string& tmpl) {
    EXPECT_EQ(test::NewFaults(test::ReadFileBytes(rtfFile), tmpl), "") << "not well formed";
    const auto texts = test::ReadRtfFilesAsText({rtfFile});
    const auto text = texts.find(rtfFile);
    return text == texts.end() ? "<LibreOffice could not read the report>"
                               : test::ReaderText(text->second);
}

TEST(ReportReadBack, InvoiceWithRepeatedTableRowsAndConditions) {
    SetDefaultFormatSettings(TFormatSettings::Fixed());
    using V = TZovMemValue;
    TZovMemDataSet lines(u"Lines");
    lines.AddField(u"Item", TZovFieldType::ftString);
    lines.AddField(u"Qty", TZovFieldType::ftInteger);
    lines.AddField(u"Price", TZovFieldType::ftFloat);
    lines.AppendRecord({V::OfText(u"Caf\u00E9 {beans}"), V::OfInteger(2), V::OfFloat(12.5L)});
    lines.AppendRecord({V::OfText(u"Tea \\ green"), V::OfInteger(10), V::OfFloat(3L)});
    lines.AppendRecord({V::OfText(u"\u0416urnal"), V::OfInteger(1), V::OfFloat(7.25L)});

    const std::string row = "\\trowd\\cellx3000\\cellx5000\\cellx7000\\pard\\intbl ";
    const std::string tmpl =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "{\\colortbl;\\red0\\green0\\blue0;}"
        "\\pard Invoice for \\\\Customer\\\\\\par "
        "\\\\scan(A), SUM(A:Price, Total)\\\\" +
        row +
        "\\\\A:Item\\\\\\cell \\\\A:Qty\\\\\\cell {\\b \\\\FFIX(A:Price, 2)\\\\}"
        "\\\\if(A:Qty>5)\\\\ bulk\\\\endif\\\\\\cell \\row "
        "\\\\endscan\\\\\\pard Total: \\\\FFIX(Total, 2)\\\\\\par "
        "\\\\if(Total>100)\\\\Thank you!\\\\else\\\\Thanks.\\\\endif\\\\\\par }";

    test::TScratchDir dir;
    const std::string out = dir.File("invoice.rtf");
    TZovRTF rtf;
    rtf.SetUnicodeByDefault(true);
    rtf.CreateVar(u"Customer", String(u"M\u00FCller & Co"));
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
    rtf.SetOutFile(out);
    rtf.Execute({&lines});
    EXPECT_EQ(ReadBack(out, tmpl), "Invoice for M\xC3\xBCller & Co\n"
                                   "Caf\xC3\xA9 {beans}\n2\n12.50\n"
                                   "Tea \\ green\n10\n3.00 bulk\n"
                                   "\xD0\x96urnal\n1\n7.25\n"
                                   "Total: 22.75\n"
                                   "Thanks.\n");
}

TEST(ReportReadBack, TemplateWrittenByLibreOffice) {
    SetDefaultFormatSettings(TFormatSettings::Fixed());
    using V = TZovMemValue;
    TZovMemDataSet items(u"Items");
    items.AddField(u"Name", TZovFieldType::ftString);
    items.AddField(u"Price", TZovFieldType::ftFloat);
    items.AppendRecord({V::OfText(u"Lamp"), V::OfFloat(25L)});
    items.AppendRecord({V::OfText(u"Bulb"), V::OfFloat(2.5L)});

    test::TScratchDir dir;
    const std::string out = dir.File("report.rtf");
    TZovRTF rtf;
    rtf.CreateVar(u"Customer", String(u"ACME"));
    const std::string tmpl = std::string(ZOV_FIXTURES_DIR) + "/lo_invoice_report.rtf";
    rtf.SetInFile(tmpl);
    rtf.SetOutFile(out);
    rtf.Execute({&items});
    // LibreOffice refers to a font its table lacks ("\\af6"); the report may too.
    EXPECT_EQ(ReadBack(out, test::ReadFileBytes(tmpl)),
              "Invoice for ACME\n"
              "Lamp: 25.00 (expensive)\n"
              "Bulb: 2.50\n"
              "Total: 27.50 \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
              "e\n");
}

} // namespace
} // namespace zov
