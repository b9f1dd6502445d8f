#include "framework/SpeedButton.h"

namespace kx::fw {

SpeedButton::SpeedButton(Component* owner) : GraphicControl(owner) {}
SpeedButton::~SpeedButton() = default;

void SpeedButton::SetGlyph(const Bitmap& glyph) {
    glyph_.Assign(glyph);
    Invalidate();
}
void SpeedButton::SetToggle(bool value) {
    toggle_ = value;
}
void SpeedButton::SetDown(bool value) {
    down_ = value;
    Invalidate();
}
void SpeedButton::SetHint(const std::string& hint) {
    hint_ = hint;
}
void SpeedButton::SetShowHint(bool value) {
    showHint_ = value;
}
void SpeedButton::Click() {
    if (toggle_) {
        SetDown(!down_);
    }
    GraphicControl::Click();
}
void SpeedButton::Paint() {}
void SpeedButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    GraphicControl::MouseDown(button, shift, x, y);
}
void SpeedButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    GraphicControl::MouseUp(button, shift, x, y);
}

} // namespace kx::fw
