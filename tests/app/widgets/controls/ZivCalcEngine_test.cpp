// The calculator engine on its own: the operand stack, the key tables, and the arithmetic of the rules
// table in ZivCalcEngine.h, worked as the calculator works it (a typed number is pushed, then the key's
// operation is applied).
#include "app/widgets/controls/ZivCalcEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

namespace kx::widgets {
namespace {

using Btn = TZivCalculatorButton;
using Op = TZivCalculatorOperation;

TEST(ZivCalcEngine, PushLosesTheDeepestEntryAndPopShiftsInZeros) {
    TZivCalculatorEngine engine;
    engine.ClearAll();
    for (long double v : {1.0L, 2.0L, 3.0L, 4.0L, 5.0L}) {
        engine.PushOperand(v);
    }
    EXPECT_EQ(engine.Stack(0), 5);
    EXPECT_EQ(engine.Stack(3), 2); // 1 fell off
    EXPECT_EQ(engine.TopOperand(), 5);

    engine.ClearAll();
    engine.PushOperand(7);
    EXPECT_EQ(engine.PopOperand(), 7);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.Stack(i), 0) << i;
    }
    EXPECT_EQ(engine.PopOperand(), 0);
}

TEST(ZivCalcEngine, ClearAllResetsEverythingButTheMemory) {
    TZivCalculatorEngine engine;
    engine.ClearAll();
    engine.SetMemory(42);
    engine.AddOperand(3, Op::coAdd);
    engine.AddOperand(4, Op::coEqual);
    EXPECT_EQ(engine.LastOperation(), Op::coEqual);
    EXPECT_EQ(engine.OperandCount(), 1);
    engine.SetState(CalcStateBit(TZivCalcState::csLocked));
    engine.ClearAll();
    EXPECT_EQ(engine.State(), CalcStateBit(TZivCalcState::csValid) | CalcStateBit(TZivCalcState::csClear));
    EXPECT_EQ(engine.LastOperation(), Op::coNone);
    EXPECT_EQ(engine.OperandCount(), 0);
    EXPECT_EQ(engine.TopOperand(), 0);
    EXPECT_EQ(engine.Memory(), 42);
    // Nothing left to repeat or to wait for.
    EXPECT_TRUE(engine.AddOperation(Op::coEqual));
    EXPECT_EQ(engine.TopOperand(), 0);
}

TEST(ZivCalcEngine, KeyTables) {
    EXPECT_EQ(CalcButtontoOperation(Btn::cbAdd), Op::coAdd);
    EXPECT_EQ(CalcButtontoOperation(Btn::cbSubTotal), Op::coSubTotal);
    EXPECT_EQ(CalcButtontoOperation(Btn::cbDadSub), Op::coDadSub);
    for (Btn b : {Btn::cbNone, Btn::cbTape, Btn::cbBack, Btn::cbClearEntry, Btn::cbClear, Btn::cb0, Btn::cb9,
                  Btn::cbDecimal, Btn::cbChangeSign}) {
        EXPECT_EQ(CalcButtontoOperation(b), Op::coNone) << static_cast<int>(b);
    }
    // The blank mark is shared by the entry keys and sets the mark column's width; every other key
    // has a mark of its own, except the total, which borrows the multiplication's.
    const std::string& blank = CalcDisplayString(Btn::cbNone);
    EXPECT_EQ(blank, "   ");
    std::set<std::string> own;
    for (int i = 0; i < kCalcButtonCount; ++i) {
        const auto b = static_cast<Btn>(i);
        const std::string& mark = CalcDisplayString(b);
        EXPECT_LE(mark.size(), 3u) << i;
        const bool sharesBlank = b == Btn::cbNone || b == Btn::cbTape || b == Btn::cbBack ||
                                 (b >= Btn::cb0 && b <= Btn::cb9) || b == Btn::cbDecimal;
        if (sharesBlank) {
            EXPECT_EQ(mark, blank) << i;
        } else if (b != Btn::cbSubTotal) {
            EXPECT_NE(mark, blank) << i;
            EXPECT_TRUE(own.insert(mark).second) << "duplicate mark " << mark;
        }
    }
    EXPECT_EQ(CalcDisplayString(Btn::cbSubTotal), CalcDisplayString(Btn::cbMul));
}

