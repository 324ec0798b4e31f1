// The metafile bytes, wrapped in an RTF picture group, must show the bitmap when a word
// processor prints the document: LibreOffice makes a PDF and poppler renders it.
#include "platform/metafile.h"

#include <zovrtf/picture.h>
#include <zovrtf/settings.h>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace zov {
namespace {

// The top left quarter red, the rest blue: a picture turned over or mirrored shows it.
TZovPicture QuarterPicture() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool red = x < 50 && y < 25;
            rgba.insert(rgba.end(), {uint8_t(red ? 220 : 20), 20, uint8_t(red ? 20 : 220), 255});
        }
    TZovPicture picture;
    picture.AssignBitmap(100, 50, std::move(rgba));
    return picture;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

enum class TColour { White, Red, Blue, Other };

TColour Classify(uint32_t rgba) {
    const int r = int(rgba >> 24), g = int(rgba >> 16 & 0xFF), b = int(rgba >> 8 & 0xFF);
    if (r > 230 && g > 230 && b > 230) return TColour::White;
    if (r > 150 && g < 90 && b < 90) return TColour::Red;
    if (b > 150 && r < 90 && g < 90) return TColour::Blue;
    return TColour::Other;
}

// The colour seen most often in a region of the page.
TColour Dominant(const TZovPicture& page, int left, int top, int right, int bottom) {
    std::map<TColour, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ++counts[Classify(page.Pixel(x, y))];
    TColour best = TColour::Other;
    int most = -1;
    for (auto [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return best;
}

struct TClientCase {
    const char* Name;
    bool Windows;
    bool Binary;
};

void PrintTo(const TClientCase& c, std::ostream* os) {
    *os << c.Name;
}

class PictureInWordProcessor : public ::testing::TestWithParam<TClientCase> {};

TEST_P(PictureInWordProcessor, ShowsTheBitmapTheRightWayUp) {
    SetScreenPixelsPerInch(96);
    TZovMetafile metafile(100, 50);
    metafile.Draw(QuarterPicture(), 0, 0);
    metafile.SetMMSize(2646, 1323);
    const std::vector<uint8_t> bytes =
        GetParam().Windows ? metafile.WindowsBytes() : metafile.EnhancedBytes();

    // A picture group of the report's form, sized in hundredths of a millimetre: the unit in
    // which LibreOffice reads \picw and \pich of both kinds.
    std::string group = "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0"
                        "\\piccropb0\\picw2646\\pich1323";
    group += GetParam().Windows ? "\\wmetafile8" : "\\emfblip";
    if (GetParam().Binary)
        group +=
            "\\bin" + std::to_string(bytes.size()) + " " + std::string(bytes.begin(), bytes.end());
    else
        group += " " + Hex(bytes);
    group += "\r}";
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard " + group + "\\par}";

    test::TScratchDir dir;
    test::WriteFileBytes(dir.File("doc.rtf"), rtf);
    ASSERT_EQ(test::RunCommand("soffice -env:UserInstallation=file://" + dir.Path() +
                               "/profile --headless --convert-to pdf --outdir " +
                               test::ShellQuoted(dir.Path()) + " " +
                               test::ShellQuoted(dir.File("doc.rtf")) + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(test::RunCommand("pdftoppm -r 96 -png -singlefile " +
                               test::ShellQuoted(dir.File("doc.pdf")) + " " +
                               test::ShellQuoted(dir.File("page"))),
              0);
    TZovPicture page;
    page.LoadFromFile(dir.File("page.png"));

    // The picture's area: the box around every pixel that is not white.
    int left = page.Width(), top = page.Height(), right = -1, bottom = -1;
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            if (Classify(page.Pixel(x, y)) != TColour::White) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "nothing drawn on the page";
    const int width = right - left + 1, height = bottom - top + 1;
    // At 96 dots per inch the picture keeps its 100 x 50 pixels, give or take a border pixel.
    EXPECT_NEAR(width, 100, 3);
    EXPECT_NEAR(height, 50, 3);
    EXPECT_EQ(Dominant(page, left, top, left + width / 2, top + height / 2), TColour::Red);
    EXPECT_EQ(Dominant(page, left + width / 2, top, right + 1, bottom + 1), TColour::Blue);
    EXPECT_EQ(Dominant(page, left, top + height / 2, left + width / 2, bottom + 1), TColour::Blue);
}

const TClientCase clientCases[] = {
    {"EnhancedHex", false, false},
    {"EnhancedBinary", false, true},
    {"WindowsHex", true, false},
    {"WindowsBinary", true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, PictureInWordProcessor, ::testing::ValuesIn(clientCases),
                         [](const auto& i) { return std::string(i.param.Name); });

} // namespace
} // namespace zov
