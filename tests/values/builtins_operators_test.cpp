/*
 * Checks operators, assignment, IIF, conditions and brackets by calling them by function number
 * through the fixture and comparing the outcome with a "text:type" string or a full error message.
 * Operator cases sit in a table that one parameterised test walks; behaviour that needs fields,
 * report variables or several calls in a row has tests of its own. Argument order matters
 * throughout: binary operators and LET take the right-hand side first, while SET and IIF take
 * their arguments as written. The last test compares number operands of several kinds with a
 * slower reference calculation built from explicit copies.
 */
#include "values/builtins.h"

#include "language/language_tables.h"
#include "platform/numbers.h"
#include "support/expect_raises.h"
#include "values/builtins_test_support.h"

#include <zovrtf/stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zov {
namespace {

using test::ExpectRaises;

using test::TOperand;

// Gives the shared fixture a suite name for the single tests here. The parameterised suite derives
// from it too, so both use the same helpers for making arguments and calling.
class Builtins : public test::TBuiltinsTest {};

// ---- Binary and unary operators ----

/// A binary operator applied to L and R (passed R first, as the converter does), or a unary
/// one applied to L alone; result as "stored text:type", or the whole message of the
/// base-class error.
struct TOperatorCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    // Besides choosing the operator, this decides how many arguments the test passes: the three
    // unary numbers get L alone.
    int32_t id;
    // A kind letter and a text. By the results below, 'n' is a number, 's' a string, 'b' a
    // boolean, 'd' a date-time, 'u' a value of unknown type and '0' an empty slot.
    TOperand l;
    // Not read for a unary operator; those rows put the empty operand here as a filler.
    TOperand r;
    // Compared only when the error is empty, so rows that expect an exception leave it blank.
    const char* result;
    // An empty text means that success is expected. A row therefore cannot ask for an exception
    // with an empty message.
    std::u16string_view error;
};

// The empty slot. It serves both as the filler for unary rows and as a real operand in rows that
// expect "Operand type unknown".
constexpr TOperand none{'0', u""};

