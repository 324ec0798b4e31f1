// The state of one evaluation of an expression block.
#pragma once

#include <zovrtf/zovrtf.h>

#include <zovrtf/picture.h>
#include <zovrtf/variables.h>

#include "engine/row_content.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zov {

/// GetVarNumber of a variable item's name, looked up again only when the names change.
inline int32_t ItemVarNumber(const TZovBaseReport& report, const TZovCmItem& item) {
    const uint64_t version = report.VarList().Version();
    if (item.VarVersion != version) {
        item.VarNumber = report.GetVarNumber(item.rc.Field);
        item.VarVersion = version;
    }
    return item.VarNumber;
}

// The objects one evaluation creates; all are freed when the evaluation ends, also when it
// raises. Dataset fields are never owned. The buffers stay with the state, which the report
// keeps for the next evaluation.
struct TZovRTF::TEvalState {
    std::vector<TZovUDFArg> ArgStack;
    std::vector<std::unique_ptr<TZovReportVariable>> Variables;
    size_t UsedVariables = 0; ///< the first ones are this evaluation's
    std::vector<std::unique_ptr<TZovPicture>> Pictures;
    std::vector<std::unique_ptr<MemoryStream>> Streams;
    std::vector<int32_t> SkipIifNumbers;
    TZovUDFArgs Args;                 ///< the arguments of the call being made
    const String* ExprText = nullptr; ///< the expression's text, the decoded item's
    // The number evaluator's variables: a handle on a named row and two values.
    TZovReportVariable Handle{nullptr};
    TZovReportVariable Value{nullptr};
    TZovReportVariable Result{nullptr};

    void Clear() {
        ArgStack.clear();
        UsedVariables = 0;
        Pictures.clear();
        Streams.clear();
        SkipIifNumbers.clear();
        Args.clear();
    }

    /// A new variable of this evaluation; one of an earlier evaluation is made new again
    /// rather than allocated.
    TZovReportVariable* NewVariable(TZovBaseReport* owner, bool local) {
        if (UsedVariables == Variables.size()) {
            Variables.push_back(std::make_unique<TZovReportVariable>(owner));
        } else {
            Variables[UsedVariables]->Reset(owner);
        }
        TZovReportVariable* v = Variables[UsedVariables++].get();
        v->SetLocal(local);
        return v;
    }
    /// Moves the top count arguments into Args.
    TZovUDFArgs& PopArgs(int32_t count) {
        auto n = static_cast<size_t>(
            std::clamp<int32_t>(count, 0, static_cast<int32_t>(ArgStack.size())));
        Args.assign(ArgStack.end() - static_cast<std::ptrdiff_t>(n), ArgStack.end());
        ArgStack.resize(ArgStack.size() - n);
        return Args;
    }
};

/// Lends an evaluation state kept by the report, or a new one, and takes it back emptied,
/// also when the evaluation raises. A nested evaluation borrows a state of its own: the first
/// `lent` states are lent, and leases end in the reverse order of their start.
template <typename TState> class TZovEvalLease {
public:
    TZovEvalLease(std::vector<std::unique_ptr<TState>>& states, std::size_t& lent) : FLent(lent) {
        if (lent == states.size()) states.push_back(std::make_unique<TState>());
        FState = states[lent].get();
        ++lent;
    }
    TZovEvalLease(const TZovEvalLease&) = delete;
    TZovEvalLease& operator=(const TZovEvalLease&) = delete;
    ~TZovEvalLease() {
        FState->Clear();
        --FLent;
    }
    TState& operator*() const { return *FState; }

private:
    std::size_t& FLent;
    TState* FState;
};

} // namespace zov
