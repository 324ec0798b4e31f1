// An enhanced metafile that draws pictures, and its conversion to Windows-metafile bytes.
#pragma once

#include <zovrtf/picture.h>

#include <cstdint>
#include <vector>

namespace zov {

/// A rectangle in pixels; Right and Bottom lie just outside it.
struct TZovRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};

/// Enhanced-metafile record types written here.
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr uint32_t EMR_STRETCHDIBITS = 81;
/// Windows-metafile record functions written here.
constexpr uint16_t META_EOF = 0x0000;
constexpr uint16_t META_SETMAPMODE = 0x0103;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_STRETCHDIB = 0x0F43;
/// The anisotropic mapping mode that an RTF \wmetafile8 picture declares.
constexpr uint16_t MM_ANISOTROPIC = 8;
/// Raster operation: copy the source.
constexpr uint32_t SRCCOPY = 0x00CC0020;

/// An enhanced metafile of a size in pixels at the screen's pixels per inch (taken when it
/// is made), with a physical size in hundredths of a millimetre, onto which pictures are
/// drawn. A bitmap becomes one stretch-DIB-bits record holding a bottom-up DIB (24 bits per
/// pixel with the alpha laid over white, or 32 bits keeping it). A metafile picture is kept
/// whole: it must be the only drawing, it fills the metafile, and it is written in its own
/// kind (an enhanced metafile as EnhancedBytes, a Windows metafile as WindowsBytes).
class TZovMetafile {
public:
    /// A metafile of width x height pixels; the physical size follows from the screen's pixels
    /// per inch until SetMMSize changes it.
    TZovMetafile(int32_t width, int32_t height);

    /// Width in pixels.
    int32_t Width() const { return FWidth; }
    /// Height in pixels.
    int32_t Height() const { return FHeight; }
    /// The screen's pixels per inch when the metafile was made.
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    /// Physical width in hundredths of a millimetre.
    int32_t MMWidth() const { return FMMWidth; }
    /// Physical height in hundredths of a millimetre.
    int32_t MMHeight() const { return FMMHeight; }
    /// Sets the physical size in hundredths of a millimetre; values below 1 count as 1.
    void SetMMSize(int32_t mmWidth, int32_t mmHeight);
    /// Bits per pixel of the DIBs of later drawings: 24 (default) or 32.
    void SetDibBitCount(int bitCount);

    /// Draws a picture unscaled with its top left corner at (x, y).
    void Draw(const TZovPicture& picture, int32_t x, int32_t y);
    /// Draws a picture stretched into a rectangle. An empty picture draws nothing; a metafile
    /// drawn next to anything else raises EInvalidGraphic.
    void StretchDraw(const TZovPicture& picture, const TZovRect& rect);

    /// The enhanced-metafile bytes: header, the drawings, end record.
    std::vector<uint8_t> EnhancedBytes() const;
    /// The bytes converted to a Windows metafile in the anisotropic mapping mode, its window
    /// spanning the physical size in pixels at the metafile's pixels per inch. Raises
    /// EInvalidGraphic when a size does not fit the format's 16-bit coordinates.
    std::vector<uint8_t> WindowsBytes() const;

private:
    struct TDrawing {
        TZovRect Dest;
        int32_t SourceWidth = 0;
        int32_t SourceHeight = 0;
        std::vector<uint8_t> Dib;              // BITMAPINFOHEADER and bits
        TZovGraphicKind MetafileKind = gkNone; // a metafile kept whole
        std::vector<uint8_t> Metafile;
        int32_t SourceMMWidth = 0;
        int32_t SourceMMHeight = 0;
    };

    std::vector<uint8_t> EnhancedFromMetafile(const TDrawing& drawing) const;

    int32_t FWidth;
    int32_t FHeight;
    int32_t FPixelsPerInch;
    int32_t FMMWidth;
    int32_t FMMHeight;
    int FDibBitCount = 24;
    std::vector<TDrawing> FDrawings;
};

/// A DIB of an RGBA bitmap: BITMAPINFOHEADER (no colour table) and bottom-up rows padded to
/// 4 bytes, at 24 bits (alpha laid over white) or 32 bits (B, G, R, A).
std::vector<uint8_t> MakeDib(const TZovPicture& bitmap, int bitCount, int32_t pixelsPerInch);

} // namespace zov
