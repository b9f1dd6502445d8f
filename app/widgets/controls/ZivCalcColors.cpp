#include "app/widgets/controls/ZivCalculator.h"

namespace kx::widgets {

namespace {

// The eight colours of each scheme, in the order DisabledMemoryButtons, Display, DisplayTextColor,
// EditButtons, FunctionButtons, MemoryButtons, NumberButtons, OperatorButtons.
constexpr fw::Color kSchemeColors[5][8] = {
    // cscalcCustom: never copied.
    {0, 0, 0, 0, 0, 0, 0, 0},
    // cscalcWindows
    {0x808080, fw::clWindow, fw::clWindowText, 0x000080, 0x800000, 0x0000FF, 0xFF0000, 0x0000FF},
    // cscalcDark
    {0x808080, 0x000000, 0xFFFF00, 0x000000, 0x808000, 0x800000, 0x000080, 0xFF0000},
    // cscalcOcean
    {0x808080, 0xFFFF00, 0x000000, 0x800080, 0x800000, 0x800000, 0xFFFF00, 0xFF0000},
    // cscalcPlain
    {0x808080, 0xFFFFFF, 0x800000, 0x000000, 0x800000, 0x800000, 0xFF0000, 0xFF0000},
};

} // namespace

TZivCalcColors::TZivCalcColors() = default;

TZivCalcColors::~TZivCalcColors() = default;

void TZivCalcColors::Assign(const fw::Persistent& source) {
    const auto* other = dynamic_cast<const TZivCalcColors*>(&source);
    if (other == nullptr) {
        fw::Persistent::Assign(source);
        return;
    }
    // The receiver keeps its own OnChange: that handler is what repaints its calculator.
    colors_ = other->colors_;
    scheme_ = other->scheme_;
    // The copied scheme stays as it is; the receiver's owner hears of the new colours.
    settingScheme_ = true;
    DoOnChange();
    settingScheme_ = false;
}

void TZivCalcColors::BeginUpdate() {
    updating_ = true;
}

void TZivCalcColors::EndUpdate() {
    updating_ = false;
    DoOnChange();
}

fw::Color TZivCalcColors::GetColor(int index) const {
    return colors_.at(static_cast<size_t>(index));
}

void TZivCalcColors::SetColor(int index, fw::Color value) {
    fw::Color& slot = colors_.at(static_cast<size_t>(index));
    if (slot != value) {
        slot = value;
        DoOnChange();
    }
}

void TZivCalcColors::SetDisplayTextColor(fw::Color value) {
    SetColor(2, value);
}

void TZivCalcColors::SetColorScheme(TZivCalcColorScheme value) {
    if (value == scheme_) {
        return;
    }
    scheme_ = value;
    if (value == TZivCalcColorScheme::cscalcCustom) {
        return;
    }
    const auto& row = kSchemeColors[static_cast<int>(value)];
    for (size_t i = 0; i < colors_.size(); ++i) {
        colors_[i] = row[i];
    }
    settingScheme_ = true;
    DoOnChange();
    settingScheme_ = false;
}

void TZivCalcColors::DoOnChange() {
    if (!updating_ && OnChange) {
        OnChange(this);
    }
    if (!settingScheme_) {
        scheme_ = TZivCalcColorScheme::cscalcCustom;
    }
}

} // namespace kx::widgets
