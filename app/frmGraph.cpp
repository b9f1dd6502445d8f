/*
 * Builds a window with a tool bar and a stacked chart, fills the chart one group at a time, and
 * prints it from a separate copy. The constructor makes the buttons, the chart and its three empty
 * series first, so groups can be added as soon as it returns; widening for the labels makes sense
 * only after the groups are in. The series numbers tie everything together: they index the title,
 * colour and pattern tables, select the buttons and give the bits of the remembered button states.
 * Clicks act on the shown chart only, while printing dresses a temporary chart and leaves the one
 * on screen as it was.
 */
#include "app/frmGraph.h"

#include "app/AppGlobals.h"
#include "app/frmData.h"
#include "framework/Bitmap.h"
#include "framework/Chart.h"
#include "framework/ControlPlacement.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Format.h"
#include "framework/Panel.h"
#include "framework/Printer.h"
#include "framework/SpeedButton.h"

#include <algorithm>
#include <string>

namespace kx::app {

namespace {

constexpr int kToolBarHeight = 30;
constexpr int kButtonSize = 25;
constexpr int kSwatchSize = 13;
// Points the print copy's fonts grow by, and the width of its legend's colour boxes.
constexpr int kPrintFontGrowth = 4;
constexpr int kPrintLegendColorWidth = 50;
// The steps in which the window widens for its labels.
constexpr int kWidenStep = 20;

// Indexed by kSeriesUnder, kSeriesOk and kSeriesOver (0, 1, 2), as are the two tables below, so
// the entries must stay in that order. A further series would need an entry in each table and a
// case in SeriesButton.
const char* const kSeriesTitles[] = {"under", "ok", "over"};
constexpr fw::Color kSeriesColors[] = {fw::clBlue, fw::clGreen, fw::clRed};
// Fill patterns on paper, where colours may print alike.
constexpr fw::ChartFillPattern kPrintPatterns[] = {
    fw::ChartFillPattern::cfVertical, fw::ChartFillPattern::cfDiagonalCross, fw::ChartFillPattern::cfHorizontal};

void SetArial(fw::Font& font, int height, bool bold) {
    font.SetName("Arial");
    // Callers give a positive height and the font receives it negated: 19 for the title becomes
    // -19.
    font.SetHeight(-height);
    font.SetStyle(bold ? fw::fsBold : 0);
}

void Grow(fw::Font& font, int points) {
    font.SetSize(font.Size() + points);
}

// A series button's picture: a square in the series' colour with a dark frame.
void SetSwatch(fw::SpeedButton& button, fw::Color color) {
    // The fill comes before the frame because both cover the same square; the other way round the
    // colour would paint over the frame.
    fw::Bitmap swatch;
    swatch.SetSize(kSwatchSize, kSwatchSize);
    fw::Canvas& canvas = swatch.GetCanvas();
    canvas.GetBrush().SetColor(color);
    canvas.FillRect({0, 0, kSwatchSize, kSwatchSize});
    canvas.GetBrush().SetColor(fw::clBlack);
    canvas.FrameRect({0, 0, kSwatchSize, kSwatchSize});
    button.SetGlyph(swatch);
}

// The copy of a graph that is printed: a form of its own, never shown and no child window, holding a chart
// that takes over the shown chart's settings and series and is then dressed for paper.
class TfrmGraphPrintCopy : public fw::Form {
public:
    explicit TfrmGraphPrintCopy(const std::string& caption, const fw::Rect& chartBounds) : fw::Form(nullptr) {
        BeginLoading();
        SetName("frmGraphPrintCopy");
        SetVisible(false);
        SetCaption(caption);
        // The form takes the size of the shown chart and the copy fills it, so the printed chart
        // starts from the proportions seen on screen.
        SetBounds(0, 0, chartBounds.Width(), chartBounds.Height());
        chtVindalux =
            fw::PlaceControl<fw::Chart>(this, this, "chtVindalux", 0, 0, chartBounds.Width(), chartBounds.Height());
        EndLoading();
    }

