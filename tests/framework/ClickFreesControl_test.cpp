// A click handler that frees the control it belongs to: the mouse path that delivered the click must not
// touch the control afterwards (AddressSanitizer reports any use after the free).

#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/Label.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace kx::fw {
namespace {

// A plain windowed control that takes clicks.
class Box : public CustomControl {
public:
    explicit Box(Component* owner) : CustomControl(owner) {}
};

struct FreedControlCase {
    std::string name;
    // Makes the control on Form and answers the window that receives the mouse and the point to press.
    std::function<Control*(Form& form)> make;
    bool windowed;
};

void PrintTo(const FreedControlCase& c, std::ostream* os) {
    *os << c.name;
}

class ClickFreesControlTest : public ::testing::TestWithParam<FreedControlCase> {
protected:
    ClickFreesControlTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 200);
    }

    Form form{nullptr};
};

TEST_P(ClickFreesControlTest, AHandlerThatFreesItsControlEndsTheClickSafely) {
    const FreedControlCase& c = GetParam();
    Control* control = c.make(form);
    control->SetParent(&form);
    control->SetBounds(20, 30, 80, 24);
    const uint64_t serial = control->ObjectSerial();
    int clicks = 0;
    int ups = 0;
    control->OnClick = [&](Object* sender) {
        ++clicks;
        delete static_cast<Control*>(sender);
    };
    control->OnMouseUp = [&](Object*, MouseButton, ShiftState, int, int) { ++ups; };
    form.Show();
    ProcessMessages();

    QWidget* widget = c.windowed ? qt::PeerOf(static_cast<WinControl*>(control)->Handle()) : qt::PeerOf(form.Handle());
    ASSERT_NE(widget, nullptr);
    const QPoint at = c.windowed ? QPoint(10, 10) : QPoint(30, 40);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    ProcessMessages();

    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(IsLiveObject(control, serial));
    // The freed control hears nothing after its click.
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(form.ControlCount(), 0);
    EXPECT_EQ(GetCapture(), WindowHandle{0});

    // The form goes on taking the mouse.
    const QPoint elsewhere(150, 150);
    QTest::mouseClick(qt::PeerOf(form.Handle()), Qt::LeftButton, Qt::NoModifier, elsewhere);
    ProcessMessages();
}

// The double-click and the right button's release run handlers too, each ahead of more of the message.
TEST(FreedByItsHandlerTest, ADoubleClickOrARightReleaseThatFreesALabelEndsThere) {
    ResetKeyStates();
    Form form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.Show();
    ProcessMessages();
    QWidget* widget = qt::PeerOf(form.Handle());
    const QPoint at(30, 40);
    const auto makeLabel = [&form] {
        auto* label = Create<Label>(&form);
        label->SetParent(&form);
        label->SetBounds(20, 30, 80, 24);
        return label;
    };

    Label* label = makeLabel();
    int doubles = 0;
    int downs = 0;
    label->OnDblClick = [&](Object* sender) {
        ++doubles;
        delete static_cast<Control*>(sender);
    };
    label->OnMouseDown = [&](Object*, MouseButton, ShiftState shift, int, int) { downs += (shift & ssDouble) ? 1 : 0; };
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    ProcessMessages();
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(form.ControlCount(), 0);

    // A right release whose OnMouseUp frees the label shows no menu for it.
    label = makeLabel();
    int ups = 0;
    label->OnMouseUp = [&](Object* sender, MouseButton, ShiftState, int, int) {
        ++ups;
        delete static_cast<Control*>(sender);
    };
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
    ProcessMessages();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(form.ControlCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClickFreesControlTest,
    ::testing::Values(FreedControlCase{"Label", [](Form& f) -> Control* { return Create<Label>(&f); }, false},
                      FreedControlCase{"GlyphButton", [](Form& f) -> Control* { return Create<GlyphButton>(&f); },
                                       true},
                      FreedControlCase{"WindowedControl", [](Form& f) -> Control* { return Create<Box>(&f); }, true}),
    [](const ::testing::TestParamInfo<FreedControlCase>& info) { return info.param.name; });

} // namespace
} // namespace kx::fw
