#include "framework/Chart.h"

#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Clipboard.h"
#include "framework/Printer.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/Peer.h"
#include "framework/qt/PrinterCanvas.h"
#include "framework/qt/QtApplication.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>

namespace kx::fw {

namespace {

// The room kept free between two category labels, in pixels.
constexpr qreal kLabelGap = 8;

// A chart's size before it was ever placed (a chart copied or printed without being shown).
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

Qt::BrushStyle BrushStyleOf(ChartFillPattern pattern) {
    switch (pattern) {
    case ChartFillPattern::cfDiagonalCross:
        return Qt::DiagCrossPattern;
    case ChartFillPattern::cfHorizontal:
        return Qt::HorPattern;
    case ChartFillPattern::cfVertical:
        return Qt::VerPattern;
    case ChartFillPattern::cfSolid:
        break;
    }
    return Qt::SolidPattern;
}

ChartFillPattern PatternOf(Qt::BrushStyle style) {
    switch (style) {
    case Qt::DiagCrossPattern:
        return ChartFillPattern::cfDiagonalCross;
    case Qt::HorPattern:
        return ChartFillPattern::cfHorizontal;
    case Qt::VerPattern:
        return ChartFillPattern::cfVertical;
    default:
        return ChartFillPattern::cfSolid;
    }
}

// Chart texts are shown as rich text: the program's texts are escaped so that "<" and "&" show as they are.
QString DisplayText(const std::string& text) {
    return qt::ToQString(text).toHtmlEscaped();
}

// Back from the display's rich text to the program's text.
std::string PlainText(const QString& html) {
    QString text = html;
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.remove(QChar(0x200B));
    return qt::FromQString(text);
}

ChartShownFont ShownFont(const QFont& font) {
    return {font.family().toStdString(), font.pixelSize(), font.bold()};
}

// A round step for the value axis: 1, 2 or 5 times a power of ten, giving at most about eight intervals.
double NiceStep(double maximum) {
    const double rough = std::max(1.0, maximum / 8.0);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

// The legend: one entry per shown series, a colour box of a set width filled as the series' bars, then the
// series' title. (The charting package's own legend sizes its boxes by its font alone.)
class ChartLegend : public QGraphicsItem {
public:
    struct Entry {
        QString text;
        QBrush brush;
        QPen pen;
    };

    explicit ChartLegend(QGraphicsItem* parent) : QGraphicsItem(parent) { setZValue(10); }

    // Box width 0: a square as high as the box.
    void Set(std::vector<Entry> entries, const QFont& font, int boxWidth) {
        prepareGeometryChange();
        entries_ = std::move(entries);
        font_ = font;
        const QFontMetricsF metrics(font_);
        boxHeight_ = std::max(4.0, std::round(metrics.height() * 0.6));
        boxWidth_ = boxWidth > 0 ? boxWidth : boxHeight_;
        rowHeight_ = std::max(metrics.height(), boxHeight_) + 2 * kPadding;
        textWidth_ = 0;
        for (const Entry& entry : entries_) {
            textWidth_ = std::max(textWidth_, metrics.horizontalAdvance(entry.text));
        }
    }

    const std::vector<Entry>& Entries() const { return entries_; }
    const QFont& Font() const { return font_; }
    qreal BoxWidth() const { return boxWidth_; }
    // The room the legend takes at the chart's right side (none without entries).
    qreal Width() const { return entries_.empty() ? 0 : boxWidth_ + kSpace + textWidth_ + 2 * kPadding; }
    qreal Height() const { return rowHeight_ * static_cast<qreal>(entries_.size()); }

    // Stands at the right edge of Area, in the middle of its height.
    void Place(const QRectF& area) { setPos(area.right() - Width(), area.top() + (area.height() - Height()) / 2); }

    QRectF boundingRect() const override { return {0, 0, Width(), Height()}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setFont(font_);
        for (size_t i = 0; i < entries_.size(); ++i) {
            const qreal top = rowHeight_ * static_cast<qreal>(i);
            const QRectF box(kPadding, top + (rowHeight_ - boxHeight_) / 2, boxWidth_, boxHeight_);
            // Hatching shows on white, as the bars do.
            painter->fillRect(box, Qt::white);
            painter->setPen(entries_[i].pen);
            painter->setBrush(entries_[i].brush);
            painter->drawRect(box);
            painter->setPen(QColor(Qt::black));
            const QRectF text(kPadding + boxWidth_ + kSpace, top, textWidth_ + kPadding, rowHeight_);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, entries_[i].text);
        }
        painter->restore();
    }

private:
    static constexpr qreal kPadding = 3;
    static constexpr qreal kSpace = 6;
    std::vector<Entry> entries_;
    QFont font_;
    qreal boxWidth_ = 0;
    qreal boxHeight_ = 0;
    qreal rowHeight_ = 0;
    qreal textWidth_ = 0;
};

// The title: its lines one below another, each centred over the chart's whole width.
class ChartTitle : public QGraphicsItem {
public:
    explicit ChartTitle(QGraphicsItem* parent) : QGraphicsItem(parent) { setZValue(10); }

