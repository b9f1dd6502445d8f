/*
 * Turns drawing calls in logical coordinates into calls of the Prim functions, which get device
 * coordinates and the clip rectangle in force. Pen, brush and font hold the drawing settings. A
 * change to the brush also resets the text background colour and mode, and a change to the font
 * resets the text colour, so code that sets those by hand must do it after touching brush or font.
 * SaveDC and RestoreDC keep a stack of these settings together with the window origin and the
 * clip. Text layout (tabs, word wrap, ellipsis, alignment) is worked out here from measured
 * widths, one line or segment at a time. The drawing calls finish with Changed, while measuring
 * alone does not report.
 */
#include "framework/Canvas.h"

#include "framework/Bitmap.h"
#include "framework/Exception.h"
#include "framework/SystemMetrics.h"

#include <algorithm>
#include <limits>

namespace kx::fw {

void Pen::Assign(const Persistent& source) {
    const auto* other = dynamic_cast<const Pen*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    // OnChange is not copied: the handler stays with the object it was set on. The change is
    // reported once, after the last field is in place, even when the values were equal.
    color_ = other->color_;
    width_ = other->width_;
    style_ = other->style_;
    mode_ = other->mode_;
    Changed();
}

void Pen::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void Pen::SetColor(fw::Color color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void Pen::SetWidth(int width) {
    // The width is clamped before the comparison, so setting 0 on a pen of width 1 reports
    // nothing.
    width = std::max(width, 1);
    if (width != width_) {
        width_ = width;
        Changed();
    }
}

void Pen::SetStyle(PenStyle style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void Pen::SetMode(PenMode mode) {
    if (mode != mode_) {
        mode_ = mode;
        Changed();
    }
}

void Brush::Assign(const Persistent& source) {
    const auto* other = dynamic_cast<const Brush*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    color_ = other->color_;
    style_ = other->style_;
    // Only the pointer is copied, so both brushes then refer to the same bitmap, which must
    // outlive its use by either.
    bitmap_ = other->bitmap_;
    Changed();
}

void Brush::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void Brush::SetColor(fw::Color color) {
    // Choosing a colour also makes the brush solid. The test for bsClear is needed because a clear
    // brush given the colour it already has must still become visible.
    if (color != color_ || style_ == BrushStyle::bsClear) {
        color_ = color;
        style_ = BrushStyle::bsSolid;
        Changed();
    }
}

void Brush::SetStyle(BrushStyle style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void Brush::SetBitmap(const Bitmap* bitmap) {
    if (bitmap != bitmap_) {
        bitmap_ = bitmap;
        Changed();
    }
}

// Combines brush p, source s and screen d bit by bit, as told by bits 16 to 23 of rop. The cases
// in the switch are shortcuts for common tables and give what the loop below would give.
uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    const uint32_t index = (rop >> 16) & 0xFF;
    switch (index) {
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFF;
    case 0xCC:
        return s & 0xFFFFFF;
    case 0xF0:
        return p & 0xFFFFFF;
    case 0xAA:
        return d & 0xFFFFFF;
    case 0x66:
        return (s ^ d) & 0xFFFFFF;
    case 0x5A:
        return (p ^ d) & 0xFFFFFF;
    case 0x88:
        return s & d & 0xFFFFFF;
    case 0xEE:
        return (s | d) & 0xFFFFFF;
    default:
        break;
    }
    // Every bit of the result is the operation's truth table read at (brush bit, source bit, screen bit):
    // the union of the minterms whose table bit is set.
    uint32_t result = 0;
    // A term's bits stand for brush (4), source (2) and screen (1). For table 0xC0 the bits 6 and
    // 7 are set: brush and source both 1, screen either, so the two minterms join to p & s.
    for (uint32_t term = 0; term < 8; ++term) {
        if ((index >> term) & 1) {
            const uint32_t pp = (term & 4) ? p : ~p;
            const uint32_t ss = (term & 2) ? s : ~s;
            const uint32_t dd = (term & 1) ? d : ~d;
            result |= pp & ss & dd;
        }
    }
    // The complements above also set the top eight bits; the mask brings the result back to 24
    // bits.
    return result & 0xFFFFFF;
}

// Expects mode numbers from 1 to 16, whose tables fit four bits. Mode 7 has table 6 (binary 0110),
// true where pen and screen differ; that sets terms 1, 3, 4 and 6, which is index 0x5A, the p ^ d
// case of ApplyRop3.
uint32_t RopOfPenMode(PenMode mode) {
    // Binary operation number N has the truth table N - 1 over (pen bit, screen bit); spread it over the
    // ternary table, where the source does not matter.
    const uint32_t table = static_cast<uint32_t>(mode) - 1;
    uint32_t index = 0;
    for (uint32_t term = 0; term < 8; ++term) {
        const uint32_t p = (term >> 2) & 1;
        const uint32_t d = term & 1;
        if ((table >> ((p << 1) | d)) & 1) {
            index |= 1u << term;
        }
    }
    return index << 16;
}

// One level of the SaveDC stack. The pen position, the copy mode and the font resolution are not
// part of it, so RestoreDC leaves them as they are.
struct Canvas::SavedState {
    Point windowOrg;
    bool clipped;
    Rect userClip;
    fw::Color textColor;
    fw::Color bkColor;
    int bkMode;
    Pen pen;
    Brush brush;
    Font font;
};

Canvas::Canvas() {
    // The handler below runs only on later changes, so the starting text colour has to be fetched
    // once by hand.
    textColor_ = font_.GetColor();
    font_.OnChange = [this](Object*) { textColor_ = font_.GetColor(); };
    // Each brush change overwrites a background mode set earlier: a clear brush gives TRANSPARENT,
    // other styles OPAQUE. Code that wants transparent text over a filled area sets the mode after
    // the brush.
    brush_.OnChange = [this](Object*) {
        bkColor_ = brush_.GetColor();
        bkMode_ = brush_.Style() == BrushStyle::bsClear ? TRANSPARENT : OPAQUE;
    };
}

// Defined here, after SavedState, because destroying the stack of saved states needs the complete
// type.
Canvas::~Canvas() = default;

// Only the corner is converted and the size is carried over, which holds because the mapping is a
// plain shift without scaling.
Rect Canvas::ToDevice(const Rect& r) const {
    const Point a = ToDevice(r.TopLeft());
    return {a.X, a.Y, a.X + r.Width(), a.Y + r.Height()};
}

Rect Canvas::EffectiveClip() const {
    const Rect device = DeviceBounds();
    return clipped_ ? device.Intersect(userClip_) : device;
}

Rect Canvas::ClipRect() const {
    const Rect clip = EffectiveClip();
    // The shift from logical to device coordinates. With a device offset of 10 and a window origin
    // of 4 it is 6, so a device edge at 20 is reported as 14.
    const Point shift{deviceOffset_.X - windowOrg_.X, deviceOffset_.Y - windowOrg_.Y};
    return clip.Offset(-shift.X, -shift.Y);
}

void Canvas::IntersectClipRect(const Rect& r) {
    // The clip is kept in device coordinates, so moving the window origin later does not move it.
    // The flag clipped_ tells "no clip set" from a clip that has shrunk to nothing.
    const Rect device = ToDevice(r);
    userClip_ = clipped_ ? userClip_.Intersect(device) : device;
    clipped_ = true;
}

void Canvas::ResetClip() {
    clipped_ = false;
    userClip_ = {};
}

int Canvas::SaveDC() {
    // Pen, brush and font start as defaults and are then filled through Assign, so the saved pen
    // and brush carry no handlers that would call back into this canvas. The returned depth,
    // counted from 1, is the index RestoreDC takes.
    saved_.push_back({windowOrg_, clipped_, userClip_, textColor_, bkColor_, bkMode_, {}, {}, {}});
    saved_.back().pen.Assign(pen_);
    saved_.back().brush.Assign(brush_);
    saved_.back().font.Assign(font_);
    return static_cast<int>(saved_.size());
}

void Canvas::RestoreDC(int index) {
    if (index < 0) {
        // Negative indexes count back from the top: with three saved states, -1 gives 3 + 1 - 1 =
        // 3, the latest. An index that still falls outside the stack changes nothing.
        index = static_cast<int>(saved_.size()) + 1 + index;
    }
    if (index < 1 || index > static_cast<int>(saved_.size())) {
        return;
    }
    // The state is moved out before the stack is cut, since the cut removes that level along with
    // those above it. Restoring level 1 of 3 therefore leaves the stack empty.
    SavedState state = std::move(saved_[static_cast<size_t>(index - 1)]);
    saved_.resize(static_cast<size_t>(index - 1));
    pen_.Assign(state.pen);
    brush_.Assign(state.brush);
    font_.Assign(state.font);
    windowOrg_ = state.windowOrg;
    clipped_ = state.clipped;
    userClip_ = state.userClip;
    // These three must come after the Assign calls: the brush and font handlers have just
    // overwritten them with values derived from the brush and font.
    textColor_ = state.textColor;
    bkColor_ = state.bkColor;
    bkMode_ = state.bkMode;
}

void Canvas::ResetDeviceState() {
    // Saved levels are dropped, not restored: pen, brush, font and text colours stay as they are
    // now.
    saved_.clear();
    windowOrg_ = {};
    ResetClip();
}

void Canvas::SetFontPixelsPerInch(int pixelsPerInch) {
    fontPixelsPerInch_ = pixelsPerInch > 0 ? pixelsPerInch : ScreenPixelsPerInch;
}

int Canvas::RealisedFontHeight() const {
    // Scales the font's height from screen resolution to the canvas's own and keeps the sign: a
    // height of -12 at twice the screen's pixels per inch becomes -24.
    return MulDiv(font_.Height(), fontPixelsPerInch_, ScreenPixelsPerInch);
}

uint32_t Canvas::DeviceRGB(fw::Color color) const {
    return ColorToRGB(color);
}

// LineTo, FillRect and StretchBlt get here even when a clear style or an empty size kept them from
// drawing, so a report does not prove that pixels changed.
void Canvas::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void Canvas::LineTo(int x, int y) {
    if (pen_.Style() != PenStyle::psClear) {
        PrimLine(ToDevice(penPos_), ToDevice(Point{x, y}), EffectiveClip());
    }
    // The position moves even with a clear pen, so a following LineTo starts from the right place.
    penPos_ = {x, y};
    Changed();
}

void Canvas::Polyline(const std::vector<Point>& points) {
    if (pen_.Style() != PenStyle::psClear) {
        const Rect clip = EffectiveClip();
        for (size_t i = 1; i < points.size(); ++i) {
            PrimLine(ToDevice(points[i - 1]), ToDevice(points[i]), clip);
        }
    }
    Changed();
}

void Canvas::Polygon(const std::vector<Point>& points) {
    if (points.size() < 2) {
        return;
    }
    const Rect clip = EffectiveClip();
    std::vector<Point> device;
    device.reserve(points.size());
    for (const Point& p : points) {
        device.push_back(ToDevice(p));
    }
    // The fill goes first so that the outline lies on top of it.
    if (brush_.Style() != BrushStyle::bsClear) {
        PrimPolygonFill(device, clip);
    }
    if (pen_.Style() != PenStyle::psClear) {
        for (size_t i = 0; i < device.size(); ++i) {
            // The modulo joins the last point back to the first and closes the outline.
            PrimLine(device[i], device[(i + 1) % device.size()], clip);
        }
    }
    Changed();
}

void Canvas::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) {
        std::swap(left, right);
    }
    if (bottom < top) {
        std::swap(top, bottom);
    }
    if (right == left || bottom == top) {
        return;
    }
    const Rect clip = EffectiveClip();
    const bool pen = pen_.Style() != PenStyle::psClear;
    if (brush_.Style() != BrushStyle::bsClear) {
        // With a pen, the fill stays one pixel inside the outline. For 0, 0, 10, 5 it covers 1, 1
        // to 9, 4 and the outline runs through 0, 0 and 9, 4, so under an inverting pen mode a
        // one-pixel outline and the fill do not hit the same pixel twice.
        const Rect inside = pen ? Rect{left + 1, top + 1, right - 1, bottom - 1} : Rect{left, top, right, bottom};
        if (!inside.IsEmpty()) {
            // The fill follows the pen's mode even when the pen is clear, unlike FillRect, which
            // copies the brush whatever the mode.
            PrimFill(ToDevice(inside), RopOfPenMode(pen_.Mode()), clip);
        }
    }
    if (pen) {
        const Point tl = ToDevice(Point{left, top});
        const Point br = ToDevice(Point{right - 1, bottom - 1});
        if (br.X == tl.X || br.Y == tl.Y) {
            // One pixel wide or high: a single line covers it.
            PrimLine(tl, br.X == tl.X ? Point{tl.X, br.Y + 1} : Point{br.X + 1, tl.Y}, clip);
        } else {
            // The four lines run round in one direction, each starting at the corner where the one
            // before ended. A line leaves out its end point, so each corner is drawn once; the
            // single-line case above adds 1 to its end for the same reason.
            PrimLine(tl, {br.X, tl.Y}, clip);
            PrimLine({br.X, tl.Y}, br, clip);
            PrimLine(br, {tl.X, br.Y}, clip);
            PrimLine({tl.X, br.Y}, tl, clip);
        }
    }
    Changed();
}

void Canvas::FillRect(const Rect& r) {
    if (brush_.Style() != BrushStyle::bsClear && !r.IsEmpty()) {
        PrimFill(ToDevice(r), PATCOPY, EffectiveClip());
    }
    Changed();
}

void Canvas::FrameRect(const Rect& r) {
    if (brush_.Style() != BrushStyle::bsClear && !r.IsEmpty()) {
        const Rect clip = EffectiveClip();
        const Rect d = ToDevice(r);
        PrimFill({d.Left, d.Top, d.Right, d.Top + 1}, PATCOPY, clip);
        // The height tests keep a frame one or two pixels high from painting a row twice; the
        // sides then cover just the rows between top and bottom.
        if (d.Height() > 1) {
            PrimFill({d.Left, d.Bottom - 1, d.Right, d.Bottom}, PATCOPY, clip);
        }
        if (d.Height() > 2) {
            PrimFill({d.Left, d.Top + 1, d.Left + 1, d.Bottom - 1}, PATCOPY, clip);
            if (d.Width() > 1) {
                PrimFill({d.Right - 1, d.Top + 1, d.Right, d.Bottom - 1}, PATCOPY, clip);
            }
        }
    }
    Changed();
}

void Canvas::DrawFocusRect(const Rect& r) {
    if (!r.IsEmpty()) {
        PrimFocusRect(ToDevice(r), EffectiveClip());
    }
    Changed();
}

fw::Color Canvas::GetPixel(int x, int y) {
    const Point p = ToDevice(Point{x, y});
    // A pixel hidden by the current clip also gives clNone, even when it lies within the device
    // bounds.
    if (!EffectiveClip().Contains(p)) {
        return clNone;
    }
    return static_cast<fw::Color>(PrimGetPixel(p));
}

void Canvas::SetPixel(int x, int y, fw::Color color) {
    PrimSetPixel(ToDevice(Point{x, y}), DeviceRGB(color), EffectiveClip());
    Changed();
}

Size Canvas::TextExtent(const std::string& text) {
    return PrimTextExtent(text);
}

TextMetric Canvas::GetTextMetrics() {
    return PrimTextMetrics();
}

void Canvas::TextOut(int x, int y, const std::string& text) {
    const Size extent = TextExtent(text);
    const Point at = ToDevice(Point{x, y});
    const Rect cell{at.X, at.Y, at.X + extent.Width, at.Y + extent.Height};
    // The background cell is passed only in OPAQUE mode; -1 means that no character is underlined.
    PrimText(at, text, EffectiveClip(), bkMode_ == OPAQUE ? &cell : nullptr, -1);
    penPos_ = {x + extent.Width, y};
    Changed();
}

void Canvas::TextRect(const Rect& r, int x, int y, const std::string& text) {
    const Rect box = ToDevice(r);
    // Here the brush style, not the background mode, decides whether the background is filled, and
    // the fill takes the whole box rather than the text's extent.
    const bool opaque = brush_.Style() != BrushStyle::bsClear;
    PrimText(ToDevice(Point{x, y}), text, EffectiveClip().Intersect(box), opaque ? &box : nullptr, -1);
    Changed();
}

std::string Canvas::EndEllipsis(const std::string& text, int maxWidth) {
    if (TextWidth(text) <= maxWidth) {
        return text;
    }
    std::string cut = text;
    // The dots are measured together with the remaining text. When not even they fit, the loop
    // ends on an empty text and the dots are returned alone, wider than maxWidth.
    while (!cut.empty() && TextWidth(cut + "...") > maxWidth) {
        cut.pop_back();
    }
    return cut + "...";
}

void Canvas::FillSolid(const Rect& r, fw::Color color) {
    if (r.IsEmpty()) {
        return;
    }
    Brush saved;
    saved.Assign(brush_);
    // The brush handler rewrites both values when the brush is changed and again when it is put
    // back, so they are saved here and restored last. Changed is left to the caller, which may
    // fill several parts.
    const fw::Color bkColor = bkColor_;
    const int bkMode = bkMode_;
    brush_.SetBitmap(nullptr);
    brush_.SetColor(color);
    PrimFill(ToDevice(r), PATCOPY, EffectiveClip());
    brush_.Assign(saved);
    bkColor_ = bkColor;
    bkMode_ = bkMode;
}

Size Canvas::TabbedText(int x, int y, const std::string& text, const std::vector<int>& tabStops, int tabOrigin,
                        bool draw) {
    const TextMetric tm = GetTextMetrics();
    // One stop gives the spacing of all stops; otherwise the stops hold until the last, then the spacing
    // of 8 average characters takes over.
    long long spacing = 8LL * tm.AveCharWidth;
    std::vector<int> stops = tabStops;
    if (stops.size() == 1) {
        spacing = stops.front();
        stops.clear();
    }
    // Finds the first stop strictly right of pos, so a tab on a stop moves on to the next. The
    // listed stops must ascend, as the first larger one wins. Beyond them, stops are multiples of
    // the spacing from tabOrigin: with stops 30 and 70 and a spacing of 48, position 75 goes to
    // 96.
    auto nextStop = [&](long long pos) {
        const long long offset = pos - tabOrigin;
        for (const int stop : stops) {
            if (stop > offset) {
                return static_cast<long long>(tabOrigin) + stop;
            }
        }
        // Without a positive spacing a tab takes no room; this also keeps the division below from
        // dividing by zero.
        if (spacing <= 0) {
            return pos;
        }
        // Floor division, so that a position left of the origin still moves to the next stop right of it.
        const long long steps = offset >= 0 ? offset / spacing : -((-offset + spacing - 1) / spacing);
        // With spacing 48 and origin 0, offset 50 gives 1 step and the stop 96; offset -10 gives
        // -1 steps and the stop 0.
        return tabOrigin + (steps + 1) * spacing;
    };
    // Positions are summed in long long and clamped to half the int range, which leaves headroom
    // for the offsets added afterwards.
    auto toInt = [](long long value) {
        return static_cast<int>(
            std::clamp<long long>(value, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };

    long long pos = x;
    size_t i = 0;
    while (i < text.size()) {
        // Remembers where the run of tabs begins, so that in OPAQUE mode the cell below fills the
        // gap as well as the text. For tabs at the end of the text the segment is empty and the
        // cell is the gap alone.
        const long long gapStart = pos;
        while (i < text.size() && text[i] == '\t') {
            pos = nextStop(pos);
            ++i;
        }
        // After the last tab find gives npos, which min turns into the end of the text. A pass
        // consumes at least one tab or one character, so the loop ends.
        const size_t end = std::min(text.find('\t', i), text.size());
        const std::string segment = text.substr(i, end - i);
        const int width = segment.empty() ? 0 : TextExtent(segment).Width;
        if (draw) {
            const Point at = ToDevice(Point{toInt(pos), y});
            const Point from = ToDevice(Point{toInt(gapStart), y});
            const Rect cell{from.X, at.Y, at.X + width, at.Y + tm.Height};
            PrimText(at, segment, EffectiveClip(), bkMode_ == OPAQUE ? &cell : nullptr, -1);
        }
        pos += width;
        i = end;
    }
    return {toInt(pos - x), tm.Height};
}

Size Canvas::TabbedTextOut(int x, int y, const std::string& text, const std::vector<int>& tabStops, int tabOrigin) {
    const Size extent = TabbedText(x, y, text, tabStops, tabOrigin, true);
    Changed();
    return extent;
}

Size Canvas::TabbedTextExtent(const std::string& text, const std::vector<int>& tabStops) {
    return TabbedText(0, 0, text, tabStops, 0, false);
}

Size Canvas::DialogBaseUnits() {
    const Size sample = TextExtent("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The sample has 52 letters, so dividing by 26 gives twice the average width; adding 1 and
    // halving rounds it. A sample of 338 pixels gives 13, then 14 / 2 = 7.
    return {(sample.Width / 26 + 1) / 2, GetTextMetrics().Height};
}

namespace {

struct RingColors {
    fw::Color topLeft;
    fw::Color bottomRight;
};

// The colours of the outer ring (Outer true) or the inner one for its two BDR_ bits (1 raised, 2 sunken).
bool ringColors(uint32_t bits, bool outer, bool soft, RingColors& colors) {
    // Bits 0 and 3 match neither case: the result is false and colors stays untouched.
    if (bits == 1) {
        colors = outer ? RingColors{soft ? clBtnHighlight : cl3DLight, cl3DDkShadow}
                       : RingColors{soft ? cl3DLight : clBtnHighlight, clBtnShadow};
        return true;
    }
    if (bits == 2) {
        colors = outer ? RingColors{soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight}
                       : RingColors{soft ? clBtnShadow : cl3DDkShadow, cl3DLight};
        return true;
    }
    return false;
}

} // namespace

bool Canvas::DrawEdge(Rect& r, uint32_t edge, uint32_t flags) {
    const bool soft = (flags & BF_SOFT) != 0;
    RingColors rings[2];
    int count = 0;
    // The low two bits of edge describe the outer ring, the next two the inner one; 5 (binary
    // 0101) means both raised. If only the inner ring is asked for, it takes the first slot and is
    // drawn at the rectangle's own edge.
    if (ringColors(edge & 3, true, soft, rings[count])) {
        ++count;
    }
    if (ringColors((edge >> 2) & 3, false, soft, rings[count])) {
        ++count;
    }
    // Without a ring nothing is drawn, not even the middle, and r is left alone.
    if (count == 0) {
        return false;
    }
    Rect inside = r;
    for (int k = 0; k < count && !inside.IsEmpty(); ++k) {
        const Rect& q = inside;
        // The bottom and right sides own the corners they share with the top and left ones.
        if (flags & BF_TOP) {
            FillSolid({q.Left, q.Top, (flags & BF_RIGHT) ? q.Right - 1 : q.Right, q.Top + 1}, rings[k].topLeft);
        }
        if (flags & BF_LEFT) {
            FillSolid({q.Left, q.Top, q.Left + 1, (flags & BF_BOTTOM) ? q.Bottom - 1 : q.Bottom}, rings[k].topLeft);
        }
        if (flags & BF_BOTTOM) {
            FillSolid({q.Left, q.Bottom - 1, q.Right, q.Bottom}, rings[k].bottomRight);
        }
        if (flags & BF_RIGHT) {
            FillSolid({q.Right - 1, q.Top, q.Right, q.Bottom}, rings[k].bottomRight);
        }
        // Only sides that were drawn move inwards. With all four sides and two rings, 0, 0, 10, 10
        // shrinks to 2, 2, 8, 8, which is what BF_MIDDLE fills and BF_ADJUST hands back.
        inside = {inside.Left + ((flags & BF_LEFT) ? 1 : 0), inside.Top + ((flags & BF_TOP) ? 1 : 0),
                  inside.Right - ((flags & BF_RIGHT) ? 1 : 0), inside.Bottom - ((flags & BF_BOTTOM) ? 1 : 0)};
    }
    if ((flags & BF_MIDDLE) && !inside.IsEmpty()) {
        FillSolid(inside, clBtnFace);
    }
    if (flags & BF_ADJUST) {
        r = inside;
    }
    Changed();
    return true;
}

bool Canvas::DrawFrameControl(const Rect& r, uint32_t kind, uint32_t state) {
    // Only push buttons are drawn; for other kinds false tells the caller that nothing was
    // painted.
    if (kind != DFC_BUTTON || (state & 0x1F) != DFCS_BUTTONPUSH) {
        return false;
    }
    Rect face = r;
    const uint32_t edge = (state & (DFCS_PUSHED | DFCS_FLAT)) ? EDGE_SUNKEN : EDGE_RAISED;
    return DrawEdge(face, edge, BF_RECT | BF_SOFT | BF_MIDDLE);
}

namespace {

// The text without its prefix marks: "&&" shows one "&", "&x" shows x underlined (the first such
// character's index goes to Underline).
std::string stripPrefix(const std::string& text, int& underline) {
    // "Save && &Exit" becomes "Save & Exit" with underline 7, an index into the stripped text, not
    // the original. A single "&" at the very end is dropped.
    std::string out;
    underline = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && underline < 0) {
                underline = static_cast<int>(out.size());
            }
        } else if (text[i] == '&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    // Starts with one line, so an empty text still counts as one. "\r\n" is a single break, and a
    // break at the end adds an empty last line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

} // namespace

int Canvas::DrawText(const std::string& text, Rect& r, uint32_t flags) {
    // The caller's text is const, so the work is done on a copy and DT_MODIFYSTRING is removed.
    // Passing the non-const copy selects the other overload.
    std::string copy = text;
    return DrawText(copy, r, flags & ~DT_MODIFYSTRING);
}

int Canvas::DrawText(std::string& text, Rect& r, uint32_t flags) {
    const int lineHeight = GetTextMetrics().Height;
    const bool prefix = (flags & DT_NOPREFIX) == 0;
    auto visibleWidth = [&](const std::string& line) {
        int underline = -1;
        return TextWidth(prefix ? stripPrefix(line, underline) : line);
    };

    std::vector<std::string> lines = (flags & DT_SINGLELINE) ? std::vector<std::string>{text} : splitLines(text);
    if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE)) {
        std::vector<std::string> wrapped;
        for (const std::string& line : lines) {
            std::string current;
            size_t i = 0;
            bool any = false;
            // The bound includes line.size() so that an empty line or a trailing space still
            // yields a last, empty word. When no space is left, end + 1 goes past the size and
            // ends the loop.
            while (i <= line.size()) {
                const size_t end = std::min(line.find(' ', i), line.size());
                const std::string word = line.substr(i, end - i);
                const std::string candidate = current.empty() && !any ? word : current + " " + word;
                // The flag any keeps the first word from being pushed off its line, so a word
                // wider than the rectangle stands on a line of its own. The space at a break is
                // dropped: if "one two" fits and "one two three" does not, the lines are "one two"
                // and "three".
                if (any && visibleWidth(candidate) > r.Width()) {
                    wrapped.push_back(current);
                    current = word;
                } else {
                    current = candidate;
                }
                any = true;
                i = end + 1;
            }
            wrapped.push_back(current);
        }
        lines = std::move(wrapped);
    }
    if (flags & DT_END_ELLIPSIS) {
        for (std::string& line : lines) {
            if (visibleWidth(line) > r.Width()) {
                line = EndEllipsis(line, r.Width());
            }
        }
        // The shortened text is handed back only when there is a single line; several lines would
        // have lost their breaks.
        if ((flags & DT_MODIFYSTRING) && lines.size() == 1) {
            text = lines.front();
        }
    }

    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, visibleWidth(line));
    }
    const int height = lineHeight * static_cast<int>(lines.size());
    // Measuring stops here, after wrapping and shortening, so the size matches what would be
    // drawn. Left and top stay fixed, and Changed is not called.
    if (flags & DT_CALCRECT) {
        r.Right = r.Left + widest;
        r.Bottom = r.Top + height;
        return height;
    }

