// The speed button on a real panel offscreen: clicks flip a toggle button before OnClick runs, Down set in
// code runs nothing, a press dragged off does not click and a disabled button ignores clicks; the face reads
// back flat, raised under the pointer and sunk when down; the hint shows after the pointer has rested on
// the button and goes when the pointer leaves, a mouse button goes down or hints are off. Grouped buttons
// (one GroupIndex under one parent) keep one down at a time. A caption's marked letter is drawn underlined
// (not as a literal "&") and Alt with it clicks the button while it can be seen.
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/HintWindow.h"
#include "framework/Panel.h"
#include "framework/SpeedButton.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

// A panel along the form's top holding two toggle buttons side by side (25 x 25 each, at x 4 and 30) and a
// plain one at x 56, as a tool bar has them.
class SpeedButtonTest : public ::testing::Test {
protected:
    SpeedButtonTest() {
        form.SetBounds(30, 40, 300, 200);
        panel = Create<Panel>(&form);
        panel->SetParent(&form);
        panel->SetAlign(Align::alTop);
        panel->SetHeight(33);
        percent = Make(4, true, "When down this shows stacked percent histogram");
        over = Make(30, true, "Show/hide readings above specification");
        plain = Make(56, false, "");
        plain->SetCaption("P");
        percent->OnClick = [this](Object* sender) {
            clicks.push_back(std::string(sender == percent ? "percent" : "other") +
                             (percent->Down() ? " down" : " up"));
        };
        plain->OnClick = [this](Object*) { clicks.push_back("plain"); };
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(qt::PeerOf(form.Handle())));
        ProcessMessages();
    }
    ~SpeedButtonTest() override { SetShowHint(true); }

    SpeedButton* Make(int left, bool toggle, const std::string& hint) {
        auto* button = Create<SpeedButton>(&form);
        button->SetParent(panel);
        button->SetBounds(left, 4, 25, 25);
        button->SetToggle(toggle);
        button->SetHint(hint);
        button->SetShowHint(!hint.empty());
        return button;
    }

    QWidget* PanelWidget() { return qt::PeerOf(panel->Handle()); }
    static QPoint At(const SpeedButton& b, int x, int y) { return {b.Left() + x, b.Top() + y}; }
    void ClickOn(const SpeedButton& b) {
        QTest::mouseClick(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(b, 12, 12));
        ProcessMessages();
    }
    // The pixels of a button's face: its top-left and bottom-right corners and its middle row's left edge.
    struct Face {
        Color topLeft;
        Color bottomRight;
    };
    Face FaceOf(const SpeedButton& b) {
        const auto picture = GrabWindow(panel->Handle());
        return {picture->Pixel(b.Left(), b.Top() + 3), picture->Pixel(b.Left() + b.Width() - 1, b.Top() + 3)};
    }

    Form form{nullptr};
    Panel* panel;
    SpeedButton* percent;
    SpeedButton* over;
    SpeedButton* plain;
    std::vector<std::string> clicks;
};

TEST_F(SpeedButtonTest, AClickFlipsAToggleButtonBeforeItsHandlerRuns) {
    ClickOn(*percent);
    ClickOn(*percent);
    ClickOn(*plain);
    EXPECT_EQ(clicks, (std::vector<std::string>{"percent down", "percent up", "plain"}));
    EXPECT_FALSE(plain->Down());

    // Down set by the program runs no handler; the other toggle buttons keep their own state.
    over->SetDown(true);
    percent->SetDown(true);
    EXPECT_TRUE(over->Down());
    EXPECT_EQ(clicks.size(), 3u);

    // A press dragged off the button and released elsewhere is no click; a disabled button takes none.
    QTest::mousePress(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*percent, 12, 12));
    QTest::mouseMove(PanelWidget(), At(*percent, 200, 12));
    QTest::mouseRelease(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*percent, 200, 12));
    ProcessMessages();
    percent->SetEnabled(false);
    ClickOn(*percent);
    EXPECT_TRUE(percent->Down());
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(SpeedButtonTest, TheFaceIsFlatRaisedUnderThePointerAndSunkWhenDown) {
    const Color face = rgbOf(clBtnFace);
    const Color shadow = rgbOf(clBtnShadow);
    const Color highlight = rgbOf(clBtnHighlight);
    ASSERT_NE(shadow, highlight);

    const Face idle = FaceOf(*over);
    EXPECT_EQ(idle.topLeft, face);
    EXPECT_EQ(idle.bottomRight, face);

    over->SetDown(true);
    ProcessMessages();
    const Face down = FaceOf(*over);
    EXPECT_EQ(down.topLeft, shadow);
    EXPECT_EQ(down.bottomRight, highlight);

    QTest::mouseMove(PanelWidget(), At(*plain, 10, 10));
    ProcessMessages();
    EXPECT_TRUE(plain->Hot());
    const Face hot = FaceOf(*plain);
    EXPECT_EQ(hot.topLeft, highlight);
    EXPECT_EQ(hot.bottomRight, shadow);

    // Held down over the button: sunk, and raised again when released.
    QTest::mousePress(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*plain, 10, 10));
    ProcessMessages();
    EXPECT_EQ(FaceOf(*plain).topLeft, shadow);
    QTest::mouseRelease(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*plain, 10, 10));
    ProcessMessages();
    EXPECT_EQ(FaceOf(*plain).topLeft, highlight);
}

