// The slider on a real form offscreen, used through real input: the database editor's slider read back as
// pixels (thumb and marks), dragging the thumb, clicks beside it, keys with and without modifiers, the
// wheel, rounding to the step, a vertical slider, a track too short for its thumb, the range refusals, and
// the window and dialog codes of the normal and the popup slider.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/controls/ZivSlider.h"
#include "framework/Application.h"
#include "framework/ButtonFace.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ParamsProbe.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kx::widgets {
namespace {

using fw::Rect;

// Grabbed pixels hold plain RGB, while names such as clWindow stand for a system colour, so a
// colour has to pass through here before it is compared with a pixel.
fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// Exposes the window parameters the slider asks for.
using ProbeSlider = test::ParamsProbe<TZivSlider>;

// The helpers act on whatever `slider` points at, so a test can aim them at another slider by
// assigning that member. Each input helper drains the message queue before it returns, so the
// checks after it see a settled state.
class SliderTest : public ::testing::Test {
protected:
    SliderTest() {
        // Key state outlives a single test, so it is cleared before any input is sent; a modifier
        // still held would change what the key tests see.
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 400, 300);
        slider = Make(&form);
        other = Make(&form);
        // Make gives both sliders the same bounds. Moving this one to y 60 keeps it clear of the
        // first, which covers y 10 to 29, so it can take the focus without hiding any pixels that
        // are read.
        other->SetTop(60);
        form.Show();
        fw::ProcessMessages();
    }

    // The database editor's slider: 0 to 255 in steps of 1, 132 x 20, single border with the 3-D look.
    ProbeSlider* Make(fw::Component* owner, bool popup = false) {
        // The range is raised before OnChange is connected, so setting up is never counted. With a
        // border of 2 on each side, 132 x 20 leaves a client area of 128 x 16, which the pixel
        // positions in the tests are built on.
        auto* s = fw::Create<ProbeSlider>(owner, popup);
        s->SetParent(&form);
        s->SetBounds(10, 10, 132, 20);
        s->SetRangeHi(255);
        s->OnChange = [this](fw::Object*) { ++changes; };
        return s;
    }

    // Looked up on each call instead of being kept, so that it follows `slider` when a test points
    // that at the popup.
    QWidget* Widget() { return fw::qt::PeerOf(slider->Handle()); }
    // Client points as the window's widget takes them (the border lies around the client area).
    QPoint At(int x, int y) {
        // The thickness is read each time because it depends on the border style and the mode.
        // With the default border of 2, client point (20, 8) becomes widget point (22, 10). Points
        // outside the client area are shifted the same way, which the drag tests use to go past
        // the ends.
        const int b = slider->BorderThickness();
        return {x + b, y + b};
    }

    void Press(int x, int y) {
        QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, At(x, y));
        fw::ProcessMessages();
    }
    void MoveTo(int x, int y) {
        QTest::mouseMove(Widget(), At(x, y));
        fw::ProcessMessages();
    }
    void Release(int x, int y) {
        QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, At(x, y));
        fw::ProcessMessages();
    }
    void Click(int x, int y) {
        Press(x, y);
        Release(x, y);
    }
    void Wheel(int delta) {
        // The event goes straight to the widget, so the point does not decide who receives it. On
        // the vertical slider, 20 pixels wide, the point falls beyond the right edge and the wheel
        // still arrives.
        const QPoint local = At(20, 8);
        QWheelEvent wheel(local, Widget()->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Widget(), &wheel);
        fw::ProcessMessages();
    }
    void Focus() {
        slider->SetFocus();
        fw::ProcessMessages();
        // A failed ASSERT here leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(slider->Focused());
    }

    // The window as shown, read in client coordinates.
    struct Picture {
        // The picture owns its bitmap and keeps the border measured when it was grabbed, so it
        // stays readable after the slider changes. Grab fills the members by position, so their
        // order matters.
        std::unique_ptr<fw::Bitmap> bitmap;
        int border;
        fw::Color At(int x, int y) const { return bitmap->Pixel(x + border, y + border); }
    };
    Picture Grab() {
        // Repainting first makes the picture show the current state. Several tests call Grab and
        // drop the result, just to have the slider painted before they read ThumbRect().
        slider->Repaint();
        fw::ProcessMessages();
        return {fw::GrabWindow(slider->Handle()), slider->BorderThickness()};
    }

    // The face the button-face drawing gives for a thumb drawn in R (unpressed).
    static Rect FaceOf(const Rect& r, bool focused = false) {
        // The expected face comes from the same drawing routine, so the tests need not know how
        // far it insets the rectangle. Only the returned rectangle counts; the scratch bitmap is
        // thrown away and just has to be larger than the coordinates used, which reach 128.
        fw::Bitmap scratch(200, 200);
        return fw::DrawButtonFace(scratch.GetCanvas(), r, 1, fw::ButtonStyle::bsNew, true, false, focused);
    }

    fw::Form form{nullptr};
    ProbeSlider* other;
    // The target of Widget, At, Grab and the input helpers.
    ProbeSlider* slider;
    // Make connects every slider to this one counter, so tests set it back to 0 after their own
    // setup and before the input they want to count.
    int changes = 0;
};