    fw::Chart* chtVindalux = nullptr;
};

} // namespace

TfrmGraph::TfrmGraph(fw::Component* owner, const std::string& caption, const std::string& serialText,
                     const std::string& descriptionText)
    : ChildWindow(owner, ChildWindowClass::kGraph), serialText_(serialText), descriptionText_(descriptionText) {
    // The graphs of one readings window are numbered 1, 2, 3, ...
    if (auto* readings = dynamic_cast<TfrmData*>(owner)) {
        // Each call takes the next number from the readings window, so it is made once per graph
        // and before the caption that shows it. With any other owner the number stays at 1.
        graphNumber_ = readings->NextGraphNumber();
    }
    BuildComponents();
    SetCaption(fw::Format(LoadResourceString(1208), {caption, graphNumber_}));

    chtVindalux->ClearTitle();
    // The description is optional: a serial text of "123" with the description "Lab" ends the
    // title in "123; Lab", and without one no separator is left dangling.
    std::string title = LoadResourceString(1207) + serialText_;
    if (!descriptionText_.empty()) {
        title += "; " + descriptionText_;
    }
    chtVindalux->AddTitleLine(title);
    chtVindalux->SetAxisTitle(fw::ChartAxisKind::caLeft, LoadResourceString(1201));
    SetOpened(true);
    DoCreate();
}

TfrmGraph::~TfrmGraph() = default;

void TfrmGraph::BuildComponents() {
    BeginLoading();
    SetUniqueName("frmGraph");
    SetBounds(Left(), Top(), 560, 420);
    OnClose = [this](fw::Object* sender, fw::CloseAction& action) { FormClose(sender, action); };

    pnlTools = fw::PlaceControl<fw::Panel>(this, this, "pnlTools", 0, 0, ClientWidth(), kToolBarHeight);
    pnlTools->SetAlign(fw::Align::alTop);
    pnlTools->SetBevelOuter(fw::PanelBevel::bvRaised);
    sbtPercent = MakeButton("sbtPercent", 4, fw::clNone, "When down this shows stacked percent histogram",
                            &TfrmGraph::sbtPercentClick);
    sbtPercent->SetCaption("%");
    // The buttons stand over, ok, under from left to right, the reverse of the series order, at
    // 54, 79 and 104; the percent button at 4 is set apart by one button's width.
    sbtOver = MakeButton("sbtOver", 4 + 2 * kButtonSize, kSeriesColors[kSeriesOver],
                         "Show/hide readings above specification", &TfrmGraph::sbtOverClick);
    sbtOk = MakeButton("sbtOk", 4 + 3 * kButtonSize, kSeriesColors[kSeriesOk],
                       "Show/hide readings within specification", &TfrmGraph::sbtOkClick);
    sbtUnder = MakeButton("sbtUnder", 4 + 4 * kButtonSize, kSeriesColors[kSeriesUnder],
                          "Show/hide readings below specification", &TfrmGraph::sbtUnderClick);
    // The series buttons start down to match their series being shown, since the click handlers
    // copy Down() straight into the visibility.
    for (fw::SpeedButton* button : {sbtOver, sbtOk, sbtUnder}) {
        button->SetDown(true);
    }

    chtVindalux = fw::PlaceControl<fw::Chart>(this, this, "chtVindalux", 0, kToolBarHeight, ClientWidth(),
                                              ClientHeight() - kToolBarHeight);
    chtVindalux->SetAlign(fw::Align::alClient);
    for (int series = kSeriesUnder; series <= kSeriesOver; ++series) {
        chtVindalux->AddSeries(kSeriesTitles[series], kSeriesColors[series]);
    }
    chtVindalux->SetStacking(fw::ChartStacking::csCounts);
    chtVindalux->SetLegendReversed(true);
    SetArial(chtVindalux->TitleFont(), 19, true);
    SetArial(chtVindalux->AxisTitleFont(fw::ChartAxisKind::caLeft), 16, true);
    SetArial(chtVindalux->AxisTitleFont(fw::ChartAxisKind::caBottom), 16, true);
    SetArial(chtVindalux->LegendFont(), 13, false);
    chtVindalux->OnGetAxisLabel = [this](fw::Object* sender, fw::ChartAxisKind axis, int index, std::string& label) {
        chtVindaluxGetAxisLabel(sender, axis, index, label);
    };
    EndLoading();
}

void TfrmGraph::WidenForLabels() {
    if (GetWindowState() != fw::WindowState::wsNormal) {
        return;
    }
    // The chart fills the client area, so widening the window by some amount widens the chart by
    // the same; the sizes are taken once and each wider chart is tried by calculation, without
    // resizing the window.
    const fw::Form* main = fw::MainForm();
    const int most = main != nullptr && main != this ? main->ClientWidth() : Width();
    const int chartWidth = chtVindalux->Width();
    const int chartHeight = chtVindalux->Height();
    for (int extra = 0; Width() + extra <= std::max(most, Width()); extra += kWidenStep) {
        // Stops at the first width that shows the labels whole, or at the last step that still
        // fits. With a width of 560 and a limit of 605, the steps tried are 0, 20 and 40; at 40
        // another step would give 620, so the window becomes 600 even if labels are still cut.
        // When the window already reaches the limit, or there is no other main window to set one,
        // the first pass returns with nothing changed.
        if (chtVindalux->CategoryLabelsWhole(chartWidth + extra, chartHeight) || Width() + extra + kWidenStep > most) {
            if (extra != 0) {
                SetBounds(Left(), Top(), Width() + extra, Height());
            }
            return;
        }
    }
}

fw::SpeedButton* TfrmGraph::MakeButton(const char* name, int left, fw::Color color, const std::string& hint,
                                       void (TfrmGraph::*handler)(fw::Object*)) {
    auto* button = fw::PlaceControl<fw::SpeedButton>(this, pnlTools, name, left, (kToolBarHeight - kButtonSize) / 2,
                                                     kButtonSize, kButtonSize);
    button->SetToggle(true);
    button->SetHint(hint);
    button->SetShowHint(true);
    // clNone means no picture; the percent button uses it and gets a caption instead.
    if (color != fw::clNone) {
        SetSwatch(*button, color);
    }
    button->OnClick = [this, handler](fw::Object* sender) { (this->*handler)(sender); };
    return button;
}

fw::SpeedButton* TfrmGraph::SeriesButton(int series) const {
    switch (series) {
    case kSeriesUnder:
        return sbtUnder;
    case kSeriesOk:
        return sbtOk;
    default:
        return sbtOver;
    }
}

// Puts a value into all three series under the same key, zero counts included, so that the series
// stay the same length and their values line up group by group.
void TfrmGraph::AddGroup(const std::string& key, int32_t under, int32_t ok, int32_t over) {
    chtVindalux->AddValue(kSeriesUnder, under, key);
    chtVindalux->AddValue(kSeriesOk, ok, key);
    chtVindalux->AddValue(kSeriesOver, over, key);
}

void TfrmGraph::SetBottomAxisTitle(const std::string& title) {
    chtVindalux->SetAxisTitle(fw::ChartAxisKind::caBottom, title);
}

void TfrmGraph::Print() {
    PrintChart();
}

// Copies the chart as shown, without the patterns and larger fonts of the printed copy.
void TfrmGraph::CopyToClipboard() {
    chtVindalux->CopyToClipboard();
}

void TfrmGraph::sbtPercentClick(fw::Object*) {
    if (sbtPercent->Down()) {
        chtVindalux->SetAxisTitle(fw::ChartAxisKind::caLeft, LoadResourceString(1202));
        chtVindalux->SetStacking(fw::ChartStacking::csPercent);
        // The bits are rebuilt from zero on every switch to percentages, and each button is read
        // before it is forced down. With only "over" hidden, bits 0 and 1 are set and the value is
        // 3.
        remembered_ = 0;
        for (int series = kSeriesUnder; series <= kSeriesOver; ++series) {
            fw::SpeedButton* button = SeriesButton(series);
            if (button->Down()) {
                remembered_ |= static_cast<uint8_t>(1u << series);
            }
            button->SetDown(true);
            chtVindalux->SetSeriesVisible(series, true);
        }
    } else {
        chtVindalux->SetAxisTitle(fw::ChartAxisKind::caLeft, LoadResourceString(1201));
        chtVindalux->SetStacking(fw::ChartStacking::csCounts);
        for (int series = kSeriesUnder; series <= kSeriesOver; ++series) {
            // Restores the buttons as they were before percentages: a remembered 3 brings back
            // under and ok and hides over again. Series clicks made while percentages were shown
            // do not touch the remembered bits, so they are dropped here.
            const bool down = (remembered_ & (1u << series)) != 0;
            SeriesButton(series)->SetDown(down);
            chtVindalux->SetSeriesVisible(series, down);
        }
    }
}

void TfrmGraph::sbtOverClick(fw::Object*) {
    chtVindalux->SetSeriesVisible(kSeriesOver, sbtOver->Down());
}

void TfrmGraph::sbtOkClick(fw::Object*) {
    chtVindalux->SetSeriesVisible(kSeriesOk, sbtOk->Down());
}

void TfrmGraph::sbtUnderClick(fw::Object*) {
    chtVindalux->SetSeriesVisible(kSeriesUnder, sbtUnder->Down());
}

// Serves both the shown chart and the printed copy, telling them apart by the sender, so labels on
// screen stay unpadded.
void TfrmGraph::chtVindaluxGetAxisLabel(fw::Object* sender, fw::ChartAxisKind axis, int, std::string& label) {
    // On the printed page the category labels of the bottom axis get two spaces of room after them.
    if (sender != chtVindalux && axis == fw::ChartAxisKind::caBottom) {
        label += "  ";
    }
}

void TfrmGraph::PrintChart() {
    TfrmGraphPrintCopy copy(Caption(), chtVindalux->BoundsRect());
    fw::Chart& chart = *copy.chtVindalux;
    // Must come before the patterns and fonts are set: the patterns need the series to be there,
    // and Grow adds to the sizes taken over from the shown chart.
    chart.AssignChart(*chtVindalux);
    for (int series = kSeriesUnder; series <= kSeriesOver; ++series) {
        chart.SetSeriesPattern(series, kPrintPatterns[series]);
    }
    chart.SetLegendColorWidth(kPrintLegendColorWidth);
    Grow(chart.LegendFont(), kPrintFontGrowth);
    Grow(chart.TitleFont(), kPrintFontGrowth);
    for (const fw::ChartAxisKind axis : {fw::ChartAxisKind::caLeft, fw::ChartAxisKind::caBottom}) {
        Grow(chart.AxisTitleFont(axis), kPrintFontGrowth);
        Grow(chart.AxisLabelFont(axis), kPrintFontGrowth);
    }
    chart.OnGetAxisLabel = [this](fw::Object* sender, fw::ChartAxisKind axis, int index, std::string& label) {
        chtVindaluxGetAxisLabel(sender, axis, index, label);
    };
    // Clears printedChart_ however the printing ends, including by an exception that passes
    // through. Being declared after the copy, it is destroyed first, so PrintedChart() never
    // returns a chart that is already gone.
    struct Printing {
        fw::Chart*& slot;
        ~Printing() { slot = nullptr; }
    } printing{printedChart_};
    printedChart_ = &chart;
    fw::Printer& printer = fw::GetPrinter();
    printer.SetTitle(Caption());
    try {
        // Only EAbort is swallowed; any other exception goes on to the caller.
        chart.Print(printer);
    } catch (const fw::EAbort&) {
        // The user called the print off when asked for its file: nothing was printed, nothing is wrong.
    }
}

void TfrmGraph::FormClose(fw::Object*, fw::CloseAction& action) {
    action = fw::CloseAction::caFree;
}

} // namespace kx::app
