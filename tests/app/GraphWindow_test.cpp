// The graph window over a started main window: its caption and numbering, the chart's title (with and without
// a description), series, fonts and legend as made, the series buttons with their hints, the percent button
// that shows every series and gives the hidden ones back when it comes up again, the counts per group that a
// readings window hands it, printing through the program's printer to a PDF read back by poppler, and Copy
// giving an image on the clipboard.
#include "app/frmData.h"
#include "app/frmGraph.h"
#include "app/frmMain.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Chart.h"
#include "framework/Clipboard.h"
#include "framework/FileDialog.h"
#include "framework/GlyphButton.h"
#include "framework/Printer.h"
#include "framework/SpeedButton.h"
#include "framework/Windows.h"
#include "tests/app/LibraryMainWindow.h"
#include "tests/app/StartedMainWindow.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

namespace fs = std::filesystem;
using fw::ChartAxisKind;

class GraphWindowTest : public test::StartedMainWindow {
protected:
    // A graph of a window that is no readings window (numbered 1), with three groups.
    TfrmGraph* MakeGraph(const std::string& description = "Cold store") {
        auto* graph = fw::Create<TfrmGraph>(form_, "Readings", "100234", description);
        graph->AddGroup("Chicken", 1, 5, 2);
        graph->AddGroup("Rice", 0, 3, 0);
        graph->AddGroup("Soup", 4, 0, 1);
        graph->SetBottomAxisTitle("Products");
        return graph;
    }

    // The three series' visibility and the three series buttons' states, under/ok/over.
    static std::vector<bool> Shown(const TfrmGraph& graph) {
        return {graph.chtVindalux->SeriesVisible(TfrmGraph::kSeriesUnder),
                graph.chtVindalux->SeriesVisible(TfrmGraph::kSeriesOk),
                graph.chtVindalux->SeriesVisible(TfrmGraph::kSeriesOver)};
    }
    static std::vector<bool> Down(const TfrmGraph& graph) {
        return {graph.sbtUnder->Down(), graph.sbtOk->Down(), graph.sbtOver->Down()};
    }
};

TEST_F(GraphWindowTest, AGraphIsMadeWithItsCaptionTitleSeriesAndButtons) {
    TfrmGraph* graph = MakeGraph();
    EXPECT_EQ(graph->WindowClass(), ChildWindowClass::kGraph);
    EXPECT_EQ(graph->GraphNumber(), 1);
    EXPECT_EQ(graph->Caption(), "Readings Graph 1");
    fw::Chart& chart = *graph->chtVindalux;
    EXPECT_EQ(chart.TitleLines(), (std::vector<std::string>{"Kestralogix S/N 100234; Cold store"}));
    EXPECT_EQ(chart.AxisTitle(ChartAxisKind::caLeft), "Number of Readings");
    EXPECT_EQ(chart.AxisTitle(ChartAxisKind::caBottom), "Products");
    EXPECT_TRUE(chart.LegendReversed());
    EXPECT_EQ(chart.Stacking(), fw::ChartStacking::csCounts);

    struct Series {
        std::string title;
        fw::Color color;
        std::vector<double> values;
    };
    const std::vector<Series> series = {
        {"under", fw::clBlue, {1, 0, 4}}, {"ok", fw::clGreen, {5, 3, 0}}, {"over", fw::clRed, {2, 0, 1}}};
    ASSERT_EQ(chart.SeriesCount(), 3);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(series[s].title);
        EXPECT_EQ(chart.SeriesTitle(s), series[s].title);
        EXPECT_EQ(chart.SeriesColor(s), series[s].color);
        EXPECT_TRUE(chart.SeriesVisible(s));
        ASSERT_EQ(chart.ValueCount(s), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(chart.Value(s, i), series[s].values[i]);
        }
        EXPECT_EQ(chart.ValueLabel(s, 0), "Chicken");
        EXPECT_EQ(chart.ValueLabel(s, 2), "Soup");
    }
    // On screen the labels are the groups' keys as they are.
    EXPECT_EQ(chart.CategoryLabel(ChartAxisKind::caBottom, 1), "Rice");

    struct FontCase {
        const char* name;
        fw::Font& font;
        int height;
        bool bold;
    };
    for (const FontCase& c : {FontCase{"title", chart.TitleFont(), 19, true},
                              FontCase{"left axis title", chart.AxisTitleFont(ChartAxisKind::caLeft), 16, true},
                              FontCase{"bottom axis title", chart.AxisTitleFont(ChartAxisKind::caBottom), 16, true},
                              FontCase{"legend", chart.LegendFont(), 13, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.Name(), "Arial");
        EXPECT_EQ(c.font.Height(), -c.height);
        EXPECT_EQ((c.font.Style() & fw::fsBold) != 0, c.bold);
    }

    struct ButtonCase {
        fw::SpeedButton* button;
        bool down;
        const char* hint;
    };
    for (const ButtonCase& c : {ButtonCase{graph->sbtPercent, false, "When down this shows stacked percent histogram"},
                                ButtonCase{graph->sbtOver, true, "Show/hide readings above specification"},
                                ButtonCase{graph->sbtOk, true, "Show/hide readings within specification"},
                                ButtonCase{graph->sbtUnder, true, "Show/hide readings below specification"}}) {
        SCOPED_TRACE(c.hint);
        EXPECT_TRUE(c.button->Toggle());
        EXPECT_EQ(c.button->Down(), c.down);
        EXPECT_EQ(c.button->Hint(), c.hint);
        EXPECT_TRUE(c.button->ShowHint());
    }
}

