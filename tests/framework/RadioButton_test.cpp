// Radio buttons on a real form offscreen: the buttons of one parent form a group in which a click, Space, an
// arrow key or the accelerator checks one and unchecks the others (never those of another parent), OnClick
// comes only when a button becomes checked, arrows move the focus round the group skipping disabled buttons,
// a disabled button ignores input, and the circle, dot and focus rectangle read back as pixels.
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Panel.h"
#include "framework/RadioButton.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

namespace fs = std::filesystem;

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

// <build>/screenshots/<suite>.<test>/<name>, for a person to look at.
std::string PicturePath(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::path(KX_TEST_BINARY_DIR) / "screenshots" / (std::string(test->test_suite_name()) + "." + test->name());
    fs::create_directories(folder);
    return (folder / name).string();
}

// A form with three radio buttons (each 200 x 21: the circle at 0..11 x 4..15, its middle at 5, 10), a check
// box between them in the tab order, and a panel holding a second group of two. OnClick of every radio button
// is recorded by its caption.
class RadioButtonTest : public ::testing::Test {
protected:
    RadioButtonTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 320, 240);
        radios[0] = Make(&form, "&Celsius", 10);
        other = Create<CheckBox>(&form);
        other->SetParent(&form);
        other->SetCaption("Other");
        other->SetBounds(10, 130, 120, 21);
        radios[1] = Make(&form, "&Fahrenheit", 40);
        radios[2] = Make(&form, "&Kelvin", 70);
        panel = Create<Panel>(&form);
        panel->SetParent(&form);
        panel->SetBounds(220, 10, 90, 100);
        panelRadios[0] = Make(panel, "&No change", 10);
        panelRadios[1] = Make(panel, "&Match", 40);
        panelRadios[0]->SetWidth(80);
        panelRadios[1]->SetWidth(80);
        form.Show();
        ProcessMessages();
    }

    RadioButton* Make(WinControl* parent, const std::string& caption, int top) {
        auto* made = Create<RadioButton>(&form);
        made->SetParent(parent);
        made->SetCaption(caption);
        made->SetBounds(10, top, 200, 21);
        made->OnClick = [this, caption](Object* sender) {
            EXPECT_TRUE(static_cast<RadioButton*>(sender)->Checked());
            clicks += caption + " ";
        };
        return made;
    }

    QWidget* Widget(WinControl& control) { return qt::PeerOf(control.Handle()); }
    void Focus(WinControl& control) {
        control.SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), control.Handle());
    }
    void Click(RadioButton& radio, QPoint at = {5, 10}) {
        QTest::mouseClick(Widget(radio), Qt::LeftButton, Qt::NoModifier, at);
        ProcessMessages();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const WindowHandle focused = GetFocus();
        ASSERT_NE(focused, 0u);
        QTest::keyClick(qt::PeerOf(focused), key, modifiers);
        ProcessMessages();
    }
    // Which buttons of the form's group are checked, as "100" for the first.
    std::string Checks() const {
        std::string text;
        for (const RadioButton* radio : radios) {
            text += radio->Checked() ? '1' : '0';
        }
        return text;
    }

    Form form{nullptr};
    std::array<RadioButton*, 3> radios{};
    std::array<RadioButton*, 2> panelRadios{};
    CheckBox* other;
    Panel* panel;
    std::string clicks;
};

TEST_F(RadioButtonTest, AClickChecksTheButtonAndUnchecksTheOthersOfItsParent) {
    panelRadios[1]->SetChecked(true);
    clicks.clear();

    Click(*radios[1]);
    EXPECT_EQ(Checks(), "010");
    EXPECT_EQ(GetFocus(), radios[1]->Handle());
    Click(*radios[0], {60, 10}); // on the caption
    EXPECT_EQ(Checks(), "100");
    // A click on the checked button changes nothing and tells nothing.
    Click(*radios[0]);
    EXPECT_EQ(clicks, "&Fahrenheit &Celsius ");
    // The other parent's group keeps its choice.
    EXPECT_TRUE(panelRadios[1]->Checked());

    // Pressed and dragged off before the release: no change.
    QTest::mousePress(Widget(*radios[2]), Qt::LeftButton, Qt::NoModifier, {5, 10});
    QTest::mouseMove(Widget(*radios[2]), {250, 10});
    QTest::mouseRelease(Widget(*radios[2]), Qt::LeftButton, Qt::NoModifier, {250, 10});
    ProcessMessages();
    EXPECT_EQ(Checks(), "100");

    // Disabled: clicks and the accelerator do nothing.
    radios[2]->SetEnabled(false);
    ProcessMessages();
    Click(*radios[2]);
    Focus(*other);
    Key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(Checks(), "100");
    EXPECT_EQ(clicks, "&Fahrenheit &Celsius ");
}

