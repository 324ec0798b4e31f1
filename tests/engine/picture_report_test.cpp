// Pictures written by whole report runs: function results, picture files, blob fields.
#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>
#include <zovrtf/image_format.h>
#include <zovrtf/picture.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/zovrtf.h>

#include "platform/test_images.h"
#include "support/test_support.h"
#include "values/values_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zov {
namespace {

// One picture group cut out of report output: the header up to the data, the data bytes
// (decoded from hexadecimal or taken after \binN), and the text around the group.
struct TPictGroup {
    std::string Before;
    std::string Header;
    std::string Data;
    bool Binary = false;
    std::string After;
};

// Cuts only the first picture group, so a caller that expects several must count them itself.
// Without a group it records a failure and returns an empty result, which lets the caller's checks
// fail too instead of indexing past the text.
TPictGroup CutPictGroup(const std::string& out) {
    TPictGroup g;
    const size_t start = out.find("{\\pict");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no picture group in: " << out.substr(0, 200);
        return g;
    }
    g.Before = out.substr(0, start);
    // The search for \bin runs to the end of the output and can land in a later group, so it
    // counts only when it stands before the first blank, which ends the control words of this
    // header.
    const size_t bin = out.find("\\bin", start);
    const size_t blank = out.find(' ', start);
    if (bin != std::string::npos && bin < blank) {
        g.Binary = true;
        g.Header = out.substr(start, bin - start);
        // Binary data may contain any byte, even the \r} that closes the group, so its end comes
        // from the count after \bin and not from a search; stoul stops at the blank behind the
        // digits.
        const size_t n = std::stoul(out.substr(bin + 4));
        const size_t data = out.find(' ', bin) + 1;
        g.Data = out.substr(data, n);
        EXPECT_EQ(out.substr(data + n, 2), "\r}");
        g.After = out.substr(data + n + 2);
    } else {
        g.Header = out.substr(start, blank - start);
        const size_t end = out.find("\r}", blank);
        // Two digits make one byte, so 20454D46 gives the four bytes " EMF". The digits must run
        // without a break, since pairs are cut at a fixed step of two.
        for (size_t i = blank + 1; i + 1 < end; i += 2)
            g.Data += static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16));
        g.After = out.substr(end + 2);
    }
    return g;
}

// Unpacks 0xRRGGBB into red, green, blue and an opaque alpha for each pixel: 0xFF0000 becomes 255,
// 0, 0, 255, and a 100 x 50 picture takes 20000 bytes.
std::vector<uint8_t> SolidRgba(int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t> px;
    for (int32_t i = 0; i < w * h; ++i)
        px.insert(px.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
    return px;
}

// Options, variables and handlers set on the report carry over from one Run to the next within a
// test; the loops below rely on this when they change only PIC or one option.
class PictureReport : public ::testing::Test {
protected:
    void SetUp() override { rtf.CreateVar(u"PIC", u""); }
    std::string Run(const std::string& body, const arrdataset& ds = {}) {
        std::string tmpl = "{\\rtf1\\ansi " + body + "}";
        rtf.SetTemplateBuffer(tmpl.data(), static_cast<int32_t>(tmpl.size()));
        MemoryStream out;
        rtf.ExecuteStream(ds, out);
        return out.Bytes();
    }
    TZovRTF rtf;
    TZovUDFList list;
};

TEST_F(PictureReport, FunctionResultPictureIsWrittenBeforeTheOutsideRtf) {
    // The declared result kind decides which pointer r holds, so a udfrTPicture function must
    // fetch a TZovPicture*; std::get throws for another kind.
    list.AddFunction("DRAWMEMORYBITMAP", 0, 0, udfrTPicture,
                     [](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                         std::get<TZovPicture*>(r)->AssignBitmap(100, 50,
                                                                 SolidRgba(100, 50, 0xFF0000));
                     });
    rtf.SetUDFList(&list);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "hexadecimal");
        TZovRTFOptions o = rtf.Options();
        binary ? o.Include(eoGraphicsBinary) : o.Exclude(eoGraphicsBinary);
        rtf.SetOptions(o);
        TPictGroup g = CutPictGroup(Run(R"(a\\DRAWMEMORYBITMAP()\\{\b0 b})"));
        EXPECT_EQ(g.Binary, binary);
        // At 96 pixels per inch a pixel is 15 twips (1440 / 96), so 100 x 50 pixels give 1500 x
        // 750. The same header is expected in both modes because CutPictGroup leaves \binN out of
        // it.
        EXPECT_EQ(g.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0"
                            "\\piccropb0\\picw1500\\pich750\\picwgoal1500\\pichgoal750\\emfblip");
        ASSERT_GE(g.Data.size(), 44U);
        EXPECT_EQ(g.Data.substr(40, 4), " EMF");
        EXPECT_EQ(g.After, "{\\b0 b}}");
    }
}

