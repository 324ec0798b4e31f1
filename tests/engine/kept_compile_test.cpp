// A report that keeps its compiled template renders every later run as a report that compiles
// afresh, over other datasets of the same names; a changed template is compiled again.
#include "support/documents.h"
#include "support/test_report.h"
#include "support/test_support.h"

#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zov {
namespace {

using V = TZovMemValue;

struct TRow {
    const char16_t* name;
    long double price;
    int64_t qty;
    std::string doc;
};

// Dataset A of the templates; each run gets a new one.
std::unique_ptr<TZovMemDataSet> Lines(const std::vector<TRow>& rows) {
    auto lines = std::make_unique<TZovMemDataSet>(u"Lines");
    lines->AddField(u"Name", TZovFieldType::ftString);
    lines->AddField(u"Price", TZovFieldType::ftFloat);
    lines->AddField(u"Qty", TZovFieldType::ftInteger);
    lines->AddField(u"Day", TZovFieldType::ftDate);
    lines->AddField(u"Doc", TZovFieldType::ftString);
    // The names the fixtures use.
    lines->AddField(u"Fee", TZovFieldType::ftFloat);
    lines->AddField(u"Status", TZovFieldType::ftString);
    lines->AddField(u"Member", TZovFieldType::ftString);
    lines->AddField(u"Since", TZovFieldType::ftDate);
    for (const TRow& r : rows) {
        const V day = V::OfDateTime(45356 + static_cast<double>(r.qty));
        lines->AppendRecord({V::OfText(r.name), V::OfFloat(r.price), V::OfInteger(r.qty), day,
                             V::OfText(FromUtf8(r.doc)), V::OfFloat(r.price * 2),
                             V::OfText(r.qty > 2 ? u"paid" : u"open"), V::OfText(r.name), day});
    }
    return lines;
}

void Prepare(test::TTestReport& rtf, const std::string& tmpl) {
    if (rtf.GetVarNumber(u"Customer") == 0) {
        rtf.CreateVar(u"Customer", String(u"ACME"));
        rtf.CreateVar(u"Total", 1234.5L);
    }
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
}

// The report, or the message the run raised, and the warnings the handler saw.
std::string RunOver(test::TTestReport& rtf, const std::vector<TRow>& rows) {
    auto lines = Lines(rows);
    auto fees = Lines(rows);
    int warnings = 0;
    rtf.OnWarning = [&](const TZovFieldWarning&) { ++warnings; };
    std::string result;
    try {
        MemoryStream out;
        rtf.ExecuteStream({lines.get(), fees.get()}, out);
        result = out.Bytes();
    } catch (const Exception& e) {
        result = "raised: " + ToUtf8(e.Message());
    }
    return result + "\nwarnings: " + std::to_string(warnings);
}

std::vector<std::string> Templates() {
    std::vector<std::string> templates = {
        // Blocks, running totals, conditions, formats, and a call of IIF.
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}\pard )"
        R"(\\Customer\\: \\scan(A), SUM(A:Price, Sum)\\<\\scanentry\\\\A:Name\\ )"
        R"(\\FFIX(A:Price, 2)\\ \\FDTM(A:Day, 'dd.mm.yyyy')\\ \\if(A:Qty > 2)\\many)"
        R"(\\elsif(A:Qty = 0)\\none\\else\\few\\endif\\;\\scanfooter\\>\\endscan\\ )"
        R"(\\FFIX(Sum, 2)\\ \\IIF(Sum > 10, 'big', 'small')\\ \\Missing\\\par})",
        // Documents inserted at run time bring their fonts, colours, styles and lists.
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard \\scan(A)\\\\FRTF(A:Doc)\\\par )"
        R"(\\endscan\\})",
        // A block giving whole rows of a table.
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\trowd\cellx2000\cellx4000 )"
        R"(\intbl \\scan(A)\\\\A:Name\\\cell \\A:Qty\\\\endscan\\\cell\row \pard end\par})",
        // A fault at run time leaves the compile as it was.
        R"({\rtf1\ansi \\scan(A)\\\\FFIX(A:Price / A:Qty, 2)\\ \\endscan\\})",
    };
    for (const char* fixture : {"lo_invoice_report.rtf", "rows/lo_fee_rows.rtf",
                                "rows/lo_nested_rows.rtf", "rows/word_fee_rows.rtf"}) {
        templates.push_back(test::ReadFileBytes(std::string(ZOV_FIXTURES_DIR) + "/" + fixture));
    }
    return templates;
}

TEST(KeptCompile, RendersEachRunAsAFreshCompileDoes) {
    const TFormatSettings saved = DefaultFormatSettings();
    SetDefaultFormatSettings(TFormatSettings::Fixed());
    std::vector<std::string> docs;
    for (const test::TDocument& d : test::FixtureDocuments())
        docs.push_back(test::ReadFileBytes(d.RtfFile));
    ASSERT_GE(docs.size(), 3U);
    const std::vector<std::vector<TRow>> runs = {
        {{u"Tea", 2.5L, 3, docs[0]}, {u"Cake", 12, 0, docs[1]}},
        {},
        {{u"Jam", 0.1L, 1, docs[2]}, {u"Bread", 3, 2, docs[1]}, {u"Milk", 7, 5, docs[0]}},
        {{u"Tea", 2.5L, 3, docs[0]}, {u"Cake", 12, 0, docs[1]}},
    };
    for (const std::string& tmpl : Templates()) {
        SCOPED_TRACE(tmpl.substr(0, 200));
        test::TTestReport kept;
        kept.SetKeepCompiled(true);
        Prepare(kept, tmpl);
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            test::TTestReport fresh;
            Prepare(fresh, tmpl);
            EXPECT_EQ(RunOver(kept, runs[i]), RunOver(fresh, runs[i]));
        }
    }
    SetDefaultFormatSettings(saved);
}

TEST(KeptCompile, IsDroppedWhenTheTemplateChanges) {
    test::TTestReport rtf;
    rtf.SetKeepCompiled(true);
    Prepare(rtf, R"({\rtf1 one \\Customer\\})");
    EXPECT_NE(RunOver(rtf, {}).find("one \\lang0 ACME"), std::string::npos);
    Prepare(rtf, R"({\rtf1 two \\Customer\\})");
    EXPECT_NE(RunOver(rtf, {}).find("two \\lang0 ACME"), std::string::npos);

    // A template file written again is read again; one left as it was is not.
    test::TScratchDir dir;
    const std::string path = dir.File("t.rtf");
    test::WriteFileBytes(path, R"({\rtf1 old \\Customer\\})");
    rtf.SetInFile(std::string_view(path));
    EXPECT_NE(RunOver(rtf, {}).find("old \\lang0 ACME"), std::string::npos);
    test::WriteFileBytes(path, R"({\rtf1 newer \\Customer\\})");
    EXPECT_NE(RunOver(rtf, {}).find("newer \\lang0 ACME"), std::string::npos);
    // Other bytes of the same size and time of change: the kept compile serves, so no
    // compile ran.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    test::WriteFileBytes(path, R"({\rtf1 NEWER \\Customer\\})");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_NE(RunOver(rtf, {}).find("newer \\lang0 ACME"), std::string::npos);
    rtf.SetKeepCompiled(false);
    EXPECT_NE(RunOver(rtf, {}).find("NEWER \\lang0 ACME"), std::string::npos);
}

} // namespace
} // namespace zov
