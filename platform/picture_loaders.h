// Decoders behind TZovPicture: one per file format, chosen by the first bytes.
#pragma once

#include <zovrtf/picture.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zov {

/// The graphic file formats recognised by their headers.
enum class TZovImageFileFormat { iffUnknown, iffPng, iffJpeg, iffGif, iffBmp, iffEmf, iffWmf };

/// The format that the first bytes announce.
TZovImageFileFormat DetectImageFileFormat(std::span<const uint8_t> bytes);

/// A decoded bitmap: RGBA, row-major from the top row.
struct TZovDecodedBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgba;
};

/// A metafile kept as bytes with its physical size in hundredths of a millimetre.
struct TZovMetafileData {
    TZovGraphicKind Kind = gkNone;
    std::vector<uint8_t> Bytes;
    int32_t MMWidth = 0;
    int32_t MMHeight = 0;
};

/// Raises EInvalidGraphic "Invalid <format> image: <detail>".
[[noreturn]] void RaiseInvalidImage(std::string_view format, std::string_view detail);
/// Raises EInvalidGraphic unless width x height is a size a decoder may allocate: both above
/// 0, neither above TZovPicture::MaxSide, at most MaxPicturePixels() pixels.
void CheckDecodedSize(std::string_view format, uint64_t width, uint64_t height);
/// Raises EInvalidGraphic "the image data is too short for W x H pixels" when width x height is
/// more than the most pixels the compressed data present can yield.
void CheckDataFills(std::string_view format, uint64_t width, uint64_t height, uint64_t maxPixels);

TZovDecodedBitmap DecodePng(std::span<const uint8_t> bytes);
TZovDecodedBitmap DecodeJpeg(std::span<const uint8_t> bytes);
/// The first frame, composed on the logical screen; transparent where the frame leaves it.
TZovDecodedBitmap DecodeGif(std::span<const uint8_t> bytes);
TZovDecodedBitmap DecodeBmp(std::span<const uint8_t> bytes);
/// Checks an enhanced metafile's header and takes the physical size from its frame.
TZovMetafileData ReadEmf(std::span<const uint8_t> bytes);
/// Checks a Windows metafile's header; a placeable header gives the size and is dropped.
TZovMetafileData ReadWmf(std::span<const uint8_t> bytes);

} // namespace zov
