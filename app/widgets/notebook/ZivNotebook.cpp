#include "app/widgets/notebook/ZivNotebook.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Bitmap.h"
#include "framework/Form.h"
#include "framework/Text.h"

#include <algorithm>

// Pages, page switching with its events, fonts and colours of the notebook. Layout and painting live in
// ZivNotebookPaint.cpp, keys, mouse and focus in ZivNotebookInput.cpp.
//
// Switching keeps exactly one page visible at run time: SetPageIndex shows the new page before it hides
// the old one. Setting the index to -1 first forces a selection that fires no page-change events;
// Loaded, InsertPage and DeletePage's fallback to page 0 select that way.
namespace kx::widgets {

namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fw::UpperCaseOf(x) == fw::UpperCaseOf(y); });
}

} // namespace

// --- TZivTabPage ---

TZivTabPage::TZivTabPage(fw::Component* owner) : TZivCollectibleControl(owner) {
    notebook_ = dynamic_cast<TZivNotebook*>(owner);
    SetControlStyle(ControlStyle() | fw::csAcceptsControls);
    if (notebook_) {
        SetParent(notebook_);
    }
    SetTabStop(false);
    SetParentFont(true);
}

TZivTabPage::~TZivTabPage() = default;

void TZivTabPage::SetPageVisible(bool value) {
    pageVisible_ = value;
    if (notebook_) {
        notebook_->Invalidate();
    }
}

void TZivTabPage::SetTabColor(fw::Color value) {
    if (value == tabColor_) {
        return;
    }
    tabColor_ = value;
    // The tab's whole drawn area: the active tab stands out beyond its stored rectangle.
    if (notebook_ && notebook_->HandleAllocated()) {
        notebook_->InvalidateTab(GetIndex());
    }
}

void TZivTabPage::SetTextColor(fw::Color value) {
    if (value == textColor_) {
        return;
    }
    textColor_ = value;
    // The tab's whole drawn area: the active tab stands out beyond its stored rectangle.
    if (notebook_ && notebook_->HandleAllocated()) {
        notebook_->InvalidateTab(GetIndex());
    }
}

std::string TZivTabPage::GetBaseName() const {
    return GetZivStr(30328);
}

std::string TZivTabPage::GetDisplayText() const {
    return (Caption().empty() ? Name() : Caption()) + ": " + ClassName();
}

void TZivTabPage::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::CM_TEXTCHANGED:
        // A new caption changes the tab: the notebook repaints and the collection hears of the item.
        TZivCollectibleControl::WndProc(message);
        if (notebook_) {
            notebook_->Invalidate();
        }
        if (!Loading()) {
            Changed();
        }
        return;
    case fw::CM_ENABLEDCHANGED:
        TZivCollectibleControl::WndProc(message);
        if (notebook_) {
            notebook_->Invalidate();
        }
        return;
    case fw::CM_FONTCHANGED:
        // A font taken from the notebook is the notebook's to check, once its pages have followed it:
        // raising here, in the middle of that, would leave the pages half updated.
        TZivCollectibleControl::WndProc(message);
        if (notebook_ && !ParentFont() && !Loading() && HandleAllocated() && SideTabs(notebook_->TabOrientation())) {
            notebook_->CheckTabFont(GetFont(), true);
        }
        if (notebook_) {
            notebook_->Invalidate();
        }
        return;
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
      pageCollection_(this, ItemClassOf<TZivTabPage>()) {
    activeTabFont_->SetName(GetFont().Name());
    activeTabFont_->OnChange = [this](fw::Object* sender) { tabFontChanged(sender); };
    SyncColor(fw::clBtnFace);
    SetBounds(Left(), Top(), 220, 185);
    SetParentColor(false);
    SetTabStop(true);
    pageCollection_.OnChanged = [this](fw::Object* sender) { tabCollectionChanged(sender); };
    pageCollection_.OnItemSelected = [this](fw::Object* sender, int32_t index) {
        tabCollectionItemSelected(sender, index);
    };
    pageCollection_.OnGetEditorCaption = [this](std::string& caption) { tabGetEditorCaption(caption); };
    if (Designing()) {
        tabCursor_ = LoadBaseCursor("ZVTABCURSOR");
    }
}

