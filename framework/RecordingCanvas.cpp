/*
 * Turns drawing calls into a list of records instead of pixels. Each drawing primitive takes a
 * snapshot of the canvas state from Record(), adds its own coordinates and appends the result to
 * ops_. Single pixels are also kept in pixels_, which is what reading a pixel back consults. Text
 * sizes are computed from CharacterHeight() alone, so measured extents, metrics and recorded text
 * cells agree.
 */
#include "framework/RecordingCanvas.h"

#include "framework/Bitmap.h"

#include <algorithm>
#include <cstdlib>

namespace kx::fw {

RecordingCanvas::RecordingCanvas(Size deviceSize) : size_(deviceSize) {}

// Returns copies in drawing order, which stay valid after ClearOps().
std::vector<RecordedOp> RecordingCanvas::OpsOf(RecordedOp::Kind kind) const {
    std::vector<RecordedOp> out;
    std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out),
                 [kind](const RecordedOp& op) { return op.What == kind; });
    return out;
}

// Colours are resolved at the time of the call, so later pen or brush changes do not alter earlier
// records. The caller must append the result itself.
RecordedOp RecordingCanvas::Record(RecordedOp::Kind kind, const Rect& clip) {
    RecordedOp op;
    op.What = kind;
    op.PenRGB = DeviceRGB(GetPen().GetColor());
    op.BrushRGB = DeviceRGB(GetBrush().GetColor());
    op.TextRGB = DeviceRGB(TextColor());
    op.BkRGB = DeviceRGB(BkColor());
    op.FontHeight = GetFont().Height();
    op.Clip = clip;
    return op;
}

int RecordingCanvas::CharacterHeight() {
    const int height = RealisedFontHeight();
    // A negative height is the character height itself; a positive one is the line height,
    // including the 2 pixels of descent, so -11 and 13 both give 11. Heights of 0 to 2 fall back
    // to the default font, scaled to the canvas's resolution.
    if (height < 0) {
        return -height;
    }
    return height > 2 ? height - 2 : MulDiv(11, FontPixelsPerInch(), ScreenPixelsPerInch);
}

// Operations and pixels recorded so far are kept.
void RecordingCanvas::SetDeviceSize(Size deviceSize) {
    size_ = deviceSize;
    ResetDeviceState();
}

// The rectangle is stored uncut, with the clip beside it.
void RecordingCanvas::PrimFill(const Rect& r, uint32_t rop, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::Fill, clip);
    op.Area = r;
    op.Rop = rop;
    ops_.push_back(std::move(op));
}

void RecordingCanvas::PrimLine(Point from, Point to, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::Line, clip);
    op.Points = {from, to};
    op.Rop = RopOfPenMode(GetPen().Mode());
    ops_.push_back(std::move(op));
}

void RecordingCanvas::PrimPolygonFill(const std::vector<Point>& points, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::Polygon, clip);
    op.Points = points;
    op.Rop = RopOfPenMode(GetPen().Mode());
    ops_.push_back(std::move(op));
}

void RecordingCanvas::PrimFocusRect(const Rect& r, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::FocusRect, clip);
    op.Area = r;
    ops_.push_back(std::move(op));
}

uint32_t RecordingCanvas::PrimGetPixel(Point p) {
    // Searched from the newest, so the last write to a point wins. Fills, lines and text do not
    // count here: a point never set reads as white.
    for (auto it = pixels_.rbegin(); it != pixels_.rend(); ++it) {
        if (it->first == p) {
            return it->second;
        }
    }
    return 0xFFFFFF;
}

void RecordingCanvas::PrimSetPixel(Point p, uint32_t rgb, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::SetPixel, clip);
    op.Points = {p};
    // The pixel's own colour replaces the pen colour from the snapshot.
    op.PenRGB = rgb;
    ops_.push_back(std::move(op));
    // A pixel outside the clip is recorded as an operation but cannot be read back.
    if (clip.Contains(p)) {
        pixels_.emplace_back(p, rgb);
    }
}

void RecordingCanvas::PrimText(Point at, const std::string& text, const Rect& clip, const Rect* opaque,
                               int underlineIndex) {
    RecordedOp op = Record(RecordedOp::Kind::Text, clip);
    const Size extent = PrimTextExtent(text);
    op.Points = {at};
    op.Area = {at.X, at.Y, at.X + extent.Width, at.Y + extent.Height};
    op.Text = text;
    // Only whether a background rectangle was given is kept, not the rectangle.
    op.Opaque = opaque != nullptr;
    op.UnderlineIndex = underlineIndex;
    ops_.push_back(std::move(op));
}

Size RecordingCanvas::PrimTextExtent(const std::string& text) {
    const int h = CharacterHeight();
    // Width counts bytes, not characters. At height 11 each is (77 + 5) / 11 = 7 wide, so "Hi"
    // measures 14 by 13.
    return {static_cast<int>(text.size()) * ((7 * h + 5) / 11), h + 2};
}

TextMetric RecordingCanvas::PrimTextMetrics() {
    const int h = CharacterHeight();
    TextMetric tm;
    tm.Height = h + 2;
    tm.Ascent = h;
    tm.Descent = 2;
    tm.InternalLeading = 2;
    // Must stay the same formula as in PrimTextExtent(). Bold changes the weight but no width.
    tm.AveCharWidth = (7 * h + 5) / 11;
    tm.MaxCharWidth = tm.AveCharWidth;
    tm.Weight = (GetFont().Style() & fsBold) ? FW_BOLD : FW_NORMAL;
    tm.PitchAndFamily = TMPF_TRUETYPE | TMPF_VECTOR;
    return tm;
}

void RecordingCanvas::PrimBlt(const Rect& dest, Canvas&, const Rect& sourceRect, uint32_t rop, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::Blt, clip);
    op.Area = dest;
    // The two points are the corners of the source rectangle; the source canvas itself is not
    // recorded.
    op.Points = {sourceRect.TopLeft(), sourceRect.BottomRight()};
    op.Rop = rop;
    ops_.push_back(std::move(op));
}

// Rop stays 0, and the record does not tell which bitmap was drawn.
void RecordingCanvas::PrimDrawBitmap(const Rect& dest, const Bitmap&, const Rect& sourceRect, const Rect& clip) {
    RecordedOp op = Record(RecordedOp::Kind::DrawBitmap, clip);
    op.Area = dest;
    op.Points = {sourceRect.TopLeft(), sourceRect.BottomRight()};
    ops_.push_back(std::move(op));
}

} // namespace kx::fw
