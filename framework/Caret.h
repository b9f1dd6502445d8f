#pragma once

#include "framework/Messages.h"
#include "framework/Types.h"

#include <cstdint>

// The text caret: one per thread, owned by one window at a time.
//
// - CreateCaret gives the window a caret (replacing any caret of the thread) of Width x Height pixels, solid
//   or grey (a 50% pattern: the pixels whose client x + y is even), or shaped by a bitmap (its size; a
//   white bitmap pixel inverts the screen, a black one leaves it, a colour flips the bits it holds). A
//   width or height of 0 or less is the system's border width or height. The caret starts hidden at (0, 0).
// - Hiding nests: each HideCaret needs a ShowCaret before the caret shows again; ShowCaret on a shown caret
//   does nothing. Both, like SetCaretPos, answer false when the thread has no caret (or the window given
//   is not its owner; 0 stands for the owner).
// - The caret is inverted over what the window shows when the screen is drawn, never into the window's
//   picture: the control's painting neither sees nor damages it, and it stays across repaints. It is
//   clipped to the client area; a caret whose position lies near the largest 32-bit integer is out of sight.
// - It blinks: visible for the blink time, then hidden for the blink time, counted from the last time it
//   was created, shown, moved or given a new blink time (the phase follows the framework's tick count, so a
//   test clock moves it); a window timer redraws it when the phase turns.
// - The blink time is global (530 ms until set); 0xFFFFFFFF means no blinking.
// - Destroying the owner window destroys the caret.
namespace kx::fw {

class Bitmap;

constexpr uint32_t DefaultCaretBlinkTime = 530;
constexpr uint32_t CaretNoBlink = 0xFFFFFFFFu;

// False when the window is not a control window of the framework. Bitmap is copied; null for a plain caret.
bool CreateCaret(WindowHandle window, const Bitmap* bitmap, int width, int height, bool grey = false);
bool DestroyCaret();
bool ShowCaret(WindowHandle window);
bool HideCaret(WindowHandle window);
// Client coordinates of the owner window.
bool SetCaretPos(int x, int y);
bool GetCaretPos(Point& position);
// False (nothing changed) for 0.
bool SetCaretBlinkTime(uint32_t milliseconds);
uint32_t GetCaretBlinkTime();

// The caret's state, for the controls that need to know it and for tests.
// The window that owns the thread's caret; 0 when the thread has none.
WindowHandle CaretOwner();
// The caret's rectangle in the owner's client coordinates (kept within the integer range); empty when
// there is no caret.
Rect CaretRect();
// The caret exists and is not hidden.
bool CaretShown();
// Within the blink, the caret is in its visible half now (always while blinking is stopped).
bool CaretVisiblePhase();
// Whether the caret would be drawn on screen now: shown and in its visible phase.
bool CaretDrawn();
// A test switch: while set, a shown caret is always drawn (no blinking). Returns the previous setting.
bool SetCaretBlinkingStopped(bool stopped);

} // namespace kx::fw
