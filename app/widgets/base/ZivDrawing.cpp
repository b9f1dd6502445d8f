/*
 * Drawing and text-fitting helpers that work on a canvas supplied by the caller. The measuring
 * functions fall back on one shared off-screen canvas when they get none, so they save its state
 * and restore it afterwards. The bitmap functions build their result in temporary bitmaps and
 * combine it with the target through raster operations, where the order of the steps and the text
 * and background colours decide the outcome.
 */
#include "app/widgets/base/ZivDrawing.h"

#include "framework/Messages.h"
#include "framework/SystemMetrics.h"
#include "framework/WinControl.h"

#include <algorithm>

namespace kx::widgets {

fw::Canvas& ScreenCanvas() {
    // The one-pixel surface is created on the first call and then kept, because it serves for
    // measuring and not for display. Anything a caller selects into it stays there for the next
    // caller unless it is restored.
    static fw::Bitmap surface(1, 1);
    return surface.GetCanvas();
}

int FontHeight(fw::Canvas& canvas, const fw::Font& font) {
    const int saved = canvas.SaveDC();
    canvas.SetFont(font);
    const int height = canvas.GetTextMetrics().Height;
    canvas.RestoreDC(saved);
    return height;
}

fw::LogFont CreateRotatedFont(const fw::Font& font, int angle) {
    fw::LogFont d;
    d.Height = font.Height();
    d.Width = 0;
    // Escapement counts tenths of a degree, so an angle of 90 is stored as 900.
    d.Escapement = angle * 10;
    d.Orientation = 0;
    d.Weight = (font.Style() & fw::fsBold) ? fw::FW_BOLD : fw::FW_NORMAL;
    d.Italic = (font.Style() & fw::fsItalic) != 0;
    d.Underline = (font.Style() & fw::fsUnderline) != 0;
    d.StrikeOut = (font.Style() & fw::fsStrikeOut) != 0;
    d.CharSet = fw::DEFAULT_CHARSET;
    d.OutPrecision = 0;
    d.ClipPrecision = 0;
    d.Quality = 0;
    d.PitchAndFamily = font.Pitch() == fw::FontPitch::fpVariable ? fw::VARIABLE_PITCH
                       : font.Pitch() == fw::FontPitch::fpFixed  ? fw::FIXED_PITCH
                                                                 : fw::DEFAULT_PITCH;
    d.FaceName = font.Name();
    return d;
}

int GetTopTextMargin(const fw::Font& font, fw::BorderStyle borderStyle, int height, bool ctl3D, fw::Canvas* measure) {
    // This platform always has new-style controls, so only their rule applies.
    fw::Canvas& canvas = measure ? *measure : ScreenCanvas();
    // The smaller of the two heights is used, so a font taller than the system font does not
    // change the margin.
    const int i = std::min(FontHeight(canvas, fw::SystemFont()), FontHeight(canvas, font));
    const int h = height;
    if (borderStyle == fw::BorderStyle::bsNone) {
        // When the text is too tall the margin is zero or negative. Subtracting the odd bit turns
        // division towards zero into rounding down: with h 17 and i 16, -1 / 2 gives 0, and less 1
        // that is -1. With h 18 the result is 0.
        return i < h - 2 ? 0 : (h - i - 2) / 2 - ((h - i) & 1);
    }
    if (ctl3D) {
        return i < h - 4 ? 1 : (h - i - 4) / 2 - 1;
    }
    return i < h - 4 ? 1 : (h - i - 4) / 2 - ((h - i) & 1);
}

fw::Rect DrawButtonFrame(fw::Canvas& canvas, const fw::Rect& client, bool isDown, bool isFlat, TButtonStyle style) {
    fw::Rect r = client;
    const bool newLook =
        style == TButtonStyle::bsNew || (style == TButtonStyle::bsAutoDetect && fw::NewStyleControls());
    if (isDown) {
        if (newLook) {
            fw::Frame3D(canvas, r, fw::clWindowFrame, fw::clBtnHighlight, 1);
            if (!isFlat) {
                fw::Frame3D(canvas, r, fw::clBtnShadow, fw::clBtnFace, 1);
            }
        } else if (isFlat) {
            fw::Frame3D(canvas, r, fw::clWindowFrame, fw::clBtnHighlight, 1);
        } else {
            fw::Frame3D(canvas, r, fw::clWindowFrame, fw::clWindowFrame, 1);
            canvas.GetPen().SetColor(fw::clBtnShadow);
            // One stroke from the bottom left up to the top left and on to the top right, so only
            // the left and top sides get the shadow.
            canvas.Polyline({{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right, r.Top}});
        }
    } else if (newLook) {
        if (isFlat) {
            fw::Frame3D(canvas, r, fw::clBtnHighlight, fw::clBtnShadow, 1);
        } else {
            fw::Frame3D(canvas, r, fw::clBtnHighlight, fw::clWindowFrame, 1);
            fw::Frame3D(canvas, r, fw::clBtnFace, fw::clBtnShadow, 1);
        }
    } else if (isFlat) {
        fw::Frame3D(canvas, r, fw::clBtnHighlight, fw::clWindowFrame, 1);
    } else {
        fw::Frame3D(canvas, r, fw::clWindowFrame, fw::clWindowFrame, 1);
        fw::Frame3D(canvas, r, fw::clBtnHighlight, fw::clBtnShadow, 1);
    }
    // The result is what the frame calls leave in r, less one more pixel on each side. The
    // caller's client rectangle is not changed, as r is a copy.
    return r.Inflated(-1, -1);
}

std::string GetDisplayString(fw::Canvas& canvas, const std::string& text, int minChars, int maxWidth) {
    if (canvas.TextWidth(text) <= maxWidth) {
        return text;
    }
    const size_t keep = static_cast<size_t>(std::max(minChars, 0));
    const int room = maxWidth - canvas.TextWidth("...");
    std::string shown = text;
    // With characters 10 wide, maxWidth 60 and minChars 1, ABCDEFGH has room for 30 before the
    // dots and becomes "ABC...", exactly 60.
    while (shown.size() > keep && canvas.TextWidth(shown) > room) {
        shown.pop_back();
    }
    shown += "...";
    // If minChars stopped the trimming early, up to three dots are given up, but no kept
    // characters. In the same example with minChars 5, "ABCDE..." is 80 wide and ends as "ABCDE.".
    // The result may still be wider than maxWidth.
    for (int k = 0; k < 3 && !shown.empty() && canvas.TextWidth(shown) > maxWidth; ++k) {
        shown.pop_back();
    }
    return shown;
}

std::string PathEllipsis(const std::string& path, int maxWidth, fw::Canvas* measure) {
    fw::Canvas& canvas = measure ? *measure : ScreenCanvas();
    const int saved = canvas.SaveDC();
    canvas.SetFont(fw::MenuFont());
    // Restores the canvas on every way out, including the early returns below and exceptions.
    struct Restore {
        fw::Canvas& canvas;
        int saved;
        ~Restore() { canvas.RestoreDC(saved); }
    } restore{canvas, saved};

    // A width of 0 means no limit. The comparison is strict, so a path exactly maxWidth wide is
    // shortened too.
    if (maxWidth == 0 || canvas.TextWidth(path) < maxWidth) {
        return path;
    }
    // A forward slash is the separator only when the path has one and contains no backslash.
    const char separator = path.find('\\') == std::string::npos && path.find('/') != std::string::npos ? '/' : '\\';
    const size_t lastSeparator = path.rfind(separator);
    if (lastSeparator == std::string::npos) {
        return canvas.EndEllipsis(path, maxWidth).substr(0, 260);
    }
    const std::string fileName = path.substr(lastSeparator + 1);
    const std::string marker = std::string(1, separator) + "..." + separator;
    std::string directory = path.substr(0, lastSeparator);
    // Drops the last folder until the text fits: C:\Work\Docs\a.txt is tried as C:\Work\...\a.txt,
    // then as C:\...\a.txt. A directory of two characters or fewer, such as a drive, is kept, and
    // the file name is cut only by the end ellipsis below.
    while (directory.size() > 2 && canvas.TextWidth(directory + marker + fileName) > maxWidth) {
        const size_t cut = directory.rfind(separator);
        directory = cut == std::string::npos ? std::string() : directory.substr(0, cut);
    }
    std::string result = directory + marker + fileName;
    if (canvas.TextWidth(result) > maxWidth) {
        result = canvas.EndEllipsis(result, maxWidth);
    }
    return result.substr(0, 260);
}

void TransStretchBlt(fw::Canvas& dest, int x, int y, int width, int height, fw::Canvas& source, int sx, int sy, int sw,
                     int sh, fw::Canvas& mask, int mx, int my) {
    if (sw <= 0 || sh <= 0) {
        return;
    }
    // The source where the mask is black, black elsewhere.
    fw::Bitmap memory(sw, sh);
    fw::Canvas& work = memory.GetCanvas();
    work.SetTextColor(fw::clBlack);
    work.SetBkColor(fw::clWhite);
    work.BitBlt(0, 0, sw, sh, mask, mx, my, fw::SRCCOPY);
    // SRCERASE combines the source with the inverted mask copy. Where the mask is white the result
    // is 0, and where it is black the source value comes through.
    work.BitBlt(0, 0, sw, sh, source, sx, sy, fw::SRCERASE);
    // Clear the opaque area of the destination, then paint the image into it.
    const fw::Color text = dest.TextColor();
    const fw::Color back = dest.BkColor();
    dest.SetTextColor(fw::clBlack);
    dest.SetBkColor(fw::clWhite);
    // The AND has to precede the XOR. For a destination byte 55 and source byte 3C (hex), a black
    // mask gives 55 AND 00 = 00, then 00 XOR 3C = 3C. A white mask gives 55 AND FF = 55, then 55
    // XOR 00 = 55. The colours set above make a monochrome mask expand to pure black and white.
    dest.StretchBlt(x, y, width, height, mask, mx, my, sw, sh, fw::SRCAND);
    dest.StretchBlt(x, y, width, height, work, 0, 0, sw, sh, fw::SRCINVERT);
    dest.SetTextColor(text);
    dest.SetBkColor(back);
}

std::unique_ptr<fw::Bitmap> CreateDisabledBitmap(const fw::Bitmap& original, fw::Color outlineColor) {
    const int width = original.Width();
    const int height = original.Height();
    auto result = std::make_unique<fw::Bitmap>(width, height);
    fw::Bitmap mono;
    mono.Assign(original);
    mono.GetCanvas().GetBrush().SetColor(outlineColor);
    // An image that is already monochrome is first expanded to colour with a white font and the
    // outline colour as brush. The brush then turns white for the conversion back, so these steps
    // cannot be reordered.
    if (mono.Monochrome()) {
        mono.GetCanvas().GetFont().SetColor(fw::clWhite);
        mono.SetMonochrome(false);
        mono.GetCanvas().GetBrush().SetColor(fw::clWhite);
    }
    mono.SetMonochrome(true);

    fw::Canvas& canvas = result->GetCanvas();
    canvas.GetBrush().SetColor(fw::clBtnFace);
    canvas.FillRect({0, 0, width, height});
    // The highlight is drawn first, one pixel down and to the right, and the shadow then covers it
    // at the origin. The highlight shows only along the lower right edges, which gives the
    // engraved look.
    for (const auto& [color, offset] : {std::pair{fw::clBtnHighlight, 1}, std::pair{fw::clBtnShadow, 0}}) {
        canvas.GetBrush().SetColor(color);
        canvas.SetTextColor(fw::clBlack);
        canvas.SetBkColor(fw::clWhite);
        // The operation is ((D xor P) and S) xor P: black pixels of the monochrome image take the
        // brush colour and white ones leave the result as it was.
        canvas.BitBlt(offset, offset, width, height, mono.GetCanvas(), 0, 0, fw::ROP_PSDPxax);
    }
    return result;
}

void CopyParentImage(const fw::Control& control, fw::Canvas& canvas) {
    fw::WinControl* parent = control.Parent();
    if (!parent) {
        return;
    }
    int saved = canvas.SaveDC();
    // Shifts the origin so that the parent's point under the control's top left corner lands at
    // 0,0. For a control at 30,20 the shift is -30,-20. The clip follows because its rectangle is
    // in the parent's coordinates.
    canvas.MoveWindowOrg(-control.Left(), -control.Top());
    canvas.IntersectClipRect(parent->ClientRect());
    parent->PaintBackground(canvas);
    canvas.RestoreDC(saved);

    const fw::Rect self = control.BoundsRect();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        fw::Control* sibling = parent->Controls(i);
        // Siblings are painted in the parent's order, and those after the control lie above it, so
        // the loop ends here.
        if (sibling == &control) {
            break;
        }
        // Windowed siblings are left out because they paint in windows of their own.
        if (dynamic_cast<fw::WinControl*>(sibling) || !sibling->Visible() ||
            sibling->BoundsRect().Intersect(self).IsEmpty()) {
            continue;
        }
        // Saved and restored for each sibling so that the shifts do not add up. With the control
        // at Left 30 and a sibling at Left 50, the sibling is drawn 20 to the right.
        saved = canvas.SaveDC();
        canvas.MoveWindowOrg(sibling->Left() - control.Left(), sibling->Top() - control.Top());
        canvas.IntersectClipRect({0, 0, sibling->Width(), sibling->Height()});
        sibling->Perform(fw::WM_PAINT, fw::CanvasParam(&canvas), 0);
        canvas.RestoreDC(saved);
    }
}

