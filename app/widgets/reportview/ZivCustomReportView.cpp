// The report view control: construction, children and (to be filled) the rest of the control.
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "framework/Application.h"
#include "framework/HintWindow.h"
#include "framework/Panel.h"

namespace kx::widgets {

int32_t CompareInt(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareFloat(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

TZivCustomReportView::TZivCustomReportView(fw::Component* owner, const TZivItemClass* fieldClass)
    : TZivAbstractReportView(owner, fieldClass), options_(std::make_unique<TZivRVOptions>(this)),
      printerProperties_(std::make_unique<TZivRvPrintProps>()), savedFont_(std::make_unique<fw::Font>()) {
    SetBounds(Left(), Top(), 100, 100);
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

    listBox_ = fw::Create<TZivRVListBox>(this);
    listBox_->SetAutoRowHeight(true);
    listBox_->SetNumItems(0);

    header_ = fw::Create<TZivRVHeader>(this);
    header_->SetReport(this);
    header_->SetList(listBox_);
    listBox_->SetHeader(header_);
    header_->SetBorderStyle(fw::BorderStyle::bsNone);
    header_->SetParent(headerPanel_);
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

TZivCustomReportView::~TZivCustomReportView() {
    MarkDestroying();
    DoChangeNotification(TRvChangeEvent::rvDestroying);
    if (hoverTimer_ != -1 && Controller() != nullptr) {
        Controller()->TimerPool().Remove(hoverTimer_);
        hoverTimer_ = -1;
    }
    hintSuppressed_ = true;
    Fields().OnChanged = nullptr;
    ClearIndex();
}

// ---- everything below is filled in by the control's own work ----------------------------------------------

void TZivCustomReportView::SetOptions(const TZivRVOptions& value) {
    options_->Assign(value);
}
void TZivCustomReportView::SetBorderStyle(fw::BorderStyle value) {
    borderStyle_ = value;
}
bool TZivCustomReportView::ColumnResize() const {
    return header_->AllowResize();
}
void TZivCustomReportView::SetColumnResize(bool value) {
    header_->SetAllowResize(value);
}
void TZivCustomReportView::SetFieldWidthStore(TZivAbstractStore* value) {
    fieldWidthStore_ = value;
}
TZivRVGridLines TZivCustomReportView::GridLines() const {
    return listBox_->GridLines();
}
void TZivCustomReportView::SetGridLines(TZivRVGridLines value) {
    listBox_->SetGridLines(value);
}
void TZivCustomReportView::SetGroupColor(fw::Color value) {
    groupColor_ = value;
}
void TZivCustomReportView::SetHideSelection(bool value) {
    hideSelection_ = value;
}
void TZivCustomReportView::SetMultiSelect(bool value) {
    listBox_->SetMultiSelect(value);
    TZivAbstractReportView::SetMultiSelect(value);
}
void TZivCustomReportView::SetScrollBars(TZivScrollBars value) {
    scrollBars_ = value;
}
bool TZivCustomReportView::SmoothScroll() const {
    return listBox_->SmoothScroll();
}
void TZivCustomReportView::SetSmoothScroll(bool value) {
    listBox_->SetSmoothScroll(value);
}
int32_t TZivCustomReportView::SortColumn() const {
    const int32_t n = InternalSortColumn();
    return (n < 0 ? -n : n) - 1;
}
void TZivCustomReportView::SetSortColumn(int32_t) {}
bool TZivCustomReportView::SortDescending() const {
    return InternalSortColumn() < 0;
}
void TZivCustomReportView::SetSortDescending(bool) {}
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
void TZivCustomReportView::SetController(TZivController* value) {
    TZivCustomControlEx::SetController(value);
}
void TZivCustomReportView::SetBounds(int left, int top, int width, int height) {
    TZivAbstractReportView::SetBounds(left, top, width, height);
}
bool TZivCustomReportView::Focused() const {
    return listBox_->HandleAllocated() && listBox_->Focused();
}
void TZivCustomReportView::WndProc(fw::Message& message) {
    TZivAbstractReportView::WndProc(message);
}
void* TZivCustomReportView::GetCurrentItem() const {
    const int32_t line = listBox_->ItemIndex();
    if (line == -1 || GetIsGroup(line)) {
        return nullptr;
    }
    return GetData(line);
}

void TZivCustomReportView::SetCurrentItem(void* data) {
    const int32_t target = data ? GetOffsetOfData(data) : -1;
    if (target == listBox_->ItemIndex()) {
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
void TZivCustomReportView::GotoNearest(void*) {}
void TZivCustomReportView::CenterCurrentLine() {}
void TZivCustomReportView::Navigate(TRvCurrentPosition) {}
void* TZivCustomReportView::ItemAtPos(fw::Point) const {
    return nullptr;
}
bool TZivCustomReportView::IsEmpty() const {
    return RowCount() == 0;
}
bool TZivCustomReportView::GetIsGrouped() const {
    return false;
}
void* TZivCustomReportView::GetGroupElement(TZivRvIndexGroup*) const {
    return nullptr;
}
TZivRvField* TZivCustomReportView::GetColumn(int32_t) const {
    return nullptr;
}
TZivRVView* TZivCustomReportView::GetView(int32_t) const {
    return nullptr;
}
void TZivCustomReportView::AssignStructure(const TZivCustomReportView&) {}
void TZivCustomReportView::ReplaceView(const std::string&, const TZivRVView&) {}
void TZivCustomReportView::SaveViewToStorage(TZivAbstractStore&, TZivRVView&) {}
void TZivCustomReportView::RebuildIndexes() {}
std::string TZivCustomReportView::GetFieldAsString(void* data, int32_t fieldIndex) {
    return DoGetFieldAsString(data, fieldIndex);
}
long double TZivCustomReportView::GetFieldAsFloat(void* data, int32_t fieldIndex) {
    return DoGetFieldAsFloat(data, fieldIndex);
}
fw::TDateTime TZivCustomReportView::GetFieldAsDateTime(void* data, int32_t fieldIndex) {
    return static_cast<fw::TDateTime>(DoGetFieldAsFloat(data, fieldIndex));
}
bool TZivCustomReportView::GetFieldAsBoolean(void* data, int32_t fieldIndex) {
    return DoGetFieldAsFloat(data, fieldIndex) != 0;
}
std::string TZivCustomReportView::DoGetFieldAsString(void*, int32_t fieldIndex) {
    return "[" + std::to_string(fieldIndex) + "]";
}
std::string TZivCustomReportView::DoGetGroupString(int32_t fieldIndex, TZivRvIndexGroup*) {
    return "[" + std::to_string(fieldIndex) + "]";
}
void TZivCustomReportView::DoDrawViewField(fw::Canvas&, void*, TZivRvField*, TZivRvViewField*, uint32_t, bool, bool,
                                           int32_t, const fw::Rect&, const std::string&, const std::string&) {}
void TZivCustomReportView::Enumerate(void*) {}
void TZivCustomReportView::EnumerateSelected(void*) {}
void TZivCustomReportView::EnumerateEx(bool, bool, void*, void*) {}
bool TZivCustomReportView::GetHaveSelection() {
    return false;
}
int32_t TZivCustomReportView::GetSelectionCount() {
    return 0;
}
void TZivCustomReportView::DoEnumEvent(void* data, bool& stop, void* userData) {
    if (OnEnumerate) {
        OnEnumerate(this, data, stop, userData);
    }
}
void TZivCustomReportView::InternalBeginUpdate(bool lockIndex) {
    if (updateCount_ == 0) {
        DoBusy(true);
        if (lockIndex) {
            BeginUpdateIndex();
        }
        listBox_->BeginUpdate();
    }
    ++updateCount_;
}

void TZivCustomReportView::InternalEndUpdate(bool lockIndex) {
    if (updateCount_ > 1) {
        --updateCount_;
        return;
    }
    updateCount_ = 0;
    // The list is unlocked and busy ends even when the index update fails.
    struct Finish {
        TZivCustomReportView* self;
        ~Finish() {
            self->listBox_->EndUpdate();
            self->listBox_->Invalidate();
            if (self->footerPanel_->Visible()) {
                self->footer_->Invalidate();
            }
            self->DoBusy(false);
        }
    } finish{this};
    if (lockIndex) {
        EndUpdateIndex();
    }
}
void TZivCustomReportView::RegisterChangeNotification(TRVNotifyEvent method) {
    notifications_.push_back(method);
}
void TZivCustomReportView::UnRegisterChangeNotification(TRVNotifyEvent) {}
void TZivCustomReportView::DoChangeNotification(TRvChangeEvent) {}
void TZivCustomReportView::CreateParams(fw::CreateParamsRec& params) {
    TZivAbstractReportView::CreateParams(params);
}
void TZivCustomReportView::CreateWnd() {
    TZivAbstractReportView::CreateWnd();
}
void TZivCustomReportView::Loaded() {
    TZivAbstractReportView::Loaded();
}
void TZivCustomReportView::Notification(fw::Component* component, fw::Operation operation) {
    TZivAbstractReportView::Notification(component, operation);
}
void TZivCustomReportView::DoBusy(bool busyFlag) {
    // Nested updates signal once: the outermost begin and end call this while the count is 0.
    if (OnSignalBusy && updateCount_ == 0) {
        OnSignalBusy(this, busyFlag);
    }
}

void TZivCustomReportView::DoLinesWillChange() {
    SetExpansionChanged(false);
    const int32_t line = listBox_->ItemIndex();
    if (line == -1) {
        savedCurrentItem_ = nullptr;
    } else if (!GetIsGroup(line)) {
        savedCurrentItem_ = GetData(line);
    } else {
        savedCurrentItem_ = nullptr;
        listBox_->SetItemIndex(-1);
    }
}

void TZivCustomReportView::DoLinesChanged(int32_t lineDelta, int32_t offset) {
    if (ActiveView().empty() || ReportDestroying()) {
        return;
    }
    bool fullRepaint = false;
    if (offset != -1) {
        if (ExpansionChanged()) {
            listBox_->SetItemIndex(-1);
        }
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
    savedCurrentItem_ = nullptr;
    if (saved != nullptr && !ExpansionChanged()) {
        int32_t line = GetOffsetOfData(saved);
        if (line == -1) {
            InternalMakeVisible(saved);
            listBox_->SetNumItems(GetLines());
            fullRepaint = true;
            line = GetOffsetOfData(saved);
        }
        if (line != -1 && !GetIsGroup(line)) {
            listBox_->SetItemIndex(line);
            if (autoCenter_) {
                listBox_->CenterCurrentLine();
            }
        } else {
            listBox_->SetItemIndex(-1);
        }
    } else if (saved == nullptr) {
        listBox_->SetItemIndex(-1);
    }
    if (!DefinitionLoading()) {
        footer_->UpdateSections();
    }
    if (fullRepaint && updateCount_ == 0) {
        listBox_->Invalidate();
    }
}

void TZivCustomReportView::DoSortingChanged() {
    if (OnSortingChanged) {
        OnSortingChanged(this);
    }
}

void TZivCustomReportView::ClearControlSelection() {
    if (MultiSelect()) {
        InternalSelectAll(false);
    }
}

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
    footerPanel_->SetVisible(value);
}

void TZivCustomReportView::ReloadHeader() {
    header_->Reload();
}

void TZivCustomReportView::ReloadFooter() {
    footer_->Reload();
}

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
    header_->SetSortGlyph();
}

void TZivCustomReportView::ClearCurrentRow() {
    SetCurrentItem(nullptr);
}

void TZivCustomReportView::ViewFieldWidthChanged(int32_t viewFieldIndex, int32_t width) {
    if (TZivButtonHeaderSection* section = header_->GetSection(viewFieldIndex)) {
        section->SetWidth(width);
    }
    if (footerPanel_->Visible()) {
        if (TZivButtonHeaderSection* section = footer_->GetSection(viewFieldIndex)) {
            section->SetWidth(width);
        }
    }
    listBox_->Invalidate();
}

void TZivCustomReportView::ColumnsChanged() {
    if (Destroying() || ReportDestroying() || DefinitionLoading()) {
        return;
    }
    header_->Reload();
    footer_->Reload();
}

} // namespace kx::widgets
