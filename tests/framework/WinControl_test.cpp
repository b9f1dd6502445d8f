// Windowed controls under real Qt widgets: the client area inside the emulated border, input turned into
// messages (virtual keys, characters, client-coordinate mouse messages with key flags, wheel deltas),
// dialog keys and the focus, colour and font inheritance, visibility.
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kx::fw {
namespace {

// Records the messages it receives and answers the dialog-code, hit-test and mouse-activation questions
// as told.
class Probe : public CustomControl {
public:
    // The styles are kept until CreateParams adds them, which happens when the window parameters
    // are asked for and not during construction.
    explicit Probe(Component* owner, uint32_t exStyle = 0, uint32_t style = 0)
        : CustomControl(owner), exStyle_(exStyle), style_(style) {}

    // Holds copies made before the inherited handling runs, so the parameters are those that
    // arrived, in order of arrival. Result is not meaningful here, since the answer is set later.
    std::vector<Message> log;
    // Zero claims no keys, so Tab and the arrows are left to move the focus.
    intptr_t dialogCode = 0;
    intptr_t hitTest = HTCLIENT;
    // Zero leaves the answer to the inherited handling; a test sets one of the MA_ values to
    // decide it.
    intptr_t activate = 0;
    // GetKeyState gives a negative number while a key is down. The state is sampled inside the
    // handler because a simulated key click has released the modifier again by the time it
    // returns.
    int16_t ctrlStateAtKeyDown = 0;
    // The key-state table's left and right buttons when a button-down message arrived.
    int16_t leftStateAtButtonDown = 0;
    // Both buttons are sampled at each press, so a test can also show that the button which was
    // not pressed stays up.
    int16_t rightStateAtButtonDown = 0;

    // Returns copies, so a result stays usable after the log is cleared or grows.
    std::vector<Message> Of(uint32_t msg) const {
        std::vector<Message> out;
        for (const Message& m : log) {
            if (m.Msg == msg) {
                out.push_back(m);
            }
        }
        return out;
    }

    // Messages are logged before CustomControl handles them, because that handling may run event
    // handlers and cause further messages. The dialog-code and hit-test questions are answered
    // here and neither logged nor passed on. Messages outside the listed cases go to the inherited
    // handling unrecorded.
    void WndProc(Message& message) override {
        switch (message.Msg) {
        case WM_GETDLGCODE:
            message.Result = dialogCode;
            return;
        case WM_NCHITTEST:
            message.Result = hitTest;
            return;
        case WM_MOUSEACTIVATE:
            log.push_back(message);
            // With an answer set, the inherited handling is skipped, as it could replace the
            // answer.
            if (activate) {
                message.Result = activate;
                return;
            }
            break;
        case WM_KEYDOWN:
            ctrlStateAtKeyDown = GetKeyState(VK_CONTROL);
            [[fallthrough]];
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONUP:
            log.push_back(message);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            leftStateAtButtonDown = GetKeyState(VK_LBUTTON);
            rightStateAtButtonDown = GetKeyState(VK_RBUTTON);
            [[fallthrough]];
        case WM_MOUSEWHEEL:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SIZE:
        case CM_ENTER:
        case CM_EXIT:
        case CM_ENABLEDCHANGED:
            log.push_back(message);
            break;
        default:
            break;
        }
        CustomControl::WndProc(message);
    }

protected:
    // The inherited parameters come first and the test's bits are added with OR, so the style that
    // CustomControl chose stays in force.
    void CreateParams(CreateParamsRec& params) override {
        CustomControl::CreateParams(params);
        params.Style |= style_;
        params.ExStyle |= exStyle_;
    }

private:
    uint32_t exStyle_;
    uint32_t style_;
};

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

class WinControlTest : public ::testing::Test {
protected:
    WinControlTest() {
        // The key-state table outlives a single test, so a key or button left down by an earlier
        // one would change the flags seen here.
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 200);
        // The form owns both probes and frees them with itself; the fixture keeps plain pointers.
        // The client edge takes 2 pixels on each side, so this probe's client area is 128 by 36,
        // and a point in its widget lies 2 further right and down than in its client area.
        first = Create<Probe>(&form, WS_EX_CLIENTEDGE);
        first->SetParent(&form);
        first->SetBounds(10, 10, 132, 40);
        first->SetTabStop(true);
        second = Create<Probe>(&form);
        second->SetParent(&form);
        second->SetBounds(10, 60, 100, 30);
        second->SetTabStop(true);
        form.Show();
        // Showing the form causes messages of its own; they are handled here, before a test
        // starts.
        ProcessMessages();
    }

    // Gives the probe the focus and then empties its log, so the focus messages do not count in
    // what the test examines. The assertion returns from this helper alone: if it fails, the log
    // is not cleared and the calling test runs on.
    void Focus(Probe& probe) {
        probe.SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), probe.Handle());
        probe.log.clear();
    }

    Form form{nullptr};
    Probe* first;
    Probe* second;
};