// Remainders follow L - R * trunc(L / R): -7 % 3 is -7 - 3 * -2 = -1, and 7 % -3 is 7 - -3 * -2 =
// 1, so the sign is that of L. Dates compute as day counts from 1899-12-30 as day 0: 1899-12-31
// plus 1900-01-01 is 1 + 2 = 3, shown as 1900-01-02, and 10 less 1899-12-31 is 9, shown as
// 1900-01-08. A difference of two dates stays a date-time, so one day apart shows as 1899-12-31.
const TOperatorCase operatorCases[] = {
    // The left operand comes first as written, although the call receives it second.
    {"Sub", zovfnSYS_SUB, {'n', u"10"}, {'n', u"4"}, "6:Number", u""},
    {"Div", zovfnSYS_DIV, {'n', u"10"}, {'n', u"4"}, "2.5:Number", u""},
    {"Mult", zovfnSYS_MULT, {'n', u"2.5"}, {'n', u"-4"}, "-10:Number", u""},
    {"AddNumbers", zovfnSYS_ADD, {'n', u"0.1"}, {'n', u"0.2"}, "0.3:Number", u""},
    {"AddRoundsTo15Digits",
     zovfnSYS_ADD,
     {'n', u"1"},
     {'n', u"0.0000000000000001"},
     "1:Number",
     u""},
    {"PercentKeepsSignOfLeft", zovfnSYS_PERCENT, {'n', u"-7"}, {'n', u"3"}, "-1:Number", u""},
    {"Percent", zovfnSYS_PERCENT, {'n', u"7"}, {'n', u"3"}, "1:Number", u""},
    {"PercentOfFraction", zovfnSYS_PERCENT, {'n', u"7.5"}, {'n', u"2"}, "1.5:Number", u""},
    {"PercentNegativeDivisor", zovfnSYS_PERCENT, {'n', u"7"}, {'n', u"-3"}, "1:Number", u""},
    {"AddStrings", zovfnSYS_ADD, {'s', u"ab"}, {'s', u"cd"}, "abcd:String", u""},
    {"AddDateAndDays",
     zovfnSYS_ADD,
     {'d', u"{2024-03-05}"},
     {'n', u"1"},
     "{2024-03-06,00:00:00:000}:DateTime",
     u""},
    {"AddDaysAndDate",
     zovfnSYS_ADD,
     {'n', u"0.25"},
     {'d', u"{2024-03-05,18:00:00:000}"},
     "{2024-03-06,00:00:00:000}:DateTime",
     u""},
    {"AddDates",
     zovfnSYS_ADD,
     {'d', u"{1899-12-31}"},
     {'d', u"{1900-01-01}"},
     "{1900-01-02,00:00:00:000}:DateTime",
     u""},
    {"SubDatesIsADateTime",
     zovfnSYS_SUB,
     {'d', u"{2024-03-06}"},
     {'d', u"{2024-03-05}"},
     "{1899-12-31,00:00:00:000}:DateTime",
     u""},
    {"SubDaysFromDate",
     zovfnSYS_SUB,
     {'d', u"{2024-03-05}"},
     {'n', u"5"},
     "{2024-02-29,00:00:00:000}:DateTime",
     u""},
    {"SubDateFromNumber",
     zovfnSYS_SUB,
     {'n', u"10"},
     {'d', u"{1899-12-31}"},
     "{1900-01-08,00:00:00:000}:DateTime",
     u""},
    {"UnaryMinus", zovfnSYS_UMINUS, {'n', u"5"}, none, "-5:Number", u""},
    {"UnaryPlusNormalises", zovfnSYS_UPLUS, {'n', u"007.50"}, none, "7.5:Number", u""},
    {"Not", zovfnSYS_NOT, {'b', u"True"}, none, "False:Boolean", u""},
    {"And", zovfnSYS_AND, {'b', u"True"}, {'b', u"False"}, "False:Boolean", u""},
    {"AndTrue", zovfnSYS_AND, {'b', u"TRUE"}, {'b', u"True"}, "True:Boolean", u""},
    {"Or", zovfnSYS_OR, {'b', u"False"}, {'b', u"True"}, "True:Boolean", u""},
    {"OrFalse", zovfnSYS_OR, {'b', u"False"}, {'b', u"no"}, "False:Boolean", u""},
    // Comparisons.
    {"StringLess", zovfnSYS_LT, {'s', u"abc"}, {'s', u"abd"}, "True:Boolean", u""},
    {"StringCaseMatters", zovfnSYS_EQ, {'s', u"ABC"}, {'s', u"abc"}, "False:Boolean", u""},
    {"StringPrefixIsSmaller", zovfnSYS_GT, {'s', u"abc"}, {'s', u"ab"}, "True:Boolean", u""},
    {"StringByCodeUnits", zovfnSYS_LT, {'s', u"Z"}, {'s', u"a"}, "True:Boolean", u""},
    {"NumbersByValue", zovfnSYS_LT, {'n', u"2"}, {'n', u"10"}, "True:Boolean", u""},
    {"NumbersEqualByValue", zovfnSYS_EQ, {'n', u"2.50"}, {'n', u"2.5"}, "True:Boolean", u""},
    {"NotEqual", zovfnSYS_NOTEQ, {'n', u"1"}, {'n', u"2"}, "True:Boolean", u""},
    {"LessOrEqual", zovfnSYS_LTEQ, {'n', u"2"}, {'n', u"2"}, "True:Boolean", u""},
    {"GreaterOrEqual", zovfnSYS_GTEQ, {'n', u"1"}, {'n', u"2"}, "False:Boolean", u""},
    {"FalseBelowTrue", zovfnSYS_LT, {'b', u"False"}, {'b', u"True"}, "True:Boolean", u""},
    {"DatesByValue",
     zovfnSYS_GT,
     {'d', u"{2024-03-05,00:00:00:001}"},
     {'d', u"{2024-03-05}"},
     "True:Boolean",
     u""},
    {"DateFormsEqual",
     zovfnSYS_EQ,
     {'d', u"{2024-03-05,00:00:00:000}"},
     {'d', u"{2024-03-05}"},
     "True:Boolean",
     u""},
    // Check order and messages.
    {"DivByZero",
     zovfnSYS_DIV,
     {'n', u"7"},
     {'n', u"0"},
     "",
     u"Division by zero. Operation \"/\", expression E"},
    {"PercentByZero",
     zovfnSYS_PERCENT,
     {'n', u"7"},
     {'n', u"0"},
     "",
     u"Division by zero. Operation \"%\", expression E"},
    // The divisor is tested before the dividend is read, so its bad text is never seen.
    {"DivisorBeforeDividend",
     zovfnSYS_DIV,
     {'n', u"abc"},
     {'n', u""},
     "",
     u"Division by zero. Operation \"/\", expression E"},
    {"DivStringMismatchBeforeZero",
     zovfnSYS_DIV,
     {'s', u"7"},
     {'n', u"0"},
     "",
     u"Operator/operand type mismatch. Operation \"/\", expression E"},
    {"AddStringNumber",
     zovfnSYS_ADD,
     {'s', u"1"},
     {'n', u"1"},
     "",
     u"Operator/operand type mismatch. Operation \"+\", expression E"},
    {"AddUnknownNumber",
     zovfnSYS_ADD,
     {'u', u"1"},
     {'n', u"1"},
     "",
     u"Operand type unknown. Operation \"+\", expression E"},
    {"AddEmptySlot",
     zovfnSYS_ADD,
     {'n', u"1"},
     none,
     "",
     u"Operand type unknown. Operation \"+\", expression E"},
    {"AddBooleans",
     zovfnSYS_ADD,
     {'b', u"True"},
     {'b', u"True"},
     "",
     u"Operator/operand type mismatch. Operation \"+\", expression E"},
    {"SubStrings",
     zovfnSYS_SUB,
     {'s', u"a"},
     {'s', u"b"},
     "",
     u"Operator/operand type mismatch. Operation \"-\", expression E"},
    {"MultDate",
     zovfnSYS_MULT,
     {'d', u"{2024-03-05}"},
     {'n', u"2"},
     "",
     u"Operator/operand type mismatch. Operation \"*\", expression E"},
    {"PercentUnknown",
     zovfnSYS_PERCENT,
     {'n', u"1"},
     {'u', u"1"},
     "",
     u"Operand type unknown. Operation \"%\", expression E"},
    {"EqStringNumber",
     zovfnSYS_EQ,
     {'s', u"1"},
     {'n', u"1"},
     "",
     u"Operator/operand type mismatch. Operation \"=\", expression E"},
    // A comparison tests for differing types before unknown ones.
    {"EqUnknownString",
     zovfnSYS_EQ,
     {'u', u"a"},
     {'s', u"a"},
     "",
     u"Operator/operand type mismatch. Operation \"=\", expression E"},
    {"EqUnknownUnknown",
     zovfnSYS_EQ,
     {'u', u"a"},
     {'u', u"a"},
     "",
     u"Operand type unknown. Operation \"=\", expression E"},
    {"NotEqMessage",
     zovfnSYS_NOTEQ,
     {'n', u"1"},
     {'b', u"True"},
     "",
     u"Operator/operand type mismatch. Operation \"not equal\", expression E"},
    {"LtEmptySlot",
     zovfnSYS_LT,
     none,
     {'n', u"1"},
     "",
     u"Operand type unknown. Operation \"<\", expression E"},
    {"GtMessage",
     zovfnSYS_GT,
     {'n', u"1"},
     {'s', u"1"},
     "",
     u"Operator/operand type mismatch. Operation \">\", expression E"},
    {"LtEqMessage",
     zovfnSYS_LTEQ,
     {'u', u"1"},
     {'u', u"1"},
     "",
     u"Operand type unknown. Operation \"<=\", expression E"},
    {"GtEqMessage",
     zovfnSYS_GTEQ,
     {'n', u"1"},
     {'d', u"{2024-03-05}"},
     "",
     u"Operator/operand type mismatch. Operation \">=\", expression E"},
    {"AndNumbers",
     zovfnSYS_AND,
     {'n', u"1"},
     {'n', u"1"},
     "",
     u"Operator/operand type mismatch. Operation \"&&\", expression E"},
    {"AndUnknown",
     zovfnSYS_AND,
     {'b', u"True"},
     {'u', u"True"},
     "",
     u"Operand type unknown. Operation \"&&\", expression E"},
    {"OrMixed",
     zovfnSYS_OR,
     {'b', u"True"},
     {'s', u"True"},
     "",
     u"Operator/operand type mismatch. Operation \"||\", expression E"},
    {"OrEmptySlot",
     zovfnSYS_OR,
     none,
     {'b', u"True"},
     "",
     u"Operand type unknown. Operation \"||\", expression E"},
    {"UnaryMinusString",
     zovfnSYS_UMINUS,
     {'s', u"5"},
     none,
     "",
     u"Operator/operand type mismatch. Operation unary \"-\", expression E"},
    {"UnaryPlusUnknown",
     zovfnSYS_UPLUS,
     {'u', u"5"},
     none,
     "",
     u"Operand type unknown. Operation unary \"+\", expression E"},
    {"UnaryPlusBoolean",
     zovfnSYS_UPLUS,
     {'b', u"True"},
     none,
     "",
     u"Operator/operand type mismatch. Operation unary \"+\", expression E"},
    {"NotNumber",
     zovfnSYS_NOT,
     {'n', u"1"},
     none,
     "",
     u"Operator/operand type mismatch. Operation not \"!\", expression E"},
    {"NotEmptySlot", zovfnSYS_NOT, none, none, "",
     u"Operand type unknown. Operation not \"!\", expression E"},
};

