// The report view's interactive behaviour: keys and double clicks on the list (key search, expanding and
// collapsing groups), bringing an expanded group into view, horizontal scrolling of header, rows and footer
// together, sizing columns to their contents, column widths kept in a settings store, and the hover hint that
// shows the full text of a cut-off cell.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/HintWindow.h"
#include "framework/ImageList.h"
#include "framework/Panel.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kx::widgets {

namespace {

bool showTruncTextHint = true;

// Key codes the list hands to OnKeyPress.
constexpr unsigned char kEnter = 13;
constexpr unsigned char kEscape = 27;
constexpr unsigned char kSpace = 32;
constexpr unsigned char kPlus = 43;
constexpr unsigned char kMinus = 45;

// ToggleGroupLine's modes.
constexpr int kToggle = 0;
constexpr int kExpand = 1;
constexpr int kCollapse = -1;

// A descending search hands on this many characters: the typed ones, then the highest code, so that the
// search string sorts after every text that starts with what was typed.
constexpr size_t kDescendingKeyLength = 255;

// The line of Group among the lines shown by Root's tree, or -1. Only pointers are compared: Group may be
// gone meanwhile and is never dereferenced here.
int32_t FindGroupLine(const TZivRvIndexGroup* root, const TZivRvIndexGroup* group) {
    int32_t line = 0;
    struct Walker {
        const TZivRvIndexGroup* target;
        int32_t& line;
        bool Walk(const TZivRvIndexGroup* parent) {
            if (!parent->HoldsSubGroups()) {
                line += parent->GetCount();
                return false;
            }
            for (int32_t i = 0; i < parent->GetCount(); ++i) {
                const TZivRvIndexGroup* sub = parent->SubGroup(i);
                if (sub == target) {
                    return true;
                }
                ++line;
                if (sub->Expanded() && Walk(sub)) {
                    return true;
                }
            }
            return false;
        }
    } walker{group, line};
    return walker.Walk(root) ? line : -1;
}

// The index in Fields of a view field's field, -1 when it has none.
int32_t FieldIndexOf(const TZivRvViewField* viewField) {
    const TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
    return field != nullptr ? field->GetIndex() : -1;
}

} // namespace

// ---- clicks ---------------------------------------------------------------------------------------------------

void TZivCustomReportView::Click() {
    if (listBox_->ItemIndex() != -1) {
        TZivAbstractReportView::Click();
    }
}

void TZivCustomReportView::DblClick() {
    TZivAbstractReportView::DblClick();
}

void TZivCustomReportView::ListDblClick(fw::Object*) {
    const int32_t line = listBox_->ItemIndex();
    if (line == -1) {
        return;
    }
    if (GetIsGroup(line)) {
        ToggleGroupLine(line, kToggle);
    } else {
        DblClick();
    }
}

void TZivCustomReportView::ToggleGroupLine(int32_t line, int mode) {
    TZivRvIndexGroup* group = GetGroupRef(line);
    const bool expand = mode == kExpand || (mode == kToggle && !GetExpanded(group));
    SetExpanded(group, expand);
    if (GetExpanded(group)) {
        MakeGroupVisible(group);
    }
    // Changing the lines left no current line: the group line becomes current again (the offset of a group
    // is the line of its first element, one below its own).
    const int32_t groupLine = GetOffsetOfGroup(group) - 1;
    if (groupLine >= 0) {
        listBox_->SetItemIndex(groupLine);
    }
}

// ---- keys -------------------------------------------------------------------------------------------------------

