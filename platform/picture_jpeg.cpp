// JPEG through libjpeg. Its errors leave by longjmp, so the decoding frame holds no object
// with a destructor; the pixel buffer belongs to the caller.
#include "platform/picture_loaders.h"

#include <zovrtf/settings.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include <jerror.h>

namespace zov {

namespace {

struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool EndedEarly;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->Message);
    std::longjmp(error->Jump, 1);
}

// Warnings are not printed. libjpeg pads a stream that ends early with grey and only warns;
// that warning is remembered so the image can be refused.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    auto* error = reinterpret_cast<TJpegError*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && !error->EndedEarly) {
        error->EndedEarly = true;
        (*cinfo->err->format_message)(cinfo, error->Message);
    }
}

enum class TJpegOutcome { Done, Failed, TooLarge, TooShort };

// Huffman coding spends at least a bit on every block of a scan, and a block covers at most
// 1024 pixels (8 x 8 with 4 x 4 subsampling). Arithmetic coding has no such floor.
constexpr uint64_t kHuffmanMaxPixelsPerByte = 8 * 1024;

// Decodes into `out`, resized once the header is known. Returns TooLarge or TooShort (with the
// header's size in `out`) before taking memory for an image too large or too short of data.
TJpegOutcome DecodeJpegInto(const uint8_t* data, size_t size, TZovDecodedBitmap& out,
                            TJpegError& error) {
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegErrorExit;
    error.Manager.emit_message = JpegEmitMessage;
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return TJpegOutcome::Failed;
    }
    jpeg_create_decompress(&cinfo);
    // Bound libjpeg's own working memory (coefficient buffers of progressive images).
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    out.Width = static_cast<int32_t>(cinfo.image_width);
    out.Height = static_cast<int32_t>(cinfo.image_height);
    const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        cinfo.image_width > uint32_t(TZovPicture::MaxSide) ||
        cinfo.image_height > uint32_t(TZovPicture::MaxSide) || pixels > MaxPicturePixels()) {
        jpeg_destroy_decompress(&cinfo);
        return TJpegOutcome::TooLarge;
    }
    if (!cinfo.arith_code && pixels > uint64_t{size} * kHuffmanMaxPixelsPerByte) {
        jpeg_destroy_decompress(&cinfo);
        return TJpegOutcome::TooShort;
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    out.Rgba.resize(stride * cinfo.output_height);
    // Rows past the end of the data would only be padding: the image is refused at once.
    while (cinfo.output_scanline < cinfo.output_height && !error.EndedEarly) {
        JSAMPROW row = out.Rgba.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (!error.EndedEarly) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return error.EndedEarly ? TJpegOutcome::Failed : TJpegOutcome::Done;
}

} // namespace

TZovDecodedBitmap DecodeJpeg(std::span<const uint8_t> bytes) {
    TZovDecodedBitmap out;
    TJpegError error{};
    error.Message[0] = 0;
    switch (DecodeJpegInto(bytes.data(), bytes.size(), out, error)) {
    case TJpegOutcome::Done:
        return out;
    case TJpegOutcome::TooLarge:
        CheckDecodedSize("JPEG", uint32_t(out.Width), uint32_t(out.Height));
        break;
    case TJpegOutcome::TooShort:
        CheckDataFills("JPEG", uint32_t(out.Width), uint32_t(out.Height),
                       bytes.size() * kHuffmanMaxPixelsPerByte);
        break;
    case TJpegOutcome::Failed:
        break;
    }
    RaiseInvalidImage("JPEG", error.Message);
}

} // namespace zov
