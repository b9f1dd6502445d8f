#pragma once

#include "framework/Canvas.h"

// The canvas that draws into a bitmap's pixels: lines, fills, focus rectangles and raster operations
// pixel by pixel with the drawing rules of Canvas; text and polygon interiors through Qt's painter.
// A window's canvas is a PainterCanvas on the window's picture, shifted to the client area.
namespace kx::fw {

struct ResolvedBrush;

// Tests turn the canvas's shortcuts for solid fills and plain copies off to compare them with the general
// pixel-by-pixel path; they are on otherwise.
void SetCanvasFastPathsForTests(bool enabled);

class PainterCanvas : public Canvas {
public:
    explicit PainterCanvas(Bitmap* target = nullptr);

    Bitmap* Target() const { return target_; }
    // Draws into Target with logical (0, 0) at DeviceOffset, only inside DeviceClip (the whole target
    // when null); the origin, clip and saved states start afresh.
    void SetTarget(Bitmap* target, Point deviceOffset = {}, const Rect* deviceClip = nullptr);
    // True when the canvas already draws into Target at that offset and clip.
    bool Targets(const Bitmap* target, Point deviceOffset, const Rect& deviceClip) const;

protected:
    Rect DeviceBounds() const override;
    uint32_t DeviceRGB(fw::Color color) const override;
    void PrimFill(const Rect& r, uint32_t rop, const Rect& clip) override;
    void PrimLine(Point from, Point to, const Rect& clip) override;
    void PrimPolygonFill(const std::vector<Point>& points, const Rect& clip) override;
    void PrimFocusRect(const Rect& r, const Rect& clip) override;
    uint32_t PrimGetPixel(Point p) override;
    void PrimSetPixel(Point p, uint32_t rgb, const Rect& clip) override;
    void PrimText(Point at, const std::string& text, const Rect& clip, const Rect* opaque, int underlineIndex) override;
    Size PrimTextExtent(const std::string& text) override;
    TextMetric PrimTextMetrics() override;
    void PrimBlt(const Rect& dest, Canvas& source, const Rect& sourceRect, uint32_t rop, const Rect& clip) override;
    void PrimDrawBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& sourceRect, const Rect& clip) override;

private:
    // The brush's colour at a device pixel (pattern brushes vary with the position).
    uint32_t BrushRGB(int x, int y);
    bool TargetMonochrome() const;
    // Resolves the brush into device colours once for a whole rectangle; false when it cannot be read ahead
    // (a pattern taken from the bitmap being drawn on changes while it is drawn).
    bool ResolveBrush(ResolvedBrush& brush);
    // Fills and blits through the brush resolved ahead and scanline pointers; false when the general path
    // has to do the work.
    bool FastFill(const Rect& area, uint32_t rop);
    bool FastBlt(const Rect& area, const Rect& dest, PainterCanvas* source, const Rect& sourceRect, uint32_t rop);

    Bitmap* target_;
    bool hasDeviceClip_ = false;
    Rect deviceClip_;
};

} // namespace kx::fw
