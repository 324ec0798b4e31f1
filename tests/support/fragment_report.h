// A small report with a whole document inserted as a fragment between two paragraphs.
#pragma once

#include <string>

namespace zov::test {

/// The report: its own tables, the paragraph "Report before", the fragment's body with its
/// tables merged into the report's, and the paragraph "Report after".
std::string ReportWithFragment(const std::string& fragment);

} // namespace zov::test