TEST_F(WinControlTest, TheClientAreaLiesInsideTheEmulatedBorder) {
    struct BorderCase {
        uint32_t style;
        uint32_t exStyle;
        int inset;
    };
    for (const BorderCase& c : {BorderCase{0, 0, 0}, BorderCase{WS_BORDER, 0, 1}, BorderCase{0, WS_EX_CLIENTEDGE, 2},
                                BorderCase{WS_BORDER, WS_EX_CLIENTEDGE, 3}}) {
        // Has no owner, so its lifetime is this loop pass, and it is taken off the form before it
        // ends.
        Probe probe(nullptr, c.exStyle, c.style);
        probe.SetParent(&form);
        probe.SetBounds(5, 5, 132, 30);
        // Known before the window exists, and the same after.
        EXPECT_EQ(probe.ClientRect(), (Rect{0, 0, 132 - 2 * c.inset, 30 - 2 * c.inset}));
        probe.HandleNeeded();
        EXPECT_EQ(probe.ClientRect(), (Rect{0, 0, 132 - 2 * c.inset, 30 - 2 * c.inset}));
        // Measured against the form's client origin, so the form's place on the screen does not
        // matter.
        EXPECT_EQ(probe.ClientOrigin().X - form.ClientOrigin().X, 5 + c.inset);
        probe.SetParent(nullptr);
    }
}

// The message carries the client size, not the outer one: 60 by 24 less the 2-pixel edge on each
// side is 56 by 20, width in the low word and height in the high word. One change of bounds must
// give exactly one message.
TEST_F(WinControlTest, ResizingSendsTheNewClientSize) {
    first->log.clear();
    first->SetBounds(10, 10, 60, 24);
    const auto sizes = first->Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LoWord(static_cast<uintptr_t>(sizes[0].LParam)), 56);
    EXPECT_EQ(HiWord(static_cast<uintptr_t>(sizes[0].LParam)), 20);
}

TEST_F(WinControlTest, MouseButtonsArriveInClientCoordinatesWithKeyFlags) {
    Focus(*first);
    int clicks = 0;
    first->OnClick = [&](Object*) { ++clicks; };
    // Qt counts from the widget's corner, border included, so the 2-pixel edge is added to reach
    // client point (7, 5).
    QTest::mouseClick(widgetOf(*first), Qt::LeftButton, Qt::ShiftModifier, QPoint(2 + 7, 2 + 5));
    const auto downs = first->Of(WM_LBUTTONDOWN);
    const auto ups = first->Of(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(PointFromLParam(downs[0].LParam), (Point{7, 5}));
    EXPECT_EQ(downs[0].WParam, MK_LBUTTON | MK_SHIFT);
    // The flags describe the state after the event: a press includes its own button, while a
    // release no longer does and leaves just Shift.
    EXPECT_EQ(ups[0].WParam, MK_SHIFT);
    EXPECT_EQ(clicks, 1);
    // The probe already has the focus, so it is not asked about activation.
    EXPECT_TRUE(first->Of(WM_MOUSEACTIVATE).empty());

    // The widget point (2, 2) is the first one inside the edge, so it must arrive as client point
    // (0, 0).
    QTest::mouseClick(widgetOf(*first), Qt::RightButton, Qt::ControlModifier, QPoint(2, 2));
    const auto rights = first->Of(WM_RBUTTONDOWN);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].WParam, MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(PointFromLParam(rights[0].LParam), (Point{0, 0}));
}

