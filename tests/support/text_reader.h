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

/// A report to read back: its name, its RTF file, the text a reader must see in it, and the RTF
/// it was made from (a template or an inserted document; empty when there is none).
struct TReadBack {
    std::string Name;
    std::string RtfFile;
    std::string Expected;
    std::string Source;
};

/// Reads every report back in one LibreOffice run and expects each to show its text, and to be
/// well formed (CheckRtf) but for the kinds of fault its source has too. A report that differs
/// is kept in the test output folder as savePrefix + its name + ".rtf".
void ExpectReadBack(const std::vector<TReadBack>& reports, const std::string& savePrefix);

/// The programs that read RTF for the tests.
enum class TReader { LibreOffice, AbiWord, Pandoc, Unrtf };
inline constexpr TReader kReaders[] = {TReader::LibreOffice, TReader::AbiWord, TReader::Pandoc,
                                       TReader::Unrtf};
/// The reader's name as messages print it.
std::string ReaderName(TReader reader);
/// True when the reader's program is installed.
bool HaveReader(TReader reader);
/// Reads RTF files with reader; each file's text in UTF-8 by the path given (the paths must
/// differ, their names need not). A file the reader could not read has no entry.
std::map<std::string, std::string> ReadRtfFilesWith(TReader reader,
                                                    const std::vector<std::string>& files);
/// The words of a text: its runs of characters between blanks (any Unicode white space),
/// without marks of text direction, and without words that could be the borders a reader
/// draws around tables ("+", "|", "-", "=" and ":" only).
std::vector<std::string> Words(std::string_view text);

} // namespace zov::test