// GoogleTest builds a new fixture object for each table row, so fixture members set up for one
// case do not carry over to the next.
class Operators : public Builtins, public ::testing::WithParamInterface<TOperatorCase> {};

// Turns a row into one call. The row says by its error text whether the call has to return a value
// or throw.
TEST_P(Operators, ComputeOrRaise) {
    const TOperatorCase& c = GetParam();
    // A further unary operator in the table must be added here as well. Otherwise it would be
    // called with two arguments, the filler first.
    const bool unary = c.id == zovfnSYS_UMINUS || c.id == zovfnSYS_UPLUS || c.id == zovfnSYS_NOT;
    // The right operand goes in first. For the row "Sub" the arguments are {4, 10} and the result
    // is 10 - 4 = 6; with the order swapped it would be -6.
    TZovUDFArgs args = unary ? TZovUDFArgs{Make(c.l)} : TZovUDFArgs{Make(c.r), Make(c.l)};
    if (c.error.empty()) {
        EXPECT_EQ(Call(c.id, args), c.result);
    } else {
        // The returned text is dropped, since only the exception and its message count here.
        ExpectRaises<Exception>([&] { Call(c.id, args); }, c.error);
    }
}

// The generator replaces GoogleTest's default index with the row's name, so a failing case can be
// found and filtered by that name.
INSTANTIATE_TEST_SUITE_P(Cases, Operators, ::testing::ValuesIn(operatorCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Passes result variables on as operands of a second call, the way a nested expression chains its
// operators.
TEST_F(Builtins, ResultsAreReadBackFromTheirStoredText) {
    // 0.1 + 0.2 = 0.3 holds because the sum is stored with 15 significant digits.
    TZovReportVariable& sum = CallRaw(zovfnSYS_ADD, {Num(u"0.2"), Num(u"0.1")});
    // The sum is the left operand here. Compared as an unrounded binary value it need not equal
    // the number read from "0.3"; compared after storage as "0.3" it does.
    EXPECT_EQ(Call(zovfnSYS_EQ, {Num(u"0.3"), &sum}), "True:Boolean");
    // !(1 = 1)
    TZovReportVariable& eq = CallRaw(zovfnSYS_EQ, {Num(u"1"), Num(u"1")});
    EXPECT_EQ(Call(zovfnSYS_NOT, {&eq}), "False:Boolean");
}

// Arithmetic and conversion errors arrive with their own class and message, without the operation
// and expression text that the operand checks add.
TEST_F(Builtins, FloatingPointErrorsPropagate) {
    ExpectRaises<EOverflow>(
        [&] {
            // Both factors fit an 80-bit long double, whose limit is near 1.2E4932, but the
            // product 1E6000 does not. The overflow thus comes from the multiplication and not
            // from reading the operands, which needs a long double of that range.
            Call(zovfnSYS_MULT, {Num(u"1E3000"), Num(u"1E3000")});
        },
        u"Floating point overflow");
    // A number whose text is no number fails in the read.
    ExpectRaises<EConvertError>(
        [&] {
            // The operand is typed as a number, so it passes the type check, and the bad text is
            // noticed only when it is converted.
            Call(zovfnSYS_ADD, {Num(u"1"), Num(u"abc")});
        },
        u"'abc' is not a valid floating point value");
}

// Shows that the report's texts work in both directions: they are recognised in operands and used
// for results.
TEST_F(Builtins, UsesTheReportsBooleanTexts) {
    // Both texts must be set before the calls, since the results below are written with them.
    Report().SetTrueValue(u"Ja");
    Report().SetFalseValue(u"Nein");
    // The plain word "true" still counts as true next to the report's own "Ja", so the AND of the
    // two is true and comes out as "Ja".
    EXPECT_EQ(Call(zovfnSYS_AND, {Value(u"Ja", zovdtBoolean), Value(u"true", zovdtBoolean)}),
              "Ja:Boolean");
    EXPECT_EQ(Call(zovfnSYS_NOT, {Value(u"Ja", zovdtBoolean)}), "Nein:Boolean");
}

// A field brings its type from its declaration: float and large integer act as numbers, and
// string, date and boolean as their namesakes. A blob has no operand type and is refused like an
// unknown value.
TEST_F(Builtins, FieldsAreTypedByTheirDataType) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"Amount", TZovFieldType::ftFloat);
    ds.AddField(u"Qty", TZovFieldType::ftLargeint);
    ds.AddField(u"Name", TZovFieldType::ftString);
    ds.AddField(u"Day", TZovFieldType::ftDate);
    ds.AddField(u"Paid", TZovFieldType::ftBoolean);
    ds.AddField(u"Pic", TZovFieldType::ftBlob);
    // Values follow the order of the AddField calls. 45356 is the day count from 1899-12-30 that
    // gives 2024-03-05, the date compared with the field "Day" below.
    ds.AppendRecord({TZovMemValue::OfFloat(2.5L), TZovMemValue::OfInteger(5000000000LL),
                     TZovMemValue::OfText(u"Bob"), TZovMemValue::OfDateTime(45356.0),
                     TZovMemValue::OfBoolean(true), TZovMemValue::OfBytes("xy")});
    UseDataSets({&ds});
    TZovField* amount = ds.FindField(u"Amount");
    TZovField* qty = ds.FindField(u"Qty");
    EXPECT_EQ(Call(zovfnSYS_ADD, {Num(u"1"), amount}), "3.5:Number");
    // A large integer keeps all its digits.
    EXPECT_EQ(Call(zovfnSYS_ADD, {Num(u"1"), qty}), "5000000001:Number");
    // The order of the operands shows in the result: the field is passed second, so it is the left
    // side and "Bob" comes before "!".
    EXPECT_EQ(Call(zovfnSYS_ADD, {Str(u"!"), ds.FindField(u"Name")}), "Bob!:String");
    EXPECT_EQ(Call(zovfnSYS_EQ, {Dt(u"{2024-03-05}"), ds.FindField(u"Day")}), "True:Boolean");
    EXPECT_EQ(Call(zovfnSYS_NOT, {ds.FindField(u"Paid")}), "False:Boolean");
    ExpectRaises<Exception>(
        [&] {
            Call(zovfnSYS_ADD, {Num(u"1"), ds.FindField(u"Pic")});
        },
        u"Operand type unknown. Operation \"+\", expression E");
    // The declared types alone decide this: a float field against a string field is a mismatch,
    // whatever the two fields contain.
    ExpectRaises<Exception>(
        [&] {
            Call(zovfnSYS_EQ, {amount, ds.FindField(u"Name")});
        },
        u"Operator/operand type mismatch. Operation \"=\", expression E");
}

