// The text caret on a focused window: what the screen shows (grabbed and compared, pixel by pixel over the
// whole client area, with the picture the field paints), hiding and showing, repaints, blinking by the
// framework's clock, positions at the integer limits, and the caret's end with its window.
#include "framework/Caret.h"

#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"
#include "tests/support/PixelCompare.h"

#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Client area 120 x 40 inside a two-pixel sunken edge; white, with a black band over columns 40 to 49.
class Field : public CustomControl {
public:
    using CustomControl::CustomControl;
    int paints = 0;

    static constexpr int kEdge = 2;
    static Color PaintedAt(int x, int y) {
        (void)y;
        return x >= 40 && x < 50 ? clBlack : clWhite;
    }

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
        canvas.GetBrush().SetColor(clBlack);
        canvas.FillRect({40, 0, 50, ClientHeight()});
    }
};

// Which pixels of the caret rectangle (client coordinates) the caret flips, and by what.
using FlipRule = std::function<uint32_t(int x, int y)>;

uint32_t SolidFlip(int, int) {
    return 0xFFFFFF;
}

class CaretTest : public ::testing::Test {
protected:
    CaretTest() {
        SetCaretBlinkTime(DefaultCaretBlinkTime);
        form.SetBounds(0, 0, 200, 100);
        field = Create<Field>(&form);
        field->SetParent(&form);
        field->SetBounds(20, 20, 124, 44);
        field->SetTabStop(true);
        form.Show();
        ProcessMessages();
        field->SetFocus();
        ProcessMessages();
    }
    ~CaretTest() override {
        DestroyCaret();
        SetCaretBlinkingStopped(false);
        SetCaretBlinkTime(DefaultCaretBlinkTime);
    }

    // Compares the field's whole client area on screen with its painting, flipped inside Caret by Flip.
    // Returns the number of pixels that differ and describes the first.
    int Mismatches(const Rect& caret, const FlipRule& flip, std::string& first) {
        const auto picture = GrabWindow(field->Handle());
        if (!picture) {
            first = "no picture";
            return -1;
        }
        int count = test::CountMismatches(
            *picture, Field::kEdge, Field::kEdge, field->ClientWidth(), field->ClientHeight(),
            [&](int x, int y) {
                const uint32_t painted = static_cast<uint32_t>(Field::PaintedAt(x, y));
                return static_cast<Color>(caret.Contains({x, y}) ? painted ^ flip(x, y) : painted);
            },
            first);
        // The edge around the client area is never touched (the caret is clipped to the client area).
        const int right = field->Width() - 1;
        const int bottom = field->Height() - 1;
        struct EdgePixel {
            int x;
            int y;
            Color color;
        };
        for (const EdgePixel& e : {EdgePixel{0, 3, clBtnShadow}, EdgePixel{1, 3, cl3DDkShadow},
                                   EdgePixel{3, 1, cl3DDkShadow}, EdgePixel{right, 35, clBtnHighlight},
                                   EdgePixel{right - 1, 35, cl3DLight}, EdgePixel{117, bottom - 1, cl3DLight}}) {
            if (picture->Pixel(e.x, e.y) != static_cast<Color>(ColorToRGB(e.color)) && count++ == 0) {
                first = "the edge changed at " + std::to_string(e.x) + "," + std::to_string(e.y);
            }
        }
        return count;
    }

    void ExpectCaretAt(const Rect& caret, const FlipRule& flip = SolidFlip) {
        std::string first;
        EXPECT_EQ(Mismatches(caret, flip, first), 0) << first;
    }
    void ExpectNoCaret() { ExpectCaretAt({}); }

    platform::FakeClock clock{5000};
    platform::ScopedClock installedClock{clock};
    Form form{nullptr};
    Field* field;
};

