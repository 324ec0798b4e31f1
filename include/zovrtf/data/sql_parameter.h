// Values for the named parameters of report queries, the same for every database.
#pragma once

#include <zovrtf/dataset.h>

#include <string>

namespace zov {

/// A value for a named parameter of a query (":B_Id", "@B_Id" or "$B_Id", written so).
struct TZovSqlParameter {
    std::string Name;
    TZovMemValue Value;
};

} // namespace zov
