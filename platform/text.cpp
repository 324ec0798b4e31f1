/*
 * Converts text between UTF-16 strings, UTF-8 and single-byte code pages. The UTF-8 functions keep
 * no state and replace malformed input with U+FFFD instead of failing. A code page becomes a
 * TCodePageTable, filled once from an ICU converter and then used through plain lookups in both
 * directions. One such table is the process-wide ANSI table, 1252 until SetAnsiCodePage replaces
 * it; the Ansi functions fetch it under a mutex and convert outside the lock.
 */
#include <zovrtf/string.h>

#include "platform/char_class.h"

#include <zovrtf/exceptions.h>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/code_page.h"

namespace zov {

String FromUtf8(std::string_view utf8) {
    // No sequence gives more code units than it has bytes: written in place, then cut.
    String out(utf8.size(), u'\0');
    char16_t* to = out.data();
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            *to++ = b;
            ++i;
            continue;
        }
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        // Bytes 0x80 to 0xC1 cannot start a valid sequence, and those above 0xF4 would pass
        // U+10FFFF; they keep the preset U+FFFD and length 1.
        if (b >= 0xC2 && b <= 0xF4) {
            len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. For
            // E2 82 AC, v goes from 0x2 to 0x82 to 0x20AC.
            char32_t v = b & (0x3F >> (len - 1));
            bool ok = i + len <= utf8.size();
            for (std::size_t k = 1; ok && k < len; ++k) {
                auto c = static_cast<unsigned char>(utf8[i + k]);
                ok = (c & 0xC0) == 0x80;
                v = (v << 6) | (c & 0x3F);
            }
            // Reject overlong forms, surrogates and values past U+10FFFF.
            static constexpr char32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= minOf[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
            } else {
                // Only the lead byte is given up, so decoding resumes at the very next byte and no
                // valid character is swallowed: E2 82 41 gives U+FFFD, U+FFFD and "A".
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *to++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one forms one code point and uses up both units. A
        // surrogate without its partner becomes U+FFFD, so such text does not survive a round
        // trip.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Tries ICU's "windows-N" name first and "ibm-N" second. Throws when neither opens or when the
// page has multi-byte characters, because the table holds one character per byte.
TCodePageTable::TCodePageTable(int codePage) : FCodePage(codePage), FFromChar(65536, -1) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = "windows-" + std::to_string(codePage);
    UConverter* cnv = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        name = "ibm-" + std::to_string(codePage);
        cnv = ucnv_open(name.c_str(), &status);
    }
    if (U_FAILURE(status) || cnv == nullptr) {
        throw Exception("Code page " + std::to_string(codePage) + " is not available");
    }
    // Closes the converter on the throw below as well as at the normal end.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> guard(cnv, &ucnv_close);
    if (ucnv_getMaxCharSize(cnv) != 1) {
        throw Exception("Code page " + std::to_string(codePage) +
                        " is not a single-byte code page");
    }
    // A byte the code page leaves undefined maps to the code point of the same value,
    // so template bytes always survive the round trip.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        UChar out[4];
        UErrorCode st = U_ZERO_ERROR;
        // Each byte is converted on its own; the reset keeps an error or state left by one byte
        // from reaching the next.
        ucnv_reset(cnv);
        int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &st);
        FToChar[b] =
            (U_SUCCESS(st) && n == 1) ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(b);
    }
    // Counting down makes the lowest byte win when several bytes map to one character. Characters
    // without a byte keep -1.
    for (int b = 255; b >= 0; --b) {
        FFromChar[FToChar[b]] = static_cast<int16_t>(b);
    }
    // True when each character below 0x80 encodes to the byte of the same value, which
    // EncodeInto's block copies depend on.
    FAsciiSame = true;
    for (char16_t c = 0; c < 0x80; ++c)
        FAsciiSame = FAsciiSame && FFromChar[c] == static_cast<int16_t>(c);
}

namespace {

std::mutex& AnsiMutex() {
    static std::mutex m;
    return m;
}

// Callers must hold AnsiMutex while they use the returned reference, since SetAnsiCodePage assigns
// to the slot.
std::shared_ptr<const TCodePageTable>& AnsiSlot() {
    static std::shared_ptr<const TCodePageTable> table = std::make_shared<TCodePageTable>(1252);
    return table;
}

} // namespace

// Returns a shared pointer, so a caller's table stays alive and unchanged even if the code page is
// switched meanwhile.
std::shared_ptr<const TCodePageTable> AnsiTable() {
    std::lock_guard lock(AnsiMutex());
    return AnsiSlot();
}

void SetAnsiCodePage(int codePage) {
    // Built before the lock is taken: an unavailable code page throws with the current table still
    // in place, and other threads do not wait for the build.
    auto table = std::make_shared<const TCodePageTable>(codePage);
    std::lock_guard lock(AnsiMutex());
    AnsiSlot() = std::move(table);
}

int AnsiCodePage() {
    return AnsiTable()->CodePage();
}

String TCodePageTable::Decode(std::string_view bytes) const {
    String out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = FToChar[static_cast<unsigned char>(bytes[i])];
    }
    return out;
}

ByteString TCodePageTable::Encode(std::u16string_view text) const {
    ByteString out(text.size(), '\0');
    EncodeInto(text, out.data());
    return out;
}

// Writes exactly text.size() bytes to out, without a terminator; the caller provides the room.
void TCodePageTable::EncodeInto(std::u16string_view text, char* out) const {
    std::size_t i = 0;
    if (FAsciiSame) {
        // ASCII, most of a report, is narrowed in blocks without table lookups.
#if defined(__SSE2__)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        for (; i + 16 <= text.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
            // A bit in 0xFF80 set in any of the 16 units means a character of 0x80 or more. The
            // loop then stops with i at the block's start, and the code below takes over from
            // there.
            const __m128i outside = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())) != 0xFFFF) break;
            // The pack saturates, but values below 0x80 pass through it unchanged.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
        }
#endif
        // Handles what the 16-unit loop left, including the plain first half of a block it
        // refused.
        for (; i + 8 <= text.size(); i += 8) {
            char16_t any = 0;
            for (std::size_t k = 0; k < 8; ++k)
                any |= text[i + k];
            if (any >= 0x80) break;
            for (std::size_t k = 0; k < 8; ++k)
                out[i + k] = static_cast<char>(text[i + k]);
        }
    }
    for (; i < text.size(); ++i) {
        const int b = FFromChar[text[i]];
        out[i] = b >= 0 ? static_cast<char>(b) : '?';
    }
}

String AnsiToString(std::string_view bytes) {
    return AnsiTable()->Decode(bytes);
}
// Takes the lock on each call; a loop over many pieces can fetch AnsiTable once, which also keeps
// one code page throughout.
ByteString StringToAnsi(std::u16string_view text) {
    return AnsiTable()->Encode(text);
}
int CharToAnsiByte(char16_t c) {
    return AnsiTable()->ByteOf(c);
}

// The bytes must be below 0x80: where char is signed, a higher one is sign-extended, and 0xE9
// would become U+FFE9.
String AsciiToString(std::string_view ascii) {
    return String(ascii.begin(), ascii.end());
}

String IntToStr(int64_t value) {
    std::string s = std::to_string(value);
    return String(s.begin(), s.end());
}

String UpperCaseAscii(std::u16string_view text) {
    String out(text);
    UpperCaseAsciiInPlace(out);
    return out;
}

String TrimString(std::u16string_view text) {
    return String(TrimView(text));
}

} // namespace zov
