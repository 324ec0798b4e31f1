// Expressions of fields, variables and number constants under the number operators are
// evaluated on a stack of numbers instead of the general path's variables. Both must render
// the same and fail with the same message.
#include "support/test_report.h"

#include <zovrtf/settings.h>
#include <zovrtf/variables.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace zov {
namespace {

using V = TZovMemValue;

class NumberExpressions : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DefaultFormatSettings();
        SetDefaultFormatSettings(TFormatSettings::Fixed());
        lines.AddField(u"Item", TZovFieldType::ftString);
        lines.AddField(u"Qty", TZovFieldType::ftInteger);
        lines.AddField(u"Price", TZovFieldType::ftFloat);
        lines.AddField(u"Fee", TZovFieldType::ftCurrency);
        lines.AddField(u"Day", TZovFieldType::ftDate);
        lines.AddField(u"Paid", TZovFieldType::ftBoolean);
        lines.AppendRecord({V::OfText(u"Tea"), V::OfInteger(2), V::OfFloat(0.1L + 0.2L),
                            V::OfFloat(1.23456L), V::OfDateTime(45356), V::OfBoolean(true)});
        lines.AppendRecord({V::OfText(u"Cake"), V::OfInteger(0), V::OfFloat(1e300L),
                            V::OfFloat(-7.5L), V::OfDateTime(45357), V::OfBoolean(false)});
        lines.AppendRecord({V::OfText(u"Jam"), V::OfInteger(-3), V::OfFloat(2.0L / 3),
                            V::OfFloat(0), V::OfDateTime(45358), V::OfBoolean(true)});
    }
    void TearDown() override { SetDefaultFormatSettings(saved); }

    // The report of a body run over every record, or the message it raised; general, every
    // expression takes the general path.
    std::string Render(const std::string& body, bool general = false) {
        test::TTestReport rtf;
        rtf.SetTrueValue(trueText);
        rtf.SetFalseValue(falseText);
        AddVariables(rtf);
        return Render(rtf, body, general);
    }
    std::string Render(test::TTestReport& rtf, const std::string& body, bool general) {
        rtf.FNumberExprs = !general;
        const std::string tmpl = "{\\rtf1\\ansi \\\\scan(A)\\\\" + body + "|\\\\endscan\\\\}";
        rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        lines.First();
        try {
            MemoryStream out;
            rtf.ExecuteStream({&lines}, out);
            return out.Bytes();
        } catch (const Exception& e) {
            return "raised: " + ToUtf8(e.Message());
        }
    }
    static void AddVariables(test::TTestReport& rtf) {
        rtf.CreateVar(u"N", 2.5L);
        rtf.CreateVar(u"Big", 1e4000L);
        rtf.CreateVar(u"Word", String(u"abc"));
        rtf.CreateVar(u"Digits", String(u"12"));
        rtf.CreateBooleanVar(u"Flag", true);
        rtf.CreateVar(u"R", 0.0L);
        rtf.CreateVar(u"T", 0.0L);
    }

    TFormatSettings saved;
    TZovMemDataSet lines{u"Lines"};
    String trueText = u"True", falseText = u"False";
};

