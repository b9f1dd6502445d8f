#include "framework/ButtonBar.h"

#include "framework/ButtonFace.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/Windows.h"
#include "framework/qt/MenuShortCuts.h"

#include <algorithm>
#include <cstdlib>

namespace kx::fw {

namespace {

// A page button is at least this high; a larger font gets its character height plus this much room for the
// face's edges and the space above and below the caption.
constexpr int kMinButtonHeight = 22;
constexpr int kCaptionRoom = 11;

} // namespace

ButtonBarPage::ButtonBarPage(ButtonBar* bar) : CustomControl(bar), bar_(bar) {
    SetParent(bar);
    bar->AddPage(this);
}

ButtonBarPage::~ButtonBarPage() {
    if (bar_ != nullptr) {
        bar_->RemovePage(this);
    }
}

int ButtonBarPage::PageIndex() const {
    if (bar_ == nullptr) {
        return -1;
    }
    const auto& pages = bar_->pages_;
    const auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void ButtonBarPage::WndProc(Message& message) {
    CustomControl::WndProc(message);
    // The caption shows on the page's button, which the bar draws.
    if (message.Msg == CM_TEXTCHANGED && bar_ != nullptr) {
        bar_->Invalidate();
    }
}

void ButtonBarPage::Paint() {
    CustomControl::Paint();
}

ButtonBar::ButtonBar(Component* owner) : CustomControl(owner) {
    // The page buttons click on their own; a click elsewhere on the bar is nothing.
    SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks));
    SetBounds(0, 0, 100, 200);
}

ButtonBar::~ButtonBar() {
    // The pages go with the bar's children, after it: they must no longer reach it.
    for (ButtonBarPage* page : pages_) {
        page->bar_ = nullptr;
    }
}

ButtonBarPage* ButtonBar::Page(int index) const {
    return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void ButtonBar::SetActivePage(ButtonBarPage* page) {
    if (page == nullptr || page->bar_ != this || page == active_) {
        return;
    }
    // The focus must not stay on a control that is going out of sight: it moves to the new page's first
    // control in tab order.
    WinControl* focused = FindControl(GetFocus());
    const bool focusLeaves = active_ != nullptr && focused != nullptr && active_->ContainsControl(focused);
    active_ = page;
    LayoutPages();
    if (focusLeaves && page->CanFocus()) {
        if (WinControl* first = page->FindNextControl(nullptr, true, true, false)) {
            first->SetFocus();
        } else if (Form* form = GetParentForm(this)) {
            form->SetFocus();
        }
    }
}

bool ButtonBar::ClickPageButton(int index) {
    ButtonBarPage* page = Page(index);
    if (page == nullptr || page == active_) {
        return false;
    }
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, page, allow);
    }
    // The handler may have changed the pages (a message box lets other code run): only a page still on the
    // bar becomes active.
    if (!allow || page != Page(index)) {
        return false;
    }
    SetActivePage(page);
    if (OnChange) {
        OnChange(this);
    }
    return true;
}

int ButtonBar::ButtonHeight() const {
    const int fontHeight = GetFont().Height();
    return std::max(kMinButtonHeight, std::abs(fontHeight) + kCaptionRoom);
}

Rect ButtonBar::PageButtonRect(int index) {
    if (index < 0 || index >= PageCount()) {
        return Rect{};
    }
    // The buttons up to the active page's stack down from the top; the later ones stack up from the bottom.
    const Rect client = ClientRect();
    const int height = ButtonHeight();
    const int activeIndex = active_ != nullptr ? active_->PageIndex() : PageCount() - 1;
    const int top = index <= activeIndex ? client.Top + index * height : client.Bottom - (PageCount() - index) * height;
    return {client.Left, top, client.Right, top + height};
}

int ButtonBar::ButtonAt(int x, int y) {
    for (int i = 0; i < PageCount(); ++i) {
        if (PageButtonRect(i).Contains({x, y})) {
            return i;
        }
    }
    return -1;
}

