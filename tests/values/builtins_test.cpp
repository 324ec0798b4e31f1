/*
 * Checks two conversions of the built-ins: from a dataset field type to a variable type, and from
 * a call argument to a report variable. The first runs over a table of pairs. The second goes
 * through a helper that fills a variable with a known text, converts the argument into it and
 * returns the stored text with its type, so a conversion that writes nothing shows up as the old
 * text.
 */
#include "values/builtins.h"

#include "values/builtins_test_support.h"

#include <zovrtf/stream.h>

#include <gtest/gtest.h>

namespace zov {
namespace {

// Binary and formatted kinds such as ftBlob, ftGraphic and ftFmtMemo map to unknown, while ftMemo
// and ftWideMemo count as strings.
TEST(FieldType2VarType, MapsEveryFieldType) {
    struct {
        TZovFieldType field;
        TZovDataType value;
    } cases[] = {
        {TZovFieldType::ftUnknown, zovdtUnknown},   {TZovFieldType::ftString, zovdtString},
        {TZovFieldType::ftSmallint, zovdtNumber},   {TZovFieldType::ftInteger, zovdtNumber},
        {TZovFieldType::ftWord, zovdtNumber},       {TZovFieldType::ftBoolean, zovdtBoolean},
        {TZovFieldType::ftFloat, zovdtNumber},      {TZovFieldType::ftCurrency, zovdtNumber},
        {TZovFieldType::ftBCD, zovdtNumber},        {TZovFieldType::ftDate, zovdtDateTime},
        {TZovFieldType::ftTime, zovdtDateTime},     {TZovFieldType::ftDateTime, zovdtDateTime},
        {TZovFieldType::ftAutoInc, zovdtNumber},    {TZovFieldType::ftBlob, zovdtUnknown},
        {TZovFieldType::ftMemo, zovdtString},       {TZovFieldType::ftGraphic, zovdtUnknown},
        {TZovFieldType::ftFmtMemo, zovdtUnknown},   {TZovFieldType::ftFixedChar, zovdtString},
        {TZovFieldType::ftWideString, zovdtString}, {TZovFieldType::ftLargeint, zovdtNumber},
        {TZovFieldType::ftWideMemo, zovdtString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        EXPECT_EQ(TZovBuiltins::FieldType2VarType(c.field), c.value);
    }
}

class UDFArg2Var : public test::TBuiltinsTest {
protected:
    std::string Copied(const TZovUDFArg& arg, TZovDataType t) {
        TZovReportVariable v(&Report());
        // A local variable holds its own value, so the write stays in v and needs no named row in
        // the report.
        v.SetLocal(true);
        v.SetAsString(u"untouched");
        TZovBuiltins::UDFArg2Var(arg, v, t);
        return Shown(v);
    }
};

TEST_F(UDFArg2Var, CopiesFieldsByTheAskedType) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"I", TZovFieldType::ftInteger);
    ds.AddField(u"Big", TZovFieldType::ftLargeint);
    ds.AddField(u"C", TZovFieldType::ftCurrency);
    ds.AddField(u"F", TZovFieldType::ftFloat);
    ds.AddField(u"S", TZovFieldType::ftString);
    ds.AddField(u"B", TZovFieldType::ftBoolean);
    ds.AddField(u"D", TZovFieldType::ftDateTime);
    ds.AppendRecord({TZovMemValue::OfInteger(-7), TZovMemValue::OfInteger(9007199254740993LL),
                     TZovMemValue::OfFloat(12.3456L), TZovMemValue::OfFloat(1.0L / 3),
                     TZovMemValue::OfText(u"2.5"), TZovMemValue::OfBoolean(true),
                     TZovMemValue::OfDateTime(45356.5)});
    EXPECT_EQ(Copied(ds.FindField(u"I"), zovdtNumber), "-7:Number");
    // A large integer keeps every digit; a float would lose the last one.
    EXPECT_EQ(Copied(ds.FindField(u"Big"), zovdtNumber), "9007199254740993:Number");
    // Currency keeps its four decimals. The plain float below is stored with 15 significant
    // digits, so a third becomes 0.333333333333333.
    EXPECT_EQ(Copied(ds.FindField(u"C"), zovdtNumber), "12.3456:Number");
    EXPECT_EQ(Copied(ds.FindField(u"F"), zovdtNumber), "0.333333333333333:Number");
    EXPECT_EQ(Copied(ds.FindField(u"S"), zovdtString), "2.5:String");
    // The asked type decides the type of the result, not the field's: the same text field gives a
    // string above and a number here.
    EXPECT_EQ(Copied(ds.FindField(u"S"), zovdtNumber), "2.5:Number");
    EXPECT_EQ(Copied(ds.FindField(u"B"), zovdtBoolean), "True:Boolean");
    // The value 45356.5 is day 45356, which is 2024-03-05, plus half a day, hence noon.
    EXPECT_EQ(Copied(ds.FindField(u"D"), zovdtDateTime), "{2024-03-05,12:00:00:000}:DateTime");
    EXPECT_EQ(Copied(ds.FindField(u"D"), zovdtUnknown), "untouched:String");
}

TEST_F(UDFArg2Var, CopiesVariablesThroughTheirTypedReads) {
    Report().CreateVar(u"n", u"007");
    // Read as a number, the stored text 007 loses its zeros; read as a string, it comes through
    // unchanged.
    EXPECT_EQ(Copied(Handle(u"n"), zovdtNumber), "7:Number");
    EXPECT_EQ(Copied(Handle(u"n"), zovdtString), "007:String");
    EXPECT_EQ(Copied(Value(u"true", zovdtBoolean), zovdtBoolean), "True:Boolean");
    EXPECT_EQ(Copied(Dt(u"{2024-03-05}"), zovdtDateTime), "{2024-03-05,00:00:00:000}:DateTime");
    EXPECT_EQ(Copied(Num(u"1"), zovdtUnknown), "untouched:String");
    MemoryStream stream;
    // A stream or an empty slot offers no value here, so the target keeps both text and type
    // although a known type was asked for.
    EXPECT_EQ(Copied(&stream, zovdtString), "untouched:String");
    EXPECT_EQ(Copied(std::monostate{}, zovdtNumber), "untouched:String");
}

} // namespace
} // namespace zov
