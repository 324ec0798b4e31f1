#include "support/text_reader.h"

#include "platform/char_class.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zov::test {

namespace fs = std::filesystem;

std::map<std::string, std::string> ReadRtfFilesAsText(const std::vector<std::string>& files) {
    std::map<std::string, std::string> texts;
    if (files.empty()) return texts;
    TScratchDir dir;
    std::string command = "soffice -env:UserInstallation=file://" + dir.Path() +
                          "/profile --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                          ShellQuoted(dir.File("out"));
    for (const std::string& f : files)
        command += " " + ShellQuoted(f);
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
    if (!line.empty() && IsSpace(line.back())) return 1;
    for (std::string_view blank : kWideBlanks)
        if (line.ends_with(blank)) return blank.size();
    return 0;
}

} // namespace

std::string ReaderText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string lines;
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        while (size_t blank = TrailingBlank(line))
            line.remove_suffix(blank);
        if (!line.empty()) {
            lines += line;
            lines += '\n';
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

void ExpectReadBack(const std::vector<TReadBack>& reports, const std::string& savePrefix) {
    std::vector<std::string> files;
    for (const TReadBack& r : reports)
        files.push_back(r.RtfFile);
    const auto texts = ReadRtfFilesAsText(files);
    for (const TReadBack& r : reports) {
        SCOPED_TRACE(r.Name);
        auto text = texts.find(r.RtfFile);
        if (text == texts.end()) {
            ADD_FAILURE() << "LibreOffice could not read the report";
            continue;
        }
        const std::string actual = ReaderText(text->second);
        const std::string expected = ReaderText(r.Expected);
        if (actual != expected) {
            fs::create_directories(ZOV_TEST_OUTPUT_DIR);
            fs::copy_file(r.RtfFile, fs::path(ZOV_TEST_OUTPUT_DIR) / (savePrefix + r.Name + ".rtf"),
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(actual, expected);
    }
}

} // namespace zov::test
