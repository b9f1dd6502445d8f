// The report view control: construction and children, its properties and window, the current row kept by
// row across index changes, update batching, field values, enumeration and change notices.
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Format.h"
#include "framework/HintWindow.h"
#include "framework/Messages.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"

#include <algorithm>

namespace kx::widgets {

// The result is always -1, 0 or 1. The values are compared rather than subtracted, because the
// difference of two distant values, such as the smallest int32_t and 1, would overflow.
int32_t CompareInt(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Equality is exact, with no tolerance: 1.0 against 1.0000001 gives -1, not 0.
int32_t CompareFloat(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The children are built in a fixed order: the two panels, the list box, then the header and
// footer, which sit in the panels and are linked to the list in both directions. The control owns
// all of them as components, so the destructor does not free them itself.
TZivCustomReportView::TZivCustomReportView(fw::Component* owner, const TZivItemClass* fieldClass)
    : TZivAbstractReportView(owner, fieldClass), options_(std::make_unique<TZivRVOptions>(this)),
      printerProperties_(std::make_unique<TZivRvPrintProps>()), savedFont_(std::make_unique<fw::Font>()) {
    // SetBounds also runs RecalcWidth, and here that happens before any panel, list, header or
    // footer has been created, so RecalcWidth has to cope with their absence.
    SetBounds(Left(), Top(), 100, 100);
    // The handler captures this, so it must not outlive this class's part of the object; the
    // destructor takes it away again.
    Fields().OnChanged = [this](fw::Object*) { ColumnsChanged(); };

    headerPanel_ = fw::Create<fw::Panel>(this);
    headerPanel_->SetAlign(fw::Align::alTop);
    headerPanel_->SetHeight(18);
    headerPanel_->SetParent(this);
    headerPanel_->OnResize = [this](fw::Object* sender) { PHResize(sender); };

    footerPanel_ = fw::Create<fw::Panel>(this);
    footerPanel_->SetAlign(fw::Align::alBottom);
    footerPanel_->SetHeight(18);
    footerPanel_->SetParent(this);
    footerPanel_->OnResize = [this](fw::Object* sender) { PFResize(sender); };

    // The list box comes before the header and footer because both are given a pointer to it. It
    // gets its own parent only further down, once it is linked to them and to the report view.
    listBox_ = fw::Create<TZivRVListBox>(this);
    listBox_->SetAutoRowHeight(true);
    listBox_->SetNumItems(0);

    header_ = fw::Create<TZivRVHeader>(this);
    header_->SetReport(this);
    header_->SetList(listBox_);
    listBox_->SetHeader(header_);
    header_->SetBorderStyle(fw::BorderStyle::bsNone);
    header_->SetParent(headerPanel_);
    // The header is not aligned to its panel: its position and width are set by code and do not
    // follow the panel's size. The footer is set up the same way.
    header_->SetAlign(fw::Align::alNone);
    header_->SetBounds(0, 0, header_->Width(), header_->Height());
    header_->Sections().Clear();
    header_->SetTextMargin(1);
    header_->SetItemIndex(-1);
    header_->SetStyle(TZivButtonHeaderStyle::bhsButton);
    header_->SetImages(&ReportSortGlyphs());
    header_->SetDrawingStyle(TZivBHDrawingStyle::bhsEtched);

    footer_ = fw::Create<TZivRVFooter>(this);
    footer_->SetReport(this);
    footer_->SetList(listBox_);
    listBox_->SetFooter(footer_);
    footer_->SetBorderStyle(fw::BorderStyle::bsNone);
    footer_->SetParent(footerPanel_);
    footer_->SetAlign(fw::Align::alNone);
    footer_->SetBounds(0, 0, footer_->Width(), footer_->Height());
    footer_->Sections().Clear();
    footer_->SetTextMargin(1);
    footer_->SetItemIndex(-1);
    footer_->SetStyle(TZivButtonHeaderStyle::bhsNone);
    footer_->SetAllowResize(false);
    footer_->SetDrawingStyle(TZivBHDrawingStyle::bhsEtched);

    listBox_->SetOwnerReport(this);
    listBox_->SetBorderStyle(fw::BorderStyle::bsSingle);
    listBox_->SetParent(this);
    listBox_->SetAlign(fw::Align::alClient);
    listBox_->OnDblClick = [this](fw::Object* sender) { ListDblClick(sender); };
    listBox_->OnKeyPress = [this](fw::Object* sender, char& key) { ListKeyPress(sender, key); };

    hintWindow_ = fw::Create<fw::HintWindow>(this);
    hintWindow_->SetColor(fw::HintColor());
}

// The order matters: the widths are stored and the listeners told while the children, views and
// fields still exist. Only then are the timer, the field callback and the index let go. The base
// destructor frees the views and fields after this body has run.
TZivCustomReportView::~TZivCustomReportView() {
    ReleaseFocus();
    MarkDestroying();
    // Changed column widths reach the store while everything they need still lives; a store that fails
    // now cannot be told to anyone.
    try {
        StoreColumnWidths();
    } catch (const std::exception&) {
    }
    DoChangeNotification(TRvChangeEvent::rvDestroying);
    if (hoverTimer_ != -1 && Controller() != nullptr) {
        Controller()->TimerPool().Remove(hoverTimer_);
        hoverTimer_ = -1;
    }
    hintSuppressed_ = true;
    // The base destructor frees the fields later, when this class's members are already gone; a
    // change reported then would run ColumnsChanged on what is left of the object.
    Fields().OnChanged = nullptr;
    ClearIndex();
}

void TZivCustomReportView::ReleaseFocus() {
    // The form does the same when the window goes, but by then only the bare window is left of the report view.
    if (fw::Form* form = fw::GetParentForm(this)) {
        form->ControlRemoving(this);
    }
}

// ---- properties --------------------------------------------------------------------------------------------

void TZivCustomReportView::SetOptions(const TZivRVOptions& value) {
    options_->Assign(value);
}

void TZivCustomReportView::SetBorderStyle(fw::BorderStyle value) {
    if (value == borderStyle_) {
        return;
    }
    borderStyle_ = value;
    // The border is chosen in CreateParams, so a new style only shows once the window has been
    // created again.
    RecreateWnd();
}

bool TZivCustomReportView::ColumnResize() const {
    return header_->AllowResize();
}

void TZivCustomReportView::SetColumnResize(bool value) {
    header_->SetAllowResize(value);
}

// The store is not owned. The free notification lets Notification drop the pointer when the store
// is destroyed first, and the old store is unsubscribed so that it no longer reports to this
// control.
void TZivCustomReportView::SetFieldWidthStore(TZivAbstractStore* value) {
    if (value == fieldWidthStore_) {
        return;
    }
    if (fieldWidthStore_ != nullptr) {
        fieldWidthStore_->RemoveFreeNotification(this);
    }
    fieldWidthStore_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
    }
}

TZivRVGridLines TZivCustomReportView::GridLines() const {
    return listBox_->GridLines();
}

void TZivCustomReportView::SetGridLines(TZivRVGridLines value) {
    listBox_->SetGridLines(value);
}

void TZivCustomReportView::SetGroupColor(fw::Color value) {
    if (value == groupColor_) {
        return;
    }
    groupColor_ = value;
    // A grouped view shows the list on the group colour.
    if (GetIsGrouped()) {
        listBox_->SetColor(value);
    }
    listBox_->Invalidate();
}

void TZivCustomReportView::SetHideSelection(bool value) {
    if (value == hideSelection_) {
        return;
    }
    hideSelection_ = value;
    listBox_->Invalidate();
}

void TZivCustomReportView::SetMultiSelect(bool value) {
    listBox_->SetMultiSelect(value);
    TZivAbstractReportView::SetMultiSelect(value);
}

void TZivCustomReportView::SetScrollBars(TZivScrollBars value) {
    if (value == scrollBars_) {
        return;
    }
    // The old state is read before scrollBars_ is overwritten. Going from ssVertical to ssBoth
    // turns the horizontal bar on and needs a new window; going from ssBoth to ssHorizontal
    // changes the list's bar and leaves the window as it is.
    const bool hadHorz = scrollBars_ == TZivScrollBars::ssHorizontal || scrollBars_ == TZivScrollBars::ssBoth;
    const bool horz = value == TZivScrollBars::ssHorizontal || value == TZivScrollBars::ssBoth;
    const bool vert = value == TZivScrollBars::ssVertical || value == TZivScrollBars::ssBoth;
    scrollBars_ = value;
    // The vertical bar is the list's, the horizontal one the control's own window style.
    listBox_->SetScrollBars(vert ? TZivScrollBars::ssVertical : TZivScrollBars::ssNone);
    if (horz != hadHorz) {
        RecreateWnd();
    }
    if (HandleAllocated()) {
        RecalcWidth();
        InitScrollInfo();
    }
}

bool TZivCustomReportView::SmoothScroll() const {
    return listBox_->SmoothScroll();
}

void TZivCustomReportView::SetSmoothScroll(bool value) {
    listBox_->SetSmoothScroll(value);
}

// The internal sort column packs two things into one number: its size is the column counted from
// 1, its sign the direction. Counting from 1 is what lets the first column carry a sign. An
// internal -3 means column 2, descending; an internal 0 gives -1, no column.
int32_t TZivCustomReportView::SortColumn() const {
    const int32_t n = InternalSortColumn();
    return (n < 0 ? -n : n) - 1;
}

// The current direction is kept: setting column 2 while sorting descending stores -3, and while
// sorting ascending 3. A sign on the value is dropped, since the direction is changed through
// SetSortDescending.
void TZivCustomReportView::SetSortColumn(int32_t value) {
    const int32_t column = (value < 0 ? -value : value) + 1;
    SetInternalSortColumn(SortDescending() ? -column : column);
    header_->SetSortGlyph();
}

bool TZivCustomReportView::SortDescending() const {
    return InternalSortColumn() < 0;
}

// Only a direction that really differs flips the sign, so 3 becomes -3 when descending is asked
// for and -3 stays as it is. With 0 neither test holds and no sort is started; the glyph is
// refreshed either way.
void TZivCustomReportView::SetSortDescending(bool value) {
    const int32_t column = InternalSortColumn();
    if ((column > 0 && value) || (column < 0 && !value)) {
        SetInternalSortColumn(-column);
    }
    header_->SetSortGlyph();
}

// The key and mouse handlers are kept in the list box alone, since that is the child that takes
// the focus and covers the client area. These accessors pass them through, so a handler set
// directly on the list box would be replaced here.
fw::KeyEvent TZivCustomReportView::GetOnKeyDown() const {
    return listBox_->OnKeyDown;
}
void TZivCustomReportView::SetOnKeyDown(fw::KeyEvent value) {
    listBox_->OnKeyDown = std::move(value);
}
fw::KeyEvent TZivCustomReportView::GetOnKeyUp() const {
    return listBox_->OnKeyUp;
}
void TZivCustomReportView::SetOnKeyUp(fw::KeyEvent value) {
    listBox_->OnKeyUp = std::move(value);
}
fw::MouseEvent TZivCustomReportView::GetOnMouseDown() const {
    return listBox_->OnMouseDown;
}
void TZivCustomReportView::SetOnMouseDown(fw::MouseEvent value) {
    listBox_->OnMouseDown = std::move(value);
}
fw::MouseMoveEvent TZivCustomReportView::GetOnMouseMove() const {
    return listBox_->OnMouseMove;
}
void TZivCustomReportView::SetOnMouseMove(fw::MouseMoveEvent value) {
    listBox_->OnMouseMove = std::move(value);
}
fw::MouseEvent TZivCustomReportView::GetOnMouseUp() const {
    return listBox_->OnMouseUp;
}
void TZivCustomReportView::SetOnMouseUp(fw::MouseEvent value) {
    listBox_->OnMouseUp = std::move(value);
}

// ---- construction and window -----------------------------------------------------------------------------

void TZivCustomReportView::AddHoverTimer() {
    // A controller must be set; CreateWnd checks this before calling. The handle is kept to remove
    // the timer later, and -1 stands for no timer.
    hoverTimer_ =
        Controller()->TimerPool().Add(TTriggerEvent::Of<&TZivCustomReportView::HoverTimerEvent>(this), kHoverInterval);
}

// The handle is forgotten even when there is no controller to remove it from, so a second call
// does nothing and CreateWnd can add a timer again.
void TZivCustomReportView::RemoveHoverTimer() {
    if (hoverTimer_ != -1 && Controller() != nullptr) {
        Controller()->TimerPool().Remove(hoverTimer_);
    }
    hoverTimer_ = -1;
}

// The old timer has to be removed before the base takes the new controller, because
// RemoveHoverTimer reaches the pool through Controller(). Without a window no timer is added here;
// CreateWnd does that when the window is made.
void TZivCustomReportView::SetController(TZivController* value) {
    if (value == Controller()) {
        return;
    }
    if (value == nullptr) {
        RemoveHoverTimer();
    } else if (HandleAllocated()) {
        // The timer moves from the old controller's pool to the new one's.
        RemoveHoverTimer();
        // The new controller is addressed directly: Controller() still returns the old one until
        // the base call below, so AddHoverTimer would put the timer into the wrong pool.
        hoverTimer_ =
            value->TimerPool().Add(TTriggerEvent::Of<&TZivCustomReportView::HoverTimerEvent>(this), kHoverInterval);
    }
    TZivAbstractReportView::SetController(value);
}

void TZivCustomReportView::SetBounds(int left, int top, int width, int height) {
    TZivAbstractReportView::SetBounds(left, top, width, height);
    RecalcWidth();
}

// The control passes its focus on to the list box, so the list is asked. A list without a window
// counts as not focused.
bool TZivCustomReportView::Focused() const {
    return listBox_->HandleAllocated() && listBox_->Focused();
}

void TZivCustomReportView::CreateParams(fw::CreateParamsRec& params) {
    TZivAbstractReportView::CreateParams(params);
    if (borderStyle_ == fw::BorderStyle::bsSingle) {
        params.Style |= fw::WS_BORDER;
    }
    if (scrollBars_ == TZivScrollBars::ssHorizontal || scrollBars_ == TZivScrollBars::ssBoth) {
        params.Style |= fw::WS_HSCROLL;
    }
    // With 3D controls the sunken client edge takes the place of the flat border, so the WS_BORDER
    // set above is cleared again and the window does not carry both.
    if (fw::NewStyleControls() && Ctl3D() && borderStyle_ == fw::BorderStyle::bsSingle) {
        params.Style &= ~fw::WS_BORDER;
        params.ExStyle |= fw::WS_EX_CLIENTEDGE;
    }
}

void TZivCustomReportView::CreateWnd() {
    TZivAbstractReportView::CreateWnd();
    // This runs again after each RecreateWnd, and the test for -1 keeps a recreated window from
    // adding a second timer.
    if (Controller() != nullptr && hoverTimer_ == -1) {
        AddHoverTimer();
    }
    hasVertBar_ = scrollBars_ == TZivScrollBars::ssVertical || scrollBars_ == TZivScrollBars::ssBoth;
    hasHorzBar_ = scrollBars_ == TZivScrollBars::ssHorizontal || scrollBars_ == TZivScrollBars::ssBoth;
    listBox_->SetController(Controller());
    if (hasHorzBar_) {
        RecalcWidth();
        InitScrollInfo();
    }
}

void TZivCustomReportView::Loaded() {
    // DoChangeNotification raises viewSelects_ at each view selection, so an unchanged count after
    // the base call shows that the base did not show a view itself.
    const uint32_t selectsBefore = viewSelects_;
    TZivAbstractReportView::Loaded();
    // The active view is shown afresh now that the whole form is there, unless the base has just shown the
    // view named while the form loaded: showing it a second time would only clear and rebuild everything and
    // tell the listeners twice more.
    const std::string name = ActiveView();
    if (!name.empty() && viewSelects_ == selectsBefore) {
        // The view is first set to none because SetActiveView, given the name already shown, would
        // only refresh the widths and return.
        SetActiveView("");
        SetActiveView(name);
    }
    // Whatever marked the views as changed while they were loaded and first shown does not count
    // as a change to be stored.
    for (int i = 0; i < Views().GetCount(); ++i) {
        Views().GetItem(i)->SetChangedSinceStore(false);
    }
}

void TZivCustomReportView::Notification(fw::Component* component, fw::Operation operation) {
    if (operation == fw::Operation::opRemove && component != nullptr) {
        if (component == fieldWidthStore_) {
            // The store is told from its base's destructor, when its own reading and writing are gone:
            // it is only forgotten here. The widths reach it while it lives (at each view switch, and from
            // the control's destructor when the control goes first).
            fieldWidthStore_ = nullptr;
        } else if (component == this) {
            // Removed from its owner while it lives on.
            StoreColumnWidths();
        } else if (component == Controller()) {
            // The timer went with the controller's pool.
            hoverTimer_ = -1;
        }
    }
    TZivAbstractReportView::Notification(component, operation);
}

void TZivCustomReportView::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_ERASEBKGND:
        // The children cover the whole control.
        message.Result = 1;
        return;
    case fw::WM_SETFOCUS:
        TZivAbstractReportView::WndProc(message);
        // The base handles the message first, then the focus moves on to the list box, which
        // receives the keys from there. A list that has no window or cannot take the focus is left
        // alone.
        if (listBox_->HandleAllocated() && listBox_->CanFocus()) {
            listBox_->SetFocus();
        }
        listBox_->Invalidate();
        return;
    case fw::WM_KILLFOCUS:
        TZivAbstractReportView::WndProc(message);
        listBox_->Invalidate();
        return;
    case OM_MAKEGROUPVISIBLE:
        WMMakeGroupVisible(message);
        return;
    case fw::WM_HSCROLL:
        WMHScroll(message);
        return;
    default:
        TZivAbstractReportView::WndProc(message);
        return;
    }
}

