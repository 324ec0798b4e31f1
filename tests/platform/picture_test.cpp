/*
 * Drives TZovPicture through its two ways in, the Assign calls and the Load calls, and checks
 * pixels, kind, sizes and error texts against images built in memory. Small encoders produce PNG,
 * JPEG, GIF and BMP bytes with known colours, and TZovMetafile produces the EMF and WMF bytes.
 * ExpectPixels then compares the decoded buffer with the source image. Refused input must raise an
 * exception with a fixed message and, where a test checks it, leave the earlier content in place.
 * The screen resolution and the pixel limit are process-wide settings, so tests that change them
 * hold a guard that puts the old value back.
 */
#include <zovrtf/picture.h>

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>

#include "platform/metafile.h"
#include "platform/test_images.h"
#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

namespace zov {
namespace {

using test::EncodeGif;
using test::EncodeJpeg;
using test::EncodePng;
using test::GifWithFrameSize;
using test::GifWithScreen;
using test::JpegWithSize;
using test::MakeBmp;
using test::PngWithSize;
using test::TGifFrame;
using test::TRgbaImage;

// Restores the screen resolution a test changes.
struct TPpiGuard {
    // Read when the guard is constructed, so the guard has to be declared before the test's first
    // call to SetScreenPixelsPerInch.
    int Saved = ScreenPixelsPerInch();
    // Runs on an early return from a failed ASSERT too, so a failure here does not upset the sizes
    // expected by later tests.
    ~TPpiGuard() { SetScreenPixelsPerInch(Saved); }
};

// A 3 x 2 image with six different colours, two of them partly transparent.
TRgbaImage SixColours() {
    // Colours are written as 0xRRGGBBAA. Pixel (0, 1) has alpha 0x40, and pixel (1, 1) is white
    // with alpha 0, so a decoder that multiplies colour by alpha or blanks invisible pixels gives
    // different bytes.
    TRgbaImage image(3, 2);
    image.Set(0, 0, 0xFF0000FF);
    image.Set(1, 0, 0x00FF00FF);
    image.Set(2, 0, 0x0000FFFF);
    image.Set(0, 1, 0x10203040);
    image.Set(1, 1, 0xFFFFFF00);
    image.Set(2, 1, 0x808080FF);
    return image;
}

// Compares the whole buffer, alpha included, after the kind and both sizes. A failed ASSERT leaves
// only this helper: the calling test is marked as failed but carries on with its next statement.
void ExpectPixels(const TZovPicture& picture, const TRgbaImage& image) {
    ASSERT_EQ(picture.Kind(), gkBitmap);
    ASSERT_EQ(picture.Width(), image.Width);
    ASSERT_EQ(picture.Height(), image.Height);
    EXPECT_EQ(picture.Pixels(), image.Rgba);
}

TEST(PictureObject, IsEmptyUntilABitmapIsAssignedAndAfterClear) {
    TZovPicture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Kind(), gkNone);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);

    const TRgbaImage image = SixColours();
    // The span overload reads from a const image, which can therefore serve again for the
    // comparison and for the second assignment below.
    picture.AssignBitmap(3, 2, std::span<const uint8_t>(image.Rgba));
    EXPECT_FALSE(picture.Empty());
    ExpectPixels(picture, image);
    // Pixel packs red into the highest byte and alpha into the lowest, the same order as the
    // literals in SixColours.
    EXPECT_EQ(picture.Pixel(0, 1), 0x10203040u);
    EXPECT_EQ(picture.Pixel(2, 0), 0x0000FFFFu);

    // One side of 0 is enough to make the picture empty, even with a height of 5. It replaces the
    // bitmap held before and raises nothing, unlike the negative width in the next test.
    picture.AssignBitmap(0, 5, std::vector<uint8_t>{});
    EXPECT_TRUE(picture.Empty());
    picture.AssignBitmap(3, 2, std::span<const uint8_t>(image.Rgba));
    picture.Clear();
    EXPECT_TRUE(picture.Empty());
    EXPECT_TRUE(picture.Pixels().empty());
}

