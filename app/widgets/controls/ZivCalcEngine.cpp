#include "app/widgets/controls/ZivCalcEngine.h"

#include <cmath>

namespace kx::widgets {

using Op = TZivCalculatorOperation;
using Btn = TZivCalculatorButton;

TZivCalculatorOperation CalcButtontoOperation(TZivCalculatorButton button) {
    switch (button) {
    case Btn::cbAdd:
        return Op::coAdd;
    case Btn::cbSub:
        return Op::coSub;
    case Btn::cbMul:
        return Op::coMul;
    case Btn::cbDiv:
        return Op::coDiv;
    case Btn::cbEqual:
        return Op::coEqual;
    case Btn::cbInvert:
        return Op::coInvert;
    case Btn::cbPercent:
        return Op::coPercent;
    case Btn::cbSqrt:
        return Op::coSqrt;
    case Btn::cbDadClear:
        return Op::coDadClear;
    case Btn::cbDadRecall:
        return Op::coDadRecall;
    case Btn::cbDadStore:
        return Op::coDadStore;
    case Btn::cbDadAdd:
        return Op::coDadAdd;
    case Btn::cbDadSub:
        return Op::coDadSub;
    case Btn::cbSubTotal:
        return Op::coSubTotal;
    default:
        return Op::coNone;
    }
}

const std::string& CalcDisplayString(TZivCalculatorButton button) {
    // The blank mark is three blanks: the mark column is as wide as the longest mark ("1/x", "+/-").
    static const std::array<std::string, kCalcButtonCount> marks = {
        "   ",                                                                // cbNone
        "   ",                                                                // cbTape
        "   ",                                                                // cbBack
        "CE",                                                                 // cbClearEntry
        "C",                                                                  // cbClear
        "+",                                                                  // cbAdd
        "-",                                                                  // cbSub
        "*",                                                                  // cbMul
        "/",                                                                  // cbDiv
        "   ", "   ", "   ", "   ", "   ", "   ", "   ", "   ", "   ", "   ", // cb0 .. cb9
        "   ",                                                                // cbDecimal
        "=",                                                                  // cbEqual
        "1/x",                                                                // cbInvert
        "+/-",                                                                // cbChangeSign
        "%",                                                                  // cbPercent
        "SQR",                                                                // cbSqrt
        "MC",                                                                 // cbDadClear
        "MR",                                                                 // cbDadRecall
        "MS",                                                                 // cbDadStore
        "M+",                                                                 // cbDadAdd
        "M-",                                                                 // cbDadSub
        "*", // cbSubTotal: a total carries the multiplication mark, as on a printing calculator
    };
    const auto index = static_cast<size_t>(button);
    return index < marks.size() ? marks[index] : marks[0];
}

TZivCustomCalculatorEngine::TZivCustomCalculatorEngine() = default;
TZivCustomCalculatorEngine::~TZivCustomCalculatorEngine() = default;

void TZivCustomCalculatorEngine::ClearAll() {
    stack_.fill(0);
    lastOperation_ = Op::coNone;
    operandCount_ = 0;
    state_ = CalcStateBit(TZivCalcState::csValid) | CalcStateBit(TZivCalcState::csClear);
    newOperand_ = false;
    pending_ = Op::coNone;
    repeatOperation_ = Op::coNone;
    lastOperand_ = 0;
    accumulator_ = 0;
}

void TZivCustomCalculatorEngine::PushOperand(long double value) {
    stack_[3] = stack_[2];
    stack_[2] = stack_[1];
    stack_[1] = stack_[0];
    stack_[0] = value;
    newOperand_ = true;
}

long double TZivCustomCalculatorEngine::PopOperand() {
    const long double top = stack_[0];
    stack_[0] = stack_[1];
    stack_[1] = stack_[2];
    stack_[2] = stack_[3];
    stack_[3] = 0;
    return top;
}

TZivCalculatorEngine::TZivCalculatorEngine() = default;
TZivCalculatorEngine::~TZivCalculatorEngine() = default;

namespace {

bool IsBinary(Op op) {
    return op == Op::coAdd || op == Op::coSub || op == Op::coMul || op == Op::coDiv;
}

// A result the engine may show: a finite number, with a negative zero made positive.
long double Checked(long double value) {
    if (!std::isfinite(value)) {
        throw ECalculatorError("Floating point overflow");
    }
    return value == 0 ? 0.0L : value;
}

long double Apply(long double left, Op op, long double right) {
    switch (op) {
    case Op::coAdd:
        return Checked(left + right);
    case Op::coSub:
        return Checked(left - right);
    case Op::coMul:
        return Checked(left * right);
    case Op::coDiv:
        if (right == 0) {
            throw ECalculatorError("Division by zero");
        }
        return Checked(left / right);
    default:
        return Checked(right);
    }
}

} // namespace

void TZivCalculatorEngine::AddOperand(long double value, TZivCalculatorOperation operation) {
    PushOperand(value);
    AddOperation(operation);
}

// Replaces the top operand by a result that the next operator works on.
void TZivCalculatorEngine::ShowResult(long double value) {
    stack_[0] = value;
    newOperand_ = false;
}

// The top operand becomes the first operand of a new calculation.
void TZivCalculatorEngine::StartCalculation() {
    accumulator_ = Checked(stack_[0]);
    lastOperand_ = accumulator_;
    operandCount_ = 0;
    repeatOperation_ = Op::coNone;
}

// The waiting operator takes the top operand; the running result is shown.
void TZivCalculatorEngine::ApplyPending() {
    const long double operand = stack_[0];
    accumulator_ = Apply(accumulator_, pending_, operand);
    lastOperand_ = operand;
    repeatOperation_ = pending_;
    ++operandCount_;
    ShowResult(accumulator_);
}

bool TZivCalculatorEngine::AddOperation(TZivCalculatorOperation operation) {
    if (!HasState(TZivCalcState::csValid)) {
        return false;
    }
    const long double x = stack_[0];
    bool show = true;
    switch (operation) {
    case Op::coAdd:
    case Op::coSub:
    case Op::coMul:
    case Op::coDiv:
        if (newOperand_) {
            if (IsBinary(pending_)) {
                ApplyPending();
            } else {
                StartCalculation();
                ShowResult(accumulator_);
            }
        } else if (IsBinary(pending_) && lastOperation_ == operation) {
            // The same operator twice: it applies again with its last operand.
            accumulator_ = Apply(accumulator_, operation, lastOperand_);
            repeatOperation_ = operation;
            ++operandCount_;
            ShowResult(accumulator_);
        } else if (IsBinary(pending_)) {
            // Another operator with no new number (or after a subtotal) replaces the waiting one.
            show = false;
        } else {
            // Goes on from the shown value (a result, the memory, 0 after clearing).
            StartCalculation();
            ShowResult(accumulator_);
        }
        pending_ = operation;
        break;
    case Op::coEqual:
        if (IsBinary(pending_)) {
            // With no new number the shown value is the second operand ("5 + =" gives 10).
            ApplyPending();
        } else if (!newOperand_ && lastOperation_ == Op::coEqual && IsBinary(repeatOperation_)) {
            accumulator_ = Apply(accumulator_, repeatOperation_, lastOperand_);
            ++operandCount_;
            ShowResult(accumulator_);
        } else {
            // A number on its own is its own result; nothing is repeated after it.
            StartCalculation();
            ShowResult(accumulator_);
        }
        pending_ = Op::coNone;
        break;
    case Op::coPercent:
        if (separatePercent_) {
            // The entry becomes a percentage: of the running result for + and -, of 100 otherwise.
            const long double part =
                (pending_ == Op::coAdd || pending_ == Op::coSub) ? accumulator_ * x / 100 : x / 100;
            stack_[0] = Checked(part);
            newOperand_ = true;
        } else {
            long double result = 0;
            switch (pending_) {
            case Op::coAdd:
                result = Checked(accumulator_ + Checked(accumulator_ * x / 100));
                break;
            case Op::coSub:
                result = Checked(accumulator_ - Checked(accumulator_ * x / 100));
                break;
            case Op::coMul:
                result = Checked(accumulator_ * x / 100);
                break;
            case Op::coDiv:
                if (x == 0) {
                    throw ECalculatorError("Division by zero");
                }
                result = Checked(accumulator_ * 100 / x);
                break;
            default:
                result = Checked(x / 100);
                operandCount_ = 0;
                break;
            }
            if (IsBinary(pending_)) {
                ++operandCount_;
            }
            accumulator_ = result;
            lastOperand_ = x;
            repeatOperation_ = Op::coNone;
            pending_ = Op::coNone;
            ShowResult(result);
        }
        break;
    case Op::coSqrt:
        if (x < 0) {
            throw ECalculatorError("Invalid floating point operation");
        }
        stack_[0] = Checked(std::sqrt(x));
        newOperand_ = true;
        break;
    case Op::coInvert:
        if (x == 0) {
            throw ECalculatorError("Division by zero");
        }
        stack_[0] = Checked(1 / x);
        newOperand_ = true;
        break;
    case Op::coDadClear:
        memory_ = 0;
        show = false;
        break;
    case Op::coDadRecall:
        // A memory set from outside to no number (or an infinite one) is a failure, not a value to show.
        PushOperand(Checked(memory_));
        break;
    case Op::coDadStore:
        memory_ = Checked(x);
        show = false;
        break;
    case Op::coDadAdd:
        memory_ = Checked(memory_ + x);
        show = false;
        break;
    case Op::coDadSub:
        memory_ = Checked(memory_ - x);
        show = false;
        break;
    case Op::coSubTotal:
        if (IsBinary(pending_) && newOperand_) {
            ApplyPending();
        } else if (IsBinary(pending_)) {
            ShowResult(accumulator_);
        }
        break;
    case Op::coNone:
        return false;
    }
    lastOperation_ = operation;
    state_ = static_cast<TZivCalcStates>(state_ & ~CalcStateBit(TZivCalcState::csClear));
    return show;
}

} // namespace kx::widgets