// ---- data and position -------------------------------------------------------------------------------------

void* TZivCustomReportView::GetCurrentItem() const {
    const int32_t line = listBox_->ItemIndex();
    if (line == -1 || GetIsGroup(line)) {
        return nullptr;
    }
    return GetData(line);
}

// Null clears the current line. For a row the method first tries the line it has now, and only
// when that leaves no line current does it open the groups around the row and look again.
void TZivCustomReportView::SetCurrentItem(void* data) {
    const int32_t target = data ? GetOffsetOfData(data) : -1;
    // A row without a line (in a collapsed group) still has to be opened when no line is current.
    if (target == listBox_->ItemIndex() && (target != -1 || data == nullptr)) {
        return;
    }
    listBox_->SetItemIndex(-1);
    if (target != -1) {
        if (autoCenter_) {
            listBox_->CenterLine(target);
        }
        listBox_->SetItemIndex(target);
    }
    if (listBox_->ItemIndex() == -1 && data != nullptr) {
        // The row's group is collapsed (or the row is not in the report): open the way to it.
        MakeVisible(data);
        // Opening groups adds lines, so the row's line is looked up afresh. A row that is not in
        // the report still has none, and then no line stays current.
        const int32_t line = GetOffsetOfData(data);
        if (line != -1) {
            listBox_->SetItemIndex(line);
        }
    }
    if (autoCenter_) {
        listBox_->CenterCurrentLine();
    }
}