TEST_F(SpeedButtonTest, TheHintShowsWhileThePointerRestsOnTheButton) {
    QTest::mouseMove(PanelWidget(), At(*percent, 8, 9));
    ProcessMessages();
    EXPECT_FALSE(percent->HintShowing());
    QTRY_VERIFY_WITH_TIMEOUT(percent->HintShowing(), 3000);

    // The hint window lies just below the pointer and shows the button's hint.
    const Point pointer = GetCursorPos();
    EXPECT_EQ(pointer, percent->ClientToScreen({8, 9}));
    const HintWindow* shown = percent->ShownHint();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->HintText(), "When down this shows stacked percent histogram");
    EXPECT_EQ(shown->HintRect().Left, pointer.X);
    EXPECT_GT(shown->HintRect().Top, pointer.Y);
    EXPECT_LT(shown->HintRect().Top, pointer.Y + 40);

    // Leaving the button takes the hint and the raised face away.
    QTest::mouseMove(PanelWidget(), At(*percent, 200, 9));
    ProcessMessages();
    QTRY_VERIFY_WITH_TIMEOUT(!percent->HintShowing() && !percent->Hot(), 3000);

    // A mouse button going down takes the hint away.
    QTest::mouseMove(PanelWidget(), At(*over, 8, 9));
    QTRY_VERIFY_WITH_TIMEOUT(over->HintShowing(), 3000);
    QTest::mousePress(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*over, 8, 9));
    ProcessMessages();
    EXPECT_FALSE(over->HintShowing());
    QTest::mouseRelease(PanelWidget(), Qt::LeftButton, Qt::NoModifier, At(*over, 8, 9));
    ProcessMessages();

    // Without ShowHint, and while the application's hints are off, no hint shows.
    for (const bool buttonHints : {false, true}) {
        SCOPED_TRACE(buttonHints ? "application hints off" : "button hints off");
        over->SetShowHint(buttonHints);
        SetShowHint(!buttonHints);
        QTest::mouseMove(PanelWidget(), At(*percent, 200, 9));
        QTest::mouseMove(PanelWidget(), At(*over, 9, 9));
        QTest::qWait(static_cast<int>(3 * SpeedButton::kHintPause));
        EXPECT_TRUE(over->Hot());
        EXPECT_FALSE(over->HintShowing());
    }
}