    int y = r.Top;
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER) {
            // Vertical alignment applies to single-line text only. A line of 14 in a rectangle 10
            // high starts 2 pixels above it.
            y = r.Top + (r.Height() - lineHeight) / 2;
        } else if (flags & DT_BOTTOM) {
            y = r.Bottom - lineHeight;
        }
    }
    for (const std::string& line : lines) {
        const int width = visibleWidth(line);
        int x = r.Left;
        if (flags & DT_CENTER) {
            x = r.Left + (r.Width() - width) / 2;
        } else if (flags & DT_RIGHT) {
            x = r.Right - width;
        }
        DrawTextLine(line, x, y, r, flags);
        y += lineHeight;
    }
    Changed();
    return height;
}

void Canvas::DrawTextLine(const std::string& line, int x, int y, const Rect& r, uint32_t flags) {
    int underline = -1;
    const std::string shown = (flags & DT_NOPREFIX) ? line : stripPrefix(line, underline);
    const Size extent = TextExtent(shown);
    const Point at = ToDevice(Point{x, y});
    const Rect cell{at.X, at.Y, at.X + extent.Width, at.Y + extent.Height};
    // Without DT_NOCLIP the text is cut at r, so lines wider or lower than the rectangle do not
    // spill over.
    const Rect clip = (flags & DT_NOCLIP) ? EffectiveClip() : EffectiveClip().Intersect(ToDevice(r));
    PrimText(at, shown, clip, bkMode_ == OPAQUE ? &cell : nullptr, underline);
}

