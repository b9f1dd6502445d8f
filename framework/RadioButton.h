#pragma once

#include "framework/WinControl.h"

#include <string>

// A round option button with a caption. The radio buttons that share a parent form one group: checking one
// (a click, Space, or SetChecked(true)) unchecks the others. A click checks the button and fires OnClick;
// SetChecked in code fires OnClick only when the state changes.
namespace kx::fw {

class RadioButton : public CustomControl {
public:
    explicit RadioButton(Component* owner);
    ~RadioButton() override;

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    void Click() override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;

private:
    bool checked_ = false;
    bool pressed_ = false;
};

} // namespace kx::fw
