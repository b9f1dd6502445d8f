#pragma once

#include "app/widgets/base/ZivExceptions.h"

#include <array>
#include <cstdint>
#include <string>

// The calculator's arithmetic: the keys of the calculator, the operations they stand for, the marks the
// paper tape writes after a value, and the engine with its operand stack, memory and state.
//
// TZivCustomCalculatorEngine holds the data and the stack operations; TZivCalculatorEngine, the engine the
// calculator makes, does the arithmetic. Its rules, key by key, are listed above its class below.
namespace kx::widgets {

enum class TZivCalculatorButton : uint8_t {
    cbNone,
    cbTape,
    cbBack,
    cbClearEntry,
    cbClear,
    cbAdd,
    cbSub,
    cbMul,
    cbDiv,
    cb0,
    cb1,
    cb2,
    cb3,
    cb4,
    cb5,
    cb6,
    cb7,
    cb8,
    cb9,
    cbDecimal,
    cbEqual,
    cbInvert,
    cbChangeSign,
    cbPercent,
    cbSqrt,
    cbDadClear,
    cbDadRecall,
    cbDadStore,
    cbDadAdd,
    cbDadSub,
    cbSubTotal,
};
constexpr int kCalcButtonCount = 31;

enum class TZivCalculatorOperation : uint8_t {
    coNone,
    coAdd,
    coSub,
    coMul,
    coDiv,
    coEqual,
    coInvert,
    coPercent,
    coSqrt,
    coDadClear,
    coDadRecall,
    coDadStore,
    coDadAdd,
    coDadSub,
    coSubTotal,
};

enum class TZivCalcState : uint8_t { csValid, csLocked, csClear };
// An arithmetic failure of the engine: division by zero, the root of a negative number, a result beyond
// the extended range. The calculator turns it into its error display; it never reaches the calculator's
// caller.
class ECalculatorError : public EZivException {
public:
    using EZivException::EZivException;
};

// A set of TZivCalcState: bit n stands for value n.
using TZivCalcStates = uint8_t;
constexpr TZivCalcStates CalcStateBit(TZivCalcState state) {
    return static_cast<TZivCalcStates>(1u << static_cast<unsigned>(state));
}

// The operation each key stands for (coNone for keys that only edit the entry).
TZivCalculatorOperation CalcButtontoOperation(TZivCalculatorButton button);
// The mark written on the tape after a value (at most three characters; the digits, the decimal key,
// cbNone, cbTape and cbBack share the blank mark, whose length is the width of the tape's mark column;
// cbSubTotal shares cbMul's).
const std::string& CalcDisplayString(TZivCalculatorButton button);

class TZivCustomCalculatorEngine {
public:
    TZivCustomCalculatorEngine();
    virtual ~TZivCustomCalculatorEngine();

    // Takes Value as the operand of Operation.
    virtual void AddOperand(long double value, TZivCalculatorOperation operation) = 0;
    // Applies Operation to the stack and memory; true when the top operand is a new result to show.
    // Raises on an arithmetic failure (division by zero, the root of a negative number, a result beyond
    // the extended range).
    virtual bool AddOperation(TZivCalculatorOperation operation) = 0;

    // The stack to zeros, no last operation, no operands, state [csValid, csClear]; the memory stays.
    void ClearAll();
    void PushOperand(long double value);
    long double PopOperand();
    long double TopOperand() const { return stack_[0]; }

