// The readings window and the graph window run whole, in the test's process, as a user runs them with a
// thermometer on the desk: the real program with the real library loaded by name, and the simulated type-7
// thermometer on a pseudo-terminal. Logger > Get Readings with the logon dialog answered gives a window
// whose every cell matches the scenario the simulator was started from; the five views, the graph of each
// grouped view, Edit > Copy, Save As in the five kinds (every file read back: the data file by File > Open,
// the comma-delimited one by Python's csv module), the report and a graph printed through File > Print into
// PDF files named in the program's save dialog and read back by poppler's tools (and a print called off in
// that dialog), and the close question of unsaved readings. One reading is taken at midnight: its time shows
// like any other's. Then the downloads that end without a window: an instrument without readings, a download
// cancelled from the progress panel, and a line that hangs up mid-download.
//
// The expected values are worked out here from the scenario file alone: the names by their indexes, the
// level from the product's limits (a temperature on a limit is within it, as the instrument decides on its
// own tenths of a degree), the temperature in the instrument's scale, the date and the year:month key.
#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/LibraryApi.h"
#include "app/dlgLogon.h"
#include "app/frmData.h"
#include "app/frmGraph.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Application.h"
#include "framework/Chart.h"
#include "framework/Clipboard.h"
#include "framework/ComboBox.h"
#include "framework/DateTime.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "framework/RegionalSettings.h"
#include "framework/SpeedButton.h"
#include "framework/StatusBar.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserClicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx::app {
namespace {

namespace fs = std::filesystem;
using widgets::TZivDataReportView;
using widgets::TZivDataRvItem;

constexpr const char* kCanteen = "readings-canteen.txt";
// The canteen's identity as its scenario gives it: serial bytes 78 56 34 22 and the display text.
constexpr const char* kCanteenCaption = "2234-5678 Canteen";
constexpr const char* kCanteenChartTitle = "Kestralogix S/N 2234-5678; Canteen";
// The canteen's reading of 6 March 2024 at 14:41:21, moved to midnight for the test.
constexpr tools::ThermometerDate kMovedReading{2024, 3, 6, 14, 41, 21};
constexpr tools::ThermometerDate kMidnight{2024, 3, 6, 0, 0, 0};

// ---- What the scenario says the window shows ----

struct ExpectedRow {
    fw::TDateTime when = 0;
    std::string product;
    std::string location;
    std::string user;
    std::string temperature;
    std::string level;
    std::string yearMonth;
    std::string action;
};

std::string Text(const tools::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Tenths of a degree Fahrenheit as the window writes them in the instrument's scale, one decimal. A
// Celsius value is (F - 32) * 5 / 9: in tenths of a tenth it is a multiple of 5/9, never half way between
// two tenths, so rounding it to the nearest tenth is exact.
std::string TemperatureText(int tenthsFahrenheit, bool fahrenheit) {
    int tenths = tenthsFahrenheit;
    if (!fahrenheit) {
        tenths = static_cast<int>(std::lround((tenthsFahrenheit - 320) * 5 / 9.0));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10, std::abs(tenths) % 10);
    return text;
}

std::vector<ExpectedRow> ExpectedRows(const tools::ThermometerScenario& scenario) {
    std::vector<ExpectedRow> rows;
    for (const tools::ThermometerReading& reading : scenario.readings) {
        ExpectedRow row;
        // Entry 0 names the first entry as 1 does.
        const size_t entryIndex = reading.entry == 0 ? 0 : reading.entry - 1u;
        const tools::ThermometerEntry* entry =
            entryIndex < scenario.entries.size() ? &scenario.entries[entryIndex] : nullptr;
        const tools::ThermometerSubEntry* sub =
            entry != nullptr && reading.sub != 0 && reading.sub <= entry->subs.size() ? &entry->subs[reading.sub - 1u]
                                                                                      : nullptr;
        const std::string entryName = entry != nullptr ? Text(entry->name) : "";
        const std::string subName = sub != nullptr ? Text(sub->name) : "";
        row.location = scenario.locationsFirst ? entryName : subName;
        row.product = scenario.locationsFirst ? subName : entryName;
        if (reading.user != 0 && reading.user <= scenario.users.size()) {
            row.user = Text(scenario.users[reading.user - 1u].name);
        }
        row.temperature = TemperatureText(reading.temperature, scenario.fahrenheit);
        row.level = "Ok";
        if (sub != nullptr && reading.temperature < sub->lower) {
            row.level = "Low";
        } else if (sub != nullptr && reading.temperature > sub->upper) {
            row.level = "High";
        }
        if (sub != nullptr && reading.action != 0 && reading.action <= sub->actions.size()) {
            row.action = Text(sub->actions[reading.action - 1u]);
        }
        const tools::ThermometerDate date = tools::ThermometerDateOf(reading.time);
        row.when =
            fw::EncodeDate(date.year, date.month, date.day) + fw::EncodeTime(date.hour, date.minute, date.second, 0);
        char yearMonth[16];
        std::snprintf(yearMonth, sizeof yearMonth, "%04d:%02d", date.year, date.month);
        row.yearMonth = yearMonth;
        rows.push_back(row);
    }
    return rows;
}

struct Counts {
    int under = 0;
    int ok = 0;
    int over = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
    return out << "{under " << counts.under << ", ok " << counts.ok << ", over " << counts.over << "}";
}

// A reading's time as the window shows it: the regional short date and long time, the time also at midnight.
std::string DateTimeText(fw::TDateTime when) {
    const fw::RegionalSettings& regional = fw::CurrentRegionalSettings();
    return fw::FormatDateTime(regional.ShortDateFormat, when) + " " + fw::FormatDateTime(regional.LongTimeFormat, when);
}

// The canteen with its reading of kMovedReading taken at midnight instead.
tools::ThermometerScenario WithMidnightReading(tools::ThermometerScenario scenario) {
    int moved = 0;
    for (tools::ThermometerReading& reading : scenario.readings) {
        if (reading.time == tools::ThermometerSeconds(kMovedReading)) {
            reading.time = tools::ThermometerSeconds(kMidnight);
            ++moved;
        }
    }
    EXPECT_EQ(moved, 1);
    return scenario;
}

// The five views: name, title, the key of a grouped view's rows, and its graph's bottom axis title.
struct ViewCase {
    const char* name;
    const char* title;
    std::string ExpectedRow::*key; // null: ungrouped
    const char* axisTitle;
};

const ViewCase kViews[] = {
    {"rvwDefault", "View ungrouped", nullptr, nullptr},
    {"rvwProduct", "Group by Product", &ExpectedRow::product, "Products"},
    {"rvwLocation", "Group by Process/Location", &ExpectedRow::location, "Processes/Locations"},
    {"rvwUser", "Group by User", &ExpectedRow::user, "Users"},
    {"rvwYearMonth", "Group by Year:Month", &ExpectedRow::yearMonth, "Year:Month"},
};

std::map<std::string, Counts> GroupCounts(const std::vector<ExpectedRow>& rows, std::string ExpectedRow::*key) {
    std::map<std::string, Counts> groups;
    for (const ExpectedRow& row : rows) {
        Counts& counts = groups[row.*key];
        (row.level == "Low" ? counts.under : row.level == "High" ? counts.over : counts.ok) += 1;
    }
    return groups;
}

// The window's cells of a row in field order, as the report view writes them.
std::vector<std::string> CellsOf(TZivDataReportView& view, TZivDataRvItem* item) {
    std::vector<std::string> cells;
    for (int32_t field = 0; field < TfrmData::kFieldCount; ++field) {
        cells.push_back(view.GetFieldAsString(item, field));
    }
    return cells;
}

class ReadingsEndToEnd : public test::ProgramFixture {
protected:
    // Queues the logon dialog's answer: the canteen's first user.
    void AnswerLogon() {
        AnswerForm([](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            dialog->edtUserName->SetText("Anna");
            dialog->edtPassword->SetText("secret");
            dialog->btnOK->PerformClick();
        });
    }

    // A scenario without users: the instrument takes a logon without a name, no dialog.
    static tools::ThermometerScenario WithoutUsers(tools::ThermometerScenario scenario) {
        scenario.users.clear();
        return scenario;
    }

    std::vector<TfrmData*> ReadingsWindows() {
        std::vector<TfrmData*> windows;
        for (ChildWindow* child : Main().ChildWindows()) {
            if (auto* data = dynamic_cast<TfrmData*>(child)) {
                windows.push_back(data);
            }
        }
        return windows;
    }

    std::vector<TfrmGraph*> GraphWindows() {
        std::vector<TfrmGraph*> windows;
        for (ChildWindow* child : Main().ChildWindows()) {
            if (auto* graph = dynamic_cast<TfrmGraph*>(child)) {
                windows.push_back(graph);
            }
        }
        return windows;
    }

    // Chooses a view in the window's view selector as a user does: the list dropped, the title clicked.
    void ChooseView(TfrmData& data, const ViewCase& view) {
        fw::CustomComboBox& combo = *data.ZivViewComboBox1;
        // The last item of that title: recently used titles may stand above the regular items.
        int index = -1;
        for (int i = 0; i < combo.Items().Count(); ++i) {
            if (combo.Items().Strings(i) == view.title) {
                index = i;
            }
        }
        ASSERT_GE(index, 0) << view.title << " is not offered";
        ASSERT_NO_FATAL_FAILURE(test::ChooseComboItem(combo, index));
        ASSERT_EQ(data.rpvVindalux->ActiveView(), view.name);
    }

    // Every row of the window against the scenario, cell by cell, in the order the rows were added.
    void ExpectRows(TfrmData& data, const std::vector<ExpectedRow>& expected) {
        TZivDataReportView& view = *data.rpvVindalux;
        ASSERT_EQ(view.Items().Count(), static_cast<int32_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            TZivDataRvItem* item = view.Items().GetItem(static_cast<int32_t>(i));
            const ExpectedRow& row = expected[i];
            EXPECT_NEAR(item->GetAsDateTime(TfrmData::kFieldDate), row.when, 0.5 / 86400000.0);
            const std::vector<std::string> expectedCells{
                DateTimeText(row.when), row.product, row.location,  row.user,
                row.temperature,        row.level,   row.yearMonth, row.action};
            EXPECT_EQ(CellsOf(view, item), expectedCells);
        }
    }

    // The text Copy gives for these rows of the window in the ungrouped view: the captions of the columns it
    // shows (all but the hidden year:month key), then each row's cells in the order the view shows the rows,
    // tab-separated, a line feed between lines and none at the end.
    static std::string CopyTextOf(TfrmData& data, const std::vector<int>& rows) {
        TZivDataReportView& view = *data.rpvVindalux;
        const std::vector<std::string> captions{"Date / Time",
                                                "Product",
                                                "Process/Location",
                                                "User",
                                                "(\xB0"
                                                "C) Temperature",
                                                "OK ?",
                                                "",
                                                "Corrective Action"};
        auto line = [](const std::vector<std::string>& cells) {
            std::string text;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (i != TfrmData::kFieldYearMonth) {
                    text += (i == 0 ? "" : "\t") + cells[i];
                }
            }
            return text;
        };
        // The rows in the order the view shows them, one line each.
        std::vector<TZivDataRvItem*> items;
        for (int row : rows) {
            items.push_back(view.Items().GetItem(row));
        }
        std::sort(items.begin(), items.end(), [&view](TZivDataRvItem* a, TZivDataRvItem* b) {
            return view.GetOffsetOfData(a) < view.GetOffsetOfData(b);
        });
        std::string text = line(captions);
        for (TZivDataRvItem* item : items) {
            text += "\n" + line(CellsOf(view, item));
        }
        return text;
    }

    // The rows of a data file opened in the program, cell by cell.
    static std::vector<std::vector<std::string>> AllCells(TfrmData& data) {
        std::vector<std::vector<std::string>> cells;
        for (int32_t i = 0; i < data.rpvVindalux->Items().Count(); ++i) {
            cells.push_back(CellsOf(*data.rpvVindalux, data.rpvVindalux->Items().GetItem(i)));
        }
        return cells;
    }

    // File > Save As on the active readings window, the name typed and the type Filter chosen in the dialog:
    // answers the name the dialog held after the type change.
    std::string SaveAs(const std::string& typedName, int filter) {
        std::string nameAfterTypeChange;
        AnswerFileDialog([&](fw::FileDialogSession& session) {
            session.TypeName(typedName);
            session.ChooseFilter(filter);
            nameAfterTypeChange = session.TypedName();
            EXPECT_TRUE(session.Accept());
        });
        ClickMenu(Main().mitFileSaveAs);
        EXPECT_EQ(unansweredFileDialogs, 0);
        return nameAfterTypeChange;
    }

    static std::string FileText(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The steps of the download test, in the order the user takes them on one window.
    void CheckViewsAndGraphs(TfrmData& data, const std::vector<ExpectedRow>& expected);
    void CheckCopy(TfrmData& data);
    void CheckSelectionAcrossViews(TfrmData& data, const std::vector<ExpectedRow>& expected);
    void CheckReportPrint(TfrmData& data, const std::vector<ExpectedRow>& expected, const std::string& folder);
    static void ExpectGroupedPrint(const std::string& text, const std::vector<ExpectedRow>& expected);
    void CheckSaveAs(TfrmData& data, const std::vector<ExpectedRow>& expected, const std::string& folder);
};

// ---- The download, and what the user does with it ----

TEST_F(ReadingsEndToEnd, DownloadedReadingsAreShownChartedCopiedPrintedAndSaved) {
    const tools::ThermometerScenario scenario = WithMidnightReading(Scenario(kCanteen));
    const std::vector<ExpectedRow> expected = ExpectedRows(scenario);
    StartThermometer(scenario);
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();

    bool loggedOn = false;
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        dialog->edtUserName->SetText("Anna");
        dialog->edtPassword->SetText("secret");
        Screenshot("logon", dialog->Handle());
        dialog->btnOK->PerformClick();
        loggedOn = true;
    });
    ClickMenu(main.mitGetReadings);
    EXPECT_TRUE(loggedOn) << "the logon dialog was not shown";
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_TRUE(boxes.empty()) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(main.BusyCount(), 0);
    const std::vector<TfrmData*> windows = ReadingsWindows();
    ASSERT_EQ(windows.size(), 1u) << BoxTexts() << ThermometerLog();
    TfrmData& data = *windows.front();
    EXPECT_TRUE(data.Visible());
    EXPECT_EQ(main.ActiveChildWindow(), &data);
    EXPECT_EQ(data.Caption(), kCanteenCaption);
    EXPECT_TRUE(data.FileName().empty());
    EXPECT_FALSE(data.Saved()) << "readings from the instrument are not saved yet";
    EXPECT_EQ(data.ReadingCount(), scenario.readings.size());
    EXPECT_EQ(data.rpvVindalux->GetField(TfrmData::kFieldTemperature)->Caption(), "(\xB0"
                                                                                  "C) Temperature");
    {
        SCOPED_TRACE("rows");
        ExpectRows(data, expected);
    }