TEST_F(RadioButtonTest, SpaceArrowsAndTheAcceleratorCheckWithinTheGroup) {
    // Space checks the focused button on its release.
    Focus(*radios[0]);
    QTest::keyPress(Widget(*radios[0]), Qt::Key_Space);
    ProcessMessages();
    EXPECT_EQ(Checks(), "000");
    QTest::keyRelease(Widget(*radios[0]), Qt::Key_Space);
    ProcessMessages();
    EXPECT_EQ(Checks(), "100");

    // Down and Right go to the next button of the group (past the check box between them in the tab order)
    // and check it, round from the last to the first; Up and Left go back.
    struct Step {
        Qt::Key key;
        int focused;
        const char* checks;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1, "010"}, {Qt::Key_Right, 2, "001"}, {Qt::Key_Down, 0, "100"},
        {Qt::Key_Up, 2, "001"},   {Qt::Key_Left, 1, "010"},
    };
    for (const Step& step : steps) {
        Key(step.key);
        EXPECT_EQ(GetFocus(), radios[static_cast<size_t>(step.focused)]->Handle()) << step.checks;
        EXPECT_EQ(Checks(), step.checks);
    }
    // A disabled button is passed over.
    radios[2]->SetEnabled(false);
    Key(Qt::Key_Down);
    EXPECT_EQ(GetFocus(), radios[0]->Handle());
    EXPECT_EQ(Checks(), "100");
    radios[2]->SetEnabled(true);
    EXPECT_EQ(clicks, "&Celsius &Fahrenheit &Kelvin &Celsius &Kelvin &Fahrenheit &Celsius ");
    EXPECT_FALSE(other->Checked());

    // Alt with the marked letter, from another control, focuses and checks the button.
    Focus(*other);
    Key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), radios[2]->Handle());
    EXPECT_EQ(Checks(), "001");
    Key(Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(panelRadios[1]->Checked());
    EXPECT_EQ(Checks(), "001");
}

// Tab enters a group at its checked button and leaves it at once; while none is checked, it visits each.
TEST_F(RadioButtonTest, TabReachesAGroupAtItsCheckedButtonOnly) {
    auto tabPath = [this] {
        Focus(*other);
        std::vector<WindowHandle> path;
        for (int i = 0; i < 5; ++i) {
            Key(Qt::Key_Tab);
            path.push_back(GetFocus());
        }
        return path;
    };
    const std::vector<WindowHandle> unchecked = tabPath();
    EXPECT_EQ(std::count(unchecked.begin(), unchecked.end(), panelRadios[0]->Handle()), 1);
    EXPECT_EQ(std::count(unchecked.begin(), unchecked.end(), panelRadios[1]->Handle()), 1);
    panelRadios[1]->SetChecked(true);
    const std::vector<WindowHandle> checked = tabPath();
    EXPECT_EQ(std::count(checked.begin(), checked.end(), panelRadios[0]->Handle()), 0);
    EXPECT_EQ(std::count(checked.begin(), checked.end(), panelRadios[1]->Handle()), 1);
    // The arrow keys still reach the other button, and then Tab enters at that one.
    panelRadios[1]->SetFocus();
    ProcessMessages();
    Key(Qt::Key_Up);
    EXPECT_TRUE(panelRadios[0]->Checked());
    const std::vector<WindowHandle> moved = tabPath();
    EXPECT_EQ(std::count(moved.begin(), moved.end(), panelRadios[0]->Handle()), 1);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), panelRadios[1]->Handle()), 0);
    // Unchecked by the program: each is a tab stop again.
    panelRadios[0]->SetChecked(false);
    EXPECT_TRUE(panelRadios[0]->TabStop());
    EXPECT_TRUE(panelRadios[1]->TabStop());
}

TEST_F(RadioButtonTest, ChangesByTheProgramTellOnClickOnlyWhenAButtonBecomesChecked) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* checks;
        const char* clicks;
    };
    const Case cases[] = {
        {"checked", [this] { radios[1]->SetChecked(true); }, "010", "&Fahrenheit "},
        {"checked again", [this] { radios[1]->SetChecked(true); }, "010", ""},
        {"another checked", [this] { radios[2]->SetChecked(true); }, "001", "&Kelvin "},
        {"unchecked", [this] { radios[2]->SetChecked(false); }, "000", ""},
        {"clicked by the program", [this] { radios[0]->PerformClick(); }, "100", "&Celsius "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        c.change();
        EXPECT_EQ(Checks(), c.checks);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(RadioButtonTest, TheCircleDotAndFocusRectangleShowInTheirColours) {
    Focus(*other);
    auto picture = GrabWindow(radios[0]->Handle());
    // The outer ring's top-left and bottom-right, and the window-coloured middle.
    EXPECT_EQ(picture->Pixel(1, 7), rgbOf(clBtnShadow));
    EXPECT_EQ(picture->Pixel(10, 13), rgbOf(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(5, 9), rgbOf(clWindow));

    radios[0]->SetChecked(true);
    ProcessMessages();
    picture = GrabWindow(radios[0]->Handle());
    EXPECT_EQ(picture->Pixel(5, 9), rgbOf(clWindowText));
    EXPECT_EQ(picture->Pixel(4, 8), rgbOf(clWindow));

    // The focus rectangle's left side, one pixel left of the caption.
    auto focusSide = [](Bitmap& p) {
        int dark = 0;
        for (int y = 0; y < p.Height(); ++y) {
            dark += p.Pixel(15, y) != rgbOf(clBtnFace) ? 1 : 0;
        }
        return dark;
    };
    EXPECT_EQ(focusSide(*picture), 0);
    Focus(*radios[0]);
    picture = GrabWindow(radios[0]->Handle());
    EXPECT_GT(focusSide(*picture), 3);

    // Disabled: the middle in the face colour, the dot dimmed.
    radios[1]->SetEnabled(false);
    radios[1]->SetChecked(true);
    ProcessMessages();
    picture = GrabWindow(radios[1]->Handle());
    EXPECT_EQ(picture->Pixel(5, 9), rgbOf(clBtnShadow));
    EXPECT_EQ(picture->Pixel(4, 8), rgbOf(clBtnFace));
    GrabWindow(form.Handle())->SaveToFile(PicturePath("radio-buttons.png"));
}

} // namespace
} // namespace kx::fw
