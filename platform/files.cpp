#include "platform/files.h"

#include <zovrtf/exceptions.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zov {

namespace {

bool StatOf(const String& name, struct stat& st) {
    return !name.empty() && ::stat(ToUtf8(name).c_str(), &st) == 0;
}

std::string DirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The path a chain of symbolic links ends at, whether that file exists or not.
std::string EndOfLinks(std::string path) {
    // A longer chain fails stat with ELOOP before it gets here.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(PATH_MAX);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0) break;
        std::string next(buf.data(), static_cast<size_t>(n));
        path = next.front() == '/' ? next : DirOf(path) + "/" + next;
    }
    return path;
}

// The process's umask, read where the kernel shows it: setting it to read it back would,
// for that moment, let files that other threads create be open to everyone.
mode_t ReadUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    // Without /proc: once, the first time a report creates a file.
    static const mode_t once = [] {
        const mode_t mask = ::umask(077);
        ::umask(mask);
        return mask;
    }();
    return once;
}

mode_t NewFileMode() {
    return 0666 & ~ReadUmask();
}

// Names of the named temporary files alive in the process, for a signal handler: signals
// belong to the process, so this is process-wide. A slot's name is whole before the slot is
// marked as holding one, so the handler never reads half a name.
struct TNamedSlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled or emptied, 2 holds a name
    char Path[PATH_MAX] = {};
};
constexpr int kNamedSlots = 64;
TNamedSlot namedSlots[kNamedSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// The slot now holding the name, or -1 when all are taken or the name is too long; such a
// file is still removed by its guard, only not from a signal handler.
int RememberName(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kNamedSlots; ++i) {
        int expected = 0;
        if (namedSlots[i].State.compare_exchange_strong(expected, 1)) {
            std::memcpy(namedSlots[i].Path, path.c_str(), path.size() + 1);
            namedSlots[i].State.store(2);
            return i;
        }
    }
    return -1;
}

void ForgetName(int slot) {
    if (slot < 0) return;
    namedSlots[slot].State.store(1);
    namedSlots[slot].Path[0] = '\0';
    namedSlots[slot].State.store(0);
}

// mkstemp creates the file with mode 0600, so no other user can read the report data.
// Returns the handle, or -1 with errno set.
int CreateUniqueHandle(const std::string& dir, const std::string& prefix, std::string& name) {
    std::string templ = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd >= 0) name = buf.data();
    return fd;
}

[[noreturn]] void RaiseCannotCreate(const std::string& file, int error) {
    throw EFOpenError("Cannot create file \"" + file + "\". " + std::strerror(error));
}

[[noreturn]] void RaiseCannotCreateTemp(const std::string& dir, int error) {
    throw EInOutError("Cannot create a temporary file in \"" + dir + "\". " + std::strerror(error));
}

} // namespace

// The handle of a new temporary file and its name, empty when it has none.
std::pair<int, std::string> TTempFile::Create(const std::string& dir, const std::string& prefix,
                                              TTempFileName how, const std::string& forFile) {
    if (how == TTempFileName::tfUnnamedWherePossible) {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, std::string()};
        // The file system refuses unnamed files (or the directory is wrong, which the named
        // file then reports).
    }
    std::string name;
    const int fd = CreateUniqueHandle(dir, prefix, name);
    const int error = errno;
    if (fd < 0 && forFile.empty()) RaiseCannotCreateTemp(dir, error);
    // The file it becomes cannot be made either.
    if (fd < 0) RaiseCannotCreate(forFile, error);
    return {fd, name};
}

namespace {

// dir/<prefix> and six random letters or digits.
std::string RandomName(const std::string& dir, const std::string& prefix) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Only a collision check follows, so a weak source does no harm.
        for (auto& r : random)
            r = static_cast<unsigned char>(std::rand());
    }
    std::string name = dir + "/" + prefix;
    for (unsigned char r : random)
        name += letters[r % (sizeof letters - 1)];
    return name;
}

// Gives an open unnamed file the name path; the error number, or 0.
int LinkHandle(int fd, const std::string& path) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    if (error == EEXIST) return error;
    // Without /proc; this form needs more privileges on older kernels.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return error;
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
        const int error = errno;
        throw EInOutError("Cannot rename \"" + ToUtf8(from) + "\" to \"" + ToUtf8(to) + "\". " +
                          std::strerror(error));
    }
}

