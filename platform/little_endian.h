// Little-endian byte reading and writing for the graphic file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zov {

/// Reads little-endian values at absolute offsets; every read is bounds-checked and an
/// out-of-range read yields 0 and sets Failed().
class TLeReader {
public:
    explicit TLeReader(std::span<const uint8_t> bytes) : FBytes(bytes) {}
    /// Total size of the data.
    size_t Size() const { return FBytes.size(); }
    /// True when `count` bytes starting at `offset` lie inside the data.
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= FBytes.size() && count <= FBytes.size() - offset;
    }
    uint8_t U8(uint64_t offset) { return static_cast<uint8_t>(Get(offset, 1)); }
    uint16_t U16(uint64_t offset) { return static_cast<uint16_t>(Get(offset, 2)); }
    uint32_t U32(uint64_t offset) { return static_cast<uint32_t>(Get(offset, 4)); }
    int16_t I16(uint64_t offset) { return static_cast<int16_t>(U16(offset)); }
    int32_t I32(uint64_t offset) { return static_cast<int32_t>(U32(offset)); }
    /// True after any read that did not fit.
    bool Failed() const { return FFailed; }

private:
    uint64_t Get(uint64_t offset, unsigned count) {
        if (!Has(offset, count)) {
            FFailed = true;
            return 0;
        }
        uint64_t v = 0;
        for (unsigned i = 0; i < count; ++i)
            v |= uint64_t{FBytes[offset + i]} << (8 * i);
        return v;
    }

    std::span<const uint8_t> FBytes;
    bool FFailed = false;
};

/// Appends little-endian values to a byte vector and patches them in place.
class TLeWriter {
public:
    explicit TLeWriter(std::vector<uint8_t>& out) : FOut(out) {}
    /// Current size of the output, the offset of the next byte.
    size_t Size() const { return FOut.size(); }
    void U8(uint8_t v) { FOut.push_back(v); }
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void I16(int16_t v) { Put(static_cast<uint16_t>(v), 2); }
    void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
    /// Appends raw bytes.
    void Bytes(std::span<const uint8_t> bytes) {
        FOut.insert(FOut.end(), bytes.begin(), bytes.end());
    }
    /// Overwrites a 16-bit value written earlier.
    void PatchU16(size_t offset, uint16_t v) { Patch(offset, v, 2); }
    /// Overwrites a 32-bit value written earlier.
    void PatchU32(size_t offset, uint32_t v) { Patch(offset, v, 4); }

private:
    void Put(uint32_t v, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            FOut.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Patch(size_t offset, uint32_t v, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            FOut[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t>& FOut;
};

} // namespace zov
