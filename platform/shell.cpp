/*
 * Opens a file through a replaceable opener and reports the outcome as a shell result code.
 * ShellOpen takes the installed opener from a slot guarded by a mutex and falls back to XdgOpen
 * when the slot is empty. XdgOpen starts a child process, blocks until it ends and maps a spawn
 * error or the exit status to a code, which ShellErrorText can turn into a message.
 */
#include "platform/shell.h"

#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zov {

namespace {

std::mutex& OpenerMutex() {
    static std::mutex m;
    return m;
}

// A function-local static is built on first use, so an opener can be installed even during static
// initialisation. Access it only with OpenerMutex held.
TShellOpener& OpenerSlot() {
    static TShellOpener opener;
    return opener;
}

} // namespace

void SetShellOpener(TShellOpener opener) {
    std::lock_guard lock(OpenerMutex());
    OpenerSlot() = std::move(opener);
}

int ShellOpen(const String& fileName, int showCmd) {
    // The opener is copied so that it runs with the lock released. The mutex is not recursive: an
    // opener that called SetShellOpener or ShellOpen itself would otherwise deadlock.
    TShellOpener opener;
    {
        std::lock_guard lock(OpenerMutex());
        opener = OpenerSlot();
    }
    return opener ? opener(fileName, showCmd) : XdgOpen(fileName, showCmd);
}

int XdgOpen(const String& fileName, int /*showCmd: no window-show codes here*/) {
    if (fileName.empty() || !FileExists(fileName)) return SE_ERR_FNF;
    std::string file = ToUtf8(fileName);
    // A name starting with "-" would read as an option of the opener.
    if (file.front() == '-') file = "./" + file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char prog[] = "xdg-open";
    char* argv[] = {prog, file.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, so the switch below tests
    // rc.
    int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        switch (rc) {
        case ENOENT:
            return SE_ERR_NOASSOC;
        case EACCES:
            return SE_ERR_ACCESSDENIED;
        case ENOMEM:
            // This code has no name in the enum, but ShellErrorText has a text for it.
            return 8;
        default:
            return SE_ERR_OOM;
        }
    }
    int status = 0;
    // A signal can interrupt the wait; retrying still collects the child, which would otherwise
    // stay a zombie.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return SE_ERR_UNKNOWN;
    }
    // A child killed by a signal has no exit status to map.
    if (!WIFEXITED(status)) return SE_ERR_UNKNOWN;
    // xdg-open: 0 success, 1 syntax error, 2 file missing, 3 no tool, 4 action failed.
    switch (WEXITSTATUS(status)) {
    case 0:
        return SE_OK;
    case 2:
        return SE_ERR_FNF;
    case 3:
    case 4:
        return SE_ERR_NOASSOC;
    case 127:
        return SE_ERR_NOASSOC; // the opener itself could not be run
    default:
        return SE_ERR_UNKNOWN;
    }
}

String ShellErrorText(int code) {
    switch (code) {
    case 0:
        return u"The operating system is out of memory or resources.";
    case 2:
        return u"The specified file was not found.";
    case 3:
        return u"The specified path was not found.";
    case 5:
        return u"The operating system denied access to the specified file.";
    case 8:
        return u"There was not enough memory to complete the operation.";
    case 11:
        return u"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26:
        return u"A sharing violation occurred.";
    case 27:
        return u"The filename association is incomplete or invalid.";
    case 28:
        return u"The DDE transaction could not be completed because the request timed out.";
    case 29:
        return u"The DDE transaction failed.";
    case 30:
        return u"The DDE transaction could not be completed because other DDE transactions were "
               u"being processed.";
    case 31:
        return u"There is no application associated with the given filename extension.";
    case 32:
        return u"The specified dynamic-link library was not found.";
    default:
        return u"Reason unknown.";
    }
}

} // namespace zov
