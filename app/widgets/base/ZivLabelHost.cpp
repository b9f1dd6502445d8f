/*
 * Keeps a control's label in step with it and links controls to their controller, with the state
 * held by the caller. A move of the host is posted as OM_POSITIONLABEL and comes back through
 * HandleMessage to Follow, which calls position only if the label is out of place. Record works
 * the other way, turning the label's present place into stored offsets. Labels and controllers are
 * held by plain pointers, so linking registers for free notification and the removal notice clears
 * the pointer.
 */
#include "app/widgets/base/ZivLabelHost.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Windows.h"

namespace kx::widgets {

namespace {

constexpr uint16_t SZivLabelNotAttached = 30244;

} // namespace

TZivAttachedLabel* TZivLabelHost::AttachedLabel(const TZivLabelInfo& info) {
    if (!info.Visible()) {
        throw fw::Exception(GetZivStr(SZivLabelNotAttached));
    }
    return info.label_;
}

void TZivLabelHost::Adopt(fw::WinControl& host, TZivLabelInfo& info, TZivAttachedLabel* label) {
    // Adopting the same label again must not register a second notification. Replacing a label
    // only lets go of the old one; deleting it is left to the caller, as in Attach.
    if (label == info.label_) {
        return;
    }
    if (info.label_) {
        host.RemoveFreeNotification(info.label_);
    }
    info.label_ = label;
    if (label) {
        host.FreeNotification(label);
    }
}

void TZivLabelHost::Attach(fw::WinControl& host, TZivLabelInfo& info, bool value, const std::string& baseName,
                           const std::function<void()>& position) {
    if (host.Loading()) {
        return;
    }
    fw::Form* form = fw::GetParentForm(&host);
    if (!form) {
        return;
    }
    if (TZivAttachedLabel* old = info.label_) {
        // Let go before deleting: with label_ already null, Removed ignores the old label's notice
        // and leaves visible_ alone.
        Adopt(host, info, nullptr);
        delete old;
    }
    if (!value) {
        return;
    }
    auto* label = fw::Create<TZivAttachedLabel>(form, &host);
    Adopt(host, info, label);
    label->SetParent(host.Parent());
    const std::string name = GenerateComponentName(*form, baseName);
    label->SetName(name);
    label->SetCaption(name);
    info.SetOffsets(0, 0);
    position();
    label->BringToFront();
    label->SetAutoSize(true);
}

bool TZivLabelHost::Placeable(const fw::WinControl& host, const TZivLabelInfo& info) {
    const TZivAttachedLabel* label = info.label_;
    return info.Visible() && label && label->Parent() && !host.Loading();
}

// With the host at top 100 and height 21, a label above at top 80 and height 15 gives 95 - 100 =
// -5, a gap of 5; a label below at top 125 gives 4.
int TZivLabelHost::OffsetY(const fw::WinControl& host, const TZivAttachedLabel& label, bool below) {
    return below ? label.Top() - host.Top() - host.Height() : label.Top() + label.Height() - host.Top();
}

void TZivLabelHost::Place(const fw::WinControl& host, const TZivLabelInfo& info, bool below) {
    if (!Placeable(host, info)) {
        return;
    }
    TZivAttachedLabel* label = info.label_;
    // The inverse of OffsetY, so recorded offsets restore the same place: 100 - 5 - 15 = 80 above,
    // 100 + 21 + 4 = 125 below. The two formulas must change together.
    const int top = below ? host.Top() + host.Height() + info.OffsetY() : host.Top() + info.OffsetY() - label->Height();
    label->SetBounds(host.Left() + info.OffsetX(), top, label->Width(), label->Height());
}

void TZivLabelHost::Follow(const fw::WinControl& host, const TZivLabelInfo& info, const std::function<void()>& position,
                           bool below) {
    if (!Placeable(host, info)) {
        return;
    }
    const TZivAttachedLabel* label = info.label_;
    // When several moves have queued messages, the first one handled re-places the label and the
    // later ones find nothing to do.
    if (label->Left() - host.Left() != info.OffsetX() || OffsetY(host, *label, below) != info.OffsetY()) {
        position();
    }
}

void TZivLabelHost::HostMoved(fw::WinControl& host, const std::function<void()>& followNow) {
    if (host.HandleAllocated()) {
        fw::PostMessage(host.Handle(), OM_POSITIONLABEL, 0, 0);
    } else if (followNow && !host.Loading()) {
        // No window to post to yet: the label follows at once.
        followNow();
    }
}

void TZivLabelHost::Record(const fw::WinControl& host, TZivLabelInfo& info, bool below) {
    const TZivAttachedLabel* label = info.label_;
    if (!label || !label->Parent()) {
        return;
    }
    // Written directly, because SetVisible can run the attach notice, and Attach would replace the
    // very label being recorded.
    info.visible_ = true;
    info.SetOffsets(label->Left() - host.Left(), OffsetY(host, *label, below));
}

void TZivLabelHost::Assign(fw::WinControl& host, TZivLabelInfo& info, uintptr_t serial, intptr_t lParam) {
    // The label may have been freed while the message waited, and another object may since have taken
    // its address: the serial it sent with itself tells them apart.
    auto* label = reinterpret_cast<TZivAttachedLabel*>(lParam);
    // A null label skips the check and reaches Adopt, which then drops the current label without
    // freeing it.
    if (label && !TZivAttachedLabel::IsLive(label, serial)) {
        return;
    }
    Adopt(host, info, label);
}

bool TZivLabelHost::HandleMessage(fw::WinControl& host, TZivLabelInfo& info, const fw::Message& message,
                                  const std::function<void()>& position, bool below) {
    switch (message.Msg) {
    case OM_POSITIONLABEL:
        Follow(host, info, position, below);
        return true;
    case OM_RECORDLABELPOSITION:
        Record(host, info, below);
        return true;
    case OM_ASSIGNLABEL:
        Assign(host, info, message.WParam, message.LParam);
        return true;
    default:
        return false;
    }
}

void TZivLabelHost::Removed(const fw::WinControl& host, TZivLabelInfo& info, fw::Component* component) {
    // Without the null test, a null component would match an empty label_ and clear visible_.
    if (component == nullptr || component != info.label_) {
        return;
    }
    info.label_ = nullptr;
    // Deleting the label detaches it; a form that is being destroyed takes its labels with it and leaves
    // the settings as they were.
    fw::Form* form = fw::GetParentForm(&host);
    if (form && !form->Destroying()) {
        info.visible_ = false;
    }
}

void TZivLabelHost::VisibilityChanged(const fw::WinControl& host, const TZivLabelInfo& info) {
    if (!host.Loading() && info.Visible() && info.label_) {
        // Only the label control is hidden; info stays visible, so the label returns when the host
        // is shown again.
        info.label_->SetVisible(host.Visible());
    }
}

void TZivLabelHost::Release(TZivLabelInfo& info) {
    // Hiding comes first because the label is freed through the notices that the next lines clear.
    info.SetVisible(false);
    info.OnChange = nullptr;
    info.OnAttach = nullptr;
}

// True is returned only when the host's own controller goes; linking a new one still returns
// false. An insert is ignored while slot is filled.
bool ControllerNotice(TZivController*& slot, fw::Component* component, fw::Operation operation,
                      const std::function<void(TZivController*)>& link) {
    if (operation == fw::Operation::opRemove) {
        if (component != nullptr && component == slot) {
            slot = nullptr;
            return true;
        }
    } else if (operation == fw::Operation::opInsert && !slot) {
        if (auto* controller = dynamic_cast<TZivController*>(component)) {
            link(controller);
        }
    }
    return false;
}

void LinkController(fw::Component& host, TZivController*& slot, TZivController* controller) {
    if (controller == slot) {
        return;
    }
    if (slot) {
        host.RemoveFreeNotification(slot);
    }
    slot = controller;
    if (controller) {
        host.FreeNotification(controller);
    }
}

void FindControllerForWindow(fw::WinControl& host, TZivController*& slot) {
    fw::Form* form = GetImmediateParentForm(&host);
    if (host.Designing() && !host.Loading()) {
        // Resolved into a copy so that LinkController still sees the old slot. Written straight
        // into slot, the new controller would look already linked and never be registered for its
        // free notification.
        TZivController* controller = slot;
        ResolveController(form, controller);
        LinkController(host, slot, controller);
    }
    if (!slot && !host.Loading()) {
        LinkController(host, slot, FindController(form));
        // A missing controller is tolerated in design. While loading, neither block runs, so slot
        // may stay null without an exception.
        if (!slot && !host.Designing()) {
            throw ENoControllerAssigned();
        }
    }
}

} // namespace kx::widgets
