// Edges and the push-button frame control: each ring's colours at named pixels in the classic scheme, on
// a bitmap, in the recording canvas's fills, and on screen in a control's grabbed picture.
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/RecordingCanvas.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// The classic scheme's RGB values, spelt out so that a wrong system colour shows.
constexpr Color kHighlight = static_cast<Color>(0xFFFFFF);
constexpr Color kLight = static_cast<Color>(0xDFDFDF);
constexpr Color kFace = static_cast<Color>(0xC0C0C0);
constexpr Color kShadow = static_cast<Color>(0x808080);
constexpr Color kDark = static_cast<Color>(0x000000);
// What was there before: nothing the edges draw.
constexpr Color kGround = clLime;

struct PixelCheck {
    Point at;
    Color color;
};

struct EdgeCase {
    std::string name;
    uint32_t edge;
    uint32_t flags;
    Rect adjusted; // R after the call (the inside with BF_ADJUST)
    std::vector<PixelCheck> pixels;
};

// Every case draws in (2, 2, 12, 10): columns 2-11, rows 2-9.
const Rect kArea{2, 2, 12, 10};

std::vector<EdgeCase> edgeCases() {
    return {
        {"raised soft, filled",
         EDGE_RAISED,
         BF_RECT | BF_SOFT | BF_MIDDLE,
         kArea,
         {{{2, 2}, kHighlight},
          {{2, 8}, kHighlight},
          {{10, 2}, kHighlight},
          {{11, 2}, kDark},
          {{2, 9}, kDark},
          {{11, 9}, kDark},
          {{3, 3}, kLight},
          {{10, 3}, kShadow},
          {{3, 8}, kShadow},
          {{10, 8}, kShadow},
          {{6, 6}, kFace},
          {{12, 2}, kGround},
          {{2, 10}, kGround}}},
        {"sunken soft, filled",
         EDGE_SUNKEN,
         BF_RECT | BF_SOFT | BF_MIDDLE,
         kArea,
         {{{2, 2}, kDark},
          {{11, 9}, kHighlight},
          {{11, 2}, kHighlight},
          {{3, 3}, kShadow},
          {{10, 8}, kLight},
          {{6, 6}, kFace}}},
        {"sunken, hollow, adjusted",
         EDGE_SUNKEN,
         BF_RECT | BF_ADJUST,
         {4, 4, 10, 8},
         {{{2, 2}, kShadow}, {{3, 3}, kDark}, {{11, 9}, kHighlight}, {{10, 8}, kLight}, {{6, 6}, kGround}}},
        {"etched, four sides, filled",
         EDGE_ETCHED,
         BF_RECT | BF_MIDDLE | BF_ADJUST,
         {4, 4, 10, 8},
         {{{2, 2}, kShadow},
          {{2, 5}, kShadow},
          {{3, 3}, kHighlight},
          {{3, 5}, kHighlight},
          {{11, 5}, kHighlight},
          {{10, 5}, kShadow},
          {{5, 9}, kHighlight},
          {{5, 8}, kShadow},
          {{6, 6}, kFace}}},
        {"etched, top and bottom only, filled",
         EDGE_ETCHED,
         BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST,
         {2, 4, 12, 8},
         {{{2, 2}, kShadow},
          {{11, 2}, kShadow},
          {{2, 3}, kHighlight},
          {{11, 3}, kHighlight},
          {{2, 9}, kHighlight},
          {{2, 8}, kShadow},
          {{2, 5}, kFace},
          {{11, 6}, kFace},
          {{12, 5}, kGround}}},
    };
}

// The colour the recorded fills leave at P: the last fill that covers it.
Color recordedColor(const RecordingCanvas& canvas, Point p) {
    Color color = kGround;
    for (const RecordedOp& op : canvas.OpsOf(RecordedOp::Kind::Fill)) {
        if (op.Area.Intersect(op.Clip).Contains(p)) {
            color = static_cast<Color>(op.BrushRGB);
        }
    }
    return color;
}

