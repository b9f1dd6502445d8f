// The drawing rules of the pixel canvas: exclusive right and bottom edges, lines without their last pixel,
// pen and blit raster operations, focus rectangles, clipping and origins, text cells and bitmaps.
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/SystemMetrics.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace kx::fw {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the bitmap that is not white.
Pixels painted(const Bitmap& bitmap) {
    Pixels out;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            // White stands for untouched, because a fresh bitmap starts out white. Whatever is
            // drawn in white cannot be seen this way, so the tests draw in other colours or XOR
            // with a white pen.
            if (bitmap.Pixel(x, y) != clWhite) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The pixels of a rectangle whose right column and bottom row are excluded, the same convention as
// Rect: block(2, 3, 6, 8) holds x 2 to 5 and y 3 to 7, 20 pixels in all. It is empty when right <=
// left or bottom <= top.
Pixels block(int left, int top, int right, int bottom) {
    Pixels out;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            out.insert({x, y});
        }
    }
    return out;
}

class PainterCanvasTest : public ::testing::Test {
protected:
    Bitmap bitmap{20, 20};
    // Must stay declared after bitmap: members are initialised in declaration order, and this
    // reference comes from the bitmap's own canvas.
    Canvas& canvas = bitmap.GetCanvas();
};

TEST_F(PainterCanvasTest, FillRectLeavesOutTheRightColumnAndBottomRow) {
    canvas.GetBrush().SetColor(clRed);
    canvas.FillRect({2, 3, 6, 8});
    EXPECT_EQ(painted(bitmap), block(2, 3, 6, 8));
    EXPECT_EQ(bitmap.Pixel(2, 3), clRed);
}

// The pixels are written down in drawing order, but the test compares them as a set, so the order
// itself is not checked.
struct LineCase {
    Point from;
    Point to;
    std::vector<std::pair<int, int>> pixels;
};

TEST_F(PainterCanvasTest, LinesLeaveOutTheirLastPixel) {
    // The steep line advances one row at a time and rounds x to the nearest column. From (0,0) to
    // (2,6) x grows by a third per row: 0, 0.33, 0.67, 1, 1.33, 1.67 give columns 0, 0, 1, 1, 1,
    // 2, and row 6 is the end point left out. A line of no length paints nothing, since its only
    // pixel is also its last.
    const std::vector<LineCase> cases = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {{3, 0}, {3, 3}, {{3, 0}, {3, 1}, {3, 2}}},
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{0, 0}, {2, 6}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const LineCase& c : cases) {
        Bitmap target(10, 10);
        Canvas& lines = target.GetCanvas();
        lines.MoveTo(c.from.X, c.from.Y);
        lines.LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(painted(target), Pixels(c.pixels.begin(), c.pixels.end()))
            << "line " << c.from.X << "," << c.from.Y << " to " << c.to.X << "," << c.to.Y;
        // The pen still moves to the end point that was not painted, so a following LineTo starts
        // by painting it and joined lines cover their common point once.
        EXPECT_EQ(lines.PenPos(), c.to);
    }
}

TEST_F(PainterCanvasTest, PolylineCombinesEveryPixelOnceAndXorTwiceRestores) {
    // XOR with white flips all 24 colour bits, so one pass turns white into black and a second
    // pass turns it back.
    canvas.GetPen().SetColor(clWhite);
    canvas.GetPen().SetMode(PenMode::pmXor);
    const std::vector<Point> square = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
    canvas.Polyline(square);
    // Inverted once: black. A corner drawn twice would be white again.
    const Pixels outline = painted(bitmap);
    // Four sides of 5 pixels: a side from 1 to 6 leaves out its last pixel, which the next side
    // paints as its first. The closing point (1,1) was already painted by the first side.
    EXPECT_EQ(outline.size(), 20u);
    for (const auto& [x, y] : outline) {
        EXPECT_EQ(bitmap.Pixel(x, y), clBlack) << x << "," << y;
    }
    canvas.Polyline(square);
    EXPECT_TRUE(painted(bitmap).empty());
}

