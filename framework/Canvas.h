#pragma once

#include "framework/Font.h"
#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// The drawing surface the controls paint on, with the drawing rules they rely on:
// - a rectangle covers Left..Right-1 and Top..Bottom-1; FillRect, FrameRect and Rectangle never touch
//   the Right column or the Bottom row;
// - LineTo, Polyline and the outline of Polygon leave out the last pixel of a line;
// - pens combine with the screen by their mode (copy, exclusive-or and the other binary raster
//   operations), blits by a ternary raster operation of source, brush and destination;
// - DrawFocusRect inverts every other pixel of a rectangle's edge, so drawing it twice removes it;
// - TextOut places the top of the text cell at y; DrawText lays out text in a rectangle by alignment,
//   word break, prefix and end-ellipsis flags;
// - TabbedTextOut moves the text after each tab to the next tab stop right of what went before; the gap
//   a tab leaves is background, filled like the text cells when the background is opaque;
// - edges and frame controls are one-pixel rings in the classic 3-D colours: each ring's top and left
//   sides take one colour, its bottom and right sides (with the top-right and bottom-left corners)
//   another.
//
// Canvas holds what a device context holds (pen, brush, font, pen position, text and background colours,
// window origin, clip rectangle, a stack of saved states) and leaves the pixels to a backend:
// PainterCanvas draws into a Bitmap, RecordingCanvas records the calls and measures text with fixed
// metrics.
namespace kx::fw {

class Bitmap;

enum class PenStyle : uint8_t { psSolid, psClear };

// How a pen combines with the screen: the value is the binary raster operation number (1-16).
enum class PenMode : uint8_t {
    pmBlack = 1,
    pmNotMerge,
    pmMaskNotPen,
    pmNotCopy,
    pmMaskPenNot,
    pmNot,
    pmXor,
    pmNotMask,
    pmMask,
    pmNotXor,
    pmNop,
    pmMergeNotPen,
    pmCopy,
    pmMergePenNot,
    pmMerge,
    pmWhite
};

class Pen : public Persistent {
public:
    void Assign(const Persistent& source) override;
    fw::Color GetColor() const { return color_; }
    void SetColor(fw::Color color);
    int Width() const { return width_; }
    void SetWidth(int width);
    PenStyle Style() const { return style_; }
    void SetStyle(PenStyle style);
    PenMode Mode() const { return mode_; }
    void SetMode(PenMode mode);
    NotifyEvent OnChange;

private:
    void Changed();
    fw::Color color_ = clBlack;
    int width_ = 1;
    PenStyle style_ = PenStyle::psSolid;
    PenMode mode_ = PenMode::pmCopy;
};

enum class BrushStyle : uint8_t { bsSolid, bsClear };

class Brush : public Persistent {
public:
    void Assign(const Persistent& source) override;
    fw::Color GetColor() const { return color_; }
    void SetColor(fw::Color color);
    BrushStyle Style() const { return style_; }
    void SetStyle(BrushStyle style);
    // A pattern brush: the bitmap is tiled from the device origin (monochrome patterns take the text
    // colour for black and the background colour for white). Not owned; null for a plain brush.
    const Bitmap* GetBitmap() const { return bitmap_; }
    void SetBitmap(const Bitmap* bitmap);
    NotifyEvent OnChange;

private:
    void Changed();
    fw::Color color_ = clWhite;
    BrushStyle style_ = BrushStyle::bsSolid;
    const Bitmap* bitmap_ = nullptr;
};

// Ternary raster operations (the operation index is bits 16-23).
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGECOPY = 0x00C000CA;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATPAINT = 0x00FB0A09;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
// Paints the brush where the source is black and keeps the destination where it is white.
constexpr uint32_t ROP_PSDPxax = 0x00B8074A;

// The colour (24-bit RGB) that operation Rop gives for brush P, source S and destination D.
uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d);
// The ternary operation that combines the brush with the destination as pen mode Mode does.
uint32_t RopOfPenMode(PenMode mode);

