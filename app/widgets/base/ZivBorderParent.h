#pragma once

#include "app/widgets/base/ZivBorders.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "framework/GlyphButton.h"
#include "framework/WinControl.h"

// A container that wraps one windowed control (an edit) in edge lines and can carry an attached caption
// label above it, and a glyph button meant to sit inside such a container.
//
// The container keeps a fixed height of 21 pixels: painting sets it back. The wrapped control is laid
// inside the enabled borders (it should be a child of the container), and the container draws each
// enabled border as one line with that border's pen, on the outermost pixels of its side.
namespace kx::widgets {

class TZivBorderParent : public TZivCustomControl {
public:
    // 121 by 21 pixels, the parent's colour, no 3-D look, and a caption that does not follow the name.
    explicit TZivBorderParent(fw::Component* owner);
    ~TZivBorderParent() override;

    TZivBorders& Borders() { return borders_; }
    const TZivBorders& Borders() const { return borders_; }

    // The wrapped control (not owned; cleared when it is freed), or null.
    fw::WinControl* EditControl() const { return edit_; }
    void SetEditControl(fw::WinControl* edit);

    // The height painting sets the container back to.
    int StoredHeight() const { return storedHeight_; }

    // Sets the height back, lays the wrapped control inside the enabled borders and, when the window
    // exists, draws the enabled borders.
    void PaintBorders();

    void WndProc(fw::Message& message) override;

protected:
    void Paint() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    // The label the container makes keeps the size it was given rather than sizing itself to its text.
    void LabelAttach(fw::Object* sender, bool value) override;
    // Any border changed: the borders are laid out and drawn again, and the window is painted afresh so
    // that no line of the old borders stays.
    virtual void BorderChanged(fw::Object* sender);

private:
    TZivBorders borders_;
    fw::WinControl* edit_ = nullptr;
    int storedHeight_ = 21;
};

// A glyph button whose clicks go to the control it lies on.
class TZivBorderEdButton : public fw::GlyphButton {
public:
    using fw::GlyphButton::GlyphButton;

protected:
    void Click() override;
};

} // namespace kx::widgets
