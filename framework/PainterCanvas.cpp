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

uint32_t monochromeOf(uint32_t rgb) {
    const int sum = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
    return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

// The pixels of a line from A to B without B: along the longer axis one pixel per step, the other
// coordinate rounded to the nearer pixel (halves away from the start). Steps outside Clip's band along
// the longer axis are skipped, so a line far out of sight costs nothing.
template <class Visit> void walkLine(Point a, Point b, const Rect& band, int margin, Visit visit) {
    const long long dx = static_cast<long long>(b.X) - a.X;
    const long long dy = static_cast<long long>(b.Y) - a.Y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) {
        return;
    }
    const long long majorStart = xMajor ? a.X : a.Y;
    const long long majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long minorDelta = xMajor ? dy : dx;
    const long long bandLow = (xMajor ? band.Left : band.Top) - margin;
    const long long bandHigh = (xMajor ? band.Right : band.Bottom) + margin;
    long long first = 0;
    long long last = steps - 1;
    if (majorSign > 0) {
        first = std::max(first, bandLow - majorStart);
        last = std::min(last, bandHigh - majorStart);
    } else {
        first = std::max(first, majorStart - bandHigh);
        last = std::min(last, majorStart - bandLow);
    }
    for (long long k = first; k <= last; ++k) {
        const long long major = majorStart + majorSign * k;
        const long long numerator = 2 * k * std::llabs(minorDelta) + steps;
        const long long offset = numerator / (2 * steps);
        const long long minor = (xMajor ? a.Y : a.X) + (minorDelta < 0 ? -offset : offset);
        visit(static_cast<int>(xMajor ? major : minor), static_cast<int>(xMajor ? minor : major));
    }
}

} // namespace

PainterCanvas::PainterCanvas(Bitmap* target) : target_(target) {}

void PainterCanvas::SetTarget(Bitmap* target, Point deviceOffset, const Rect* deviceClip) {
    target_ = target;
    SetDeviceOffset(deviceOffset);
    hasDeviceClip_ = deviceClip != nullptr;
    deviceClip_ = deviceClip ? *deviceClip : Rect{};
    ResetDeviceState();
}

bool PainterCanvas::Targets(const Bitmap* target, Point deviceOffset, const Rect& deviceClip) const {
    return target_ == target && DeviceOffset() == deviceOffset && hasDeviceClip_ && deviceClip_ == deviceClip;
}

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

uint32_t PainterCanvas::DeviceRGB(fw::Color color) const {
    const uint32_t rgb = ColorToRGB(color);
    return TargetMonochrome() ? monochromeOf(rgb) : rgb;
}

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

void PainterCanvas::PrimFill(const Rect& r, uint32_t rop, const Rect& clip) {
    const Rect area = r.Intersect(clip);
    if (area.IsEmpty()) {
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

void PainterCanvas::PrimLine(Point from, Point to, const Rect& clip) {
    if (!target_ || clip.IsEmpty()) {
        return;
    }
    QImage& image = BitmapAccess::Image(*target_);
    const QRgb pen = qt::ToQRgb(DeviceRGB(GetPen().GetColor()));
    const uint32_t rop = RopOfPenMode(GetPen().Mode());
    const int width = GetPen().Width();
    auto plot = [&](int x, int y) {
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
    std::vector<bool> covered(static_cast<size_t>(box.Width()) * static_cast<size_t>(box.Height()), false);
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
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        QPolygon polygon;
        for (const Point& p : points) {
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
            if (m[x] & 0xFFFFFF) {
                QRgb& pixel = line[x + clip.Left];
                pixel = 0xFF000000u | ApplyRop3(rop, qt::ToQRgb(BrushRGB(x + clip.Left, y + clip.Top)), 0, pixel);
            }
        }
    }
}

void PainterCanvas::PrimFocusRect(const Rect& r, const Rect& clip) {
    if (!target_) {
        return;
    }
    QImage& image = BitmapAccess::Image(*target_);
    auto invert = [&](int x, int y) {
        if (((x + y) & 1) == 0 && clip.Contains({x, y})) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            line[x] ^= 0xFFFFFF;
        }
    };
    for (int x = r.Left; x < r.Right; ++x) {
        invert(x, r.Top);
        if (r.Height() > 1) {
            invert(x, r.Bottom - 1);
        }
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        invert(r.Left, y);
        if (r.Width() > 1) {
            invert(r.Right - 1, y);
        }
    }
}

uint32_t PainterCanvas::PrimGetPixel(Point p) {
    if (!target_ || !Rect{0, 0, target_->Width(), target_->Height()}.Contains(p)) {
        return static_cast<uint32_t>(clNone);
    }
    return static_cast<uint32_t>(target_->Pixel(p.X, p.Y));
}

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
    qt::EnsureApplication();
    QImage& image = BitmapAccess::Image(*target_);
    QPainter painter(&image);
    painter.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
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
    if (GetFont().Orientation() != 0) {
        painter.rotate(-GetFont().Orientation() / 10.0);
    }
    painter.drawText(QPoint(0, metrics.ascent()), shown);
    if (underlineIndex >= 0 && underlineIndex < shown.size()) {
        const int left = metrics.horizontalAdvance(shown.left(underlineIndex));
        const int width = metrics.horizontalAdvance(shown.mid(underlineIndex, 1));
        painter.fillRect(QRect(left, metrics.ascent() + 1, width, 1), color);
    }
}