TEST_F(PictureReport, FunctionThatLeavesThePictureEmptyWritesOnlyTheOutsideRtf) {
    list.AddFunction("NOPICTURE", 0, 0, udfrTPicture, nullptr);
    rtf.SetUDFList(&list);
    EXPECT_EQ(Run(R"(a\\NOPICTURE()\\b)"), "{\\rtf1\\ansi ab}");
}

std::string Png(int w, int h) {
    return test::EncodePng(test::TRgbaImage(w, h, 0x3080C0FF));
}

std::string Gif(int w, int h) {
    test::TGifFrame frame;
    frame.Width = w;
    frame.Height = h;
    frame.Indexes.assign(size_t(w) * size_t(h), 1);
    return test::EncodeGif(w, h, {frame});
}

// A picture file of every kind goes into the report as a picture group of its size, and the
// outside RTF follows.
TEST_F(PictureReport, PictureFilesOfEveryKind) {
    test::TScratchDir dir;
    const std::string rows(size_t(12) * 6, '\x40'); // 4 x 6 pixels of 24 bits, rows padded
    // Sizes are 15 twips per pixel: 20 x 10 gives 300 x 150 and 4 x 6 gives 60 x 90. A row of the
    // bitmap is 4 * 3 = 12 bytes, already a multiple of four, so its 72 bytes include no padding.
    struct TCase {
        const char* File;
        std::string Bytes;
        const char* Size;
    } cases[] = {
        {"a.png", Png(20, 10), "\\picw300\\pich150"},
        {"a.jpg", test::EncodeJpeg(test::TRgbaImage(40, 20, 0xFF0000FF)), "\\picw600\\pich300"},
        {"a.gif", Gif(8, 4), "\\picw120\\pich60"},
        {"a.bmp", test::MakeBmp(4, 6, 24, 0, "", rows), "\\picw60\\pich90"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        test::WriteFileBytes(dir.File(c.File), c.Bytes);
        rtf.VarByName(u"PIC").SetAsString(FromUtf8(dir.File(c.File)));
        TPictGroup g = CutPictGroup(Run(R"(\\FIMG(PIC)\\{\i x})"));
        EXPECT_NE(g.Header.find(c.Size), std::string::npos) << g.Header;
        EXPECT_EQ(g.After, "{\\i x}}");
    }
}

// Files that cannot be shown are named in the report, and the report goes on.
TEST_F(PictureReport, UnreadablePictureFilesAreNamedInTheText) {
    test::TScratchDir dir;
    const std::string png = Png(20, 10);
    std::string wrongCrc = png;
    // The signature (8), chunk length (4), type (4) and 13 data bytes put the header chunk's
    // checksum at offsets 29 to 32, so this breaks the checksum and leaves the width and height
    // intact.
    wrongCrc[30] ^= 0x55; // inside the header chunk
    // A bitmap header that claims 30000 x 30000 pixels of 24 bits and holds none.
    const std::string hugeBmp = test::MakeBmp(30000, 30000, 24, 0, "", "");
    // The bitmap's claim comes to 30000 * 30000 * 3 = 2,700,000,000 bytes, more than a signed
    // 32-bit size can count, and it has to end in the same message as the other files.
    struct TCase {
        const char* File;
        std::optional<std::string> Bytes; // none: the file does not exist
    } cases[] = {
        {"missing.png", std::nullopt},
        {"empty.png", std::string()},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"crc.png", wrongCrc},
        {"text.png", std::string("this is not a picture at all")},
        {"cut.gif", Gif(30, 30).substr(0, 20)},
        {"cut.jpg", test::EncodeJpeg(test::TRgbaImage(40, 20)).substr(0, 200)},
        {"huge.bmp", hugeBmp},
        {"short.png", test::PngWithSize(10000, 10000)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        if (c.Bytes) test::WriteFileBytes(dir.File(c.File), *c.Bytes);
        rtf.VarByName(u"PIC").SetAsString(FromUtf8(dir.File(c.File)));
        EXPECT_EQ(Run(R"(a \\FIMG(PIC)\\{\i x} b)"),
                  "{\\rtf1\\ansi a #Can't load file " + dir.File(c.File) + "{\\i x} b}");
    }
    // A folder and an empty name are no picture files either.
    rtf.VarByName(u"PIC").SetAsString(FromUtf8(dir.Path()));
    EXPECT_EQ(Run(R"(\\FIMG(PIC)\\)"), "{\\rtf1\\ansi #Can't load file " + dir.Path() + "}");
    rtf.VarByName(u"PIC").SetAsString(u"");
    EXPECT_EQ(Run(R"(\\FIMG(PIC)\\)"), "{\\rtf1\\ansi #Can't load file }");
    // The name is report text: RTF's special characters are escaped.
    rtf.VarByName(u"PIC").SetAsString(u"{no}.png");
    EXPECT_EQ(Run(R"(\\FIMG(PIC)\\)"), "{\\rtf1\\ansi #Can't load file \\{no\\}.png}");
}

// Adds a one-record dataset to the fixture. It is the first dataset passed to Run, so templates
// reach its fields through alias A.
class PictureFields : public PictureReport {
protected:
    // Runs the body over one record whose Logo field holds logo.
    std::string RunRecord(TZovMemValue logo, const std::string& body) {
        TZovMemDataSet ds(u"D");
        ds.AddField(u"Logo", TZovFieldType::ftBlob);
        ds.AddField(u"Photo", TZovFieldType::ftGraphic);
        ds.AddField(u"Name", TZovFieldType::ftString);
        // Values follow the order of the AddField calls. Photo gets a 3 x 3 PNG whatever logo is,
        // so a test can pass a null Logo and still read Photo.
        ds.AppendRecord(
            {std::move(logo), TZovMemValue::OfBytes(Png(3, 3)), TZovMemValue::OfText(u"n")});
        // The bodies have no scan to move the cursor, so the record must be current before the
        // run.
        ds.First();
        return Run(body, {&ds});
    }
};

TEST_F(PictureFields, BlobsOfEveryKindAndGraphicFieldsWithoutFormat) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Size;
    } cases[] = {
        // GIF bytes are decoded as GIF rather than handed to the JPEG decoder.
        {"gif", Gif(8, 4), "\\picw120\\pich60"},
        {"jpeg", test::EncodeJpeg(test::TRgbaImage(40, 20)), "\\picw600\\pich300"},
        {"png", Png(20, 10), "\\picw300\\pich150"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPictGroup g =
            CutPictGroup(RunRecord(TZovMemValue::OfBytes(c.Bytes), R"(\\FIMG(A:Logo)\\{\i x})"));
        EXPECT_NE(g.Header.find(c.Size), std::string::npos) << g.Header;
        EXPECT_EQ(g.After, "{\\i x}}");
    }
    TPictGroup g = CutPictGroup(RunRecord(TZovMemValue::Null(), R"(\\A:Photo\\.)"));
    EXPECT_NE(g.Header.find("\\picw45\\pich45"), std::string::npos) << g.Header;
    EXPECT_EQ(g.After, ".}");
}

