// The dataset functions, the accumulators SUM, CTN and CTS, and VAR.
#include "values/builtins.h"

#include "language/language_tables.h"
#include "values/builtins_common.h"

#include <zovrtf/zovrtf.h>

namespace zov {
namespace {

// Queries and moves datasets, keeps running totals and declares variables. DataSetArg turns an
// alias into one of the run's datasets before DoDataSet acts on it. Totals live in named report
// variables, so they last from call to call: InitAggregate creates or resets the variable, then
// DoAggregate adds to it, and both find it through Accumulator. Running DoAggregate without that
// preparation would add to whatever the variable last held.
std::u16string_view FunctionName(int32_t id) {
    switch (id) {
    case zovfnEOF:
        return u"EOF";
    case zovfnBOF:
        return u"BOF";
    case zovfnNEXT:
        return u"NEXT";
    case zovfnPRIOR:
        return u"PRIOR";
    case zovfnFIRST:
        return u"FIRST";
    case zovfnLAST:
        return u"LAST";
    case zovfnSUM:
        return u"SUM";
    case zovfnCTN:
        return u"CTN";
    default:
        return u"CTS";
    }
}

/// A third argument written as the keyword NORESET.
bool IsNoReset(const TZovUDFArg& a) {
    // Goes by the name alone, ignoring ASCII case and outer blanks, so the keyword is still
    // recognised on later calls after InitAggregate has marked it local.
    const auto* v = std::get_if<TZovReportVariable*>(&a);
    return v && UpperCaseAscii(TrimString((*v)->Name())) == u"NORESET";
}

} // namespace

// ---- EOF, BOF, NEXT, PRIOR, FIRST, LAST ----

TZovDataSet& TZovBuiltins::DataSetArg(int32_t udfnumber, const TZovUDFArgs& Args,
                                      const String& ExprText) const {
    const String name(FunctionName(udfnumber));
    const TZovReportVariable* v = ArgVar(Arg(Args, 0));
    if (v == nullptr)
        RaiseIllegalUse(ExprText, u" - dataset identifier expected as argument of function \"" +
                                      name + u"\"");
    const String alias = TrimString(v->Name());
    if (v->Local() || alias.empty())
        RaiseIllegalUse(ExprText,
                        u" - dataset identifier expected as a first argument of function \"" +
                            name + u"\"");
    const int32_t n = FRun.Report().CtoN(alias);
    // The order matters: the bounds are checked before the index is used to look for an empty
    // entry. A negative number from CtoN is treated as an unknown alias.
    if (n < 0 || n >= static_cast<int32_t>(FRun.DataSets().size()) ||
        FRun.DataSets()[static_cast<std::size_t>(n)] == nullptr)
        RaiseIllegalUse(ExprText, u" - dataset alias not found: " + alias);
    return *FRun.DataSets()[static_cast<std::size_t>(n)];
}

void TZovBuiltins::DoDataSet(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable* result,
                             const String& ExprText) {
    // Resolved first, so a bad alias raises before any dataset moves or any result is written.
    TZovDataSet& ds = DataSetArg(udfnumber, Args, ExprText);
    switch (udfnumber) {
    case zovfnEOF:
        result->SetAsBoolean(ds.Eof());
        return;
    case zovfnBOF:
        result->SetAsBoolean(ds.Bof());
        return;
    case zovfnNEXT:
        ds.Next();
        return;
    case zovfnPRIOR:
        ds.Prior();
        return;
    case zovfnFIRST:
        ds.First();
        return;
    default: // LAST
        ds.Last();
        return;
    }
}

// ---- SUM, CTN, CTS ----

TZovReportVariable& TZovBuiltins::Accumulator(int32_t udfnumber, const TZovUDFArgs& Args,
                                              const String& ExprText) const {
    // Only a named report variable can keep a total; a constant or a field in this place
    // would have nowhere to keep it.
    TZovReportVariable* acc = ArgVar(Arg(Args, 1));
    if (acc == nullptr || acc->Local() || TrimView(acc->Name()).empty())
        RaiseIllegalUse(ExprText,
                        u" - variable identifier expected as a second argument of function \"" +
                            String(FunctionName(udfnumber)) + u"\"");
    return *acc;
}

void TZovBuiltins::InitAggregate(int32_t udfnumber, const TZovUDFArgs& Args,
                                 const String& ExprText) {
    const bool noReset = Args.size() > 2 && IsNoReset(Args[2]);
    if (noReset) {
        // The keyword must never be looked up as a variable.
        TZovReportVariable* kw = ArgVar(Args[2]);
        // Needed once per keyword variable; on later passes it is local already and keeps its
        // false.
        if (!kw->Local()) {
            kw->SetLocal(true);
            kw->SetAsBoolean(false);
        }
    }
    TZovReportVariable& acc = Accumulator(udfnumber, Args, ExprText);
    const std::u16string_view name = TrimView(acc.Name());
    // Number 0 is taken as "no such variable", so an accumulator that exists is not created again.
    if (FRun.Report().GetVarNumber(name) == 0) FRun.Report().CreateVar(String(name), 0.0);
    // Inside a block the reset happens on the first pass only. Summing 10, 20 and 30 over three
    // passes gives 0 + 10 = 10, then 30, then 60. With NORESET the old total stays, so a later 5
    // would make it 65.
    if (!noReset && FirstPass()) acc.SetAsInteger(0);
}

void TZovBuiltins::DoAggregate(int32_t udfnumber, const TZovUDFArgs& Args, const String& ExprText) {
    TZovReportVariable& acc = Accumulator(udfnumber, Args, ExprText);
    long double total = acc.AsFloat();
    const TZovUDFArg& value = Arg(Args, 0);
    if (const auto* pf = std::get_if<TZovField*>(&value)) {
        const TZovField& f = **pf;
        const TZovDataSet* ds = FieldDataSet(&f);
        // Past the last record there is no row to count, so the total is left as it stands.
        if (ds != nullptr && ds->Eof()) return;
        switch (udfnumber) {
        case zovfnSUM:
            total += f.AsFloat();
            break;
        case zovfnCTN:
            // CTN counts numbers other than zero and CTS counts texts that are not blank. For 5, 0
            // and 7, SUM adds 12 and CTN adds 2; for "a", " " and "b", CTS adds 2.
            if (f.AsFloat() != 0) total += 1;
            break;
        default:
            if (!TrimString(f.AsString()).empty()) total += 1;
            break;
        }
    } else if (const TZovReportVariable* v = ArgVar(value)) {
        switch (udfnumber) {
        case zovfnSUM:
            total += v->AsFloat();
            break;
        case zovfnCTN:
            if (v->AsFloat() != 0) total += 1;
            break;
        default:
            if (!TrimString(v->AsString()).empty()) total += 1;
            break;
        }
    } else {
        // A call without result or a picture has nothing to add.
        RaiseBuiltin(u"Operand type unknown. Function \"" + String(FunctionName(udfnumber)) +
                         u"\", expression ",
                     ExprText);
    }
    // The check runs before the store, so an overflow or a NaN raises and the accumulator keeps
    // its previous total.
    acc.SetAsFloat(CheckFloat(total));
}

// ---- VAR ----

void TZovBuiltins::InitVar(const TZovUDFArgs& Args, const String& ExprText) {
    // Every argument is checked before any variable is made, so a bad call declares nothing.
    for (const TZovUDFArg& a : Args) {
        const TZovReportVariable* v = ArgVar(a);
        if (v == nullptr || v->Local() || TrimString(v->Name()).empty())
            RaiseIllegalUse(ExprText,
                            u" - VAR function may be used only with variable identifiers");
    }
    for (const TZovUDFArg& a : Args) {
        const String name = TrimString(ArgVar(a)->Name());
        // A variable that exists keeps its value, so running VAR again, for instance on each pass
        // of a loop, does not clear it. A new one starts as empty text.
        if (FRun.Report().GetVarNumber(name) == 0) FRun.Report().CreateVar(name, String());
    }
}

} // namespace zov
