// The check list on a real form offscreen: real clicks on the box and on the text, BoxClickOnly and
// ThreeState, keys, the state lists growing and following the items, the box, mark and grayed pattern read
// back from the grabbed window, glyphs from an image list that is then freed, and bad margins and indexes.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "app/widgets/lists/ZivListBitmaps.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/ImageList.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kx::widgets {
namespace {

using enum TZivCheckState;

constexpr int rowHeight = 18;
// The list box's sunken client edge.
constexpr int edge = 2;

fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

struct StateChange {
    int index;
    TZivCheckState oldState;
    TZivCheckState newState;
    friend bool operator==(const StateChange&, const StateChange&) = default;
};

class ZivCheckListTest : public ::testing::Test {
protected:
    ZivCheckListTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 360, 300);
        fw::Create<TZivController>(&form);
        list = fw::Create<TZivCheckList>(&form);
        list->SetParent(&form);
        list->SetItemHeight(rowHeight);
        list->SetBounds(10, 10, 220, 150);
        list->OnStateChange = [this](fw::Object*, int index, TZivCheckState oldState, TZivCheckState newState) {
            changes.push_back({index, oldState, newState});
        };
        list->OnClick = [this](fw::Object*) { ++clicks; };
        for (int i = 0; i < 5; ++i) {
            list->AddItem("item " + std::to_string(i));
        }
        form.Show();
        fw::ProcessMessages();
    }

    // A click at X (client coordinates) on a row, the double-click interval let pass first so that each
    // click is a press of its own.
    void ClickRow(int row, int x) {
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::mouseClick(widgetOf(*list), Qt::LeftButton, Qt::NoModifier,
                          QPoint(edge + x, edge + row * rowHeight + rowHeight / 2));
        fw::ProcessMessages();
    }
    void ClickBox(int row) { ClickRow(row, 8); }
    void ClickText(int row) { ClickRow(row, 100); }

    std::unique_ptr<fw::Bitmap> Grab() {
        list->Invalidate();
        list->Update();
        return fw::GrabWindow(list->Handle());
    }

    fw::Form form{nullptr};
    TZivCheckList* list;
    std::vector<StateChange> changes;
    int clicks = 0;
};

TEST_F(ZivCheckListTest, ClicksOnTheBoxCycleTheStateAndClicksOnTheTextOnlySelect) {
    EXPECT_EQ(list->Height(), 150);
    EXPECT_TRUE(list->BoxClickOnly());

    ClickBox(1);
    EXPECT_EQ(list->GetStates(1), cbChecked);
    EXPECT_EQ(list->ItemIndex(), 1);
    ClickBox(1);
    EXPECT_EQ(list->GetStates(1), cbUnchecked);
    EXPECT_EQ(changes, (std::vector<StateChange>{{1, cbUnchecked, cbChecked}, {1, cbChecked, cbUnchecked}}));

    // The text selects without touching the state.
    ClickText(3);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(list->GetStates(3), cbUnchecked);
    EXPECT_EQ(changes.size(), 2u);

    // A grayed item set from code becomes checked on the first click.
    list->SetStates(2, cbGrayed);
    ClickBox(2);
    EXPECT_EQ(list->GetStates(2), cbChecked);

    // Without BoxClickOnly the whole row is the box.
    list->SetBoxClickOnly(false);
    ClickText(4);
    EXPECT_EQ(list->GetStates(4), cbChecked);
    EXPECT_EQ(list->ItemIndex(), 4);

    // A double click is two presses: the box goes on and back.
    list->SetBoxClickOnly(true);
    QTest::mouseDClick(widgetOf(*list), Qt::LeftButton, Qt::NoModifier,
                       QPoint(edge + 8, edge + 0 * rowHeight + rowHeight / 2));
    fw::ProcessMessages();
    EXPECT_EQ(list->GetStates(0), cbUnchecked);
}

TEST_F(ZivCheckListTest, ThreeStateClicksGoThroughGrayed) {
    list->SetThreeState(true);
    std::vector<TZivCheckState> seen;
    for (int i = 0; i < 4; ++i) {
        ClickBox(0);
        seen.push_back(list->GetStates(0));
    }
    EXPECT_EQ(seen, (std::vector<TZivCheckState>{cbGrayed, cbChecked, cbUnchecked, cbGrayed}));
}

TEST_F(ZivCheckListTest, AnyCharacterKeyCyclesTheCurrentItemAndClicks) {
    list->SetFocus();
    fw::ProcessMessages();
    QTest::keyClick(widgetOf(*list), Qt::Key_Down);
    QTest::keyClick(widgetOf(*list), Qt::Key_Down);
    fw::ProcessMessages();
    ASSERT_EQ(list->ItemIndex(), 1);
    const int clicksBefore = clicks;
    QTest::keyClick(widgetOf(*list), Qt::Key_Space);
    fw::ProcessMessages();
    EXPECT_EQ(list->GetStates(1), cbChecked);
    EXPECT_EQ(clicks, clicksBefore + 1);
    QTest::keyClick(widgetOf(*list), Qt::Key_Space);
    fw::ProcessMessages();
    EXPECT_EQ(list->GetStates(1), cbUnchecked);
    // Arrow keys move without changing states.
    QTest::keyClick(widgetOf(*list), Qt::Key_Down);
    fw::ProcessMessages();
    EXPECT_EQ(list->GetStateCount(cbUnchecked), 5);
}

