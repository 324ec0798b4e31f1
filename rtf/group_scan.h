// Finding where an RTF group ends without tokenising it.
#pragma once

#include "platform/char_class.h"
#include "rtf/field_scanner.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zov {

/// Scans the group whose "{" is the next byte of bytes (Get() gives a byte or -1 at the
/// end, Unget() steps back over the last byte, Skip(n) passes n bytes and is false past
/// the end, Offset() is the position of the next byte). Returns the offset just after the
/// group's "}", or -1 when the group is never closed. Escaped braces do not count, and the
/// data of "\binN" is passed over, since it may hold any byte.
template <class TBytes> int64_t ScanGroupEnd(TBytes& bytes) {
    int64_t depth = 0;
    for (int c = bytes.Get(); c >= 0; c = bytes.Get()) {
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth <= 0) return bytes.Offset();
        } else if (c == '\\') {
            int c2 = bytes.Get();
            if (c2 < 0) return -1;
            if (!IsLetter(c2)) continue; // an escaped byte, "\{" and "\}" among them
            std::string word(1, static_cast<char>(c2));
            while ((c = bytes.Get()) >= 0 && IsLetter(c))
                if (word.size() < 8) word += static_cast<char>(c);
            if (c < 0) return -1;
            if (word != "bin") {
                bytes.Unget();
                continue;
            }
            std::string param;
            if (c == '-') {
                param += '-';
                c = bytes.Get();
            }
            for (; IsDigit(c); c = bytes.Get())
                param += static_cast<char>(c);
            if (c < 0) return -1;
            if (c != ' ') bytes.Unget();
            const int64_t count = RtfParamValue(param).value_or(0);
            if (count > 0 && !bytes.Skip(count)) return -1;
        }
    }
    return -1;
}

/// Byte source over a string for ScanGroupEnd.
class TStringBytes {
public:
    TStringBytes(std::string_view s, size_t start) : FText(s), FIndex(start) {}
    int Get() { return FIndex < FText.size() ? static_cast<uint8_t>(FText[FIndex++]) : -1; }
    void Unget() { --FIndex; }
    bool Skip(int64_t count) {
        if (count > static_cast<int64_t>(FText.size() - FIndex)) return false;
        FIndex += static_cast<size_t>(count);
        return true;
    }
    int64_t Offset() const { return static_cast<int64_t>(FIndex); }

private:
    std::string_view FText;
    size_t FIndex;
};

} // namespace zov
