#pragma once

#include "framework/WinControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A status bar: a row of panels along the bottom of its form (aligned alBottom on creation), one line of the
// status font high (the menu font) with margins. Panels lie left to right, each as wide as its Width; the last
// runs to the right edge, and panels past the right edge are cut there. Each panel sits sunken in the bar
// behind a one-pixel edge. A text panel shows its text left-aligned and vertically centred; an owner-drawn
// panel is painted by OnDrawPanel on the bar's canvas, clipped to the panel's area inside its edge (the
// rectangle the handler gets, PanelDrawRect), with the bar's font and its colour as the brush. Changing a
// panel's text, width or style repaints the bar once the current message is done. OnMouseUp (Control)
// reports the button release with the point in the bar's client coordinates.
namespace kx::fw {

enum class StatusPanelStyle : uint8_t { psText, psOwnerDraw };

class StatusBar;

class StatusPanel {
public:
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    int Width() const { return width_; }
    void SetWidth(int width);
    StatusPanelStyle Style() const { return style_; }
    void SetStyle(StatusPanelStyle style);
    int Index() const { return index_; }

private:
    friend class StatusBar;
    StatusBar* bar_ = nullptr;
    int index_ = 0;
    std::string text_;
    int width_ = 50;
    StatusPanelStyle style_ = StatusPanelStyle::psText;
};

using DrawPanelEvent = std::function<void(StatusBar* bar, StatusPanel& panel, const Rect& rect)>;

class StatusBar : public CustomControl {
public:
    explicit StatusBar(Component* owner);
    ~StatusBar() override;

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    StatusPanel& Panels(int index);
    StatusPanel& AddPanel();
    // The rectangle of a panel in the bar's client coordinates (the last one to the right edge), its edge
    // included; EListError for an index outside the panels.
    Rect PanelRect(int index) const;
    // The panel's area inside its edge: what an owner-drawn panel paints.
    Rect PanelDrawRect(int index) const;

    DrawPanelEvent OnDrawPanel;

protected:
    void Paint() override;

private:
    friend class StatusPanel;
    void PanelChanged();
    std::vector<std::unique_ptr<StatusPanel>> panels_;
};

} // namespace kx::fw
