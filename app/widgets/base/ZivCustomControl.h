#pragma once

#include "app/widgets/base/ZivAttachedLabel.h"
#include "app/widgets/base/ZivComponent.h"
#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <string>

// The base of the set's windowed controls. On top of the framework's custom control it keeps
// - an attached caption label (LabelInfo): a label the form owns, placed above the control, that follows
//   the control when it moves and whose own moves are recorded as the label's offsets;
// - AfterEnter and AfterExit, raised from messages the control posts to itself when it gains or loses the
//   focus, so that they run once the focus change is complete;
// - OnMouseWheel, raised for the wheel messages that reach the control;
// - the collection streamer of the set's bases (see ZivComponent.h).
// TZivCustomControlEx adds the link to the form's controller that entry controls need.
namespace kx::widgets {

class TZivController;

// Sender, the shift state of the keys held, the wheel's movement (120 per notch, positive away from the
// user) and the screen position of the pointer.
using TMouseWheelEvent =
    std::function<void(fw::Object* sender, fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos)>;

class TZivCustomControl : public fw::CustomControl, public TZivStreamerHolder {
public:
    explicit TZivCustomControl(fw::Component* owner);
    ~TZivCustomControl() override;

    std::string About() const { return kZivAboutText; }
    void SetAbout(const std::string&) {}

    TZivLabelInfo& LabelInfo() { return labelInfo_; }
    const TZivLabelInfo& LabelInfo() const { return labelInfo_; }
    // The attached label; raises the framework's exception "Label not attached" when there is none.
    TZivAttachedLabel* GetAttachedLabel() const;
    TZivAttachedLabel* AttachedLabel() const { return GetAttachedLabel(); }

    void SetBounds(int left, int top, int width, int height) override;

    virtual fw::Component* GetChildOwner();
    virtual void GetChildren(const TZivGetChildProc& proc, fw::Component* root);

    void WndProc(fw::Message& message) override;

    fw::NotifyEvent AfterEnter;
    fw::NotifyEvent AfterExit;
    TMouseWheelEvent OnMouseWheel;

protected:
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;

    // LabelInfo's attach notice: makes the label (true) or frees it (false).
    virtual void LabelAttach(fw::Object* sender, bool value);
    // LabelInfo's change notice: re-places the label.
    virtual void LabelChange(fw::Object* sender);
    // Puts the label at the stored offsets from the control, keeping its size.
    virtual void PositionLabel();
    // The wheel handling descendants override; the base raises OnMouseWheel.
    virtual void DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos);
    // The border of a control that may also show as a popup window: a plain border for a single border
    // style; as a popup, a bordered popup window that saves what it covers; and with ClientEdge the sunken
    // edge, which replaces the plain border of a control that is not a popup.
    static void BorderParams(fw::CreateParamsRec& params, bool single, bool popup, bool clientEdge);

private:
    TZivLabelInfo labelInfo_;
};

class TZivCustomControlEx : public TZivCustomControl {
public:
    explicit TZivCustomControlEx(fw::Component* owner);
    ~TZivCustomControlEx() override;

    TZivController* Controller() const { return controller_; }
    // Links the control to a controller (not owned) and hears when it is freed.
    virtual void SetController(TZivController* controller);
    bool ControllerAssigned() const { return controller_ != nullptr; }

protected:
    void Notification(fw::Component* component, fw::Operation operation) override;
    // Before the window is made the control finds its controller: in design one is found or made on the
    // form; at run time the form's controller is taken, and none raises ENoControllerAssigned.
    void CreateWnd() override;

private:
    TZivController* controller_ = nullptr;
};

} // namespace kx::widgets