TEST_F(ZivCheckListTest, StatesGrowOnDemandAndFollowTheItems) {
    for (int i = 5; i < 10; ++i) {
        list->AddItem("item " + std::to_string(i));
    }
    EXPECT_EQ(list->StoredStateCount(), 0);
    list->SetStates(5, cbChecked);
    EXPECT_EQ(list->StoredStateCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list->GetStates(i), i == 5 ? cbChecked : cbUnchecked) << i;
    }
    // The same state again still tells.
    list->SetStates(5, cbChecked);
    EXPECT_EQ(changes.back(), (StateChange{5, cbChecked, cbChecked}));

    // Indexes outside the items are ignored; reading outside gives the filler.
    const size_t told = changes.size();
    list->SetStates(-1, cbChecked);
    list->SetStates(10, cbChecked);
    list->SetGlyphIndex(10, 3);
    EXPECT_EQ(changes.size(), told);
    EXPECT_EQ(list->GetStates(-5), cbUnchecked);
    EXPECT_EQ(list->GetStates(1000), cbUnchecked);
    EXPECT_EQ(list->GetGlyphIndex(-1), -1);
    EXPECT_EQ(list->GetGlyphIndex(4), -1);

    // Inserting and deleting keep each state with its item.
    list->InsertItem(2, "new");
    EXPECT_EQ(list->GetStates(6), cbChecked);
    EXPECT_EQ(list->GetStates(2), cbUnchecked);
    list->DeleteItem(0);
    list->DeleteItem(0);
    EXPECT_EQ(list->GetStates(4), cbChecked);
    EXPECT_EQ(list->GetStateCount(cbChecked), 1);

    list->SetMultiSelect(true);
    list->SetSelected(0, true);
    list->SetSelected(1, true);
    list->ChangeStateForSelected(cbGrayed);
    list->ChangeStateForNotSelected(cbChecked);
    EXPECT_EQ(list->GetStateCount(cbGrayed), 2);
    EXPECT_EQ(list->GetStateCount(cbChecked), list->Count() - 2);
    list->ChangeStateForAll(cbUnchecked);
    EXPECT_EQ(list->GetStateCount(cbUnchecked), list->Count());
}

TEST_F(ZivCheckListTest, TheBoxIsSunkenOddAndFilledByState) {
    EXPECT_EQ(list->BoxSide(), 15);
    // Margins that leave no box are refused.
    for (const int bad : {0, -3, 9, 40, std::numeric_limits<int>::max()}) {
        list->SetBoxMargin(bad);
        EXPECT_EQ(list->BoxMargin(), 1) << bad;
    }
    list->SetStates(0, cbUnchecked);
    list->SetStates(1, cbChecked);
    list->SetStates(2, cbGrayed);
    const auto picture = Grab();
    ASSERT_TRUE(picture);
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    picture->SaveToFile((folder / "check-list.png").string());

    // Box of row R: from (edge + 1, edge + R * 18 + 1), 15 pixels a side.
    const auto at = [&](int row, int x, int y) { return picture->Pixel(edge + 1 + x, edge + row * rowHeight + 1 + y); };
    // The rings: dark top-left, light bottom-right, black inside the dark, mid tone inside the light.
    EXPECT_EQ(at(0, 0, 5), fw::RGB(80, 100, 128));
    EXPECT_EQ(at(0, 5, 0), fw::RGB(80, 100, 128));
    EXPECT_EQ(at(0, 14, 5), fw::RGB(192, 204, 216));
    EXPECT_EQ(at(0, 5, 14), fw::RGB(192, 204, 216));
    EXPECT_EQ(at(0, 1, 5), fw::clBlack);
    EXPECT_EQ(at(0, 13, 5), fw::RGB(128, 152, 176));
    // Nothing outside the box's 15 pixels (the row's background to the right of it up to the text).
    EXPECT_EQ(at(0, 15, 5), rgbOf(fw::clWindow));

    // Unchecked: a plain white box. Checked: the window-text mark on white. Grayed: the mark over the grey
    // and white pattern.
    std::set<fw::Color> unchecked, checked, grayed;
    for (int y = 2; y < 13; ++y) {
        for (int x = 2; x < 13; ++x) {
            unchecked.insert(at(0, x, y));
            checked.insert(at(1, x, y));
            grayed.insert(at(2, x, y));
        }
    }
    EXPECT_EQ(unchecked, (std::set<fw::Color>{fw::clWhite}));
    EXPECT_EQ(checked, (std::set<fw::Color>{fw::clWhite, rgbOf(fw::clWindowText)}));
    EXPECT_EQ(grayed, (std::set<fw::Color>{fw::clWhite, rgbOf(fw::clWindowText), fw::RGB(128, 128, 128)}));
    // The pattern alternates pixel by pixel in the grayed box's corner, away from the mark.
    EXPECT_NE(at(2, 2, 11), at(2, 3, 11));
    EXPECT_NE(at(2, 2, 11), at(2, 2, 12));

    // The cross is a mark too, and a wider margin a smaller box.
    list->SetCheckStyle(TZivCheckStyle::csX);
    list->SetBoxMargin(2);
    EXPECT_EQ(list->BoxSide(), 13);
    const auto crossed = Grab();
    EXPECT_EQ(crossed->Pixel(edge + 2 + 6, rowHeight + edge + 2 + 6), rgbOf(fw::clWindowText));
    EXPECT_EQ(crossed->Pixel(edge + 2 + 6, edge + 2 + 6), fw::clWhite);
}