TEST_F(PainterCanvasTest, WidePenXorCoversTwoColumnsAndDrawingTwiceRemovesIt) {
    canvas.GetPen().SetColor(clWhite);
    canvas.GetPen().SetMode(PenMode::pmXor);
    canvas.GetPen().SetWidth(2);
    // A pen two pixels wide covers the column left of the line and the line's own column, here 8
    // and 9. The line spans the full height of the bitmap, so the check is about the columns and
    // not about how the ends are shaped.
    canvas.MoveTo(9, 0);
    canvas.LineTo(9, 20);
    EXPECT_EQ(painted(bitmap), block(8, 0, 10, 20));
    canvas.MoveTo(9, 0);
    canvas.LineTo(9, 20);
    EXPECT_TRUE(painted(bitmap).empty());
}

TEST_F(PainterCanvasTest, RectangleOutlinesWithThePenInsideItsBoundsAndFillsWithTheBrush) {
    canvas.GetPen().SetColor(clBlack);
    canvas.GetBrush().SetColor(clRed);
    canvas.Rectangle(2, 2, 8, 7);
    EXPECT_EQ(painted(bitmap), block(2, 2, 8, 7));
    for (const auto& [x, y] : block(2, 2, 8, 7)) {
        // The right and bottom bounds are exclusive, so the outline's last column is 8 - 1 = 7 and
        // its last row 7 - 1 = 6.
        const bool edge = x == 2 || x == 7 || y == 2 || y == 6;
        EXPECT_EQ(bitmap.Pixel(x, y), edge ? clBlack : clRed) << x << "," << y;
    }
}

TEST_F(PainterCanvasTest, PolygonsFillTheirInsideAndOutlineEveryEdge) {
    canvas.GetPen().SetColor(clBlack);
    canvas.GetBrush().SetColor(clRed);
    // The first point is not repeated, so the edge from (2,12) back to (2,2) has to be closed by
    // Polygon itself; the pixel at (2,7) checks that. The slanted edge runs along x + y = 14:
    // (7,7) lies on it, (4,4) and (3,9) fall inside, and (9,9) falls outside.
    canvas.Polygon({{2, 2}, {12, 2}, {2, 12}});
    EXPECT_EQ(bitmap.Pixel(2, 2), clBlack);
    EXPECT_EQ(bitmap.Pixel(7, 2), clBlack);
    EXPECT_EQ(bitmap.Pixel(12, 2), clBlack);
    EXPECT_EQ(bitmap.Pixel(2, 7), clBlack);
    EXPECT_EQ(bitmap.Pixel(7, 7), clBlack);
    EXPECT_EQ(bitmap.Pixel(4, 4), clRed);
    EXPECT_EQ(bitmap.Pixel(3, 9), clRed);
    EXPECT_EQ(bitmap.Pixel(9, 9), clWhite);
    EXPECT_EQ(bitmap.Pixel(1, 1), clWhite);
}

TEST_F(PainterCanvasTest, FrameRectDrawsOnlyTheEdgeWithTheBrush) {
    canvas.GetBrush().SetColor(clBlue);
    canvas.FrameRect({1, 1, 5, 4});
    // The block is 4 by 3 pixels; taking out its only two inner pixels leaves a frame of 10, one
    // pixel thick.
    Pixels edge = block(1, 1, 5, 4);
    edge.erase({2, 2});
    edge.erase({3, 2});
    EXPECT_EQ(painted(bitmap), edge);
    EXPECT_EQ(bitmap.Pixel(1, 1), clBlue);
}

