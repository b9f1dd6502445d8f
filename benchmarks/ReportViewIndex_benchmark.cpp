// The report view's index on 100,000 seeded readings of the readings window's schema, beside a bare table
// model over a vector of structs that sorts row numbers itself. Stages, timed on each side:
//   load      the rows in one index update (a row added, then its eight values set) / the structs appended
//   view N    each of the five views made active, grouped and sorted on its first column / the row numbers
//             sorted by group key, sort column and the same tie-break, then one pass counting the groups
//   flip      the last view's sort column reversed / the row numbers sorted again descending
//   column    the last view sorted on its temperature column / the row numbers sorted again on it
//   lines     every visible line read (group lines and rows) / every sorted row number read
// Each side runs in a child process of its own, so that the peak memory (ru_maxrss) is each side's alone.
//
// Run by hand from a release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=ON
//   cmake --build build-release --target ReportViewIndex_benchmark
//   build-release/benchmarks/ReportViewIndex_benchmark [rows]
#include "app/widgets/reportview/ZivDataReportView.h"
#include "benchmarks/ChildRun.h"
#include "framework/Form.h"
#include "tests/app/widgets/reportview/ReadingsSchema.h"

#include <QAbstractTableModel>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kx::benchmarks::ChildRun;
using kx::benchmarks::RunSelf;
using namespace kx::widgets;
using namespace kx::widgets::readings;
using Clock = std::chrono::steady_clock;

std::vector<Reading> MakeReadings(int32_t count) {
    ReadingGenerator generator(20261213);
    std::vector<Reading> readings;
    readings.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        readings.push_back(generator.Next());
    return readings;
}

// The resident size now, in KiB.
long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Times one stage and prints it as "stage<TAB>milliseconds" for the parent to collect.
template <class F> void Stage(const char* name, F&& work) {
    const auto start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%s\t%.3f\n", name, ms);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------------------
// The report view side

int RunReportView(int32_t count) {
    const std::vector<Reading> readings = MakeReadings(count);
    std::printf("base\t%ld\n", ResidentKiB());
    kx::fw::Form form(nullptr);
    auto* report = kx::fw::Create<TZivDataReportView>(&form);
    BuildReadingsSchema(*report);

    Stage("load", [&] {
        report->BeginUpdateIndex();
        for (const Reading& reading : readings)
            AddReading(*report, reading);
        report->EndUpdateIndex();
    });
    for (int32_t view = 0; view < ViewCount; ++view) {
        const std::string stage = "view " + std::string(ViewNames[view]);
        Stage(stage.c_str(), [&] { report->SetActiveView(ViewNames[view]); });
    }
    Stage("flip", [&] { report->SetInternalSortColumn(-report->InternalSortColumn()); });
    Stage("column", [&] { report->SetInternalSortColumn(6); });
    // Groups start collapsed: every line shows once they are all open.
    report->ExpandAll(true);
    long sink = 0;
    Stage("lines", [&] {
        const int32_t lines = report->GetLines();
        for (int32_t line = 0; line < lines; ++line)
            sink += report->GetIsGroup(line)
                        ? report->Count(report->GetGroupRef(line))
                        : static_cast<long>(report->GetFieldAsFloat(
                              static_cast<TZivDataRvItem*>(report->GetDataAtLine(line)), fldTemperature));
    });
    std::printf("check\t%ld %d\n", sink, report->GetLines());
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The bare table model side

struct ReadingRow {
    double date;
    std::string product;
    std::string location;
    std::string user;
    long double temperature;
    std::string ok;
    std::string yearMonth;
    std::string correctiveAction;
};

class ReadingsTable : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return FieldCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const ReadingRow& row = rows[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case fldDate:
            return row.date;
        case fldTemperature:
            return static_cast<double>(row.temperature);
        default:
            return QString::fromStdString(Text(row, index.column()));
        }
    }
    void Load(const std::vector<Reading>& readings) {
        beginResetModel();
        rows.reserve(readings.size());
        for (const Reading& r : readings)
            rows.push_back(
                {r.date, r.product, r.location, r.user, r.temperature, r.ok, r.yearMonth, r.correctiveAction});
        endResetModel();
    }

    static const std::string& Text(const ReadingRow& row, int field) {
        switch (field) {
        case fldProduct:
            return row.product;
        case fldLocation:
            return row.location;
        case fldUser:
            return row.user;
        case fldOK:
            return row.ok;
        case fldYearMonth:
            return row.yearMonth;
        default:
            return row.correctiveAction;
        }
    }
    static int CompareField(const ReadingRow& a, const ReadingRow& b, int field) {
        switch (field) {
        case fldDate:
            return a.date < b.date ? -1 : b.date < a.date ? 1 : 0;
        case fldTemperature:
            return a.temperature < b.temperature ? -1 : b.temperature < a.temperature ? 1 : 0;
        default: {
            const int result = strcasecmp(Text(a, field).c_str(), Text(b, field).c_str());
            return result < 0 ? -1 : result > 0 ? 1 : 0;
        }
        }
    }

    // Sorts the row numbers by group key (grouped views), then the sort field, then every other field in
    // field order; descending reverses all but the grouping. Then counts the groups in one pass.
    void Arrange(int32_t view, int32_t sortColumn) {
        order.resize(rows.size());
        std::iota(order.begin(), order.end(), 0u);
        const int groupField = ViewIsGrouped(view) ? ViewFieldOrder()[view][0] : -1;
        const int sortField = ViewFieldOrder()[view][static_cast<size_t>(std::abs(sortColumn) - 1)];
        const int sign = sortColumn < 0 ? -1 : 1;
        std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
            const ReadingRow& a = rows[x];
            const ReadingRow& b = rows[y];
            if (groupField >= 0) {
                if (const int byGroup = CompareField(a, b, groupField))
                    return (groupField == sortField ? sign * byGroup : byGroup) < 0;
            }
            int result = CompareField(a, b, sortField);
            for (int field = 0; result == 0 && field < FieldCount; ++field) {
                if (field != sortField)
                    result = CompareField(a, b, field);
            }
            return sign * result < 0;
        });
        groupCounts.clear();
        if (groupField >= 0) {
            for (size_t i = 0; i < order.size(); ++i) {
                if (i == 0 || CompareField(rows[order[i - 1]], rows[order[i]], groupField) != 0)
                    groupCounts.push_back(0);
                ++groupCounts.back();
            }
        }
    }

    std::vector<ReadingRow> rows;
    std::vector<uint32_t> order;
    std::vector<int32_t> groupCounts;
};