void Canvas::Draw(int x, int y, const Bitmap& bitmap) {
    if (!bitmap.Empty()) {
        PrimDrawBitmap(ToDevice(Bounds(x, y, bitmap.Width(), bitmap.Height())), bitmap,
                       {0, 0, bitmap.Width(), bitmap.Height()}, EffectiveClip());
    }
    Changed();
}

void Canvas::StretchDraw(const Rect& r, const Bitmap& bitmap) {
    StretchDraw(r, bitmap, {0, 0, bitmap.Width(), bitmap.Height()});
}

void Canvas::StretchDraw(const Rect& r, const Bitmap& bitmap, const Rect& sourceRect) {
    // Only the source is cut to the bitmap's bounds; the part that remains is stretched over the
    // whole of r.
    const Rect source = sourceRect.Intersect({0, 0, bitmap.Width(), bitmap.Height()});
    if (!source.IsEmpty() && !r.IsEmpty()) {
        PrimDrawBitmap(ToDevice(r), bitmap, source, EffectiveClip());
    }
    Changed();
}

void Canvas::CopyRect(const Rect& dest, Canvas& source, const Rect& sourceRect) {
    StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), source, sourceRect.Left, sourceRect.Top,
               sourceRect.Width(), sourceRect.Height(), copyMode_);
}

