#include "framework/Region.h"

#include <QPolygon>
#include <QRegion>

namespace kx::fw {
namespace {

// The region kept as plain rectangles, so the public type carries no Qt. QRect's right and bottom are the
// last pixels inside; ours lie just outside.
std::vector<Rect> ToRects(const QRegion& region) {
    std::vector<Rect> rects;
    for (const QRect& r : region) {
        rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return rects;
}

} // namespace

Region::Region(const Rect& rect) {
    if (!rect.IsEmpty()) {
        rects_.push_back(rect);
    }
}

Region::Region(const std::vector<Point>& points) {
    if (points.size() < 3) {
        return;
    }
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const Point& p : points) {
        polygon.append(QPoint(p.X, p.Y));
    }
    rects_ = ToRects(QRegion(polygon, Qt::OddEvenFill));
}

bool Region::Contains(Point p) const {
    for (const Rect& r : rects_) {
        if (r.Contains(p)) {
            return true;
        }
    }
    return false;
}

Rect Region::BoundingBox() const {
    Rect box;
    for (const Rect& r : rects_) {
        box = box.Union(r);
    }
    return box;
}

} // namespace kx::fw
