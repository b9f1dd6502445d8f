// A window's scroll bars on real widgets offscreen: the kept range, page and position and their form in the
// slider widget, the bars taking room from the client area, input on arrows, track and thumb becoming scroll
// messages (repeating while held, the thumb dragged to the end), and the window's picture slid.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ScrollBarWidgets.h"

#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Tests scroll bars from the inside out. A table first checks two calculations: ApplyScrollInfo
// merges a request into the kept state, and SliderRangeOf turns that state into slider figures.
// Mouse events then go to the real QScrollBar of a Scroller, whose WndProc logs the scroll
// messages they cause and, with follow set, answers them with SetScrollPos. The kept position
// changes through such an answer and not through the mouse alone, and the checks after each
// gesture rely on this. Last, Stripes shows by its pixels what ScrollWindowEx moved and what had
// to be painted.
constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

TEST(ScrollInfoTest, KeptStateAndSliderRangeFollowTheRules) {
    struct Case {
        std::string name;
        // After its first number a row gives the mask, minimum, maximum, page, position and track
        // position; the two expected groups give minimum, maximum, page and position.
        ScrollInfo info;
        ScrollBarModel kept;
        SliderRange slider;
    };
    const ScrollBarModel fresh;
    // With a page, the last position is maximum - page + 1, so that the last page ends at the
    // maximum: 99 - 10 + 1 = 90, and 95 is cut to 90. A page of 0 takes nothing off. The page
    // itself is cut to the count of positions, so 0..9 allows 10 and leaves 0 as the one position.
    // For 0..2147483647 that count is 0x80000000, which the kept page holds but the slider gets as
    // 2147483647.
    const std::vector<Case> cases = {
        {"a new bar", {28, 0, 0, 0, 0, 0, 0}, {0, 100, 0, 0}, {0, 100, 0, 0}},
        {"the page counts in the maximum", {28, SIF_ALL, 0, 99, 10, 95, 0}, {0, 99, 10, 90}, {0, 90, 10, 90}},
        {"a page larger than the range is cut", {28, SIF_ALL, 0, 9, 50, 3, 0}, {0, 9, 10, 0}, {0, 0, 10, 0}},
        {"a position below the minimum", {28, SIF_ALL, 10, 20, 0, 3, 0}, {10, 20, 0, 10}, {10, 20, 0, 10}},
        {"100,000 items scaled by 6, 8 rows",
         {28, SIF_ALL, 0, 16665, 8, 16666, 0},
         {0, 16665, 8, 16658},
         {0, 16658, 8, 16658}},
        {"the whole positive range, page 10",
         {28, SIF_ALL, 0, maxInt, 10, maxInt, 0},
         {0, maxInt, 10, maxInt - 9},
         {0, maxInt - 9, 10, maxInt - 9}},
        {"the whole positive range, no page",
         {28, SIF_ALL, 0, maxInt, 0, maxInt, 0},
         {0, maxInt, 0, maxInt},
         {0, maxInt, 0, maxInt}},
        {"the largest page",
         {28, SIF_ALL, 0, maxInt, 0xFFFFFFFFu, 5, 0},
         {0, maxInt, 0x80000000u, 0},
         {0, 0, maxInt, 0}},
        {"a span over 2147483647 becomes 0..0", {28, SIF_ALL, -1, maxInt, 0, 7, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a minimum above the maximum becomes 0..0", {28, SIF_RANGE, 5, 3, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"only the position, clamped to the kept range",
         {28, SIF_POS, 0, 0, 0, 500, 0},
         {0, 100, 0, 100},
         {0, 100, 0, 100}},
        {"negative range", {28, SIF_ALL, -50, -10, 5, -100, 0}, {-50, -10, 5, -50}, {-50, -14, 5, -50}},
    };
    for (const Case& c : cases) {
        const ScrollBarModel kept = ApplyScrollInfo(fresh, c.info);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(SliderRangeOf(kept), c.slider) << c.name;
    }
}

// A control with both bars that logs its scroll and size messages and, when told, moves its bars as an
// application would: by the code's step, or to the thumb's place.
class Scroller : public CustomControl {
public:
    explicit Scroller(Component* owner, uint32_t style = WS_VSCROLL | WS_HSCROLL)
        : CustomControl(owner), style_(style) {
        SetColor(clWhite);
    }

    // pos is the high half of WParam and so has 16 bits; trackPos comes from GetScrollInfo and has
    // the full range. Past 65535 the two differ.
    struct Scroll {
        uint32_t msg;
        int code;
        int pos;
        int trackPos;
    };
    std::vector<Scroll> scrolls;
    std::vector<Size> sizes;
    bool follow = false;
    // Run after each scroll message is logged.
    std::function<void()> onScroll;

    std::vector<int> Codes(uint32_t msg) const {
        std::vector<int> out;
        for (const Scroll& s : scrolls) {
            if (s.msg == msg) {
                out.push_back(s.code);
            }
        }
        return out;
    }

    void WndProc(Message& message) override {
        if (message.Msg == WM_VSCROLL || message.Msg == WM_HSCROLL) {
            const int bar = message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
            ScrollInfo info;
            info.Mask = SIF_ALL;
            GetScrollInfo(Handle(), bar, info);
            const int code = LoWord(message.WParam);
            scrolls.push_back({message.Msg, code, HiWord(message.WParam), info.TrackPos});
            if (follow) {
                int pos = info.Pos;
                switch (code) {
                case SB_LINEUP:
                    --pos;
                    break;
                case SB_LINEDOWN:
                    ++pos;
                    break;
                case SB_PAGEUP:
                    pos -= static_cast<int>(info.Page);
                    break;
                case SB_PAGEDOWN:
                    pos += static_cast<int>(info.Page);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    // The message's own position would be wrong for large ranges: 2147483638 has
                    // the low half 65526.
                    pos = info.TrackPos;
                    break;
                default:
                    break;
                }
                SetScrollPos(Handle(), bar, pos, true);
            }
            if (onScroll) {
                onScroll();
                // The handler may have replaced the window this message was sent to, so the
                // message ends here and does not reach the base class.
                return;
            }
        } else if (message.Msg == WM_SIZE) {
            sizes.push_back(
                {LoWord(static_cast<uintptr_t>(message.LParam)), HiWord(static_cast<uintptr_t>(message.LParam))});
        }
        CustomControl::WndProc(message);
    }

protected:
    void CreateParams(CreateParamsRec& params) override {
        CustomControl::CreateParams(params);
        params.Style |= style_;
        // The sunken edge takes 2 pixels from each side, which is why a control of 204 by 164 has
        // 200 by 160 inside and window coordinates below start with "2 +".
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }

private:
    uint32_t style_;
};

QScrollBar* barWidget(WinControl& control, Qt::Orientation orientation) {
    return kx::test::ScrollBarOf(control, orientation);
}

// Where a part of the bar lies, in the bar's own coordinates.
QRect partOf(QScrollBar* bar, QStyle::SubControl part) {
    return kx::test::ScrollBarPart(bar, part);
}

void setBar(WinControl& control, int bar, int min, int max, uint32_t page, int pos, uint32_t extra = 0) {
    ScrollInfo info;
    // Range, page and position go in one call, so the position is judged against the new range and
    // page and not the old ones. extra adds mask bits such as SIF_DISABLENOSCROLL.
    info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS | extra;
    info.Min = min;
    info.Max = max;
    info.Page = page;
    info.Pos = pos;
    SetScrollInfo(control.Handle(), bar, info, true);
}

class ScrollBarsTest : public ::testing::Test {
protected:
    ScrollBarsTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 260);
        scroller = Create<Scroller>(&form);
        scroller->SetParent(&form);
        scroller->SetBounds(10, 10, 204, 164);
        form.Show();
        // The widgets get their places from pending events, so the queue runs before a test
        // measures or clicks them.
        ProcessMessages();
    }

    Form form{nullptr};
    Scroller* scroller;
};

