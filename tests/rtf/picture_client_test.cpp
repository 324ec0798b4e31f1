// Pictures of a report as a word processor prints them: PNG, JPEG and GIF files and a framed
// picture must show their colours at their own size, one under the other, on the margin.
#include <zovrtf/image_format.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include "platform/test_images.h"
#include "support/page_pixels.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace zov {
namespace {

using test::TPixelRect;
using test::TRgb;

constexpr TRgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, yellow{255, 255, 0};

test::TRgbaImage Solid(int w, int h, TRgb c) {
    return test::TRgbaImage(w, h, uint32_t(c.R) << 24 | uint32_t(c.G) << 16 | c.B << 8 | 0xFF);
}

std::string GreenGif(int w, int h) {
    test::TGifFrame frame;
    frame.Width = w;
    frame.Height = h;
    frame.Indexes.assign(size_t(w) * size_t(h), 2); // palette entry 2 is green
    return test::EncodeGif(w, h, {frame});
}

struct TLayoutCase {
    const char* Name;
    bool Wmf;
    bool Binary;
};

void PrintTo(const TLayoutCase& c, std::ostream* os) {
    *os << c.Name;
}

class PicturesOnThePage : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(PicturesOnThePage, ShowEachPictureInItsColourAndSize) {
    SetScreenPixelsPerInch(96);
    test::TScratchDir dir;
    test::WriteFileBytes(dir.File("red.png"), test::EncodePng(Solid(120, 60, red)));
    test::WriteFileBytes(dir.File("blue.jpg"), test::EncodeJpeg(Solid(80, 80, blue)));
    test::WriteFileBytes(dir.File("green.gif"), GreenGif(60, 40));
    test::WriteFileBytes(dir.File("yellow.png"), test::EncodePng(Solid(100, 50, yellow)));

    TZovRTF rtf;
    TZovRTFOptions options;
    if (GetParam().Wmf) options.Include(eoGraphicsWmfCompatible);
    if (GetParam().Binary) options.Include(eoGraphicsBinary);
    rtf.SetOptions(options);
    for (const char* name : {"red.png", "blue.jpg", "green.gif", "yellow.png"})
        rtf.CreateVar(FromUtf8(std::string(name).substr(0, std::string(name).find('.'))),
                      FromUtf8(dir.File(name)));
    // Image format 1 frames the picture with 3 points of palette colour 4 (magenta); image
    // format 2 halves the picture.
    rtf.OnImageFormat = [](int32_t index, TZovImageFormat& format) {
        if (index == 1) format.SetBorderType(brSingle, 3, 4);
        if (index == 2) format.SetScaleX(50);
    };
    const std::string tmpl = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                             "\\pard\\sb0\\sa240 \\\\FIMG(RED)\\\\\\par "
                             "\\\\FIMG(BLUE)\\\\\\par \\\\FIMG(GREEN, 2)\\\\\\par "
                             "\\\\FIMG(YELLOW, 1)\\\\\\par}";
    rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
    MemoryStream out;
    rtf.ExecuteStream({}, out);
    test::WriteFileBytes(dir.File("report.rtf"), out.Bytes());

    const test::TPagePixels page = test::RenderRtfFirstPage(dir.File("report.rtf"), dir.Path());
    // On failure the report and its page stay in the build folder for a look.
    struct TKeepOnFailure {
        const test::TScratchDir& Dir;
        std::string Name;
        ~TKeepOnFailure() {
            if (!::testing::Test::HasFailure()) return;
            std::filesystem::create_directories(ZOV_TEST_OUTPUT_DIR);
            for (const char* f : {"report.rtf", "report-page1.ppm"})
                std::filesystem::copy_file(
                    Dir.File(f), std::string(ZOV_TEST_OUTPUT_DIR) + "/pictures_" + Name + "_" + f,
                    std::filesystem::copy_options::overwrite_existing);
        }
    } keep{dir, GetParam().Name};
    struct TExpected {
        const char* Name;
        TRgb Colour;
        int Width, Height;
    };
    const TExpected pictures[] = {{"png", red, 120, 60},
                                  {"jpeg", blue, 80, 80},
                                  {"gif at half scale", green, 30, 20},
                                  {"framed png", yellow, 100, 50}};
    int above = 0;
    int left = -1;
    for (const TExpected& p : pictures) {
        SCOPED_TRACE(p.Name);
        const TPixelRect r = page.BoundsOf(p.Colour);
        ASSERT_FALSE(r.Empty()) << "colour not on the page";
        // At 96 dots per inch a picture keeps its pixel size, give or take an edge pixel.
        EXPECT_NEAR(r.Width(), p.Width, 3);
        EXPECT_NEAR(r.Height(), p.Height, 3);
        EXPECT_TRUE(test::IsNear(page.DominantColor(r), p.Colour))
            << test::ToString(page.DominantColor(r));
        EXPECT_GT(page.Coverage(r, p.Colour), 0.9);
        // One under the other, on the left margin.
        EXPECT_GE(r.Top, above);
        above = r.Bottom;
        if (left < 0) left = r.Left;
        EXPECT_NEAR(r.Left, left, 6);
    }
    // LibreOffice reads no border words inside a picture group, so the framed picture is
    // checked for its place and size only; its border words are checked in the unit tests.
}

const TLayoutCase layoutCases[] = {
    {"EnhancedBinary", false, true},
    {"EnhancedHex", false, false},
    {"WindowsBinary", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PicturesOnThePage, ::testing::ValuesIn(layoutCases),
                         [](const auto& i) { return std::string(i.param.Name); });

} // namespace
} // namespace zov