void TZivCustomReportView::ListKeyPress(fw::Object* sender, char& key) {
    const auto code = static_cast<unsigned char>(key);
    const auto passOn = [&] {
        if (OnKeyPress) {
            OnKeyPress(sender, key);
        }
    };
    if (code == kEnter || code == kSpace || code == kPlus || code == kMinus) {
        const int32_t line = listBox_->ItemIndex();
        if (line == -1 || !GetIsGroup(line)) {
            passOn();
            return;
        }
        const int mode = code == kPlus ? kExpand : (code == kMinus ? kCollapse : kToggle);
        key = 0;
        ToggleGroupLine(line, mode);
        return;
    }
    if (code == kEscape) {
        SetCurrentItem(nullptr);
        passOn();
        return;
    }
    if (code < 32) {
        passOn();
        return;
    }
    if (!keySearch_) {
        passOn();
        return;
    }
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr || view->GetGroupCount() > 0) {
        fw::MessageBeep(fw::MB_ICONERROR);
        return;
    }
    const uint32_t now = fw::GetTickCount();
    // Unsigned difference: a clock that wrapped around 32 bits still gives the time that passed.
    if (static_cast<int64_t>(now - lastKeyTime_) > keyTimeout_) {
        searchString_.assign(1, key);
    } else {
        searchString_.push_back(key);
    }
    lastKeyTime_ = now;
    const int32_t column = SortColumn();
    const int32_t fieldIndex =
        column >= 0 && column < view->ViewFieldCount() ? FieldIndexOf(view->GetViewFieldEx(column)) : -1;
    key = 0;
    if (SortDescending()) {
        std::string keyString(kDescendingKeyLength, static_cast<char>(0xFF));
        const size_t n = std::min(searchString_.size(), kDescendingKeyLength);
        keyString.replace(0, n, searchString_, 0, n);
        DoKeySearch(fieldIndex, keyString);
    } else {
        DoKeySearch(fieldIndex, searchString_);
    }
}

void TZivCustomReportView::DoKeySearch(int32_t sortColumn, const std::string& keyString) {
    if (!OnKeySearch) {
        throw EReportViewError(30393);
    }
    OnKeySearch(this, sortColumn, keyString);
}

// ---- bringing a group into view ------------------------------------------------------------------------------

void TZivCustomReportView::MakeGroupVisible(TZivRvIndexGroup* group) {
    if (HandleAllocated()) {
        fw::PostMessage(Handle(), OM_MAKEGROUPVISIBLE, 0, reinterpret_cast<intptr_t>(group));
    }
}

void TZivCustomReportView::WMMakeGroupVisible(fw::Message& message) {
    message.Result = 0;
    const auto* posted = reinterpret_cast<const TZivRvIndexGroup*>(message.LParam);
    if (posted == nullptr || ReportDestroying() || IndexUpdateCount() > 0 || GetIsBusy()) {
        return;
    }
    Update();
    TRvIndex* index = CurrentIndex();
    if (index == nullptr) {
        return;
    }
    // The group may have been freed since the notice was posted (rows removed, view switched): it is used
    // only when it is still one of the current index's groups.
    const int32_t head = FindGroupLine(index->Root(), posted);
    if (head < 0) {
        return;
    }
    const int32_t last = head + posted->GetLines() - 1;
    const int32_t top = listBox_->TopIndex();
    const int32_t bottom = top + listBox_->VisibleRows() - 1;
    if (bottom >= last) {
        return;
    }
    const int32_t newTop = top + (last - bottom);
    listBox_->SetTopIndex(newTop >= 0 && newTop <= head ? newTop : head);
}

// ---- column widths ----------------------------------------------------------------------------------------

void TZivCustomReportView::ResizeColumn() {
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr) {
        return;
    }
    const bool footerShown = footerPanel_->Visible();
    // The header's sections hold the widths the user dragged: the view fields and the footer take them.
    for (int i = 0; i < view->ViewFieldCount(); ++i) {
        const TZivButtonHeaderSection* headerSection = header_->GetSection(i);
        if (headerSection == nullptr) {
            continue;
        }
        const int32_t width = headerSection->Width();
        view->GetViewFieldEx(i)->SetWidth(width);
        if (footerShown) {
            if (TZivButtonHeaderSection* section = footer_->GetSection(i)) {
                section->SetWidth(width);
            }
        }
    }
}

