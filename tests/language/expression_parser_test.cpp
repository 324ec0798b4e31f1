/*
 * Checks the expression parser from its smallest reader up to the whole conversion. One reader
 * takes an operand off the front of a text and another takes an operator, and both hand back the
 * unread tail, so calling them in turn walks an expression. ConvertExpression turns an infix text
 * into nested SYS_ calls or raises EIllegalFunctionUse. Tables of cases drive these tests, and a
 * new rule is usually one more row. The last tests cover the token list and the two stacks on
 * their own, mainly for order and for what happens at their bounds.
 */
#include "language/expression_parser.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/zovrtf.h>

#include "rtf/field_scanner.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zov {
namespace {

// Comparisons go through UTF-8 so that a failing one prints readable text instead of a list of
// UTF-16 code units.
std::string Utf8(std::u16string_view s) {
    return ToUtf8(s);
}

// The report's character-level quotes: " ' ` ~ close themselves, « and » close with »,
// “ and ” close with ”.
const TZovQuoteTests& ReportQuotes() {
    // The first test decides whether a character opens a string, and the second whether a
    // character closes the one that was opened. The pair is static because callers get a reference
    // to it, which stays valid for the whole run.
    static const TZovQuoteTests quotes{IsLeftQuoteChar, IsRightQuoteChar};
    return quotes;
}

// ---- Operand reader ----

struct TFieldCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::u16string_view in;
    // When true, a field written with a dot comes back with a colon and as kind -2 instead of -1:
    // "ORDERS.TOTAL" gives "ORDERS:TOTAL". A field already written with a colon is the same either
    // way.
    bool dotAsColon;
    // What was read: 0 a variable, 1 a function call, 2 a number, 3 a string, 4 a boolean, 5 a
    // date, -1 a field with a dot, -2 a field with a colon. Two values mean that no operand was
    // taken: -13 when the text starts with a sign, "!" or an opening bracket, which is for the
    // operator reader, and -5 when nothing can be read.
    int32_t kind;
    // Put together, field and tail give the trimmed input again, apart from booleans put in upper
    // case and a dot turned into a colon. For -5 and -13 the field is empty and the tail is the
    // whole trimmed text, so a failed read loses nothing.
    std::u16string_view field, tail;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter of a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const TFieldCase& c, std::ostream* os) {
    *os << c.name;
}

