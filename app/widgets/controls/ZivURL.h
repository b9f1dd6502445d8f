#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "framework/Label.h"

#include <cstdint>
#include <string>

namespace kx::fw {
class Timer;
}

// The URL label: a label that acts as a hyperlink. It shows its caption (or, while the caption is empty,
// the URL itself) underlined once loaded, turns HighlightColor while the mouse is over it, opens URL with
// the desktop's default handler on a click and can then take VisitedColor. The cursor over it is the
// pointing hand.
//
// Hover: a mouse move inside the label while no hover is running keeps the font's colour to restore (unless
// a click already chose VisitedColor for that), gives the font HighlightColor and starts a 100 ms timer
// owned by the label. Each tick looks where the cursor is (GetCursorPos); once it is outside the label the
// timer goes and the kept colour comes back. So the highlight ends within about 100 ms of the mouse
// leaving, whether or not a leave message ever comes.
//
// Click: a non-empty URL has its first 1023 characters handed to the desktop (fw::OpenUrl); when nothing
// opens it, the default beep sounds. OnClick runs either way. Then, with UseVisitedColor, VisitedColor
// becomes the colour to restore, so the label shows it once the mouse has left.
namespace kx::widgets {

// The longest URL handed to the desktop; the rest is cut off.
constexpr size_t kZivUrlMaxLength = 1023;

class TZivURL : public fw::Label {
public:
    explicit TZivURL(fw::Component* owner);
    ~TZivURL() override;

    std::string About() const { return kZivAboutText; }
    void SetAbout(const std::string&) {}

    // The published caption (the label shows the URL while it is empty). The text shown is the label's own
    // caption, fw::Control::Caption().
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    const std::string& URL() const { return url_; }
    void SetURL(const std::string& value);
    // Colour "none" (clNone) is taken as the font's present colour.
    fw::Color HighlightColor() const { return highlightColor_; }
    void SetHighlightColor(fw::Color value);
    bool UseVisitedColor() const { return useVisitedColor_; }
    void SetUseVisitedColor(bool value) { useVisitedColor_ = value; }
    fw::Color VisitedColor() const { return visitedColor_; }
    void SetVisitedColor(fw::Color value);

protected:
    // Underlines the font; the colour to restore is taken afresh at the next hover.
    void Loaded() override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;
    void Click() override;
    // A tick of the hover timer.
    virtual void TimerEvent(fw::Object* sender);
    // The hover timer while the mouse is over the label, else null.
    fw::Timer* HoverTimer() const { return hoverTimer_; }

private:
    // The colour to restore has not been taken from the font yet.
    static constexpr fw::Color kNoRestoreColor = 0x2000000;

    // Shows the caption, or the URL while the caption is empty.
    void UpdateShownText();
    // A colour setter's value: clNone becomes the font's present colour. Outside a hover the colour to
    // restore is taken afresh at the next one.
    fw::Color TakeColor(fw::Color value);

    std::string caption_;
    std::string url_;
    fw::Color highlightColor_ = fw::clRed;
    bool useVisitedColor_ = false;
    fw::Color visitedColor_ = fw::clBlack;
    fw::Color restoreColor_ = kNoRestoreColor;
    fw::Timer* hoverTimer_ = nullptr;
};

} // namespace kx::widgets