// Works a sequence of words on a fresh engine: a number is pushed as a typed number, a word names the
// operation. Answers the top operand after the last word, or "error" when an operation raised.
struct Outcome {
    bool error = false;
    long double top = 0;
    long double memory = 0;
};

Outcome Work(const std::string& keys, bool separatePercent = false) {
    TZivCalculatorEngine engine;
    engine.ClearAll();
    engine.SetSeparatePercent(separatePercent);
    std::istringstream words(keys);
    std::string word;
    try {
        while (words >> word) {
            static const std::pair<const char*, Op> ops[] = {
                {"+", Op::coAdd},       {"-", Op::coSub},        {"*", Op::coMul},       {"/", Op::coDiv},
                {"=", Op::coEqual},     {"%", Op::coPercent},    {"Sqrt", Op::coSqrt},   {"1/x", Op::coInvert},
                {"MC", Op::coDadClear}, {"MR", Op::coDadRecall}, {"MS", Op::coDadStore}, {"M+", Op::coDadAdd},
                {"M-", Op::coDadSub},   {"ST", Op::coSubTotal},
            };
            bool found = false;
            for (const auto& [name, op] : ops) {
                if (word == name) {
                    engine.AddOperation(op);
                    found = true;
                }
            }
            if (!found) {
                engine.PushOperand(std::stold(word));
            }
        }
    } catch (const ECalculatorError&) {
        return {true, 0, engine.Memory()};
    }
    return {false, engine.TopOperand(), engine.Memory()};
}

struct ArithmeticCase {
    const char* keys;
    long double top;
    bool separatePercent = false;
};

TEST(ZivCalcEngine, ArithmeticOfTheRulesTable) {
    const ArithmeticCase cases[] = {
        {"2 + 3 =", 5},
        {"2 + 3 * 4 =", 20},
        {"2 + 3 *", 5},
        {"2 + 3 = =", 8},
        {"10 - 4 = = =", -2},
        {"2 * 3 = =", 18},
        {"5 + =", 10},
        {"5 + +", 10},
        {"5 + + +", 15},
        {"2 + 3 + +", 8},
        {"5 * *", 25},
        {"5 + - 3 =", 2},
        {"2 + 3 = 4 =", 4},
        {"2 + 3 = 4 = =", 4},
        {"2 + 3 = + 4 =", 9},
        {"200 + 10 %", 220},
        {"200 - 10 %", 180},
        {"200 * 10 %", 20},
        {"200 / 10 %", 2000},
        {"50 %", 0.5L},
        {"200 + 10 % =", 220},
        {"200 + 10 %", 20, true},
        {"200 + 10 % =", 220, true},
        {"200 - 10 % =", 180, true},
        {"200 * 10 % =", 20, true},
        {"50 %", 0.5L, true},
        {"9 Sqrt", 3},
        {"2 + 9 Sqrt =", 5},
        {"4 1/x", 0.25L},
        {"2 + 3 = Sqrt =", std::sqrt(5.0L)},
        {"2 + 3 ST", 5},
        {"2 + 3 ST 4 =", 9},
        {"2 + 3 ST ST + 1 =", 6},
        {"12 MS 0 MR", 12},
        {"3 MS 7 + MR =", 10},
        {"5 - 5 =", 0},
    };
    for (const auto& c : cases) {
        const Outcome out = Work(c.keys, c.separatePercent);
        EXPECT_FALSE(out.error) << c.keys;
        EXPECT_NEAR(static_cast<double>(out.top), static_cast<double>(c.top), 1e-12)
            << c.keys << (c.separatePercent ? " (separate percent)" : "");
    }
    EXPECT_FALSE(std::signbit(Work("-1 * 0 =").top)) << "a zero result carries no sign";
}