// What a real double click delivers: press, release, double click, release.
void doubleClick(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// With the style, the two presses arrive as one WM_LBUTTONDOWN and one WM_LBUTTONDBLCLK. Without
// it, the second press turns into another WM_LBUTTONDOWN, so two are counted and no press is lost.
TEST_F(WinControlTest, DoubleClicksNeedTheDoubleClickStyle) {
    Focus(*first);
    int doubleClicks = 0;
    first->OnDblClick = [&](Object*) { ++doubleClicks; };
    doubleClick(widgetOf(*first));
    EXPECT_EQ(first->Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(first->Of(WM_LBUTTONDBLCLK).size(), 1u);
    EXPECT_EQ(doubleClicks, 1);

    second->SetControlStyle(second->ControlStyle() & ~csDoubleClicks);
    // The window is made anew after the style change, so both the focus and the widget have to be
    // fetched again afterwards.
    second->RecreateWnd();
    Focus(*second);
    doubleClick(widgetOf(*second));
    EXPECT_TRUE(second->Of(WM_LBUTTONDBLCLK).empty());
    EXPECT_EQ(second->Of(WM_LBUTTONDOWN).size(), 2u);
}

TEST_F(WinControlTest, TheCaptureHoldsTheMouseOverOtherWindows) {
    Focus(*first);
    first->SetMouseCapture(true);
    EXPECT_EQ(GetCapture(), first->Handle());
    // Qt delivers this click to the second widget. The capture must send it to the first one
    // instead, with the point converted to the first one's client area.
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(second->Of(WM_LBUTTONDOWN).empty());
    const auto downs = first->Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    // (4, 4) in the second control is (4, 54) below the first one's client origin, which has a 2-pixel edge.
    EXPECT_EQ(PointFromLParam(downs[0].LParam), (Point{4 - 2, 54 - 2}));
    // The press took the capture anew and the release let it go.
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WinControlTest, WhileTheCaptureIsHeldThePointersPlaceFollowsTheMoves) {
    Focus(*first);
    QTest::mouseMove(widgetOf(*second), QPoint(6, 7));
    const Point uncaptured = GetCursorPos();
    // Moves away from the reference point first, so that the captured move below has to change the
    // position. Without this step, a position that ignored captured moves would pass too.
    QTest::mouseMove(widgetOf(*second), QPoint(1, 1));
    first->SetMouseCapture(true);
    QTest::mouseMove(widgetOf(*second), QPoint(6, 7));
    EXPECT_EQ(GetCursorPos(), uncaptured);
    first->SetMouseCapture(false);
    // Checks the reference itself. The second probe has no border, so its widget and client
    // coordinates are the same.
    EXPECT_EQ(uncaptured, second->ClientToScreen({6, 7}));
}

TEST_F(WinControlTest, ADisabledWindowTakesNoClicks) {
    second->SetEnabled(false);
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseDClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(second->Of(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(second->Of(WM_LBUTTONDBLCLK).empty());
    second->SetEnabled(true);
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // Exactly one press shows two things: the same spot does accept clicks once the window is
    // enabled, and nothing from the disabled time was held back and delivered late.
    EXPECT_EQ(second->Of(WM_LBUTTONDOWN).size(), 1u);
}

// The question comes before the press and carries the form as the top-level window in WParam and
// the button message in the high word of LParam. MA_NOACTIVATEANDEAT drops the press; MA_ACTIVATE
// lets it through.
TEST_F(WinControlTest, AnUnfocusedWindowIsAskedBeforeAClickAndMayEatIt) {
    Focus(*first);
    second->activate = MA_NOACTIVATEANDEAT;
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    const auto asked = second->Of(WM_MOUSEACTIVATE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].WParam, form.Handle());
    EXPECT_EQ(HiWord(static_cast<uintptr_t>(asked[0].LParam)), WM_LBUTTONDOWN);
    EXPECT_TRUE(second->Of(WM_LBUTTONDOWN).empty());

    second->activate = MA_ACTIVATE;
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // The log was not cleared in between, so a count of one also confirms that the first click was
    // eaten.
    EXPECT_EQ(second->Of(WM_LBUTTONDOWN).size(), 1u);
    // A click does not move the focus by itself; the control takes it if it wants to.
    EXPECT_EQ(GetFocus(), first->Handle());
}

TEST_F(WinControlTest, ASeeThroughWindowPassesTheClickToItsParent) {
    auto* parent = Create<Probe>(&form);
    parent->SetParent(&form);
    parent->SetBounds(150, 10, 100, 100);
    auto* child = Create<Probe>(&form);
    child->SetParent(parent);
    child->SetBounds(20, 30, 40, 40);
    child->hitTest = HTTRANSPARENT;
    // The parent has the focus beforehand, so no activation question comes before the press.
    Focus(*parent);
    QTest::mouseClick(widgetOf(*child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_TRUE(child->Of(WM_LBUTTONDOWN).empty());
    const auto downs = parent->Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    // The child sits at (20, 30) in its parent and neither has a border, so (5, 6) in the child
    // becomes (25, 36).
    EXPECT_EQ(PointFromLParam(downs[0].LParam), (Point{25, 36}));
}

// A graphic control has no window of its own; the windowed parent receives the press and hands it
// to the control under the point, with that control's position taken off: (25, 8) less (20, 5) is
// (5, 3). The parent's own handler runs just for points outside the box.
TEST_F(WinControlTest, GraphicControlsGetTheMouseInTheirOwnCoordinates) {
    GraphicControl* box = Create<GraphicControl>(&form);
    box->SetParent(second);
    box->SetBounds(20, 5, 30, 20);
    // Starts outside the box, so a handler that did not run cannot look like a hit.
    Point pressed{-1, -1};
    int boxClicks = 0;
    int windowPresses = 0;
    box->OnMouseDown = [&](Object*, MouseButton, ShiftState, int x, int y) { pressed = {x, y}; };
    box->OnClick = [&](Object*) { ++boxClicks; };
    second->OnMouseDown = [&](Object*, MouseButton, ShiftState, int, int) { ++windowPresses; };
    Focus(*second);
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(25, 8));
    EXPECT_EQ(pressed, (Point{5, 3}));
    EXPECT_EQ(boxClicks, 1);
    EXPECT_EQ(windowPresses, 0);
    QTest::mouseClick(widgetOf(*second), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(windowPresses, 1);
    EXPECT_EQ(boxClicks, 1);
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint32_t downMessage;
    // Names the key and not the character typed: "!" comes from the key '1', and a lower-case "a"
    // from the key 'A'.
    uint16_t virtualKey;
    uint32_t charMessage; // 0: no character
    uint8_t character;
    uint32_t upMessage;
};

// Ctrl with a letter types the letter's place in the alphabet: C gives 3 and Z gives 26. Alt turns
// the key and character messages into their WM_SYS forms, and F10 uses those forms even without
// Alt. F2, Left and F10 type nothing.
TEST_F(WinControlTest, KeysBecomeVirtualKeysFollowedByTheCharactersTheyType) {
    const std::vector<KeyCase> cases = {
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, WM_KEYDOWN, 'C', WM_CHAR, 3, WM_KEYUP},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, WM_KEYDOWN, 'Z', WM_CHAR, 26, WM_KEYUP},
        {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, WM_KEYDOWN, VK_SPACE, WM_CHAR, ' ', WM_KEYUP},
        {"Enter", Qt::Key_Return, Qt::NoModifier, WM_KEYDOWN, VK_RETURN, WM_CHAR, 13, WM_KEYUP},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, WM_KEYDOWN, VK_ESCAPE, WM_CHAR, 27, WM_KEYUP},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, WM_KEYDOWN, VK_BACK, WM_CHAR, 8, WM_KEYUP},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, WM_KEYDOWN, VK_TAB, WM_CHAR, 9, WM_KEYUP},
        {"a", Qt::Key_A, Qt::NoModifier, WM_KEYDOWN, 'A', WM_CHAR, 'a', WM_KEYUP},
        {"!", Qt::Key_Exclam, Qt::ShiftModifier, WM_KEYDOWN, '1', WM_CHAR, '!', WM_KEYUP},
        {"keypad 5", Qt::Key_5, Qt::KeypadModifier, WM_KEYDOWN, VK_NUMPAD0 + 5, WM_CHAR, '5', WM_KEYUP},
        {"F2", Qt::Key_F2, Qt::NoModifier, WM_KEYDOWN, VK_F2, 0, 0, WM_KEYUP},
        {"Left", Qt::Key_Left, Qt::NoModifier, WM_KEYDOWN, VK_LEFT, 0, 0, WM_KEYUP},
        {"Alt+X", Qt::Key_X, Qt::AltModifier, WM_SYSKEYDOWN, 'X', WM_SYSCHAR, 'x', WM_SYSKEYUP},
        {"F10", Qt::Key_F10, Qt::NoModifier, WM_SYSKEYDOWN, VK_F10, 0, 0, WM_SYSKEYUP},
    };
    // Asks for the dialog keys as well. Otherwise Tab and Left would move the focus instead of
    // arriving as key messages.
    first->dialogCode = DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTARROWS | DLGC_WANTCHARS;
    Focus(*first);
    for (const KeyCase& c : cases) {
        first->log.clear();
        QTest::keyClick(widgetOf(*first), c.key, c.modifiers);
        std::vector<Message> keys;
        std::vector<Message> ups;
        for (const Message& m : first->log) {
            // Pressing Ctrl, Shift or Alt can bring key messages of its own; they are left out so
            // that the counts below concern the tested key.
            const bool modifier = m.WParam == VK_SHIFT || m.WParam == VK_CONTROL || m.WParam == VK_MENU;
            if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) && !modifier) {
                keys.push_back(m);
            }
            if ((m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYUP) && !modifier) {
                ups.push_back(m);
            }
        }
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys[0].Msg, c.downMessage) << c.name;
        EXPECT_EQ(keys[0].WParam, c.virtualKey) << c.name;
        // For a key that types nothing, WM_CHAR is looked up and must be missing.
        const auto chars = first->Of(c.charMessage ? c.charMessage : WM_CHAR);
        if (c.charMessage) {
            ASSERT_EQ(chars.size(), 1u) << c.name;
            EXPECT_EQ(chars[0].WParam, c.character) << c.name;
        } else {
            EXPECT_TRUE(chars.empty()) << c.name;
        }
        // The release: the same key, flagged as previously down and being released.
        ASSERT_EQ(ups.size(), 1u) << c.name;
        EXPECT_EQ(ups[0].Msg, c.upMessage) << c.name;
        EXPECT_EQ(ups[0].WParam, c.virtualKey) << c.name;
        EXPECT_EQ(static_cast<uintptr_t>(ups[0].LParam) & 0xC0000000u, 0xC0000000u) << c.name;
        // The state table must show the key as up again, or the next row would start with it held.
        EXPECT_GE(GetKeyState(c.virtualKey), 0) << c.name;
    }
    // The key-state table tells the window which modifiers are down while it handles the key.
    first->log.clear();
    QTest::keyClick(widgetOf(*first), Qt::Key_C, Qt::ControlModifier);
    EXPECT_LT(first->ctrlStateAtKeyDown, 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// The key-state table holds the physical buttons: Qt reports the logical one, which is the other physical
// button when the buttons are swapped.
TEST_F(WinControlTest, TheKeyStateTableHoldsTheMouseButtonsWhileTheyAreDown) {
    struct ButtonCase {
        const char* name;
        Qt::MouseButton button;
        bool swapped;
        uint32_t downMessage;
        uint16_t down;  // the virtual key reported down between press and release
        uint16_t other; // the one that stays up
    };
    // In the swapped rows the message keeps the button that Qt reports, while the table shows the
    // other one: a left press arrives as WM_LBUTTONDOWN but marks VK_RBUTTON as down.
    const std::vector<ButtonCase> cases = {
        {"left", Qt::LeftButton, false, WM_LBUTTONDOWN, VK_LBUTTON, VK_RBUTTON},
        {"right", Qt::RightButton, false, WM_RBUTTONDOWN, VK_RBUTTON, VK_LBUTTON},
        {"left, swapped", Qt::LeftButton, true, WM_LBUTTONDOWN, VK_RBUTTON, VK_LBUTTON},
        {"right, swapped", Qt::RightButton, true, WM_RBUTTONDOWN, VK_LBUTTON, VK_RBUTTON},
    };
    Focus(*first);
    for (const ButtonCase& c : cases) {
        // The swap is a shared setting, so it is set for each row and switched off again after the
        // loop.
        SetSwapMouseButtons(c.swapped);
        first->log.clear();
        // Zero means up, so a sample left from the previous row cannot pass for this row's press.
        first->leftStateAtButtonDown = first->rightStateAtButtonDown = 0;
        QTest::mousePress(widgetOf(*first), c.button, Qt::NoModifier, QPoint(6, 6));
        ASSERT_EQ(first->Of(c.downMessage).size(), 1u) << c.name;
        // What the table said while the press was being handled. The checks after it look at the
        // table again between press and release, in both its synchronous and its asynchronous
        // form.
        const int16_t downAtMessage =
            c.down == VK_LBUTTON ? first->leftStateAtButtonDown : first->rightStateAtButtonDown;
        const int16_t otherAtMessage =
            c.down == VK_LBUTTON ? first->rightStateAtButtonDown : first->leftStateAtButtonDown;
        EXPECT_LT(downAtMessage, 0) << c.name;
        EXPECT_GE(otherAtMessage, 0) << c.name;
        EXPECT_LT(GetKeyState(c.down), 0) << c.name;
        EXPECT_LT(GetAsyncKeyState(c.down), 0) << c.name;
        EXPECT_GE(GetKeyState(c.other), 0) << c.name;
        QTest::mouseRelease(widgetOf(*first), c.button, Qt::NoModifier, QPoint(6, 6));
        // In both button pairs the release message is numbered one above the press, so one
        // expression covers left and right.
        EXPECT_EQ(first->Of(c.downMessage + 1).size(), 1u) << c.name;
        EXPECT_GE(GetKeyState(c.down), 0) << c.name;
        EXPECT_GE(GetAsyncKeyState(c.down), 0) << c.name;
    }
    SetSwapMouseButtons(false);
}

// A control that frees itself (or the panel holding it) on its first key or button press, then goes on
// pumping messages inside the handler.
class Doomed : public CustomControl {
public:
    using CustomControl::CustomControl;
    // The control to free. It may be the parent panel, and freeing that frees this control too.
    Control* victim = this;
    // While this is empty, the control behaves like a plain CustomControl.
    std::function<void()> pump;

    void WndProc(Message& message) override {
        if ((message.Msg == WM_KEYDOWN || message.Msg == WM_LBUTTONDOWN) && pump) {
            // Copied first: the handler's object goes with the control.
            const std::function<void()> afterwards = pump;
            // Afterwards this object is gone, whichever victim was chosen. The code below
            // therefore uses the local copy and returns without calling the inherited handling,
            // which would work on freed memory.
            delete victim;
            afterwards();
            return;
        }
        CustomControl::WndProc(message);
    }
};

TEST_F(WinControlTest, AControlFreedInItsOwnInputHandlingSurvivesMessagePumping) {
    bool arrived = false;
    // A hidden window that notes the arrival of WM_USER. Once set, the flag stays set until
    // pumpUntilPosted clears it.
    const WindowHandle mailbox = AllocateHWnd([&](Message& m) { arrived = arrived || m.Msg == WM_USER; });
    const std::function<void()> processOnce = [] { ProcessMessages(); };
    // The form repaints meanwhile, so other windows' events run inside the loop.
    const std::function<void()> pumpUntilPosted = [&] {
        arrived = false;
        form.Invalidate();
        PostMessage(mailbox, WM_USER, 0, 0);
        // Runs inside the freed control's input event and ends when the posted message has been
        // delivered, so delivery must keep working at that depth.
        while (!arrived) {
            ProcessMessages();
        }
    };
    const std::function<void()> nestedLoop = [&] {
        form.Invalidate();
        // Qt's own loop handles events here, and the timer ends it after about 20 milliseconds.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };
    struct Case {
        const char* name;
        bool key; // else a mouse click
        bool freeThePanel;
        // A reference, so it has to name one of the std::function variables above, which outlive
        // the table. A lambda written straight into a row would make a temporary that is gone
        // before the loop runs.
        const std::function<void()>& pump;
    };
    const std::vector<Case> cases = {
        {"key, then ProcessMessages", true, false, processOnce},
        {"key, then a pumping loop", true, false, pumpUntilPosted},
        {"key, then a nested event loop", true, false, nestedLoop},
        {"click, then ProcessMessages", false, false, processOnce},
        {"key, panel freed, then a pumping loop", true, true, pumpUntilPosted},
        {"click, panel freed, then a nested event loop", false, true, nestedLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = Create<Probe>(&form);
        panel->SetParent(&form);
        panel->SetBounds(150, 10, 120, 80);
        auto* doomed = Create<Doomed>(&form);
        doomed->SetParent(panel);
        doomed->SetBounds(10, 10, 60, 30);
        doomed->victim = c.freeThePanel ? static_cast<Control*>(panel) : doomed;
        doomed->pump = c.pump;
        // Counted with the panel and the control in place. Freeing the panel must lower it by two,
        // because the form owns both.
        const int components = form.ComponentCount();
        doomed->SetFocus();
        ProcessMessages();
        // A QPointer turns null when its widget is destroyed, so the widget's end can be observed
        // without touching freed memory.
        const QPointer<QWidget> widget = widgetOf(*doomed);
        const QPointer<QWidget> panelWidget = widgetOf(*panel);
        if (c.key) {
            QTest::keyClick(widget, Qt::Key_A);
        } else {
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        }
        // The components are gone as soon as the input returns, while the widget may last until
        // the next pass over the messages.
        EXPECT_EQ(form.ComponentCount(), components - (c.freeThePanel ? 2 : 1));
        // Its window is freed once no event of it is being handled any more.
        ProcessMessages();
        EXPECT_TRUE(widget.isNull());
        EXPECT_EQ(panelWidget.isNull(), c.freeThePanel);
        if (!c.freeThePanel) {
            // When the control freed itself alone, the panel is still there and would lie in the
            // way of the next row.
            delete panel;
        }
        // The form goes on working.
        Focus(*first);
        QTest::keyClick(widgetOf(*first), Qt::Key_B);
        EXPECT_EQ(first->Of(WM_KEYDOWN).size(), 1u);
    }
    DeallocateHWnd(mailbox);
}

// The probe's dialog code is zero, so Tab is used up before it becomes a message: the first probe
// sees neither a key press nor a character.
TEST_F(WinControlTest, DialogKeysTheWindowDoesNotWantMoveTheFocus) {
    Focus(*first);
    QTest::keyClick(widgetOf(*first), Qt::Key_Tab);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), second->Handle());
    EXPECT_TRUE(first->Of(WM_KEYDOWN).empty());
    EXPECT_TRUE(first->Of(WM_CHAR).empty());
    EXPECT_EQ(form.ActiveControl(), second);

    // Qt reports Shift+Tab as a key of its own, Backtab; it must move the focus backwards.
    QTest::keyClick(widgetOf(*second), Qt::Key_Backtab, Qt::ShiftModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), first->Handle());

    // Arrows move too, tab stop or not; a window that asks for arrows keeps them.
    second->SetTabStop(false);
    QTest::keyClick(widgetOf(*first), Qt::Key_Down);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), second->Handle());
    second->dialogCode = DLGC_WANTARROWS;
    second->log.clear();
    QTest::keyClick(widgetOf(*second), Qt::Key_Up);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), second->Handle());
    // Keeping the key means receiving it: the focus stays and the press arrives as an ordinary
    // WM_KEYDOWN.
    EXPECT_EQ(second->Of(WM_KEYDOWN).size(), 1u);
}