TEST_F(ScrollBarsTest, BarsTakeTheirStripsAndGoWhenTheRangeAllowsNoMovement) {
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // Known before the window exists, as the style asks.
    Scroller early(nullptr);
    early.SetBounds(0, 0, 100, 80);
    EXPECT_EQ(early.ClientRect(), (Rect{0, 0, 96 - bar, 76 - bar}));

    EXPECT_EQ(scroller->ClientRect(), (Rect{0, 0, 200 - bar, 160 - bar}));
    ScrollBarState vert = GetScrollBarState(scroller->Handle(), SB_VERT);
    EXPECT_TRUE(vert.Visible);
    EXPECT_TRUE(vert.Enabled);
    // Bounds counts from the window's corner, edge included. The bar stops short of the bottom by
    // one bar width, because the horizontal bar is still there.
    EXPECT_EQ(vert.Bounds, (Rect{2 + 200 - bar, 2, 2 + 200, 2 + 160 - bar}));
    EXPECT_EQ(vert.Slider, (SliderRange{0, 100, 0, 0}));

    scroller->sizes.clear();
    // Ten positions with a page of ten leave 9 - 10 + 1 = 0 as the last position, so nothing can
    // move and the bar goes. The client area takes over its strip, and the window hears of it in
    // exactly one WM_SIZE.
    setBar(*scroller, SB_VERT, 0, 9, 10, 0);
    EXPECT_FALSE(GetScrollBarState(scroller->Handle(), SB_VERT).Visible);
    EXPECT_EQ(scroller->ClientRect(), (Rect{0, 0, 200, 160 - bar}));
    ASSERT_EQ(scroller->sizes.size(), 1u);
    EXPECT_EQ(scroller->sizes[0].Width, 200);

    // Asked to stay, a bar without room to move stays, disabled.
    setBar(*scroller, SB_HORZ, 0, 0, 0, 0, SIF_DISABLENOSCROLL);
    const ScrollBarState horz = GetScrollBarState(scroller->Handle(), SB_HORZ);
    EXPECT_TRUE(horz.Visible);
    EXPECT_FALSE(horz.Enabled);

    // Room to move brings the bar back.
    setBar(*scroller, SB_VERT, 0, 99, 10, 95);
    vert = GetScrollBarState(scroller->Handle(), SB_VERT);
    EXPECT_TRUE(vert.Visible);
    EXPECT_EQ(vert.Slider, (SliderRange{0, 90, 10, 90}));
    EXPECT_EQ(GetScrollPos(scroller->Handle(), SB_VERT), 90);
    EXPECT_EQ(scroller->ClientRect(), (Rect{0, 0, 200 - bar, 160 - bar}));

    // The picture: the bar's strip is not the white client area; once hidden, the client area covers it.
    ProcessMessages();
    auto shown = GrabWindow(scroller->Handle());
    EXPECT_NE(shown->Pixel(2 + 200 - bar / 2, 2 + 80), clWhite);
    ShowScrollBar(scroller->Handle(), SB_BOTH, false);
    ProcessMessages();
    auto hidden = GrabWindow(scroller->Handle());
    EXPECT_EQ(hidden->Pixel(2 + 200 - bar / 2, 2 + 80), clWhite);
    EXPECT_EQ(scroller->ClientRect(), (Rect{0, 0, 200, 160}));
}

