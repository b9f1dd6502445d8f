// The main window's progress state and the library's progress callback, on a started main window: the level
// arithmetic, the progress panel as painted, the click on it that asks to cancel, and the callback's answers
// for usable and unusable contexts (one that was never a context, a window that is gone, a freed main window).
#include "app/AppGlobals.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/StatusBar.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/StartedMainWindow.h"

#include <QTest>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace kx::app {
namespace {

using test::StartedMainWindow;

class ProgressTest : public StartedMainWindow {};

struct LevelStep {
    bool enter; // true: EnterProgressLevel(level, amount); false: AdvanceProgress(amount)
    uint32_t level;
    uint32_t amount;
};

struct LevelCase {
    const char* name;
    uint32_t levelCount;
    std::vector<LevelStep> steps;
    double percent;
    uint32_t level;
    uint32_t count;
};

TEST_F(ProgressTest, LevelArithmetic) {
    const LevelCase cases[] = {
        {"half of the first level's range", 3, {{true, 1, 10}, {false, 0, 5}}, 50.0, 1, 3},
        {"beyond its range counts as complete", 3, {{true, 1, 10}, {false, 0, 15}}, 100.0, 1, 3},
        {"an empty range counts as complete", 2, {{true, 0, 0}}, 100.0, 0, 2},
        {"advances add up", 2, {{true, 1, 200}, {false, 0, 50}, {false, 0, 100}}, 75.0, 1, 2},
        {"a level past the count raises it", 2, {{true, 3, 10}, {false, 0, 5}}, 50.0, 3, 4},
        {"no levels announced: the level entered makes the count", 0, {{true, 1, 4}, {false, 0, 1}}, 25.0, 1, 2},
        // A short list and then a long one: the bar follows the steps, not the count of lists.
        {"levels weigh by their ranges", 2, {{true, 1, 10}, {false, 0, 10}, {true, 2, 30}, {false, 0, 15}}, 62.5, 2, 3},
        {"levels beyond 127 are held at 127, their weights kept",
         2,
         {{true, 500, 10}, {false, 0, 10}, {true, 501, 10}, {false, 0, 5}},
         75.0,
         127,
         128},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        form_->InitCallbackContext(c.levelCount, 0);
        for (const LevelStep& step : c.steps) {
            if (step.enter) {
                form_->EnterProgressLevel(step.level, step.amount);
            } else {
                form_->AdvanceProgress(step.amount);
            }
        }
        EXPECT_NEAR(form_->ProgressPercent(), c.percent, 1e-9);
        EXPECT_EQ(form_->ProgressLevel(), c.level);
        EXPECT_EQ(form_->ProgressLevelCount(), c.count);
    }
}

// A plan of the operation (ExpectProgress) makes the bar count what is still to come: the lists planned weigh
// the mean of those seen, the transfer its steps until the list that carries it comes, and the bar never moves
// back; once the plan ends, what was announced is all there was.
TEST_F(ProgressTest, APlanCountsTheWorkStillToCome) {
    struct PlanStep {
        enum Kind { kExpect, kEnter, kAdvance, kEnd } kind;
        uint32_t amount;
        uint64_t transfer = 0;
    };
    struct PlanCase {
        const char* name;
        std::vector<PlanStep> steps;
        double percent;
    };
    using S = PlanStep;
    const PlanCase cases[] = {
        {"nothing seen yet: 0", {{S::kExpect, 3}}, 0.0},
        {"lists to come weigh the mean of those seen",
         {{S::kExpect, 3}, {S::kEnter, 10}, {S::kAdvance, 10}, {S::kEnter, 30}, {S::kAdvance, 15}},
         (10.0 + 15.0) / (10 + 30 + 20) * 100},
        {"the transfer weighs its steps until its list comes",
         {{S::kExpect, 1, 1000}, {S::kEnter, 10}, {S::kAdvance, 10}},
         10.0 / 1010 * 100},
        {"a list of at least half the transfer's steps is the transfer",
         {{S::kExpect, 1, 1000}, {S::kEnter, 10}, {S::kAdvance, 10}, {S::kEnter, 900}, {S::kAdvance, 450}},
         460.0 / 910 * 100},
        {"an estimate that proves low holds the bar",
         {{S::kExpect, 2}, {S::kEnter, 10}, {S::kAdvance, 10}, {S::kEnter, 100}},
         50.0},
        {"held, then followed again",
         {{S::kExpect, 3}, {S::kEnter, 10}, {S::kAdvance, 10}, {S::kEnter, 100}, {S::kAdvance, 100}},
         110.0 / (110 + 55) * 100},
        {"the plan ended: all announced is all there was",
         {{S::kExpect, 5}, {S::kEnter, 10}, {S::kAdvance, 10}, {S::kEnd, 0}},
         100.0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        form_->InitCallbackContext(1, 0);
        EXPECT_EQ(form_->ProgressPercent(), 0.0) << "a new operation starts at 0";
        for (const PlanStep& step : c.steps) {
            switch (step.kind) {
            case S::kExpect:
                form_->ExpectProgress(step.amount, step.transfer);
                break;
            case S::kEnter:
                form_->EnterProgressLevel(form_->ProgressLevel() + 1, step.amount);
                break;
            case S::kAdvance:
                form_->AdvanceProgress(step.amount);
                break;
            case S::kEnd:
                form_->EndProgressPlan();
                break;
            }
        }
        EXPECT_NEAR(form_->ProgressPercent(), c.percent, 1e-9);
    }
}

TEST_F(ProgressTest, EnteringALevelCompletesTheOneLeft) {
    form_->InitCallbackContext(2, 0);
    form_->EnterProgressLevel(0, 10);
    form_->AdvanceProgress(3);
    form_->EnterProgressLevel(1, 10);
    EXPECT_NEAR(form_->ProgressPercent(), 50.0, 1e-9);
    form_->AdvanceProgress(5);
    EXPECT_NEAR(form_->ProgressPercent(), 75.0, 1e-9);
}

// Panel 0 at 50%: the left half in the active caption's colour, the right half in the bar's face colour, and
// the centred "50%" drawn in each half in the other half's colour.
TEST_F(ProgressTest, ProgressPanelPaintsHalfAtFiftyPercent) {
    form_->SetBounds(0, 0, 535, 480);
    form_->Show();
    form_->EnterBusy();
    form_->InitCallbackContext(3, 1212);
    form_->EnterProgressLevel(1, 10);
    form_->AdvanceProgress(5);
    fw::ProcessMessages();

    const auto picture = fw::GrabWindow(form_->StatusBar1->Handle());
    ASSERT_NE(picture, nullptr);
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "ProgressTest";
    std::filesystem::create_directories(folder);
    picture->SaveToFile((folder / "progress-50.png").string());

    // The panel sits sunken in the bar: its drawing area is inside a one-pixel frame.
    const fw::Rect cell = form_->StatusBar1->PanelRect(0);
    ASSERT_EQ(cell.Width(), 150);
    const fw::Rect panel{cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1};
    const int split = panel.Left + panel.Width() / 2;
    const fw::Color caption = static_cast<fw::Color>(fw::ColorToRGB(fw::clActiveCaption));
    const fw::Color face = static_cast<fw::Color>(fw::ColorToRGB(fw::clBtnFace));
    // The top and bottom rows hold no text.
    for (const int y : {panel.Top, panel.Bottom - 1}) {
        EXPECT_EQ(picture->Pixel(panel.Left, y), caption) << y;
        EXPECT_EQ(picture->Pixel(split - 1, y), caption) << y;
        EXPECT_EQ(picture->Pixel(split, y), face) << y;
        EXPECT_EQ(picture->Pixel(panel.Right - 1, y), face) << y;
    }
    // The text straddles the split: face-coloured glyph pixels left of it, caption-coloured ones right of it.
    int faceOnBar = 0;
    int captionOnFace = 0;
    for (int y = panel.Top; y < panel.Bottom; ++y) {
        for (int x = split - 20; x < split; ++x) {
            faceOnBar += picture->Pixel(x, y) == face ? 1 : 0;
        }
        for (int x = split; x < split + 20; ++x) {
            captionOnFace += picture->Pixel(x, y) == caption ? 1 : 0;
        }
    }
    EXPECT_GT(faceOnBar, 0);
    EXPECT_GT(captionOnFace, 0);
    form_->LeaveBusy();
}

TEST_F(ProgressTest, IdleProgressPanelIsPlainUntilAnOperationShowedIt) {
    form_->SetBounds(0, 0, 535, 480);
    form_->Show();
    fw::ProcessMessages();
    const fw::Color caption = static_cast<fw::Color>(fw::ColorToRGB(fw::clActiveCaption));
    const fw::Rect panel = form_->StatusBar1->PanelRect(0);
    auto captionPixels = [&] {
        const auto picture = fw::GrabWindow(form_->StatusBar1->Handle());
        int count = 0;
        for (int y = panel.Top; y < panel.Bottom; ++y) {
            for (int x = panel.Left; x < panel.Right; ++x) {
                count += picture->Pixel(x, y) == caption ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(captionPixels(), 0);

    // Once shown, the last percentage stays on view after the operation.
    form_->InitCallbackContext(1, 0);
    form_->EnterProgressLevel(0, 4);
    form_->AdvanceProgress(4);
    form_->LeaveBusy();
    fw::ProcessMessages();
    EXPECT_GT(captionPixels(), 0);
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(ProgressTest, ClickOnProgressPanelAsksTheCancelQuestion) {
    form_->SetBounds(0, 0, 535, 480);
    form_->Show();
    fw::ProcessMessages();
    QWidget* bar = fw::qt::PeerOf(form_->StatusBar1->Handle());
    ASSERT_NE(bar, nullptr);
    auto click = [&](int x) { QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2)); };

    // Not busy: nothing is asked.
    form_->InitCallbackContext(1, 1212);
    click(10);
    EXPECT_TRUE(boxes_.empty());

    form_->EnterBusy();
    // Outside panel 0.
    click(160);
    EXPECT_TRUE(boxes_.empty());
    // No; then Yes sets the cancel flag.
    AnswerBoxes({fw::IDNO, fw::IDYES});
    click(10);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, LoadResourceString(1212));
    EXPECT_EQ(boxes_[0].caption, LoadResourceString(1901));
    EXPECT_EQ(boxes_[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
    EXPECT_EQ(form_->Flags() & TfrmMain::kFlagCancel, 0);
    click(149);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(form_->Flags() & TfrmMain::kFlagCancel, 0);
    EXPECT_EQ(LibraryProgressCallback(3, 1, form_->CallbackContextValue()), 1);

    // Without a question nothing is asked; a new operation clears the flag.
    form_->InitCallbackContext(1, 0);
    EXPECT_EQ(form_->Flags() & TfrmMain::kFlagCancel, 0);
    click(10);
    EXPECT_EQ(boxes_.size(), 2u);
    form_->LeaveBusy();
}

TEST_F(ProgressTest, CallbackAdvancesAndEntersLevels) {
    form_->InitCallbackContext(2, 0);
    const uintptr_t context = form_->CallbackContextValue();
    EXPECT_EQ(LibraryProgressCallback(5, 8, context), 0);
    EXPECT_EQ(form_->ProgressLevel(), 1u);
    EXPECT_EQ(LibraryProgressCallback(3, 2, context), 0);
    EXPECT_NEAR(form_->ProgressPercent(), 25.0, 1e-9);
    // Other codes change nothing.
    for (const uint32_t code : {0u, 1u, 4u, 6u}) {
        EXPECT_EQ(LibraryProgressCallback(code, 7, context), 0) << code;
    }
    EXPECT_NEAR(form_->ProgressPercent(), 25.0, 1e-9);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProgressTest, RetryPromptAnswersYesAndNoWithoutRunningMessages) {
    form_->InitCallbackContext(1, 0);
    const uintptr_t context = form_->CallbackContextValue();
    int delivered = 0;
    const fw::WindowHandle receiver = fw::AllocateHWnd([&](fw::Message&) { ++delivered; });

    AnswerBoxes({fw::IDYES, fw::IDNO});
    ASSERT_TRUE(fw::PostMessage(receiver, 0x0400, 0, 0));
    EXPECT_EQ(LibraryProgressCallback(2, 0, context), 0);
    EXPECT_EQ(LibraryProgressCallback(2, 0, context), 1);
    EXPECT_EQ(delivered, 0);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, LoadResourceString(8636) + " " + LoadResourceString(8600));
    EXPECT_EQ(boxes_[0].text, "Unable to successfully communicate with the Kestralogix. Do you want to try again?");
    EXPECT_EQ(boxes_[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);

    // Any other code lets the pending messages run once.
    EXPECT_EQ(LibraryProgressCallback(0, 0, context), 0);
    EXPECT_EQ(delivered, 1);
    fw::DeallocateHWnd(receiver);
}

TEST_F(ProgressTest, UnusableContextsCancel) {
    form_->InitCallbackContext(1, 0);
    // Null, and an address that was never registered, though it holds a well-formed context.
    CallbackContext lookalike{form_->Handle(), form_, &lookalike};
    EXPECT_EQ(LibraryProgressCallback(3, 1, 0), 1);
    EXPECT_EQ(LibraryProgressCallback(3, 1, reinterpret_cast<uintptr_t>(&lookalike)), 1);
    EXPECT_FALSE(IsLiveCallbackContext(reinterpret_cast<uintptr_t>(&lookalike)));
    // The cancel flag cancels every code, the retry prompt included (nothing is asked).
    form_->RequestCancel();
    EXPECT_EQ(LibraryProgressCallback(3, 1, form_->CallbackContextValue()), 1);
    EXPECT_EQ(LibraryProgressCallback(2, 0, form_->CallbackContextValue()), 1);
    EXPECT_TRUE(boxes_.empty());

    // A window that is gone: the context still holds its old handle.
    form_->InitCallbackContext(1, 0);
    EXPECT_EQ(LibraryProgressCallback(0, 0, form_->CallbackContextValue()), 0);
    form_->DestroyHandle();
    EXPECT_EQ(LibraryProgressCallback(0, 0, form_->CallbackContextValue()), 1);
}

TEST_F(ProgressTest, FreedMainWindowsContextCancels) {
    form_->InitCallbackContext(1, 0);
    const uintptr_t context = form_->CallbackContextValue();
    ASSERT_TRUE(IsLiveCallbackContext(context));
    device_.reset();
    delete form_;
    form_ = nullptr;
    // The freed memory is never read (the sanitizer would tell).
    EXPECT_FALSE(IsLiveCallbackContext(context));
    EXPECT_EQ(LibraryProgressCallback(3, 1, context), 1);
}

} // namespace
} // namespace kx::app
