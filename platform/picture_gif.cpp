// GIF through giflib, record by record so that only the first frame is read.
#include "platform/picture_loaders.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace zov {

namespace {

// An LZW code of at most 12 bits stands for at most 4096 pixels.
constexpr uint64_t kLzwMaxPixelsPerByte = 4096 * 8 / 12 + 1;

// giflib reaches this through UserData, so it must outlive the open file. DecodeGif declares it
// before the file handle, which is therefore destroyed first.
struct TGifSource {
    std::span<const uint8_t> Bytes;
    size_t Position = 0;
};

// giflib calls this for its input. A count below the request tells it that the data has run out.
// Position never passes the size, so the subtraction cannot wrap.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<TGifSource*>(gif->UserData);
    const size_t n = std::min(size_t(count), source->Bytes.size() - source->Position);
    std::memcpy(buffer, source->Bytes.data() + source->Position, n);
    source->Position += n;
    return static_cast<int>(n);
}

// Closes the file on the exception paths of DecodeGif too.
struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifCloser>;

[[noreturn]] void RaiseGifError(int error) {
    // giflib has no text for a code it does not know, and the number is shown instead. The
    // temporary string lives until the call ends.
    const char* text = GifErrorString(error);
    RaiseInvalidImage("GIF", text ? text : ("error " + std::to_string(error)).c_str());
}

// The rows of an interlaced frame in the order they are stored.
std::vector<int> FrameRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Each pass fills gaps left by the earlier ones. Height 10 gives 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9.
    constexpr int start[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

TZovDecodedBitmap DecodeGif(std::span<const uint8_t> bytes) {
    TGifSource source{bytes};
    int error = 0;
    TGifFile gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif) RaiseGifError(error);

    // No pixel index equals -1, so it means no transparency. A later graphic control block before
    // the frame replaces an earlier one.
    int transparent = -1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    for (;;) {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) RaiseGifError(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) RaiseInvalidImage("GIF", "no frame");
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) RaiseGifError(gif->Error);
        // Graphic control: length 4, flags (bit 0: a transparent index), delay, index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be consumed, or the next record type would be read from
        // the middle of this extension.
        while (block) {
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) RaiseGifError(gif->Error);
        }
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) RaiseGifError(gif->Error);

    const GifImageDesc& frame = gif->Image;
    // The frame's own colour table takes precedence over the screen's.
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors) RaiseInvalidImage("GIF", "no colour table");
    const int left = std::max(frame.Left, 0);
    const int top = std::max(frame.Top, 0);
    // The canvas is the logical screen and the frame is clipped to it; a screen without a
    // size takes the frame's.
    const uint64_t width = gif->SWidth > 0 ? uint64_t(gif->SWidth) : uint64_t(left) + frame.Width;
    const uint64_t height =
        gif->SHeight > 0 ? uint64_t(gif->SHeight) : uint64_t(top) + frame.Height;
    // The frame is checked apart from the canvas because it can be larger, and it sizes the line
    // buffer and the row list.
    CheckDecodedSize("GIF", frame.Width, frame.Height);
    CheckDecodedSize("GIF", width, height);
    // At 2731 pixels per byte, 100 remaining bytes allow at most 273100 pixels.
    CheckDataFills("GIF", frame.Width, frame.Height,
                   (bytes.size() - source.Position) * kLzwMaxPixelsPerByte);

    TZovDecodedBitmap out;
    out.Width = static_cast<int32_t>(width);
    out.Height = static_cast<int32_t>(height);
    // Zero is fully transparent, so canvas areas outside the frame need no further work.
    out.Rgba.assign(width * height * 4, 0);
    std::vector<GifPixelType> line(size_t(frame.Width));
    // With a screen width of 100, left 90 and a frame 30 wide, min(30, 100 - 90) = 10 columns
    // show. Capping left at width keeps the unsigned subtraction from wrapping and gives 0 for a
    // frame beyond the right edge.
    const int shownWidth =
        int(std::min<uint64_t>(frame.Width, width - std::min<uint64_t>(left, width)));
    for (int y : FrameRowOrder(frame.Height, frame.Interlace)) {
        // Rows below the canvas are decoded too and skipped afterwards, since the compressed rows
        // form one continuous stream.
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
            RaiseGifError(gif->Error);
        if (uint64_t(top) + uint64_t(y) >= height) continue;
        uint8_t* row = out.Rgba.data() + ((size_t(top) + size_t(y)) * width + size_t(left)) * 4;
        for (int x = 0; x < shownWidth; ++x) {
            const int index = line[size_t(x)];
            // Transparent pixels and indexes past the table leave the screen transparent.
            if (index == transparent || index >= colors->ColorCount) continue;
            const GifColorType& c = colors->Colors[index];
            uint8_t* p = row + size_t(x) * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    return out;
}

} // namespace zov
