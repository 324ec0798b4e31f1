// PNG through libpng's simplified reading interface, which reports errors in the image
// structure instead of jumping out of our frames.
#include "platform/picture_loaders.h"

#include <png.h>

namespace zov {

namespace {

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
