#pragma once

#include "framework/WinControl.h"

// A group box: a windowed container that draws an etched frame around the controls it holds, with its
// caption set into the frame's top edge, eight pixels from the left. The frame's top runs through the middle
// of the caption's first line. The caption is drawn in the box's font (which follows its parent's until the
// box is given its own) on the box's colour; an "&" underlines the next character ("&&" shows one "&").
//
// Child controls are placed by their bounds inside the box, so a child at (8, 16) lies 8 pixels right of the
// box's left edge and 16 below its top. The box itself takes no focus: Alt with the caption's marked
// character, reaching the form as CM_DIALOGCHAR, focuses the first child in tab order that takes the focus
// (a tab stop first, else any child that can be focused).
namespace kx::fw {

class GroupBox : public CustomControl {
public:
    explicit GroupBox(Component* owner);
    ~GroupBox() override;

    // The rectangle of the etched frame (its outer, shadow ring), in client coordinates.
    Rect FrameRect();
    // Where the caption is drawn, in client coordinates (empty when there is no caption).
    Rect CaptionRect();

    void WndProc(Message& message) override;

protected:
    void Paint() override;

private:
    // The height of one line of the box's font.
    int LineHeight();
};

} // namespace kx::fw
