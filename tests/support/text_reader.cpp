/*
 * Turns RTF files into text by running outside converters through the shell, then reduces text to
 * what is worth comparing. ReadRtfFilesAsText is the one path into LibreOffice: ExpectReadBack
 * calls it directly, ReadRtfFilesWith through numbered copies, and the other readers get one
 * command per file. Success is judged by the output file being there, not by the exit status.
 * Output goes to a scratch directory that is removed on return, so texts are loaded into memory
 * first. ReaderText and Words share one table of blanks and so agree on what white space is.
 */
#include "support/text_reader.h"

#include "platform/char_class.h"
#include "support/rtf_check.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zov::test {

namespace fs = std::filesystem;

// Output names come from the file name without its extension, so a/x.rtf and b/x.rtf would both
// end in out/x.txt and one text would stand for both.
std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files) {
    std::map<std::string, std::string> texts;
    if (files.empty()) return texts;
    TScratchDir dir;
    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // that is already open and holds the usual profile.
    std::string command = "soffice -env:UserInstallation=file://" + dir.Path() +
                          "/profile --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                          ShellQuoted(dir.File("out"));
    for (const std::string& f : files)
        command += " " + ShellQuoted(f);
    // One status for many files cannot tell which of them failed, so it is dropped and the loop
    // below looks for each output.
    RunCommand(command + " > /dev/null 2>&1");
    for (const std::string& f : files) {
        const fs::path txt =
            fs::path(dir.File("out")) / fs::path(f).filename().replace_extension(".txt");
        if (!fs::exists(txt)) continue;
        std::string text = ReadFileBytes(txt.string());
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        texts[f] = std::move(text);
    }
    return texts;
}

