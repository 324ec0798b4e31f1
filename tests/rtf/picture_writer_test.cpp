// Picture groups: header words and sizes, OnImageFormat, border words and colours, data as
// \bin or hexadecimal.
#include "rtf/picture_writer.h"

#include <zovrtf/picture.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/zovrtf.h>

#include "platform/metafile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

// The report is static because the returned reference must stay valid after the call.
const TZovColorArray& Palette() {
    static const TZovRTF report;
    return report.ColorTable();
}

// Makes a bitmap of four bytes per pixel, all 0x80. The tests depend on its size, not on what it
// shows.
TZovPicture Bitmap(int32_t w, int32_t h) {
    TZovPicture p;
    p.AssignBitmap(w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0x80));
    return p;
}

// Writes a picture into memory and splits the group into header and the rest.
struct TWritten {
    std::string Header; // up to the data
    std::string Tail;   // the data and the end of the group
    TZovColorStringList Colors;
    // One entry for each call of the format handler; empty means that it was not called.
    std::vector<int32_t> FormatIndexes;
};

class PictureWriter : public ::testing::Test {
protected:
    // The resolution is a global setting that outlives a test. It is set before and restored after
    // each one, so a test that changes it cannot shift the sizes expected by the next.
    void SetUp() override { SetScreenPixelsPerInch(96); }
    void TearDown() override { SetScreenPixelsPerInch(96); }

    // Runs one of the two writers with a fresh colour table and returns the group cut in two,
    // along with the colours and format indexes it produced.
    TWritten Write(const TZovPicture& picture, bool wmf, const TZovOnImageFormat& handler = {},
                   bool binary = false, int32_t formatIndex = 0) {
        TWritten w;
        MemoryStream out;
        // Wraps the caller's handler to note each index. The check is needed because calling an
        // empty std::function throws.
        TZovOnImageFormat recording = [&](int32_t index, TZovImageFormat& f) {
            w.FormatIndexes.push_back(index);
            if (handler) handler(index, f);
        };
        // The target points at locals of this method, so it must not be kept beyond the call.
        TZovPictureTarget target{&out, binary, formatIndex, &recording, &Palette(), &w.Colors};
        wmf ? WritePictureWMF(picture, target) : WritePicture(picture, target);
        const std::string s = out.Bytes();
        // Hexadecimal data starts with the first space of the group, binary data with \bin. When
        // nothing was written find returns npos, and substr would throw on that; the minimum turns
        // it into 0 and leaves both parts empty.
        const size_t cut = std::min(s.find(binary ? "\\bin" : " "), s.size());
        w.Header = s.substr(0, cut);
        w.Tail = s.substr(cut);
        return w;
    }
};

constexpr const char* crop = "\\piccropl0\\piccropr0\\piccropt0\\piccropb0";

TEST_F(PictureWriter, HeadersOfBothKinds) {
    // Enhanced sizes are in twips, 15 to a pixel at 96 per inch, so 100 pixels give 1500. Windows
    // sizes are in hundredths of a millimetre, so the same width gives 2646. In the enhanced
    // header the goal words keep the unscaled size while \picw and \pich carry the scaled one. For
    // 50 mm the scale is 50 / 26.46, or 189 per cent, but \picw is 2834, taken from the
    // millimetres: 1500 * 1.89 would give 2835.
    struct TCase {
        const char* Name;
        bool Wmf;
        TZovOnImageFormat Handler;
        std::string Header;
    } cases[] = {
        {"Enhanced",
         false,
         {},
         std::string("{\\pict\\picscalex100\\picscaley100") + crop +
             "\\picw1500\\pich750\\picwgoal1500\\pichgoal750\\emfblip"},
        {"Windows",
         true,
         {},
         std::string("{\\pict\\picscalex100\\picscaley100") + crop +
             "\\picw2646\\pich1323\\wmetafile8"},
        {"EnhancedDoubled", false, [](int32_t, TZovImageFormat& f) { f.SetScaleX(200); },
         std::string("{\\pict\\picscalex200\\picscaley200") + crop +
             "\\picw3000\\pich1500\\picwgoal1500\\pichgoal750\\emfblip"},
        // The Windows header always says 100 per cent: the size carries the scale.
        {"WindowsDoubled", true, [](int32_t, TZovImageFormat& f) { f.SetScaleX(200); },
         std::string("{\\pict\\picscalex100\\picscaley100") + crop +
             "\\picw5292\\pich2646\\wmetafile8"},
        {"HandlerAssignsAnotherFormat", false,
         [](int32_t, TZovImageFormat& f) { f = TZovImageFormat(10, 10); },
         std::string("{\\pict\\picscalex100\\picscaley100") + crop +
             "\\picw150\\pich150\\picwgoal150\\pichgoal150\\emfblip"},
        {"WidthInMillimetres", false, [](int32_t, TZovImageFormat& f) { f.SetSizeXmm(50); },
         std::string("{\\pict\\picscalex189\\picscaley189") + crop +
             "\\picw2834\\pich1417\\picwgoal1500\\pichgoal750\\emfblip"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Write(Bitmap(100, 50), c.Wmf, c.Handler).Header, c.Header);
    }
}

