/*
 * Draws the canvas primitives in software, straight into the pixels of the target bitmap's QImage;
 * Qt's painter is used only for text and for the polygon mask. Coordinates are device pixels, and
 * the drawing clip has to lie inside the bitmap because scan lines are indexed without a bounds
 * check. Fills and blits first try FastFill or FastBlt, which decline before touching a pixel, and
 * then fall back to per-pixel loops meant to give the same picture. Brush, source and destination
 * meet in a ternary raster operation, and a monochrome target gets its colours reduced to black or
 * white first. SetTarget must come before drawing when the bitmap, offset or clip changes.
 */
#include "framework/PainterCanvas.h"

#include "framework/Bitmap.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/QtApplication.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kx::fw {

namespace {

// Reduces a colour to black or white by the plain sum of its channels, with the limit at 384:
// (128,128,128) sums to 384 and turns white, (255,128,0) sums to 383 and turns black.
uint32_t monochromeOf(uint32_t rgb) {
    const int sum = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
    return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

// The pixels of a line from A to B without B: along the longer axis one pixel per step, the other
// coordinate rounded to the nearer pixel (halves away from the start). Steps outside Clip's band along
// the longer axis are skipped, so a line far out of sight costs nothing.
template <class Visit> void walkLine(Point a, Point b, const Rect& band, int margin, Visit visit) {
    // The differences are taken in 64 bits, since subtracting two distant int coordinates could
    // overflow.
    const long long dx = static_cast<long long>(b.X) - a.X;
    const long long dy = static_cast<long long>(b.Y) - a.Y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    // A line from a point to itself has no pixels, because the end point is excluded.
    if (steps == 0) {
        return;
    }
    const long long majorStart = xMajor ? a.X : a.Y;
    const long long majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long minorDelta = xMajor ? dy : dx;
    // Margin widens the band for wide pens, whose stamps can reach into view from a centre outside
    // it.
    const long long bandLow = (xMajor ? band.Left : band.Top) - margin;
    const long long bandHigh = (xMajor ? band.Right : band.Bottom) + margin;
    long long first = 0;
    long long last = steps - 1;
    // Turns the band into limits on the step number k. From X = -1000 going right with a band of 0
    // to 100, k starts at 1000 rather than 0. Going left the position is start minus k, so the two
    // band edges swap roles. The high edge itself is still visited, so Visit must do its own
    // clipping on both axes.
    if (majorSign > 0) {
        first = std::max(first, bandLow - majorStart);
        last = std::min(last, bandHigh - majorStart);
    } else {
        first = std::max(first, majorStart - bandHigh);
        last = std::min(last, majorStart - bandLow);
    }
    for (long long k = first; k <= last; ++k) {
        const long long major = majorStart + majorSign * k;
        // Integer rounding of k * minor / steps, done by adding half a step before dividing. From
        // (0,0) to (4,2) the numerators are 4, 8, 12 and 16 over 8, giving offsets 0, 1, 1, 2 and
        // the pixels (0,0), (1,1), (2,1), (3,2).
        const long long numerator = 2 * k * std::llabs(minorDelta) + steps;
        const long long offset = numerator / (2 * steps);
        // The sign is applied after rounding the magnitude, so lines going up and down from the
        // same start mirror each other.
        const long long minor = (xMajor ? a.Y : a.X) + (minorDelta < 0 ? -offset : offset);
        visit(static_cast<int>(xMajor ? major : minor), static_cast<int>(xMajor ? minor : major));
    }
}

// Shared by all canvases; FastFill and FastBlt read it on entry.
bool fastPathsEnabled = true;

// Where a raster operation reads the brush and the source: the operation's truth table differs between
// the halves that the brush bit (or the source bit) selects.
bool ropUsesBrush(uint32_t rop) {
    // The eight-bit index is the truth table, with the brush selecting the nibble. 0xF0 has the
    // nibbles F and 0, which differ, so the brush matters; 0xCC has C twice, so it does not.
    const uint32_t index = (rop >> 16) & 0xFF;
    return ((index >> 4) & 0x0F) != (index & 0x0F);
}

bool ropUsesSource(uint32_t rop) {
    // The source selects between neighbouring pairs of bits, so the upper pairs are shifted onto
    // the lower ones. For 0xCC this compares 0x33 with 0x00 and the source matters; for 0xF0 it
    // compares 0x30 with 0x30 and it does not.
    const uint32_t index = (rop >> 16) & 0xFF;
    return ((index >> 2) & 0x33) != (index & 0x33);
}

// Combines one scanline span [Left, Right) with the brush's pixels PatternRow (a row of the pattern,
// repeated from column 0 of the device) or its one colour, and with the source pixels from Source.
template <class Combine>
void combineSpan(QRgb* line, int left, int right, const QRgb* patternRow, int patternWidth, QRgb solid,
                 const QRgb* source, Combine combine) {
    // Line is indexed by device column while Source begins at the span's left edge, hence the x -
    // left. A missing source reads as 0.
    if (!patternRow) {
        for (int x = left; x < right; ++x) {
            line[x] = 0xFF000000u | combine(solid, source ? source[x - left] : 0u, line[x]);
        }
        return;
    }
    // The second modulo keeps the start column valid for a negative Left, as C++ remainders keep
    // the sign: -3 with a width of 8 gives -3, then 5.
    int px = ((left % patternWidth) + patternWidth) % patternWidth;
    for (int x = left; x < right; ++x) {
        line[x] = 0xFF000000u | combine(patternRow[px], source ? source[x - left] : 0u, line[x]);
        // Wrapping by comparison avoids a division for each pixel.
        if (++px == patternWidth) {
            px = 0;
        }
    }
}

// Calls Body with the combining function for Rop: the common operations written out so that the loop
// inlines them, every other one through the truth table.
template <class Body> void withRop(uint32_t rop, Body body) {
    // Each case passes a lambda of a different type, so Body has to be a generic callable, and its
    // whole loop is compiled once per case. The written-out cases must agree with the truth table:
    // copy the brush, copy the source, xor the brush into the destination, invert the destination.
    switch ((rop >> 16) & 0xFF) {
    case 0xF0:
        body([](uint32_t p, uint32_t, uint32_t) { return p & 0xFFFFFFu; });
        break;
    case 0xCC:
        body([](uint32_t, uint32_t s, uint32_t) { return s & 0xFFFFFFu; });
        break;
    case 0x5A:
        body([](uint32_t p, uint32_t, uint32_t d) { return (p ^ d) & 0xFFFFFFu; });
        break;
    case 0x55:
        body([](uint32_t, uint32_t, uint32_t d) { return ~d & 0xFFFFFFu; });
        break;
    default:
        body([rop](uint32_t p, uint32_t s, uint32_t d) { return ApplyRop3(rop, p, s, d); });
        break;
    }
}

} // namespace

// Passing false sends fills and blits through the general loops, so that both ways of drawing can
// be compared. The setting stays until it is changed again.
void SetCanvasFastPathsForTests(bool enabled) {
    fastPathsEnabled = enabled;
}

// The brush in device colours: one colour, or the rows of its pattern, each read the first time a
// scanline needs it.
struct ResolvedBrush {
    // Used only while pattern is null. It also stays 0 when FastBlt skips resolving the brush,
    // which is harmless because the operation then ignores it.
    QRgb solid = 0;
    const Bitmap* pattern = nullptr;
    bool patternMonochrome = false;
    bool targetMonochrome = false;
    // The colours that replace the black and the other pixels of a monochrome pattern.
    uint32_t text = 0;
    uint32_t back = 0;
    // Converted pattern pixels, row after row. ResolveBrush sizes this once, so pointers returned
    // by Row remain valid while the brush is in use.
    std::vector<QRgb> rows;
    std::vector<bool> rowReady;

