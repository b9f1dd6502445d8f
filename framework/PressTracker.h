#pragma once

#include "framework/WinControl.h"

namespace kx::fw {

// The left button held down on a push-style control (a button, a check box). When it goes down the control
// takes the focus (if it can) and shows pressed; while it is held the control shows pressed only as long as
// the pointer stays over it. The control repaints whenever the pressed look changes.
class PressTracker {
public:
    explicit PressTracker(WinControl& control) : control_(control) {}

    // The left button went down on the control and has not come up yet.
    bool Tracking() const { return tracking_; }
    bool Pressed() const { return pressed_; }
    void SetPressed(bool pressed);

    void Down();
    void Move(int x, int y);
    // Ends the tracking; true when the pointer was still over the control.
    bool Up();

private:
    WinControl& control_;
    bool tracking_ = false;
    bool pressed_ = false;
};

} // namespace kx::fw
