#pragma once

#include "framework/WinControl.h"

#include <cstdint>

// A panel: a windowed container that fills its client area with its colour (the button face unless given
// another), holds child controls, laid out by their Align inside it, and is itself placed by its own Align
// in its parent. OnResize is raised whenever its size changes, by its parent's layout as much as by
// SetBounds.
//
// Its frame, from the outside in: the window border (BorderStyle bsSingle), the outer bevel, BorderWidth
// pixels of the panel's colour, the inner bevel. Each bevel is BevelWidth pixels wide, lowered (shadow on the
// top and left, highlight on the bottom and right) or raised (the other way round), or absent. A new panel
// has neither bevel nor border. The caption is drawn on one line inside the frame in the panel's font and
// font colour, vertically centred and placed by Alignment; an empty caption draws nothing.
namespace kx::fw {

enum class Alignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class PanelBevel : uint8_t { bvNone, bvLowered, bvRaised };

class Panel : public CustomControl {
public:
    explicit Panel(Component* owner);
    ~Panel() override;

    fw::Alignment Alignment() const { return alignment_; }
    void SetAlignment(fw::Alignment value);
    PanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(PanelBevel value);
    PanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(PanelBevel value);
    int BevelWidth() const { return bevelWidth_; }
    // At least 1.
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    // At least 0.
    void SetBorderWidth(int value);
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    // A change re-creates the window, which gains or loses its one-pixel border.
    void SetBorderStyle(fw::BorderStyle value);
    // The client area inside the bevels and BorderWidth, where the caption goes.
    Rect FrameInnerRect() const;

protected:
    void CreateParams(CreateParamsRec& params) override;
    void Paint() override;
    void WndProc(Message& message) override;

private:
    fw::Alignment alignment_ = fw::Alignment::taCenter;
    PanelBevel bevelInner_ = PanelBevel::bvNone;
    PanelBevel bevelOuter_ = PanelBevel::bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsNone;
};

} // namespace kx::fw
