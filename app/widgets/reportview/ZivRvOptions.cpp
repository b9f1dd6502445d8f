// The report view's option block: each property but the number of header lines reads and writes the
// header's, the footer's or the list's own.
#include "app/widgets/reportview/ZivRvOptions.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "framework/Messages.h"

#include <algorithm>

namespace kx::widgets {

TZivRVOptions::TZivRVOptions(TZivCustomReportView* owner) : owner_(owner) {}

TZivRVOptions::~TZivRVOptions() = default;

TZivBHDrawingStyle TZivRVOptions::HeaderDrawingStyle() const {
    return owner_->Header().DrawingStyle();
}

void TZivRVOptions::SetHeaderDrawingStyle(TZivBHDrawingStyle value) {
    if (value == HeaderDrawingStyle()) {
        return;
    }
    owner_->Header().SetDrawingStyle(value);
    // The list's cells are one pixel narrower unless the header is flat: they are drawn again.
    owner_->ListBox().Invalidate();
}

TZivBHDrawingStyle TZivRVOptions::FooterDrawingStyle() const {
    return owner_->Footer().DrawingStyle();
}

void TZivRVOptions::SetFooterDrawingStyle(TZivBHDrawingStyle value) {
    owner_->Footer().SetDrawingStyle(value);
}

void TZivRVOptions::SetHeaderLines(int32_t value) {
    headerLines_ = std::max<int32_t>(value, 1);
    // The list sizes the header panel from the number of lines when it recomputes its font-dependent
    // sizes, which a font change makes it do.
    owner_->ListBox().Perform(fw::CM_FONTCHANGED, 0, 0);
}

bool TZivRVOptions::HeaderWordWrap() const {
    return owner_->Header().WordWrap();
}

void TZivRVOptions::SetHeaderWordWrap(bool value) {
    owner_->Header().SetWordWrap(value);
}

int32_t TZivRVOptions::HeaderTextMargin() const {
    return owner_->Header().TextMargin();
}

void TZivRVOptions::SetHeaderTextMargin(int32_t value) {
    if (value == HeaderTextMargin()) {
        return;
    }
    owner_->Header().SetTextMargin(value);
    // The list's cells stop the header's text margin short of their sections' edges: they are drawn again.
    owner_->ListBox().Invalidate();
}

int32_t TZivRVOptions::FooterTextMargin() const {
    return owner_->Footer().TextMargin();
}

void TZivRVOptions::SetFooterTextMargin(int32_t value) {
    owner_->Footer().SetTextMargin(value);
}

bool TZivRVOptions::ListAutoRowHeight() const {
    return owner_->ListBox().AutoRowHeight();
}

void TZivRVOptions::SetListAutoRowHeight(bool value) {
    owner_->ListBox().SetAutoRowHeight(value);
}

int32_t TZivRVOptions::ListRowHeight() const {
    return owner_->ListBox().RowHeight();
}

void TZivRVOptions::SetListRowHeight(int32_t value) {
    // Setting the list's row height turns its automatic height off; the option keeps it as it was, so
    // with the automatic height on the value stands only until the list measures its font (at once when
    // its window exists, else when the window is made).
    TZivRVListBox& list = owner_->ListBox();
    const bool autoRowHeight = list.AutoRowHeight();
    list.SetRowHeight(value);
    list.SetAutoRowHeight(autoRowHeight);
}

fw::BorderStyle TZivRVOptions::ListBorderStyle() const {
    return owner_->ListBox().GetBorderStyle();
}

void TZivRVOptions::SetListBorderStyle(fw::BorderStyle value) {
    owner_->ListBox().SetBorderStyle(value);
}

fw::Color TZivRVOptions::ListColor() const {
    return owner_->ListBox().RowColor(); // in a grouped view the list itself shows GroupColor
}

void TZivRVOptions::SetListColor(fw::Color value) {
    owner_->ListBox().SetColor(value);
}

TZivColors& TZivRVOptions::ListSelectColor() const {
    return owner_->ListBox().SelectColor();
}

void TZivRVOptions::SetListSelectColor(const TZivColors& value) {
    if (&value != &owner_->ListBox().SelectColor()) {
        owner_->ListBox().SelectColor().Assign(value);
    }
}

int32_t TZivRVOptions::WheelDelta() const {
    return owner_->ListBox().WheelDelta();
}

void TZivRVOptions::SetWheelDelta(int32_t value) {
    owner_->ListBox().SetWheelDelta(value);
}

void TZivRVOptions::Assign(const fw::Persistent& source) {
    const auto* options = dynamic_cast<const TZivRVOptions*>(&source);
    if (options == nullptr) {
        fw::Persistent::Assign(source);
        return;
    }
    if (options == this) {
        return;
    }
    SetHeaderDrawingStyle(options->HeaderDrawingStyle());
    SetFooterDrawingStyle(options->FooterDrawingStyle());
    SetHeaderWordWrap(options->HeaderWordWrap());
    SetHeaderTextMargin(options->HeaderTextMargin());
    SetFooterTextMargin(options->FooterTextMargin());
    SetListBorderStyle(options->ListBorderStyle());
    SetListColor(options->ListColor());
    SetListSelectColor(options->ListSelectColor());
    SetWheelDelta(options->WheelDelta());
    // The automatic flag first: a source with a fixed height then keeps its height here too.
    SetListAutoRowHeight(options->ListAutoRowHeight());
    SetListRowHeight(options->ListRowHeight());
    SetHeaderLines(options->HeaderLines());
}

} // namespace kx::widgets
