// Tabbed text and dialog base units: the stops worked out from the canvas's own extents with the real
// font and compared with what TabbedTextOut draws and measures; exact positions with the recording
// canvas's fixed metrics; the base units of the 52-letter sample.
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/RecordingCanvas.h"
#include "framework/SystemMetrics.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

const std::string kSample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The recording canvas's default font: 7 pixels a character, 13 a line, so 8 characters are 56 pixels.
struct RecordedCase {
    std::string name;
    std::string text;
    std::vector<int> stops;
    int x;
    int origin;
    std::vector<int> segmentX; // where each piece of text lands
    int width;                 // the width handed back
};

TEST(TabbedTextTest, TabsMoveToTheNextStopRightOfTheTextBeforeThem) {
    const std::vector<RecordedCase> cases = {
        {"no stops: every 8 characters", "ab\tc\td", {}, 0, 0, {0, 56, 112}, 119},
        {"one stop: its spacing", "ab\tc\td", {20}, 0, 0, {0, 20, 40}, 47},
        {"text past a stop jumps to the next", "abcd\tx", {20, 40}, 0, 0, {0, 40}, 47},
        {"past the last of several: 8 characters", "a\tb\tc\td", {10, 30}, 0, 0, {0, 10, 30, 56}, 63},
        {"two tabs in a row", "\t\tz", {10, 30}, 0, 0, {30}, 37},
        {"stops count from the origin", "a\tb", {20, 40}, 10, 5, {10, 25}, 22},
        {"origin right of the pen", "\tb", {20}, 0, 30, {10}, 17},
        {"trailing tab", "ab\t", {20, 40}, 0, 0, {0}, 20},
        {"no tabs", "abc", {20}, 3, 0, {3}, 21},
        {"empty text", "", {20}, 0, 0, {}, 0},
    };
    for (const RecordedCase& c : cases) {
        RecordingCanvas canvas;
        const Size out = canvas.TabbedTextOut(c.x, 4, c.text, c.stops, c.origin);
        EXPECT_EQ(out.Width, c.width) << c.name;
        EXPECT_EQ(out.Height, 13) << c.name;
        std::vector<int> landed;
        for (const RecordedOp& op : canvas.OpsOf(RecordedOp::Kind::Text)) {
            if (!op.Text.empty()) {
                landed.push_back(op.Points.front().X);
                EXPECT_EQ(op.Points.front().Y, 4) << c.name;
            }
        }
        EXPECT_EQ(landed, c.segmentX) << c.name;
        if (c.x == 0 && c.origin == 0) {
            EXPECT_EQ(canvas.TabbedTextExtent(c.text, c.stops), out) << c.name;
        }
    }
}

TEST(TabbedTextTest, WithTheRealFontTheTextLandsAtTheStopsAndTheGapIsBackground) {
    Bitmap tabbed(200, 30);
    Canvas& canvas = tabbed.GetCanvas();
    canvas.GetFont().SetName("MS Sans Serif");
    canvas.GetFont().SetSize(8);
    canvas.GetFont().SetColor(clBlack);
    canvas.GetBrush().SetColor(clYellow);
    const std::vector<int> stops{48, 96};
    const std::string first = "Probe";
    const std::string second = "Value";
    const std::string third = "OK";
    const int firstWidth = canvas.TextWidth(first);
    ASSERT_LT(firstWidth, 48);
    ASSERT_LT(48 + canvas.TextWidth(second), 96);
    const int secondAt = 48;
    const int thirdAt = 96;
    const std::string text = first + "\t" + second + "\t" + third;
    const Size extent = canvas.TabbedTextExtent(text, stops);
    EXPECT_EQ(extent.Width, thirdAt + canvas.TextWidth(third));
    EXPECT_EQ(extent.Height, canvas.GetTextMetrics().Height);
    EXPECT_EQ(canvas.TabbedTextOut(0, 0, text, stops, 0), extent);

    // The same picture drawn piece by piece: the background fill over the whole line, then each piece.
    Bitmap pieces(200, 30);
    Canvas& expected = pieces.GetCanvas();
    expected.SetFont(canvas.GetFont());
    expected.GetBrush().SetColor(clYellow);
    expected.FillRect({0, 0, extent.Width, extent.Height});
    expected.GetBrush().SetStyle(BrushStyle::bsClear);
    expected.TextOut(0, 0, first);
    expected.TextOut(secondAt, 0, second);
    expected.TextOut(thirdAt, 0, third);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(tabbed.Pixel(x, y), pieces.Pixel(x, y)) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(tabbed.Pixel(firstWidth + 2, 1), clYellow);
    EXPECT_EQ(tabbed.Pixel(extent.Width, 1), clWhite);
}

TEST(DialogBaseUnitsTest, TheAverageWidthComesFromThe52LetterSampleRounded) {
    RecordingCanvas recording;
    // 52 letters of 7 pixels: 364 / 26 = 14, (14 + 1) / 2 = 7; a line is 13 high.
    EXPECT_EQ(recording.DialogBaseUnits(), (Size{7, 13}));

    Bitmap bitmap(1, 1);
    Canvas& canvas = bitmap.GetCanvas();
    for (const int points : {8, 10, 14}) {
        canvas.GetFont().SetName("MS Sans Serif");
        canvas.GetFont().SetSize(points);
        const int sample = canvas.TextWidth(kSample);
        const Size units = canvas.DialogBaseUnits();
        EXPECT_EQ(units.Width, (sample / 26 + 1) / 2) << points << " points";
        EXPECT_EQ(units.Height, canvas.GetTextMetrics().Height) << points << " points";
        // Rounded, not cut: within half a pixel of the true average.
        EXPECT_LE(std::abs(2 * 52 * units.Width - 2 * sample), 52 + 52) << points << " points";
    }

    // The system's units are the classic fixed ones, whatever font stands in for the system font.
    EXPECT_EQ(GetDialogBaseUnits(), (Size{8, 16}));
}

} // namespace
} // namespace kx::fw
