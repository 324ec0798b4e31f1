// What the built-in functions see of the run that evaluates them: the report's public side
// (its variables and dataset aliases), the run's datasets, its number settings and its current
// block. The engine gives it; the rest of the run state stays the engine's.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/scan_info.h>
#include <zovrtf/settings.h>

#include <vector>

namespace zov {

class TZovBaseReport;

/// A run as the built-in functions see it.
class TZovRunContext {
public:
    /// The report of the run: its variables and the aliases of its datasets.
    virtual TZovBaseReport& Report() = 0;
    /// The datasets of the run, by alias number; a position may hold null.
    virtual const std::vector<TZovDataSet*>& DataSets() const = 0;
    /// The number and date settings of the run.
    virtual const TFormatSettings& FormatSettings() const = 0;
    /// The current block's record, null outside every block or before a run.
    virtual const TZovScanInfo* CurrentScanInfo() const = 0;

protected:
    ~TZovRunContext() = default;
};

} // namespace zov
