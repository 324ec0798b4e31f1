/*
 * Draws pictures into metafiles and checks the resulting enhanced and Windows bytes, field by
 * field, at fixed offsets. A metafile takes the screen resolution when it is made, so a test sets
 * the resolution first, then constructs, draws, and asks for EnhancedBytes or WindowsBytes.
 * Helpers build a test bitmap, read rectangles and check the bitmap header that both formats
 * embed. The resolution is shared by the whole process, so tests that change it hold a TPpiGuard.
 * The last test feeds finished metafiles back in as pictures, which are carried over rather than
 * drawn again.
 */
#include "platform/metafile.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include "platform/little_endian.h"
#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <functional>

namespace zov {
namespace {

// Reads the resolution when it is constructed and restores it when it goes out of scope, even if
// an ASSERT leaves the test early. It must be declared before the test sets a resolution, or it
// would save the changed one.
struct TPpiGuard {
    int Saved = ScreenPixelsPerInch();
    ~TPpiGuard() { SetScreenPixelsPerInch(Saved); }
};

// A bitmap of one colour with its top left pixel in another, so row order shows.
TZovPicture Bitmap(int32_t width, int32_t height, uint32_t fill, uint32_t corner) {
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < width * height; ++i) {
        const uint32_t c = i == 0 ? corner : fill;
        // Colours are written as RRGGBBAA, so going from the high byte down yields R, G, B, A:
        // 0x2040C0FF pushes 20, 40, C0, FF.
        for (int shift = 24; shift >= 0; shift -= 8)
            rgba.push_back(uint8_t(c >> shift));
    }
    TZovPicture picture;
    picture.AssignBitmap(width, height, std::move(rgba));
    return picture;
}

// Four consecutive 32-bit numbers of a record. Depending on the field, the last two are a right
// and bottom edge or a width and height; the comparison is the same for both.
struct TRect32 {
    int32_t L, T, R, B;
    bool operator==(const TRect32&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the numbers of a mismatch instead
// of the raw bytes.
std::ostream& operator<<(std::ostream& os, const TRect32& r) {
    return os << "(" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << ")";
}

TRect32 RectAt(TLeReader& r, uint64_t at) {
    return {r.I32(at), r.I32(at + 4), r.I32(at + 8), r.I32(at + 12)};
}

// Checks a BITMAPINFOHEADER and returns the offset of the bits.
void ExpectDibHeader(TLeReader& r, uint64_t at, int32_t width, int32_t height, int bitCount,
                     int32_t pelsPerMeter) {
    // Rows are padded to a multiple of 4 bytes. 100 pixels of 24 bits are 2400 bits, (2400 + 31) /
    // 32 = 75 words, so 300 bytes; 3 pixels are 72 bits, 3 words, so 12 bytes.
    const uint32_t stride = (uint32_t(width) * uint32_t(bitCount) + 31) / 32 * 4;
    EXPECT_EQ(r.U32(at), 40u);
    EXPECT_EQ(r.I32(at + 4), width);
    EXPECT_EQ(r.I32(at + 8), height); // positive: bottom-up
    EXPECT_EQ(r.U16(at + 12), 1u);
    EXPECT_EQ(r.U16(at + 14), uint16_t(bitCount));
    EXPECT_EQ(r.U32(at + 16), 0u); // BI_RGB
    EXPECT_EQ(r.U32(at + 20), stride * uint32_t(height));
    // Pixels per inch divided by 0.0254 and rounded: 96 gives 3780 and 120 gives 4724.
    EXPECT_EQ(r.I32(at + 24), pelsPerMeter);
    EXPECT_EQ(r.I32(at + 28), pelsPerMeter);
    EXPECT_EQ(r.U32(at + 32), 0u);
    EXPECT_EQ(r.U32(at + 36), 0u);
}

TEST(EnhancedMetafile, DrawsABitmapAt96PixelsPerInch) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(96);
    const TZovPicture picture = Bitmap(100, 50, 0x2040C0FF, 0xFF0000FF);
    TZovMetafile metafile(100, 50);
    metafile.Draw(picture, 0, 0);
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();
    TLeReader r(emf);

    const uint32_t stride = 300;
    const uint32_t dibSize = 40 + stride * 50;
    // Header, fixed part of the stretch record, bitmap and end record: 108 + 80 + 15040 + 20 =
    // 15248. It is an ASSERT because the pixel checks below index emf directly and need it to be
    // this long.
    ASSERT_EQ(emf.size(), 108 + 80 + dibSize + 20);

    // Header record.
    EXPECT_EQ(r.U32(0), EMR_HEADER);
    EXPECT_EQ(r.U32(4), 108u);
    EXPECT_EQ(RectAt(r, 8), (TRect32{0, 0, 99, 49}));      // bounds, inclusive pixels
    // 100 pixels at 96 per inch are 100 / 96 * 2540 = 2645.8, rounded to 2646; 50 pixels give
    // 1322.9, rounded to 1323.
    EXPECT_EQ(RectAt(r, 24), (TRect32{0, 0, 2646, 1323})); // frame, 0.01 mm
    EXPECT_EQ(r.U32(40), 0x464D4520u);
    EXPECT_EQ(r.U32(44), 0x10000u);
    EXPECT_EQ(r.U32(48), emf.size());
    EXPECT_EQ(r.U32(52), 3u); // records
    EXPECT_EQ(r.U16(56), 1u); // handles
    EXPECT_EQ(r.U32(60), 0u); // no description
    EXPECT_EQ(r.U32(68), 0u); // no palette
    // The reference device is 508 x 254 mm, which is 20 x 10 inches, so at 96 per inch it has 1920
    // x 960 pixels. The two sizes together carry the resolution.
    EXPECT_EQ(r.I32(72), 1920);
    EXPECT_EQ(r.I32(76), 960);
    EXPECT_EQ(r.I32(80), 508);
    EXPECT_EQ(r.I32(84), 254);
    EXPECT_EQ(r.U32(88), 0u);
    EXPECT_EQ(r.U32(96), 0u);
    // The same device size in micrometres; it has to agree with the millimetres above.
    EXPECT_EQ(r.I32(100), 508000);
    EXPECT_EQ(r.I32(104), 254000);

    // Stretch-DIB-bits record.
    const uint64_t s = 108;
    EXPECT_EQ(r.U32(s), EMR_STRETCHDIBITS);
    EXPECT_EQ(r.U32(s + 4), 80 + dibSize);
    EXPECT_EQ(RectAt(r, s + 8), (TRect32{0, 0, 99, 49}));
    EXPECT_EQ(r.I32(s + 24), 0); // destination x, y
    EXPECT_EQ(r.I32(s + 28), 0);
    EXPECT_EQ(RectAt(r, s + 32), (TRect32{0, 0, 100, 50})); // source x, y, width, height
    // Offsets count from the start of the record: the 40-byte bitmap header follows the 80 fixed
    // bytes, and the pixels follow it at 120.
    EXPECT_EQ(r.U32(s + 48), 80u);                          // BITMAPINFO offset and size
    EXPECT_EQ(r.U32(s + 52), 40u);
    EXPECT_EQ(r.U32(s + 56), 120u); // bits offset and size
    EXPECT_EQ(r.U32(s + 60), stride * 50);
    EXPECT_EQ(r.U32(s + 64), 0u); // DIB_RGB_COLORS
    EXPECT_EQ(r.U32(s + 68), SRCCOPY);
    EXPECT_EQ(r.I32(s + 72), 100); // destination width, height
    EXPECT_EQ(r.I32(s + 76), 50);
    ExpectDibHeader(r, s + 80, 100, 50, 24, 3780);
    // Bottom-up BGR: the last stored row is the top one, starting with the red corner.
    const uint64_t bits = s + 120;
    // The first stored row is the bottom one, all fill colour: 0x2040C0FF loses its alpha and is
    // written as C0, 40, 20.
    EXPECT_EQ(emf[bits], 0xC0);
    EXPECT_EQ(emf[bits + 1], 0x40);
    EXPECT_EQ(emf[bits + 2], 0x20);
    const uint64_t top = bits + 49 * stride;
    EXPECT_EQ(emf[top], 0x00);
    EXPECT_EQ(emf[top + 1], 0x00);
    EXPECT_EQ(emf[top + 2], 0xFF);

    // End record.
    const uint64_t e = s + 80 + dibSize;
    EXPECT_EQ(r.U32(e), EMR_EOF);
    EXPECT_EQ(r.U32(e + 4), 20u);
    EXPECT_EQ(r.U32(e + 8), 0u);
    EXPECT_EQ(r.U32(e + 12), 16u);
    EXPECT_EQ(r.U32(e + 16), 20u);
    EXPECT_FALSE(r.Failed());
}

TEST(EnhancedMetafile, FollowsTheScreenResolutionAndThePhysicalSizeGiven) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(120);
    const TZovPicture picture = Bitmap(100, 50, 0xFFFFFFFF, 0xFFFFFFFF);
    // 100 x 50 pixels at 96 per inch are 125 x 63 at 120, stretched into (0, 0)-(124, 62).
    TZovMetafile metafile(125, 63);
    // 125 / 120 * 2540 = 2645.8 and 63 / 120 * 2540 = 1333.5, which rounds up to 1334.
    EXPECT_EQ(metafile.MMWidth(), 2646);
    EXPECT_EQ(metafile.MMHeight(), 1334);
    // The right and bottom edges are exclusive: the drawing is 124 x 62 pixels, so the inclusive
    // bounds in the header end at 123 and 61.
    metafile.StretchDraw(picture, TZovRect{0, 0, 124, 62});
    metafile.SetMMSize(5292, 2646);
    SetScreenPixelsPerInch(96); // taken when the metafile was made
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();
    TLeReader r(emf);
    EXPECT_EQ(RectAt(r, 8), (TRect32{0, 0, 123, 61}));
    EXPECT_EQ(RectAt(r, 24), (TRect32{0, 0, 5292, 2646}));
    // 20 x 10 inches at 120 per inch. Using the resolution current at the time of writing would
    // give 1920 x 960.
    EXPECT_EQ(r.I32(72), 2400);
    EXPECT_EQ(r.I32(76), 1200);
    EXPECT_EQ(r.I32(80), 508);
    EXPECT_EQ(r.I32(84), 254);
    // The source stays 100 x 50 while the destination is 124 x 62: the record asks for stretching
    // and the stored bitmap keeps its own pixels.
    EXPECT_EQ(RectAt(r, 108 + 32), (TRect32{0, 0, 100, 50}));
    EXPECT_EQ(r.I32(108 + 72), 124);
    EXPECT_EQ(r.I32(108 + 76), 62);
    ExpectDibHeader(r, 108 + 80, 100, 50, 24, 4724);
}

TEST(EnhancedMetafile, LaysAlphaOverWhiteOrKeepsItIn32Bits) {
    // Half-transparent red, fully transparent black, opaque blue; 3 pixels pad rows to 12.
    std::vector<uint8_t> rgba = {255, 0, 0, 128, 0, 0, 0, 0, 0, 0, 255, 255};
    TZovPicture picture;
    picture.AssignBitmap(3, 1, std::move(rgba));

    // In 24 bits, colours are blended with white. Red at alpha 128 gives green and blue 255 * 127
    // / 255 = 127, stored as 127, 127, 255; the transparent pixel turns white. Three zero bytes
    // pad the 9 bytes to 12.
    const std::vector<uint8_t> dib24 = MakeDib(picture, 24, 96);
    EXPECT_EQ(std::vector<uint8_t>(dib24.begin() + 40, dib24.end()),
              (std::vector<uint8_t>{127, 127, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0}));
    // In 32 bits nothing is blended: the colours stay as given, in the order B, G, R, with the
    // alpha as fourth byte.
    const std::vector<uint8_t> dib32 = MakeDib(picture, 32, 96);
    EXPECT_EQ(std::vector<uint8_t>(dib32.begin() + 40, dib32.end()),
              (std::vector<uint8_t>{0, 0, 255, 128, 0, 0, 0, 0, 255, 0, 0, 255}));

    TZovMetafile metafile(3, 1);
    metafile.SetDibBitCount(32);
    metafile.Draw(picture, 0, 0);
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();
    TLeReader r(emf);
    // The 3780 goes with 96 pixels per inch, which this test takes from the settings as they
    // stand.
    ExpectDibHeader(r, 108 + 80, 3, 1, 32, 3780);
    EXPECT_EQ(r.U32(108 + 60), 12u);
}

TEST(EnhancedMetafile, WithoutDrawingsHasEmptyBoundsAndTwoRecords) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(96);
    TZovMetafile metafile(10, 10);
    // An empty picture adds no record, which leaves the 108-byte header and the 20-byte end
    // record.
    metafile.Draw(TZovPicture(), 0, 0);
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();
    TLeReader r(emf);
    ASSERT_EQ(emf.size(), 128u);
    // Inclusive bounds around nothing: the right and bottom edges lie one below the left and top.
    // The frame still comes from the metafile's size, 10 / 96 * 2540 = 264.6.
    EXPECT_EQ(RectAt(r, 8), (TRect32{0, 0, -1, -1}));
    EXPECT_EQ(RectAt(r, 24), (TRect32{0, 0, 265, 265}));
    EXPECT_EQ(r.U32(52), 2u);
    EXPECT_EQ(r.U32(108), EMR_EOF);
}

