#pragma once

#include "framework/WinControl.h"

#include <string>

// A hint window: a small top-level window with a one-pixel frame that shows a text over the other windows
// at a place given in screen coordinates. It never becomes the active window and never takes the focus,
// and the pointer's input passes through it, so the window under the pointer keeps its input. It is made with the
// application's hint colour (HintColor) and draws its text in the info-text colour. While the application's ShowHint
// switch is off no hint shows: ActivateHint then hides any hint instead.
//
// Layout: the text sits two pixels right of the frame's inner edge and directly below its top, broken into
// lines at word boundaries where it is wider than its room; CalcHintRect gives the rectangle that fits it
// (the measured text, six pixels wider and two taller, for the frame and the side margins).
namespace kx::fw {

class HintWindow : public CustomControl {
public:
    explicit HintWindow(Component* owner);
    ~HintWindow() override;

    // Shows Text in ScreenRect (the whole window, frame included), above every other window, without
    // activating it. Shown again while showing, it moves and takes the new text.
    virtual void ActivateHint(const Rect& screenRect, const std::string& text);
    // Hides the hint and gives up its window (a later ActivateHint makes a new one).
    void ReleaseHint();
    // The rectangle (at 0, 0) a hint window needs for Text, its lines broken at word boundaries to fit in
    // MaxWidth pixels of text.
    Rect CalcHintRect(int maxWidth, const std::string& text);

    // What the hint shows now: whether it is on screen, its place in screen coordinates and its text.
    bool HintShowing() const { return Visible() && HandleAllocated(); }
    Rect HintRect() const { return BoundsRect(); }
    const std::string& HintText() const { return Caption(); }

protected:
    void CreateParams(CreateParamsRec& params) override;
    void Paint() override;

private:
    static constexpr uint32_t kTextFlags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
};

} // namespace kx::fw
