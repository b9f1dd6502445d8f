// The page button bar on a real form offscreen, as the database editor has it: five pages filling a 530 x 440
// window. The buttons of the pages up to the active one stack at the top and the later ones at the bottom,
// with the active page between them; a click on a button and Alt with a caption's marked letter change the
// page through OnChanging (which may refuse) and OnChange; a press dragged off, a click on the active page's
// button and a disabled bar change nothing; the faces read back raised and sunk while pressed.
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace kx::fw {

// Rectangles in failure messages as their four edges.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}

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

constexpr std::array<const char*, 5> kCaptions{"&Products", "Processes/&Locations", "&Users", "S&ettings",
                                               "Co&rrective Actions"};

// A 530 x 440 form filled by a bar of five pages (tags 1 to 5), each page holding one check box; the first
// page's box carries the last page's accelerator letter. OnChanging and OnChange are recorded, and
// OnChanging refuses while `refuse` is set.
class ButtonBarTest : public ::testing::Test {
protected:
    ButtonBarTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 530, 440);
        bar = Create<ButtonBar>(&form);
        bar->SetParent(&form);
        bar->SetAlign(Align::alClient);
        bar->SetAnimationSteps(16);
        bar->SetAnimationTime(32);
        for (size_t i = 0; i < kCaptions.size(); ++i) {
            pages[i] = new ButtonBarPage(bar);
            pages[i]->SetCaption(kCaptions[i]);
            pages[i]->SetTag(static_cast<int>(i) + 1);
            boxes[i] = Create<CheckBox>(&form);
            boxes[i]->SetParent(pages[i]);
            boxes[i]->SetBounds(10, 10, 150, 17);
            boxes[i]->SetCaption(i == 0 ? "Co&rrective action" : "Box " + std::to_string(i));
        }
        bar->OnChanging = [this](Object* sender, ButtonBarPage* page, bool& allow) {
            EXPECT_EQ(sender, bar);
            events.push_back("changing " + std::to_string(page->Tag()) + " from " +
                             std::to_string(bar->ActivePage()->Tag()));
            allow = !refuse;
        };
        bar->OnChange = [this](Object*) { events.push_back("change " + std::to_string(bar->ActivePage()->Tag())); };
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(qt::PeerOf(form.Handle())));
        ProcessMessages();
    }

    QWidget* BarWidget() { return qt::PeerOf(bar->Handle()); }
    QPoint Middle(int index) {
        const Rect r = bar->PageButtonRect(index);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void ClickButton(int index) {
        QTest::mouseClick(BarWidget(), Qt::LeftButton, Qt::NoModifier, Middle(index));
        ProcessMessages();
    }
    // Alt+Key typed while the active page's check box has the focus.
    void TypeAlt(Qt::Key key) {
        CheckBox* focused = boxes[static_cast<size_t>(bar->ActivePage()->PageIndex())];
        focused->SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), focused->Handle());
        QTest::keyClick(qt::PeerOf(focused->Handle()), key, Qt::AltModifier);
        ProcessMessages();
    }
    int ActiveIndex() const { return bar->ActivePage()->PageIndex(); }

    Form form{nullptr};
    ButtonBar* bar;
    std::array<ButtonBarPage*, 5> pages{};
    std::array<CheckBox*, 5> boxes{};
    std::vector<std::string> events;
    bool refuse = false;
};

TEST_F(ButtonBarTest, ButtonsStackAboveAndBelowTheActivePageWhichFillsTheSpaceBetween) {
    EXPECT_EQ(bar->AnimationSteps(), 16);
    EXPECT_EQ(bar->AnimationTime(), 32);
    const int width = bar->ClientWidth();
    const int height = bar->ClientHeight();
    const int h = bar->ButtonHeight();
    ASSERT_GE(h, 22);
    ASSERT_GT(height, 5 * h);

    for (const int active : {0, 2, 4}) {
        SCOPED_TRACE("active page " + std::to_string(active));
        bar->SetActivePage(pages[static_cast<size_t>(active)]);
        ProcessMessages();
        for (int i = 0; i < 5; ++i) {
            const int top = i <= active ? i * h : height - (5 - i) * h;
            EXPECT_EQ(bar->PageButtonRect(i), (Rect{0, top, width, top + h})) << "button " << i;
            EXPECT_EQ(pages[static_cast<size_t>(i)]->Visible(), i == active) << "page " << i;
        }
        EXPECT_EQ(pages[static_cast<size_t>(active)]->BoundsRect(),
                  (Rect{0, (active + 1) * h, width, height - (4 - active) * h}));
    }
    // SetActivePage in code asks nothing and tells nothing.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(bar->PageButtonRect(5), Rect{});

    // The layout follows the window's size.
    form.SetBounds(0, 0, 600, 520);
    ProcessMessages();
    EXPECT_EQ(pages[4]->BoundsRect(), (Rect{0, 5 * h, bar->ClientWidth(), bar->ClientHeight()}));
    EXPECT_GT(bar->ClientHeight(), height);
}

