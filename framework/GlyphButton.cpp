#include "framework/GlyphButton.h"

#include "framework/Canvas.h"
#include "framework/Messages.h"

namespace kx::fw {

GlyphButton::GlyphButton(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() & ~csDoubleClicks);
    SetBounds(0, 0, 75, 25);
    SetColor(clBtnFace);
    SetTabStop(true);
}

GlyphButton::~GlyphButton() = default;

void GlyphButton::SetDefault(bool value) {
    if (default_ != value) {
        default_ = value;
        Invalidate();
    }
}

void GlyphButton::Click() {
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

void GlyphButton::SetMousePushed(bool pushed) {
    if (pushed != mousePushed_) {
        mousePushed_ = pushed;
        Invalidate();
    }
}

void GlyphButton::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        if (!Focused() && CanFocus()) {
            SetFocus();
        }
        tracking_ = true;
        SetMousePushed(true);
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void GlyphButton::MouseMove(ShiftState shift, int x, int y) {
    if (tracking_) {
        SetMousePushed(ClientRect().Contains({x, y}));
    }
    CustomControl::MouseMove(shift, x, y);
}

void GlyphButton::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft) {
        tracking_ = false;
        SetMousePushed(false);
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
    if (message.Msg == WM_KILLFOCUS) {
        // Space held while the focus leaves clicks nothing.
        spacePushed_ = false;
    }
    CustomControl::WndProc(message);
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) {
        Invalidate();
    }
}

void GlyphButton::Paint() {
    Canvas& canvas = GetCanvas();
    Rect r = ClientRect();
    canvas.GetBrush().SetColor(clBtnFace);
    canvas.FillRect(r);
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
        canvas.Draw(x, (client.Height() - glyph_.Height() + 1) / 2 + shift, glyph_);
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
