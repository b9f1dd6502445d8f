#pragma once

#include "app/widgets/base/ZivAttachedLabel.h"
#include "framework/Messages.h"
#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <string>

// The attached-label and controller code that every windowed control of the set carries, whatever
// framework control it derives from. A control keeps its own TZivLabelInfo and controller pointer and
// hands them, with itself as the host, to these functions.
namespace kx::widgets {

class TZivController;

// A label stands above its host, or (Below true, where the host offers it) below it. Its vertical offset is
// where the label's bottom stands below the host's top (label above), or where its top stands below the
// host's bottom (label below).
class TZivLabelHost {
public:
    // The attached label; raises the framework's exception "Label not attached" when there is none.
    static TZivAttachedLabel* AttachedLabel(const TZivLabelInfo& info);
    // Takes the label as the host's (not owned) and hears when it is freed.
    static void Adopt(fw::WinControl& host, TZivLabelInfo& info, TZivAttachedLabel* label);
    // The attach notice: frees the label the host had and, for true, makes a new one on the host's form,
    // named after baseName, at offsets (0, 0), placed by position. Nothing happens while loading or
    // without a form.
    static void Attach(fw::WinControl& host, TZivLabelInfo& info, bool value, const std::string& baseName,
                       const std::function<void()>& position);
    // A label is attached, has a parent and the host is not loading.
    static bool Placeable(const fw::WinControl& host, const TZivLabelInfo& info);
    // The label's vertical offset where it stands now.
    static int OffsetY(const fw::WinControl& host, const TZivAttachedLabel& label, bool below = false);
    // Puts a placeable label at the stored offsets from the host, keeping its size.
    static void Place(const fw::WinControl& host, const TZivLabelInfo& info, bool below = false);
    // Re-places the label only when it no longer stands at the stored offsets.
    static void Follow(const fw::WinControl& host, const TZivLabelInfo& info, const std::function<void()>& position,
                       bool below = false);
    // The host moved or was sized: with a window, it posts itself OM_POSITIONLABEL so that the label follows
    // once the move is done; without one, FollowNow (when given) runs at once unless the host is loading.
    static void HostMoved(fw::WinControl& host, const std::function<void()>& followNow);
    // Stores where the label stands now as its offsets and marks it attached.
    static void Record(const fw::WinControl& host, TZivLabelInfo& info, bool below = false);
    // Adopts the label a posted message names, unless it was freed while the message waited.
    static void Assign(fw::WinControl& host, TZivLabelInfo& info, uintptr_t serial, intptr_t lParam);
    // The host's removal notice: a freed label is dropped and, unless its form is going, detached.
    static void Removed(const fw::WinControl& host, TZivLabelInfo& info, fw::Component* component);
    // The label shows and hides with the host.
    static void VisibilityChanged(const fw::WinControl& host, const TZivLabelInfo& info);
    // Handles the label messages posted to the host (re-place, record offsets, adopt); false for any other
    // message, which the host handles itself.
    static bool HandleMessage(fw::WinControl& host, TZivLabelInfo& info, const fw::Message& message,
                              const std::function<void()>& position, bool below = false);
    // The host is going: hiding the label info frees the label, and the notices stop reaching the host.
    static void Release(TZivLabelInfo& info);
};

// Links the host to a controller (not owned) and hears when it is freed.
void LinkController(fw::Component& host, TZivController*& slot, TZivController* controller);
// The host's notice for a controller: the host's own being freed is dropped from Slot (true); a controller
// put on the form is linked through Link while the host has none.
bool ControllerNotice(TZivController*& slot, fw::Component* component, fw::Operation operation,
                      const std::function<void(TZivController*)>& link);
// Before the host's window is made: in design a controller is found or made on the form; at run time the
// form's controller is taken, and none raises ENoControllerAssigned.
void FindControllerForWindow(fw::WinControl& host, TZivController*& slot);

} // namespace kx::widgets