TZivRvIndexGroup* TZivCustomReportView::GetCurrentGroup() const {
    const int32_t line = listBox_->ItemIndex();
    if (line == -1 || !GetIsGroup(line)) {
        return nullptr;
    }
    return GetGroupRef(line);
}
void TZivCustomReportView::GotoNearest(void* data) {
    if (data == nullptr) {
        SetCurrentItem(nullptr);
        return;
    }
    const int32_t lines = GetLines();
    // An empty report has to leave here: the clamp below would otherwise get an upper bound of -1
    // under its lower bound of 0, which std::clamp does not allow.
    if (lines == 0) {
        return;
    }
    // Find gives the line the row has or would take; past the end is the last line.
    const int32_t line = std::clamp(Find(data), 0, lines - 1);
    listBox_->SetItemIndex(line);
}

void TZivCustomReportView::CenterCurrentLine() {
    if (GetCurrentItem() != nullptr) {
        listBox_->CenterCurrentLine();
    }
}

// A group line stands for no row, so it is made current by its number; a row line goes through
// SetCurrentItem. The line is not checked here, so callers pass one between 0 and GetLines() - 1,
// as Navigate does.
void TZivCustomReportView::MoveToLine(int32_t line) {
    if (GetIsGroup(line)) {
        listBox_->SetItemIndex(line);
        if (autoCenter_) {
            listBox_->CenterCurrentLine();
        }
    } else {
        SetCurrentItem(GetData(line));
    }
}

