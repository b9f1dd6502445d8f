// The report view control on the readings window's form, 100,000 seeded readings grouped by product with
// every group open, in an 800 x 600 window offscreen, beside a table view over a bare table model of the same
// rows (the same texts, eight columns) behind a sorting proxy, in a window of the same size. Stages, timed on
// each side:
//   first paint  the rows added in one update, the groups opened and the window painted / the model filled
//                (the proxy sorts it on the product column) and the window painted
//   page down    200 page-down key presses on the list, each followed by its repaint
//   line scroll  200 horizontal line scrolls (right to the end of the range, back to the start, and so on),
//                each followed by its repaint; the columns are wider than the window
//   sort flip    a click on the date column's header that reverses its order (a first click, not timed,
//                sorted on it), with the repaint
// Every step hands the pending work to the message pump of its side, so the repaint is part of the step.
// Both sides step sideways by a fortieth of the whole width (client width plus range), as the report view
// does. Each side runs in a child process of its own, so that neither warms the other and the peak memory
// (ru_maxrss) is each side's alone; the pair runs several times and the table shows the medians, then what
// each side did in its first run (lines, where the keys ended, the scroll range, the sort before and after,
// and on the table side the paint events), so that a stage that did nothing shows.
//
// The baseline is a plain Qt table view: it does not group, so the ratios say what the control's extra work
// (group lines, the row bitmap, header and footer kept in step) and its drawing through the framework's
// canvas cost against a widget that only shows the rows.
//
// Run by hand from a release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=ON
//   cmake --build build-release --target ReportViewControl_benchmark
//   build-release/benchmarks/ReportViewControl_benchmark [rows [runs]]
#include "benchmarks/ChildRun.h"
#include "framework/Application.h"
#include "framework/Messages.h"
#include "framework/ScrollBars.h"
#include "framework/Windows.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kx::benchmarks::ChildRun;
using kx::benchmarks::RunSelf;
using namespace kx::widgets;
using namespace kx::widgets::readings;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// Wide enough that the seven columns of the product view (and the table's eight) overflow the window.
constexpr int kColumnWidth = 200;
constexpr int kRowHeight = 16;
constexpr int kSteps = 200;
constexpr uint32_t kSeed = 20261213;

std::vector<Reading> MakeReadings(int32_t count) {
    ReadingGenerator generator(kSeed);
    std::vector<Reading> readings;
    readings.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        readings.push_back(generator.Next());
    return readings;
}

// Times one stage and prints it as "stage<TAB>milliseconds" for the parent to collect.
template <class F> void Stage(const char* name, F&& work) {
    const auto start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%s\t%.3f\n", name, ms);
    std::fflush(stdout);
}

// A line the parent shows once, so that a reader can see each stage did what it says.
void Check(const char* text) {
    std::printf("check\t%s\n", text);
    std::fflush(stdout);
}