TEST(PictureObject, RefusesBitmapsWhoseBytesOrSizeDoNotFit) {
    TZovPicture picture;
    // 3 x 2 pixels need 24 bytes, so 23 is one short. The 40000 x 1 case has its exact 160000
    // bytes and fails on the length of its side alone. The 20000 x 20000 case has no bytes at all
    // yet must report its size, which fixes the order: dimensions are checked before the byte
    // count.
    const struct {
        int32_t Width, Height;
        size_t Bytes;
        const char* Message;
    } cases[] = {
        {3, 2, 23, "Bitmap data of 23 bytes does not match 3 x 2 RGBA pixels"},
        {-1, 2, 0, "Invalid bitmap size -1 x 2"},
        {40000, 1, 160000, "Invalid bitmap image: 40000 x 1 pixels is too large"},
        {20000, 20000, 0, "Invalid bitmap image: 20000 x 20000 pixels is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        test::ExpectRaises<EInvalidGraphic>(
            [&] { picture.AssignBitmap(c.Width, c.Height, std::vector<uint8_t>(c.Bytes)); },
            c.Message);
        // The refused size must not have been stored on the way to the exception.
        EXPECT_TRUE(picture.Empty());
    }
}

// Physical sizes are in hundredths of a millimetre: 2646 / 2540 inch at 96 per inch is 100.006,
// giving 100 pixels, and 1323 gives 50.
TEST(PictureObject, MetafileSizeInPixelsFollowsTheScreenResolution) {
    TPpiGuard ppi;
    TZovPicture picture;
    picture.AssignMetafile(gkEnhMetafile, {1, 2, 3, 4}, 2646, 1323);
    EXPECT_TRUE(picture.IsMetafile());
    EXPECT_EQ(picture.MMWidth(), 2646);
    EXPECT_EQ(picture.MMHeight(), 1323);
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 50);
    // The picture is not assigned again: Width and Height are worked out from the resolution in
    // force at the time of the call, so the same 2646 units now give 125 pixels.
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(picture.Width(), 125);
    EXPECT_EQ(picture.Height(), 63); // 62.5 rounds up
    EXPECT_EQ(picture.MetafileBytes(), (std::vector<uint8_t>{1, 2, 3, 4}));

    // Both calls break a precondition while the picture holds a good metafile; the last check of
    // the test shows that the old one survives.
    test::ExpectRaises<EInvalidGraphic>([&] { picture.AssignMetafile(gkBitmap, {1}, 1, 1); },
                                        "A metafile must be enhanced or Windows");
    test::ExpectRaises<EInvalidGraphic>([&] { picture.AssignMetafile(gkWinMetafile, {1}, 0, 1); },
                                        "A metafile needs bytes and a physical size above 0");
    EXPECT_EQ(picture.Kind(), gkEnhMetafile);
}

// Lossless formats give back exactly the pixels written.
TEST(PictureLoading, PngKeepsEveryPixelAndItsAlpha) {
    const TRgbaImage image = SixColours();
    TZovPicture picture;
    picture.LoadFromBytes(EncodePng(image));
    ExpectPixels(picture, image);
}

TEST(PictureLoading, JpegGivesTheColoursOfItsBlocks) {
    // Two 8 x 8 blocks, red and blue, survive compression within a small tolerance.
    TRgbaImage image(16, 8, 0xFF0000FF);
    // The edge between the colours lies at x = 8, on a block boundary, so neither 8 x 8 block
    // mixes red and blue.
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            image.Set(x, y, 0x0000FFFF);
    TZovPicture picture;
    picture.LoadFromBytes(EncodeJpeg(image));
    ASSERT_EQ(picture.Kind(), gkBitmap);
    ASSERT_EQ(picture.Width(), 16);
    ASSERT_EQ(picture.Height(), 8);
    // The loop visits shifts 8, 16 and 24, that is blue, green and red, and allows each to be off
    // by 24. Alpha sits at shift 0 and must be exactly 255, as JPEG carries no transparency.
    auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift = 8; shift < 32; shift += 8) {
            const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
            if (std::abs(a - e) > 24) return false;
        }
        return (actual & 0xFF) == 0xFF;
    };
    // Both samples lie well inside their blocks, away from the edge at x = 8 where colour could
    // bleed across.
    EXPECT_PRED2(near, picture.Pixel(3, 4), 0xFF0000FFu);
    EXPECT_PRED2(near, picture.Pixel(12, 4), 0x0000FFFFu);
}

