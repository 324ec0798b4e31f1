#include "platform/files.h"

#include <zovrtf/exceptions.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zov {

namespace {

bool StatOf(const String& name, struct stat& st) {
    return !name.empty() && ::stat(ToUtf8(name).c_str(), &st) == 0;
}

} // namespace

bool FileExists(const String& fileName) {
    struct stat st {};
    return StatOf(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& dirName) {
    struct stat st {};
    return StatOf(dirName, st) && S_ISDIR(st.st_mode);
}

int64_t FileSizeOf(const String& fileName) {
    struct stat st {};
    return StatOf(fileName, st) ? static_cast<int64_t>(st.st_size) : -1;
}

bool DeleteFile(const String& fileName) {
    return !fileName.empty() && ::unlink(ToUtf8(fileName).c_str()) == 0;
}

void RenameFile(const String& from, const String& to) {
    if (::rename(ToUtf8(from).c_str(), ToUtf8(to).c_str()) != 0) {
        throw EInOutError("Cannot rename \"" + ToUtf8(from) + "\" to \"" + ToUtf8(to) + "\". " +
                          std::strerror(errno));
    }
}

String ExtractFileDir(const String& fileName) {
    auto slash = fileName.find_last_of(u'/');
    if (slash == String::npos) return u".";
    if (slash == 0) return u"/";
    return fileName.substr(0, slash);
}

String TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && *env != '\0') {
        String dir = FromUtf8(env);
        while (dir.size() > 1 && dir.back() == u'/')
            dir.pop_back();
        if (DirectoryExists(dir)) return dir;
    }
    return u"/tmp";
}

String CreateUniqueFile(const String& dir, const String& prefix) {
    std::string templ = ToUtf8(dir) + "/" + ToUtf8(prefix) + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkstemp creates the file with mode 0600, so no other user can read the report data.
    int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        throw EInOutError("Cannot create a temporary file in \"" + ToUtf8(dir) + "\". " +
                          std::strerror(errno));
    }
    ::close(fd);
    return FromUtf8(buf.data());
}

TTempFile::TTempFile(const String& prefix) : FName(CreateUniqueFile(TempDirectory(), prefix)) {}

TTempFile::TTempFile(const String& dir, const String& prefix)
    : FName(CreateUniqueFile(dir, prefix)) {}

TTempFile::~TTempFile() {
    if (!FName.empty()) DeleteFile(FName);
}

} // namespace zov
