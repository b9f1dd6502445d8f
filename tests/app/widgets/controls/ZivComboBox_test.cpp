// The set's combo box on a real form offscreen with a controller: the recent part of the list (order,
// colour and the grey band under it, read from a grab of the dropped list), the regular-item view (List,
// ListIndex), completion of a typed prefix after the key delay on a replaced clock, Return, Home and End,
// the hot-track faces as pixels, borders, the attached label, and the errors.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivTimerPool.h"
#include "app/widgets/controls/ZivComboBox.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Cursors.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Messages.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"
#include "tests/support/ThrownMessage.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

std::vector<std::string> TextsOf(const fw::StringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) {
        texts.push_back(list.Strings(i));
    }
    return texts;
}

using Texts = std::vector<std::string>;

class ZivComboBoxTest : public ::testing::Test {
protected:
    ZivComboBoxTest() : clock(100000), scopedClock(clock) {
        previousBeep = fw::SetBeepHandler([this](uint32_t) { ++beeps; });
        form.SetBounds(0, 0, 320, 240);
        controller = fw::Create<TZivController>(&form);
        combo = fw::Create<TZivComboBox>(&form);
        combo->SetName("ZivComboBox1");
        combo->SetParent(&form);
        combo->SetBounds(10, 40, 150, 21);
        for (const char* s : {"A", "B", "C", "D"}) {
            combo->AddItem(s, nullptr);
        }
        form.Show();
        fw::ProcessMessages();
    }
    ~ZivComboBoxTest() override { fw::SetBeepHandler(previousBeep); }

    // Chooses the regular item at Index as a user does: the list drops, the item is taken, the list closes.
    void Choose(int index) {
        combo->SetDroppedDown(true);
        fw::ProcessMessages();
        combo->SetItemIndex(combo->MRUCount() + index);
        combo->SetDroppedDown(false);
        fw::ProcessMessages();
    }

    // Lets the key delay pass on the replaced clock and runs the pool's firing pass.
    void PassKeyDelay() {
        clock.Advance(static_cast<uint64_t>(combo->KeyDelay()) + 1);
        controller->TimerPool().DoTriggerNotification();
        fw::ProcessMessages();
    }

    QWidget* EditWidget() { return fw::qt::PeerOf(combo->EditHandle()); }

    platform::FakeClock clock;
    platform::ScopedClock scopedClock;
    fw::BeepHandler previousBeep;
    int beeps = 0;
    fw::Form form{nullptr};
    TZivController* controller = nullptr;
    TZivComboBox* combo = nullptr;
};

TEST_F(ZivComboBoxTest, ChosenItemsStandAtTheTopMostRecentFirst) {
    int selectionChanges = 0;
    combo->OnSelectionChange = [&](fw::Object*) { ++selectionChanges; };
    Choose(1); // B
    Choose(2); // C
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"C", "B", "A", "B", "C", "D"}));
    EXPECT_EQ(combo->MRUCount(), 2);
    EXPECT_EQ(TextsOf(combo->List()), (Texts{"A", "B", "C", "D"}));
    EXPECT_EQ(combo->Text(), "C");
    EXPECT_EQ(combo->ListIndex(), 2);
    EXPECT_EQ(selectionChanges, 2);
    // The last recent item carries the 3 pixels of the band.
    EXPECT_EQ(combo->ItemHeightOf(1), combo->ItemHeight() + 3);
    EXPECT_EQ(combo->ItemHeightOf(0), combo->ItemHeight());
    Choose(1); // B again: it moves up, nothing is added
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"B", "C", "A", "B", "C", "D"}));
    EXPECT_EQ(combo->ListIndex(), 1);
    // The fourth distinct choice pushes the oldest out at MRUListCount 3.
    Choose(0);
    Choose(3);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"D", "A", "B", "A", "B", "C", "D"}));
}

