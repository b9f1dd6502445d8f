#pragma once

#include "framework/WinControl.h"

// A panel: a windowed container with no bevel and no border. It fills its client area with its colour
// (the button face unless given another), holds child controls, laid out by their Align inside it, and
// is itself placed by its own Align in its parent. OnResize is raised whenever its size changes, by its
// parent's layout as much as by SetBounds. Its caption is kept but not drawn.
namespace kx::fw {

class Panel : public CustomControl {
public:
    explicit Panel(Component* owner);
    ~Panel() override;
};

} // namespace kx::fw
