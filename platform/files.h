// File-system services: existence, size, deletion, temporary files.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <string>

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

/// $TMPDIR when it names a directory, else /tmp.
String TempDirectory();
/// Creates a new empty file with mode 0600 named dir/<prefix>XXXXXX and returns its name.
/// Raises EInOutError when it cannot be created.
String CreateUniqueFile(const String& dir, const String& prefix);

/// A temporary file that is deleted when the guard goes out of scope.
class TTempFile {
public:
    /// Creates the file in the temporary directory with the given prefix.
    explicit TTempFile(const String& prefix);
    /// Creates the file in the given directory with the given prefix.
    TTempFile(const String& dir, const String& prefix);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    /// The file's name.
    const String& Name() const { return FName; }
    /// Gives up ownership: the file is no longer deleted (after a rename).
    void Release() { FName.clear(); }

private:
    String FName;
};

} // namespace zov