void DrawTransparentBitmap(fw::Canvas& canvas, int x, int y, int width, int height, const fw::Rect& sourceRect,
                           const fw::Bitmap& bitmap, fw::Color transparentColor) {
    fw::Bitmap work;
    if (transparentColor == fw::clNone) {
        // An empty source rectangle stands for the whole bitmap, and a zero width or height below
        // means drawing at the source's own size.
        const fw::Rect source = sourceRect.IsEmpty() ? fw::Rect{0, 0, bitmap.Width(), bitmap.Height()} : sourceRect;
        work.SetSize(source.Width(), source.Height());
        work.GetCanvas().StretchDraw({0, 0, source.Width(), source.Height()}, bitmap, source);
        if (width == 0 || height == 0) {
            canvas.Draw(x, y, work);
        } else {
            canvas.StretchDraw(fw::Bounds(x, y, width, height), work);
        }
        return;
    }
    work.Assign(bitmap);
    // clDefault takes the colour of the bottom left pixel as the transparent one. Work is a
    // separate bitmap, so the transparency settings are not made on the caller's.
    const fw::Color color = transparentColor == fw::clDefault ? work.Pixel(0, work.Height() - 1) : transparentColor;
    work.SetTransparentColor(static_cast<fw::Color>(fw::ColorToRGB(color)));
    work.SetTransparent(true);
    canvas.Draw(x, y, work);
}

} // namespace kx::widgets
