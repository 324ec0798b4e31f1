// Runs any bytes as a template into memory: the engine must fail cleanly, never crash.
#include <zovrtf/zovrtf.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zov::TZovRTF report;
    report.SetTemplateBuffer(data, static_cast<int32_t>(size));
    zov::MemoryStream out;
    try {
        report.ExecuteStream({}, out);
    } catch (const zov::Exception&) {
        // Bad templates are expected to fail with the library's own errors.
    }
    return 0;
}
