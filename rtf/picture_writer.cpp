#include "rtf/picture_writer.h"

#include <zovrtf/settings.h>

#include "platform/metafile.h"
#include "rtf/document_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zov {

namespace {

// Hundredths of a millimetre of one pixel in a Windows-metafile header.
constexpr double wmfUnitsPerPixel = 26.4596930676;
// Header units per millimetre of an enhanced-metafile picture.
constexpr double emfUnitsPerMM = 5669.0 / 100.0;
// Colour indexes above this are out of the palette and fall back to colour 0.
constexpr uint16_t lastPaletteIndex = 15;

constexpr std::array<std::string_view, 7> borderWords{
    "", "\\brdrs", "\\brdrdb", "\\brdrth", "\\brdrsh", "\\brdrdot", "\\brdrhair"};

int64_t RoundEven(double v) {
    return static_cast<int64_t>(std::nearbyint(v));
}

uint16_t ToWord(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

std::string Num(int64_t v) {
    return std::to_string(v);
}

// Word processors that read \picw of an enhanced metafile as hundredths of a millimetre
// would print it at 0.57 of its size: the goal size in twips fixes the printed size. The
// goal is the size before scaling, since \picscalex applies to it.
std::string GoalSize(const TZovImageFormat& f) {
    const double twipsPerMM = 1440 / 25.4;
    const auto goal = [&](double mm, uint16_t scale) {
        return Num(RoundEven(mm * twipsPerMM * 100 / std::max<uint16_t>(scale, 1)));
    };
    return "\\picwgoal" + goal(f.SizeXmm(), f.ScaleX()) + "\\pichgoal" +
           goal(f.SizeYmm(), f.ScaleY());
}

void WriteGroup(const TZovPicture& picture, const TZovPictureTarget& target, bool wmf) {
    if (picture.Empty()) return;
    // Metafile bytes are kept as they are, never converted between the two kinds, so a
    // metafile picture is written in its own kind whichever writer was asked.
    if (picture.Kind() == gkWinMetafile) wmf = true;
    if (picture.Kind() == gkEnhMetafile) wmf = false;
    const int ppi = ScreenPixelsPerInch();
    const bool winMetafile = picture.Kind() == gkWinMetafile;
    int32_t width = picture.Width();
    int32_t height = picture.Height();
    // A Windows metafile keeps its own size in an enhanced one; everything else is drawn at
    // the screen's resolution.
    if (wmf || !winMetafile) {
        width = static_cast<int32_t>(RoundEven(width * double(ppi) / 96));
        height = static_cast<int32_t>(RoundEven(height * double(ppi) / 96));
    }
    TZovMetafile metafile(std::max(width, 1), std::max(height, 1));
    if (ppi == 96) {
        metafile.Draw(picture, 0, 0);
    } else {
        metafile.StretchDraw(picture, TZovRect{0, 0, metafile.Width(), metafile.Height()});
    }

    uint16_t xw = ToWord(picture.Width());
    uint16_t yh = ToWord(picture.Height());
    if (winMetafile) {
        xw = ToWord(RoundEven(picture.Width() * 96.0 / ppi));
        yh = ToWord(RoundEven(picture.Height() * 96.0 / ppi));
    }
    const std::string header = MakeRTFString(xw, yh, wmf, metafile, target);
    if (target.Out == nullptr) return;
    target.Out->WriteBytes(header);
    const std::vector<uint8_t> bytes = wmf ? metafile.WindowsBytes() : metafile.EnhancedBytes();
    target.Out->WriteBytes(WriteGraphicBits(bytes, target.Binary));
}

} // namespace

std::string_view BorderWord(TZovImageBorderType BrType) {
    const auto i = static_cast<size_t>(BrType);
    return i < borderWords.size() ? borderWords[i] : std::string_view{};
}

std::string MakeRTFString(uint16_t xw, uint16_t yh, bool wmf, TZovMetafile& metafile,
                          const TZovPictureTarget& target) {
    TZovImageFormat ImageFormat(xw, yh);
    if (target.OnImageFormat != nullptr && *target.OnImageFormat)
        (*target.OnImageFormat)(target.FormatIndex, ImageFormat);
    const TZovImageBorder border = ImageFormat.Border();
    if (border.ColorIndex > lastPaletteIndex)
        ImageFormat.SetBorderType(border.BrType, border.Width, 0);

    metafile.SetMMSize(static_cast<int32_t>(RoundEven(ImageFormat.SizeXmm() * 100)),
                       static_cast<int32_t>(RoundEven(ImageFormat.SizeYmm() * 100)));

    std::string s = "{\\pict\\picscalex";
    if (wmf) {
        s += "100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw" +
             Num(RoundEven(ImageFormat.SizeX() * wmfUnitsPerPixel)) + "\\pich" +
             Num(RoundEven(ImageFormat.SizeY() * wmfUnitsPerPixel)) + "\\wmetafile8";
    } else {
        s += Num(ImageFormat.ScaleX()) + "\\picscaley" + Num(ImageFormat.ScaleY()) +
             "\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw" +
             Num(RoundEven(emfUnitsPerMM * ImageFormat.SizeXmm())) + "\\pich" +
             Num(RoundEven(emfUnitsPerMM * ImageFormat.SizeYmm())) + GoalSize(ImageFormat) +
             "\\emfblip";
    }
    s += BorderWord(ImageFormat.Border().BrType);

    // The border colour enters the colour table even when there is no border.
    int32_t colorNumber = 0;
    if (target.Palette != nullptr && target.Colors != nullptr &&
        ImageFormat.Border().ColorIndex < target.Palette->size())
        colorNumber =
            target.Colors->UseColor(ColorEntry((*target.Palette)[ImageFormat.Border().ColorIndex]));
    if (ImageFormat.Border().BrType != brNone)
        s += "\\brdrw" + Num(ImageFormat.BorderTwips()) + "\\brdrcf" + Num(colorNumber);
    return s;
}

std::string WriteGraphicBits(const std::vector<uint8_t>& bytes, bool binary) {
    std::string s;
    if (binary) {
        s = "\\bin" + Num(static_cast<int64_t>(bytes.size())) + " ";
        s.append(bytes.begin(), bytes.end());
    } else {
        static constexpr char hex[] = "0123456789ABCDEF";
        s.reserve(bytes.size() * 2 + 3);
        s += ' ';
        for (uint8_t b : bytes) {
            s += hex[b >> 4];
            s += hex[b & 15];
        }
    }
    s += "\r}";
    return s;
}

void WritePicture(const TZovPicture& picture, const TZovPictureTarget& target) {
    WriteGroup(picture, target, false);
}

void WritePictureWMF(const TZovPicture& picture, const TZovPictureTarget& target) {
    WriteGroup(picture, target, true);
}

} // namespace zov
