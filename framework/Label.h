#pragma once

#include "framework/Control.h"
#include "framework/Text.h"

#include <string>

// A label: a graphic control that shows its caption in its font. An "&" in the caption underlines the
// next character ("&&" shows one "&"); Alt with that character, reaching the form as CM_DIALOGCHAR,
// focuses the label's focus control. With automatic sizing the label takes the size of its text; unless
// transparent it fills its background with its colour. Labels follow their parent's font and colour
// until given their own.
namespace kx::fw {

class WinControl;

class Label : public GraphicControl {
public:
    explicit Label(Component* owner);
    ~Label() override;

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    // False shows "&" as it is and turns accelerators off.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool showAccelChar);
    // The control the label's accelerator focuses (not owned; cleared when it is freed).
    WinControl* FocusControl() const { return focusControl_; }
    virtual void SetFocusControl(WinControl* control);

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void Loaded() override;
    void Notification(Component* component, Operation operation) override;
    // Gives the label the size of its text when automatic sizing is on and it is not loading.
    virtual void AdjustBounds();

private:
    uint32_t TextFlags() const;

    bool autoSize_ = true;
    bool transparent_ = false;
    bool showAccelChar_ = true;
    WinControl* focusControl_ = nullptr;
};

} // namespace kx::fw
