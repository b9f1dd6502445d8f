// The set's list box on a real form offscreen: tab stops in average character widths measured from the real
// font and compared with the stops the list box itself uses, bad tab-stop texts, the horizontal extent
// after adding strings, the controller link and the attached label following the list box.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/lists/ZivListBox.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "tests/support/ThrownMessage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// The average character width of a font as the system measures text: its 52 letters' width over 52.
int AverageCharWidth(const fw::Font& font) {
    fw::Bitmap scratch(8, 8);
    fw::Canvas& canvas = scratch.GetCanvas();
    canvas.SetFont(font);
    return canvas.TextWidth("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52;
}

int TextWidthOf(const fw::Font& font, const std::string& text) {
    fw::Bitmap scratch(8, 8);
    fw::Canvas& canvas = scratch.GetCanvas();
    canvas.SetFont(font);
    return canvas.TextWidth(text);
}

class ZivListBoxTest : public ::testing::Test {
protected:
    ZivListBoxTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 400, 300);
        controller = fw::Create<TZivController>(&form);
        list = fw::Create<TZivListBox>(&form);
        list->SetName("Names");
        list->SetParent(&form);
        list->SetBounds(20, 60, 200, 120);
        list->OnTabStopsChange = [this](fw::Object*) { ++tabChanges; };
        form.Show();
        fw::ProcessMessages();
    }

    std::vector<int> Pixels(int a, int b) { return {a, b}; }

    fw::Form form{nullptr};
    TZivController* controller;
    TZivListBox* list;
    int tabChanges = 0;
};

TEST_F(ZivListBoxTest, TabStopsInCharactersBecomeTheListBoxsOwnPixelStops) {
    ASSERT_TRUE(list->HandleAllocated());
    EXPECT_EQ(list->Controller(), controller);
    const int average = AverageCharWidth(list->GetFont());
    ASSERT_GT(average, 0);

    list->SetTabStops(std::vector<int>{8, 16});
    EXPECT_EQ(list->TabStops(), (std::vector<std::string>{"8", "16"}));
    EXPECT_EQ(tabChanges, 1);
    // The stops go to the window in dialog units and come back exact: the list box draws its tabs there.
    EXPECT_EQ(list->TabStopPixels(), Pixels(8 * average, 16 * average));
    EXPECT_EQ(list->TabStopsInPixels()[1], 16 * average);
    EXPECT_EQ(list->TabStopsInDialogUnits()[0], 8 * average * 4 / fw::GetDialogBaseUnits().Width);

    // The list box draws a tab's text at the first stop: the bar after the tab starts there (the client
    // area begins past the 2-pixel edge, the text 2 pixels into the row).
    list->AddItem("\t|");
    list->Update();
    const auto picture = fw::GrabWindow(list->Handle());
    const fw::Color window = static_cast<fw::Color>(fw::ColorToRGB(list->GetColor()));
    int firstInk = -1;
    for (int x = 2; x < picture->Width() && firstInk < 0; ++x) {
        for (int y = 2; y < 2 + list->ItemHeight(); ++y) {
            if (picture->Pixel(x, y) != window) {
                firstInk = x;
                break;
            }
        }
    }
    EXPECT_GE(firstInk, 2 + 2 + 8 * average);
    EXPECT_LE(firstInk, 2 + 2 + 8 * average + average);
    list->DeleteItem(0);

    // A larger font widens the average character and the stops with it.
    list->GetFont().SetSize(list->GetFont().Size() * 2);
    fw::ProcessMessages();
    const int wider = AverageCharWidth(list->GetFont());
    ASSERT_GT(wider, average);
    EXPECT_EQ(list->TabStopPixels(), Pixels(8 * wider, 16 * wider));

    // No stops: the list box's default ones again.
    list->ClearTabStops();
    EXPECT_TRUE(list->TabStopPixels().empty());
    EXPECT_EQ(tabChanges, 2);
}

TEST_F(ZivListBoxTest, BadTabStopTextsLeaveTheStopsAsTheyWere) {
    const std::vector<std::string> good{"4", " 10 ", "+12"};
    list->SetTabStops(&good);
    const std::vector<int> before = list->TabStopPixels();
    ASSERT_EQ(before.size(), 3u);

    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"8", "abc"}, {""}, {"12x"}, {"99999999999"}, {"-"}}) {
        EXPECT_THROW(list->SetTabStops(&bad), fw::EConvertError) << bad.back();
        EXPECT_EQ(list->TabStops(), good);
        EXPECT_EQ(list->TabStopPixels(), before);
    }
    EXPECT_EQ(tabChanges, 1);

    // More than the tables hold: all are kept, the first hundred applied.
    std::vector<std::string> many;
    for (int i = 1; i <= 130; ++i) {
        many.push_back(std::to_string(i));
    }
    list->SetTabStops(&many);
    EXPECT_EQ(list->TabStops().size(), 130u);
    EXPECT_EQ(list->AppliedTabStopCount(), 100);
    EXPECT_EQ(list->TabStopPixels().size(), 100u);
    EXPECT_EQ(list->TabStopPixels().back(), 100 * AverageCharWidth(list->GetFont()));

    // An absent list clears them.
    list->SetTabStops(static_cast<const std::vector<std::string>*>(nullptr));
    EXPECT_TRUE(list->TabStops().empty());
    EXPECT_TRUE(list->TabStopPixels().empty());
}