TEST(PictureLoading, GifFirstFrameOnItsLogicalScreen) {
    // A 2 x 2 frame at (1, 1) of a 4 x 3 screen, with index 0 transparent; the second frame
    // (all blue) is not read.
    TGifFrame first{1, 1, 2, 2, {1, 2, 3, 0}, 0};
    // Covers the whole screen, so if it were drawn over the first frame, no expected pixel would
    // match.
    TGifFrame second{0, 0, 4, 3, std::vector<uint8_t>(12, 3)};
    TZovPicture picture;
    picture.LoadFromBytes(EncodeGif(4, 3, {first, second}));
    // Screen pixels outside the frame stay transparent black, and so does (2, 2), whose index is
    // the transparent one.
    TRgbaImage expected(4, 3, 0x00000000);
    expected.Set(1, 1, 0xFF0000FF);
    expected.Set(2, 1, 0x00FF00FF);
    expected.Set(1, 2, 0x0000FFFF);
    ExpectPixels(picture, expected);
}

// Used to grow the canvas to take in the whole frame: a 1 x 1 frame at (9000, 9000) took
// 324 MB.
TEST(PictureLoading, GifFrameIsClippedToItsLogicalScreen) {
    // The 3 x 2 frame at (2, 2) covers columns 2 to 4 and rows 2 to 3. Of these only columns 2 and
    // 3 of row 2 lie on the 4 x 3 screen, so just its first two indexes, red and green, are seen.
    TRgbaImage overhang(4, 3, 0x00000000);
    overhang.Set(2, 2, 0xFF0000FF);
    overhang.Set(3, 2, 0x00FF00FF);
    const struct {
        const char* Name;
        TGifFrame Frame;
        TRgbaImage Expected;
    } cases[] = {
        {"Overhanging", TGifFrame{2, 2, 3, 2, {1, 2, 3, 1, 2, 3}}, overhang},
        {"FarOutside", TGifFrame{9000, 9000, 1, 1, {1}}, TRgbaImage(4, 3, 0x00000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZovPicture picture;
        // A frame wholly off the screen is no error: the result is still a 4 x 3 picture, entirely
        // transparent.
        picture.LoadFromBytes(EncodeGif(4, 3, {c.Frame}));
        ExpectPixels(picture, c.Expected);
    }
}

// Restores the picture size limit a test changes.
struct TPixelLimitGuard {
    // Taken at construction, so the guard must come before the first SetMaxPicturePixels;
    // otherwise the tiny limit of one test would make later images fail as too large.
    uint64_t Saved = MaxPicturePixels();
    ~TPixelLimitGuard() { SetMaxPicturePixels(Saved); }
};

// A 20 x 20 image has 400 pixels, so limits of 399 and 400 pin down that the limit itself is still
// allowed. Each format has its own decoder and must name itself in the message.
TEST(PictureLoading, HostLimitRefusesLargerPictures) {
    TPixelLimitGuard guard;
    const TRgbaImage image(20, 20, 0x336699FF);
    const struct {
        const char* Format;
        std::string File;
    } files[] = {
        {"PNG", EncodePng(image)},
        {"JPEG", EncodeJpeg(image)},
        {"GIF", EncodeGif(20, 20, {TGifFrame{0, 0, 20, 20, std::vector<uint8_t>(400, 1)}})},
        {"BMP", MakeBmp(20, 20, 24, 0, "", std::string(20 * 60, '\x7F'))},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Format);
        SetMaxPicturePixels(399);
        TZovPicture picture;
        try {
            picture.LoadFromBytes(f.File);
            FAIL() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.what(),
                      "Invalid " + std::string(f.Format) + " image: 20 x 20 pixels is too large");
        }
        // A limit of 0 neither refuses everything nor lifts the limit: 399 stays in force.
        SetMaxPicturePixels(0); // ignored
        EXPECT_EQ(MaxPicturePixels(), 399u);
        SetMaxPicturePixels(400);
        // The object whose load was just refused is used again, which shows that the failure
        // leaves it fit for loading.
        picture.LoadFromBytes(f.File);
        EXPECT_EQ(picture.Width(), 20);
    }
}