TEST_F(PictureFields, NullAndShortBlobsWriteOnlyTheOutsideRtf) {
    EXPECT_EQ(RunRecord(TZovMemValue::Null(), R"(\\FIMG(A:Logo)\\{\i x})"),
              "{\\rtf1\\ansi {\\i x}}");
    // These 20 bytes start as a GIF but are too few to be taken for a picture, so they count as
    // empty; the longer unreadable values in the next test raise instead.
    EXPECT_EQ(RunRecord(TZovMemValue::OfBytes(Gif(8, 4).substr(0, 20)), R"(\\FIMG(A:Logo)\\x)"),
              "{\\rtf1\\ansi x}");
}

TEST_F(PictureFields, UnreadableBlobsAndTextFieldsFailTheReport) {
    // The first six bytes select the GIF decoder, so its own error is quoted; bytes that match no
    // known signature give the general message in the next check.
    test::ExpectRaises<EInvalidGraphic>(
        [&] {
            RunRecord(TZovMemValue::OfBytes("GIF89a and then nothing that decodes"),
                      R"(\\FIMG(A:Logo)\\)");
        },
        u"Field Logo holds no readable picture: Invalid GIF image: Wrong record type detected");
    test::ExpectRaises<EInvalidGraphic>(
        [&] {
            RunRecord(TZovMemValue::OfBytes("twenty-one or more bytes of text"),
                      R"(\\FIMG(A:Logo)\\)");
        },
        u"Field Logo holds no readable picture: Unknown picture format");
    test::ExpectRaises<EInvalidCast>(
        [&] { RunRecord(TZovMemValue::Null(), R"(\\FIMG(A:Name)\\)"); },
        u"Field 'Name' cannot be read as Blob");
}

