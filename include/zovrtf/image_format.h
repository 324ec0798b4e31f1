// Size, scale and border of a picture written into a report; a host may change them in the
// report's OnImageFormat event.
#pragma once

#include <cstdint>

namespace zov {

/// The border drawn around a picture.
enum class TZovImageBorderType : uint8_t {
    brNone = 0,   ///< no border
    brSingle = 1, ///< "\brdrs"
    brDouble = 2, ///< "\brdrdb"
    brThick = 3,  ///< "\brdrth"
    brShadow = 4, ///< "\brdrsh"
    brDot = 5,    ///< "\brdrdot"
    brHair = 6,   ///< "\brdrhair"
};
using enum TZovImageBorderType;

/// A picture's border: kind, width in points, index into the 16-colour palette.
struct TZovImageBorder {
    TZovImageBorderType BrType = brNone; ///< kind of border
    float Width = 0;                     ///< width in points
    uint16_t ColorIndex = 0;             ///< palette colour, 0 to 15
    bool operator==(const TZovImageBorder&) const = default;
};

/// The printed size (millimetres), pixel size at 96 per inch, scale (per cent) and border of
/// a picture. Sizes and scales saturate at 65535.
class TZovImageFormat {
public:
    /// Millimetres of one pixel at 96 per inch.
    static constexpr double MMPerPixel = 0.264596930676;
    /// The widest border, in points.
    static constexpr float MaxBorderWidth = 3.5F;

    /// A picture of x by y pixels at 100 per cent, proportional, without a border.
    TZovImageFormat(uint16_t x, uint16_t y);

    /// Printed width in millimetres.
    double SizeXmm() const { return FSizeXmm; }
    /// Printed height in millimetres.
    double SizeYmm() const { return FSizeYmm; }
    /// Sets the printed width; ignored when not above 0 or unchanged. Pixel width and scale
    /// follow, and the height too when Proportional (rounded to whole millimetres).
    void SetSizeXmm(double value);
    /// Sets the printed height, as SetSizeXmm.
    void SetSizeYmm(double value);
    /// Width in pixels at 96 per inch.
    uint16_t SizeX() const { return FSizeX; }
    /// Height in pixels at 96 per inch.
    uint16_t SizeY() const { return FSizeY; }
    /// Width and height in pixels as in the constructor, both scales 100; Proportional and
    /// the border stay.
    void SetSizeXY(uint16_t x, uint16_t y);
    /// Horizontal scale in per cent.
    uint16_t ScaleX() const { return FScaleX; }
    /// Vertical scale in per cent.
    uint16_t ScaleY() const { return FScaleY; }
    /// Sets the horizontal scale (0 counts as 1); the width follows, and the height and
    /// vertical scale too when Proportional.
    void SetScaleX(uint16_t value);
    /// Sets the vertical scale, as SetScaleX.
    void SetScaleY(uint16_t value);
    /// Sets the horizontal scale so that the width comes close to x pixels (0 counts as 1).
    void FitScaleToX(uint16_t x);
    /// Sets the vertical scale so that the height comes close to y pixels (0 counts as 1).
    void FitScaleToY(uint16_t y);
    /// Changing one dimension changes the other by the same factor (true).
    bool Proportional() const { return FProportional; }
    /// Sets Proportional.
    void SetProportional(bool value) { FProportional = value; }

    /// The border.
    const TZovImageBorder& Border() const { return FBorder; }
    /// The border width in twips (at most 75); 0 means no border.
    uint8_t BorderTwips() const { return FBorderTwips; }
    /// Sets the border; widths above 3.5 points count as 3.5, and a width that rounds to 0
    /// twips removes the border.
    void SetBorder(const TZovImageBorder& border);
    /// SetBorder of the three values.
    void SetBorderType(TZovImageBorderType BrType, float BrWidth, uint16_t ColorIndex);

private:
    double FSizeXmm = 0;
    double FSizeYmm = 0;
    uint16_t FSizeX = 0;
    uint16_t FSizeY = 0;
    uint16_t FScaleX = 100;
    uint16_t FScaleY = 100;
    bool FProportional = true;
    TZovImageBorder FBorder;
    uint8_t FBorderTwips = 0;
};

} // namespace zov
