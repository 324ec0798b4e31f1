// The state of one evaluation of an expression block.
#pragma once

#include <zovrtf/zovrtf.h>

#include <zovrtf/picture.h>
#include <zovrtf/variables.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zov {

// The objects one evaluation creates; all are freed when the evaluation ends, also when it
// raises. Dataset fields are never owned.
struct TZovRTF::TEvalState {
    std::vector<TZovUDFArg> ArgStack;
    std::vector<std::unique_ptr<TZovReportVariable>> Variables;
    std::vector<std::unique_ptr<TZovPicture>> Pictures;
    std::vector<std::unique_ptr<MemoryStream>> Streams;
    std::vector<int32_t> SkipIifNumbers;
    String ExprText;

    TZovReportVariable* NewVariable(TZovBaseReport* owner, bool local) {
        Variables.push_back(std::make_unique<TZovReportVariable>(owner));
        Variables.back()->SetLocal(local);
        return Variables.back().get();
    }
    std::vector<TZovUDFArg> PopArgs(int32_t count) {
        auto n = static_cast<size_t>(
            std::clamp<int32_t>(count, 0, static_cast<int32_t>(ArgStack.size())));
        std::vector<TZovUDFArg> args(ArgStack.end() - static_cast<std::ptrdiff_t>(n),
                                     ArgStack.end());
        ArgStack.resize(ArgStack.size() - n);
        return args;
    }
};

} // namespace zov