    // The pattern row that device row Y uses, or null for a solid brush.
    const QRgb* Row(int y) {
        if (!pattern) {
            return nullptr;
        }
        const int height = pattern->Height();
        const int width = pattern->Width();
        // Patterns repeat from device row 0, not from the top of the filled area, so neighbouring
        // fills join without a seam. The double modulo also maps negative rows: -1 with a height
        // of 8 gives 7.
        const int py = ((y % height) + height) % height;
        QRgb* row = rows.data() + static_cast<size_t>(py) * static_cast<size_t>(width);
        // A row is converted at most once; a fill lower than the pattern leaves the unused rows
        // unconverted.
        if (!rowReady[static_cast<size_t>(py)]) {
            const auto* pixels = reinterpret_cast<const QRgb*>(BitmapAccess::Image(*pattern).constScanLine(py));
            for (int px = 0; px < width; ++px) {
                uint32_t rgb = qt::FromQRgb(pixels[px]);
                if (patternMonochrome) {
                    rgb = rgb == 0 ? text : back;
                }
                // The reduction to black or white comes after the text and background colours are
                // put in, since it is the final colour that counts.
                row[px] = qt::ToQRgb(targetMonochrome ? monochromeOf(rgb) : rgb);
            }
            rowReady[static_cast<size_t>(py)] = true;
        }
        return row;
    }
};

// A null target is accepted; DeviceBounds is then empty.
PainterCanvas::PainterCanvas(Bitmap* target) : target_(target) {}

// Points the canvas at another bitmap. The clip is copied, so the caller's rectangle need not
// outlive the call, and null means the whole bitmap. The device state is reset last, when target,
// offset and clip already hold their new values.
void PainterCanvas::SetTarget(Bitmap* target, Point deviceOffset, const Rect* deviceClip) {
    target_ = target;
    SetDeviceOffset(deviceOffset);
    hasDeviceClip_ = deviceClip != nullptr;
    deviceClip_ = deviceClip ? *deviceClip : Rect{};
    ResetDeviceState();
}

// Tells whether a SetTarget with these values would change nothing. A canvas without a device clip
// does not match, even if the given clip covers the whole bitmap.
bool PainterCanvas::Targets(const Bitmap* target, Point deviceOffset, const Rect& deviceClip) const {
    return target_ == target && DeviceOffset() == deviceOffset && hasDeviceClip_ && deviceClip_ == deviceClip;
}

// The drawable part of the bitmap. A 100 by 50 bitmap with a device clip from (80,10) to (200,40)
// gives (80,10) to (100,40).
Rect PainterCanvas::DeviceBounds() const {
    if (!target_) {
        return {};
    }
    const Rect whole{0, 0, target_->Width(), target_->Height()};
    return hasDeviceClip_ ? whole.Intersect(deviceClip_) : whole;
}

bool PainterCanvas::TargetMonochrome() const {
    return target_ && target_->Monochrome();
}

// Resolves a colour to RGB and, for a monochrome target, to the black or white it will be stored
// as.
uint32_t PainterCanvas::DeviceRGB(fw::Color color) const {
    const uint32_t rgb = ColorToRGB(color);
    return TargetMonochrome() ? monochromeOf(rgb) : rgb;
}

// The brush colour at one device pixel, for the general loops. It has to follow the same rules as
// ResolvedBrush::Row, or the fast and general paths would draw different pictures. A missing or
// empty pattern falls back to the brush's own colour.
uint32_t PainterCanvas::BrushRGB(int x, int y) {
    const Bitmap* pattern = GetBrush().GetBitmap();
    if (pattern && !pattern->Empty()) {
        const int px = ((x % pattern->Width()) + pattern->Width()) % pattern->Width();
        const int py = ((y % pattern->Height()) + pattern->Height()) % pattern->Height();
        uint32_t rgb = static_cast<uint32_t>(pattern->Pixel(px, py));
        if (pattern->Monochrome()) {
            rgb = rgb == 0 ? DeviceRGB(TextColor()) : DeviceRGB(BkColor());
        }
        return TargetMonochrome() ? monochromeOf(rgb) : rgb;
    }
    return DeviceRGB(GetBrush().GetColor());
}

// Prepares the brush for whole scan lines. False means that the caller must read it pixel by pixel
// through BrushRGB.
bool PainterCanvas::ResolveBrush(ResolvedBrush& brush) {
    const Bitmap* pattern = GetBrush().GetBitmap();
    if (!pattern || pattern->Empty()) {
        brush.solid = qt::ToQRgb(DeviceRGB(GetBrush().GetColor()));
        return true;
    }
    const QImage& image = BitmapAccess::Image(*pattern);
    // Row caches pattern pixels and reads them as 32-bit values. A pattern that is also the target
    // would change under the cache, and another pixel format would be misread.
    if (pattern == target_ || image.format() != QImage::Format_RGB32) {
        return false;
    }
    brush.pattern = pattern;
    brush.patternMonochrome = pattern->Monochrome();
    brush.targetMonochrome = TargetMonochrome();
    brush.text = DeviceRGB(TextColor());
    brush.back = DeviceRGB(BkColor());
    // Only space is set aside here; Row fills it as scan lines ask for it.
    brush.rows.assign(static_cast<size_t>(pattern->Width()) * static_cast<size_t>(pattern->Height()), 0);
    brush.rowReady.assign(static_cast<size_t>(pattern->Height()), false);
    return true;
}

// Fills an area that is already clipped and not empty. False is returned before anything is
// written, so PrimFill can safely do the whole area again.
bool PainterCanvas::FastFill(const Rect& area, uint32_t rop) {
    QImage& image = BitmapAccess::Image(*target_);
    ResolvedBrush brush;
    if (!fastPathsEnabled || image.format() != QImage::Format_RGB32 || !ResolveBrush(brush)) {
        return false;
    }
    const uint32_t index = (rop >> 16) & 0xFF;
    // Copying the brush, black and white do not depend on the old pixels, so a solid brush needs
    // just one value stored across each line.
    if (!brush.pattern && (index == 0xF0 || index == 0x00 || index == 0xFF)) {
        // One colour over the whole rectangle.
        const QRgb value = 0xFF000000u | (index == 0xF0 ? brush.solid : index == 0xFF ? 0xFFFFFFu : 0u);
        for (int y = area.Top; y < area.Bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line + area.Left, line + area.Right, value);
        }
        return true;
    }
    // The 1 is a filler: combineSpan returns before using the width when there is no pattern row.
    const int patternWidth = brush.pattern ? brush.pattern->Width() : 1;
    withRop(rop, [&](auto combine) {
        for (int y = area.Top; y < area.Bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            combineSpan(line, area.Left, area.Right, brush.Row(y), patternWidth, brush.solid, nullptr, combine);
        }
    });
    return true;
}

