#include "app/widgets/controls/ZivCalcTape.h"

#include "app/widgets/controls/ZivCalculator.h"

namespace kx::widgets {

TZivCalcTape::TZivCalcTape(TZivCustomCalculator* owner, int32_t markWidth)
    : owner_(owner), markWidth_(markWidth), font_(std::make_unique<fw::Font>()) {}
TZivCalcTape::~TZivCalcTape() = default;

void TZivCalcTape::ValidateListBox() {}
void TZivCalcTape::InitializeTape() {}
void TZivCalcTape::ClearTape() {}
void TZivCalcTape::Add(const std::string&) {}
void TZivCalcTape::AddToTape(const std::string&, const std::string&) {}
void TZivCalcTape::AddToTapeLeft(const std::string&) {}
void TZivCalcTape::SpaceTape(char) {}
void TZivCalcTape::DeleteFirst() {}
void TZivCalcTape::RefreshDisplays() {}
int TZivCalcTape::GetDisplayedItemCount() {
    return 0;
}
void TZivCalcTape::ScrollToEnd() {}
std::unique_ptr<fw::StringList> TZivCalcTape::GetTape() const {
    return std::make_unique<fw::StringList>();
}
void TZivCalcTape::SetTape(const fw::StringList&) {}
void TZivCalcTape::SetVisible(bool value) {
    visible_ = value;
}
int TZivCalcTape::Height() const {
    return height_;
}
void TZivCalcTape::SetHeight(int value) {
    height_ = value;
}
int TZivCalcTape::Width() const {
    return width_;
}
void TZivCalcTape::SetWidth(int value) {
    width_ = value;
}
fw::Color TZivCalcTape::TapeColor() const {
    return tapeColor_;
}
void TZivCalcTape::SetTapeColor(fw::Color value) {
    tapeColor_ = value;
}
int TZivCalcTape::Top() {
    return 0;
}
int TZivCalcTape::TopIndex() {
    return 0;
}
void TZivCalcTape::SetTopIndex(int) {}
void TZivCalcTape::SetBounds(int, int, int, int) {}
void TZivCalcTape::SetFont(const fw::Font& font) {
    font_->Assign(font);
}
void TZivCalcTape::taOnDrawItem(fw::WinControl*, int, const fw::Rect&, uint32_t) {}
void TZivCalcTape::taOnClick(fw::Object*) {}
void TZivCalcTape::taOnDblClick(fw::Object*) {}
void TZivCalcTape::taTapeFontChange(fw::Object*) {}

} // namespace kx::widgets