TEST(EdgeTest, EachRingTakesItsClassicColoursOnTheSidesAsked) {
    for (const EdgeCase& c : edgeCases()) {
        Bitmap bitmap(16, 14);
        Canvas& canvas = bitmap.GetCanvas();
        canvas.GetBrush().SetColor(kGround);
        canvas.FillRect({0, 0, 16, 14});
        canvas.GetBrush().SetColor(clRed);
        canvas.SetBkColor(clYellow);
        Rect r = kArea;
        ASSERT_TRUE(canvas.DrawEdge(r, c.edge, c.flags)) << c.name;
        EXPECT_EQ(r, c.adjusted) << c.name;
        // The brush and the background colour are left as they were.
        EXPECT_EQ(canvas.GetBrush().GetColor(), clRed) << c.name;
        EXPECT_EQ(canvas.BkColor(), clYellow) << c.name;

        RecordingCanvas recording;
        Rect recorded = kArea;
        recording.DrawEdge(recorded, c.edge, c.flags);
        for (const PixelCheck& check : c.pixels) {
            EXPECT_EQ(bitmap.Pixel(check.at.X, check.at.Y), check.color)
                << c.name << " at " << check.at.X << "," << check.at.Y;
            EXPECT_EQ(recordedColor(recording, check.at), check.color)
                << c.name << " (recorded) at " << check.at.X << "," << check.at.Y;
        }
    }
}

TEST(EdgeTest, AnEdgeWithoutRingsOrAnUnknownFrameControlDrawsNothing) {
    RecordingCanvas canvas;
    Rect r = kArea;
    EXPECT_FALSE(canvas.DrawEdge(r, 0, BF_RECT | BF_MIDDLE | BF_ADJUST));
    EXPECT_EQ(r, kArea);
    EXPECT_FALSE(canvas.DrawFrameControl(kArea, DFC_BUTTON, 0));
    EXPECT_FALSE(canvas.DrawFrameControl(kArea, 3, DFCS_BUTTONPUSH));
    EXPECT_TRUE(canvas.Ops().empty());
    // A rectangle too small for the rings draws what fits and never more.
    Rect tiny{5, 5, 6, 6};
    EXPECT_TRUE(canvas.DrawEdge(tiny, EDGE_SUNKEN, BF_RECT | BF_MIDDLE));
    for (const RecordedOp& op : canvas.Ops()) {
        EXPECT_TRUE(op.Area.Intersect(Rect{5, 5, 6, 6}) == op.Area);
    }
}

// A control that paints a push button, normal on the left and pushed on the right, and an etched edge.
class Buttons : public CustomControl {
public:
    using CustomControl::CustomControl;

protected:
    void Paint() override {
        Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor(clWhite);
        canvas.FillRect(ClientRect());
        canvas.DrawFrameControl({0, 0, 40, 20}, DFC_BUTTON, DFCS_BUTTONPUSH);
        canvas.DrawFrameControl({40, 0, 80, 20}, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        Rect etched{0, 20, 80, 30};
        canvas.DrawEdge(etched, EDGE_ETCHED, BF_TOP | BF_BOTTOM | BF_MIDDLE);
    }
};

TEST(EdgeTest, PushButtonFacesShowOnScreenNormalAndPushed) {
    Form form(nullptr);
    form.SetBounds(0, 0, 120, 80);
    auto* buttons = Create<Buttons>(&form);
    buttons->SetParent(&form);
    buttons->SetBounds(10, 10, 80, 30);
    form.Show();
    ProcessMessages();
    const auto picture = GrabWindow(buttons->Handle());
    ASSERT_TRUE(picture);
    const std::vector<PixelCheck> checks = {
        // Normal: lit outer top-left, black outer bottom-right, light and shadow inside, face in the middle.
        {{0, 0}, kHighlight},
        {{39, 0}, kDark},
        {{0, 19}, kDark},
        {{39, 19}, kDark},
        {{1, 1}, kLight},
        {{38, 18}, kShadow},
        {{20, 10}, kFace},
        // Pushed: the dark and the lit swap, the inner ring is shadow and light.
        {{40, 0}, kDark},
        {{79, 19}, kHighlight},
        {{41, 1}, kShadow},
        {{78, 18}, kLight},
        {{60, 10}, kFace},
        // Etched along top and bottom, filled between.
        {{0, 20}, kShadow},
        {{0, 21}, kHighlight},
        {{79, 28}, kShadow},
        {{79, 29}, kHighlight},
        {{0, 24}, kFace},
    };
    for (const PixelCheck& check : checks) {
        EXPECT_EQ(picture->Pixel(check.at.X, check.at.Y), check.color) << "at " << check.at.X << "," << check.at.Y;
    }
}

} // namespace
} // namespace kx::fw