TEST_F(ButtonBarTest, AClickAsksOnChangingThenChangesThePageAndTellsOnChange) {
    // The focus leaves the page that goes out of sight for the new page's first control.
    boxes[0]->SetFocus();
    ProcessMessages();
    ClickButton(3);
    EXPECT_EQ(GetFocus(), boxes[3]->Handle());
    EXPECT_EQ(ActiveIndex(), 3);
    EXPECT_TRUE(pages[3]->Visible());
    EXPECT_FALSE(pages[0]->Visible());
    ClickButton(1);
    EXPECT_EQ(events, (std::vector<std::string>{"changing 4 from 1", "change 4", "changing 2 from 4", "change 2"}));

    // Refused: the page stays and OnChange does not come.
    events.clear();
    refuse = true;
    ClickButton(4);
    EXPECT_EQ(ActiveIndex(), 1);
    EXPECT_TRUE(pages[1]->Visible());
    EXPECT_FALSE(pages[4]->Visible());
    EXPECT_EQ(events, (std::vector<std::string>{"changing 5 from 2"}));
    refuse = false;

    // The active page's button, a press dragged off its button, and a disabled bar: nothing is asked.
    events.clear();
    ClickButton(1);
    QTest::mousePress(BarWidget(), Qt::LeftButton, Qt::NoModifier, Middle(4));
    QTest::mouseMove(BarWidget(), Middle(3));
    QTest::mouseRelease(BarWidget(), Qt::LeftButton, Qt::NoModifier, Middle(3));
    ProcessMessages();
    bar->SetEnabled(false);
    ProcessMessages();
    ClickButton(0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ActiveIndex(), 1);

    // ClickPageButton runs the same steps as the user's click.
    bar->SetEnabled(true);
    EXPECT_TRUE(bar->ClickPageButton(0));
    EXPECT_FALSE(bar->ClickPageButton(0));
    EXPECT_FALSE(bar->ClickPageButton(7));
    EXPECT_EQ(events, (std::vector<std::string>{"changing 1 from 2", "change 1"}));
}

TEST_F(ButtonBarTest, AltWithACaptionsMarkedLetterClicksThatPagesButton) {
    TypeAlt(Qt::Key_L);
    EXPECT_EQ(ActiveIndex(), 1);
    TypeAlt(Qt::Key_E);
    EXPECT_EQ(ActiveIndex(), 3);
    EXPECT_EQ(events, (std::vector<std::string>{"changing 2 from 1", "change 2", "changing 4 from 2", "change 4"}));

    // Refused: the page stays.
    events.clear();
    refuse = true;
    TypeAlt(Qt::Key_P);
    EXPECT_EQ(ActiveIndex(), 3);
    EXPECT_EQ(events, (std::vector<std::string>{"changing 1 from 4"}));
    refuse = false;

    // The page buttons hear the letter before the controls on the pages: the first page's check box, whose
    // caption marks the same letter as the last page's, is left alone.
    bar->SetActivePage(pages[0]);
    events.clear();
    TypeAlt(Qt::Key_R);
    EXPECT_EQ(ActiveIndex(), 4);
    EXPECT_FALSE(boxes[0]->Checked());
    EXPECT_EQ(events, (std::vector<std::string>{"changing 5 from 1", "change 5"}));
}

TEST_F(ButtonBarTest, FacesAreRaisedAndSinkWhileTheButtonIsHeld) {
    const Rect button = bar->PageButtonRect(4);
    auto picture = GrabWindow(bar->Handle());
    // Inside the outline: the highlight on the top and left edges of a raised face.
    EXPECT_EQ(picture->Pixel(button.Left + 1, button.Top + 5), rgbOf(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(button.Left + 5, button.Top + 1), rgbOf(clBtnHighlight));
    picture->SaveToFile(PicturePath("01-first-page.png"));

    QTest::mousePress(BarWidget(), Qt::LeftButton, Qt::NoModifier, Middle(4));
    ProcessMessages();
    picture = GrabWindow(bar->Handle());
    EXPECT_EQ(picture->Pixel(button.Left + 1, button.Top + 5), rgbOf(clBtnShadow));
    QTest::mouseRelease(BarWidget(), Qt::LeftButton, Qt::NoModifier, Middle(4));
    ProcessMessages();
    EXPECT_EQ(ActiveIndex(), 4);

    bar->SetActivePage(pages[2]);
    ProcessMessages();
    GrabWindow(form.Handle())->SaveToFile(PicturePath("02-middle-page.png"));
}

TEST_F(ButtonBarTest, FreeingTheActivePageMakesTheFirstActive) {
    bar->SetActivePage(pages[2]);
    delete pages[2];
    ProcessMessages();
    EXPECT_EQ(bar->PageCount(), 4);
    EXPECT_EQ(bar->ActivePage(), pages[0]);
    EXPECT_TRUE(pages[0]->Visible());
    EXPECT_EQ(pages[0]->BoundsRect(),
              (Rect{0, bar->ButtonHeight(), bar->ClientWidth(), bar->ClientHeight() - 3 * bar->ButtonHeight()}));
    EXPECT_EQ(pages[3]->PageIndex(), 2);
}

} // namespace
} // namespace kx::fw
