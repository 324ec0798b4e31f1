// Tiny image files written by the tests themselves: PNG, JPEG and GIF through their libraries,
// BMP by hand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace zov::test {

/// An RGBA image, row-major from the top.
struct TRgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;

    TRgbaImage(int w, int h, uint32_t fill = 0x000000FF)
        : Width(w), Height(h), Rgba(size_t(w) * size_t(h) * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    void Set(int x, int y, uint32_t rrggbbaa) {
        uint8_t* p = &Rgba[(size_t(y) * size_t(Width) + size_t(x)) * 4];
        p[0] = uint8_t(rrggbbaa >> 24);
        p[1] = uint8_t(rrggbbaa >> 16);
        p[2] = uint8_t(rrggbbaa >> 8);
        p[3] = uint8_t(rrggbbaa);
    }
};

inline std::string EncodePng(const TRgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.Width);
    png.height = png_uint_32(image.Height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Rgba.data(), 0, nullptr))
        throw std::runtime_error(png.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.Rgba.data(), 0, nullptr))
        throw std::runtime_error(png.message);
    out.resize(size);
    return out;
}

inline std::string EncodeJpeg(const TRgbaImage& image, int quality = 95) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.Width);
    cinfo.image_height = JDIMENSION(image.Height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.Rgba.data()) +
                       size_t(cinfo.next_scanline) * size_t(image.Width) * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

/// One GIF frame: palette indexes, row-major.
struct TGifFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Indexes;
    int Transparent = -1;
    bool Interlaced = false;
};

inline int WriteGifBytes(GifFileType* gif, const GifByteType* data, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), size_t(count));
    return count;
}

/// A GIF with a 4-colour global table (black, red, green, blue) and the given frames.
inline std::string EncodeGif(int screenWidth, int screenHeight,
                             const std::vector<TGifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteGifBytes, &error);
    if (!gif) throw std::runtime_error("EGifOpen");
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, map);
    for (const TGifFrame& f : frames) {
        if (f.Transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = f.Transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, nullptr);
        std::vector<int> rows;
        if (f.Interlaced) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.Height; y += step[pass])
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.Height; ++y)
                rows.push_back(y);
        }
        for (int y : rows)
            EGifPutLine(gif, const_cast<GifPixelType*>(&f.Indexes[size_t(y) * size_t(f.Width)]),
                        f.Width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

inline void PutLe(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(char(uint8_t(v >> (8 * i))));
}

/// A BMP with a 40-byte header. `rows` holds the stored rows (bottom-up unless topDown), each
/// already padded; `extra` goes between the header and the bits (colour table or masks).
inline std::string MakeBmp(int width, int height, int bitCount, uint32_t compression,
                           const std::string& extra, const std::string& rows,
                           bool topDown = false) {
    std::string s = "BM";
    const uint32_t offset = 14 + 40 + uint32_t(extra.size());
    PutLe(s, offset + rows.size(), 4);
    PutLe(s, 0, 4);
    PutLe(s, offset, 4);
    PutLe(s, 40, 4);
    PutLe(s, uint32_t(width), 4);
    PutLe(s, uint32_t(topDown ? -height : height), 4);
    PutLe(s, 1, 2);
    PutLe(s, uint32_t(bitCount), 2);
    PutLe(s, compression, 4);
    PutLe(s, rows.size(), 4);
    PutLe(s, 2835, 4);
    PutLe(s, 2835, 4);
    PutLe(s, 0, 4);
    PutLe(s, 0, 4);
    return s + extra + rows;
}

/// Patches a PNG's header size and its checksum, so only the size is wrong.
inline std::string PngWithSize(uint32_t width, uint32_t height) {
    std::string png = EncodePng(TRgbaImage(1, 1));
    for (int i = 0; i < 4; ++i) {
        png[16 + size_t(i)] = char(width >> (24 - 8 * i));
        png[20 + size_t(i)] = char(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int i = 0; i < 4; ++i)
        png[29 + size_t(i)] = char(crc >> (24 - 8 * i));
    return png;
}

/// Patches the frame size in a JPEG's start-of-frame marker.
inline std::string JpegWithSize(uint16_t width, uint16_t height) {
    std::string jpeg = EncodeJpeg(TRgbaImage(8, 8));
    const size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

/// A GIF of one 1 x 1 frame whose logical screen claims another size.
inline std::string GifWithScreen(uint16_t width, uint16_t height) {
    std::string gif = EncodeGif(1, 1, {TGifFrame{0, 0, 1, 1, {1}}});
    gif[6] = char(width);
    gif[7] = char(width >> 8);
    gif[8] = char(height);
    gif[9] = char(height >> 8);
    return gif;
}

/// A GIF whose one frame claims a size its data does not hold, on a 1 x 1 screen.
inline std::string GifWithFrameSize(uint16_t width, uint16_t height) {
    std::string gif = EncodeGif(1, 1, {TGifFrame{0, 0, 1, 1, {1}}});
    const size_t frame = gif.find(',', 13); // after the header and the screen descriptor
    gif[frame + 5] = char(width);
    gif[frame + 6] = char(width >> 8);
    gif[frame + 7] = char(height);
    gif[frame + 8] = char(height >> 8);
    return gif;
}

} // namespace zov::test
