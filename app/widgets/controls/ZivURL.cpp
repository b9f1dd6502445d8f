#include "app/widgets/controls/ZivURL.h"

#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Timer.h"
#include "framework/Url.h"

namespace kx::widgets {

namespace {

// How often a running hover looks whether the cursor has left, in milliseconds.
constexpr uint32_t kHoverInterval = 100;

} // namespace

TZivURL::TZivURL(fw::Component* owner) : fw::Label(owner) {
    // The text shown follows Caption and URL alone, never the component's name.
    SetControlStyle(ControlStyle() & ~fw::csSetCaption);
    SetCursor(fw::crHandPoint);
}

TZivURL::~TZivURL() {
    delete hoverTimer_;
}

void TZivURL::UpdateShownText() {
    fw::Label::SetCaption(caption_.empty() ? url_ : caption_);
}

void TZivURL::SetCaption(const std::string& value) {
    caption_ = value;
    UpdateShownText();
}

void TZivURL::SetURL(const std::string& value) {
    url_ = value;
    if (caption_.empty()) {
        UpdateShownText();
    }
}

fw::Color TZivURL::TakeColor(fw::Color value) {
    // During a hover the font shows the highlight: the colour kept to restore is the real one and stays.
    if (!hoverTimer_) {
        restoreColor_ = kNoRestoreColor;
    }
    return value == fw::clNone ? GetFont().GetColor() : value;
}

void TZivURL::SetHighlightColor(fw::Color value) {
    highlightColor_ = TakeColor(value);
}

void TZivURL::SetVisitedColor(fw::Color value) {
    visitedColor_ = TakeColor(value);
}

void TZivURL::Loaded() {
    fw::Label::Loaded();
    GetFont().SetStyle(GetFont().Style() | fw::fsUnderline);
    restoreColor_ = kNoRestoreColor;
}

void TZivURL::MouseMove(fw::ShiftState shift, int x, int y) {
    const uint64_t serial = ObjectSerial();
    fw::Label::MouseMove(shift, x, y);
    // OnMouseMove may have freed the label.
    if (!fw::IsLiveObject(this, serial) || hoverTimer_ || !ClientRect().Contains({x, y})) {
        return;
    }
    if (restoreColor_ == kNoRestoreColor) {
        restoreColor_ = GetFont().GetColor();
    }
    GetFont().SetColor(highlightColor_);
    hoverTimer_ = fw::Create<fw::Timer>(this);
    hoverTimer_->SetInterval(kHoverInterval);
    hoverTimer_->OnTimer = [this](fw::Object* sender) { TimerEvent(sender); };
}

void TZivURL::TimerEvent(fw::Object*) {
    if (!hoverTimer_ || ClientRect().Contains(ScreenToClient(fw::GetCursorPos()))) {
        return;
    }
    // The timer is freed from its own tick: it allows that.
    delete hoverTimer_;
    hoverTimer_ = nullptr;
    if (restoreColor_ != kNoRestoreColor) {
        GetFont().SetColor(restoreColor_);
    }
    // The next hover takes the colour the font has then, so that a colour the program gives the font
    // meanwhile is the one that comes back.
    restoreColor_ = kNoRestoreColor;
    Repaint();
}

void TZivURL::Click() {
    const uint64_t serial = ObjectSerial();
    if (!url_.empty() && !fw::OpenUrl(url_.substr(0, kZivUrlMaxLength))) {
        fw::MessageBeep(0);
    }
    // A handler inside the program that took the URL may have freed the label.
    if (!fw::IsLiveObject(this, serial)) {
        return;
    }
    fw::Label::Click();
    // OnClick may have freed the label.
    if (fw::IsLiveObject(this, serial) && useVisitedColor_) {
        restoreColor_ = visitedColor_;
    }
}

} // namespace kx::widgets