    void Set(const std::vector<std::string>& lines, const QFont& font) {
        prepareGeometryChange();
        lines_.clear();
        font_ = font;
        const QFontMetricsF metrics(font_);
        width_ = 0;
        for (const std::string& line : lines) {
            lines_ << qt::ToQString(line);
            width_ = std::max(width_, metrics.horizontalAdvance(lines_.back()));
        }
        lineHeight_ = metrics.height();
    }

    const QStringList& Lines() const { return lines_; }
    const QFont& Font() const { return font_; }
    qreal Height() const { return lineHeight_ * static_cast<qreal>(lines_.size()); }
    void Place(const QRectF& area) { setPos(area.left() + (area.width() - width_) / 2, area.top()); }

    QRectF boundingRect() const override { return {0, 0, width_, Height()}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setFont(font_);
        painter->setPen(QColor(Qt::black));
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            painter->drawText(QRectF(0, lineHeight_ * static_cast<qreal>(i), width_, lineHeight_), Qt::AlignHCenter,
                              lines_[i]);
        }
        painter->restore();
    }

private:
    QStringList lines_;
    QFont font_;
    qreal width_ = 0;
    qreal lineHeight_ = 0;
};

// The view of the chart in the control's window: the chart fills it.
class ChartView : public QGraphicsView {
public:
    ChartView(QGraphicsScene* scene, QChart* chart, std::function<void()> fitted, QWidget* parent)
        : QGraphicsView(scene, parent), chart_(chart), fitted_(std::move(fitted)) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setRenderHint(QPainter::Antialiasing);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFocusPolicy(Qt::NoFocus);
    }

    void Fit() {
        const QSize size = viewport()->size();
        chart_->setGeometry(0, 0, size.width(), size.height());
        scene()->setSceneRect(0, 0, size.width(), size.height());
        fitted_();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QGraphicsView::resizeEvent(event);
        Fit();
    }

private:
    QChart* chart_;
    std::function<void()> fitted_;
};

} // namespace

struct Chart::Impl {
    struct Series {
        std::string title;
        Color color = 0;
        bool visible = true;
        ChartFillPattern pattern = ChartFillPattern::cfSolid;
        std::vector<double> values;
        std::vector<std::string> labels;
    };

    explicit Impl(Chart& owner) : owner(owner) {
        chart = new QChart();
        scene.addItem(chart);
        chart->setBackgroundRoundness(0);
        chart->setDropShadowEnabled(false);
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->legend()->hide();
        legend = new ChartLegend(chart);
        titleItem = new ChartTitle(chart);
        baseMargins = chart->margins();
        categoryAxis = new QBarCategoryAxis();
        // A label is shown whole, never cut short with "...": the program gives the chart room for its labels.
        categoryAxis->setTruncateLabels(false);
        valueAxis = new QValueAxis();
        chart->addAxis(categoryAxis, Qt::AlignBottom);
        chart->addAxis(valueAxis, Qt::AlignLeft);
        valueAxis->setLabelFormat(QStringLiteral("%.0f"));
        chart->resize(kDefaultWidth, kDefaultHeight);
        for (Font* font : {&titleFont, &axisTitleFonts[0], &axisTitleFonts[1], &axisLabelFonts[0], &axisLabelFonts[1],
                           &legendFont}) {
            font->OnChange = [this](Object*) { Changed(); };
        }
        Changed();
    }

    ~Impl() {
        delete view;
        // The sets outside the bars belong to the holder; those in the bars go with the chart.
        scene.removeItem(chart);
        delete chart;
    }

    // Something changed: the display is brought up to date when the program next handles events, or at
    // once when it is drawn, copied or read back.
    void Changed() {
        dirty = true;
        if (!posted) {
            posted = true;
            QTimer::singleShot(0, &holder, [this] {
                posted = false;
                Sync();
            });
        }
    }

