#pragma once

#include "framework/Bitmap.h"
#include "framework/Control.h"

#include <cstdint>
#include <memory>
#include <string>

// A flat tool-bar button with a picture (its glyph) or a caption. A toggle button stays down after a click
// and comes up with the next one; its face shows the state. Clicking changes Down first and then runs
// OnClick, so the handler reads the new state; setting Down in code runs no handler. While the mouse rests
// over the button its hint shows, when ShowHint is set.
//
// The face: flat (the button-face colour only) while idle, raised while the pointer is over it, sunk while
// it is down or held pressed. The glyph (else the caption) is centred and moves one pixel down and right
// when sunk; a disabled button draws its caption in the shadow colour and its glyph embossed like a
// glyph button's. The caption's "&"-marked character is drawn underlined ("&&" shows one "&"), and Alt with
// that character clicks the button (as Click does) while the button is enabled and can be seen.
//
// The hint: the button watches the pointer from the first move over it; when the pointer has rested
// kHintPause milliseconds over it, the hint shows in a hint window just below the pointer, and it goes when
// the pointer leaves the button, a mouse button goes down on it or the button is hidden or disabled.
namespace kx::fw {

class HintWindow;
class Timer;

class SpeedButton : public GraphicControl {
public:
    static constexpr uint32_t kHintPause = 500;

    explicit SpeedButton(Component* owner);
    ~SpeedButton() override;

    const Bitmap& Glyph() const { return glyph_; }
    void SetGlyph(const Bitmap& glyph);

    // A toggle button: a click flips Down. Otherwise the button only clicks.
    bool Toggle() const { return toggle_; }
    void SetToggle(bool value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    // Grouped buttons: the buttons with the same GroupIndex (not 0) under one parent act as one choice.
    // Putting one down (a click, or SetDown(true) in code) puts the others of its group up without running
    // their OnClick; a click on the one that is down leaves it down (and still runs OnClick) unless
    // AllowAllUp is set. A grouped button needs no Toggle. Setting a GroupIndex on a button that is down
    // puts the others of that group up.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value) { allowAllUp_ = value; }

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);

    // The pointer is over the button (the face is raised), and whether its hint is on screen now.
    bool Hot() const { return hot_; }
    bool HintShowing() const;
    // The hint window while the hint is on screen, else null.
    const HintWindow* ShownHint() const { return HintShowing() ? hintWindow_.get() : nullptr; }

    // A user's click: flips Down on a toggle button, then runs OnClick. Nothing while disabled.
    void Click() override;

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

private:
    // Puts the other buttons of this one's group (same parent, same GroupIndex) up, without their handlers.
    void PutGroupUp();
    // Follows the pointer while it is over the button: raises the face, shows the hint after the pause,
    // and drops both when the pointer has left.
    void WatchPointer();
    void StopWatching();
    bool PointerOver() const;
    void ShowHintWindow();
    void HideHintWindow();

    Bitmap glyph_;
    std::string hint_;
    bool toggle_ = false;
    bool down_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool showHint_ = false;
    // The left button is held on the button and the pointer is over it.
    bool pressed_ = false;
    bool tracking_ = false;
    bool hot_ = false;
    // When the pointer last moved over the button, and where.
    uint32_t restSince_ = 0;
    Point lastPointer_{0, 0};
    std::unique_ptr<Timer> watch_;
    std::unique_ptr<HintWindow> hintWindow_;
};

} // namespace kx::fw
