// One body for the picture decoder targets: any bytes must decode or fail with the library's
// own error, within the size limits.
#pragma once

#include <zovrtf/exceptions.h>

#include <cstddef>
#include <cstdint>
#include <span>

template <auto Decode> int FuzzPictureDecoder(const uint8_t* data, size_t size) {
    try {
        (void)Decode(std::span<const uint8_t>(data, size));
    } catch (const zov::Exception&) {
        // Broken pictures are expected to fail with EInvalidGraphic.
    }
    return 0;
}
