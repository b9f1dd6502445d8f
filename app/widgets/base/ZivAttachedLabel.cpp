#include "app/widgets/base/ZivAttachedLabel.h"

#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"

namespace kx::widgets {

void TZivLabelInfo::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void TZivLabelInfo::SetOffsets(int32_t x, int32_t y) {
    if (x != offsetX_ || y != offsetY_) {
        offsetX_ = x;
        offsetY_ = y;
        Changed();
    }
}

void TZivLabelInfo::SetOffsetX(int32_t x) {
    if (x != offsetX_) {
        offsetX_ = x;
        Changed();
    }
}

void TZivLabelInfo::SetOffsetY(int32_t y) {
    if (y != offsetY_) {
        offsetY_ = y;
        Changed();
    }
}

void TZivLabelInfo::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        if (OnAttach) {
            OnAttach(this, visible);
        }
    }
}

TZivAttachedLabel::TZivAttachedLabel(fw::Component* owner) : fw::Label(owner) {
    SetAutoSize(true);
    SetParentFont(true);
    SetTransparent(false);
}

TZivAttachedLabel::TZivAttachedLabel(fw::Component* owner, fw::WinControl* control) : TZivAttachedLabel(owner) {
    SetControl(control);
    SetFocusControl(control);
}

TZivAttachedLabel::~TZivAttachedLabel() = default;

bool TZivAttachedLabel::IsLive(const void* label, uint64_t serial) {
    // The address is only compared with the live objects until it is known to hold one; then the object
    // is asked whether it is a label.
    const auto* object = static_cast<const fw::Object*>(label);
    const bool live = serial != 0 ? fw::IsLiveObject(object, serial) : fw::IsLiveObject(object);
    return live && dynamic_cast<const TZivAttachedLabel*>(object) == label;
}

void TZivAttachedLabel::SetControl(fw::WinControl* control) {
    if (control == control_) {
        return;
    }
    if (control_ && control_ != FocusControl()) {
        RemoveFreeNotification(control_);
    }
    control_ = control;
    if (control) {
        FreeNotification(control);
    }
}

void TZivAttachedLabel::SetFocusControl(fw::WinControl* control) {
    fw::Label::SetFocusControl(control);
    if (control_) {
        FreeNotification(control_);
    }
}

void TZivAttachedLabel::Notification(fw::Component* component, fw::Operation operation) {
    fw::Label::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component == control_) {
        control_ = nullptr;
    }
}

void TZivAttachedLabel::Loaded() {
    fw::Label::Loaded();
    SavePosition();
}

void TZivAttachedLabel::SetBounds(int left, int top, int width, int height) {
    fw::Label::SetBounds(left, top, width, height);
    SavePosition();
    fw::ProcessMessages();
}

void TZivAttachedLabel::SavePosition() {
    if (Loading() || Destroying() || !control_) {
        return;
    }
    fw::Form* form = fw::GetParentForm(this);
    if (!form || control_->Owner() != form) {
        return;
    }
    // Through the control's window when it has one; a control without a window yet takes both at once
    // rather than have a window made for it here. The label's serial goes with its address, so that a
    // receiver can tell it from another label made later at the same address.
    const intptr_t self = reinterpret_cast<intptr_t>(this);
    const uintptr_t serial = ObjectSerial();
    if (control_->HandleAllocated()) {
        const fw::WindowHandle handle = control_->Handle();
        fw::SendMessage(handle, OM_ASSIGNLABEL, serial, self);
        fw::PostMessage(handle, OM_RECORDLABELPOSITION, 0, 0);
    } else {
        control_->Perform(OM_ASSIGNLABEL, serial, self);
        control_->Perform(OM_RECORDLABELPOSITION, 0, 0);
    }
}

} // namespace kx::widgets
