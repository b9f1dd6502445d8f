// Stub: filled in by the options work.
#include "app/widgets/reportview/ZivRvOptions.h"
#include "app/widgets/reportview/ZivRvListBox.h"

namespace kx::widgets {

TZivRVOptions::TZivRVOptions(TZivCustomReportView* owner) : owner_(owner) {}
TZivRVOptions::~TZivRVOptions() = default;
TZivBHDrawingStyle TZivRVOptions::HeaderDrawingStyle() const {
    return TZivBHDrawingStyle::bhsEtched;
}
void TZivRVOptions::SetHeaderDrawingStyle(TZivBHDrawingStyle) {}
TZivBHDrawingStyle TZivRVOptions::FooterDrawingStyle() const {
    return TZivBHDrawingStyle::bhsEtched;
}
void TZivRVOptions::SetFooterDrawingStyle(TZivBHDrawingStyle) {}
void TZivRVOptions::SetHeaderLines(int32_t value) {
    headerLines_ = value < 1 ? 1 : value;
}
bool TZivRVOptions::HeaderWordWrap() const {
    return false;
}
void TZivRVOptions::SetHeaderWordWrap(bool) {}
int32_t TZivRVOptions::HeaderTextMargin() const {
    return 1;
}
void TZivRVOptions::SetHeaderTextMargin(int32_t) {}
int32_t TZivRVOptions::FooterTextMargin() const {
    return 1;
}
void TZivRVOptions::SetFooterTextMargin(int32_t) {}
bool TZivRVOptions::ListAutoRowHeight() const {
    return true;
}
void TZivRVOptions::SetListAutoRowHeight(bool) {}
int32_t TZivRVOptions::ListRowHeight() const {
    return 18;
}
void TZivRVOptions::SetListRowHeight(int32_t) {}
fw::BorderStyle TZivRVOptions::ListBorderStyle() const {
    return fw::BorderStyle::bsSingle;
}
void TZivRVOptions::SetListBorderStyle(fw::BorderStyle) {}
fw::Color TZivRVOptions::ListColor() const {
    return fw::clWindow;
}
void TZivRVOptions::SetListColor(fw::Color) {}
TZivColors& TZivRVOptions::ListSelectColor() const {
    return owner_->ListBox().SelectColor();
}
void TZivRVOptions::SetListSelectColor(const TZivColors&) {}
int32_t TZivRVOptions::WheelDelta() const {
    return 3;
}
void TZivRVOptions::SetWheelDelta(int32_t) {}
void TZivRVOptions::Assign(const fw::Persistent&) {}

} // namespace kx::widgets
