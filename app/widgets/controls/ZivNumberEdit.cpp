#include "app/widgets/controls/ZivNumberEdit.h"

#include "app/widgets/base/ZivHelpers.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/RegionalSettings.h"
#include "framework/Resources.h"
#include "framework/Screen.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace kx::widgets {

namespace {

constexpr const char* kCalculatorGlyphName = "ZVBTNCLC";

// "ZVBTNCLC": an 11 x 13 picture (24-bit BMP) of a pocket calculator, drawn on the button face's silver
// (192, 192, 192), which the button leaves out: a black outline round a grey (128, 128, 128) body with a
// white display at the top and three rows of three white keys.
//
//     .KKKKKKKKK.
//     .KGGGGGGGK.
//     .KGWWWWWGK.
//     .KGWWWWWGK.
//     .KGGGGGGGK.
//     .KGWGWGWGK.
//     .KGGGGGGGK.
//     .KGWGWGWGK.
//     .KGGGGGGGK.
//     .KGWGWGWGK.
//     .KGGGGGGGK.
//     .KKKKKKKKK.
//     ...........
const uint8_t kCalculatorGlyph[] = {
    0x42, 0x4d, 0x0a, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x0b,
    0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd4, 0x01, 0x00, 0x00,
    0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0,
    0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0,
    0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80,
    0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0x00,
    0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00,
    0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80,
    0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0,
    0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00,
    0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0xff, 0xff,
    0xff, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00,
    0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0,
    0xc0, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00,
    0x00, 0x00, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xc0, 0xc0, 0xc0, 0x00, 0x00, 0x00,
};

void RegisterCalculatorGlyph() {
    static const bool registered = [] {
        fw::RegisterResource(fw::ResourceType::Bitmap, kCalculatorGlyphName, kCalculatorGlyph, sizeof kCalculatorGlyph);
        return true;
    }();
    (void)registered;
}

constexpr fw::ShiftState kModifierKeys = fw::ssShift | fw::ssAlt | fw::ssCtrl;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Keeps the characters a number is written with: the signs, the digits and the decimal separator, and an
// exponent letter standing between a digit and a digit or sign, as the shortest form writes large and
// small values ("1.5E20", "1E-5").
std::string NumberCharacters(const std::string& text, char decimalSeparator) {
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c) || c == '+' || c == '-' || c == decimalSeparator) {
            kept += c;
        } else if ((c == 'E' || c == 'e') && i > 0 && IsDigit(text[i - 1]) && i + 1 < text.size() &&
                   (IsDigit(text[i + 1]) || text[i + 1] == '+' || text[i + 1] == '-')) {
            kept += c;
        }
    }
    return kept;
}

// Where the form stands on the screen (a form placed inside another control included).
fw::Rect ScreenRectOf(const fw::Form& form) {
    const fw::Point topLeft = form.Parent() ? form.Parent()->ClientToScreen(fw::Point{form.Left(), form.Top()})
                                            : fw::Point{form.Left(), form.Top()};
    return fw::Bounds(topLeft.X, topLeft.Y, form.Width(), form.Height());
}

} // namespace

TZivCustomNumberEdit::TZivCustomNumberEdit(fw::Component* owner) : TZivEdPopup(owner) {
    SetControlStyle(ControlStyle() & ~fw::csSetCaption);
    allowIncDec_ = false;
    LoadCalculatorGlyph();

    // A popup calculator: while it is open it keeps Tab, Enter, Escape, the arrows and every character for
    // itself (they close it or give the result) rather than leaving them to the form.
    calculator_ = fw::Create<TZivCalculator>(this, true);
    calculator_->OnButtonPressed = [this](fw::Object* sender, TZivCalculatorButton button) {
        PopupButtonPressed(sender, button);
    };
    calculator_->OnExit = [this](fw::Object* sender) { PopupClose(sender); };
    calculator_->OnKeyDown = [this](fw::Object* sender, uint16_t& key, fw::ShiftState shift) {
        PopupKeyDown(sender, key, shift);
    };
    calculator_->OnKeyPress = [this](fw::Object* sender, char& key) { PopupKeyPress(sender, key); };
    calculator_->OnMouseDown = [this](fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y) {
        PopupMouseDown(sender, button, shift, x, y);
    };
    calculator_->SetVisible(false);
    calculator_->SetOptions(CalcOptionBit(TZivCalculatorOption::coShowItemCount));
    calculator_->SetBorderStyle(fw::BorderStyle::bsSingle);
    calculator_->SetParentFont(false);
    calculator_->SetParent(this);
}

