// Stub: the report view's keys, groups, scrolling, widths and hint; filled in by that work.
#include "app/widgets/reportview/ZivCustomReportView.h"

namespace kx::widgets {

namespace {
bool showTruncTextHint = true;
}

void TZivCustomReportView::Click() {
    TZivAbstractReportView::Click();
}
void TZivCustomReportView::DblClick() {
    TZivAbstractReportView::DblClick();
}
void TZivCustomReportView::DoKeySearch(int32_t, const std::string&) {}
void TZivCustomReportView::MakeGroupVisible(TZivRvIndexGroup*) {}
void TZivCustomReportView::ResizeColumn() {}
TZivRvField* TZivCustomReportView::ColumnFromOffset(int32_t) const {
    return nullptr;
}
void TZivCustomReportView::ScaleColumnWidths() {}
void TZivCustomReportView::ScaleColumn(int32_t) {}
void TZivCustomReportView::LoadColumnWidths() {}
void TZivCustomReportView::StoreColumnWidths() {}
void TZivCustomReportView::SetWidthChanged(bool value) {
    TZivAbstractReportView::SetWidthChanged(value);
}
void TZivCustomReportView::RecalcWidth() {}
void TZivCustomReportView::InitScrollInfo() {}
void TZivCustomReportView::HScrollPrim(int32_t) {}
void TZivCustomReportView::HideHint() {}
void TZivCustomReportView::HoverTimerEvent(fw::Object*, int32_t, uint32_t, int32_t) {}
bool TZivCustomReportView::ShowTruncTextHint() {
    return showTruncTextHint;
}
void TZivCustomReportView::SetShowTruncTextHint(bool value) {
    showTruncTextHint = value;
}
void TZivCustomReportView::ListKeyPress(fw::Object*, char&) {}
void TZivCustomReportView::ListDblClick(fw::Object*) {}
void TZivCustomReportView::WMMakeGroupVisible(fw::Message&) {}
void TZivCustomReportView::WMHScroll(fw::Message&) {}
void TZivCustomReportView::SetHScrollRange() {}
void TZivCustomReportView::SetHScrollPos() {}
void TZivCustomReportView::PHResize(fw::Object*) {}
void TZivCustomReportView::PFResize(fw::Object*) {}
void TZivCustomReportView::ToggleGroupLine(int32_t, int) {}

} // namespace kx::widgets
