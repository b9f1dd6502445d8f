/*
 * Runs a round option button that switches its siblings off when it is checked. A mouse release, a
 * Space release and the accelerator go through Click(), the arrow keys through MoveInGroup(); both
 * end in SetChecked(), which unchecks the siblings, reassigns the tab stops and raises the click
 * event. The group is not stored: Group() builds it from the parent's tab order whenever it is
 * needed.
 */
#include "framework/RadioButton.h"

#include "framework/Canvas.h"
#include "framework/GlyphCaption.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/Text.h"

#include <algorithm>
#include <cmath>

namespace kx::fw {

namespace {

// The colour of the circle's pixel (X, Y) (0..11 both), or clNone for a pixel outside it.
Color RadioPixel(int x, int y, bool checked, bool enabled, bool pressed) {
    const double middle = (kRadioCircleSize - 1) / 2.0;
    const double dx = x - middle;
    const double dy = y - middle;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const bool topLeft = x + y < kRadioCircleSize - 1;
    // The middle lies between pixels, at 5.5: corner (0, 0) is about 7.8 away and outside, (5, 0)
    // about 5.5 away and on the outer ring. The tests must run from the outside in, as each relies
    // on the larger distances having returned already.
    if (distance > 6.0) {
        return clNone;
    }
    if (distance > 5.0) {
        return topLeft ? clBtnShadow : clBtnHighlight;
    }
    if (distance > 4.0) {
        return topLeft ? cl3DDkShadow : cl3DLight;
    }
    // The dot is a 4 by 4 square without its corners: an offset of (1.5, 0.5) is about 1.6 away
    // and inside, (1.5, 1.5) about 2.1 and outside.
    if (checked && distance <= 2.0) {
        return enabled ? clWindowText : clBtnShadow;
    }
    return enabled && !pressed ? clWindow : clBtnFace;
}

} // namespace

void DrawRadioCircle(Canvas& canvas, int x, int y, bool checked, bool enabled, bool pressed) {
    for (int row = 0; row < kRadioCircleSize; ++row) {
        for (int column = 0; column < kRadioCircleSize; ++column) {
            const Color color = RadioPixel(column, row, checked, enabled, pressed);
            // Pixels outside the circle keep what is on the canvas, so the caller paints the
            // background first.
            if (color != clNone) {
                canvas.SetPixel(x + column, y + row, color);
            }
        }
    }
}

RadioButton::RadioButton(Component* owner) : CustomControl(owner) {
    // OnClick comes from the button becoming checked, not from the mouse.
    SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks));
    SetBounds(0, 0, 113, 17);
    SetTabStop(true);
}

RadioButton::~RadioButton() = default;

// Without a parent the group is empty, not even holding this button; SetChecked() then changes
// this button alone.
std::vector<RadioButton*> RadioButton::Group() const {
    std::vector<RadioButton*> group;
    WinControl* parent = Parent();
    if (parent == nullptr) {
        return group;
    }
    std::vector<WinControl*> ordered;
    parent->GetTabOrderList(ordered);
    for (WinControl* control : ordered) {
        // The parent check leaves out radio buttons that sit in a container further down; they
        // belong to that container's group.
        if (auto* radio = dynamic_cast<RadioButton*>(control); radio != nullptr && radio->Parent() == parent) {
            group.push_back(radio);
        }
    }
    return group;
}

void RadioButton::SetChecked(bool checked) {
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    Invalidate();
    const std::vector<RadioButton*> group = Group();
    if (checked) {
        for (RadioButton* other : group) {
            // The siblings' field is written directly: calling SetChecked(false) on each would
            // work out the tab stops again for every one.
            if (other != this && other->checked_) {
                other->checked_ = false;
                other->Invalidate();
            }
        }
    }
    // Tab enters a group at its checked button only (the arrow keys move within it); while none is checked,
    // each button is a tab stop.
    const bool anyChecked = std::any_of(group.begin(), group.end(), [](const RadioButton* r) { return r->checked_; });
    for (RadioButton* member : group) {
        member->SetTabStop(!anyChecked || member->checked_);
    }
    // The event comes last, so a handler sees the group already settled. The base's Click() is
    // named explicitly because this class's own would call SetChecked(true) again, which returns
    // at once, and no event would be raised.
    if (checked) {
        CustomControl::Click();
    }
}