// Tries the fast fill first, then combines pixel by pixel. The source operand is 0, as a fill has
// none.
void PainterCanvas::PrimFill(const Rect& r, uint32_t rop, const Rect& clip) {
    const Rect area = r.Intersect(clip);
    if (area.IsEmpty() || FastFill(area, rop)) {
        return;
    }
    QImage& image = BitmapAccess::Image(*target_);
    for (int y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.Left; x < area.Right; ++x) {
            line[x] = 0xFF000000u | ApplyRop3(rop, qt::ToQRgb(BrushRGB(x, y)), 0, line[x]);
        }
    }
}

// Draws without the end point To, which walkLine leaves out. Thus joined segments do not combine
// their shared corner twice.
void PainterCanvas::PrimLine(Point from, Point to, const Rect& clip) {
    if (!target_ || clip.IsEmpty()) {
        return;
    }
    QImage& image = BitmapAccess::Image(*target_);
    const QRgb pen = qt::ToQRgb(DeviceRGB(GetPen().GetColor()));
    const uint32_t rop = RopOfPenMode(GetPen().Mode());
    const int width = GetPen().Width();
    auto plot = [&](int x, int y) {
        // This test is needed for each pixel, as walkLine limits the longer axis only and may go
        // one step past the band.
        if (clip.Contains({x, y})) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            line[x] = 0xFF000000u | ApplyRop3(rop, pen, 0, line[x]);
        }
    };
    if (width <= 1) {
        walkLine(from, to, clip, 0, plot);
        return;
    }
    // A wide pen stamps a square at each step; a coverage mask keeps every pixel combined once.
    const int low = width / 2;
    const Rect box = clip;
    // One flag per clip pixel. Stamps of neighbouring steps overlap, and with an operation such as
    // xor a second combine would undo the first.
    std::vector<bool> covered(static_cast<size_t>(box.Width()) * static_cast<size_t>(box.Height()), false);
    // The square starts width / 2 before the centre: width 3 covers -1 to +1, width 4 covers -2 to
    // +1. Passing the full width as margin keeps centres outside the clip whose square still
    // reaches in.
    walkLine(from, to, clip, width, [&](int x, int y) {
        for (int sy = y - low; sy < y - low + width; ++sy) {
            for (int sx = x - low; sx < x - low + width; ++sx) {
                if (box.Contains({sx, sy})) {
                    covered[static_cast<size_t>(sy - box.Top) * static_cast<size_t>(box.Width()) +
                            static_cast<size_t>(sx - box.Left)] = true;
                }
            }
        }
    });
    // Combines the marked pixels after the whole line has been walked.
    for (int y = box.Top; y < box.Bottom; ++y) {
        for (int x = box.Left; x < box.Right; ++x) {
            if (covered[static_cast<size_t>(y - box.Top) * static_cast<size_t>(box.Width()) +
                        static_cast<size_t>(x - box.Left)]) {
                plot(x, y);
            }
        }
    }
}