// An interlaced GIF of ten rows stores them in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so each of
// the four passes carries at least one row. A decoder that ignored the flag would put row 8 at y =
// 1 and show index 0 there instead of 1.
TEST(PictureLoading, GifInterlacedRowsLandInTheirPlaces) {
    TGifFrame frame{0, 0, 1, 10, {}};
    for (int y = 0; y < 10; ++y)
        frame.Indexes.push_back(uint8_t(y % 4));
    frame.Interlaced = true;
    TZovPicture picture;
    picture.LoadFromBytes(EncodeGif(1, 10, {frame}));
    // The colours behind indexes 0 to 3 in the test encoder's palette: black, red, green, blue.
    const uint32_t colours[] = {0x000000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
    for (int y = 0; y < 10; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(picture.Pixel(0, y), colours[y % 4]);
    }
}

// Used to hand GIF data held in a blob to the JPEG decoder, which cannot read it.
TEST(PictureLoading, GifBytesAreDecodedAsGifNotJpeg) {
    TGifFrame frame{0, 0, 2, 1, {1, 3}};
    const std::string gif = EncodeGif(2, 1, {frame});
    ASSERT_NE(gif.substr(0, 20).find("GIF8"), std::string::npos);
    TZovPicture picture;
    picture.LoadFromBytes(gif);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(picture.Pixel(1, 0), 0x0000FFFFu);
}

struct TBmpCase {
    const char* Name;
    // A function rather than finished bytes, so the file is built when its test runs and not while
    // the table is being initialised.
    std::function<std::string()> Make;
};

// Every stored layout of the same 3 x 2 picture: red, green, blue over white, black, grey.
TRgbaImage BmpExpected() {
    TRgbaImage image(3, 2);
    image.Set(0, 0, 0xFF0000FF);
    image.Set(1, 0, 0x00FF00FF);
    image.Set(2, 0, 0x0000FFFF);
    image.Set(0, 1, 0xFFFFFFFF);
    image.Set(1, 1, 0x000000FF);
    image.Set(2, 1, 0x808080FF);
    return image;
}

// The explicit length of 24 is needed because the literal contains zero bytes, at which a plain C
// string would end. The entries follow the stored order of the pixels, bottom row first, so the
// indexed layouts simply count from 0 to 5.
std::string Palette() {
    // B, G, R, 0 for: white, black, grey, red, green, blue
    return std::string("\xFF\xFF\xFF\0\0\0\0\0\x80\x80\x80\0\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 24);
}

// DamagedFilesNeverEscapeAsAnythingElse picks entries 0 and 5 by position, one with direct colours
// and one with a palette. Inserting or moving a row changes which files it damages.
const TBmpCase bmpCases[] = {
    {"Bits24",
     [] {
         // Bottom row first; each 9-byte row padded to 12.
         return MakeBmp(3, 2, 24, 0, "",
                        std::string("\xFF\xFF\xFF\0\0\0\x80\x80\x80\0\0\0"
                                    "\0\0\xFF\0\xFF\0\xFF\0\0\0\0\0",
                                    24));
     }},
    {"Bits24TopDown",
     [] {
         // The same two rows as in Bits24 but swapped, with the last argument marking the file as
         // top-down. Ignoring that mark would turn the picture upside down.
         return MakeBmp(3, 2, 24, 0, "",
                        std::string("\0\0\xFF\0\xFF\0\xFF\0\0\0\0\0"
                                    "\xFF\xFF\xFF\0\0\0\x80\x80\x80\0\0\0",
                                    24),
                        true);
     }},
    {"Bits32IgnoresTheFourthByte",
     [] {
         // The fourth bytes 0x00, 0x12 and 0x34 differ on purpose: taken as alpha they would make
         // pixels transparent, while the expected alpha is 255 throughout. Rows of 12 bytes need
         // no padding.
         return MakeBmp(3, 2, 32, 0, "",
                        std::string("\xFF\xFF\xFF\x00\0\0\0\x12\x80\x80\x80\x34"
                                    "\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0",
                                    24));
     }},
    {"Bits32BitFields",
     [] {
         // Masks red 0xFF00, green 0xFF0000, blue 0xFF000000: pixels stored as 0, R, G, B;
         // without an alpha mask they are opaque.
         std::string masks;
         test::PutLe(masks, 0x0000FF00, 4);
         test::PutLe(masks, 0x00FF0000, 4);
         test::PutLe(masks, 0xFF000000, 4);
         // Compression 3 announces the masks, which travel in the argument that holds the palette
         // in the indexed layouts.
         return MakeBmp(3, 2, 32, 3, masks,
                        std::string("\0\xFF\xFF\xFF\0\0\0\0\0\x80\x80\x80"
                                    "\0\xFF\0\0\0\0\xFF\0\0\0\0\xFF",
                                    24));
     }},
    {"Bits16Rgb555",
     [] {
         // White 0x7FFF, black 0, grey 0x4210 (16 of 31 is 131), red 0x7C00, green 0x03E0,
         // blue 0x001F; rows of 6 bytes padded to 8.
         return MakeBmp(3, 2, 16, 0, "",
                        std::string("\xFF\x7F\0\0\x10\x42\0\0"
                                    "\x00\x7C\xE0\x03\x1F\x00\0\0",
                                    16));
     }},
    {"Bits8", [] { return MakeBmp(3, 2, 8, 0, Palette(), std::string("\0\1\2\0\3\4\5\0", 8)); }},
    {"Bits4",
     [] {
         // The 40 zero bytes fill the palette up from 6 to the 16 entries that 4 bits can address.
         // The left pixel is in the high half of a byte: 0x01 0x20 reads as 0, 1, 2 and one unused
         // half.
         return MakeBmp(3, 2, 4, 0, Palette() + std::string(40, '\0'),
                        std::string("\x01\x20\0\0\x34\x50\0\0", 8));
     }},
};

// GoogleTest finds this by argument-dependent lookup and shows the name; without it a failure
// would print the raw bytes of the struct.
void PrintTo(const TBmpCase& c, std::ostream* os) {
    *os << c.Name;
}

class BmpLayouts : public ::testing::TestWithParam<TBmpCase> {};

TEST_P(BmpLayouts, GiveThePixelsStored) {
    TZovPicture picture;
    picture.LoadFromBytes(GetParam().Make());
    TRgbaImage expected = BmpExpected();
    // Five bits cannot hold grey 0x80 exactly: 16 * 255 / 31 is 131, or 0x83. The other colours
    // use only 0 and 31, which scale to exactly 0 and 255.
    if (std::string(GetParam().Name) == "Bits16Rgb555") expected.Set(2, 1, 0x838383FF);
    ExpectPixels(picture, expected);
}
// The names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, BmpLayouts, ::testing::ValuesIn(bmpCases),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(PictureLoading, OneBitBmpUsesItsTwoColours) {
    // 10 pixels wide: bits 1011000001 on the only row, palette black then white.
    const std::string palette("\0\0\0\0\xFF\xFF\xFF\0", 8);
    TZovPicture picture;
    // The highest bit is the leftmost pixel: 0xB0 is 10110000 for pixels 0 to 7, and the top two
    // bits of 0x40 give 0 and 1 for pixels 8 and 9. The row is then padded to 4 bytes.
    picture.LoadFromBytes(MakeBmp(10, 1, 1, 0, palette, std::string("\xB0\x40\0\0", 4)));
    const char* bits = "1011000001";
    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(picture.Pixel(x, 0), bits[x] == '1' ? 0xFFFFFFFFu : 0x000000FFu);
    }
}

