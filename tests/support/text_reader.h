// Reading RTF files as a word processor does, many at a time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zov::test {

/// Converts RTF files to UTF-8 text with LibreOffice, as tools/rtf-to-text.sh does one file at
/// a time, but in a single LibreOffice run (each run takes seconds to start).
/// The files' names must differ. Returns each file's text, without a byte-order mark, by the
/// path given; a file LibreOffice could not read has no entry.
std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files);

/// The text as a reader compares it, as tools/compare-text.sh does: without a byte-order mark,
/// blank lines and blanks (any Unicode white space) at line ends, each line ended by "\n"
/// whatever ended it before.
std::string ReaderText(std::string_view text);

/// A report to read back: its name, its RTF file and the text a reader must see in it.
struct TReadBack {
    std::string Name;
    std::string RtfFile;
    std::string Expected;
};

/// Reads every report back in one LibreOffice run and expects each to show its text. A report
/// that differs is kept in the test output folder as savePrefix + its name + ".rtf".
void ExpectReadBack(const std::vector<TReadBack>& reports, const std::string& savePrefix);

} // namespace zov::test