TEST_F(ZivComboBoxTest, TheDroppedListShowsTheRecentColourAndAGreyBand) {
    combo->SetMRUListColor(fw::RGB(0xE0, 0xF0, 0xFF));
    Choose(1);
    Choose(2);
    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    ASSERT_NE(combo->ListHandle(), 0u);
    const std::unique_ptr<fw::Bitmap> list = fw::GrabWindow(combo->ListHandle());
    ASSERT_NE(list, nullptr);
    const int h = combo->ItemHeight();
    const int x = list->Width() - 30; // right of any text, left of a scroll bar
    // The list has a one-pixel frame; the last recent item is 3 pixels taller than the others.
    const int bandBottom = 1 + 2 * h + 3;
    // Items 0 and 1 are recent and shown in the recent colour (the chosen item is the regular C).
    EXPECT_EQ(list->Pixel(x, 1 + h / 2), fw::RGB(0xE0, 0xF0, 0xFF));
    EXPECT_EQ(list->Pixel(x, bandBottom - 2), fw::RGB(0xE0, 0xF0, 0xFF));
    // The band: grey rows at the top and bottom of the last 3 pixel rows of item 1.
    EXPECT_EQ(list->Pixel(x, bandBottom - 1), fw::ColorToRGB(fw::clGrayText));
    EXPECT_EQ(list->Pixel(x, bandBottom - 3), fw::ColorToRGB(fw::clGrayText));
    // A regular item below it has the control's colour.
    EXPECT_EQ(list->Pixel(x, bandBottom + h / 2), fw::ColorToRGB(combo->GetColor()));
    combo->SetDroppedDown(false);
    fw::ProcessMessages();
}

TEST_F(ZivComboBoxTest, ItemEdgeCases) {
    EXPECT_EQ(combo->AddItem("B", nullptr), -1);
    EXPECT_EQ(combo->AddItem("b", nullptr), -1); // texts match without regard to case
    EXPECT_EQ(combo->Items().Count(), 4);
    Choose(1);
    EXPECT_EQ(combo->AddItem("E", nullptr), 4); // the index within the regular items
    for (const int index : {5, 6, -2}) {
        combo->SetListIndex(index);
        EXPECT_EQ(combo->ListIndex(), -1) << index;
        EXPECT_EQ(combo->ItemIndex(), -1) << index;
    }
    combo->SetListIndex(4);
    EXPECT_EQ(combo->Text(), "E");
    combo->InsertItem(5, "X", nullptr); // beyond the regular items: nothing
    combo->InsertItem(-1, "X", nullptr);
    EXPECT_EQ(TextsOf(combo->List()), (Texts{"A", "B", "C", "D", "E"}));
    combo->InsertItem(0, "Z", nullptr);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"B", "Z", "A", "B", "C", "D", "E"}));
    // Removing the selected item empties the text and tells of the change; a recent copy goes as well.
    int selectionChanges = 0;
    combo->OnSelectionChange = [&](fw::Object*) { ++selectionChanges; };
    combo->SetListIndex(2);
    ASSERT_EQ(combo->Text(), "B");
    combo->RemoveItem("B");
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"Z", "A", "C", "D", "E"}));
    EXPECT_EQ(combo->MRUCount(), 0);
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(selectionChanges, 1);
}

TEST_F(ZivComboBoxTest, ZeroRecentItemsRemovesTheRecentPartAndKeepsTheRest) {
    Choose(1);
    Choose(2);
    combo->SetMRUListCount(0);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"A", "B", "C", "D"}));
    EXPECT_EQ(combo->MRUCount(), 0);
    Choose(3);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"A", "B", "C", "D"}));
    EXPECT_EQ(combo->ListIndex(), 3);
}

TEST_F(ZivComboBoxTest, AssignedItemsKeepOnlyTheRecentItemsTheyHold) {
    Choose(1);
    Choose(2);
    fw::StringList fresh;
    for (const char* s : {"B", "X", "Y"}) {
        fresh.Add(s);
    }
    combo->AssignItems(fresh);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"B", "B", "X", "Y"}));
    EXPECT_EQ(TextsOf(combo->List()), (Texts{"B", "X", "Y"}));
    combo->ClearItems();
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(combo->MRUList().Items().Count(), 0);
}

TEST_F(ZivComboBoxTest, AssignedItemsGiveTheKeptRecentItemTheirObject) {
    fw::Object before;
    fw::Object after;
    combo->ClearItems();
    combo->AddItem("A", &before);
    combo->AddItem("B", nullptr);
    Choose(0);
    ASSERT_EQ(combo->Items().Objects(0), &before);
    fw::StringList fresh;
    fresh.AddObject("B", nullptr);
    fresh.AddObject("A", &after);
    combo->AssignItems(fresh);
    ASSERT_EQ(TextsOf(combo->Items()), (Texts{"A", "B", "A"}));
    EXPECT_EQ(combo->Items().Objects(0), &after);
    EXPECT_EQ(combo->MRUList().Items().Objects(0), &after);
}

