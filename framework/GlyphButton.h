#pragma once

#include "framework/Bitmap.h"
#include "framework/PressTracker.h"
#include "framework/WinControl.h"

// A push button that shows a picture (its glyph) and, beside it, its caption. Its face is raised, and
// pushed while the left button is held down over it or Space is held while it has the focus. It clicks
// when the left button is released over it, or when Space is released. A click of a button with a
// ModalResult sets its form's modal result. On a form, the Default button clicks on Enter (unless the
// focused control takes Enter itself or is another button, which then clicks itself) and the Cancel button
// on Escape. The caption's "&"-marked (underlined) character clicks it too: with Alt, or alone while the
// focused control takes no characters. The button Enter would click draws a dark outline round its face when
// it is the default button or the form has a default button. A disabled button shows its glyph embossed:
// the picture's pixels (all but the transparent colour) in the shadow colour over the highlight colour.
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

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    void Click() override;

    // The face is drawn pushed.
    bool Pushed() const { return press_.Pressed() || spacePushed_; }

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyUp(uint16_t& key, ShiftState shift) override;

private:
    // Enter on the form clicks this button: it has the focus, or it is the default button and no other
    // button of the form has the focus.
    bool EnterTarget() const;
    // The face has the dark outline: the default button, or the focused button of a form that has one.
    bool Outlined() const;

    Bitmap glyph_;
    int spacing_ = 4;
    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
    // The left button held down on the button.
    PressTracker press_{*this};
    bool spacePushed_ = false;
};

} // namespace kx::fw
