#pragma once

#include "framework/WinControl.h"

#include <string>

// A check box: a square box, ticked or not, with its caption beside it. A click on it, or Space while it has
// the focus, toggles it (and raises OnClick); Checked changes raise OnClick too, as the user's would. A
// disabled box draws its box and caption greyed and takes no clicks.
namespace kx::fw {

enum class CheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class CheckBox : public CustomControl {
public:
    explicit CheckBox(Component* owner);
    ~CheckBox() override;

    bool Checked() const { return state_ == CheckBoxState::cbChecked; }
    void SetChecked(bool checked);
    CheckBoxState State() const { return state_; }
    void SetState(CheckBoxState state);

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyUp(uint16_t& key, ShiftState shift) override;

private:
    void Toggle();

    CheckBoxState state_ = CheckBoxState::cbUnchecked;
    bool pressed_ = false;
};

} // namespace kx::fw