TEST_F(ZivComboBoxTest, ATypedTextThatNamesNoItemOutlivesARebuild) {
    Choose(1);
    combo->SetFocus();
    fw::ProcessMessages();
    combo->SetText("");
    combo->SetAutoSearch(false);
    QTest::keyClicks(EditWidget(), "xy");
    fw::ProcessMessages();
    ASSERT_EQ(combo->Text(), "xy");
    combo->AddItem("E", nullptr);
    EXPECT_EQ(combo->Text(), "xy");
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->RemoveItem("B");
    EXPECT_EQ(combo->Text(), "xy");
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"A", "C", "D", "E"}));
}

TEST_F(ZivComboBoxTest, HomeAndEndSelectTheFirstAndLastItemWhenNotStandard) {
    Choose(2);
    combo->SetFocus();
    fw::ProcessMessages();
    int changes = 0;
    combo->OnChange = [&](fw::Object*) { ++changes; };
    combo->SetStandardHomeEnd(false);
    QTest::keyClick(EditWidget(), Qt::Key_Home);
    fw::ProcessMessages();
    EXPECT_EQ(combo->ItemIndex(), 0); // the recent item
    EXPECT_EQ(combo->Text(), "C");
    EXPECT_EQ(combo->ListIndex(), 2); // a recent item counts as the regular item it copies
    QTest::keyClick(EditWidget(), Qt::Key_End);
    fw::ProcessMessages();
    EXPECT_EQ(combo->ItemIndex(), combo->Items().Count() - 1);
    EXPECT_EQ(combo->Text(), "D");
    EXPECT_GE(changes, 2);
    // Standard Home and End move the caret in the text only.
    combo->SetStandardHomeEnd(true);
    QTest::keyClick(EditWidget(), Qt::Key_Home);
    fw::ProcessMessages();
    EXPECT_EQ(combo->Text(), "D");
    EXPECT_EQ(combo->SelStart(), 0);
}

TEST_F(ZivComboBoxTest, ReturnCompletesATypedPrefixOrBeeps) {
    combo->ClearItems();
    for (const char* s : {"apple", "abc", "abd"}) {
        combo->AddItem(s, nullptr);
    }
    combo->SetFocus();
    fw::ProcessMessages();
    int clicks = 0;
    combo->OnClick = [&](fw::Object*) { ++clicks; };
    combo->SetText("AB");
    QTest::keyClick(EditWidget(), Qt::Key_Return);
    fw::ProcessMessages();
    EXPECT_EQ(combo->Text(), "abc");
    EXPECT_EQ(combo->SelStart(), 0);
    EXPECT_EQ(combo->SelLength(), 3);
    EXPECT_GE(clicks, 1);
    EXPECT_EQ(beeps, 0);
    combo->SetText("xyz");
    QTest::keyClick(EditWidget(), Qt::Key_Return);
    fw::ProcessMessages();
    EXPECT_EQ(combo->Text(), "xyz");
    EXPECT_EQ(beeps, 1);
}

TEST_F(ZivComboBoxTest, TypingCompletesAfterTheKeyDelayButNotAfterBackspace) {
    combo->ClearItems();
    for (const char* s : {"abc", "abd"}) {
        combo->AddItem(s, nullptr);
    }
    combo->SetFocus();
    fw::ProcessMessages();
    QTest::keyClicks(EditWidget(), "ab");
    fw::ProcessMessages();
    EXPECT_EQ(combo->Text(), "ab");
    // Not yet: the delay has not passed.
    clock.Advance(static_cast<uint64_t>(combo->KeyDelay()) - 100);
    controller->TimerPool().DoTriggerNotification();
    EXPECT_EQ(combo->Text(), "ab");
    PassKeyDelay();
    EXPECT_EQ(combo->Text(), "abc");
    EXPECT_EQ(combo->SelStart(), 2);
    EXPECT_EQ(combo->SelLength(), 1);

    // Backspace takes the selected 'c' away; no completion puts it back.
    QTest::keyClick(EditWidget(), Qt::Key_Backspace);
    fw::ProcessMessages();
    EXPECT_EQ(combo->Text(), "ab");
    PassKeyDelay();
    EXPECT_EQ(combo->Text(), "ab");

    // Without AutoSearch nothing is completed.
    combo->SetText("");
    combo->SetAutoSearch(false);
    QTest::keyClicks(EditWidget(), "ab");
    PassKeyDelay();
    EXPECT_EQ(combo->Text(), "ab");
}

