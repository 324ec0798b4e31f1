/*
 * Holds one process-wide pixels-per-inch value, 96 until a positive one replaces it.
 */
#include <zovrtf/settings.h>

#include <atomic>

namespace zov {

namespace {
std::atomic<int> gPixelsPerInch{96};
}

int ScreenPixelsPerInch() {
    return gPixelsPerInch.load();
}

void SetScreenPixelsPerInch(int ppi) {
    if (ppi > 0) gPixelsPerInch.store(ppi);
}

} // namespace zov
