#include "app/widgets/notebook/ZivNotebook.h"

namespace kx::widgets {

// --- TZivTabPage ---

TZivTabPage::TZivTabPage(fw::Component* owner) : TZivCollectibleControl(owner) {
    notebook_ = dynamic_cast<TZivNotebook*>(owner);
}

TZivTabPage::~TZivTabPage() = default;

void TZivTabPage::SetPageVisible(bool value) {
    pageVisible_ = value;
}

void TZivTabPage::SetTabColor(fw::Color value) {
    tabColor_ = value;
}

void TZivTabPage::SetTextColor(fw::Color value) {
    textColor_ = value;
}

std::string TZivTabPage::GetBaseName() const {
    return "Page";
}

std::string TZivTabPage::GetDisplayText() const {
    return Caption() + ": " + ClassName();
}

void TZivTabPage::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_NCHITTEST:
        // At run time the page is see-through to the mouse: a press on an empty part of it goes to the
        // notebook (the controls on the page answer for themselves).
        if (!Designing()) {
            message.Result = fw::HTTRANSPARENT;
            return;
        }
        break;
    default:
        break;
    }
    TZivCollectibleControl::WndProc(message);
}

// --- TZivNotebook ---

TZivNotebook::TZivNotebook(fw::Component* owner)
    : TZivCustomControlEx(owner), activeTabFont_(std::make_unique<fw::Font>()),
      pageCollection_(this, ItemClassOf<TZivTabPage>()) {}

TZivNotebook::~TZivNotebook() = default;

void TZivNotebook::SetActiveTabFont(const fw::Font& value) {
    activeTabFont_->Assign(value);
}
void TZivNotebook::SetConserveResources(bool value) {
    conserveResources_ = value;
}
void TZivNotebook::SetHighlightColor(fw::Color value) {
    highlightColor_ = value;
}
void TZivNotebook::SetOldStyle(bool value) {
    oldStyle_ = value;
}
void TZivNotebook::SetPageIndex(int32_t value) {
    pageIndex_ = value;
}
void TZivNotebook::SetPageUsesTabColor(bool value) {
    pageUsesTabColor_ = value;
}
void TZivNotebook::SetShadowColor(fw::Color value) {
    shadowColor_ = value;
}
void TZivNotebook::SetShadowedText(bool value) {
    shadowedText_ = value;
}
void TZivNotebook::SetTabAutoHeight(bool value) {
    tabAutoHeight_ = value;
}
void TZivNotebook::SetTabHeight(int32_t value) {
    tabHeight_ = value;
}
void TZivNotebook::SetTabOrientation(TZivTabOrientation value) {
    tabOrientation_ = value;
}
void TZivNotebook::SetTabRowCount(int32_t value) {
    tabRowCount_ = value;
}
void TZivNotebook::SetTextShadowColor(fw::Color value) {
    textShadowColor_ = value;
}
void TZivNotebook::SetTabUseDefaultColor(bool value) {
    tabUseDefaultColor_ = value;
}
void TZivNotebook::SetUseActiveTabFont(bool value) {
    useActiveTabFont_ = value;
}

TZivTabPage* TZivNotebook::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) {
        return nullptr;
    }
    return dynamic_cast<TZivTabPage*>(pageCollection_.GetItem(index));
}
int TZivNotebook::GetPageCount() const {
    return pageCollection_.GetCount();
}
fw::Rect TZivNotebook::GetTabRect(int index) const {
    const TZivTabPage* page = GetPage(index);
    return page ? page->tabRect_ : fw::Rect{};
}
bool TZivNotebook::IsValid(int index) const {
    return GetPage(index) != nullptr;
}
int TZivNotebook::NextValidIndex(int) const {
    return -1;
}
int TZivNotebook::PrevValidIndex(int) const {
    return -1;
}
void TZivNotebook::NextPage() {}
void TZivNotebook::PrevPage() {}
int TZivNotebook::IndexOf(const std::string&, bool) const {
    return -1;
}
void TZivNotebook::InsertPage(const std::string&, int) {}
void TZivNotebook::DeletePage(int) {}
void TZivNotebook::BeginUpdate() {}
void TZivNotebook::EndUpdate() {}
void TZivNotebook::ForcePageHandles() {}
int TZivNotebook::GetClientHeight() const {
    return 0;
}
int TZivNotebook::GetClientWidth() const {
    return 0;
}
void TZivNotebook::SetTabColor(fw::Color) {}
void TZivNotebook::ShowControl(fw::Control*) {}
void TZivNotebook::ChangeScale(int, int) {}

void TZivNotebook::Loaded() {
    TZivCustomControlEx::Loaded();
}
void TZivNotebook::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControlEx::CreateParams(params);
}
void TZivNotebook::CreateWnd() {
    TZivCustomControlEx::CreateWnd();
}

bool TZivNotebook::DoOnDrawTab(int, const std::string&, bool, bool) {
    return false;
}
void TZivNotebook::DoOnMouseOverTab(int) {}
void TZivNotebook::DoOnPageChange(int, bool&) {}
void TZivNotebook::DoOnPageChanged(int) {}
void TZivNotebook::DoOnTabClick(int) {}
void TZivNotebook::DoOnUserCommand(uint16_t) {}

void TZivNotebook::tabFontChanged(fw::Object*) {}
void TZivNotebook::tabCollectionChanged(fw::Object*) {}
void TZivNotebook::tabCollectionItemSelected(fw::Object*, int32_t) {}
void TZivNotebook::tabGetEditorCaption(std::string&) {}
void TZivNotebook::CMFontChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::CMColorChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::CMParentColorChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
}
void TZivNotebook::HidePage(TZivTabPage*) {}
void TZivNotebook::SyncColor(fw::Color) {}

void TZivNotebook::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::CM_FONTCHANGED:
        CMFontChanged(message);
        return;
    case fw::CM_COLORCHANGED:
        CMColorChanged(message);
        return;
    case fw::CM_PARENTCOLORCHANGED:
        CMParentColorChanged(message);
        return;
    case fw::WM_KEYDOWN:
        WMKeyDown(message);
        return;
    case fw::CM_DIALOGCHAR:
        CMDialogChar(message);
        return;
    case fw::WM_MOUSEACTIVATE:
        WMMouseActivate(message);
        return;
    case fw::WM_SETFOCUS:
        WMSetFocus(message);
        return;
    case fw::WM_KILLFOCUS:
        WMKillFocus(message);
        return;
    case fw::WM_ERASEBKGND:
        message.Result = 1;
        return;
    case fw::WM_GETDLGCODE:
        WMGetDlgCode(message);
        return;
    case fw::WM_NCHITTEST:
        WMNCHitTest(message);
        return;
    case fw::CM_DESIGNHITTEST:
        CMDesignHitTest(message);
        return;
    case fw::WM_SETCURSOR:
        WMSetCursor(message);
        return;
    default:
        break;
    }
    TZivCustomControlEx::WndProc(message);
}

} // namespace kx::widgets
