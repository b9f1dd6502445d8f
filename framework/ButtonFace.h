#pragma once

#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Types.h"

#include <cstdint>

// The face of a push button drawn on a canvas: an outline, a bevel of the given width (raised, or sunken
// while pressed) and the button-face colour inside. Controls that draw button-like parts of their own (a
// slider's thumb, a spinner's buttons) use it.
namespace kx::fw {

// bsAutoDetect draws as bsNew; bsWin31 is the older, heavier look.
enum class ButtonStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };

// Draws the face in Client and returns the face rectangle: what lies inside the outline and the bevel,
// where a caption or glyph goes. IsRounded leaves the outline's corner pixels undrawn; IsDown draws the
// pressed look; IsFocused marks the button as the one with the focus.
//
// The look: a one-pixel outline in clWindowFrame; when focused, a second clWindowFrame ring inside it; then
// BevelWidth rings, raised (clBtnHighlight top and left, clBtnShadow bottom and right with the top-right
// and bottom-left corners) or, pressed, sunken (clBtnShadow top and left, the rest flat); bsWin31 adds one
// more clBtnShadow ring on the bottom and right when raised (face-coloured when pressed); clBtnFace inside.
// The face rectangle is the same pressed or not. Pen, brush and colours of the canvas are left as they
// were.
Rect DrawButtonFace(Canvas& canvas, const Rect& client, int bevelWidth, ButtonStyle style, bool isRounded, bool isDown,
                    bool isFocused);

// Draws the glyph of a disabled button with its top left at X, Y: its picture (every pixel not of the
// glyph's transparent colour) embossed in clBtnShadow over a clBtnHighlight copy one pixel down and right.
void DrawDisabledGlyph(Canvas& canvas, int x, int y, const Bitmap& glyph);

} // namespace kx::fw