TZivCustomNumberEdit::~TZivCustomNumberEdit() {
    if (calculator_) {
        // The calculator goes after this part of the edit: it must not call back into it.
        calculator_->OnButtonPressed = nullptr;
        calculator_->OnExit = nullptr;
        calculator_->OnKeyDown = nullptr;
        calculator_->OnKeyPress = nullptr;
        calculator_->OnMouseDown = nullptr;
        if (calculator_->MouseCapture()) {
            calculator_->SetMouseCapture(false);
        }
    }
    // Freed while the calculator is open on a form that stays: the form scrolls again as it did.
    if (scrollForm_ && !scrollForm_->Destroying()) {
        scrollForm_->SetAutoScroll(savedAutoScroll_);
    }
}

double TZivCustomNumberEdit::AsFloat() const {
    const long double value = fw::StrToFloat(NumberCharacters(Text(), fw::CurrentRegionalSettings().DecimalSeparator));
    if (std::fabs(value) > static_cast<long double>(std::numeric_limits<double>::max())) {
        throw fw::EConvertError("'" + Text() + "' is not a valid floating point value");
    }
    return static_cast<double>(value);
}

void TZivCustomNumberEdit::SetAsFloat(double value) {
    SetText(fw::FloatToStr(value));
}

int32_t TZivCustomNumberEdit::AsInteger() const {
    const int64_t value = fw::RoundHalfEven(AsFloat());
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        throw fw::EConvertError("'" + Text() + "' is not a valid integer value");
    }
    return static_cast<int32_t>(value);
}

void TZivCustomNumberEdit::SetAsInteger(int32_t value) {
    SetText(std::to_string(value));
}

void TZivCustomNumberEdit::SetPopupColors(const TZivCalcColors& value) {
    calculator_->Colors().Assign(value);
}

void TZivCustomNumberEdit::SetPopupFont(const fw::Font* value) {
    if (value) {
        calculator_->SetFont(*value);
    }
}

void TZivCustomNumberEdit::SetReadOnly(bool value) {
    fw::CustomEdit::SetReadOnly(value);
    Button().SetEnabled(!value);
}

void TZivCustomNumberEdit::LoadCalculatorGlyph() {
    RegisterCalculatorGlyph();
    std::unique_ptr<fw::Bitmap> glyph = LoadBaseBitmap(kCalculatorGlyphName);
    if (glyph) {
        glyph->SetTransparent(true);
        SetButtonGlyph(glyph.get());
    }
}

void TZivCustomNumberEdit::GlyphChanged() {
    TZivEdPopup::GlyphChanged();
    if (GetButtonGlyph().Empty()) {
        LoadCalculatorGlyph();
    }
}

void TZivCustomNumberEdit::DoExit() {
    if (!PopupActive()) {
        TZivEdPopup::DoExit();
    }
}

void TZivCustomNumberEdit::Notification(fw::Component* component, fw::Operation operation) {
    TZivEdPopup::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component == calculator_) {
        calculator_ = nullptr;
    }
}

void TZivCustomNumberEdit::KeyDown(uint16_t& key, fw::ShiftState shift) {
    TZivEdPopup::KeyDown(key, shift);
    if (key == fw::VK_DOWN && (shift & kModifierKeys) == fw::ssAlt) {
        key = 0;
        PopupOpen();
    } else if (key == fw::VK_TAB && tabPosted_) {
        // The Tab the calculator passed on when it closed: the focus moves on from the edit.
        key = 0;
        tabPosted_ = false;
        if (fw::Form* form = fw::GetParentForm(this)) {
            form->Perform(fw::WM_NEXTDLGCTL, tabBack_ ? 1 : 0, 0);
        }
    }
}

