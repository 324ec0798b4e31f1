// File-system services: existence, size, deletion, output targets, temporary files.
#pragma once

#include <zovrtf/stream.h>
#include <zovrtf/string.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>

namespace zov {

/// True when a file (not a directory) of that name exists.
bool FileExists(const String& fileName);
/// True when a directory of that name exists.
bool DirectoryExists(const String& dirName);
/// Size in bytes of a file, -1 when it cannot be read.
int64_t FileSizeOf(const String& fileName);
/// Deletes a file; false when it could not be deleted.
bool DeleteFile(const String& fileName);
/// Renames a file over another, atomically on one file system; raises EInOutError.
void RenameFile(const String& from, const String& to);
/// The directory of a path ("." when it has none), without a trailing separator.
String ExtractFileDir(const String& fileName);

/// What an output path names, seen before anything is written to it.
enum class TOutputKind {
    okNewFile,     ///< nothing yet: a file is created
    okRegularFile, ///< a regular file, replaced as a whole
    okDirect,      ///< a pipe, a device or the like: written to, never replaced
};

/// Where a report goes.
struct TOutputTarget {
    TOutputKind Kind = TOutputKind::okNewFile;
    String Path;     ///< symbolic links followed to their end; okDirect keeps the path given
    mode_t Mode = 0; ///< permissions of the file written: a replaced file's own, else 0666 & ~umask
};

/// Looks at an output path, following symbolic links to the file they name, existing or not.
/// Raises EFOpenError "Cannot create file ..." for a directory or a path that cannot be
/// looked at.
TOutputTarget ResolveOutputTarget(const String& fileName);

/// $TMPDIR when it names a directory, else /tmp.
String TempDirectory();
/// Creates a new empty file with mode 0600 named dir/<prefix>XXXXXX and returns its name.
/// Raises EInOutError when it cannot be created.
String CreateUniqueFile(const String& dir, const String& prefix);

/// Whether a temporary file may go without a name.
enum class TTempFileName {
    tfUnnamedWherePossible, ///< unnamed unless the file system refuses it
    tfNamed,                ///< always named, as on file systems that refuse unnamed files
};

/// A temporary file open for reading and writing. Where the file system allows it the file
/// has no name (O_TMPFILE), so nothing of it outlives the process, even a killed one;
/// elsewhere it is dir/<prefix>XXXXXX with mode 0600, removed by the destructor or by
/// RemoveTemporaryFiles. Raises EInOutError "Cannot create a temporary file in ..." when it
/// cannot be created.
class TTempFile : public FileStream {
public:
    /// In the temporary directory.
    explicit TTempFile(const String& prefix);
    /// In dir. With forFile (the file it becomes) messages name that file and a failure to
    /// create it raises EFOpenError "Cannot create file ...".
    TTempFile(const String& dir, const String& prefix, const String& forFile = String(),
              TTempFileName name = TTempFileName::tfUnnamedWherePossible);
    ~TTempFile() override;
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    /// The file's name; empty while it has none.
    const String& Name() const { return FName; }
    /// Writes what is buffered, gives the file the mode and puts it at target, atomically
    /// replacing a file there; the object no longer owns a name then. Raises EInOutError
    /// or EFOpenError.
    void LinkAs(const String& target, mode_t mode);

private:
    TTempFile(const std::string& dir, const std::string& prefix, const std::string& forFile,
              TTempFileName name);
    TTempFile(std::pair<int, std::string> created, std::string messageName, std::string prefix);
    static std::pair<int, std::string> Create(const std::string& dir, const std::string& prefix,
                                              TTempFileName how, const std::string& forFile);
    std::string FPrefix; ///< also names the fresh link that replaces a file
    String FName;
    int FSlot = -1; ///< where a signal handler finds the name
};

} // namespace zov
