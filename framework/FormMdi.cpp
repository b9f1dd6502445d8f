#include "framework/Form.h"

// The MDI parent's client area and its children (first cut: no client area yet).
namespace kx::fw {

int Form::MDIChildCount() const {
    return 0;
}
Form* Form::MDIChildren(int) const {
    return nullptr;
}
Form* Form::ActiveMDIChild() const {
    return nullptr;
}
void Form::Cascade() {}
void Form::Tile() {}
void Form::ArrangeIcons() {}
void Form::ActivateMDIChild() {
    BringToFront();
}

} // namespace kx::fw
