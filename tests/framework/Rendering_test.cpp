// What a form shows on screen, grabbed into a picture and checked at computed places: the emulated border,
// the custom-painted client area, graphic controls, drawing outside painting and repainting. One picture
// is kept under the build folder (test-artifacts/) for a person to look at.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kx::fw {
namespace {

// A chart-like control: white client area, a red framed box, a blue diagonal, centred text and a focus
// rectangle.
class Chart : public CustomControl {
public:
    using CustomControl::CustomControl;
    int paints = 0;

protected:
    void CreateParams(CreateParamsRec& params) override {
        CustomControl::CreateParams(params);
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
    void Paint() override {
        ++paints;
        Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor(clWhite);
        canvas.FillRect(ClientRect());
        canvas.GetPen().SetColor(clBlack);
        canvas.GetBrush().SetColor(clRed);
        canvas.Rectangle(10, 10, 60, 40);
        canvas.GetPen().SetColor(clBlue);
        canvas.MoveTo(70, 10);
        canvas.LineTo(100, 40);
        canvas.GetFont().SetColor(clNavy);
        canvas.GetBrush().SetStyle(BrushStyle::bsClear);
        Rect text{0, 50, ClientWidth(), 70};
        canvas.DrawText("Kestralogix", text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        canvas.DrawFocusRect({4, 4, ClientWidth() - 4, ClientHeight() - 4});
    }
};

// A graphic control that paints a green square on its parent.
class Swatch : public GraphicControl {
public:
    using GraphicControl::GraphicControl;

protected:
    void Paint() override {
        GetCanvas()->GetBrush().SetColor(clGreen);
        GetCanvas()->FillRect(ClientRect());
    }
};

// A control that frees itself on the message it is told, as one whose handler runs a nested event loop in
// which its form drops it would.
class SelfFreeing : public CustomControl {
public:
    using CustomControl::CustomControl;
    uint32_t freeOn = 0;
    int paints = 0;

    void WndProc(Message& message) override {
        if (message.Msg == freeOn) {
            delete this;
            return;
        }
        CustomControl::WndProc(message);
    }

protected:
    void Paint() override { ++paints; }
};

class RenderingTest : public ::testing::Test {
protected:
    RenderingTest() {
        form.SetBounds(0, 0, 220, 140);
        chart = Create<Chart>(&form);
        chart->SetParent(&form);
        chart->SetBounds(20, 15, 124, 84);
        swatch = Create<Swatch>(&form);
        swatch->SetParent(&form);
        swatch->SetBounds(160, 20, 30, 30);
        form.Show();
        ProcessMessages();
    }

    Form form{nullptr};
    Chart* chart;
    Swatch* swatch;
};

TEST_F(RenderingTest, AFormShowsItsControlsWhereTheyWereDrawn) {
    const auto picture = GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    picture->SaveToFile((folder / "form-with-custom-control.png").string());

    const auto rgb = [](Color c) { return static_cast<Color>(ColorToRGB(c)); };
    // The form's own background.
    EXPECT_EQ(picture->Pixel(5, 5), rgb(clBtnFace));
    // The sunken edge: shadow, then dark shadow on the top-left; highlight, then light on the bottom-right.
    const int x0 = 20;
    const int y0 = 15;
    EXPECT_EQ(picture->Pixel(x0 + 10, y0), rgb(clBtnShadow));
    EXPECT_EQ(picture->Pixel(x0 + 10, y0 + 1), rgb(cl3DDkShadow));
    EXPECT_EQ(picture->Pixel(x0 + 10, y0 + 83), rgb(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(x0 + 10, y0 + 82), rgb(cl3DLight));
    EXPECT_EQ(picture->Pixel(x0 + 123, y0 + 40), rgb(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(x0 + 124, y0 + 40), rgb(clBtnFace));
    // The client area starts inside the edge.
    const int cx = x0 + 2;
    const int cy = y0 + 2;
    EXPECT_EQ(picture->Pixel(cx, cy), clWhite);
    EXPECT_EQ(picture->Pixel(cx + 10, cy + 10), clBlack);
    EXPECT_EQ(picture->Pixel(cx + 59, cy + 39), clBlack);
    EXPECT_EQ(picture->Pixel(cx + 60, cy + 39), clWhite);
    EXPECT_EQ(picture->Pixel(cx + 30, cy + 25), clRed);
    EXPECT_EQ(picture->Pixel(cx + 70, cy + 10), clBlue);
    EXPECT_EQ(picture->Pixel(cx + 99, cy + 39), clBlue);
    EXPECT_EQ(picture->Pixel(cx + 100, cy + 40), clWhite);
    // Every other pixel of the focus rectangle's edge is inverted.
    EXPECT_EQ(picture->Pixel(cx + 4, cy + 4), clBlack);
    EXPECT_EQ(picture->Pixel(cx + 5, cy + 4), clWhite);
    // The text lies in its band, centred.
    int navy = 0;
    int left = 1000;
    int right = -1;
    for (int y = cy + 50; y < cy + 70; ++y) {
        for (int x = cx; x < cx + 120; ++x) {
            if (picture->Pixel(x, y) == clNavy) {
                ++navy;
                left = std::min(left, x - cx);
                right = std::max(right, x - cx);
            }
        }
    }
    EXPECT_GT(navy, 20);
    EXPECT_LE(std::abs(left - (119 - right)), 3);
    // The graphic control, painted by the form.
    EXPECT_EQ(picture->Pixel(165, 25), clGreen);
    EXPECT_EQ(picture->Pixel(190, 25), rgb(clBtnFace));
}

TEST_F(RenderingTest, DrawingOutsidePaintingShowsUntilTheNextRepaint) {
    const int paints = chart->paints;
    Canvas& canvas = chart->GetCanvas();
    canvas.GetPen().SetColor(clWhite);
    canvas.GetPen().SetMode(PenMode::pmXor);
    canvas.MoveTo(110, 0);
    canvas.LineTo(110, 80);
    canvas.GetPen().SetMode(PenMode::pmCopy);
    ProcessMessages();
    auto picture = GrabWindow(chart->Handle());
    EXPECT_EQ(picture->Pixel(2 + 110, 2 + 20), clBlack);
    EXPECT_EQ(chart->paints, paints);

    chart->Invalidate();
    ProcessMessages();
    picture = GrabWindow(chart->Handle());
    EXPECT_EQ(picture->Pixel(2 + 110, 2 + 20), clWhite);
    EXPECT_GT(chart->paints, paints);
}

TEST_F(RenderingTest, GraphicControlsRepaintWhenMovedAndHidden) {
    swatch->SetBounds(160, 80, 30, 30);
    ProcessMessages();
    auto picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(165, 25), static_cast<Color>(ColorToRGB(clBtnFace)));
    EXPECT_EQ(picture->Pixel(165, 85), clGreen);
    swatch->Hide();
    ProcessMessages();
    picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(165, 85), static_cast<Color>(ColorToRGB(clBtnFace)));
}

// A control freed while it erases or paints is not touched again, and the form goes on painting.
TEST_F(RenderingTest, AControlFreedWhileItPaintsIsLeftAlone) {
    for (const uint32_t message : {WM_ERASEBKGND, WM_PAINT}) {
        SCOPED_TRACE(message);
        auto* doomed = Create<SelfFreeing>(&form);
        doomed->SetParent(&form);
        doomed->SetBounds(20, 105, 40, 20);
        ProcessMessages();
        ASSERT_GT(doomed->paints, 0);
        const int components = form.ComponentCount();
        doomed->freeOn = message;
        doomed->Invalidate();
        ProcessMessages();
        EXPECT_EQ(form.ComponentCount(), components - 1);
        chart->Invalidate();
        ProcessMessages();
        EXPECT_EQ(GrabWindow(chart->Handle())->Pixel(2 + 30, 2 + 25), clRed);
    }
}

} // namespace
} // namespace kx::fw