    test::TempDir folder("readings-e2e");
    {
        SCOPED_TRACE("views and graphs");
        CheckViewsAndGraphs(data, expected);
    }
    {
        SCOPED_TRACE("copy");
        CheckCopy(data);
    }
    {
        SCOPED_TRACE("the selection across views");
        CheckSelectionAcrossViews(data, expected);
    }

    // Closing unsaved readings asks whether to save them; Cancel keeps the window as it was.
    {
        SCOPED_TRACE("close with cancel");
        boxes.clear();
        AnswerBoxes({fw::IDCANCEL});
        data.Close();
        fw::ProcessMessages();
        ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
        EXPECT_EQ(boxes[0].text,
                  "Do you want to save the data \"" + std::string(kCanteenCaption) + "\" before closing?");
        EXPECT_EQ(boxes[0].caption, LoadResourceString(1901));
        EXPECT_EQ(boxes[0].flags, fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION);
        ASSERT_EQ(ReadingsWindows().size(), 1u) << "the window went";
        EXPECT_TRUE(data.Visible());
        EXPECT_FALSE(data.Saved());
        boxes.clear();
    }
    {
        SCOPED_TRACE("print the report");
        CheckReportPrint(data, expected, folder.Path());
    }
    {
        SCOPED_TRACE("save as");
        CheckSaveAs(data, expected, folder.Path());
    }
    EXPECT_EQ(CloseProgram(), 0);
    EXPECT_TRUE(boxes.empty()) << "saved readings close without a question\n" << BoxTexts();
}

