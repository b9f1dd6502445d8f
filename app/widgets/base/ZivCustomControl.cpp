/*
 * Ties a windowed control to the helpers that manage its caption label, its delayed enter and exit
 * events and its controller. Messages are offered to the label host first, and those it does not
 * take go through a switch that either handles them or passes them to the framework. Label
 * placement goes through the virtual PositionLabel, which the helpers receive as a callback, so an
 * override applies on every such path. The derived class adds only the controller link, resolved
 * before the window is created.
 */
#include "app/widgets/base/ZivCustomControl.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivEnterExit.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivLabelHost.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Form.h"
#include "framework/Windows.h"

namespace kx::widgets {

TZivCustomControl::TZivCustomControl(fw::Component* owner) : fw::CustomControl(owner) {
    // Both handlers call virtual methods, so a descendant's override sees the label notices. They
    // capture this, and as labelInfo_ is a member they do not outlive the control.
    labelInfo_.OnChange = [this](fw::Object* sender) { LabelChange(sender); };
    labelInfo_.OnAttach = [this](fw::Object* sender, bool value) { LabelAttach(sender, value); };
}

TZivCustomControl::~TZivCustomControl() {
    TZivLabelHost::Release(labelInfo_);
    FreeStreamer();
}

TZivAttachedLabel* TZivCustomControl::GetAttachedLabel() const {
    return TZivLabelHost::AttachedLabel(labelInfo_);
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

void TZivCustomControl::LabelAttach(fw::Object*, bool value) {
    // The label's name is built from the control's name at this moment: a control named Edit1 asks
    // for Edit1Label.
    TZivLabelHost::Attach(*this, labelInfo_, value, Name() + "Label", [this] { PositionLabel(); });
}

void TZivCustomControl::LabelChange(fw::Object*) {
    // While the control is loading, a change does not move the label.
    if (!Loading()) {
        PositionLabel();
    }
}

void TZivCustomControl::PositionLabel() {
    TZivLabelHost::Place(*this, labelInfo_);
}

void TZivCustomControl::SetBounds(int left, int top, int width, int height) {
    // The framework's call comes first so that the label follows the new bounds, not the old ones.
    fw::CustomControl::SetBounds(left, top, width, height);
    TZivLabelHost::HostMoved(*this, [this] { TZivLabelHost::Follow(*this, labelInfo_, [this] { PositionLabel(); }); });
}

void TZivCustomControl::Notification(fw::Component* component, fw::Operation operation) {
    if (operation == fw::Operation::opInsert) {
        JoinItem(*this, component);
    }
    fw::CustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove) {
        TZivLabelHost::Removed(*this, labelInfo_, component);
    }
}

void TZivCustomControl::DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) {
    if (OnMouseWheel) {
        OnMouseWheel(this, shift, delta, xPos, yPos);
    }
}

void TZivCustomControl::BorderParams(fw::CreateParamsRec& params, bool single, bool popup, bool clientEdge) {
    if (single) {
        params.Style |= fw::WS_BORDER;
    }
    if (popup) {
        // This assigns instead of adding, so a popup loses every style bit set earlier, including
        // those the caller put there. The class style and ExStyle are only added to.
        params.Style = fw::WS_POPUP | fw::WS_BORDER;
        params.WindowClassStyle |= fw::CS_SAVEBITS;
    }
    if (clientEdge) {
        if (!popup) {
            // With single and clientEdge both set, the WS_BORDER added above is taken out again
            // and only the sunken edge remains. A popup keeps both.
            params.Style &= ~fw::WS_BORDER;
        }
        params.ExStyle |= fw::WS_EX_CLIENTEDGE;
    }
}

void TZivCustomControl::WndProc(fw::Message& message) {
    if (TZivLabelHost::HandleMessage(*this, labelInfo_, message, [this] { PositionLabel(); })) {
        return;
    }
    switch (message.Msg) {
    case fw::WM_SETFOCUS:
    case fw::WM_KILLFOCUS: {
        // The code is copied first because the framework receives the message by reference and
        // could alter it. The notice is posted only after the focus message has been processed.
        const uint32_t focusMessage = message.Msg;
        fw::CustomControl::WndProc(message);
        PostEnterExitNotice(*this, focusMessage);
        return;
    }
    case OM_AFTERENTER:
    case OM_AFTEREXIT:
        RaiseEnterExitEvent(this, message.Msg, AfterEnter, AfterExit);
        return;
    case fw::WM_MOUSEWHEEL:
        // The high word is cast to a signed type to keep the direction: 0xFF88 becomes -120, one
        // notch towards the user. The message is not passed on to the framework.
        DoOnMouseWheel(
            fw::KeysToShiftState(fw::LoWord(message.WParam)), static_cast<int16_t>(fw::HiWord(message.WParam)),
            fw::LoWord(static_cast<uintptr_t>(message.LParam)), fw::HiWord(static_cast<uintptr_t>(message.LParam)));
        return;
    case fw::CM_VISIBLECHANGED:
        fw::CustomControl::WndProc(message);
        TZivLabelHost::VisibilityChanged(*this, labelInfo_);
        return;
    default:
        fw::CustomControl::WndProc(message);
        return;
    }
}

TZivCustomControlEx::TZivCustomControlEx(fw::Component* owner) : TZivCustomControl(owner) {}

TZivCustomControlEx::~TZivCustomControlEx() = default;

void TZivCustomControlEx::SetController(TZivController* controller) {
    // The helper gets the controller_ field itself as well as the new value, since this setter
    // makes no assignment of its own.
    LinkController(*this, controller_, controller);
}

void TZivCustomControlEx::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomControl::Notification(component, operation);
    ControllerNotice(controller_, component, operation, [this](TZivController* c) { SetController(c); });
}

void TZivCustomControlEx::CreateWnd() {
    // If no controller can be found at run time, the exception leaves from here and the window is
    // not created.
    FindControllerForWindow(*this, controller_);
    TZivCustomControl::CreateWnd();
}

} // namespace kx::widgets
