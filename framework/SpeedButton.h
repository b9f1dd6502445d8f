#pragma once

#include "framework/Bitmap.h"
#include "framework/Control.h"

#include <string>

// A flat tool-bar button with a picture (its glyph) or a caption. A toggle button stays down after a click
// and comes up with the next one; its face shows the state. Clicking changes Down first and then runs
// OnClick, so the handler reads the new state; setting Down in code runs no handler. While the mouse rests
// over the button its hint shows, when ShowHint is set.
namespace kx::fw {

class SpeedButton : public GraphicControl {
public:
    explicit SpeedButton(Component* owner);
    ~SpeedButton() override;

    const Bitmap& Glyph() const { return glyph_; }
    void SetGlyph(const Bitmap& glyph);

    // A toggle button: a click flips Down. Otherwise the button only clicks.
    bool Toggle() const { return toggle_; }
    void SetToggle(bool value);
    bool Down() const { return down_; }
    void SetDown(bool value);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);

    // A user's click: flips Down on a toggle button, then runs OnClick. Nothing while disabled.
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

private:
    Bitmap glyph_;
    std::string hint_;
    bool toggle_ = false;
    bool down_ = false;
    bool showHint_ = false;
    bool pressed_ = false;
};

} // namespace kx::fw