TEST_F(GraphWindowTest, AnEmptyDescriptionLeavesTheSeparatorOutOfTheTitle) {
    TfrmGraph* graph = MakeGraph("");
    EXPECT_EQ(graph->chtVindalux->TitleLines(), (std::vector<std::string>{"Kestralogix S/N 100234"}));
}

TEST_F(GraphWindowTest, PercentShowsEverySeriesAndGivesTheHiddenOnesBackWhenItComesUp) {
    TfrmGraph* graph = MakeGraph();
    struct Step {
        const char* name;
        fw::SpeedButton* TfrmGraph::*button;
        fw::ChartStacking stacking;
        const char* leftTitle;
        std::vector<bool> shown;
    };
    const std::vector<Step> steps = {
        {"over hidden", &TfrmGraph::sbtOver, fw::ChartStacking::csCounts, "Number of Readings", {true, true, false}},
        {"under hidden", &TfrmGraph::sbtUnder, fw::ChartStacking::csCounts, "Number of Readings", {false, true, false}},
        {"percent down: all three shown",
         &TfrmGraph::sbtPercent,
         fw::ChartStacking::csPercent,
         "Percentage of Readings",
         {true, true, true}},
        {"ok hidden while in percent",
         &TfrmGraph::sbtOk,
         fw::ChartStacking::csPercent,
         "Percentage of Readings",
         {true, false, true}},
        {"percent up: the remembered states come back",
         &TfrmGraph::sbtPercent,
         fw::ChartStacking::csCounts,
         "Number of Readings",
         {false, true, false}},
        {"under shown again",
         &TfrmGraph::sbtUnder,
         fw::ChartStacking::csCounts,
         "Number of Readings",
         {true, true, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (graph->*step.button)->PerformClick();
        EXPECT_EQ(graph->chtVindalux->Stacking(), step.stacking);
        EXPECT_EQ(graph->chtVindalux->AxisTitle(ChartAxisKind::caLeft), step.leftTitle);
        EXPECT_EQ(Shown(*graph), step.shown);
        EXPECT_EQ(Down(*graph), step.shown);
    }
}

TEST_F(GraphWindowTest, ClosingTheWindowFreesIt) {
    TfrmGraph* graph = MakeGraph();
    graph->Show();
    fw::ProcessMessages();
    const uint64_t serial = graph->ObjectSerial();
    graph->Close();
    fw::ProcessMessages();
    EXPECT_FALSE(fw::IsLiveObject(graph, serial));
}

// The program's printer on its PDF entry for one test, the former one put back afterwards; the save dialog
// that asks for the PDF file is answered with a file in a folder of the test's.
class GraphPrintTest : public GraphWindowTest {
protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        former_ = fw::SetPrinter(nullptr);
        output_ = dir_.File("graph.pdf");
        formerDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            ++asked_;
            session.TypeName(output_);
            EXPECT_TRUE(session.Accept());
        });
    }
    void TearDown() override {
        fw::SetFileDialogHandlerForTests(std::move(formerDialogs_));
        fw::SetPrinter(std::move(former_));
    }

    test::TempDir dir_{"graph-print"};
    std::string output_;
    int asked_ = 0;

private:
    std::unique_ptr<fw::Printer> former_;
    fw::FileDialogHandler formerDialogs_;
};

