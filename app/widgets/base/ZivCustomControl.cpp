#include "app/widgets/base/ZivCustomControl.h"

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

TZivCustomControl::TZivCustomControl(fw::Component* owner) : fw::CustomControl(owner) {
    labelInfo_.OnChange = [this](fw::Object* sender) { LabelChange(sender); };
    labelInfo_.OnAttach = [this](fw::Object* sender, bool value) { LabelAttach(sender, value); };
}

TZivCustomControl::~TZivCustomControl() {
    labelInfo_.SetVisible(false);
    labelInfo_.OnChange = nullptr;
    labelInfo_.OnAttach = nullptr;
    FreeStreamer();
}

TZivAttachedLabel* TZivCustomControl::GetAttachedLabel() const {
    if (!labelInfo_.Visible()) {
        throw fw::Exception(GetZivStr(SZivLabelNotAttached));
    }
    return labelInfo_.label_;
}

fw::Component* TZivCustomControl::GetChildOwner() {
    return StreamerChildOwner();
}

void TZivCustomControl::GetChildren(const TZivGetChildProc& proc, fw::Component* root) {
    StreamerGetChildren(proc, root);
}

void TZivCustomControl::Loaded() {
    StreamerLoaded();
    fw::CustomControl::Loaded();
}

void TZivCustomControl::AdoptLabel(TZivAttachedLabel* label) {
    if (label == labelInfo_.label_) {
        return;
    }
    if (labelInfo_.label_) {
        RemoveFreeNotification(labelInfo_.label_);
    }
    labelInfo_.label_ = label;
    if (label) {
        FreeNotification(label);
    }
}

void TZivCustomControl::LabelAttach(fw::Object*, bool value) {
    if (Loading()) {
        return;
    }
    fw::Form* form = fw::GetParentForm(this);
    if (!form) {
        return;
    }
    if (TZivAttachedLabel* old = labelInfo_.label_) {
        AdoptLabel(nullptr);
        delete old;
    }
    if (!value) {
        return;
    }
    auto* label = fw::Create<TZivAttachedLabel>(form, this);
    AdoptLabel(label);
    label->SetParent(Parent());
    const std::string name = GenerateComponentName(*form, Name() + "Label");
    label->SetName(name);
    label->SetCaption(name);
    labelInfo_.SetOffsets(0, 0);
    PositionLabel();
    label->BringToFront();
    label->SetAutoSize(true);
}

void TZivCustomControl::LabelChange(fw::Object*) {
    if (!Loading()) {
        PositionLabel();
    }
}

bool TZivCustomControl::LabelPlaceable() const {
    const TZivAttachedLabel* label = labelInfo_.label_;
    return labelInfo_.Visible() && label && label->Parent() && !Loading();
}

void TZivCustomControl::PositionLabel() {
    if (!LabelPlaceable()) {
        return;
    }
    TZivAttachedLabel* label = labelInfo_.label_;
    label->SetBounds(Left() + labelInfo_.OffsetX(), Top() + labelInfo_.OffsetY() - label->Height(), label->Width(),
                     label->Height());
}

void TZivCustomControl::SetBounds(int left, int top, int width, int height) {
    fw::CustomControl::SetBounds(left, top, width, height);
    if (HandleAllocated()) {
        fw::PostMessage(Handle(), OM_POSITIONLABEL, 0, 0);
    } else if (!Loading()) {
        // No window to post to yet: the label follows at once.
        OMPositionLabel();
    }
}

void TZivCustomControl::OMPositionLabel() {
    if (!LabelPlaceable()) {
        return;
    }
    const TZivAttachedLabel* label = labelInfo_.label_;
    const int offsetX = label->Left() - Left();
    const int offsetY = label->Top() + label->Height() - Top();
    if (offsetX != labelInfo_.OffsetX() || offsetY != labelInfo_.OffsetY()) {
        PositionLabel();
    }
}

void TZivCustomControl::OMRecordLabelPosition() {
    const TZivAttachedLabel* label = labelInfo_.label_;
    if (!label || !label->Parent()) {
        return;
    }
    labelInfo_.visible_ = true;
    labelInfo_.SetOffsets(label->Left() - Left(), label->Top() + label->Height() - Top());
}

