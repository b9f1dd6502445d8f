#include "framework/Form.h"

#include "framework/Input.h"
#include "framework/Windows.h"

#include <algorithm>
#include <vector>

namespace kx::fw {

Form::Form(Component* owner) : CustomControl(owner) {
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
}

Form::~Form() = default;

void Form::DoCreate() {
    created_ = true;
}

void Form::DoDestroy() {
    destroyed_ = true;
}

bool Form::CloseQuery() {
    return true;
}

void Form::SetBorderStyle(FormBorderStyle style) {
    borderStyle_ = style;
}

void Form::SetStyle(FormStyle style) {
    formStyle_ = style;
}

void Form::SetPosition(FormPosition position) {
    position_ = position;
}

WindowState Form::GetWindowState() const {
    return pendingState_;
}

void Form::SetWindowState(WindowState state) {
    pendingState_ = state;
}

void Form::SetIcon(const Bitmap& icon) {
    icon_.Assign(icon);
}

WindowPlacement Form::GetWindowPlacement() const {
    WindowPlacement placement;
    placement.NormalPosition = BoundsRect();
    return placement;
}

void Form::SetWindowPlacement(const WindowPlacement& placement) {
    SetBoundsRect(placement.NormalPosition);
}

Size FrameSize(FormBorderStyle) {
    return {};
}

namespace {
Form* mainForm = nullptr;
}

Form* MainForm() {
    return mainForm;
}

void SetMainForm(Form* form) {
    mainForm = form;
}

bool IsApplicationMinimized() {
    return false;
}

void PostApplicationMinimize() {}

void Form::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    params.Style = (params.Style & ~(WS_CHILD | WS_BORDER)) | WS_CLIPCHILDREN;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void Form::SetActiveControl(WinControl* control) {
    if (control == activeControl_) {
        return;
    }
    if (control && Visible() && HandleAllocated() && control->CanFocus()) {
        control->SetFocus();
        return;
    }
    if (activeControl_) {
        RemoveFreeNotification(activeControl_);
    }
    activeControl_ = control;
    FreeNotification(control);
}

void Form::SetFocusedControl(WinControl* control) {
    if (control == activeControl_) {
        return;
    }
    WinControl* previous = activeControl_;
    if (previous) {
        RemoveFreeNotification(previous);
    }
    activeControl_ = control;
    FreeNotification(control);
    if (previous) {
        previous->Perform(CM_EXIT, 0, 0);
    }
    if (control && control == activeControl_) {
        control->Perform(CM_ENTER, 0, 0);
    }
}

void Form::ControlRemoving(WinControl* control) {
    const bool holdsActive = activeControl_ && control->ContainsControl(activeControl_);
    WinControl* focused = FindControl(GetFocus());
    const bool holdsFocus = focused && control->ContainsControl(focused);
    if (!holdsActive && !holdsFocus) {
        return;
    }
    WinControl* leaving = holdsActive ? activeControl_ : focused;
    if (holdsActive) {
        // Forgotten before anything else can run, so that nothing finds a control that is going away.
        RemoveFreeNotification(activeControl_);
        activeControl_ = nullptr;
    }
    if (!holdsFocus || Destroying() || !HandleAllocated() || !Showing()) {
        return;
    }
    // The window is about to go: give the focus to the next control in tab order that stays.
    std::vector<WinControl*> list;
    GetTabOrderList(list);
    const auto at = std::find(list.begin(), list.end(), leaving);
    const size_t count = list.size();
    const size_t start = at == list.end() ? count - 1 : static_cast<size_t>(at - list.begin());
    for (size_t step = 1; step <= count; ++step) {
        WinControl* candidate = list[(start + step) % count];
        if (!control->ContainsControl(candidate) && candidate->CanFocus() && candidate->TabStop()) {
            candidate->SetFocus();
            return;
        }
    }
    SetFocus();
}

void Form::Close() {
    SetVisible(false);
}

void Form::Notification(Component* component, Operation operation) {
    CustomControl::Notification(component, operation);
    if (operation == Operation::opRemove && component == activeControl_) {
        activeControl_ = nullptr;
    }
}

void Form::Paint() {
    if (OnPaint) {
        OnPaint(this);
    }
}

void Form::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGKEY:
        if (message.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
            SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
            message.Result = 1;
            return;
        }
        if (message.WParam >= VK_LEFT && message.WParam <= VK_DOWN && activeControl_ && activeControl_->Parent()) {
            activeControl_->Parent()->SelectNext(activeControl_,
                                                 message.WParam == VK_RIGHT || message.WParam == VK_DOWN, false);
            message.Result = 1;
            return;
        }
        break;
    case WM_NEXTDLGCTL:
        if (message.LParam != 0) {
            WinControl* target = FindControl(message.WParam);
            if (target && target != this && ContainsControl(target) && target->CanFocus()) {
                target->SetFocus();
            }
        } else {
            SelectNext(activeControl_, message.WParam == 0, true);
        }
        message.Result = 0;
        return;
    case WM_CLOSE:
        Close();
        return;
    case CM_VISIBLECHANGED:
        CustomControl::WndProc(message);
        if (Visible()) {
            WinControl* target = activeControl_ && activeControl_->CanFocus()
                                     ? activeControl_
                                     : FindNextControl(nullptr, true, true, false);
            if (target) {
                target->SetFocus();
            } else {
                SetFocus();
            }
            if (OnShow) {
                OnShow(this);
            }
        }
        return;
    default:
        break;
    }
    CustomControl::WndProc(message);
}

} // namespace kx::fw
