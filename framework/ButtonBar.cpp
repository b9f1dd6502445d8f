#include "framework/ButtonBar.h"

#include <algorithm>

namespace kx::fw {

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

void ButtonBarPage::Paint() {
    CustomControl::Paint();
}

ButtonBar::ButtonBar(Component* owner) : CustomControl(owner) {}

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
    active_ = page;
    LayoutPages();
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
    if (!allow) {
        return false;
    }
    SetActivePage(page);
    if (OnChange) {
        OnChange(this);
    }
    return true;
}

int ButtonBar::ButtonHeight() const {
    return 22;
}

Rect ButtonBar::PageButtonRect(int) {
    return Rect{};
}

void ButtonBar::Paint() {
    CustomControl::Paint();
}

void ButtonBar::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    CustomControl::MouseDown(button, shift, x, y);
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
    if (active_ == page) {
        active_ = pages_.empty() ? nullptr : pages_.front();
    }
}

void ButtonBar::LayoutPages() {
    for (ButtonBarPage* page : pages_) {
        page->SetVisible(page == active_);
    }
}

} // namespace kx::fw