void PainterCanvas::PrimPolygonFill(const std::vector<Point>& points, const Rect& clip) {
    if (!target_ || clip.IsEmpty()) {
        return;
    }
    // The interior is rasterised by Qt (pixel centres inside the polygon, even-odd rule) into a mask,
    // then combined pixel by pixel with the pen mode.
    QImage mask(clip.Width(), clip.Height(), QImage::Format_RGB32);
    // Black means outside the polygon and white inside. The mask covers just the clip, so its size
    // does not depend on the polygon's.
    mask.fill(Qt::black);
    {
        // The inner block ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        // Without antialiasing a pixel is wholly in or out; blended edge pixels would otherwise
        // count as inside in the test below.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        QPolygon polygon;
        for (const Point& p : points) {
            // Mask pixel (0,0) stands for the clip's top left corner, and the same shift is undone
            // when the target is written.
            polygon << QPoint(p.X - clip.Left, p.Y - clip.Top);
        }
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    QImage& image = BitmapAccess::Image(*target_);
    const uint32_t rop = RopOfPenMode(GetPen().Mode());
    for (int y = 0; y < mask.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y + clip.Top));
        for (int x = 0; x < mask.width(); ++x) {
            // Only the colour bits are tested, since the alpha byte is set in black pixels too.
            if (m[x] & 0xFFFFFF) {
                QRgb& pixel = line[x + clip.Left];
                pixel = 0xFF000000u | ApplyRop3(rop, qt::ToQRgb(BrushRGB(x + clip.Left, y + clip.Top)), 0, pixel);
            }
        }
    }
}

