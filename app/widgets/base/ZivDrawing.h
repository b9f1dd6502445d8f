#pragma once

#include "framework/Bitmap.h"
#include "framework/ButtonFace.h"
#include "framework/Canvas.h"
#include "framework/Control.h"
#include "framework/Font.h"

#include <memory>
#include <string>

// Drawing helpers of the component set: rotated fonts, text placement, button frames, shortened texts,
// and bitmap operations (transparent copies, disabled images, parent backgrounds).
namespace kx::widgets {

// The look of a button frame; bsAutoDetect takes the newer look on systems with new-style controls.
using TButtonStyle = fw::ButtonStyle;

// A canvas for measuring text in the screen's fonts, for controls without a window of their own yet.
// Whoever sets its font sets it afresh each time.
fw::Canvas& ScreenCanvas();
// The height of a line of Font measured on Canvas, whose own font stays as it was.
int FontHeight(fw::Canvas& canvas, const fw::Font& font);

// A description of Font turned by Angle degrees (counter-clockwise); the caller owns it.
fw::LogFont CreateRotatedFont(const fw::Font& font, int angle);

// The offset from the top that centres one line of Font in a single-line control of height Height.
// Text heights are measured on Measure (a screen canvas when null).
int GetTopTextMargin(const fw::Font& font, fw::BorderStyle borderStyle, int height, bool ctl3D,
                     fw::Canvas* measure = nullptr);

// Draws the frame of a button, down or up, flat or raised, and returns the rectangle left inside it.
fw::Rect DrawButtonFrame(fw::Canvas& canvas, const fw::Rect& client, bool isDown, bool isFlat, TButtonStyle style);

// Text cut to MaxWidth on Canvas, ending in "...", keeping at least MinChars characters before the
// ellipsis where the width allows; a text that fits comes back unchanged.
std::string GetDisplayString(fw::Canvas& canvas, const std::string& text, int minChars, int maxWidth);

// A path shortened to MaxWidth pixels in the menu font (measured on Measure, a screen canvas when null):
// its directory loses trailing folders and "\...\" (or "/.../" for a path with "/" separators) marks the
// cut; what is still too wide is cut with an end ellipsis. A MaxWidth of 0 leaves the path as it is.
std::string PathEllipsis(const std::string& path, int maxWidth, fw::Canvas* measure = nullptr);

// Copies the source rectangle stretched into the destination, leaving out the pixels where the
// monochrome mask is white (black = opaque).
void TransStretchBlt(fw::Canvas& dest, int x, int y, int width, int height, fw::Canvas& source, int sx, int sy, int sw,
                     int sh, fw::Canvas& mask, int mx, int my);

// A grey embossed copy of Original for disabled controls: pixels of OutlineColor are background, all
// others are drawn in the button highlight colour shifted by one pixel and the button shadow colour.
std::unique_ptr<fw::Bitmap> CreateDisabledBitmap(const fw::Bitmap& original, fw::Color outlineColor);

// Paints into Canvas what lies under Control: its parent's window content and the graphic siblings that
// lie before it and overlap it, as seen from the control's own position.
void CopyParentImage(const fw::Control& control, fw::Canvas& canvas);

// Draws the bitmap at (x, y). With TransparentColor clNone: the source rectangle (the whole bitmap when it
// is empty), unscaled when Width or Height is 0, else stretched to Width x Height. Otherwise: the whole
// bitmap, unscaled, leaving out the pixels of the transparent colour (clDefault: the bottom-left pixel's).
void DrawTransparentBitmap(fw::Canvas& canvas, int x, int y, int width, int height, const fw::Rect& sourceRect,
                           const fw::Bitmap& bitmap, fw::Color transparentColor);

} // namespace kx::widgets
