// Pictures written by whole report runs: function results, picture files, blob fields.
#include <zovrtf/exceptions.h>
#include <zovrtf/image_format.h>
#include <zovrtf/picture.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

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

TPictGroup CutPictGroup(const std::string& out) {
    TPictGroup g;
    const size_t start = out.find("{\\pict");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no picture group in: " << out.substr(0, 200);
        return g;
    }
    g.Before = out.substr(0, start);
    const size_t bin = out.find("\\bin", start);
    const size_t blank = out.find(' ', start);
    if (bin != std::string::npos && bin < blank) {
        g.Binary = true;
        g.Header = out.substr(start, bin - start);
        const size_t n = std::stoul(out.substr(bin + 4));
        const size_t data = out.find(' ', bin) + 1;
        g.Data = out.substr(data, n);
        EXPECT_EQ(out.substr(data + n, 2), "\r}");
        g.After = out.substr(data + n + 2);
    } else {
        g.Header = out.substr(start, blank - start);
        const size_t end = out.find("\r}", blank);
        for (size_t i = blank + 1; i + 1 < end; i += 2)
            g.Data += static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16));
        g.After = out.substr(end + 2);
    }
    return g;
}

std::vector<uint8_t> SolidRgba(int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t> px;
    for (int32_t i = 0; i < w * h; ++i)
        px.insert(px.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
    return px;
}

class PictureReport : public ::testing::Test {
protected:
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

} // namespace
} // namespace zov