    void Sync();
    void SyncSets();
    void SyncSeries();
    void SyncAxes();
    void SyncLegend();
    // Puts the title at the top and the legend at the right edge (after the chart changed size).
    void PlaceLegend();
    // Lays the chart out at its present geometry.
    void LayOut();
    // Renders the chart into Target of Painter, laid out at Target's size divided by Scale.
    void Render(QPainter& painter, const QRectF& target, double scale);

    // The scene needs the application object: it is made first.
    struct ApplicationFirst {
        ApplicationFirst() { qt::EnsureApplication(); }
    } applicationFirst;
    Chart& owner;
    // Model: what the program set.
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

    // Display.
    QObject holder;
    QGraphicsScene scene;
    QChart* chart = nullptr;
    QBarCategoryAxis* categoryAxis = nullptr;
    QValueAxis* valueAxis = nullptr;
    ChartLegend* legend = nullptr;
    ChartTitle* titleItem = nullptr;
    QMargins baseMargins;
    QAbstractBarSeries* bars = nullptr;
    std::vector<QBarSet*> sets;
    QPointer<ChartView> view;
    bool dirty = false;
    bool posted = false;
};

void Chart::Impl::Sync() {
    if (!dirty) {
        return;
    }
    dirty = false;
    SyncSets();
    SyncSeries();
    SyncAxes();
    titleItem->Set(title, qt::ToQFont(titleFont));
    SyncLegend();
}

void Chart::Impl::SyncLegend() {
    std::vector<ChartLegend::Entry> entries;
    for (size_t i = 0; i < series.size(); ++i) {
        if (series[i].visible) {
            entries.push_back({qt::ToQString(series[i].title), sets[i]->brush(), sets[i]->pen()});
        }
    }
    // Bottom to top, as the bars stack, unless reversed: then the top series is listed first.
    if (legendReversed) {
        std::reverse(entries.begin(), entries.end());
    }
    legend->Set(std::move(entries), qt::ToQFont(legendFont), legendColorWidth);
    // The title and the legend take their room from the plot's margins.
    QMargins margins = baseMargins;
    if (titleItem->Height() > 0) {
        margins.setTop(margins.top() + static_cast<int>(std::ceil(titleItem->Height())));
    }
    if (legend->Width() > 0) {
        margins.setRight(margins.right() + static_cast<int>(std::ceil(legend->Width())) + 2 * baseMargins.right());
    }
    chart->setMargins(margins);
    PlaceLegend();
}

void Chart::Impl::PlaceLegend() {
    const QRectF area = chart->rect().marginsRemoved(QMarginsF(baseMargins));
    titleItem->Place(area);
    const qreal titleHeight = titleItem->Height();
    legend->Place(area.adjusted(0, titleHeight, 0, 0));
}

void Chart::Impl::SyncSets() {
    while (sets.size() < series.size()) {
        sets.push_back(new QBarSet(QString(), &holder));
    }
    for (size_t i = 0; i < series.size(); ++i) {
        QBarSet* set = sets[i];
        const Series& s = series[i];
        set->setLabel(DisplayText(s.title));
        if (set->count() > 0) {
            set->remove(0, set->count());
        }
        QList<qreal> values;
        values.reserve(static_cast<qsizetype>(s.values.size()));
        for (const double value : s.values) {
            values << value;
        }
        set->append(values);
    }
}

void Chart::Impl::SyncSeries() {
    const bool percent = stacking == ChartStacking::csPercent;
    const bool rightKind = bars && (percent ? bars->type() == QAbstractSeries::SeriesTypePercentBar
                                            : bars->type() == QAbstractSeries::SeriesTypeStackedBar);
    // The sets leave the bars (kept by the holder) and the shown ones go back in their order, so a hidden
    // series comes back at its place.
    if (bars) {
        for (QBarSet* set : bars->barSets()) {
            bars->take(set);
            set->setParent(&holder);
        }
    }
    if (!rightKind) {
        if (bars) {
            chart->removeSeries(bars);
            delete bars;
        }
        bars = percent ? static_cast<QAbstractBarSeries*>(new QPercentBarSeries())
                       : static_cast<QAbstractBarSeries*>(new QStackedBarSeries());
        bars->setLabelsVisible(false);
        chart->addSeries(bars);
        bars->attachAxis(categoryAxis);
        bars->attachAxis(valueAxis);
    }
    for (size_t i = 0; i < series.size(); ++i) {
        if (series[i].visible) {
            bars->append(sets[i]);
        }
    }
    // Colours and patterns last: adding sets to a series in a chart may give them the theme's colours.
    for (size_t i = 0; i < series.size(); ++i) {
        const QColor color(qt::ToQRgb(ColorToRGB(series[i].color)));
        sets[i]->setBrush(QBrush(color, BrushStyleOf(series[i].pattern)));
        sets[i]->setPen(QPen(color.darker(150), 1));
    }
}