// Names may contain blanks, as in "ORDER TOTAL", so a blank is not skipped before an operator:
// "A+B" reads A, while "A + B" gives -5. Numbers stop at the first character that cannot continue
// them, so "1.5.2" reads 1.5 and leaves ".2". A point or exponent with no digit after it is
// refused as a whole instead of being cut back: "1." and "1E" give -5, not 1.
constexpr TFieldCase fieldCases[] = {
    // Nothing recognisable: the whole trimmed text stays in the tail.
    {"Empty", u"", false, -5, u"", u""},
    {"BlanksOnly", u"   ", false, -5, u"", u""},
    {"CloseBracket", u")A", false, -5, u"", u")A"},
    {"Colon", u":A", false, -5, u"", u":A"},
    {"Less", u"<A", false, -5, u"", u"<A"},
    {"Greater", u">A", false, -5, u"", u">A"},
    {"Equal", u"=A", false, -5, u"", u"=A"},
    {"Star", u"*A", false, -5, u"", u"*A"},
    {"Slash", u"/A", false, -5, u"", u"/A"},
    {"Percent", u"%A", false, -5, u"", u"%A"},
    {"Ampersand", u"&&A", false, -5, u"", u"&&A"},
    {"Hash", u"#A", false, -5, u"", u"#A"},
    {"NameThenBlankOperator", u"A + B", false, -5, u"", u"A + B"},
    {"NameThenBlankQuote", u"A \"x\"", false, -5, u"", u"A \"x\""},
    {"TrimmedBeforeReading", u"  A+B  ", false, 0, u"A", u"+B"},
    // Dates.
    {"Date", u"{2024-01-31}", false, 5, u"{2024-01-31}", u""},
    {"DateThenOperator", u"{2024-01-31}<D", false, 5, u"{2024-01-31}", u"<D"},
    {"DateShortMonth", u"{2024-1-31}", false, -5, u"", u"{2024-1-31}"},
    {"DateSlashes", u"{2024/01/31}", false, -5, u"", u"{2024/01/31}"},
    {"DateNoBrace", u"{2024-01-31", false, -5, u"", u"{2024-01-31"},
    // Booleans, upper-cased, read on the prefix only.
    {"True", u"TRUE", false, 4, u"TRUE", u""},
    {"TrueLower", u"true", false, 4, u"TRUE", u""},
    {"FalseMixed", u"False&&X", false, 4, u"FALSE", u"&&X"},
    {"TrueValueSplits", u"TRUEVALUE", false, 4, u"TRUE", u"VALUE"},
    {"FalsehoodSplits", u"FALSEHOOD", false, 4, u"FALSE", u"HOOD"},
    // Numbers.
    {"Digit", u"5", false, 2, u"5", u""},
    {"Integer", u"123+A", false, 2, u"123", u"+A"},
    {"Negative", u"-5", false, 2, u"-5", u""},
    {"Positive", u"+5*A", false, 2, u"+5", u"*A"},
    {"Decimal", u"12.5*2", false, 2, u"12.5", u"*2"},
    {"LeadingPoint", u".5", false, 2, u".5", u""},
    {"SignedLeadingPoint", u"-.5", false, 2, u"-.5", u""},
    {"Exponent", u"1E5+1", false, 2, u"1E5", u"+1"},
    {"NegativeExponent", u"1E-5", false, 2, u"1E-5", u""},
    {"SignedExponent", u"1.5e+12", false, 2, u"1.5e+12", u""},
    {"ExponentEndsAtSign", u"1E5-3", false, 2, u"1E5", u"-3"},
    {"SignedExponentEndsAtSign", u"1E-5-1", false, 2, u"1E-5", u"-1"},
    {"SecondPointEnds", u"1.5.2", false, 2, u"1.5", u".2"},
    {"DigitsThenName", u"12AB", false, 2, u"12", u"AB"},
    {"TrailingPointIsNoNumber", u"1.", false, -5, u"", u"1."},
    {"PointThenExponentIsNoNumber", u"1.E5", false, -5, u"", u"1.E5"},
    {"BareExponentIsNoNumber", u"1E", false, -5, u"", u"1E"},
    {"DoubleSignExponentIsNoNumber", u"1E--5", false, -5, u"", u"1E--5"},
    {"LonePoint", u".", false, -5, u"", u"."},
    {"LoneMinus", u"-", false, -13, u"", u"-"},
    {"LonePlus", u"+", false, -13, u"", u"+"},
    // A sign before a name that looks like an exponent is a unary sign, not a number.
    {"SignedExponentName", u"-E5", false, -13, u"", u"-E5"},
    {"TwoLeadingPoints", u"..5", false, -5, u"", u"..5"},
    {"LeadingPointCountsAsPoint", u".5.3", false, 2, u".5", u".3"},
    // Strings, by the report's quote tests.
    {"DoubleQuoted", u"\"a+b\"+C", false, 3, u"\"a+b\"", u"+C"},
    {"EmptyString", u"\"\"", false, 3, u"\"\"", u""},
    {"Apostrophes", u"'x*y'<>S", false, 3, u"'x*y'", u"<>S"},
    {"Guillemets", u"\u00ABa-b\u00BB=S", false, 3, u"\u00ABa-b\u00BB", u"=S"},
    {"ClosingGuillemetOpens", u"\u00BBa\u00BB", false, 3, u"\u00BBa\u00BB", u""},
    {"CurlyQuotes", u"\u201Ca\u201D+1", false, 3, u"\u201Ca\u201D", u"+1"},
    {"OtherQuoteInside", u"\"it's\"", false, 3, u"\"it's\"", u""},
    {"Unclosed", u"\"abc", false, -5, u"", u"\"abc"},
    {"LoneQuote", u"\"", false, -5, u"", u"\""},
    // Names.
    {"Variable", u"TOTAL", false, 0, u"TOTAL", u""},
    {"VariableWithBlank", u"ORDER TOTAL", false, 0, u"ORDER TOTAL", u""},
    {"VariableThenOperator", u"A+B", false, 0, u"A", u"+B"},
    {"Underscore", u"_x1*2", false, 0, u"_x1", u"*2"},
    {"NationalLetters", u"\u00C4\u00D6+1", false, 0, u"\u00C4\u00D6", u"+1"},
    {"VariableThenQuote", u"A\"x\"", false, 0, u"A", u"\"x\""},
    {"Assignment", u"X:=5", false, 0, u"X", u":=5"},
    {"DotAssignment", u"X.=5", false, 0, u"X", u".=5"},
    {"AssignmentWithoutValue", u"X:=", false, -5, u"", u"X:="},
    // Function calls.
    {"Call", u"F(X)", false, 1, u"F(X)", u""},
    {"CallNoArguments", u"NOW()", false, 1, u"NOW()", u""},
    {"CallThenOperator", u"F(X)+1", false, 1, u"F(X)", u"+1"},
    {"NestedCall", u"F(G(1),H(2))*2", false, 1, u"F(G(1),H(2))", u"*2"},
    {"BracketInQuotes", u"F(\")\",'(')-1", false, 1, u"F(\")\",'(')", u"-1"},
    {"CallWithBlankName", u"MY F(1)", false, 1, u"MY F(1)", u""},
    {"CallUnclosed", u"F(X", false, -5, u"", u"F(X"},
    {"CallClosedOnlyInQuotes", u"F(\")\"", false, -5, u"", u"F(\")\""},
    {"CallOpenAtEnd", u"F(", false, -5, u"", u"F("},
    {"CallAfterBlank", u"F (X)", false, -5, u"", u"F (X)"},
    // Dataset fields.
    {"DotField", u"ORDERS.TOTAL", false, -1, u"ORDERS.TOTAL", u""},
    {"DotFieldAsColon", u"ORDERS.TOTAL", true, -2, u"ORDERS:TOTAL", u""},
    {"ColonField", u"ORDERS:TOTAL*2", false, -2, u"ORDERS:TOTAL", u"*2"},
    {"ColonFieldDotAsColon", u"ORDERS:TOTAL", true, -2, u"ORDERS:TOTAL", u""},
    {"FieldNameWithBlanks", u"A.UNIT PRICE+1", false, -1, u"A.UNIT PRICE", u"+1"},
    {"FieldNameKeepsTrailingBlank", u"A.B +1", false, -1, u"A.B ", u"+1"},
    {"FieldEndsAtSecondDot", u"A.B.C", false, -1, u"A.B", u".C"},
    {"FieldEndsAtSecondDotAsColon", u"A.B.C", true, -2, u"A:B", u".C"},
    {"PositionDot", u"A.(3)", false, -1, u"A.(3)", u""},
    {"PositionDotAsColon", u"A.(3)+1", true, -2, u"A:(3)", u"+1"},
    {"PositionColon", u"A:(12)", false, -2, u"A:(12)", u""},
    {"PositionEmpty", u"A.()", false, -5, u"", u"A.()"},
    {"PositionNotDigits", u"A.(x)", false, -5, u"", u"A.(x)"},
    {"PositionUnclosed", u"A.(3", false, -5, u"", u"A.(3"},
    {"SeparatorAtEnd", u"A.", false, -5, u"", u"A."},
    {"SeparatorThenBlank", u"A. B", false, -5, u"", u"A. B"},
    {"BlankBeforeSeparator", u"A :B", false, -5, u"", u"A :B"},
    // An expression begins here.
    {"Bracket", u"(A)", false, -13, u"", u"(A)"},
    {"Not", u"!A", false, -13, u"", u"!A"},
    {"NotEqualFirst", u"!=A", false, -13, u"", u"!=A"},
    {"SignedName", u"-A", false, -13, u"", u"-A"},
    {"SignedBracket", u"  +(A) ", false, -13, u"", u"+(A)"},
};