int RunTable(int32_t count) {
    const std::vector<Reading> readings = MakeReadings(count);
    std::printf("base\t%ld\n", ResidentKiB());
    ReadingsTable table;
    Stage("load", [&] { table.Load(readings); });
    for (int32_t view = 0; view < ViewCount; ++view) {
        const std::string stage = "view " + std::string(ViewNames[view]);
        Stage(stage.c_str(), [&] { table.Arrange(view, 1); });
    }
    Stage("flip", [&] { table.Arrange(rvwYearMonth, -1); });
    Stage("column", [&] { table.Arrange(rvwYearMonth, 6); });
    long sink = 0;
    Stage("lines", [&] {
        for (uint32_t row : table.order)
            sink += table.data(table.index(static_cast<int>(row), fldTemperature), Qt::DisplayRole).toInt();
    });
    std::printf("check\t%ld %zu\n", sink, table.groupCounts.size());
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The parent: runs both sides and prints the table

struct SideResult {
    std::vector<std::pair<std::string, double>> stages;
    long baseKiB = 0;
    long peakKiB = 0;
    bool ok = false;
};

SideResult RunSide(const char* side, const char* rows) {
    SideResult result;
    const ChildRun run = RunSelf("ReportViewIndex_benchmark", side, rows, [&result](std::FILE* input) {
        char line[256];
        while (std::fgets(line, sizeof line, input)) {
            char* tab = std::strchr(line, '\t');
            if (!tab)
                continue;
            *tab = 0;
            if (std::strcmp(line, "base") == 0)
                result.baseKiB = std::atol(tab + 1);
            else if (std::strcmp(line, "check") != 0)
                result.stages.emplace_back(line, std::atof(tab + 1));
        }
    });
    result.ok = run.ok;
    result.peakKiB = run.peakKiB;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const char* rows = argc > 2                                                           ? argv[2]
                       : argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0])) ? argv[1]
                                                                                          : "100000";
    const int32_t count = std::atoi(rows);
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        return RunReportView(count);
    if (argc > 1 && std::strcmp(argv[1], "table") == 0)
        return RunTable(count);

    const SideResult report = RunSide("report", rows);
    const SideResult table = RunSide("table", rows);
    if (!report.ok || !table.ok || report.stages.size() != table.stages.size()) {
        std::fprintf(stderr, "a side failed (report %d, table %d)\n", report.ok, table.ok);
        return 1;
    }
    std::printf("%d readings\n%-22s %12s %12s %8s\n", count, "stage", "report ms", "table ms", "ratio");
    double reportSum = 0;
    double tableSum = 0;
    for (size_t i = 0; i < report.stages.size(); ++i) {
        const double r = report.stages[i].second;
        const double t = table.stages[i].second;
        reportSum += r;
        tableSum += t;
        std::printf("%-22s %12.1f %12.1f %8.1f\n", report.stages[i].first.c_str(), r, t, t > 0 ? r / t : 0.0);
    }
    std::printf("%-22s %12.1f %12.1f %8.1f\n", "all", reportSum, tableSum, tableSum > 0 ? reportSum / tableSum : 0.0);
    std::printf("peak memory (KiB)      %12ld %12ld %8.1f\n", report.peakKiB, table.peakKiB,
                static_cast<double>(report.peakKiB) / static_cast<double>(table.peakKiB));
    std::printf("above the readings     %12ld %12ld %8.1f\n", report.peakKiB - report.baseKiB,
                table.peakKiB - table.baseKiB,
                static_cast<double>(report.peakKiB - report.baseKiB) /
                    static_cast<double>(std::max(1L, table.peakKiB - table.baseKiB)));
    return 0;
}