// A handle stands for a report variable by name; its value and type are those of the variable's
// row at the time of the call.
TEST_F(Builtins, HandlesReadTheirRows) {
    Report().CreateVar(u"Price", 2.5);
    Report().CreateVar(u"Label", u"x");
    // The variable was created as "Price", so the lookup by "PRICE" shows that case does not
    // matter. 2.5 * 2 gives 5.
    EXPECT_EQ(Call(zovfnSYS_MULT, {Num(u"2"), Handle(u"PRICE")}), "5:Number");
    ExpectRaises<Exception>(
        [&] {
            // The row exists but holds a string, so the failure is a type mismatch and not a
            // failed lookup.
            Call(zovfnSYS_MULT, {Num(u"2"), Handle(u"Label")});
        },
        u"Operator/operand type mismatch. Operation \"*\", expression E");
    ExpectRaises<EIOError>(
        [&] {
            // A name without a row fails while the operand is being read, before any type check,
            // and the message repeats the name.
            Call(zovfnSYS_MULT, {Num(u"2"), Handle(u"Nope")});
        },
        u"Get variable: report variable not found: Nope");
}

// The result may be written only after the computation has succeeded; a holder cleared or typed
// beforehand would lose "before".
TEST_F(Builtins, AFailedComputationLeavesTheHolderUntouched) {
    auto holder = std::make_unique<TZovReportVariable>(&Report());
    holder->SetLocal(true);
    holder->SetAsString(u"before");
    // Calls the dispatcher directly, because the test has to own the holder and look at it after
    // the exception. The divisor 0 comes first, so this is 1 / 0.
    test::ExpectRaises<Exception>(
        [&] {
            TZovBuiltins(Report().RunContext())
                .DoFunctions(zovfnSYS_DIV, {Num(u"0"), Num(u"1")}, holder.get(), u"E");
        },
        "Division by zero. Operation \"/\", expression E");
    EXPECT_EQ(Shown(*holder), "before:String");
}