// Both parameterised tests below run over the same table, so a new row checks the copying reader
// and the in-place cut at once.
class GetNextExprFieldTest : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(GetNextExprFieldTest, ReadsOneOperand) {
    const TFieldCase& c = GetParam();
    // The outputs start as "junk" so that rows with an empty field or tail prove that the reader
    // clears them. Left empty at the start, they would pass even if the reader never wrote to
    // them.
    String ex(c.in), field = u"junk", tail = u"junk";
    EXPECT_EQ(GetNextExprField(ex, field, c.dotAsColon, tail, ReportQuotes()), c.kind);
    EXPECT_EQ(Utf8(field), Utf8(c.field));
    EXPECT_EQ(Utf8(tail), Utf8(c.tail));
    EXPECT_EQ(Utf8(ex), Utf8(TrimString(c.in))); // trimmed in place
}

// The compile cuts a field down to its operand in place: it must give the operand's text.
TEST_P(GetNextExprFieldTest, InPlaceCutGivesTheOperandText) {
    const TFieldCase& c = GetParam();
    String ex(c.in);
    const TZovExprOperand operand = ReadExprOperand(ex, ReportQuotes());
    // The copy is taken first because KeepExprOperandText overwrites ex, the text the operand was
    // read from.
    const String copied = ExprOperandText(operand, c.dotAsColon);
    KeepExprOperandText(ex, operand, c.dotAsColon);
    EXPECT_EQ(Utf8(ex), Utf8(copied));
    // Comparing with the table as well catches both ways being wrong alike. "ORDERS.TOTAL" with
    // dotAsColon must leave "ORDERS:TOTAL" in ex, and a row that reads no operand, such as "A +
    // B", must leave ex empty.
    EXPECT_EQ(Utf8(ex), Utf8(c.field));
}

