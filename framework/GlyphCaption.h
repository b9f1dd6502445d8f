#pragma once

#include "framework/Types.h"

#include <string>

// The caption of a control that draws a small glyph at its left edge (a check box, a radio button): the text
// starts a few pixels right of the glyph and is centred vertically; a disabled control greys it, and the
// focused one frames it with the focus rectangle.
namespace kx::fw {

class Canvas;
class Font;

// Where Caption goes beside a glyph GlyphWidth pixels wide in a control Height pixels high (an empty caption
// takes the room of one blank, so the focus rectangle still has a place).
Rect GlyphCaptionRect(Canvas& canvas, const Font& font, const std::string& caption, int glyphWidth, int height);
// Draws Caption in Text, and the focus rectangle around it when Focused.
void DrawGlyphCaption(Canvas& canvas, const Font& font, const std::string& caption, const Rect& text, bool enabled,
                      bool focused);

} // namespace kx::fw