// DrawText flags.
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_MODIFYSTRING = 0x10000;

// Background modes of text output.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Text metric pitch-and-family bits (TMPF_FIXED_PITCH set means a variable-pitch font).
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;

// DrawEdge: the rings (outer ring first) and the sides drawn.
constexpr uint32_t BDR_RAISEDOUTER = 0x0001;
constexpr uint32_t BDR_SUNKENOUTER = 0x0002;
constexpr uint32_t BDR_RAISEDINNER = 0x0004;
constexpr uint32_t BDR_SUNKENINNER = 0x0008;
constexpr uint32_t EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr uint32_t EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr uint32_t BF_LEFT = 0x0001;
constexpr uint32_t BF_TOP = 0x0002;
constexpr uint32_t BF_RIGHT = 0x0004;
constexpr uint32_t BF_BOTTOM = 0x0008;
constexpr uint32_t BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
// Fills what the rings leave inside with the button face.
constexpr uint32_t BF_MIDDLE = 0x0800;
// The softer look of buttons: the outer ring lit brighter (raised) or darker (sunken) than the inner.
constexpr uint32_t BF_SOFT = 0x1000;
// Hands back in R what the rings leave inside.
constexpr uint32_t BF_ADJUST = 0x2000;

// DrawFrameControl: the kind of control and its state.
constexpr uint32_t DFC_BUTTON = 4;
constexpr uint32_t DFCS_BUTTONPUSH = 0x0010;
constexpr uint32_t DFCS_PUSHED = 0x0200;
constexpr uint32_t DFCS_FLAT = 0x4000;

struct TextMetric {
    int Height = 0;
    int Ascent = 0;
    int Descent = 0;
    int InternalLeading = 0;
    int ExternalLeading = 0;
    int AveCharWidth = 0;
    int MaxCharWidth = 0;
    int Weight = FW_NORMAL;
    uint8_t PitchAndFamily = 0;
};

class Canvas : public Persistent {
public:
    Canvas();
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Pen& GetPen() { return pen_; }
    Brush& GetBrush() { return brush_; }
    Font& GetFont() { return font_; }
    void SetPen(const Pen& pen) { pen_.Assign(pen); }
    void SetBrush(const Brush& brush) { brush_.Assign(brush); }
    void SetFont(const Font& font) { font_.Assign(font); }
    // The raster operation of CopyRect.
    uint32_t CopyMode() const { return copyMode_; }
    void SetCopyMode(uint32_t rop) { copyMode_ = rop; }

    Point PenPos() const { return penPos_; }
    void SetPenPos(Point p) { penPos_ = p; }
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    void LineTo(int x, int y);
    void Polyline(const std::vector<Point>& points);
    void Polygon(const std::vector<Point>& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const Rect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const Rect& r);
    void FrameRect(const Rect& r);
    void DrawFocusRect(const Rect& r);
    fw::Color GetPixel(int x, int y);
    void SetPixel(int x, int y, fw::Color color);

