/*
 * Notices are posted, not sent, so the event handler runs from a later turn of the message loop,
 * when the control's own focus handling has returned.
 */
#include "app/widgets/base/ZivEnterExit.h"

#include "app/widgets/base/ZivMessages.h"
#include "framework/Messages.h"
#include "framework/Windows.h"

namespace kx::widgets {

void PostEnterExitNotice(fw::WinControl& host, uint32_t focusMessage) {
    if (host.HandleAllocated()) {
        fw::PostMessage(host.Handle(), focusMessage == fw::WM_SETFOCUS ? OM_AFTERENTER : OM_AFTEREXIT, 0, 0);
    }
}

void RaiseEnterExitEvent(fw::Object* sender, uint32_t notice, const fw::NotifyEvent& afterEnter,
                         const fw::NotifyEvent& afterExit) {
    // Every notice other than OM_AFTERENTER selects afterExit, so callers have to filter for the
    // two.
    const fw::NotifyEvent& event = notice == OM_AFTERENTER ? afterEnter : afterExit;
    if (event) {
        event(sender);
    }
}

} // namespace kx::widgets