TZivNotebook::~TZivNotebook() {
    activeTabFont_->OnChange = nullptr;
    pageCollection_.OnChanged = nullptr;
    if (tabCursor_) {
        fw::DestroyCursor(tabCursor_);
    }
}

// --- Properties ---

void TZivNotebook::SetActiveTabFont(const fw::Font& value) {
    activeTabFont_->Assign(value);
    Invalidate();
}

void TZivNotebook::SetConserveResources(bool value) {
    if (value == conserveResources_) {
        return;
    }
    conserveResources_ = value;
    if (value && !Designing()) {
        for (int i = 0; i < GetPageCount(); ++i) {
            TZivTabPage* page = GetPage(i);
            if (i != pageIndex_ && page->HandleAllocated()) {
                page->DestroyHandle();
            }
        }
    }
}

void TZivNotebook::SetHighlightColor(fw::Color value) {
    if (value != highlightColor_) {
        highlightColor_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetOldStyle(bool value) {
    if (value != oldStyle_) {
        oldStyle_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetPageUsesTabColor(bool value) {
    if (value != pageUsesTabColor_) {
        pageUsesTabColor_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetShadowColor(fw::Color value) {
    if (value != shadowColor_) {
        shadowColor_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetShadowedText(bool value) {
    if (value != shadowedText_) {
        shadowedText_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetTabAutoHeight(bool value) {
    if (value == tabAutoHeight_) {
        return;
    }
    tabAutoHeight_ = value;
    if (value) {
        Invalidate();
    }
}

void TZivNotebook::SetTabHeight(int32_t value) {
    if (value == tabHeight_ || value < 0) {
        return;
    }
    tabHeight_ = value;
    if (!Loading()) {
        tabAutoHeight_ = false;
    }
    Invalidate();
}

void TZivNotebook::SetTabOrientation(TZivTabOrientation value) {
    if (value == tabOrientation_) {
        return;
    }
    if (!Loading() && SideTabs(value)) {
        // Every font the tabs and pages draw with must turn on its side; the first that cannot stops the
        // change at run time.
        CheckTabFont(GetFont(), false);
        if (useActiveTabFont_) {
            CheckTabFont(*activeTabFont_, false);
        }
        for (int i = 0; i < GetPageCount(); ++i) {
            CheckTabFont(GetPage(i)->GetFont(), false);
        }
    }
    tabOrientation_ = value;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

void TZivNotebook::SetTabRowCount(int32_t value) {
    if (Loading()) {
        tabRowCount_ = value;
        return;
    }
    if (value != tabRowCount_ && value >= 0 && value <= GetPageCount()) {
        tabRowCount_ = value;
    }
    tabCalcTabInfo();
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

void TZivNotebook::SetTextShadowColor(fw::Color value) {
    if (value != textShadowColor_) {
        textShadowColor_ = value;
        Invalidate();
    }
}

void TZivNotebook::SetTabUseDefaultColor(bool value) {
    if (value == tabUseDefaultColor_) {
        return;
    }
    tabUseDefaultColor_ = value;
    if (value && !Loading()) {
        for (int i = 0; i < GetPageCount(); ++i) {
            GetPage(i)->SetTabColor(GetColor());
        }
    }
    Invalidate();
}

void TZivNotebook::SetUseActiveTabFont(bool value) {
    if (value != useActiveTabFont_) {
        useActiveTabFont_ = value;
        Invalidate();
    }
}

// --- Pages ---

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
    const TZivTabPage* page = GetPage(index);
    if (!page) {
        return false;
    }
    return Designing() || (page->Enabled() && page->PageVisible());
}

int TZivNotebook::NextValidIndex(int index) const {
    const int count = GetPageCount();
    const bool inRange = index >= 0 && index < count;
    const int start = inRange ? index : count - 1;
    for (int step = 1; step <= count; ++step) {
        const int candidate = (start + step) % count;
        if (inRange && candidate == index) {
            break;
        }
        if (IsValid(candidate)) {
            return candidate;
        }
    }
    return -1;
}

int TZivNotebook::PrevValidIndex(int index) const {
    const int count = GetPageCount();
    const bool inRange = index >= 0 && index < count;
    const int start = inRange ? index : 0;
    for (int step = 1; step <= count; ++step) {
        const int candidate = ((start - step) % count + count) % count;
        if (inRange && candidate == index) {
            break;
        }
        if (IsValid(candidate)) {
            return candidate;
        }
    }
    return -1;
}

void TZivNotebook::NextPage() {
    const int index = NextValidIndex(pageIndex_);
    if (index != -1) {
        SetPageIndex(index);
    }
}

void TZivNotebook::PrevPage() {
    const int index = PrevValidIndex(pageIndex_);
    if (index != -1) {
        SetPageIndex(index);
    }
}

int TZivNotebook::IndexOf(const std::string& s, bool byCaption) const {
    for (int i = 0; i < GetPageCount(); ++i) {
        const TZivTabPage* page = GetPage(i);
        if (SameTextIgnoringCase(byCaption ? page->Caption() : page->Name(), s)) {
            return i;
        }
    }
    return -1;
}

void TZivNotebook::SetPageIndex(int32_t value) {
    if (Loading()) {
        pageIndex_ = value;
        return;
    }
    if (value == pageIndex_ || !IsValid(value)) {
        if (!IsValid(value) || !IsValid(pageIndex_)) {
            throw EInvalidPageIndex();
        }
        return;
    }
    if (changing_) {
        return;
    }
    const int oldIndex = pageIndex_;
    changing_ = true;
    try {
        bool allowChange = true;
        if (!Designing() && oldIndex != -1) {
            DoOnPageChange(value, allowChange);
        }
        if (allowChange) {
            // The focus may sit on a control of the page that is about to hide: the form forgets it. The
            // notebook itself keeps its place: it stays focused, and forgetting it would leave the form
            // without an active control while the notebook still holds the focus.
            fw::Form* form = fw::GetParentForm(this);
            fw::WinControl* focused = form ? form->ActiveControl() : nullptr;
            if (focused && focused != this && ContainsControl(focused)) {
                form->SetActiveControl(nullptr);
            }
            TZivTabPage* page = GetPage(value);
            page->BringToFront();
            page->Show();
            // The old page goes even when it has become disabled or hidden from the tabs, so that one
            // page alone stays visible.
            if (TZivTabPage* oldPage = GetPage(oldIndex)) {
                HidePage(oldPage);
            }
            pageIndex_ = value;
            activeRow_ = page->TabRow();
            Invalidate();
        }
    } catch (...) {
        changing_ = false;
        throw;
    }
    changing_ = false;
    if (!Designing() && pageIndex_ == value && oldIndex != -1) {
        DoOnPageChanged(pageIndex_);
    }
}

void TZivNotebook::InsertPage(const std::string& caption, int index) {
    if (index < 0 || index > GetPageCount()) {
        throw EInvalidPageIndex();
    }
    auto* page = dynamic_cast<TZivTabPage*>(pageCollection_.Insert(index));
    page->SetCaption(caption);
    if (!Loading()) {
        // Only the active page shows; the new one waits for its turn.
        page->Hide();
    }
    if (GetAlign() != fw::Align::alNone) {
        Relayout();
    }
    if (GetPageCount() == 1) {
        pageIndex_ = -1;
        SetPageIndex(0);
    } else if (index <= pageIndex_) {
        // The page that was active moved up by one and stays active.
        const int newIndex = std::min(pageIndex_ + 1, GetPageCount() - 1);
        if (IsValid(newIndex)) {
            pageIndex_ = -1;
            SetPageIndex(newIndex);
        } else {
            // It may have been disabled or taken off the tabs since it was selected: selecting it would
            // raise for a page that was inserted rightly and leave no index at all, so only the index
            // follows it.
            pageIndex_ = newIndex;
        }
    }
    Invalidate();
}

void TZivNotebook::DeletePage(int index) {
    if (index < 0 || index >= GetPageCount()) {
        return;
    }
    if (TZivTabPage* active = GetPage(pageIndex_)) {
        HidePage(active);
    }
    pageCollection_.Delete(index);
    // The active index is kept: the page now at that index is shown. When none is valid there, page 0
    // is selected without page-change events, as when loading ends.
    if (IsValid(pageIndex_)) {
        TZivTabPage* page = GetPage(pageIndex_);
        page->Show();
        page->BringToFront();
        activeRow_ = page->TabRow();
    } else if (IsValid(0)) {
        pageIndex_ = -1;
        SetPageIndex(0);
    }
    if (GetAlign() != fw::Align::alNone) {
        Relayout();
    }
    Invalidate();
}

void TZivNotebook::BeginUpdate() {
    Perform(fw::WM_SETREDRAW, 0, 0);
}

void TZivNotebook::EndUpdate() {
    Perform(fw::WM_SETREDRAW, 1, 0);
    Invalidate();
}

void TZivNotebook::ForcePageHandles() {
    for (int i = 0; i < GetPageCount(); ++i) {
        GetPage(i)->HandleNeeded();
    }
}

int TZivNotebook::GetClientHeight() const {
    return IsValid(pageIndex_) ? GetPage(pageIndex_)->Height() : 0;
}

int TZivNotebook::GetClientWidth() const {
    return IsValid(pageIndex_) ? GetPage(pageIndex_)->Width() : 0;
}

void TZivNotebook::SetTabColor(fw::Color value) {
    if (!IsValid(pageIndex_)) {
        return;
    }
    TZivTabPage* page = GetPage(pageIndex_);
    if (value == page->TabColor()) {
        return;
    }
    page->SetTabColor(value);
    tabUseDefaultColor_ = false;
    InvalidateTab(pageIndex_);
}

void TZivNotebook::ShowControl(fw::Control* control) {
    for (int i = 0; i < GetPageCount(); ++i) {
        if (GetPage(i) == control) {
            SetPageIndex(i);
            break;
        }
    }
    // Then the notebook itself is brought into view inside any notebook that holds it: the outer notebook
    // is handed its own child on the way up, which is the page this notebook lies on.
    fw::Control* child = this;
    for (fw::WinControl* parent = Parent(); parent; child = parent, parent = parent->Parent()) {
        if (auto* outer = dynamic_cast<TZivNotebook*>(parent)) {
            outer->ShowControl(child);
            break;
        }
    }
}

void TZivNotebook::ChangeScale(int m, int d) {
    if (m == d || d == 0) {
        return;
    }
    SetTabHeight(fw::MulDiv(tabHeight_, m, d));
    activeTabFont_->SetSize(fw::MulDiv(activeTabFont_->Size(), m, d));
    tabCalcTabInfo();
}

// --- Life cycle ---

void TZivNotebook::Loaded() {
    TZivCustomControlEx::Loaded();
    if (GetPageCount() > 0) {
        for (int i = 0; i < GetPageCount(); ++i) {
            if (i != defaultPageIndex_) {
                HidePage(GetPage(i));
            }
        }
        pageIndex_ = -1;
        SetPageIndex(defaultPageIndex_);
    }
    tabCalcTabInfo();
}

void TZivNotebook::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControlEx::CreateParams(params);
    params.Style |= fw::WS_CLIPCHILDREN;
    if (!Designing()) {
        params.WindowClassStyle &= ~fw::CS_DBLCLKS;
    }
}

void TZivNotebook::CreateWnd() {
    TZivCustomControlEx::CreateWnd();
    if (IsValid(pageIndex_)) {
        TZivTabPage* page = GetPage(pageIndex_);
        page->Show();
        page->BringToFront();
    }
}

// --- Events ---

bool TZivNotebook::DoOnDrawTab(int index, const std::string& title, bool enabled, bool active) {
    if (!OnDrawTab || !GetPage(index)) {
        return false;
    }
    OnDrawTab(this, index, title, tabGetTabRect(index), enabled, active);
    return true;
}

void TZivNotebook::DoOnMouseOverTab(int index) {
    if (OnMouseOverTab) {
        OnMouseOverTab(this, index);
    }
}

void TZivNotebook::DoOnPageChange(int index, bool& allowChange) {
    if (OnPageChange) {
        OnPageChange(this, index, allowChange);
    }
}

void TZivNotebook::DoOnPageChanged(int index) {
    if (OnPageChanged) {
        OnPageChanged(this, index);
    }
}

void TZivNotebook::DoOnTabClick(int index) {
    if (OnTabClick) {
        OnTabClick(this, index);
    }
}

void TZivNotebook::DoOnUserCommand(uint16_t command) {
    if (OnUserCommand) {
        OnUserCommand(this, command);
    }
}

// --- Notices, fonts and colours ---

void TZivNotebook::tabFontChanged(fw::Object*) {
    if (!Loading()) {
        Perform(fw::CM_FONTCHANGED, 0, 0);
    }
}

void TZivNotebook::tabCollectionChanged(fw::Object*) {
    Invalidate();
}

void TZivNotebook::tabCollectionItemSelected(fw::Object*, int32_t index) {
    if (Designing() && index >= 0 && index < GetPageCount()) {
        SetPageIndex(index);
    }
}

void TZivNotebook::tabGetEditorCaption(std::string& caption) {
    caption = GetZivStr(30323);
}

bool TZivNotebook::IsTrueTypeFont(const fw::Font& font) {
    fw::Canvas& canvas = ScreenCanvas();
    const int saved = canvas.SaveDC();
    canvas.SetFont(font);
    const bool trueType = (canvas.GetTextMetrics().PitchAndFamily & fw::TMPF_TRUETYPE) != 0;
    canvas.RestoreDC(saved);
    return trueType;
}

void TZivNotebook::CheckTabFont(fw::Font& font, bool fromFontChange) {
    if (IsTrueTypeFont(font)) {
        return;
    }
    if (fromFontChange) {
        font.SetName("Arial");
        throw EInvalidTabFont();
    }
    if (Designing()) {
        font.SetName("Arial");
        return;
    }
    throw EInvalidTabFont();
}

void TZivNotebook::CMFontChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (!Loading() && HandleAllocated() && SideTabs(tabOrientation_)) {
        CheckTabFont(GetFont(), true);
        if (useActiveTabFont_) {
            CheckTabFont(*activeTabFont_, true);
        }
    }
    Invalidate();
}

void TZivNotebook::CMColorChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (!Loading() && !colorSync_) {
        pageUsesTabColor_ = false;
        if (tabUseDefaultColor_) {
            for (int i = 0; i < GetPageCount(); ++i) {
                GetPage(i)->SetTabColor(GetColor());
            }
        }
    }
}

void TZivNotebook::CMParentColorChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (!Loading()) {
        Invalidate();
    }
}

void TZivNotebook::HidePage(TZivTabPage* page) {
    page->Hide();
    if (conserveResources_ && !Designing() && page->HandleAllocated()) {
        page->DestroyHandle();
    }
}

void TZivNotebook::SyncColor(fw::Color color) {
    colorSync_ = true;
    try {
        SetColor(color);
    } catch (...) {
        colorSync_ = false;
        throw;
    }
    colorSync_ = false;
}

void TZivNotebook::Relayout() {
    tabCalcTabInfo();
    SetBounds(Left(), Top(), Width(), Height());
}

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
