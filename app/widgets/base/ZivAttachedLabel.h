#pragma once

#include "framework/Label.h"
#include "framework/Persistent.h"

#include <cstdint>
#include <functional>

// The caption label a windowed control of the set can carry, and the settings that describe it. The
// label belongs to the form (it is one of the form's components), lies on the control's parent and stands
// above the control: its left edge OffsetX to the right of the control's left edge, its bottom edge
// OffsetY below the control's top edge (0 for a label directly above the control).
namespace kx::widgets {

class TZivAttachedLabel;
class TZivCustomControl;

using TZivAttachEvent = std::function<void(fw::Object* sender, bool value)>;

class TZivLabelInfo : public fw::Persistent {
public:
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }
    // Store the offsets that differ and raise OnChange once.
    void SetOffsets(int32_t x, int32_t y);
    void SetOffsetX(int32_t x);
    void SetOffsetY(int32_t y);

    // A label is attached. Changing it raises OnAttach with the new value.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Whether the offsets are stored with the control: only while a label is attached.
    bool IsVisible() const { return visible_; }

    // The label (not owned: the form owns it), or null.
    TZivAttachedLabel* ALabel() const { return label_; }

    fw::NotifyEvent OnChange;
    TZivAttachEvent OnAttach;

private:
    friend class TZivLabelHost;
    void Changed();

    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    TZivAttachedLabel* label_ = nullptr;
    bool visible_ = false;
};

class TZivAttachedLabel : public fw::Label {
public:
    // A label that sizes itself to its text, follows its parent's font and is not transparent.
    explicit TZivAttachedLabel(fw::Component* owner);
    // The same, belonging to Control, which its accelerator focuses.
    TZivAttachedLabel(fw::Component* owner, fw::WinControl* control);
    ~TZivAttachedLabel() override;

    // The control the label belongs to (cleared when that control is freed).
    fw::WinControl* Control() const { return control_; }
    void SetControl(fw::WinControl* control);
    // A focus control of its own; the label still hears when its control is freed.
    void SetFocusControl(fw::WinControl* control) override;

    // After moving, the label tells its control where it now is, and lets pending messages run so that
    // the control records it at once.
    void SetBounds(int left, int top, int width, int height) override;

    // True while Label is a label of this kind that has not been freed; with Serial (not 0), only while it
    // is the label that had that serial, not another made later at the same address. OM_ASSIGNLABEL
    // carries the label's serial in WParam for this.
    static bool IsLive(const void* label, uint64_t serial = 0);

protected:
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    // Has the control adopt the label (OM_ASSIGNLABEL) and record its position (OM_RECORDLABELPOSITION).
    void SavePosition();

private:
    fw::WinControl* control_ = nullptr;
};

} // namespace kx::widgets