// The hot-track face: W x H = 150 x 21, the button's left edge B = 135.
class ZivComboBoxHotTrackTest : public ZivComboBoxTest {
protected:
    ZivComboBoxHotTrackTest() {
        // The focus rests on another control: a focused box shows the active face.
        auto* other = fw::Create<fw::Edit>(&form);
        other->SetParent(&form);
        other->SetBounds(10, 120, 100, 21);
        other->SetFocus();
        fw::ProcessMessages();
        combo->SetOcbStyle(TZivComboStyle::ocsDropDownList);
        combo->SetColor(fw::clWhite);
        TZivHTColors colors;
        colors.SetHighlight(fw::clLime);
        colors.SetShadow(fw::clRed);
        combo->SetHTColors(colors);
        combo->SetHotTrack(true);
        combo->SetListIndex(1);
        fw::ProcessMessages();
    }
    std::unique_ptr<fw::Bitmap> Face() {
        combo->Invalidate();
        fw::ProcessMessages();
        return fw::GrabWindow(combo->Handle());
    }
};

TEST_F(ZivComboBoxHotTrackTest, FlatWhenNeitherHotNorFocused) {
    ASSERT_FALSE(combo->Hot());
    const auto face = Face();
    const int b = 150 - 15;
    const int h = 21;
    EXPECT_EQ(face->Pixel(1, 1), fw::clWhite);             // no frame
    EXPECT_EQ(face->Pixel(148, 19), fw::clWhite);          // no frame
    EXPECT_EQ(face->Pixel(b + 5, h / 2 + 1), fw::clBlack); // the arrow's tip
    EXPECT_EQ(face->Pixel(b + 8, 6), fw::clWhite);         // no button face
}

TEST_F(ZivComboBoxHotTrackTest, ActiveWhenHotWithFrameAndButtonFace) {
    combo->Perform(fw::WM_NCHITTEST, 0, 0);
    ASSERT_TRUE(combo->Hot());
    const auto face = Face();
    const int w = 150;
    const int h = 21;
    const int b = w - 15;
    EXPECT_EQ(face->Pixel(1, 10), fw::clRed);      // shadow, left
    EXPECT_EQ(face->Pixel(60, 1), fw::clRed);      // shadow, top
    EXPECT_EQ(face->Pixel(w - 2, 10), fw::clLime); // highlight, right
    EXPECT_EQ(face->Pixel(60, h - 2), fw::clLime); // highlight, bottom
    EXPECT_EQ(face->Pixel(b + 8, 5), fw::ColorToRGB(fw::clBtnFace));
    EXPECT_EQ(face->Pixel(b + 5, h / 2 + 1), fw::clBlack);
    // Focused, the chosen item of a choice-only box shows selected in the face.
    combo->SetFocus();
    fw::ProcessMessages();
    const auto focused = Face();
    EXPECT_EQ(focused->Pixel(b - 10, 8), fw::ColorToRGB(fw::clHighlight));
    EXPECT_EQ(focused->Pixel(b - 2, 8), fw::clWhite); // the line that ends the active look
    // Without the frame only the button face shows.
    combo->SetHTBorder(false);
    const auto plain = Face();
    EXPECT_EQ(plain->Pixel(1, 10), fw::clWhite);
    EXPECT_EQ(plain->Pixel(b + 8, 5), fw::ColorToRGB(fw::clBtnFace));
}