// Works on its own copy of the string. A keep above the length would lengthen it with zero bytes
// instead of cutting, so callers must pass less than the size.
std::string Truncated(std::string s, size_t keep) {
    s.resize(keep);
    return s;
}

struct TBadImage {
    const char* Name;
    std::function<std::string()> Make;
    const char* Message;
};

// Two kinds of limit are told apart here: 100000 x 1 has few pixels but too long a side, while
// 20000 x 20000 has too many pixels. The cases with too little data stay within both, for example
// 10000 x 10000 or 30000 x 3000, since otherwise the size check would answer first and hide the
// check on the data.
const TBadImage badImages[] = {
    {"Empty", [] { return std::string(); }, "Unknown picture format"},
    {"Text", [] { return std::string("not a picture at all"); }, "Unknown picture format"},
    {"PngHuge", [] { return PngWithSize(20000, 20000); },
     "Invalid PNG image: 20000 x 20000 pixels is too large"},
    {"PngTooWide", [] { return PngWithSize(100000, 1); },
     "Invalid PNG image: 100000 x 1 pixels is too large"},
    {"PngTruncated", [] { return Truncated(EncodePng(SixColours()), 40); },
     "Invalid PNG image: read beyond end of data"},
    {"PngHeaderOnly", [] { return Truncated(EncodePng(SixColours()), 8); },
     "Invalid PNG image: read beyond end of data"},
    {"JpegHuge", [] { return JpegWithSize(30000, 30000); },
     "Invalid JPEG image: 30000 x 30000 pixels is too large"},
    {"JpegTooTall", [] { return JpegWithSize(1, 60000); },
     "Invalid JPEG image: 1 x 60000 pixels is too large"},
    {"JpegTruncated",
     [] {
         // The cut takes the end marker with it. libjpeg only warns about a premature end and
         // fills in the rest, so the loader has to turn that warning into an exception for this
         // case to pass.
         const std::string jpeg = EncodeJpeg(TRgbaImage(64, 64, 0x336699FF));
         return Truncated(jpeg, jpeg.size() - 40);
     },
     "Invalid JPEG image: Premature end of JPEG file"},
    {"JpegNoFrame", [] { return std::string("\xFF\xD8\xFF\xD9", 4); },
     "Invalid JPEG image: JPEG datastream contains no image"},
    // Headers claiming more pixels than their data can hold used to be given the memory first
    // (400 MB for a PNG of 68 bytes) and found short only after seconds of decoding.
    {"PngDataTooShortForItsSize", [] { return PngWithSize(10000, 10000); },
     "Invalid PNG image: the image data is too short for 10000 x 10000 pixels"},
    {"JpegDataTooShortForItsSize", [] { return JpegWithSize(30000, 3000); },
     "Invalid JPEG image: the image data is too short for 30000 x 3000 pixels"},
    {"GifFrameDataTooShortForItsSize", [] { return GifWithFrameSize(10000, 9000); },
     "Invalid GIF image: the image data is too short for 10000 x 9000 pixels"},
    {"GifHugeScreen", [] { return GifWithScreen(65535, 65535); },
     "Invalid GIF image: 65535 x 65535 pixels is too large"},
    {"GifTruncated",
     [] {
         const std::string gif =
             EncodeGif(4, 4, {TGifFrame{0, 0, 4, 4, std::vector<uint8_t>(16, 1)}});
         return Truncated(gif, gif.size() - 6);
     },
     "Invalid GIF image: Failed to read from given file"},
    {"GifHeaderOnly", [] { return std::string("GIF89a"); },
     "Invalid GIF image: No screen descriptor detected"},
    {"GifNoFrame", [] { return EncodeGif(1, 1, {}); }, "Invalid GIF image: no frame"},
    {"BmpHeaderOnly", [] { return std::string("BM1234"); },
     "Invalid BMP image: the header is truncated"},
    {"BmpPixelsTruncated",
     [] { return Truncated(MakeBmp(3, 2, 24, 0, "", std::string(24, '\0')), 70); },
     "Invalid BMP image: the pixel data is truncated"},
    {"BmpRle8", [] { return MakeBmp(3, 2, 8, 1, Palette(), std::string(8, '\0')); },
     "Invalid BMP image: compression 1 is not supported"},
    {"Bmp2Bits", [] { return MakeBmp(3, 2, 2, 0, Palette(), std::string(8, '\0')); },
     "Invalid BMP image: 2 bits per pixel is not supported"},
    {"BmpHuge", [] { return MakeBmp(30000, 30000, 24, 0, "", ""); },
     "Invalid BMP image: 30000 x 30000 pixels is too large"},
    {"BmpZeroWidth", [] { return MakeBmp(0, 2, 24, 0, "", ""); },
     "Invalid BMP image: width or height is 0"},
};

