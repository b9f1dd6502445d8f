#include "framework/CheckBox.h"

#include "framework/Canvas.h"
#include "framework/GlyphCaption.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/Text.h"

namespace kx::fw {

namespace {

// The box: 13 pixels square, at the left edge, centred vertically.
constexpr int kBoxSize = 13;

} // namespace

CheckBox::CheckBox(Component* owner) : CustomControl(owner) {
    // OnClick comes from the state changing, not from the mouse: a click toggles, and the toggle clicks.
    SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks));
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

CheckBox::~CheckBox() = default;

void CheckBox::SetChecked(bool checked) {
    SetState(checked ? CheckBoxState::cbChecked : CheckBoxState::cbUnchecked);
}

void CheckBox::SetState(CheckBoxState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    Invalidate();
    Click();
}

void CheckBox::Toggle() {
    SetChecked(state_ != CheckBoxState::cbChecked);
}

Rect CheckBox::BoxRect() const {
    const int top = (Height() - kBoxSize) / 2;
    return {0, top, kBoxSize, top + kBoxSize};
}

Rect CheckBox::CaptionRect() {
    return GlyphCaptionRect(GetCanvas(), GetFont(), Caption(), kBoxSize, Height());
}

void CheckBox::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        press_.Down();
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void CheckBox::MouseMove(ShiftState shift, int x, int y) {
    press_.Move(x, y);
    CustomControl::MouseMove(shift, x, y);
}

void CheckBox::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft && press_.Tracking() && press_.Up()) {
        Toggle();
    }
    CustomControl::MouseUp(button, shift, x, y);
}

void CheckBox::KeyDown(uint16_t& key, ShiftState shift) {
    // A disabled box takes no keys, also ones sent to its window directly.
    if (key == VK_SPACE && Enabled()) {
        spacePushed_ = true;
        press_.SetPressed(true);
    }
    CustomControl::KeyDown(key, shift);
}

void CheckBox::KeyUp(uint16_t& key, ShiftState shift) {
    if (key == VK_SPACE && spacePushed_) {
        spacePushed_ = false;
        press_.SetPressed(false);
        Toggle();
        return;
    }
    CustomControl::KeyUp(key, shift);
}

void CheckBox::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_KILLFOCUS:
        // Space held while the focus leaves toggles nothing.
        spacePushed_ = false;
        if (!press_.Tracking()) {
            press_.SetPressed(false);
        }
        break;
    case CM_DIALOGCHAR:
        // Alt with the caption's marked character focuses and toggles the box.
        if (IsAccel(static_cast<char>(message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            Toggle();
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    CustomControl::WndProc(message);
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) {
        Invalidate();
    }
}

void CheckBox::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);

    // The sunken box: a shadow-and-highlight ring, a dark-shadow-and-light ring, and the inside, which is the
    // window colour, or the face colour while pressed or disabled.
    Rect box = BoxRect();
    Frame3D(canvas, box, clBtnShadow, clBtnHighlight, 1);
    Frame3D(canvas, box, cl3DDkShadow, cl3DLight, 1);
    canvas.GetBrush().SetColor(press_.Pressed() || !Enabled() ? clBtnFace : clWindow);
    canvas.FillRect(box);
    if (state_ != CheckBoxState::cbUnchecked) {
        // The tick: three pixels thick, down from the left to its lowest point, then up to the right.
        const bool dim = !Enabled() || state_ == CheckBoxState::cbGrayed;
        canvas.GetPen().SetColor(dim ? clBtnShadow : clWindowText);
        canvas.GetPen().SetWidth(1);
        for (int i = 0; i < 3; ++i) {
            canvas.MoveTo(box.Left + 1, box.Top + 3 + i);
            canvas.LineTo(box.Left + 3, box.Top + 5 + i);
            canvas.LineTo(box.Left + 8, box.Top + i);
        }
    }

    DrawGlyphCaption(canvas, GetFont(), Caption(), CaptionRect(), Enabled(), Focused());
}

} // namespace kx::fw
