/*
 * Checks the built-in functions that work on datasets and report variables: cursor moves, the
 * aggregates SUM, CTN and CTS, and the declarations of VAR. The tests drive the report directly:
 * they hand it in-memory datasets, open a scan block where one is needed, and run a function's
 * preparation before its computation. Results are read back as "value:type" from the variable's
 * row. The scan's first-pass flag is shared state that the tests set by hand, because it decides
 * when an aggregate starts again.
 */
#include "values/builtins.h"

#include "engine/scans.h"
#include "language/language_tables.h"
#include "values/builtins_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zov {
namespace {

using test::ExpectRaises;

class DataSetBuiltins : public test::TBuiltinsTest {
protected:
    /// A dataset named name with one float field Amount and one text field Note.
    static std::unique_ptr<TZovMemDataSet> Amounts(const String& name,
                                                   std::initializer_list<long double> values) {
        // Every record gets the Note "n", so only Amount differs. The cursor is put on the first
        // record at the end, and tests count on starting there.
        auto ds = std::make_unique<TZovMemDataSet>(name);
        ds->AddField(u"Amount", TZovFieldType::ftFloat);
        ds->AddField(u"Note", TZovFieldType::ftString);
        for (long double v : values)
            ds->AppendRecord({TZovMemValue::OfFloat(v), TZovMemValue::OfText(u"n")});
        ds->First();
        return ds;
    }
    /// Opens a scan block over ds and makes it current, as a run does when it enters the scan.
    TZovScanInfo& EnterScan(TZovDataSet* ds) {
        // The controller must exist before a block can be entered, and the block before it can be
        // made current. A new controller replaces any that the report had.
        Report().FScs = std::make_unique<TZovScans>(Report());
        Report().FScs->EnterScan(0, 1, ds, false, false, false, u"", zovlngScan);
        Report().FScs->SetCurrentScan(1);
        return *Report().FScs->CurrentScanInfo();
    }
    /// Preparation and computation of one aggregate call, as the evaluator runs them.
    void Aggregate(int32_t id, const TZovUDFArgs& args) {
        // The order matters: preparation makes sure the accumulator exists, and computation then
        // has a row to add to. Both get the same arguments.
        Init(id, args);
        CallNil(id, args);
    }
};

// ---- EOF, BOF, NEXT, PRIOR, FIRST, LAST ----

TEST_F(DataSetBuiltins, CursorTestsAndMoves) {
    // "A" and "B" stand for the datasets in the order given to UseDataSets. Each can also be
    // called by its own name, and case and outer blanks do not count, as "a" and " orders " show.
    auto a = Amounts(u"Orders", {10, 20, 30});
    auto b = Amounts(u"Lines", {1});
    UseDataSets({a.get(), b.get()});
    EXPECT_EQ(Call(zovfnBOF, {Handle(u"A")}), "True:Boolean");
    EXPECT_EQ(Call(zovfnEOF, {Handle(u"A")}), "False:Boolean");
    CallNil(zovfnNEXT, {Handle(u"a")});
    EXPECT_EQ(a->RecNo(), 1);
    EXPECT_EQ(Call(zovfnBOF, {Handle(u"A")}), "False:Boolean");
    CallNil(zovfnLAST, {Handle(u"Orders")});
    // Records are numbered from 0, so the last of three is 2.
    EXPECT_EQ(a->RecNo(), 2);
    CallNil(zovfnPRIOR, {Handle(u" orders ")});
    EXPECT_EQ(a->RecNo(), 1);
    CallNil(zovfnNEXT, {Handle(u"A")});
    // The cursor is on record 1: the first NEXT reaches record 2, and this one steps past it,
    // which is what makes EOF true.
    CallNil(zovfnNEXT, {Handle(u"A")});
    EXPECT_EQ(Call(zovfnEOF, {Handle(u"A")}), "True:Boolean");
    CallNil(zovfnFIRST, {Handle(u"A")});
    EXPECT_EQ(a->RecNo(), 0);
    // The second dataset by letter and by name.
    CallNil(zovfnNEXT, {Handle(u"B")});
    // Lines has one record, so a single NEXT ends it; the check after this shows that the first
    // dataset did not move.
    EXPECT_EQ(Call(zovfnEOF, {Handle(u"Lines")}), "True:Boolean");
    EXPECT_EQ(a->RecNo(), 0);
    // No variable of the alias's name is needed, and none is made.
    EXPECT_EQ(Report().VarList().Count(), 0);
}

TEST_F(DataSetBuiltins, DataSetIdentifierFailures) {
    auto a = Amounts(u"Orders", {10});
    auto b = Amounts(u"Lines", {1});
    // Two datasets take the letters A and B, which makes C the first letter that stands for
    // nothing.
    UseDataSets({a.get(), b.get()});
    TZovField* field = a->FindField(u"Amount");
    struct {
        int32_t id;
        const char16_t* name;
    } functions[] = {{zovfnEOF, u"EOF"},     {zovfnBOF, u"BOF"},     {zovfnNEXT, u"NEXT"},
                     {zovfnPRIOR, u"PRIOR"}, {zovfnFIRST, u"FIRST"}, {zovfnLAST, u"LAST"}};
    for (const auto& f : functions) {
        SCOPED_TRACE(ToUtf8(f.name));
        const String name(f.name);
        const String asArgument = u"Illegal function use: E - dataset identifier expected as "
                                  u"argument of function \"" +
                                  name + u"\"";
        const String asFirst = u"Illegal function use: E - dataset identifier expected as a "
                               u"first argument of function \"" +
                               name + u"\"";
        // Calls the functions without the fixture's helpers, with a fresh result holder each time.
        // "E" is the expression text that the messages quote.
        auto call = [&](TZovUDFArg arg) {
            TZovReportVariable holder(&Report());
            holder.SetLocal(true);
            TZovBuiltins(Report().RunContext()).DoFunctions(f.id, {arg}, &holder, u"E");
        };
        // The messages depend on how far an argument gets. A field or an unset value gives the
        // first text, a string or a blank identifier the second, and a proper name that matches no
        // dataset is reported as not found, without its outer blanks.
        ExpectRaises<EIllegalFunctionUse>([&] { call(field); }, asArgument);
        ExpectRaises<EIllegalFunctionUse>([&] { call(std::monostate{}); }, asArgument);
        ExpectRaises<EIllegalFunctionUse>([&] { call(Str(u"A")); }, asFirst);
        ExpectRaises<EIllegalFunctionUse>([&] { call(Handle(u"  ")); }, asFirst);
        ExpectRaises<EIllegalFunctionUse>([&] { call(Handle(u" C ")); },
                                          u"Illegal function use: E - dataset alias not found: C");
        ExpectRaises<EIllegalFunctionUse>(
            [&] { call(Handle(u"Nowhere")); },
            u"Illegal function use: E - dataset alias not found: Nowhere");
    }
}

// ---- SUM, CTN, CTS ----

TEST_F(DataSetBuiltins, AMissingAccumulatorIsCreatedAsZero) {
    // Only the preparation runs, so the 5 is not added and the new row shows 0.
    Init(zovfnSUM, {Num(u"5"), Handle(u"Total")});
    EXPECT_EQ(Row(u"Total"), "0:Number");
    EXPECT_EQ(Report().VarList().Count(), 1);
    // A later preparation finds it and makes no second row.
    Init(zovfnCTN, {Num(u"5"), Handle(u"TOTAL")});
    EXPECT_EQ(Report().VarList().Count(), 1);
}

TEST_F(DataSetBuiltins, OutsideEveryBlockEachEvaluationStartsAgain) {
    // With no block to collect over, the sum ends as the last value, 30, and not as 60.
    for (std::u16string_view v : {u"10", u"20", u"30"})
        Aggregate(zovfnSUM, {Num(v), Handle(u"Total")});
    EXPECT_EQ(Row(u"Total"), "30:Number");
    // A controller with no current block counts as outside every block.
    Report().FScs = std::make_unique<TZovScans>(Report());
    Aggregate(zovfnSUM, {Num(u"7"), Handle(u"Total")});
    EXPECT_EQ(Row(u"Total"), "7:Number");
}

TEST_F(DataSetBuiltins, AScanCollectsFromItsFirstPass) {
    auto a = Amounts(u"A", {10, 20, 30});
    UseDataSets({a.get()});
    TZovScanInfo& scan = EnterScan(a.get());
    TZovField* amount = a->FindField(u"Amount");
    // One full run of the scan. The flag goes up before the first record and comes down only after
    // both aggregates have seen it, so Total starts again once per run and passes through 10, 30
    // and 60.
    auto runScan = [&] {
        scan.SetFirstPass(true);
        for (a->First(); !a->Eof(); a->Next()) {
            Aggregate(zovfnSUM, {amount, Handle(u"Total")});
            Aggregate(zovfnSUM, {amount, Handle(u"Grand"), Handle(u"NoReset")});
            scan.SetFirstPass(false);
        }
    };
    runScan();
    EXPECT_EQ(Row(u"Total"), "60:Number");
    EXPECT_EQ(Row(u"Grand"), "60:Number");
    // A second run of the same scan starts Total again; NORESET keeps Grand growing.
    runScan();
    // The first record of the second run clears Total, which reaches 60 again, while Grand goes on
    // from 60 to 120.
    EXPECT_EQ(Row(u"Total"), "60:Number");
    EXPECT_EQ(Row(u"Grand"), "120:Number");
}

TEST_F(DataSetBuiltins, NoResetBecomesALocalFalse) {
    Report().CreateVar(u"Total", 5.0);
    // The variable is kept in a pointer because the call changes it, and the change is checked
    // afterwards.
    TZovReportVariable* kw = Handle(u" noreset ");
    // Outside every block a plain SUM would give 10; the keyword keeps the old 5, so the result is
    // 15. It is recognised in lower case and with blanks around it.
    Aggregate(zovfnSUM, {Num(u"10"), Handle(u"Total"), kw});
    EXPECT_EQ(Row(u"Total"), "15:Number");
    EXPECT_TRUE(kw->Local());
    EXPECT_EQ(Shown(*kw), "False:Boolean");
    // The keyword is never looked up as a variable.
    EXPECT_EQ(Report().GetVarNumber(u" noreset "), 0);
    // Any other third argument leaves the reset in place.
    Report().CreateVar(u"Other", u"x");
    // An existing variable is no keyword: the 15 is dropped and only the new 10 remains.
    Aggregate(zovfnSUM, {Num(u"10"), Handle(u"Total"), Handle(u"Other")});
    EXPECT_EQ(Row(u"Total"), "10:Number");
}

TEST_F(DataSetBuiltins, CountsOfNonZeroValuesAndNonBlankTexts) {
    auto a = Amounts(u"A", {});
    // The dataset is empty, because the values are passed directly and only the scan's flag is
    // needed.
    TZovScanInfo& scan = EnterScan(a.get());
    // Both spellings of zero are left out, so 5 alone is counted.
    for (std::u16string_view v : {u"0", u"5", u"0.0"}) {
        Aggregate(zovfnCTN, {Num(v), Handle(u"Count")});
        scan.SetFirstPass(false);
    }
    EXPECT_EQ(Row(u"Count"), "1:Number");
    scan.SetFirstPass(true);
    // Empty text, a space and a tab are all blank, so only "x" counts.
    for (std::u16string_view v : {u" ", u"x", u"", u"\t"}) {
        Aggregate(zovfnCTS, {Str(v), Handle(u"Texts")});
        scan.SetFirstPass(false);
    }
    EXPECT_EQ(Row(u"Texts"), "1:Number");
}

TEST_F(DataSetBuiltins, FieldsAddNothingAtEndOfData) {
    // Built by hand because Amounts gives every record the same Note, and here one must be blank.
    auto a = std::make_unique<TZovMemDataSet>(u"A");
    a->AddField(u"Amount", TZovFieldType::ftFloat);
    a->AddField(u"Note", TZovFieldType::ftString);
    a->AppendRecord({TZovMemValue::OfFloat(0), TZovMemValue::OfText(u" y ")});
    a->AppendRecord({TZovMemValue::OfFloat(2.5L), TZovMemValue::OfText(u"  ")});
    UseDataSets({a.get()});
    TZovScanInfo& scan = EnterScan(a.get());
    TZovField* amount = a->FindField(u"Amount");
    TZovField* note = a->FindField(u"Note");
    // The amounts 0 and 2.5 give a sum of 2.5 and a count of 1. Of the notes, " y " counts despite
    // its blanks and "  " does not. The loop leaves the cursor at the end of data, which the last
    // check needs.
    for (a->First(); !a->Eof(); a->Next()) {
        Aggregate(zovfnSUM, {amount, Handle(u"S")});
        Aggregate(zovfnCTN, {amount, Handle(u"N")});
        Aggregate(zovfnCTS, {note, Handle(u"T")});
        scan.SetFirstPass(false);
    }
    EXPECT_EQ(Row(u"S"), "2.5:Number");
    EXPECT_EQ(Row(u"N"), "1:Number");
    EXPECT_EQ(Row(u"T"), "1:Number");
    // At end of data the reset still happens, and nothing is added.
    scan.SetFirstPass(true);
    Aggregate(zovfnSUM, {amount, Handle(u"S")});
    EXPECT_EQ(Row(u"S"), "0:Number");
}

TEST_F(DataSetBuiltins, ValuesAreReadAsNumbers) {
    Report().CreateVar(u"Total", 1.0);
    TZovScanInfo& scan = EnterScan(nullptr);
    // With the flag down nothing is reset, so the calls build on each other: 1 + 12 = 13, then 0.1
    // and 0.2 make 13.3.
    scan.SetFirstPass(false);
    Aggregate(zovfnSUM, {Str(u"12"), Handle(u"Total")});
    EXPECT_EQ(Row(u"Total"), "13:Number");
    Aggregate(zovfnSUM, {Num(u"0.1"), Handle(u"Total")});
    Aggregate(zovfnSUM, {Num(u"0.2"), Handle(u"Total")});
    EXPECT_EQ(Row(u"Total"), "13.3:Number");
    // A failed call leaves the accumulator as it was.
    ExpectRaises<EConvertError>(
        [&] {
            Aggregate(zovfnSUM, {Str(u"abc"), Handle(u"Total")});
        },
        u"'abc' is not a valid floating point value");
    ExpectRaises<EConvertError>(
        [&] {
            // CTN also reads its value as a number, so a Boolean fails on its text just as "abc"
            // does.
            Aggregate(zovfnCTN, {Bool(true), Handle(u"Total")});
        },
        u"'True' is not a valid floating point value");
    EXPECT_EQ(Row(u"Total"), "13.3:Number");
}

TEST_F(DataSetBuiltins, AggregateArgumentFailures) {
    auto a = Amounts(u"A", {1});
    UseDataSets({a.get()});
    ExpectRaises<Exception>(
        [&] {
            Aggregate(zovfnSUM, {std::monostate{}, Handle(u"Total")});
        },
        u"Operand type unknown. Function \"SUM\", expression E");
    const String cts = u"Illegal function use: E - variable identifier expected as a second "
                       u"argument of function \"CTS\"";
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            // A field, a number and a blank identifier are all refused as the second argument,
            // with one and the same message.
            Aggregate(zovfnCTS, {Num(u"1"), a->FindField(u"Amount")});
        },
        cts);
    ExpectRaises<EIllegalFunctionUse>([&] { Aggregate(zovfnCTS, {Num(u"1"), Num(u"2")}); }, cts);
    ExpectRaises<EIllegalFunctionUse>([&] { Aggregate(zovfnCTS, {Num(u"1"), Handle(u" ")}); }, cts);
    // Nothing was made along the way.
    EXPECT_EQ(Report().VarList().Count(), 1);
}

