/*
 * Gives the demo tests a temporary working directory, a recorder in place of the shell opener, and
 * readers for the files a run writes. The directory and the recorder change process-wide state in
 * their constructors and put it back in their destructors, so a test holds them as locals around
 * the code it drives. ReadAll loads a report and PictureGroups scans its bytes once, following
 * brace depth to tell picture data from the rest.
 */
#include "demo_test_support.h"

#include <QFile>

#include <cctype>
#include <cstdlib>

namespace zov::demo::test {

TScratchCwd::TScratchCwd() : FOld(QDir::currentPath()) {
    QDir::setCurrent(FDir.path());
}

TScratchCwd::~TScratchCwd() {
    // Runs before the members are destroyed, so the directory is no longer the current one when
    // FDir removes it.
    QDir::setCurrent(FOld);
}

QStringList TScratchCwd::Entries() const {
    return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TRecordingOpener::TRecordingOpener(int result) {
    // The lambda keeps this, so the recorder must stay at one address until the destructor resets
    // the opener.
    SetShellOpener([this, result](const String& fileName, int showCmd) {
        FCalls.push_back({QString::fromStdU16String(fileName), showCmd});
        return result;
    });
}

TRecordingOpener::~TRecordingOpener() {
    SetShellOpener({});
}

std::vector<TPictGroup> PictureGroups(const std::string& rtf) {
    std::vector<TPictGroup> result;
    int depth = 0;
    int pictDepth = -1; // depth of the open picture group, -1 outside one
    bool groupStart = false;
    size_t i = 0;
    const size_t n = rtf.size();
    auto isAlpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < n) {
        char c = rtf[i];
        if (c == '{') {
            ++depth;
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (depth == pictDepth) pictDepth = -1;
            --depth;
            groupStart = false;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n && isAlpha(rtf[i + 1])) {
            size_t j = i + 1;
            while (j < n && isAlpha(rtf[j]))
                ++j;
            std::string word = rtf.substr(i + 1, j - i - 1);
            size_t numStart = j;
            if (j < n && (rtf[j] == '-' || isDigit(rtf[j]))) ++j;
            while (j < n && isDigit(rtf[j]))
                ++j;
            long param = j > numStart ? std::strtol(rtf.c_str() + numStart, nullptr, 10) : 0;
            if (j < n && rtf[j] == ' ') ++j;
            // Counts as a picture only as the first control word after "{"; line breaks in between
            // are allowed.
            if (word == "pict" && groupStart) {
                result.emplace_back();
                pictDepth = depth;
            } else if (pictDepth == depth && j > numStart) {
                result.back().Words[word] = param;
            }
            if (word == "bin") {
                if (pictDepth == depth) result.back().BinBytes += static_cast<size_t>(param);
                // Raw bytes may hold braces or backslashes, so they are jumped over: "\bin5 "
                // moves j five bytes past the space.
                j += static_cast<size_t>(param);
            }
            groupStart = false;
            i = j;
            continue;
        }
        if (c == '\\') { // a control symbol
            i += 2;
            groupStart = false;
            continue;
        }
        // Digits in groups nested inside the picture are left out, because depth is then greater
        // than pictDepth.
        if (pictDepth == depth && std::isxdigit(static_cast<unsigned char>(c)))
            result.back().HexDigits += 1;
        if (c != '\r' && c != '\n') groupStart = false;
        ++i;
    }
    return result;
}

std::string ReadAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace zov::demo::test
