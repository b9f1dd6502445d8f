// The main window's busy count, progress bar and the library's progress callback.
#include "app/AppGlobals.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/StatusBar.h"
#include "framework/Windows.h"
#include "platform/LiveRegistry.h"

#include <algorithm>
#include <cmath>

namespace kx::app {

namespace {

constexpr int kProgressPanelWidth = 150;
constexpr int kStatusTextPanelWidth = 50;
// The progress panel's text: the percentage as a whole number followed by a percent sign.
constexpr const char* kPercentFormat = "%.0f%%";

// Callback codes the main window acts on.
constexpr uint32_t kCallbackRetryPrompt = 2;
constexpr uint32_t kCallbackAdvance = 3;
constexpr uint32_t kCallbackNextLevel = 5;

constexpr int32_t kCallbackGoOn = 0;
constexpr int32_t kCallbackCancel = 1;

// The callback contexts of the main windows alive now. The library hands the callback a bare number; only a
// number found here is taken as a context.
platform::LiveRegistry& LiveCallbackContexts() {
    static platform::LiveRegistry registry;
    return registry;
}

// What the context's application pointer refers to: the application's process-wide state, which lives as
// long as the program.
const void* ApplicationIdentity() {
    return &fw::ApplicationTitle();
}

} // namespace

TfrmMain::CallbackContextRegistration::~CallbackContextRegistration() {
    if (context != nullptr) {
        LiveCallbackContexts().Remove(context);
    }
}

bool IsLiveCallbackContext(uintptr_t context) {
    return context != 0 && LiveCallbackContexts().Contains(reinterpret_cast<const void*>(context));
}

void TfrmMain::BuildStatusBar() {
    StatusBar1 = fw::Create<fw::StatusBar>(this);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetParent(this);
    fw::StatusPanel& progress = StatusBar1->AddPanel();
    progress.SetStyle(fw::StatusPanelStyle::psOwnerDraw);
    progress.SetWidth(kProgressPanelWidth);
    progress.SetText(kPercentFormat);
    fw::StatusPanel& status = StatusBar1->AddPanel();
    status.SetWidth(kStatusTextPanelWidth);
    StatusBar1->OnDrawPanel = [this](fw::StatusBar* bar, fw::StatusPanel& panel, const fw::Rect& rect) {
        DrawPanel(bar, panel, rect);
    };
    StatusBar1->OnMouseUp = [this](fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y) {
        StatusBarMouseUp(sender, button, shift, x, y);
    };

    callbackContext_.form = this;
    callbackContext_.application = ApplicationIdentity();
    if (contextRegistration_.context == nullptr) {
        LiveCallbackContexts().Add(&callbackContext_);
        contextRegistration_.context = &callbackContext_;
    }
}

void TfrmMain::EnterBusy() {
    if (busyCount_ < UINT16_MAX) {
        ++busyCount_;
    }
}

void TfrmMain::LeaveBusy() {
    if (busyCount_ != 0) {
        --busyCount_;
    }
    // The status text belongs to the operation: it goes when the operation is over, not with each of its calls.
    if (busyCount_ == 0 && StatusBar1 != nullptr && StatusBar1->PanelCount() > 1) {
        StatusBar1->Panels(1).SetText("");
    }
    if (HandleAllocated() && StatusBar1 != nullptr) {
        StatusBar1->Invalidate();
    }
}

void TfrmMain::InitCallbackContext(uint32_t levelCount, uint32_t cancelQuestionId) {
    if (busyCount_ == 0) {
        flags_ |= kFlagProgressShown;
    }
    currentLevel_ = 0;
    levelCount_ = levelCount;
    positions_.fill(0);
    ranges_.fill(0);
    completedSteps_ = 0;
    // A new operation starts at 0, whatever the last one left on view, and without the last one's status text.
    percentage_ = 0.0;
    if (StatusBar1 != nullptr && StatusBar1->PanelCount() > 1) {
        StatusBar1->Panels(1).SetText("");
    }
    searching_ = false;
    typicalLists_ = 0;
    typicalSteps_ = 0;
    planned_ = false;
    plannedLists_ = 0;
    transferSteps_ = 0;
    transferToCome_ = false;
    progressFloor_ = 0.0;
    if (HandleAllocated() && StatusBar1 != nullptr) {
        StatusBar1->Invalidate();
    }
    callbackContext_.window = Handle();
    callbackContext_.form = this;
    callbackContext_.application = ApplicationIdentity();
    cancelQuestionId_ = cancelQuestionId;
    flags_ &= static_cast<uint8_t>(~kFlagCancel);
}

void TfrmMain::AdvanceProgress(uint32_t amount) {
    if (searching_) {
        return;
    }
    positions_[currentLevel_] += amount;
    UpdateProgressPercent();
}

void TfrmMain::EnterProgressLevel(uint32_t level, uint32_t range) {
    if (searching_) {
        return;
    }
    // The planned transfer's list, or one list more of those the plan counts.
    const bool transfer = transferSteps_ != 0 && uint64_t{range} * 2 >= transferSteps_;
    if (transfer) {
        transferToCome_ = false;
    } else {
        ++typicalLists_;
        typicalSteps_ += range;
        if (plannedLists_ > 0) {
            --plannedLists_;
        }
    }
    // The level being left counts as complete, with the weight of its whole range.
    positions_[currentLevel_] = ranges_[currentLevel_];
    completedSteps_ += ranges_[currentLevel_];
    // Levels past the last slot are all held in it (their weights are kept in the completed sum).
    const uint32_t held = std::min<uint32_t>(level, kProgressLevels - 1);
    currentLevel_ = held;
    if (held >= levelCount_) {
        levelCount_ = held + 1;
    }
    positions_[currentLevel_] = 0;
    ranges_[currentLevel_] = range;
    UpdateProgressPercent();
}

void TfrmMain::UpdateProgressPercent() {
    // Steps done against steps expected: the levels left behind in full, the current one as far as it went
    // (a position beyond its range counts as the range). Without a plan the steps announced are all that is
    // expected, and nothing announced at all counts as complete. With one, the lists still to come weigh the
    // mean of those seen, the transfer its steps until its list comes, and the bar never moves back: an
    // estimate that proves low makes it wait, not jump.
    const uint32_t range = ranges_[currentLevel_];
    const uint32_t position = std::min(positions_[currentLevel_], range);
    double expected = static_cast<double>(completedSteps_) + range;
    const double done = static_cast<double>(completedSteps_) + position;
    if (planned_) {
        const double mean = typicalLists_ == 0 ? 0.0 : static_cast<double>(typicalSteps_) / typicalLists_;
        expected += plannedLists_ * mean + (transferToCome_ ? static_cast<double>(transferSteps_) : 0.0);
        percentage_ = std::max(progressFloor_, expected == 0 ? 0.0 : done / expected * 100.0);
        progressFloor_ = percentage_;
    } else {
        percentage_ = expected == 0 ? 100.0 : done / expected * 100.0;
    }
    if (HandleAllocated() && StatusBar1 != nullptr) {
        StatusBar1->Invalidate();
    }
}

void TfrmMain::ExpectProgress(uint32_t lists, uint64_t transferSteps) {
    planned_ = true;
    plannedLists_ += lists;
    if (transferSteps != 0) {
        transferSteps_ = transferSteps;
        transferToCome_ = true;
    }
    UpdateProgressPercent();
}

void TfrmMain::EndProgressPlan() {
    if (!planned_) {
        return;
    }
    planned_ = false;
    plannedLists_ = 0;
    transferToCome_ = false;
    const uint32_t range = ranges_[currentLevel_];
    const double announced = static_cast<double>(completedSteps_) + range;
    if (announced != 0) {
        const double done = static_cast<double>(completedSteps_) + std::min(positions_[currentLevel_], range);
        percentage_ = std::max(progressFloor_, done / announced * 100.0);
    }
    if (HandleAllocated() && StatusBar1 != nullptr) {
        StatusBar1->Invalidate();
    }
}

void TfrmMain::DrawPanel(fw::StatusBar* bar, fw::StatusPanel& panel, const fw::Rect& rect) {
    if (bar == nullptr || panel.Index() != 0) {
        return;
    }
    fw::Canvas& canvas = bar->GetCanvas();
    const fw::Color face = bar->GetColor();
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    if (busyCount_ == 0 && (flags_ & kFlagProgressShown) == 0) {
        canvas.GetBrush().SetColor(face);
        canvas.FillRect(rect);
        return;
    }

    const double clamped = std::clamp(percentage_, 0.0, 100.0);
    const int barWidth = static_cast<int>(rect.Width() * clamped * 0.01);
    const fw::Rect done{rect.Left, rect.Top, rect.Left + barWidth, rect.Bottom};
    const fw::Rect rest{rect.Left + barWidth, rect.Top, rect.Right, rect.Bottom};
    canvas.GetBrush().SetColor(fw::clActiveCaption);
    canvas.FillRect(done);
    canvas.GetBrush().SetColor(face);
    canvas.FillRect(rest);

    if ((flags_ & kFlagShowPercentage) == 0 || panel.Text().empty()) {
        return;
    }
    std::string text;
    try {
        text = fw::Format(panel.Text(), {percentage_});
    } catch (const fw::EConvertError&) {
        // A panel text that is no number format shows no percentage.
        return;
    }
    const fw::Size extent = canvas.TextExtent(text);
    const int x = rect.Left + (rect.Width() - extent.Width) / 2;
    const int y = rect.Top + (rect.Height() - extent.Height) / 2;
    canvas.SetBkMode(fw::TRANSPARENT);
    // Over the filled part the text takes the face colour, over the rest the bar's colour.
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsClear);
    canvas.SetTextColor(face);
    canvas.TextRect(done, x, y, text);
    canvas.SetTextColor(fw::clActiveCaption);
    canvas.TextRect(rest, x, y, text);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
}

