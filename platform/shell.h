// Opening a file with the desktop's default application.
#pragma once

#include <zovrtf/settings.h>
#include <zovrtf/string.h>

namespace zov {

/// Result codes of the shell opener; greater than 32 is success.
enum : int {
    SE_ERR_OOM = 0,
    SE_ERR_UNKNOWN = 1, ///< no listed reason
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOASSOC = 31,
    SE_OK = 42,
};

/// Opens the file through the installed opener (default: xdg-open FILE).
int ShellOpen(const String& fileName, int showCmd);

/// The default opener: runs `xdg-open FILE` with posix_spawnp (never a shell line),
/// waits for it and maps its outcome onto the result codes.
int XdgOpen(const String& fileName, int showCmd);

/// The text for a failed result code (0 to 32).
String ShellErrorText(int code);

} // namespace zov
