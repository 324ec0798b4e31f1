// A fixture for direct calls of the built-in functions: pinned format settings, a report with
// its run state opened, argument builders and the result as "stored text:type".
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/settings.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/variables.h>

#include "engine/scans.h"
#include "support/test_report.h"
#include "values/builtins.h"
#include "values/values_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zov::test {

/// The report with the block controller opened as well.
class TBuiltinsReport : public TTestReport {
public:
    using TZovRTF::FManageResult;
    using TZovRTF::FScs;
};

/// An argument written as a kind letter and its stored text: n number, s string, b boolean,
/// d date-time, u type unknown, 0 an empty slot.
struct TOperand {
    char kind;
    std::u16string_view text;
};

class TBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override { UseSettings(DotSettings()); }
    void TearDown() override {
        FOwned.clear();
        FReport.reset();
        SetDefaultFormatSettings(FSaved);
    }
    /// Pins settings and makes a fresh report under them.
    void UseSettings(const TFormatSettings& fs) {
        FOwned.clear();
        SetDefaultFormatSettings(fs);
        FReport = std::make_unique<TBuiltinsReport>();
    }
    TBuiltinsReport& Report() { return *FReport; }

    /// A local value with a stored text and a type, as the evaluator makes constants.
    TZovReportVariable* Value(std::u16string_view text, TZovDataType t) {
        auto v = std::make_unique<TZovReportVariable>(FReport.get());
        v->SetLocal(true);
        v->SetAsString(String(text));
        v->SetDataType(t);
        FOwned.push_back(std::move(v));
        return FOwned.back().get();
    }
    TZovReportVariable* Num(std::u16string_view text) { return Value(text, zovdtNumber); }
    TZovReportVariable* Str(std::u16string_view text) { return Value(text, zovdtString); }
    TZovReportVariable* Bool(bool b) { return Value(b ? u"True" : u"False", zovdtBoolean); }
    TZovReportVariable* Dt(std::u16string_view text) { return Value(text, zovdtDateTime); }
    TZovReportVariable* Untyped(std::u16string_view text) { return Value(text, zovdtUnknown); }
    /// A handle on a named row, as the evaluator makes for a variable reference.
    TZovReportVariable* Handle(std::u16string_view name) {
        auto v = std::make_unique<TZovReportVariable>(FReport.get());
        v->SetVarName(String(name));
        FOwned.push_back(std::move(v));
        return FOwned.back().get();
    }

    /// The argument an operand describes.
    TZovUDFArg Make(TOperand o) {
        switch (o.kind) {
        case 'n':
            return Num(o.text);
        case 's':
            return Str(o.text);
        case 'b':
            return Value(o.text, zovdtBoolean);
        case 'd':
            return Dt(o.text);
        case 'u':
            return Untyped(o.text);
        default:
            return std::monostate{};
        }
    }
    /// The arguments operands describe, in order.
    TZovUDFArgs MakeArgs(const std::vector<TOperand>& ops) {
        TZovUDFArgs args;
        for (const TOperand& o : ops)
            args.push_back(Make(o));
        return args;
    }

    /// Calls a function with a value and returns its result as "stored text:type".
    std::string Call(int32_t id, const TZovUDFArgs& args, const String& expr = u"E") {
        TZovReportVariable& r = CallRaw(id, args, expr);
        return Shown(r);
    }
    /// Calls a function with a value and returns the holder.
    TZovReportVariable& CallRaw(int32_t id, const TZovUDFArgs& args, const String& expr = u"E") {
        auto r = std::make_unique<TZovReportVariable>(FReport.get());
        r->SetLocal(true);
        FOwned.push_back(std::move(r));
        TZovBuiltins(FReport->RunContext()).DoFunctions(id, args, FOwned.back().get(), expr);
        return *FOwned.back();
    }
    /// Calls a function without result.
    void CallNil(int32_t id, const TZovUDFArgs& args, const String& expr = u"E") {
        TZovBuiltins(FReport->RunContext()).DoFunctions(id, args, nullptr, expr);
    }
    /// The preparation step of a call.
    void Init(int32_t id, const TZovUDFArgs& args, const String& expr = u"E") {
        TZovBuiltins(FReport->RunContext())
            .InitFunctions(id, args, expr, static_cast<int32_t>(args.size()));
    }

    /// "stored text:type" of a variable; the stored text, not the display form.
    static std::string Shown(const TZovReportVariable& v) {
        TZovDataType t = v.DataType();
        TZovReportVariable raw = v;
        raw.SetDataType(zovdtString);
        return ToUtf8(raw.AsString()) + ":" + ToUtf8(DataTypeToText(t));
    }
    /// "text:type" of a row of the report's list.
    std::string Row(std::u16string_view name) {
        int32_t n = FReport->GetVarNumber(name);
        if (n == 0) return "<missing>";
        return ToUtf8(FReport->GetVarByNumber(n)) + ":" +
               ToUtf8(DataTypeToText(FReport->GetVarTypeByNumber(n)));
    }

    /// Makes datasets the run's datasets A, B, ...
    void UseDataSets(const arrdataset& ds) {
        FReport->Run().DataSets = ds;
        FReport->SetAliases(ds);
    }

private:
    TFormatSettings FSaved = DefaultFormatSettings();
    std::unique_ptr<TBuiltinsReport> FReport;
    std::vector<std::unique_ptr<TZovReportVariable>> FOwned;
};

} // namespace zov::test
