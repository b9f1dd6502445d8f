#pragma once

#include "framework/Types.h"

#include <vector>

// An area of a window given as a rectangle or as a polygon, for hit tests and for marking part of a
// window's client for repainting.
//
// The rules:
// - A rectangle region holds the points of the framework's Rect: Left and Top are inside, Right and Bottom
//   lie just outside. An empty rectangle makes an empty region.
// - A polygon region is filled by the alternate (even-odd) rule: a point is inside when a ray from it
//   crosses the outline an odd number of times, so the middle of a self-crossing five-point star is
//   outside. Fewer than three points make an empty region.
// - Which pixels along a slanted polygon edge belong to the region is not promised to match other
//   systems to the pixel; callers test points well inside or well outside a polygon's outline.
// - A region is a value: copies are independent and never change after they are made.
namespace kx::fw {

class Region {
public:
    // The empty region.
    Region() = default;
    explicit Region(const Rect& rect);
    // The polygon through the points in order, closed from the last point back to the first.
    explicit Region(const std::vector<Point>& points);

    bool IsEmpty() const { return rects_.empty(); }
    bool Contains(Point p) const;
    // The smallest rectangle holding the region; all zero for an empty region.
    Rect BoundingBox() const;
    // The region as rectangles that do not overlap, top to bottom.
    const std::vector<Rect>& Rects() const { return rects_; }

private:
    std::vector<Rect> rects_;
};

} // namespace kx::fw
