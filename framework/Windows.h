#pragma once

#include "framework/Bitmap.h"
#include "framework/Messages.h"
#include "framework/Region.h"

#include <functional>
#include <memory>
#include <vector>

// The window table: every window the framework made, windowed controls and hidden message windows alike,
// has a handle here. A handle is never reused, so a message to a window that is gone (or was re-created)
// finds nothing and is dropped.
namespace kx::fw {

class WinControl;

using WindowProcedure = std::function<void(Message& message)>;

// A hidden window that only receives messages (posted, sent and timers).
WindowHandle AllocateHWnd(WindowProcedure procedure);
void DeallocateHWnd(WindowHandle handle);

bool IsWindow(WindowHandle handle);
// The control whose window this is, or null (hidden windows and dead handles).
WinControl* FindControl(WindowHandle handle);

// Marks the part of the window's client area that the region covers (client coordinates) for repainting;
// the painting happens when messages are next processed. Parts outside the client area are left out.
// False for a dead handle or a hidden message window, which has nothing to paint.
bool InvalidateRgn(WindowHandle handle, const Region& region);

// Queues the message for the window; false (nothing queued) for a dead handle. A message still queued
// when its window goes is dropped.
bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs the window's procedure now and returns its result; 0 for a dead handle. An exception raised in a
// control's window procedure goes to the application's exception handler.
intptr_t SendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window timer: WM_TIMER with WParam = Id every Interval milliseconds until killed or the window goes.
// Setting an id again restarts it with the new interval. False for a dead handle.
bool SetTimer(WindowHandle handle, uintptr_t id, uint32_t interval);
bool KillTimer(WindowHandle handle, uintptr_t id);

// For whoever changes the regional values: reads them again (ReloadRegionalSettings) and sends
// WM_WININICHANGE, LParam pointing at the section name "intl", to every window alive at the call, hidden
// ones included, oldest first. A window that goes while others are told is skipped; an exception from one
// window goes to the exception handler.
void BroadcastRegionalChange();

// The window with the keyboard focus, and the active top-level window (0 when none of ours).
WindowHandle GetFocus();
WindowHandle GetActiveWindow();
// The window that receives all mouse input over the program's windows (0 when none).
// The window whose area holds the screen point (the topmost one there), or 0 for none of the program's.
WindowHandle WindowFromPoint(Point screen);
WindowHandle GetCapture();
void SetCapture(WindowHandle handle);
void ReleaseCapture();

// Relations in the window order (later controls lie above earlier ones).
constexpr int GW_HWNDFIRST = 0;
constexpr int GW_HWNDLAST = 1;
constexpr int GW_HWNDNEXT = 2;
constexpr int GW_HWNDPREV = 3;
constexpr int GW_CHILD = 5;
WindowHandle GetWindow(WindowHandle handle, int relation);
WindowHandle GetParent(WindowHandle handle);
// Every top-level window of the program, oldest first.
std::vector<WindowHandle> TopLevelWindows();

// What the window shows now, drawn as the screen would show it (children included).
std::unique_ptr<Bitmap> GrabWindow(WindowHandle handle);

// Timer state, for callers and tests that need to know what the framework is running.
// Whether timer Id of the window runs now.
bool TimerRuns(WindowHandle handle, uintptr_t id);
// The interval timer Id of the window was set to, after the framework's limits (10 ms to 2^31 - 1 ms); 0 when it
// does not run.
uint32_t TimerInterval(WindowHandle handle, uintptr_t id);
// A test switch: while set, SetTimer gives no timer and answers false, as a system with no timers left
// would, so that tests can see what callers do then. Timers already running go on. Returns the previous
// setting.
bool SetTimersRefused(bool refused);

} // namespace kx::fw