TEST_F(GraphPrintTest, PrintingPutsTheChartOnOnePageOfThePrinter) {
    TfrmGraph* graph = MakeGraph();
    graph->sbtOver->PerformClick();
    graph->Print();
    EXPECT_EQ(asked_, 1);
    ASSERT_TRUE(fs::exists(output_));
    const std::string info = test::ToolOutput("pdfinfo", {output_});
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    const std::string textFile = dir_.File("graph.txt");
    test::ToolOutput("pdftotext", {"-layout", output_, textFile});
    std::ifstream in(textFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* expected : {"Kestralogix S/N 100234; Cold store", "Number of Readings", "Products", "Chicken",
                                 "Rice", "Soup", "under", "ok"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_EQ(text.find("over"), std::string::npos) << "the hidden series stays out of the legend";
    // The shown window is left as it was: solid series, its own fonts, the hidden series still hidden.
    EXPECT_EQ(graph->chtVindalux->SeriesPattern(TfrmGraph::kSeriesOk), fw::ChartFillPattern::cfSolid);
    EXPECT_EQ(graph->chtVindalux->TitleFont().Height(), -19);
    EXPECT_FALSE(graph->chtVindalux->SeriesVisible(TfrmGraph::kSeriesOver));
    // A page picture beside the screenshots, for a person to look at.
    const fs::path pictures = fs::path(KX_TEST_BINARY_DIR) / "screenshots" / "GraphPrintTest.Printing";
    fs::create_directories(pictures);
    test::ToolOutput("pdftoppm", {"-png", "-r", "60", output_, (pictures / "page").string()});
}

TEST_F(GraphWindowTest, ThePrintedBottomLabelsGetTwoSpacesAndTheShownOnesNone) {
    TfrmGraph* graph = MakeGraph();
    std::string shown = "Rice";
    graph->chtVindaluxGetAxisLabel(graph->chtVindalux, ChartAxisKind::caBottom, 1, shown);
    EXPECT_EQ(shown, "Rice");
    fw::Chart other(nullptr);
    for (const auto& [axis, expected] :
         {std::pair{ChartAxisKind::caBottom, "Rice  "}, std::pair{ChartAxisKind::caLeft, "Rice"}}) {
        std::string printed = "Rice";
        graph->chtVindaluxGetAxisLabel(&other, axis, 1, printed);
        EXPECT_EQ(printed, expected);
    }
}

TEST_F(GraphWindowTest, CopyPutsTheChartOnTheClipboardAsAnImage) {
    TfrmGraph* graph = MakeGraph();
    graph->Show();
    fw::ProcessMessages();
    fw::SetClipboardText("before");
    graph->CopyToClipboard();
    ASSERT_TRUE(fw::ClipboardHasImage());
    fw::Bitmap picture;
    ASSERT_TRUE(fw::GetClipboardBitmap(picture));
    EXPECT_EQ(picture.Width(), graph->chtVindalux->Width());
    EXPECT_EQ(picture.Height(), graph->chtVindalux->Height());
    // The bars are there: pixels of the series' colours.
    int blue = 0;
    int red = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            blue += picture.Pixel(x, y) == fw::clBlue ? 1 : 0;
            red += picture.Pixel(x, y) == fw::clRed ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 50);
    EXPECT_GT(red, 50);
}

// A readings window opened from a data file the library wrote from the simulated thermometer's sample
// readings, in a main window over the real library.
class GraphOfReadings : public test::LibraryMainWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryMainWindow::SetUp());
        const std::string path = MakeDataFile();
        ASSERT_TRUE(main->OpenDocument(path, false)) << testing::PrintToString(place.BoxTexts());
        readings = ActiveReadings();
        ASSERT_NE(readings, nullptr);
        ASSERT_EQ(readings->rpvVindalux->Items().Count(), 24);
    }

    // Chooses a view in the view selector as the user does.
    void ChooseView(int index) {
        widgets::TZivViewComboBox& selector = *readings->ZivViewComboBox1;
        selector.SetItemIndex(index);
        readings->rpvVindalux->SetActiveViewByTitle(selector.Text());
        ASSERT_TRUE(selector.OnChange);
        selector.OnChange(&selector);
    }

    // Clicks Graph and answers the graph window it made.
    TfrmGraph* ClickGraph() {
        readings->btnGraph->Click();
        fw::ProcessMessages();
        return dynamic_cast<TfrmGraph*>(main->ActiveChildWindow());
    }

    // The bars of a graph: each category's label with its under, ok and over counts.
    struct Bar {
        std::string key;
        std::vector<double> counts;
        bool operator==(const Bar&) const = default;
        friend void PrintTo(const Bar& bar, std::ostream* out) {
            *out << '"' << bar.key << "\" " << testing::PrintToString(bar.counts);
        }
    };
    static std::vector<Bar> BarsOf(const TfrmGraph& graph) {
        std::vector<Bar> bars;
        const fw::Chart& chart = *graph.chtVindalux;
        for (int i = 0; i < chart.ValueCount(TfrmGraph::kSeriesUnder); ++i) {
            bars.push_back({chart.ValueLabel(TfrmGraph::kSeriesUnder, i),
                            {chart.Value(TfrmGraph::kSeriesUnder, i), chart.Value(TfrmGraph::kSeriesOk, i),
                             chart.Value(TfrmGraph::kSeriesOver, i)}});
        }
        return bars;
    }

    TfrmData* readings = nullptr;
};

