/*
 * Answers questions about the screen from one of two sources: the figures a test has set, or else
 * Qt's screens, asked again on each call. Monitor lookups go through one list with the primary
 * first when Qt supplies it, so the index and rectangle searches agree. The active form has its
 * own test override, independent of the screen figures. Without any Qt screen, fixed fallback
 * figures are used.
 */
#include "framework/Screen.h"

#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace kx::fw {

namespace {

std::optional<ScreenInfo>& testScreen() {
    static std::optional<ScreenInfo> screen;
    return screen;
}

// The serial is kept beside the pointer so that a destroyed form can be told from a live one, even
// if a new object sits at the same address.
struct TestActiveForm {
    Form* form = nullptr;
    uint64_t serial = 0;
};

TestActiveForm& testActiveForm() {
    static TestActiveForm active;
    return active;
}

// QRect::right() is left + width - 1, while Rect's right edge lies one past the last pixel. For
// left 0 and width 1920, right() would give 1919 and this gives 1920.
Rect toRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Qt's screens, the primary first.
std::vector<QScreen*> qtScreens() {
    // The Qt application object must exist before its screens are asked for.
    qt::EnsureApplication();
    std::vector<QScreen*> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        screens.push_back(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            screens.push_back(screen);
        }
    }
    return screens;
}

std::vector<MonitorInfo> monitors() {
    if (testScreen()) {
        // A test screen given without monitors is one monitor of the screen's size, all of it work area.
        if (testScreen()->Monitors.empty()) {
            const Rect all{0, 0, testScreen()->Width, testScreen()->Height};
            return {MonitorInfo{all, all, true}};
        }
        return testScreen()->Monitors;
    }
    std::vector<MonitorInfo> list;
    for (QScreen* screen : qtScreens()) {
        // list.empty() is read before the push, so it is true for the first screen alone and marks
        // that one as primary.
        list.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry()), list.empty()});
    }
    return list;
}

} // namespace

int Screen::Width() {
    if (testScreen()) {
        return testScreen()->Width;
    }
    const std::vector<QScreen*> screens = qtScreens();
    // The front entry is the primary screen, when Qt names one; 800 x 600 stands in when there is
    // no screen.
    return screens.empty() ? 800 : screens.front()->size().width();
}

int Screen::Height() {
    if (testScreen()) {
        return testScreen()->Height;
    }
    const std::vector<QScreen*> screens = qtScreens();
    return screens.empty() ? 600 : screens.front()->size().height();
}

int Screen::MonitorCount() {
    return static_cast<int>(monitors().size());
}

MonitorInfo Screen::Monitor(int index) {
    const std::vector<MonitorInfo> list = monitors();
    if (index < 0 || index >= static_cast<int>(list.size())) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return list[static_cast<size_t>(index)];
}

MonitorInfo Screen::MonitorOf(const Rect& r) {
    const std::vector<MonitorInfo> list = monitors();
    if (list.empty()) {
        return {Rect{0, 0, Width(), Height()}, Rect{0, 0, Width(), Height()}, true};
    }
    const MonitorInfo* best = nullptr;
    long long bestArea = 0;
    for (const MonitorInfo& monitor : list) {
        const Rect common = monitor.Bounds.Intersect(r);
        const long long area = static_cast<long long>(common.Width()) * common.Height();
        // Only a strictly larger area wins, so on a tie the earlier monitor stays. A rectangle
        // with 30 columns on the first monitor and 70 on the second, at equal height, goes to the
        // second. Starting from 0 keeps out monitors it merely touches.
        if (area > bestArea) {
            bestArea = area;
            best = &monitor;
        }
    }
    if (best) {
        return *best;
    }
    for (const MonitorInfo& monitor : list) {
        if (monitor.Primary) {
            return monitor;
        }
    }
    // Reached when no monitor overlaps and none is marked primary, which a test's own list may
    // allow.
    return list.front();
}

int Screen::ColorDepth() {
    if (testScreen()) {
        return testScreen()->ColorDepth;
    }
    const std::vector<QScreen*> screens = qtScreens();
    return screens.empty() ? 24 : screens.front()->depth();
}

int Screen::PixelsPerInch() {
    if (testScreen()) {
        return testScreen()->PixelsPerInch;
    }
    const std::vector<QScreen*> screens = qtScreens();
    // Rounded, not cut: 95.6 gives 96.
    return screens.empty() ? 96 : static_cast<int>(std::lround(screens.front()->logicalDotsPerInch()));
}

// A test's choice wins while that form lives. Otherwise Qt's active window is traced to its
// handle, then to the control and to a Form; a window without a handle, or a control that is not a
// Form, gives null.
Form* Screen::ActiveForm() {
    TestActiveForm& chosen = testActiveForm();
    if (chosen.form) {
        if (IsLiveObject(chosen.form, chosen.serial)) {
            return chosen.form;
        }
        // The form the test chose is gone: back to what the window system says.
        chosen = {};
    }
    qt::EnsureApplication();
    const QWidget* window = QApplication::activeWindow();
    if (!window) {
        return nullptr;
    }
    const WindowHandle handle = qt::HandleOfWidget(window);
    return handle ? dynamic_cast<Form*>(FindControl(handle)) : nullptr;
}

void SetTestScreen(std::optional<ScreenInfo> screen) {
    testScreen() = std::move(screen);
}

void SetTestActiveForm(Form* form) {
    testActiveForm() = form ? TestActiveForm{form, form->ObjectSerial()} : TestActiveForm{};
}

} // namespace kx::fw
