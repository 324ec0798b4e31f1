// Uncompressed BMP files (1, 4, 8, 16, 24 and 32 bits, with or without bit-field masks).
#include "platform/picture_loaders.h"

#include "platform/little_endian.h"

#include <bit>
#include <string>

namespace zov {

namespace {

constexpr uint32_t biRgb = 0;
constexpr uint32_t biBitFields = 3;
constexpr uint32_t biAlphaBitFields = 6;

// One channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;

    // Mask 0x03E0 gives Shift 5 and Max 31. A zero mask leaves Max at 0, which is why Value must
    // test Mask before it divides.
    explicit TChannel(uint32_t mask) : Mask(mask) {
        if (mask == 0) return;
        Shift = std::countr_zero(mask);
        Max = mask >> Shift;
    }
    // absent is the result for a channel without a mask. The product is 64-bit because a wide mask
    // times 255 overflows 32 bits. With a 5-bit channel, 16 becomes 16 * 255 / 31 = 131 and 31
    // becomes 255.
    uint8_t Value(uint32_t pixel, uint8_t absent) const {
        if (Mask == 0) return absent;
        return static_cast<uint8_t>(uint64_t((pixel & Mask) >> Shift) * 255 / Max);
    }
};

} // namespace

TZovDecodedBitmap DecodeBmp(std::span<const uint8_t> bytes) {
    TLeReader r(bytes);
    constexpr uint64_t fileHeaderSize = 14;
    const uint32_t bitsOffset = r.U32(10);
    const uint32_t infoSize = r.U32(14);
    // The reads are not tested one by one; Failed is asked after a group of them, before their
    // values decide anything.
    if (r.Failed()) RaiseInvalidImage("BMP", "the header is truncated");

    int64_t width = 0;
    int64_t height = 0;
    uint32_t bitCount = 0;
    uint32_t compression = biRgb;
    uint32_t colorsUsed = 0;
    uint32_t paletteEntrySize = 4;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    if (infoSize == 12) {
        // The old core header: 16-bit sizes and 3-byte palette entries.
        width = r.U16(18);
        height = r.I16(20);
        bitCount = r.U16(24);
        paletteEntrySize = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        width = r.I32(18);
        height = r.I32(22);
        bitCount = r.U16(28);
        compression = r.U32(30);
        colorsUsed = r.U32(46);
        // The fourth mask, alpha, is read for compression 6 or a header of at least 56 bytes;
        // otherwise it stays 0 and the pixels come out opaque. Both layouts put the first mask at
        // 14 + 40 = 54, so one formula serves them.
        if (compression == biBitFields || compression == biAlphaBitFields) {
            // Masks follow a 40-byte header, or sit inside the larger ones.
            for (int i = 0; i < (compression == biAlphaBitFields || infoSize >= 56 ? 4 : 3); ++i)
                masks[i] = r.U32(fileHeaderSize + 40 + uint64_t(i) * 4);
        }
    } else {
        RaiseInvalidImage("BMP", "header size " + std::to_string(infoSize) + " is not supported");
    }
    if (r.Failed()) RaiseInvalidImage("BMP", "the header is truncated");

    // A negative height means that the top row is stored first. It is negated in 64 bits, where
    // even the lowest 32-bit value has a positive counterpart.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) RaiseInvalidImage("BMP", "width or height is 0");
    // Must come before the stride and buffer size are computed, as it bounds both sides.
    CheckDecodedSize("BMP", uint64_t(width), uint64_t(height));

    const bool masked = compression == biBitFields || compression == biAlphaBitFields;
    // Masks are accepted with 16 or 32 bits per pixel, the depths that the loop below reads
    // through TChannel.
    if (compression != biRgb && !(masked && (bitCount == 16 || bitCount == 32)))
        RaiseInvalidImage("BMP",
                          "compression " + std::to_string(compression) + " is not supported");
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        RaiseInvalidImage("BMP", std::to_string(bitCount) + " bits per pixel is not supported");
    }
    if (!masked && bitCount == 16) {
        masks[0] = 0x7C00; // 5-5-5 is the layout of an unmasked 16-bit bitmap
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    // An unmasked 32-bit bitmap keeps its fourth byte unused: the pixels are opaque.
    if (!masked && bitCount == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // The palette sits between the headers (and masks of a 40-byte header) and the bits.
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        const uint32_t maxColors = 1u << bitCount;
        // A count of 0 stands for a full table, and a count beyond what the depth can index is
        // cut: at 4 bits both 0 and 300 give 16.
        const uint32_t count = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        const uint64_t paletteOffset = fileHeaderSize + infoSize;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = paletteOffset + uint64_t(i) * paletteEntrySize;
            // A table cut short by the end of the data keeps the entries that fit; only a table
            // without a single entry is an error.
            if (!r.Has(at, paletteEntrySize)) break;
            // Entries are stored blue, green, red. They are packed with red in the high byte and
            // opaque alpha, and the fourth byte of a longer entry is ignored.
            palette.push_back(uint32_t{r.U8(at + 2)} << 24 | uint32_t{r.U8(at + 1)} << 16 |
                              uint32_t{r.U8(at)} << 8 | 0xFF);
        }
        if (palette.empty()) RaiseInvalidImage("BMP", "the colour table is missing");
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits make 120 bits, and (120 + 31)
    // / 32 * 4 = 16.
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    // This one test covers all rows; the loop below reads through plain pointers without checking
    // again.
    if (!r.Has(bitsOffset, stride * uint64_t(height)))
        RaiseInvalidImage("BMP", "the pixel data is truncated");

    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    TZovDecodedBitmap out;
    out.Width = static_cast<int32_t>(width);
    out.Height = static_cast<int32_t>(height);
    out.Rgba.resize(uint64_t(width) * uint64_t(height) * 4);
    for (int64_t y = 0; y < height; ++y) {
        // The output starts with the top row, so a bottom-up file is read from its end: with
        // height 3, y = 0 takes stored row 2.
        const uint8_t* src =
            bytes.data() + bitsOffset + stride * uint64_t(topDown ? y : height - 1 - y);
        uint8_t* dst = out.Rgba.data() + uint64_t(y) * uint64_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            uint32_t rgba = 0x000000FF;
            if (bitCount <= 8) {
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 is bit 8, so byte
                // 1 shifted by 8 - 4 - 0 = 4; x = 3 is bit 12 and shifts by 0.
                const uint64_t bit = uint64_t(x) * bitCount;
                const unsigned index =
                    (src[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                // Indexes past the colour table are black, as a palette device shows them.
                if (index < palette.size()) rgba = palette[index];
            } else if (bitCount == 24) {
                const uint8_t* p = src + x * 3;
                rgba = uint32_t{p[2]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 8 | 0xFF;
            } else {
                const uint8_t* p = src + x * (bitCount / 8);
                const uint32_t pixel = bitCount == 16
                                           ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                           : uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                                 uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
                rgba = uint32_t{red.Value(pixel, 0)} << 24 | uint32_t{green.Value(pixel, 0)} << 16 |
                       uint32_t{blue.Value(pixel, 0)} << 8 | alpha.Value(pixel, 255);
            }
            dst[0] = uint8_t(rgba >> 24);
            dst[1] = uint8_t(rgba >> 16);
            dst[2] = uint8_t(rgba >> 8);
            dst[3] = uint8_t(rgba);
        }
    }
    return out;
}

} // namespace zov
