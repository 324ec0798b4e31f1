// The built-in functions and operators of the template language, computed on the report's
// variables and datasets.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/string.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/variables.h>

#include "values/run_context.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zov {

/// X to the integer power N by repeated squaring. Raises EZeroDivide for a zero base and a
/// negative N, EOverflow when the result does not fit.
long double ipwr(long double X, int32_t N);
/// X to the power Y: 1 for Y = 0, 0 for X = 0 and Y > 0, ipwr for an integral Y within 32 bits,
/// e^(Y ln X) otherwise (EInvalidOp for a negative X, EZeroDivide for a zero X).
long double pwr(long double X, long double Y);

/// Computes the built-in functions of an expression for one run. Cheap to make: it holds only
/// the run, whose variables, datasets and current block it works on.
class TZovBuiltins {
public:
    /// The built-in functions of a run.
    explicit TZovBuiltins(TZovRunContext& run);

    /// Computes the built-in call udfnumber with its arguments in written order and writes
    /// the value, if any, into UDFResult (null for functions without result). ExprText
    /// completes the error messages. Numbers outside -68..-1, VAR and the IIF markers
    /// SYS_IIF_TRUE and SYS_IIF_FALSE do nothing.
    void DoFunctions(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable* UDFResult,
                     const String& ExprText);
    /// The preparation run before every computation of a built-in call, also in skipped
    /// parts: VAR declares its variables; SUM, CTN and CTS turn a NORESET argument into a local
    /// false, create a missing accumulator as the number 0 and reset it to 0 outside every
    /// block or on the first pass of the innermost block. Other functions: nothing.
    void InitFunctions(int32_t udfnumber, const TZovUDFArgs& Args, const String& ExprText,
                       int32_t ArgCount);

    /// The value type of a dataset field type (zovdtUnknown for blobs, graphics and others).
    static TZovDataType FieldType2VarType(TZovFieldType t);
    /// Copies a dataset field or report variable into v as the given type; any other
    /// argument, or zovdtUnknown, leaves v unchanged.
    static void UDFArg2Var(const TZovUDFArg& Arg, TZovReportVariable& v, TZovDataType type);
    /// The number ValueOf(a, zovdtNumber).AsFloat() gives, without making the copy; false
    /// where the copy would hold no finite number, which only the general path reads.
    static bool NumberOf(const TZovUDFArg& a, long double& v);

    /// True for the operators + - * / % and the comparisons.
    static bool IsNumberOperator(int32_t udfnumber);
    /// True for = <> < > <= >=.
    static bool IsComparison(int32_t udfnumber);
    /// + - * / % of two numbers as the operators compute them, before the checks of the
    /// result: a NaN or an infinity where the operator raises (a zero divisor too).
    static long double NumberArithmetic(int32_t udfnumber, long double l, long double r);
    /// A comparison of two numbers.
    static bool NumberComparison(int32_t udfnumber, long double l, long double r);

private:
    using TVarPtr = std::unique_ptr<TZovReportVariable>;

    // Common rules.
    /// A dataset field or a report variable.
    static bool IsValue(const TZovUDFArg& a);
    /// The operand type of an argument; zovdtUnknown for anything but a field or variable.
    static TZovDataType ArgType(const TZovUDFArg& a);
    /// The report variable an argument holds, or null.
    static TZovReportVariable* ArgVar(const TZovUDFArg& a);
    /// A fresh local variable owned by the caller.
    TVarPtr NewLocal() const;
    /// A local copy of the argument under its type.
    TVarPtr Copy(const TZovUDFArg& a, TZovDataType t) const;
    /// Copy as a value, for operands used within one call: no allocation.
    TZovReportVariable ValueOf(const TZovUDFArg& a, TZovDataType t) const;
    /// Writes a copied value into target with the setter of its type.
    static void WriteTyped(TZovReportVariable& target, const TZovReportVariable& value,
                           TZovDataType t);
    /// The dataset of the run that owns field, or null.
    TZovDataSet* FieldDataSet(const TZovField* field) const;
    /// The argument at index, or an empty slot when the call has fewer.
    static const TZovUDFArg& Arg(const TZovUDFArgs& Args, std::size_t index);

    // Operators, assignment, IIF and conditions.
    void DoLogical(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                   const String& ExprText);
    void DoCompare(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                   const String& ExprText);
    void DoArithmetic(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                      const String& ExprText);
    void DoUnary(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                 const String& ExprText);
    void DoLet(const TZovUDFArgs& Args, const String& ExprText);
    void DoSet(const TZovUDFArgs& Args, const String& ExprText);
    void DoIifTest(const TZovUDFArgs& Args, TZovReportVariable& result, const String& ExprText);
    void DoIif(const TZovUDFArgs& Args, TZovReportVariable& result, const String& ExprText);
    void DoCondition(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                     const String& ExprText);
    void DoBrackets(const TZovUDFArgs& Args, TZovReportVariable& result, const String& ExprText);

    // Strings and numbers.
    /// Checks a further argument of a string or number function and returns its copy.
    TVarPtr CheckedCopy(int32_t udfnumber, const TZovUDFArgs& Args, std::size_t index,
                        const String& ExprText) const;
    /// Checks the kind and type of an argument of a string or number function.
    void CheckArg(int32_t udfnumber, const TZovUDFArgs& Args, std::size_t index,
                  const String& ExprText) const;
    void DoStringNumber(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                        const String& ExprText);
    String StrText(const TZovUDFArgs& Args, const String& ExprText);

    // Dates.
    void DoDate(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                const String& ExprText);

    // Datasets and aggregates.
    TZovDataSet& DataSetArg(int32_t udfnumber, const TZovUDFArgs& Args,
                            const String& ExprText) const;
    void DoDataSet(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable* result,
                   const String& ExprText);
    TZovReportVariable& Accumulator(int32_t udfnumber, const TZovUDFArgs& Args,
                                    const String& ExprText) const;
    void DoAggregate(int32_t udfnumber, const TZovUDFArgs& Args, const String& ExprText);
    void InitAggregate(int32_t udfnumber, const TZovUDFArgs& Args, const String& ExprText);
    void InitVar(const TZovUDFArgs& Args, const String& ExprText);
    /// True outside every block and on the first pass of the innermost block.
    bool FirstPass() const;

    TZovRunContext& FRun;
};

} // namespace zov