TEST_F(CaretTest, TheCaretIsInvertedOverTheWindowInItsShape) {
    ASSERT_EQ(GetFocus(), field->Handle());
    Bitmap shape(4, 6);
    shape.GetCanvas().GetBrush().SetColor(clBlack);
    shape.GetCanvas().FillRect({2, 0, 4, 6});
    const int borderWidth = GetSystemMetrics(SM_CXBORDER);
    const int borderHeight = GetSystemMetrics(SM_CYBORDER);
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        int width;
        int height;
        bool grey;
        Point at;
        Rect expected;
        FlipRule flip;
    };
    const std::vector<Case> cases = {
        {"solid across the band's edge", nullptr, 10, 16, false, {35, 5}, {35, 5, 45, 21}, SolidFlip},
        {"grey",
         nullptr,
         10,
         16,
         true,
         {35, 5},
         {35, 5, 45, 21},
         [](int x, int y) { return (x + y) % 2 == 0 ? 0xFFFFFFu : 0u; }},
        // The bitmap's white columns invert, its black ones leave the screen alone; width and height are the
        // bitmap's, and grey means nothing for it.
        {"bitmap", &shape, 99, 99, true, {38, 3}, {38, 3, 42, 9}, [](int x, int) { return x < 40 ? 0xFFFFFFu : 0u; }},
        {"sizes of 0 are the border's",
         nullptr,
         0,
         0,
         false,
         {7, 7},
         {7, 7, 7 + borderWidth, 7 + borderHeight},
         SolidFlip},
        {"partly left of and above the client area", nullptr, 10, 16, false, {-4, -6}, {-4, -6, 6, 10}, SolidFlip},
        {"partly past the bottom-right corner", nullptr, 10, 16, false, {115, 30}, {115, 30, 125, 46}, SolidFlip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateCaret(field->Handle(), c.bitmap, c.width, c.height, c.grey));
        // A new caret is hidden until shown.
        EXPECT_FALSE(CaretShown());
        ExpectNoCaret();
        ASSERT_TRUE(SetCaretPos(c.at.X, c.at.Y));
        ASSERT_TRUE(ShowCaret(field->Handle()));
        EXPECT_EQ(CaretOwner(), field->Handle());
        EXPECT_EQ(CaretRect(), c.expected);
        EXPECT_TRUE(CaretShown());
        EXPECT_TRUE(CaretDrawn());
        ExpectCaretAt(c.expected, c.flip);
        Point at;
        ASSERT_TRUE(GetCaretPos(at));
        EXPECT_EQ(at, c.at);
        ASSERT_TRUE(DestroyCaret());
        ExpectNoCaret();
    }
}

TEST_F(CaretTest, HidingNestsAndOnlyTheOwnerShowsOrHides) {
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 2, 14, false));
    ASSERT_TRUE(SetCaretPos(20, 10));
    const Rect at{20, 10, 22, 24};
    ASSERT_TRUE(ShowCaret(field->Handle()));
    ExpectCaretAt(at);

    EXPECT_TRUE(HideCaret(field->Handle()));
    EXPECT_TRUE(HideCaret(0));
    EXPECT_FALSE(CaretShown());
    ExpectNoCaret();
    EXPECT_TRUE(ShowCaret(field->Handle()));
    EXPECT_FALSE(CaretShown()) << "hidden twice, shown once";
    ExpectNoCaret();
    EXPECT_TRUE(ShowCaret(0));
    EXPECT_TRUE(CaretShown());
    ExpectCaretAt(at);
    // Showing a shown caret counts nothing: one hide hides it again.
    EXPECT_TRUE(ShowCaret(field->Handle()));
    EXPECT_TRUE(HideCaret(field->Handle()));
    EXPECT_FALSE(CaretShown());
    EXPECT_TRUE(ShowCaret(field->Handle()));

    // Another window cannot show, hide or take the caret's place by those calls.
    EXPECT_FALSE(HideCaret(form.Handle()));
    EXPECT_FALSE(ShowCaret(form.Handle()));
    EXPECT_TRUE(CaretShown());

    // Moving a shown caret leaves nothing behind.
    ASSERT_TRUE(SetCaretPos(60, 20));
    ExpectCaretAt({60, 20, 62, 34});
}

TEST_F(CaretTest, TheCaretStaysOffTheWindowsPictureAndSurvivesRepaints) {
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 10, 16, false));
    ASSERT_TRUE(SetCaretPos(35, 5));
    ASSERT_TRUE(ShowCaret(field->Handle()));
    const Rect at{35, 5, 45, 21};
    ExpectCaretAt(at);

    // The window's own canvas reads the painted pixels, not the caret.
    Canvas& canvas = field->GetCanvas();
    EXPECT_EQ(canvas.GetPixel(36, 6), clWhite);
    EXPECT_EQ(canvas.GetPixel(42, 6), clBlack);

    const int paintsBefore = field->paints;
    field->Invalidate();
    ProcessMessages();
    const auto repainted = GrabWindow(field->Handle());
    EXPECT_GT(field->paints, paintsBefore);
    ExpectCaretAt(at);

    // Drawing outside painting under the caret: the screen shows the new pixels inverted.
    canvas.GetBrush().SetColor(clRed);
    canvas.FillRect({30, 0, 40, 40});
    ProcessMessages();
    const auto picture = GrabWindow(field->Handle());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixel(Field::kEdge + 36, Field::kEdge + 6), static_cast<Color>(clRed ^ 0xFFFFFF));
    EXPECT_EQ(picture->Pixel(Field::kEdge + 33, Field::kEdge + 6), clRed);
    EXPECT_EQ(canvas.GetPixel(36, 6), clRed);
}

