#pragma once

#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/controls/ZivCalcEngine.h"
#include "app/widgets/controls/ZivCalcTape.h"
#include "framework/Panel.h"
#include "framework/Persistent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The desk calculator: a self-drawn control with a display panel at the top, an optional paper tape
// above it, an optional column of memory keys at the left and a grid of keys, worked with the mouse, the
// keyboard and the clipboard. Every pressed key is reported through OnButtonPressed. Made with the popup
// flag it is a borderless popup window (the number edit drops one down).
//
// ZivCalculator.cpp, ZivCalculatorPaint.cpp and ZivCalcColors.cpp hold the control (layout, painting,
// mouse, keyboard, clipboard, colours); ZivCalculatorEntry.cpp the key processing and the display
// (PressButton, the entry rules, cEvaluate, the display texts).
namespace kx::widgets {

enum class TZivCalculatorOption : uint8_t {
    coShowItemCount,
    coShowMemoryButtons,
    coShowClearTapeButton,
    coShowTape,
    coShowSeparatePercent,
};
// A set of TZivCalculatorOption: bit n stands for value n.
using TZivCalculatorOptions = uint8_t;
constexpr TZivCalculatorOptions CalcOptionBit(TZivCalculatorOption option) {
    return static_cast<TZivCalculatorOptions>(1u << static_cast<unsigned>(option));
}

enum class TZivCalcColorScheme : uint8_t { cscalcCustom, cscalcWindows, cscalcDark, cscalcOcean, cscalcPlain };

using TZivCalcButtonPressedEvent = std::function<void(fw::Object* sender, TZivCalculatorButton button)>;

struct TZivButtonInfo {
    fw::Rect position{};
    std::string caption; // at most 10 characters
    bool visible = false;
};

// The calculator's colours: eight colours and the scheme they came from.
class TZivCalcColors : public fw::Persistent {
public:
    TZivCalcColors();
    ~TZivCalcColors() override;

    // From another colour set: the eight colours and the scheme, not its OnChange.
    void Assign(const fw::Persistent& source) override;
    void BeginUpdate();
    void EndUpdate();

    // Index 0 DisabledMemoryButtons .. 7 OperatorButtons, in the order of the properties below.
    fw::Color GetColor(int index) const;
    void SetColor(int index, fw::Color value);

    fw::Color DisabledMemoryButtons() const { return GetColor(0); }
    void SetDisabledMemoryButtons(fw::Color value) { SetColor(0, value); }
    fw::Color Display() const { return GetColor(1); }
    void SetDisplay(fw::Color value) { SetColor(1, value); }
    fw::Color DisplayTextColor() const { return GetColor(2); }
    void SetDisplayTextColor(fw::Color value);
    fw::Color EditButtons() const { return GetColor(3); }
    void SetEditButtons(fw::Color value) { SetColor(3, value); }
    fw::Color FunctionButtons() const { return GetColor(4); }
    void SetFunctionButtons(fw::Color value) { SetColor(4, value); }
    fw::Color MemoryButtons() const { return GetColor(5); }
    void SetMemoryButtons(fw::Color value) { SetColor(5, value); }
    fw::Color NumberButtons() const { return GetColor(6); }
    void SetNumberButtons(fw::Color value) { SetColor(6, value); }
    fw::Color OperatorButtons() const { return GetColor(7); }
    void SetOperatorButtons(fw::Color value) { SetColor(7, value); }
    TZivCalcColorScheme ColorScheme() const { return scheme_; }
    void SetColorScheme(TZivCalcColorScheme value);

    fw::NotifyEvent OnChange;

protected:
    void DoOnChange();

private:
    bool updating_ = false;
    bool settingScheme_ = false;
    std::array<fw::Color, 8> colors_{};
    TZivCalcColorScheme scheme_ = TZivCalcColorScheme::cscalcCustom;
};

// The display panel: a click on it gives the calculator the focus.
class TZivCalcPanel : public fw::Panel {
public:
    explicit TZivCalcPanel(fw::Component* owner);
    ~TZivCalcPanel() override;

protected:
    void Click() override;
};

class TZivCustomCalculator : public TZivCustomControl {
public:
    explicit TZivCustomCalculator(fw::Component* owner);
    TZivCustomCalculator(fw::Component* owner, bool popup);
    ~TZivCustomCalculator() override;

    // --- Keys and display (ZivCalculatorEntry.cpp) ---
    void PressButton(TZivCalculatorButton button);
    void PushOperand(long double value);
    long double Display() const { return displayValue_; }
    void SetDisplay(long double value);
    const std::string& DisplayStr() const { return displayStr_; }
    void SetDisplayStr(const std::string& s);
    long double GetOperand() const;
    void SetOperand(long double value);
    long double GetMemory() const;
    void SetMemory(long double value);
    int32_t GetDecimals() const;
    void SetDecimals(int32_t value);
    std::string cFormatString(long double value) const;
    void cSetDisplayString(const std::string& s);
    void cDisplayError();
    void cClearAll();
    void cEvaluate(TZivCalculatorButton button);