TZivRvField* TZivCustomReportView::ColumnFromOffset(int32_t x) const {
    TZivRVView* view = ActiveViewObject();
    int32_t start = 1;
    for (int i = 0; i < header_->GetSectionCount(); ++i) {
        const int32_t end = start + header_->GetSection(i)->Width() - 1;
        if (x >= start - 3 && x <= end + 3) {
            return view != nullptr && i < view->ViewFieldCount() ? view->GetViewFieldEx(i)->Field() : nullptr;
        }
        start = end + 1;
    }
    return nullptr;
}

std::vector<int32_t> TZivCustomReportView::MeasureColumnWidths(TZivRVView& view, fw::Canvas& canvas,
                                                               int32_t glyphWidth) {
    const int32_t groupCount = view.GetGroupCount();
    const int count = view.ViewFieldCount();
    // -1 marks an owner-drawn column, which keeps its width.
    std::vector<int32_t> widths(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        TZivRvViewField* viewField = view.GetViewFieldEx(i);
        if (!viewField->OwnerDraw()) {
            const TZivRvField* field = viewField->Field();
            widths[static_cast<size_t>(i)] = (field ? canvas.TextWidth(field->Caption()) : 0) + glyphWidth;
        }
    }
    const int32_t lines = GetLines();
    for (int32_t line = 0; line < lines; ++line) {
        void* data = GetDataAtLine(line);
        for (int i = 0; i < count; ++i) {
            int32_t& width = widths[static_cast<size_t>(i)];
            if (width < 0) {
                continue;
            }
            if (i < groupCount) {
                width = 10;
                continue;
            }
            const int32_t fieldIndex = FieldIndexOf(view.GetViewFieldEx(i));
            if (fieldIndex >= 0 && data != nullptr) {
                width = std::max(width, canvas.TextWidth(GetFieldAsString(data, fieldIndex)));
            }
        }
    }
    return widths;
}

void TZivCustomReportView::ScaleColumnWidths() {
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    const std::vector<int32_t> widths = MeasureColumnWidths(*view, canvas, ReportSortGlyphs().Width());
    const int32_t extra = canvas.TextWidth("W");
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] >= 0) {
            view->GetViewFieldEx(static_cast<int>(i))->SetWidth(widths[i] + extra);
        }
    }
}

void TZivCustomReportView::ScaleColumn(int32_t index) {
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr || index < 0 || index >= view->ViewFieldCount()) {
        return;
    }
    TZivRvViewField* viewField = view->GetViewFieldEx(index);
    if (viewField->OwnerDraw()) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    int32_t width = 10;
    if (index >= view->GetGroupCount()) {
        const TZivRvField* field = viewField->Field();
        width = (field ? canvas.TextWidth(field->Caption()) : 0) + ReportSortGlyphs().Width();
        const int32_t fieldIndex = FieldIndexOf(viewField);
        const int32_t lines = fieldIndex >= 0 ? GetLines() : 0;
        for (int32_t line = 0; line < lines; ++line) {
            if (void* data = GetDataAtLine(line)) {
                width = std::max(width, canvas.TextWidth(GetFieldAsString(data, fieldIndex)));
            }
        }
    }
    viewField->SetWidth(width + canvas.TextWidth("W"));
}

void TZivCustomReportView::LoadColumnWidths() {
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr) {
        return;
    }
    const fw::Form* form = fw::GetParentForm(this);
    widthSection_ = form != nullptr ? form->Name() + "." + Name() + "." + view->Name() : Name() + "." + view->Name();
    if (fieldWidthStore_ == nullptr || Designing()) {
        return;
    }
    {
        TZivStoreOpener opened(*fieldWidthStore_);
        for (int i = 0; i < view->ViewFieldCount(); ++i) {
            TZivRvViewField* viewField = view->GetViewFieldEx(i);
            const int32_t current = viewField->GetWidth();
            const int32_t stored = fieldWidthStore_->ReadInteger(widthSection_, std::to_string(i), current);
            // A stored value that no column can have (a damaged or foreign entry) keeps the current width.
            if (stored >= 0 && stored <= kMaxStoredWidth) {
                viewField->SetWidth(stored);
            }
        }
    }
    // The widths now match the store: nothing is due to be written back.
    TZivAbstractReportView::SetWidthChanged(false);
}