// Inverts every second pixel along the border, so drawing the same rectangle again restores the
// picture. Each border pixel must therefore be visited just once.
void PainterCanvas::PrimFocusRect(const Rect& r, const Rect& clip) {
    if (!target_) {
        return;
    }
    QImage& image = BitmapAccess::Image(*target_);
    auto invert = [&](int x, int y) {
        // The dots follow the parity of the device coordinates, so they run evenly round the
        // corners.
        if (((x + y) & 1) == 0 && clip.Contains({x, y})) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The mask leaves the alpha byte alone.
            line[x] ^= 0xFFFFFF;
        }
    };
    for (int x = r.Left; x < r.Right; ++x) {
        invert(x, r.Top);
        // With a height of 1 the top and bottom edges are the same row, and a second inversion
        // would erase the first.
        if (r.Height() > 1) {
            invert(x, r.Bottom - 1);
        }
    }
    // The sides skip the first and last rows, whose corners are already inverted.
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        invert(r.Left, y);
        if (r.Width() > 1) {
            invert(r.Right - 1, y);
        }
    }
}

// Reads the stored pixel without regard to the clip; a point outside the bitmap, or a missing
// target, answers clNone.
uint32_t PainterCanvas::PrimGetPixel(Point p) {
    if (!target_ || !Rect{0, 0, target_->Width(), target_->Height()}.Contains(p)) {
        return static_cast<uint32_t>(clNone);
    }
    return static_cast<uint32_t>(target_->Pixel(p.X, p.Y));
}