TEST_F(ZivListBoxTest, TheHorizontalExtentFollowsTheWidestItem) {
    list->AddItem("short");
    EXPECT_EQ(list->HorizontalExtent(), 0);

    const fw::WindowHandle before = list->Handle();
    list->SetHorizontalScroll(true);
    fw::ProcessMessages();
    EXPECT_NE(list->Handle(), before);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->HorizontalExtent(), TextWidthOf(list->GetFont(), "short") + 5);

    const std::string wide = "a much, much wider item than the list box itself shows";
    list->AddItem(wide);
    list->AddItem("mid");
    EXPECT_EQ(list->HorizontalExtent(), TextWidthOf(list->GetFont(), wide) + 5);

    // With tab stops the item is measured with its tabs expanded.
    list->SetTabStops(std::vector<int>{40});
    list->AddItem("x\ty");
    const int average = AverageCharWidth(list->GetFont());
    EXPECT_EQ(list->HorizontalExtent(),
              std::max(TextWidthOf(list->GetFont(), wide), 40 * average + TextWidthOf(list->GetFont(), "y")) + 5);

    list->DeleteItem(3);
    list->DeleteItem(1);
    EXPECT_EQ(list->HorizontalExtent(), TextWidthOf(list->GetFont(), "short") + 5);
}

TEST_F(ZivListBoxTest, WhileLoadingTheStopsWaitForTheWindowAndTellNobody) {
    fw::Form loaded(nullptr);
    loaded.SetBounds(0, 0, 300, 200);
    loaded.BeginLoading();
    fw::Create<TZivController>(&loaded);
    auto* names = fw::Create<TZivListBox>(&loaded);
    names->SetParent(&loaded);
    int told = 0;
    names->OnTabStopsChange = [&](fw::Object*) { ++told; };
    names->SetTabStops(std::vector<int>{4});
    names->SetHorizontalScroll(true);
    names->AddItem("first");
    loaded.EndLoading();
    EXPECT_EQ(told, 0);
    loaded.Show();
    fw::ProcessMessages();
    ASSERT_TRUE(names->HandleAllocated());
    EXPECT_EQ(names->TabStopPixels(), std::vector<int>{4 * AverageCharWidth(names->GetFont())});
    EXPECT_EQ(names->HorizontalExtent(), TextWidthOf(names->GetFont(), "first") + 5);
}

TEST_F(ZivListBoxTest, WithoutAControllerTheWindowIsNotMade) {
    fw::Form other(nullptr);
    other.SetBounds(0, 0, 200, 200);
    auto* orphan = fw::Create<TZivListBox>(&other);
    orphan->SetParent(&other);
    EXPECT_THROW(orphan->HandleNeeded(), ENoControllerAssigned);
    EXPECT_FALSE(orphan->HandleAllocated());
}

TEST_F(ZivListBoxTest, TheAttachedLabelStaysAboveTheListBox) {
    EXPECT_EQ(test::ThrownMessage<fw::Exception>([&] { list->GetAttachedLabel(); }), "Label not attached");

    list->LabelInfo().SetVisible(true);
    fw::ProcessMessages();
    TZivAttachedLabel* label = list->GetAttachedLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), "NamesLabel1");
    EXPECT_EQ(label->Left(), list->Left());
    EXPECT_EQ(label->Top() + label->Height(), list->Top());

    // The list box moves; the label follows once the posted message runs.
    list->SetBounds(60, 150, 200, 100);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 60);
    EXPECT_EQ(label->Top() + label->Height(), 150);

    // The label moved by hand keeps its new offsets when the list box moves again.
    label->SetBounds(label->Left() + 10, label->Top() - 4, label->Width(), label->Height());
    fw::ProcessMessages();
    EXPECT_EQ(list->LabelInfo().OffsetX(), 10);
    EXPECT_EQ(list->LabelInfo().OffsetY(), -4);
    list->SetBounds(30, 140, 200, 100);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 40);
    EXPECT_EQ(label->Top() + label->Height(), 136);

    list->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    list->SetVisible(true);
    EXPECT_TRUE(label->Visible());

    // Freeing the label detaches it.
    delete label;
    EXPECT_FALSE(list->LabelInfo().Visible());
    EXPECT_THROW(list->GetAttachedLabel(), fw::Exception);
}

} // namespace
} // namespace kx::widgets
