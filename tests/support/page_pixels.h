// Pixels of a document page as a word processor prints it: LibreOffice turns an RTF file into
// a PDF, poppler renders its first page, and tests look at colours in rectangles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zov::test {

/// An RGB colour.
struct TRgb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const TRgb&) const = default;
};

/// True when every channel of a and b differs by at most tolerance.
bool IsNear(TRgb a, TRgb b, int tolerance = 40);
/// "#RRGGBB", for messages.
std::string ToString(TRgb c);

/// A rectangle of pixels; Right and Bottom lie just outside it.
struct TPixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
};

/// The RGB pixels of one rendered page, row-major from the top left.
class TPagePixels {
public:
    TPagePixels() = default;
    /// A page of width x height pixels rendered at dpi; rgb holds 3 bytes per pixel.
    TPagePixels(int width, int height, int dpi, std::vector<uint8_t> rgb);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    /// The resolution the page was rendered at, in dots per inch.
    int Dpi() const { return FDpi; }
    /// Pixels of a length in millimetres at the page's resolution.
    double MMToPixels(double mm) const { return mm * FDpi / 25.4; }
    /// The colour at (x, y); both must lie on the page.
    TRgb At(int x, int y) const;
    /// The most common colour in the rectangle (clipped to the page): pixels are grouped by
    /// colour in steps of 16 per channel, and the mean of the largest group is returned, so
    /// anti-aliasing and JPEG noise do not split a solid area. White for an empty rectangle.
    TRgb DominantColor(const TPixelRect& rect) const;
    /// The share (0 to 1) of pixels in the rectangle that are near colour.
    double Coverage(const TPixelRect& rect, TRgb colour, int tolerance = 40) const;
    /// The smallest rectangle holding every pixel near colour; empty when there is none.
    TPixelRect BoundsOf(TRgb colour, int tolerance = 40) const;
    /// The smallest rectangle holding every pixel that is not near white.
    TPixelRect InkBounds(int tolerance = 25) const;

private:
    int FWidth = 0;
    int FHeight = 0;
    int FDpi = 0;
    std::vector<uint8_t> FRgb;
};

/// Converts the RTF file to PDF with "soffice --headless --convert-to pdf" (a private profile
/// under workDir, the PDF in workDir) and renders its first page with "pdftoppm -r dpi".
/// Raises std::runtime_error naming the command that failed.
TPagePixels RenderRtfFirstPage(const std::string& rtfFile, const std::string& workDir,
                               int dpi = 96);
/// Reads a binary PPM (P6, 8 bits per channel) file; raises std::runtime_error when it is not.
TPagePixels ReadPpm(const std::string& file, int dpi);

} // namespace zov::test
