// Evaluation of expression blocks: an argument stack fed by the items of the block, calls of
// built-in and user-defined functions, and the short-circuit of IIF.
#include "engine/expression_fields.h"
#include "rtf/template_cursor.h"

#include "engine/row_content.h"
#include "engine/run_state.h"
#include "engine/scans.h"
#include "language/language_tables.h"
#include "language/value_render.h"
#include "platform/date_time.h"
#include "platform/numbers.h"
#include "values/builtins.h"
#include "values/var_text.h"

#include <zovrtf/picture.h>
#include <zovrtf/variables.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <variant>

namespace zov {

namespace {

bool IsAccumulator(int32_t n) {
    return n == zovfnSUM || n == zovfnCTN || n == zovfnCTS;
}

TZovReportVariable* AsVariable(const TZovUDFArg& a) {
    auto* p = std::get_if<TZovReportVariable*>(&a);
    return p != nullptr ? *p : nullptr;
}

} // namespace

// A third argument NORESET of SUM, CTN and CTS is a keyword, never a variable.
void TZovRTF::ApplyNoReset(int32_t udfnumber, TZovUDFArgs& args, TEvalState& st) {
    if (!IsAccumulator(udfnumber) || args.size() != 3) return;
    TZovReportVariable* v = AsVariable(args[2]);
    if (v == nullptr || UpperCaseAscii(TrimString(v->Name())) != u"NORESET") return;
    // The local keeps the keyword's name: the aggregate tells NORESET by it.
    TZovReportVariable* flag = st.NewVariable(this, true);
    flag->SetVarName(v->Name());
    flag->SetAsBoolean(false);
    args[2] = flag;
}

void TZovRTF::PushArgumentItem(TZovCmItem& item, TEvalState& st, bool compute) {
    int32_t id = item.id;
    TZovRowContent& rc = item.rc;
    if (id == cmiVariable) {
        TZovReportVariable* v = st.NewVariable(this, false);
        v->SetVarName(rc.Field);
        st.ArgStack.emplace_back(v);
        return;
    }
    if (id == cmiDataFieldDot || id == cmiDataFieldColon) {
        if (!compute) {
            st.ArgStack.emplace_back(std::monostate{});
            return;
        }
        ResolveField(rc);
        if (rc.DefinedType != rcdata) {
            throw EIllegalFunctionUse(u"Illegal function use: " + *st.ExprText +
                                      u" - dataset field " + rc.Field + u" not found");
        }
        st.ArgStack.emplace_back(&FieldDataSet(rc).Field(rc.NField));
        return;
    }
    TZovReportVariable* v = st.NewVariable(this, true);
    if (compute) {
        switch (id) {
        case cmiNumber:
            v->SetAsString(rc.Field);
            v->SetDataType(zovdtNumber);
            break;
        case cmiBoolean:
            v->SetAsString(rc.Field);
            v->SetDataType(zovdtBoolean);
            break;
        case cmiDate: {
            auto num = [&](size_t from, size_t len) {
                int value = 0;
                for (size_t i = from; i < from + len && i < rc.Field.size(); ++i) {
                    value = value * 10 + (rc.Field[i] - u'0');
                }
                return value;
            };
            // {YYYY-MM-DD}: year, month and day at fixed places.
            v->SetAsDate(EncodeDate(num(1, 4), num(6, 2), num(9, 2)));
            break;
        }
        default:
            v->SetAsString(rc.Field);
            break;
        }
    }
    st.ArgStack.emplace_back(v);
}

TZovUDFResult TZovRTF::NewResult(int32_t udfnumber, TEvalState& st) {
    switch (FunctionResultType(FUDFList, udfnumber)) {
    case udfrNil:
        return std::monostate{};
    case udfrTZovReportVariable:
        return st.NewVariable(this, true);
    case udfrTPicture:
        st.Pictures.push_back(std::make_unique<TZovPicture>());
        return st.Pictures.back().get();
    case udfrTMemoryStream:
        st.Streams.push_back(std::make_unique<MemoryStream>());
        return st.Streams.back().get();
    default:
        break;
    }
    String name;
    if (udfnumber < 0) {
        name = String(BaseFunctionRow(udfnumber).name);
    } else if (FUDFList != nullptr && udfnumber < FUDFList->Count()) {
        name = FUDFList->Functions().GetItem(udfnumber).Name();
    }
    throw EIllegalFunctionUse(u"Result type defined in function" + name + u" is not supported");
}

namespace {

// A value on the number evaluator's stack. Fields, variables and constants are read when an
// operator takes them, as the general path reads its arguments.
// No member initializers: an evaluation's stack is not cleared ahead, each slot is set whole
// when it is pushed.
// A place of the evaluator's stack: only the member its kind names is read, so a place is
// set by its kind and that member alone.
struct TNumberSlot {
    enum TKind : uint8_t { Field, Variable, Constant, Number, Boolean, None };
    TKind Kind;
    TZovCmItem* Item;    ///< Variable, Constant: the item
    TZovField* FieldRef; ///< Field
    long double Value;   ///< Number
    bool Flag;           ///< Boolean
};

bool IsCondition(int32_t udfnumber) {
    return udfnumber == zovfnIF || udfnumber == zovfnELSIF || udfnumber == zovfnWHILE;
}

// The number a slot gives an operator, as the general path's copy of it reads; false where only
// the general path can tell (another type, a missing variable, a text that is no number).
bool SlotNumber(const TNumberSlot& s, TZovRTF& report, TZovReportVariable& handle,
                TZovReportVariable& local, long double& v) {
    switch (s.Kind) {
    case TNumberSlot::Number:
        v = s.Value;
        return true;
    case TNumberSlot::Field:
        return TZovBuiltins::FieldType2VarType(s.FieldRef->DataType()) == zovdtNumber &&
               TZovBuiltins::NumberOf(s.FieldRef, v);
    case TNumberSlot::Variable:
        if (ItemVarNumber(report, *s.Item) == 0) return false;
        handle.Reset(&report);
        handle.SetVarName(s.Item->rc.Field);
        return handle.DataType() == zovdtNumber && TZovBuiltins::NumberOf(&handle, v);
    case TNumberSlot::Constant: {
        // Read once per run and separator: the text reads the same every record.
        TZovCmItem& item = *s.Item;
        const char16_t separator = DefaultFormatSettings().DecimalSeparator;
        if (item.ConstantKnown && item.ConstantSeparator == separator) {
            v = item.ConstantValue;
            return true;
        }
        local.Reset(&report);
        local.SetLocal(true);
        local.SetAsString(item.rc.Field);
        local.SetDataType(zovdtNumber);
        if (!TZovBuiltins::NumberOf(&local, v)) return false;
        item.ConstantValue = v;
        item.ConstantSeparator = separator;
        item.ConstantKnown = true;
        return true;
    }
    default:
        return false;
    }
}

// SUM of a kept or computed number into a variable that keeps one, stored as the aggregate's
// preparation and step store it (a first pass starts from 0); false, with nothing changed,
// where they would do more: make the total, read a text, fail.
bool SumKeptNumber(TZovRTF& report, const TZovScanInfo* scan, const TNumberSlot& value,
                   const TZovCmItem& targetItem) {
    const String& target = targetItem.rc.Field;
    long double add = 0;
    if (value.Kind == TNumberSlot::Number) {
        add = GeneralRoundTrip(value.Value); // what the general path's local copy holds
    } else if (value.Kind == TNumberSlot::Variable) {
        const int32_t from = ItemVarNumber(report, *value.Item);
        if (from == 0 || !report.VarList().NumberOf(from - 1, add)) return false;
    } else {
        return false;
    }
    const int32_t to = TrimView(target).empty() ? 0 : ItemVarNumber(report, targetItem);
    if (to == 0) return false;
    long double total = 0;
    if (scan != nullptr && !scan->FirstPass() && !report.VarList().NumberOf(to - 1, total))
        return false;
    total += add;
    if (!std::isfinite(total)) return false;
    report.VarList().SetNumber(to - 1, target, total);
    return true;
}

} // namespace

// Expressions of fields, variables and number constants under the number operators, ending,
// if at all, in := or SUM into a variable: most expressions of a report's rows.
bool TZovRTF::NumberExprShape(const TZovCmItem& begin) const {
    int depth = 0, operators = 0;
    std::vector<bool> direct; // whether a stack place was pushed by a variable item
    for (size_t i = FCm->Next; i < FCm->Items.size(); ++i) {
        const TZovCmItem& item = FCm->Items[i];
        switch (item.id) {
        case cmiExprEnd:
            return depth == 1 && operators > 0;
        case cmiVariable:
        case cmiNumber:
        case cmiDataFieldColon:
        case cmiDataFieldDot:
            direct.push_back(item.id == cmiVariable);
            ++depth;
            break;
        case cmiExecuteUDF: {
            const int32_t n = item.udfnumber;
            if (IsCondition(n)) {
                // The condition of a block, as the last call.
                const bool last = i + 1 < FCm->Items.size() && FCm->Items[i + 1].id == cmiExprEnd;
                if (item.parcount != 1 || depth < 1 || !last) return false;
                direct.back() = false;
                ++operators;
                break;
            }
            const bool store = n == zovfnSYS_LET || n == zovfnSUM;
            if (item.parcount != 2 || depth < 2 || (!store && !TZovBuiltins::IsNumberOperator(n)))
                return false;
            if (store) {
                // The target written directly, the last call, and no value to decide on.
                const bool last = i + 1 < FCm->Items.size() && FCm->Items[i + 1].id == cmiExprEnd;
                if (!last || !direct.back() || begin.IsManage) return false;
            }
            direct.resize(direct.size() - 1);
            direct.back() = false;
            --depth;
            ++operators;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Runs an expression of NumberExprShape on a stack of numbers. Until the last call stores
// anything, whatever the general path would decide otherwise (a type, a missing variable, a
// raise) sends the expression back to it from its first item, with nothing changed.
bool TZovRTF::OutNumberExpr(const TZovCmItem& begin, TEvalState& st) {
    const size_t start = FCm->Next;
    const int32_t startFpnt = FTpl->Pnt, startLastFpnt = FCm->LastFpnt, startLastId = FCm->LastId;
    auto giveBack = [&] {
        FCm->Next = start;
        FTpl->Pnt = startFpnt;
        FCm->LastFpnt = startLastFpnt;
        FCm->LastId = startLastId;
        return false;
    };
    auto MadeLocal = [this](TZovReportVariable& v) -> TZovReportVariable& {
        v.Reset(this);
        v.SetLocal(true);
        return v;
    };
    auto MadeHandle = [this](TZovReportVariable& v, const String& name) {
        v.Reset(this);
        v.SetVarName(name);
    };
    TNumberSlot stack[16];
    stack[0].Kind = TNumberSlot::None; // the result of an expression that leaves none
    int depth = 0;
    bool stored = false;
    try {
        for (;;) {
            TZovCmItem& item = CmNextItem();
            if (item.id == cmiExprEnd) break;
            if (depth == static_cast<int>(std::size(stack))) return giveBack();
            TNumberSlot& top = stack[depth];
            switch (item.id) {
            case cmiVariable:
                top.Kind = TNumberSlot::Variable;
                top.Item = &item;
                ++depth;
                continue;
            case cmiNumber:
                top.Kind = TNumberSlot::Constant;
                top.Item = &item;
                ++depth;
                continue;
            case cmiDataFieldColon:
            case cmiDataFieldDot:
                ResolveField(item.rc);
                if (item.rc.DefinedType != rcdata) return giveBack();
                top.Kind = TNumberSlot::Field;
                top.FieldRef = &FieldDataSet(item.rc).Field(item.rc.NField);
                ++depth;
                continue;
            default:
                break;
            }
            if (IsCondition(item.udfnumber)) {
                // True or false as the condition reads its argument's text; a field's
                // condition also looks at the end of its data, which the general path does.
                TNumberSlot& cond = stack[depth - 1];
                TZovReportVariable* holder = &st.Value;
                switch (cond.Kind) {
                case TNumberSlot::Boolean:
                    cond.Flag = VarBooleanReadBack(cond.Flag, TrueValue(), FalseValue());
                    continue;
                case TNumberSlot::Number:
                    MadeLocal(st.Value).SetAsFloat(cond.Value);
                    break;
                case TNumberSlot::Variable:
                    if (ItemVarNumber(*this, *cond.Item) == 0) return giveBack();
                    MadeHandle(st.Handle, cond.Item->rc.Field);
                    holder = &st.Handle;
                    break;
                default:
                    return giveBack();
                }
                const bool flag = holder->AsBoolean();
                cond.Kind = TNumberSlot::Boolean;
                cond.Flag = flag;
                continue;
            }
            // A call's arguments come in its written order, an operator's right one first:
            // the value before the target, the right operand before the left.
            const int32_t n = item.udfnumber;
            TNumberSlot& first = stack[depth - 2];
            const TNumberSlot& second = stack[depth - 1];
            --depth;
            if (n == zovfnSYS_LET) {
                long double v = 0;
                int32_t row = 0;
                const String& name = second.Item->rc.Field;
                if (!SlotNumber(first, *this, st.Handle, st.Value, v) || TrimView(name).empty() ||
                    (row = ItemVarNumber(*this, *second.Item)) == 0)
                    return giveBack();
                stored = true;
                // As a handle of that name stores it, without looking the name up again; a
                // slot's number is always finite.
                assert(std::isfinite(v));
                VarList().SetNumber(row - 1, name, v);
                first.Kind = TNumberSlot::None;
                continue;
            }
            if (n == zovfnSUM && SumKeptNumber(*this, CurrentScanInfo(), first, *second.Item)) {
                stored = true;
                first.Kind = TNumberSlot::None;
                continue;
            }
            if (n == zovfnSUM) {
                // The aggregate itself, with its preparation, on arguments made as the general
                // path makes them.
                TZovUDFArg value;
                switch (first.Kind) {
                case TNumberSlot::Field:
                    value = first.FieldRef;
                    break;
                case TNumberSlot::Variable:
                    if (ItemVarNumber(*this, *first.Item) == 0) return giveBack();
                    MadeHandle(st.Value, first.Item->rc.Field);
                    value = &st.Value;
                    break;
                case TNumberSlot::Number:
                    MadeLocal(st.Value).SetAsFloat(first.Value);
                    value = &st.Value;
                    break;
                default:
                    return giveBack();
                }
                MadeHandle(st.Handle, second.Item->rc.Field);
                st.Args.assign({value, &st.Handle});
                stored = true;
                TZovBuiltins builtins(RunContext());
                builtins.InitFunctions(n, st.Args, *st.ExprText, 2);
                builtins.DoFunctions(n, st.Args, nullptr, *st.ExprText);
                first.Kind = TNumberSlot::None;
                continue;
            }
            // The divisor is read first, as the general path reads it.
            const TNumberSlot& right = first;
            const TNumberSlot& left = second;
            const bool division = n == zovfnSYS_DIV || n == zovfnSYS_PERCENT;
            long double lv = 0, rv = 0;
            if (division ? !(SlotNumber(right, *this, st.Handle, st.Value, rv) &&
                             SlotNumber(left, *this, st.Handle, st.Value, lv))
                         : !(SlotNumber(left, *this, st.Handle, st.Value, lv) &&
                             SlotNumber(right, *this, st.Handle, st.Value, rv)))
                return giveBack();
            // The result takes the left operand's place; its operands have been read.
            if (TZovBuiltins::IsComparison(n)) {
                first.Kind = TNumberSlot::Boolean;
                first.Flag = TZovBuiltins::NumberComparison(n, lv, rv);
            } else {
                const long double v = TZovBuiltins::NumberArithmetic(n, lv, rv);
                if (!std::isfinite(v) || (division && rv == 0)) return giveBack();
                // What the result's holder keeps.
                first.Kind = TNumberSlot::Number;
                first.Value = GeneralRoundTrip(v);
            }
        }
    } catch (...) {
        if (stored) throw;
        return giveBack();
    }

    const TNumberSlot& result = stack[0];
    const TZovRowContent& rc = begin.rc;
    if (result.Kind == TNumberSlot::Boolean && !begin.InDocument) {
        // A condition's flag, read back as its variable would read.
        if (begin.IsManage)
            FManageResult = VarBooleanReadBack(result.Flag, TrueValue(), FalseValue());
        return true;
    }
    if (result.Kind != TNumberSlot::None) {
        if (result.Kind == TNumberSlot::Boolean) {
            MadeLocal(st.Result).SetAsBoolean(result.Flag);
        } else {
            MadeLocal(st.Result).SetAsFloat(result.Value);
        }
    }
    if (begin.InDocument) {
        if (result.Kind == TNumberSlot::None) {
            if (!rc.sout.empty()) wr(rc.sout);
        } else {
            Render().WriteVarRTF(st.Result.AsString(), rc.fmt, rc.sout);
        }
    }
    if (begin.IsManage) FManageResult = st.Result.AsBoolean();
    return true;
}

void TZovRTF::OutUDF(TZovCmItem& begin) {
    const TZovRowContent& rc = begin.rc;
    FScs->SetCurrentScan(begin.scannum);

    TZovEvalLease lease(FEvalStates, FLentEvalStates);
    TEvalState& st = *lease;
    st.ExprText = &rc.Field;
    if (begin.NumberExpr == 0) begin.NumberExpr = FNumberExprs && NumberExprShape(begin) ? 1 : -1;
    if (begin.NumberExpr > 0 && OutNumberExpr(begin, st)) return;
    TZovUDFResult result;
    int32_t lastNumber = 0;
    for (;;) {
        TZovCmItem& item = CmNextItem();
        int32_t id = item.id;
        if (id == cmiExprEnd) break;
        if (id == cmiExecuteUDF) {
            int32_t udfnumber = item.udfnumber;
            int32_t iifnumber = item.iifnumber;
            TZovUDFArgs& args = st.PopArgs(item.parcount);
            result = NewResult(udfnumber, st);
            ApplyNoReset(udfnumber, args, st);
            ExecUDF(udfnumber, args, static_cast<int32_t>(args.size()), result, *st.ExprText);
            lastNumber = udfnumber;
            if (udfnumber == zovfnSYS_IIF_TRUE || udfnumber == zovfnSYS_IIF_FALSE) {
                // The markers leave their argument where it stands.
                st.ArgStack.insert(st.ArgStack.end(), args.begin(), args.end());
            } else {
                st.ArgStack.push_back(AsUDFArg(result));
            }
            if (udfnumber == zovfnSYS_IIF_TEST) {
                TZovReportVariable* test = AsVariable(st.ArgStack.back());
                if (test != nullptr && test->AsBoolean()) {
                    st.SkipIifNumbers.push_back(iifnumber);
                } else {
                    SkipIifPart(zovfnSYS_IIF_TRUE, iifnumber, st);
                }
            } else if (udfnumber == zovfnSYS_IIF_TRUE &&
                       std::find(st.SkipIifNumbers.begin(), st.SkipIifNumbers.end(), iifnumber) !=
                           st.SkipIifNumbers.end()) {
                SkipIifPart(zovfnSYS_IIF_FALSE, iifnumber, st);
            }
            continue;
        }
        if (IsArgumentItem(id)) {
            PushArgumentItem(item, st, true);
            continue;
        }
        throw EIOError("Undefined argument in UDF");
    }

    if (begin.InDocument) {
        TZovFieldFormat fmt = rc.fmt;
        TZovValueRender& render = Render();
        if (auto* v = std::get_if<TZovReportVariable*>(&result)) {
            String s = (*v)->AsString();
            render.WriteVarRTF(s, fmt, rc.sout);
        } else if (std::holds_alternative<TZovPicture*>(result)) {
            // The picture the handler filled, then the field's outside RTF.
            render.WriteResultRTF(result, fmt, rc.sout);
        } else if (auto* ms = std::get_if<MemoryStream*>(&result)) {
            if ((*ms)->Size() > 0) Outf()->CopyFrom(**ms, 0);
            wr(rc.sout);
        } else {
            wr(rc.sout);
        }
    }
    if (begin.IsManage) {
        auto* v = std::get_if<TZovReportVariable*>(&result);
        if (v == nullptr || *v == nullptr) throw EInvalidCast("Invalid class typecast");
        FManageResult = (*v)->AsBoolean();
    }
    (void)lastNumber;
}

bool TZovRTF::IsArgumentItem(int32_t id) {
    return id == cmiVariable || (id >= cmiNumber && id <= cmiDate) || id == cmiDataFieldDot ||
           id == cmiDataFieldColon;
}

// Passes over the items of an IIF part up to its marker, leaving on the stack what the
// skipped computation would have left, and letting the accumulating functions prepare.
void TZovRTF::SkipIifPart(int32_t endnumber, int32_t iifcommandnumber, TEvalState& st) {
    for (;;) {
        TZovCmItem& item = CmNextItem();
        int32_t id = item.id;
        if (id == cmiEnd || id == cmiExprEnd) {
            // Malformed stream: leave the end item for the caller.
            CmBackItem();
            return;
        }
        if (id == cmiExecuteUDF) {
            SkipCall(item.udfnumber, item.parcount, st);
            if (item.udfnumber == endnumber && item.iifnumber == iifcommandnumber) return;
            continue;
        }
        if (IsArgumentItem(id)) PushArgumentItem(item, st, false);
    }
}

void TZovRTF::SkipCall(int32_t udfnumber, int32_t parcount, TEvalState& st) {
    TZovUDFArgs& args = st.PopArgs(parcount);
    if (udfnumber < 0) {
        ApplyNoReset(udfnumber, args, st);
        TZovBuiltins(RunContext())
            .InitFunctions(udfnumber, args, *st.ExprText, static_cast<int32_t>(args.size()));
    }
    st.ArgStack.emplace_back(std::monostate{});
}

void TZovRTF::InitSkipUDF(const TZovCmItem& begin) {
    TZovEvalLease lease(FEvalStates, FLentEvalStates);
    TEvalState& st = *lease;
    st.ExprText = &begin.rc.Field;
    for (;;) {
        TZovCmItem& item = CmNextItem();
        int32_t id = item.id;
        if (id == cmiExprEnd) return;
        if (id == cmiEnd) {
            CmBackItem();
            return;
        }
        if (id == cmiExecuteUDF) {
            SkipCall(item.udfnumber, item.parcount, st);
        } else if (IsArgumentItem(id)) {
            PushArgumentItem(item, st, false);
        }
    }
}

void TZovRTF::ExecUDF(int32_t udfnumber, TZovUDFArgs& Args, int32_t ArgCount,
                      TZovUDFResult& UDFResult, const String& ExprText) {
    auto missing = [&](const TZovUDFArg& a, String& name) {
        TZovReportVariable* v = AsVariable(a);
        if (v == nullptr || v->Local() || GetVarNumber(v->Name()) != 0) return false;
        name = v->Name();
        return true;
    };
    String name;
    if (udfnumber < 0) {
        // Variables the call itself declares or assigns need not exist beforehand: VAR's
        // names, the accumulator of SUM, CTN and CTS, the target of := and SET; and the
        // dataset functions name a dataset, not a variable.
        for (size_t i = 0; i < Args.size(); ++i) {
            bool datasetName = udfnumber <= zovfnEOF && udfnumber >= zovfnLAST && i == 0;
            bool declared = DeclaresVariable(udfnumber, i) || datasetName;
            if (declared || !missing(Args[i], name)) continue;
            if (IsAccumulator(udfnumber)) {
                throw EIllegalFunctionUse(u"Illegal function use: " + ExprText +
                                          u" - report variable " + name + u" not found");
            }
            throw EIllegalFunctionUse(u"Illegal expression: " + ExprText + u" - report variable " +
                                      name + u" not found");
        }
        TZovBuiltins builtins(RunContext());
        builtins.InitFunctions(udfnumber, Args, ExprText, ArgCount);
        auto* holder = std::get_if<TZovReportVariable*>(&UDFResult);
        builtins.DoFunctions(udfnumber, Args, holder != nullptr ? *holder : nullptr, ExprText);
        return;
    }
    for (const TZovUDFArg& a : Args) {
        if (missing(a, name)) {
            throw EIllegalFunctionUse(u"Illegal function use: " + ExprText +
                                      u" - report variable " + name + u" not found");
        }
    }
    if (FUDFList == nullptr || udfnumber >= FUDFList->Count()) return;
    TZovUDF& f = FUDFList->Functions().GetItem(udfnumber);
    if (f.OnCalculate) f.OnCalculate(this, Args, ArgCount, UDFResult);
}

} // namespace zov