void TZivCustomControl::OMAssignLabel(uintptr_t serial, intptr_t lParam) {
    // The label may have been freed while the message waited, and another object may since have taken
    // its address: the serial it sent with itself tells them apart.
    auto* label = reinterpret_cast<TZivAttachedLabel*>(lParam);
    if (label && !TZivAttachedLabel::IsLive(label, serial)) {
        return;
    }
    AdoptLabel(label);
}

void TZivCustomControl::Notification(fw::Component* component, fw::Operation operation) {
    if (operation == fw::Operation::opInsert) {
        JoinItem(*this, component);
    }
    fw::CustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == labelInfo_.label_) {
        labelInfo_.label_ = nullptr;
        // Deleting the label detaches it; a form that is being destroyed takes its labels with it and
        // leaves the settings as they were.
        fw::Form* form = fw::GetParentForm(this);
        if (form && !form->Destroying()) {
            labelInfo_.visible_ = false;
        }
    }
}

void TZivCustomControl::DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) {
    if (OnMouseWheel) {
        OnMouseWheel(this, shift, delta, xPos, yPos);
    }
}

void TZivCustomControl::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_SETFOCUS:
        fw::CustomControl::WndProc(message);
        if (HandleAllocated()) {
            fw::PostMessage(Handle(), OM_AFTERENTER, 0, 0);
        }
        return;
    case fw::WM_KILLFOCUS:
        fw::CustomControl::WndProc(message);
        if (HandleAllocated()) {
            fw::PostMessage(Handle(), OM_AFTEREXIT, 0, 0);
        }
        return;
    case OM_AFTERENTER:
        if (AfterEnter) {
            AfterEnter(this);
        }
        return;
    case OM_AFTEREXIT:
        if (AfterExit) {
            AfterExit(this);
        }
        return;
    case fw::WM_MOUSEWHEEL:
        DoOnMouseWheel(
            fw::KeysToShiftState(fw::LoWord(message.WParam)), static_cast<int16_t>(fw::HiWord(message.WParam)),
            fw::LoWord(static_cast<uintptr_t>(message.LParam)), fw::HiWord(static_cast<uintptr_t>(message.LParam)));
        return;
    case OM_POSITIONLABEL:
        OMPositionLabel();
        return;
    case OM_RECORDLABELPOSITION:
        OMRecordLabelPosition();
        return;
    case OM_ASSIGNLABEL:
        OMAssignLabel(message.WParam, message.LParam);
        return;
    case fw::CM_VISIBLECHANGED:
        fw::CustomControl::WndProc(message);
        if (!Loading() && labelInfo_.Visible() && labelInfo_.label_) {
            labelInfo_.label_->SetVisible(Visible());
        }
        return;
    default:
        fw::CustomControl::WndProc(message);
        return;
    }
}

TZivCustomControlEx::TZivCustomControlEx(fw::Component* owner) : TZivCustomControl(owner) {}

TZivCustomControlEx::~TZivCustomControlEx() = default;

void TZivCustomControlEx::SetController(TZivController* controller) {
    if (controller == controller_) {
        return;
    }
    if (controller_) {
        RemoveFreeNotification(controller_);
    }
    controller_ = controller;
    if (controller) {
        FreeNotification(controller);
    }
}

void TZivCustomControlEx::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component == controller_) {
        controller_ = nullptr;
    } else if (operation == fw::Operation::opInsert && !controller_) {
        if (auto* controller = dynamic_cast<TZivController*>(component)) {
            SetController(controller);
        }
    }
}

void TZivCustomControlEx::CreateWnd() {
    fw::Form* form = GetImmediateParentForm(this);
    if (Designing() && !Loading()) {
        TZivController* controller = controller_;
        ResolveController(form, controller);
        SetController(controller);
    }
    if (!controller_ && !Loading()) {
        SetController(FindController(form));
        if (!controller_ && !Designing()) {
            throw ENoControllerAssigned();
        }
    }
    TZivCustomControl::CreateWnd();
}

} // namespace kx::widgets