TEST_F(NumberExpressions, RenderAsTheGeneralPathDoes) {
    struct TCase {
        const char* body;  // {} marks the expression
        const char* inner; // the expression
    };
    const TCase cases[] = {
        // Assignments and what they store.
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Qty * A:Price"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Price + N - 1.5"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Fee / A:Qty"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Qty % 2"},
        {"\\\\R := {}\\\\\\\\R\\\\", "10 % A:Qty"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Price * A:Price"},
        {"\\\\R := {}\\\\\\\\R\\\\", "N * Big"},
        {"\\\\R := {}\\\\\\\\R\\\\", "Big * Big"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Qty"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Item * 2"},
        {"\\\\R := {}\\\\\\\\R\\\\", "Word + 1"},
        {"\\\\R := {}\\\\\\\\R\\\\", "Digits * 2"},
        {"\\\\R := {}\\\\\\\\R\\\\", "Nobody * 2"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Nothing * 2"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Day + 1"},
        {"\\\\R := {}\\\\\\\\R\\\\", "A:Qty > 1"},
        {"\\\\Nobody := {}\\\\", "A:Qty * 2"},
        {"\\\\R := {}\\\\\\\\FFIX(R, 2)\\\\", "A:Qty * A:Price"},
        // Values written into the document.
        {"\\\\{}\\\\", "A:Qty * A:Price"},
        {"\\\\{}\\\\", "A:Qty - 1 * 2"},
        {"\\\\{}\\\\", "A:Qty >= 1"},
        {"\\\\{}\\\\", "A:Price <> N"},
        {"\\\\FFIX({}, 3)\\\\", "A:Fee * 3"},
        // Conditions.
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Qty > 1"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Qty = 0"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Price < N"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Qty <= -3"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Qty * 2"},
        {"\\\\if({})\\\\yes\\\\elsif(A:Qty < 0)\\\\minus\\\\endif\\\\", "A:Qty > 0"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "Flag"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "A:Paid"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "Word"},
        {"\\\\if({})\\\\yes\\\\else\\\\no\\\\endif\\\\", "Nobody"},
        {"\\\\if({})\\\\yes\\\\endif\\\\", "A:Item > 1"},
        {"\\\\if({})\\\\yes\\\\endif\\\\", "A:Price * 3 = 0.9"},
        {"\\\\if({})\\\\yes\\\\endif\\\\", "A:Price * 3 - 0.9 = 0"},
        {"\\\\if({})\\\\yes\\\\endif\\\\", "A:Price * 3 = 2"},
        {"\\\\if({})\\\\yes\\\\endif\\\\", "1 / A:Qty > 0"},
        // Totals.
        {"\\\\SUM({}, T)\\\\\\\\FFIX(T, 4)\\\\", "A:Qty * A:Price"},
        {"\\\\SUM({}, T)\\\\\\\\T\\\\", "N * A:Qty"},
        {"\\\\SUM({}, T)\\\\\\\\T\\\\", "A:Fee - 1"},
        // A first pass starts the total again; kept, text and missing variables.
        {"\\\\N := 10\\\\\\\\SUM({}, N)\\\\\\\\N\\\\", "A:Qty + 0"},
        {"\\\\R := A:Qty * A:Price\\\\\\\\SUM({}, N)\\\\\\\\FFIX(N, 4)\\\\", "R"},
        {"\\\\SUM({}, T)\\\\\\\\T\\\\", "Digits"},
        {"\\\\SUM({}, T)\\\\\\\\T\\\\", "Word"},
        {"\\\\SUM({}, Word)\\\\\\\\Word\\\\", "N * 2"},
        {"\\\\SUM({}, Nobody)\\\\\\\\Nobody\\\\", "A:Qty * 2"},
    };
    for (const TCase& c : cases) {
        std::string body = c.body;
        body.replace(body.find("{}"), 2, c.inner);
        SCOPED_TRACE(body);
        EXPECT_EQ(Render(body), Render(body, true));
    }
}

// The expressions keep the variable each name found while the names stay: a function that
// moves the rows within the run (a variable freed before them, made again after) must not
// leave them reading or writing the rows the names had before.
TEST_F(NumberExpressions, FollowVariablesThatMoveDuringTheRun) {
    TZovUDFList list;
    list.AddFunction("MOVE", 0, 0, udfrTZovReportVariable,
                     [](TZovBaseReport* sender, const TZovUDFArgs&, int32_t, TZovUDFResult) {
                         sender->FreeVar(u"Word");
                         sender->CreateVar(u"Word", String(u"abc"));
                     });
    const std::string body = R"(\\R := A:Qty * A:Price\\\\FFIX(R, 2)\\\\MOVE()\\\\SUM(R, T)\\)"
                             R"(\\FFIX(T, 4)\\\\MOVE()\\\\N := R + T\\\\N\\)";
    std::string reports[2];
    for (bool general : {false, true}) {
        test::TTestReport rtf;
        AddVariables(rtf);
        rtf.SetUDFList(&list);
        reports[general] = Render(rtf, body, general);
    }
    EXPECT_EQ(reports[0], reports[1]);
    // MOVE writes its empty result.
    EXPECT_EQ(reports[0], R"({\rtf1\ansi \lang0 0.60\lang0 \lang0 0.6000\lang0 \lang0 1.2|)"
                          R"(\lang0 0.00\lang0 \lang0 0.6000\lang0 \lang0 0.6|)"
                          R"(\lang0 -2.00\lang0 \lang0 -1.4000\lang0 \lang0 -3.4|})");
}

