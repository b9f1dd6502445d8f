#pragma once

#include "app/ChildWindow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx::fw {
class Chart;
class Panel;
class SpeedButton;
enum class ChartAxisKind : uint8_t;
} // namespace kx::fw

// The graph window: the readings of a grouped view of a readings window charted as stacked bars, one bar per
// group (product, process/location, user or year:month) made of the readings under, within and over their
// specification. It shows the counts or their percentages, hides and shows each series, prints the chart
// with hatch patterns for paper, and copies it to the clipboard as an image.
namespace kx::app {

class TfrmGraph : public ChildWindow {
public:
    // The series in their order.
    static constexpr int kSeriesUnder = 0;
    static constexpr int kSeriesOk = 1;
    static constexpr int kSeriesOver = 2;

    // A graph child window of Owner (a readings window numbers its graphs; any other owner gives number 1).
    TfrmGraph(fw::Component* owner, const std::string& caption, const std::string& serialText,
              const std::string& descriptionText);
    ~TfrmGraph() override;

    int GraphNumber() const { return graphNumber_; }

    // Adds one group's bar: its under, OK and over counts, labelled with the group's key.
    void AddGroup(const std::string& key, int32_t under, int32_t ok, int32_t over);
    void SetBottomAxisTitle(const std::string& title);
    // As the window first shows: in its normal state it widens until the chart shows every group's label whole
    // under its bar, never beyond the main window's area for document windows.
    void WidenForLabels();

    // --- Commands of the main menu ---
    void Print() override;
    void CopyToClipboard() override;

    // --- Components ---
    fw::Panel* pnlTools = nullptr;
    fw::SpeedButton* sbtPercent = nullptr;
    fw::SpeedButton* sbtOver = nullptr;
    fw::SpeedButton* sbtOk = nullptr;
    fw::SpeedButton* sbtUnder = nullptr;
    fw::Chart* chtVindalux = nullptr;

    void sbtPercentClick(fw::Object* sender);
    void sbtOverClick(fw::Object* sender);
    void sbtOkClick(fw::Object* sender);
    void sbtUnderClick(fw::Object* sender);
    void chtVindaluxGetAxisLabel(fw::Object* sender, fw::ChartAxisKind axis, int categoryIndex, std::string& label);
    // Prints the chart on the program's printer through a hidden copy with hatch patterns and larger fonts.
    // The job is titled with the window's caption; a print the user calls off when asked for its file ends
    // quietly.
    void PrintChart();
    // The hidden copy's chart while PrintChart prints it (null otherwise): what goes on paper.
    fw::Chart* PrintedChart() const { return printedChart_; }

private:
    void BuildComponents();
    void FormClose(fw::Object* sender, fw::CloseAction& action);
    fw::SpeedButton* MakeButton(const char* name, int left, fw::Color color, const std::string& hint,
                                void (TfrmGraph::*handler)(fw::Object*));
    // The series button of a series, and the series of a series button.
    fw::SpeedButton* SeriesButton(int series) const;

    std::string serialText_;
    std::string descriptionText_;
    int graphNumber_ = 1;
    // The three series buttons' states (bit 0 under, 1 ok, 2 over) while percentages are shown.
    uint8_t remembered_ = 0;
    fw::Chart* printedChart_ = nullptr;
};

} // namespace kx::app
