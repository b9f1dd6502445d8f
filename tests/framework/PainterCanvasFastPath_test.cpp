// The pixel canvas's shortcuts for fills and copies against its general pixel-by-pixel path: the same
// seeded scenes of fills and blits (random rectangles over the edges, clips, origins, colours, raster
// operations, solid and pattern brushes, monochrome and colour bitmaps, blits within one bitmap and
// stretches) are drawn once with the shortcuts and once without, and every pixel must agree.
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/PainterCanvas.h"
#include "framework/SystemMetrics.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

constexpr std::array<uint32_t, 17> kRops = {SRCCOPY,     SRCPAINT,  SRCAND,     SRCINVERT,   SRCERASE,  NOTSRCCOPY,
                                            NOTSRCERASE, MERGECOPY, MERGEPAINT, PATCOPY,     PATPAINT,  PATINVERT,
                                            DSTINVERT,   BLACKNESS, WHITENESS,  ROP_PSDPxax, 0x00AA0029};

class Scene {
public:
    explicit Scene(unsigned seed) : random_(seed) {}

    // Draws the scene and returns the target's pixels followed by the source's.
    std::vector<Color> Draw(int operations) {
        Bitmap target(37, 29);
        Bitmap source(23, 19);
        Bitmap pattern(Pick(1, 9), Pick(1, 9));
        Scribble(target);
        Scribble(source);
        Scribble(pattern);
        target.SetMonochrome(Chance(3));
        source.SetMonochrome(Chance(3));
        pattern.SetMonochrome(Chance(2));
        Canvas& canvas = target.GetCanvas();
        for (int i = 0; i < operations; ++i) {
            SetUp(canvas, source, pattern, target);
            const Rect dest = AnyRect(target.Width(), target.Height());
            const uint32_t rop = kRops[static_cast<size_t>(Pick(0, static_cast<int>(kRops.size()) - 1))];
            switch (Pick(0, 4)) {
            case 0:
                canvas.FillRect(dest);
                break;
            case 1:
            case 2: {
                Canvas& from = Chance(4) ? canvas : source.GetCanvas();
                from.SetBkColor(AnyColor());
                canvas.BitBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), from, Pick(-4, 24), Pick(-4, 20), rop);
                break;
            }
            case 3:
                canvas.StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), source.GetCanvas(), Pick(-2, 20),
                                  Pick(-2, 16), Pick(1, 12), Pick(1, 12), rop);
                break;
            default:
                canvas.SetCopyMode(rop);
                canvas.CopyRect(dest, source.GetCanvas(), {0, 0, dest.Width(), dest.Height()});
                break;
            }
        }
        std::vector<Color> pixels;
        for (const Bitmap* bitmap : {&target, &source}) {
            for (int y = 0; y < bitmap->Height(); ++y) {
                for (int x = 0; x < bitmap->Width(); ++x) {
                    pixels.push_back(bitmap->Pixel(x, y));
                }
            }
        }
        return pixels;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Chance(int oneIn) { return Pick(1, oneIn) == 1; }

    Color AnyColor() {
        switch (Pick(0, 5)) {
        case 0:
            return clBlack;
        case 1:
            return clWhite;
        case 2:
            return Chance(2) ? clBtnFace : clHighlight;
        default:
            // A few shades, so that colours meet again as the source's background.
            return static_cast<Color>(RGB(static_cast<uint8_t>(Pick(0, 3) * 85), static_cast<uint8_t>(Pick(0, 1) * 255),
                                          static_cast<uint8_t>(Pick(0, 2) * 127)));
        }
    }

    Rect AnyRect(int width, int height) {
        const int left = Pick(-6, width + 2);
        const int top = Pick(-6, height + 2);
        return {left, top, left + Pick(0, width), top + Pick(0, height)};
    }

    void Scribble(Bitmap& bitmap) {
        Canvas& canvas = bitmap.GetCanvas();
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                canvas.SetPixel(x, y, AnyColor());
            }
        }
    }

    void SetUp(Canvas& canvas, const Bitmap& source, const Bitmap& pattern, const Bitmap& target) {
        canvas.ResetClip();
        canvas.SetWindowOrg({Pick(-3, 3), Pick(-3, 3)});
        if (Chance(2)) {
            canvas.IntersectClipRect(AnyRect(target.Width(), target.Height()));
        }
        canvas.SetTextColor(AnyColor());
        canvas.SetBkColor(AnyColor());
        canvas.GetBrush().SetColor(AnyColor());
        switch (Pick(0, 5)) {
        case 0:
        case 1:
            canvas.GetBrush().SetBitmap(&pattern);
            break;
        case 2:
            // A pattern taken from a bitmap in the scene, now and then the one being drawn on.
            canvas.GetBrush().SetBitmap(Chance(3) ? &target : &source);
            break;
        default:
            canvas.GetBrush().SetBitmap(nullptr);
            break;
        }
    }

    std::mt19937 random_;
};

std::string firstDifference(const std::vector<Color>& fast, const std::vector<Color>& slow) {
    for (size_t i = 0; i < fast.size() && i < slow.size(); ++i) {
        if (fast[i] != slow[i]) {
            std::ostringstream out;
            out << "pixel " << i << ": " << std::hex << fast[i] << " with the shortcuts, " << slow[i] << " without";
            return out.str();
        }
    }
    return fast.size() == slow.size() ? "" : "sizes differ";
}

class PainterCanvasFastPathTest : public ::testing::Test {
protected:
    void TearDown() override { SetCanvasFastPathsForTests(true); }
};

TEST_F(PainterCanvasFastPathTest, ShortcutsDrawTheSamePixelsAsTheGeneralPath) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SetCanvasFastPathsForTests(true);
        const std::vector<Color> fast = Scene(seed).Draw(25);
        SetCanvasFastPathsForTests(false);
        const std::vector<Color> slow = Scene(seed).Draw(25);
        ASSERT_EQ(firstDifference(fast, slow), "") << "seed " << seed;
    }
}

// A solid fill and a plain copy between colour bitmaps, the report view's two drawing steps, on exact
// figures: the copy keeps every pixel and the fill stays inside the clip.
TEST_F(PainterCanvasFastPathTest, SolidFillAndPlainCopyKeepTheirPixels) {
    Bitmap row(10, 4);
    Canvas& rowCanvas = row.GetCanvas();
    rowCanvas.GetBrush().SetColor(clBtnFace);
    rowCanvas.FillRect({0, 0, 10, 4});
    rowCanvas.IntersectClipRect({2, 1, 6, 3});
    rowCanvas.GetBrush().SetColor(RGB(1, 2, 3));
    rowCanvas.FillRect({0, 0, 10, 4});
    Bitmap window(12, 6);
    window.GetCanvas().CopyRect({1, 1, 11, 5}, rowCanvas, {0, 0, 10, 4});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 12; ++x) {
            Color expected = clWhite;
            if (x >= 1 && x < 11 && y >= 1 && y < 5) {
                const bool inside = x - 1 >= 2 && x - 1 < 6 && y - 1 >= 1 && y - 1 < 3;
                expected = inside ? RGB(1, 2, 3) : static_cast<Color>(GetSysColor(COLOR_BTNFACE));
            }
            ASSERT_EQ(window.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

} // namespace
} // namespace kx::fw