void TZivCustomReportView::Navigate(TRvCurrentPosition position) {
    const int32_t lines = GetLines();
    const int32_t current = listBox_->ItemIndex();
    switch (position) {
    case TRvCurrentPosition::rvpMoveToFirst:
        if (lines > 0) {
            MoveToLine(0);
        }
        break;
    case TRvCurrentPosition::rvpMoveToLast:
        if (lines > 0) {
            MoveToLine(lines - 1);
        }
        break;
    case TRvCurrentPosition::rvpMoveToNext:
        if (current != -1 && current < lines - 1) {
            MoveToLine(current + 1);
        }
        break;
    case TRvCurrentPosition::rvpMoveToPrevious:
        if (current > 0 && current < lines) {
            MoveToLine(current - 1);
        }
        break;
    case TRvCurrentPosition::rvpScrollToTop:
        listBox_->SetTopIndex(0);
        break;
    case TRvCurrentPosition::rvpScrollToBottom:
        // An empty list would give -1 here, so the top index is held at 0.
        listBox_->SetTopIndex(std::max(0, listBox_->NumItems() - 1));
        break;
    }
}

void* TZivCustomReportView::ItemAtPos(fw::Point point) const {
    const int32_t line = listBox_->ItemAtPos(point, true);
    // The list keeps an item count of its own, so the line it reports is also checked against the
    // report's lines before a row is fetched for it.
    if (line < 0 || line >= GetLines()) {
        return nullptr;
    }
    return GetData(line);
}

