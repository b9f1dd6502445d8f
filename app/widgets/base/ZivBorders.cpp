/*
 * Stores the switch and pen of one edge line, and a set of four such lines, and tells the owner
 * when a value changes. A setter raises DoOnChange only after the field holds the new value, so a
 * handler reads the new state. Copying goes through the same setters, so the destination's owner
 * hears of it too.
 */
#include "app/widgets/base/ZivBorders.h"

namespace kx::widgets {

TZivBorder::TZivBorder() {
    SetDefaults();
}

// Writes the fields directly, so no event is raised.
void TZivBorder::SetDefaults() {
    enabled_ = false;
    penColor_ = fw::clBlack;
    penStyle_ = fw::PenStyle::psSolid;
    penWidth_ = 2;
}

void TZivBorder::Assign(const fw::Persistent& source) {
    const auto* border = dynamic_cast<const TZivBorder*>(&source);
    if (!border) {
        fw::Persistent::Assign(source);
        return;
    }
    // Up to four events go out, one for each value that differs. OnChange itself is not copied:
    // the destination keeps its own.
    SetEnabled(border->Enabled());
    SetPenColor(border->PenColor());
    SetPenStyle(border->PenStyle());
    SetPenWidth(border->PenWidth());
}

void TZivBorder::DoOnChange() {
    if (OnChange) {
        OnChange(this);
    }
}

void TZivBorder::SetBorderStyle(TZivBorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        DoOnChange();
    }
}

void TZivBorder::SetEnabled(bool value) {
    if (value != enabled_) {
        enabled_ = value;
        DoOnChange();
    }
}

void TZivBorder::SetPenColor(fw::Color value) {
    if (value != penColor_) {
        penColor_ = value;
        DoOnChange();
    }
}

void TZivBorder::SetPenStyle(fw::PenStyle value) {
    if (value != penStyle_) {
        penStyle_ = value;
        DoOnChange();
    }
}

void TZivBorder::SetPenWidth(int32_t value) {
    if (value > 0 && value != penWidth_) {
        penWidth_ = value;
        DoOnChange();
    }
}

void TZivBorders::Assign(const fw::Persistent& source) {
    const auto* borders = dynamic_cast<const TZivBorders*>(&source);
    if (!borders) {
        fw::Persistent::Assign(source);
        return;
    }
    bottom_.Assign(borders->bottom_);
    left_.Assign(borders->left_);
    right_.Assign(borders->right_);
    top_.Assign(borders->top_);
}

} // namespace kx::widgets