void RadioButton::Click() {
    if (Enabled()) {
        SetChecked(true);
    }
}

void RadioButton::MoveInGroup(bool forward) {
    const std::vector<RadioButton*> group = Group();
    const auto found = std::find(group.begin(), group.end(), this);
    if (found == group.end()) {
        return;
    }
    const int count = static_cast<int>(group.size());
    const int start = static_cast<int>(found - group.begin());
    // Stopping before count steps keeps the search from coming back to this button and the
    // backward index from going negative: of 3 buttons, going back from 0 gives (0 - 1 + 3) % 3 =
    // 2. When no other button can take the focus, nothing changes.
    for (int step = 1; step < count; ++step) {
        const int index = forward ? (start + step) % count : (start - step + count) % count;
        RadioButton* next = group[static_cast<size_t>(index)];
        if (next->CanFocus()) {
            // The focus moves first, so the click event raised by SetChecked() runs after the
            // move.
            next->SetFocus();
            next->SetChecked(true);
            return;
        }
    }
}

Rect RadioButton::CaptionRect() {
    return GlyphCaptionRect(GetCanvas(), GetFont(), Caption(), kRadioCircleSize, Height());
}

void RadioButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        press_.Down();
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void RadioButton::MouseMove(ShiftState shift, int x, int y) {
    press_.Move(x, y);
    CustomControl::MouseMove(shift, x, y);
}

void RadioButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    // Up() is called only for a left release while a press is tracked, and its result decides
    // whether the release counts as a click.
    if (button == MouseButton::mbLeft && press_.Tracking() && press_.Up()) {
        Click();
    }
    CustomControl::MouseUp(button, shift, x, y);
}

void RadioButton::KeyDown(uint16_t& key, ShiftState shift) {
    // A disabled button takes no keys, also ones sent to its window directly.
    if (Enabled()) {
        switch (key) {
        case VK_SPACE:
            // Space only marks the press here; KeyUp() does the checking. Unlike the arrow keys,
            // which are zeroed, it goes on to the base unchanged.
            spacePushed_ = true;
            press_.SetPressed(true);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            MoveInGroup(true);
            key = 0;
            break;
        case VK_UP:
        case VK_LEFT:
            MoveInGroup(false);
            key = 0;
            break;
        default:
            break;
        }
    }
    CustomControl::KeyDown(key, shift);
}

void RadioButton::KeyUp(uint16_t& key, ShiftState shift) {
    // The flag ignores a Space release whose press this button did not get, or whose press ended
    // when the focus left. Click() tests Enabled() again, in case the button was disabled
    // meanwhile.
    if (key == VK_SPACE && spacePushed_) {
        spacePushed_ = false;
        press_.SetPressed(false);
        Click();
        return;
    }
    CustomControl::KeyUp(key, shift);
}

void RadioButton::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE:
        // The arrow keys move within the group rather than through the form's controls.
        message.Result = DLGC_WANTARROWS;
        return;
    case WM_KILLFOCUS:
        // Space held while the focus leaves checks nothing.
        spacePushed_ = false;
        // While the mouse is tracked, the pressed look belongs to the mouse press and stays.
        if (!press_.Tracking()) {
            press_.SetPressed(false);
        }
        break;
    case CM_DIALOGCHAR:
        // Alt with the caption's marked character focuses and checks the button.
        if (IsAccel(static_cast<char>(message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            Click();
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    CustomControl::WndProc(message);
    // Paint() draws the focus rectangle by Focused(), so the repaint is requested once the base
    // has handled the focus change.
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) {
        Invalidate();
    }
}

void RadioButton::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);

    // Centred vertically: at the default height of 17 the circle starts at row (17 - 12) / 2 = 2.
    DrawRadioCircle(canvas, 0, (Height() - kRadioCircleSize) / 2, checked_, Enabled(), press_.Pressed());

    DrawGlyphCaption(canvas, GetFont(), Caption(), CaptionRect(), Enabled(), Focused());
}

} // namespace kx::fw