void TfrmMain::StatusBarMouseUp(fw::Object*, fw::MouseButton, fw::ShiftState, int x, int) {
    if (busyCount_ == 0 || cancelQuestionId_ == 0 || StatusBar1 == nullptr || StatusBar1->PanelCount() == 0) {
        return;
    }
    if (x < 0 || x >= StatusBar1->Panels(0).Width()) {
        return;
    }
    if (fw::MessageBox(LoadResourceString(cancelQuestionId_), LoadResourceString(1901),
                       fw::MB_YESNO | fw::MB_ICONQUESTION) == fw::IDYES) {
        RequestCancel();
    }
}

int32_t LibraryProgressCallback(uint32_t code, uintptr_t value, uintptr_t context) {
    try {
        // Nothing is read through the number before the registry knows it as a live context.
        if (!IsLiveCallbackContext(context)) {
            return kCallbackCancel;
        }
        const auto* callback = reinterpret_cast<const CallbackContext*>(context);
        if (callback->window == 0 || !fw::IsWindow(callback->window) || callback->application == nullptr ||
            callback->form == nullptr) {
            return kCallbackCancel;
        }
        TfrmMain& form = *callback->form;
        if ((form.Flags() & TfrmMain::kFlagCancel) != 0) {
            return kCallbackCancel;
        }

        switch (code) {
        case kCallbackRetryPrompt: {
            // Asked without letting other messages run afterwards: the library waits for the answer alone.
            const std::string question = LoadResourceString(8636) + " " + LoadResourceString(8600);
            return fw::MessageBox(question, LoadResourceString(1901), fw::MB_YESNO | fw::MB_ICONQUESTION) == fw::IDYES
                       ? kCallbackGoOn
                       : kCallbackCancel;
        }
        case kCallbackAdvance:
            form.AdvanceProgress(static_cast<uint32_t>(value));
            break;
        case kCallbackNextLevel:
            form.EnterProgressLevel(form.ProgressLevel() + 1, static_cast<uint32_t>(value));
            break;
        default:
            break;
        }

        if ((form.Flags() & TfrmMain::kFlagCancel) != 0) {
            return kCallbackCancel;
        }
        // The form may be gone once the messages have run: it is not touched again.
        fw::ProcessMessages();
        return kCallbackGoOn;
    } catch (...) {
        // Nothing may pass back into the library: a failure here cancels the operation.
        return kCallbackCancel;
    }
}

} // namespace kx::app
