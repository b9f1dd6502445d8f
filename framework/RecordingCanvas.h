#pragma once

#include "framework/Canvas.h"

#include <string>
#include <vector>

// A canvas that draws nothing and records what it is asked to draw, in device coordinates, with the
// colours resolved to RGB. Text is measured with fixed metrics so that layout can be checked exactly:
// for a font whose character height is H pixels (the default 8-point font: 11), each character is
// (7 H + 5) / 11 pixels wide and a line is H + 2 pixels high (ascent H, descent 2). H is taken at the
// canvas's FontPixelsPerInch (a printer's canvas: -13 at 600 pixels per inch is 81).
namespace kx::fw {

struct RecordedOp {
    enum class Kind { Fill, Line, Polygon, FocusRect, SetPixel, Text, Blt, DrawBitmap };
    Kind What = Kind::Fill;
    Rect Area;                 // Fill, FocusRect, Blt and DrawBitmap: the target; Text: its cell
    std::vector<Point> Points; // Line: from and to; Polygon: the corners; SetPixel and Text: the point
    std::string Text;
    uint32_t Rop = 0;
    uint32_t PenRGB = 0;
    uint32_t BrushRGB = 0;
    uint32_t TextRGB = 0;
    uint32_t BkRGB = 0;
    bool Opaque = false;
    int UnderlineIndex = -1;
    int FontHeight = 0;
    Rect Clip;
};

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(Size deviceSize = {1024, 768});

    const std::vector<RecordedOp>& Ops() const { return ops_; }
    std::vector<RecordedOp> OpsOf(RecordedOp::Kind kind) const;
    void ClearOps() { ops_.clear(); }
    // A device of another size, with a fresh origin, clip and save stack (pen, brush and font kept).
    void SetDeviceSize(Size deviceSize);

protected:
    Rect DeviceBounds() const override { return {0, 0, size_.Width, size_.Height}; }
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
    RecordedOp Record(RecordedOp::Kind kind, const Rect& clip);
    int CharacterHeight();

    Size size_;
    std::vector<RecordedOp> ops_;
    std::vector<std::pair<Point, uint32_t>> pixels_;
};

} // namespace kx::fw
