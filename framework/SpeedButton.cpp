/*
 * Implements a flat button whose face follows three things: whether it is down, whether the mouse
 * holds it pressed, and whether the pointer is over it. Mouse moves start a polling timer that
 * notices when the pointer rests or leaves; resting brings up the hint and leaving drops both hint
 * and raised face. Clicks settle the down state, including that of the group, before the inherited
 * click runs. Disabling or hiding the button ends both the press and the watching.
 */
#include "framework/SpeedButton.h"

#include "framework/Application.h"
#include "framework/ButtonFace.h"
#include "framework/Cursors.h"
#include "framework/HintWindow.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/Timer.h"

#include <utility>

namespace kx::fw {

namespace {

// How often the pointer is looked at while it is over the button.
constexpr uint32_t kWatchInterval = 50;
// The hint's distance below the pointer and its widest line.
constexpr int kHintBelowPointer = 20;
constexpr int kHintMaxWidth = 300;

} // namespace

SpeedButton::SpeedButton(Component* owner) : GraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

// Defined here because the header only forward-declares Timer and HintWindow, and unique_ptr needs
// the complete types to delete them.
SpeedButton::~SpeedButton() = default;

void SpeedButton::SetGlyph(const Bitmap& glyph) {
    glyph_.Assign(glyph);
    Invalidate();
}

void SpeedButton::SetToggle(bool value) {
    toggle_ = value;
}

void SpeedButton::SetDown(bool value) {
    // Setting the value it already has does nothing, so neither a repaint nor a pass over the
    // group follows.
    if (value != down_) {
        down_ = value;
        Invalidate();
        if (down_) {
            PutGroupUp();
        }
    }
}

void SpeedButton::PutGroupUp() {
    // Without a parent there are no siblings to search; group 0 means ungrouped.
    if (groupIndex_ == 0 || Parent() == nullptr) {
        return;
    }
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<SpeedButton*>(Parent()->Controls(i));
        if (other != nullptr && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
            // Written directly to the field, so the sibling goes up whatever its own AllowAllUp
            // says and no click runs on it.
            other->down_ = false;
            other->Invalidate();
        }
    }
}

void SpeedButton::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
    // A button that is down joins its new group as the one that is down.
    if (down_) {
        PutGroupUp();
    }
}

void SpeedButton::SetHint(const std::string& hint) {
    hint_ = hint;
    // A hint already on screen is shown again with the new text, at the pointer's present place.
    // Otherwise the text waits for the timer.
    if (HintShowing()) {
        ShowHintWindow();
    }
}

void SpeedButton::SetShowHint(bool value) {
    showHint_ = value;
    if (!value) {
        HideHintWindow();
    }
}

bool SpeedButton::HintShowing() const {
    return hintWindow_ && hintWindow_->HintShowing();
}

void SpeedButton::Click() {
    if (!Enabled()) {
        return;
    }
    if (groupIndex_ != 0) {
        // The group takes precedence over Toggle. An up button always goes down. One that is down
        // stays down when AllowAllUp is false (false || true) and comes up when it is true (false
        // || false).
        SetDown(!down_ || !allowAllUp_);
    } else if (toggle_) {
        SetDown(!down_);
    }
    GraphicControl::Click();
}

void SpeedButton::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        // The caption's underlined character (with Alt, or alone when the focused control takes no characters)
        // clicks the button while it can be seen: the same letter on a button of a hidden page is left alone.
        if (IsAccel(static_cast<char>(message.WParam), Caption()) && Enabled() && Visible() && Parent() != nullptr &&
            Parent()->Showing()) {
            Click();
            // Marks the character as used; returning here keeps the message from the inherited
            // handler.
            message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
        if (!Enabled() || !Visible()) {
            // The press is dropped as well, so a button enabled or shown again does not come back
            // sunk with a press still being followed.
            pressed_ = false;
            tracking_ = false;
            StopWatching();
        }
        break;
    default:
        break;
    }
    GraphicControl::WndProc(message);
}