TEST_F(ZivCheckListTest, GlyphsComeFromTheImageListUntilItIsFreed) {
    auto* images = fw::Create<fw::ImageList>(&form, 12, 12);
    fw::Bitmap red(12, 12);
    red.GetCanvas().GetBrush().SetColor(fw::clRed);
    red.GetCanvas().FillRect({0, 0, 12, 12});
    images->Add(red, nullptr);
    list->SetGlyphs(images);
    list->SetShowGlyphs(true);
    list->SetGlyphIndex(3, 0);
    EXPECT_EQ(list->GetGlyphIndex(3), 0);
    EXPECT_EQ(list->GetGlyphIndex(2), -1);

    // The glyph stands right of the box (2 * margin + side = 17), centred in the row.
    auto picture = Grab();
    const int y = edge + 3 * rowHeight + rowHeight / 2;
    EXPECT_EQ(picture->Pixel(edge + 17 + 5, y), fw::clRed);
    EXPECT_NE(picture->Pixel(edge + 17 + 5, y - rowHeight), fw::clRed);

    // A list freed first leaves the image list's listeners.
    auto* other = fw::Create<TZivCheckList>(&form);
    other->SetGlyphs(images);
    EXPECT_EQ(images->ListenerCount(), 2);
    delete other;
    EXPECT_EQ(images->ListenerCount(), 1);

    delete images;
    EXPECT_EQ(list->Glyphs(), nullptr);
    picture = Grab();
    EXPECT_NE(picture->Pixel(edge + 17 + 5, y), fw::clRed);
}

TEST_F(ZivCheckListTest, TheExtentLeavesRoomForTheBoxAndDoubleClicksFollowTheSetting) {
    list->SetHorizontalScroll(true);
    fw::ProcessMessages();
    fw::Bitmap scratch(8, 8);
    scratch.GetCanvas().SetFont(list->GetFont());
    const std::string wide = "a very long item that needs the horizontal bar";
    list->AddItem(wide);
    EXPECT_EQ(list->HorizontalExtent(), scratch.GetCanvas().TextWidth(wide) + 5 + 16);
    // The states survived the new window.
    EXPECT_EQ(list->Count(), 6);

    EXPECT_TRUE(list->WantDblClicks());
    int doubleClicks = 0;
    list->OnDblClick = [&](fw::Object*) { ++doubleClicks; };
    QTest::mouseDClick(widgetOf(*list), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 100, edge + 5));
    fw::ProcessMessages();
    EXPECT_EQ(doubleClicks, 1);
    list->SetWantDblClicks(false);
    fw::ProcessMessages();
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::mouseDClick(widgetOf(*list), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 100, edge + 5));
    fw::ProcessMessages();
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(ZivCheckListTest, TheGrayPatternIsAResourceOfTheSet) {
    RegisterZivListBitmaps();
    const auto pattern = LoadBaseBitmap("ZVGRAYBITMAP");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->Width(), 8);
    EXPECT_EQ(pattern->Height(), 8);
    EXPECT_EQ(pattern->Pixel(0, 0), fw::RGB(128, 128, 128));
    EXPECT_EQ(pattern->Pixel(1, 0), fw::clWhite);
    EXPECT_EQ(pattern->Pixel(0, 1), fw::clWhite);
}

TEST_F(ZivCheckListTest, TheLabelFollowsTheListOnItsOwnMessage) {
    list->LabelInfo().SetVisible(true);
    fw::ProcessMessages();
    TZivAttachedLabel* label = list->GetAttachedLabel();
    ASSERT_NE(label, nullptr);
    const int labelLeft = label->Left();
    // The list moves; the label stays until the list's posted message to itself re-places it.
    list->SetBounds(40, 60, 220, 150);
    EXPECT_EQ(label->Left(), labelLeft);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 40);
    EXPECT_EQ(label->Top() + label->Height(), 60);
}

} // namespace
} // namespace kx::widgets