// Overwrites the pixel with the given colour, with no raster operation or pen mode applied.
void PainterCanvas::PrimSetPixel(Point p, uint32_t rgb, const Rect& clip) {
    if (target_ && clip.Contains(p)) {
        BitmapAccess::Image(*target_).setPixel(p.X, p.Y, qt::ToQRgb(rgb));
    }
}

void PainterCanvas::PrimText(Point at, const std::string& text, const Rect& clip, const Rect* opaque,
                             int underlineIndex) {
    if (!target_ || clip.IsEmpty()) {
        return;
    }
    // Qt needs its application object before fonts can be used.
    qt::EnsureApplication();
    QImage& image = BitmapAccess::Image(*target_);
    QPainter painter(&image);
    // Set before the painter is moved or turned, so the clip stays an upright rectangle in device
    // pixels.
    painter.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
    // The background goes in before the text and before the rotation: Opaque is in device pixels
    // and stays upright even under slanted text.
    if (opaque) {
        painter.fillRect(QRect(opaque->Left, opaque->Top, opaque->Width(), opaque->Height()),
                         QColor(qt::ToQRgb(DeviceRGB(BkColor()))));
    }
    const QFont font = qt::ToQFont(GetFont());
    const QFontMetrics metrics(font);
    const QString shown = qt::ToQString(text);
    painter.setFont(font);
    const QColor color(qt::ToQRgb(DeviceRGB(TextColor())));
    painter.setPen(color);
    painter.translate(at.X, at.Y);
    // Orientation counts tenths of a degree counter-clockwise, while Qt turns clockwise for
    // positive angles: 900 becomes a rotation by -90.
    if (GetFont().Orientation() != 0) {
        painter.rotate(-GetFont().Orientation() / 10.0);
    }
    // Qt places text by its baseline, whereas At is the top of the line, so the baseline lies one
    // ascent lower.
    painter.drawText(QPoint(0, metrics.ascent()), shown);
    // The index counts characters of the converted QString, not bytes of Text; one outside the
    // string draws no underline.
    if (underlineIndex >= 0 && underlineIndex < shown.size()) {
        // The width of the text before the character gives the underline's start. The bar is drawn
        // under the same transformation as the text, so it turns with it.
        const int left = metrics.horizontalAdvance(shown.left(underlineIndex));
        const int width = metrics.horizontalAdvance(shown.mid(underlineIndex, 1));
        painter.fillRect(QRect(left, metrics.ascent() + 1, width, 1), color);
    }
}

// Measures with the same font conversion as PrimText and needs no target. The height is the
// font's, whatever the text.
Size PainterCanvas::PrimTextExtent(const std::string& text) {
    qt::EnsureApplication();
    const QFontMetrics metrics(qt::ToQFont(GetFont()));
    return {metrics.horizontalAdvance(qt::ToQString(text)), metrics.height()};
}

TextMetric PainterCanvas::PrimTextMetrics() {
    qt::EnsureApplication();
    const QFont font = qt::ToQFont(GetFont());
    const QFontMetrics metrics(font);
    return qt::ToTextMetric(font, metrics, GetFont());
}

