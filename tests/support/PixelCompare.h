#pragma once

#include "framework/Bitmap.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test {

// Compares an area of a picture (width x height pixels from left, top) pixel by pixel with the colour expected
// at each place, asked for in the area's own coordinates. Returns how many pixels differ and describes the
// first of them in `first` (where, shown and expected).
inline int CountMismatches(const fw::Bitmap& picture, int left, int top, int width, int height,
                           const std::function<fw::Color(int x, int y)>& expected, std::string& first) {
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const fw::Color want = expected(x, y);
            const fw::Color shown = picture.Pixel(left + x, top + y);
            if (shown != want && count++ == 0) {
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " shown " +
                        std::to_string(static_cast<uint32_t>(shown)) + " expected " +
                        std::to_string(static_cast<uint32_t>(want));
            }
        }
    }
    return count;
}

// The picture as the bytes of a PNG file, written by the bitmap itself.
inline std::vector<uint8_t> PngBytesOf(const fw::Bitmap& bitmap) {
    TempDir dir("png");
    bitmap.SaveToFile(dir.File("picture.png"));
    std::ifstream in(dir.File("picture.png"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both pictures have the same size and the same pixels.
inline bool SameBitmaps(const fw::Bitmap& a, const fw::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace kx::test
