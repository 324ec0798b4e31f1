/*
 * Renders the first page of an RTF file with two outside programs and measures the colours on it.
 * RenderRtfFirstPage has soffice make a PDF and pdftoppm make a PPM image of its first page, and
 * ReadPpm turns that image into a TPagePixels. The measuring methods read each pixel through At,
 * which does no bounds check, so their loops must stay inside the page.
 */
#include "support/page_pixels.h"

#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

namespace zov::test {

namespace {

// The command's own output is dropped, so the exception text is all a failing test shows.
// RunCommand's -1, for a command that did not exit normally, raises too.
void Run(const std::string& command) {
    if (RunCommand(command + " >/dev/null 2>&1") != 0)
        throw std::runtime_error("command failed: " + command);
}

} // namespace

bool IsNear(TRgb a, TRgb b, int tolerance) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

std::string ToString(TRgb c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02X%02X%02X", c.R, c.G, c.B);
    return s;
}

TPagePixels::TPagePixels(int width, int height, int dpi, std::vector<uint8_t> rgb)
    : FWidth(width), FHeight(height), FDpi(dpi), FRgb(std::move(rgb)) {
    // At computes offsets from the width alone, so a short buffer would make it read past the end.
    if (FRgb.size() != size_t(width) * size_t(height) * 3)
        throw std::runtime_error("page pixels: byte count does not match the size");
}

TRgb TPagePixels::At(int x, int y) const {
    // On a page 10 pixels wide, (3, 2) is pixel 23 and starts at byte 69.
    const uint8_t* p = &FRgb[(size_t(y) * size_t(FWidth) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

TRgb TPagePixels::DominantColor(const TPixelRect& rect) const {
    struct TSum {
        long n = 0, r = 0, g = 0, b = 0;
    };
    std::map<int, TSum> groups;
    for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, FHeight); ++y)
        for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, FWidth); ++x) {
            const TRgb c = At(x, y);
            // The key holds the top four bits of each channel: #123456 goes to group 0x135.
            // Channel values 15 and 16 fall in different groups, though they are neighbours.
            TSum& s = groups[(c.R >> 4) << 8 | (c.G >> 4) << 4 | (c.B >> 4)];
            ++s.n, s.r += c.R, s.g += c.G, s.b += c.B;
        }
    if (groups.empty()) return {255, 255, 255};
    // On a tie max_element keeps the first group, the one with the lowest key.
    const TSum& best = std::max_element(groups.begin(), groups.end(), [](auto& a, auto& b) {
                           return a.second.n < b.second.n;
                       })->second;
    return {uint8_t(best.r / best.n), uint8_t(best.g / best.n), uint8_t(best.b / best.n)};
}

double TPagePixels::Coverage(const TPixelRect& rect, TRgb colour, int tolerance) const {
    long all = 0, near = 0;
    for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, FHeight); ++y)
        for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, FWidth); ++x) {
            ++all;
            near += IsNear(At(x, y), colour, tolerance);
        }
    return all == 0 ? 0 : double(near) / double(all);
}

TPixelRect TPagePixels::BoundsOf(TRgb colour, int tolerance) const {
    // The rectangle starts inside out, so the first match sets all four sides, and with no match
    // it stays empty.
    TPixelRect r{FWidth, FHeight, 0, 0};
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (IsNear(At(x, y), colour, tolerance)) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // One is added because Right and Bottom lie outside: a lone pixel at (3, 2) gives
                // {3, 2, 4, 3}.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r.Empty() ? TPixelRect{} : r;
}

TPixelRect TPagePixels::InkBounds(int tolerance) const {
    TPixelRect r{FWidth, FHeight, 0, 0};
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (!IsNear(At(x, y), {255, 255, 255}, tolerance)) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r.Empty() ? TPixelRect{} : r;
}

TPagePixels ReadPpm(const std::string& file, int dpi) {
    const std::string bytes = ReadFileBytes(file);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255)
        throw std::runtime_error("not an 8-bit binary PPM file: " + file);
    const size_t start = size_t(in.tellg()) + 1; // one blank after the header
    const size_t count = size_t(width) * size_t(height) * 3;
    if (bytes.size() < start + count) throw std::runtime_error("PPM file is cut short: " + file);
    return TPagePixels(
        width, height, dpi,
        std::vector<uint8_t>(bytes.begin() + long(start), bytes.begin() + long(start + count)));
}

TPagePixels RenderRtfFirstPage(const std::string& rtfFile, const std::string& workDir, int dpi) {
    namespace fs = std::filesystem;
    // A running LibreOffice holds its profile, so a separate one keeps this conversion apart from
    // a desktop session.
    Run("soffice -env:UserInstallation=file://" + workDir +
        "/lo-profile --headless --convert-to pdf --outdir " + ShellQuoted(workDir) + " " +
        ShellQuoted(rtfFile));
    // Both names come from the stem: a/b.rtf gives b.pdf and b-page1.ppm in workDir, so files that
    // share a stem overwrite each other there.
    const std::string pdf = workDir + "/" + fs::path(rtfFile).stem().string() + ".pdf";
    const std::string page = workDir + "/" + fs::path(rtfFile).stem().string() + "-page1";
    Run("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + ShellQuoted(pdf) + " " +
        ShellQuoted(page));
    return ReadPpm(page + ".ppm", dpi);
}

} // namespace zov::test