TEST_F(GraphOfReadings, TheGraphButtonIsEnabledInTheGroupedViewsOnly) {
    for (const int view : {1, 2, 3, 4, 0, 2}) {
        SCOPED_TRACE(view);
        ChooseView(view);
        EXPECT_EQ(readings->btnGraph->Enabled(), view >= 1);
    }
}

TEST_F(GraphOfReadings, EachGroupedViewChartsTheCountsOfItsGroupsInTheViewsOrder) {
    // The scenario's levels counted by hand, but for row 12: the reading whose product the scenario leaves
    // out, which joins the group the window shows it in.
    widgets::TZivDataReportView& report = *readings->rpvVindalux;
    widgets::TZivDataRvItem* row12 = report.Items().GetItem(12);
    const std::string level12 = report.GetFieldAsString(row12, TfrmData::kFieldOk);
    const std::vector<double> counts12 = {
        level12 == "Low" ? 1.0 : 0.0, level12 == "Low" || level12 == "High" ? 0.0 : 1.0, level12 == "High" ? 1.0 : 0.0};
    // The bars with row 12 counted into its group (a new group takes its place in the view's key order).
    const auto with12 = [&](std::vector<Bar> bars, int32_t keyField) {
        const std::string key = report.GetFieldAsString(row12, keyField);
        auto at = std::find_if(bars.begin(), bars.end(), [&](const Bar& bar) { return bar.key >= key; });
        if (at == bars.end() || at->key != key) {
            at = bars.insert(at, Bar{key, {0, 0, 0}});
        }
        for (size_t i = 0; i < 3; ++i) {
            at->counts[i] += counts12[i];
        }
        return bars;
    };
    struct Case {
        int view;
        const char* axisTitle;
        std::vector<Bar> bars;
    };
    // The bars follow the keys as the grouped view meets them: in its group order.
    const std::vector<Case> cases = {
        {1, "Products",
         with12({{"Chicken", {2, 7, 2}}, {"Salad", {1, 3, 1}}, {"Soup", {2, 4, 1}}}, TfrmData::kFieldProduct)},
        {2, "Processes/Locations",
         with12({{"Cold bar", {1, 3, 1}}, {"Fridge", {1, 3, 1}}, {"Hot hold", {2, 4, 1}}, {"Oven", {1, 4, 1}}},
                TfrmData::kFieldLocation)},
        {3, "Users",
         with12({{"", {0, 1, 0}}, {"Anna", {2, 6, 0}}, {"Bob", {2, 2, 3}}, {"Carl", {1, 5, 1}}}, TfrmData::kFieldUser)},
        {4, "Year:Month",
         with12({{"2024:01", {1, 3, 2}}, {"2024:02", {2, 3, 1}}, {"2024:03", {1, 4, 1}}, {"2024:04", {1, 4, 0}}},
                TfrmData::kFieldYearMonth)},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axisTitle);
        ChooseView(c.view);
        TfrmGraph* graph = ClickGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->Caption(), readings->Caption() + " Graph " + std::to_string(++number));
        EXPECT_EQ(graph->chtVindalux->AxisTitle(ChartAxisKind::caBottom), c.axisTitle);
        EXPECT_EQ(graph->chtVindalux->TitleLines(),
                  (std::vector<std::string>{"Kestralogix S/N " + readings->SerialText() + "; " +
                                            readings->DescriptionText()}));
        EXPECT_EQ(BarsOf(*graph), c.bars);
    }
}