void ReadingsEndToEnd::CheckViewsAndGraphs(TfrmData& data, const std::vector<ExpectedRow>& expected) {
    // The graph statistics take the selected rows when there are any: a fresh window has none.
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 0);
    int graphNumber = 0;
    for (const ViewCase& view : kViews) {
        SCOPED_TRACE(view.title);
        ASSERT_NO_FATAL_FAILURE(ChooseView(data, view));
        Screenshot(std::string("view-") + view.name);
        EXPECT_EQ(data.btnGraph->Enabled(), view.key != nullptr);
        if (view.key == nullptr) {
            continue;
        }
        const std::vector<TfrmGraph*> before = GraphWindows();
        data.btnGraph->Click();
        fw::ProcessMessages();
        const std::vector<TfrmGraph*> after = GraphWindows();
        ASSERT_EQ(after.size(), before.size() + 1) << "no graph window came";
        TfrmGraph* graph = nullptr;
        for (TfrmGraph* window : after) {
            if (std::find(before.begin(), before.end(), window) == before.end()) {
                graph = window;
            }
        }
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(graph->Visible());
        EXPECT_EQ(graph->GraphNumber(), ++graphNumber);
        EXPECT_EQ(graph->Caption(), std::string(kCanteenCaption) + " Graph " + std::to_string(graphNumber));
        fw::Chart& chart = *graph->chtVindalux;
        EXPECT_EQ(chart.TitleLines(), std::vector<std::string>{kCanteenChartTitle});
        EXPECT_EQ(chart.AxisTitle(fw::ChartAxisKind::caBottom), view.axisTitle);
        EXPECT_EQ(chart.AxisTitle(fw::ChartAxisKind::caLeft), "Number of Readings");

        // One bar per group, each key once, with the group's readings under, within and over their limits.
        const std::map<std::string, Counts> groups = GroupCounts(expected, view.key);
        ASSERT_EQ(chart.ValueCount(TfrmGraph::kSeriesUnder), static_cast<int>(groups.size()));
        ASSERT_EQ(chart.ValueCount(TfrmGraph::kSeriesOk), static_cast<int>(groups.size()));
        ASSERT_EQ(chart.ValueCount(TfrmGraph::kSeriesOver), static_cast<int>(groups.size()));
        std::map<std::string, Counts> shown;
        for (int i = 0; i < chart.ValueCount(TfrmGraph::kSeriesUnder); ++i) {
            const std::string key = chart.ValueLabel(TfrmGraph::kSeriesUnder, i);
            EXPECT_EQ(chart.ValueLabel(TfrmGraph::kSeriesOk, i), key);
            EXPECT_EQ(chart.ValueLabel(TfrmGraph::kSeriesOver, i), key);
            EXPECT_EQ(shown.count(key), 0u) << key << " has two bars";
            shown[key] = {static_cast<int>(chart.Value(TfrmGraph::kSeriesUnder, i)),
                          static_cast<int>(chart.Value(TfrmGraph::kSeriesOk, i)),
                          static_cast<int>(chart.Value(TfrmGraph::kSeriesOver, i))};
        }
        EXPECT_EQ(shown, groups);
        Screenshot(std::string("graph-") + view.name);

        if (graphNumber == 1) {
            // Over hidden, then percent: every series shows; percent off again: over is hidden again.
            graph->sbtOver->Click();
            fw::ProcessMessages();
            EXPECT_FALSE(chart.SeriesVisible(TfrmGraph::kSeriesOver));
            EXPECT_TRUE(chart.SeriesVisible(TfrmGraph::kSeriesOk));
            Screenshot("graph-over-hidden");
            graph->sbtPercent->Click();
            fw::ProcessMessages();
            EXPECT_EQ(chart.Stacking(), fw::ChartStacking::csPercent);
            EXPECT_EQ(chart.AxisTitle(fw::ChartAxisKind::caLeft), "Percentage of Readings");
            for (int series : {TfrmGraph::kSeriesUnder, TfrmGraph::kSeriesOk, TfrmGraph::kSeriesOver}) {
                EXPECT_TRUE(chart.SeriesVisible(series)) << "series " << series;
            }
            EXPECT_TRUE(graph->sbtOver->Down() && graph->sbtOk->Down() && graph->sbtUnder->Down());
            Screenshot("graph-percent");
            graph->sbtPercent->Click();
            fw::ProcessMessages();
            EXPECT_EQ(chart.Stacking(), fw::ChartStacking::csCounts);
            EXPECT_EQ(chart.AxisTitle(fw::ChartAxisKind::caLeft), "Number of Readings");
            EXPECT_FALSE(chart.SeriesVisible(TfrmGraph::kSeriesOver));
            EXPECT_FALSE(graph->sbtOver->Down());
            EXPECT_TRUE(chart.SeriesVisible(TfrmGraph::kSeriesOk) && chart.SeriesVisible(TfrmGraph::kSeriesUnder));
            Screenshot("graph-counts-again");
            graph->sbtOver->Click();
            fw::ProcessMessages();
            EXPECT_TRUE(chart.SeriesVisible(TfrmGraph::kSeriesOver));
        }
        if (graphNumber == 4) {
            // The active graph through the main menu: Print into a PDF file, and Copy as a picture.
            ASSERT_EQ(Main().ActiveChildWindow(), graph);
            const std::string pdf = ScreenshotFolder() + "/graph.pdf";
            {
                SCOPED_TRACE("print called off in the save dialog");
                ChoosePdfPrinter();
                std::error_code ignored;
                fs::remove(pdf, ignored);
                std::string offered;
                AnswerFileDialog([&](fw::FileDialogSession& session) {
                    offered = session.Dialog().FileName;
                    session.Cancel();
                });
                ClickMenu(Main().mitFilePrint);
                EXPECT_EQ(unansweredFileDialogs, 0);
                // Named after the window, in the user's documents or home folder the first time.
                const char* home = std::getenv("HOME");
                ASSERT_NE(home, nullptr);
                EXPECT_EQ(offered.rfind(std::string(home) + "/", 0), 0u) << offered;
                EXPECT_EQ(fs::path(offered).filename().string(), std::string(kCanteenCaption) + " Graph 4.pdf");
                EXPECT_TRUE(fs::is_directory(fs::path(offered).parent_path())) << offered;
                EXPECT_TRUE(boxes.empty()) << "a cancelled print says nothing\n" << BoxTexts();
                EXPECT_FALSE(fs::exists(pdf));
                EXPECT_EQ(graph->PrintedChart(), nullptr);
            }
            // What goes on paper: the copy of the chart being printed, seen while the save dialog asks for the
            // file: hatch patterns in place of colours alone, wide legend boxes, every font 4 points larger.
            bool seen = false;
            PrintToPdf(pdf, [&](const fw::FileDialog&) {
                const fw::Chart* printed = graph->PrintedChart();
                ASSERT_NE(printed, nullptr) << "no chart is being printed";
                ASSERT_NE(printed, &chart);
                seen = true;
                EXPECT_EQ(printed->SeriesPattern(TfrmGraph::kSeriesOk), fw::ChartFillPattern::cfDiagonalCross);
                EXPECT_EQ(printed->SeriesPattern(TfrmGraph::kSeriesOver), fw::ChartFillPattern::cfHorizontal);
                EXPECT_EQ(printed->SeriesPattern(TfrmGraph::kSeriesUnder), fw::ChartFillPattern::cfVertical);
                EXPECT_EQ(printed->LegendColorWidth(), 50);
                auto& shown = const_cast<fw::Chart&>(chart);
                auto& paper = const_cast<fw::Chart&>(*printed);
                struct FontPair {
                    const char* name;
                    fw::Font& shown;
                    fw::Font& printed;
                };
                using fw::ChartAxisKind;
                for (const FontPair& f : {FontPair{"title", shown.TitleFont(), paper.TitleFont()},
                                          FontPair{"legend", shown.LegendFont(), paper.LegendFont()},
                                          FontPair{"left title", shown.AxisTitleFont(ChartAxisKind::caLeft),
                                                   paper.AxisTitleFont(ChartAxisKind::caLeft)},
                                          FontPair{"bottom title", shown.AxisTitleFont(ChartAxisKind::caBottom),
                                                   paper.AxisTitleFont(ChartAxisKind::caBottom)},
                                          FontPair{"left labels", shown.AxisLabelFont(ChartAxisKind::caLeft),
                                                   paper.AxisLabelFont(ChartAxisKind::caLeft)},
                                          FontPair{"bottom labels", shown.AxisLabelFont(ChartAxisKind::caBottom),
                                                   paper.AxisLabelFont(ChartAxisKind::caBottom)}}) {
                    SCOPED_TRACE(f.name);
                    EXPECT_EQ(f.printed.Size(), f.shown.Size() + 4);
                    EXPECT_EQ(f.printed.Name(), f.shown.Name());
                    EXPECT_EQ(f.printed.Style(), f.shown.Style());
                }
                EXPECT_EQ(printed->TitleLines(), chart.TitleLines());
                EXPECT_EQ(printed->AxisTitle(fw::ChartAxisKind::caBottom), "Year:Month");
                // The window shown keeps its own look.
                EXPECT_EQ(chart.SeriesPattern(TfrmGraph::kSeriesOk), fw::ChartFillPattern::cfSolid);
            });
            ClickMenu(Main().mitFilePrint);
            EXPECT_TRUE(seen) << "the program did not ask for the PDF file";
            EXPECT_EQ(unansweredFileDialogs, 0);
            EXPECT_TRUE(boxes.empty()) << BoxTexts();
            ASSERT_TRUE(fs::exists(pdf)) << "the graph was not printed";
            const std::string text = PdfText(pdf);
            EXPECT_NE(text.find(kCanteenChartTitle), std::string::npos) << text;
            EXPECT_NE(text.find("Year:Month"), std::string::npos) << text;
            EXPECT_NE(text.find("Number of Readings"), std::string::npos) << text;
            EXPECT_NE(text.find("2024:03"), std::string::npos) << text;
            EXPECT_EQ(PdfPictures(pdf, "graph-printed"), 1);

            fw::SetClipboardText("before");
            ClickMenu(Main().mitEditCopy);
            EXPECT_FALSE(fw::ClipboardHasText()) << "the graph's copy is a picture";
        }
    }
    // The graphs go; the readings window is the active one again.
    for (TfrmGraph* graph : GraphWindows()) {
        graph->Close();
        fw::ProcessMessages();
    }
    EXPECT_TRUE(WaitUntil([&] { return GraphWindows().empty(); }));
    data.ActivateMDIChild();
    fw::ProcessMessages();
    EXPECT_EQ(Main().ActiveChildWindow(), &data);
    ChooseView(data, kViews[0]);
}