void PainterCanvas::PrimBlt(const Rect& dest, Canvas& source, const Rect& sourceRect, uint32_t rop, const Rect& clip) {
    const Rect area = dest.Intersect(clip);
    if (!target_ || area.IsEmpty()) {
        return;
    }
    // Only a canvas with pixels can be a source; a recording canvas has none to give.
    auto* painterSource = dynamic_cast<PainterCanvas*>(&source);
    const bool usesSource = ropUsesSource(rop);
    // An operation that does not read the source goes ahead whatever kind of canvas was passed.
    if (usesSource && (!painterSource || !painterSource->target_)) {
        return;
    }
    if (FastBlt(area, dest, usesSource ? painterSource : nullptr, sourceRect, rop)) {
        return;
    }
    // The source region is copied first, so that a blit within one bitmap reads the old pixels.
    QImage sourceCopy;
    bool sourceMono = false;
    uint32_t sourceBk = 0;
    // After the copy the region starts at (0,0), which is why the source positions below are
    // relative to it.
    if (usesSource) {
        sourceCopy = BitmapAccess::Image(*painterSource->target_)
                         .copy(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
        sourceMono = painterSource->TargetMonochrome();
        // Taken as plain RGB, without reduction to black or white, because it is compared with the
        // source's real pixels.
        sourceBk = ColorToRGB(painterSource->BkColor());
    }
    const bool destMono = TargetMonochrome();
    const uint32_t text = DeviceRGB(TextColor());
    const uint32_t back = DeviceRGB(BkColor());
    QImage& image = BitmapAccess::Image(*target_);
    for (int y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Nearest-pixel scaling, rounded down: with 5 source rows over 10 destination rows, row 7
        // reads source row 3. The offset is measured from Dest and not from the clipped area, so
        // clipping does not shift the picture. The 64-bit product avoids overflow.
        const int sy = static_cast<int>(static_cast<long long>(y - dest.Top) * sourceRect.Height() / dest.Height());
        for (int x = area.Left; x < area.Right; ++x) {
            uint32_t s = 0;
            if (usesSource) {
                const int sx =
                    static_cast<int>(static_cast<long long>(x - dest.Left) * sourceRect.Width() / dest.Width());
                if (!sourceCopy.valid(sx, sy)) {
                    continue;
                }
                s = qt::FromQRgb(sourceCopy.pixel(sx, sy));
                // A monochrome source takes this canvas's colours: black becomes the text colour,
                // the rest the background colour.
                if (sourceMono && !destMono) {
                    s = s == 0 ? text : back;
                } else if (!sourceMono && destMono) {
                    // Going from colour to monochrome, pixels in the source canvas's background
                    // colour become white and others black, which is how a mask is made from a
                    // picture.
                    s = s == sourceBk ? 0xFFFFFF : 0;
                }
                s = qt::ToQRgb(s);
            }
            line[x] = 0xFF000000u | ApplyRop3(rop, qt::ToQRgb(BrushRGB(x, y)), s, line[x]);
        }
    }
}

// Blits whole scan lines when source and destination have the same size. The refusals come before
// the first write, so PrimBlt can start over with its general loop. A null Source means that the
// operation does not read one.
bool PainterCanvas::FastBlt(const Rect& area, const Rect& dest, PainterCanvas* source, const Rect& sourceRect,
                            uint32_t rop) {
    QImage& image = BitmapAccess::Image(*target_);
    if (!fastPathsEnabled || image.format() != QImage::Format_RGB32) {
        return false;
    }
    // Only a copy pixel for pixel from inside the source; a stretch or a source rectangle over the edge
    // takes the general path.
    const QImage* sourceImage = nullptr;
    QImage sourceCopy;
    int sourceLeft = 0;
    int sourceTop = 0;
    if (source) {
        const QImage& whole = BitmapAccess::Image(*source->target_);
        if (whole.format() != QImage::Format_RGB32 || dest.Width() != sourceRect.Width() ||
            dest.Height() != sourceRect.Height() || sourceRect.Left < 0 || sourceRect.Top < 0 ||
            sourceRect.Right > whole.width() || sourceRect.Bottom > whole.height()) {
            return false;
        }
        // Added to a destination position, these give the source position: with dest.Left 30 and
        // sourceRect.Left 10 the offset is -20, and column 35 reads source column 15.
        sourceLeft = sourceRect.Left - dest.Left;
        sourceTop = sourceRect.Top - dest.Top;
        if (source->target_ == target_) {
            // A blit within one bitmap reads the pixels as they were before it.
            sourceCopy = whole.copy(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
            sourceImage = &sourceCopy;
            // The copy begins at the source rectangle's corner, so only the destination's origin
            // is taken off: in the same example, column 35 reads column 5 of the copy.
            sourceLeft = -dest.Left;
            sourceTop = -dest.Top;
        } else {
            sourceImage = &whole;
        }
    }
    ResolvedBrush brush;
    // An operation that ignores the brush stays on this path even when the brush's pattern could
    // not be cached.
    if (ropUsesBrush(rop) && !ResolveBrush(brush)) {
        return false;
    }
    const bool sourceMono = source && source->TargetMonochrome();
    const bool destMono = TargetMonochrome();
    const QRgb text = qt::ToQRgb(DeviceRGB(TextColor()));
    const QRgb back = qt::ToQRgb(DeviceRGB(BkColor()));
    // The alpha byte is cleared because the pixels are compared without theirs.
    const QRgb sourceBk = source ? qt::ToQRgb(ColorToRGB(source->BkColor())) & 0xFFFFFFu : 0;
    const int width = area.Width();
    // Holds one converted source line, reused for each row.
    std::vector<QRgb> sourceRow(source ? static_cast<size_t>(width) : 0);
    const int patternWidth = brush.pattern ? brush.pattern->Width() : 1;
    withRop(rop, [&](auto combine) {
        for (int y = area.Top; y < area.Bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const QRgb* sourcePixels = nullptr;
            if (source) {
                const auto* from =
                    reinterpret_cast<const QRgb*>(sourceImage->constScanLine(y + sourceTop)) + area.Left + sourceLeft;
                QRgb* to = sourceRow.data();
                // The same colour conversions as in PrimBlt, here on a whole line before it is
                // combined.
                if (sourceMono && !destMono) {
                    for (int i = 0; i < width; ++i) {
                        to[i] = (from[i] & 0xFFFFFFu) == 0 ? text : back;
                    }
                } else if (!sourceMono && destMono) {
                    for (int i = 0; i < width; ++i) {
                        to[i] = (from[i] & 0xFFFFFFu) == sourceBk ? 0xFFFFFFFFu : 0xFF000000u;
                    }
                } else {
                    for (int i = 0; i < width; ++i) {
                        to[i] = from[i] | 0xFF000000u;
                    }
                }
                sourcePixels = to;
            }
            combineSpan(line, area.Left, area.Right, brush.Row(y), patternWidth, brush.solid, sourcePixels, combine);
        }
    });
    return true;
}

// Draws a bitmap scaled into Dest, leaving out its transparent colour. Pixels replace the old ones
// without brush or raster operation, and a monochrome bitmap keeps its own black and white instead
// of taking the text and background colours as in PrimBlt.
void PainterCanvas::PrimDrawBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& sourceRect, const Rect& clip) {
    const Rect area = dest.Intersect(clip);
    if (!target_ || area.IsEmpty() || sourceRect.IsEmpty()) {
        return;
    }
    // Working from a copy keeps the old pixels readable when the bitmap is also the target.
    const QImage source = BitmapAccess::Image(bitmap).copy(
        QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
    const bool transparent = bitmap.Transparent();
    // Compared by colour alone, so the alpha byte is removed on both sides.
    const QRgb skip = qt::ToQRgb(bitmap.TransparentRGB()) & 0xFFFFFF;
    const bool destMono = TargetMonochrome();
    QImage& image = BitmapAccess::Image(*target_);
    for (int y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int sy = static_cast<int>(static_cast<long long>(y - dest.Top) * sourceRect.Height() / dest.Height());
        for (int x = area.Left; x < area.Right; ++x) {
            const int sx = static_cast<int>(static_cast<long long>(x - dest.Left) * sourceRect.Width() / dest.Width());
            if (!source.valid(sx, sy)) {
                continue;
            }
            const QRgb pixel = source.pixel(sx, sy) & 0xFFFFFF;
            if (transparent && pixel == skip) {
                continue;
            }
            line[x] = 0xFF000000u | (destMono ? qt::ToQRgb(monochromeOf(qt::FromQRgb(pixel))) : pixel);
        }
    }
}

// With four dialog units to a horizontal base unit, 48 pixels give 48 * 4 / 8 = 24 units and 24 *
// 8 / 4 = 48 pixels again, while an odd 47 gives 23 units and comes back as 46.
Size GetDialogBaseUnits() {
    // The classic system font's units, fixed rather than measured from the substituted font: callers turn
    // pixel widths into dialog units with them and the list box turns them back, and with a horizontal unit
    // of 8 every even pixel width survives the trip (a measured 10 would turn 48 pixels into 47).
    return {8, 16};
}

} // namespace kx::fw