// Each focus message names its counterpart: WM_KILLFOCUS carries the window that gains the focus,
// WM_SETFOCUS the one that lost it. The form's active control changes along with them, and CM_EXIT
// and CM_ENTER each arrive once and fire their events once.
TEST_F(WinControlTest, FocusMessagesNameTheOtherWindowAndTheFormTracksTheActiveControl) {
    int entered = 0;
    int exited = 0;
    second->OnEnter = [&](Object*) { ++entered; };
    first->OnExit = [&](Object*) { ++exited; };
    Focus(*first);
    second->log.clear();
    second->SetFocus();
    ProcessMessages();
    const auto killed = first->Of(WM_KILLFOCUS);
    const auto gained = second->Of(WM_SETFOCUS);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_EQ(killed[0].WParam, second->Handle());
    EXPECT_EQ(gained[0].WParam, first->Handle());
    EXPECT_EQ(form.ActiveControl(), second);
    EXPECT_EQ(first->Of(CM_EXIT).size(), 1u);
    EXPECT_EQ(second->Of(CM_ENTER).size(), 1u);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    EXPECT_TRUE(second->Focused());
    EXPECT_FALSE(first->Focused());
}

TEST_F(WinControlTest, FreeingTheFocusedControlLeavesTheFormAndTheTabOrderSound) {
    auto* third = Create<Probe>(&form);
    third->SetParent(&form);
    third->SetBounds(150, 60, 50, 20);
    third->SetTabStop(true);
    Focus(*second);
    delete second;
    // The fixture's pointer would otherwise refer to the freed control. The form has already
    // dropped it from its own lists, as the count of two shows.
    second = nullptr;
    ProcessMessages();
    // The focus went on to the next control in tab order.
    EXPECT_EQ(GetFocus(), third->Handle());
    EXPECT_EQ(form.ActiveControl(), third);
    EXPECT_EQ(form.ControlCount(), 2);
    Focus(*first);
    // Tab from the first control must now reach the third, so the freed one has left the tab
    // order.
    QTest::keyClick(widgetOf(*first), Qt::Key_Tab);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), third->Handle());
    EXPECT_EQ(form.ActiveControl(), third);
}