void Chart::Impl::SyncAxes() {
    size_t categories = 0;
    for (const Series& s : series) {
        categories = std::max(categories, s.values.size());
    }
    QStringList labels;
    QSet<QString> used;
    for (size_t i = 0; i < categories; ++i) {
        QString label = DisplayText(owner.CategoryLabel(ChartAxisKind::caBottom, static_cast<int>(i)));
        // The axis takes each label once: a repeated one is told apart by invisible characters.
        while (used.contains(label)) {
            label += QChar(0x200B);
        }
        used.insert(label);
        labels << label;
    }
    if (categoryAxis->categories() != labels) {
        categoryAxis->setCategories(labels);
    }
    categoryAxis->setTitleText(DisplayText(axisTitles[static_cast<int>(ChartAxisKind::caBottom)]));
    categoryAxis->setTitleFont(qt::ToQFont(axisTitleFonts[static_cast<int>(ChartAxisKind::caBottom)]));
    categoryAxis->setLabelsFont(qt::ToQFont(axisLabelFonts[static_cast<int>(ChartAxisKind::caBottom)]));
    valueAxis->setTitleText(DisplayText(axisTitles[static_cast<int>(ChartAxisKind::caLeft)]));
    valueAxis->setTitleFont(qt::ToQFont(axisTitleFonts[static_cast<int>(ChartAxisKind::caLeft)]));
    valueAxis->setLabelsFont(qt::ToQFont(axisLabelFonts[static_cast<int>(ChartAxisKind::caLeft)]));

    double maximum = 100;
    if (stacking == ChartStacking::csCounts) {
        maximum = 0;
        for (size_t i = 0; i < categories; ++i) {
            double total = 0;
            for (const Series& s : series) {
                if (s.visible && i < s.values.size() && s.values[i] > 0) {
                    total += s.values[i];
                }
            }
            maximum = std::max(maximum, total);
        }
        maximum = std::max(maximum, 1.0);
    }
    const double step = stacking == ChartStacking::csCounts ? NiceStep(maximum) : 10.0;
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(step);
    valueAxis->setRange(0, std::ceil(maximum / step) * step);
}

void Chart::Impl::LayOut() {
    // The chart and its legend lay themselves out on posted requests; those are handled now (only they).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (chart->layout()) {
        chart->layout()->activate();
    }
}

void Chart::Impl::Render(QPainter& painter, const QRectF& target, double scale) {
    Sync();
    const QRectF shown = chart->geometry();
    const QRectF laidOut(0, 0, target.width() / scale, target.height() / scale);
    chart->setGeometry(laidOut);
    LayOut();
    PlaceLegend();
    scene.setSceneRect(laidOut);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Hatching grows with the chart, as on screen, instead of keeping the device's pixel spacing.
    painter.setRenderHint(QPainter::NonCosmeticBrushPatterns);
    scene.render(&painter, target, laidOut, Qt::IgnoreAspectRatio);
    painter.restore();
    chart->setGeometry(shown);
    LayOut();
    PlaceLegend();
    scene.setSceneRect(shown);
}

Chart::Chart(Component* owner) : WinControl(owner), impl_(std::make_unique<Impl>(*this)) {}

Chart::~Chart() {
    // The view lives in the window, which may outlast the chart's display for a moment.
    delete impl_->view;
}

