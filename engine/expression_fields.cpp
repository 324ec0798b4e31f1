// Evaluation of expression blocks: an argument stack fed by the items of the block, calls of
// built-in and user-defined functions, and the short-circuit of IIF.
#include "engine/expression_fields.h"

#include "engine/row_content.h"
#include "engine/scans.h"
#include "language/language_tables.h"
#include "language/value_render.h"
#include "platform/date_time.h"
#include "values/builtins.h"

#include <zovrtf/picture.h>
#include <zovrtf/variables.h>

#include <algorithm>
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
            throw EIllegalFunctionUse(u"Illegal function use: " + st.ExprText +
                                      u" - dataset field " + rc.Field + u" not found");
        }
        TZovDataSet* ds = FDFiles[static_cast<size_t>(CtoN(rc.Dalias))];
        st.ArgStack.emplace_back(&ds->Field(rc.NField));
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

void TZovRTF::OutUDF(const TZovCmItem& begin) {
    const TZovRowContent& rc = begin.rc;
    FScs->SetCurrentScan(begin.scannum);

    TZovEvalLease lease(FSpareEvalStates);
    TEvalState& st = *lease;
    st.ExprText = rc.Field;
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
            ExecUDF(udfnumber, args, static_cast<int32_t>(args.size()), result, st.ExprText);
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
            if ((*ms)->Size() > 0) FOutf->CopyFrom(**ms, 0);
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
        TZovBuiltins(*this).InitFunctions(udfnumber, args, st.ExprText,
                                          static_cast<int32_t>(args.size()));
    }
    st.ArgStack.emplace_back(std::monostate{});
}

void TZovRTF::InitSkipUDF(const TZovCmItem& begin) {
    TZovEvalLease lease(FSpareEvalStates);
    TEvalState& st = *lease;
    st.ExprText = begin.rc.Field;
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
        TZovBuiltins builtins(*this);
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