void PrintTo(const TBadImage& c, std::ostream* os) {
    *os << c.Name;
}

class BadImages : public ::testing::TestWithParam<TBadImage> {};

// The picture is filled first so that the final comparison can show that a failed load changes
// nothing, whichever stage of decoding it reached.
TEST_P(BadImages, FailCleanlyAndLeaveThePictureAsItWas) {
    const TRgbaImage image = SixColours();
    TZovPicture picture;
    picture.AssignBitmap(3, 2, std::span<const uint8_t>(image.Rgba));
    test::ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromBytes(GetParam().Make()); },
                                        GetParam().Message);
    ExpectPixels(picture, image);
}
INSTANTIATE_TEST_SUITE_P(Cases, BadImages, ::testing::ValuesIn(badImages),
                         [](const auto& i) { return std::string(i.param.Name); });

// Every prefix of a valid file, and the file with single bytes damaged, either loads or
// raises EInvalidGraphic; nothing else escapes and nothing crashes.
TEST(PictureLoading, DamagedFilesNeverEscapeAsAnythingElse) {
    TGifFrame frame{0, 0, 3, 2, {1, 2, 3, 0, 1, 2}};
    const std::string files[] = {EncodePng(SixColours()), EncodeJpeg(SixColours()),
                                 EncodeGif(3, 2, {frame}), bmpCases[0].Make(), bmpCases[5].Make()};
    for (const std::string& file : files) {
        // Starts with the empty file and stops one byte short of the whole. Some prefixes may
        // still load, for instance when only trailing bytes are lost, so no exception is demanded.
        for (size_t keep = 0; keep < file.size(); ++keep) {
            TZovPicture picture;
            try {
                picture.LoadFromBytes(Truncated(file, keep));
            } catch (const EInvalidGraphic&) {
            }
        }
        for (size_t at = 0; at < file.size(); ++at) {
            // Where the byte already has this value the file is unchanged and simply loads. In
            // size fields the high values can turn small dimensions into huge ones, which the size
            // and data checks then have to catch.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
                std::string damaged = file;
                damaged[at] = char(value);
                TZovPicture picture;
                try {
                    // There is no assertion: an exception of another type passes the handler, and
                    // GoogleTest reports it as a failure.
                    picture.LoadFromBytes(damaged);
                } catch (const EInvalidGraphic&) {
                }
            }
        }
    }
}