// Numbers that stand for no computation must be accepted without an exception, leave the result
// empty and untyped, and not touch their argument.
TEST_F(Builtins, MarkersAndUnknownNumbersDoNothing) {
    Report().CreateVar(u"x", 1.0);
    for (int32_t id : {zovfnVAR, zovfnSYS_IIF_TRUE, zovfnSYS_IIF_FALSE, -69, 0, 5}) {
        // Names the number in a failure message, as the same assertions serve the whole loop.
        SCOPED_TRACE(id);
        EXPECT_EQ(Call(id, {Handle(u"x")}), ":Unknown");
        CallNil(id, {Handle(u"x")});
    }
    // Checked once after the loop: a write to x by any of the calls, if it changed the value or
    // type, would show here.
    EXPECT_EQ(Row(u"x"), "1:Number");
}

// ---- Assignment ----

TEST_F(Builtins, LetWritesTheTargetByTheValuesType) {
    // Starts as a string, so the very first assignment already has to change the type along with
    // the text.
    Report().CreateVar(u"x", u"old");
    // One handle serves for the assignments below, which shows that it stays usable while the row
    // it names changes its type.
    TZovReportVariable* x = Handle(u"x");
    // LET takes the value first and the target second, so this is x := 5.50. The number is stored
    // in its normal form, 5.5.
    CallNil(zovfnSYS_LET, {Num(u"5.50"), x});
    EXPECT_EQ(Row(u"x"), "5.5:Number");
    CallNil(zovfnSYS_LET, {Str(u"text"), x});
    EXPECT_EQ(Row(u"x"), "text:String");
    CallNil(zovfnSYS_LET, {Bool(true), x});
    EXPECT_EQ(Row(u"x"), "True:Boolean");
    // A date is always written in the date-time form.
    CallNil(zovfnSYS_LET, {Dt(u"{2024-03-05}"), x});
    EXPECT_EQ(Row(u"x"), "{2024-03-05,00:00:00:000}:DateTime");
}