bool TZivCustomReportView::IsEmpty() const {
    return RowCount() == 0;
}

bool TZivCustomReportView::GetIsGrouped() const {
    const TZivRVView* view = ActiveViewObject();
    return view != nullptr && view->GetGroupCount() > 0;
}

void* TZivCustomReportView::GetGroupElement(TZivRvIndexGroup* group) const {
    return group != nullptr ? group->FirstRow() : nullptr;
}

// The result is null when the field is of a class not derived from TZivRvField, which a different
// fieldClass in the constructor makes possible.
TZivRvField* TZivCustomReportView::GetColumn(int32_t index) const {
    return dynamic_cast<TZivRvField*>(GetField(index));
}

TZivRVView* TZivCustomReportView::GetView(int32_t index) const {
    return Views().GetItem(index);
}

void TZivCustomReportView::AssignStructure(const TZivCustomReportView& source) {
    // Assigning a report view to itself would clear its views and fields before they could be
    // copied.
    if (&source == this) {
        return;
    }
    // The view fields refer to the fields, so the views go first and come back last: no view field
    // is left pointing at a deleted field, and the copied ones find theirs in place.
    Views().Clear();
    Fields().Clear();
    Fields().Assign(source.Fields());
    Views().Assign(source.Views());
}

// The name is matched with its case, and the first match is deleted before the copy is added, so
// the two do not stand side by side under one name. The copy goes to the end of the views, and
// without a match it is simply added.
void TZivCustomReportView::ReplaceView(const std::string& name, const TZivRVView& view) {
    for (int i = 0; i < Views().GetCount(); ++i) {
        if (Views().GetItem(i)->Name() == name) {
            if (Views().GetItem(i) == &view) {
                return; // a view replaced by itself stays as it is
            }
            Views().Delete(i);
            break;
        }
    }
    Views().Add()->Assign(view);
}

void TZivCustomReportView::SaveViewToStorage(TZivAbstractStore& store, TZivRVView& view) {
    TZivStoreOpener open(store);
    view.SaveToStorage(store, view.Name());
}

void TZivCustomReportView::RebuildIndexes() {
    // The name is copied because the next call clears it. With no view active, the index of the
    // view just left can be deleted along with the others, and showing the view again builds its
    // index anew.
    const std::string name = ActiveView();
    SetActiveView("");
    DeleteInactiveIndexes(nullptr);
    SetActiveView(name);
}

// ---- field values -------------------------------------------------------------------------------------------