TEST_F(WinControlTest, WheelNotchesArriveAsDeltasOf120AtTheFocusedWindow) {
    Focus(*first);
    for (int notch : {1, -1}) {
        // The event goes to the second widget, with the pointer over it, yet the message must
        // arrive at the first because that one has the focus. One notch is a vertical angle of
        // 120.
        QWheelEvent wheel(QPointF(5, 5), QPointF(widgetOf(*second)->mapToGlobal(QPoint(5, 5))), QPoint(),
                          QPoint(0, notch * 120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widgetOf(*second), &wheel);
    }
    const auto wheels = first->Of(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 2u);
    // The delta is the signed high word of WParam. Without the cast, -120 would read as 65416. The
    // low word holds the key flags.
    EXPECT_EQ(static_cast<int16_t>(HiWord(wheels[0].WParam)), 120);
    EXPECT_EQ(static_cast<int16_t>(HiWord(wheels[1].WParam)), -120);
    EXPECT_EQ(LoWord(wheels[0].WParam), MK_SHIFT);
    EXPECT_TRUE(second->Of(WM_MOUSEWHEEL).empty());
}

// Setting a colour of its own cuts a control off from its parent, and SetParentColor(true) takes
// up the parent's current colour at once, without waiting for the next change.
TEST_F(WinControlTest, ColourAndFontFollowTheParentUntilTheControlSetsItsOwn) {
    form.SetColor(clTeal);
    EXPECT_EQ(first->GetColor(), clTeal);
    EXPECT_TRUE(first->ParentColor());
    first->SetColor(clYellow);
    EXPECT_FALSE(first->ParentColor());
    form.SetColor(clNavy);
    EXPECT_EQ(first->GetColor(), clYellow);
    EXPECT_EQ(second->GetColor(), clNavy);
    first->SetParentColor(true);
    EXPECT_EQ(first->GetColor(), clNavy);

    form.GetFont().SetName("Courier New");
    EXPECT_EQ(second->GetFont().Name(), "Courier New");
    EXPECT_TRUE(second->ParentFont());
    // Changing one property is enough to separate the whole font: the name stays Courier New when
    // the form moves on to Arial, although the control itself set nothing but the size.
    second->GetFont().SetSize(12);
    EXPECT_FALSE(second->ParentFont());
    form.GetFont().SetName("Arial");
    EXPECT_EQ(second->GetFont().Name(), "Courier New");
    EXPECT_EQ(first->GetFont().Name(), "Arial");
}

// A control that refuses one font by raising from its font-change handling.
class FontRefuser : public CustomControl {
public:
    using CustomControl::CustomControl;
    // The inherited handling finishes first and the exception follows, so it leaves in the middle
    // of the form's round of telling its controls about the new font.
    void WndProc(Message& message) override {
        CustomControl::WndProc(message);
        if (message.Msg == CM_FONTCHANGED && GetFont().Name() == "Courier New") {
            throw Exception("font refused");
        }
    }
};

TEST_F(WinControlTest, AControlThatRefusesItsParentsFontStillTakesItsOwnLater) {
    auto* refuser = Create<FontRefuser>(&form);
    refuser->SetParent(&form);
    EXPECT_THROW(form.GetFont().SetName("Courier New"), Exception);
    // The refused change came from the parent, so the control must still count as following it.
    // Setting its own font afterwards has to clear that flag, which would fail if the interrupted
    // change had left the control treating later changes as its parent's.
    EXPECT_TRUE(refuser->ParentFont());
    refuser->GetFont().SetName("Arial");
    EXPECT_FALSE(refuser->ParentFont());
}

// A control that notes whether it was loading when its bounds were set and when its window was made.
class Loader : public CustomControl {
public:
    using CustomControl::CustomControl;
    bool loadingAtBounds = false;
    bool loadedCalled = false;
    // Starts as true, so the false expected later must have been written by Loaded.
    bool handleAtLoaded = true;

    void SetBounds(int left, int top, int width, int height) override {
        // Sampled before the inherited call, so the value is the state in which the caller set the
        // bounds.
        loadingAtBounds = Loading();
        CustomControl::SetBounds(left, top, width, height);
    }

protected:
    void Loaded() override {
        CustomControl::Loaded();
        loadedCalled = true;
        handleAtLoaded = HandleAllocated();
    }
};

// Controls created after BeginLoading count as loading. EndLoading calls Loaded and clears that
// state, still without a window; the window comes when the form is shown.
TEST(FormLoadingTest, FormsAreBuiltInCodeBetweenBeginAndEndLoading) {
    Form form(nullptr);
    form.BeginLoading();
    auto* control = Create<Loader>(&form);
    control->SetName("Chart1");
    control->SetParent(&form);
    control->SetBounds(5, 5, 50, 20);
    EXPECT_TRUE(control->loadingAtBounds);
    EXPECT_FALSE(control->HandleAllocated());
    form.EndLoading();
    EXPECT_TRUE(control->loadedCalled);
    EXPECT_FALSE(control->handleAtLoaded);
    EXPECT_FALSE(control->Loading());
    // The control is named Chart1, so the lookup must ignore case.
    EXPECT_EQ(form.FindComponent("chart1"), control);
    form.Show();
    ProcessMessages();
    EXPECT_TRUE(control->HandleAllocated());
    // The control was not made a tab stop, and the focus rests on the form itself.
    EXPECT_EQ(GetFocus(), form.Handle());
}

TEST_F(WinControlTest, VisibilityAndTheEnabledStateReachTheWindow) {
    // The same widget is examined through hiding, showing and disabling, so those steps must
    // change the existing window and not replace it.
    QWidget* widget = widgetOf(*first);
    EXPECT_TRUE(widget->isVisible());
    first->Hide();
    EXPECT_FALSE(widget->isVisible());
    EXPECT_FALSE(first->Showing());
    EXPECT_FALSE(first->CanFocus());
    first->Show();
    EXPECT_TRUE(widget->isVisible());

    first->log.clear();
    first->SetEnabled(false);
    EXPECT_FALSE(widget->isEnabled());
    EXPECT_EQ(first->Of(CM_ENABLEDCHANGED).size(), 1u);
    // Asking for the focus while disabled is an error that the caller gets to see, not a request
    // that is quietly ignored.
    EXPECT_THROW(first->SetFocus(), EInvalidOperation);

    // A hidden form hides its controls.
    form.Hide();
    EXPECT_FALSE(widgetOf(*second)->isVisible());
    EXPECT_FALSE(second->Showing());
}

} // namespace
} // namespace kx::fw
