#include "framework/ButtonFace.h"

#include <algorithm>
#include <utility>

namespace kx::fw {

namespace {

// Fills R with Color through the brush; an empty rectangle draws nothing.
void Fill(Canvas& canvas, const Rect& r, Color color) {
    if (r.IsEmpty()) {
        return;
    }
    canvas.GetBrush().SetColor(color);
    canvas.FillRect(r);
}

// One-pixel ring on the edges of R in Color; with LeaveCorners its four corner pixels stay as they were.
void Ring(Canvas& canvas, const Rect& r, Color color, bool leaveCorners) {
    const int cut = leaveCorners ? 1 : 0;
    Fill(canvas, {r.Left + cut, r.Top, r.Right - cut, r.Top + 1}, color);
    Fill(canvas, {r.Left + cut, r.Bottom - 1, r.Right - cut, r.Bottom}, color);
    Fill(canvas, {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, color);
    Fill(canvas, {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, color);
}

} // namespace

// The look, from the outside in:
// - an outline in the window-frame colour; a rounded face leaves the outline's four corner pixels undrawn,
//   so whatever lay beneath shows there;
// - a focused face gets a second outline ring just inside the first, which makes it look heavier;
// - a bevel of BevelWidth rings: raised, each ring lit (button highlight) on its top and left sides and
//   shaded (button shadow) on its bottom and right sides, the top-right and bottom-left corners shaded;
//   pressed, the rings are shaded on the top and left only and the bottom and right stay face-coloured
//   (a flat, sunken look);
// - the older style (bsWin31) adds one more shaded ring on the bottom and right inside the bevel, so that a
//   bevel of 1 casts a 2-pixel shadow; pressed, that ring is face-coloured;
// - everything inside is filled with the button face.
// The face rectangle returned is what lies inside the outline, the focus ring, the bevel and the older
// style's extra shadow; it does not depend on IsDown, so what a control hit-tests stays put while a button
// is held. On a rectangle too small for the rings, the rings draw what fits and the face is empty.
Rect DrawButtonFace(Canvas& canvas, const Rect& client, int bevelWidth, ButtonStyle style, bool isRounded, bool isDown,
                    bool isFocused) {
    if (client.IsEmpty()) {
        return {client.Left, client.Top, client.Left, client.Top};
    }
    const int bevel = std::max(0, bevelWidth);
    canvas.SaveDC();
    canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
    canvas.GetBrush().SetBitmap(nullptr);

    Rect r = client;
    Ring(canvas, r, clWindowFrame, isRounded);
    r = r.Inflated(-1, -1);
    if (isFocused && !r.IsEmpty()) {
        Ring(canvas, r, clWindowFrame, false);
        r = r.Inflated(-1, -1);
    }
    if (!r.IsEmpty()) {
        Fill(canvas, r, clBtnFace);
    }
    for (int i = 0; i < bevel && !r.IsEmpty(); ++i) {
        if (isDown) {
            Fill(canvas, {r.Left, r.Top, r.Right, r.Top + 1}, clBtnShadow);
            Fill(canvas, {r.Left, r.Top + 1, r.Left + 1, r.Bottom}, clBtnShadow);
        } else {
            Fill(canvas, {r.Left, r.Top, r.Right - 1, r.Top + 1}, clBtnHighlight);
            Fill(canvas, {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, clBtnHighlight);
            Fill(canvas, {r.Right - 1, r.Top, r.Right, r.Bottom}, clBtnShadow);
            Fill(canvas, {r.Left, r.Bottom - 1, r.Right - 1, r.Bottom}, clBtnShadow);
        }
        r = r.Inflated(-1, -1);
    }
    if (style == ButtonStyle::bsWin31 && !r.IsEmpty()) {
        if (!isDown) {
            Fill(canvas, {r.Right - 1, r.Top, r.Right, r.Bottom}, clBtnShadow);
            Fill(canvas, {r.Left, r.Bottom - 1, r.Right - 1, r.Bottom}, clBtnShadow);
        }
        --r.Right;
        --r.Bottom;
    }
    canvas.RestoreDC(-1);
    // Never hand back a rectangle turned inside out.
    r.Right = std::max(r.Left, r.Right);
    r.Bottom = std::max(r.Top, r.Bottom);
    return r;
}

void DrawDisabledGlyph(Canvas& canvas, int x, int y, const Bitmap& glyph) {
    const uint32_t background = glyph.TransparentRGB();
    for (const auto& [offset, color] : {std::pair{1, clBtnHighlight}, std::pair{0, clBtnShadow}}) {
        for (int py = 0; py < glyph.Height(); ++py) {
            for (int px = 0; px < glyph.Width(); ++px) {
                if (static_cast<uint32_t>(glyph.Pixel(px, py)) != background) {
                    canvas.SetPixel(x + px + offset, y + py + offset, color);
                }
            }
        }
    }
}

} // namespace kx::fw
