// Stub: filled in by the list drawing work.
#include "app/widgets/reportview/ZivRvListBox.h"

namespace kx::widgets {

TZivRVListBox::TZivRVListBox(fw::Component* owner) : TZivCustomVirtualListBox(owner) {}
TZivRVListBox::~TZivRVListBox() = default;
void TZivRVListBox::SetGridLines(TZivRVGridLines value) {
    gridLines_ = value;
}
void TZivRVListBox::SetMultiSelect(bool value) {
    TZivCustomVirtualListBox::SetMultiSelect(value);
}
std::string TZivRVListBox::GetStringAtPos(fw::Point) {
    return {};
}
int32_t TZivRVListBox::LineAtY(int32_t) const {
    return -1;
}
void TZivRVListBox::WndProc(fw::Message& message) {
    TZivCustomVirtualListBox::WndProc(message);
}
void TZivRVListBox::Paint() {
    TZivCustomVirtualListBox::Paint();
}
void TZivRVListBox::vlbCalcFontFields() {
    TZivCustomVirtualListBox::vlbCalcFontFields();
}
bool TZivRVListBox::DoOnIsSelected(int32_t index) {
    return TZivCustomVirtualListBox::DoOnIsSelected(index);
}
void TZivRVListBox::SimulatedClick() {
    TZivCustomVirtualListBox::SimulatedClick();
}
void TZivRVListBox::Click() {
    TZivCustomVirtualListBox::Click();
}
void TZivRVListBox::DoOnSelect(int32_t index, bool selected) {
    TZivCustomVirtualListBox::DoOnSelect(index, selected);
}
void TZivRVListBox::WMKeyDown(fw::Message& message) {
    TZivCustomVirtualListBox::WMKeyDown(message);
}
void TZivRVListBox::WMLButtonDown(fw::Message& message) {
    TZivCustomVirtualListBox::WMLButtonDown(message);
}
void TZivRVListBox::WMSetFocus(fw::Message& message) {
    TZivCustomVirtualListBox::WMSetFocus(message);
}
void TZivRVListBox::WMKillFocus(fw::Message& message) {
    TZivCustomVirtualListBox::WMKillFocus(message);
}
void TZivRVListBox::MouseMove(fw::ShiftState shift, int x, int y) {
    TZivCustomVirtualListBox::MouseMove(shift, x, y);
}
void TZivRVListBox::InternalDrawItem(int32_t, const fw::Rect&) {}
void TZivRVListBox::DrawItem(fw::Canvas&, void*, const fw::Rect&, fw::Color, fw::Color, bool) {}
void TZivRVListBox::DrawGroupItem(fw::Canvas&, void*, int32_t, bool, const fw::Rect&, fw::Color, fw::Color,
                                  TZivRvIndexGroup*, bool) {}
void TZivRVListBox::DrawItemG(fw::Canvas&, void*, const fw::Rect&, fw::Color, fw::Color, TZivRvIndexGroup*, bool) {}
void TZivRVListBox::vlbDrawFocusRect(fw::Canvas&, int32_t, int32_t, int32_t) {}
bool TZivRVListBox::OnExpanderSide(int32_t, int32_t) const {
    return false;
}

} // namespace kx::widgets