TEST_F(ZivComboBoxHotTrackTest, HotEndsWhenThePointerLeavesAndDroppedShowsThePressedButton) {
    // A real move of the pointer over the box makes it hot.
    QTest::mouseMove(fw::qt::PeerOf(combo->Handle()), QPoint(20, 10));
    fw::ProcessMessages();
    ASSERT_TRUE(combo->Hot());
    const fw::Point inside = combo->ClientToScreen({20, 10});
    fw::SetCursorPosForTests(inside);
    clock.Advance(200);
    controller->TimerPool().DoTriggerNotification();
    EXPECT_TRUE(combo->Hot()); // still over the box
    fw::SetCursorPosForTests({inside.X + 400, inside.Y + 400});
    clock.Advance(200);
    controller->TimerPool().DoTriggerNotification();
    EXPECT_FALSE(combo->Hot());

    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    const auto face = Face();
    const int w = 150;
    const int h = 21;
    const int b = w - 15;
    EXPECT_EQ(face->Pixel(b + 6, h / 2 + 2), fw::clBlack);                // the arrow, one pixel lower
    EXPECT_EQ(face->Pixel(b, 8), fw::ColorToRGB(fw::clBtnShadow));        // pressed button: shadow left
    EXPECT_EQ(face->Pixel(w - 4, 8), fw::ColorToRGB(fw::clBtnHighlight)); // and highlight right
    EXPECT_EQ(face->Pixel(1, 10), fw::clRed);                             // the frame
    combo->SetDroppedDown(false);
    fw::ProcessMessages();
}

TEST_F(ZivComboBoxTest, LeavingTheBoxAddsItsItemToTheRecentItems) {
    auto* other = fw::Create<fw::Edit>(&form);
    other->SetParent(&form);
    other->SetBounds(10, 120, 100, 21);
    combo->SetFocus();
    fw::ProcessMessages();
    combo->SetListIndex(3);
    other->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(TextsOf(combo->MRUList().Items()), (Texts{"D"}));
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"D", "A", "B", "C", "D"}));
    EXPECT_EQ(combo->ItemHeightOf(0), combo->ItemHeight() + 3); // the band under the new recent item
    // With the recent items full, the one left behind goes to the top and the oldest drops out at once.
    Choose(0);
    Choose(1);
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"B", "A", "D", "A", "B", "C", "D"}));
    combo->SetFocus();
    fw::ProcessMessages();
    combo->SetListIndex(2);
    other->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(TextsOf(combo->Items()), (Texts{"C", "B", "A", "A", "B", "C", "D"}));
    EXPECT_EQ(combo->ItemHeightOf(2), combo->ItemHeight() + 3);
    EXPECT_EQ(combo->Text(), "C");
    EXPECT_EQ(combo->ListIndex(), 2);
}

TEST(ZivComboBoxLoading, LoadedFindsTheControllerAndStartsTheHotTimer) {
    fw::Form form(nullptr);
    form.BeginLoading();
    auto* controller = fw::Create<TZivController>(&form);
    auto* combo = fw::Create<TZivComboBox>(&form);
    combo->SetParent(&form);
    combo->SetHotTrack(true);
    const int triggers = controller->TimerPool().GetTriggerCount();
    form.EndLoading();
    EXPECT_EQ(combo->Controller(), controller);
    EXPECT_EQ(controller->TimerPool().GetTriggerCount(), triggers + 1);
    combo->SetHotTrack(false);
    EXPECT_EQ(controller->TimerPool().GetTriggerCount(), triggers);
}

TEST(ZivComboBoxLoading, LoadedWithoutAControllerRaises) {
    fw::Form form(nullptr);
    form.BeginLoading();
    auto* combo = fw::Create<TZivComboBox>(&form);
    combo->SetParent(&form);
    EXPECT_THROW(form.EndLoading(), ENoControllerAssigned);
}

TEST_F(ZivComboBoxTest, BordersReplaceTheFrameAndDrawTheirLines) {
    combo->Borders().LeftBorder().SetPenColor(fw::clRed);
    combo->Borders().LeftBorder().SetEnabled(true);
    EXPECT_TRUE(combo->HotTrack());
    EXPECT_FALSE(combo->HotTrackBorder());
    EXPECT_FALSE(combo->Ctl3D());
    fw::ProcessMessages();
    combo->Invalidate();
    fw::ProcessMessages();
    const auto face = fw::GrabWindow(combo->Handle());
    EXPECT_EQ(face->Pixel(0, 10), fw::clRed);
    EXPECT_EQ(face->Pixel(1, 10), fw::clRed);
    combo->Borders().LeftBorder().SetEnabled(false);
    EXPECT_FALSE(combo->HotTrack());
    EXPECT_TRUE(combo->Ctl3D());
}