TEST_F(PictureWriter, BorderWordsWidthAndColourNumber) {
    // Indexed by the numeric value of the border type, so the order must match the enumeration.
    const std::string words[] = {"",         "\\brdrs",   "\\brdrdb",  "\\brdrth",
                                 "\\brdrsh", "\\brdrdot", "\\brdrhair"};
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(words[kind]);
        TWritten w = Write(Bitmap(4, 4), false, [&](int32_t, TZovImageFormat& f) {
            f.SetBorderType(static_cast<TZovImageBorderType>(kind), 1, 5);
        });
        // Palette colour 5 is pure red; it enters the colour table even without a border.
        EXPECT_EQ(w.Colors.Items(), (std::vector<String>{u";", u"\\red255\\green0\\blue0;"}));
        // One point is 20 twips. The colour number is 1 because entry 0 of the table is the lone
        // ";".
        const std::string end = words[kind] + (kind == 0 ? "" : "\\brdrw20\\brdrcf1");
        EXPECT_EQ(w.Header.substr(w.Header.size() - end.size()), end);
        // Checks that the border words follow \emfblip directly, with nothing in between.
        EXPECT_NE(w.Header.find("\\emfblip" + end), std::string::npos);
    }
}

TEST_F(PictureWriter, ColourOutsideThePaletteFallsBackToBlackKeepingTheBorder) {
    // Index 20 lies outside the palette, so black is added as entry 1. The width of 5 points is
    // capped at 3.5, hence \brdrw70.
    TWritten w = Write(Bitmap(4, 4), true,
                       [](int32_t, TZovImageFormat& f) { f.SetBorderType(brDouble, 5, 20); });
    EXPECT_TRUE(w.Header.ends_with("\\wmetafile8\\brdrdb\\brdrw70\\brdrcf1")) << w.Header;
    EXPECT_EQ(w.Colors.Items(), (std::vector<String>{u";", u"\\red0\\green0\\blue0;"}));
}

TEST_F(PictureWriter, ColourAlreadyInTheTableIsReused) {
    // The table is filled beforehand with blue as entry 1 and red as entry 2. Write always starts
    // with an empty table, so this test calls WritePicture itself.
    TWritten w;
    w.Colors.Add(u";");
    w.Colors.Add(u"\\red0\\green0\\blue255;");
    w.Colors.Add(u"\\red255\\green0\\blue0;");
    MemoryStream out;
    TZovOnImageFormat handler = [](int32_t, TZovImageFormat& f) {
        f.SetBorderType(brSingle, 1, 5);
    };
    WritePicture(Bitmap(4, 4), {&out, false, 0, &handler, &Palette(), &w.Colors});
    // The trailing space, where the hexadecimal data begins, makes sure the number is 2 and not
    // merely starts with 2.
    EXPECT_NE(out.Bytes().find("\\brdrs\\brdrw20\\brdrcf2 "), std::string::npos);
    EXPECT_EQ(w.Colors.Count(), 3);
}

