#pragma once

#include "app/widgets/controls/ZivCalculator.h"
#include "app/widgets/controls/ZivEdit.h"
#include "framework/Cursors.h"
#include "framework/Form.h"

#include <cstdint>
#include <string>

// The number edit: a popup edit that takes only what a number is typed with and drops down a calculator
// below (or, short of room, above) itself.
//
// Typing: digits, the decimal separator, ".", "-", Backspace and Escape reach the text, Ctrl+C, Ctrl+V and
// Ctrl+X work as in any edit; any other character is refused with the default beep. "*", "+" and "/" open
// the calculator and act there as that operator on the edit's value, so a sum can be typed straight into
// the field; "-" stays in the text as a sign. With AllowIncDec, "+" and "-" step the value by one instead
// (the caret and selection stay where they were). Alt+Down and the button open the calculator too.
//
// While the calculator is open it holds the focus and the mouse: "=" writes its result into the edit and
// closes it; Tab closes it and moves the focus on from the edit (Shift+Tab back); Alt+Up, Escape and a
// click outside it close it and give the edit the focus with the caret where it was; the calculator losing
// the focus closes it too, and so does the form hiding or closing (the edit has the focus when it shows again). The
// edit's own exit handling waits until it is closed.
//
// A read-only number edit greys its button and keeps its text: the keys still open the calculator, to
// reckon with the value, but neither "=" nor stepping changes the text.
namespace kx::widgets {

class TZivCustomNumberEdit : public TZivEdPopup {
public:
    explicit TZivCustomNumberEdit(fw::Component* owner);
    ~TZivCustomNumberEdit() override;

    // The text with everything but "+", "-", the digits and the decimal separator left out, as a number;
    // the framework's conversion error when that leaves no number. Written: the shortest text of the value.
    double AsFloat() const;
    void SetAsFloat(double value);
    // AsFloat to the nearest integer (a half to the even one); the conversion error also when it lies
    // outside the 32-bit range. Written: the integer in decimal.
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    // The text as it stands.
    std::string AsString() const { return Text(); }
    void SetAsString(const std::string& value) { SetText(value); }

    bool AllowIncDec() const { return allowIncDec_; }
    void SetAllowIncDec(bool value) { allowIncDec_ = value; }

    // The calculator's colours, decimals, font and size.
    TZivCalcColors& PopupColors() { return calculator_->Colors(); }
    void SetPopupColors(const TZivCalcColors& value);
    int32_t PopupDecimals() const { return calculator_->GetDecimals(); }
    void SetPopupDecimals(int32_t value) { calculator_->SetDecimals(value); }
    fw::Font& PopupFont() { return calculator_->GetFont(); }
    // Copies Value into the calculator's font; null is ignored.
    void SetPopupFont(const fw::Font* value);
    int PopupHeight() const { return calculator_->Height(); }
    void SetPopupHeight(int value) { calculator_->SetHeight(value); }
    int PopupWidth() const { return calculator_->Width(); }
    void SetPopupWidth(int value) { calculator_->SetWidth(value); }

    // The edit's read-only state; the button takes clicks exactly when the edit is not read-only.
    bool ReadOnly() const { return fw::CustomEdit::ReadOnly(); }
    void SetReadOnly(bool value);

    // The calculator the edit drops down (owned by the edit).
    TZivCalculator& Calculator() const { return *calculator_; }

    // Opens the calculator when it is closed and the edit can take the focus: below the edit (or above it
    // when it would reach the bottom of the work area of the form's monitor), cleared and showing the edit's
    // value, with the focus and the mouse. Raises the conversion error, opening nothing, when the text
    // holds no number.
    void PopupOpen() override;
    // Closes the calculator when it is open (a close already running is left to finish): the mouse and the
    // focus go back to the edit, the form's scrolling and the edit's cursor are restored.
    void PopupClose(fw::Object* sender) override;

    void WndProc(fw::Message& message) override;

protected:
    // Reloads the calculator picture when the glyph was emptied.
    void GlyphChanged() override;
    // The exit handling (and OnExit) runs only while the calculator is closed.
    void DoExit() override;
    void KeyDown(uint16_t& key, fw::ShiftState shift) override;
    void KeyPress(char& key) override;
    // Forgets the calculator when it is freed (with the form it stood on).
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    // The calculator's events.
    void PopupButtonPressed(fw::Object* sender, TZivCalculatorButton button);
    void PopupKeyDown(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void PopupKeyPress(fw::Object* sender, char& key);
    void PopupMouseDown(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y);

    // Steps the value by Delta for AllowIncDec, keeping the caret and the selection.
    void StepValue(double delta);
    // What follows when the edit has the focus back after the calculator closed: the caret put at a place
    // with no selection, or the Tab the calculator passed on posted to the edit.
    enum class AfterFocus : uint8_t { afNone, afCaret, afTab, afBackTab };
    // Gives the edit the focus, then runs Action (at once, or when the edit is entered).
    void FocusThen(AfterFocus action, int caret);
    void RunAfterFocus();
    // The form hid while the calculator is open: it closes, and the edit has the focus when the form shows.
    void FormHidden();
    // The picture of the button, from the set's resources.
    void LoadCalculatorGlyph();
    // Where the calculator opens, in screen coordinates, on the work area of Form's monitor (the primary
    // monitor's without a form).
    fw::Point PopupPosition(fw::Form* form) const;

    bool allowIncDec_ = false;
    TZivCalculator* calculator_ = nullptr;
    bool closing_ = false;
    fw::Cursor savedCursor_ = fw::crDefault;
    // The form whose scrolling is switched off while the calculator is open, and its setting.
    fw::Form* scrollForm_ = nullptr;
    bool savedAutoScroll_ = false;
    // The caret when the calculator opened.
    int savedCaret_ = 0;
    // A Tab the calculator passed on is waiting in the edit's messages, and whether it goes backwards.
    bool tabPosted_ = false;
    bool tabBack_ = false;
    AfterFocus afterFocus_ = AfterFocus::afNone;
    int caretAfterFocus_ = 0;
};

class TZivNumberEdit : public TZivCustomNumberEdit {
public:
    using TZivCustomNumberEdit::TZivCustomNumberEdit;
};

} // namespace kx::widgets