namespace {

// The white space of Unicode beyond ASCII, in UTF-8; LibreOffice writes some of it at the ends
// of lines (a no-break space, a six-per-em space).
constexpr std::string_view kWideBlanks[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The bytes of the blank that ends line, or 0.
size_t TrailingBlank(std::string_view line) {
    // The length is returned, not a flag, so that a caller cuts a whole UTF-8 sequence; cutting
    // one byte of a three-byte blank would leave broken text.
    if (!line.empty() && IsSpace(line.back())) return 1;
    for (std::string_view blank : kWideBlanks)
        if (line.ends_with(blank)) return blank.size();
    return 0;
}

} // namespace

// For example, "a \r\n\r\nb" becomes "a\nb\n": the blank goes, the empty line goes, and the last
// line gains its end.
std::string ReaderText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string lines;
    while (!text.empty()) {
        // The last line may have no end mark; find_first_of then gives npos, which min turns into
        // the length of the rest.
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        // Repeated because blanks of several kinds can follow each other, each with its own
        // length.
        while (size_t blank = TrailingBlank(line))
            line.remove_suffix(blank);
        // "\r\n" is taken as two line ends with an empty line between them; dropping empty lines
        // makes it count once.
        if (!line.empty()) {
            lines += line;
            lines += '\n';
        }
        // Without the min, an unterminated last line would ask for one byte more than is left,
        // which remove_prefix does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// Failures here do not stop the loop, so one bad report does not hide the results of those after
// it.
void ExpectReadBack(const std::vector<TReadBack>& reports, const std::string& savePrefix) {
    std::vector<std::string> files;
    for (const TReadBack& r : reports)
        files.push_back(r.RtfFile);
    const auto texts = ReadRtfFilesAsText(files);
    for (const TReadBack& r : reports) {
        SCOPED_TRACE(r.Name);
        const std::string source = r.Source.empty() ? "" : ReadFileBytes(r.Source);
        EXPECT_EQ(NewFaults(ReadFileBytes(r.RtfFile), source), "")
            << "the report is not well formed";
        auto text = texts.find(r.RtfFile);
        if (text == texts.end()) {
            ADD_FAILURE() << "LibreOffice could not read the report";
            continue;
        }
        const std::string actual = ReaderText(text->second);
        const std::string expected = ReaderText(r.Expected);
        if (actual != expected) {
            fs::create_directories(ZOV_TEST_OUTPUT_DIR);
            // Overwriting is needed because copy_file throws when a copy from an earlier run is
            // still there.
            fs::copy_file(r.RtfFile, fs::path(ZOV_TEST_OUTPUT_DIR) / (savePrefix + r.Name + ".rtf"),
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(actual, expected);
    }
}

std::string ReaderName(TReader reader) {
    switch (reader) {
    case TReader::LibreOffice:
        return "LibreOffice";
    case TReader::AbiWord:
        return "AbiWord";
    case TReader::Pandoc:
        return "pandoc";
    case TReader::Unrtf:
        return "unrtf";
    }
    return "";
}

namespace {

// The enumerator's value is the index, so this list must keep the order of TReader.
const char* ReaderProgram(TReader reader) {
    constexpr const char* programs[] = {"soffice", "abiword", "pandoc", "unrtf"};
    return programs[static_cast<int>(reader)];
}

// The shell command that writes the text of the RTF file in to out.
std::string ReadCommand(TReader reader, const std::string& in, const std::string& out) {
    switch (reader) {
    case TReader::AbiWord:
        return "abiword --to=txt --to-name=" + ShellQuoted(out) + " " + ShellQuoted(in);
    case TReader::Pandoc:
        return "pandoc -f rtf -t plain --wrap=none -o " + ShellQuoted(out) + " " + ShellQuoted(in);
    case TReader::Unrtf:
        // Its HTML carries every character; its plain text only ASCII.
        return "unrtf --html --nopict " + ShellQuoted(in) + " | python3 " +
               ShellQuoted(std::string(ZOV_TEST_SUPPORT_DIR) + "/html_text.py") + " > " +
               ShellQuoted(out);
    case TReader::LibreOffice:
        break;
    }
    // LibreOffice is not run by this command; "false" fails and writes no file.
    return "false";
}

} // namespace

bool HaveReader(TReader reader) {
    return RunCommand(std::string("command -v ") + ReaderProgram(reader) + " > /dev/null 2>&1") ==
           0;
}

std::map<std::string, std::string> ReadRtfFilesWith(TReader reader,
                                                    const std::vector<std::string>& files) {
    if (reader == TReader::LibreOffice) {
        // One LibreOffice run reads files of one name only once: copies by number.
        TScratchDir dir;
        std::vector<std::string> copies;
        for (size_t i = 0; i < files.size(); ++i) {
            copies.push_back(dir.File(std::to_string(i) + ".rtf"));
            fs::copy_file(files[i], copies.back());
        }
        std::map<std::string, std::string> byCopy = ReadRtfFilesAsText(copies);
        std::map<std::string, std::string> texts;
        // Results are keyed by the copy's path, so copy i leads back to files[i]; a copy without a
        // text leaves its original without an entry.
        for (size_t i = 0; i < files.size(); ++i)
            if (auto t = byCopy.find(copies[i]); t != byCopy.end()) texts[files[i]] = t->second;
        return texts;
    }
    TScratchDir dir;
    std::map<std::string, std::string> texts;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string out = dir.File(std::to_string(i) + ".txt");
        // The brackets make the redirection cover both programs of a pipeline, as unrtf needs.
        RunCommand("(" + ReadCommand(reader, files[i], out) + ") 2> /dev/null");
        if (fs::exists(out)) texts[files[i]] = ReadFileBytes(out);
    }
    return texts;
}

namespace {

// Marks that steer the direction of text, and the byte-order mark: no part of a word.
constexpr std::string_view kInvisibleMarks[] = {
    "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD",
    "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xEF\xBB\xBF",
};

// A word a reader may draw as the border of a table, as wide as it lays the table out: "+",
// "|", "-", "=" and ":" only.
bool IsTableBorder(std::string_view w) {
    return w.find_first_not_of("+|-=:") == std::string_view::npos;
}

} // namespace

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Runs at each blank and once at the end. Neighbouring blanks leave the word empty, and the
    // empty check comes first because IsTableBorder is true of an empty word.
    auto endWord = [&] {
        if (!word.empty() && !IsTableBorder(word)) words.push_back(word);
        word.clear();
    };
    while (!text.empty()) {
        size_t skip = 0;
        // A mark is skipped without ending the word, so letters on both sides of it stay joined.
        for (std::string_view mark : kInvisibleMarks)
            if (text.starts_with(mark)) skip = mark.size();
        if (skip > 0) {
            text.remove_prefix(skip);
            continue;
        }
        // Only a one-byte blank can match here, since the view holds one byte; the wide ones are
        // looked for at the front of the text just below.
        size_t blank = TrailingBlank(text.substr(0, 1));
        for (std::string_view wide : kWideBlanks)
            if (text.starts_with(wide)) blank = wide.size();
        if (blank > 0) {
            endWord();
            text.remove_prefix(blank);
            continue;
        }
        // Longer characters are copied byte by byte. Their later bytes cannot start a match in
        // either table, because every entry begins with a UTF-8 lead byte.
        word += text.front();
        text.remove_prefix(1);
    }
    endWord();
    return words;
}

} // namespace zov::test
