// The report view's shared pictures, drawn in code on first use.
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "framework/Canvas.h"

namespace kx::widgets {

namespace {

constexpr int kGlyphSize = 8;
// The colour that stands for "transparent" while the glyphs are drawn; it appears in no glyph.
constexpr fw::Color kGlyphMask = fw::clFuchsia;
constexpr fw::Color kGlyphColor = fw::clGray;

// A solid triangle in the 8 x 8 cell at Left: rows 2 to 5, the widest row 7 pixels wide (x 0..6), the
// narrowest one pixel (x 3). Pointing up, the narrow row is on top.
void DrawArrow(fw::Canvas& canvas, int left, bool up) {
    for (int step = 0; step < 4; ++step) {
        const int y = up ? 2 + step : 5 - step;
        for (int x = 3 - step; x <= 3 + step; ++x) {
            canvas.SetPixel(left + x, y, kGlyphColor);
        }
    }
}

} // namespace

fw::ImageList& ReportSortGlyphs() {
    static fw::ImageList* list = [] {
        auto* made = new fw::ImageList(nullptr, kGlyphSize, kGlyphSize);
        fw::Bitmap strip(2 * kGlyphSize, kGlyphSize);
        fw::Canvas& canvas = strip.GetCanvas();
        canvas.GetBrush().SetColor(kGlyphMask);
        canvas.FillRect({0, 0, 2 * kGlyphSize, kGlyphSize});
        DrawArrow(canvas, 0, true);           // image 0: ascending
        DrawArrow(canvas, kGlyphSize, false); // image 1: descending
        made->AddMasked(strip, kGlyphMask);
        return made;
    }();
    return *list;
}

const fw::Bitmap& ReportGridPattern() {
    static fw::Bitmap* pattern = [] {
        // Grey and white pixels alternating in both directions: a line drawn with it looks dotted.
        auto* made = new fw::Bitmap(kGlyphSize, kGlyphSize);
        fw::Canvas& canvas = made->GetCanvas();
        for (int y = 0; y < kGlyphSize; ++y) {
            for (int x = 0; x < kGlyphSize; ++x) {
                canvas.SetPixel(x, y, (x + y) % 2 == 0 ? fw::clGray : fw::clWhite);
            }
        }
        return made;
    }();
    return *pattern;
}

} // namespace kx::widgets