String ExtractFileDir(const String& fileName) {
    auto slash = fileName.find_last_of(u'/');
    if (slash == String::npos) return u".";
    if (slash == 0) return u"/";
    return fileName.substr(0, slash);
}

TOutputTarget ResolveOutputTarget(const String& fileName) {
    const std::string given = ToUtf8(fileName);
    auto fail = [&given](int error) { RaiseCannotCreate(given, error); };
    struct stat st {};
    if (given.empty()) fail(ENOENT);
    if (::stat(given.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(EISDIR);
        // A pipe's reader or a device must get the bytes; replacing the node would lose them.
        if (!S_ISREG(st.st_mode)) return {TOutputKind::okDirect, fileName, 0};
        // Only the permission bits: a set-user-ID bit must not pass to a file another user
        // writes.
        return {TOutputKind::okRegularFile, FromUtf8(EndOfLinks(given)), st.st_mode & 0777};
    }
    if (errno != ENOENT) fail(errno);
    std::string path = EndOfLinks(given);
    if (::stat(DirOf(path).c_str(), &st) != 0) fail(errno);
    if (!S_ISDIR(st.st_mode)) fail(ENOTDIR);
    return {TOutputKind::okNewFile, FromUtf8(path), NewFileMode()};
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
    std::string name;
    const int fd = CreateUniqueHandle(ToUtf8(dir), ToUtf8(prefix), name);
    if (fd < 0) RaiseCannotCreateTemp(ToUtf8(dir), errno);
    ::close(fd);
    return FromUtf8(name);
}

TTempFile::TTempFile(const String& prefix)
    : TTempFile(ToUtf8(TempDirectory()), ToUtf8(prefix), std::string(),
                TTempFileName::tfUnnamedWherePossible) {}

TTempFile::TTempFile(const String& dir, const String& prefix, const String& forFile,
                     TTempFileName name)
    : TTempFile(ToUtf8(dir), ToUtf8(prefix), ToUtf8(forFile), name) {}

TTempFile::TTempFile(const std::string& dir, const std::string& prefix, const std::string& forFile,
                     TTempFileName name)
    : TTempFile(Create(dir, prefix, name, forFile), forFile.empty() ? dir + "/" + prefix : forFile,
                prefix) {}

TTempFile::TTempFile(std::pair<int, std::string> created, std::string messageName,
                     std::string prefix)
    : FileStream(created.first, std::move(messageName)), FPrefix(std::move(prefix)),
      FName(FromUtf8(created.second)) {
    if (!created.second.empty()) FSlot = RememberName(created.second);
}

TTempFile::~TTempFile() {
    if (!FName.empty()) DeleteFile(FName);
    ForgetName(FSlot);
}

void TTempFile::LinkAs(const String& target, mode_t mode) {
    Flush();
    const std::string to = ToUtf8(target);
    if (::fchmod(Handle(), mode) != 0) {
        const int error = errno;
        throw EInOutError("Cannot change the mode of \"" + to + "\". " + std::strerror(error));
    }
    if (!FName.empty()) {
        RenameFile(FName, target);
    } else if (const int error = LinkHandle(Handle(), to); error == EEXIST) {
        // A file is there: link beside it under a fresh name, then rename over it, so that
        // readers see the old file or the new one, never none.
        std::string fresh;
        int linked = EEXIST;
        for (int attempt = 0; attempt < 100 && linked == EEXIST; ++attempt) {
            fresh = RandomName(DirOf(to), FPrefix);
            linked = LinkHandle(Handle(), fresh);
        }
        if (linked != 0) RaiseCannotCreate(to, linked);
        const int slot = RememberName(fresh);
        try {
            RenameFile(FromUtf8(fresh), target);
        } catch (const EInOutError&) {
            ::unlink(fresh.c_str());
            ForgetName(slot);
            throw;
        }
        ForgetName(slot);
    } else if (error != 0) {
        RaiseCannotCreate(to, error);
    }
    FName.clear();
    ForgetName(FSlot);
    FSlot = -1;
}

void RemoveTemporaryFiles() noexcept {
    for (TNamedSlot& slot : namedSlots)
        if (slot.State.load() == 2) ::unlink(slot.Path);
}

} // namespace zov
