/*
 * Draws a titled frame and passes the caption's Alt character on to a child control. The geometry
 * is worked out afresh from the current font and client area at each call, with nothing cached, so
 * Paint and outside callers get the same rectangles. WndProc only has to repaint when the caption,
 * font or enabled state changes.
 */
#include "framework/GroupBox.h"

#include "framework/Canvas.h"
#include "framework/Messages.h"
#include "framework/PainterCanvas.h"
#include "framework/Text.h"

namespace kx::fw {

namespace {

// The caption starts this many pixels from the box's left edge.
constexpr int kCaptionLeft = 8;

} // namespace

GroupBox::GroupBox(Component* owner) : CustomControl(owner) {
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
    SetColor(clBtnFace);
    SetTabStop(false);
    SetBounds(0, 0, 185, 105);
}

GroupBox::~GroupBox() = default;

int GroupBox::LineHeight() {
    // A canvas of its own for measuring, so the geometry can be asked for outside Paint.
    PainterCanvas measure;
    measure.SetFont(GetFont());
    return measure.TextHeight("0");
}

Rect GroupBox::FrameRect() {
    const Rect client = ClientRect();
    // One pixel is left free at the right and bottom for the highlight ring. A 185 x 105 client
    // area with a line height of 13 gives (0, 6, 184, 104), and the highlight ring then ends
    // exactly at 185 and 105.
    return Rect{client.Left, client.Top + LineHeight() / 2, client.Right - 1, client.Bottom - 1};
}

Rect GroupBox::CaptionRect() {
    if (Caption().empty()) {
        return Rect{};
    }
    PainterCanvas measure;
    measure.SetFont(GetFont());
    // The rectangle starts with no width; DT_CALCRECT widens it to fit the text and draws nothing.
    Rect r{kCaptionLeft, 0, kCaptionLeft, LineHeight()};
    measure.DrawText(Caption(), r, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    return r;
}

void GroupBox::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);

    // The etched frame: a highlight ring one pixel right of and below a shadow ring.
    const Rect frame = FrameRect();
    canvas.GetBrush().SetColor(clBtnHighlight);
    canvas.FrameRect(Rect{frame.Left + 1, frame.Top + 1, frame.Right + 1, frame.Bottom + 1});
    canvas.GetBrush().SetColor(clBtnShadow);
    // Drawn second, so the shadow stays on top where the two rings cross.
    canvas.FrameRect(frame);

    if (Caption().empty()) {
        return;
    }
    // The caption on the box's colour, cutting the frame's top edge.
    Rect r = CaptionRect();
    canvas.SetFont(GetFont());
    canvas.GetBrush().SetColor(GetColor());
    canvas.SetBkMode(OPAQUE);
    canvas.SetBkColor(GetColor());
    canvas.SetTextColor(Enabled() ? GetFont().GetColor() : clGrayText);
    canvas.DrawText(Caption(), r, DT_LEFT | DT_SINGLELINE);
}

void GroupBox::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<char>(message.WParam), Caption()) && CanFocus()) {
            WinControl* first = FindNextControl(nullptr, true, true, false);
            if (!first) {
                first = FindNextControl(nullptr, true, false, false);
            }
            // A child found ends the search for this character; with none, the message goes on to
            // the base class as if it had not matched.
            if (first) {
                first->SetFocus();
                message.Result = 1;
                return;
            }
        }
        break;
    default:
        break;
    }
    CustomControl::WndProc(message);
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED || message.Msg == CM_ENABLEDCHANGED) {
        Invalidate();
    }
}

} // namespace kx::fw