// SET differs from LET in its order: the target comes first and the value second.
TEST_F(Builtins, SetWritesTheTargetByTheValuesType) {
    Report().CreateVar(u"x", 1.0);
    Report().CreateVar(u"y", u"copied");
    // Both arguments are handles but are used differently: the first gives the name to write to,
    // the second is read for its value and type. The name is again matched without regard to case.
    CallNil(zovfnSET, {Handle(u"X"), Handle(u"y")});
    EXPECT_EQ(Row(u"x"), "copied:String");
    // The time is kept down to the millisecond, and the row changes from string to date-time.
    CallNil(zovfnSET, {Handle(u"x"), Dt(u"{2024-03-05,13:04:05:006}")});
    EXPECT_EQ(Row(u"x"), "{2024-03-05,13:04:05:006}:DateTime");
}

// Goes through what LET and SET refuse. Two messages concern the target, one for an argument that
// is no variable at all and one for a variable that names nothing; the others concern the value or
// a missing row.
TEST_F(Builtins, AssignmentFailures) {
    // Its value is checked again at the end, so that a failing SET or LET that had already written
    // to it would be caught.
    Report().CreateVar(u"x", 1.0);
    TZovMemDataSet ds(u"A");
    ds.AddField(u"F", TZovFieldType::ftFloat);
    ds.AppendRecord({TZovMemValue::OfFloat(1)});
    TZovField* field = ds.FindField(u"F");
    // Expected when the target slot holds a field or is empty.
    const String letVar =
        u"Illegal expression: E - variable expected as a left argument of operation \":=\"";
    // Expected when the target is a variable but no usable name, such as the number 2 or a handle
    // whose name is only blanks.
    const String letIdent =
        u"Illegal expression: E - variable identifier expected as a left argument of operation "
        u"\":=\"";
    // LET reports an untyped value and a missing value with this same text, whereas SET has a
    // separate message for each.
    const String letRight = u"Right argument type unknown. Operation \":=\", expression E";
    ExpectRaises<EIllegalFunctionUse>([&] { CallNil(zovfnSYS_LET, {Num(u"1"), field}); }, letVar);
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            CallNil(zovfnSYS_LET, {Num(u"1"), std::monostate{}});
        },
        letVar);
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            CallNil(zovfnSYS_LET, {Num(u"1"), Num(u"2")});
        },
        letIdent);
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            CallNil(zovfnSYS_LET, {Num(u"1"), Handle(u"  ")});
        },
        letIdent);
    // The target is checked before the value.
    ExpectRaises<EIllegalFunctionUse>(
        [&] {
            CallNil(zovfnSYS_LET, {std::monostate{}, Num(u"2")});
        },
        letIdent);
    ExpectRaises<Exception>(
        [&] {
            CallNil(zovfnSYS_LET, {Untyped(u"1"), Handle(u"x")});
        },
        letRight);
    ExpectRaises<Exception>(
        [&] {
            CallNil(zovfnSYS_LET, {std::monostate{}, Handle(u"x")});
        },
        letRight);
    ExpectRaises<EIOError>(
        [&] {
            // Here the target has the right form and the value is good, so the error comes from
            // the write itself, which does not create a missing variable.
            CallNil(zovfnSYS_LET, {Num(u"5"), Handle(u"missing")});
        },
        u"Set variable: report variable not found: missing");

    const String setVar =
        u"Illegal function use: E - variable expected as a first argument of function \"SET\"";
    const String setIdent = u"Illegal function use: E - variable identifier expected as a first "
                            u"argument of function \"SET\"";
    ExpectRaises<EIllegalFunctionUse>([&] { CallNil(zovfnSET, {field, Num(u"1")}); }, setVar);
    // A string that happens to spell the name of an existing variable is still no identifier; SET
    // needs a handle.
    ExpectRaises<EIllegalFunctionUse>([&] { CallNil(zovfnSET, {Str(u"x"), Num(u"1")}); }, setIdent);
    ExpectRaises<Exception>(
        [&] {
            CallNil(zovfnSET, {Handle(u"x"), std::monostate{}});
        },
        u"Second operand type unknown. Function \"SET\", expression E");
    ExpectRaises<Exception>(
        [&] {
            CallNil(zovfnSET, {Handle(u"x"), Untyped(u"1")});
        },
        u"Operand type unknown. Function \"SET\", expression E");
    EXPECT_EQ(Row(u"x"), "1:Number");
}

// ---- IIF ----

TEST_F(Builtins, IifTestNeedsABoolean) {
    // The test step of IIF gives back its argument as a boolean in the normal spelling, which is
    // why "no" comes out as "False" in the next call.
    EXPECT_EQ(Call(zovfnSYS_IIF_TEST, {Bool(true)}), "True:Boolean");
    EXPECT_EQ(Call(zovfnSYS_IIF_TEST, {Value(u"no", zovdtBoolean)}), "False:Boolean");
    // Stricter than IF, ELSIF and WHILE, for which a number is simply a false condition.
    ExpectRaises<Exception>([&] { Call(zovfnSYS_IIF_TEST, {Num(u"1")}); },
                            u"First operand of boolean type expected in function \"IIF\", "
                            u"expression E");
    ExpectRaises<Exception>([&] { Call(zovfnSYS_IIF_TEST, {std::monostate{}}); },
                            u"First operand type unknown. Function \"IIF\", expression E");
}