void ReadingsEndToEnd::CheckCopy(TfrmData& data) {
    const int32_t count = data.rpvVindalux->Items().Count();
    std::vector<int> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(i);
    }
    // No row selected: every row.
    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), CopyTextOf(data, all));
    // Select All, then Invert Selection: all rows, then none (all again).
    ClickMenu(Main().mitEditSelectAll);
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), count);
    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), CopyTextOf(data, all));
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 0);
    // Two rows: the header and those two, in the order they were added.
    data.rpvVindalux->Items().GetItem(14)->SetSelected(true);
    data.rpvVindalux->Items().GetItem(3)->SetSelected(true);
    ClickMenu(Main().mitEditCopy);
    const std::string two = fw::GetClipboardText();
    EXPECT_EQ(two, CopyTextOf(data, {3, 14}));
    // Row 14 is the reading without a product; the copy keeps its empty cell.
    EXPECT_NE(two.find("\t\tOven\tAnna\t"), std::string::npos) << two;
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), count - 2);
    ClickMenu(Main().mitEditSelectAll);
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 0);
}

// A row clicked, then Select All and Invert Selection: no row is selected, and grouped by user Graph charts every
// reading and Copy copies every row. Two readings selected stay the two selected when the view changes, and
// Copy takes those two.
void ReadingsEndToEnd::CheckSelectionAcrossViews(TfrmData& data, const std::vector<ExpectedRow>& expected) {
    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[0]));
    widgets::TZivRVListBox& list = data.rpvVindalux->ListBox();
    const int edge = (list.Height() - list.ClientHeight()) / 2;
    test::ClickAt(list, QPoint(edge + 5, edge + 2 * list.RowHeight() + list.RowHeight() / 2));
    ASSERT_EQ(data.rpvVindalux->GetSelectionCount(), 1);
    ClickMenu(Main().mitEditSelectAll);
    ClickMenu(Main().mitEditInvertSelection);
    ASSERT_EQ(data.rpvVindalux->GetSelectionCount(), 0);

    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[3]));
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 0) << "the focused row became selected";
    const std::vector<TfrmGraph*> before = GraphWindows();
    data.btnGraph->Click();
    fw::ProcessMessages();
    TfrmGraph* graph = nullptr;
    for (TfrmGraph* window : GraphWindows()) {
        graph = std::find(before.begin(), before.end(), window) == before.end() ? window : graph;
    }
    ASSERT_NE(graph, nullptr) << "no graph window came";
    double charted = 0;
    for (const int series : {TfrmGraph::kSeriesUnder, TfrmGraph::kSeriesOk, TfrmGraph::kSeriesOver}) {
        for (int i = 0; i < graph->chtVindalux->ValueCount(series); ++i) {
            charted += graph->chtVindalux->Value(series, i);
        }
    }
    EXPECT_EQ(charted, static_cast<double>(expected.size()));
    graph->Close();
    fw::ProcessMessages();
    data.SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(Main().ActiveChildWindow(), &data);
    ClickMenu(Main().mitEditCopy);
    const std::string all = fw::GetClipboardText();
    EXPECT_EQ(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')), expected.size());

    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[0]));
    data.rpvVindalux->Items().GetItem(14)->SetSelected(true);
    data.rpvVindalux->Items().GetItem(3)->SetSelected(true);
    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[3]));
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 2);
    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[0]));
    EXPECT_EQ(data.rpvVindalux->GetSelectionCount(), 2);
    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), CopyTextOf(data, {3, 14}));
    ClickMenu(Main().mitEditSelectAll);
    ClickMenu(Main().mitEditInvertSelection);
}

