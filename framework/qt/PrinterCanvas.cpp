/*
 * Draws a canvas's output on a printed page as Qt vectors, in device pixels and cut to the clip
 * that each call is given. Axis-parallel shapes end in FillArea, which cuts the rectangle itself;
 * slanted lines, polygons, bitmaps and partly visible or turned text set a clip on the painter
 * between save and restore. Text is measured and drawn with one cached font, made again when the
 * font or the resolution changes, so both agree. SetPage has to come before drawing, since it sets
 * the page bounds and that resolution; without a painter the drawing calls return early.
 */
#include "framework/qt/PrinterCanvas.h"

#include "framework/Bitmap.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/QtApplication.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <utility>

namespace kx::fw {

namespace {

// Right and Bottom are exclusive, while QRect's own right() is the last pixel inside. Passing
// width and height avoids the difference: Left 10 and Right 20 give width 10, pixels 10 to 19.
QRect ToQRect(const Rect& r) {
    return {r.Left, r.Top, r.Width(), r.Height()};
}

// True when the ternary operation reads the source (its result differs between source 0 and 1).
bool RopUsesSource(uint32_t rop) {
    // Bits 16 to 23 are the operation's truth table, in which the source selects between bit pairs
    // two places apart. Shifting by two lays the pairs over each other, and 0x33 keeps one copy of
    // each comparison. PATCOPY has 0xF0: 0x3C ^ 0xF0 is 0xCC, masked 0, so no source. SRCCOPY has
    // 0xCC: 0x33 ^ 0xCC is 0xFF, masked 0x33, so it reads the source.
    const uint32_t index = (rop >> 16) & 0xFF;
    return ((index >> 2) ^ index) & 0x33;
}

} // namespace

PrinterCanvas::PrinterCanvas() = default;
PrinterCanvas::~PrinterCanvas() = default;

void PrinterCanvas::SetPage(Size pageSize, int pixelsPerInch) {
    // DeviceBounds answers from page_, so the new size is stored before the device state is reset.
    // The new resolution makes RealisedFont build its font again at the next use.
    page_ = pageSize;
    SetFontPixelsPerInch(pixelsPerInch);
    ResetDeviceState();
}

void PrinterCanvas::DrawWithPainter(const Rect& area,
                                    const std::function<void(QPainter& painter, const QRectF& target)>& draw) {
    const Rect clip = EffectiveClip();
    if (!painter_ || clip.IsEmpty()) {
        return;
    }
    const Rect device = ToDevice(area);
    // Draw may change pen, font, transform or clip freely, but must balance its own save and
    // restore calls. It should set the pen and font it needs, because PrimText can leave its own
    // on the painter.
    painter_->save();
    painter_->setClipRect(ToQRect(clip));
    draw(*painter_, QRectF(device.Left, device.Top, device.Right - device.Left, device.Bottom - device.Top));
    painter_->restore();
    Changed();
}

// Compares the current font's LogFont and the resolution with those of the cached font, and makes
// font and metrics again together when either differs. The returned reference stays the same
// object, but its content changes with the next remake.
const QFont& PrinterCanvas::RealisedFont() {
    const LogFont key = GetFont().Handle();
    if (!fontMade_ || key != fontKey_ || fontKeyPixelsPerInch_ != FontPixelsPerInch()) {
        Font scaled;
        scaled.Assign(GetFont());
        scaled.SetHeight(RealisedFontHeight());
        font_ = qt::ToQFont(scaled);
        // A height of 0 asks for the default size, which has nothing to scale. The size is
        // therefore worked out here: 8 points in screen pixels, then scaled to the printer's
        // resolution.
        if (GetFont().Height() == 0) {
            font_.setPixelSize(MulDiv(MulDiv(8, ScreenPixelsPerInch, 72), FontPixelsPerInch(), ScreenPixelsPerInch));
        }
        // Outlines without hinting: what is measured is what the page shows at any resolution.
        font_.setStyleStrategy(QFont::PreferOutline);
        // Replaces the full hinting that ToQFont chose for the screen. It has to be set before the
        // metrics are taken, or widths would be measured from a differently shaped font.
        font_.setHintingPreference(QFont::PreferNoHinting);
        metrics_.emplace(font_);
        fontKey_ = key;
        fontKeyPixelsPerInch_ = FontPixelsPerInch();
        fontMade_ = true;
    }
    return font_;
}

const QFontMetrics& PrinterCanvas::Metrics() {
    // Called for its effect: it fills metrics_, which is empty until the first font is made, and
    // renews it after a change.
    RealisedFont();
    return *metrics_;
}

void PrinterCanvas::FillArea(const Rect& r, uint32_t rgb, const Rect& clip) {
    // Cutting the rectangle here gives the same result as a painter clip without saving and
    // restoring state, which keeps the many plain fills of a page cheap.
    const Rect area = r.Intersect(clip);
    if (painter_ && !area.IsEmpty()) {
        painter_->fillRect(ToQRect(area), QColor(qt::ToQRgb(rgb)));
    }
}

void PrinterCanvas::PrimFill(const Rect& r, uint32_t rop, const Rect& clip) {
    switch (rop) {
    case WHITENESS:
        FillArea(r, 0xFFFFFF, clip);
        break;
    case BLACKNESS:
        FillArea(r, 0x000000, clip);
        break;
    case 0x00AA0029: // the destination as it is
        break;
    default:
        // Paper has no destination to combine with: the brush is laid down as it is.
        FillArea(r, DeviceRGB(GetBrush().GetColor()), clip);
        break;
    }
}

void PrinterCanvas::PrimLine(Point from, Point to, const Rect& clip) {
    if (!painter_ || GetPen().Mode() == PenMode::pmNop) {
        return;
    }
    uint32_t rgb = DeviceRGB(GetPen().GetColor());
    if (GetPen().Mode() == PenMode::pmBlack) {
        rgb = 0;
    } else if (GetPen().Mode() == PenMode::pmWhite) {
        rgb = 0xFFFFFF;
    }
    const int width = std::max(1, GetPen().Width());
    // A wide line is centred on its path; a line of width 1 covers the pixels on it.
    const int before = width / 2;
    // The last pixel of a line is not drawn, so a line that ends where it starts covers nothing.
    if (from == to) {
        return;
    }
    // Axis-parallel lines, without their last pixel, are exact rectangles.
    auto span = [](int a, int b) { return b > a ? std::pair{a, b} : std::pair{b + 1, a + 1}; };
    // For a line from X 10 to X 2, span gives 3 to 11: pixels 10 down to 3, without the end pixel
    // 2. With width 3 at Y 10, before is 1 and the rectangle covers rows 9 to 11.
    if (from.Y == to.Y) {
        const auto [left, right] = span(from.X, to.X);
        FillArea({left, from.Y - before, right, from.Y - before + width}, rgb, clip);
        return;
    }
    if (from.X == to.X) {
        const auto [top, bottom] = span(from.Y, to.Y);
        FillArea({from.X - before, top, from.X - before + width, bottom}, rgb, clip);
        return;
    }
    painter_->save();
    painter_->setClipRect(ToQRect(clip));
    QPen pen(QColor(qt::ToQRgb(rgb)));
    pen.setWidth(width);
    // Qt's default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    painter_->setPen(pen);
    // Coordinates name whole pixels, whereas Qt's lie on pixel corners; adding 0.5 runs the line
    // through the pixel centres.
    painter_->drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
    painter_->restore();
}

void PrinterCanvas::PrimPolygonFill(const std::vector<Point>& points, const Rect& clip) {
    // Fewer than three points enclose no area.
    if (!painter_ || points.size() < 3) {
        return;
    }
    QPolygon polygon;
    for (const Point& p : points) {
        polygon << QPoint(p.X, p.Y);
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    painter_->save();
    painter_->setClipRect(ToQRect(clip));
    // The path keeps Qt's default odd-even rule, so a region that the outline winds around twice
    // stays unfilled. Only the inside is painted, not the outline.
    painter_->fillPath(path, QColor(qt::ToQRgb(DeviceRGB(GetBrush().GetColor()))));
    painter_->restore();
}

void PrinterCanvas::PrimFocusRect(const Rect&, const Rect&) {
    // An inverted dotted frame marks focus on a screen; paper has no focus.
}

uint32_t PrinterCanvas::PrimGetPixel(Point) {
    return 0xFFFFFF;
}

void PrinterCanvas::PrimSetPixel(Point p, uint32_t rgb, const Rect& clip) {
    FillArea({p.X, p.Y, p.X + 1, p.Y + 1}, rgb, clip);
}

void PrinterCanvas::PrimText(Point at, const std::string& text, const Rect& clip, const Rect* opaque,
                             int underlineIndex) {
    if (!painter_ || clip.IsEmpty()) {
        return;
    }
    // The background comes before the test for empty text, so that an empty string still clears
    // its cell.
    if (opaque) {
        FillArea(*opaque, DeviceRGB(BkColor()), clip);
    }
    if (text.empty()) {
        return;
    }
    const QFont& font = RealisedFont();
    const QFontMetrics& metrics = Metrics();
    QString shown = qt::ToQString(text);
    const QColor color(qt::ToQRgb(DeviceRGB(TextColor())));
    const bool rotated = GetFont().Orientation() != 0;
    int x = at.X;
    // The cell computed below is upright and says nothing about where turned text lands, so turned
    // text skips the trimming and relies on the painter's clip.
    bool needsClip = rotated;
    if (!rotated) {
        const Rect cell{at.X, at.Y, at.X + metrics.horizontalAdvance(shown), at.Y + metrics.height()};
        const Rect visible = cell.Intersect(clip);
        if (visible.IsEmpty()) {
            return;
        }
        // Characters wholly outside the clip are left out, so that the document holds only the text the
        // page shows.
        needsClip = visible != cell;
        // With characters 10 wide, text of six at X 0 and a clip from 25 to 48, first stops at 2
        // and last at 5. Characters 2 to 4 are drawn from x 20, and an underline index of 3
        // becomes 1. Partly cut characters stay in, which is why the painter's clip is still
        // needed. Widths are taken from whole prefixes, so positions match those of the untrimmed
        // text.
        if (needsClip) {
            int first = 0;
            while (first < shown.size() && at.X + metrics.horizontalAdvance(shown.left(first + 1)) <= clip.Left) {
                ++first;
            }
            int last = static_cast<int>(shown.size());
            while (last > first && at.X + metrics.horizontalAdvance(shown.left(last - 1)) >= clip.Right) {
                --last;
            }
            x = at.X + metrics.horizontalAdvance(shown.left(first));
            underlineIndex = underlineIndex >= first && underlineIndex < last ? underlineIndex - first : -1;
            shown = shown.mid(first, last - first);
        }
    }
    // Most cells of a report need neither a clip path nor a turn: they are drawn without saving the state.
    const bool keepState = needsClip || rotated;
    if (keepState) {
        painter_->save();
        if (needsClip) {
            painter_->setClipRect(ToQRect(clip));
        }
    }
    // When the state was not saved, this font and pen stay on the painter; later drawing has to
    // set its own.
    painter_->setFont(font);
    painter_->setPen(color);
    QPoint origin(x, at.Y);
    if (rotated) {
        painter_->translate(x, at.Y);
        // Orientation counts tenths of a degree counter-clockwise and Qt turns clockwise, hence
        // the minus: 900 becomes -90 and the text runs upwards. The turn is about the top left
        // corner of the text cell, moved to the origin just before.
        painter_->rotate(-GetFont().Orientation() / 10.0);
        origin = {0, 0};
    }
    // Qt places text by its baseline, while At is the top of the cell; the ascent lies between
    // them.
    painter_->drawText(QPoint(origin.x(), origin.y() + metrics.ascent()), shown);
    // The index is -1 when trimming removed the marked character. The line is drawn before the
    // state is restored, so it turns and is clipped with the text.
    if (underlineIndex >= 0 && underlineIndex < shown.size()) {
        const int left = metrics.horizontalAdvance(shown.left(underlineIndex));
        const int width = metrics.horizontalAdvance(shown.mid(underlineIndex, 1));
        painter_->fillRect(
            QRect(origin.x() + left, origin.y() + metrics.ascent() + 1, width, std::max(1, metrics.lineWidth())),
            color);
    }
    if (keepState) {
        painter_->restore();
    }
}

Size PrinterCanvas::PrimTextExtent(const std::string& text) {
    const QFontMetrics& metrics = Metrics();
    return {metrics.horizontalAdvance(qt::ToQString(text)), metrics.height()};
}

TextMetric PrinterCanvas::PrimTextMetrics() {
    const QFont& font = RealisedFont();
    const QFontMetrics& metrics = Metrics();
    // The sizes come from the scaled font; the canvas's own font is passed only for its weight.
    return qt::ToTextMetric(font, metrics, GetFont());
}

void PrinterCanvas::PrimBlt(const Rect& dest, Canvas&, const Rect&, uint32_t rop, const Rect& clip) {
    // A screen's pixels mean nothing on paper; operations of the brush alone still fill.
    if (!RopUsesSource(rop)) {
        PrimFill(dest, rop, clip);
    }
}

void PrinterCanvas::PrimDrawBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& sourceRect, const Rect& clip) {
    if (!painter_ || dest.Intersect(clip).IsEmpty()) {
        return;
    }
    painter_->save();
    painter_->setClipRect(ToQRect(clip));
    // Qt stretches the source rectangle to the destination when their sizes differ.
    painter_->drawImage(ToQRect(dest), BitmapAccess::Image(bitmap), ToQRect(sourceRect));
    painter_->restore();
}

} // namespace kx::fw