void TZivCustomNumberEdit::KeyPress(char& key) {
    TZivEdPopup::KeyPress(key);
    switch (key) {
    case 0:
    case 0x03: // Ctrl+C
    case 0x16: // Ctrl+V
    case 0x18: // Ctrl+X
        return;
    default:
        break;
    }
    const char decimalSeparator = fw::CurrentRegionalSettings().DecimalSeparator;
    const bool taken = IsDigit(key) || key == decimalSeparator || key == '.' || key == fw::VK_BACK ||
                       key == fw::VK_ESCAPE || key == '*' || key == '+' || key == '-' || key == '/';
    if (!taken) {
        key = 0;
        fw::MessageBeep(0);
        return;
    }
    // A read-only edit keeps its text: its "+" opens the calculator as without stepping.
    if (allowIncDec_ && !ReadOnly() && (key == '+' || key == '-')) {
        const double delta = key == '+' ? 1.0 : -1.0;
        key = 0;
        StepValue(delta);
        return;
    }
    if (key == '*' || key == '+' || key == '/') {
        const char op = key;
        key = 0;
        PopupOpen();
        if (calculator_ && calculator_->Visible()) {
            calculator_->Perform(fw::WM_CHAR, static_cast<uint8_t>(op), 0);
        }
    }
}

void TZivCustomNumberEdit::StepValue(double delta) {
    const int start = SelStart();
    const int length = SelLength();
    const double value = (Text().empty() ? 0.0 : AsFloat()) + delta;
    SetText(fw::FloatToStr(value));
    SetModified(true);
    SetSelStart(start);
    SetSelLength(length);
}

fw::Point TZivCustomNumberEdit::PopupPosition(fw::Form* form) const {
    const fw::Rect work = form ? fw::Screen::MonitorOf(ScreenRectOf(*form)).WorkArea : fw::Screen::Monitor(0).WorkArea;
    const int width = calculator_->Width();
    const int height = calculator_->Height();
    fw::Point at = PopupAnchor() == TZivPopupAnchor::paLeft
                       ? ClientToScreen(fw::Point{-3, Height() - 4})
                       : ClientToScreen(fw::Point{Width() - width - 1, Height() - 2});
    if (!Ctl3D()) {
        at.X += 3;
        at.Y += 3;
    }
    // No room below: above the edit.
    if (at.Y + height >= work.Bottom) {
        at.Y -= height + Height();
    }
    if (at.X + width >= work.Right) {
        at.X = work.Right - width - 1;
    }
    if (work.Left >= at.X) {
        at.X = work.Left + 1;
    }
    return at;
}

void TZivCustomNumberEdit::PopupOpen() {
    // Nothing opens for an edit that cannot take the focus (hidden or disabled): the calculator could not
    // take it either.
    if (!calculator_ || calculator_->Visible() || Destroying() || !CanFocus()) {
        return;
    }
    // The value first: text that holds no number raises here, before anything opens.
    const long double value = Text().empty() ? 0.0L : static_cast<long double>(AsFloat());
    TZivEdPopup::PopupOpen();
    fw::Form* form = fw::GetParentForm(this);
    if (form) {
        calculator_->SetParent(form);
        scrollForm_ = form;
        savedAutoScroll_ = form->AutoScroll();
        form->SetAutoScroll(false);
    }
    calculator_->SetCtl3D(false);
    const fw::Point at = PopupPosition(form);
    calculator_->SetBounds(at.X, at.Y, calculator_->Width(), calculator_->Height());
    savedCursor_ = GetCursor();
    SetCursor(fw::crArrow);
    savedCaret_ = SelStart() + SelLength();
    afterFocus_ = AfterFocus::afNone;
    calculator_->PressButton(TZivCalculatorButton::cbClear);
    calculator_->SetVisible(true);
    calculator_->PushOperand(value);
    calculator_->SetFocus();
    calculator_->SetMouseCapture(true);
}

void TZivCustomNumberEdit::PopupClose(fw::Object* sender) {
    if (!calculator_ || !calculator_->Visible() || closing_) {
        return;
    }
    struct ClosingFlag {
        explicit ClosingFlag(bool& flag) : flag_(flag) { flag_ = true; }
        ~ClosingFlag() { flag_ = false; }
        bool& flag_;
    } closing(closing_);
    TZivEdPopup::PopupClose(sender);
    if (calculator_->MouseCapture()) {
        calculator_->SetMouseCapture(false);
    }
    if (Destroying()) {
        return;
    }
    if (CanFocus()) {
        SetFocus();
    }
    calculator_->SetVisible(false);
    if (scrollForm_) {
        scrollForm_->SetAutoScroll(savedAutoScroll_);
        scrollForm_ = nullptr;
    }
    SetCursor(savedCursor_);
    calculator_->SetParent(this);
}

