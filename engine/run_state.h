// What a run of a report is working with, from its start to its end.
#pragma once

#include <zovrtf/zovrtf.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zov {

struct TZovRunState {
    bool Execute = false;     ///< a run is going on
    bool CompileOnly = false; ///< the run only compiles the template, as a check does
    arrdataset DataSets;      ///< the run's datasets, by number
    std::vector<std::pair<String, int32_t>> InDList; ///< upper-cased alias = dataset number
    bool InDListOneCharExists = false;               ///< an alias of one letter is among them
    std::vector<bool> ControlStatus; ///< per dataset: controls were already disabled
};

} // namespace zov
