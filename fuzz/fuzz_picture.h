// One body for the picture decoder targets: any bytes must decode or fail with the library's
// own error, within the size limits.
#pragma once

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include <cstddef>
#include <cstdint>
#include <span>

// A host with little memory: claimed sizes are bounded by the data present, and what a
// picture may still claim beyond that by the host's limit (16 MB of pixels here, so that the
// sanitizers' quarantine of freed canvases stays within the run's memory limit).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zov::SetMaxPicturePixels(4'000'000);
    return 0;
}

template <auto Decode> int FuzzPictureDecoder(const uint8_t* data, size_t size) {
    try {
        (void)Decode(std::span<const uint8_t>(data, size));
    } catch (const zov::Exception&) {
        // Broken pictures are expected to fail with EInvalidGraphic.
    }
    return 0;
}
