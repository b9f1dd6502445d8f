#pragma once

#include "framework/Messages.h"
#include "framework/Resources.h"
#include "framework/Types.h"

// Mouse cursors. As the pointer moves over a window (or a button goes down there), the window is asked
// where the pointer is (WM_NCHITTEST) and then to set the cursor (WM_SETCURSOR, WParam the window, the
// low word of LParam the hit-test answer, the high word the mouse message). A control that sets none
// leaves the choice to its parent; the outermost window shows the arrow. The cursor in use and the
// pointer's last place are kept here, for controls and for tests.
namespace kx::fw {

using Cursor = int;
constexpr Cursor crDefault = 0;
constexpr Cursor crNone = -1;
constexpr Cursor crArrow = -2;
constexpr Cursor crCross = -3;
constexpr Cursor crIBeam = -4;
constexpr Cursor crSizeNESW = -6;
constexpr Cursor crSizeNS = -7;
constexpr Cursor crSizeNWSE = -8;
// The horizontal-sizing cursor: a double arrow pointing left and right.
constexpr Cursor crSizeWE = -9;
constexpr Cursor crUpArrow = -10;
constexpr Cursor crHourGlass = -11;
constexpr Cursor crNoDrop = -13;
constexpr Cursor crHSplit = -14;
constexpr Cursor crVSplit = -15;
constexpr Cursor crNo = -18;
constexpr Cursor crHandPoint = -21;
constexpr Cursor crSizeAll = -22;

// Shows Cursor over the window the pointer was last seen in (crDefault shows the arrow) and makes it
// the cursor in use.
void SetCursorInUse(Cursor cursor);
Cursor CursorInUse();
// Shows a cursor loaded from the resources (LoadCursorResource) in the same way; an unknown handle or 0
// shows the arrow. LoadedCursorInUse answers the handle shown, 0 once SetCursorInUse chose another cursor.
void SetLoadedCursorInUse(CursorHandle cursor);
CursorHandle LoadedCursorInUse();

// Where the pointer was last seen, in screen coordinates, and the window it was in (0 for none).
Point GetCursorPos();
WindowHandle CursorWindow();
// Notes the pointer's place; the windows call it for each mouse event they take.
void NoteCursorPos(WindowHandle window, Point screen);
// For tests: puts the pointer at a screen point without any mouse event, so that code that asks
// GetCursorPos (hover hints, sizing) sees it there. The window it was last seen in stays as it was; the
// next mouse event a window takes notes its own place again.
void SetCursorPosForTests(Point screen);

} // namespace kx::fw