const std::vector<std::string>& Chart::TitleLines() const {
    return impl_->title;
}
void Chart::ClearTitle() {
    impl_->title.clear();
    impl_->Changed();
}
void Chart::AddTitleLine(const std::string& line) {
    impl_->title.push_back(line);
    impl_->Changed();
}
Font& Chart::TitleFont() {
    return impl_->titleFont;
}
const std::string& Chart::AxisTitle(ChartAxisKind axis) const {
    return impl_->axisTitles[static_cast<int>(axis)];
}
void Chart::SetAxisTitle(ChartAxisKind axis, const std::string& title) {
    impl_->axisTitles[static_cast<int>(axis)] = title;
    impl_->Changed();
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
    impl_->Changed();
}
Font& Chart::LegendFont() {
    return impl_->legendFont;
}
int Chart::LegendColorWidth() const {
    return impl_->legendColorWidth;
}
void Chart::SetLegendColorWidth(int width) {
    impl_->legendColorWidth = std::max(0, width);
    impl_->Changed();
}
int Chart::AddSeries(const std::string& title, Color color) {
    impl_->series.push_back({title, color, true, ChartFillPattern::cfSolid, {}, {}});
    impl_->Changed();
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
    impl_->Changed();
}
ChartFillPattern Chart::SeriesPattern(int series) const {
    return impl_->series.at(series).pattern;
}
void Chart::SetSeriesPattern(int series, ChartFillPattern pattern) {
    impl_->series.at(series).pattern = pattern;
    impl_->Changed();
}
void Chart::AddValue(int series, double value, const std::string& label) {
    impl_->series.at(series).values.push_back(value);
    impl_->series.at(series).labels.push_back(label);
    impl_->Changed();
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
    impl_->Changed();
}
ChartStacking Chart::Stacking() const {
    return impl_->stacking;
}
void Chart::SetStacking(ChartStacking stacking) {
    impl_->stacking = stacking;
    impl_->Changed();
}

bool Chart::CategoryLabelsWhole(int width, int height) {
    Impl& d = *impl_;
    d.Sync();
    const QRectF shown = d.chart->geometry();
    d.chart->setGeometry(0, 0, std::max(width, 1), std::max(height, 1));
    d.LayOut();
    d.PlaceLegend();
    // The axis draws each label as a text item of the scene (whole: it cuts none short); a label is whole on
    // view when its item shows and no other label's item runs into it.
    QList<QString> wanted;
    for (const QString& label : d.categoryAxis->categories()) {
        // The axis holds its labels as rich text ("&amp;" for "&"); the items show them plain.
        const QString plain = QTextDocumentFragment::fromHtml(label).toPlainText();
        if (!plain.trimmed().isEmpty()) {
            wanted.append(plain);
        }
    }
    std::vector<QRectF> places;
    for (QGraphicsItem* item : d.scene.items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text != nullptr && text->isVisible() && wanted.removeOne(text->toPlainText())) {
            // Neighbours keep a gap between them, as between words.
            places.push_back(text->sceneBoundingRect().adjusted(-kLabelGap / 2, 0, kLabelGap / 2, 0));
        }
    }
    bool whole = wanted.isEmpty();
    for (size_t i = 0; whole && i < places.size(); ++i) {
        for (size_t j = i + 1; whole && j < places.size(); ++j) {
            whole = !places[i].intersects(places[j]);
        }
    }
    d.chart->setGeometry(shown);
    d.LayOut();
    d.PlaceLegend();
    return whole;
}

std::string Chart::CategoryLabel(ChartAxisKind axis, int categoryIndex) {
    // The label of the first series that has a value there.
    std::string label;
    if (categoryIndex >= 0) {
        for (const Impl::Series& s : impl_->series) {
            if (static_cast<size_t>(categoryIndex) < s.labels.size()) {
                label = s.labels[static_cast<size_t>(categoryIndex)];
                break;
            }
        }
    }
    if (OnGetAxisLabel) {
        OnGetAxisLabel(this, axis, categoryIndex, label);
    }
    return label;
}

void Chart::AssignChart(const Chart& source) {
    const Impl& from = *source.impl_;
    Impl& to = *impl_;
    to.title = from.title;
    to.titleFont.Assign(from.titleFont);
    for (int i = 0; i < 2; ++i) {
        to.axisTitles[i] = from.axisTitles[i];
        to.axisTitleFonts[i].Assign(from.axisTitleFonts[i]);
        to.axisLabelFonts[i].Assign(from.axisLabelFonts[i]);
    }
    to.legendReversed = from.legendReversed;
    to.legendFont.Assign(from.legendFont);
    to.legendColorWidth = from.legendColorWidth;
    to.series = from.series;
    to.stacking = from.stacking;
    to.Changed();
}