TEST_F(ScrollBarsTest, ArrowsAndTrackSendLineAndPageCodesRepeatingWhileHeld) {
    setBar(*scroller, SB_VERT, 0, 99, 10, 20);
    QScrollBar* bar = barWidget(*scroller, Qt::Vertical);
    ASSERT_NE(bar, nullptr);

    // Unanswered, the bar keeps its place.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partOf(bar, QStyle::SC_ScrollBarAddLine).center());
    // A click gives two messages, the step and then SB_ENDSCROLL. As nobody called SetScrollPos,
    // the slider must still show 20.
    EXPECT_EQ(scroller->Codes(WM_VSCROLL), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollBarState(scroller->Handle(), SB_VERT).Slider.Value, 20);

    scroller->follow = true;
    scroller->scrolls.clear();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partOf(bar, QStyle::SC_ScrollBarSubLine).center());
    EXPECT_EQ(scroller->Codes(WM_VSCROLL), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollPos(scroller->Handle(), SB_VERT), 19);
    EXPECT_EQ(GetScrollBarState(scroller->Handle(), SB_VERT).Slider.Value, 19);

    scroller->scrolls.clear();
    const QRect addPage = partOf(bar, QStyle::SC_ScrollBarAddPage);
    // Near the far end the click is clear of the thumb; bottom() is the last row inside the
    // rectangle, so one less is still in the track. The page of 10 then takes 19 to 29.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(addPage.center().x(), addPage.bottom() - 1));
    EXPECT_EQ(scroller->Codes(WM_VSCROLL), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollPos(scroller->Handle(), SB_VERT), 29);

    // Held, an arrow repeats until the button comes up; then one end code.
    scroller->scrolls.clear();
    const QPoint arrow = partOf(bar, QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::qWait(900);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, arrow);
    const std::vector<int> held = scroller->Codes(WM_VSCROLL);
    // How many repeats fit into the wait depends on the machine, so the test asks for at least
    // three steps and an end code and derives the position from the log: five messages are four
    // steps, 29 + 4 = 33.
    ASSERT_GE(held.size(), 4u);
    for (size_t i = 0; i + 1 < held.size(); ++i) {
        EXPECT_EQ(held[i], SB_LINEDOWN);
    }
    EXPECT_EQ(held.back(), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(scroller->Handle(), SB_VERT), 29 + static_cast<int>(held.size()) - 1);
}