// The text of a report printed grouped by user, as pdftotext lays it out: the caption row names each column
// once, apart from the others; each group row reads "User : <name> (<count>)"; each reading is a line under its
// user's group row whose cells start where their captions start (within two characters) and that holds no
// user name.
void ReadingsEndToEnd::ExpectGroupedPrint(const std::string& text, const std::vector<ExpectedRow>& expected) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \f") != std::string::npos) {
            lines.push_back(line);
        }
    }
    const std::vector<std::string> captions{"Product",
                                            "Process/Location",
                                            "Date / Time",
                                            "(\xC2\xB0"
                                            "C) Temperature",
                                            "OK ?",
                                            "Corrective Action"};
    const auto header = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("Process/Location") != std::string::npos;
    });
    ASSERT_NE(header, lines.end()) << text;
    std::vector<size_t> columns;
    for (const std::string& caption : captions) {
        const size_t at = header->find(caption);
        ASSERT_NE(at, std::string::npos) << caption << " is not in the caption row: " << *header;
        columns.push_back(at);
    }
    for (size_t i = 1; i < columns.size(); ++i) {
        EXPECT_GT(columns[i], columns[i - 1] + captions[i - 1].size())
            << captions[i - 1] << " runs into " << captions[i] << ": " << *header;
    }
    EXPECT_EQ(header->find("User"), std::string::npos) << "the user's column has no caption: " << *header;

    std::map<std::string, size_t> counts;
    for (const ExpectedRow& row : expected) {
        ++counts[row.user];
    }
    std::string group;
    size_t readings = 0;
    for (auto line = header + 1; line != lines.end(); ++line) {
        if (line->find("Process/Location") != std::string::npos) {
            continue; // the caption row of a further page
        }
        const size_t lead = line->find_first_not_of(' ');
        if (line->compare(lead, 7, "User : ") == 0) {
            group = line->substr(lead + 7);
            group = group.substr(0, group.find(" ("));
            ASSERT_EQ(counts.count(group), 1u) << *line;
            EXPECT_NE(line->find(group + " (" + std::to_string(counts[group]) + ")"), std::string::npos) << *line;
            continue;
        }
        // A reading: found by its time, with its cells under their captions.
        const auto row = std::find_if(expected.begin(), expected.end(), [&](const ExpectedRow& r) {
            return line->find(DateTimeText(r.when)) != std::string::npos;
        });
        if (row == expected.end()) {
            continue; // a page's header or footer line
        }
        ++readings;
        EXPECT_EQ(row->user, group) << *line;
        for (const auto& [name, count] : counts) {
            EXPECT_EQ(line->find(name), std::string::npos) << "a user name in a reading's line: " << *line;
        }
        const std::vector<std::string> cells{row->product,     row->location, DateTimeText(row->when),
                                             row->temperature, row->level,    row->action};
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].empty()) {
                continue;
            }
            const size_t at = line->find(cells[i], i == 0 ? 0 : columns[i - 1] + 1);
            ASSERT_NE(at, std::string::npos) << cells[i] << " is not in " << *line;
            const size_t expectedAt = i == 3 || i == 4 ? at : columns[i]; // numbers and levels may be aligned otherwise
            EXPECT_LE(at > expectedAt ? at - expectedAt : expectedAt - at, 2u)
                << cells[i] << " is not under " << captions[i] << ":\n"
                << *header << "\n"
                << *line;
        }
    }
    EXPECT_EQ(readings, expected.size()) << text;
}