TEST_F(PictureWriter, DataAsBinaryOrHexadecimal) {
    // The data contains 0x0D and 0x7D, the same bytes that close the group, so only the count
    // after \bin tells a reader where it ends. The expected string needs its length of 12 (6 for
    // the word and space, 4 of data, 2 for the end) because it holds a zero byte.
    EXPECT_EQ(WriteGraphicBits({0x00, 0xAB, 0x0D, 0x7D}, true),
              std::string("\\bin4 \0\xAB\r}\r}", 12));
    EXPECT_EQ(WriteGraphicBits({0x00, 0xAB, 0x0D, 0x7D}, false), " 00AB0D7D\r}");
    EXPECT_EQ(WriteGraphicBits({}, false), " \r}");
}

TEST_F(PictureWriter, DataIsTheMetafileOfEachKind) {
    const TZovPicture picture = Bitmap(100, 50);
    // Repeats the steps expected of the writer: draw the bitmap at its pixel size, then set the
    // size in hundredths of a millimetre. The comparison is byte for byte, so a change in how the
    // writer builds its metafile must be made here too.
    TZovMetafile emf(100, 50);
    emf.Draw(picture, 0, 0);
    emf.SetMMSize(2646, 1323);
    const std::vector<uint8_t> emfBytes = emf.EnhancedBytes();
    const std::vector<uint8_t> wmfBytes = emf.WindowsBytes();
    EXPECT_EQ(Write(picture, false, {}, true).Tail, WriteGraphicBits(emfBytes, true));
    EXPECT_EQ(Write(picture, false, {}, false).Tail, WriteGraphicBits(emfBytes, false));
    EXPECT_EQ(Write(picture, true, {}, true).Tail, WriteGraphicBits(wmfBytes, true));
}

TEST_F(PictureWriter, HandlerGetsTheFormatIndexAndEmptyPicturesWriteNothing) {
    EXPECT_EQ(Write(Bitmap(2, 2), false, {}, false, 7).FormatIndexes, std::vector<int32_t>{7});
    // An empty picture must leave no trace: no bytes, no handler call and no entry in the colour
    // table, not even the leading ";".
    TWritten empty = Write(TZovPicture(), false);
    EXPECT_EQ(empty.Header + empty.Tail, "");
    EXPECT_TRUE(empty.FormatIndexes.empty());
    EXPECT_EQ(empty.Colors.Count(), 0);
}

// Header sizes are the picture's pixels at 96 per inch whatever the screen's resolution; a
// metafile is written in its own kind by either writer.
TEST_F(PictureWriter, MetafilesKeepTheirKindAndSizeAtAnyResolution) {
    // One drawing is saved in both formats and loaded back, so the two pictures differ only in
    // kind.
    TZovMetafile source(100, 50);
    source.Draw(Bitmap(100, 50), 0, 0);
    source.SetMMSize(2646, 1323);
    TZovPicture wmf, emf;
    wmf.LoadFromBytes(std::span<const uint8_t>(source.WindowsBytes()));
    emf.LoadFromBytes(std::span<const uint8_t>(source.EnhancedBytes()));
    ASSERT_EQ(wmf.Kind(), gkWinMetafile);
    ASSERT_EQ(emf.Kind(), gkEnhMetafile);
    for (int ppi : {96, 120, 192}) {
        SCOPED_TRACE(ppi);
        SetScreenPixelsPerInch(ppi);
        // The enhanced writer is given a Windows metafile and must still write \wmetafile8.
        EXPECT_TRUE(Write(wmf, false).Header.ends_with("\\picw2646\\pich1323\\wmetafile8"));
        EXPECT_TRUE(
            Write(Bitmap(100, 50), true).Header.ends_with("\\picw2646\\pich1323\\wmetafile8"));
        EXPECT_TRUE(
            Write(Bitmap(100, 50), false)
                .Header.ends_with("\\picw1500\\pich750\\picwgoal1500\\pichgoal750\\emfblip"));
    }
    SetScreenPixelsPerInch(96);
    EXPECT_TRUE(Write(emf, true).Header.ends_with(
        "\\picw1500\\pich750\\picwgoal1500\\pichgoal750\\emfblip"));
    // The data must be the loaded bytes unchanged, not a metafile drawn anew.
    EXPECT_EQ(Write(emf, false, {}, true).Tail, WriteGraphicBits(source.EnhancedBytes(), true));
}

} // namespace
} // namespace zov