// ---- VAR ----

TEST_F(DataSetBuiltins, VarDeclaresMissingVariables) {
    // An existing variable keeps its value and type when VAR names it, whatever the case: "B"
    // finds b and leaves the 5 alone.
    Report().CreateVar(u"b", 5);
    Init(zovfnVAR, {Handle(u"a"), Handle(u"B"), Handle(u" c ")});
    EXPECT_EQ(Row(u"a"), ":String");
    EXPECT_EQ(Row(u"b"), "5:Number");
    EXPECT_EQ(Row(u"c"), ":String");
    // Rows stand in the order they were made, so b, a, c puts c at index 2. Its name is stored
    // without the blanks, and its value is empty.
    EXPECT_EQ(Report().VarList().Strings(2), u"c=");
    Init(zovfnVAR, {Handle(u"a")});
    EXPECT_EQ(Report().VarList().Count(), 3);
    // The computation itself does nothing.
    CallNil(zovfnVAR, {Handle(u"d")});
    EXPECT_EQ(Row(u"d"), "<missing>");
}

TEST_F(DataSetBuiltins, VarTakesOnlyVariableIdentifiers) {
    auto a = Amounts(u"A", {1});
    const String msg =
        u"Illegal function use: E - VAR function may be used only with variable identifiers";
    // The good identifier x comes first on purpose: the count of 0 at the end shows that all
    // arguments are checked before the first is declared.
    for (TZovUDFArg bad : {TZovUDFArg{Num(u"5")}, TZovUDFArg{Handle(u"  ")},
                           TZovUDFArg{a->FindField(u"Amount")}, TZovUDFArg{}}) {
        // A bad argument anywhere stops the call before anything is declared.
        ExpectRaises<EIllegalFunctionUse>([&] { Init(zovfnVAR, {Handle(u"x"), bad}); }, msg);
    }
    EXPECT_EQ(Report().VarList().Count(), 0);
}

TEST_F(DataSetBuiltins, OtherFunctionsNeedNoPreparation) {
    Init(zovfnTRIM, {std::monostate{}});
    // The preparation of SET leaves x unmade, unlike that of the aggregates and of VAR.
    Init(zovfnSET, {Handle(u"x"), Num(u"1")});
    Init(3, {Handle(u"x")});
    EXPECT_EQ(Report().VarList().Count(), 0);
}

} // namespace
} // namespace zov
