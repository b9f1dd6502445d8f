#include "app/widgets/controls/ZivCalculator.h"

#include "framework/Application.h"
#include "framework/FloatFormat.h"
#include "framework/Format.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/RegionalSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

// The calculator's key processing and display: PressButton with the entry rules of each key, cEvaluate
// handing operator keys to the engine and writing the tape, and the display texts. The rules, key
// sequence by key sequence, are listed in ZivCalcEngine.h.
namespace kx::widgets {

namespace {

using Btn = TZivCalculatorButton;

// The most digits a typed number holds: what the extended format keeps exactly.
constexpr int kMaxDigits = 18;
// The most decimals the display format writes, however large Decimals is.
constexpr int kMaxDecimals = 64;
const std::string kErrorText = "****** ";

bool IsDigit(Btn button) {
    return button >= Btn::cb0 && button <= Btn::cb9;
}

bool IsOperator(Btn button) {
    return button == Btn::cbAdd || button == Btn::cbSub || button == Btn::cbMul || button == Btn::cbDiv;
}

int DigitCount(const std::string& s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

char DecimalSeparator() {
    return fw::CurrentRegionalSettings().DecimalSeparator;
}

} // namespace

void TZivCustomCalculator::PressButton(TZivCalculatorButton button) {
    if (!HandleAllocated()) {
        return;
    }
    if (pressedButton_ == Btn::cbNone) {
        pressedButton_ = button;
        InvalidateButton(button, true);
    }
    try {
        EntryStep(button);
    } catch (...) {
        cDisplayError();
    }
    // While the mouse holds the key down, its release ends the press.
    const bool mouseHeld = Focused() && (fw::GetKeyState(fw::VK_LBUTTON) & 0x8000) != 0;
    if (!mouseHeld) {
        const TZivCalculatorButton shown = pressedButton_;
        pressedButton_ = Btn::cbNone;
        InvalidateButton(shown, true);
    }
    lastButton_ = button;
    if (OnButtonPressed) {
        OnButtonPressed(this, button);
    }
}

// The steps of one key: first, common to every key, a locked engine ignores all but C and CT, and an
// operator key takes the number being typed and goes to the engine; then each key's own step.
void TZivCustomCalculator::EntryStep(TZivCalculatorButton button) {
    if (!engine_->HasState(TZivCalcState::csValid) && button != Btn::cbClear && button != Btn::cbTape) {
        return;
    }
    if (CalcButtontoOperation(button) != TZivCalculatorOperation::coNone) {
        if (entering_) {
            long double value = 0;
            if (!fw::TryStrToFloat(displayStr_, value)) {
                value = 0;
            }
            PushOperand(value);
        }
        cEvaluate(button);
    }
    if (IsDigit(button)) {
        const char digit = static_cast<char>('0' + (static_cast<int>(button) - static_cast<int>(Btn::cb0)));
        if (!entering_) {
            displayStr_ = "0";
            entering_ = true;
        }
        // At most kMaxDigits digits, and no more than the display shows with a sign and a decimal point.
        const int shown = tape_->WidthInChars() - tape_->MarkWidth() - 2;
        const int limit = tape_->WidthInChars() > 0 ? std::min(kMaxDigits, std::max(1, shown)) : kMaxDigits;
        if (DigitCount(displayStr_) >= limit && displayStr_ != "0" && displayStr_ != "-0") {
            fw::MessageBeep(0);
            return;
        }
        if (displayStr_ == "0") {
            displayStr_ = std::string(1, digit);
        } else if (displayStr_ == "-0") {
            displayStr_ = std::string("-") + digit;
        } else {
            displayStr_ += digit;
        }
        ShowEntry();
        return;
    }
    switch (button) {
    case Btn::cbDecimal:
        if (!entering_) {
            displayStr_ = std::string("0") + DecimalSeparator();
            entering_ = true;
        } else if (displayStr_.find(DecimalSeparator()) == std::string::npos) {
            displayStr_ += DecimalSeparator();
        }
        ShowEntry();
        break;
    case Btn::cbBack:
        if (entering_) {
            displayStr_.pop_back();
            if (displayStr_.empty() || displayStr_ == "-" || displayStr_ == "-0") {
                displayStr_ = "0";
            }
            ShowEntry();
        }
        break;
    case Btn::cbClearEntry:
        displayStr_ = "0";
        entering_ = true;
        ShowEntry();
        break;
    case Btn::cbChangeSign:
        if (entering_) {
            if (displayStr_[0] == '-') {
                displayStr_.erase(0, 1);
            } else if (displayStr_ != "0") {
                displayStr_.insert(0, 1, '-');
            }
            ShowEntry();
        } else {
            PushOperand(-engine_->TopOperand());
        }
        break;
    case Btn::cbClear:
        cClearAll();
        break;
    case Btn::cbTape:
        tape_->ClearTape();
        break;
    case Btn::cbDadClear:
    case Btn::cbDadStore:
    case Btn::cbDadAdd:
    case Btn::cbDadSub:
        InvalidateMemoryButtons();
        break;
    default:
        break;
    }
}

// Shows the number being typed as it was typed.
void TZivCustomCalculator::ShowEntry() {
    long double value = 0;
    if (fw::TryStrToFloat(displayStr_, value)) {
        displayValue_ = value;
    }
    cSetDisplayString(displayStr_);
}

void TZivCustomCalculator::PushOperand(long double value) {
    engine_->PushOperand(value);
    operand_ = value;
    entering_ = false;
    SetDisplay(value);
    displayStr_ = cFormatString(value);
}

void TZivCustomCalculator::SetDisplay(long double value) {
    displayValue_ = value;
    try {
        if (panel_ && panel_->HandleAllocated()) {
            cSetDisplayString(cFormatString(value));
        }
    } catch (...) {
        cDisplayError();
    }
}

void TZivCustomCalculator::SetDisplayStr(const std::string& s) {
    displayStr_ = s;
    while (!displayStr_.empty() && displayStr_[0] == ' ') {
        displayStr_.erase(0, 1);
    }
}

long double TZivCustomCalculator::GetOperand() const {
    return engine_->TopOperand();
}

void TZivCustomCalculator::SetOperand(long double value) {
    if (value != engine_->TopOperand()) {
        PushOperand(value);
    }
}

long double TZivCustomCalculator::GetMemory() const {
    return engine_->Memory();
}

void TZivCustomCalculator::SetMemory(long double value) {
    if (value != engine_->Memory()) {
        engine_->SetMemory(value);
        cCalculateLook();
        Invalidate();
    }
}

int32_t TZivCustomCalculator::GetDecimals() const {
    return engine_->Decimals();
}

void TZivCustomCalculator::SetDecimals(int32_t value) {
    if (value != engine_->Decimals()) {
        // A value shown in the display format (a result, a recalled or pushed value) takes the new format
        // at once; a number being typed and the error display stay as they are.
        const bool formatted =
            !entering_ && engine_->HasState(TZivCalcState::csValid) && displayStr_ == cFormatString(displayValue_);
        engine_->SetDecimals(value);
        cCalculateLook();
        if (formatted) {
            SetDisplay(displayValue_);
            displayStr_ = cFormatString(displayValue_);
        }
        Invalidate();
    }
}

namespace {

// Writes Value fixed with Precision decimals, or (Scientific) as a mantissa with Precision decimals and an
// exponent, or (General, Precision significant digits) whichever of the two is shorter.
std::string WriteNumber(long double value, std::chars_format format, int precision) {
    std::vector<char> buffer(5200 + kMaxDecimals);
    const std::to_chars_result written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    std::string text(buffer.data(), written.ec == std::errc() ? written.ptr : buffer.data());
    for (char& c : text) {
        if (c == '.') {
            c = DecimalSeparator();
        }
    }
    // A negative number too small for the format shows as 0, without a sign.
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

} // namespace

std::string TZivCustomCalculator::cFormatString(long double value) const {
    const int64_t decimals = engine_->Decimals();
    const int precision = static_cast<int>(std::min<int64_t>(std::llabs(decimals), kMaxDecimals));
    std::string text = decimals != 0 ? WriteNumber(value, std::chars_format::fixed, precision)
                                     : WriteNumber(value, std::chars_format::general, 6);
    // A number wider than the value field of the display and the tape would be cut off at its right
    // edge, showing a wrong number: it loses decimals first, then goes over to a mantissa and exponent
    // with as many digits as fit. Before the first layout there is no field to fit.
    const int field = tape_->WidthInChars() - tape_->MarkWidth() - 1;
    if (field <= 0 || static_cast<int>(text.size()) <= field) {
        return text;
    }
    if (decimals != 0 && static_cast<int>(WriteNumber(value, std::chars_format::fixed, 0).size()) <= field) {
        for (int p = precision - 1; p >= 0; --p) {
            text = WriteNumber(value, std::chars_format::fixed, p);
            if (static_cast<int>(text.size()) <= field) {
                return text;
            }
        }
    }
    for (int p = kMaxDigits - 1; p >= 0; --p) {
        text = WriteNumber(value, std::chars_format::scientific, p);
        if (static_cast<int>(text.size()) <= field) {
            return text;
        }
    }
    return text;
}

void TZivCustomCalculator::cSetDisplayString(const std::string& s) {
    try {
        if (panel_ && panel_->HandleAllocated()) {
            const int blanks = tape_->WidthInChars() - static_cast<int>(s.size()) -
                               static_cast<int>(CalcDisplayString(Btn::cbNone).size());
            panel_->SetCaption(std::string(static_cast<size_t>(std::max(0, blanks)), ' ') + s + "  ");
        }
    } catch (...) {
        if (s != kErrorText) {
            cDisplayError();
        }
    }
}

void TZivCustomCalculator::cDisplayError() {
    cSetDisplayString(kErrorText);
    engine_->SetState(CalcStateBit(TZivCalcState::csLocked));
    fw::MessageBeep(0);
}

void TZivCustomCalculator::cClearAll() {
    if (!HandleAllocated()) {
        return;
    }
    engine_->ClearAll();
    operand_ = 0;
    SetDisplay(0);
    displayStr_ = "0";
    entering_ = false;
    tape_->InitializeTape();
    if (panel_ && panel_->HandleAllocated()) {
        const int blanks = tape_->WidthInChars() - 1 - static_cast<int>(CalcDisplayString(Btn::cbNone).size());
        panel_->SetCaption(std::string(static_cast<size_t>(std::max(0, blanks)), ' ') + "0" + "  ");
    }
}

void TZivCustomCalculator::cEvaluate(TZivCalculatorButton button) {
    if (!engine_->HasState(TZivCalcState::csValid)) {
        return;
    }
    try {
        const TZivCalculatorOperation previous = engine_->LastOperation();
        const bool newOperand = engine_->NewOperand();
        const int32_t countBefore = engine_->OperandCount();
        if (!engine_->AddOperation(CalcButtontoOperation(button))) {
            return;
        }
        SetDisplay(engine_->TopOperand());
        // "=" straight after "=" (no number taken in between) totals; the engine repeats the last operator
        // with its last operand when there is one.
        const bool repeatedEqual =
            button == Btn::cbEqual && previous == TZivCalculatorOperation::coEqual && !newOperand;
        // The engine applied an operator again with its last operand (the same operator twice, or the
        // repeated equals), as it counts the operands: whatever keys without an operation came in between.
        const bool repeated =
            (IsOperator(button) || repeatedEqual) && !newOperand && engine_->OperandCount() > countBefore;
        if (button == Btn::cbNone || IsOperator(button) || button == Btn::cbEqual || button == Btn::cbPercent) {
            if (repeated) {
                // The operand taken again is written again, so that the tape adds up.
                operand_ = engine_->LastOperand();
                tape_->AddToTape(cFormatString(operand_), CalcDisplayString(button));
            } else if (!repeatedEqual) {
                tape_->AddToTape(displayStr_, CalcDisplayString(button));
            }
            // A repeated equals with nothing to repeat writes only the total below.
        } else if (button == Btn::cbSubTotal && newOperand && engine_->OperandCount() > countBefore) {
            // The subtotal took the number typed before it into the waiting operation, which goes on:
            // the number is written with that operator's mark, so that the tape still adds up.
            static const std::pair<TZivCalculatorOperation, Btn> marks[] = {
                {TZivCalculatorOperation::coAdd, Btn::cbAdd},
                {TZivCalculatorOperation::coSub, Btn::cbSub},
                {TZivCalculatorOperation::coMul, Btn::cbMul},
                {TZivCalculatorOperation::coDiv, Btn::cbDiv},
            };
            for (const auto& [operation, key] : marks) {
                if (engine_->PendingOperation() == operation) {
                    tape_->AddToTape(cFormatString(engine_->LastOperand()), CalcDisplayString(key));
                }
            }
        }
        if (repeatedEqual) {
            if (HasOption(TZivCalculatorOption::coShowItemCount)) {
                tape_->AddToTapeLeft(fw::Format("%3.3d", {engine_->OperandCount() + 1}));
            }
            tape_->AddToTape(cFormatString(displayValue_), CalcDisplayString(Btn::cbSubTotal));
            tape_->SpaceTape(tapeSeparatorChar_);
        }
        SetDisplayStr(cFormatString(displayValue_));
    } catch (...) {
        cDisplayError();
    }
}

} // namespace kx::widgets
