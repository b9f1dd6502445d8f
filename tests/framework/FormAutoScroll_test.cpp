// A form's automatic scrolling on a real form offscreen: the bars come exactly while the controls reach
// beyond the client area (one bar's strip can call for the other), hidden controls and popups do not count,
// real presses on a bar slide the controls and the picture, aligned controls keep their places, turning it
// off (as a drop-down's owner does while it is open) removes the bars without moving anything, and a form
// grown to hold its controls slides them back into place.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "tests/support/ScrollBarWidgets.h"

#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A panel made as a frameless popup window, as drop-downs are.
class PopupPanel : public Panel {
public:
    using Panel::Panel;

protected:
    void CreateParams(CreateParamsRec& params) override {
        Panel::CreateParams(params);
        params.Style = (params.Style & ~WS_CHILD) | WS_POPUP;
    }
};

class FormAutoScrollTest : public ::testing::Test {
protected:
    FormAutoScrollTest() {
        form.SetBounds(100, 100, 300, 200);
        form.Show();
        ProcessMessages();
    }

    Panel* Add(int left, int top, int width, int height, Color color = clBlue) {
        auto* panel = Create<Panel>(&form);
        panel->SetBounds(left, top, width, height);
        panel->SetColor(color);
        panel->SetParent(&form);
        ProcessMessages();
        return panel;
    }

    bool Shown(int bar) { return GetScrollBarState(form.Handle(), bar).Visible; }
    ScrollInfo Info(int bar) {
        ScrollInfo info;
        info.Mask = SIF_ALL;
        EXPECT_TRUE(GetScrollInfo(form.Handle(), bar, info));
        return info;
    }
    void Scroll(int bar, int code) {
        SendMessage(form.Handle(), bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MakeWParam(code, 0), 0);
        ProcessMessages();
    }

    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    Form form{nullptr};
};

TEST_F(FormAutoScrollTest, BarsComeExactlyWhileControlsReachBeyondTheClientArea) {
    ASSERT_TRUE(form.AutoScroll());
    ASSERT_EQ(form.ClientWidth(), 300);
    ASSERT_EQ(form.ClientHeight(), 200);
    struct Case {
        std::string name;
        Rect bounds; // left, top, right, bottom of the one control
        bool horz;
        bool vert;
    };
    const std::vector<Case> cases = {
        {"inside", {10, 10, 110, 60}, false, false},
        {"filling the client area exactly", {0, 0, 300, 200}, false, false},
        {"one pixel below", {0, 150, 100, 201}, false, true},
        {"one pixel to the right", {250, 0, 301, 100}, true, false},
        // The horizontal bar takes 17 pixels: a control that fitted down no longer does.
        {"wide and nearly as high as the client", {0, 0, 400, 200 - barHeight + 1}, true, true},
        {"wide and short enough for the bar's strip", {0, 0, 400, 200 - barHeight}, true, false},
        {"high and nearly as wide as the client", {0, 0, 300 - barWidth + 1, 250}, true, true},
    };
    Panel* panel = Add(0, 0, 10, 10);
    for (const Case& c : cases) {
        panel->SetBoundsRect(c.bounds);
        ProcessMessages();
        EXPECT_EQ(Shown(SB_HORZ), c.horz) << c.name;
        EXPECT_EQ(Shown(SB_VERT), c.vert) << c.name;
        EXPECT_EQ(form.ClientWidth(), 300 - (c.vert ? barWidth : 0)) << c.name;
        EXPECT_EQ(form.ClientHeight(), 200 - (c.horz ? barHeight : 0)) << c.name;
        if (c.vert) {
            // The range is the controls' extent, the page what the client area shows of it.
            const ScrollInfo info = Info(SB_VERT);
            EXPECT_EQ(info.Max, c.bounds.Bottom - 1) << c.name;
            EXPECT_EQ(info.Page, static_cast<uint32_t>(form.ClientHeight())) << c.name;
        }
    }
    // A hidden control and a popup window are not part of what the form shows.
    panel->SetBounds(0, 0, 50, 50);
    Panel* hidden = Add(0, 300, 50, 50);
    hidden->Hide();
    auto* popup = Create<PopupPanel>(&form);
    popup->SetParent(&form);
    popup->SetBounds(500, 500, 100, 100);
    popup->Show();
    ProcessMessages();
    ASSERT_TRUE(popup->IsPopup());
    EXPECT_FALSE(Shown(SB_HORZ));
    EXPECT_FALSE(Shown(SB_VERT));
    hidden->Show();
    ProcessMessages();
    EXPECT_TRUE(Shown(SB_VERT));
    // A control that leaves the form takes its extent with it.
    delete hidden;
    ProcessMessages();
    EXPECT_FALSE(Shown(SB_VERT));
}

