// PNG through libpng's simplified reading interface, which reports errors in the image
// structure instead of jumping out of our frames.
#include "platform/picture_loaders.h"

#include <png.h>

#include <algorithm>
#include <string_view>

namespace zov {

namespace {

// Deflate yields at most 1032 bytes for each byte it reads.
constexpr uint64_t kDeflateMaxRatio = 1032;

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes of the IDAT chunks that the data holds.
uint64_t ImageDataBytes(std::span<const uint8_t> bytes) {
    uint64_t total = 0;
    uint64_t pos = 8; // after the signature
    while (pos <= bytes.size() && bytes.size() - pos >= 8) {
        const uint32_t length = BigEndian32(bytes.data() + pos);
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4);
        const uint64_t held = std::min<uint64_t>(length, bytes.size() - pos - 8);
        if (type == "IDAT") total += held;
        if (type == "IEND" || held < length) break;
        pos += uint64_t{12} + length;
    }
    return total;
}

// Bits per pixel of the colour type and bit depth in the header, which libpng has checked.
uint64_t HeaderBitsPerPixel(std::span<const uint8_t> bytes) {
    const uint8_t depth = bytes[24], colourType = bytes[25];
    const uint64_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return channels * depth;
}

// Frees libpng's state on every path out of the decoder.
struct TPngImageGuard {
    png_image Image{};
    ~TPngImageGuard() { png_image_free(&Image); }
};

} // namespace

TZovDecodedBitmap DecodePng(std::span<const uint8_t> bytes) {
    TPngImageGuard guard;
    png_image& image = guard.Image;
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        RaiseInvalidImage("PNG", image.message);
    // The header's size is checked before any pixel memory is taken.
    CheckDecodedSize("PNG", image.width, image.height);
    CheckDataFills("PNG", image.width, image.height,
                   ImageDataBytes(bytes) * kDeflateMaxRatio * 8 / HeaderBitsPerPixel(bytes));
    image.format = PNG_FORMAT_RGBA;
    TZovDecodedBitmap out;
    out.Width = static_cast<int32_t>(image.width);
    out.Height = static_cast<int32_t>(image.height);
    out.Rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Rgba.data(), 0, nullptr))
        RaiseInvalidImage("PNG", image.message);
    return out;
}

} // namespace zov