// A condition's flag is what its variable would read back: the report's true and false texts
// decide, even where the false text spells a true one.
TEST_F(NumberExpressions, ConditionsReadTheReportsBooleanTexts) {
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {u"Yes", u"No"}, {u"X", u"X"}, {u"Ja", u"TRUE"}, {u"False", u"False"}, {u"", u""}};
    const char* bodies[] = {"\\\\if(A:Qty > 1)\\\\yes\\\\else\\\\no\\\\endif\\\\",
                            "\\\\if(A:Qty > 1)\\\\yes\\\\elsif(A:Qty < 0)\\\\minus\\\\endif\\\\",
                            "\\\\A:Qty >= 1\\\\"};
    for (const auto& [t, f] : texts) {
        trueText = t;
        falseText = f;
        for (const char* body : bodies) {
            SCOPED_TRACE(ToUtf8(trueText) + "/" + ToUtf8(falseText) + " " + body);
            EXPECT_EQ(Render(body), Render(body, true));
        }
    }
}

TEST_F(NumberExpressions, GiveTheExpectedValues) {
    // Anchors for the comparison above: 0.1 + 0.2 is kept as 0.3 by its 15 digits.
    EXPECT_EQ(Render("\\\\R := A:Qty * A:Price\\\\\\\\R\\\\"),
              "{\\rtf1\\ansi \\lang0 0.6|\\lang0 0|\\lang0 -2|}");
    EXPECT_EQ(Render("\\\\if(A:Qty > 1)\\\\yes\\\\else\\\\no\\\\endif\\\\"),
              "{\\rtf1\\ansi yes|no|no|}");
    EXPECT_EQ(Render("\\\\SUM(A:Qty * 2, T)\\\\\\\\T\\\\"),
              "{\\rtf1\\ansi \\lang0 4|\\lang0 4|\\lang0 -2|}");
    EXPECT_EQ(Render("\\\\R := 1 / A:Qty\\\\"),
              "raised: Division by zero. Operation \"/\", expression R:=1/A:Qty");
}

// A number variable under a number format is written from its kept number; a text variable
// holding the number variable's text is written from that text. Both must read the same.
TEST_F(NumberExpressions, FormattedNumberVariablesWriteWhatTheirTextReads) {
    std::mt19937_64 rng(1612);
    const char* formats[] = {"FFIX({}, 2)",  "FFIX({}, 0)", "FFIXR({}, 2)",  "FNUM({}, 3)",
                             "FNUMR({}, 1)", "FCUR({})",    "FEXP({}, 4:1)", "FFIX({}, 12:4)"};
    TFormatSettings comma = TFormatSettings::Fixed();
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    for (int round = 0; round < 300; ++round) {
        // The variables are made under one locale and written under another now and then.
        const bool commaFirst = round % 3 == 0, commaThen = round % 4 == 0;
        SetDefaultFormatSettings(commaFirst ? comma : TFormatSettings::Fixed());
        test::TTestReport rtf;
        std::uniform_real_distribution<double> unit(-1, 1);
        const long double v =
            static_cast<long double>(unit(rng)) * std::pow(10.0L, static_cast<int>(rng() % 24) - 8);
        // Set as a run sets it, so that the number is kept beside its text.
        rtf.CreateVar(u"N", 0.0L);
        rtf.VarByName(u"N").SetAsFloat(v);
        rtf.CreateVar(u"S", rtf.VarByName(u"N").AsString());
        SetDefaultFormatSettings(commaThen ? comma : TFormatSettings::Fixed());
        for (const char* format : formats) {
            auto render = [&](const char* name) {
                std::string field = format;
                field.replace(field.find("{}"), 2, name);
                const std::string tmpl = "{\\rtf1\\ansi \\\\" + field + "\\\\}";
                rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
                MemoryStream out;
                rtf.ExecuteStream({}, out);
                return out.Bytes();
            };
            ASSERT_EQ(render("N"), render("S")) << format << " of " << static_cast<double>(v);
        }
    }
}

} // namespace
} // namespace zov
