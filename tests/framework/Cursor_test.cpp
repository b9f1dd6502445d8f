// Cursors under real Qt widgets: the pointer moved over a form's controls and their regions asks each
// window by hit test and WM_SETCURSOR; the cursor in use and the widget's shape follow the control under
// the pointer, its graphic children, its parents, a control that picks its own over a divider, and the
// mouse capture.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QCursor>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class Pane : public CustomControl {
public:
    using CustomControl::CustomControl;
};

// A graphic control: its parent window sets its cursor for it.
class Mark : public GraphicControl {
public:
    using GraphicControl::GraphicControl;
};

// A strip with a divider at x 50 of its client area: the sizing cursor within 3 pixels of it, taken from
// the pointer place the hit test carried; elsewhere the framework's choice. Its top 4 rows answer the hit
// test as border.
class Divided : public CustomControl {
public:
    using CustomControl::CustomControl;
    int setCursorAsked = 0;

    void WndProc(Message& message) override {
        if (message.Msg == WM_NCHITTEST) {
            CustomControl::WndProc(message);
            pointer = ScreenToClient(PointFromLParam(message.LParam));
            if (pointer.Y < 4) {
                message.Result = HTBORDER;
            }
            return;
        }
        if (message.Msg == WM_SETCURSOR) {
            ++setCursorAsked;
            if (static_cast<int16_t>(LoWord(static_cast<uintptr_t>(message.LParam))) == HTCLIENT &&
                std::abs(pointer.X - 50) < 4) {
                SetCursorInUse(crSizeWE);
                message.Result = 1;
                return;
            }
        }
        CustomControl::WndProc(message);
    }

private:
    Point pointer;
};

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

class CursorTest : public ::testing::Test {
protected:
    CursorTest() {
        form.SetBounds(0, 0, 320, 220);
        pane = Create<Pane>(&form);
        pane->SetParent(&form);
        pane->SetBounds(10, 10, 120, 80);
        pane->SetCursor(crHSplit);
        grip = Create<Mark>(&form);
        grip->SetParent(pane);
        grip->SetBounds(0, 0, 20, 20);
        grip->SetCursor(crSizeNS);
        plainMark = Create<Mark>(&form);
        plainMark->SetParent(pane);
        plainMark->SetBounds(60, 40, 20, 20);
        inner = Create<Pane>(&form);
        inner->SetParent(pane);
        inner->SetBounds(90, 50, 20, 20);
        hand = Create<Mark>(&form);
        hand->SetParent(&form);
        hand->SetBounds(150, 10, 30, 30);
        hand->SetCursor(crHandPoint);
        divided = Create<Divided>(&form);
        divided->SetParent(&form);
        divided->SetBounds(10, 120, 200, 40);
        divided->SetCursor(crIBeam);
        form.Show();
        ProcessMessages();
        // The pointer is parked away from the form, so that the first move of each test is a real move even
        // when an earlier test of the program left the pointer at the same point (Qt moves nothing then).
        QCursor::setPos(799, 599);
        ProcessMessages();
    }

    // Moves the pointer to a client point of Window and reads the cursor that was chosen.
    Cursor MoveTo(WinControl& window, Point p) {
        SetCursorInUse(crDefault);
        QTest::mouseMove(widgetOf(window), QPoint(p.X, p.Y));
        ProcessMessages();
        return CursorInUse();
    }

    Form form{nullptr};
    Pane* pane;
    Mark* grip;
    Mark* plainMark;
    Pane* inner;
    Mark* hand;
    Divided* divided;
};

TEST_F(CursorTest, TheCursorFollowsTheControlUnderThePointer) {
    struct Case {
        std::string name;
        WinControl* window;
        Point at;
        Cursor expected;
    };
    const std::vector<Case> cases = {
        {"the form's own area: the arrow", &form, {250, 180}, crArrow},
        {"a windowed control's cursor", pane, {40, 30}, crHSplit},
        {"a graphic child's cursor wins", pane, {5, 5}, crSizeNS},
        {"a graphic child without one: its window's", pane, {65, 45}, crHSplit},
        {"a windowed child without one: its parent's", inner, {5, 5}, crHSplit},
        {"a graphic control on the form", &form, {160, 20}, crHandPoint},
        {"beside the divider: the sizing cursor", divided, {52, 20}, crSizeWE},
        {"on the divider", divided, {50, 20}, crSizeWE},
        {"4 pixels off: the control's own", divided, {46, 20}, crIBeam},
        {"far from the divider", divided, {150, 20}, crIBeam},
        {"a non-client part: the arrow of the outermost window", divided, {50, 2}, crArrow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoveTo(*c.window, c.at), c.expected) << c.name;
    }
    // The widget under the pointer shows the shape.
    MoveTo(*divided, {51, 20});
    EXPECT_EQ(widgetOf(*divided)->cursor().shape(), Qt::SizeHorCursor);
    MoveTo(*pane, {40, 30});
    EXPECT_EQ(widgetOf(*pane)->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(CursorWindow(), pane->Handle());
}

TEST_F(CursorTest, ACursorChangeShowsAtOnceUnderThePointerAndAPressAsksToo) {
    MoveTo(*pane, {40, 30});
    pane->SetCursor(crCross);
    EXPECT_EQ(CursorInUse(), crCross);
    // A control elsewhere changing its cursor leaves the one in use.
    hand->SetCursor(crNo);
    EXPECT_EQ(CursorInUse(), crCross);
    pane->SetCursor(crDefault);
    EXPECT_EQ(CursorInUse(), crArrow);

    // A press asks for the cursor before the button message, with the button message in the high word.
    const int before = divided->setCursorAsked;
    SetCursorInUse(crDefault);
    QTest::mousePress(widgetOf(*divided), Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    ProcessMessages();
    EXPECT_EQ(CursorInUse(), crSizeWE);
    EXPECT_GT(divided->setCursorAsked, before);

    // While the control holds the mouse, moving over other places leaves the cursor as it was.
    ASSERT_EQ(GetCapture(), divided->Handle());
    const int held = divided->setCursorAsked;
    QTest::mouseMove(widgetOf(*divided), QPoint(150, 20));
    ProcessMessages();
    EXPECT_EQ(CursorInUse(), crSizeWE);
    EXPECT_EQ(divided->setCursorAsked, held);
    QTest::mouseRelease(widgetOf(*divided), Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
    ProcessMessages();
    EXPECT_EQ(MoveTo(*divided, {150, 20}), crIBeam);
}

} // namespace
} // namespace kx::fw
