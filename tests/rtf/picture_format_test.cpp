// TZovImageFormat: sizes, scales and borders that a host sets before a picture is written.
#include <zovrtf/image_format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zov {
namespace {

constexpr double mm = TZovImageFormat::MMPerPixel;

// The state expected after a change. Millimetres are held apart from pixels because the two round
// differently: half of 33 pixels is 16 in SizeY but 16.5 pixels' worth in SizeYmm.
struct TFormatState {
    uint16_t SizeX, SizeY, ScaleX, ScaleY;
    double SizeXmm, SizeYmm;
};

// Compares the whole state, so a setter that moves a value it should leave alone fails too. The
// millimetre sizes are computed in floating point and get a tiny tolerance.
void ExpectState(const TZovImageFormat& f, const TFormatState& s) {
    EXPECT_EQ(f.SizeX(), s.SizeX);
    EXPECT_EQ(f.SizeY(), s.SizeY);
    EXPECT_EQ(f.ScaleX(), s.ScaleX);
    EXPECT_EQ(f.ScaleY(), s.ScaleY);
    EXPECT_NEAR(f.SizeXmm(), s.SizeXmm, 1e-9);
    EXPECT_NEAR(f.SizeYmm(), s.SizeYmm, 1e-9);
}

TEST(ImageFormat, StartsAtItsPixelSizeUnscaledProportionalWithoutBorder) {
    TZovImageFormat f(100, 50);
    ExpectState(f, {100, 50, 100, 100, 100 * mm, 50 * mm});
    EXPECT_TRUE(f.Proportional());
    EXPECT_EQ(f.Border(), TZovImageBorder{});
    EXPECT_EQ(f.BorderTwips(), 0);
}

struct TChangeCase {
    const char* Name;
    bool Proportional;
    std::function<void(TZovImageFormat&)> Change;
    TFormatState After;
};

// Each change starts from 100 by 50 pixels at 100 per cent. A scale of 0 becomes 1 per cent, which
// leaves 1 pixel of 100. SizeXmmDoubles ends 100 pixels high, a little over 26 mm, but SizeYmm
// holds just 26. SetSizeXY takes both sides as given even when proportional, and drops the earlier
// 300 per cent.
const TChangeCase changeCases[] = {
    {"ScaleXDoublesBoth",
     true,
     [](auto& f) { f.SetScaleX(200); },
     {200, 100, 200, 200, 200 * mm, 100 * mm}},
    {"ScaleXAlone",
     false,
     [](auto& f) { f.SetScaleX(200); },
     {200, 50, 200, 100, 200 * mm, 50 * mm}},
    {"ScaleYHalvesBoth",
     true,
     [](auto& f) { f.SetScaleY(50); },
     {50, 25, 50, 50, 50 * mm, 25 * mm}},
    {"ScaleZeroCountsAsOne",
     false,
     [](auto& f) { f.SetScaleX(0); },
     {1, 50, 1, 100, 1 * mm, 50 * mm}},
    // A width of 100 fitted to 33 pixels: the scale is a whole per cent.
    {"FitToX", true, [](auto& f) { f.FitScaleToX(33); }, {33, 16, 33, 33, 33 * mm, 16.5 * mm}},
    {"FitToY",
     false,
     [](auto& f) { f.FitScaleToY(100); },
     {100, 100, 100, 200, 100 * mm, 100 * mm}},
    // The other side follows in whole millimetres.
    {"SizeXmmDoubles",
     true,
     [](auto& f) { f.SetSizeXmm(200 * mm); },
     {200, 100, 200, 200, 200 * mm, 26}},
    {"SizeYmmAlone",
     false,
     [](auto& f) { f.SetSizeYmm(100 * mm); },
     {100, 100, 100, 200, 100 * mm, 100 * mm}},
    {"SizeXmmZeroIgnored",
     true,
     [](auto& f) { f.SetSizeXmm(0); },
     {100, 50, 100, 100, 100 * mm, 50 * mm}},
    {"SizeXmmNegativeIgnored",
     true,
     [](auto& f) { f.SetSizeYmm(-3); },
     {100, 50, 100, 100, 100 * mm, 50 * mm}},
    {"SizeXYResetsScales",
     true,
     [](auto& f) { f.SetScaleX(300), f.SetSizeXY(10, 20); },
     {10, 20, 100, 100, 10 * mm, 20 * mm}},
};

class ImageFormatChange : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(ImageFormatChange, MovesSizesAndScalesTogether) {
    TZovImageFormat f(100, 50);
    // Must come before the change, because the flag decides whether the other side follows it.
    f.SetProportional(GetParam().Proportional);
    GetParam().Change(f);
    ExpectState(f, GetParam().After);
}
INSTANTIATE_TEST_SUITE_P(Cases, ImageFormatChange, ::testing::ValuesIn(changeCases),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(ImageFormat, FitScaleOfAWideFormatGivesAWholePerCent) {
    TZovImageFormat f(300, 30);
    // 100 of 300 pixels is 33.3 per cent, cut to 33; the width is then 300 * 33 / 100 = 99, one
    // pixel short of the request.
    f.FitScaleToX(100);
    EXPECT_EQ(f.ScaleX(), 33);
    EXPECT_EQ(f.SizeX(), 99);
}

// Sizes are 16-bit: they saturate instead of wrapping round.
TEST(ImageFormat, HugeScaleSaturatesTheWidth) {
    TZovImageFormat f(1000, 10);
    // 1000 * 10000 / 100 is 100000, which would wrap to 34464 in 16 bits. The height follows in
    // proportion, 10 * 100 = 1000, and still fits.
    f.SetScaleX(10000);
    EXPECT_EQ(f.SizeX(), 65535);
    EXPECT_EQ(f.SizeY(), 1000);
    EXPECT_EQ(f.ScaleY(), 10000);
}

TEST(ImageFormat, SetSizeXYKeepsProportionalAndBorder) {
    TZovImageFormat f(100, 50);
    // Both settings are moved off their defaults first, so a reset inside SetSizeXY would show.
    f.SetProportional(false);
    f.SetBorderType(brDot, 1, 3);
    f.SetSizeXY(7, 8);
    EXPECT_FALSE(f.Proportional());
    EXPECT_EQ(f.Border(), (TZovImageBorder{brDot, 1, 3}));
}

TEST(ImageFormat, BorderWidthIsCappedAndTooThinMeansNoBorder) {
    // A point is 20 twips and the width is capped at 3.5 points, so 5 gives 70. A width of 0.01 is
    // 0.2 twips, which becomes 0 and turns the kind into brNone while the width itself stays. NaN
    // is stored as 0. An unknown kind also becomes brNone but keeps its 20 twips.
    struct TCase {
        TZovImageBorderType Kind;
        float Width;
        TZovImageBorder Border;
        uint8_t Twips;
    } cases[] = {
        {brDouble, 1, {brDouble, 1, 5}, 20},
        {brSingle, 5, {brSingle, 3.5F, 5}, 70},
        {brHair, 3.5F, {brHair, 3.5F, 5}, 70},
        {brThick, 0.01F, {brNone, 0.01F, 5}, 0},
        {brShadow, -2, {brNone, -2, 5}, 0},
        {brSingle, std::numeric_limits<float>::quiet_NaN(), {brNone, 0, 5}, 0},
        {static_cast<TZovImageBorderType>(9), 1, {brNone, 1, 5}, 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Kind) << " width " << c.Width);
        TZovImageFormat f(10, 10);
        f.SetBorderType(c.Kind, c.Width, 5);
        EXPECT_EQ(f.Border(), c.Border);
        EXPECT_EQ(f.BorderTwips(), c.Twips);
    }
}

} // namespace
} // namespace zov