TEST_F(CaretTest, BlinkingFollowsTheFrameworksClock) {
    EXPECT_EQ(GetCaretBlinkTime(), DefaultCaretBlinkTime);
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 3, 12, false));
    ASSERT_TRUE(SetCaretPos(10, 10));
    ASSERT_TRUE(ShowCaret(field->Handle()));
    const Rect at{10, 10, 13, 22};
    struct Step {
        const char* name;
        uint64_t advance;
        bool visible;
    };
    const std::vector<Step> steps = {
        {"shown", 0, true},         {"just before the turn", 529, true},
        {"hidden half", 1, false},  {"end of the hidden half", 529, false},
        {"visible again", 1, true}, {"several blinks later, hidden", 530 * 5, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        clock.Advance(s.advance);
        EXPECT_EQ(CaretVisiblePhase(), s.visible);
        EXPECT_EQ(CaretDrawn(), s.visible);
        EXPECT_TRUE(CaretShown());
        if (s.visible) {
            ExpectCaretAt(at);
        } else {
            ExpectNoCaret();
        }
    }

    // Moving the caret starts a visible half.
    ASSERT_TRUE(SetCaretPos(12, 10));
    EXPECT_TRUE(CaretVisiblePhase());
    ExpectCaretAt({12, 10, 15, 22});

    // A new blink time applies at once, and the test switch keeps the caret drawn.
    EXPECT_FALSE(SetCaretBlinkTime(0));
    ASSERT_TRUE(SetCaretBlinkTime(200));
    EXPECT_EQ(GetCaretBlinkTime(), 200u);
    clock.Advance(200);
    EXPECT_FALSE(CaretVisiblePhase());
    EXPECT_FALSE(SetCaretBlinkingStopped(true));
    EXPECT_TRUE(CaretVisiblePhase());
    ExpectCaretAt({12, 10, 15, 22});
    clock.Advance(200);
    EXPECT_TRUE(CaretDrawn());
    EXPECT_TRUE(SetCaretBlinkingStopped(false));
    ASSERT_TRUE(SetCaretBlinkTime(CaretNoBlink));
    clock.Advance(100000);
    EXPECT_TRUE(CaretDrawn());

    // A hidden caret is not drawn whatever the phase.
    ASSERT_TRUE(HideCaret(0));
    EXPECT_TRUE(CaretVisiblePhase());
    EXPECT_FALSE(CaretDrawn());
}

// The colour the screen itself holds at a client pixel of the field: what was last flushed to the display,
// without drawing the window again as a grab does.
Color OnScreen(Field& field, int x, int y) {
    QWidget* widget = qt::PeerOf(field.Handle());
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(x + Field::kEdge, y + Field::kEdge));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(top->winId(), at.x(), at.y(), 1, 1).toImage();
    const QRgb rgb = screen.pixel(0, 0);
    return static_cast<Color>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

TEST_F(CaretTest, TheScreenIsRedrawnWhenTheCaretChanges) {
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 3, 12, false));
    ASSERT_TRUE(SetCaretPos(10, 10));
    // Each step changes the caret; after the pending messages run, the display shows the change without
    // anything else drawing the window.
    struct Step {
        const char* name;
        std::function<void()> change;
        Point pixel;
        Color shown;
    };
    const std::vector<Step> steps = {
        {"shown", [] { ShowCaret(0); }, {11, 15}, clBlack},
        {"hidden", [] { HideCaret(0); }, {11, 15}, clWhite},
        {"shown again", [] { ShowCaret(0); }, {11, 15}, clBlack},
        {"moved away", [] { SetCaretPos(60, 10); }, {11, 15}, clWhite},
        {"moved here", [] { SetCaretPos(60, 10); }, {61, 15}, clBlack},
        {"destroyed", [] { DestroyCaret(); }, {61, 15}, clWhite},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        ProcessMessages();
        EXPECT_EQ(OnScreen(*field, s.pixel.X, s.pixel.Y), s.shown);
    }

    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 3, 12, false));
    ASSERT_TRUE(SetCaretPos(10, 10));
    ASSERT_TRUE(ShowCaret(0));
    ProcessMessages();
    EXPECT_EQ(OnScreen(*field, 11, 15), clBlack);
    // The phase turns by the framework's clock; nothing draws the window then but the caret's timer, which
    // runs in real time.
    clock.Advance(DefaultCaretBlinkTime);
    EXPECT_FALSE(CaretVisiblePhase());
    platform::Clock& real = platform::SystemClock();
    const uint64_t start = real.NowMilliseconds();
    while (OnScreen(*field, 11, 15) != clWhite && real.NowMilliseconds() - start < 5000) {
        ProcessMessages();
        real.SleepMilliseconds(5);
    }
    EXPECT_EQ(OnScreen(*field, 11, 15), clWhite);
}