void TZivCustomNumberEdit::FocusThen(AfterFocus action, int caret) {
    afterFocus_ = action;
    caretAfterFocus_ = caret;
    if (CanFocus() && !Focused()) {
        SetFocus();
    }
    // The focus comes back at once when the form's window is the active one; otherwise once the window
    // system has made it active again, and the edit's entering (which may select the whole text) finishes
    // first. The step waits for that.
    if (Focused()) {
        RunAfterFocus();
    }
}

void TZivCustomNumberEdit::RunAfterFocus() {
    const AfterFocus action = afterFocus_;
    afterFocus_ = AfterFocus::afNone;
    switch (action) {
    case AfterFocus::afNone:
        break;
    case AfterFocus::afCaret:
        SetSelStart(std::min(caretAfterFocus_, static_cast<int>(Text().size())));
        SetSelLength(0);
        break;
    case AfterFocus::afTab:
    case AfterFocus::afBackTab:
        tabPosted_ = true;
        tabBack_ = action == AfterFocus::afBackTab;
        fw::PostMessage(Handle(), fw::WM_KEYDOWN, fw::VK_TAB, 0);
        break;
    }
}

void TZivCustomNumberEdit::WndProc(fw::Message& message) {
    TZivEdPopup::WndProc(message);
    if (message.Msg == fw::CM_ENTER && afterFocus_ != AfterFocus::afNone) {
        RunAfterFocus();
    } else if (message.Msg == fw::CM_FORMHIDDEN) {
        FormHidden();
    }
}

void TZivCustomNumberEdit::FormHidden() {
    if (!calculator_ || !calculator_->Visible() || Destroying()) {
        return;
    }
    // The form hid with the calculator open: it closes as any other way closes it (the hidden edit cannot take
    // the focus now), and the edit is the control the form focuses when it shows again.
    afterFocus_ = AfterFocus::afNone;
    PopupClose(this);
    if (fw::Form* form = fw::GetParentForm(this); form && !form->Showing()) {
        form->SetActiveControl(this);
    }
}

void TZivCustomNumberEdit::PopupButtonPressed(fw::Object*, TZivCalculatorButton button) {
    if (button != TZivCalculatorButton::cbEqual || !calculator_ || Destroying()) {
        return;
    }
    // A failed sum leaves the error on show and the edit as it was.
    const long double result = calculator_->Display();
    if (calculator_->Engine().HasState(TZivCalcState::csLocked) || !std::isfinite(result)) {
        return;
    }
    if (!ReadOnly()) {
        SetText(fw::FloatToStr(result));
        SetModified(true);
    }
    PopupClose(this);
    FocusThen(AfterFocus::afCaret, static_cast<int>(Text().size()));
}

void TZivCustomNumberEdit::PopupKeyDown(fw::Object* sender, uint16_t& key, fw::ShiftState shift) {
    if (Destroying()) {
        return;
    }
    const fw::ShiftState modifiers = shift & kModifierKeys;
    if (key == fw::VK_TAB && (modifiers == 0 || modifiers == fw::ssShift)) {
        key = 0;
        PopupClose(sender);
        FocusThen(modifiers == fw::ssShift ? AfterFocus::afBackTab : AfterFocus::afTab, 0);
    } else if (key == fw::VK_UP && modifiers == fw::ssAlt) {
        key = 0;
        PopupClose(sender);
        FocusThen(AfterFocus::afCaret, savedCaret_);
    }
}

void TZivCustomNumberEdit::PopupKeyPress(fw::Object* sender, char& key) {
    if (key == fw::VK_ESCAPE && !Destroying()) {
        key = 0;
        PopupClose(sender);
        FocusThen(AfterFocus::afCaret, savedCaret_);
    }
}

void TZivCustomNumberEdit::PopupMouseDown(fw::Object* sender, fw::MouseButton, fw::ShiftState, int x, int y) {
    if (!calculator_ || Destroying() || calculator_->ClientRect().Contains(fw::Point{x, y})) {
        return;
    }
    const fw::Point screen = calculator_->ClientToScreen(fw::Point{x, y});
    PopupClose(sender);
    if (ClientRect().Contains(ScreenToClient(screen))) {
        FocusThen(AfterFocus::afCaret, savedCaret_);
    }
}

} // namespace kx::widgets