// Drags the thumb of a bar in steps to beyond its far end and lets it go there.
void dragThumbToEnd(QScrollBar* bar) {
    // Both rectangles are taken before the press, since the thumb moves during the drag and the
    // steps are measured from where it began.
    const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    QPoint at = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
    const bool vertical = bar->orientation() == Qt::Vertical;
    // Aiming 10 pixels past the groove makes sure that the drag reaches the last position and does
    // not stop just short of it.
    const int end = vertical ? groove.bottom() + 10 : groove.right() + 10;
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing puts the fourth step exactly on end: from 30 to 150 the
        // steps are 60, 90, 120 and 150.
        const int along = (vertical ? thumb.center().y() : thumb.center().x()) +
                          (end - (vertical ? thumb.center().y() : thumb.center().x())) * step / 4;
        at = vertical ? QPoint(thumb.center().x(), along) : QPoint(along, thumb.center().y());
        QTest::mouseMove(bar, at);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(ScrollBarsTest, TheThumbDraggedToTheEndTracksToTheLastPosition) {
    struct Case {
        std::string name;
        int max;
        uint32_t page;
        int last;
    };
    for (const Case& c : {Case{"100,000 items in 16666 scaled rows, 8 shown", 16665, 8, 16658},
                          Case{"2147483647 positions, 10 shown", maxInt, 10, maxInt - 9}}) {
        setBar(*scroller, SB_VERT, 0, c.max, c.page, 0);
        scroller->scrolls.clear();
        scroller->follow = false;
        QScrollBar* bar = barWidget(*scroller, Qt::Vertical);
        dragThumbToEnd(bar);
        const auto& log = scroller->scrolls;
        // At least one track message, then SB_THUMBPOSITION and SB_ENDSCROLL; the loop below
        // leaves out those last two.
        ASSERT_GE(log.size(), 3u) << c.name;
        // Tracking moves forward and reaches the last position; the window's own position stays until set.
        int previous = -1;
        for (size_t i = 0; i + 2 < log.size(); ++i) {
            EXPECT_EQ(log[i].code, SB_THUMBTRACK) << c.name;
            // Strictly greater: a mouse move that does not change the position must not send
            // another message.
            EXPECT_GT(log[i].trackPos, previous) << c.name;
            EXPECT_EQ(log[i].pos, log[i].trackPos & 0xFFFF) << c.name;
            previous = log[i].trackPos;
        }
        EXPECT_EQ(log[log.size() - 3].trackPos, c.last) << c.name;
        EXPECT_EQ(log[log.size() - 2].code, SB_THUMBPOSITION) << c.name;
        EXPECT_EQ(log[log.size() - 2].trackPos, c.last) << c.name;
        EXPECT_EQ(log[log.size() - 2].pos, c.last & 0xFFFF) << c.name;
        EXPECT_EQ(log.back().code, SB_ENDSCROLL) << c.name;
        // Let go without an answer, the thumb goes back to the kept position.
        const ScrollBarState state = GetScrollBarState(scroller->Handle(), SB_VERT);
        EXPECT_FALSE(state.Tracking) << c.name;
        EXPECT_EQ(state.Slider.Value, 0) << c.name;
        // The widget's own slider is checked besides the kept state, as it could stay where the
        // mouse left it.
        EXPECT_EQ(bar->sliderPosition(), 0) << c.name;
    }

    // A window that follows the thumb ends at the last position.
    setBar(*scroller, SB_HORZ, 0, 16665, 8, 0);
    scroller->follow = true;
    dragThumbToEnd(barWidget(*scroller, Qt::Horizontal));
    EXPECT_EQ(GetScrollPos(scroller->Handle(), SB_HORZ), 16658);
    EXPECT_EQ(GetScrollBarState(scroller->Handle(), SB_HORZ).Slider.Value, 16658);
}

TEST_F(ScrollBarsTest, AWindowRemadeByItsScrollHandlerOrFreedMidPressIsLeftAlone) {
    // The handler re-creates the window on the first line code, while the old bar is held.
    setBar(*scroller, SB_VERT, 0, 99, 10, 20);
    QScrollBar* bar = barWidget(*scroller, Qt::Vertical);
    const QPoint arrow = partOf(bar, QStyle::SC_ScrollBarAddLine).center();
    const WindowHandle before = scroller->Handle();
    scroller->onScroll = [this] {
        scroller->onScroll = nullptr;
        scroller->RecreateWnd();
    };
    // QPointer turns null when the widget is deleted, so the release is sent just if the old bar
    // outlived the re-creation.
    QPointer<QScrollBar> oldBar(bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, arrow);
    if (oldBar) {
        QTest::mouseRelease(oldBar, Qt::LeftButton, Qt::NoModifier, arrow);
    }
    ProcessMessages();
    EXPECT_NE(scroller->Handle(), before);
    // One code and no end code: the press on the old bar must not go on into the new window,
    // neither as a repeat nor at release.
    EXPECT_EQ(scroller->Codes(WM_VSCROLL), (std::vector<int>{SB_LINEDOWN}));
    // The new window's bars start afresh.
    EXPECT_EQ(GetScrollBarState(scroller->Handle(), SB_VERT).Slider, (SliderRange{0, 100, 0, 0}));

    // A control freed between press and release takes its bar with it.
    auto* freed = Create<Scroller>(&form);
    freed->SetParent(&form);
    freed->SetBounds(220, 10, 60, 100);
    setBar(*freed, SB_VERT, 0, 99, 10, 0);
    QPointer<QScrollBar> freedBar(barWidget(*freed, Qt::Vertical));
    const QPoint freedArrow = partOf(freedBar, QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(freedBar, Qt::LeftButton, Qt::NoModifier, freedArrow);
    delete freed;
    ProcessMessages();
    EXPECT_TRUE(freedBar.isNull());
}

TEST_F(ScrollBarsTest, CallsOnADeadHandleOrAnUnknownBarDoNothing) {
    ScrollInfo info;
    info.Mask = SIF_ALL;
    EXPECT_EQ(SetScrollInfo(987654321, SB_VERT, info, true), 0);
    EXPECT_FALSE(GetScrollInfo(987654321, SB_VERT, info));
    EXPECT_FALSE(GetScrollInfo(scroller->Handle(), 7, info));
    EXPECT_FALSE(ShowScrollBar(987654321, SB_BOTH, true));
    EXPECT_FALSE(ScrollWindow(987654321, 0, 5, nullptr, nullptr));
    EXPECT_FALSE(GetScrollBarState(987654321, SB_HORZ).Visible);
}

// Paints horizontal stripes of 10 pixels, each in its own colour, numbered from the top of the client area.
class Stripes : public CustomControl {
public:
    explicit Stripes(Component* owner) : CustomControl(owner) {}
    // The stripes used here each get their own colour, 0x400010 for stripe 0 and 0x400030 for
    // stripe 2, so one pixel tells which row it came from.
    static Color StripeColor(int stripe) { return static_cast<Color>(0x000010 * (stripe + 1) + 0x400000); }
    int paints = 0;
    Rect lastClip;

protected:
    void Paint() override {
        ++paints;
        Canvas& canvas = GetCanvas();
        // Paint fills the whole client area whatever was asked for; the clip limits what reaches
        // the screen and is kept to show which part was due.
        lastClip = canvas.ClipRect();
        for (int stripe = 0; stripe * 10 < ClientRect().Height(); ++stripe) {
            canvas.GetBrush().SetColor(StripeColor(stripe + offset));
            canvas.FillRect({0, stripe * 10, ClientRect().Width(), stripe * 10 + 10});
        }
    }

public:
    // The number of the stripe at the top. It must change before the uncovered rows are painted,
    // or they get the old numbers' colours.
    int offset = 0;
};

TEST_F(ScrollBarsTest, SlidingMovesThePictureAndPaintsOnlyWhatItUncovers) {
    auto* stripes = Create<Stripes>(&form);
    stripes->SetParent(&form);
    stripes->SetBounds(10, 180, 60, 60);
    ProcessMessages();
    // Brings painting up to date, so that the count taken next grows just by the slide's own
    // repaint.
    stripes->Update();
    const int paintsBefore = stripes->paints;

    // Slide the rows 20 pixels up, as a list does when it scrolls two rows down.
    stripes->offset = 2;
    Rect uncovered;
    // 60 rows moved up by 20 leave 40 to 60 bare. SW_INVALIDATE marks that strip for painting, and
    // Update below then paints it in one go.
    ASSERT_TRUE(ScrollWindowEx(stripes->Handle(), 0, -20, nullptr, nullptr, &uncovered, SW_INVALIDATE));
    EXPECT_EQ(uncovered, (Rect{0, 40, 60, 60}));
    stripes->Update();
    EXPECT_EQ(stripes->paints, paintsBefore + 1);
    EXPECT_EQ(stripes->lastClip, (Rect{0, 40, 60, 60}));
    auto picture = GrabWindow(stripes->Handle());
    for (int stripe = 0; stripe < 6; ++stripe) {
        // Places 0 to 3 hold stripes 2 to 5, moved as pixels; places 4 and 5 hold stripes 6 and 7,
        // freshly painted.
        EXPECT_EQ(picture->Pixel(30, stripe * 10 + 5), Stripes::StripeColor(stripe + 2)) << stripe;
    }

    // A slide limited to a rectangle leaves the rest alone; one larger than the area uncovers all of it.
    const Rect part{0, 10, 60, 40};
    // Inside 10..40 stripes 3, 4 and 5 move down by 10: 3 and 4 land at 20 and 30, and 5 is pushed
    // out. Without SW_INVALIDATE the slide asks for no painting, so the pixels read below are
    // those that moved.
    ASSERT_TRUE(ScrollWindowEx(stripes->Handle(), 0, 10, &part, nullptr, &uncovered, 0));
    EXPECT_EQ(uncovered, (Rect{0, 10, 60, 20}));
    picture = GrabWindow(stripes->Handle());
    EXPECT_EQ(picture->Pixel(30, 5), Stripes::StripeColor(2));
    EXPECT_EQ(picture->Pixel(30, 25), Stripes::StripeColor(3));
    EXPECT_EQ(picture->Pixel(30, 35), Stripes::StripeColor(4));
    EXPECT_EQ(picture->Pixel(30, 45), Stripes::StripeColor(6));
    ASSERT_TRUE(ScrollWindowEx(stripes->Handle(), 0, 500, nullptr, nullptr, &uncovered, SW_INVALIDATE));
    EXPECT_EQ(uncovered, (Rect{0, 0, 60, 60}));
}

} // namespace
} // namespace kx::fw