void TZivCustomReportView::StoreColumnWidths() {
    TZivRVView* view = ActiveViewObject();
    if (fieldWidthStore_ == nullptr || view == nullptr || Designing() || !WidthChanged()) {
        return;
    }
    if (widthSection_.empty()) {
        const fw::Form* form = fw::GetParentForm(this);
        widthSection_ =
            form != nullptr ? form->Name() + "." + Name() + "." + view->Name() : Name() + "." + view->Name();
    }
    {
        TZivStoreOpener opened(*fieldWidthStore_);
        for (int i = 0; i < view->ViewFieldCount(); ++i) {
            fieldWidthStore_->WriteInteger(widthSection_, std::to_string(i), view->GetViewFieldEx(i)->GetWidth());
        }
    }
    TZivAbstractReportView::SetWidthChanged(false);
}

void TZivCustomReportView::SetWidthChanged(bool value) {
    // Every width change of a view field passes here with true, also when earlier changes are still waiting
    // to be stored: the horizontal range follows each one, not only the first, or it would stay at what the
    // columns measured before (too short to reach the last column, or scrolled past the end).
    const bool flipped = value != WidthChanged();
    TZivAbstractReportView::SetWidthChanged(value);
    if (flipped || value) {
        RecalcWidth();
    }
}

// ---- horizontal scrolling -----------------------------------------------------------------------------------

void TZivCustomReportView::RecalcWidth() {
    if (Destroying() || ReportDestroying() || !HandleAllocated()) {
        return;
    }
    int32_t range = 0;
    if (ActiveViewObject() != nullptr && hasHorzBar_) {
        int32_t total = 0;
        for (int i = 0; i < header_->GetSectionCount(); ++i) {
            total += header_->GetSection(i)->Width();
        }
        range = std::max(0, total + 20 - ClientWidth());
    }
    if (range != hRange_ && hPos_ != 0) {
        hRange_ = range;
        hPos_ = 0;
        PHResize(headerPanel_);
        PFResize(footerPanel_);
        listBox_->Invalidate();
    }
    hRange_ = range;
    if (hRange_ == 0) {
        hPos_ = 0;
    }
    SetHScrollRange();
    SetHScrollPos();
}

void TZivCustomReportView::InitScrollInfo() {
    if (HandleAllocated()) {
        SetHScrollRange();
        SetHScrollPos();
    }
}

void TZivCustomReportView::SetHScrollRange() {
    if (!hasHorzBar_ || !HandleAllocated()) {
        return;
    }
    fw::ScrollInfo info;
    info.Mask = fw::SIF_RANGE | fw::SIF_PAGE;
    info.Min = 1;
    info.Max = ClientWidth() + hRange_;
    info.Page = static_cast<uint32_t>(std::max(0, ClientWidth()));
    if (static_cast<int32_t>(info.Page) >= info.Max) {
        info.Max = 0;
    }
    fw::SetScrollInfo(Handle(), fw::SB_HORZ, info, false);
}

void TZivCustomReportView::SetHScrollPos() {
    if (!HandleAllocated()) {
        return;
    }
    fw::ScrollInfo info;
    info.Mask = fw::SIF_RANGE | fw::SIF_PAGE | fw::SIF_POS;
    info.Min = 0;
    info.Max = ClientWidth() + hRange_ - 1;
    info.Page = static_cast<uint32_t>(std::max(0, ClientWidth()));
    info.Pos = hPos_;
    fw::SetScrollInfo(Handle(), fw::SB_HORZ, info, true);
}

void TZivCustomReportView::WMHScroll(fw::Message& message) {
    message.Result = 0;
    const int32_t full = ClientWidth() + hRange_;
    switch (fw::LoWord(message.WParam)) {
    case fw::SB_LINELEFT:
        HScrollPrim(-(full / 40));
        break;
    case fw::SB_LINERIGHT:
        HScrollPrim(full / 40);
        break;
    case fw::SB_PAGELEFT:
        HScrollPrim(-(full * 3 / 4));
        break;
    case fw::SB_PAGERIGHT:
        HScrollPrim(full * 3 / 4);
        break;
    case fw::SB_THUMBPOSITION:
    case fw::SB_THUMBTRACK: {
        const int32_t pos = fw::HiWord(message.WParam);
        if (pos != hPos_) {
            hPos_ = pos;
            SetHScrollPos();
            PHResize(headerPanel_);
            PFResize(footerPanel_);
            listBox_->Invalidate();
        }
        break;
    }
    default:
        break;
    }
}