// Steps a scroll position back and forth across its range: when a step leaves the position where it was, the
// end is reached and the next steps go the other way.
class PingPong {
public:
    bool Right() const { return right_; }
    void Moved(int before, int after) {
        if (before == after)
            right_ = !right_;
        else
            ++moves_;
    }
    int Moves() const { return moves_; }

private:
    bool right_ = true;
    int moves_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The report view side: only the framework and the component set.

void PressKey(kx::fw::WinControl& control, uint16_t key) {
    kx::fw::SendMessage(control.Handle(), kx::fw::WM_KEYDOWN, key, 1);
    kx::fw::SendMessage(control.Handle(), kx::fw::WM_KEYUP, key, 1 | (intptr_t{1} << 30) | (intptr_t{1} << 31));
}

void ClickHeaderSection(TZivRVHeader& header, int section) {
    int x = 2;
    for (int i = 0; i < section; ++i)
        x += header.GetSection(i) ? header.GetWidth(i) : kColumnWidth;
    x += (header.GetSection(section) ? header.GetWidth(section) : kColumnWidth) / 2;
    const intptr_t point = kx::fw::MakeLParam(x, kRowHeight / 2);
    kx::fw::SendMessage(header.Handle(), kx::fw::WM_LBUTTONDOWN, kx::fw::MK_LBUTTON, point);
    kx::fw::SendMessage(header.Handle(), kx::fw::WM_LBUTTONUP, 0, point);
}

int RunReportView(int32_t count) {
    const std::vector<Reading> readings = MakeReadings(count);
    ReadingsReportForm f(kWindowWidth, kWindowHeight);
    TZivRVView* view = f.report->Views().GetItem(rvwProduct);
    for (int i = 0; i < view->ViewFields().GetCount(); ++i)
        view->ViewFields().GetItem(i)->SetWidth(kColumnWidth);
    f.Show(rvwProduct);

    Stage("first paint", [&] {
        f.report->BeginUpdate();
        for (const Reading& reading : readings)
            AddReading(*f.report, reading);
        f.report->EndUpdate();
        f.report->ExpandAll(true);
        kx::fw::ProcessMessages();
    });
    char text[200];
    std::snprintf(text, sizeof text, "lines %d, list items %d, row bitmap %s", f.report->GetLines(),
                  f.List().NumItems(), f.List().RowBitmap() ? "drawn" : "none");
    Check(text);

    f.List().SetFocus();
    PressKey(f.List(), kx::fw::VK_HOME);
    kx::fw::ProcessMessages();
    Stage("page down", [&] {
        for (int step = 0; step < kSteps; ++step) {
            PressKey(f.List(), kx::fw::VK_NEXT);
            kx::fw::ProcessMessages();
        }
    });
    std::snprintf(text, sizeof text, "page down: current line %d, top line %d", f.List().ItemIndex(),
                  f.List().TopIndex());
    Check(text);

    PingPong scroll;
    Stage("line scroll", [&] {
        for (int step = 0; step < kSteps; ++step) {
            const int before = f.report->HorzPosition();
            kx::fw::SendMessage(f.report->Handle(), kx::fw::WM_HSCROLL,
                                scroll.Right() ? kx::fw::SB_LINERIGHT : kx::fw::SB_LINELEFT, 0);
            kx::fw::ProcessMessages();
            scroll.Moved(before, f.report->HorzPosition());
        }
    });
    std::snprintf(text, sizeof text, "line scroll: range %d, %d of %d steps moved", f.report->HorzRange(),
                  scroll.Moves(), kSteps);
    Check(text);

    // Back to the left edge, then sort on the date column (view-field position 3) ascending.
    for (int step = 0; step < 10000 && f.report->HorzPosition() > 0; ++step)
        kx::fw::SendMessage(f.report->Handle(), kx::fw::WM_HSCROLL, kx::fw::SB_LINELEFT, 0);
    constexpr int dateSection = 3;
    ClickHeaderSection(f.Header(), dateSection);
    kx::fw::ProcessMessages();
    const int32_t sortBefore = f.report->InternalSortColumn();
    Stage("sort flip", [&] {
        ClickHeaderSection(f.Header(), dateSection);
        kx::fw::ProcessMessages();
    });
    std::snprintf(text, sizeof text, "sort flip: %d header sections, header %d wide, sort column %d -> %d",
                  f.Header().GetSectionCount(), f.Header().Width(), sortBefore, f.report->InternalSortColumn());
    Check(text);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The baseline side: a Qt table view over a bare table model.

// The report's cell texts: the date as day/month/year hours:minutes, the temperature with one decimal.
std::string DateText(double date) {
    using namespace std::chrono;
    const auto dayCount = static_cast<int>(date);
    const int minutes = static_cast<int>((date - dayCount) * 1440.0 + 0.5);
    const year_month_day ymd{sys_days{1899y / December / 30d} + days{dayCount}};
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), minutes / 60, minutes % 60);
    return text;
}

// The columns in the product view's order, then the year and month.
constexpr int kTableColumns = 8;
constexpr std::array<const char*, kTableColumns> kTableCaptions{
    "Product", "Process/Location", "User", "Date / Time", "Temperature ", "OK ?", "Corrective Action", ""};
constexpr int kTableDateColumn = 3;