void ReadingsEndToEnd::CheckReportPrint(TfrmData& data, const std::vector<ExpectedRow>& expected,
                                        const std::string& folder) {
    ASSERT_EQ(Main().ActiveChildWindow(), &data);
    const auto answerPrintDialog = [this](bool& answered) {
        AnswerForm([&answered, this](fw::Form& form) {
            auto* dialog = dynamic_cast<widgets::TZivfrmRptVwPrintDlg*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            answered = true;
            EXPECT_EQ(dialog->Caption(), "Print");
            Screenshot("print-dialog", dialog->Handle());
            dialog->btnOk->Click();
        });
    };
    // The graph went to a PDF file before: the save dialog opens in that file's folder, with the window's name.
    const std::string lastFolder = fs::path(ScreenshotFolder()).string();
    const std::string pdf = folder + "/report.pdf";
    {
        SCOPED_TRACE("print called off in the save dialog");
        ChoosePdfPrinter();
        bool answered = false;
        answerPrintDialog(answered);
        std::string offered;
        AnswerFileDialog([&](fw::FileDialogSession& session) {
            offered = session.Dialog().FileName;
            session.Cancel();
        });
        ClickMenu(Main().mitFilePrint);
        EXPECT_TRUE(answered) << "the print dialog was not shown";
        EXPECT_EQ(unansweredFileDialogs, 0);
        EXPECT_TRUE(unansweredForms.empty());
        EXPECT_EQ(offered, lastFolder + "/" + kCanteenCaption + ".pdf");
        EXPECT_TRUE(boxes.empty()) << "a cancelled print says nothing\n" << BoxTexts();
        EXPECT_FALSE(fs::exists(pdf));
    }
    bool answered = false;
    answerPrintDialog(answered);
    PrintToPdf(pdf);
    ClickMenu(Main().mitFilePrint);
    EXPECT_TRUE(answered) << "the print dialog was not shown";
    EXPECT_EQ(unansweredFileDialogs, 0);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_TRUE(fs::exists(pdf)) << "the report was not printed";
    const std::string text = PdfText(pdf);
    for (const char* word : {"Date / Time", "Process/Location", "Corrective Action", "Walk-in fridge", "Lasagne",
                             "Move to freezer", "Carla"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << " is not in the printout:\n" << text;
    }
    // Every reading is a line of the printout: its date and time (midnight's too), user and temperature.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    for (const ExpectedRow& row : expected) {
        const std::string when = DateTimeText(row.when);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.find(when) != std::string::npos; });
        ASSERT_NE(line, lines.end()) << when << " is not in the printout:\n" << text;
        EXPECT_NE(line->find(row.user), std::string::npos) << *line;
        EXPECT_NE(line->find(row.temperature), std::string::npos) << *line;
    }
    EXPECT_GE(PdfPictures(pdf, "report-printed"), 1);

    // Grouped by user, every group opened for the print: the group rows with their captions and counts, the
    // detail rows under them with the user's column blank, and each column's caption over its own column.
    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[3]));
    const std::string grouped = folder + "/report-by-user.pdf";
    answered = false;
    answerPrintDialog(answered);
    PrintToPdf(grouped);
    ClickMenu(Main().mitFilePrint);
    EXPECT_TRUE(answered) << "the print dialog was not shown";
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_TRUE(fs::exists(grouped)) << "the grouped report was not printed";
    EXPECT_GE(PdfPictures(grouped, "report-by-user-printed"), 1);
    ExpectGroupedPrint(PdfText(grouped), expected);
    ASSERT_NO_FATAL_FAILURE(ChooseView(data, kViews[0]));
}

