#pragma once

#include "framework/Types.h"

#include <cstdint>

// The state of the keys and mouse buttons by virtual-key code, as the translated input left it. Tests set
// it directly. The high bit (a negative value) means down; the low bit means toggled (lock keys).
namespace kx::fw {

int16_t GetKeyState(int virtualKey);
// The same table: input here is delivered on one thread, so the key state at the time of the message and
// the state now agree.
int16_t GetAsyncKeyState(int virtualKey);
void SetKeyState(int virtualKey, bool down);
void SetKeyToggled(int virtualKey, bool toggled);
// All keys and buttons up and untoggled.
void ResetKeyStates();
// Shift, Ctrl and Alt (ssShift, ssCtrl, ssAlt) as the table has them now.
ShiftState KeyboardShiftState();

} // namespace kx::fw
