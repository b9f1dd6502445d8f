/*
 * Keeps a control's pressed look in step with a held button and the pointer through Down, Move and
 * Up.
 */
#include "framework/PressTracker.h"

namespace kx::fw {

void PressTracker::SetPressed(bool pressed) {
    if (pressed != pressed_) {
        pressed_ = pressed;
        control_.Invalidate();
    }
}

void PressTracker::Down() {
    if (!control_.Focused() && control_.CanFocus()) {
        control_.SetFocus();
    }
    tracking_ = true;
    SetPressed(true);
}

void PressTracker::Move(int x, int y) {
    if (tracking_) {
        SetPressed(control_.ClientRect().Contains({x, y}));
    }
}

bool PressTracker::Up() {
    tracking_ = false;
    // Saved before SetPressed clears it; Up gets no position of its own.
    const bool inside = pressed_;
    SetPressed(false);
    return inside;
}

} // namespace kx::fw
