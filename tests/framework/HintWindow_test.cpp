// The hint window over a form: sized to its text, shown at a screen rectangle in the application's hint
// colour with a one-pixel frame and the text in the info-text colour, without taking the activation from the
// form; moved, hidden, and never shown while the application's hints are off. Also the pointer position
// tests put in place for code that asks where the pointer is. One picture (a form with panels and a shown
// hint) is kept under the build folder (test-artifacts/) for a person to look at.
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/HintWindow.h"
#include "framework/PainterCanvas.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

const std::string kText = "Cold room 2: 3.5 C";

class HintWindowTest : public ::testing::Test {
protected:
    HintWindowTest() {
        form.SetBounds(40, 30, 300, 200);
        panel = Create<Panel>(&form);
        panel->SetParent(&form);
        panel->SetHeight(40);
        panel->SetAlign(Align::alTop);
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(qt::PeerOf(form.Handle())));
        ProcessMessages();
        hint = Create<HintWindow>(&form);
    }
    ~HintWindowTest() override {
        SetShowHint(true);
        SetHintColor(kDefaultHintColor);
    }

    // Counts the pixels of a colour in a rectangle of a picture.
    static int CountPixels(const Bitmap& picture, const Rect& r, Color color) {
        int count = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                count += picture.Pixel(x, y) == color ? 1 : 0;
            }
        }
        return count;
    }

    Form form{nullptr};
    Panel* panel;
    HintWindow* hint;
};