TEST(PictureLoading, FromFileReadsAndReportsMissingFiles) {
    test::TScratchDir dir;
    const std::string name = dir.File("six.png");
    test::WriteFileBytes(name, EncodePng(SixColours()));
    TZovPicture picture;
    picture.LoadFromFile(FromUtf8(name));
    ExpectPixels(picture, SixColours());

    const std::string missing = dir.File("missing.png");
    // A file that cannot be opened raises EFOpenError, not the EInvalidGraphic of unreadable
    // content, so a caller can tell the two apart. The picture loaded before stays.
    test::ExpectRaises<EFOpenError>([&] { picture.LoadFromFile(missing); },
                                    "Cannot open file \"" + missing +
                                        "\". No such file or directory");
    ExpectPixels(picture, SixColours());
}

// Turns metafile bytes into the string form in which this file joins, cuts and loads them; zero
// bytes are kept because the range constructor does not stop at them.
std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Uses the screen resolution without setting it, so 96 per inch must be in force: 5000 / 2540 * 96
// is 188.98, which rounds to 189.
TEST(PictureLoading, EnhancedMetafileIsKeptWithTheSizeOfItsFrame) {
    TZovPicture bitmap;
    bitmap.LoadFromBytes(EncodePng(SixColours()));
    TZovMetafile metafile(3, 2);
    metafile.Draw(bitmap, 0, 0);
    metafile.SetMMSize(5000, 2500);
    const std::vector<uint8_t> emf = metafile.EnhancedBytes();

    TZovPicture picture;
    picture.LoadFromBytes(Bytes(emf) + "trailing bytes after the end record");
    EXPECT_EQ(picture.Kind(), gkEnhMetafile);
    // What follows the end record is dropped, so the bytes kept equal the metafile before the text
    // was appended.
    EXPECT_EQ(picture.MetafileBytes(), emf);
    EXPECT_EQ(picture.MMWidth(), 5000);
    EXPECT_EQ(picture.MMHeight(), 2500);
    EXPECT_EQ(picture.Width(), 189); // 50 mm at 96 per inch
}

