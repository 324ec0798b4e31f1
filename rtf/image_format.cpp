#include <zovrtf/image_format.h>

#include <algorithm>
#include <cmath>

namespace zov {

namespace {

// Nearest integer, halves to even (the default floating-point rounding mode).
double RoundEven(double v) {
    return std::nearbyint(v);
}

// Sizes and scales are 16-bit: a result out of range saturates rather than wrapping.
uint16_t ToWord(double v) {
    return static_cast<uint16_t>(std::clamp(RoundEven(v), 0.0, 65535.0));
}

} // namespace

TZovImageFormat::TZovImageFormat(uint16_t x, uint16_t y) {
    SetSizeXY(x, y);
}

void TZovImageFormat::SetSizeXY(uint16_t x, uint16_t y) {
    FSizeX = x;
    FSizeY = y;
    FScaleX = 100;
    FScaleY = 100;
    FSizeXmm = x * MMPerPixel;
    FSizeYmm = y * MMPerPixel;
}

void TZovImageFormat::SetScaleX(uint16_t value) {
    if (value == 0) value = 1;
    // A scale of 0 (left by a tiny SetSizeXmm) would divide by zero.
    const double k = double(value) / std::max<uint16_t>(FScaleX, 1);
    FScaleX = value;
    FSizeX = ToWord(FSizeX * k);
    FSizeXmm *= k;
    if (FProportional) {
        FScaleY = ToWord(k * FScaleY);
        FSizeY = ToWord(k * FSizeY);
        FSizeYmm *= k;
    }
}

void TZovImageFormat::SetScaleY(uint16_t value) {
    if (value == 0) value = 1;
    const double k = double(value) / std::max<uint16_t>(FScaleY, 1);
    FScaleY = value;
    FSizeY = ToWord(FSizeY * k);
    FSizeYmm *= k;
    if (FProportional) {
        FScaleX = ToWord(k * FScaleX);
        FSizeX = ToWord(k * FSizeX);
        FSizeXmm *= k;
    }
}

void TZovImageFormat::SetSizeXmm(double value) {
    if (!(value > 0) || value == FSizeXmm) return;
    const double k = FSizeXmm > 0 ? value / FSizeXmm : 1;
    FSizeXmm = value;
    FSizeX = ToWord(FSizeX * k);
    FScaleX = ToWord(k * FScaleX);
    if (FProportional) {
        FSizeYmm = RoundEven(k * FSizeYmm); // the other side in whole millimetres
        FSizeY = ToWord(k * FSizeY);
        FScaleY = ToWord(k * FScaleY);
    }
}

void TZovImageFormat::SetSizeYmm(double value) {
    if (!(value > 0) || value == FSizeYmm) return;
    const double k = FSizeYmm > 0 ? value / FSizeYmm : 1;
    FSizeYmm = value;
    FSizeY = ToWord(FSizeY * k);
    FScaleY = ToWord(k * FScaleY);
    if (FProportional) {
        FSizeXmm = RoundEven(k * FSizeXmm);
        FSizeX = ToWord(k * FSizeX);
        FScaleX = ToWord(k * FScaleX);
    }
}

void TZovImageFormat::FitScaleToX(uint16_t x) {
    if (x == 0) x = 1;
    SetScaleX(ToWord(100.0 * x / std::max<uint16_t>(FSizeX, 1)));
}

void TZovImageFormat::FitScaleToY(uint16_t y) {
    if (y == 0) y = 1;
    SetScaleY(ToWord(100.0 * y / std::max<uint16_t>(FSizeY, 1)));
}

void TZovImageFormat::SetBorder(const TZovImageBorder& border) {
    // A kind outside the table draws no border rather than an unknown border word.
    FBorder.BrType = border.BrType > brHair ? brNone : border.BrType;
    // A NaN width would make the twips conversion undefined.
    FBorder.Width = std::isnan(border.Width) ? 0.0F : std::min(border.Width, MaxBorderWidth);
    FBorderTwips =
        static_cast<uint8_t>(std::clamp(RoundEven(double(FBorder.Width) * 20), 0.0, 75.0));
    if (FBorderTwips == 0) FBorder.BrType = brNone;
    FBorder.ColorIndex = border.ColorIndex;
}

void TZovImageFormat::SetBorderType(TZovImageBorderType BrType, float BrWidth,
                                    uint16_t ColorIndex) {
    SetBorder(TZovImageBorder{BrType, BrWidth, ColorIndex});
}

} // namespace zov