INSTANTIATE_TEST_SUITE_P(Cases, GetNextExprFieldTest, ::testing::ValuesIn(fieldCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(GetNextExprFieldQuotes, UsesTheQuoteTestsItIsGiven) {
    // A narrower pair than the report's: only the double quote opens a string, and the same
    // character closes it. It shows that the reader asks the tests it is given and has no quote
    // characters built in.
    const TZovQuoteTests onlyDoubleQuote{[](char16_t c) { return c == u'"'; },
                                         [](char16_t lc, char16_t rc) { return lc == rc; }};
    String ex = u"'a'", field, tail;
    // With the apostrophe no longer a quote, the text starts with a character that begins no
    // operand at all, hence -5 and not the 3 of a string.
    EXPECT_EQ(GetNextExprField(ex, field, false, tail, onlyDoubleQuote), -5);
    // The apostrophe is no quote here, so the bracket inside it closes the call.
    ex = u"F(')')+1";
    // The call now ends at the first closing bracket, at index 3, so the field is F(') and the
    // rest, from the second apostrophe on, stays in the tail.
    EXPECT_EQ(GetNextExprField(ex, field, false, tail, onlyDoubleQuote), 1);
    EXPECT_EQ(Utf8(field), "F(')");
    EXPECT_EQ(Utf8(tail), "')+1");
    ex = u"F(')')+1";
    // With the report's quotes the same text reads differently: the bracket at index 3 is inside a
    // string and is passed over, and the one at index 5 closes the call.
    EXPECT_EQ(GetNextExprField(ex, field, false, tail, ReportQuotes()), 1);
    EXPECT_EQ(Utf8(field), "F(')')");
}

// A caller may walk an expression by reading each tail back into the same string.
TEST(ExprReaders, AcceptTheTailInTheSameStringAsTheText) {
    // Here rest is both the text and the tail, so a reader must be done with its input before it
    // stores the tail. The walk goes from " A.B*-{2024-01-31}" to "*-{2024-01-31}", then
    // "-{2024-01-31}", then "{2024-01-31}", and ends empty.
    String rest = u" A.B*-{2024-01-31}", token, op;
    EXPECT_EQ(GetNextExprField(rest, token, true, rest, ReportQuotes()), -2);
    EXPECT_EQ(Utf8(token), "A:B");
    EXPECT_TRUE(GetNextExprOperation(rest, op, false, rest));
    EXPECT_EQ(Utf8(op), "*");
    // The minus follows another operator, so the caller asks for a unary one and gets "u-". The
    // reader does not look back; it is up to the caller to know what came before.
    EXPECT_TRUE(GetNextExprOperation(rest, op, true, rest));
    EXPECT_EQ(Utf8(op), "u-");
    EXPECT_EQ(GetNextExprField(rest, token, false, rest, ReportQuotes()), 5);
    EXPECT_EQ(Utf8(token), "{2024-01-31}");
    EXPECT_TRUE(rest.empty());
}

// ---- Operator reader ----

struct TOperationCase {
    const char* name;
    std::u16string_view in;
    // Changes the result for "+" and "-" only, which come back as "u+" and "u-" so that later
    // steps can tell a sign from a sum. Other operators, such as "*", "(" or "!=", read the same
    // with either value.
    bool unary;
    // False when the trimmed text does not start with an operator; op is then empty and the tail
    // is the whole trimmed text.
    bool found;
    // Blanks around the whole text are removed, but one right after the operator stays in the
    // tail: "  + A " gives "+" and " A". ConvertExpression depends on that blank, as its cases
    // with a blank before a sign show.
    std::u16string_view op, tail;
};

void PrintTo(const TOperationCase& c, std::ostream* os) {
    *os << c.name;
}

// Two-character operators win over their first character, so "<=B" gives "<=" and not "<". "=<" is
// not an operator, so "=<A" gives "=" and leaves "<A", while "=>" is one and is read whole. A lone
// "&", "|" or ":" is no operator.
constexpr TOperationCase operationCases[] = {
    {"Empty", u"", false, false, u"", u""},
    {"BlanksOnly", u"  ", true, false, u"", u""},
    {"Assign", u":=5", false, true, u":=", u"5"},
    {"And", u"&&B", false, true, u"&&", u"B"},
    {"Or", u"||B", false, true, u"||", u"B"},
    {"LessOrEqual", u"<=B", false, true, u"<=", u"B"},
    {"GreaterOrEqual", u">=B", false, true, u">=", u"B"},
    {"GreaterOrEqualReversed", u"=>B", false, true, u"=>", u"B"},
    {"NotEqual", u"<>B", false, true, u"<>", u"B"},
    {"NotEqualBang", u"!=B", true, true, u"!=", u"B"},
    {"Not", u"!B", true, true, u"!", u"B"},
    {"Percent", u"%B", false, true, u"%", u"B"},
    {"Open", u"(A", true, true, u"(", u"A"},
    {"Close", u")A", false, true, u")", u"A"},
    {"Times", u"*A", false, true, u"*", u"A"},
    {"Divide", u"/A", false, true, u"/", u"A"},
    {"Less", u"<A", false, true, u"<", u"A"},
    {"Equal", u"=A", false, true, u"=", u"A"},
    {"Greater", u">A", false, true, u">", u"A"},
    {"Plus", u"+A", false, true, u"+", u"A"},
    {"UnaryPlus", u"+A", true, true, u"u+", u"A"},
    {"Minus", u"-A", false, true, u"-", u"A"},
    {"UnaryMinus", u"-A", true, true, u"u-", u"A"},
    {"UnaryLeavesOthers", u"*A", true, true, u"*", u"A"},
    {"TailNotTrimmed", u"  + A ", false, true, u"+", u" A"},
    {"NoLessThanEqualReversed", u"=<A", false, true, u"=", u"<A"},
    {"SingleAmpersand", u"&A", false, false, u"", u"&A"},
    {"SingleBar", u"|A", false, false, u"", u"|A"},
    {"LoneColon", u":A", false, false, u"", u":A"},
    {"Operand", u"A+B", false, false, u"", u"A+B"},
};

class GetNextExprOperationTest : public ::testing::TestWithParam<TOperationCase> {};

// The text is checked after the call too, because the reader trims its argument in place as the
// operand reader does.
TEST_P(GetNextExprOperationTest, ReadsOneOperator) {
    const TOperationCase& c = GetParam();
    String ex(c.in), op = u"junk", tail = u"junk";
    EXPECT_EQ(GetNextExprOperation(ex, op, c.unary, tail), c.found);
    EXPECT_EQ(Utf8(op), Utf8(c.op));
    EXPECT_EQ(Utf8(tail), Utf8(c.tail));
    EXPECT_EQ(Utf8(ex), Utf8(TrimString(c.in)));
}

INSTANTIATE_TEST_SUITE_P(Cases, GetNextExprOperationTest, ::testing::ValuesIn(operationCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- Conversion ----

struct TConvertCase {
    const char* name;
    std::u16string_view in;
    bool dotAsColon;
    // Arguments come out in reverse, the right operand first: "A-B" is SYS_SUB(B,A). Whoever
    // evaluates these calls has to take the second argument as the left side, which matters for
    // SYS_SUB, SYS_DIV, the comparisons and SYS_LET.
    std::u16string_view out;
};

void PrintTo(const TConvertCase& c, std::ostream* os) {
    *os << c.name;
}

// From tightest to loosest the rows show signs and "!", then "*", "/" and "%", then "+" and "-",
// then "<" and ">", then "=", then "&&" and "||", and last ":=". "&&" and "||" share one level and
// go left to right, so "A||B&&C" is SYS_AND(C,SYS_OR(B,A)), unlike in C++. Equal levels group from
// the left: "A-B-C" first makes SYS_SUB(B,A) and then subtracts C from it.
constexpr TConvertCase convertCases[] = {
    {"Precedence", u"A+B*2", false, u"SYS_ADD(SYS_MULT(2,B),A)"},
    {"Brackets", u"(A+B)*2", false, u"SYS_MULT(2,SYS_ADD(B,A))"},
    {"NestedBrackets", u"A-(B*C-D)*E", false, u"SYS_SUB(SYS_MULT(E,SYS_SUB(D,SYS_MULT(C,B))),A)"},
    {"RedundantBrackets", u"((A))+B", false, u"SYS_ADD(B,A)"},
    {"LeftToRight", u"A-B-C", false, u"SYS_SUB(C,SYS_SUB(B,A))"},
    {"ProductsLeftToRight", u"A/B*C%D", false, u"SYS_PERCENT(D,SYS_MULT(C,SYS_DIV(B,A)))"},
    {"BracketsOverrideLeftToRight", u"A-(B-C)", false, u"SYS_SUB(SYS_SUB(C,B),A)"},
    {"SignBeforeProduct", u"-A*B", false, u"SYS_MULT(B,SYS_UMINUS(A))"},
    {"SignAfterOperator", u"A*-B", false, u"SYS_MULT(SYS_UMINUS(B),A)"},
    {"UnaryPlus", u"+A", false, u"SYS_UPLUS(A)"},
    {"SignOfGroup", u"-(A+B)", false, u"SYS_UMINUS(SYS_ADD(B,A))"},
    {"SignInsideGroup", u"(-A)*(+B)", false, u"SYS_MULT(SYS_UPLUS(B),SYS_UMINUS(A))"},
    {"NegativeNumberFirst", u"-5+A", false, u"SYS_ADD(A,-5)"},
    {"MinusAfterOperandIsBinary", u"A-5", false, u"SYS_SUB(5,A)"},
    {"DoubleNot", u"!!A", false, u"SYS_NOT(SYS_NOT(A))"},
    {"NotOfGroup", u"!(A&&B)", false, u"SYS_NOT(SYS_AND(B,A))"},
    {"NotBindsTighterThanAnd", u"!A&&B", false, u"SYS_AND(B,SYS_NOT(A))"},
    {"AndNot", u"A&&!B", false, u"SYS_AND(SYS_NOT(B),A)"},
    {"AndOrLeftToRight", u"A&&B||C", false, u"SYS_OR(C,SYS_AND(B,A))"},
    {"OrAndLeftToRight", u"A||B&&C", false, u"SYS_AND(C,SYS_OR(B,A))"},
    {"ComparisonsBindTighterThanAnd", u"(TOTAL>100)&&!FLAG", false,
     u"SYS_AND(SYS_NOT(FLAG),SYS_GT(100,TOTAL))"},
    {"ComparisonBelowSum", u"A+1>B*2", false, u"SYS_GT(SYS_MULT(2,B),SYS_ADD(1,A))"},
    {"OrderingAboveEquality", u"A<B=C>D", false, u"SYS_EQ(SYS_GT(D,C),SYS_LT(B,A))"},
    {"EqualityAboveAnd", u"A=B&&C<>D", false, u"SYS_AND(SYS_NOTEQ(D,C),SYS_EQ(B,A))"},
    {"Less", u"A<B", false, u"SYS_LT(B,A)"},
    {"Greater", u"A>B", false, u"SYS_GT(B,A)"},
    {"LessOrEqual", u"A<=B", false, u"SYS_LTEQ(B,A)"},
    {"GreaterOrEqual", u"A>=B", false, u"SYS_GTEQ(B,A)"},
    {"GreaterOrEqualReversed", u"A=>B", false, u"SYS_GTEQ(B,A)"},
    {"NotEqual", u"A<>B", false, u"SYS_NOTEQ(B,A)"},
    {"NotEqualBang", u"A!=B", false, u"SYS_NOTEQ(B,A)"},
    {"Equal", u"A=B", false, u"SYS_EQ(B,A)"},
    {"SignAfterComparison", u"A<=-1", false, u"SYS_LTEQ(SYS_UMINUS(1),A)"},
    {"BlankSendsSignToNumber", u"A< -1", false, u"SYS_LT(-1,A)"},
    {"BlankAfterOperator", u"A+ B", false, u"SYS_ADD(B,A)"},
    // The blank makes an empty operand; the call compiler rejects its empty argument.
    {"BlankBeforeSignedName", u"A+ -B", false, u"SYS_SUB(B,SYS_ADD(,A))"},
    {"Assignment", u"X:=X+1", false, u"SYS_LET(SYS_ADD(1,X),X)"},
    {"AssignmentLowest", u"X:=A||B", false, u"SYS_LET(SYS_OR(B,A),X)"},
    {"AssignmentOfSign", u"X:=-1", false, u"SYS_LET(SYS_UMINUS(1),X)"},
    {"Call", u"UPPER(A)+B", false, u"SYS_ADD(B,UPPER(A))"},
    {"CallNoArguments", u"NOW()-1", false, u"SYS_SUB(1,NOW())"},
    {"CallsWithExpressionArguments", u"IIF(A>1,MID(S,1+X,2),\"x\")*2", false,
     u"SYS_MULT(2,IIF(A>1,MID(S,1+X,2),\"x\"))"},
    {"CallsOnBothSides", u"POWER(A,2)+TRIM(B)", false, u"SYS_ADD(TRIM(B),POWER(A,2))"},
    {"CallWithQuotedBracket", u"F(\")\")+1", false, u"SYS_ADD(1,F(\")\"))"},
    {"StringWithOperators", u"\"a+b\"+C", false, u"SYS_ADD(C,\"a+b\")"},
    {"StringWithBrackets", u"S=\"(x))\"", false, u"SYS_EQ(\"(x))\",S)"},
    {"ApostropheString", u"'x*y'<>S", false, u"SYS_NOTEQ(S,'x*y')"},
    {"GuillemetString", u"\u00ABa-b\u00BB=S", false, u"SYS_EQ(S,\u00ABa-b\u00BB)"},
    {"Date", u"{2024-01-31}<D", false, u"SYS_LT(D,{2024-01-31})"},
    {"DateArithmetic", u"D-{2024-01-31}+1", false, u"SYS_ADD(1,SYS_SUB({2024-01-31},D))"},
    {"Booleans", u"true=FLAG||FALSE", false, u"SYS_OR(FALSE,SYS_EQ(FLAG,TRUE))"},
    {"Numbers", u"1.5E3*.5-1E-5", false, u"SYS_SUB(1E-5,SYS_MULT(.5,1.5E3))"},
    {"DotField", u"ORDERS.TOTAL*2", false, u"SYS_MULT(2,ORDERS.TOTAL)"},
    {"DotFieldAsColon", u"ORDERS.TOTAL*2", true, u"SYS_MULT(2,ORDERS:TOTAL)"},
    {"ColonField", u"ORDERS:TOTAL+1", false, u"SYS_ADD(1,ORDERS:TOTAL)"},
    {"ColonFieldDotAsColon", u"ORDERS:TOTAL+1", true, u"SYS_ADD(1,ORDERS:TOTAL)"},
    {"FieldsByPosition", u"A.(3)+B:(2)", false, u"SYS_ADD(B:(2),A.(3))"},
    {"FieldsByPositionDotAsColon", u"A.(3)+B:(2)", true, u"SYS_ADD(B:(2),A:(3))"},
    {"AssignField", u"X:=ORDERS.TOTAL", true, u"SYS_LET(ORDERS:TOTAL,X)"},
    {"NamesWithBlanks", u"ORDER TOTAL*UNIT PRICE", false, u"SYS_MULT(UNIT PRICE,ORDER TOTAL)"},
    {"NationalLetters", u"\u00C4\u00D6+1", false, u"SYS_ADD(1,\u00C4\u00D6)"},
    {"SurroundingBlanks", u"  A+B  ", false, u"SYS_ADD(B,A)"},
    {"NotOfBracketBeforeEquality", u"!(A)=B", false, u"SYS_EQ(B,SYS_NOT(A))"},
};

class ConvertExpressionTest : public ::testing::TestWithParam<TConvertCase> {};

// A sign after an operator is read in two ways. In "A<=-1" it directly follows the operator and
// becomes a call, SYS_UMINUS(1). In "A< -1" the blank sends the rest to the operand reader, which
// takes "-1" as one number, so no SYS_UMINUS appears. At the start of an expression the operand
// reader goes first as well, which is why "-5+A" keeps -5 as a number.
TEST_P(ConvertExpressionTest, GivesNestedCalls) {
    const TConvertCase& c = GetParam();
    EXPECT_EQ(Utf8(ConvertExpression(String(c.in), c.dotAsColon, ReportQuotes())), Utf8(c.out));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertExpressionTest, ::testing::ValuesIn(convertCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- Conversion errors: all EIllegalFunctionUse, each with the whole expression ----

struct TErrorCase {
    const char* name;
    std::u16string_view in;
    // The text after "error after" is the operands read so far, joined without their operators:
    // "A+1(C)" fails after "A1". When no operand has been read that part is empty, which leaves
    // two blanks in a row, as for "--A".
    std::u16string_view message;
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// An expression needs at least one operator: "A", "(A)" and even the call in "((F(1)))" are
// refused as having no operation, although each is a readable operand. An open bracket is reported
// before a missing operand, so "(A+" says that a closing bracket is expected, while "A+" says that
// the expression ended unexpectedly.
constexpr TErrorCase errorCases[] = {
    {"Empty", u"", u"Cannot process an expression: "},
    {"BlankBeforeOperator", u"A + B", u"Cannot process an expression: A + B"},
    {"StartsWithOperator", u"*A", u"Cannot process an expression: *A"},
    {"StartsWithNotEqual", u"!=A", u"Cannot process an expression: !=A"},
    {"AssignmentWithoutValue", u"X:=", u"Cannot process an expression: X:="},
    {"BracketedOperand", u"(A)",
     u"Operation or function name missed in expression: (A), operand: A"},
    {"LoneOperand", u"A", u"Operation or function name missed in expression: A, operand: A"},
    {"LoneCall", u"((F(1)))",
     u"Operation or function name missed in expression: ((F(1))), operand: F(1)"},
    {"TooManyClosing", u"(A+B))*2",
     u"Cannot process an expression: (A+B))*2 - number of \")\" is more than number of \"(\" "
     u"brackets"},
    {"ClosingFirstAfterOperand", u"A)+B",
     u"Cannot process an expression: A)+B - number of \")\" is more than number of \"(\" "
     u"brackets"},
    {"ClosingExpected", u"((A+B)*2", u"Cannot process an expression: ((A+B)*2 \")\" expected"},
    {"ClosingExpectedBeforeEnd", u"(A+", u"Cannot process an expression: (A+ \")\" expected"},
    {"EndsInOperator", u"A+", u"Unexpected end of expression: A+"},
    {"LoneSign", u"-", u"Unexpected end of expression: -"},
    {"NotAfterOperand", u"A!B",
     u"Cannot process an expression: A!B error after A \"!\" not expected"},
    {"OpenAfterOperand", u"A+1(C)",
     u"Cannot process an expression: A+1(C) error after A1 \"(\" not expected"},
    {"OpenAfterClose", u"(A)(B)",
     u"Cannot process an expression: (A)(B) error after A \"(\" not expected"},
    {"NotAfterClose", u"(A)!B",
     u"Cannot process an expression: (A)!B error after A \"!\" not expected"},
    {"CloseAfterOpen", u"A+()",
     u"Cannot process an expression: A+() error after A \")\" not expected"},
    {"OperatorAfterSum", u"A+*B",
     u"Cannot process an expression: A+*B error after A \"*\" not expected"},
    {"NotAfterProduct", u"A*!B",
     u"Cannot process an expression: A*!B error after A \"!\" not expected"},
    {"SignAfterAnd", u"A&&-B",
     u"Cannot process an expression: A&&-B error after A \"-\" not expected"},
    {"OperatorAfterOr", u"A||=B",
     u"Cannot process an expression: A||=B error after A \"=\" not expected"},
    {"NotAfterComparison", u"A=!B",
     u"Cannot process an expression: A=!B error after A \"!\" not expected"},
    {"NotAfterAssignment", u"X:=!B",
     u"Cannot process an expression: X:=!B error after X \"!\" not expected"},
    {"DoubleSign", u"--A", u"Cannot process an expression: --A error after  \"-\" not expected"},
    {"SignAfterNot", u"!-A", u"Cannot process an expression: !-A error after  \"-\" not expected"},
    {"NotAfterSign", u"A*-!B",
     u"Cannot process an expression: A*-!B error after A \"!\" not expected"},
    {"CloseAfterNot", u"(!)", u"Cannot process an expression: (!) error after  \")\" not expected"},
    {"OperandAfterClose", u"(A)B",
     u"Cannot process an expression: (A)B error after A operation expected"},
    {"OperandAfterOperand", u"A+B\"x\"",
     u"Cannot process an expression: A+B\"x\" error after AB operation expected"},
    {"BlankBeforeBracket", u"A+ (B)",
     u"Cannot process an expression: A+ (B) error after A \"(\" not expected"},
    {"SingleAmpersand", u"A&B", u"Cannot process an expression: A&B error after A"},
    {"SingleBar", u"A+B|C", u"Cannot process an expression: A+B|C error after AB"},
    {"UnreadableOperand", u"A+#", u"Cannot process an expression: A+# error after A"},
    {"UnclosedString", u"A+\"x", u"Cannot process an expression: A+\"x error after A"},
};

class ConvertExpressionErrorTest : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ConvertExpressionErrorTest, RaisesIllegalFunctionUse) {
    const TErrorCase& c = GetParam();
    // The exception type is the same for each row, so only the message tells one cause from
    // another. It quotes the expression as it was written, not the part left to read.
    test::ExpectRaises<EIllegalFunctionUse>(
        [&] { ConvertExpression(String(c.in), false, ReportQuotes()); }, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertExpressionErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- Token containers ----

TEST(TZovExpression, KeepsTokensInOrderWithTheirFields) {
    TZovExpression ex;
    // The arguments are, in order, the text, whether it is an operand, the number of arguments it
    // needs, whether it requires boolean arguments, whether it allows them, whether its result is
    // boolean, its priority and its field number. Three booleans stand side by side, so a swapped
    // pair would compile without a word.
    ex.Add(u"A", true, 0, false, false, false, 0, -2);
    // The other overload takes a finished operand whose members are in the same order. Using both
    // here shows that they append to one list.
    ex.Add(TZovOperand{u"&&", false, 2, true, true, true, 3, 0});
    ASSERT_EQ(ex.Count(), 2);
    EXPECT_EQ(Utf8(ex.GetOperand(0).Text), "A");
    EXPECT_TRUE(ex.Operand(0).IsOperand);
    EXPECT_EQ(ex.GetOperand(0).Fldnum, -2);
    const TZovOperand& op = ex.Operand(1);
    EXPECT_EQ(Utf8(op.Text), "&&");
    EXPECT_FALSE(op.IsOperand);
    EXPECT_EQ(op.ArgsNeed, 2);
    EXPECT_TRUE(op.ReqBoolArg && op.AllowBoolArg && op.RetBoolRes);
    EXPECT_EQ(op.Priority, 3);
}

// A token that requires boolean arguments but does not allow them contradicts itself, so it is
// refused when it is added and not later, when the list is used.
TEST(TZovExpression, RefusesBooleanOperandsRequiredButNotAllowed) {
    TZovExpression ex;
    const std::u16string_view message =
        u"TZovExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true";
    // The fourth and fifth arguments, true and then false, are the forbidden pair; the others are
    // ordinary values for a "!" operator.
    test::ExpectRaises<Exception>([&] { ex.Add(u"!", false, 1, true, false, true, 8, 0); },
                                  message);
    test::ExpectRaises<Exception>(
        [&] {
            ex.Add(TZovOperand{u"!", false, 1, true, false, true, 8, 0});
        },
        message);
    // The check comes before the token is stored, so a refused Add leaves the list as it was,
    // through either overload.
    EXPECT_EQ(ex.Count(), 0);
}

// Valid indexes run from 0 to Count() - 1. An empty list therefore refuses 0, and after one Add
// the first refused index is 1.
TEST(TZovExpression, RefusesIndexesOutsideTheList) {
    TZovExpression ex;
    test::ExpectRaises<Exception>([&] { ex.GetOperand(0); },
                                  u"TZovExpression GetOperand 0 - invalid index of operand");
    ex.Add(u"A", true, 0, false, false, false, 0, 0);
    test::ExpectRaises<Exception>([&] { ex.GetOperand(1); },
                                  u"TZovExpression GetOperand 1 - invalid index of operand");
    // Operand reports its errors under the name GetOperand, so the message does not show which of
    // the two was called. A negative index is refused the same way as one past the end.
    test::ExpectRaises<Exception>([&] { ex.Operand(-1); },
                                  u"TZovExpression GetOperand -1 - invalid index of operand");
}

// Index 0 is the oldest token and Count() - 1 the one that Pop would take, so the operators
// waiting below the top can be looked at without removing them.
TEST(TZovOperationStack, PopsInReverseOrderAndIndexesFromTheBottom) {
    TZovOperationStack st;
    st.Push(TZovOperand{u"(", false, 0, false, false, false, 0, 0});
    st.Push(TZovOperand{u"+", false, 2, false, false, false, 6, 0});
    ASSERT_EQ(st.Count(), 2);
    EXPECT_EQ(Utf8(st.GetOperation(0).Text), "(");
    EXPECT_EQ(Utf8(st.Operation(1).Text), "+");
    EXPECT_EQ(Utf8(st.Pop().Text), "+");
    EXPECT_EQ(st.Count(), 1);
    EXPECT_EQ(Utf8(st.Pop().Text), "(");
    EXPECT_EQ(st.Count(), 0);
}

TEST(TZovOperationStack, RefusesIndexesOutsideTheStack) {
    TZovOperationStack st;
    // Pop reads the top through GetOperation, so an empty stack names index -1.
    test::ExpectRaises<Exception>(
        [&] { st.Pop(); }, u"TZovOperationStack GetOperation -1 - invalid index of operation");
    st.Push(TZovOperand{u"A", true, 0, false, false, false, 0, 0});
    test::ExpectRaises<Exception>(
        [&] { st.GetOperation(1); },
        u"TZovOperationStack GetOperation 1 - invalid index of operation");
    // A refused index changes nothing: the one token pushed is still there.
    EXPECT_EQ(st.Count(), 1);
}

// Unlike TZovOperationStack, popping from an empty stack is no error here and gives 0. A stored 0
// looks the same, so a caller that has to tell them apart must ask Count() first.
TEST(TZovIntStack, PushesAbovePopsFromTheTopAndGivesZeroWhenEmpty) {
    TZovIntStack st;
    st.Push(1);
    st.Push(2);
    EXPECT_EQ(st.Pop(), 2);
    // Pushing after a pop shows that the freed place is used again: the stack goes from 1, 2 to 1
    // and then to 1, 3, so the count is 2 and not 3.
    st.Push(3);
    EXPECT_EQ(st.Count(), 2);
    EXPECT_EQ(st.Pop(), 3);
    EXPECT_EQ(st.Pop(), 1);
    EXPECT_EQ(st.Pop(), 0);
    // The pop from the empty stack must not take the count below zero, or the next Push would land
    // in the wrong place.
    EXPECT_EQ(st.Count(), 0);
    // Pushes 0 to 99, far more than the steps above, so the stack has to grow. The top is then 99,
    // so the 0 popped after Clear can only come from the empty stack and not from a value left on
    // top.
    for (int32_t i = 0; i < 100; ++i)
        st.Push(i);
    st.Clear();
    EXPECT_EQ(st.Count(), 0);
    EXPECT_EQ(st.Pop(), 0);
}

} // namespace
} // namespace zov
