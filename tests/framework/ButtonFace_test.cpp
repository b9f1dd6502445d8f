// The button face: the face rectangle handed back and the colours at named pixels, on a real bitmap, for
// each bevel width, corner shape, pressed and focused state and style.
#include "framework/Bitmap.h"
#include "framework/ButtonFace.h"
#include "framework/Canvas.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// The classic scheme's RGB values, spelt out so that a wrong system colour shows.
constexpr Color kFrame = static_cast<Color>(0x000000);
// These are all greys, with red, green and blue equal, so the byte order within a Color cannot
// affect any comparison.
constexpr Color kHighlight = static_cast<Color>(0xFFFFFF);
constexpr Color kFace = static_cast<Color>(0xC0C0C0);
constexpr Color kShadow = static_cast<Color>(0x808080);
// What was there before: nothing the face draws.
constexpr Color kGround = clLime;

struct PixelCheck {
    // Bitmap coordinates, not offsets into the client rectangle: (2, 2) is the outline's top-left
    // corner.
    Point at;
    Color color;
};

// The table fills this by position, and three bools stand in a row, so adding or reordering fields
// means changing every row to match.
struct FaceCase {
    std::string name;
    int bevel;
    ButtonStyle style;
    // Rounding leaves just the four corner pixels of the outline undrawn: (2, 2) stays ground
    // while its neighbours (3, 2) and (2, 3) are frame.
    bool rounded;
    // When pressed, the bevel's top and left sides turn to shadow and its right and bottom sides
    // take the face colour. The face rectangle keeps the same size as when raised.
    bool down;
    // Focus adds a second black ring just inside the outline, which pushes the bevel and the face
    // in by one pixel on each side.
    bool focused;
    // The expected return value, with right and bottom exclusive. Each side loses 1 for the
    // outline, 1 if focused, and the bevel width. Bevel 2 with focus takes 4, so (2, 2, 16, 12)
    // becomes (6, 6, 12, 8). In the older-style rows the shadow is one pixel thicker, so right and
    // bottom lose one more: (4, 4, 13, 9) at bevel 1.
    Rect face;
    // Samples aimed at the rings and their corners. The inside of the face needs few, because the
    // test scans all of it.
    std::vector<PixelCheck> pixels;
};

// Every case draws in (2, 2, 16, 12): columns 2-15, rows 2-11.
const Rect kClient{2, 2, 16, 12};

std::vector<FaceCase> faceCases() {
    return {
        {"bevel 1, square, raised",
         1,
         ButtonStyle::bsNew,
         false,
         false,
         false,
         {4, 4, 14, 10},
         {{{2, 2}, kFrame},
          {{8, 2}, kFrame},
          {{15, 11}, kFrame},
          {{3, 3}, kHighlight},
          {{13, 3}, kHighlight},
          {{3, 9}, kHighlight},
          {{14, 3}, kShadow},
          {{3, 10}, kShadow},
          {{8, 10}, kShadow},
          {{14, 6}, kShadow},
          {{4, 4}, kFace},
          {{13, 9}, kFace},
          {{1, 1}, kGround},
          {{16, 12}, kGround}}},
        {"bevel 1, rounded, raised",
         1,
         ButtonStyle::bsNew,
         true,
         false,
         false,
         {4, 4, 14, 10},
         {{{2, 2}, kGround},
          {{15, 2}, kGround},
          {{2, 11}, kGround},
          {{15, 11}, kGround},
          {{3, 2}, kFrame},
          {{2, 3}, kFrame},
          {{14, 11}, kFrame},
          {{15, 10}, kFrame},
          {{3, 3}, kHighlight},
          {{14, 10}, kShadow}}},
        {"bevel 1, square, pressed",
         1,
         ButtonStyle::bsNew,
         false,
         true,
         false,
         {4, 4, 14, 10},
         {{{2, 2}, kFrame},
          {{3, 3}, kShadow},
          {{14, 3}, kShadow},
          {{3, 10}, kShadow},
          {{14, 6}, kFace},
          {{8, 10}, kFace},
          {{14, 10}, kFace},
          {{8, 6}, kFace}}},
        {"bevel 2, square, raised",
         2,
         ButtonStyle::bsNew,
         false,
         false,
         false,
         {5, 5, 13, 9},
         {{{3, 3}, kHighlight},
          {{13, 3}, kHighlight},
          {{14, 3}, kShadow},
          {{4, 4}, kHighlight},
          {{12, 4}, kHighlight},
          {{13, 4}, kShadow},
          {{4, 9}, kShadow},
          {{8, 9}, kShadow},
          {{8, 10}, kShadow},
          {{5, 5}, kFace},
          {{12, 8}, kFace}}},
        {"bevel 1, square, raised, focused",
         1,
         ButtonStyle::bsNew,
         false,
         false,
         true,
         {5, 5, 13, 9},
         {{{2, 2}, kFrame},
          {{3, 3}, kFrame},
          {{14, 10}, kFrame},
          {{3, 8}, kFrame},
          {{4, 4}, kHighlight},
          {{13, 4}, kShadow},
          {{8, 9}, kShadow},
          {{5, 5}, kFace}}},
        {"bevel 2, rounded, pressed, focused",
         2,
         ButtonStyle::bsNew,
         true,
         true,
         true,
         {6, 6, 12, 8},
         {{{2, 2}, kGround},
          {{3, 3}, kFrame},
          {{14, 10}, kFrame},
          {{4, 4}, kShadow},
          {{5, 5}, kShadow},
          {{5, 8}, kShadow},
          {{12, 5}, kShadow},
          {{13, 5}, kFace},
          {{8, 9}, kFace},
          {{8, 7}, kFace}}},
        {"older style, bevel 1, raised: a 2-pixel shadow",
         1,
         ButtonStyle::bsWin31,
         false,
         false,
         false,
         {4, 4, 13, 9},
         {{{3, 3}, kHighlight},
          {{14, 5}, kShadow},
          {{13, 5}, kShadow},
          {{8, 10}, kShadow},
          {{8, 9}, kShadow},
          {{12, 5}, kFace},
          {{8, 8}, kFace},
          {{4, 4}, kFace}}},
        {"older style, bevel 1, pressed",
         1,
         ButtonStyle::bsWin31,
         false,
         true,
         false,
         {4, 4, 13, 9},
         {{{3, 3}, kShadow}, {{13, 5}, kFace}, {{14, 5}, kFace}, {{8, 9}, kFace}, {{8, 10}, kFace}}},
        {"detected style draws as the new one",
         1,
         ButtonStyle::bsAutoDetect,
         false,
         false,
         false,
         {4, 4, 14, 10},
         {{{3, 3}, kHighlight}, {{14, 3}, kShadow}, {{13, 9}, kFace}, {{8, 10}, kShadow}}},
    };
}