TEST_F(ZivComboBoxTest, AThinBottomBorderShowsOnTheLastRow) {
    for (const int width : {1, 2, 3}) {
        TZivBorder& bottom = combo->Borders().BottomBorder();
        bottom.SetPenColor(fw::clRed);
        bottom.SetPenWidth(width);
        bottom.SetEnabled(true);
        fw::ProcessMessages();
        combo->Invalidate();
        fw::ProcessMessages();
        const auto face = fw::GrabWindow(combo->Handle());
        EXPECT_EQ(face->Pixel(20, combo->Height() - 1), fw::clRed) << width;
        bottom.SetEnabled(false);
    }
}

TEST_F(ZivComboBoxTest, TheHotTrackFrameTurnedOnOverBordersStaysOn) {
    combo->SetColor(fw::clWhite);
    TZivHTColors colors;
    colors.SetHighlight(fw::clLime);
    colors.SetShadow(fw::clRed);
    combo->SetHTColors(colors);
    combo->Borders().TopBorder().SetEnabled(true);
    ASSERT_TRUE(combo->HotTrack());
    ASSERT_FALSE(combo->HotTrackBorder());
    combo->SetHTBorder(true);
    EXPECT_TRUE(combo->HotTrackBorder());
    EXPECT_TRUE(combo->HotTrack());
    EXPECT_FALSE(combo->Borders().TopBorder().Enabled());
    fw::ProcessMessages();
    combo->Perform(fw::WM_NCHITTEST, 0, 0);
    ASSERT_TRUE(combo->Hot());
    combo->Invalidate();
    fw::ProcessMessages();
    const auto face = fw::GrabWindow(combo->Handle());
    const int w = combo->Width();
    const int h = combo->Height();
    EXPECT_EQ(face->Pixel(1, h / 2), fw::clRed);      // the frame's shadow, left
    EXPECT_EQ(face->Pixel(w - 2, h / 2), fw::clLime); // and its highlight, right
    EXPECT_EQ(face->Pixel(0, h / 2), fw::clWhite);    // the whole face is the control's, no sunken edge
}

TEST_F(ZivComboBoxTest, AttachedLabelStandsAboveAndFollows) {
    EXPECT_EQ(test::ThrownMessage<fw::Exception>([&] { combo->GetAttachedLabel(); }), "Label not attached");
    combo->LabelInfo().SetVisible(true);
    TZivAttachedLabel* label = combo->GetAttachedLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "ZivComboBox1Label1");
    EXPECT_EQ(label->Top() + label->Height(), combo->Top());
    combo->SetBounds(30, 100, 150, 21);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 30);
    EXPECT_EQ(label->Top() + label->Height(), 100);
    combo->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    combo->SetVisible(true);
    EXPECT_TRUE(label->Visible());
}

TEST(ZivComboBoxNoController, WindowCreationRaises) {
    fw::Form form(nullptr);
    auto* combo = fw::Create<TZivComboBox>(&form);
    combo->SetParent(&form);
    EXPECT_THROW(combo->Handle(), ENoControllerAssigned);
}

TEST(ZivComboBoxEvents, AfterEnterAndAfterExitFollowTheFocus) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    fw::Create<TZivController>(&form);
    auto* combo = fw::Create<TZivComboBox>(&form);
    combo->SetParent(&form);
    combo->SetBounds(10, 10, 120, 21);
    auto* other = fw::Create<TZivComboBox>(&form);
    other->SetParent(&form);
    other->SetBounds(10, 50, 120, 21);
    std::vector<std::string> events;
    combo->AfterEnter = [&](fw::Object*) { events.push_back("enter"); };
    combo->AfterExit = [&](fw::Object*) { events.push_back("exit"); };
    form.Show();
    fw::ProcessMessages();
    combo->SetFocus();
    for (int i = 0; i < 200 && events.empty(); ++i) {
        fw::WaitMessage(10);
    }
    other->SetFocus();
    for (int i = 0; i < 200 && events.size() < 2; ++i) {
        fw::WaitMessage(10);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
    std::vector<int> wheel;
    combo->OnMouseWheel = [&](fw::Object* sender, fw::ShiftState, int32_t delta, int32_t x, int32_t y) {
        EXPECT_EQ(sender, combo);
        wheel = {delta, x, y};
    };
    combo->Perform(fw::WM_MOUSEWHEEL, fw::MakeWParam(0, -120), static_cast<intptr_t>(fw::MakeWParam(15, 25)));
    EXPECT_EQ(wheel, (std::vector<int>{-120, 15, 25}));
}

} // namespace
} // namespace kx::widgets
