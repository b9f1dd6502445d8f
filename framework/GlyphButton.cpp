#include "framework/GlyphButton.h"

#include "framework/ButtonFace.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/Windows.h"

#include <utility>

namespace kx::fw {

GlyphButton::GlyphButton(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() & ~csDoubleClicks);
    SetBounds(0, 0, 75, 25);
    SetColor(clBtnFace);
    SetTabStop(true);
}

GlyphButton::~GlyphButton() = default;

namespace {

// Calls Visit for every glyph button inside Parent (at any depth).
template <typename Visit> void forEachButton(WinControl& parent, Visit visit) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        Control* child = parent.Controls(i);
        if (auto* button = dynamic_cast<GlyphButton*>(child)) {
            visit(*button);
        }
        if (auto* inner = dynamic_cast<WinControl*>(child)) {
            forEachButton(*inner, visit);
        }
    }
}

// The button of Form that has the focus now, or null.
GlyphButton* focusedButton(Form* form) {
    auto* focused = dynamic_cast<GlyphButton*>(FindControl(GetFocus()));
    return focused && form && GetParentForm(focused) == form ? focused : nullptr;
}

bool noShiftKeys() {
    return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

} // namespace

bool GlyphButton::EnterTarget() const {
    Form* form = GetParentForm(this);
    if (!form) {
        return false;
    }
    // A focused button takes Enter itself; otherwise the default button does.
    if (const GlyphButton* focused = focusedButton(form)) {
        return focused == this;
    }
    return default_;
}

bool GlyphButton::Outlined() const {
    if (!EnterTarget()) {
        return false;
    }
    if (default_) {
        return true;
    }
    // A focused button is outlined only on a form that has a default button: on other forms the focus
    // rectangle alone marks it, as before default buttons existed.
    bool formHasDefault = false;
    if (Form* form = GetParentForm(this)) {
        forEachButton(*form, [&](GlyphButton& button) { formHasDefault = formHasDefault || button.Default(); });
    }
    return formHasDefault;
}

void GlyphButton::SetDefault(bool value) {
    if (value == default_) {
        return;
    }
    default_ = value;
    if (Form* form = GetParentForm(this)) {
        // The outline may move to or from the focused button.
        forEachButton(*form, [](GlyphButton& button) { button.Invalidate(); });
    } else {
        Invalidate();
    }
}

void GlyphButton::Click() {
    // The result is set first, so that the button's own handler may still clear it and keep the form open.
    if (modalResult_ != 0) {
        if (Form* form = GetParentForm(this)) {
            form->SetModalResult(modalResult_);
        }
    }
    CustomControl::Click();
}

void GlyphButton::SetGlyph(const Bitmap& glyph) {
    glyph_.Assign(glyph);
    Invalidate();
}

void GlyphButton::SetSpacing(int spacing) {
    if (spacing != spacing_) {
        spacing_ = spacing;
        Invalidate();
    }
}

void GlyphButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        press_.Down();
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void GlyphButton::MouseMove(ShiftState shift, int x, int y) {
    press_.Move(x, y);
    CustomControl::MouseMove(shift, x, y);
}

void GlyphButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        press_.Up();
    }
    CustomControl::MouseUp(button, shift, x, y);
}

void GlyphButton::KeyDown(uint16_t& key, ShiftState shift) {
    if (key == VK_SPACE && !spacePushed_) {
        spacePushed_ = true;
        Invalidate();
    }
    CustomControl::KeyDown(key, shift);
}

void GlyphButton::KeyUp(uint16_t& key, ShiftState shift) {
    if (key == VK_SPACE && spacePushed_) {
        spacePushed_ = false;
        Invalidate();
        Click();
        return;
    }
    CustomControl::KeyUp(key, shift);
}

void GlyphButton::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_KILLFOCUS:
        // Space held while the focus leaves clicks nothing.
        spacePushed_ = false;
        break;
    case WM_LBUTTONUP:
        // The face comes up before the click runs, so that a long handler (printing, say) does not show the
        // button held down meanwhile.
        press_.Up();
        break;
    case CM_DIALOGKEY:
        // Enter for the button that takes it, Escape for the cancel button, without Shift, Ctrl or Alt.
        if (((message.WParam == VK_RETURN && EnterTarget()) || (message.WParam == VK_ESCAPE && cancel_)) &&
            noShiftKeys() && CanFocus()) {
            Click();
            message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // The caption's "&"-marked character (with Alt, or alone when the focused control takes no characters)
        // clicks the button, as its underlined letter promises.
        if (IsAccel(static_cast<char>(message.WParam), Caption()) && CanFocus()) {
            Click();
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
        // A button taking or losing the focus moves the default outline.
        if (Form* form = GetParentForm(this)) {
            forEachButton(*form, [this](GlyphButton& button) {
                if (&button != this && button.Default()) {
                    button.Invalidate();
                }
            });
        }
    }
}

void GlyphButton::Paint() {
    Canvas& canvas = GetCanvas();
    Rect r = ClientRect();
    canvas.GetBrush().SetColor(clBtnFace);
    canvas.FillRect(r);
    if (Outlined()) {
        // The button Enter clicks: a dark outline round the face.
        canvas.GetBrush().SetColor(clWindowFrame);
        canvas.FrameRect(r);
        r = r.Inflated(-1, -1);
    }
    const bool pushed = Pushed();
    if (pushed) {
        Frame3D(canvas, r, cl3DDkShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, clBtnShadow, cl3DLight, 1);
    } else {
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
    }

    // The glyph and the caption side by side, centred together; a pushed face moves them down and right.
    canvas.SetFont(GetFont());
    const std::string& caption = Caption();
    Rect textRect{0, 0, 0, 0};
    if (!caption.empty()) {
        canvas.DrawText(caption, textRect, DT_SINGLELINE | DT_CALCRECT);
    }
    const int glyphWidth = glyph_.Empty() ? 0 : glyph_.Width();
    const int gap = glyphWidth > 0 && textRect.Width() > 0 ? spacing_ : 0;
    const int total = glyphWidth + gap + textRect.Width();
    const Rect client = ClientRect();
    const int shift = pushed ? 1 : 0;
    int x = (client.Width() - total + 1) / 2 + shift;
    if (glyphWidth > 0) {
        const int y = (client.Height() - glyph_.Height() + 1) / 2 + shift;
        if (Enabled()) {
            canvas.Draw(x, y, glyph_);
        } else {
            DrawDisabledGlyph(canvas, x, y, glyph_);
        }
        x += glyphWidth + gap;
    }
    if (textRect.Width() > 0) {
        const int y = (client.Height() - textRect.Height() + 1) / 2 + shift;
        Rect at{x, y, x + textRect.Width(), y + textRect.Height()};
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(Enabled() ? clBtnText : clGrayText);
        canvas.DrawText(caption, at, DT_SINGLELINE);
    }
    if (Focused()) {
        canvas.DrawFocusRect(client.Inflated(-4, -4));
    }
}

} // namespace kx::fw