// The event hears FIMG's image-format number: the parameter, its first part before a colon,
// or 0; a function's picture without a format gives 0.
TEST_F(PictureReport, ImageFormatEventGetsTheFieldsFormatNumber) {
    test::TScratchDir dir;
    test::WriteFileBytes(dir.File("a.png"), Png(4, 2));
    rtf.VarByName(u"PIC").SetAsString(FromUtf8(dir.File("a.png")));
    list.AddFunction("DRAW", 0, 0, udfrTPicture,
                     [](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                         std::get<TZovPicture*>(r)->AssignBitmap(2, 2, SolidRgba(2, 2, 0xFF));
                     });
    rtf.SetUDFList(&list);
    std::vector<int32_t> heard;
    // The handler gets the format by reference, so its scale reaches the header of the picture
    // being written; heard keeps the order of the calls.
    rtf.OnImageFormat = [&](int32_t index, TZovImageFormat& f) {
        heard.push_back(index);
        f.SetScaleX(50);
    };
    const std::string out =
        Run(R"(\\FIMG(PIC, 3)\\\\FIMG(PIC, 2:5)\\\\FIMG(PIC)\\\\DRAW()\\\\FIMG(DRAW(), 4)\\)");
    // The parameters give 3, then 2 from 2:5, then 0 twice. FIMG(DRAW(), 4) is heard once, as 4,
    // so the inner call raises no event of its own.
    EXPECT_EQ(heard, (std::vector<int32_t>{3, 2, 0, 0, 4}));
    size_t groups = 0;
    for (size_t p = out.find("\\picscalex50\\picscaley50"); p != std::string::npos;
         p = out.find("\\picscalex50\\picscaley50", p + 1))
        ++groups;
    EXPECT_EQ(groups, 5U);
}

// Under eoGraphicsWmfCompatible every source writes a Windows metafile; the border colour
// is looked up in the template's own colour table.
TEST_F(PictureReport, WindowsMetafilesAndTheTemplatesColourTable) {
    test::TScratchDir dir;
    test::WriteFileBytes(dir.File("a.gif"), Gif(4, 2));
    rtf.VarByName(u"PIC").SetAsString(FromUtf8(dir.File("a.gif")));
    // Replaces the whole option set, so eoGraphicsBinary is off too and the data is written as
    // hexadecimal.
    rtf.SetOptions({eoGraphicsWmfCompatible});
    rtf.OnImageFormat = [](int32_t, TZovImageFormat& f) { f.SetBorderType(brDot, 1, 5); };
    const std::string out =
        Run(R"({\colortbl;\red0\green0\blue255;\red255\green0\blue0;}\\FIMG(PIC)\\)");
    TPictGroup g = CutPictGroup(out);
    EXPECT_FALSE(g.Binary);
    // A metafile's size is in hundredths of a millimetre: 4 pixels at 96 per inch are 4 * 2540 /
    // 96 = 105.8, rounded to 106, and 2 give 53. The border colour comes out as \brdrcf2, the red
    // entry, since index 0 is the empty one before the first semicolon.
    EXPECT_EQ(g.Header, "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0"
                        "\\piccropb0\\picw106\\pich53\\wmetafile8\\brdrdot\\brdrw20\\brdrcf2");
    EXPECT_NE(g.Before.find("{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"),
              std::string::npos)
        << g.Before;
}

} // namespace
} // namespace zov