TEST(PictureLoading, WindowsMetafileDropsItsPlaceableHeader) {
    TZovPicture bitmap;
    bitmap.LoadFromBytes(EncodePng(SixColours()));
    TZovMetafile metafile(3, 2);
    metafile.Draw(bitmap, 0, 0);
    const std::vector<uint8_t> wmf = metafile.WindowsBytes();

    // Without a placeable header the window extent, at 96 per inch, gives the size.
    TZovPicture plain;
    plain.LoadFromBytes(Bytes(wmf));
    EXPECT_EQ(plain.Kind(), gkWinMetafile);
    EXPECT_EQ(plain.MetafileBytes(), wmf);
    EXPECT_EQ(plain.Width(), 3);
    EXPECT_EQ(plain.Height(), 2);

    // A placeable header of 600 x 300 units at 1200 per inch: 12.7 by 6.35 mm.
    std::string placeable;
    // The header is 22 bytes of little-endian fields: key, handle, the box as left, top, right and
    // bottom, units per inch, a reserved field and a checksum. The checksum is written as 0 and
    // the file loads all the same.
    test::PutLe(placeable, 0x9AC6CDD7, 4);
    test::PutLe(placeable, 0, 2);
    for (int v : {0, 0, 600, 300})
        test::PutLe(placeable, uint16_t(v), 2);
    test::PutLe(placeable, 1200, 2);
    test::PutLe(placeable, 0, 4);
    test::PutLe(placeable, 0, 2);
    TZovPicture withHeader;
    withHeader.LoadFromBytes(placeable + Bytes(wmf));
    // The header only supplies the size and is not kept: 600 / 1200 is half an inch, so 1270
    // hundredths of a millimetre and 48 pixels, where the window extent alone gave 3.
    EXPECT_EQ(withHeader.MetafileBytes(), wmf);
    EXPECT_EQ(withHeader.MMWidth(), 1270);
    EXPECT_EQ(withHeader.MMHeight(), 635);
    EXPECT_EQ(withHeader.Width(), 48);
}

TEST(PictureLoading, DamagedMetafilesAreRefused) {
    TZovPicture bitmap;
    bitmap.LoadFromBytes(EncodePng(SixColours()));
    TZovMetafile metafile(3, 2);
    metafile.Draw(bitmap, 0, 0);
    const std::string emf = Bytes(metafile.EnhancedBytes());
    const std::string wmf = Bytes(metafile.WindowsBytes());
    std::string badRecord = emf;
    // The file header takes 108 bytes, and a record starts with a 4-byte type followed by its
    // size. Setting the low byte to 3 gives a size that is no multiple of four, whatever the
    // higher bytes hold.
    badRecord[108 + 4] = 3; // the stretch record's size
    std::string noEnd = wmf;
    // The end record is the last 6 bytes. The header counts the file's length in 16-bit words from
    // offset 6, so the count is lowered to match; otherwise the length check would report
    // truncated data before the missing end record is noticed. Only the low half of the count is
    // rewritten, which is enough for a file this small.
    noEnd.resize(wmf.size() - 6);
    noEnd[6] = char((noEnd.size() / 2) & 0xFF);
    noEnd[7] = char((noEnd.size() / 2) >> 8);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {"EmfTruncated", Truncated(emf, emf.size() - 20),
         "Invalid EMF image: the data is truncated"},
        {"EmfBadRecord", badRecord, "Invalid EMF image: a record is damaged"},
        {"WmfTruncated", Truncated(wmf, wmf.size() - 2),
         "Invalid WMF image: the data is truncated"},
        {"WmfNoEnd", noEnd, "Invalid WMF image: the end record is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZovPicture picture;
        test::ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromBytes(c.Bytes); }, c.Message);
    }
}

} // namespace
} // namespace zov