// Arguments come in written order: the test, the value for true, the value for false. Only the
// chosen one decides the result or the error.
TEST_F(Builtins, IifTakesTheChosenBranch) {
    // A stream is an argument kind that gives no operand type. Placed in the branch not taken it
    // must do no harm; placed in the chosen branch it must raise.
    MemoryStream picture;
    TZovUDFArg other = &picture;
    EXPECT_EQ(Call(zovfnIIF, {Bool(true), Str(u"yes"), std::monostate{}}), "yes:String");
    EXPECT_EQ(Call(zovfnIIF, {Bool(false), std::monostate{}, Num(u"3.0")}), "3:Number");
    // The branch not taken is never examined.
    EXPECT_EQ(Call(zovfnIIF, {Bool(true), Dt(u"{2024-03-05}"), other}),
              "{2024-03-05,00:00:00:000}:DateTime");
    EXPECT_EQ(Call(zovfnIIF, {Bool(false), other, Bool(true)}), "True:Boolean");
    // A branch without value (SET inside it) gives the empty text of unknown type.
    EXPECT_EQ(Call(zovfnIIF, {Bool(true), std::monostate{}, Num(u"2")}), ":Unknown");
    // An untyped value leaves the holder as the caller made it.
    EXPECT_EQ(Call(zovfnIIF, {Bool(true), Untyped(u"zz"), Num(u"2")}), ":Unknown");
    // The message counts from the test as the first operand, so the branch for true is the second
    // and the branch for false the third.
    ExpectRaises<Exception>(
        [&] {
            Call(zovfnIIF, {Bool(true), other, Num(u"2")});
        },
        u"Second operand type unknown. Function \"IIF\", expression E");
    ExpectRaises<Exception>(
        [&] {
            Call(zovfnIIF, {Bool(false), Num(u"2"), other});
        },
        u"Third operand type unknown. Function \"IIF\", expression E");
}

// ---- Conditions ----

TEST_F(Builtins, ConditionsReadTheBooleanText) {
    // Only the text for true is changed, so a true result has to be written as "Ja" while a false
    // one stays "False".
    Report().SetTrueValue(u"Ja");
    // The text decides, not the type: a string or an untyped value can be true, but the number 1
    // cannot. Case is ignored and blanks are not: "tRuE" is true and " true" is false.
    struct {
        TZovReportVariable* v;
        const char* result;
    } cases[] = {
        {Bool(true), "True:Boolean"},     {Str(u"tRuE"), "True:Boolean"},
        {Str(u"Ja"), "True:Boolean"},     {Num(u"1"), "False:Boolean"},
        {Str(u" true"), "False:Boolean"}, {Untyped(u"TRUE"), "True:Boolean"},
    };
    // The three conditions must treat their argument alike, so they share one set of cases.
    for (int32_t id : {zovfnIF, zovfnELSIF, zovfnWHILE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.v->AsString()));
            // The holder of a condition takes the report's own texts.
            std::string expected = c.result;
            // The table is written with the default word, and true results are translated here to
            // the text set above.
            if (expected.starts_with("True")) expected = "Ja:Boolean";
            EXPECT_EQ(Call(id, {c.v}), expected);
        }
    }
}

// The only record holds true, so the change to false can come only from the position at the end of
// the data.
TEST_F(Builtins, AConditionOnAFieldIsFalseAtEndOfData) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"Paid", TZovFieldType::ftBoolean);
    ds.AppendRecord({TZovMemValue::OfBoolean(true)});
    UseDataSets({&ds});
    TZovField* paid = ds.FindField(u"Paid");
    ds.First();
    EXPECT_EQ(Call(zovfnIF, {paid}), "True:Boolean");
    ds.Next();
    // Stops the test if the step did not reach the end, since the next check would then prove
    // nothing.
    ASSERT_TRUE(ds.Eof());
    EXPECT_EQ(Call(zovfnIF, {paid}), "False:Boolean");
}

// A missing argument is an error in a condition and not a false one. The message names the keyword
// that was used.
TEST_F(Builtins, AConditionWithoutValueIsRefused) {
    ExpectRaises<Exception>([&] { Call(zovfnIF, {std::monostate{}}); },
                            u"Operand type unknown. Function \"IF\", expression E");
    ExpectRaises<Exception>([&] { Call(zovfnELSIF, {std::monostate{}}); },
                            u"Operand type unknown. Function \"ELSIF\", expression E");
    ExpectRaises<Exception>([&] { Call(zovfnWHILE, {std::monostate{}}); },
                            u"Operand type unknown. Function \"WHILE\", expression E");
}

// Numbers come out in normal form. Untyped text is passed through with its text intact, where IIF
// would leave the result empty, and a missing argument gives an empty result instead of an error.
TEST_F(Builtins, BracketsGiveTheirArgument) {
    EXPECT_EQ(Call(zovfnBRACKETS, {Num(u"2.50")}), "2.5:Number");
    EXPECT_EQ(Call(zovfnBRACKETS, {Str(u"a")}), "a:String");
    EXPECT_EQ(Call(zovfnBRACKETS, {Untyped(u"as is")}), "as is:Unknown");
    EXPECT_EQ(Call(zovfnBRACKETS, {std::monostate{}}), ":Unknown");
}

