#pragma once

#include "framework/PressTracker.h"
#include "framework/WinControl.h"

#include <string>

// A check box: a square box, ticked or not, with its caption beside it. A click on it, or Space while it has
// the focus, toggles it (and raises OnClick); Checked changes raise OnClick too, as the user's would. Alt
// with the caption's "&"-marked character focuses and toggles it. The focused box draws a focus rectangle
// round its caption. A disabled box draws its box and caption greyed and takes no clicks or keys.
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
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyUp(uint16_t& key, ShiftState shift) override;

private:
    // Unchecked and grayed become checked, checked becomes unchecked.
    void Toggle();
    Rect BoxRect() const;
    // Where the caption is written (a space's height when there is none), in client coordinates.
    Rect CaptionRect();

    CheckBoxState state_ = CheckBoxState::cbUnchecked;
    // The box is drawn pressed: the left button is held over it, or Space is held.
    PressTracker press_{*this};
    bool spacePushed_ = false;
};

} // namespace kx::fw
