// The screen: Qt's figures by default, exactly a test's figures while it sets them (also through the system
// metrics), the monitor holding a rectangle, and the active form, including a test's choice that ends with
// the form it named.
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Screen.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Asks the same Screen questions with Qt as the source and with a ScreenInfo that the test
// installs, and checks which one wins. SetTestScreen and SetTestActiveForm change state that
// outlives a single call; passing nullopt or null hands the answers back to the window system.
// RectOf turns Qt's rectangles into the framework's through Bounds, which takes a position and a
// size, so both sides compare in one type.
Rect RectOf(const QRect& r) {
    return Bounds(r.x(), r.y(), r.width(), r.height());
}

// Two monitors side by side; the panel takes the bottom 40 pixels of the first.
ScreenInfo TwoMonitors() {
    ScreenInfo info;
    // The screen's size is that of the primary monitor, 1280 wide, and not the 2304 that both
    // monitors span.
    info.Width = 1280;
    info.Height = 1024;
    info.ColorDepth = 16;
    info.PixelsPerInch = 120;
    // Each entry holds the bounds, the work area and the primary flag. The panel leaves 1024 - 40
    // = 984 rows of work area.
    info.Monitors = {{Bounds(0, 0, 1280, 1024), Bounds(0, 0, 1280, 984), true},
                     {Bounds(1280, 0, 1024, 768), Bounds(1280, 0, 1024, 768), false}};
    return info;
}

class ScreenTest : public ::testing::Test {
protected:
    // The destructor runs after a failed ASSERT too, so figures or a form chosen by one test do
    // not reach the next.
    ~ScreenTest() override {
        SetTestScreen(std::nullopt);
        SetTestActiveForm(nullptr);
    }
};

TEST_F(ScreenTest, QtsFiguresUntilATestSetsItsOwn) {
    ProcessMessages();
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const Rect bounds = RectOf(primary->geometry());
    const Rect workArea = RectOf(primary->availableGeometry());
    const int depth = primary->depth();

    // Run before and after the override, to show that clearing it brings back Qt's figures and not
    // the last ones set. Monitor 0 is compared with Qt's primary screen, so the primary must come
    // first in the list.
    auto expectQts = [&] {
        EXPECT_EQ(Screen::Width(), primary->size().width());
        EXPECT_EQ(Screen::Height(), primary->size().height());
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), primary->size().width());
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), primary->size().height());
        EXPECT_EQ(Screen::MonitorCount(), static_cast<int>(QGuiApplication::screens().size()));
        EXPECT_EQ(Screen::Monitor(0).Bounds, bounds);
        EXPECT_EQ(Screen::Monitor(0).WorkArea, workArea);
        EXPECT_TRUE(Screen::Monitor(0).Primary);
        EXPECT_EQ(Screen::ColorDepth(), depth);
        EXPECT_EQ(Screen::PixelsPerInch(), qRound(primary->logicalDotsPerInch()));
    };
    {
        SCOPED_TRACE("Qt's screens");
        expectQts();
    }

    SetTestScreen(TwoMonitors());
    EXPECT_EQ(Screen::Width(), 1280);
    EXPECT_EQ(Screen::Height(), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(Screen::MonitorCount(), 2);
    EXPECT_EQ(Screen::Monitor(0).WorkArea, Bounds(0, 0, 1280, 984));
    EXPECT_EQ(Screen::Monitor(1).Bounds, Bounds(1280, 0, 1024, 768));
    EXPECT_FALSE(Screen::Monitor(1).Primary);
    EXPECT_EQ(Screen::ColorDepth(), 16);
    EXPECT_EQ(Screen::PixelsPerInch(), 120);
    // Valid indexes run from 0 to MonitorCount() - 1; a step outside on either side raises
    // EListError.
    EXPECT_THROW(Screen::Monitor(2), EListError);
    EXPECT_THROW(Screen::Monitor(-1), EListError);

    // Figures without monitors: one monitor of the screen's size.
    ScreenInfo small;
    small.Width = 640;
    small.Height = 480;
    SetTestScreen(small);
    EXPECT_EQ(Screen::MonitorCount(), 1);
    EXPECT_EQ(Screen::Monitor(0).WorkArea, Bounds(0, 0, 640, 480));
    EXPECT_TRUE(Screen::Monitor(0).Primary);
    EXPECT_EQ(Screen::MonitorOf(Bounds(10, 10, 50, 50)).Bounds, Bounds(0, 0, 640, 480));

    SetTestScreen(std::nullopt);
    {
        SCOPED_TRACE("back to Qt's screens");
        expectQts();
    }
}

TEST_F(ScreenTest, TheMonitorHoldingMostOfARectangle) {
    SetTestScreen(TwoMonitors());
    struct Case {
        std::string name;
        Rect rect;
        Rect expectedWorkArea;
    };
    // The third and fourth cases both start on the first monitor, so the left edge does not
    // decide. From 1200 to 1500, 80 columns lie on the first and 220 on the second; from 1100 to
    // 1400 it is 180 against 120.
    const std::vector<Case> cases = {
        {"inside the first", Bounds(100, 100, 300, 200), Bounds(0, 0, 1280, 984)},
        {"inside the second", Bounds(1400, 100, 300, 200), Bounds(1280, 0, 1024, 768)},
        {"across, mostly on the second", Bounds(1200, 100, 300, 200), Bounds(1280, 0, 1024, 768)},
        {"across, mostly on the first", Bounds(1100, 100, 300, 200), Bounds(0, 0, 1280, 984)},
        {"off every monitor: the primary", Bounds(-900, -900, 300, 200), Bounds(0, 0, 1280, 984)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Screen::MonitorOf(c.rect).WorkArea, c.expectedWorkArea);
    }
}

TEST_F(ScreenTest, ActiveFormFollowsTheWindowSystemAndATestsChoice) {
    Form shown(nullptr);
    shown.SetBounds(10, 10, 200, 100);
    shown.Show();
    QWidget* peer = qt::PeerOf(shown.Handle());
    ASSERT_NE(peer, nullptr);
    peer->window()->activateWindow();
    // Activation arrives as an event, so the queue has to run before Qt reports the window as
    // active.
    ProcessMessages();
    ASSERT_EQ(QApplication::activeWindow(), peer->window());
    EXPECT_EQ(Screen::ActiveForm(), &shown);

    // A test's choice wins until the form it chose is freed.
    auto* chosen = new Form(nullptr);
    // The chosen form is never shown, so the window system alone could not report it as active.
    SetTestActiveForm(chosen);
    EXPECT_EQ(Screen::ActiveForm(), chosen);
    delete chosen;
    EXPECT_EQ(Screen::ActiveForm(), &shown);
    // A new form made at the freed one's address is not taken for it.
    auto* next = new Form(nullptr);
    EXPECT_EQ(Screen::ActiveForm(), &shown);
    delete next;

    SetTestActiveForm(&shown);
    // Null withdraws the choice; with the form then hidden, neither source has a form to give.
    SetTestActiveForm(nullptr);
    shown.Hide();
    ProcessMessages();
    EXPECT_EQ(Screen::ActiveForm(), nullptr);
}

} // namespace
} // namespace kx::fw