// Number operands are read without making their copies; the results must be those of the
// copies: each operand set into a local as its number type, read back, then computed.
TEST_F(Builtins, NumberOperandsReadAsTheirCopiesWould) {
    TZovMemDataSet ds(u"A");
    ds.AddField(u"F", TZovFieldType::ftFloat);
    ds.AddField(u"C", TZovFieldType::ftCurrency);
    ds.AddField(u"I", TZovFieldType::ftLargeint);
    UseDataSets({&ds});
    Report().CreateVar(u"V", 0.0L);
    // The fixed seed repeats the same sequence of generator numbers on each run, so a failing
    // round can be run again.
    std::mt19937_64 rng(20261215);
    auto randomValue = [&] {
        // Few digits, many digits, tiny and large magnitudes, integers.
        std::uniform_real_distribution<double> unit(-1, 1);
        // Gives exponents from -20 to 19, so even a product of two values stays near 1E38 and
        // cannot overflow a long double.
        const int scale = static_cast<int>(rng() % 40) - 20;
        long double v = static_cast<long double>(unit(rng)) * std::pow(10.0L, scale);
        // About a third of the values are cut to two decimals. Those below 0.005 in size become 0,
        // so zero operands do turn up.
        if (rng() % 3 == 0) v = std::round(v * 100) / 100;
        return v;
    };
    const int32_t ops[] = {zovfnSYS_ADD,     zovfnSYS_SUB, zovfnSYS_MULT, zovfnSYS_DIV,
                           zovfnSYS_PERCENT, zovfnSYS_LT,  zovfnSYS_EQ,   zovfnSYS_GTEQ};
    for (int round = 0; round < 3000; ++round) {
        const long double a = randomValue(), b = randomValue();
        const auto i = static_cast<int64_t>(rng() % 2000000) - 1000000;
        // Keeps a single record in the set; the fields are read right after the append, without a
        // First call.
        ds.ClearRecords();
        ds.AppendRecord(
            {TZovMemValue::OfFloat(a), TZovMemValue::OfFloat(b), TZovMemValue::OfInteger(i)});
        Report().VarByName(u"V").SetAsFloat(b);
        // Five forms of operand share three values: a is in F and in the literal, b in C and in V.
        // Different forms can therefore hold the same source value, which gives the comparisons
        // more than unequal pairs.
        TZovUDFArg operands[] = {ds.FindField(u"F"), ds.FindField(u"C"), ds.FindField(u"I"),
                                 Handle(u"V"), Num(FloatToStr(a, test::DotSettings()))};
        const TZovUDFArg& l = operands[rng() % 5];
        const TZovUDFArg& r = operands[rng() % 5];
        const int32_t op = ops[rng() % std::size(ops)];
        // The reference path: converts the argument into a separate variable as a number and reads
        // it back, so any rounding done by storage is part of the value.
        auto copy = [&](const TZovUDFArg& x) {
            TZovReportVariable v(&Report());
            v.SetLocal(true);
            TZovBuiltins::UDFArg2Var(x, v, zovdtNumber);
            return v.AsFloat();
        };
        const long double lv = copy(l), rv = copy(r);
        // Division by zero has a test of its own.
        if (rv == 0 && (op == zovfnSYS_DIV || op == zovfnSYS_PERCENT)) continue;
        TZovReportVariable expected(&Report());
        expected.SetLocal(true);
        switch (op) {
        case zovfnSYS_ADD:
            expected.SetAsFloat(lv + rv);
            break;
        case zovfnSYS_SUB:
            expected.SetAsFloat(lv - rv);
            break;
        case zovfnSYS_MULT:
            expected.SetAsFloat(lv * rv);
            break;
        case zovfnSYS_DIV:
            expected.SetAsFloat(lv / rv);
            break;
        case zovfnSYS_PERCENT:
            // The remainder with the sign of the left operand: for -7 and 3 it is -7 - 3 * -2 =
            // -1.
            expected.SetAsFloat(lv - rv * std::trunc(lv / rv));
            break;
        case zovfnSYS_LT:
            expected.SetAsBoolean(lv < rv);
            break;
        case zovfnSYS_EQ:
            expected.SetAsBoolean(lv == rv);
            break;
        // Stands for >=, the one number of the list without a case. An operator added to the list
        // needs its own case, or it would be checked as >=.
        default:
            expected.SetAsBoolean(lv >= rv);
            break;
        }
        // Compares text and type, not floating-point values. The first difference ends the test,
        // and the round and operator number tell which combination failed.
        ASSERT_EQ(Call(op, {r, l}), Shown(expected)) << "round " << round << " op " << op;
    }
}

} // namespace
} // namespace zov
