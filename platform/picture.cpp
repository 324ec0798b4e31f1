/*
 * Recognises a picture by its leading bytes, decodes it and keeps it either as RGBA pixels or as
 * metafile bytes with a physical size. The loaders funnel down: a file name becomes a byte buffer,
 * LoadFromBytes picks a decoder, and the result goes through AssignBitmap or AssignMetafile. Those
 * two check their arguments before they clear the old content, so a load that is refused leaves
 * the previous picture in place. The size checks are shared with the decoders, which need them
 * before they allocate, and use one pixel limit common to the whole process.
 */
#include <zovrtf/picture.h>

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>

#include "platform/picture_loaders.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <string>

namespace zov {

namespace {

// Atomic because decoding threads may read the limit while another changes it. A new value applies
// to later checks, not to pictures already stored.
std::atomic<uint64_t> gMaxPicturePixels{TZovPicture::MaxPixels};

// The size test comes first so that memcmp cannot read past a short input. Callers pass sv
// literals because a signature may contain zero bytes, which would end a plain C string.
bool StartsWith(std::span<const uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Pixels at the screen's resolution from hundredths of a millimetre, rounded half away
// from zero.
int32_t MMToScreenPixels(int32_t mm) {
    // The product is taken in 64 bits because it can pass the 32-bit range. At 96 pixels per inch,
    // 1000 gives (96000 + 1270) / 2540 = 38.
    const int64_t scaled = int64_t{mm} * ScreenPixelsPerInch();
    return static_cast<int32_t>((scaled + (scaled < 0 ? -1270 : 1270)) / 2540);
}

} // namespace

// Looks at signatures alone, so a match does not promise that the decoder will accept the data.
// The EMF and plain WMF tests cannot both match: the third byte is 0 in one and 9 in the other.
TZovImageFileFormat DetectImageFileFormat(std::span<const uint8_t> bytes) {
    using namespace std::string_view_literals;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return TZovImageFileFormat::iffPng;
    if (StartsWith(bytes, "\xFF\xD8\xFF"sv)) return TZovImageFileFormat::iffJpeg;
    if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv))
        return TZovImageFileFormat::iffGif;
    if (StartsWith(bytes, "BM"sv)) return TZovImageFileFormat::iffBmp;
    // An enhanced metafile opens with its header record (type 1) carrying " EMF" at 40.
    if (StartsWith(bytes, "\x01\0\0\0"sv) && bytes.size() >= 44 &&
        std::memcmp(bytes.data() + 40, " EMF", 4) == 0)
        return TZovImageFileFormat::iffEmf;
    if (StartsWith(bytes, "\xD7\xCD\xC6\x9A"sv)) return TZovImageFileFormat::iffWmf;
    // A Windows metafile without a placeable header: type 1 or 2, 9-word header, version 1 or 3.
    if (bytes.size() >= 18 && (bytes[0] == 1 || bytes[0] == 2) && bytes[1] == 0 && bytes[2] == 9 &&
        bytes[3] == 0 && bytes[4] == 0 && (bytes[5] == 1 || bytes[5] == 3))
        return TZovImageFileFormat::iffWmf;
    return TZovImageFileFormat::iffUnknown;
}

void RaiseInvalidImage(std::string_view format, std::string_view detail) {
    throw EInvalidGraphic("Invalid " + std::string(format) + " image: " + std::string(detail));
}

// The sides are tested before their product, so the multiplication is reached only for sides
// within MaxSide.
void CheckDecodedSize(std::string_view format, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) RaiseInvalidImage(format, "width or height is 0");
    if (width > uint64_t{TZovPicture::MaxSide} || height > uint64_t{TZovPicture::MaxSide} ||
        width * height > MaxPicturePixels())
        RaiseInvalidImage(format, std::to_string(width) + " x " + std::to_string(height) +
                                      " pixels is too large");
}

// maxPixels is the most the caller's remaining data could expand to. Call CheckDecodedSize first,
// since the product here has no limit of its own, and call this before allocating the output.
void CheckDataFills(std::string_view format, uint64_t width, uint64_t height, uint64_t maxPixels) {
    if (width * height > maxPixels)
        RaiseInvalidImage(format, "the image data is too short for " + std::to_string(width) +
                                      " x " + std::to_string(height) + " pixels");
}

uint64_t MaxPicturePixels() {
    return gMaxPicturePixels.load();
}

// Zero is ignored and keeps the current limit.
void SetMaxPicturePixels(uint64_t pixels) {
    if (pixels > 0) gMaxPicturePixels.store(pixels);
}

// For a metafile FWidth stays 0; the pixel width is worked out on each call from the physical
// width and the screen resolution.
int32_t TZovPicture::Width() const {
    return IsMetafile() ? MMToScreenPixels(FMMWidth) : FWidth;
}

