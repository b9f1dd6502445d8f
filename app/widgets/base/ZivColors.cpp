/*
 * Keeps a background and a text colour beside the defaults given at construction, and reports
 * changes through one callback. Both setters pass through SetColor, which ignores an unchanged
 * value before it touches the flag or raises the event.
 */
#include "app/widgets/base/ZivColors.h"

namespace kx::widgets {

TZivColors::TZivColors(fw::Color defaultTextColor, fw::Color defaultBackColor)
    : backColor_(defaultBackColor), textColor_(defaultTextColor), defaultBackColor_(defaultBackColor),
      defaultTextColor_(defaultTextColor) {
    TZivColors::ResetToDefaultColors();
}

void TZivColors::Assign(const fw::Persistent& source) {
    const auto* other = dynamic_cast<const TZivColors*>(&source);
    if (!other) {
        fw::Persistent::Assign(source);
        return;
    }
    // Read both first: the first change event may alter the source.
    const fw::Color back = other->backColor_;
    const fw::Color text = other->textColor_;
    SetBackColor(back);
    SetTextColor(text);
}

void TZivColors::SetColor(fw::Color& color, fw::Color defaultColor, fw::Color value) {
    if (value == color) {
        return;
    }
    // Cleared before the event, so a handler already sees the new state of the flag.
    if (value != defaultColor) {
        useDefault_ = false;
    }
    color = value;
    DoOnColorChange();
}

void TZivColors::SetBackColor(fw::Color value) {
    SetColor(backColor_, defaultBackColor_, value);
}

void TZivColors::SetTextColor(fw::Color value) {
    SetColor(textColor_, defaultTextColor_, value);
}

void TZivColors::SetUseDefault(bool value) {
    useDefault_ = value;
    // Switching it on raises one event for both colours, even if they already were the defaults;
    // switching it off changes only the flag.
    if (value) {
        ResetToDefaultColors();
        DoOnColorChange();
    }
}

void TZivColors::ResetToDefaultColors() {
    backColor_ = defaultBackColor_;
    textColor_ = defaultTextColor_;
}

void TZivColors::DoOnColorChange() {
    if (onColorChange_) {
        onColorChange_(this);
    }
}

} // namespace kx::widgets