TEST_F(CaretTest, PositionsAtTheIntegerLimitsAreOutOfSight) {
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 10, 16, false));
    ASSERT_TRUE(ShowCaret(field->Handle()));
    struct Case {
        const char* name;
        int x;
        int y;
    };
    const std::vector<Case> cases = {
        {"x at the limit", INT_MAX, 5},
        {"y at the limit", 5, INT_MAX},
        {"both just under the limit", INT_MAX - 3, INT_MAX - 3},
        {"the lowest integers", INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetCaretPos(c.x, c.y));
        EXPECT_TRUE(CaretShown());
        const Rect r = CaretRect();
        EXPECT_EQ(r.Left, c.x);
        EXPECT_EQ(r.Top, c.y);
        EXPECT_LE(r.Left, r.Right);
        EXPECT_LE(r.Top, r.Bottom);
        ExpectNoCaret();
        field->Invalidate();
        ProcessMessages();
        ExpectNoCaret();
    }
    // And back in sight.
    ASSERT_TRUE(SetCaretPos(0, 0));
    ExpectCaretAt({0, 0, 10, 16});
}

TEST_F(CaretTest, TheCaretEndsWithItsWindowAndBelongsToOneWindow) {
    // Only control windows take a caret, and a bitmap caret needs a picture.
    const WindowHandle hidden = AllocateHWnd([](Message&) {});
    EXPECT_FALSE(CreateCaret(hidden, nullptr, 2, 10, false));
    DeallocateHWnd(hidden);
    EXPECT_FALSE(CreateCaret(0, nullptr, 2, 10, false));
    EXPECT_FALSE(CreateCaret(hidden, nullptr, 2, 10, false));
    const Bitmap empty;
    EXPECT_FALSE(CreateCaret(field->Handle(), &empty, 2, 10, false));
    EXPECT_EQ(CaretOwner(), 0u);

    // A second caret takes the place of the first, in whichever window.
    Field* other = Create<Field>(&form);
    other->SetParent(&form);
    other->SetBounds(20, 70, 124, 24);
    ProcessMessages();
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 10, 16, false));
    ASSERT_TRUE(SetCaretPos(35, 5));
    ASSERT_TRUE(ShowCaret(0));
    ExpectCaretAt({35, 5, 45, 21});
    ASSERT_TRUE(CreateCaret(other->Handle(), nullptr, 2, 10, false));
    EXPECT_EQ(CaretOwner(), other->Handle());
    EXPECT_FALSE(CaretShown());
    ExpectNoCaret();

    // The owner's window goes: so does the caret.
    ASSERT_TRUE(ShowCaret(0));
    delete other;
    ProcessMessages();
    EXPECT_EQ(CaretOwner(), 0u);
    EXPECT_FALSE(CaretShown());
    EXPECT_FALSE(ShowCaret(0));
    EXPECT_FALSE(SetCaretPos(1, 1));
    Point at;
    EXPECT_FALSE(GetCaretPos(at));
    EXPECT_TRUE(CaretRect().IsEmpty());
    EXPECT_FALSE(DestroyCaret());

    // A window made anew is a new window: its old caret is gone.
    ASSERT_TRUE(CreateCaret(field->Handle(), nullptr, 10, 16, false));
    ASSERT_TRUE(ShowCaret(0));
    field->RecreateWnd();
    ProcessMessages();
    EXPECT_EQ(CaretOwner(), 0u);
    ExpectNoCaret();
}

} // namespace
} // namespace kx::fw