void SpeedButton::Paint() {
    Canvas* canvas = GetCanvas();
    if (!canvas) {
        return;
    }
    Rect r = ClientRect();
    canvas->GetBrush().SetColor(clBtnFace);
    canvas->FillRect(r);
    const bool sunk = down_ || pressed_;
    if (sunk) {
        Frame3D(*canvas, r, clBtnShadow, clBtnHighlight, 1);
    } else if (hot_ && Enabled()) {
        Frame3D(*canvas, r, clBtnHighlight, clBtnShadow, 1);
    }

    // The glyph, or else the caption, centred; a sunk face moves it down and right.
    const Rect client = ClientRect();
    const int shift = sunk ? 1 : 0;
    if (!glyph_.Empty()) {
        // The + 1 puts the odd pixel of a difference on the left: a 16-wide glyph in a 23-wide
        // button gives (23 - 16 + 1) / 2 = 4, and 5 when sunk.
        const int x = (client.Width() - glyph_.Width() + 1) / 2 + shift;
        const int y = (client.Height() - glyph_.Height() + 1) / 2 + shift;
        if (Enabled()) {
            canvas->Draw(x, y, glyph_);
        } else {
            DrawDisabledGlyph(*canvas, x, y, glyph_);
        }
    } else if (!Caption().empty()) {
        canvas->SetFont(GetFont());
        canvas->SetBkMode(TRANSPARENT);
        canvas->SetTextColor(Enabled() ? clBtnText : clBtnShadow);
        Rect at = client.Offset(shift, shift);
        // The "&"-marked character underlined, as on the other buttons ("&&" shows one "&").
        canvas->DrawText(Caption(), at, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

void SpeedButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    HideHintWindow();
    if (button == MouseButton::mbLeft && Enabled()) {
        // tracking_ lasts until the left button is released, while pressed_ also follows whether
        // the pointer is inside.
        tracking_ = true;
        pressed_ = true;
        Invalidate();
    }
    GraphicControl::MouseDown(button, shift, x, y);
}

void SpeedButton::MouseMove(ShiftState shift, int x, int y) {
    const bool inside = ClientRect().Contains({x, y});
    // Dragging off the button raises it and dragging back sinks it again; tracking_ stays set
    // throughout.
    if (tracking_ && inside != pressed_) {
        pressed_ = inside;
        Invalidate();
    }
    if (inside) {
        WatchPointer();
    }
    GraphicControl::MouseMove(shift, x, y);
}

void SpeedButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft && tracking_) {
        // Both flags are cleared before the inherited handler runs, so code called from there
        // finds the press already over.
        tracking_ = false;
        if (pressed_) {
            pressed_ = false;
            Invalidate();
        }
    }
    GraphicControl::MouseUp(button, shift, x, y);
}

bool SpeedButton::PointerOver() const {
    if (!Parent() || !Visible()) {
        return false;
    }
    return ClientRect().Contains(ScreenToClient(GetCursorPos()));
}

void SpeedButton::WatchPointer() {
    const Point pointer = GetCursorPos();
    // Entering starts the rest period even if the pointer is where it was last seen; after that
    // only a real change of place restarts it.
    if (!hot_ || pointer != lastPointer_) {
        restSince_ = GetTickCount();
        lastPointer_ = pointer;
    }
    if (!hot_) {
        hot_ = true;
        Invalidate();
    }
    // The timer is made once and later only switched on and off. Its handler captures this, and
    // the button owns the timer.
    if (!watch_) {
        watch_ = std::make_unique<Timer>(nullptr);
        watch_->SetInterval(kWatchInterval);
        watch_->OnTimer = [this](Object*) {
            // Polling finds a pointer that left without the button getting another mouse message.
            if (!PointerOver()) {
                StopWatching();
                return;
            }
            const Point now = GetCursorPos();
            if (now != lastPointer_) {
                // Moved without a mouse message reaching the button (over a window above it): rest again.
                lastPointer_ = now;
                restSince_ = GetTickCount();
            }
            // The conditions are read on each tick, so a change of ShowHint or of the text counts
            // at once. A held press keeps the hint back. With ticks 50 ms apart, a pointer at rest
            // for 480 ms still waits for the next one.
            if (showHint_ && !hint_.empty() && !tracking_ && !HintShowing() &&
                GetTickCount() - restSince_ >= kHintPause) {
                ShowHintWindow();
            }
        };
    }
    watch_->SetEnabled(true);
}

void SpeedButton::StopWatching() {
    if (watch_) {
        // Disabled, not destroyed: this can be called from the timer's own handler, which must
        // outlive the call.
        watch_->SetEnabled(false);
    }
    HideHintWindow();
    if (hot_) {
        hot_ = false;
        Invalidate();
    }
}

void SpeedButton::ShowHintWindow() {
    if (!hintWindow_) {
        hintWindow_ = std::make_unique<HintWindow>(nullptr);
    }
    Rect r = hintWindow_->CalcHintRect(kHintMaxWidth, hint_);
    const Point pointer = GetCursorPos();
    // The size comes from the text and the place from the pointer: at (100, 200) the calculated
    // rectangle is shifted by 100 across and 220 down.
    hintWindow_->ActivateHint(r.Offset(pointer.X, pointer.Y + kHintBelowPointer), hint_);
}

void SpeedButton::HideHintWindow() {
    if (hintWindow_ && hintWindow_->HintShowing()) {
        // The window object is kept, so the next hint reuses it.
        hintWindow_->ReleaseHint();
    }
}

} // namespace kx::fw