void ReadingsEndToEnd::CheckSaveAs(TfrmData& data, const std::vector<ExpectedRow>& expected,
                                   const std::string& folder) {
    const std::vector<std::vector<std::string>> shownCells = AllCells(data);
    // The exports: the type change rewrites the typed name's extension; the window keeps its name.
    struct Export {
        const char* typed;
        int filter;
        const char* written;
    };
    const Export exports[] = {
        {"canteen.kxd", 2, "canteen.csv"},
        {"canteen.kxd", 3, "canteen.slk"},
        {"canteen-tab.kxd", 4, "canteen-tab.txt"},
        {"canteen-space.kxd", 5, "canteen-space.txt"},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.written);
        const std::string path = folder + "/" + e.written;
        EXPECT_EQ(SaveAs(folder + "/" + e.typed, e.filter), path);
        EXPECT_TRUE(boxes.empty()) << BoxTexts();
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(data.Caption(), kCanteenCaption);
        EXPECT_TRUE(data.FileName().empty());
        EXPECT_FALSE(data.Saved());
    }
    // Python's csv module reads the comma-delimited file: a heading and a line of eight cells per reading,
    // with the names, the temperature and the corrective action of each.
    {
        const std::string script = "import csv, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                   "    for row in csv.reader(f):\n"
                                   "        print(len(row), '|'.join(row[2:6] + row[7:8]), sep='|')\n";
        int status = -1;
        const std::string output = RunTool("python3", {"-c", script, folder + "/canteen.csv"}, status);
        EXPECT_EQ(status, 0) << output;
        std::istringstream lines(output);
        std::vector<std::string> read;
        for (std::string line; std::getline(lines, line);) {
            read.push_back(line);
        }
        ASSERT_EQ(read.size(), expected.size() + 1) << output;
        EXPECT_EQ(read[0].substr(0, 2), "8|") << read[0];
        for (size_t i = 0; i < expected.size(); ++i) {
            const ExpectedRow& row = expected[i];
            EXPECT_EQ(read[i + 1], "8|" + row.product + "|" + row.location + "|" + row.user + "|" + row.temperature +
                                       "|" + row.action)
                << "reading " << i;
        }
    }
    // The SYLK file is one, and the two text files hold every product and user.
    EXPECT_EQ(FileText(folder + "/canteen.slk").rfind("ID;", 0), 0u);
    for (const char* name : {"canteen-tab.txt", "canteen-space.txt"}) {
        const std::string text = FileText(folder + "/" + name);
        for (const char* word : {"Walk-in fridge", "Lasagne", "Carla", "Move to freezer"}) {
            EXPECT_NE(text.find(word), std::string::npos) << word << " is not in " << name;
        }
    }

    // The data file: the window takes its name and is saved; the file is a recent file.
    // A name no file has yet: the full path of an existing file, typed into the dialog's name field, comes
    // back as the bare file name, and the file would go into the dialog's current folder.
    const std::string dataFile = folder + "/canteen-readings.kxd";
    EXPECT_EQ(SaveAs(folder + "/canteen-readings.csv", 1), dataFile);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_TRUE(fs::exists(dataFile));
    EXPECT_EQ(data.FileName(), dataFile);
    EXPECT_EQ(data.Caption(), dataFile);
    EXPECT_TRUE(data.Saved());
    ASSERT_FALSE(Main().GetSettings().RecentFiles()->empty());
    EXPECT_EQ(Main().GetSettings().RecentFiles()->front(), dataFile);

    // File > Open of the data file the window shows: no second window on the file, this one comes to the front.
    const auto openDataFile = [&] {
        AnswerFileDialog([&](fw::FileDialogSession& session) {
            session.TypeName(dataFile);
            EXPECT_TRUE(session.Accept());
        });
        ClickMenu(Main().mitFileOpen);
        EXPECT_TRUE(boxes.empty()) << BoxTexts();
    };
    openDataFile();
    ASSERT_EQ(ReadingsWindows(), std::vector<TfrmData*>{&data});
    EXPECT_EQ(Main().ActiveChildWindow(), &data);

    // Closed (saved: without a question) and opened again: a window with the same rows.
    data.Close();
    fw::ProcessMessages();
    ASSERT_TRUE(WaitUntil([&] { return ReadingsWindows().empty(); }));
    openDataFile();
    const std::vector<TfrmData*> windows = ReadingsWindows();
    ASSERT_EQ(windows.size(), 1u);
    TfrmData* reopened = windows[0];
    EXPECT_EQ(reopened->Caption(), dataFile);
    EXPECT_TRUE(reopened->Saved());
    EXPECT_EQ(AllCells(*reopened), shownCells);
    ExpectRows(*reopened, expected);
    Screenshot("reopened");
}

// ---- Downloads that end without a window ----

