#pragma once

#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An off-screen picture with its own canvas. A monochrome bitmap holds only black and white; drawing a
// colour onto it gives the nearer of the two. Turning a colour bitmap monochrome makes the pixels of its
// canvas's brush colour white and every other pixel black.
namespace kx::fw {

class Canvas;
struct BitmapAccess;

class Bitmap : public Persistent {
public:
    Bitmap();
    Bitmap(int width, int height);
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Copies pixels, the monochrome flag and the transparency settings of another bitmap.
    void Assign(const Persistent& source) override;

    int Width() const;
    int Height() const;
    bool Empty() const { return Width() == 0 || Height() == 0; }
    // A new size keeps the pixels that still fit; new pixels are white.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }

    bool Monochrome() const;
    void SetMonochrome(bool monochrome);

    // Drawn with the pixels of the transparent colour left out; clDefault stands for the colour of the
    // bottom-left pixel.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent) { transparent_ = transparent; }
    Color TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(Color color) { transparentColor_ = color; }
    // The transparent colour as an RGB value.
    uint32_t TransparentRGB() const;

    Canvas& GetCanvas();

    // The RGB value of a pixel; clNone outside the bitmap.
    Color Pixel(int x, int y) const;

    // Reads a PNG or BMP image; false (the bitmap unchanged) when the data is no such image.
    bool LoadFromData(const uint8_t* data, size_t size);
    // Writes the picture as PNG (or as the format the file name's extension names); EInOutError on failure.
    void SaveToFile(const std::string& path) const;

private:
    friend struct BitmapAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool transparent_ = false;
    Color transparentColor_ = clDefault;
};

} // namespace kx::fw