TEST_F(SliderTest, StartsWithItsDefaults) {
    // Built without owner or parent and without Make, so these are the constructor's own values:
    // 150 wide with a Max of 10, where the fixture's sliders have 132 and 255.
    TZivSlider plain(nullptr);
    EXPECT_EQ(plain.Width(), 150);
    EXPECT_EQ(plain.Height(), 20);
    EXPECT_EQ(plain.Max(), 10.0);
    EXPECT_EQ(plain.Min(), 0.0);
    EXPECT_EQ(plain.Step(), 1.0);
    EXPECT_EQ(plain.Position(), 0.0);
    EXPECT_TRUE(plain.DrawMarks());
    EXPECT_EQ(plain.MarkColor(), fw::clBtnText);
    EXPECT_EQ(plain.MinMarkSpacing(), 5);
    EXPECT_EQ(plain.GetBorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_EQ(plain.Orientation(), TZivSliderOrientation::soHorizontal);
    EXPECT_EQ(plain.GetColor(), fw::clWindow);
    EXPECT_FALSE(plain.PopupMode());
    EXPECT_EQ(plain.About(), "v3.08");
    // Opaque, and every press a plain press at run time.
    EXPECT_TRUE(plain.ControlStyle() & fw::csOpaque);
    EXPECT_FALSE(plain.ControlStyle() & fw::csDoubleClicks);
    EXPECT_TRUE(plain.ControlStyle() & fw::csCaptureMouse);
    // The slider keeps the window colour on a form of another colour.
    EXPECT_EQ(slider->GetColor(), fw::clWindow);
}

TEST_F(SliderTest, TheProgramsSliderDrawsAnElevenPixelThumbAndTwentyFourMarks) {
    // 132 - 2 x 2 and 20 - 2 x 2. These are assertions because all the positions below would be
    // meaningless with another client size.
    ASSERT_EQ(slider->ClientWidth(), 128);
    ASSERT_EQ(slider->ClientHeight(), 16);
    const fw::Color window = rgbOf(fw::clWindow);
    const fw::Color mark = rgbOf(fw::clBtnText);
    {
        const Picture picture = Grab();
        // Marks from the top edge down a quarter of the height, 5 pixels apart from x 5: 255 steps would
        // not fit.
        std::vector<int> marks;
        for (int x = 0; x < 128; ++x) {
            // Row 0 decides whether a column holds a mark; rows 1 to 3 must then agree. Row 4 is
            // checked for every column, so a mark that is too long fails as well.
            if (picture.At(x, 0) == mark) {
                marks.push_back(x);
                for (int y = 1; y < 4; ++y) {
                    EXPECT_EQ(picture.At(x, y), mark) << x << "," << y;
                }
            }
            EXPECT_EQ(picture.At(x, 4), window) << x;
        }
        std::vector<int> expected;
        // This gives 5, 10 and so on to 120. A further mark at 125 would lie past 121, the middle
        // of the thumb when it stands at Max (116 + 5).
        for (int i = 0; i < 24; ++i) {
            expected.push_back(5 + 5 * i);
        }
        EXPECT_EQ(marks, expected);
        // At 0 the thumb fills x 0 to 10 of the lower half; the rest of the track is bare.
        const Rect face = FaceOf({0, 8, 11, 16});
        // ThumbRect() reports the drawn face, not the 11 x 8 rectangle the thumb is drawn in, so
        // it is compared with FaceOf.
        EXPECT_EQ(slider->ThumbRect(), face);
        for (int x = 11; x < 128; ++x) {
            EXPECT_EQ(picture.At(x, 12), window) << x;
        }
        EXPECT_NE(picture.At(0, 12), window);
        EXPECT_NE(picture.At(10, 12), window);
        // The pointer line runs down the thumb's middle from the face's top.
        EXPECT_EQ(picture.At(face.Width() / 2, face.Top), mark);
    }
    // At 255 the thumb stands at 128 - 1 - 11 = 116; at 128 at round(128 / 255 x 116) = 58.
    for (const auto& [position, left] : {std::pair{255.0, 116}, std::pair{128.0, 58}}) {
        slider->SetPosition(position);
        const Picture picture = Grab();
        const Rect face = FaceOf({left, 8, left + 11, 16});
        EXPECT_EQ(slider->ThumbRect(), face) << position;
        // The bare columns on both sides pin the thumb to exactly 11 pixels. At 255 the right one
        // is column 127, the last of the track, which stays free even at Max.
        EXPECT_EQ(picture.At(left - 1, 12), window) << position;
        EXPECT_NE(picture.At(left, 12), window) << position;
        EXPECT_NE(picture.At(left + 10, 12), window) << position;
        EXPECT_EQ(picture.At(left + 11, 12), window) << position;
        EXPECT_EQ(picture.At(left + face.Width() / 2, face.Top), mark) << position;
    }
}

TEST_F(SliderTest, FewStepsGetAMarkEachAndMarksCanBeLeftOut) {
    const fw::Color mark = rgbOf(fw::clBtnText);
    // 0 to 10: eleven marks at round(v / 10 x 116) + 5.
    slider->SetRangeHi(10);
    // A colour other than the default shows that the marks are drawn in MarkColor().
    slider->SetMarkColor(fw::clRed);
    std::vector<int> marks;
    {
        const Picture picture = Grab();
        for (int x = 0; x < 128; ++x) {
            if (picture.At(x, 0) == rgbOf(fw::clRed)) {
                marks.push_back(x);
            }
        }
    }
    std::vector<int> expected;
    for (int v = 0; v <= 10; ++v) {
        // For v = 1, 11.6 rounds to 12 and the mark is at 17; for v = 5 it is at 58 + 5 = 63.
        // Steps 11.6 pixels apart are wider than the minimum spacing of 5, so each one keeps its
        // own mark.
        expected.push_back(static_cast<int>(std::nearbyint(v / 10.0 * 116)) + 5);
    }
    EXPECT_EQ(marks, expected);
    // Fewer marks fit at a wider spacing; a spacing below 1 is ignored.
    slider->SetRangeHi(255);
    slider->SetMinMarkSpacing(0);
    EXPECT_EQ(slider->MinMarkSpacing(), 5);
    // Marks at 5, 45 and 85 fit; the next would be at 125, past the last possible mark position of
    // 121.
    slider->SetMinMarkSpacing(40);
    // The picture below is searched for the button text colour again, so the red has to go first.
    slider->SetMarkColor(fw::clBtnText);
    {
        const Picture picture = Grab();
        marks.clear();
        for (int x = 0; x < 128; ++x) {
            if (picture.At(x, 0) == mark) {
                marks.push_back(x);
            }
        }
        EXPECT_EQ(marks, (std::vector<int>{5, 45, 85}));
    }
    slider->SetDrawMarks(false);
    const Picture picture = Grab();
    for (int x = 0; x < 128; ++x) {
        // The thumb stays in the lower half, so with the marks off nothing at all may touch the
        // top row.
        EXPECT_EQ(picture.At(x, 0), rgbOf(fw::clWindow)) << x;
    }
}

TEST_F(SliderTest, DraggingTheThumbFollowsThePointerWithinTheRange) {
    Grab();
    const Rect face = slider->ThumbRect();
    // Two pixels inside the face, so the press takes hold of the thumb and does not count as a
    // click beside it.
    const int grip = face.Left + 2;
    Press(grip, 12);
    EXPECT_TRUE(slider->Dragging());
    EXPECT_TRUE(slider->Focused());
    // A press that has not moved leaves the value alone.
    MoveTo(grip, 12);
    EXPECT_EQ(slider->Position(), 0.0);
    // The pointer keeps its distance from the thumb's outer left edge; that edge lands at 30: 255 / 116 x
    // 30 = 65.95, rounded to 66.
    MoveTo(30 + grip, 12);
    EXPECT_EQ(slider->Position(), 66.0);
    // Far past either end the value stops at the limit, while the grip is remembered.
    MoveTo(500, 12);
    EXPECT_EQ(slider->Position(), 255.0);
    MoveTo(-50, 12);
    EXPECT_EQ(slider->Position(), 0.0);
    MoveTo(20 + grip, 12);
    // 255 / 116 x 20 = 43.97, so 44. The excursions past both ends leave no trace: the same
    // pointer distance gives the same value as it would have before them.
    EXPECT_EQ(slider->Position(), std::nearbyint(255.0 / 116 * 20));
    // Pressed again on the thumb where it now stands, it stays put until the pointer moves.
    Release(20 + grip, 12);
    const double at = slider->Position();
    Grab();
    // Several values share one pixel, so working the value out from the thumb's place on a mere
    // press could change it: 45 is also drawn at 20 (20.47 rounded) and would come back as 44. The
    // value may therefore change only once the pointer moves.
    Press(slider->ThumbRect().Left + 1, 12);
    MoveTo(slider->ThumbRect().Left + 1, 12);
    EXPECT_EQ(slider->Position(), at);
    Release(20 + grip, 12);
    EXPECT_FALSE(slider->Dragging());
    // The release was one pixel to the right of the press, so the value is read afresh here and
    // not compared with `at`.
    const double kept = slider->Position();
    // With the drag over, a move across the track must not touch the value.
    MoveTo(100, 12);
    EXPECT_EQ(slider->Position(), kept);
    EXPECT_GT(changes, 0);
}

TEST_F(SliderTest, AClickBesideTheThumbTakesOneStep) {
    slider->SetPosition(100);
    Grab();
    const Rect face = slider->ThumbRect();
    changes = 0;
    // The step goes toward the pointer's side of the thumb and does not jump to the pointer: 100
    // becomes 101, although the click is 20 pixels away.
    Click(face.Right + 20, 12);
    EXPECT_EQ(slider->Position(), 101.0);
    // Quick presses are each a press of their own.
    Click(face.Right + 20, 12);
    EXPECT_EQ(slider->Position(), 102.0);
    Grab();
    // Row 4 is above the thumb, which starts at row 8, so only the position along the track
    // decides the direction. The thumb is painted and read again first, because it has moved with
    // the value.
    Click(slider->ThumbRect().Left - 10, 4);
    EXPECT_EQ(slider->Position(), 101.0);
    // One change for each of the three presses; the releases add none.
    EXPECT_EQ(changes, 3);
    // A click on the thumb starts no step.
    Grab();
    // This takes hold of the thumb and lets go without a move, so neither a step nor a drag
    // changes the value.
    Click(slider->ThumbRect().Left + 1, slider->ThumbRect().Top + 1);
    EXPECT_EQ(slider->Position(), 101.0);
}

TEST_F(SliderTest, ADoubleClickBesideTheThumbIsTwoPlainPresses) {
    slider->SetPosition(100);
    Grab();
    const Rect face = slider->ThumbRect();
    changes = 0;
    int doubles = 0;
    slider->OnDblClick = [&](fw::Object*) { ++doubles; };
    // Through the form's window, so that the double click is recognised as the window system does.
    QWidget* top = Widget()->window();
    // The events go to the top-level window, so the point has to be in that window's coordinates,
    // not in the slider's.
    const QPoint point = Widget()->mapTo(top, At(face.Right + 20, 12));
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    fw::ProcessMessages();
    // Both presses of the double click step: 100 to 101 to 102. If the second arrived as a double
    // click, it would raise OnDblClick and be missing from the two changes.
    EXPECT_EQ(slider->Position(), 102.0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(doubles, 0);
}

struct KeyCase {
    // Used as the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    TZivSliderOrientation orientation;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The position after one key click from 100, so 100 itself means that the key is ignored.
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderKeyTest : public SliderTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SliderKeyTest, MovesThePositionFromTheMiddle) {
    const KeyCase& c = GetParam();
    // The orientation is set before the key is sent because it decides which pair of arrows
    // counts.
    slider->SetOrientation(c.orientation);
    slider->SetPosition(100);
    Focus();
    QTest::keyClick(Widget(), c.key, c.modifiers);
    fw::ProcessMessages();
    EXPECT_EQ(slider->Position(), c.expected);
}

// Arrows along the slider's axis move by one step and arrows across it do nothing. Plus, Minus and
// End behave alike in both orientations. Ctrl or Shift held down makes the listed keys do nothing,
// Home and End included.
INSTANTIATE_TEST_SUITE_P(
    Keys, SliderKeyTest,
    ::testing::Values(KeyCase{"Home", TZivSliderOrientation::soHorizontal, Qt::Key_Home, Qt::NoModifier, 0},
                      KeyCase{"End", TZivSliderOrientation::soHorizontal, Qt::Key_End, Qt::NoModifier, 255},
                      KeyCase{"Right", TZivSliderOrientation::soHorizontal, Qt::Key_Right, Qt::NoModifier, 101},
                      KeyCase{"Left", TZivSliderOrientation::soHorizontal, Qt::Key_Left, Qt::NoModifier, 99},
                      KeyCase{"UpAcross", TZivSliderOrientation::soHorizontal, Qt::Key_Up, Qt::NoModifier, 100},
                      KeyCase{"CtrlRight", TZivSliderOrientation::soHorizontal, Qt::Key_Right, Qt::ControlModifier,
                              100},
                      KeyCase{"ShiftLeft", TZivSliderOrientation::soHorizontal, Qt::Key_Left, Qt::ShiftModifier, 100},
                      KeyCase{"CtrlEnd", TZivSliderOrientation::soHorizontal, Qt::Key_End, Qt::ControlModifier, 100},
                      KeyCase{"ShiftHome", TZivSliderOrientation::soHorizontal, Qt::Key_Home, Qt::ShiftModifier, 100},
                      KeyCase{"Plus", TZivSliderOrientation::soHorizontal, Qt::Key_Plus, Qt::NoModifier, 101},
                      KeyCase{"Minus", TZivSliderOrientation::soHorizontal, Qt::Key_Minus, Qt::NoModifier, 99},
                      KeyCase{"Up", TZivSliderOrientation::soVertical, Qt::Key_Up, Qt::NoModifier, 101},
                      KeyCase{"Down", TZivSliderOrientation::soVertical, Qt::Key_Down, Qt::NoModifier, 99},
                      KeyCase{"RightAcross", TZivSliderOrientation::soVertical, Qt::Key_Right, Qt::NoModifier, 100},
                      KeyCase{"CtrlUp", TZivSliderOrientation::soVertical, Qt::Key_Up, Qt::ControlModifier, 100},
                      KeyCase{"VerticalEnd", TZivSliderOrientation::soVertical, Qt::Key_End, Qt::NoModifier, 255},
                      KeyCase{"VerticalPlus", TZivSliderOrientation::soVertical, Qt::Key_Plus, Qt::NoModifier, 101}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(SliderTest, TheWheelStepsTowardMaxAwayFromTheUser) {
    int wheels = 0;
    slider->OnMouseWheel = [&](fw::Object*, fw::ShiftState, int16_t, uint16_t, uint16_t) { ++wheels; };
    for (const auto orientation : {TZivSliderOrientation::soHorizontal, TZivSliderOrientation::soVertical}) {
        slider->SetOrientation(orientation);
        slider->SetPosition(100);
        Focus();
        Wheel(120);
        EXPECT_EQ(slider->Position(), 101.0);
        Wheel(-120);
        // Twice the usual delta in one event is still one step: 101 goes to 100 and then to 99,
        // not 98.
        Wheel(-240);
        EXPECT_EQ(slider->Position(), 99.0);
    }
    // The control's own wheel event still hears every notch.
    EXPECT_EQ(wheels, 6);
}

struct RoundCase {
    const char* name;
    // The position is rounded to a multiple of this, except where the case is held to Max or the
    // step cannot be used for dividing.
    double step;
    double max;
    double request;
    double expected;
};

void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderRoundTest : public SliderTest, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(SliderRoundTest, RoundsToTheStepAndHoldsToTheRange) {
    const RoundCase& c = GetParam();
    slider->SetStep(c.step);
    slider->SetRangeHi(c.max);
    // Changing the step or the range is setup, so the count starts just before the request.
    changes = 0;
    slider->SetPosition(c.request);
    EXPECT_EQ(slider->Position(), c.expected);
    // OnChange comes once even if the value ends up where it was: in RoundsToTheOldValue 0.2
    // rounds back to the starting 0 and still counts.
    EXPECT_EQ(changes, 1);
}

// The request is divided by the step, rounded with ties to even and multiplied back: 1.26 / 0.5 =
// 2.52 gives 3 and so 1.5, while 1.25 / 0.5 = 2.5 gives 2 and so 1.0. The range has the last word,
// so 20 becomes 10.3 although that is no whole step. Dividing 50 by 5e-324 overflows to infinity,
// and there the request is kept unrounded.
INSTANTIATE_TEST_SUITE_P(Rounding, SliderRoundTest,
                         ::testing::Values(RoundCase{"HalfStepUp", 0.5, 255, 1.26, 1.5},
                                           RoundCase{"HalfStepTieToEvenDown", 0.5, 255, 1.25, 1.0},
                                           RoundCase{"HalfStepTieToEvenUp", 0.5, 255, 1.75, 2.0},
                                           RoundCase{"WholeTieToEven", 1, 255, 2.5, 2.0},
                                           RoundCase{"AboveMaxOffTheSteps", 1, 10.3, 20, 10.3},
                                           RoundCase{"BelowMin", 1, 255, -5, 0},
                                           RoundCase{"StepZeroIsOne", 0, 255, 3.4, 3.0},
                                           RoundCase{"RoundsToTheOldValue", 1, 255, 0.2, 0.0},
                                           RoundCase{"StepTooFineToDivideByKeepsTheValue", 5e-324, 255, 50, 50}),
                         [](const ::testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.name); });

TEST_F(SliderTest, RangeAndValueRefusalsLeaveTheSliderAsItWas) {
    // A value other than the default 0, so that a refusal which reset the position would be
    // noticed.
    slider->SetPosition(7);
    changes = 0;
    auto expectRefused = [](const std::function<void()>& call, const std::string& text) {
        try {
            call();
            // Reached only if the call did not throw. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no exception for " << text;
        } catch (const EZivException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    const std::string range = "Invalid value - Maximum must always be greater than Minimum";
    // Equal limits are refused too: Max 0 against Min 0 here, and Min 255 against Max 255 below.
    expectRefused([&] { slider->SetRangeHi(0); }, range);
    expectRefused([&] { slider->SetRangeHi(-3); }, range);
    expectRefused([&] { slider->SetRangeLo(255); }, range);
    expectRefused([&] { slider->SetRangeLo(300); }, range);
    const std::string invalid = "Parameter value is invalid";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a plain comparison of the limits would not catch it.
    // The expected text also fixes the order of the checks: minus infinity as Max breaks the range
    // rule as well, yet it has to be reported as an invalid value.
    for (const double bad : {nan, inf, -inf}) {
        expectRefused([&] { slider->SetPosition(bad); }, invalid);
        expectRefused([&] { slider->SetRangeHi(bad); }, invalid);
        expectRefused([&] { slider->SetRangeLo(bad); }, invalid);
        expectRefused([&] { slider->SetStep(bad); }, invalid);
    }
    EXPECT_EQ(slider->Max(), 255.0);
    EXPECT_EQ(slider->Min(), 0.0);
    EXPECT_EQ(slider->Step(), 1.0);
    EXPECT_EQ(slider->Position(), 7.0);
    EXPECT_EQ(changes, 0);
    // Lowering Max below the position leaves the position where it is.
    slider->SetRangeHi(5);
    // So a position outside the range is a legal state: 7 with a Max of 5. Code that reads
    // Position() cannot count on it lying between Min and Max.
    EXPECT_EQ(slider->Position(), 7.0);
    slider->SetRangeLo(-20);
    EXPECT_EQ(slider->Min(), -20.0);
}

TEST_F(SliderTest, WhileTheFormLoadsTheRangeIsNotChecked) {
    fw::Form loading(nullptr);
    // Loading begins before the slider exists, so all of its setters run in that state. Limits
    // arrive one at a time then, and a Min of 20 against the default Max of 10 would otherwise be
    // refused.
    loading.BeginLoading();
    auto* s = fw::Create<TZivSlider>(&loading);
    s->SetParent(&loading);
    s->SetRangeLo(20);
    s->SetRangeHi(5);
    s->SetOrientation(TZivSliderOrientation::soVertical);
    // While loading, a change of orientation leaves the size alone. Outside loading it swaps width
    // and height, which would give 20 here.
    EXPECT_EQ(s->Width(), 150);
    loading.EndLoading();
    // The end of loading neither checks nor repairs the limits, so Min stays above Max. Only the
    // next setter call is checked again.
    EXPECT_EQ(s->Min(), 20.0);
    EXPECT_EQ(s->Max(), 5.0);
    EXPECT_THROW(s->SetRangeHi(4), EZivException);
}

TEST_F(SliderTest, AVerticalSliderHasItsMinimumAtTheBottom) {
    slider->SetOrientation(TZivSliderOrientation::soVertical);
    // Changing the orientation swaps the two sizes, so the client area becomes 16 x 128 and the
    // distances of the horizontal tests hold along y.
    EXPECT_EQ(slider->Width(), 20);
    EXPECT_EQ(slider->Height(), 132);
    ASSERT_EQ(slider->ClientHeight(), 128);
    const fw::Color window = rgbOf(fw::clWindow);
    const fw::Color mark = rgbOf(fw::clBtnText);
    {
        const Picture picture = Grab();
        // The thumb is 11 long at the bottom of the track, 128 - 11 = 117, and lies in the right
        // half as the horizontal one lies in the lower half.
        EXPECT_EQ(slider->ThumbRect(), FaceOf({8, 117, 16, 128}));
        EXPECT_NE(picture.At(12, 127), window);
        EXPECT_EQ(picture.At(12, 116), window);
        // Marks from the left edge, from y 128 - 5 upward 5 pixels apart.
        std::vector<int> marks;
        for (int y = 0; y < 128; ++y) {
            if (picture.At(0, y) == mark) {
                marks.push_back(y);
                EXPECT_EQ(picture.At(3, y), mark) << y;
            }
            EXPECT_EQ(picture.At(4, y), window) << y;
        }
        ASSERT_EQ(marks.size(), 24u);
        // The scan runs from the top down, so the first entry is the mark farthest from Min: 123 -
        // 115 = 8.
        EXPECT_EQ(marks.front(), 123 - 23 * 5);
        EXPECT_EQ(marks.back(), 123);
    }
    // Above the thumb is toward Max, below toward Min.
    slider->SetPosition(100);
    Grab();
    Rect face = slider->ThumbRect();
    // A smaller y is higher up, so this click is on the side of Max.
    Click(12, face.Top - 10);
    EXPECT_EQ(slider->Position(), 101.0);
    Grab();
    face = slider->ThumbRect();
    Click(12, face.Bottom + 5);
    EXPECT_EQ(slider->Position(), 100.0);
    // Dragging upward raises the value: the thumb's bottom edge follows the pointer from the bottom.
    slider->SetPosition(0);
    Grab();
    face = slider->ThumbRect();
    const int grip = face.Bottom - 2;
    Press(12, grip);
    ASSERT_TRUE(slider->Dragging());
    MoveTo(12, grip);
    EXPECT_EQ(slider->Position(), 0.0);
    // 30 pixels up correspond to 255 / 116 x 30 = 65.95, so 66, the same value as for 30 pixels to
    // the right on the horizontal slider.
    MoveTo(12, grip - 30);
    EXPECT_EQ(slider->Position(), 66.0);
    MoveTo(12, -100);
    EXPECT_EQ(slider->Position(), 255.0);
    Release(12, -100);
    EXPECT_FALSE(slider->Dragging());
    // Few steps get a mark each, counted up from the bottom.
    slider->SetRangeHi(10);
    const Picture picture = Grab();
    std::vector<int> marks;
    for (int y = 0; y < 128; ++y) {
        if (picture.At(0, y) == mark) {
            marks.push_back(y);
        }
    }
    std::vector<int> expected;
    // Counted down from 10 so that the expected y values rise like the scanned ones: v = 10 gives
    // 128 - 121 = 7 and v = 0 gives 123.
    for (int v = 10; v >= 0; --v) {
        expected.push_back(128 - (static_cast<int>(std::nearbyint(v / 10.0 * 116)) + 5));
    }
    EXPECT_EQ(marks, expected);
}

TEST_F(SliderTest, ATrackNoLongerThanTheThumbKeepsTheThumbAtTheStartAndIgnoresDrags) {
    slider->SetBorderStyle(fw::BorderStyle::bsNone);
    // Without a border the thumb is 7 wide, and its travel is the width less 1 less the thumb: 0,
    // -1 and -5 for these widths. None of them leaves a distance that pixels could be turned into
    // a value by, since that would mean dividing by zero or by a negative number.
    for (const int width : {8, 7, 3}) {
        slider->SetBounds(10, 10, width, 20);
        slider->SetPosition(200);
        Grab();
        // The focus is passed on because the face depends on it and a press in an earlier round
        // may have given it to the slider.
        EXPECT_EQ(slider->ThumbRect(), FaceOf({0, 10, 7, 20}, slider->Focused())) << width;
        const Rect face = slider->ThumbRect();
        const int x = (face.Left + face.Right) / 2;
        const int y = (face.Top + face.Bottom) / 2;
        Press(x, y);
        EXPECT_FALSE(slider->Dragging()) << width;
        MoveTo(x + 1, y);
        Release(x + 1, y);
        // The value survives although the thumb cannot show it.
        EXPECT_EQ(slider->Position(), 200.0) << width;
    }
}

TEST_F(SliderTest, FocusShowsAroundTheThumbAndLosingItEndsADrag) {
    const fw::Color frame = rgbOf(fw::clWindowFrame);
    slider->SetDrawMarks(false);
    slider->SetPosition(128);
    // The thumb stands at 58 to 68; the focus rectangle 3 pixels outside the face dots its left column.
    auto dotsOnTheLeftColumn = [&] {
        const Picture picture = Grab();
        int dots = 0;
        // The thumb covers rows 8 to 15; its top and bottom rows are left out, so only the side of
        // the frame is looked at.
        for (int y = 9; y < 15; ++y) {
            // Counts the pixels that are not in the frame colour, so 0 means an unbroken edge and
            // more means that the focus dots cross it.
            dots += picture.At(58, y) != frame ? 1 : 0;
        }
        return dots;
    };
    EXPECT_EQ(dotsOnTheLeftColumn(), 0);
    Focus();
    EXPECT_GT(dotsOnTheLeftColumn(), 0);
    EXPECT_EQ(slider->ThumbRect(), FaceOf({58, 8, 69, 16}, true));
    const Rect face = slider->ThumbRect();
    Press(face.Left + 1, 12);
    ASSERT_TRUE(slider->Dragging());
    // The focus moves away while the button is still down, so the drag has to end without a
    // release. The release that follows must then find nothing to finish and leave 128 alone.
    other->SetFocus();
    fw::ProcessMessages();
    EXPECT_FALSE(slider->Focused());
    EXPECT_FALSE(slider->Dragging());
    Release(face.Left + 1, 12);
    EXPECT_EQ(slider->Position(), 128.0);
}

TEST_F(SliderTest, WindowParametersAndDialogCodesFollowTheBorderAndTheMode) {
    fw::CreateParamsRec params = slider->Params();
    EXPECT_FALSE(params.Style & fw::WS_BORDER);
    EXPECT_TRUE(params.ExStyle & fw::WS_EX_CLIENTEDGE);
    EXPECT_FALSE(params.Style & fw::WS_POPUP);
    EXPECT_EQ(slider->Perform(fw::WM_GETDLGCODE, 0, 0), fw::DLGC_WANTARROWS);
    EXPECT_EQ(slider->BorderThickness(), 2);

    // Without the 3-D look the sunken edge of 2 pixels gives way to a plain border of 1.
    slider->SetCtl3D(false);
    fw::ProcessMessages();
    params = slider->Params();
    EXPECT_TRUE(params.Style & fw::WS_BORDER);
    EXPECT_FALSE(params.ExStyle & fw::WS_EX_CLIENTEDGE);
    EXPECT_EQ(slider->BorderThickness(), 1);

    slider->SetBorderStyle(fw::BorderStyle::bsNone);
    params = slider->Params();
    EXPECT_FALSE(params.Style & fw::WS_BORDER);
    EXPECT_FALSE(params.ExStyle & fw::WS_EX_CLIENTEDGE);
    // With no border the client area is as wide as the control.
    EXPECT_EQ(slider->ClientWidth(), 132);

    slider->SetDesigning(true);
    EXPECT_EQ(slider->Perform(fw::WM_GETDLGCODE, 0, 0), fw::DLGC_STATIC);
    slider->SetDesigning(false);

    ProbeSlider* popup = Make(&form, true);
    EXPECT_TRUE(popup->PopupMode());
    params = popup->Params();
    // Compared as a whole, not bit by bit, so any further style bit on the popup fails here.
    EXPECT_EQ(params.Style, fw::WS_POPUP | fw::WS_BORDER);
    EXPECT_TRUE(params.WindowClassStyle & fw::CS_SAVEBITS);
    EXPECT_TRUE(params.ExStyle & fw::WS_EX_CLIENTEDGE);
    // The popup asks for all keys on top of the arrows that the normal slider asks for.
    EXPECT_EQ(popup->Perform(fw::WM_GETDLGCODE, 0, 0), fw::DLGC_WANTARROWS | fw::DLGC_WANTALLKEYS);
    EXPECT_FALSE(popup->ControlStyle() & fw::csCaptureMouse);
    EXPECT_FALSE(popup->ControlStyle() & fw::csDoubleClicks);
}

TEST_F(SliderTest, APopupSliderStepsAndDragsWithoutTakingTheFocus) {
    ProbeSlider* popup = Make(&form, true);
    // For a popup these are screen coordinates, not coordinates on the form as they are for the
    // other sliders.
    popup->SetBounds(150, 100, 132, 20);
    popup->SetPosition(100);
    other->SetFocus();
    fw::ProcessMessages();
    // A frameless window of its own, placed by screen coordinates, owned by the form's window.
    QWidget* peer = fw::qt::PeerOf(popup->Handle());
    EXPECT_TRUE(peer->isWindow());
    EXPECT_TRUE(peer->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(peer->geometry(), QRect(150, 100, 132, 20));
    EXPECT_EQ(popup->ClientOrigin(), (fw::Point{153, 103}));
    EXPECT_EQ(fw::GetParent(popup->Handle()), form.Handle());
    // From here on Click, Press, MoveTo, Release and Grab act on the popup, with its own border of
    // 3 in the conversion of points.
    slider = popup;
    Grab();
    const Rect face = popup->ThumbRect();
    Click(face.Right + 20, 12);
    EXPECT_EQ(popup->Position(), 101.0);
    EXPECT_TRUE(other->Focused());
    // A thin border around the sunken edge: the client area is 126 x 14.
    EXPECT_EQ(popup->BorderThickness(), 3);
    Grab();
    // The client area is only 14 high, so the row is taken from the thumb itself and not from the
    // figures of the 16-pixel sliders.
    const int y = (popup->ThumbRect().Top + popup->ThumbRect().Bottom) / 2;
    Press(popup->ThumbRect().Left + 1, y);
    EXPECT_TRUE(popup->Dragging());
    MoveTo(-20, y);
    EXPECT_EQ(popup->Position(), 0.0);
    Release(-20, y);
    EXPECT_FALSE(popup->Dragging());
    EXPECT_TRUE(other->Focused());
}

TEST_F(SliderTest, InTheDesignerDoubleClicksStayDoubleClicks) {
    fw::Form design(nullptr);
    // Set before the sliders are created, because they are asked for their control style right
    // after construction.
    design.SetDesigning(true);
    auto* s = fw::Create<TZivSlider>(&design);
    EXPECT_TRUE(s->ControlStyle() & fw::csDoubleClicks);
    auto* p = fw::Create<TZivSlider>(&design, true);
    // The popup goes without double clicks even in the designer.
    EXPECT_FALSE(p->ControlStyle() & fw::csDoubleClicks);
}

} // namespace
} // namespace kx::widgets