TEST_F(GraphOfReadings, OnlyTheSelectedRowsAreChartedWhenSomeAreSelected) {
    ChooseView(1);
    // The groups opened, so that every row has its line to select.
    readings->rpvVindalux->ExpandAll(true);
    for (const int row : {1, 2, 5}) {
        readings->rpvVindalux->Items().GetItem(row)->SetSelected(true);
    }
    ASSERT_EQ(readings->rpvVindalux->GetSelectionCount(), 3);
    TfrmGraph* graph = ClickGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(BarsOf(*graph), (std::vector<Bar>{{"Chicken", {1, 0, 1}}, {"Soup", {0, 1, 0}}}));
    // The graphs go with their readings window.
    const uint64_t serial = graph->ObjectSerial();
    delete readings;
    readings = nullptr;
    EXPECT_FALSE(fw::IsLiveObject(graph, serial));
}

TEST_F(GraphOfReadings, AGraphClosedFirstGoesAloneAndTheReadingsWindowClosedLaterTakesTheOthers) {
    ChooseView(1);
    TfrmGraph* first = ClickGraph();
    TfrmGraph* second = ClickGraph();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const uint64_t firstSerial = first->ObjectSerial();
    const uint64_t secondSerial = second->ObjectSerial();
    first->Close();
    fw::ProcessMessages();
    EXPECT_FALSE(fw::IsLiveObject(first, firstSerial));
    ASSERT_TRUE(fw::IsLiveObject(second, secondSerial));
    // The numbers go on: a closed graph's number is not given again.
    TfrmGraph* third = ClickGraph();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GraphNumber(), 3);
    const uint64_t thirdSerial = third->ObjectSerial();
    // The readings window closed as the user closes it: its remaining graphs go with it, once.
    const uint64_t readingsSerial = readings->ObjectSerial();
    readings->Close();
    fw::ProcessMessages();
    EXPECT_FALSE(fw::IsLiveObject(readings, readingsSerial));
    readings = nullptr;
    EXPECT_FALSE(fw::IsLiveObject(second, secondSerial));
    EXPECT_FALSE(fw::IsLiveObject(third, thirdSerial));
    EXPECT_EQ(main->ActiveChildWindow(), nullptr);
}

// A readings window over the real library whose data file names eight products, "Crème brûlée" among them.
class GraphOfManyProducts : public test::LibraryMainWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryMainWindow::SetUp());
        std::string scenario = test::SampleReadingsScenario();
        std::string entries;
        std::string readingLines;
        const char* const names[] = {"Cr\\xE8me br\\xFBl\\xE9e", "Shepherd's pie"};
        for (size_t i = 0; i < std::size(names); ++i) {
            entries += std::string("entry \"") + names[i] + "\"\nsub \"Fridge\" upper 41.0 lower 33.0\n";
            readingLines +=
                "reading " + std::to_string(4 + i) + " 1 1 38.0 2024-05-01T0" + std::to_string(i) + ":00:00\n";
        }
        scenario.insert(scenario.find("user \"Anna\""), entries);
        scenario += readingLines;
        const std::string path = place.File("desserts.kxd");
        ASSERT_EQ(test::WriteReadingsDataFile(scenario, path), "");
        ASSERT_TRUE(main->OpenDocument(path, false)) << testing::PrintToString(place.BoxTexts());
        readings = ActiveReadings();
        ASSERT_NE(readings, nullptr);
    }

    TfrmData* readings = nullptr;
};

// Grouped by product, the graph opens wide enough for every product's name under its bar, and no wider than
// the main window's area.
TEST_F(GraphOfManyProducts, TheGraphOpensWideEnoughForItsLabels) {
    readings->rpvVindalux->SetActiveView("rvwProduct");
    readings->btnGraph->Click();
    fw::ProcessMessages();
    auto* graph = dynamic_cast<TfrmGraph*>(main->ActiveChildWindow());
    ASSERT_NE(graph, nullptr);
    fw::Chart& chart = *graph->chtVindalux;
    ASSERT_EQ(chart.ValueCount(TfrmGraph::kSeriesOk), 6) << "five products and the reading without one";
    EXPECT_TRUE(chart.CategoryLabelsWhole(chart.Width(), chart.Height()))
        << "graph window " << graph->Width() << " x " << graph->Height();
    EXPECT_LE(graph->Width(), main->ClientWidth());
    const fs::path folder = fs::path(KX_TEST_BINARY_DIR) / "screenshots" / "GraphOfManyProducts";
    fs::create_directories(folder);
    if (const auto picture = fw::GrabWindow(main->Handle())) {
        picture->SaveToFile((folder / "graph-opened.png").string());
    }
}

} // namespace
} // namespace kx::app
