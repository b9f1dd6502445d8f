#pragma once

#include "framework/WinControl.h"

// A top-level window that holds controls: it tracks which of them is active (has the focus), sends
// CM_EXIT and CM_ENTER as the focus moves between them, and moves the focus with Tab, Shift+Tab and the
// arrow keys that the focused control does not want, and on WM_NEXTDLGCTL (Messages.h). Forms start hidden;
// showing one activates it and focuses its active control (or the first control in tab order).
//
// A control that leaves the form (freed, or given another parent) while it or a control inside it is active
// stops being the active control at once, without CM_EXIT; when it held the focus, the focus moves to the
// next control in tab order outside it, or to the form itself when there is none.
namespace kx::fw {

class Form : public CustomControl {
public:
    explicit Form(Component* owner);
    ~Form() override;

    WinControl* ActiveControl() const { return activeControl_; }
    // Focuses Control when the form is showing; otherwise it takes the focus when the form is shown.
    void SetActiveControl(WinControl* control);
    // A control of the form received the focus: CM_EXIT to the one that had it, CM_ENTER to the new one.
    void SetFocusedControl(WinControl* control);
    // Control is leaving the form: see above. Called by the parent that loses it, before its window goes.
    void ControlRemoving(WinControl* control);

    // Hides the form (what the window's close box does).
    void Close();

    void WndProc(Message& message) override;

    NotifyEvent OnPaint;
    NotifyEvent OnShow;

protected:
    void Paint() override;
    void CreateParams(CreateParamsRec& params) override;
    void Notification(Component* component, Operation operation) override;

private:
    WinControl* activeControl_ = nullptr;
};

} // namespace kx::fw