TEST_F(ReadingsEndToEnd, DownloadsThatEndWithoutAWindow) {
    StartThermometer(Scenario("readings-none.txt"));
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();

    {
        SCOPED_TRACE("an instrument without readings");
        AnswerLogon();
        ClickMenu(main.mitGetReadings);
        EXPECT_TRUE(unansweredForms.empty());
        ASSERT_EQ(boxes.size(), 1u) << BoxTexts() << ThermometerLog();
        EXPECT_EQ(boxes[0].text, "There are no readings in the attached Kestralogix.");
        EXPECT_EQ(boxes[0].caption, LoadResourceString(1901));
        EXPECT_EQ(boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        EXPECT_TRUE(main.ChildWindows().empty());
        EXPECT_EQ(main.BusyCount(), 0);
    }

    // The kitchen's four hundred readings take a few seconds at the line's own pace.
    const tools::ThermometerScenario kitchen = WithoutUsers(Scenario("program-kitchen.txt"));
    {
        SCOPED_TRACE("cancelled from the progress panel");
        boxes.clear();
        StartThermometer(kitchen, true);
        boxHook = [](const test::RecordedBox& box) { return box.text == LoadResourceString(1212) ? fw::IDYES : 0; };
        bool clicked = false;
        WhenDuringRun([this] { return AreaReads(2) >= 1; },
                      [&] {
                          Screenshot("downloading");
                          test::ClickStatusPanel(*Main().StatusBar1, 0); // the progress panel
                          clicked = true;
                      });
        ClickMenu(main.mitGetReadings);
        boxHook = nullptr;
        EXPECT_TRUE(clicked) << "the download ended before the click";
        ASSERT_EQ(boxes.size(), 1u) << "only the cancel question\n" << BoxTexts();
        EXPECT_EQ(boxes[0].text, LoadResourceString(1212));
        EXPECT_EQ(boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
        EXPECT_TRUE(main.ChildWindows().empty());
        EXPECT_EQ(main.BusyCount(), 0);
        Screenshot("cancelled");
    }

    {
        SCOPED_TRACE("a hang-up mid-download");
        boxes.clear();
        StartThermometer(kitchen, true);
        // Once the readings are being read, the next read's reply is cut off by a hang-up.
        WhenDuringRun([this] { return AreaReads(2) >= 1; },
                      [this] {
                          size_t reads = 0;
                          for (const tools::ThermometerLogEntry& entry : Thermometer().Log()) {
                              reads += entry.command == 0xD4 ? 1 : 0;
                          }
                          AddThermometerFault("fault D4 " + std::to_string(reads + 1) + "+ hang-up-after 12");
                      });
        // The library's message for the lost line is its question whether to try again; No ends the download.
        const std::string question = LoadResourceString(8636) + " " + LoadResourceString(8600);
        AnswerBoxes({fw::IDNO});
        ClickMenu(main.mitGetReadings);
        EXPECT_TRUE(Thermometer().HungUp()) << ThermometerLog();
        ASSERT_EQ(boxes.size(), 1u) << BoxTexts() << ThermometerLog();
        EXPECT_EQ(boxes[0].text, question);
        EXPECT_EQ(boxes[0].caption, LoadResourceString(1901));
        EXPECT_EQ(boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
        EXPECT_TRUE(main.ChildWindows().empty());
        EXPECT_EQ(main.BusyCount(), 0);
        Screenshot("hung-up");
    }
    boxes.clear();
    EXPECT_EQ(CloseProgram(), 0);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
}

// ---- The progress bar of a download ----

// Logger > Get Readings of three thousand readings at the line's own pace, by a user who logs on through the
// dialog, the progress panel's percentage sampled every 25 ms from the click to the end and once more while the
// dialog shows: the bar reads 0 until the instrument has answered, then follows the bytes the instrument has
// sent against all it sends for the download, within a few percent, never moving back, and at the end it is
// full. Nothing reads "almost done" while the other kinds of instrument are looked for or over the dialog.
TEST_F(ReadingsEndToEnd, TheProgressBarFollowsTheBytesOfAPacedDownload) {
    tools::ThermometerScenario scenario = Scenario("readings-large.txt");
    ASSERT_EQ(scenario.readings.size(), 3000u);
    scenario.users.push_back({{'A', 'n', 'n', 'a'}, "1234", {'s', 'e', 'c', 'r', 'e', 't'}, 0});
    StartThermometer(scenario, true);
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();

    ProgressSample atLogon;
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        atLogon = SampleProgress();
        Screenshot("the-bar-at-logon");
        dialog->edtUserName->SetText("Anna");
        dialog->edtPassword->SetText("secret");
        dialog->btnOK->PerformClick();
    });
    StartProgressSampling();
    ClickMenu(main.mitGetReadings);
    size_t total = 0;
    const std::vector<ProgressSample> samples = StopProgressSampling(total);
    EXPECT_TRUE(unansweredForms.empty());
    ASSERT_EQ(ReadingsWindows().size(), 1u) << BoxTexts();
    EXPECT_EQ(ReadingsWindows()[0]->rpvVindalux->Items().Count(), 3000);
    EXPECT_DOUBLE_EQ(main.ProgressPercent(), 100.0);
    ASSERT_GT(total, 30000u);

    const auto expectFollows = [total](const ProgressSample& sample) {
        const double low = 100.0 * static_cast<double>(sample.sentBefore) / static_cast<double>(total);
        const double high = 100.0 * static_cast<double>(sample.sentWith) / static_cast<double>(total);
        EXPECT_GE(sample.percent, low - 4.0)
            << "bytes sent " << sample.sentBefore << " to " << sample.sentWith << " of " << total;
        EXPECT_LE(sample.percent, high + 4.0)
            << "bytes sent " << sample.sentBefore << " to " << sample.sentWith << " of " << total;
    };
    {
        SCOPED_TRACE("while the logon dialog shows");
        EXPECT_GT(atLogon.sentWith, 0u) << "the dialog came before the instrument answered";
        expectFollows(atLogon);
    }
    size_t beforeAnyByte = 0;
    double last = 0;
    for (const ProgressSample& sample : samples) {
        if (sample.sentWith == 0) {
            ++beforeAnyByte;
            EXPECT_EQ(sample.percent, 0.0) << "before the instrument answered";
        }
        expectFollows(sample);
        EXPECT_GE(sample.percent, last) << "the bar moved back";
        last = sample.percent;
    }
    EXPECT_GT(beforeAnyByte, 20u) << "too few samples while the instrument was looked for";
    EXPECT_GT(samples.size(), 400u) << "too few samples";
    AnswerBoxes({fw::IDNO});
    EXPECT_EQ(CloseProgram(), 0);
}

} // namespace
} // namespace kx::app
