#include "framework/RadioButton.h"

namespace kx::fw {

RadioButton::RadioButton(Component* owner) : CustomControl(owner) {}

RadioButton::~RadioButton() = default;

void RadioButton::SetChecked(bool checked) {
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    if (checked && Parent() != nullptr) {
        for (int i = 0; i < Parent()->ControlCount(); ++i) {
            if (auto* other = dynamic_cast<RadioButton*>(Parent()->Controls(i)); other != nullptr && other != this) {
                other->checked_ = false;
                other->Invalidate();
            }
        }
    }
    Invalidate();
    if (OnClick) {
        OnClick(this);
    }
}

void RadioButton::Click() {
    if (!checked_) {
        SetChecked(true);
    } else {
        CustomControl::Click();
    }
}

void RadioButton::Paint() {
    CustomControl::Paint();
}

void RadioButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    CustomControl::MouseDown(button, shift, x, y);
}

void RadioButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    CustomControl::MouseUp(button, shift, x, y);
}

void RadioButton::KeyDown(uint16_t& key, ShiftState shift) {
    CustomControl::KeyDown(key, shift);
}

} // namespace kx::fw
