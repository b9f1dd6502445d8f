// The report view's column header (sorting by click, the live edge line while a column is sized, sizing to
// the contents on a double click at an edge) and its totals footer.
#include "app/widgets/reportview/ZivRvHeader.h"

#include "app/widgets/reportview/ZivRvListBox.h"
#include "framework/Canvas.h"
#include "framework/Messages.h"
#include "framework/Panel.h"

#include <algorithm>
#include <cstdlib>

namespace kx::widgets {

namespace {

// The view fields' alignment and the sections' alignment list the same three values in the same order.
TZivSectionAlignment SectionAlignmentOf(const TZivRvField* field) {
    if (field == nullptr) {
        return TZivSectionAlignment::taLeftJustify;
    }
    switch (field->Alignment()) {
    case TAlignment::taRightJustify:
        return TZivSectionAlignment::taRightJustify;
    case TAlignment::taCenter:
        return TZivSectionAlignment::taCenter;
    case TAlignment::taLeftJustify:
        break;
    }
    return TZivSectionAlignment::taLeftJustify;
}

TZivButtonHeaderSection* AddSection(TZivButtonHeader& header) {
    return dynamic_cast<TZivButtonHeaderSection*>(header.Sections().Add());
}

// While the report updates, header and footer leave their windows as they are: not even the background is
// erased (the strip is composed off-screen and covers the whole window when it paints).
bool KeepsPictureWhileUpdating(const TZivCustomReportView* report, fw::Message& message) {
    if (message.Msg == fw::WM_ERASEBKGND && report != nullptr && report->LockUpdate()) {
        message.Result = 1;
        return true;
    }
    return false;
}

} // namespace

// ---- The header ----

TZivRVHeader::TZivRVHeader(fw::Component* owner) : TZivButtonHeader(owner) {}

TZivRVHeader::~TZivRVHeader() = default;

void TZivRVHeader::Paint() {
    // While the report updates its lines the sections may name columns that are about to change: the
    // header keeps what it showed.
    if (report_ != nullptr && report_->LockUpdate()) {
        return;
    }
    TZivButtonHeader::Paint();
}

void TZivRVHeader::WndProc(fw::Message& message) {
    if (!KeepsPictureWhileUpdating(report_, message)) {
        TZivButtonHeader::WndProc(message);
    }
}

void TZivRVHeader::Reload() {
    Sections().Clear();
    TZivRVView* view = report_ != nullptr ? report_->ActiveViewObject() : nullptr;
    if (view != nullptr) {
        // One section per view field, so that a section's index is always its view field's position (the
        // list's cells, the sort glyph, the click sort, the widths and the footer all count that way).
        for (int i = 0; i < view->ViewFieldCount(); ++i) {
            const TZivRvViewField* viewField = view->GetViewFieldEx(i);
            const TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
            TZivButtonHeaderSection* section = AddSection(*this);
            if (section == nullptr || viewField == nullptr) {
                continue;
            }
            section->SetCaption(field != nullptr && !viewField->GroupBy() ? field->Caption() : std::string());
            section->SetWidth(viewField->GetWidth());
            section->SetAlignment(SectionAlignmentOf(field));
            section->SetAllowResize(viewField->AllowResize());
        }
    }
    Invalidate();
}

void TZivRVHeader::SetSortGlyph() {
    for (int i = 0; i < GetSectionCount(); ++i) {
        GetSection(i)->SetImageIndex(-1);
    }
    const int32_t sortColumn = report_ != nullptr ? report_->InternalSortColumn() : 0;
    if (GetSectionCount() == 0 || sortColumn == 0) {
        return;
    }
    // Image 0 is the ascending glyph, image 1 the descending one.
    const int64_t position = std::llabs(int64_t{sortColumn}) - 1;
    if (TZivButtonHeaderSection* section =
            position < GetSectionCount() ? GetSection(static_cast<int>(position)) : nullptr) {
        section->SetImageIndex(sortColumn > 0 ? 0 : 1);
    }
}

void TZivRVHeader::DoOnClick() {
    if (report_ != nullptr) {
        // A click on the header starts work on the report: the keys go to it from now on. (The report
        // setting the item index while it is built reports a click too; it has no window to focus then.)
        if (!report_->Focused() && report_->HandleAllocated() && report_->CanFocus()) {
            report_->SetFocus();
        }
        const int32_t clicked = ItemIndex();
        TZivRVView* view = report_->ActiveViewObject();
        if (clicked >= 0 && view != nullptr && clicked < view->ViewFieldCount()) {
            const TZivRvViewField* viewField = view->GetViewFieldEx(clicked);
            const TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
            if (field != nullptr && field->CanSort()) {
                // A new column starts ascending; a further click on the same column flips the direction.
                const int32_t sortColumn = report_->InternalSortColumn();
                const int64_t current = std::llabs(int64_t{sortColumn}) - 1;
                if (clicked != current) {
                    report_->SetInternalSortColumn(clicked + 1);
                } else {
                    report_->SetInternalSortColumn(-sortColumn);
                }
            }
        }
        SetSortGlyph();
    }
    TZivButtonHeader::DoOnClick();
}

void TZivRVHeader::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    // The button header leaves the framework's click handling out (it decides its clicks itself), so its
    // double clicks arrive only as a press marked double.
    if (button == fw::MouseButton::mbLeft && (shift & fw::ssDouble) != 0) {
        DblClick();
    }
    TZivButtonHeader::MouseDown(button, shift, x, y);
}

