/*
 * Draws a row of sunken panels and repaints it when they change. The bar owns its panels and each
 * points back to it, so a setter that changes something reaches PanelChanged, which invalidates
 * the bar. Paint then walks the panels from left to right, takes each cell from PanelRect, and
 * draws the text or hands the cell to OnDrawPanel.
 */
#include "framework/StatusBar.h"

#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/SystemMetrics.h"

#include <algorithm>

namespace kx::fw {

namespace {

// Room around a panel's text: its edge and a little space.
constexpr int kTextIndent = 3;
constexpr int kVerticalMargins = 6;

// One line of the status font with the panels' edges and the space around the text.
int StatusBarHeight(const Font& font) {
    // A one-pixel bitmap is enough, since its canvas only measures the font. A text height of 13
    // would give a bar 19 high.
    Bitmap screen(1, 1);
    Canvas& canvas = screen.GetCanvas();
    canvas.SetFont(font);
    return canvas.GetTextMetrics().Height + kVerticalMargins;
}

} // namespace

void StatusPanel::SetText(const std::string& text) {
    if (text_ != text) {
        text_ = text;
        if (bar_) {
            bar_->PanelChanged();
        }
    }
}

void StatusPanel::SetWidth(int width) {
    // A negative width becomes 0, so the sum of widths in PanelRect can't move a left edge back.
    width = std::max(0, width);
    if (width_ != width) {
        width_ = width;
        if (bar_) {
            bar_->PanelChanged();
        }
    }
}

void StatusPanel::SetStyle(StatusPanelStyle style) {
    if (style_ != style) {
        style_ = style;
        if (bar_) {
            bar_->PanelChanged();
        }
    }
}

StatusBar::StatusBar(Component* owner) : CustomControl(owner) {
    // The status font is the one the window system gives its menus.
    SetParentFont(false);
    SetFont(MenuFont());
    SetColor(clBtnFace);
    // The height is measured from the bar's font, so the font has to be set before this.
    SetBounds(Left(), Top(), 200, StatusBarHeight(GetFont()));
    SetAlign(Align::alBottom);
}

StatusBar::~StatusBar() = default;

StatusPanel& StatusBar::Panels(int index) {
    if (index < 0 || index >= PanelCount()) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    return *panels_[static_cast<size_t>(index)];
}

// Panels are held by pointer, so the returned reference stays valid when later additions make the
// vector grow.
StatusPanel& StatusBar::AddPanel() {
    auto panel = std::make_unique<StatusPanel>();
    panel->bar_ = this;
    panel->index_ = PanelCount();
    panels_.push_back(std::move(panel));
    PanelChanged();
    return *panels_.back();
}

Rect StatusBar::PanelRect(int index) const {
    if (index < 0 || index >= PanelCount()) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    const Rect client = ClientRect();
    int left = client.Left;
    for (int i = 0; i < index; ++i) {
        left += panels_[static_cast<size_t>(i)]->Width();
    }
    // Panels beyond the right edge are cut there; the last one reaches it.
    left = std::min(left, client.Right);
    // In a client area from 0 to 200, widths of 150, 100 and 50 give 0 to 150, 150 to 200 and an
    // empty rectangle at 200.
    const int right = index + 1 < PanelCount()
                          ? std::min(client.Right, left + panels_[static_cast<size_t>(index)]->Width())
                          : client.Right;
    return {left, client.Top, std::max(left, right), client.Bottom};
}

Rect StatusBar::PanelDrawRect(int index) const {
    const Rect cell = PanelRect(index);
    // With less than 2 pixels, taking one off both sides would cross the edges, so the answer is
    // an empty rectangle at the corner.
    if (cell.Width() < 2 || cell.Height() < 2) {
        return {cell.Left, cell.Top, cell.Left, cell.Top};
    }
    return {cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1};
}

void StatusBar::Paint() {
    Canvas& canvas = GetCanvas();
    canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(ClientRect());
    for (int i = 0; i < PanelCount(); ++i) {
        StatusPanel& panel = *panels_[static_cast<size_t>(i)];
        Rect cell = PanelRect(i);
        if (cell.Width() < 2 || cell.Height() < 2) {
            continue;
        }
        // Each panel sits sunken in the bar.
        Frame3D(canvas, cell, clBtnShadow, clBtnHighlight, 1);
        // Intersecting can only narrow the clip, so it is restored after each panel; otherwise the
        // next one would be clipped to nothing.
        const int saved = canvas.SaveDC();
        canvas.IntersectClipRect(cell);
        canvas.SetFont(GetFont());
        canvas.GetBrush().SetStyle(BrushStyle::bsSolid);
        canvas.GetBrush().SetColor(GetColor());
        if (panel.Style() == StatusPanelStyle::psOwnerDraw) {
            if (OnDrawPanel) {
                // A copy: the handler may change the bar's handlers.
                const DrawPanelEvent draw = OnDrawPanel;
                draw(this, panel, cell);
            }
        } else if (!panel.Text().empty()) {
            // The cell has already lost its one-pixel edge, hence the minus 1: a panel starting at
            // 50 has its text at 53.
            Rect text{cell.Left + kTextIndent - 1, cell.Top, cell.Right, cell.Bottom};
            canvas.GetBrush().SetStyle(BrushStyle::bsClear);
            canvas.DrawText(panel.Text(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        canvas.RestoreDC(saved);
    }
}

void StatusBar::PanelChanged() {
    Invalidate();
}

} // namespace kx::fw
