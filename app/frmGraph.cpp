#include "app/frmGraph.h"

#include "framework/Chart.h"

namespace kx::app {

TfrmGraph::TfrmGraph(fw::Component* owner, const std::string& caption, const std::string& serialText,
                     const std::string& descriptionText)
    : ChildWindow(owner, ChildWindowClass::kGraph), caption_(caption), serialText_(serialText),
      descriptionText_(descriptionText) {}

TfrmGraph::~TfrmGraph() = default;

void TfrmGraph::AddGroup(const std::string&, int32_t, int32_t, int32_t) {}
void TfrmGraph::SetBottomAxisTitle(const std::string&) {}
void TfrmGraph::Print() {}
void TfrmGraph::CopyToClipboard() {}
void TfrmGraph::sbtPercentClick(fw::Object*) {}
void TfrmGraph::sbtOverClick(fw::Object*) {}
void TfrmGraph::sbtOkClick(fw::Object*) {}
void TfrmGraph::sbtUnderClick(fw::Object*) {}
void TfrmGraph::chtVindaluxGetAxisLabel(fw::Object*, fw::ChartAxisKind, int, std::string&) {}
void TfrmGraph::PrintChart() {}
void TfrmGraph::BuildComponents(bool) {}
void TfrmGraph::FormClose(fw::Object*, fw::CloseAction&) {}

} // namespace kx::app
