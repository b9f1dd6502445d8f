#include "framework/StatusBar.h"

namespace kx::fw {

void StatusPanel::SetText(const std::string& text) {
    if (text_ != text) {
        text_ = text;
        if (bar_)
            bar_->PanelChanged();
    }
}
void StatusPanel::SetWidth(int width) {
    if (width_ != width) {
        width_ = width;
        if (bar_)
            bar_->PanelChanged();
    }
}
void StatusPanel::SetStyle(StatusPanelStyle style) {
    if (style_ != style) {
        style_ = style;
        if (bar_)
            bar_->PanelChanged();
    }
}

StatusBar::StatusBar(Component* owner) : CustomControl(owner) {
    SetAlign(Align::alBottom);
}
StatusBar::~StatusBar() = default;

StatusPanel& StatusBar::Panels(int index) {
    return *panels_.at(static_cast<size_t>(index));
}

StatusPanel& StatusBar::AddPanel() {
    auto panel = std::make_unique<StatusPanel>();
    panel->bar_ = this;
    panel->index_ = PanelCount();
    panels_.push_back(std::move(panel));
    PanelChanged();
    return *panels_.back();
}

Rect StatusBar::PanelRect(int index) const {
    Rect client = ClientRect();
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += panels_[static_cast<size_t>(i)]->Width();
    int right = index + 1 < PanelCount() ? left + panels_[static_cast<size_t>(index)]->Width() : client.Right;
    return {left, client.Top, right, client.Bottom};
}

void StatusBar::Paint() {}
void StatusBar::PanelChanged() {
    Invalidate();
}

} // namespace kx::fw