// Three buttons of group 1 beside the toggle buttons, one of group 2, and one of group 1 on another parent
// (the form): a click or SetDown(true) puts the others of the group (same parent, same index) up without
// their handlers; a click on the one that is down keeps it down unless AllowAllUp is set.
TEST_F(SpeedButtonTest, GroupedButtonsKeepOneDownAtATime) {
    std::vector<SpeedButton*> group;
    for (const int left : {90, 116, 142}) {
        SpeedButton* button = Make(left, false, "");
        button->SetGroupIndex(1);
        button->SetCaption(std::to_string(group.size()));
        button->OnClick = [this, button](Object*) {
            clicks.push_back(button->Caption() + (button->Down() ? " down" : " up"));
        };
        group.push_back(button);
    }
    SpeedButton* otherGroup = Make(168, false, "");
    otherGroup->SetGroupIndex(2);
    otherGroup->SetDown(true);
    auto* elsewhere = Create<SpeedButton>(&form);
    elsewhere->SetParent(&form);
    elsewhere->SetBounds(4, 100, 25, 25);
    elsewhere->SetGroupIndex(1);
    elsewhere->SetDown(true);
    auto downs = [&group] {
        std::string text;
        for (const SpeedButton* button : group) {
            text += button->Down() ? '1' : '0';
        }
        return text;
    };

    ClickOn(*group[0]);
    EXPECT_EQ(downs(), "100");
    ClickOn(*group[2]);
    EXPECT_EQ(downs(), "001");
    ClickOn(*group[2]);
    EXPECT_EQ(downs(), "001");
    EXPECT_EQ(clicks, (std::vector<std::string>{"0 down", "2 down", "2 down"}));

    // Down set in code: the others go up and no handler runs.
    clicks.clear();
    group[1]->SetDown(true);
    EXPECT_EQ(downs(), "010");
    EXPECT_TRUE(clicks.empty());
    // A button that is down and joins the group puts the one that was down up.
    over->SetDown(true);
    over->SetGroupIndex(1);
    EXPECT_EQ(downs(), "000");
    group[1]->SetDown(true);
    EXPECT_FALSE(over->Down());

    // With AllowAllUp a click on the one that is down puts it up.
    group[1]->SetAllowAllUp(true);
    ClickOn(*group[1]);
    EXPECT_EQ(downs(), "000");
    EXPECT_EQ(clicks, (std::vector<std::string>{"1 up"}));

    // Another group index and another parent were never touched; the sunk face shows the one that is down.
    EXPECT_TRUE(otherGroup->Down());
    EXPECT_TRUE(elsewhere->Down());
    ClickOn(*group[0]);
    ProcessMessages();
    EXPECT_EQ(FaceOf(*group[0]).topLeft, rgbOf(clBtnShadow));
    EXPECT_EQ(FaceOf(*group[1]).topLeft, rgbOf(clBtnFace));
}

// The editor's orientation button, "Product F&irst", beside one captioned "Product First": the two pictures
// differ only in the underline below the marked letter. Alt+I clicks the button; hidden, it hears nothing.
TEST_F(SpeedButtonTest, TheMarkedLetterIsUnderlinedAndAltWithItClicks) {
    SpeedButton* marked = Make(90, false, "");
    marked->SetBounds(90, 4, 96, 22);
    marked->SetCaption("Product F&irst");
    marked->OnClick = [this](Object*) { clicks.push_back("first"); };
    SpeedButton* plainCaption = Make(190, false, "");
    plainCaption->SetBounds(190, 4, 96, 22);
    plainCaption->SetCaption("Product First");
    ProcessMessages();

    const auto picture = GrabWindow(panel->Handle());
    std::vector<int> differingRows;
    int differing = 0;
    for (int y = 0; y < marked->Height(); ++y) {
        bool rowDiffers = false;
        for (int x = 0; x < marked->Width(); ++x) {
            if (picture->Pixel(marked->Left() + x, marked->Top() + y) !=
                picture->Pixel(plainCaption->Left() + x, plainCaption->Top() + y)) {
                rowDiffers = true;
                ++differing;
            }
        }
        if (rowDiffers) {
            differingRows.push_back(y);
        }
    }
    ASSERT_FALSE(differingRows.empty()) << "no underline drawn";
    EXPECT_LE(differingRows.back() - differingRows.front(), 1) << "only the underline differs";
    EXPECT_GT(differingRows.front(), marked->Height() / 2) << "below the middle of the caption";
    EXPECT_LT(differing, 20) << "an underline as wide as one letter";
    picture->SaveToFile([] {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(KX_TEST_BINARY_DIR) / "screenshots" /
                                "SpeedButtonTest.TheMarkedLetterIsUnderlinedAndAltWithItClicks";
        fs::create_directories(folder);
        return (folder / "marked-and-plain.png").string();
    }());

    QWidget* window = qt::PeerOf(form.Handle());
    QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(clicks, std::vector<std::string>{"first"});
    marked->SetEnabled(false);
    QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
    ProcessMessages();
    marked->SetEnabled(true);
    panel->SetVisible(false);
    QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(clicks, std::vector<std::string>{"first"}) << "disabled or hidden: no click";
}

} // namespace
} // namespace kx::fw