void Canvas::BitBlt(int x, int y, int width, int height, Canvas& source, int sx, int sy, uint32_t rop) {
    StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

void Canvas::StretchBlt(int x, int y, int width, int height, Canvas& source, int sx, int sy, int sw, int sh,
                        uint32_t rop) {
    if (width > 0 && height > 0 && sw > 0 && sh > 0) {
        // The source rectangle is mapped through the source canvas's own origin, while the clip is
        // the destination's. Sizes of zero or less draw nothing, so there is no mirroring.
        PrimBlt(ToDevice(Bounds(x, y, width, height)), source, source.ToDevice(Bounds(sx, sy, sw, sh)), rop,
                EffectiveClip());
    }
    Changed();
}

void Frame3D(Canvas& canvas, Rect& r, fw::Color topColor, fw::Color bottomColor, int width) {
    canvas.GetPen().SetWidth(1);
    // Right and bottom now name the last pixels inside the frame, as Polyline needs; the
    // increments at the end undo this.
    --r.Bottom;
    --r.Right;
    for (; width > 0; --width) {
        canvas.GetPen().SetColor(topColor);
        canvas.Polyline({{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}});
        canvas.GetPen().SetColor(bottomColor);
        // Ends at Left - 1 because a line leaves out its end point. Drawn second, the bottom
        // colour takes the bottom-left corner as well as the top-right one.
        canvas.Polyline({{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}});
        // Each ring shrinks r for the caller: 0, 0, 10, 10 with a width of 1 comes back as 1, 1,
        // 9, 9. The pen keeps width 1 and the last colour set.
        r = r.Inflated(-1, -1);
    }
    ++r.Bottom;
    ++r.Right;
}

} // namespace kx::fw
