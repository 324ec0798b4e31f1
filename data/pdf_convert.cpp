/*
 * Converts RTF files to PDF by running LibreOffice as a child process. A TZovPdfConverter checks
 * that the program exists and makes a private profile folder, which its destructor removes.
 * Convert starts one process for a whole batch, waits for it up to a time limit, then judges each
 * job by the file it left and moves good PDFs into place; it returns one text per job, empty on
 * success. While a process runs its group stands in a shared table, from which StopPdfConversions
 * can kill it. ExecutePdf joins the steps for a single report.
 */
#include <zovrtf/data/pdf_convert.h>

#include "data/source_values.h"
#include "platform/files.h"

#include <zovrtf/exceptions.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace zov {

namespace {

// A directory can pass the X_OK test too, hence the check for a regular file.
bool IsExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The first three bytes of a PDF file, to tell a whole conversion from a failed one.
bool LooksLikePdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    return in.read(head, 5) && std::memcmp(head, "%PDF-", 5) == 0;
}

// Only the last extension goes: a.b.rtf gives a.b. Convert finds each PDF by this stem in one
// folder, so the stems of a batch must differ.
std::string BaseStem(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The process groups of the conversions running, for a signal handler: a conversion runs in
// a group of its own, which a signal to the command does not reach.
constexpr int kGroupSlots = 64;
std::atomic<pid_t> runningGroups[kGroupSlots];
// The table is read in a signal handler, where an atomic that took a lock could wait for the very
// thread it interrupted.
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Notes a running group for the time the object lives; a full table only loses the
// clean-up on signals.
class TRunningGroup {
public:
    explicit TRunningGroup(pid_t group) {
        for (FSlot = 0; FSlot < kGroupSlots; ++FSlot) {
            // The first slot holding 0 is claimed. A failed exchange writes the slot's value into
            // none, so it must start at 0 again each round.
            pid_t none = 0;
            if (runningGroups[FSlot].compare_exchange_strong(none, group)) return;
        }
    }
    ~TRunningGroup() {
        if (FSlot < kGroupSlots) runningGroups[FSlot].store(0);
    }
    TRunningGroup(const TRunningGroup&) = delete;
    TRunningGroup& operator=(const TRunningGroup&) = delete;

private:
    int FSlot = 0;
};

// Waits for the process until the deadline; then ends its whole group. True when it exited
// with status 0.
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
    int status = 0;
    for (auto pause = std::chrono::milliseconds(5);;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
            // The killed process must still be reaped or it stays a zombie; a wait interrupted by
            // a signal starts again.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 5, 10, 20, 40, 80 and then 100 ms, so a short run is noticed soon and a
        // long one costs little.
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

namespace {

bool Available(const std::string& program) {
    if (program.find('/') != std::string::npos) return IsExecutable(program);
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // An empty entry in PATH means the current folder. The end position is let in so that an empty
    // last entry counts: "/bin:" gives "/bin", then ".".
    for (size_t from = 0; from <= dirs.size();) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
        if (IsExecutable(dir + "/" + program)) return true;
        from = to + 1;
    }
    return false;
}

} // namespace

void StopPdfConversions() noexcept {
    for (std::atomic<pid_t>& group : runningGroups) {
        const pid_t g = group.load();
        // Free slots must be passed over: kill with 0 would signal the caller's own group.
        if (g > 0) ::kill(-g, SIGKILL);
    }
}

void TZovPdfConverter::CheckAvailable(const std::string& program) {
    if (!Available(program)) {
        throw EIOError("PDF output needs LibreOffice: '" + program +
                       "' was not found on PATH (install LibreOffice Writer, e.g. apt-get "
                       "install libreoffice-writer)");
    }
}

TZovPdfConverter::TZovPdfConverter(TZovPdfSettings settings) : FSettings(std::move(settings)) {
    CheckAvailable(FSettings.Program);
    // A profile of its own: LibreOffice processes sharing one wait for each other or fail.
    std::string templ = ToUtf8(TempDirectory()) + "/zvrlo-XXXXXX";
    // mkdtemp writes the name it chose over the X's in templ, so FProfile is set only afterwards.
    if (::mkdtemp(templ.data()) == nullptr) {
        throw EInOutError("Cannot create a temporary folder in \"" + ToUtf8(TempDirectory()) +
                          "\". " + std::strerror(errno));
    }
    FProfile = templ;
}

TZovPdfConverter::~TZovPdfConverter() {
    std::error_code ignored;
    std::filesystem::remove_all(FProfile, ignored);
}

std::vector<std::string> TZovPdfConverter::Convert(const std::vector<TJob>& jobs,
                                                   const std::string& workDir) {
    std::vector<std::string> errors(jobs.size());
    if (jobs.empty()) return errors;
    const std::string outDir = workDir + "/pdf";
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    std::vector<std::string> args = {FSettings.Program,
                                     "-env:UserInstallation=file://" + FProfile,
                                     "--headless",
                                     "--invisible",
                                     "--nologo",
                                     "--norestore",
                                     "--nolockcheck",
                                     "--convert-to",
                                     "pdf:writer_pdf_Export",
                                     "--outdir",
                                     outDir};
    for (const TJob& job : jobs) {
        // A file name that begins with "-" must not read as an option.
        args.push_back(std::filesystem::absolute(job.Rtf).string());
    }
    // argv points into the strings of args, so args must not change from here to the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that a process past its time is ended with all it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which is why WaitUntil and TRunningGroup can use
    // the pid for the group.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::ranges::fill(errors, "cannot start " + FSettings.Program + ": " + std::strerror(rc));
        return errors;
    }
    const TRunningGroup running(pid);
    // The limit grows with the batch but has a floor: with MinSeconds 60 and SecondsPerDocument
    // 10, three jobs get 60 seconds and nine get 90.
    const int seconds = std::max(FSettings.MinSeconds,
                                 FSettings.SecondsPerDocument * static_cast<int>(jobs.size()));
    bool timedOut = false;
    // The exit status is not used: the files decide below, so one document that fails does not
    // spoil the others. A timeout fails them all.
    WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(seconds), timedOut);

    for (size_t i = 0; i < jobs.size(); ++i) {
        const std::string made = outDir + "/" + BaseStem(jobs[i].Rtf) + ".pdf";
        if (!timedOut && LooksLikePdf(made)) {
            // rename works only within one file system and replaces an old PDF in one step, so
            // workDir must share the target's file system.
            if (::rename(made.c_str(), jobs[i].Pdf.c_str()) == 0) continue;
            errors[i] = "cannot put the PDF in place: " + std::string(std::strerror(errno));
        } else {
            errors[i] = timedOut ? FSettings.Program + " took longer than " +
                                       std::to_string(seconds) + " seconds"
                                 : FSettings.Program + " made no PDF of it";
        }
        std::filesystem::remove(made, ec);
    }
    return errors;
}

void ExecutePdf(TZovRTF& report, const arrdataset& datasets, const std::string& pdfFile,
                const TZovPdfSettings& settings) {
    // Made first, so that a missing program is reported before the report is run.
    TZovPdfConverter converter(settings);
    const std::string folder = std::filesystem::path(pdfFile).parent_path().string();
    // The work folder is placed beside the PDF, which suits the rename in Convert. A bare file
    // name has an empty parent, taken as ".".
    const TWorkFolder work(folder.empty() ? "." : folder);
    const std::string rtf = work.Path() + "/report.rtf";
    report.SetOutFile(std::string_view(rtf));
    report.Execute(datasets);
    const std::vector<std::string> errors = converter.Convert({{rtf, pdfFile}}, work.Path());
    if (!errors[0].empty()) throw EIOError(pdfFile + ": " + errors[0]);
}

} // namespace zov