std::string TZivCustomReportView::GetFieldAsString(void* data, int32_t fieldIndex) {
    return DoGetFieldAsString(data, fieldIndex);
}
long double TZivCustomReportView::GetFieldAsFloat(void* data, int32_t fieldIndex) {
    return DoGetFieldAsFloat(data, fieldIndex);
}
// Dates and booleans have no source of their own: both are read through the float value. For a
// boolean, 0 is false and anything else, such as 0.5 or -1, is true.
fw::TDateTime TZivCustomReportView::GetFieldAsDateTime(void* data, int32_t fieldIndex) {
    return static_cast<fw::TDateTime>(DoGetFieldAsFloat(data, fieldIndex));
}
bool TZivCustomReportView::GetFieldAsBoolean(void* data, int32_t fieldIndex) {
    return DoGetFieldAsFloat(data, fieldIndex) != 0;
}
std::string TZivCustomReportView::DoGetFieldAsString(void* data, int32_t fieldIndex) {
    if (OnGetFieldAsString) {
        std::string text;
        OnGetFieldAsString(this, data, fieldIndex, text);
        return text;
    }
    // Without a handler the field's number stands in for its text, such as [3] for field 3, so the
    // column still shows something.
    return fw::Format("[%d]", {fieldIndex});
}

std::string TZivCustomReportView::DoGetGroupString(int32_t fieldIndex, TZivRvIndexGroup* groupRef) {
    if (OnGetGroupString) {
        std::string text;
        OnGetGroupString(this, fieldIndex, groupRef, text);
        return text;
    }
    return fw::Format("[%d]", {fieldIndex});
}

// A group on a field captioned City, with the value Oslo and a count of 12, reads "City : Oslo
// (12)". An empty caption drops the part before the value, null data drops the value, and a group
// column outside the view's fields leaves at most the count.
std::string TZivCustomReportView::GroupLineText(void* data, int32_t groupColumn, TZivRvIndexGroup* groupRef) {
    std::string text;
    TZivRVView* view = ActiveViewObject();
    TZivRvViewField* viewField = view != nullptr && groupColumn >= 0 && groupColumn < view->ViewFieldCount()
                                     ? view->GetViewFieldEx(groupColumn)
                                     : nullptr;
    TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
    if (field != nullptr) {
        if (!field->Caption().empty()) {
            text = field->Caption() + " : ";
        }
        if (data != nullptr) {
            text += GetFieldAsString(data, field->FieldIndex());
        }
    }
    if (view != nullptr && view->ShowGroupCounts()) {
        text += fw::Format(" (%d)", {Count(groupRef)});
    }
    return text;
}

void TZivCustomReportView::DoDrawViewField(fw::Canvas& canvas, void* data, TZivRvField* field,
                                           TZivRvViewField* viewField, uint32_t textAlign, bool isSelected,
                                           bool isGroupLine, int32_t viewFieldIndex, const fw::Rect& rect,
                                           const std::string& text, const std::string& truncText) {
    // The handlers may change the canvas font: it is put back afterwards, also when one raises.
    savedFont_->Assign(canvas.GetFont());
    struct RestoreFont {
        fw::Canvas& canvas;
        const fw::Font& font;
        ~RestoreFont() { canvas.SetFont(font); }
    } restore{canvas, *savedFont_};
    // The extended handler takes precedence: when it is set, the simple one is not called. It may
    // clear defaultDrawing to keep the standard text from being drawn; the simple handler has no
    // such choice and draws everything itself. With neither set, nothing is drawn here.
    if (OnDrawViewFieldEx) {
        bool defaultDrawing = true;
        OnDrawViewFieldEx(this, canvas, field, viewField, textAlign, isSelected, isGroupLine, data, rect, text,
                          truncText, defaultDrawing);
        if (defaultDrawing) {
            fw::Rect r = rect;
            canvas.DrawText(truncText, r, textAlign);
        }
    } else if (OnDrawViewField) {
        OnDrawViewField(this, canvas, data, viewFieldIndex, rect, truncText);
    }
}

// ---- enumeration and selection --------------------------------------------------------------------------------

void TZivCustomReportView::Enumerate(void* userData) {
    if (!EnumerateAssigned()) {
        throw EReportViewError(30394);
    }
    DoEnumerate(userData);
}

void TZivCustomReportView::EnumerateSelected(void* userData) {
    CheckMultiSelect();
    if (!EnumerateAssigned()) {
        throw EReportViewError(30395);
    }
    DoEnumerateSelected(userData);
}

void TZivCustomReportView::EnumerateEx(bool selectedOnly, bool backwards, void* startData, void* userData) {
    // Multiple selection only matters when just the selected rows are walked; a walk over all rows
    // works without it.
    if (selectedOnly) {
        CheckMultiSelect();
    }
    if (!EnumerateAssigned()) {
        throw EReportViewError(30395);
    }
    DoEnumerateEx(selectedOnly, backwards, startData, userData);
}

bool TZivCustomReportView::GetHaveSelection() {
    bool found = false;
    // The question is answered by a real enumeration with a handler of its own in place of the
    // user's OnEnumerate. This also satisfies the check for an assigned handler, and stop ends the
    // walk at the first selected row.
    HandlerSwap<TZivRVEnumEvent> swap(OnEnumerate, [&found](fw::Object*, void*, bool& stop, void*) {
        found = true;
        stop = true;
    });
    EnumerateSelected(nullptr);
    return found;
}

int32_t TZivCustomReportView::GetSelectionCount() {
    int32_t count = 0;
    // Here stop is left alone, so the walk covers the whole selection and its cost grows with the
    // number of selected rows.
    HandlerSwap<TZivRVEnumEvent> swap(OnEnumerate, [&count](fw::Object*, void*, bool&, void*) { ++count; });
    EnumerateSelected(nullptr);
    return count;
}