// An 18 x 14 bitmap filled with the ground colour.
struct GroundBitmap : Bitmap {
    // The size leaves two pixels of ground on every side of kClient, so drawing past its edges
    // shows up.
    GroundBitmap() : Bitmap(18, 14) {
        GetCanvas().GetBrush().SetColor(kGround);
        GetCanvas().FillRect({0, 0, 18, 14});
    }
};

TEST(ButtonFaceTest, OutlineFocusRingAndBevelTakeTheirColoursAndTheFaceIsWhatLiesInside) {
    for (const FaceCase& c : faceCases()) {
        GroundBitmap bitmap;
        Canvas& canvas = bitmap.GetCanvas();
        // Three colours that neither the face nor the ground uses, so one left changed by the
        // call, or leaking into the drawing, is noticed.
        canvas.GetBrush().SetColor(clRed);
        canvas.GetPen().SetColor(clBlue);
        canvas.SetBkColor(clYellow);
        const Rect face = DrawButtonFace(canvas, kClient, c.bevel, c.style, c.rounded, c.down, c.focused);
        EXPECT_EQ(face, c.face) << c.name;
        // Pen, brush and background colour are left as they were.
        EXPECT_EQ(canvas.GetBrush().GetColor(), clRed) << c.name;
        EXPECT_EQ(canvas.GetPen().GetColor(), clBlue) << c.name;
        EXPECT_EQ(canvas.BkColor(), clYellow) << c.name;
        for (const PixelCheck& check : c.pixels) {
            EXPECT_EQ(bitmap.Pixel(check.at.X, check.at.Y), check.color)
                << c.name << " at " << check.at.X << "," << check.at.Y;
        }
        // The whole face rectangle is plain button face.
        for (int y = face.Top; y < face.Bottom; ++y) {
            for (int x = face.Left; x < face.Right; ++x) {
                // ASSERT ends the whole test at the first wrong pixel instead of reporting each
                // one, so later cases do not run after a failure here.
                ASSERT_EQ(bitmap.Pixel(x, y), kFace) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(ButtonFaceTest, ARectangleTooSmallForTheRingsDrawsOnlyInsideItAndGivesAnEmptyFace) {
    struct Small {
        std::string name;
        Rect client;
        int bevel;
        bool focused;
    };
    // In the first case the rings want at least 4 pixels from each side of a 3-pixel square, so
    // plain subtraction would carry the left edge past the right one.
    const std::vector<Small> cases = {
        {"three by three, bevel 2, focused", {4, 4, 7, 7}, 2, true},
        {"one pixel, bevel 1", {4, 4, 5, 5}, 1, false},
        {"empty", {4, 4, 4, 9}, 1, false},
        {"negative bevel counts as none", {4, 4, 8, 8}, -3, false},
    };
    for (const Small& c : cases) {
        GroundBitmap bitmap;
        // The older style has the thicker shadow, so it needs the most room and is the harder one
        // to fit.
        const Rect face =
            DrawButtonFace(bitmap.GetCanvas(), c.client, c.bevel, ButtonStyle::bsWin31, false, false, c.focused);
        // An empty face may have equal edges but never crossed ones, so callers can subtract them
        // without getting a negative size.
        EXPECT_GE(face.Right, face.Left) << c.name;
        EXPECT_GE(face.Bottom, face.Top) << c.name;
        // A face with any area must lie wholly within the client. An empty one may stand anywhere,
        // since it covers no pixels.
        EXPECT_TRUE(c.client.IsEmpty() || c.client.Intersect(face) == face || face.IsEmpty()) << c.name;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 18; ++x) {
                // The empty client contains no pixel, so in that case the entire bitmap must still
                // be ground.
                if (!c.client.Contains({x, y})) {
                    ASSERT_EQ(bitmap.Pixel(x, y), kGround) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
    // With no bevel the face is what the outline leaves.
    GroundBitmap bitmap;
    // The outline takes one pixel per side, leaving 2 x 2. Using -3 as it stands would instead
    // move the edges outwards, to (2, 2, 10, 10), beyond the client.
    EXPECT_EQ(DrawButtonFace(bitmap.GetCanvas(), {4, 4, 8, 8}, -3, ButtonStyle::bsNew, false, false, false),
              (Rect{5, 5, 7, 7}));
}

} // namespace
} // namespace kx::fw