TEST_F(HintWindowTest, TheHintRectangleFitsTheText) {
    const int lineHeight = [&] {
        PainterCanvas measure;
        measure.SetFont(hint->GetFont());
        return measure.TextHeight("Wy");
    }();
    const auto textWidth = [&](const std::string& text) {
        PainterCanvas measure;
        measure.SetFont(hint->GetFont());
        return measure.TextWidth(text);
    };
    const int firstLine = textWidth("Cold room 2:");
    struct Case {
        std::string name;
        int maxWidth;
        std::string text;
        int width;
        int height;
    };
    const std::vector<Case> cases = {
        {"one line: the text with the frame and margins", 400, kText, textWidth(kText) + 6, lineHeight + 2},
        {"too wide: broken into lines at word boundaries", firstLine + 1, kText, firstLine + 6, 2 * lineHeight + 2},
        {"line breaks in the text start new lines", 400, "first\nsecond\nthird", textWidth("second") + 6,
         3 * lineHeight + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = hint->CalcHintRect(c.maxWidth, c.text);
        EXPECT_EQ(r.Left, 0);
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
    }
}

TEST_F(HintWindowTest, AShownHintIsPaintedInTheHintColourInsideAFrame) {
    const WindowHandle active = GetActiveWindow();
    const Rect size = hint->CalcHintRect(400, kText);
    const Rect place = Bounds(120, 90, size.Width(), size.Height());
    hint->ActivateHint(place, kText);
    ProcessMessages();

    EXPECT_TRUE(hint->HintShowing());
    EXPECT_EQ(hint->HintRect(), place);
    EXPECT_EQ(hint->HintText(), kText);
    EXPECT_EQ(hint->ClientOrigin(), (Point{121, 91}));
    // The form stays the active window, and the pointer's input passes through the hint to what lies below.
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_TRUE(qt::PeerOf(hint->Handle())->windowFlags().testFlag(Qt::WindowTransparentForInput));

    const auto picture = GrabWindow(hint->Handle());
    ASSERT_EQ(picture->Width(), place.Width());
    ASSERT_EQ(picture->Height(), place.Height());
    const int w = place.Width();
    const int h = place.Height();
    const Color frame = static_cast<Color>(ColorToRGB(clWindowFrame));
    for (const Point p : {Point{0, 0}, Point{w - 1, 0}, Point{0, h - 1}, Point{w - 1, h - 1}, Point{w / 2, 0},
                          Point{w / 2, h - 1}, Point{0, h / 2}, Point{w - 1, h / 2}}) {
        EXPECT_EQ(picture->Pixel(p.X, p.Y), frame) << p.X << "," << p.Y;
    }
    // Inside the frame: the hint colour, with the text in the info-text colour between the side margins.
    EXPECT_EQ(picture->Pixel(1, 1), kDefaultHintColor);
    EXPECT_EQ(picture->Pixel(w - 2, h - 2), kDefaultHintColor);
    const Color text = static_cast<Color>(ColorToRGB(clInfoText));
    EXPECT_GT(CountPixels(*picture, {3, 1, w - 3, h - 1}, text), 20);
    EXPECT_EQ(CountPixels(*picture, {1, 1, 3, h - 1}, text), 0);
    EXPECT_EQ(CountPixels(*picture, {w - 3, 1, w - 1, h - 1}, text), 0);
}

TEST_F(HintWindowTest, AHintMovesHidesAndStaysAwayWhileHintsAreOff) {
    const Rect first = Bounds(100, 100, 80, 20);
    const Rect second = Bounds(150, 60, 120, 34);
    struct Step {
        std::string name;
        std::function<void(HintWindow&)> action;
        bool showing;
        Rect rect;
        std::string text;
    };
    const std::vector<Step> steps = {
        {"shown", [&](HintWindow& h) { h.ActivateHint(first, "one"); }, true, first, "one"},
        {"shown again elsewhere with another text", [&](HintWindow& h) { h.ActivateHint(second, "two"); }, true, second,
         "two"},
        {"released", [](HintWindow& h) { h.ReleaseHint(); }, false, second, "two"},
        {"shown after release", [&](HintWindow& h) { h.ActivateHint(first, "three"); }, true, first, "three"},
        {"hints turned off: the showing hint goes",
         [&](HintWindow& h) {
             SetShowHint(false);
             h.ActivateHint(second, "four");
         },
         false, first, "three"},
        {"hints still off: nothing shows", [&](HintWindow& h) { h.ActivateHint(second, "five"); }, false, first,
         "three"},
        {"hints on again",
         [&](HintWindow& h) {
             SetShowHint(true);
             h.ActivateHint(second, "six");
         },
         true, second, "six"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action(*hint);
        ProcessMessages();
        EXPECT_EQ(hint->HintShowing(), step.showing);
        EXPECT_EQ(hint->HintRect(), step.rect);
        EXPECT_EQ(hint->HintText(), step.text);
        if (step.showing) {
            const auto picture = GrabWindow(hint->Handle());
            EXPECT_EQ(picture->Width(), step.rect.Width());
            EXPECT_EQ(picture->Height(), step.rect.Height());
        } else {
            EXPECT_FALSE(hint->HandleAllocated());
        }
    }
}

TEST_F(HintWindowTest, AHintWindowTakesTheApplicationsHintColourWhenMade) {
    EXPECT_TRUE(ShowHint());
    EXPECT_EQ(HintColor(), kDefaultHintColor);
    EXPECT_EQ(hint->GetColor(), kDefaultHintColor);
    SetHintColor(clAqua);
    auto* other = Create<HintWindow>(&form);
    EXPECT_EQ(other->GetColor(), clAqua);
    other->ActivateHint(Bounds(10, 10, 40, 20), "x");
    ProcessMessages();
    EXPECT_EQ(GrabWindow(other->Handle())->Pixel(20, 10), clAqua);
}

TEST_F(HintWindowTest, ThePointerPutInPlaceByATestIsWhereItIs) {
    const WindowHandle window = CursorWindow();
    for (const Point p : {Point{123, 45}, Point{-5, 700}, Point{0, 0}}) {
        SetCursorPosForTests(p);
        EXPECT_EQ(GetCursorPos(), p);
        EXPECT_EQ(CursorWindow(), window);
    }
    // A mouse event a window takes notes its own place again.
    QTest::mouseMove(qt::PeerOf(panel->Handle()), QPoint(10, 12));
    ProcessMessages();
    EXPECT_EQ(GetCursorPos(), panel->ClientToScreen({10, 12}));
}

TEST_F(HintWindowTest, AFormWithAPanelAndAShownHintIsKeptAsAPicture) {
    // A white area below the panel, as a list would fill it.
    auto* rows = Create<Panel>(&form);
    rows->SetParent(&form);
    rows->SetAlign(Align::alClient);
    rows->SetColor(clWindow);
    const std::string text = "Probe reading cut off in its column: 4.25 C at 10:42";
    const Rect size = hint->CalcHintRect(200, text);
    const Point at = form.ClientToScreen({60, 70});
    hint->ActivateHint(Bounds(at.X, at.Y, size.Width(), size.Height()), text);
    ProcessMessages();
    ASSERT_TRUE(hint->HintShowing());

    auto picture = GrabWindow(form.Handle());
    const auto hintPicture = GrabWindow(hint->Handle());
    // The hint over the form, where the screen shows it.
    const Point origin = form.ClientOrigin();
    picture->GetCanvas().Draw(at.X - origin.X, at.Y - origin.Y, *hintPicture);
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    picture->SaveToFile((folder / "form-with-panel-and-hint.png").string());

    EXPECT_EQ(picture->Pixel(5, 5), static_cast<Color>(ColorToRGB(clBtnFace)));
    EXPECT_EQ(picture->Pixel(5, 45), clWhite);
    EXPECT_EQ(picture->Pixel(60, 70), static_cast<Color>(ColorToRGB(clWindowFrame)));
    EXPECT_EQ(picture->Pixel(61, 71), kDefaultHintColor);
}

} // namespace
} // namespace kx::fw
