#pragma once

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

protected:
    int32_t decimals_ = 0;
    bool separatePercent_ = false;
    TZivCalculatorOperation lastOperation_ = TZivCalculatorOperation::coNone;
    int32_t operandCount_ = 0;
    long double memory_ = 0;
    std::array<long double, 4> stack_{};
    TZivCalcStates state_ = 0;
};

// The engine the calculator makes. Its arithmetic, key sequence by key sequence, is in the table below.
class TZivCalculatorEngine final : public TZivCustomCalculatorEngine {
public:
    TZivCalculatorEngine();
    ~TZivCalculatorEngine() override;

    void AddOperand(long double value, TZivCalculatorOperation operation) override;
    bool AddOperation(TZivCalculatorOperation operation) override;
};

} // namespace kx::widgets
