#pragma once

// Framework-internal: the canvas of a print job, drawing through one QPainter on a PDF or print device.
#include "framework/Canvas.h"
#include "framework/Font.h"

#include <QFont>
#include <QFontMetrics>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

namespace kx::fw {

// Draws vectors, so text stays text: text with clipping and an optional background, lines of the pen's
// width (axis-parallel ones as exact rectangles of that width centred on the line), rectangles, fills,
// polygons and bitmaps. Text is measured at the printer's resolution: the font's screen height is scaled
// by FontPixelsPerInch / 96 (set to the printer's resolution).
//
// What has no meaning on paper: pen modes other than copy, black, white and no-op draw in the pen colour
// as copy would; blits from another canvas are left out (only the operations that take no source, such as
// PATCOPY, WHITENESS and BLACKNESS, fill); focus rectangles are left out; pixels read back as white paper.
//
// Outside a job (no painter) it draws nothing and still measures text as the printer would.
class PrinterCanvas : public Canvas {
public:
    PrinterCanvas();
    ~PrinterCanvas() override;

    // The page size in device pixels and the resolution; starts a fresh origin, clip and save stack.
    void SetPage(Size pageSize, int pixelsPerInch);
    // Draws through Painter from now on (null: draws nothing).
    void SetPainter(QPainter* painter) { painter_ = painter; }
    // Hands the job's painter to Draw for a picture drawn straight on the page (vectors at the printer's
    // resolution), with the place of Area (canvas coordinates) on the device and the canvas's clip applied;
    // the painter's state is restored afterwards. Outside a job Draw is not called.
    void DrawWithPainter(const Rect& area, const std::function<void(QPainter& painter, const QRectF& target)>& draw);

protected:
    Rect DeviceBounds() const override { return {0, 0, page_.Width, page_.Height}; }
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
    // The Qt font of the current font at the printer's resolution (made again only when either changes).
    const QFont& RealisedFont();
    // The metrics of RealisedFont.
    const QFontMetrics& Metrics();
    void FillArea(const Rect& r, uint32_t rgb, const Rect& clip);

    QPainter* painter_ = nullptr;
    Size page_;
    QFont font_;
    std::optional<QFontMetrics> metrics_;
    LogFont fontKey_;
    int fontKeyPixelsPerInch_ = 0;
    bool fontMade_ = false;
};

} // namespace kx::fw