void TZivRVHeader::DblClick() {
    TZivButtonHeader::DblClick();
    // On a column's edge the column takes the width of its widest text.
    const int section = GetResizeSection();
    if (section != -1 && report_ != nullptr) {
        report_->ScaleColumn(section);
    }
}

void TZivRVHeader::DoOnSizing(int32_t section, int32_t width) {
    HideSizer();
    TZivButtonHeader::DoOnSizing(section, width);
    ShowSizer(section);
}

void TZivRVHeader::DoOnSized(int32_t section, int32_t width) {
    HideSizer();
    TZivButtonHeader::DoOnSized(section, width);
    if (list_ != nullptr) {
        list_->Invalidate();
    }
    if (report_ != nullptr) {
        // The dragged widths go into the view fields and the footer; the horizontal range then follows.
        report_->ResizeColumn();
        report_->RecalcWidth();
    }
}

void TZivRVHeader::ShowSizer(int32_t section) {
    if (sizerShown_) {
        return;
    }
    // The section's right edge in the list's coordinates: the list shows the columns from the horizontal
    // position on.
    int64_t right = 0;
    for (int i = 0; i <= section && i < GetSectionCount(); ++i) {
        right += GetSection(i)->Width();
    }
    if (report_ != nullptr) {
        right -= report_->HorzPosition();
    }
    // A repaint still pending on the list would cut pieces out of the line, and drawing it again at the
    // next move would then leave those pieces behind: the list paints what is pending first.
    if (list_ != nullptr) {
        list_->Update();
    }
    HideShowSizer(static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN + 1, INT32_MAX)));
    sizerShown_ = true;
}

void TZivRVHeader::HideSizer() {
    if (!sizerShown_) {
        return;
    }
    HideShowSizer(sizerX_);
    sizerShown_ = false;
}

void TZivRVHeader::HideShowSizer(int32_t x) {
    sizerX_ = x;
    if (list_ == nullptr) {
        return;
    }
    // Exclusive-or with white inverts the pixels, so the same line drawn again removes itself.
    fw::Canvas& canvas = list_->GetCanvas();
    fw::Pen saved;
    saved.Assign(canvas.GetPen());
    fw::Pen& pen = canvas.GetPen();
    pen.SetMode(fw::PenMode::pmXor);
    pen.SetStyle(fw::PenStyle::psSolid);
    pen.SetColor(static_cast<fw::Color>(0xFFFFFF));
    pen.SetWidth(2);
    canvas.MoveTo(x - 1, 0);
    canvas.LineTo(x - 1, list_->ClientHeight());
    canvas.SetPen(saved);
}

// ---- The footer ----

TZivRVFooter::TZivRVFooter(fw::Component* owner) : TZivButtonHeader(owner) {}

TZivRVFooter::~TZivRVFooter() = default;

void TZivRVFooter::Paint() {
    // The totals are worked out again when the update ends.
    if (report_ != nullptr && report_->LockUpdate()) {
        return;
    }
    TZivButtonHeader::Paint();
}

void TZivRVFooter::WndProc(fw::Message& message) {
    if (!KeepsPictureWhileUpdating(report_, message)) {
        TZivButtonHeader::WndProc(message);
    }
}

bool TZivRVFooter::PanelShows() const {
    return report_ != nullptr && report_->FooterPanel().Visible();
}

void TZivRVFooter::Reload() {
    if (!PanelShows()) {
        return;
    }
    Sections().Clear();
    if (TZivRVView* view = report_->ActiveViewObject()) {
        for (int i = 0; i < view->ViewFieldCount(); ++i) {
            TZivButtonHeaderSection* section = AddSection(*this);
            if (section != nullptr) {
                FillSection(*section, i);
            }
        }
    }
    Invalidate();
}

void TZivRVFooter::UpdateSections() {
    if (!PanelShows() || report_->ActiveViewObject() == nullptr || report_->Destroying()) {
        return;
    }
    const int count = std::min(report_->ActiveViewObject()->ViewFieldCount(), GetSectionCount());
    for (int i = 0; i < count; ++i) {
        FillSection(*GetSection(i), i);
    }
}

void TZivRVFooter::FillSection(TZivButtonHeaderSection& section, int32_t viewFieldIndex) const {
    const TZivRvViewField* viewField = report_->ActiveViewObject()->GetViewFieldEx(viewFieldIndex);
    if (viewField == nullptr) {
        return;
    }
    section.SetCaption(TotalText(viewFieldIndex));
    section.SetWidth(viewField->GetWidth());
    section.SetAlignment(SectionAlignmentOf(viewField->Field()));
}

std::string TZivRVFooter::TotalText(int32_t viewFieldIndex) const {
    TZivRVView* view = report_ != nullptr ? report_->ActiveViewObject() : nullptr;
    const bool inView = view != nullptr && viewFieldIndex >= 0 && viewFieldIndex < view->ViewFieldCount();
    const TZivRvViewField* viewField = inView ? view->GetViewFieldEx(viewFieldIndex) : nullptr;
    if (viewField == nullptr || !viewField->ComputeTotals() || viewField->Field() == nullptr) {
        return {};
    }
    // Without an index (the report is emptied as it goes) or while row changes are pending there is no
    // total to show.
    if (report_->CurrentIndex() == nullptr || report_->IndexUpdateCount() > 0) {
        return {};
    }
    return report_->DoGetGroupString(viewField->Field()->FieldIndex(), report_->GetTotalRef());
}

} // namespace kx::widgets