TEST(WindowsMetafile, ConvertsTheBitmapToOneStretchDibRecord) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(96);
    const TZovPicture picture = Bitmap(100, 50, 0x2040C0FF, 0xFF0000FF);
    TZovMetafile metafile(100, 50);
    metafile.Draw(picture, 0, 0);
    const std::vector<uint8_t> wmf = metafile.WindowsBytes();
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();
    TLeReader r(wmf);

    const uint32_t dibSize = 40 + 300 * 50;
    // Windows metafile sizes count 16-bit words. The record has 6 bytes of size and function, 22
    // of parameters and the 15040-byte bitmap: 15068 bytes, or 7534 words.
    const uint32_t stretchWords = (6 + 22 + dibSize) / 2;
    ASSERT_EQ(wmf.size(), 18 + 8 + 10 + 10 + stretchWords * 2 + 6);
    // Header: a memory metafile of version 3 with no objects.
    EXPECT_EQ(r.U16(0), 1u);
    EXPECT_EQ(r.U16(2), 9u);
    EXPECT_EQ(r.U16(4), 0x0300u);
    EXPECT_EQ(r.U32(6), wmf.size() / 2);
    EXPECT_EQ(r.U16(10), 0u);
    // The header names the size of the largest record, here the stretch record.
    EXPECT_EQ(r.U32(12), stretchWords);
    EXPECT_EQ(r.U16(16), 0u);
    // Anisotropic mapping over a window of the picture's pixels.
    EXPECT_EQ(r.U32(18), 4u);
    EXPECT_EQ(r.U16(22), META_SETMAPMODE);
    EXPECT_EQ(r.U16(24), MM_ANISOTROPIC);
    EXPECT_EQ(r.U32(26), 5u);
    EXPECT_EQ(r.U16(30), META_SETWINDOWORG);
    EXPECT_EQ(r.I16(32), 0);
    EXPECT_EQ(r.I16(34), 0);
    EXPECT_EQ(r.U32(36), 5u);
    EXPECT_EQ(r.U16(40), META_SETWINDOWEXT);
    EXPECT_EQ(r.I16(42), 50); // y first
    EXPECT_EQ(r.I16(44), 100);
    // The stretch record: parameters last first, then the same DIB as the enhanced metafile.
    const uint64_t s = 46;
    EXPECT_EQ(r.U32(s), stretchWords);
    EXPECT_EQ(r.U16(s + 4), META_STRETCHDIB);
    EXPECT_EQ(r.U32(s + 6), SRCCOPY);
    EXPECT_EQ(r.U16(s + 10), 0u);
    // Height comes before width and y before x, first for the source and then for the destination.
    const int16_t params[] = {50, 100, 0, 0, 50, 100, 0, 0};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.I16(s + 12 + uint64_t(i) * 2), params[i]);
    }
    EXPECT_TRUE(
        std::equal(wmf.begin() + s + 28, wmf.begin() + s + 28 + dibSize, emf.begin() + 108 + 80));
    // End record.
    const uint64_t e = s + stretchWords * 2;
    EXPECT_EQ(r.U32(e), 3u);
    EXPECT_EQ(r.U16(e + 4), META_EOF);
    EXPECT_FALSE(r.Failed());
}

