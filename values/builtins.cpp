// Dispatch of the built-in functions, the rules every computation shares, assignment, IIF and
// the block conditions.
#include "values/builtins.h"

#include "language/language_tables.h"
#include "platform/numbers.h"
#include "values/builtins_common.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/scan_info.h>
#include <zovrtf/zovrtf.h>

#include <cassert>
#include <cmath>

namespace zov {

namespace {

// Computes the built-in calls of template expressions and holds the rules they share for reading
// arguments, converting types and writing results. InitFunctions prepares a call and DoFunctions
// then picks a handler by function number; declarations and running totals depend on that order. A
// typical handler here fetches its slots through Arg, finds the operand type with ArgType, takes a
// local copy of the operand and writes it out with WriteTyped. The object itself keeps just a
// reference to the run, so lasting effects land in report variables and datasets.
bool IsIntegerField(TZovFieldType t) {
    return t == TZovFieldType::ftSmallint || t == TZovFieldType::ftInteger ||
           t == TZovFieldType::ftWord || t == TZovFieldType::ftAutoInc ||
           t == TZovFieldType::ftLargeint;
}

} // namespace

TZovBuiltins::TZovBuiltins(TZovRunContext& run) : FRun(run) {}

// ---- Common rules ----

bool TZovBuiltins::IsValue(const TZovUDFArg& a) {
    // Tests which alternative the slot holds, not the pointer in it. Code that passes this test
    // dereferences the pointer directly, so a slot must not carry a null field or variable.
    return std::holds_alternative<TZovReportVariable*>(a) || std::holds_alternative<TZovField*>(a);
}

// The slot is const but the variable it points to is not, which is how DoLet, DoSet and the
// accumulators write to a variable received as an argument.
TZovReportVariable* TZovBuiltins::ArgVar(const TZovUDFArg& a) {
    const auto* v = std::get_if<TZovReportVariable*>(&a);
    return v ? *v : nullptr;
}

// A field's type is translated by FieldType2VarType, while a variable reports the type it has at
// this moment, so the answer for one variable can change after an assignment.
TZovDataType TZovBuiltins::ArgType(const TZovUDFArg& a) {
    if (const auto* f = std::get_if<TZovField*>(&a)) return FieldType2VarType((*f)->DataType());
    if (const auto* v = std::get_if<TZovReportVariable*>(&a)) return (*v)->DataType();
    return zovdtUnknown;
}

// The local mark is what sets a temporary apart from a named report variable: DoLet, DoSet and the
// accumulator functions refuse a local variable as their target.
TZovBuiltins::TVarPtr TZovBuiltins::NewLocal() const {
    auto v = std::make_unique<TZovReportVariable>(&FRun.Report());
    v->SetLocal(true);
    return v;
}

TZovBuiltins::TVarPtr TZovBuiltins::Copy(const TZovUDFArg& a, TZovDataType t) const {
    return std::make_unique<TZovReportVariable>(ValueOf(a, t));
}

// The conversion follows t, not the argument's own type. With zovdtUnknown, or a slot that is
// neither field nor variable, nothing is written and the result is a local variable as
// constructed.
TZovReportVariable TZovBuiltins::ValueOf(const TZovUDFArg& a, TZovDataType t) const {
    TZovReportVariable v(&FRun.Report());
    v.SetLocal(true);
    UDFArg2Var(a, v, t);
    return v;
}

// Must stay in step with UDFArg2Var: the same accessor per field type, with GeneralRoundTrip
// standing in for storing the number in a variable and reading it back. If the two drift apart,
// DoLet assigns different numbers depending on the path it takes.
bool TZovBuiltins::NumberOf(const TZovUDFArg& a, long double& v) {
    long double x = 0;
    if (const auto* pf = std::get_if<TZovField*>(&a)) {
        const TZovField& f = **pf;
        if (IsIntegerField(f.DataType())) {
            // A copy keeps a whole number as it is.
            v = static_cast<long double>(f.AsInteger());
            return true;
        }
        if (f.DataType() == TZovFieldType::ftCurrency) {
            x = f.AsCurrency();
        } else if (f.ShortDecimalNumber(v)) {
            return true; // the round trip would give it again
        } else {
            x = f.AsFloat();
        }
    } else if (const TZovReportVariable* src = ArgVar(a)) {
        x = src->AsFloat();
    } else {
        return false;
    }
    // Tested before the round trip, so a NaN or an infinity is refused here and the caller falls
    // back to making a real copy.
    if (!std::isfinite(x)) return false;
    // What a copy set to x reads back as.
    v = GeneralRoundTrip(x);
    return true;
}

// Reads and writes with the accessor pair of t, so the target takes on the value's type whatever
// it held before. For zovdtUnknown the target keeps its old content.
void TZovBuiltins::WriteTyped(TZovReportVariable& target, const TZovReportVariable& value,
                              TZovDataType t) {
    switch (t) {
    case zovdtString:
        target.SetAsString(value.AsString());
        break;
    case zovdtNumber:
        target.SetAsFloat(value.AsFloat());
        break;
    case zovdtBoolean:
        target.SetAsBoolean(value.AsBoolean());
        break;
    case zovdtDateTime:
        target.SetAsDateTime(value.AsDateTime());
        break;
    case zovdtUnknown:
        break;
    }
}

// Lets handlers ask for a position the call does not have. They get a shared empty slot that lives
// as long as the program, and their own checks then treat the argument as missing instead of
// reading past the end.
const TZovUDFArg& TZovBuiltins::Arg(const TZovUDFArgs& Args, std::size_t index) {
    static const TZovUDFArg empty;
    return index < Args.size() ? Args[index] : empty;
}

// Matches by address, so only the very field object owned by a dataset is found, not an equal one.
// On null, DoCondition and DoAggregate skip their end-of-data test and read the field anyway.
TZovDataSet* TZovBuiltins::FieldDataSet(const TZovField* field) const {
    // A field does not know its dataset; the run's datasets are few and so are their fields.
    for (TZovDataSet* ds : FRun.DataSets()) {
        if (ds == nullptr) continue;
        for (int32_t i = 0; i < ds->FieldCount(); ++i) {
            if (&ds->Field(i) == field) return ds;
        }
    }
    return nullptr;
}

TZovDataType TZovBuiltins::FieldType2VarType(TZovFieldType t) {
    switch (t) {
    case TZovFieldType::ftString:
    case TZovFieldType::ftMemo:
    case TZovFieldType::ftFixedChar:
    case TZovFieldType::ftWideString:
    case TZovFieldType::ftWideMemo:
        return zovdtString;
    case TZovFieldType::ftSmallint:
    case TZovFieldType::ftInteger:
    case TZovFieldType::ftWord:
    case TZovFieldType::ftFloat:
    case TZovFieldType::ftCurrency:
    case TZovFieldType::ftBCD:
    case TZovFieldType::ftAutoInc:
    case TZovFieldType::ftLargeint:
        return zovdtNumber;
    case TZovFieldType::ftBoolean:
        return zovdtBoolean;
    case TZovFieldType::ftDate:
    case TZovFieldType::ftTime:
    case TZovFieldType::ftDateTime:
        return zovdtDateTime;
    // Unknown makes DoLet and DoSet raise an error, while DoIif leaves its result untouched and
    // DoBrackets passes on an empty text for such a field.
    default:
        return zovdtUnknown;
    }
}

void TZovBuiltins::UDFArg2Var(const TZovUDFArg& Arg, TZovReportVariable& v, TZovDataType type) {
    if (const auto* pf = std::get_if<TZovField*>(&Arg)) {
        const TZovField& f = **pf;
        switch (type) {
        case zovdtString:
            v.SetAsString(f.AsString());
            break;
        case zovdtNumber:
            // For example, 3000000000 in a ftLargeint field is above 2147483647, the largest
            // signed 32-bit value, so it has to go through the integer setter at full width.
            if (IsIntegerField(f.DataType())) {
                // The whole 64-bit value: cutting a large integer to 32 bits would change it.
                v.SetAsInteger(f.AsInteger());
            } else {
                v.SetAsFloat(f.DataType() == TZovFieldType::ftCurrency ? f.AsCurrency()
                                                                       : f.AsFloat());
            }
            break;
        case zovdtBoolean:
            v.SetAsBoolean(f.AsBoolean());
            break;
        case zovdtDateTime:
            v.SetAsDateTime(f.AsDateTime());
            break;
        case zovdtUnknown:
            break;
        }
        return;
    }
    if (const TZovReportVariable* src = ArgVar(Arg)) WriteTyped(v, *src, type);
}

// ---- Dispatch ----

void TZovBuiltins::DoFunctions(int32_t udfnumber, const TZovUDFArgs& Args,
                               TZovReportVariable* UDFResult, const String& ExprText) {
    // Functions with a value always get a holder from the evaluator; a scratch one keeps a
    // wrong call from writing through a null pointer.
    TVarPtr scratch;
    // Called only in the branches that produce a value, so functions without a result may pass
    // null and never reach the assertion. Where assertions are compiled out, the scratch variable
    // takes the write and is dropped on return.
    auto result = [&]() -> TZovReportVariable& {
        assert(UDFResult != nullptr && "a function with a value needs a result holder");
        if (UDFResult != nullptr) return *UDFResult;
        if (!scratch) scratch = NewLocal();
        return *scratch;
    };
    // Comparisons are recognised by IsComparison and have no case in the switch below; without
    // this step they would end in the default branch and leave the result unset.
    if (IsComparison(udfnumber)) {
        DoCompare(udfnumber, Args, result(), ExprText);
        return;
    }
    switch (udfnumber) {
    case zovfnSUM:
    case zovfnCTN:
    case zovfnCTS:
        DoAggregate(udfnumber, Args, ExprText);
        return;
    // VAR has done its work in InitFunctions already, and the two markers have nothing to compute.
    case zovfnVAR:
    case zovfnSYS_IIF_TRUE:
    case zovfnSYS_IIF_FALSE:
        return;
    case zovfnSYS_AND:
    case zovfnSYS_OR:
        DoLogical(udfnumber, Args, result(), ExprText);
        return;
    case zovfnSYS_ADD:
    case zovfnSYS_SUB:
    case zovfnSYS_MULT:
    case zovfnSYS_DIV:
    case zovfnSYS_PERCENT:
        DoArithmetic(udfnumber, Args, result(), ExprText);
        return;
    case zovfnSYS_UMINUS:
    case zovfnSYS_UPLUS:
    case zovfnSYS_NOT:
        DoUnary(udfnumber, Args, result(), ExprText);
        return;
    case zovfnSYS_LET:
        DoLet(Args, ExprText);
        return;
    case zovfnSET:
        DoSet(Args, ExprText);
        return;
    case zovfnSYS_IIF_TEST:
        DoIifTest(Args, result(), ExprText);
        return;
    case zovfnIIF:
        DoIif(Args, result(), ExprText);
        return;
    case zovfnIF:
    case zovfnELSIF:
    case zovfnWHILE:
        DoCondition(udfnumber, Args, result(), ExprText);
        return;
    case zovfnBRACKETS:
        DoBrackets(Args, result(), ExprText);
        return;
    case zovfnTRIM:
    case zovfnMID:
    case zovfnSUBSTR:
    case zovfnCOPY:
    case zovfnUPPER:
    case zovfnLOWER:
    case zovfnPOS:
    case zovfnSTR:
    case zovfnVAL:
    case zovfnFORMATFLOAT:
    case zovfnINT:
    case zovfnFRAC:
    case zovfnROUND:
    case zovfnPOWER:
    case zovfnINTPOWER:
        DoStringNumber(udfnumber, Args, result(), ExprText);
        return;
    case zovfnNOW:
    case zovfnDATE:
    case zovfnTIME:
    case zovfnDATETOSTR:
    case zovfnDATETIMETOSTR:
    case zovfnTIMETOSTR:
    case zovfnSTRTODATE:
    case zovfnSTRTODATETIME:
    case zovfnSTRTOTIME:
    case zovfnYEAR:
    case zovfnMONTH:
    case zovfnDAY:
    case zovfnSYEAR:
    case zovfnSMONTH:
    case zovfnSDAY:
    case zovfnDTOS:
    case zovfnSTOD:
        DoDate(udfnumber, Args, result(), ExprText);
        return;
    case zovfnEOF:
    case zovfnBOF:
        // DoDataSet writes through this pointer for EOF and BOF, so it gets the checked holder.
        // The four moving functions below produce no value and pass null.
        DoDataSet(udfnumber, Args, &result(), ExprText);
        return;
    case zovfnNEXT:
    case zovfnPRIOR:
    case zovfnFIRST:
    case zovfnLAST:
        DoDataSet(udfnumber, Args, nullptr, ExprText);
        return;
    default:
        return;
    }
}

void TZovBuiltins::InitFunctions(int32_t udfnumber, const TZovUDFArgs& Args, const String& ExprText,
                                 int32_t ArgCount) {
    (void)ArgCount; // the argument array carries its own length
    switch (udfnumber) {
    case zovfnVAR:
        InitVar(Args, ExprText);
        return;
    case zovfnSUM:
    case zovfnCTN:
    case zovfnCTS:
        InitAggregate(udfnumber, Args, ExprText);
        return;
    default:
        return;
    }
}

// ---- Assignment ----

void TZovBuiltins::DoLet(const TZovUDFArgs& Args, const String& ExprText) {
    // The operands arrive with the value first and the target second, the reverse of DoSet. For X
    // := 5, slot 0 holds 5 and slot 1 holds X.
    const TZovUDFArg& value = Arg(Args, 0);
    TZovReportVariable* target = ArgVar(Arg(Args, 1));
    if (target == nullptr)
        throw EIllegalFunctionUse(u"Illegal expression: " + ExprText +
                                  u" - variable expected as a left argument of operation \":=\"");
    // A local variable or one with a blank name cannot be found again by name, so a value stored
    // there would be lost.
    if (target->Local() || TrimString(target->Name()).empty())
        throw EIllegalFunctionUse(
            u"Illegal expression: " + ExprText +
            u" - variable identifier expected as a left argument of operation \":=\"");
    TZovDataType t = IsValue(value) ? ArgType(value) : zovdtUnknown;
    if (t == zovdtUnknown)
        RaiseBuiltin(u"Right argument type unknown. Operation \":=\", expression ", ExprText);
    // Shortcut for numbers that avoids allocating a copy. When NumberOf declines, as for an
    // infinity, control goes on to the general path below.
    if (long double v = 0; t == zovdtNumber && NumberOf(value, v)) {
        target->SetAsFloat(v);
        return;
    }
    // The value is copied in full before the target changes, which keeps an assignment such as X
    // := X sound when both slots point to the same variable.
    TVarPtr copy = Copy(value, t);
    WriteTyped(*target, *copy, t);
}

void TZovBuiltins::DoSet(const TZovUDFArgs& Args, const String& ExprText) {
    TZovReportVariable* target = ArgVar(Arg(Args, 0));
    const TZovUDFArg& value = Arg(Args, 1);
    if (target == nullptr)
        RaiseIllegalUse(ExprText, u" - variable expected as a first argument of function \"SET\"");
    if (target->Local() || TrimString(target->Name()).empty())
        RaiseIllegalUse(ExprText,
                        u" - variable identifier expected as a first argument of function \"SET\"");
    if (!IsValue(value))
        RaiseBuiltin(u"Second operand type unknown. Function \"SET\", expression ", ExprText);
    TZovDataType t = ArgType(value);
    if (t == zovdtUnknown)
        RaiseBuiltin(u"Operand type unknown. Function \"SET\", expression ", ExprText);
    TVarPtr copy = Copy(value, t);
    WriteTyped(*target, *copy, t);
}

// ---- IIF ----

void TZovBuiltins::DoIifTest(const TZovUDFArgs& Args, TZovReportVariable& result,
                             const String& ExprText) {
    const TZovUDFArg& cond = Arg(Args, 0);
    if (!IsValue(cond))
        RaiseBuiltin(u"First operand type unknown. Function \"IIF\", expression ", ExprText);
    // Strict on purpose of type: a number or a text is rejected here, not converted. DoIif makes
    // no such check and simply reads its test as a boolean.
    if (ArgType(cond) != zovdtBoolean)
        RaiseBuiltin(u"First operand of boolean type expected in function \"IIF\", expression ",
                     ExprText);
    TVarPtr copy = Copy(cond, zovdtBoolean);
    result.SetAsBoolean(copy->AsBoolean());
}

void TZovBuiltins::DoIif(const TZovUDFArgs& Args, TZovReportVariable& result,
                         const String& ExprText) {
    const TZovUDFArg& test = Arg(Args, 0);
    if (!IsValue(test))
        RaiseBuiltin(u"First operand type unknown. Function \"IIF\", expression ", ExprText);
    TVarPtr testCopy = Copy(test, zovdtBoolean);
    const bool chosenTrue = testCopy->AsBoolean();
    // Just the chosen branch is examined from here on. With a false test, slot 2 is used and an
    // unknown type or missing value in slot 1 raises no error.
    const TZovUDFArg& chosen = Arg(Args, chosenTrue ? 1 : 2);
    if (std::holds_alternative<std::monostate>(chosen)) {
        // A branch without value (a call without result): the empty text, type unknown.
        result.SetAsString(String());
        // Set after the text, since the type has to end as unknown even though a string setter was
        // used.
        result.SetDataType(zovdtUnknown);
        return;
    }
    if (!IsValue(chosen))
        RaiseBuiltin(chosenTrue ? u"Second operand type unknown. Function \"IIF\", expression "
                                : u"Third operand type unknown. Function \"IIF\", expression ",
                     ExprText);
    TZovDataType t = ArgType(chosen);
    if (t == zovdtUnknown) return;
    TVarPtr copy = Copy(chosen, t);
    WriteTyped(result, *copy, t);
}

// ---- Conditions and brackets ----

void TZovBuiltins::DoCondition(int32_t udfnumber, const TZovUDFArgs& Args,
                               TZovReportVariable& result, const String& ExprText) {
    const TZovUDFArg& cond = Arg(Args, 0);
    if (const auto* pf = std::get_if<TZovField*>(&cond)) {
        const TZovDataSet* ds = FieldDataSet(*pf);
        // The end-of-data test comes before the field is read. A WHILE on a field therefore gets
        // false once its dataset is exhausted, whatever value the field would still report.
        result.SetAsBoolean(ds != nullptr && ds->Eof() ? false : (*pf)->AsBoolean());
        return;
    }
    if (const TZovReportVariable* v = ArgVar(cond)) {
        // Unlike IIF, no boolean type is demanded: a variable of another type is converted by its
        // own AsBoolean.
        result.SetAsBoolean(v->AsBoolean());
        return;
    }
    // A call without result or a picture cannot be a condition.
    const char16_t* name = udfnumber == zovfnIF      ? u"IF"
                           : udfnumber == zovfnELSIF ? u"ELSIF"
                                                     : u"WHILE";
    RaiseBuiltin(u"Operand type unknown. Function \"" + String(name) + u"\", expression ",
                 ExprText);
}

void TZovBuiltins::DoBrackets(const TZovUDFArgs& Args, TZovReportVariable& result,
                              const String& ExprText) {
    const TZovUDFArg& a = Arg(Args, 0);
    // Brackets around a call without a result are allowed and leave the result holder as it was.
    if (std::holds_alternative<std::monostate>(a)) return;
    if (!IsValue(a)) RaiseBuiltin(u"Operand type unknown. Function \"()\", expression ", ExprText);
    TZovDataType t = ArgType(a);
    if (t == zovdtUnknown) {
        // No type to convert by: the text travels as it is.
        result.SetAsString(ArgVar(a) ? ArgVar(a)->AsString() : String());
        result.SetDataType(zovdtUnknown);
        return;
    }
    TVarPtr copy = Copy(a, t);
    WriteTyped(result, *copy, t);
}

// ---- Blocks ----

bool TZovBuiltins::FirstPass() const {
    // No current block counts as a first pass. InitAggregate relies on this to restart totals
    // outside blocks.
    const TZovScanInfo* info = FRun.CurrentScanInfo();
    return info == nullptr || info->FirstPass();
}

} // namespace zov