void ButtonBar::Paint() {
    Canvas& canvas = GetCanvas();
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(ClientRect());
    canvas.SetFont(GetFont());
    canvas.SetBkMode(TRANSPARENT);
    for (int i = 0; i < PageCount(); ++i) {
        const bool down = i == pressedIndex_ && pressedOver_;
        const Rect face = DrawButtonFace(canvas, PageButtonRect(i), 1, ButtonStyle::bsNew, false, down, false);
        // The caption centred on the face (one pixel down and right while pressed), its marked character
        // underlined.
        Rect at = down ? face.Offset(1, 1) : face;
        canvas.SetTextColor(Enabled() ? GetFont().GetColor() : clGrayText);
        canvas.DrawText(pages_[static_cast<size_t>(i)]->Caption(), at, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

void ButtonBar::SetPressedOver(bool over) {
    if (over != pressedOver_) {
        pressedOver_ = over;
        InvalidateRect(PageButtonRect(pressedIndex_));
    }
}

void ButtonBar::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft && Enabled()) {
        pressedIndex_ = ButtonAt(x, y);
        pressedOver_ = false;
        if (pressedIndex_ >= 0) {
            SetPressedOver(true);
        }
    }
    CustomControl::MouseDown(button, shift, x, y);
}

void ButtonBar::MouseMove(ShiftState shift, int x, int y) {
    if (pressedIndex_ >= 0) {
        SetPressedOver(PageButtonRect(pressedIndex_).Contains({x, y}));
    }
    CustomControl::MouseMove(shift, x, y);
}

void ButtonBar::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (button == MouseButton::mbLeft && pressedIndex_ >= 0) {
        const int index = pressedIndex_;
        const bool over = PageButtonRect(index).Contains({x, y});
        // The face comes up before the change runs, so that a question asked on the way shows it raised.
        SetPressedOver(false);
        pressedIndex_ = -1;
        if (over) {
            ClickPageButton(index);
        }
    }
    CustomControl::MouseUp(button, shift, x, y);
}

void ButtonBar::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        // A page caption's marked character clicks that page's button, before the pages' controls hear it;
        // a character that opens an entry of the window's menu bar is left to the menu bar (the menus stay
        // within reach of the keyboard whatever the pages are called).
        if (CanFocus() && !qt::MenuBarHasMnemonic(this, static_cast<char>(message.WParam))) {
            for (int i = 0; i < PageCount(); ++i) {
                if (IsAccel(static_cast<char>(message.WParam), pages_[static_cast<size_t>(i)]->Caption())) {
                    ClickPageButton(i);
                    message.Result = 1;
                    return;
                }
            }
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
        // A press in progress ends with nothing clicked.
        if (!Enabled() || !Visible()) {
            pressedIndex_ = -1;
            pressedOver_ = false;
        }
        break;
    case CM_FONTCHANGED:
        // The buttons' height follows the font.
        CustomControl::WndProc(message);
        LayoutPages();
        return;
    default:
        break;
    }
    CustomControl::WndProc(message);
}

void ButtonBar::BoundsChanged(bool sizeChanged) {
    CustomControl::BoundsChanged(sizeChanged);
    LayoutPages();
}

void ButtonBar::AddPage(ButtonBarPage* page) {
    pages_.push_back(page);
    if (active_ == nullptr) {
        active_ = page;
    }
    LayoutPages();
}

void ButtonBar::RemovePage(ButtonBarPage* page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    pressedIndex_ = -1;
    pressedOver_ = false;
    if (active_ == page) {
        active_ = pages_.empty() ? nullptr : pages_.front();
    }
    LayoutPages();
}

void ButtonBar::LayoutPages() {
    if (active_ != nullptr) {
        // The active page fills the space between the last top button and the first bottom one.
        const int activeIndex = active_->PageIndex();
        const Rect client = ClientRect();
        const int top = PageButtonRect(activeIndex).Bottom;
        const int bottom = std::max(top, client.Bottom - (PageCount() - 1 - activeIndex) * ButtonHeight());
        active_->SetBounds(client.Left, top, client.Width(), bottom - top);
    }
    for (ButtonBarPage* page : pages_) {
        page->SetVisible(page == active_);
    }
    Invalidate();
}

} // namespace kx::fw