TEST(WindowsMetafile, WindowSpansThePhysicalSize) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(120);
    TZovMetafile metafile(125, 63);
    // The window follows this size and not the 125 x 63 pixels: 5292 / 2540 * 120 is 250 across,
    // 2646 gives 125 down.
    metafile.SetMMSize(5292, 2646);
    const std::vector<uint8_t> wmf = metafile.WindowsBytes();
    TLeReader r(wmf);
    EXPECT_EQ(r.I16(42), 125); // 26.46 mm at 120 per inch
    EXPECT_EQ(r.I16(44), 250);

    // The width comes to about 47244 pixels, more than the 32767 a signed 16-bit extent can hold.
    // The error is raised when the bytes are asked for, not when the size is set.
    metafile.SetMMSize(1'000'000, 100);
    test::ExpectRaises<EInvalidGraphic>([&] { (void)metafile.WindowsBytes(); },
                                        "The picture is too large for a Windows metafile");
}

TEST(MetafilePictures, AreWrittenWholeInTheirOwnKind) {
    TPpiGuard ppi;
    SetScreenPixelsPerInch(96);
    // An enhanced metafile source, 100 x 50 pixels drawn on a frame of 2646 x 1323.
    TZovMetafile inner(100, 50);
    inner.Draw(Bitmap(100, 50, 0x00FF00FF, 0x00FF00FF), 0, 0);
    TZovPicture emfPicture;
    emfPicture.AssignMetafile(gkEnhMetafile, inner.EnhancedBytes(), 2646, 1323);
    TZovPicture wmfPicture;
    wmfPicture.AssignMetafile(gkWinMetafile, inner.WindowsBytes(), 2646, 1323);

    // Written at twice the size: the frame doubles and so do the reference millimetres,
    // so the drawing still fills the frame.
    TZovMetafile outer(100, 50);
    outer.Draw(emfPicture, 0, 0);
    outer.SetMMSize(5292, 2646);
    const std::vector<uint8_t> emf = outer.EnhancedBytes();
    const std::vector<uint8_t> source = inner.EnhancedBytes();
    // The source file is copied with only its header adjusted, so the length stays the same and
    // the bytes after the 108-byte header must match the source.
    ASSERT_EQ(emf.size(), source.size());
    TLeReader r(emf);
    EXPECT_EQ(RectAt(r, 24), (TRect32{0, 0, 5292, 2646}));
    EXPECT_EQ(r.I32(80), 1016);
    EXPECT_EQ(r.I32(84), 508);
    EXPECT_EQ(r.I32(100), 1016000);
    EXPECT_EQ(r.I32(104), 508000);
    EXPECT_TRUE(std::equal(emf.begin() + 108, emf.end(), source.begin() + 108));

    TZovMetafile wmfOuter(100, 50);
    wmfOuter.Draw(wmfPicture, 0, 0);
    // A Windows metafile picture is passed on byte for byte.
    EXPECT_EQ(wmfOuter.WindowsBytes(), wmfPicture.MetafileBytes());

    // Asking for the other format fails when the bytes are requested; mixing a metafile with
    // another drawing fails in Draw, whichever came first. The lambdas hold outer and wmfOuter by
    // reference and run while both are alive.
    const struct {
        const char* Name;
        std::function<void()> Run;
        const char* Message;
    } refused[] = {
        {"EnhancedAsWindows", [&] { (void)outer.WindowsBytes(); },
         "An enhanced metafile cannot be written as a Windows metafile"},
        {"WindowsAsEnhanced", [&] { (void)wmfOuter.EnhancedBytes(); },
         "A Windows metafile cannot be written as an enhanced metafile"},
        {"MetafileAfterBitmap",
         [&] {
             TZovMetafile m(10, 10);
             m.Draw(Bitmap(1, 1, 0, 0), 0, 0);
             m.Draw(emfPicture, 0, 0);
         },
         "A metafile picture must be the only drawing of a metafile"},
        {"BitmapAfterMetafile", [&] { outer.Draw(Bitmap(1, 1, 0, 0), 0, 0); },
         "A metafile picture must be the only drawing of a metafile"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        test::ExpectRaises<EInvalidGraphic>(c.Run, c.Message);
    }
}

} // namespace
} // namespace zov
