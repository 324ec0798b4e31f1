// Scans and ifs whose fields stand in the cells of table rows repeat or keep whole rows, row
// definitions included; blocks inside one cell and around whole rows stay as they were.
#include "engine/fee_rows.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace zov {
namespace {

using V = TZovMemValue;
using TRows = std::vector<std::vector<std::string>>;

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The table rows of an RTF document as a reader sees them: per "\row" the text of its cells.
// A row whose cells came without a "\trowd" before them starts with "(no \trowd)". A row of a
// nested table is listed when its "\nesttableprops" group closes, its cells after ">". The
// text of a cell is that of its last paragraph. Document tables and other "\*"
// destinations are left out; enough for the reports here.
TRows RowsOf(const std::string& rtf) {
    TRows rows;
    std::vector<std::string> cells;
    std::vector<std::string> nested = {">"};
    std::string text;
    bool defined = false;
    int depth = 0;
    int skipFrom = 0;  // depth of the group being left out, 0 when none
    int nestedRow = 0; // depth of the "\nesttableprops" group, 0 when none
    for (size_t i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            const std::string head = rtf.substr(i + 1, 12);
            if (skipFrom == 0 && head.starts_with("\\*\\nesttable")) nestedRow = depth;
            if (skipFrom == 0 &&
                (head.starts_with("\\*") || head.starts_with("\\fonttbl") ||
                 head.starts_with("\\nonesttab") || head.starts_with("\\colortbl") ||
                 head.starts_with("\\stylesheet") || head.starts_with("\\info"))) {
                skipFrom = depth;
            }
            ++i;
            continue;
        }
        if (c == '}') {
            if (skipFrom == depth) skipFrom = 0;
            if (nestedRow == depth) {
                nestedRow = 0;
                rows.push_back(nested);
                nested = {">"};
                text.clear();
            }
            --depth;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipFrom == 0) text += c;
            ++i;
            continue;
        }
        if (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1])) == 0) {
            const char symbol = i + 1 < rtf.size() ? rtf[i + 1] : ' ';
            if (skipFrom == 0 && (symbol == '\\' || symbol == '{' || symbol == '}')) text += symbol;
            i += symbol == '\'' ? 4 : 2;
            continue;
        }
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])) != 0)
            ++j;
        const std::string word = rtf.substr(i + 1, j - i - 1);
        if (j < rtf.size() && rtf[j] == '-') ++j;
        while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])) != 0)
            ++j;
        if (j < rtf.size() && rtf[j] == ' ') ++j;
        i = j;
        if (skipFrom != 0) continue;
        if (word == "trowd" && cells.empty()) {
            defined = true;
            text.clear();
        } else if (word == "par") {
            text.clear(); // a cell's text is its last paragraph's
        } else if (word == "nestcell") {
            nested.push_back(Trimmed(text));
            text.clear();
        } else if (word == "cell") {
            cells.push_back(Trimmed(text));
            text.clear();
        } else if (word == "row") {
            if (!defined) cells.insert(cells.begin(), "(no \\trowd)");
            rows.push_back(cells);
            cells.clear();
            text.clear();
            defined = false;
        }
    }
    return rows;
}

// A row as LibreOffice writes it, one paragraph per cell.
std::string LoRow(const std::vector<std::string>& cells) {
    std::string row = "\\trowd\\trql\\ltrrow";
    for (size_t i = 0; i < cells.size(); ++i)
        row += "\\clvertalt\\cellx" + std::to_string(2000 * (i + 1));
    for (const std::string& cell : cells)
        row += "\\pard\\plain \\s20\\intbl\\ql\\ltrpar{\\loch\n" + cell + "}\\cell";
    return row + "\\row";
}

// A row of a table nested in a cell as LibreOffice writes it, its definition after its cells.
std::string LoNestedRow(const std::vector<std::string>& cells) {
    std::string row;
    for (const std::string& cell : cells)
        row += "\\pard\\plain \\s20\\intbl\\itap2\\ql\\ltrpar{\\loch\n" + cell + "}\\nestcell";
    row += "{\\*\\nesttableprops\\trowd\\trql\\ltrrow";
    for (size_t i = 0; i < cells.size(); ++i)
        row += "\\clvertalc\\cellx" + std::to_string(1500 * (i + 1));
    return row + "\\nestrow}{\\nonesttables\\par}";
}