Size PainterCanvas::PrimTextExtent(const std::string& text) {
    qt::EnsureApplication();
    const QFontMetrics metrics(qt::ToQFont(GetFont()));
    return {metrics.horizontalAdvance(qt::ToQString(text)), metrics.height()};
}

TextMetric PainterCanvas::PrimTextMetrics() {
    qt::EnsureApplication();
    const QFont font = qt::ToQFont(GetFont());
    const QFontMetrics metrics(font);
    TextMetric tm;
    tm.Height = metrics.height();
    tm.Ascent = metrics.ascent();
    tm.Descent = metrics.descent();
    tm.InternalLeading = std::max(0, tm.Height - font.pixelSize());
    tm.ExternalLeading = std::max(0, metrics.leading());
    tm.AveCharWidth = metrics.averageCharWidth();
    tm.MaxCharWidth = metrics.maxWidth();
    tm.Weight = (GetFont().Style() & fsBold) ? FW_BOLD : FW_NORMAL;
    const bool fixed = QFontInfo(font).fixedPitch();
    tm.PitchAndFamily = static_cast<uint8_t>(TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
    return tm;
}

void PainterCanvas::PrimBlt(const Rect& dest, Canvas& source, const Rect& sourceRect, uint32_t rop, const Rect& clip) {
    const Rect area = dest.Intersect(clip);
    if (!target_ || area.IsEmpty()) {
        return;
    }
    // Only a canvas with pixels can be a source; a recording canvas has none to give.
    auto* painterSource = dynamic_cast<PainterCanvas*>(&source);
    const bool usesSource = (((rop >> 16) & 0xFF) >> 2 & 0x33) != (((rop >> 16) & 0xFF) & 0x33);
    if (usesSource && (!painterSource || !painterSource->target_)) {
        return;
    }
    // The source region is copied first, so that a blit within one bitmap reads the old pixels.
    QImage sourceCopy;
    bool sourceMono = false;
    uint32_t sourceBk = 0;
    if (usesSource) {
        sourceCopy = BitmapAccess::Image(*painterSource->target_)
                         .copy(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
        sourceMono = painterSource->TargetMonochrome();
        sourceBk = ColorToRGB(painterSource->BkColor());
    }
    const bool destMono = TargetMonochrome();
    const uint32_t text = DeviceRGB(TextColor());
    const uint32_t back = DeviceRGB(BkColor());
    QImage& image = BitmapAccess::Image(*target_);
    for (int y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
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
                if (sourceMono && !destMono) {
                    s = s == 0 ? text : back;
                } else if (!sourceMono && destMono) {
                    s = s == sourceBk ? 0xFFFFFF : 0;
                }
                s = qt::ToQRgb(s);
            }
            line[x] = 0xFF000000u | ApplyRop3(rop, qt::ToQRgb(BrushRGB(x, y)), s, line[x]);
        }
    }
}

void PainterCanvas::PrimDrawBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& sourceRect, const Rect& clip) {
    const Rect area = dest.Intersect(clip);
    if (!target_ || area.IsEmpty() || sourceRect.IsEmpty()) {
        return;
    }
    const QImage source = BitmapAccess::Image(bitmap).copy(
        QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
    const bool transparent = bitmap.Transparent();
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

Size GetDialogBaseUnits() {
    // The classic system font's units, fixed rather than measured from the substituted font: callers turn
    // pixel widths into dialog units with them and the list box turns them back, and with a horizontal unit
    // of 8 every even pixel width survives the trip (a measured 10 would turn 48 pixels into 47).
    return {8, 16};
}

} // namespace kx::fw
