// The picture object: an RGBA bitmap or the bytes of an enhanced or Windows metafile.
#pragma once

#include <zovrtf/string.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

/// What a picture holds.
enum class TZovGraphicKind : uint8_t {
    gkNone = 0,        ///< nothing: the picture is empty
    gkBitmap = 1,      ///< an RGBA bitmap
    gkEnhMetafile = 2, ///< the bytes of an enhanced metafile
    gkWinMetafile = 3, ///< the bytes of a Windows metafile (without a placeable header)
};
using enum TZovGraphicKind;

/// A picture holding any graphic: empty by default, an RGBA bitmap, or metafile bytes with
/// their physical size. Loaders recognise PNG, JPEG, GIF (first frame), BMP, EMF and WMF by
/// their headers; a failure raises EInvalidGraphic and leaves the picture unchanged. A file whose
/// data is too short for the size its header claims is refused before its pixels are allocated.
class TZovPicture {
public:
    /// The default of MaxPicturePixels: decoded bitmaps larger than this many pixels are
    /// refused unless the host sets another limit.
    static constexpr uint64_t MaxPixels = 100'000'000;
    /// Widths and heights above this are refused (metafile coordinates are 16-bit).
    static constexpr int32_t MaxSide = 32767;

    /// An empty picture.
    TZovPicture() = default;

    /// Width in pixels: the bitmap's, or a metafile's physical width at the screen's pixels
    /// per inch; 0 when empty.
    int32_t Width() const;
    /// Height in pixels, as Width.
    int32_t Height() const;
    /// True when the picture holds no graphic.
    bool Empty() const { return FKind == gkNone; }
    /// What the picture holds.
    TZovGraphicKind Kind() const { return FKind; }
    /// True for an enhanced or a Windows metafile.
    bool IsMetafile() const { return FKind == gkEnhMetafile || FKind == gkWinMetafile; }
    /// Drops the graphic.
    void Clear();

    /// Holds a copy of an RGBA bitmap: row-major from the top row, 4 bytes per pixel (R, G, B,
    /// A). Raises EInvalidGraphic when the sizes are out of range or the byte count does not
    /// match; a width or height of 0 empties the picture.
    void AssignBitmap(int32_t width, int32_t height, std::span<const uint8_t> rgba);
    /// Takes over an RGBA bitmap, as the copying overload.
    void AssignBitmap(int32_t width, int32_t height, std::vector<uint8_t>&& rgba);
    /// The RGBA bytes of a bitmap (empty for other kinds).
    const std::vector<uint8_t>& Pixels() const { return FPixels; }
    /// The RGBA value of one bitmap pixel as 0xRRGGBBAA; x and y must lie inside.
    uint32_t Pixel(int32_t x, int32_t y) const;

    /// Holds the bytes of an enhanced (gkEnhMetafile) or Windows (gkWinMetafile) metafile and
    /// its physical size in hundredths of a millimetre. The bytes are kept as given.
    void AssignMetafile(TZovGraphicKind kind, std::vector<uint8_t> bytes, int32_t mmWidth,
                        int32_t mmHeight);
    /// The metafile's bytes (empty for other kinds).
    const std::vector<uint8_t>& MetafileBytes() const { return FMetafile; }
    /// The metafile's physical width in hundredths of a millimetre (0 for other kinds).
    int32_t MMWidth() const { return FMMWidth; }
    /// The metafile's physical height in hundredths of a millimetre (0 for other kinds).
    int32_t MMHeight() const { return FMMHeight; }

    /// Loads a graphic file, choosing the decoder by its first bytes. A file that cannot be
    /// opened raises EFOpenError; one that cannot be decoded raises EInvalidGraphic.
    void LoadFromFile(const String& fileName);
    /// Loads a graphic file named in UTF-8.
    void LoadFromFile(const std::string& fileName);
    /// Decodes a graphic held in memory (a file's or a blob's bytes).
    void LoadFromBytes(std::span<const uint8_t> bytes);
    /// Decodes a graphic held in a byte string.
    void LoadFromBytes(std::string_view bytes);

private:
    TZovGraphicKind FKind = gkNone;
    int32_t FWidth = 0;  // bitmap only
    int32_t FHeight = 0; // bitmap only
    std::vector<uint8_t> FPixels;
    std::vector<uint8_t> FMetafile;
    int32_t FMMWidth = 0;
    int32_t FMMHeight = 0;
};

} // namespace zov
