// Text layout of DrawText, checked on the recording canvas whose default font measures 7 pixels a
// character and 13 pixels a line.
#include "framework/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

using Kind = RecordedOp::Kind;

// One alignment case: the flags passed in and the point, in canvas coordinates, where the text's
// top left corner must land.
struct Placement {
    const char* name;
    uint32_t flags;
    Point at;
};

TEST(DrawTextTest, SingleLineAlignmentPlacesTheTextInTheRectangle) {
    const Rect box{10, 20, 110, 60}; // 100 x 40; "abcd" is 28 x 13
    // Centring halves the spare width, 10 + (100 - 28) / 2 = 46, and right alignment gives 110 -
    // 28 = 82. Down the box, the spare 27 pixels halve to 13 in whole numbers, so y is 33; the
    // bottom gives 60 - 13 = 47.
    const std::vector<Placement> cases = {
        {"left top", DT_SINGLELINE, {10, 20}},
        {"centre", DT_SINGLELINE | DT_CENTER, {46, 20}},
        {"right", DT_SINGLELINE | DT_RIGHT, {82, 20}},
        {"vertical centre", DT_SINGLELINE | DT_VCENTER, {10, 33}},
        {"bottom", DT_SINGLELINE | DT_BOTTOM, {10, 47}},
        {"right, vertical centre", DT_SINGLELINE | DT_RIGHT | DT_VCENTER, {82, 33}},
        {"vertical centre needs a single line", DT_VCENTER, {10, 20}},
    };
    for (const Placement& c : cases) {
        RecordingCanvas canvas;
        // DrawText may write to its rectangle, as with DT_CALCRECT, so each case gets a fresh copy
        // of the constant box.
        Rect r = box;
        // The result is the height of the text alone; the offset that vertical alignment adds is
        // not in it.
        EXPECT_EQ(canvas.DrawText("abcd", r, c.flags), 13) << c.name;
        const auto texts = canvas.OpsOf(Kind::Text);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].Points[0], c.at) << c.name;
        EXPECT_EQ(texts[0].Clip, box) << c.name;
    }
}

TEST(DrawTextTest, LinesBreakAtLineEndsAndWithWordBreakBetweenWords) {
    RecordingCanvas canvas;
    // 40 pixels hold five characters (35), so "aa bb" fits and "cc" wraps without the space before
    // it. The \r\n counts as one break, which makes three lines, 3 x 13 = 39.
    Rect r{0, 0, 40, 100};
    EXPECT_EQ(canvas.DrawText("aa bb cc\r\nd", r, DT_WORDBREAK), 39);
    const auto texts = canvas.OpsOf(Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].Text, "aa bb");
    EXPECT_EQ(texts[1].Text, "cc");
    EXPECT_EQ(texts[2].Text, "d");
    EXPECT_EQ(texts[1].Points[0], (Point{0, 13}));
    EXPECT_EQ(texts[2].Points[0], (Point{0, 26}));
}

TEST(DrawTextTest, EndEllipsisCutsTheTextToTheWidth) {
    RecordingCanvas canvas;
    Rect r{0, 0, 50, 13};
    std::string text = "abcdefghij";
    // Seven characters (49 pixels) fit in 50; the three dots take their share, leaving four
    // letters. DT_MODIFYSTRING writes the shortened text back to the caller's string.
    canvas.DrawText(text, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_EQ(canvas.OpsOf(Kind::Text).at(0).Text, "abcd...");
    EXPECT_EQ(text, "abcd...");

    std::string untouched = "abcdefghij";
    canvas.DrawText(untouched, r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(untouched, "abcdefghij");
    std::string fits = "abc";
    canvas.DrawText(fits, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_EQ(fits, "abc");
}

TEST(DrawTextTest, PrefixMarksUnderlineUnlessSwitchedOff) {
    // The underline is an index into the shown text, after the marks are removed, or -1 for none.
    struct PrefixCase {
        const char* text;
        uint32_t flags;
        const char* shown;
        int underline;
    };
    const std::vector<PrefixCase> cases = {
        {"&File", DT_SINGLELINE, "File", 0},
        {"Save &As", DT_SINGLELINE, "Save As", 5},
        {"A&&B", DT_SINGLELINE, "A&B", -1},
        {"&File", DT_SINGLELINE | DT_NOPREFIX, "&File", -1},
    };
    for (const PrefixCase& c : cases) {
        RecordingCanvas canvas;
        Rect r{0, 0, 200, 20};
        canvas.DrawText(c.text, r, c.flags);
        const auto op = canvas.OpsOf(Kind::Text).at(0);
        EXPECT_EQ(op.Text, c.shown) << c.text;
        EXPECT_EQ(op.UnderlineIndex, c.underline) << c.text;
    }
}

TEST(DrawTextTest, CalcRectMeasuresWithoutDrawing) {
    RecordingCanvas canvas;
    Rect r{5, 5, 200, 200};
    EXPECT_EQ(canvas.DrawText("one\nthree", r, DT_CALCRECT), 26);
    // The longest line, "three", is 5 x 7 = 35 wide; the left top corner stays and the other edges
    // shrink to the text.
    EXPECT_EQ(r, (Rect{5, 5, 5 + 35, 5 + 26}));
    EXPECT_TRUE(canvas.Ops().empty());
}

TEST(DrawTextTest, BackgroundAndClippingFollowTheBrushAndFlags) {
    RecordingCanvas canvas;
    Rect r{0, 0, 10, 10};
    canvas.GetBrush().SetColor(clYellow);
    canvas.DrawText("abc", r, DT_SINGLELINE | DT_NOCLIP);
    canvas.GetBrush().SetStyle(BrushStyle::bsClear);
    canvas.DrawText("abc", r, DT_SINGLELINE);
    const auto texts = canvas.OpsOf(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].Opaque);
    // The red byte is the lowest, so yellow, red plus green, reads 0x00FFFF.
    EXPECT_EQ(texts[0].BkRGB, 0x00FFFFu);
    // With DT_NOCLIP the clip is the whole canvas, not the rectangle.
    EXPECT_EQ(texts[0].Clip, (Rect{0, 0, 1024, 768}));
    EXPECT_FALSE(texts[1].Opaque);
    EXPECT_EQ(texts[1].Clip, r);
}

} // namespace
} // namespace kx::fw
