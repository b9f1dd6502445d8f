/*
 * Draws a panel's frame and caption and keeps the window in step with its properties. The setters
 * store a value and ask for a repaint only when it differs from the old one; the border style also
 * re-creates the window, because the border is part of the window's style. Paint walks one
 * rectangle inward through outer bevel, border ring and inner bevel, then fills what is left and
 * puts the caption there. FrameInnerRect reaches the same area by arithmetic alone, so the two
 * have to change together.
 */
#include "framework/Panel.h"

#include "framework/Canvas.h"
#include "framework/Messages.h"

#include <algorithm>

namespace kx::fw {

namespace {

// Draws one bevel of Width rings around R and moves R inside it.
void DrawPanelBevel(Canvas& canvas, Rect& r, PanelBevel bevel, int width) {
    if (bevel == PanelBevel::bvNone) {
        return;
    }
    // Anything but bvLowered gets the raised colours here, bvNone having returned already.
    const fw::Color topLeft = bevel == PanelBevel::bvLowered ? clBtnShadow : clBtnHighlight;
    const fw::Color bottomRight = bevel == PanelBevel::bvLowered ? clBtnHighlight : clBtnShadow;
    Frame3D(canvas, r, topLeft, bottomRight, width);
}

int BevelPixels(PanelBevel bevel, int width) {
    return bevel == PanelBevel::bvNone ? 0 : width;
}

} // namespace

Panel::Panel(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

Panel::~Panel() = default;

void Panel::SetAlignment(fw::Alignment value) {
    if (value != alignment_) {
        alignment_ = value;
        Invalidate();
    }
}

void Panel::SetBevelInner(PanelBevel value) {
    if (value != bevelInner_) {
        bevelInner_ = value;
        Invalidate();
    }
}

void Panel::SetBevelOuter(PanelBevel value) {
    if (value != bevelOuter_) {
        bevelOuter_ = value;
        Invalidate();
    }
}

void Panel::SetBevelWidth(int value) {
    // Clamped before the comparison, so that setting 0 on a panel whose width is 1 counts as no
    // change.
    value = std::max(1, value);
    if (value != bevelWidth_) {
        bevelWidth_ = value;
        Invalidate();
    }
}

void Panel::SetBorderWidth(int value) {
    value = std::max(0, value);
    if (value != borderWidth_) {
        borderWidth_ = value;
        Invalidate();
    }
}

void Panel::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
        Invalidate();
    }
}

Rect Panel::FrameInnerRect() const {
    Rect r = ClientRect();
    // With both bevels on, BevelWidth 2 and BorderWidth 3 the inset is 2 + 3 + 2 = 7, so a client
    // area of 185 by 41 gives (7, 7) to (178, 34).
    const int inset = BevelPixels(bevelOuter_, bevelWidth_) + borderWidth_ + BevelPixels(bevelInner_, bevelWidth_);
    r.Left += inset;
    r.Top += inset;
    r.Right -= inset;
    r.Bottom -= inset;
    // A panel smaller than its frame yields an empty rectangle, not an inverted one.
    if (r.Right < r.Left) {
        r.Right = r.Left;
    }
    if (r.Bottom < r.Top) {
        r.Bottom = r.Top;
    }
    return r;
}

void Panel::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    if (borderStyle_ == fw::BorderStyle::bsSingle) {
        params.Style |= WS_BORDER;
    }
}

void Panel::Paint() {
    Canvas& canvas = GetCanvas();
    Rect r = ClientRect();
    DrawPanelBevel(canvas, r, bevelOuter_, bevelWidth_);
    canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(GetColor());
    // BorderWidth: a ring of the panel's colour between the bevels.
    for (int i = 0; i < borderWidth_ && r.Right > r.Left && r.Bottom > r.Top; ++i) {
        canvas.FrameRect(r);
        r = Rect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    DrawPanelBevel(canvas, r, bevelInner_, bevelWidth_);
    if (r.Right > r.Left && r.Bottom > r.Top) {
        canvas.FillRect(r);
    }
    if (Caption().empty()) {
        return;
    }
    canvas.SetFont(GetFont());
    // The clear brush keeps the text from painting a background box over the fill.
    canvas.GetBrush().SetStyle(BrushStyle::bsClear);
    // DT_NOPREFIX shows an ampersand in the caption as it is; DT_VCENTER works only together with
    // DT_SINGLELINE.
    uint32_t flags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    switch (alignment_) {
    case fw::Alignment::taLeftJustify:
        flags |= DT_LEFT;
        break;
    case fw::Alignment::taRightJustify:
        flags |= DT_RIGHT;
        break;
    case fw::Alignment::taCenter:
        flags |= DT_CENTER;
        break;
    }
    canvas.DrawText(Caption(), r, flags);
    canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
}

void Panel::WndProc(Message& message) {
    CustomControl::WndProc(message);
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED) {
        Invalidate();
    }
}

} // namespace kx::fw
