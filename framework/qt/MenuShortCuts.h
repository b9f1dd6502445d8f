#pragma once

// Framework-internal: menu shortcuts pressed in a window. A key press is offered to the menus before the
// focused control sees it: the popup menus of the control and of the controls it lies in, then the main menu
// of its form and of the top-level form around it (a child form inside a main window uses the main window's
// menu).
#include "framework/Menus.h"

#include <QKeySequence>
#include <Qt>
#include <cstdint>

namespace kx::fw {
class WinControl;
}

namespace kx::fw::qt {

// The shortcut value of a key with the modifiers held (0 for a modifier key on its own).
uint16_t ShortCutOf(uint16_t virtualKey, Qt::KeyboardModifiers modifiers);

// The key sequence Qt shows for a shortcut value; empty for 0 or a key Qt has no name for.
QKeySequence KeySequenceOf(uint16_t shortCut);

// Offers the shortcut to the menus that the control's window answers to; true when an item was chosen (its
// click has run, and may have freed the control).
bool MenuShortCutPressed(WinControl* control, uint16_t shortCut);

// True when the menu bar of the window that shows the control (a child form's is its main window's) has a
// shown, enabled entry whose caption marks Key: Alt with that key opens it.
bool MenuBarHasMnemonic(WinControl* control, char key);

} // namespace kx::fw::qt
