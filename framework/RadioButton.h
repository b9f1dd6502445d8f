#pragma once

#include "framework/PressTracker.h"
#include "framework/WinControl.h"

#include <string>
#include <vector>

// A round option button with a caption beside it. The radio buttons that share a parent form one group:
// checking one (a click, Space, an arrow key, the accelerator or SetChecked(true)) unchecks the others. A
// button that becomes checked raises OnClick, whether the user or the program checked it; unchecking raises
// nothing, and neither does a click on the button that is checked already.
//
// As the platform's option buttons: the left button pressed and released over the button checks it, Space
// checks it on its release; Up and Left move the focus to the group's previous button, Down and Right to the
// next (round from the last to the first), and check it; Alt with the caption's "&"-marked character focuses
// and checks it. Tab reaches a group at its checked button only (each button while none is checked). The focused button
// draws a focus rectangle round its caption; a disabled one draws its circle and caption greyed and takes no clicks or
// keys.
namespace kx::fw {

// The round button's size: a circle 12 pixels across.
constexpr int kRadioCircleSize = 12;

// Draws the round button with its top left at X, Y: two rings, each darker on its top-left half, round the
// inside (the window colour, or the face colour while pressed or disabled); the dot in the middle when
// Checked, in the text colour or, disabled, the shadow colour. Radio groups draw their items with it too.
void DrawRadioCircle(Canvas& canvas, int x, int y, bool checked, bool enabled, bool pressed);

class RadioButton : public CustomControl {
public:
    explicit RadioButton(Component* owner);
    ~RadioButton() override;

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    // Checks the button as a user's click does.
    void Click() override;

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyUp(uint16_t& key, ShiftState shift) override;

private:
    // The radio buttons of the group (this one's parent's), in tab order.
    std::vector<RadioButton*> Group() const;
    // The arrow keys: the next (or previous) button of the group that can take the focus takes it and is
    // checked.
    void MoveInGroup(bool forward);
    // Where the caption is written (a space's height when there is none), in client coordinates.
    Rect CaptionRect();

    bool checked_ = false;
    // The circle is drawn pressed: the left button is held over it, or Space is held.
    PressTracker press_{*this};
    bool spacePushed_ = false;
};

} // namespace kx::fw
