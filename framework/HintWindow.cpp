/*
 * Shows a text in a bordered popup window of its own. A caller normally sizes it with
 * CalcHintRect, moves that rectangle to its place on screen and passes it to ActivateHint;
 * ReleaseHint ends the showing. Measuring and painting share the font and text flags, so lines
 * break at the same words in both.
 */
#include "framework/HintWindow.h"

#include "framework/Application.h"
#include "framework/PainterCanvas.h"

namespace kx::fw {

namespace {

// The frame's pixel and the margin inside it on the left and right; the text starts at the top.
constexpr int kFrame = 1;
constexpr int kSideMargin = 2;

} // namespace

HintWindow::HintWindow(Component* owner) : CustomControl(owner) {
    SetVisible(false);
    SetColor(HintColor());
    SetParentFont(false);
    GetFont().SetColor(clInfoText);
}

HintWindow::~HintWindow() = default;

void HintWindow::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    params.Style = (params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
    params.WndParent = 0;
}

void HintWindow::ActivateHint(const Rect& screenRect, const std::string& text) {
    if (!ShowHint()) {
        ReleaseHint();
        return;
    }
    SetCaption(text);
    SetBoundsRect(screenRect);
    // A hint already showing has to be repainted for its new text; a hidden one is painted as it
    // appears.
    if (Visible()) {
        HandleNeeded();
        Invalidate();
    } else {
        Show();
    }
}

void HintWindow::ReleaseHint() {
    Hide();
    DestroyHandle();
}

Rect HintWindow::CalcHintRect(int maxWidth, const std::string& text) {
    PainterCanvas measure;
    measure.SetFont(GetFont());
    Rect r{0, 0, maxWidth, 0};
    measure.DrawText(text, r, kTextFlags | DT_CALCRECT);
    // Text measured as 100 x 13 needs a window of 106 x 15.
    return {0, 0, r.Right + 2 * (kFrame + kSideMargin), r.Bottom + 2 * kFrame};
}

void HintWindow::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);
    canvas.SetFont(GetFont());
    canvas.SetBkMode(TRANSPARENT);
    // Only the side margin is taken off, as the WS_BORDER frame lies outside the client area: a
    // window 106 wide has 104 inside, which leaves the measured 100 for the text.
    Rect r{client.Left + kSideMargin, client.Top, client.Right - kSideMargin, client.Bottom};
    canvas.DrawText(Caption(), r, kTextFlags);
}

} // namespace kx::fw