    int32_t Decimals() const { return decimals_; }
    void SetDecimals(int32_t value) { decimals_ = value; }
    bool SeparatePercent() const { return separatePercent_; }
    void SetSeparatePercent(bool value) { separatePercent_ = value; }
    TZivCalculatorOperation LastOperation() const { return lastOperation_; }
    int32_t OperandCount() const { return operandCount_; }
    long double Memory() const { return memory_; }
    void SetMemory(long double value) { memory_ = value; }
    TZivCalcStates State() const { return state_; }
    void SetState(TZivCalcStates value) { state_ = value; }
    bool HasState(TZivCalcState state) const { return (state_ & CalcStateBit(state)) != 0; }
    long double Stack(int index) const { return stack_.at(static_cast<size_t>(index)); }
    // The top operand was taken since the last operation (pushed, recalled or made by a one-operand key):
    // the next operator uses it. Operations that show a running result clear it.
    bool NewOperand() const { return newOperand_; }
    // The operator waiting for its second operand (coNone when none).
    TZivCalculatorOperation PendingOperation() const { return pending_; }
    // The second operand of the last two-operand step: what the same operator twice and a repeated
    // equals take again.
    long double LastOperand() const { return lastOperand_; }
    // The running result that the pending operator works on.
    long double Accumulator() const { return accumulator_; }

protected:
    int32_t decimals_ = 0;
    bool separatePercent_ = false;
    TZivCalculatorOperation lastOperation_ = TZivCalculatorOperation::coNone;
    int32_t operandCount_ = 0;
    long double memory_ = 0;
    std::array<long double, 4> stack_{};
    TZivCalcStates state_ = 0;
    bool newOperand_ = false;
    TZivCalculatorOperation pending_ = TZivCalculatorOperation::coNone;
    // The operator and operand that a repeated equals applies again (coNone: nothing to repeat).
    TZivCalculatorOperation repeatOperation_ = TZivCalculatorOperation::coNone;
    long double lastOperand_ = 0;
    long double accumulator_ = 0;
};

// The engine the calculator makes, and the calculator's key rules, key sequence by key sequence. Keys are
// written as on the calculator ("1/x", "+/-", "Sqrt", "MS"; "ST" is the subtotal, cbSubTotal, which has
// no key of its own); the display column shows the number with Decimals 2.
//
//   keys                           display   rule
//   2 + 3 =                        5.00      operators are worked left to right, as on a desk
//   2 + 3 * 4 =                    20.00       calculator ("*" shows the running result 5.00)
//   2 + 3 = =                      8.00      "=" straight after "=" repeats the last operator with its
//   10 - 4 = = =                   -2.00       last operand
//   2 * 3 = =                      18.00
//   5 + =                          10.00     "=" with no new number takes the shown value as operand
//   5 + +                          10.00     the same operator twice applies it again with the last
//   2 + 3 + +                      8.00        operand (the tape writes that operand again)
//   5 + - 3 =                      2.00      another operator with no new number replaces the waiting one
//   2 + 3 = 4 =                    4.00      a number after "=" starts a new calculation
//   2 + 3 = + 4 =                  9.00      an operator after "=" goes on from the result
//   200 + 10 %                     220.00    percent completes the calculation: + adds and - takes off
//   200 - 10 %                     180.00      that percentage of the running result, * gives it, /
//   200 * 10 %                     20.00       gives the number of which the result is that percentage;
//   200 / 10 %                     2000.00     with no operator waiting, 50 % is 0.50
//   50 %                           0.50
//   separate percent: 200 + 10 %   20.00     with coShowSeparatePercent "%" only turns the number into
//     200 + 10 % =                 220.00      a new one: that percentage of the running result for +
//     200 * 10 % =                 20.00       and -, the number / 100 for * and / (or nothing waiting)
//   9 Sqrt                         3.00      Sqrt and 1/x work on the shown value and make a new number
//   2 + 9 Sqrt =                   5.00        that the next operator takes
//   4 1/x                          0.25
//   2 + 3 ST 4 =                   9.00      ST shows the running result; the waiting operator stays
//   12 MS C MR                     12.00     MS stores the shown value, MR recalls it as a new number,
//   5 M+ 3 M- MR                   2.00        M+ and M- add and take off the shown value, MC sets 0;
//   3 MS 7 + MR =                  10.00       C leaves the memory
//   1 / 0 =                        ******    division by zero (also 1/x of 0 and "/" by 0 %), the root
//   0 1/x                          ******      of a negative number and a result beyond the extended
//   4 +/- Sqrt                     ******      range (1e4000 * 1e4000) show "****** " with a beep and
//   1 / 0 = 5 + 1 = C 2 + 2 =      4.00        lock the engine: every key but C (and CT) is ignored
//                                              until C
//
// Entry of a number:
//   - digits: the first digit after an operator, a result or C starts a new number; at most 18 digits
//     (sign and decimal point not counted) and no more than the display shows with a sign and a decimal
//     point, a further one is refused with a beep; a lone "0" is replaced.
//   - decimal point: "0." starts a new number; a second point in one number is ignored.
//   - Back: removes the last typed character; the last digit leaves "0"; on a result it does nothing.
//   - CE: the entry becomes 0 as a new number; the waiting operator stays ("2 + 5 CE 3 =" gives 5).
//   - +/-: changes the sign of the number being typed ("0" takes no sign); on a shown result it makes the
//     negated value a new number ("2 + 3 = +/-" shows -5.00, "5 + +/- =" gives 0).
//   - C runs cClearAll: engine, display and entry to 0 ("0" shown); the memory and the tape stay.
//     cClearAll also runs when the calculator's window is made, when its text is set and before a paste.
//   - CT clears the tape (30 blank lines); the calculation goes on.
//   - The number being typed is shown as typed; an operator key takes it (PushOperand) and from then on
//     it is shown, and written on the tape, in the display format (cFormatString).
//   - A number wider than the value field (width - 3 - 1 characters) first loses decimals, then is written
//     as a mantissa and exponent with as many digits as fit, never cut off.
//   - Setting Decimals reformats a shown value at once; a number being typed stays as typed.
//   - MR of a memory that a program set to no number (or an infinite one) is a failure like those above.
//
// Tape marks (CalcDisplayString): blank "   " (three blanks: the mark column is three characters wide),
// "CE", "C", "+", "-", "*", "/", "=", "1/x", "+/-", "%", "SQR", "MC", "MR", "MS", "M+", "M-", and the total
// (cbSubTotal) "*" like cbMul. A value line is the value right-aligned in width - 3 - 1 characters, a
// blank, and the mark left-aligned in the three-character column, so every value line is as long as the
// tape is wide. "2 + 3 * 4 = =" with coShowItemCount writes, one line each:
//   "2.00 +", "3.00 *", "4.00 =", "4.00 =" (the repeat), "004" (left-aligned), "80.00 *" (the total), and
//   a separator line of TapeSeparatorChar. The total and separator come with "=" straight after "=" (no
//   number taken between); the repeated operand line only when the engine repeated an operator, so that
//   "4 = =" writes "4.00 =", then only the total "4.00 *" and the separator. The same operator twice
//   writes its operand again also when keys without an operation came between ("2 + 3 + Back +"). ST
//   writes the number it took with the waiting operator's mark ("2 * 3 ST 4 =": "2.00 *", "3.00 *",
//   "4.00 =").
// RefreshDisplays: the leading characters of a value line are removable only when all of them are
// blanks (a value that no longer fits keeps all its digits); a separator line is a line made of one
// character repeated (so a value line that fills its width, e.g. "-12.00 +", is never taken for one).
class TZivCalculatorEngine final : public TZivCustomCalculatorEngine {
public:
    TZivCalculatorEngine();
    ~TZivCalculatorEngine() override;

    // Pushes Value as a new operand and applies Operation to it.
    void AddOperand(long double value, TZivCalculatorOperation operation) override;
    bool AddOperation(TZivCalculatorOperation operation) override;

private:
    void ShowResult(long double value);
    void StartCalculation();
    void ApplyPending();
};

} // namespace kx::widgets
