#include "platform/metafile.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include "platform/little_endian.h"

#include <algorithm>
#include <limits>

namespace zov {

namespace {

constexpr uint32_t emfSignature = 0x464D4520; // " EMF"
constexpr uint32_t emfVersion = 0x00010000;
constexpr uint32_t emfHeaderSize = 108;     // with the pixel-format and micrometre parts
constexpr uint32_t stretchDibBitsSize = 80; // the fixed part, before the DIB
constexpr uint32_t bitmapInfoHeaderSize = 40;
constexpr uint32_t dibRgbColors = 0;
// The reference device: a screen of 20 x 10 inches at the metafile's pixels per inch, so its
// millimetres are whole at any resolution.
constexpr int32_t deviceInchesX = 20;
constexpr int32_t deviceInchesY = 10;

int32_t MulDivRound(int64_t value, int64_t numerator, int64_t denominator) {
    const int64_t p = value * numerator;
    return static_cast<int32_t>((p + (p < 0 ? -denominator : denominator) / 2) / denominator);
}

void WriteRect(TLeWriter& w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    w.I32(left);
    w.I32(top);
    w.I32(right);
    w.I32(bottom);
}

int16_t Coordinate16(int32_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw EInvalidGraphic("The picture is too large for a Windows metafile");
    return static_cast<int16_t>(value);
}

} // namespace

std::vector<uint8_t> MakeDib(const TZovPicture& bitmap, int bitCount, int32_t pixelsPerInch) {
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    const size_t stride = (size_t(width) * size_t(bitCount) + 31) / 32 * 4;
    const int32_t pelsPerMeter = MulDivRound(pixelsPerInch, 10000, 254);
    std::vector<uint8_t> dib;
    dib.reserve(bitmapInfoHeaderSize + stride * size_t(height));
    TLeWriter w(dib);
    w.U32(bitmapInfoHeaderSize);
    w.I32(width);
    w.I32(height); // positive: bottom-up rows
    w.U16(1);      // planes
    w.U16(static_cast<uint16_t>(bitCount));
    w.U32(0); // BI_RGB
    w.U32(static_cast<uint32_t>(stride * size_t(height)));
    w.I32(pelsPerMeter);
    w.I32(pelsPerMeter);
    w.U32(0); // colours used
    w.U32(0); // colours important
    dib.resize(bitmapInfoHeaderSize + stride * size_t(height), 0);
    const std::vector<uint8_t>& rgba = bitmap.Pixels();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + size_t(y) * size_t(width) * 4;
        uint8_t* dst = dib.data() + bitmapInfoHeaderSize + size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x, src += 4) {
            if (bitCount == 32) {
                *dst++ = src[2];
                *dst++ = src[1];
                *dst++ = src[0];
                *dst++ = src[3];
                continue;
            }
            // Without an alpha channel the picture is laid over white paper.
            const unsigned a = src[3];
            for (int c = 2; c >= 0; --c)
                *dst++ = static_cast<uint8_t>((src[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return dib;
}

TZovMetafile::TZovMetafile(int32_t width, int32_t height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)),
      FPixelsPerInch(ScreenPixelsPerInch()), FMMWidth(MulDivRound(FWidth, 2540, FPixelsPerInch)),
      FMMHeight(MulDivRound(FHeight, 2540, FPixelsPerInch)) {}

void TZovMetafile::SetMMSize(int32_t mmWidth, int32_t mmHeight) {
    FMMWidth = std::max(mmWidth, 1);
    FMMHeight = std::max(mmHeight, 1);
}

void TZovMetafile::SetDibBitCount(int bitCount) {
    FDibBitCount = bitCount == 32 ? 32 : 24;
}

void TZovMetafile::Draw(const TZovPicture& picture, int32_t x, int32_t y) {
    StretchDraw(picture, TZovRect{x, y, x + picture.Width(), y + picture.Height()});
}

void TZovMetafile::StretchDraw(const TZovPicture& picture, const TZovRect& rect) {
    if (picture.Empty()) return;
    const bool mixed = picture.IsMetafile()
                           ? !FDrawings.empty()
                           : !FDrawings.empty() && FDrawings.front().MetafileKind != gkNone;
    if (mixed) throw EInvalidGraphic("A metafile picture must be the only drawing of a metafile");
    TDrawing drawing;
    drawing.Dest = rect;
    drawing.SourceWidth = picture.Width();
    drawing.SourceHeight = picture.Height();
    if (picture.IsMetafile()) {
        drawing.MetafileKind = picture.Kind();
        drawing.Metafile = picture.MetafileBytes();
        drawing.SourceMMWidth = picture.MMWidth();
        drawing.SourceMMHeight = picture.MMHeight();
    } else {
        drawing.Dib = MakeDib(picture, FDibBitCount, FPixelsPerInch);
    }
    FDrawings.push_back(std::move(drawing));
}

std::vector<uint8_t> TZovMetafile::EnhancedFromMetafile(const TDrawing& drawing) const {
    if (drawing.MetafileKind != gkEnhMetafile)
        throw EInvalidGraphic("A Windows metafile cannot be written as an enhanced metafile");
    // The picture's frame becomes the physical size; the reference device's millimetres grow
    // with it so that the drawing still fills the frame.
    std::vector<uint8_t> out = drawing.Metafile;
    TLeReader r(out);
    TLeWriter w(out);
    const int32_t left = r.I32(24), top = r.I32(28);
    const int64_t oldWidth = std::max(r.I32(32) - left, 1);
    const int64_t oldHeight = std::max(r.I32(36) - top, 1);
    w.PatchU32(32, static_cast<uint32_t>(left + FMMWidth));
    w.PatchU32(36, static_cast<uint32_t>(top + FMMHeight));
    w.PatchU32(80, static_cast<uint32_t>(MulDivRound(r.I32(80), FMMWidth, oldWidth)));
    w.PatchU32(84, static_cast<uint32_t>(MulDivRound(r.I32(84), FMMHeight, oldHeight)));
    if (r.U32(4) >= emfHeaderSize) {
        w.PatchU32(100, static_cast<uint32_t>(MulDivRound(r.I32(100), FMMWidth, oldWidth)));
        w.PatchU32(104, static_cast<uint32_t>(MulDivRound(r.I32(104), FMMHeight, oldHeight)));
    }
    return out;
}

std::vector<uint8_t> TZovMetafile::EnhancedBytes() const {
    if (FDrawings.size() == 1 && FDrawings.front().MetafileKind != gkNone)
        return EnhancedFromMetafile(FDrawings.front());

    std::vector<uint8_t> out;
    TLeWriter w(out);
    // Bounds: the device pixels the drawings touch, inclusive; empty as (0, 0, -1, -1).
    int32_t boundsLeft = 0, boundsTop = 0, boundsRight = -1, boundsBottom = -1;
    bool first = true;
    for (const TDrawing& d : FDrawings) {
        if (d.Dest.Width() <= 0 || d.Dest.Height() <= 0) continue;
        boundsLeft = first ? d.Dest.Left : std::min(boundsLeft, d.Dest.Left);
        boundsTop = first ? d.Dest.Top : std::min(boundsTop, d.Dest.Top);
        boundsRight = first ? d.Dest.Right - 1 : std::max(boundsRight, d.Dest.Right - 1);
        boundsBottom = first ? d.Dest.Bottom - 1 : std::max(boundsBottom, d.Dest.Bottom - 1);
        first = false;
    }

    w.U32(EMR_HEADER);
    w.U32(emfHeaderSize);
    WriteRect(w, boundsLeft, boundsTop, boundsRight, boundsBottom);
    WriteRect(w, 0, 0, FMMWidth, FMMHeight); // frame in hundredths of a millimetre
    w.U32(emfSignature);
    w.U32(emfVersion);
    const size_t totalBytesAt = w.Size();
    w.U32(0); // total bytes, patched below
    const size_t recordCountAt = w.Size();
    w.U32(0); // record count, patched below
    w.U16(1); // handles: only the reserved handle 0
    w.U16(0); // reserved
    w.U32(0); // description length
    w.U32(0); // description offset
    w.U32(0); // palette entries
    w.I32(deviceInchesX * FPixelsPerInch);
    w.I32(deviceInchesY * FPixelsPerInch);
    w.I32(deviceInchesX * 254 / 10); // millimetres
    w.I32(deviceInchesY * 254 / 10);
    w.U32(0);                     // pixel format size
    w.U32(0);                     // pixel format offset
    w.U32(0);                     // not OpenGL
    w.I32(deviceInchesX * 25400); // micrometres
    w.I32(deviceInchesY * 25400);
    uint32_t records = 1;

    for (const TDrawing& d : FDrawings) {
        if (d.Dest.Width() <= 0 || d.Dest.Height() <= 0) continue;
        const uint32_t bitsSize = static_cast<uint32_t>(d.Dib.size() - bitmapInfoHeaderSize);
        w.U32(EMR_STRETCHDIBITS);
        w.U32(static_cast<uint32_t>(stretchDibBitsSize + d.Dib.size()));
        WriteRect(w, d.Dest.Left, d.Dest.Top, d.Dest.Right - 1, d.Dest.Bottom - 1);
        w.I32(d.Dest.Left);
        w.I32(d.Dest.Top);
        w.I32(0); // source x, y, width, height
        w.I32(0);
        w.I32(d.SourceWidth);
        w.I32(d.SourceHeight);
        w.U32(stretchDibBitsSize);                        // BITMAPINFO offset
        w.U32(bitmapInfoHeaderSize);                      // BITMAPINFO size
        w.U32(stretchDibBitsSize + bitmapInfoHeaderSize); // bits offset
        w.U32(bitsSize);
        w.U32(dibRgbColors);
        w.U32(SRCCOPY);
        w.I32(d.Dest.Width());
        w.I32(d.Dest.Height());
        w.Bytes(d.Dib);
        ++records;
    }

    w.U32(EMR_EOF);
    w.U32(20);
    w.U32(0);  // palette entries
    w.U32(16); // palette offset
    w.U32(20); // size again, read backwards from the end
    ++records;
    w.PatchU32(totalBytesAt, static_cast<uint32_t>(out.size()));
    w.PatchU32(recordCountAt, records);
    return out;
}

std::vector<uint8_t> TZovMetafile::WindowsBytes() const {
    if (FDrawings.size() == 1 && FDrawings.front().MetafileKind != gkNone) {
        if (FDrawings.front().MetafileKind != gkWinMetafile)
            throw EInvalidGraphic("An enhanced metafile cannot be written as a Windows metafile");
        return FDrawings.front().Metafile;
    }

    std::vector<uint8_t> out;
    TLeWriter w(out);
    uint32_t maxRecord = 0;
    auto beginRecord = [&](uint32_t words, uint16_t function) {
        maxRecord = std::max(maxRecord, words);
        w.U32(words);
        w.U16(function);
    };

    w.U16(1); // a memory metafile
    w.U16(9); // header words
    w.U16(0x0300);
    const size_t totalWordsAt = w.Size();
    w.U32(0); // total words, patched below
    w.U16(0); // objects
    const size_t maxRecordAt = w.Size();
    w.U32(0); // largest record in words, patched below
    w.U16(0); // unused

    beginRecord(4, META_SETMAPMODE);
    w.U16(MM_ANISOTROPIC);
    beginRecord(5, META_SETWINDOWORG);
    w.I16(0); // y, x
    w.I16(0);
    // The window spans the frame in reference-device pixels, where the drawings lie.
    beginRecord(5, META_SETWINDOWEXT);
    w.I16(Coordinate16(MulDivRound(FMMHeight, FPixelsPerInch, 2540)));
    w.I16(Coordinate16(MulDivRound(FMMWidth, FPixelsPerInch, 2540)));

    for (const TDrawing& d : FDrawings) {
        if (d.Dest.Width() <= 0 || d.Dest.Height() <= 0) continue;
        // Parameters are stored last first: raster operation, colour use, source height,
        // width, y, x, destination height, width, y, x, then the DIB.
        beginRecord(static_cast<uint32_t>((6 + 4 + 2 + 16 + d.Dib.size()) / 2), META_STRETCHDIB);
        w.U32(SRCCOPY);
        w.U16(dibRgbColors);
        w.I16(Coordinate16(d.SourceHeight));
        w.I16(Coordinate16(d.SourceWidth));
        w.I16(0);
        w.I16(0);
        w.I16(Coordinate16(d.Dest.Height()));
        w.I16(Coordinate16(d.Dest.Width()));
        w.I16(Coordinate16(d.Dest.Top));
        w.I16(Coordinate16(d.Dest.Left));
        w.Bytes(d.Dib);
    }

    beginRecord(3, META_EOF);
    w.PatchU32(totalWordsAt, static_cast<uint32_t>(out.size() / 2));
    w.PatchU32(maxRecordAt, maxRecord);
    return out;
}

} // namespace zov