// The same as Word writes it: cells in groups, the definition in a paragraph of its own.
std::string WordNestedRow(const std::vector<std::string>& cells) {
    const std::string pard = "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\intbl\\itap2 ";
    std::string row = pard;
    for (const std::string& cell : cells)
        row += "{" + cell + "\\nestcell }";
    row += pard + "{\\*\\nesttableprops\\trowd \\irow0";
    for (size_t i = 0; i < cells.size(); ++i)
        row += "\\cellx" + std::to_string(1500 * (i + 1));
    return row + "\\nestrow}{\\nonesttables\n\\par }\n";
}

// An outer row of two cells, each given as the RTF of its paragraphs; a cell that holds a
// nested table ends with a paragraph of the outer table.
std::string OuterRow(const std::string& first, const std::string& second) {
    return "\\trowd\\cellx4000\\cellx8000\\pard\\plain \\intbl " + first +
           "\\pard\\plain \\intbl \\cell\\pard\\plain \\intbl " + second + "\\cell\\row";
}

class TableRows : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DefaultFormatSettings();
        SetDefaultFormatSettings(TFormatSettings::Fixed());
        test::AddFees(fees);
        test::AddFeeFields(none);
    }
    void TearDown() override { SetDefaultFormatSettings(saved); }

    std::string Render(const std::string& tmpl, TZovDataSet& ds) {
        rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        MemoryStream out;
        rtf.ExecuteStream({&ds}, out);
        return out.Bytes();
    }
    std::string RenderBody(const std::string& body, TZovDataSet& ds) {
        return Render("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard Fees\\par " + body +
                          "\\pard after\\par}",
                      ds);
    }
    static std::string Fixture(const std::string& name) {
        return test::ReadFileBytes(std::string(ZOV_FIXTURES_DIR) + "/rows/" + name);
    }

    TFormatSettings saved;
    TZovRTF rtf;
    TZovMemDataSet fees{u"Fees"};
    TZovMemDataSet none{u"Fees"};
};

// Used to give one row whose last cell held "paidBob Smith" and to lose the third record.
TEST_F(TableRows, ScanFromFirstToLastCellRepeatsTheRowPerRecord) {
    const TRows header = {{"Name", "Fee", "Status"}};
    const TRows records = {
        {"Ann", "120", "paid"}, {"Bob Smith", "80", "open"}, {"Cid", "200", "paid"}};
    for (const char* fixture : {"lo_fee_rows.rtf", "word_fee_rows.rtf"}) {
        SCOPED_TRACE(fixture);
        const std::string tmpl = Fixture(fixture);
        TRows want = header;
        want.insert(want.end(), records.begin(), records.end());
        want.push_back({"Total", "400", ""});
        const std::string report = Render(tmpl, fees);
        EXPECT_EQ(RowsOf(report), want);
        // The text after the table follows the last row once.
        EXPECT_NE(report.find("Paid in full."), std::string::npos);
        // No records: the row is written once with empty fields, as a scan without noeof
        // writes its body once.
        EXPECT_EQ(RowsOf(Render(tmpl, none)),
                  (TRows{{"Name", "Fee", "Status"}, {"", "", ""}, {"Total", "0", ""}}));
    }
}

