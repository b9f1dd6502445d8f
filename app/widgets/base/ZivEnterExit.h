#pragma once

#include "framework/Persistent.h"
#include "framework/WinControl.h"

#include <cstdint>

// AfterEnter and AfterExit, which every windowed control of the set raises once a focus change has been
// handled: the focus message makes the control post a notice to itself, and the notice raises the event.
namespace kx::widgets {

// After WM_SETFOCUS posts OM_AFTERENTER, after WM_KILLFOCUS OM_AFTEREXIT, while the host has a window.
void PostEnterExitNotice(fw::WinControl& host, uint32_t focusMessage);
// Raises afterEnter for OM_AFTERENTER and afterExit for OM_AFTEREXIT, when set, with sender as sender.
void RaiseEnterExitEvent(fw::Object* sender, uint32_t notice, const fw::NotifyEvent& afterEnter,
                         const fw::NotifyEvent& afterExit);

} // namespace kx::widgets