TEST_F(PainterCanvasTest, FocusRectInvertsEveryOtherEdgePixelAndTwiceRemovesIt) {
    canvas.DrawFocusRect({2, 2, 10, 8});
    Pixels expected;
    for (const auto& [x, y] : block(2, 2, 10, 8)) {
        const bool edge = x == 2 || x == 9 || y == 2 || y == 7;
        // The dots follow the parity of x + y around the whole edge instead of starting afresh on
        // a side, so (2,2) is inverted and (9,2) is not. That is 12 of the 24 edge pixels.
        if (edge && (x + y) % 2 == 0) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(painted(bitmap), expected);
    canvas.DrawFocusRect({2, 2, 10, 8});
    EXPECT_TRUE(painted(bitmap).empty());
}

// The expected function works on whole 32-bit words, so an operation with ~ also sets the top
// byte; the test masks the result to the 24 colour bits before comparing.
struct RopCase {
    const char* name;
    uint32_t rop;
    uint32_t (*expected)(uint32_t p, uint32_t s, uint32_t d);
};

TEST(RasterOperationTest, BlitsCombineBrushSourceAndDestinationBitByBit) {
    // The low bytes 0x0F, 0x55 and 0x33 line up so that their eight bit positions run through all
    // eight combinations of brush, source and destination bits. One pixel therefore checks an
    // operation's complete truth table; changing a constant can lose that. For example, SRCERASE
    // gives 0xF00F55 & ~0x55330F = 0xA00C50, and ROP_PSDPxax gives 0x5FC327.
    constexpr uint32_t D = 0x55330F;
    constexpr uint32_t S = 0xF00F55;
    constexpr uint32_t P = 0x0FCC33;
    const std::vector<RopCase> cases = {
        {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
        {"brush where source black", ROP_PSDPxax,
         [](uint32_t p, uint32_t s, uint32_t d) { return (p & ~s) | (d & s); }},
    };
    for (const RopCase& c : cases) {
        Bitmap source(1, 1);
        source.GetCanvas().SetPixel(0, 0, static_cast<Color>(S));
        Bitmap dest(1, 1);
        Canvas& canvas = dest.GetCanvas();
        canvas.SetPixel(0, 0, static_cast<Color>(D));
        canvas.GetBrush().SetColor(static_cast<Color>(P));
        canvas.BitBlt(0, 0, 1, 1, source.GetCanvas(), 0, 0, c.rop);
        EXPECT_EQ(static_cast<uint32_t>(dest.Pixel(0, 0)), c.expected(P, S, D) & 0xFFFFFF) << c.name;
    }
}

TEST(RasterOperationTest, PenModesCombinePenAndScreen) {
    struct ModeCase {
        PenMode mode;
        uint32_t expected;
    };
    // The low bytes again hold every pairing of a pen bit with a screen bit. XOR, for instance,
    // gives 0x0FCC33 ^ 0x55330F = 0x5AFF3C, and pmNotXor its complement, 0xA500C3.
    constexpr uint32_t D = 0x55330F;
    constexpr uint32_t P = 0x0FCC33;
    const std::vector<ModeCase> cases = {
        {PenMode::pmCopy, P},
        {PenMode::pmXor, P ^ D},
        {PenMode::pmNot, ~D & 0xFFFFFF},
        {PenMode::pmMask, P & D},
        {PenMode::pmMerge, P | D},
        {PenMode::pmNop, D},
        {PenMode::pmBlack, 0},
        {PenMode::pmNotXor, ~(P ^ D) & 0xFFFFFF},
    };
    for (const ModeCase& c : cases) {
        Bitmap target(2, 1);
        Canvas& canvas = target.GetCanvas();
        canvas.SetPixel(0, 0, static_cast<Color>(D));
        canvas.GetPen().SetColor(static_cast<Color>(P));
        canvas.GetPen().SetMode(c.mode);
        // This draws exactly one pixel, (0,0), because the end point (1,0) is left out.
        canvas.MoveTo(0, 0);
        canvas.LineTo(1, 0);
        EXPECT_EQ(static_cast<uint32_t>(target.Pixel(0, 0)), c.expected) << static_cast<int>(c.mode);
    }
}

TEST(MonochromeTest, BlitsConvertBetweenMonochromeAndColourByTheContextColours) {
    // Monochrome to colour: black takes the destination's text colour, white its background colour.
    Bitmap mask(2, 1);
    mask.GetCanvas().SetPixel(0, 0, clBlack);
    // The conversion keeps white whatever matches the bitmap's brush colour. The brush has not
    // been touched here, so the white pixel at (1,0) stays white; another brush colour set
    // beforehand would change the mask.
    mask.SetMonochrome(true);
    ASSERT_TRUE(mask.Monochrome());
    Bitmap colour(2, 1);
    colour.GetCanvas().SetTextColor(clRed);
    colour.GetCanvas().SetBkColor(clBlue);
    colour.GetCanvas().BitBlt(0, 0, 2, 1, mask.GetCanvas(), 0, 0, SRCCOPY);
    EXPECT_EQ(colour.Pixel(0, 0), clRed);
    EXPECT_EQ(colour.Pixel(1, 0), clBlue);

    // Colour to monochrome: the source's background colour becomes white, every other colour black.
    Bitmap source(3, 1);
    source.GetCanvas().SetPixel(0, 0, clLime);
    source.GetCanvas().SetPixel(1, 0, clRed);
    // In this direction the colour that decides is set on the canvas copied from, whereas above
    // the colours were set on the canvas copied to. Pixel 2 was left white and still turns black,
    // since only a match with lime counts.
    source.GetCanvas().SetBkColor(clLime);
    Bitmap mono(3, 1);
    mono.SetMonochrome(true);
    mono.GetCanvas().BitBlt(0, 0, 3, 1, source.GetCanvas(), 0, 0, SRCCOPY);
    EXPECT_EQ(mono.Pixel(0, 0), clWhite);
    EXPECT_EQ(mono.Pixel(1, 0), clBlack);
    EXPECT_EQ(mono.Pixel(2, 0), clBlack);
}

TEST(MonochromeTest, TurningABitmapMonochromeKeepsOnlyTheBrushColourWhite) {
    Bitmap bitmap(3, 1);
    Canvas& canvas = bitmap.GetCanvas();
    canvas.SetPixel(0, 0, clBtnFace);
    canvas.SetPixel(1, 0, clNavy);
    canvas.SetPixel(2, 0, clWhite);
    // Has to be set before SetMonochrome, which uses it to choose the pixels that become white.
    // The pixel that was white turns black, as it does not match.
    canvas.GetBrush().SetColor(clBtnFace);
    bitmap.SetMonochrome(true);
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
    EXPECT_EQ(bitmap.Pixel(1, 0), clBlack);
    EXPECT_EQ(bitmap.Pixel(2, 0), clBlack);
}

TEST_F(PainterCanvasTest, OriginAndClipMoveAndLimitDrawingUntilRestored) {
    canvas.GetBrush().SetColor(clRed);
    const int saved = canvas.SaveDC();
    canvas.MoveWindowOrg(5, 6);
    canvas.IntersectClipRect({0, 0, 3, 100});
    // The clip is given and reported in logical coordinates. With the origin at (5,6) the
    // requested height of 100 is cut at the bitmap's lower edge, leaving 20 - 6 = 14 rows.
    EXPECT_EQ(canvas.ClipRect(), (Rect{0, 0, 3, 14}));
    canvas.GetBrush().SetColor(clBlue);
    // The fill reaches past the clip on both sides: logical x -5 to 10 is cut to 0 to 3, which
    // with the origin added is device x 5 to 8, and y 0 to 2 becomes 6 to 8.
    canvas.FillRect({-5, 0, 10, 2});
    EXPECT_EQ(painted(bitmap), block(5, 6, 8, 8));
    // Brings back the brush colour along with the origin and the clip. The fill below then shows
    // that logical (0,0) is the bitmap's corner again.
    canvas.RestoreDC(saved);
    EXPECT_EQ(canvas.GetBrush().GetColor(), clRed);
    EXPECT_EQ(canvas.ClipRect(), (Rect{0, 0, 20, 20}));
    canvas.FillRect({0, 0, 1, 1});
    EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
}

TEST_F(PainterCanvasTest, PatternBrushTilesFromTheDeviceOriginInTextAndBackgroundColours) {
    Bitmap pattern(2, 2);
    pattern.GetCanvas().SetPixel(0, 0, clBlack);
    pattern.GetCanvas().SetPixel(1, 1, clBlack);
    pattern.SetMonochrome(true);
    canvas.GetBrush().SetBitmap(&pattern);
    canvas.SetTextColor(clGray);
    canvas.SetBkColor(clYellow);
    canvas.FillRect({3, 3, 7, 5});
    // The pattern pixel used is (x % 2, y % 2), black where both are equal. Black takes the text
    // colour and white the background colour: (3,3) falls on (1,1) and is gray, (4,3) falls on
    // (0,1) and is yellow.
    for (const auto& [x, y] : block(3, 3, 7, 5)) {
        EXPECT_EQ(bitmap.Pixel(x, y), (x + y) % 2 == 0 ? clGray : clYellow) << x << "," << y;
    }
}

TEST(TextTest, TextOutFillsItsCellAndMovesThePen) {
    Bitmap bitmap(120, 40);
    Canvas& canvas = bitmap.GetCanvas();
    canvas.GetFont().SetColor(clBlack);
    canvas.GetBrush().SetColor(clYellow);
    const Size extent = canvas.TextExtent("Hi");
    ASSERT_GT(extent.Width, 0);
    canvas.TextOut(5, 6, "Hi");
    EXPECT_EQ(canvas.PenPos(), (Point{5 + extent.Width, 6}));
    const Rect cell = Bounds(5, 6, extent.Width, extent.Height);
    int ink = 0;
    for (const auto& [x, y] : painted(bitmap)) {
        EXPECT_TRUE(cell.Contains({x, y})) << x << "," << y;
        // Only pixels of exactly the text colour count as ink, so blended glyph edges would not;
        // the test asks for a handful and not for an exact number, which would depend on the font.
        ink += bitmap.Pixel(x, y) == clBlack ? 1 : 0;
    }
    EXPECT_GT(ink, 5);
    EXPECT_EQ(bitmap.Pixel(5, 6), clYellow);

    // With a clear brush only the glyphs are drawn.
    Bitmap clear(120, 40);
    clear.GetCanvas().GetBrush().SetStyle(BrushStyle::bsClear);
    clear.GetCanvas().TextOut(5, 6, "Hi");
    for (const auto& [x, y] : painted(clear)) {
        EXPECT_NE(clear.Pixel(x, y), clYellow);
    }
}

TEST(TextTest, FontMetricsComeFromTheSubstitutedFace) {
    Bitmap bitmap(1, 1);
    Canvas& canvas = bitmap.GetCanvas();
    canvas.GetFont().SetName("MS Sans Serif");
    canvas.GetFont().SetSize(8);
    // The checks below compare metrics with one another instead of with fixed figures, so they do
    // not depend on the exact face that is found.
    const TextMetric small = canvas.GetTextMetrics();
    EXPECT_EQ(small.PitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
    EXPECT_EQ(small.Height, small.Ascent + small.Descent);
    canvas.GetFont().SetSize(16);
    EXPECT_GT(canvas.GetTextMetrics().Height, small.Height);
    canvas.GetFont().SetName("Courier New");
    // Equal widths for narrow and wide letters show that the face chosen for this name has a fixed
    // pitch.
    EXPECT_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("WWWW"));
}

TEST(BitmapDrawTest, StretchAndTransparentDrawing) {
    Bitmap source(2, 1);
    source.GetCanvas().SetPixel(0, 0, clRed);
    source.GetCanvas().SetPixel(1, 0, clBlue);
    Bitmap wide(4, 2);
    // Two source columns spread over four, so destination column x shows source column x / 2. The
    // target has a second row to show that drawing stops at the rectangle's bottom edge.
    wide.GetCanvas().StretchDraw({0, 0, 4, 1}, source);
    EXPECT_EQ(wide.Pixel(0, 0), clRed);
    EXPECT_EQ(wide.Pixel(1, 0), clRed);
    EXPECT_EQ(wide.Pixel(2, 0), clBlue);
    EXPECT_EQ(wide.Pixel(3, 0), clBlue);
    EXPECT_EQ(wide.Pixel(0, 1), clWhite);

    // The bottom-left pixel's colour (red) is left out.
    source.SetTransparent(true);
    Bitmap target(2, 1);
    target.GetCanvas().Draw(0, 0, source);
    EXPECT_EQ(target.Pixel(0, 0), clWhite);
    EXPECT_EQ(target.Pixel(1, 0), clBlue);
}

TEST_F(PainterCanvasTest, Frame3DPaintsTopLeftAndBottomRightEdgesAndShrinks) {
    Rect r{1, 1, 7, 6};
    // Takes r by reference and leaves it shrunk by the frame's width on every side, ready for the
    // next frame or the contents.
    Frame3D(canvas, r, clRed, clBlue, 1);
    EXPECT_EQ(r, (Rect{2, 2, 6, 5}));
    EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
    EXPECT_EQ(bitmap.Pixel(5, 1), clRed);
    // The two corners where the colours meet, top right (6,1) and bottom left (1,5), belong to the
    // bottom-right colour.
    EXPECT_EQ(bitmap.Pixel(6, 1), clBlue);
    EXPECT_EQ(bitmap.Pixel(1, 4), clRed);
    EXPECT_EQ(bitmap.Pixel(1, 5), clBlue);
    EXPECT_EQ(bitmap.Pixel(6, 5), clBlue);
    EXPECT_EQ(bitmap.Pixel(7, 6), clWhite);
    // The frame covers the 6 by 5 rectangle less its 4 by 3 inside: 30 - 12 = 18 pixels.
    EXPECT_EQ(painted(bitmap).size(), 18u);
}

} // namespace
} // namespace kx::fw
