/*
 * Measures a caption beside a glyph and draws it, in two steps: the rectangle GlyphCaptionRect
 * works out is the one DrawGlyphCaption expects as its text area. Both need the same font and
 * caption, or the text and its focus frame no longer fit.
 */
#include "framework/GlyphCaption.h"

#include "framework/Canvas.h"
#include "framework/Font.h"
#include "framework/Text.h"

namespace kx::fw {

namespace {

// The caption starts 4 pixels right of the glyph.
constexpr int kCaptionGap = 4;

} // namespace

Rect GlyphCaptionRect(Canvas& canvas, const Font& font, const std::string& caption, int glyphWidth, int height) {
    canvas.SetFont(font);
    Rect text{0, 0, 0, 0};
    canvas.DrawText(caption.empty() ? std::string(" ") : caption, text, DT_SINGLELINE | DT_CALCRECT);
    const int left = glyphWidth + kCaptionGap;
    // With a 13-pixel glyph, text 13 high in a control 17 high gets left 17 and top 2; text 20
    // high gets top -1.
    const int top = (height - text.Height()) / 2;
    return {left, top, left + text.Width(), top + text.Height()};
}

void DrawGlyphCaption(Canvas& canvas, const Font& font, const std::string& caption, const Rect& text, bool enabled,
                      bool focused) {
    if (!caption.empty()) {
        Rect at = text;
        canvas.SetFont(font);
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(enabled ? font.GetColor() : clGrayText);
        canvas.DrawText(caption, at, DT_SINGLELINE);
    }
    if (focused) {
        canvas.DrawFocusRect(text.Inflated(1, 1));
    }
}

} // namespace kx::fw
