#pragma once

#include "framework/Bitmap.h"
#include "framework/WinControl.h"

// A push button that shows a picture (its glyph) and, beside it, its caption. Its face is raised, and
// pushed while the left button is held down over it or Space is held while it has the focus. It clicks
// when the left button is released over it, or when Space is released.
namespace kx::fw {

class GlyphButton : public CustomControl {
public:
    explicit GlyphButton(Component* owner);
    ~GlyphButton() override;

    // The picture (copied); an empty bitmap shows none. A transparent bitmap leaves out its transparent
    // colour.
    const Bitmap& Glyph() const { return glyph_; }
    void SetGlyph(const Bitmap& glyph);
    // Pixels between the glyph and the caption.
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);

    // The face is drawn pushed.
    bool Pushed() const { return mousePushed_ || spacePushed_; }

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyUp(uint16_t& key, ShiftState shift) override;

private:
    void SetMousePushed(bool pushed);

    Bitmap glyph_;
    int spacing_ = 4;
    // The left button went down on the button and is still held.
    bool tracking_ = false;
    bool mousePushed_ = false;
    bool spacePushed_ = false;
};

} // namespace kx::fw
