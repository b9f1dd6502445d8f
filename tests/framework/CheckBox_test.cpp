// The check box on a real form offscreen: clicks, Space and the accelerator toggle it and raise OnClick, so do
// changes made by the program, a disabled box ignores input, and the box, tick, caption and focus rectangle
// read back as pixels at the places the layout gives.
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace kx::fw {
namespace {

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

// A form with two check boxes; "box" is 120 x 21, so its 13-pixel box lies at 0..12 x 4..16 and its inside
// (inside two rings) at 2..10 x 6..14.
class CheckBoxTest : public ::testing::Test {
protected:
    CheckBoxTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 200);
        box = Make("&Print only selected items", 10);
        other = Make("Other", 40);
        box->OnClick = [this](Object*) { ++clicks; };
        form.Show();
        ProcessMessages();
    }

    CheckBox* Make(const char* caption, int top) {
        auto* made = Create<CheckBox>(&form);
        made->SetParent(&form);
        made->SetCaption(caption);
        made->SetBounds(10, top, 120, 21);
        return made;
    }

    QWidget* Widget(CheckBox& b) { return qt::PeerOf(b.Handle()); }
    void Focus(CheckBox& b) {
        b.SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), b.Handle());
    }
    void Click(QPoint at) {
        QTest::mouseClick(Widget(*box), Qt::LeftButton, Qt::NoModifier, at);
        ProcessMessages();
    }
    std::unique_ptr<Bitmap> Picture() { return GrabWindow(box->Handle()); }

    Form form{nullptr};
    CheckBox* box;
    CheckBox* other;
    int clicks = 0;
};

TEST_F(CheckBoxTest, ClicksSpaceAndTheAcceleratorToggleAndRaiseOnClick) {
    Click({6, 10}); // on the box
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(GetFocus(), box->Handle());
    Click({60, 10}); // on the caption
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);

    // Pressed and dragged off before the release: no toggle.
    QTest::mousePress(Widget(*box), Qt::LeftButton, Qt::NoModifier, {6, 10});
    QTest::mouseMove(Widget(*box), {200, 10});
    QTest::mouseRelease(Widget(*box), Qt::LeftButton, Qt::NoModifier, {200, 10});
    ProcessMessages();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);

    // Space toggles on its release.
    QTest::keyPress(Widget(*box), Qt::Key_Space);
    ProcessMessages();
    EXPECT_FALSE(box->Checked());
    QTest::keyRelease(Widget(*box), Qt::Key_Space);
    ProcessMessages();
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 3);

    // Alt+P from another control focuses and toggles it.
    Focus(*other);
    QTest::keyClick(Widget(*other), Qt::Key_P, Qt::AltModifier);
    ProcessMessages();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(GetFocus(), box->Handle());
    EXPECT_EQ(clicks, 4);
    EXPECT_FALSE(other->Checked());
}

TEST_F(CheckBoxTest, ChangesByTheProgramRaiseOnClickOnlyWhenTheStateChanges) {
    struct Case {
        const char* name;
        CheckBoxState from;
        std::function<void(CheckBox&)> change;
        CheckBoxState to;
        int clicks;
    };
    const Case cases[] = {
        {"checked", CheckBoxState::cbUnchecked, [](CheckBox& b) { b.SetChecked(true); }, CheckBoxState::cbChecked, 1},
        {"checked again", CheckBoxState::cbChecked, [](CheckBox& b) { b.SetChecked(true); }, CheckBoxState::cbChecked,
         0},
        {"unchecked", CheckBoxState::cbChecked, [](CheckBox& b) { b.SetChecked(false); }, CheckBoxState::cbUnchecked,
         1},
        {"grayed", CheckBoxState::cbUnchecked, [](CheckBox& b) { b.SetState(CheckBoxState::cbGrayed); },
         CheckBoxState::cbGrayed, 1},
        {"grayed, then a click", CheckBoxState::cbGrayed,
         [](CheckBox& b) {
             QTest::mouseClick(qt::PeerOf(b.Handle()), Qt::LeftButton, Qt::NoModifier, {6, 10});
             ProcessMessages();
         },
         CheckBoxState::cbChecked, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetState(c.from);
        clicks = 0;
        c.change(*box);
        EXPECT_EQ(box->State(), c.to);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(CheckBoxTest, TheBoxTickAndFocusRectangleShowInTheirColours) {
    Focus(*other);
    // Unchecked: sunken rings round the window-coloured inside, the tick's place empty.
    auto picture = Picture();
    EXPECT_EQ(picture->Pixel(0, 4), rgbOf(clBtnShadow));
    EXPECT_EQ(picture->Pixel(12, 16), rgbOf(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(1, 5), rgbOf(cl3DDkShadow));
    EXPECT_EQ(picture->Pixel(6, 12), rgbOf(clWindow));

    // Checked: the tick's lowest point (3 pixels right of and 5 to 7 below the inside's corner) is drawn.
    box->SetChecked(true);
    ProcessMessages();
    picture = Picture();
    EXPECT_EQ(picture->Pixel(5, 12), rgbOf(clWindowText));
    EXPECT_EQ(picture->Pixel(5, 13), rgbOf(clWindowText));
    EXPECT_EQ(picture->Pixel(9, 14), rgbOf(clWindow));

    // The focus rectangle round the caption: its left side, one pixel left of the caption, shows when the box
    // takes the focus.
    auto focusSide = [](Bitmap& p) {
        int dark = 0;
        for (int y = 0; y < p.Height(); ++y) {
            dark += p.Pixel(16, y) != rgbOf(clBtnFace) ? 1 : 0;
        }
        return dark;
    };
    EXPECT_EQ(focusSide(*picture), 0);
    Focus(*box);
    picture = Picture();
    EXPECT_GT(focusSide(*picture), 3);

    // Disabled: the inside in the face colour, the tick dimmed; clicks and keys do nothing.
    box->SetEnabled(false);
    ProcessMessages();
    picture = Picture();
    EXPECT_EQ(picture->Pixel(6, 7), rgbOf(clBtnFace));
    EXPECT_EQ(picture->Pixel(5, 12), rgbOf(clBtnShadow));
    clicks = 0;
    Click({6, 10});
    QTest::keyClick(Widget(*box), Qt::Key_Space);
    QTest::keyClick(qt::PeerOf(other->Handle()), Qt::Key_P, Qt::AltModifier);
    ProcessMessages();
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 0);
}

} // namespace
} // namespace kx::fw