void TZivCustomReportView::DoEnumEvent(void* data, bool& stop, void* userData) {
    if (OnEnumerate) {
        OnEnumerate(this, data, stop, userData);
    }
}
// Only the outermost call locks anything, and only its lockIndex counts: a nested call asking for
// the index lock inside one that did not gets none. The outermost end must pass the same value as
// the outermost begin.
void TZivCustomReportView::InternalBeginUpdate(bool lockIndex) {
    if (updateCount_ == 0) {
        DoBusy(true);
        if (lockIndex) {
            BeginUpdateIndex();
        }
        listBox_->BeginUpdate();
    }
    // The count rises last because DoBusy signals only while it is still 0.
    ++updateCount_;
}

void TZivCustomReportView::InternalEndUpdate(bool lockIndex) {
    if (updateCount_ == 0) {
        return; // an end without a begin
    }
    if (updateCount_ > 1) {
        --updateCount_;
        return;
    }
    // The count is 0 before the index update ends, so DoBusy signals the end, and whatever the
    // index calls back already sees no update open.
    updateCount_ = 0;
    // The list is unlocked and busy ends even when the index update fails. The header skipped its paints
    // during the update as the list and footer did (a view switch or a new sort glyph may have asked for
    // one): it repaints with them, or it would keep what it showed before.
    struct Finish {
        TZivCustomReportView* self;
        ~Finish() {
            self->listBox_->EndUpdate();
            self->listBox_->Invalidate();
            if (self->headerPanel_->Visible()) {
                self->header_->Invalidate();
            }
            if (self->footerPanel_->Visible()) {
                self->footer_->Invalidate();
            }
            self->DoBusy(false);
        }
    } finish{this};
    // This runs before finish is destroyed, so the list is still locked while the index brings its
    // lines up to date, and the repaint comes once at the end.
    if (lockIndex) {
        EndUpdateIndex();
    }
}
// The same method may be registered more than once. Each removal takes out one entry, so it needs
// as many removals as registrations.
void TZivCustomReportView::RegisterChangeNotification(TRVNotifyEvent method) {
    notifications_.push_back(method);
}

void TZivCustomReportView::UnRegisterChangeNotification(TRVNotifyEvent method) {
    const auto it = std::find(notifications_.begin(), notifications_.end(), method);
    if (it == notifications_.end()) {
        throw fw::Exception("Change notification method not found");
    }
    notifications_.erase(it);
}

void TZivCustomReportView::DoChangeNotification(TRvChangeEvent event) {
    if (event == TRvChangeEvent::rvViewSelect) {
        // The count rises whether or not anyone listens, since Loaded compares it to see whether a
        // view was shown.
        ++viewSelects_;
    }
    if (event == TRvChangeEvent::rvViewSelect && OnViewSelect) {
        OnViewSelect(this);
    }
    // Listeners may unregister themselves or others while they are told: the walk goes over a copy, and
    // one that is no longer registered when its turn comes is skipped (its object may be gone).
    const std::vector<TRVNotifyEvent> listeners = notifications_;
    // The listeners are told from the newest to the oldest, after OnViewSelect.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        if (std::find(notifications_.begin(), notifications_.end(), *it) != notifications_.end()) {
            (*it)(this, event);
        }
    }
}

void TZivCustomReportView::DoBusy(bool busyFlag) {
    // Nested updates signal once: the outermost begin and end call this while the count is 0.
    if (OnSignalBusy && updateCount_ == 0) {
        OnSignalBusy(this, busyFlag);
    }
}

// This is the first half of a pair with DoLinesChanged. The current row is remembered by its data,
// because line numbers shift when lines come and go. A group line has no row to remember, so the
// list drops it. The expansion flag is cleared so that DoLinesChanged can tell whether groups
// opened or closed in between.
void TZivCustomReportView::DoLinesWillChange() {
    SetExpansionChanged(false);
    const int32_t line = listBox_->ItemIndex();
    if (line == -1) {
        savedCurrentItem_ = nullptr;
    } else if (!GetIsGroup(line)) {
        savedCurrentItem_ = GetData(line);
    } else {
        savedCurrentItem_ = nullptr;
        listBox_->MoveItemIndex(-1);
    }
}

