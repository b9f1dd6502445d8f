#include "framework/Panel.h"

namespace kx::fw {

Panel::Panel(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

Panel::~Panel() = default;

} // namespace kx::fw
