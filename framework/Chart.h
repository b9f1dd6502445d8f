#pragma once

#include "framework/Font.h"
#include "framework/Types.h"
#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A bar chart: series of values over a row of categories, the series stacked on one another, either as
// counts or as shares of each category's total (percent). Each series has a title, a colour and a fill
// pattern, and can be hidden; a hidden series keeps its place in the order, its colour and its values, and
// comes back where it was. The chart has title lines, a left (value) and a bottom (category) axis each with
// a title and label font, and a legend, which may list the series in reverse order.
//
// Category labels come from the values' own labels, or from OnGetAxisLabel when it is set (it may change
// the text). Texts are the program's 8-bit texts (code page 1252); fonts are taken through the framework's
// font substitution, as every other control's.
//
// The chart draws itself on a canvas (a printer's page) and copies itself to the clipboard as an image.
namespace kx::fw {

class Canvas;
class Printer;

enum class ChartStacking : uint8_t { csCounts, csPercent };
enum class ChartAxisKind : uint8_t { caLeft, caBottom };
// How a series' bars are filled: solid, or with a hatch pattern in the series' colour (for paper).
enum class ChartFillPattern : uint8_t { cfSolid, cfDiagonalCross, cfHorizontal, cfVertical };

// Sender, the axis that asks, the category's index and the label (preset with the value's own label).
using ChartAxisLabelEvent =
    std::function<void(Object* sender, ChartAxisKind axis, int categoryIndex, std::string& label)>;

// A font as the chart's display realised it.
struct ChartShownFont {
    std::string face;
    int pixelSize = 0;
    bool bold = false;
};

// One bar series as the display holds it.
struct ChartShownSeries {
    std::string title;
    uint32_t rgb = 0;
    ChartFillPattern pattern = ChartFillPattern::cfSolid;
    std::vector<double> values;
};

// What the chart's display holds (read back from the drawing side, pending changes applied): for checks.
struct ChartShownState {
    // The bars are stacked as shares of each category's total.
    bool percent = false;
    // The series in the bars, bottom to top (hidden series are left out).
    std::vector<ChartShownSeries> series;
    // The legend's entries in the order it lists them, top to bottom.
    std::vector<std::string> legend;
    bool legendReversed = false;
    // The width of the legend's colour boxes.
    int legendBoxWidth = 0;
    // The category axis's labels, left to right.
    std::vector<std::string> categories;
    std::vector<std::string> titleLines;
    std::string leftTitle;
    std::string bottomTitle;
    ChartShownFont titleFont;
    ChartShownFont leftTitleFont;
    ChartShownFont bottomTitleFont;
    ChartShownFont bottomLabelFont;
    ChartShownFont legendFont;
    // The value axis's range.
    double valueMin = 0;
    double valueMax = 0;
};

class Chart : public WinControl {
public:
    explicit Chart(Component* owner);
    ~Chart() override;

    // --- Title and axes ---
    // The title's lines, top to bottom.
    const std::vector<std::string>& TitleLines() const;
    void ClearTitle();
    void AddTitleLine(const std::string& line);
    Font& TitleFont();
    const std::string& AxisTitle(ChartAxisKind axis) const;
    void SetAxisTitle(ChartAxisKind axis, const std::string& title);
    Font& AxisTitleFont(ChartAxisKind axis);
    Font& AxisLabelFont(ChartAxisKind axis);

    // --- Legend ---
    bool LegendReversed() const;
    void SetLegendReversed(bool reversed);
    Font& LegendFont();
    // The width of the colour box before each legend entry, in pixels (0: a square as high as the box, which
    // follows the legend font).
    int LegendColorWidth() const;
    void SetLegendColorWidth(int width);

    // --- Series ---
    // Adds a series (empty, shown, solid) and answers its index.
    int AddSeries(const std::string& title, Color color);
    int SeriesCount() const;
    const std::string& SeriesTitle(int series) const;
    Color SeriesColor(int series) const;
    bool SeriesVisible(int series) const;
    void SetSeriesVisible(int series, bool visible);
    ChartFillPattern SeriesPattern(int series) const;
    void SetSeriesPattern(int series, ChartFillPattern pattern);
    // Appends a value to a series; the value's label names its category (the series are expected to be
    // filled alike: the category of index i is that of the i-th value of the first series).
    void AddValue(int series, double value, const std::string& label);
    int ValueCount(int series) const;
    double Value(int series, int index) const;
    const std::string& ValueLabel(int series, int index) const;
    void ClearSeries(int series);

    // --- Stacking ---
    ChartStacking Stacking() const;
    void SetStacking(ChartStacking stacking);

    // The category label as the chart shows it (after OnGetAxisLabel).
    std::string CategoryLabel(ChartAxisKind axis, int categoryIndex);
    // Whether the chart, laid out Width by Height pixels, shows every category label whole: the labels are
    // never cut short, and here none runs into its neighbour for want of room below its bar. The chart keeps
    // its own size.
    bool CategoryLabelsWhole(int width, int height);

    // Takes over Source's titles, fonts, legend, stacking and series (titles, colours, patterns, visibility
    // and values); OnGetAxisLabel stays as it is.
    void AssignChart(const Chart& source);

    // Draws the chart into Rect of Canvas (a printer's page or a bitmap), at the canvas's resolution.
    void DrawTo(Canvas& canvas, const Rect& rect);
    // Prints the chart on one page of Printer, filling its printable area (a job of its own).
    void Print(Printer& printer);
    // Puts the chart on the clipboard as an image of its size on screen.
    void CopyToClipboard();

    // What the display shows now (changes made since are applied first).
    ChartShownState ShownState();

    // Asked for each category label when the display takes the chart's changes and each time the chart is
    // drawn on a canvas or copied (a handler set later shows from the next change or drawing on).
    ChartAxisLabelEvent OnGetAxisLabel;

    struct Impl;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void BoundsChanged(bool sizeChanged) override;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kx::fw