// An offset of -1 means the lines as a whole changed and the list takes the new count. Otherwise
// lineDelta lines were added or removed at offset: 2 at 5 inserts two lines there, -3 at 5 deletes
// three.
void TZivCustomReportView::DoLinesChanged(int32_t lineDelta, int32_t offset) {
    if (ReportDestroying()) {
        return;
    }
    if (ActiveView().empty()) {
        // No view shows any line: the list drops the lines of the view that was shown (set to none or
        // freed), or keys and clicks would walk lines that no longer exist.
        savedCurrentItem_ = nullptr;
        if (listBox_->NumItems() != GetLines()) {
            // The current line is dropped before the count changes, so it does not point past the
            // end of the shorter list.
            listBox_->MoveItemIndex(-1);
            listBox_->SetNumItems(GetLines());
            if (updateCount_ == 0) {
                listBox_->Invalidate();
            }
        }
        return;
    }
    bool fullRepaint = false;
    // After groups opened or closed no line number means what it did: no line stays current (the caller
    // makes the group line current again where it wants one).
    if (ExpansionChanged()) {
        listBox_->MoveItemIndex(-1);
    }
    if (offset != -1) {
        if (lineDelta >= 0) {
            listBox_->InsertItemsAt(lineDelta, offset);
        } else {
            listBox_->DeleteItemsAt(-lineDelta, offset);
        }
        if (offset > 0 && GetIsGroup(offset - 1)) {
            listBox_->InvalidateItem(offset - 1); // its count changed
        }
    } else {
        listBox_->SetNumItems(GetLines());
        fullRepaint = true;
    }
    void* saved = savedCurrentItem_;
    // The saved row serves one change only: a later call without a DoLinesWillChange before it
    // must not bring back an old row.
    savedCurrentItem_ = nullptr;
    if (saved != nullptr && !ExpansionChanged()) {
        int32_t line = GetOffsetOfData(saved);
        // The row has no line, as in a collapsed group. Its group is opened, which adds lines, so
        // both the list's count and the row's line are taken again. If the row still has no line,
        // none stays current.
        if (line == -1) {
            InternalMakeVisible(saved);
            listBox_->SetNumItems(GetLines());
            fullRepaint = true;
            line = GetOffsetOfData(saved);
        }
        if (line != -1 && !GetIsGroup(line)) {
            listBox_->MoveItemIndex(line);
            if (autoCenter_) {
                listBox_->CenterCurrentLine();
            }
        } else {
            listBox_->MoveItemIndex(-1);
        }
    } else if (saved == nullptr) {
        listBox_->MoveItemIndex(-1);
    }
    if (!DefinitionLoading()) {
        footer_->UpdateSections();
    }
    // Inside an update the repaint is left to InternalEndUpdate, which invalidates the list when
    // the outermost update ends.
    if (fullRepaint && updateCount_ == 0) {
        listBox_->Invalidate();
    }
}

void TZivCustomReportView::DoSortingChanged() {
    if (OnSortingChanged) {
        OnSortingChanged(this);
    }
}

// The index is left unlocked on purpose: SetActiveViewSteps switches the index to another view
// between this call and EndControlUpdate, and that is not possible while an index update is open.
void TZivCustomReportView::BeginControlUpdate() {
    InternalBeginUpdate(false);
}

void TZivCustomReportView::EndControlUpdate() {
    InternalEndUpdate(false);
}

void TZivCustomReportView::SetHeaderVisible(bool value) {
    headerPanel_->SetVisible(value);
}

void TZivCustomReportView::SetFooterVisible(bool value) {
    const bool wasVisible = footerPanel_->Visible();
    footerPanel_->SetVisible(value);
    // A footer hidden until now kept no sections (it reloads only while it shows): it takes them now.
    if (value && !wasVisible) {
        footer_->Reload();
    }
}

void TZivCustomReportView::ReloadHeader() {
    header_->Reload();
}

void TZivCustomReportView::ReloadFooter() {
    footer_->Reload();
}

// This keeps to the same rule as SetGroupColor: a grouped view shows the list in the group colour,
// another view in the colour from the options.
void TZivCustomReportView::SetListColorForView(bool grouped) {
    listBox_->SetColor(grouped ? groupColor_ : options_->ListColor());
}

void TZivCustomReportView::ApplyViewSortColumn(int32_t sortColumn) {
    TZivAbstractReportView::ApplyViewSortColumn(sortColumn);
}

void TZivCustomReportView::SetSortGlyph() {
    header_->SetSortGlyph();
}

void TZivCustomReportView::ResetSortGlyph() {
    // The call is the same as in SetSortGlyph because the header works out the glyph from the
    // current state. The base calls this after it has cleared the active view.
    header_->SetSortGlyph();
}

void TZivCustomReportView::ClearCurrentRow() {
    SetCurrentItem(nullptr);
}

void TZivCustomReportView::ViewFieldWidthChanged(int32_t viewFieldIndex, int32_t width) {
    if (TZivButtonHeaderSection* section = header_->GetSection(viewFieldIndex)) {
        section->SetWidth(width);
    }
    // A hidden footer is skipped because it takes its sections afresh when it is shown. An index
    // without a section is ignored in both header and footer.
    if (footerPanel_->Visible()) {
        if (TZivButtonHeaderSection* section = footer_->GetSection(viewFieldIndex)) {
            section->SetWidth(width);
        }
    }
    listBox_->Invalidate();
}

void TZivCustomReportView::ColumnsChanged() {
    // While a definition loads, the fields arrive one by one and the view fields are not resolved
    // yet, so the header and footer are not rebuilt for each of them. During destruction there is
    // nothing left worth rebuilding.
    if (Destroying() || ReportDestroying() || DefinitionLoading()) {
        return;
    }
    header_->Reload();
    footer_->Reload();
}

} // namespace kx::widgets