class ReadingsTable : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : kTableColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromStdString(rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kTableColumns)
            return {};
        return QString::fromUtf8(kTableCaptions[static_cast<size_t>(section)]);
    }
    void Load(const std::vector<Reading>& readings) {
        beginResetModel();
        rows_.reserve(readings.size());
        char temperature[32];
        for (const Reading& r : readings) {
            std::snprintf(temperature, sizeof temperature, "%.1f", static_cast<double>(r.temperature));
            rows_.push_back(
                {r.product, r.location, r.user, DateText(r.date), temperature, r.ok, r.correctiveAction, r.yearMonth});
        }
        endResetModel();
    }

private:
    std::vector<std::array<std::string, kTableColumns>> rows_;
};

void SendKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void ClickTableHeader(QHeaderView* header, int section) {
    QWidget* target = header->viewport();
    const QPointF point(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    const QPointF global(target->mapToGlobal(point.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Counts the paint events of every widget, to show that each step was painted.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

int RunTable(int argc, char** argv, int32_t count) {
    const std::vector<Reading> readings = MakeReadings(count);
    QApplication application(argc, argv);
    PaintCounter counter;
    application.installEventFilter(&counter);

    ReadingsTable table;
    QSortFilterProxyModel proxy;
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&table);
    QTableView view;
    view.resize(kWindowWidth, kWindowHeight);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
    view.horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setModel(&proxy);
    view.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    view.show();
    QApplication::processEvents();

    int paintsBefore = counter.paints;
    Stage("first paint", [&] {
        table.Load(readings);
        QApplication::processEvents();
    });
    char text[200];
    std::snprintf(text, sizeof text, "rows %d, paints %d", proxy.rowCount(), counter.paints - paintsBefore);
    Check(text);

    view.setFocus();
    SendKey(&view, Qt::Key_Home);
    QApplication::processEvents();
    paintsBefore = counter.paints;
    Stage("page down", [&] {
        for (int step = 0; step < kSteps; ++step) {
            SendKey(&view, Qt::Key_PageDown);
            QApplication::processEvents();
        }
    });
    std::snprintf(text, sizeof text, "page down: current row %d, paints %d", view.currentIndex().row(),
                  counter.paints - paintsBefore);
    Check(text);

    // A line step of a fortieth of the whole width, as the report view steps.
    QScrollBar* bar = view.horizontalScrollBar();
    bar->setSingleStep((view.viewport()->width() + bar->maximum()) / 40);
    PingPong scroll;
    paintsBefore = counter.paints;
    Stage("line scroll", [&] {
        for (int step = 0; step < kSteps; ++step) {
            const int before = bar->value();
            bar->triggerAction(scroll.Right() ? QAbstractSlider::SliderSingleStepAdd
                                              : QAbstractSlider::SliderSingleStepSub);
            QApplication::processEvents();
            scroll.Moved(before, bar->value());
        }
    });
    std::snprintf(text, sizeof text, "line scroll: range %d, step %d, %d of %d steps moved, paints %d", bar->maximum(),
                  bar->singleStep(), scroll.Moves(), kSteps, counter.paints - paintsBefore);
    Check(text);

    bar->setValue(0);
    ClickTableHeader(view.horizontalHeader(), kTableDateColumn);
    QApplication::processEvents();
    const int orderBefore = view.horizontalHeader()->sortIndicatorOrder();
    paintsBefore = counter.paints;
    Stage("sort flip", [&] {
        ClickTableHeader(view.horizontalHeader(), kTableDateColumn);
        QApplication::processEvents();
    });
    std::snprintf(text, sizeof text, "sort flip: column %d, order %d -> %d, paints %d",
                  view.horizontalHeader()->sortIndicatorSection(), orderBefore,
                  view.horizontalHeader()->sortIndicatorOrder(), counter.paints - paintsBefore);
    Check(text);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The parent: runs both sides several times and prints the medians

struct SideResult {
    std::vector<std::pair<std::string, double>> stages;
    std::vector<std::string> checks;
    long peakKiB = 0;
    bool ok = false;
};

SideResult RunSide(const char* side, const char* rows) {
    SideResult result;
    const ChildRun run = RunSelf("ReportViewControl_benchmark", side, rows, [&result](std::FILE* input) {
        char line[512];
        while (std::fgets(line, sizeof line, input)) {
            char* tab = std::strchr(line, '\t');
            if (!tab)
                continue;
            *tab = 0;
            if (char* end = std::strchr(tab + 1, '\n'))
                *end = 0;
            if (std::strcmp(line, "check") == 0)
                result.checks.emplace_back(tab + 1);
            else
                result.stages.emplace_back(line, std::atof(tab + 1));
        }
    });
    result.ok = run.ok;
    result.peakKiB = run.peakKiB;
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    // Both sides paint offscreen; the children inherit it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool child = argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0]));
    const char* rows = child ? (argc > 2 ? argv[2] : "100000") : (argc > 1 ? argv[1] : "100000");
    const int32_t count = std::max(1, std::atoi(rows));
    if (child && std::strcmp(argv[1], "report") == 0)
        return RunReportView(count);
    if (child && std::strcmp(argv[1], "table") == 0)
        return RunTable(argc, argv, count);
    if (child) {
        std::fprintf(stderr, "usage: %s [rows [runs]]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // A side that fails part-way (it crashed or raised) still shows the stages it finished.
    const std::array<const char*, 4> stageNames{"first paint", "page down", "line scroll", "sort flip"};
    std::map<std::string, std::vector<double>> reportTimes;
    std::map<std::string, std::vector<double>> tableTimes;
    std::vector<double> reportPeaks;
    std::vector<double> tablePeaks;
    std::vector<std::string> reportChecks;
    std::vector<std::string> tableChecks;
    int reportFailures = 0;
    int tableFailures = 0;
    for (int run = 0; run < runs; ++run) {
        const SideResult report = RunSide("report", rows);
        const SideResult table = RunSide("table", rows);
        for (const auto& [name, ms] : report.stages)
            reportTimes[name].push_back(ms);
        for (const auto& [name, ms] : table.stages)
            tableTimes[name].push_back(ms);
        if (report.ok)
            reportPeaks.push_back(static_cast<double>(report.peakKiB));
        else
            ++reportFailures;
        if (table.ok)
            tablePeaks.push_back(static_cast<double>(table.peakKiB));
        else
            ++tableFailures;
        if (run == 0) {
            reportChecks = report.checks;
            tableChecks = table.checks;
        }
    }

    std::printf("%d readings, %d runs, medians; steps of %d for page down and line scroll\n", count, runs, kSteps);
    std::printf("%-16s %12s %12s %8s %14s %14s\n", "stage", "report ms", "table ms", "ratio", "report ms/step",
                "table ms/step");
    for (const char* name : stageNames) {
        const std::vector<double>& reportRuns = reportTimes[name];
        const std::vector<double>& tableRuns = tableTimes[name];
        if (reportRuns.empty() || tableRuns.empty()) {
            std::printf("%-16s %12s %12s\n", name, reportRuns.empty() ? "-" : "ok", tableRuns.empty() ? "-" : "ok");
            continue;
        }
        const double r = Median(reportRuns);
        const double t = Median(tableRuns);
        std::printf("%-16s %12.1f %12.1f %8.2f", name, r, t, t > 0 ? r / t : 0.0);
        if (std::strcmp(name, "page down") == 0 || std::strcmp(name, "line scroll") == 0)
            std::printf(" %14.3f %14.3f", r / kSteps, t / kSteps);
        std::printf("\n");
    }
    if (!reportPeaks.empty() && !tablePeaks.empty()) {
        const double reportPeak = Median(reportPeaks);
        const double tablePeak = Median(tablePeaks);
        std::printf("%-16s %12.0f %12.0f %8.2f\n", "peak KiB", reportPeak, tablePeak,
                    tablePeak > 0 ? reportPeak / tablePeak : 0.0);
    }
    std::printf("what each side did (first run):\n");
    for (const std::string& check : reportChecks)
        std::printf("  report  %s\n", check.c_str());
    for (const std::string& check : tableChecks)
        std::printf("  table   %s\n", check.c_str());
    if (reportFailures || tableFailures) {
        std::fprintf(stderr, "failed runs: report %d, table %d of %d\n", reportFailures, tableFailures, runs);
        return 1;
    }
    return 0;
}