    // --- The control (ZivCalculator.cpp, ZivCalculatorPaint.cpp) ---
    void CopyToClipboard();
    void PasteFromClipboard();
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle value);
    TZivCalcColors& Colors() { return *colors_; }
    void SetColors(const TZivCalcColors& value);
    int32_t MaxPaperCount() const;
    void SetMaxPaperCount(int32_t value);
    TZivCalculatorOptions Options() const { return options_; }
    void SetOptions(TZivCalculatorOptions value);
    bool HasOption(TZivCalculatorOption option) const { return (options_ & CalcOptionBit(option)) != 0; }
    fw::Font& TapeFont();
    void SetTapeFont(const fw::Font& font);
    int TapeHeight() const;
    void SetTapeHeight(int value);
    char TapeSeparatorChar() const { return tapeSeparatorChar_; }
    void SetTapeSeparatorChar(char value) { tapeSeparatorChar_ = value; }
    // The tape's lines.
    std::unique_ptr<fw::StringList> Tape() const;
    void SetVisible(bool visible);
    void SetBounds(int left, int top, int width, int height) override;

    bool Popup() const { return popup_; }
    TZivCalcPanel* DisplayPanel() const { return panel_; }
    TZivCalcTape& CalcTape() { return *tape_; }
    TZivCustomCalculatorEngine& Engine() { return *engine_; }
    const TZivButtonInfo& ButtonInfo(TZivCalculatorButton button) const {
        return buttons_.at(static_cast<size_t>(button));
    }
    TZivCalculatorButton PressedButton() const { return pressedButton_; }
    TZivCalculatorButton LastButton() const { return lastButton_; }
    int Margin() const { return margin_; }
    static constexpr int kTapeGap = 18;

    void WndProc(fw::Message& message) override;

    TZivCalcButtonPressedEvent OnButtonPressed;

    // --- Layout and painting (ZivCalculator.cpp, ZivCalculatorPaint.cpp), used by the key processing ---
    // Recomputes the display height, the keys' rectangles and the tape's width in characters.
    void cCalculateLook();
    // Repaints one key's rectangle (and, with Now, updates the window at once).
    void InvalidateButton(TZivCalculatorButton button, bool now);
    // Repaints "MC" and "MR", whose caption colour depends on the memory.
    void InvalidateMemoryButtons();
    // The width of one digit of the display font.
    int cGetFontWidth();

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void Paint() override;
    void KeyDown(uint16_t& key, fw::ShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;
    void MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void DoEnter() override;
    void DoExit() override;

private:
    friend class TZivCalcTape;

    void Construct();
    void cColorChange(fw::Object* sender);
    void cAdjustHeight();
    void cDrawCalcButton(TZivCalculatorButton button, fw::Color captionColor);
    void cDrawFocusState();
    void TapeFontChange(fw::Object* sender);
    // The first visible key (cbTape .. cbDadSub) at a client point, cbNone when none.
    TZivCalculatorButton ButtonAt(int x, int y) const;
    // Draws the design-time tape sizing line at the drag position (exclusive-or: a second call removes it).
    void DrawSizingLine();
    // The per-key steps of PressButton (ZivCalculatorEntry.cpp).
    void EntryStep(TZivCalculatorButton button);
    // Shows the number being typed as typed (ZivCalculatorEntry.cpp).
    void ShowEntry();

    bool popup_ = false;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsNone;
    std::unique_ptr<TZivCalcColors> colors_;
    TZivCalculatorOptions options_ = 0;
    char tapeSeparatorChar_ = '_';
    TZivCalcPanel* panel_ = nullptr;
    std::unique_ptr<TZivCalcTape> tape_;
    std::unique_ptr<TZivCustomCalculatorEngine> engine_;
    std::array<TZivButtonInfo, kCalcButtonCount> buttons_{};
    long double displayValue_ = 0;
    std::string displayStr_;
    long double operand_ = 0;
    // A number is being typed: the next digit extends the display text instead of starting a new one.
    bool entering_ = false;
    TZivCalculatorButton pressedButton_ = TZivCalculatorButton::cbNone;
    TZivCalculatorButton lastButton_ = TZivCalculatorButton::cbNone;
    int margin_ = 0;
    // Design-time tape sizing.
    bool overSizingBand_ = false;
    bool sizingTape_ = false;
    int sizingPos_ = 0;
    fw::Point lastHitTest_{};
};

class TZivCalculator : public TZivCustomCalculator {
public:
    using TZivCustomCalculator::TZivCustomCalculator;
};

} // namespace kx::widgets
