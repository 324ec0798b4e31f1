// Reading RTF files as a word processor does, many at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zov::test {

/// Converts RTF files to UTF-8 text with LibreOffice, the way the shared rtf-to-text tool does
/// one file at a time, but in a single LibreOffice run (each run takes seconds to start).
/// The files' names must differ. Returns each file's text, without a byte-order mark, by the
/// path given; a file LibreOffice could not read has no entry.
std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files);

/// Compares a text with the expected one through the shared compare-text tool (blank lines,
/// trailing blanks and line ends do not count). Empty when they match, else the tool's diff.
std::string CompareText(const std::string& actual, const std::string& expected);

} // namespace zov::test
