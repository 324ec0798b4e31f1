// Expression fields: the operand and operator readers, the token containers and the
// conversion of infix expressions into nested calls of the system operator functions.
#pragma once

#include <zovrtf/string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zov {

// ---- Operand kinds ----

/// Operand kinds read by GetNextExprField; the same numbers serve as field kinds.
inline constexpr int32_t zovkindVariable = 0;
/// A function call: a name followed by a bracketed argument list.
inline constexpr int32_t zovkindFunction = 1;
/// A number constant.
inline constexpr int32_t zovkindNumber = 2;
/// A string constant, quotes included.
inline constexpr int32_t zovkindString = 3;
/// The boolean constant TRUE or FALSE.
inline constexpr int32_t zovkindBoolean = 4;
/// A date constant {YYYY-MM-DD}.
inline constexpr int32_t zovkindDate = 5;
/// A dataset field written alias.field or alias.(n).
inline constexpr int32_t zovkindDotField = -1;
/// A dataset field written alias:field or alias:(n).
inline constexpr int32_t zovkindColonField = -2;
/// Nothing recognisable.
inline constexpr int32_t zovkindNone = -5;
/// No operand here, but an expression begins here.
inline constexpr int32_t zovkindExpression = -13;

// ---- Token containers ----

/// One token of an expression: an operand as written, or an operator with its properties.
struct TZovOperand {
    /// The operand as written, or the operator ("u-" and "u+" for unary signs).
    String Text;
    /// True for an operand, false for an operator or bracket.
    bool IsOperand = false;
    /// Number of operands the operator takes.
    int32_t ArgsNeed = 0;
    /// The operator wants boolean operands (recorded, not consulted by the conversion).
    bool ReqBoolArg = false;
    /// The operator accepts boolean operands.
    bool AllowBoolArg = false;
    /// The operator yields a boolean.
    bool RetBoolRes = false;
    /// Operator priority: 0 "(", 1 ")", 2 assignment ... 8 prefix operators.
    int32_t Priority = 0;
    /// For an operand, the kind GetNextExprField gave it.
    int32_t Fldnum = 0;
};

/// An ordered, growable list of tokens.
class TZovExpression {
public:
    /// Appends a token given by its field values.
    void Add(const String& Text, bool IsOperand, int32_t ArgsNeed, bool ReqBoolArg,
             bool AllowBoolArg, bool RetBoolRes, int32_t Priority, int32_t Fldnum);
    /// Appends a whole token; refuses one that requires boolean operands but forbids them.
    void Add(const TZovOperand& operand);
    /// The token at index (0-based); raises zov::Exception outside 0..Count-1.
    const TZovOperand& GetOperand(int32_t index) const;
    /// Same as GetOperand.
    const TZovOperand& Operand(int32_t index) const { return GetOperand(index); }
    /// Number of tokens.
    int32_t Count() const { return static_cast<int32_t>(FExpression.size()); }

private:
    std::vector<TZovOperand> FExpression;
};

/// A stack of tokens.
class TZovOperationStack {
public:
    /// Puts operand on top.
    void Push(const TZovOperand& operand);
    /// Removes and returns the top; raises zov::Exception (index -1) when empty.
    TZovOperand Pop();
    /// The token at index, 0 being the bottom; raises zov::Exception outside 0..Count-1.
    const TZovOperand& GetOperation(int32_t index) const;
    /// Same as GetOperation.
    const TZovOperand& Operation(int32_t index) const { return GetOperation(index); }
    /// Number of tokens on the stack.
    int32_t Count() const { return static_cast<int32_t>(FExpression.size()); }

private:
    std::vector<TZovOperand> FExpression;
};

// ---- Readers and conversion ----

/// The report's quote tests on text characters; the readers use them for string constants and
/// for the brackets of call arguments. Plain function pointers, as the readers call them for
/// every character they look at.
class TZovQuoteTests {
public:
    using TLeft = bool (*)(const void* owner, char16_t c);
    using TRight = bool (*)(const void* owner, char16_t lc, char16_t rc);
    /// Tests of an object, which must outlive them.
    TZovQuoteTests(const void* owner, TLeft left, TRight right)
        : FOwner(owner), FLeft(left), FRight(right) {}
    /// Tests that need no object.
    TZovQuoteTests(bool (*left)(char16_t c), bool (*right)(char16_t lc, char16_t rc))
        : FPlainLeft(left), FPlainRight(right) {}

    /// True when c opens a quoted text.
    bool LeftQuote(char16_t c) const { return FPlainLeft ? FPlainLeft(c) : FLeft(FOwner, c); }
    /// True when rc closes a quote opened by lc.
    bool RightQuote(char16_t lc, char16_t rc) const {
        return FPlainRight ? FPlainRight(lc, rc) : FRight(FOwner, lc, rc);
    }

private:
    const void* FOwner = nullptr;
    TLeft FLeft = nullptr;
    TRight FRight = nullptr;
    bool (*FPlainLeft)(char16_t) = nullptr;
    bool (*FPlainRight)(char16_t, char16_t) = nullptr;
};

/// One operand read from the start of a text.
struct TZovExprOperand {
    int32_t kind = zovkindNone;  ///< zovkind...
    std::u16string_view trimmed; ///< the text read from, trimmed
    std::size_t length = 0;      ///< the operand's length at the start of trimmed
    /// The rest of trimmed after the operand; the whole of it for zovkindNone and
    /// zovkindExpression.
    std::u16string_view Tail() const { return trimmed.substr(length); }
};

/// Reads one operand from the start of ex, trimmed first, without copying it. The operand's
/// text, as GetNextExprField gives it, is ExprOperandText.
TZovExprOperand ReadExprOperand(std::u16string_view ex, const TZovQuoteTests& quotes);

/// The text of an operand as GetNextExprField gives it: TRUE and FALSE in capitals, and with
/// DotAsColon an alias.field as alias:field. Empty for zovkindNone and zovkindExpression.
String ExprOperandText(const TZovExprOperand& operand, bool DotAsColon);
/// The same written over ex, the text operand was read from, in place.
void KeepExprOperandText(String& ex, const TZovExprOperand& operand, bool DotAsColon);

/// Trims ex in place and reads one operand from its start into nextfield, the rest into tail;
/// returns its kind (zovkind...). For zovkindNone and zovkindExpression nextfield is empty and
/// tail is the whole trimmed text. With DotAsColon an alias.field is given as alias:field.
int32_t GetNextExprField(String& ex, String& nextfield, bool DotAsColon, String& tail,
                         const TZovQuoteTests& quotes);

/// Trims ex in place and reads one operator from its start into nextop, the rest (untrimmed)
/// into tail; with unary a sign becomes "u+" or "u-". False, with nextop empty and tail the
/// trimmed text, when ex is empty or starts with no operator.
bool GetNextExprOperation(String& ex, String& nextop, bool unary, String& tail);

/// The nested-call text of an infix expression, operands of a two-operand operator right one
/// first: A+B*2 gives SYS_ADD(SYS_MULT(2,B),A). Raises EIllegalFunctionUse on a syntax error.
String ConvertExpression(const String& ex, bool DotAsColon, const TZovQuoteTests& quotes);

} // namespace zov