void TZivCustomReportView::HScrollPrim(int32_t delta) {
    const int32_t pos = std::max(0, std::min(hPos_ + delta, hRange_));
    if (pos == hPos_) {
        return;
    }
    hPos_ = pos;
    SetHScrollPos();
    PHResize(headerPanel_);
    PFResize(footerPanel_);
    listBox_->Invalidate();
}

void TZivCustomReportView::PHResize(fw::Object*) {
    // The panel is laid out once before the header exists.
    if (header_ == nullptr) {
        return;
    }
    if (!hasHorzBar_) {
        header_->SetBounds(0, 0, headerPanel_->ClientWidth(), headerPanel_->ClientHeight());
    } else {
        header_->SetBounds(-hPos_, 0, ClientWidth() + hRange_, headerPanel_->ClientHeight());
    }
}

void TZivCustomReportView::PFResize(fw::Object*) {
    if (footer_ == nullptr) {
        return;
    }
    if (!hasHorzBar_) {
        footer_->SetBounds(0, 0, footerPanel_->ClientWidth(), footerPanel_->ClientHeight());
    } else {
        footer_->SetBounds(-hPos_, 0, ClientWidth() + hRange_, footerPanel_->ClientHeight());
    }
}

// ---- the hover hint ----------------------------------------------------------------------------------------

void TZivCustomReportView::HideHint() {
    if (hintWindow_ != nullptr) {
        hintWindow_->ReleaseHint();
    }
}

void TZivCustomReportView::HoverTimerEvent(fw::Object*, int32_t, uint32_t, int32_t elapsedTime) {
    if (hintSuppressed_ || !showTruncTextHint || !HandleAllocated()) {
        return;
    }
    const fw::Point cursor = ScreenToClient(fw::GetCursorPos());
    // Showing() stands for whether the control can show a hint now: it is on screen, its parents too.
    const bool parentHidden = Parent() != nullptr && !Parent()->Visible();
    if (parentHidden || LockUpdate() || IndexUpdateCount() > 0 || !fw::ShowHint() || !Showing() || cursor.X < 0 ||
        cursor.X > Width() || cursor.Y < 0 || cursor.Y > Height() || Destroying() || ReportDestroying()) {
        HideHint();
        return;
    }
    if (CurrentIndex() == nullptr || elapsedTime <= kHintDelay) {
        return;
    }
    if (!hintWindow_->HintShowing()) {
        std::string text = listBox_->GetStringAtPos(lastMousePos_);
        if (text.empty()) {
            return;
        }
        if (text.size() > kMaxHintChars) {
            text.resize(kMaxHintChars);
        }
        // Measured as the hint window lays it out: broken at words within the width of the screen, with room
        // for its frame and margins, so that the rectangle below does not cut off the text's last line.
        const fw::Rect measured = hintWindow_->CalcHintRect(fw::GetSystemMetrics(fw::SM_CXSCREEN), text);
        const int32_t w = measured.Width();
        const int32_t h = measured.Height();
        const fw::Point at = listBox_->ClientToScreen(lastMousePos_);
        hintWindow_->ActivateHint(fw::Rect{at.X - w / 2 - 4, at.Y - h + 2, at.X + w / 2 + 4, at.Y + 2}, text);
    } else if (elapsedTime > kHintDuration) {
        HideHint();
        hintSuppressed_ = true;
    }
}

bool TZivCustomReportView::ShowTruncTextHint() {
    return showTruncTextHint;
}

void TZivCustomReportView::SetShowTruncTextHint(bool value) {
    showTruncTextHint = value;
}

} // namespace kx::widgets