    void TextOut(int x, int y, const std::string& text);
    // Text at (x, y) clipped to R; with a visible brush R is filled with the background colour first.
    void TextRect(const Rect& r, int x, int y, const std::string& text);
    // Lays out and draws Text in R by Flags; returns the height of the text. DT_CALCRECT only measures
    // and sets R's right and bottom edges; DT_MODIFYSTRING hands back the shortened text.
    int DrawText(std::string& text, Rect& r, uint32_t flags);
    int DrawText(const std::string& text, Rect& r, uint32_t flags);
    Size TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).Width; }
    int TextHeight(const std::string& text) { return TextExtent(text).Height; }
    TextMetric GetTextMetrics();
    // Text cut to MaxWidth: characters leave from the end, "..." is appended (DT_END_ELLIPSIS).
    std::string EndEllipsis(const std::string& text, int maxWidth);

    // Writes Text from (x, y) with its tabs expanded: a tab moves the pen to the first stop right of the
    // text before it. TabStops are pixel offsets from TabOrigin in increasing order; with none, tabs fall
    // every 8 average character widths; with one, every that many pixels; past the last of several stops
    // they fall every 8 average character widths again. Returns the width from x to the end of the text
    // and the height of a line.
    Size TabbedTextOut(int x, int y, const std::string& text, const std::vector<int>& tabStops, int tabOrigin);
    // The size TabbedTextOut would take at x 0 with the tab origin 0, drawing nothing.
    Size TabbedTextExtent(const std::string& text, const std::vector<int>& tabStops);
    // The dialog base units of the current font: the average width of the 52 letters a-z and A-Z, rounded
    // to the nearer pixel, and the height of a line. A dialog unit is a quarter of the width across and
    // an eighth of the height down.
    Size DialogBaseUnits();

    // Draws the rings Edge asks for (BDR_ bits, outer then inner) on the sides Flags asks for (BF_
    // bits); with BF_MIDDLE fills the inside with the button face; with BF_ADJUST R becomes the inside.
    // Returns false for an edge with no ring.
    bool DrawEdge(Rect& r, uint32_t edge, uint32_t flags);
    // Draws a control's frame in R. Only the push button (DFC_BUTTON, DFCS_BUTTONPUSH) is known: raised
    // and filled with the button face, sunken with DFCS_PUSHED or DFCS_FLAT. Returns false for other
    // kinds, drawing nothing.
    bool DrawFrameControl(const Rect& r, uint32_t kind, uint32_t state);

    void Draw(int x, int y, const Bitmap& bitmap);
    void StretchDraw(const Rect& r, const Bitmap& bitmap);
    // The part SourceRect of the bitmap, stretched into R.
    void StretchDraw(const Rect& r, const Bitmap& bitmap, const Rect& sourceRect);
    // The source's SourceRect stretched into Dest by CopyMode.
    void CopyRect(const Rect& dest, Canvas& source, const Rect& sourceRect);
    void BitBlt(int x, int y, int width, int height, Canvas& source, int sx, int sy, uint32_t rop);
    void StretchBlt(int x, int y, int width, int height, Canvas& source, int sx, int sy, int sw, int sh, uint32_t rop);

    // The colours of text and of its background, and whether that background is filled. Changing the
    // font sets the text colour to the font's; changing the brush sets the background to the brush's
    // colour (transparent for a clear brush).
    fw::Color TextColor() const { return textColor_; }
    void SetTextColor(fw::Color color) { textColor_ = color; }
    fw::Color BkColor() const { return bkColor_; }
    void SetBkColor(fw::Color color) { bkColor_ = color; }
    int BkMode() const { return bkMode_; }
    void SetBkMode(int mode) { bkMode_ = mode; }

    // Logical point WindowOrg is drawn at the device origin.
    Point WindowOrg() const { return windowOrg_; }
    void SetWindowOrg(Point origin) { windowOrg_ = origin; }
    // Moves the origin so that what is drawn lands (dx, dy) further right and down.
    void MoveWindowOrg(int dx, int dy) { windowOrg_ = {windowOrg_.X - dx, windowOrg_.Y - dy}; }
    // The clip box in logical coordinates.
    Rect ClipRect() const;
    void IntersectClipRect(const Rect& r);
    // Back to the whole device.
    void ResetClip();
    // Saves the origin, clip, colours, pen, brush and font; RestoreDC(-1) restores the last saved state.
    int SaveDC();
    void RestoreDC(int index);

    // The resolution fonts are realised at. A font's Height is in screen pixels (96 to the inch), so that
    // a font keeps its size in points on any device: a printer's canvas (and a recording canvas) draws and
    // measures it Height * FontPixelsPerInch / 96 device pixels high. The pixel canvas draws for the screen
    // and stays at 96 whatever is set.
    int FontPixelsPerInch() const { return fontPixelsPerInch_; }
    void SetFontPixelsPerInch(int pixelsPerInch);

    // Raised after each drawing operation.
    NotifyEvent OnChange;

