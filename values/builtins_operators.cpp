// The operators: logical, comparison, arithmetic and unary.
#include "values/builtins.h"

#include "language/language_tables.h"
#include "values/builtins_common.h"

#include <zovrtf/zovrtf.h>

#include <array>
#include <cmath>

namespace zov {
namespace {

/// How an operator is named in its messages.
struct TOperatorName {
    int32_t id;
    std::u16string_view text; ///< the part between the message's head and the expression
};

// The wording is not uniform: inequality is spelled out, and the unary operators carry an extra
// word that tells unary "-" from the binary one. An operator that raises one of the messages below
// needs a row here.
constexpr std::array OperatorNames{
    TOperatorName{zovfnSYS_AND, u"Operation \"&&\", expression "},
    TOperatorName{zovfnSYS_OR, u"Operation \"||\", expression "},
    TOperatorName{zovfnSYS_LTEQ, u"Operation \"<=\", expression "},
    TOperatorName{zovfnSYS_GTEQ, u"Operation \">=\", expression "},
    TOperatorName{zovfnSYS_NOTEQ, u"Operation \"not equal\", expression "},
    TOperatorName{zovfnSYS_UMINUS, u"Operation unary \"-\", expression "},
    TOperatorName{zovfnSYS_UPLUS, u"Operation unary \"+\", expression "},
    TOperatorName{zovfnSYS_NOT, u"Operation not \"!\", expression "},
    TOperatorName{zovfnSYS_MULT, u"Operation \"*\", expression "},
    TOperatorName{zovfnSYS_DIV, u"Operation \"/\", expression "},
    TOperatorName{zovfnSYS_PERCENT, u"Operation \"%\", expression "},
    TOperatorName{zovfnSYS_ADD, u"Operation \"+\", expression "},
    TOperatorName{zovfnSYS_SUB, u"Operation \"-\", expression "},
    TOperatorName{zovfnSYS_GT, u"Operation \">\", expression "},
    TOperatorName{zovfnSYS_LT, u"Operation \"<\", expression "},
    TOperatorName{zovfnSYS_EQ, u"Operation \"=\", expression "},
};

std::u16string_view OperatorName(int32_t id) {
    for (const auto& n : OperatorNames) {
        if (n.id == id) return n.text;
    }
    // An id without a row gives an empty text, so its message runs straight from the head to the
    // expression.
    return {};
}

// For operands with no value or no known type. RaiseMismatch is for operands whose types are known
// but do not suit the operator or each other, apart from the case noted in DoCompare.
[[noreturn]] void RaiseTypeUnknown(int32_t id, const String& ExprText) {
    RaiseBuiltin(u"Operand type unknown. " + String(OperatorName(id)), ExprText);
}

[[noreturn]] void RaiseMismatch(int32_t id, const String& ExprText) {
    RaiseBuiltin(u"Operator/operand type mismatch. " + String(OperatorName(id)), ExprText);
}

// Callers must pass a comparison id, because an id without a case is answered as ">=". With a
// floating-point NaN on either side, "not equal" is true and the other five are false.
template <class T> bool Compares(int32_t id, const T& l, const T& r) {
    switch (id) {
    case zovfnSYS_EQ:
        return l == r;
    case zovfnSYS_NOTEQ:
        return l != r;
    case zovfnSYS_LT:
        return l < r;
    case zovfnSYS_GT:
        return l > r;
    case zovfnSYS_LTEQ:
        return l <= r;
    default: // SYS_GTEQ
        return l >= r;
    }
}

/// The result type of an arithmetic operator for a pair of operand types, zovdtUnknown when the
/// operator does not take the pair.
TZovDataType ArithmeticType(int32_t id, TZovDataType l, TZovDataType r) {
    const bool num = l == zovdtNumber && r == zovdtNumber;
    switch (id) {
    case zovfnSYS_ADD:
        // Two strings are joined by "+" alone. Other pairs fall through to the rules shared with
        // "-", where a string on either side ends as zovdtUnknown.
        if (l == zovdtString && r == zovdtString) return zovdtString;
        [[fallthrough]];
    case zovfnSYS_SUB:
        if (num) return zovdtNumber;
        // Two numbers have returned already, so at least one side is a date-time here. The result
        // is a date-time even for a date minus a date, which is not turned into a number.
        if ((l == zovdtDateTime || l == zovdtNumber) && (r == zovdtDateTime || r == zovdtNumber))
            return zovdtDateTime;
        return zovdtUnknown;
    default: // SYS_MULT, SYS_DIV, SYS_PERCENT
        return num ? zovdtNumber : zovdtUnknown;
    }
}

} // namespace

bool TZovBuiltins::IsComparison(int32_t udfnumber) {
    switch (udfnumber) {
    case zovfnSYS_EQ:
    case zovfnSYS_NOTEQ:
    case zovfnSYS_LT:
    case zovfnSYS_GT:
    case zovfnSYS_LTEQ:
    case zovfnSYS_GTEQ:
        return true;
    default:
        return false;
    }
}

// Accepts the ids that NumberArithmetic and NumberComparison can compute between them. The logical
// and unary operators are left out.
bool TZovBuiltins::IsNumberOperator(int32_t udfnumber) {
    switch (udfnumber) {
    case zovfnSYS_ADD:
    case zovfnSYS_SUB:
    case zovfnSYS_MULT:
    case zovfnSYS_DIV:
    case zovfnSYS_PERCENT:
        return true;
    default:
        return IsComparison(udfnumber);
    }
}

// Does the bare computation: it neither tests for a zero divisor nor checks the result.
// DoArithmetic adds both around its calls, and another caller has to do the same if it needs them.
long double TZovBuiltins::NumberArithmetic(int32_t udfnumber, long double l, long double r) {
    switch (udfnumber) {
    case zovfnSYS_ADD:
        return l + r;
    case zovfnSYS_SUB:
        return l - r;
    case zovfnSYS_MULT:
        return l * r;
    case zovfnSYS_DIV:
        return l / r;
    default: { // SYS_PERCENT: the quotient is checked before it is truncated
        // The result takes the sign of the dividend, since trunc goes toward zero: 7 % 3 is 7 - 3
        // * 2 = 1, and -7 % 3 is -7 - 3 * (-2) = -1. A quotient that is not finite is handed back
        // as it is, so the caller can check it.
        const long double q = l / r;
        return std::isfinite(q) ? l - r * std::trunc(q) : q;
    }
    }
}

bool TZovBuiltins::NumberComparison(int32_t udfnumber, long double l, long double r) {
    return Compares(udfnumber, l, r);
}

void TZovBuiltins::DoLogical(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                             const String& ExprText) {
    // Operands arrive in reverse: index 0 holds the right one and index 1 the left. DoCompare and
    // DoArithmetic rely on the same order, and swapping the indexes there would turn 5 - 3 into 3
    // - 5.
    const TZovUDFArg& r = Arg(Args, 0);
    const TZovUDFArg& l = Arg(Args, 1);
    if (!IsValue(l) || !IsValue(r)) RaiseTypeUnknown(udfnumber, ExprText);
    TZovDataType lt = ArgType(l), rt = ArgType(r);
    if (lt == zovdtUnknown || rt == zovdtUnknown) RaiseTypeUnknown(udfnumber, ExprText);
    if (lt != rt || lt != zovdtBoolean) RaiseMismatch(udfnumber, ExprText);
    const TZovReportVariable lc = ValueOf(l, lt);
    const TZovReportVariable rc = ValueOf(r, rt);
    // Both sides are checked and read before the operator is applied, so there is no short
    // circuit: false && x still fails when x is not a boolean.
    const bool lv = lc.AsBoolean(), rv = rc.AsBoolean();
    result.SetAsBoolean(udfnumber == zovfnSYS_AND ? (lv && rv) : (lv || rv));
}

void TZovBuiltins::DoCompare(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                             const String& ExprText) {
    const TZovUDFArg& r = Arg(Args, 0);
    const TZovUDFArg& l = Arg(Args, 1);
    if (!IsValue(l) || !IsValue(r)) RaiseTypeUnknown(udfnumber, ExprText);
    TZovDataType lt = ArgType(l), rt = ArgType(r);
    // The types are compared before they are tested for unknown, the reverse of DoLogical. One
    // unknown side against a known one is therefore a mismatch, and "type unknown" is raised when
    // both are unknown.
    if (lt != rt) RaiseMismatch(udfnumber, ExprText);
    if (lt == zovdtUnknown) RaiseTypeUnknown(udfnumber, ExprText);
    // Shortcut for numbers that NumberOf can deliver directly. If it fails for either side, the
    // general route below reads both through ValueOf and compares them the same way.
    if (long double lv = 0, rv = 0; lt == zovdtNumber && NumberOf(l, lv) && NumberOf(r, rv)) {
        result.SetAsBoolean(Compares(udfnumber, lv, rv));
        return;
    }
    const TZovReportVariable lc = ValueOf(l, lt);
    const TZovReportVariable rc = ValueOf(r, rt);
    bool v = false;
    switch (lt) {
    case zovdtString:
        // Ordinal comparison of the code units; a proper prefix is smaller.
        v = Compares(udfnumber, lc.AsString(), rc.AsString());
        break;
    case zovdtNumber:
        v = Compares(udfnumber, lc.AsFloat(), rc.AsFloat());
        break;
    case zovdtBoolean:
        // false counts as smaller than true, so the ordering operators work on booleans as well.
        v = Compares(udfnumber, lc.AsBoolean(), rc.AsBoolean());
        break;
    // Date-times are compared whole, time of day included, so two moments on the same day are not
    // equal.
    default:
        v = Compares(udfnumber, lc.AsDateTime(), rc.AsDateTime());
        break;
    }
    result.SetAsBoolean(v);
}

void TZovBuiltins::DoArithmetic(int32_t udfnumber, const TZovUDFArgs& Args,
                                TZovReportVariable& result, const String& ExprText) {
    const TZovUDFArg& r = Arg(Args, 0);
    const TZovUDFArg& l = Arg(Args, 1);
    if (!IsValue(l) || !IsValue(r)) RaiseTypeUnknown(udfnumber, ExprText);
    TZovDataType lt = ArgType(l), rt = ArgType(r);
    if (lt == zovdtUnknown || rt == zovdtUnknown) RaiseTypeUnknown(udfnumber, ExprText);
    // Settles the result type before a value is read, so a pair the operator does not take raises
    // a mismatch even when the divisor is zero.
    TZovDataType resultType = ArithmeticType(udfnumber, lt, rt);
    if (resultType == zovdtUnknown) RaiseMismatch(udfnumber, ExprText);

    if (udfnumber == zovfnSYS_DIV || udfnumber == zovfnSYS_PERCENT) {
        // The divisor is read and tested before the dividend is touched.
        if (long double lv = 0, rv = 0; NumberOf(r, rv) && (rv == 0 || NumberOf(l, lv))) {
            // When rv is 0 the condition above skips NumberOf for the dividend. lv is then still
            // its initial 0, which does no harm because this raise comes before it is used.
            if (rv == 0)
                RaiseBuiltin(u"Division by zero. " + String(OperatorName(udfnumber)), ExprText);
            result.SetAsFloat(CheckFloat(NumberArithmetic(udfnumber, lv, rv)));
            return;
        }
        // Reached when NumberOf could not deliver one of the operands. The order is kept: the
        // divisor is fetched and tested first, and a zero raises before ValueOf is called for the
        // dividend.
        const TZovReportVariable rc = ValueOf(r, rt);
        const long double rv = rc.AsFloat();
        if (rv == 0)
            RaiseBuiltin(u"Division by zero. " + String(OperatorName(udfnumber)), ExprText);
        const TZovReportVariable lc = ValueOf(l, lt);
        const long double lv = lc.AsFloat();
        result.SetAsFloat(CheckFloat(NumberArithmetic(udfnumber, lv, rv)));
        return;
    }

    // Shortcut for "+", "-" and "*" on two numbers. Strings, date-times and numbers that NumberOf
    // cannot deliver go on to the ValueOf route.
    if (long double lv = 0, rv = 0;
        resultType == zovdtNumber && NumberOf(l, lv) && NumberOf(r, rv)) {
        result.SetAsFloat(CheckFloat(NumberArithmetic(udfnumber, lv, rv)));
        return;
    }
    const TZovReportVariable lc = ValueOf(l, lt);
    const TZovReportVariable rc = ValueOf(r, rt);
    if (resultType == zovdtString) {
        result.SetAsString(lc.AsString() + rc.AsString());
        return;
    }
    if (resultType == zovdtNumber) {
        const long double lv = lc.AsFloat(), rv = rc.AsFloat();
        result.SetAsFloat(CheckFloat(NumberArithmetic(udfnumber, lv, rv)));
        return;
    }
    // Date-times are day counts in double precision; a number operand counts days.
    const double lv = lt == zovdtDateTime ? lc.AsDateTime() : static_cast<double>(lc.AsFloat());
    const double rv = rt == zovdtDateTime ? rc.AsDateTime() : static_cast<double>(rc.AsFloat());
    // Just "+" and "-" can get here, since ArithmeticType gives no date-time for the others.
    // 45000.25 + 1.5 is 45001.75, which is 36 hours later.
    const double v = udfnumber == zovfnSYS_ADD ? lv + rv : lv - rv;
    result.SetAsDateTime(static_cast<double>(CheckFloat(v)));
}

void TZovBuiltins::DoUnary(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                           const String& ExprText) {
    const TZovUDFArg& x = Arg(Args, 0);
    if (!IsValue(x)) RaiseTypeUnknown(udfnumber, ExprText);
    TZovDataType t = ArgType(x);
    if (t == zovdtUnknown) RaiseTypeUnknown(udfnumber, ExprText);
    // Unary "+" changes nothing in the value but still demands a number, so applying it to a
    // string is a mismatch.
    const TZovDataType wanted = udfnumber == zovfnSYS_NOT ? zovdtBoolean : zovdtNumber;
    if (t != wanted) RaiseMismatch(udfnumber, ExprText);
    const TZovReportVariable c = ValueOf(x, t);
    if (udfnumber == zovfnSYS_NOT) {
        result.SetAsBoolean(!c.AsBoolean());
    } else {
        const long double v = c.AsFloat();
        result.SetAsFloat(udfnumber == zovfnSYS_UMINUS ? -v : v);
    }
}

} // namespace zov
