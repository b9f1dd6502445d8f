#include "framework/Chart.h"

#include "framework/Canvas.h"
#include "framework/Printer.h"

namespace kx::fw {

// Placeholder state until the Qt Charts back end lands.
struct Chart::Impl {
    struct Series {
        std::string title;
        Color color = 0;
        bool visible = true;
        ChartFillPattern pattern = ChartFillPattern::cfSolid;
        std::vector<double> values;
        std::vector<std::string> labels;
    };
    std::vector<std::string> title;
    Font titleFont;
    std::string axisTitles[2];
    Font axisTitleFonts[2];
    Font axisLabelFonts[2];
    bool legendReversed = false;
    Font legendFont;
    int legendColorWidth = 0;
    std::vector<Series> series;
    ChartStacking stacking = ChartStacking::csCounts;
};

Chart::Chart(Component* owner) : WinControl(owner), impl_(std::make_unique<Impl>()) {}
Chart::~Chart() = default;

const std::vector<std::string>& Chart::TitleLines() const {
    return impl_->title;
}
void Chart::ClearTitle() {
    impl_->title.clear();
}
void Chart::AddTitleLine(const std::string& line) {
    impl_->title.push_back(line);
}
Font& Chart::TitleFont() {
    return impl_->titleFont;
}
const std::string& Chart::AxisTitle(ChartAxisKind axis) const {
    return impl_->axisTitles[static_cast<int>(axis)];
}
void Chart::SetAxisTitle(ChartAxisKind axis, const std::string& title) {
    impl_->axisTitles[static_cast<int>(axis)] = title;
}
Font& Chart::AxisTitleFont(ChartAxisKind axis) {
    return impl_->axisTitleFonts[static_cast<int>(axis)];
}
Font& Chart::AxisLabelFont(ChartAxisKind axis) {
    return impl_->axisLabelFonts[static_cast<int>(axis)];
}
bool Chart::LegendReversed() const {
    return impl_->legendReversed;
}
void Chart::SetLegendReversed(bool reversed) {
    impl_->legendReversed = reversed;
}
Font& Chart::LegendFont() {
    return impl_->legendFont;
}
int Chart::LegendColorWidth() const {
    return impl_->legendColorWidth;
}
void Chart::SetLegendColorWidth(int width) {
    impl_->legendColorWidth = width;
}
int Chart::AddSeries(const std::string& title, Color color) {
    impl_->series.push_back({title, color, true, ChartFillPattern::cfSolid, {}, {}});
    return static_cast<int>(impl_->series.size()) - 1;
}
int Chart::SeriesCount() const {
    return static_cast<int>(impl_->series.size());
}
const std::string& Chart::SeriesTitle(int series) const {
    return impl_->series.at(series).title;
}
Color Chart::SeriesColor(int series) const {
    return impl_->series.at(series).color;
}
bool Chart::SeriesVisible(int series) const {
    return impl_->series.at(series).visible;
}
void Chart::SetSeriesVisible(int series, bool visible) {
    impl_->series.at(series).visible = visible;
}
ChartFillPattern Chart::SeriesPattern(int series) const {
    return impl_->series.at(series).pattern;
}
void Chart::SetSeriesPattern(int series, ChartFillPattern pattern) {
    impl_->series.at(series).pattern = pattern;
}
void Chart::AddValue(int series, double value, const std::string& label) {
    impl_->series.at(series).values.push_back(value);
    impl_->series.at(series).labels.push_back(label);
}
int Chart::ValueCount(int series) const {
    return static_cast<int>(impl_->series.at(series).values.size());
}
double Chart::Value(int series, int index) const {
    return impl_->series.at(series).values.at(index);
}
const std::string& Chart::ValueLabel(int series, int index) const {
    return impl_->series.at(series).labels.at(index);
}
void Chart::ClearSeries(int series) {
    impl_->series.at(series).values.clear();
    impl_->series.at(series).labels.clear();
}
ChartStacking Chart::Stacking() const {
    return impl_->stacking;
}
void Chart::SetStacking(ChartStacking stacking) {
    impl_->stacking = stacking;
}
std::string Chart::CategoryLabel(ChartAxisKind axis, int categoryIndex) {
    std::string label = impl_->series.empty() ? std::string() : impl_->series[0].labels.at(categoryIndex);
    if (OnGetAxisLabel) {
        OnGetAxisLabel(this, axis, categoryIndex, label);
    }
    return label;
}
void Chart::AssignChart(const Chart& source) {
    *impl_ = *source.impl_;
}
void Chart::DrawTo(Canvas&, const Rect&) {}
void Chart::Print(Printer&) {}
void Chart::CopyToClipboard() {}
void Chart::CreateWnd() {
    WinControl::CreateWnd();
}

} // namespace kx::fw