TEST_F(FormAutoScrollTest, PressesOnTheBarSlideTheControlsAndThePicture) {
    Panel* toolbar = Add(0, 0, 300, 30, clGreen);
    toolbar->SetAlign(Align::alBottom);
    Panel* near = Add(20, 40, 60, 40, clBlue);
    Panel* far = Add(20, 400, 60, 40, clRed);
    ASSERT_TRUE(Shown(SB_VERT));
    // The control aligned to the bottom adds its height: the last control can scroll out from under it.
    const ScrollInfo before = Info(SB_VERT);
    EXPECT_EQ(before.Max, 440 + 30 - 1);
    const int last = before.Max - static_cast<int>(before.Page) + 1;

    QScrollBar* bar = test::ScrollBarOf(form, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      test::ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    ProcessMessages();
    EXPECT_EQ(Info(SB_VERT).Pos, 8);
    EXPECT_EQ(near->Top(), 32);
    EXPECT_EQ(far->Top(), 392);
    EXPECT_EQ(toolbar->Top(), form.ClientHeight() - 30);

    Scroll(SB_VERT, SB_BOTTOM);
    EXPECT_EQ(Info(SB_VERT).Pos, last);
    EXPECT_EQ(far->Top(), 400 - last);
    // The far control now shows just above the toolbar, at its new place in the picture.
    EXPECT_EQ(far->Top() + far->Height(), form.ClientHeight() - 30);
    form.Repaint();
    ProcessMessages();
    const auto picture = GrabWindow(form.Handle());
    const Point origin = form.ClientToScreen({0, 0});
    const Point window{origin.X - form.Left(), origin.Y - form.Top()};
    EXPECT_EQ(picture->Pixel(window.X + 50, window.Y + far->Top() + 5), ColorToRGB(clRed));
    EXPECT_EQ(picture->Pixel(window.X + 50, window.Y + form.ClientHeight() - 5), ColorToRGB(clGreen));

    // Steps past either end stop there.
    Scroll(SB_VERT, SB_LINEDOWN);
    EXPECT_EQ(Info(SB_VERT).Pos, last);
    Scroll(SB_VERT, SB_PAGEUP);
    EXPECT_EQ(Info(SB_VERT).Pos, last - static_cast<int>(before.Page));
    Scroll(SB_VERT, SB_TOP);
    EXPECT_EQ(Info(SB_VERT).Pos, 0);
    EXPECT_EQ(near->Top(), 40);
    EXPECT_EQ(far->Top(), 400);
}

TEST_F(FormAutoScrollTest, TurnedOffTheBarsGoAndNothingMovesTurnedOnTheyComeBackInPlace) {
    Panel* near = Add(20, 40, 60, 40);
    Panel* wide = Add(250, 300, 200, 40);
    ASSERT_TRUE(Shown(SB_VERT));
    ASSERT_TRUE(Shown(SB_HORZ));
    Scroll(SB_VERT, SB_PAGEDOWN);
    Scroll(SB_HORZ, SB_LINEDOWN);
    ASSERT_EQ(near->Left(), 12);
    const int scrolledTop = near->Top();
    ASSERT_LT(scrolledTop, 40);
    const Point onScreen = near->ClientToScreen({0, 0});

    form.SetAutoScroll(false);
    ProcessMessages();
    EXPECT_FALSE(form.AutoScroll());
    EXPECT_FALSE(Shown(SB_VERT));
    EXPECT_FALSE(Shown(SB_HORZ));
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
    // A drop-down placed beside a control while scrolling is off finds the control where it was shown.
    EXPECT_EQ(near->BoundsRect(), (Rect{12, scrolledTop, 72, scrolledTop + 40}));
    EXPECT_EQ(near->ClientToScreen({0, 0}), onScreen);
    // While off, controls placed anywhere bring no bar, and scroll messages move nothing.
    Add(0, 900, 10, 10);
    EXPECT_FALSE(Shown(SB_VERT));
    Scroll(SB_VERT, SB_TOP);
    EXPECT_EQ(near->Top(), scrolledTop);

    form.SetAutoScroll(true);
    ProcessMessages();
    EXPECT_TRUE(Shown(SB_VERT));
    EXPECT_TRUE(Shown(SB_HORZ));
    EXPECT_EQ(Info(SB_VERT).Pos, 40 - scrolledTop);
    // The control added while scrolled lies that far further down the contents.
    EXPECT_EQ(Info(SB_VERT).Max, 910 + (40 - scrolledTop) - 1);
    Scroll(SB_VERT, SB_TOP);
    Scroll(SB_HORZ, SB_TOP);
    EXPECT_EQ(near->BoundsRect(), (Rect{20, 40, 80, 80}));
    EXPECT_EQ(wide->BoundsRect(), (Rect{250, 300, 450, 340}));
}

TEST_F(FormAutoScrollTest, AFormGrownToHoldItsControlsScrollsBackIntoPlace) {
    Panel* far = Add(20, 400, 60, 40);
    Scroll(SB_VERT, SB_BOTTOM);
    ASSERT_LT(far->Top(), 400);
    // Larger, but still short of the end: the position is cut to the new last one.
    form.SetHeight(300);
    ProcessMessages();
    ASSERT_TRUE(Shown(SB_VERT));
    EXPECT_EQ(Info(SB_VERT).Pos, 440 - form.ClientHeight());
    EXPECT_EQ(far->Top() + far->Height(), form.ClientHeight());
    form.SetHeight(500);
    ProcessMessages();
    EXPECT_FALSE(Shown(SB_VERT));
    EXPECT_EQ(far->Top(), 400);
}

} // namespace
} // namespace kx::fw
