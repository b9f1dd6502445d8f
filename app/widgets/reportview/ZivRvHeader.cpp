// Stub: filled in by the header work.
#include "app/widgets/reportview/ZivRvHeader.h"

namespace kx::widgets {

TZivRVHeader::TZivRVHeader(fw::Component* owner) : TZivButtonHeader(owner) {}
TZivRVHeader::~TZivRVHeader() = default;
void TZivRVHeader::Reload() {}
void TZivRVHeader::SetSortGlyph() {}
void TZivRVHeader::ShowSizer(int32_t) {}
void TZivRVHeader::HideSizer() {}
void TZivRVHeader::HideShowSizer(int32_t) {}
void TZivRVHeader::Paint() {
    TZivButtonHeader::Paint();
}
void TZivRVHeader::DoOnClick() {
    TZivButtonHeader::DoOnClick();
}
void TZivRVHeader::DblClick() {
    TZivButtonHeader::DblClick();
}
void TZivRVHeader::DoOnSized(int32_t section, int32_t width) {
    TZivButtonHeader::DoOnSized(section, width);
}
void TZivRVHeader::DoOnSizing(int32_t section, int32_t width) {
    TZivButtonHeader::DoOnSizing(section, width);
}

TZivRVFooter::TZivRVFooter(fw::Component* owner) : TZivButtonHeader(owner) {}
TZivRVFooter::~TZivRVFooter() = default;
void TZivRVFooter::Reload() {}
void TZivRVFooter::UpdateSections() {}
void TZivRVFooter::Paint() {
    TZivButtonHeader::Paint();
}
std::string TZivRVFooter::TotalText(int32_t) const {
    return {};
}

} // namespace kx::widgets