TEST_F(TableRows, BlocksInRowsGiveWholeRowsAndBlocksInACellStay) {
    const std::string head = LoRow({"Name", "Fee", "Status"});
    struct TCase {
        const char* name;
        std::string body;
        TRows rows;
    };
    const TCase cases[] = {
        {"IfInScanRowKeepsOrDropsTheRow",
         head + LoRow({R"(\\scan(A)\\\\if(A:Fee > 100)\\\\A:Name\\)", R"(\\A:Fee\\)",
                       R"(\\A:Status\\\\endif\\\\endscan\\)"}),
         {{"Name", "Fee", "Status"}, {"Ann", "120", "paid"}, {"Cid", "200", "paid"}}},
        {"IfAloneKeepsTheRow",
         head + LoRow({R"(\\if(TRUE)\\kept)", "", R"(\\endif\\)"}) + LoRow({"last", "", ""}),
         {{"Name", "Fee", "Status"}, {"kept", "", ""}, {"last", "", ""}}},
        {"IfAloneDropsTheRow",
         head + LoRow({R"(\\if(FALSE)\\gone)", "", R"(\\endif\\)"}) + LoRow({"last", "", ""}),
         {{"Name", "Fee", "Status"}, {"last", "", ""}}},
        {"ScanOverTwoRowsRepeatsBoth",
         LoRow({R"(\\scan(A)\\\\A:Name\\)", "", ""}) +
             LoRow({"", R"(\\A:Fee\\)", R"(\\endscan\\)"}),
         {{"Ann", "", ""},
          {"", "120", ""},
          {"Bob Smith", "", ""},
          {"", "80", ""},
          {"Cid", "", ""},
          {"", "200", ""}}},
        {"ScanInOneCellRepeatsInTheCell",
         head + LoRow({R"(\\scan(A)\\\\A:Name\\;\\endscan\\)", "", ""}),
         {{"Name", "Fee", "Status"}, {"Ann;Bob Smith;Cid;", "", ""}}},
        {"IfInOneCellStaysInTheCell",
         head + LoRow({R"(\\scan(A)\\\\A:Name\\\\if(A:Fee > 100)\\!\\endif\\)", R"(\\A:Fee\\)",
                       R"(\\endscan\\)"}),
         {{"Name", "Fee", "Status"},
          {"Ann!", "120", ""},
          {"Bob Smith", "80", ""},
          {"Cid!", "200", ""}}},
        {"ScanAroundWholeRowsAsBefore",
         head + R"(\pard \\scan(A)\\\par )" + LoRow({R"(\\A:Name\\)", "", ""}) +
             R"(\pard \\endscan\\\par )",
         {{"Name", "Fee", "Status"}, {"Ann", "", ""}, {"Bob Smith", "", ""}, {"Cid", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowsOf(RenderBody(c.body, fees)), c.rows);
    }
}

TEST_F(TableRows, BlocksThatCannotGiveWholeRowsAreErrors) {
    const std::string head = LoRow({"Name", "Fee", "Status"});
    auto render = [&](const std::string& body) { return [this, body] { RenderBody(body, fees); }; };
    test::ExpectRaises<EIllegalScanUse>(
        render(head + LoRow({R"(\\scan(A)\\\\A:Name\\)", "", ""}) + R"(\pard \\endscan\\\par )"),
        "Error: scan opened in a table row ends outside a table row, so it cannot give whole "
        "rows: endscan");
    test::ExpectRaises<EIllegalIFUse>(
        render(LoRow({R"(\\if(TRUE)\\a\\else\\b)", "", R"(\\endif\\)"})),
        "Error: if opened in a table row has an else or elsif, so it cannot give whole rows: "
        "if(TRUE)");
    test::ExpectRaises<EIllegalIFUse>(
        render(LoRow({R"(\\if(TRUE)\\a)", "", ""}) + LoRow({R"(\\else\\b)", "", R"(\\endif\\)"})),
        "Error: if opened in a table row has an else or elsif, so it cannot give whole rows: "
        "else");
    test::ExpectRaises<EIllegalScanUse>(
        render(LoRow({R"(\\scan(A)\\\\A:Name\\)", R"(\\scanentry\\)", R"(\\endscan\\)"})),
        "Error: scan opened in a table row has a scanentry or scanfooter, so it cannot give "
        "whole rows: scanentry");
    test::ExpectRaises<EIllegalScanUse>(
        render(R"(\pard \\scan(A)\\\par )" +
               LoRow({R"(\\endscan\\)", R"(\\scan(A)\\\\A:Name\\)", R"(\\endscan\\)"})),
        "Error: scan opened in a table row shares its row with the end of a block opened "
        "before the row, so it cannot give whole rows: scan(A)");
    test::ExpectRaises<EIllegalScanUse>(
        render(R"(\pard \\scan(A)\\\par )" +
               LoRow({R"(\\if(TRUE)\\)", R"(\\endif\\)", R"(\\endscan\\)"})),
        "Error: block opened before the table row ends in a row that another block repeats or "
        "drops whole: endscan");
    // Two blocks one after the other, each from one cell to another, in a row of four cells.
    test::ExpectRaises<EIllegalScanUse>(
        render(LoRow({R"(\\scan(A)\\a)", R"(\\endscan\\)", R"(\\scan(A)\\b)", R"(\\endscan\\)"})),
        "Error: scan opened in a table row shares its row with another block that gives whole "
        "rows, so it cannot give whole rows: scan(A)");
}

TEST_F(TableRows, ScanWithNoEofDropsTheRowWithoutRecords) {
    const std::string body = LoRow({"Name", "", ""}) +
                             LoRow({R"(\\scan(A), noeof\\\\A:Name\\)", "", R"(\\endscan\\)"}) +
                             LoRow({"end", "", ""});
    EXPECT_EQ(RowsOf(RenderBody(body, none)), (TRows{{"Name", "", ""}, {"end", "", ""}}));
    EXPECT_EQ(RowsOf(RenderBody(body, fees)), (TRows{{"Name", "", ""},
                                                     {"Ann", "", ""},
                                                     {"Bob Smith", "", ""},
                                                     {"Cid", "", ""},
                                                     {"end", "", ""}}));
}

// The second scan opens a cell later and goes in after the first at the row's start.
TEST_F(TableRows, ScansInTwoCellsOfARowNest) {
    TZovMemDataSet marks{u"Marks"};
    marks.AddField(u"Mark", TZovFieldType::ftString);
    marks.AppendRecord({V::OfText(u"x")});
    marks.AppendRecord({V::OfText(u"y")});
    const std::string body = LoRow(
        {R"(\\scan(A)\\\\A:Name\\)", R"(\\scan(B)\\\\B:Mark\\)", R"(\\endscan\\\\endscan\\)"});
    const std::string tmpl = "{\\rtf1\\ansi " + body + "\\pard after\\par}";
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
    MemoryStream out;
    rtf.ExecuteStream({&fees, &marks}, out);
    EXPECT_EQ(RowsOf(out.Bytes()), (TRows{{"Ann", "x", ""},
                                          {"Ann", "y", ""},
                                          {"Bob Smith", "x", ""},
                                          {"Bob Smith", "y", ""},
                                          {"Cid", "x", ""},
                                          {"Cid", "y", ""}}));
}

// Rows of a table nested in a cell repeat and drop as rows of the outer table do, their
// definition, written after their cells, included.
TEST_F(TableRows, NestedRowsRepeatAndDropWhole) {
    using TMaker = std::string (*)(const std::vector<std::string>&);
    for (const auto& [style, nestedRow] :
         {std::pair<const char*, TMaker>{"LibreOffice", LoNestedRow}, {"Word", WordNestedRow}}) {
        SCOPED_TRACE(style);
        const std::string scanned =
            nestedRow({"Name", "Fee"}) +
            nestedRow({R"(\\scan(A)\\\\A:Name\\)", R"(\\A:Fee\\\\endscan\\)"}) +
            nestedRow({R"(\\if(FALSE)\\gone)", R"(\\endif\\)"}) +
            nestedRow({R"(\\if(TRUE)\\kept)", R"(\\endif\\)"});
        EXPECT_EQ(RowsOf(RenderBody(OuterRow("{Fees}\\par " + scanned, "end"), fees)),
                  (TRows{{">", "Name", "Fee"},
                         {">", "Ann", "120"},
                         {">", "Bob Smith", "80"},
                         {">", "Cid", "200"},
                         {">", "kept", ""},
                         {"", "end"}}));
    }
    // A scan in one outer cell repeats the nested table in that cell, as any content.
    const std::string body = OuterRow(R"(\\scan(A)\\\par )" + LoNestedRow({"x", R"(\\A:Fee\\)"}) +
                                          R"(\pard\plain\intbl \\endscan\\)",
                                      "end");
    EXPECT_EQ(RowsOf(RenderBody(body, fees)),
              (TRows{{">", "x", "120"}, {">", "x", "80"}, {">", "x", "200"}, {"", "end"}}));
}

// A LibreOffice template: a scan repeats rows of members, and in each a nested table whose
// scan repeats its rows of fees.
TEST_F(TableRows, NestedScanInRowsOfAnOuterScan) {
    TZovMemDataSet members{u"Members"};
    members.AddField(u"Member", TZovFieldType::ftString);
    members.AddField(u"Since", TZovFieldType::ftInteger);
    members.AppendRecord({V::OfText(u"Eve"), V::OfInteger(2019)});
    members.AppendRecord({V::OfText(u"Dan"), V::OfInteger(2021)});
    const std::string tmpl = Fixture("lo_nested_rows.rtf");
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
    MemoryStream out;
    rtf.ExecuteStream({&members, &fees}, out);
    const TRows feeRows = {
        {">", "Name", "Fee"}, {">", "Ann", "120"}, {">", "Bob Smith", "80"}, {">", "Cid", "200"}};
    TRows want = {{"Member", "Fees"}};
    for (const char* member : {"Eve", "Dan"}) {
        want.insert(want.end(), feeRows.begin(), feeRows.end());
        want.push_back({member, ""});
    }
    EXPECT_EQ(RowsOf(out.Bytes()), want);
    EXPECT_NE(out.Bytes().find("2019"), std::string::npos);
    EXPECT_NE(out.Bytes().find("2021"), std::string::npos);
}

TEST_F(TableRows, NestedBlocksThatCannotGiveWholeRowsAreErrors) {
    const std::string scanRow = LoNestedRow({R"(\\scan(A)\\\\A:Name\\)", ""});
    auto render = [&](const std::string& body) { return [this, body] { RenderBody(body, fees); }; };
    test::ExpectRaises<EIllegalScanUse>(
        render(OuterRow(scanRow + R"(\pard\plain\intbl \\endscan\\\par )", "")),
        "Error: scan opened in a table row ends outside a table row, so it cannot give whole "
        "rows: endscan");
    test::ExpectRaises<EIllegalScanUse>(
        render(OuterRow(scanRow, LoNestedRow({"", R"(\\endscan\\)"}))),
        "Error: scan opened in a table row does not end in its table, so it cannot give whole "
        "rows: scan(A)");
    test::ExpectRaises<EIllegalScanUse>(
        render(OuterRow(R"(\\scan(A)\\x)", LoNestedRow({"", R"(\\endscan\\)"}))),
        "Error: scan opened in a table row ends in a row of a table nested in its row, so it "
        "cannot give whole rows: endscan");
}

// A block opened before the table that ends or branches in a nested row cannot have a block of
// the outer row move before that end: the report came out with rows lost, or crashed.
TEST_F(TableRows, EndsInNestedRowsKeepOuterRowBlocksOut) {
    auto render = [&](const std::string& body) { return [this, body] { RenderBody(body, fees); }; };
    const std::string sharesRow = "Error: if opened in a table row shares its row with the end of "
                                  "a block opened before the row, so it cannot give whole rows: "
                                  "if(TRUE)";
    test::ExpectRaises<EIllegalIFUse>(
        render(R"(\pard \\scan(A)\\\par )" +
               OuterRow(LoNestedRow({R"(\\A:Name\\)", R"(\\endscan\\)"}), R"(\\if(TRUE)\\kept)") +
               OuterRow("", R"(\\endif\\)")),
        sharesRow);
    test::ExpectRaises<EIllegalIFUse>(
        render(R"(\pard \\if(FALSE)\\\par )" +
               OuterRow(LoNestedRow({"a", R"(\\else\\b)"}), R"(\\if(TRUE)\\kept)") +
               OuterRow("", R"(\\endif\\)") + R"(\pard \\endif\\\par )"),
        sharesRow);
    test::ExpectRaises<EIllegalScanUse>(
        render(R"(\pard \\scan(A)\\\par )" +
               OuterRow(R"(\\if(TRUE)\\kept)",
                        R"(\\endif\\)" + LoNestedRow({R"(\\A:Name\\)", R"(\\endscan\\)"}))),
        "Error: block opened before the table row ends in a row that another block repeats or "
        "drops whole: endscan");
}

// A nesting level no writer gives once opened a row per level, without end.
TEST_F(TableRows, AnAbsurdNestingLevelOpensFewRows) {
    const std::string body =
        OuterRow(R"(\pard\plain\intbl\itap2147483647 {deep}\nestcell{\*\nesttableprops\trowd)"
                 R"(\cellx1000\nestrow}{\nonesttables\par})",
                 "end");
    EXPECT_EQ(RowsOf(RenderBody(body, fees)), (TRows{{">", "deep"}, {"", "end"}}));
}

// The errors found at a cell's end name the opening field as the others do.
TEST_F(TableRows, RowErrorsNameTheirField) {
    struct TCase {
        const char* name;
        std::string body;
        int32_t line, column;
        std::u16string field;
    };
    const TCase cases[] = {
        {"AtTheEnd", LoRow({R"(\\scan(A)\\x)", "", ""}) + R"(\pard \\endscan\\\par )", 4, 17,
         u"endscan"},
        {"AtTheCellEnd",
         LoRow({"x"
                R"(\\scan(A)\\\\scanentry\\x)",
                "", R"(\\endscan\\)"}),
         2, 2, u"scan(A)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RenderBody(c.body, fees);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_EQ(e.FieldText(), c.field);
        }
    }
}

} // namespace
} // namespace zov
