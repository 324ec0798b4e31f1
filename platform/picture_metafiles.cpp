// Enhanced and Windows metafile files: checked and kept as bytes, sized from their headers.
#include "platform/picture_loaders.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zov {

namespace {

constexpr uint32_t emfSignature = 0x464D4520; // " EMF"
constexpr uint32_t emrHeader = 1;
constexpr uint32_t emrEof = 14;
constexpr uint16_t metaSetWindowExt = 0x020C;
constexpr uint64_t placeableSize = 22;
constexpr uint64_t wmfHeaderSize = 18;

int32_t MulDivRound(int64_t value, int64_t numerator, int64_t denominator) {
    int64_t p = 0;
    // A damaged header may ask for more than 64 bits: such a size saturates and is refused
    // by the caller's checks.
    if (__builtin_mul_overflow(value, numerator, &p))
        return (value < 0) != (numerator < 0) ? INT32_MIN : INT32_MAX;
    const int64_t q = (p + (p < 0 ? -denominator : denominator) / 2) / denominator;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

} // namespace

TZovMetafileData ReadEmf(std::span<const uint8_t> bytes) {
    TLeReader r(bytes);
    const uint32_t headerSize = r.U32(4);
    const uint32_t total = r.U32(48);
    if (r.Failed() || r.U32(0) != emrHeader || r.U32(40) != emfSignature || headerSize < 88)
        RaiseInvalidImage("EMF", "the header is damaged");
    if (total > bytes.size() || total < headerSize)
        RaiseInvalidImage("EMF", "the data is truncated");
    // Every record must lie inside the file, and the last must be the end record.
    uint64_t at = 0;
    uint32_t lastType = 0;
    while (at < total) {
        const uint32_t size = r.U32(at + 4);
        if (size < 8 || size % 4 != 0 || size > total - at)
            RaiseInvalidImage("EMF", "a record is damaged");
        lastType = r.U32(at);
        at += size;
    }
    if (lastType != emrEof) RaiseInvalidImage("EMF", "the end record is missing");

    TZovMetafileData out;
    out.Kind = gkEnhMetafile;
    // A frame wider than 32 bits can hold is as damaged as an empty one.
    auto frameSide = [](int64_t from, int64_t to) {
        const int64_t side = to - from;
        return side > 0 && side <= INT32_MAX ? static_cast<int32_t>(side) : 0;
    };
    out.MMWidth = frameSide(r.I32(24), r.I32(32));
    out.MMHeight = frameSide(r.I32(28), r.I32(36));
    if (out.MMWidth <= 0 || out.MMHeight <= 0) {
        // No frame: the bounds in device pixels, through the reference device's size.
        const int32_t devX = r.I32(72), devY = r.I32(76), mmX = r.I32(80), mmY = r.I32(84);
        if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0)
            RaiseInvalidImage("EMF", "the picture has no size");
        out.MMWidth = MulDivRound(int64_t{r.I32(16)} - r.I32(8) + 1, int64_t{mmX} * 100, devX);
        out.MMHeight = MulDivRound(int64_t{r.I32(20)} - r.I32(12) + 1, int64_t{mmY} * 100, devY);
        if (out.MMWidth <= 0 || out.MMHeight <= 0)
            RaiseInvalidImage("EMF", "the picture has no size");
    }
    out.Bytes.assign(bytes.begin(), bytes.begin() + total);
    return out;
}

TZovMetafileData ReadWmf(std::span<const uint8_t> bytes) {
    TLeReader r(bytes);
    TZovMetafileData out;
    out.Kind = gkWinMetafile;
    uint64_t start = 0;
    if (r.U32(0) == 0x9AC6CDD7) {
        // The placeable header gives the bounding box in units of 1/inch of an inch.
        const int32_t inch = r.U16(14);
        const int32_t width = std::abs(int32_t{r.I16(10)} - r.I16(6));
        const int32_t height = std::abs(int32_t{r.I16(12)} - r.I16(8));
        if (r.Failed()) RaiseInvalidImage("WMF", "the header is truncated");
        if (inch == 0 || width == 0 || height == 0)
            RaiseInvalidImage("WMF", "the picture has no size");
        out.MMWidth = MulDivRound(width, 2540, inch);
        out.MMHeight = MulDivRound(height, 2540, inch);
        start = placeableSize;
    }
    const uint16_t type = r.U16(start);
    const uint16_t version = r.U16(start + 4);
    const uint64_t total = uint64_t{r.U32(start + 6)} * 2;
    if (r.Failed() || (type != 1 && type != 2) || r.U16(start + 2) != 9 ||
        (version != 0x0100 && version != 0x0300))
        RaiseInvalidImage("WMF", "the header is damaged");
    if (total < wmfHeaderSize || !r.Has(start, total))
        RaiseInvalidImage("WMF", "the data is truncated");
    // Walk the records: each lies inside, the last is the end record (function 0).
    uint64_t at = start + wmfHeaderSize;
    const uint64_t end = start + total;
    uint16_t lastFunction = 0xFFFF;
    while (at < end) {
        const uint64_t size = uint64_t{r.U32(at)} * 2;
        if (size < 6 || size > end - at) RaiseInvalidImage("WMF", "a record is damaged");
        lastFunction = r.U16(at + 4);
        // Without a placeable header the window extent gives the size, at 96 units per inch.
        if (lastFunction == metaSetWindowExt && start == 0 && out.MMWidth == 0 && size >= 10) {
            out.MMHeight = MulDivRound(std::abs(r.I16(at + 6)), 2540, 96);
            out.MMWidth = MulDivRound(std::abs(r.I16(at + 8)), 2540, 96);
        }
        at += size;
    }
    if (lastFunction != 0) RaiseInvalidImage("WMF", "the end record is missing");
    if (out.MMWidth <= 0 || out.MMHeight <= 0) RaiseInvalidImage("WMF", "the picture has no size");
    // The placeable header is not part of the metafile's bytes.
    out.Bytes.assign(bytes.begin() + start, bytes.begin() + end);
    return out;
}

} // namespace zov