int32_t TZovPicture::Height() const {
    return IsMetafile() ? MMToScreenPixels(FMMHeight) : FHeight;
}

// Resets the fields of both kinds, so the Assign methods need to set just their own.
void TZovPicture::Clear() {
    FKind = gkNone;
    FWidth = FHeight = 0;
    FPixels.clear();
    FMetafile.clear();
    FMMWidth = FMMHeight = 0;
}

uint32_t TZovPicture::Pixel(int32_t x, int32_t y) const {
    assert(FKind == gkBitmap && x >= 0 && y >= 0 && x < FWidth && y < FHeight &&
           "pixel outside the bitmap");
    // Rows run from the top without padding: with a width of 10, pixel (3, 2) starts at (2 * 10 +
    // 3) * 4 = 92.
    const uint8_t* p = FPixels.data() + (size_t(y) * size_t(FWidth) + size_t(x)) * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void TZovPicture::AssignBitmap(int32_t width, int32_t height, std::span<const uint8_t> rgba) {
    AssignBitmap(width, height, std::vector<uint8_t>(rgba.begin(), rgba.end()));
}

void TZovPicture::AssignBitmap(int32_t width, int32_t height, std::vector<uint8_t>&& rgba) {
    if (width < 0 || height < 0)
        throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " +
                              std::to_string(height));
    // An empty size means an empty picture here, so it must be handled before CheckDecodedSize,
    // which raises on 0.
    if (width == 0 || height == 0) {
        Clear();
        return;
    }
    CheckDecodedSize("bitmap", uint64_t(width), uint64_t(height));
    const uint64_t expected = uint64_t(width) * uint64_t(height) * 4;
    // The length must match exactly because Pixel computes offsets from the width and height
    // without looking at the buffer's length.
    if (rgba.size() != expected)
        throw EInvalidGraphic("Bitmap data of " + std::to_string(rgba.size()) +
                              " bytes does not match " + std::to_string(width) + " x " +
                              std::to_string(height) + " RGBA pixels");
    Clear();
    FKind = gkBitmap;
    FWidth = width;
    FHeight = height;
    FPixels = std::move(rgba);
}

void TZovPicture::AssignMetafile(TZovGraphicKind kind, std::vector<uint8_t> bytes, int32_t mmWidth,
                                 int32_t mmHeight) {
    if (kind != gkEnhMetafile && kind != gkWinMetafile)
        throw EInvalidGraphic("A metafile must be enhanced or Windows");
    if (mmWidth <= 0 || mmHeight <= 0 || bytes.empty())
        throw EInvalidGraphic("A metafile needs bytes and a physical size above 0");
    Clear();
    FKind = kind;
    FMetafile = std::move(bytes);
    FMMWidth = mmWidth;
    FMMHeight = mmHeight;
}

void TZovPicture::LoadFromFile(const String& fileName) {
    LoadFromFile(ToUtf8(fileName));
}

void TZovPicture::LoadFromFile(const std::string& fileName) {
    FileStream file(fileName, TFileMode::fmOpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
    file.ReadBuffer(bytes.data(), bytes.size());
    LoadFromBytes(std::span<const uint8_t>(bytes));
}

void TZovPicture::LoadFromBytes(std::string_view bytes) {
    LoadFromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void TZovPicture::LoadFromBytes(std::span<const uint8_t> bytes) {
    TZovDecodedBitmap bitmap;
    switch (DetectImageFileFormat(bytes)) {
    case TZovImageFileFormat::iffPng:
        bitmap = DecodePng(bytes);
        break;
    case TZovImageFileFormat::iffJpeg:
        bitmap = DecodeJpeg(bytes);
        break;
    case TZovImageFileFormat::iffGif:
        bitmap = DecodeGif(bytes);
        break;
    case TZovImageFileFormat::iffBmp:
        bitmap = DecodeBmp(bytes);
        break;
    case TZovImageFileFormat::iffEmf:
    case TZovImageFileFormat::iffWmf: {
        // Both metafile formats share this case, so detection runs again to choose the reader.
        TZovMetafileData m = DetectImageFileFormat(bytes) == TZovImageFileFormat::iffEmf
                                 ? ReadEmf(bytes)
                                 : ReadWmf(bytes);
        AssignMetafile(m.Kind, std::move(m.Bytes), m.MMWidth, m.MMHeight);
        // Leaves before AssignBitmap below, which would replace the metafile just stored.
        return;
    }
    case TZovImageFileFormat::iffUnknown:
        throw EInvalidGraphic("Unknown picture format");
    }
    AssignBitmap(bitmap.Width, bitmap.Height, std::move(bitmap.Rgba));
}

} // namespace zov
