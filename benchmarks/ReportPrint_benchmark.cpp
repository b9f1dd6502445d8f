// A timed run of report printing: 20,000 seeded readings in the readings window's report view (eight fields,
// the ungrouped view), printed into a PDF file through the program's printer as the readings window prints
// (Arial of height -13, columns scaled to their texts, no grid, landscape), beside a baseline that writes the
// same cell texts straight through the printer canvas at the same places (the same print widths, line
// height and page breaks), with no report in between. Reported for each side: pages, wall time, pages per
// second, processor time and peak memory.
//
// Each side runs in a child process of its own (the rows are loaded there first, untimed), so that the peak
// memory (ru_maxrss) is each side's alone; the baseline's peak holds the same loaded report, so the
// difference is what printing through the report costs. The PDF files go to the build folder and are removed.
//
// Run by hand, best from a release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=ON
//   cmake --build build/release --target ReportPrint_benchmark && build/release/benchmarks/ReportPrint_benchmark [rows]
#include "app/widgets/reportview/ZivRvFields.h"
#include "benchmarks/ChildRun.h"
#include "framework/Application.h"
#include "framework/Printer.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kx::benchmarks::ChildRun;
using kx::benchmarks::RunSelf;
using namespace kx;
using namespace kx::widgets;
using namespace kx::widgets::readings;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes every line's cell texts through the printer canvas at the places the report puts them.
int PrintStraight(TZivDataReportView& report) {
    fw::Printer& printer = fw::GetPrinter();
    const TZivRvPrintProps& props = report.PrinterProperties();
    report.ScaleColumnWidthsForPrint();
    TZivRVView& view = *report.ActiveViewObject();
    const int ppi = printer.PixelsPerInch();
    const int margin = props.PrintColumnMargin() * ppi / 1440;
    std::vector<int> lefts;
    std::vector<int> widths;
    std::vector<int32_t> fields;
    int x = 0;
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        const int width = view.GetViewFieldEx(i)->GetPrintWidth() * ppi / 1440;
        lefts.push_back(x + margin / 2);
        widths.push_back(width);
        fields.push_back(view.GetViewFieldEx(i)->Field()->FieldIndex());
        x += width + margin;
    }
    printer.BeginDoc();
    fw::Canvas& canvas = printer.GetCanvas();
    canvas.SetFont(props.PrintFont());
    const int lineHeight = canvas.TextHeight("Wy") + 3;
    // As the report pages without header or footer lines: a page's height in lines less one, the caption row
    // and the rows sharing it, the last row one past it.
    const int perPage = printer.PageHeight() / lineHeight - 1;
    int pages = 1;
    int y = 0;
    int onPage = 0;
    const auto newPage = [&] {
        canvas.SetFont(props.PrintFont());
        canvas.SetBkMode(fw::TRANSPARENT);
        y = 0;
        onPage = 0;
        for (size_t i = 0; i < lefts.size(); ++i) {
            fw::Rect r{lefts[i], y, lefts[i] + widths[i], y + lineHeight};
            canvas.DrawText(view.GetViewFieldEx(static_cast<int>(i))->Field()->Caption(), r,
                            fw::DT_LEFT | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
        }
        y += lineHeight;
    };
    newPage();
    const int32_t lines = report.GetLines();
    for (int32_t line = 0; line < lines; ++line) {
        if (onPage == perPage) {
            printer.NewPage();
            ++pages;
            newPage();
        }
        void* data = report.GetDataAtLine(line);
        for (size_t i = 0; i < lefts.size(); ++i) {
            fw::Rect r{lefts[i], y, lefts[i] + widths[i], y + lineHeight};
            canvas.DrawText(report.GetFieldAsString(data, fields[i]), r,
                            fw::DT_LEFT | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
        }
        y += lineHeight;
        ++onPage;
    }
    printer.EndDoc();
    return pages;
}

// One side in this process: loads the rows (untimed), prints, writes "name<TAB>value" lines.
int RunChild(const std::string& side, int32_t rows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ReadingsReportForm f(800, 600);
    f.Load(rows);
    f.Show();
    TZivRvPrintProps& props = f.report->PrinterProperties();
    props.PrintFont().SetName("Arial");
    props.PrintFont().SetHeight(-13);
    props.SetAutoScaleColumns(true);
    fw::Printer& printer = fw::GetPrinter();
    printer.SetPrinterIndex(printer.Printers().Count() - 1);
    printer.SetOrientation(fw::PrinterOrientation::poLandscape);
    const std::string pdf = std::string(KX_BENCHMARK_SCRATCH_DIR) + "/ReportPrint_" + side + ".pdf";
    printer.SetOutputPath(pdf);

    int pages = 0;
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    if (side == "report") {
        f.report->OnPrintStatus = [&pages](fw::Object*, int32_t, bool&) { ++pages; };
        f.report->Print(TRVPrintMode::pmCurrent, false);
    } else {
        pages = PrintStraight(*f.report);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    const double cpu = CpuSeconds() - cpuStart;
    FILE* file = std::fopen(pdf.c_str(), "rb");
    long bytes = 0;
    if (file != nullptr) {
        std::fseek(file, 0, SEEK_END);
        bytes = std::ftell(file);
        std::fclose(file);
    }
    std::remove(pdf.c_str());
    std::printf("pages\t%d\nwall\t%.3f\ncpu\t%.3f\nbytes\t%ld\n", pages, wall.count(), cpu, bytes);
    return bytes > 0 ? 0 : 1;
}

struct SideResult {
    int pages = 0;
    double wall = 0;
    double cpu = 0;
    long bytes = 0;
    long peakKiB = 0;
    bool ok = false;
};

SideResult RunSide(const char* side, const std::string& rows) {
    SideResult result;
    const ChildRun run = RunSelf("ReportPrint_benchmark", side, rows.c_str(), [&result](std::FILE* input) {
        char name[64];
        double value = 0;
        while (std::fscanf(input, "%63s %lf", name, &value) == 2) {
            if (std::strcmp(name, "pages") == 0)
                result.pages = static_cast<int>(value);
            else if (std::strcmp(name, "wall") == 0)
                result.wall = value;
            else if (std::strcmp(name, "cpu") == 0)
                result.cpu = value;
            else if (std::strcmp(name, "bytes") == 0)
                result.bytes = static_cast<long>(value);
        }
    });
    result.ok = run.ok;
    result.peakKiB = run.peakKiB;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && (std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "canvas") == 0))
        return RunChild(argv[1], std::atoi(argv[2]));
    const std::string rows = argc >= 2 ? argv[1] : "20000";
    const SideResult report = RunSide("report", rows);
    const SideResult canvas = RunSide("canvas", rows);
    if (!report.ok || !canvas.ok) {
        std::fprintf(stderr, "a side failed (report %d, canvas %d)\n", report.ok, canvas.ok);
        return 1;
    }
    std::printf("%s rows, eight fields, landscape PDF\n", rows.c_str());
    std::printf("%-16s %12s %12s %8s\n", "", "report", "canvas", "ratio");
    std::printf("%-16s %12d %12d\n", "pages", report.pages, canvas.pages);
    std::printf("%-16s %12.3f %12.3f %8.2f\n", "wall s", report.wall, canvas.wall, report.wall / canvas.wall);
    std::printf("%-16s %12.1f %12.1f %8.2f\n", "pages per s", report.pages / report.wall, canvas.pages / canvas.wall,
                (report.pages / report.wall) / (canvas.pages / canvas.wall));
    std::printf("%-16s %12.3f %12.3f %8.2f\n", "CPU s", report.cpu, canvas.cpu, report.cpu / canvas.cpu);
    std::printf("%-16s %12ld %12ld %8.2f\n", "peak KiB", report.peakKiB, canvas.peakKiB,
                static_cast<double>(report.peakKiB) / static_cast<double>(canvas.peakKiB));
    std::printf("%-16s %12ld %12ld\n", "PDF bytes", report.bytes, canvas.bytes);
    return 0;
}