TEST(ZivCalcEngine, MemoryKeys) {
    EXPECT_EQ(Work("5 M+ 3 M- MR").top, 2);
    EXPECT_EQ(Work("5 M+ 3 M- MR").memory, 2);
    EXPECT_EQ(Work("5 MS MC").memory, 0);
    EXPECT_EQ(Work("5 MS MC MR").top, 0);
    // M+ and MS leave the display alone: they answer false.
    TZivCalculatorEngine engine;
    engine.ClearAll();
    engine.PushOperand(5);
    EXPECT_FALSE(engine.AddOperation(Op::coDadAdd));
    EXPECT_FALSE(engine.AddOperation(Op::coDadStore));
    EXPECT_FALSE(engine.AddOperation(Op::coDadClear));
    EXPECT_TRUE(engine.AddOperation(Op::coDadRecall));
}

TEST(ZivCalcEngine, FailuresRaise) {
    for (const char* keys : {"1 / 0 =", "0 1/x", "4 -4 Sqrt", "-4 Sqrt", "1e4000 * 1e4000 =", "1e4000 + 1e4932 * 10 =",
                             "5 / 0 %", "1e4932 MS M+", "2 / 0 ST", "1 / 0 ="}) {
        EXPECT_TRUE(Work(keys).error) << keys;
    }
    // A memory set from outside to no number is not recalled.
    for (long double memory : {HUGE_VALL, std::nanl("")}) {
        TZivCalculatorEngine engine;
        engine.ClearAll();
        engine.SetMemory(memory);
        EXPECT_THROW(engine.AddOperation(Op::coDadRecall), ECalculatorError);
        EXPECT_EQ(engine.TopOperand(), 0);
    }
    // Dividing by a number that underflows is no failure until it is zero.
    EXPECT_FALSE(Work("1 / 1e-4000 =").error);
}

TEST(ZivCalcEngine, LockedEngineAppliesNothing) {
    TZivCalculatorEngine engine;
    engine.ClearAll();
    engine.PushOperand(2);
    engine.SetState(CalcStateBit(TZivCalcState::csLocked));
    EXPECT_FALSE(engine.AddOperation(Op::coSqrt));
    EXPECT_EQ(engine.TopOperand(), 2);
    engine.ClearAll();
    engine.PushOperand(4);
    EXPECT_TRUE(engine.AddOperation(Op::coSqrt));
    EXPECT_EQ(engine.TopOperand(), 2);
}

TEST(ZivCalcEngine, OperandCountAndWhatIsShown) {
    TZivCalculatorEngine engine;
    engine.ClearAll();
    engine.PushOperand(2);
    EXPECT_TRUE(engine.AddOperation(Op::coAdd));
    EXPECT_EQ(engine.OperandCount(), 0);
    engine.PushOperand(3);
    EXPECT_TRUE(engine.AddOperation(Op::coMul));
    EXPECT_EQ(engine.TopOperand(), 5);
    // Another operator with no new number only replaces the waiting one.
    EXPECT_FALSE(engine.AddOperation(Op::coDiv));
    EXPECT_EQ(engine.PendingOperation(), Op::coDiv);
    EXPECT_TRUE(engine.AddOperation(Op::coDiv)); // the same operator twice: 5 / 3
    EXPECT_NEAR(static_cast<double>(engine.TopOperand()), 5.0 / 3.0, 1e-15);
    EXPECT_EQ(engine.LastOperand(), 3);
    engine.PushOperand(4);
    EXPECT_TRUE(engine.AddOperation(Op::coEqual));
    EXPECT_EQ(engine.OperandCount(), 3); // 2, 3, 3 again, 4: the item count shows 3 + 1
    EXPECT_EQ(engine.LastOperation(), Op::coEqual);
    EXPECT_FALSE(engine.NewOperand());
    EXPECT_FALSE(engine.AddOperation(Op::coNone));
}

} // namespace
} // namespace kx::widgets