protected:
    // The device rectangle drawing may touch; backends set it.
    virtual Rect DeviceBounds() const = 0;
    Point DeviceOffset() const { return deviceOffset_; }
    void SetDeviceOffset(Point offset) { deviceOffset_ = offset; }
    // Returns the canvas to the whole device with a fresh origin, clip and save stack (kept: pen, brush,
    // font and colours).
    void ResetDeviceState();

    // Backend primitives, in device coordinates, drawing only inside Clip.
    virtual void PrimFill(const Rect& r, uint32_t rop, const Rect& clip) = 0;
    virtual void PrimLine(Point from, Point to, const Rect& clip) = 0;
    virtual void PrimPolygonFill(const std::vector<Point>& points, const Rect& clip) = 0;
    virtual void PrimFocusRect(const Rect& r, const Rect& clip) = 0;
    virtual uint32_t PrimGetPixel(Point p) = 0;
    virtual void PrimSetPixel(Point p, uint32_t rgb, const Rect& clip) = 0;
    // Draws Text with the top of its cell at At; Opaque (may be null) is filled with the background
    // colour first; the character at UnderlineIndex (or none for -1) is underlined.
    virtual void PrimText(Point at, const std::string& text, const Rect& clip, const Rect* opaque,
                          int underlineIndex) = 0;
    virtual Size PrimTextExtent(const std::string& text) = 0;
    virtual TextMetric PrimTextMetrics() = 0;
    virtual void PrimBlt(const Rect& dest, Canvas& source, const Rect& sourceRect, uint32_t rop, const Rect& clip) = 0;
    virtual void PrimDrawBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& sourceRect, const Rect& clip) = 0;

    Point ToDevice(Point p) const {
        return {p.X - windowOrg_.X + deviceOffset_.X, p.Y - windowOrg_.Y + deviceOffset_.Y};
    }
    Rect ToDevice(const Rect& r) const;
    // Where drawing may go now: the user clip within the device.
    Rect EffectiveClip() const;
    // The RGB value a colour has on this device (monochrome devices map it to black or white).
    virtual uint32_t DeviceRGB(fw::Color color) const;
    void Changed();
    // The current font's Height at FontPixelsPerInch (0 stays 0: the back end's default size).
    int RealisedFontHeight() const;

private:
    struct SavedState;
    // Fills R (logical) with Color whatever the brush, leaving brush and background colour as they were.
    void FillSolid(const Rect& r, fw::Color color);
    Size TabbedText(int x, int y, const std::string& text, const std::vector<int>& tabStops, int tabOrigin, bool draw);
    void DrawTextLine(const std::string& line, int x, int y, const Rect& r, uint32_t flags);

    Pen pen_;
    Brush brush_;
    Font font_;
    uint32_t copyMode_ = SRCCOPY;
    Point penPos_;
    fw::Color textColor_ = clWindowText;
    fw::Color bkColor_ = clWhite;
    int bkMode_ = OPAQUE;
    Point windowOrg_;
    Point deviceOffset_;
    bool clipped_ = false;
    Rect userClip_;
    std::vector<SavedState> saved_;
    int fontPixelsPerInch_ = ScreenPixelsPerInch;
};

// The dialog base units of the system: the classic system font's 8 by 16, fixed, so that even pixel widths
// turned into dialog units and back come out exact (Canvas::DialogBaseUnits measures a font's own).
Size GetDialogBaseUnits();

// Draws Width one-pixel frames inside R, each with TopColor on the left and top edges and BottomColor on
// the right and bottom edges, and shrinks R by one pixel on each side per frame.
void Frame3D(Canvas& canvas, Rect& r, fw::Color topColor, fw::Color bottomColor, int width);

} // namespace kx::fw