void Chart::DrawTo(Canvas& canvas, const Rect& rect) {
    if (rect.IsEmpty()) {
        return;
    }
    // The labels are asked for again: the handler may give other texts on paper.
    impl_->dirty = true;
    const double scale = std::max(1, canvas.FontPixelsPerInch()) / static_cast<double>(ScreenPixelsPerInch);
    if (auto* printer = dynamic_cast<PrinterCanvas*>(&canvas)) {
        // Straight onto the page: the chart stays vectors and text.
        printer->DrawWithPainter(
            rect, [this, scale](QPainter& painter, const QRectF& target) { impl_->Render(painter, target, scale); });
        return;
    }
    // Elsewhere a picture, drawn at no more than twice the screen's density and stretched over Rect (a
    // recording printer's page at 600 pixels per inch would otherwise be a picture of 30 million pixels).
    const double density = std::min(1.0, 2.0 / scale);
    const int width = std::max(1, static_cast<int>(std::lround((rect.Right - rect.Left) * density)));
    const int height = std::max(1, static_cast<int>(std::lround((rect.Bottom - rect.Top) * density)));
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return; // more pixels than memory holds: nothing is drawn
    }
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        impl_->Render(painter, QRectF(0, 0, width, height), scale * density);
    }
    Bitmap bitmap;
    BitmapAccess::SetImage(bitmap, image);
    canvas.StretchDraw(rect, bitmap);
}

void Chart::Print(Printer& printer) {
    printer.BeginDoc();
    try {
        DrawTo(printer.GetCanvas(), {0, 0, printer.PageWidth(), printer.PageHeight()});
        printer.EndDoc();
    } catch (...) {
        printer.Abort();
        throw;
    }
}

void Chart::CopyToClipboard() {
    const int width = Width() > 0 ? Width() : kDefaultWidth;
    const int height = Height() > 0 ? Height() : kDefaultHeight;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        impl_->dirty = true;
        impl_->Render(painter, QRectF(0, 0, width, height), 1.0);
    }
    Bitmap bitmap;
    BitmapAccess::SetImage(bitmap, image);
    SetClipboardBitmap(bitmap);
}

ChartShownState Chart::ShownState() {
    impl_->Sync();
    const Impl& d = *impl_;
    ChartShownState state;
    state.percent = d.bars && d.bars->type() == QAbstractSeries::SeriesTypePercentBar;
    if (d.bars) {
        for (QBarSet* set : d.bars->barSets()) {
            ChartShownSeries s;
            s.title = PlainText(set->label());
            s.rgb = qt::FromQRgb(set->brush().color().rgb());
            s.pattern = PatternOf(set->brush().style());
            for (qsizetype i = 0; i < set->count(); ++i) {
                s.values.push_back(set->at(i));
            }
            state.series.push_back(std::move(s));
        }
    }
    state.legendReversed = d.legendReversed;
    for (const ChartLegend::Entry& entry : d.legend->Entries()) {
        state.legend.push_back(qt::FromQString(entry.text));
    }
    state.legendBoxWidth = static_cast<int>(d.legend->BoxWidth());
    for (const QString& category : d.categoryAxis->categories()) {
        state.categories.push_back(PlainText(category));
    }
    for (const QString& line : d.titleItem->Lines()) {
        state.titleLines.push_back(qt::FromQString(line));
    }
    state.leftTitle = PlainText(d.valueAxis->titleText());
    state.bottomTitle = PlainText(d.categoryAxis->titleText());
    state.titleFont = ShownFont(d.titleItem->Font());
    state.leftTitleFont = ShownFont(d.valueAxis->titleFont());
    state.bottomTitleFont = ShownFont(d.categoryAxis->titleFont());
    state.bottomLabelFont = ShownFont(d.categoryAxis->labelsFont());
    state.legendFont = ShownFont(d.legend->Font());
    state.valueMin = d.valueAxis->min();
    state.valueMax = d.valueAxis->max();
    return state;
}

void Chart::CreateWnd() {
    WinControl::CreateWnd();
    if (PeerWidget()) {
        impl_->view = new ChartView(
            &impl_->scene, impl_->chart, [impl = impl_.get()] { impl->PlaceLegend(); }, PeerWidget());
        BoundsChanged(true);
        impl_->view->show();
    }
}

void Chart::DestroyWnd() {
    delete impl_->view;
    WinControl::DestroyWnd();
}

void Chart::BoundsChanged(bool sizeChanged) {
    WinControl::BoundsChanged(sizeChanged);
    if (impl_ && impl_->view) {
        const Rect client = ClientRect();
        const Point offset = ClientOffset();
        impl_->view->setGeometry(offset.X, offset.Y, client.Right - client.Left, client.Bottom - client.Top);
        impl_->view->Fit();
    }
}

} // namespace kx::fw
