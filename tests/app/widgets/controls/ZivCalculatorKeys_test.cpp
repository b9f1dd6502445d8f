// The calculator's keys on a real calculator offscreen: a table of key sequences, pressed, typed and
// pasted, against the display text and the tape's lines. The rules the table checks are listed in
// ZivCalcEngine.h.
#include "app/widgets/controls/ZivCalculator.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/FloatFormat.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/qt/Peer.h"
#include "tests/support/CalculatorWithTape.h"
#include "tests/support/RegionalStore.h"

#include <QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using Btn = TZivCalculatorButton;
using Lines = std::vector<std::string>;

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

class CalculatorKeys : public test::CalculatorWithTape {
protected:
    CalculatorKeys() : CalculatorWithTape(400, 420) {}

    // The display as shown, without the blanks around it.
    std::string Shown() const { return Trim(calc->DisplayPanel()->Caption()); }

    // The tape's written lines (the blank filler lines left out), each without its trailing blanks.
    Lines Written() const {
        Lines lines;
        const auto tape = calc->Tape();
        for (int i = 0; i < tape->Count(); ++i) {
            const std::string& line = tape->Strings(i);
            if (!line.empty()) {
                lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
            }
        }
        return lines;
    }

    // A value line as the tape writes it: the value right-aligned before a blank and the mark column.
    std::string Line(const std::string& value, const std::string& mark) const {
        const int width = calc->CalcTape().WidthInChars();
        std::string line(static_cast<size_t>(width - 4 - static_cast<int>(value.size())), ' ');
        return line + value + " " + mark;
    }
    std::string Separator() const { return std::string(static_cast<size_t>(calc->CalcTape().WidthInChars()), '_'); }

    // Presses the keys of a sequence: numbers key by key, other words by their key's caption.
    void Press(const std::string& keys) {
        static const std::map<std::string, Btn> named = {
            {"+", Btn::cbAdd},          {"-", Btn::cbSub},       {"*", Btn::cbMul},         {"/", Btn::cbDiv},
            {"=", Btn::cbEqual},        {"%", Btn::cbPercent},   {"Sqrt", Btn::cbSqrt},     {"1/x", Btn::cbInvert},
            {"+/-", Btn::cbChangeSign}, {"Back", Btn::cbBack},   {"CE", Btn::cbClearEntry}, {"C", Btn::cbClear},
            {"CT", Btn::cbTape},        {"MC", Btn::cbDadClear}, {"MR", Btn::cbDadRecall},  {"MS", Btn::cbDadStore},
            {"M+", Btn::cbDadAdd},      {"M-", Btn::cbDadSub},   {"ST", Btn::cbSubTotal},
        };
        std::istringstream words(keys);
        std::string word;
        while (words >> word) {
            const auto it = named.find(word);
            if (it != named.end()) {
                calc->PressButton(it->second);
                continue;
            }
            for (char c : word) {
                ASSERT_TRUE((c >= '0' && c <= '9') || c == '.') << word;
                calc->PressButton(c == '.' ? Btn::cbDecimal : static_cast<Btn>(static_cast<int>(Btn::cb0) + (c - '0')));
            }
        }
    }

    QWidget* Widget() { return fw::qt::PeerOf(calc->Handle()); }
};

struct KeyCase {
    const char* keys;
    const char* shown;
    int beeps = 0;
};

TEST_F(CalculatorKeys, SequencesAgainstTheDisplay) {
    const KeyCase cases[] = {
        {"", "0"},
        {"2 + 3 =", "5.00"},
        {"2 + 3 * 4 =", "20.00"},
        {"2 + 3 *", "5.00"},
        {"2 + 3 = =", "8.00"},
        {"5 + =", "10.00"},
        {"5 + +", "10.00"},
        {"5 + - 3 =", "2.00"},
        {"2 + 3 = 4 =", "4.00"},
        {"2 + 3 = + 4 =", "9.00"},
        {"200 + 10 %", "220.00"},
        {"200 / 10 %", "2000.00"},
        {"9 Sqrt", "3.00"},
        {"4 1/x", "0.25"},
        {"2 + 3 ST 4 =", "9.00"},
        {"12 MS C MR", "12.00"},
        {"MC 5 M+ 3 M- MR", "2.00"},
        // Entry as typed.
        {"12.5", "12.5"},
        {"007", "7"},
        {".5", "0.5"},
        {"1.2.3", "1.23"},
        {"12.5 Back Back", "12"},
        {"7 Back", "0"},
        {"12 +/-", "-12"},
        {"12 +/- +/-", "12"},
        {"0 +/-", "0"},
        {"2 + 3 = +/-", "-5.00"},
        {"5 + +/- =", "0.00"},
        {"2 + 5 CE 3 =", "5.00"},
        {"2 + 3 = Back", "5.00"},
        {"123456789012345678", "123456789012345678"},
        {"1234567890123456789", "123456789012345678", 1},
        {"2 + 3 = C", "0"},
        // Failures: the error display, a beep, and every key but C ignored until C.
        {"1 / 0 =", "******", 1},
        {"0 1/x", "******", 1},
        {"4 +/- Sqrt", "******", 1},
        {"1 / 0 = 5 + 1 = CE", "******", 1},
        {"1 / 0 = C", "0", 1},
        {"1 / 0 = C 2 + 2 =", "4.00", 1},
    };
    for (const auto& c : cases) {
        Press("C");
        beeps = 0;
        Press(c.keys);
        EXPECT_EQ(Shown(), c.shown) << c.keys;
        EXPECT_EQ(beeps, c.beeps) << c.keys;
    }
}

TEST_F(CalculatorKeys, DisplayTextIsPaddedToTheTapeWidth) {
    Press("1 + 2 =");
    const int width = calc->CalcTape().WidthInChars();
    ASSERT_GT(width, 10);
    const std::string caption = calc->DisplayPanel()->Caption();
    EXPECT_EQ(caption, std::string(static_cast<size_t>(width - 4 - 3), ' ') + "3.00" + "  ");
    Press("C");
    EXPECT_EQ(calc->DisplayPanel()->Caption(), std::string(static_cast<size_t>(width - 1 - 3), ' ') + "0" + "  ");
    Press("1 / 0 =");
    EXPECT_EQ(calc->DisplayPanel()->Caption(), std::string(static_cast<size_t>(width - 7 - 3), ' ') + "****** " + "  ");
    EXPECT_TRUE(calc->Engine().HasState(TZivCalcState::csLocked));
    EXPECT_FALSE(calc->Engine().HasState(TZivCalcState::csValid));
}

TEST_F(CalculatorKeys, DecimalsFormatTheResult) {
    struct {
        int decimals;
        const char* keys;
        const char* shown;
    } cases[] = {
        {2, "1.5 =", "1.50"},    {0, "1.5 =", "1.5"},        {0, "1 / 3 =", "0.333333"},      {-3, "1 / 3 =", "0.333"},
        {3, "2 / 3 =", "0.667"}, {2, "0 - 0.001 =", "0.00"}, {0, "1234567 =", "1.23457e+06"},
    };
    for (const auto& c : cases) {
        calc->SetDecimals(c.decimals);
        Press("C");
        Press(c.keys);
        EXPECT_EQ(Shown(), c.shown) << c.decimals << ": " << c.keys;
    }
    calc->SetDecimals(-3);
    EXPECT_EQ(calc->cFormatString(1.5L), "1.500");
    // However many decimals are asked for, the value fills no more than its field on the display and
    // the tape.
    const size_t field = static_cast<size_t>(calc->CalcTape().WidthInChars() - 4);
    calc->SetDecimals(1000000);
    EXPECT_EQ(calc->cFormatString(1.5L), "1.5" + std::string(field - 3, '0'));
    calc->SetDecimals(INT32_MIN);
    EXPECT_EQ(calc->cFormatString(1.5L).size(), field);
}

TEST_F(CalculatorKeys, SequencesAgainstTheTape) {
    Press("2 + 3 * 4 = =");
    EXPECT_EQ(Shown(), "80.00");
    EXPECT_EQ(Written(), (Lines{Line("2.00", "+"), Line("3.00", "*"), Line("4.00", "="), Line("4.00", "="), "004",
                                Line("80.00", "*"), Separator()}));
    Press("CT");
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(calc->Tape()->Count(), 30);

    // The same operator twice writes the operand again; percent writes the percentage.
    Press("C 5 + + 200 + 10 %");
    EXPECT_EQ(Written(), (Lines{Line("5.00", "+"), Line("5.00", "+"), Line("200.00", "+"), Line("10.00", "%")}));

    // Without the item count the total follows the last line at once; one-operand keys and memory keys
    // write nothing.
    Press("CT C");
    calc->SetOptions(calc->Options() & ~CalcOptionBit(TZivCalculatorOption::coShowItemCount));
    Press("2 + 9 Sqrt MS = =");
    EXPECT_EQ(Written(),
              (Lines{Line("2.00", "+"), Line("3.00", "="), Line("3.00", "="), Line("8.00", "*"), Separator()}));
    // A failure writes nothing more.
    Press("CT C 1 / 0 =");
    EXPECT_EQ(Written(), (Lines{Line("1.00", "/")}));
}

TEST_F(CalculatorKeys, TheTapeAddsUpToItsTotals) {
    // The same operator twice writes its operand again even with a key without an operation between.
    Press("C CT 2 + 3 + Back +");
    EXPECT_EQ(Shown(), "8.00");
    EXPECT_EQ(Written(), (Lines{Line("2.00", "+"), Line("3.00", "+"), Line("3.00", "+")}));
    // A number after "=" starts a new calculation: its "=" writes no total.
    Press("C CT 2 + 3 = 4 =");
    EXPECT_EQ(Written(), (Lines{Line("2.00", "+"), Line("3.00", "="), Line("4.00", "=")}));
    // "=" again with nothing to repeat writes only the total, not the number a second time.
    Press("=");
    EXPECT_EQ(Shown(), "4.00");
    EXPECT_EQ(Written(),
              (Lines{Line("2.00", "+"), Line("3.00", "="), Line("4.00", "="), "001", Line("4.00", "*"), Separator()}));
    // The subtotal writes the number it took with the waiting operator's mark.
    Press("C CT 2 * 3 ST 4 =");
    EXPECT_EQ(Shown(), "24.00");
    EXPECT_EQ(Written(), (Lines{Line("2.00", "*"), Line("3.00", "*"), Line("4.00", "=")}));
    Press("C CT 2 + 3 ST ST");
    EXPECT_EQ(Written(), (Lines{Line("2.00", "+"), Line("3.00", "+")}));
    Press("C CT 200 + 10 % = =");
    EXPECT_EQ(Written(), (Lines{Line("200.00", "+"), Line("10.00", "%"), Line("220.00", "="), "001",
                                Line("220.00", "*"), Separator()}));
}

TEST_F(CalculatorKeys, SeparatePercentMakesANumberTheOperatorTakes) {
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowSeparatePercent));
    Press("C CT 200 + 10 %");
    EXPECT_EQ(Shown(), "20.00");
    Press("=");
    EXPECT_EQ(Shown(), "220.00");
    EXPECT_EQ(Written(), (Lines{Line("200.00", "+"), Line("10.00", "%"), Line("20.00", "=")}));
    // C leaves the tape; CT clears it even while an error locks the keys, and the error stays until C.
    Press("C");
    EXPECT_EQ(Written().size(), 3u);
    Press("1 / 0 = CT");
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Shown(), "******");
}

TEST_F(CalculatorKeys, HugeResultsKeepTheirSignAndMagnitudeInTheDisplayAndOnTheTape) {
    const int width = calc->CalcTape().WidthInChars();
    const size_t field = static_cast<size_t>(width - 4);
    auto check = [&](const std::string& keys, long double expected) {
        const std::string shown = Shown();
        EXPECT_LE(shown.size(), field) << keys << ": " << shown;
        long double value = 0;
        ASSERT_TRUE(fw::TryStrToFloat(shown, value)) << keys << ": " << shown;
        EXPECT_NEAR(static_cast<double>(value / expected), 1.0, 1e-6) << keys << ": " << shown;
        EXPECT_EQ(calc->Display(), expected) << keys;
        for (const std::string& line : Written()) {
            EXPECT_LE(line.size(), static_cast<size_t>(width)) << keys << ": \"" << line << '"';
        }
    };
    struct {
        int decimals;
        const char* keys;
        long double expected;
    } cases[] = {
        {2, "99999999 * = = =", 99999999.0L * 99999999.0L * 99999999.0L * 99999999.0L},
        {2, "99999999 +/- * = =", -99999999.0L * 99999999.0L * 99999999.0L},
        {8, "123456789012 + 1 =", 123456789013.0L},
        {0, "99999999 +/- * = =", -99999999.0L * 99999999.0L * 99999999.0L},
    };
    for (const auto& c : cases) {
        calc->SetDecimals(c.decimals);
        Press("C CT");
        Press(c.keys);
        check(c.keys, c.expected);
    }
    // A value next to the end of the extended range, and a negative one.
    calc->SetDecimals(2);
    Press("C CT");
    calc->PushOperand(1e4000L);
    Press("=");
    check("1e4000 =", 1e4000L);
    Press("+/- =");
    check("1e4000 +/- =", -1e4000L);
    // A large value with decimals keeps its integer digits and gives up decimals.
    calc->SetDecimals(8);
    Press("C 123456789012 =");
    EXPECT_EQ(Shown().substr(0, 13), "123456789012.");
    // Tiny values round to the decimals shown; with the general format they keep their exponent.
    calc->SetDecimals(0);
    Press("C");
    calc->PushOperand(-1e-4000L);
    EXPECT_EQ(Shown(), "-1e-4000");
}

TEST_F(CalculatorKeys, ANarrowCalculatorTakesNoMoreDigitsThanItShows) {
    calc->SetOptions(calc->Options() & ~CalcOptionBit(TZivCalculatorOption::coShowTape));
    calc->SetBounds(10, 10, 150, 200);
    fw::ProcessMessages();
    const int width = calc->CalcTape().WidthInChars();
    ASSERT_GT(width, 6);
    ASSERT_LT(width, 3 + 2 + 18) << "the test needs a display narrower than 18 digits";
    Press("C");
    beeps = 0;
    Press("12345678901234567890");
    const std::string typed = Shown();
    EXPECT_EQ(static_cast<int>(typed.size()), width - 3 - 2);
    EXPECT_EQ(typed, std::string("12345678901234567890").substr(0, typed.size()));
    EXPECT_EQ(beeps, 20 - static_cast<int>(typed.size()));
    Press(". +/-");
    EXPECT_EQ(Shown(), "-" + typed + ".");
    EXPECT_LE(calc->DisplayPanel()->Caption().size(), static_cast<size_t>(width));
}

TEST_F(CalculatorKeys, ChangingDecimalsReformatsAShownValueButNotATypedOne) {
    Press("C 2 + 3 =");
    calc->SetDecimals(4);
    EXPECT_EQ(Shown(), "5.0000");
    EXPECT_EQ(calc->DisplayStr(), "5.0000");
    Press("+ 1 =");
    EXPECT_EQ(Shown(), "6.0000");
    Press("1.5");
    calc->SetDecimals(1);
    EXPECT_EQ(Shown(), "1.5");
    Press("7");
    EXPECT_EQ(Shown(), "1.57") << "the number being typed goes on";
    Press("1 / 0 =");
    calc->SetDecimals(3);
    EXPECT_EQ(Shown(), "******");
}

TEST_F(CalculatorKeys, ValueLinesAreAsWideAsTheTape) {
    Press("2 + 3 * 4 = = 1 / 8 =");
    const int width = calc->CalcTape().WidthInChars();
    const auto tape = calc->Tape();
    int valueLines = 0;
    for (int i = 0; i < tape->Count(); ++i) {
        const std::string& line = tape->Strings(i);
        if (!line.empty() && line[0] == ' ') {
            EXPECT_EQ(static_cast<int>(line.size()), width) << '"' << line << '"';
            ++valueLines;
        }
    }
    EXPECT_EQ(valueLines, 7);
}

TEST_F(CalculatorKeys, TypedKeys) {
    struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"2+3*4=", "20.00"}, {"12.5", "12.5"}, {"200+10%", "220.00"},
        {"9@", "3.00"},      {"4r", "0.25"},   {"1/0=", "******"},
    };
    for (const auto& c : cases) {
        QTest::keyClick(Widget(), Qt::Key_Escape);
        QTest::keyClicks(Widget(), c.typed);
        fw::ProcessMessages();
        EXPECT_EQ(Shown(), c.shown) << c.typed;
    }
    // Esc clears, Enter totals, Delete clears the entry, F9 changes the sign, Backspace takes back.
    QTest::keyClick(Widget(), Qt::Key_Escape);
    QTest::keyClicks(Widget(), "2+34");
    QTest::keyClick(Widget(), Qt::Key_Backspace);
    QTest::keyClick(Widget(), Qt::Key_F9);
    EXPECT_EQ(Shown(), "-3");
    QTest::keyClick(Widget(), Qt::Key_Delete);
    QTest::keyClicks(Widget(), "5");
    QTest::keyClick(Widget(), Qt::Key_Return);
    fw::ProcessMessages();
    EXPECT_EQ(Shown(), "7.00");

    // The memory keys with Ctrl: M stores, P adds, S takes off, R recalls, L clears.
    auto ctrl = [&](Qt::Key key) {
        QTest::keyClick(Widget(), key, Qt::ControlModifier);
        fw::ProcessMessages();
    };
    QTest::keyClicks(Widget(), "12");
    ctrl(Qt::Key_M);
    QTest::keyClicks(Widget(), "5");
    ctrl(Qt::Key_P);
    QTest::keyClicks(Widget(), "7");
    ctrl(Qt::Key_S);
    QTest::keyClick(Widget(), Qt::Key_Escape);
    ctrl(Qt::Key_R);
    EXPECT_EQ(Shown(), "10.00");
    ctrl(Qt::Key_L);
    EXPECT_EQ(calc->GetMemory(), 0);
}

TEST_F(CalculatorKeys, PastedText) {
    struct {
        const char* pasted;
        const char* shown;
    } cases[] = {
        {"12+3=", "15.00"}, {"abc", "0"}, {"1x2+y3=", "15.00"}, {"1/0=", "******"}, {"7 * 6 =", "42.00"},
    };
    for (const auto& c : cases) {
        Press("C 9 9");
        fw::SetClipboardText(c.pasted);
        calc->PasteFromClipboard();
        fw::ProcessMessages();
        EXPECT_EQ(Shown(), c.shown) << c.pasted;
    }
}

TEST_F(CalculatorKeys, ButtonPressedReportsEveryKeyAndTheLastKeyIsKept) {
    std::vector<Btn> reported;
    calc->OnButtonPressed = [&](fw::Object* sender, Btn b) {
        EXPECT_EQ(sender, calc);
        reported.push_back(b);
    };
    Press("1 / 0 = 5");
    EXPECT_EQ(reported, (std::vector<Btn>{Btn::cb1, Btn::cbDiv, Btn::cb0, Btn::cbEqual, Btn::cb5}));
    EXPECT_EQ(calc->LastButton(), Btn::cb5);
    EXPECT_EQ(calc->PressedButton(), Btn::cbNone);
}

TEST_F(CalculatorKeys, OperandMemoryAndDisplayProperties) {
    calc->SetMemory(4);
    Press("MR Sqrt");
    EXPECT_EQ(Shown(), "2.00");
    Press("C");
    calc->PushOperand(12);
    EXPECT_EQ(Shown(), "12.00");
    EXPECT_EQ(calc->GetOperand(), 12);
    Press("+ 3 =");
    EXPECT_EQ(Shown(), "15.00");
    calc->SetOperand(15); // the top operand already: nothing pushed
    Press("=");
    EXPECT_EQ(Shown(), "18.00");
    calc->SetDisplayStr("   1.25");
    EXPECT_EQ(calc->DisplayStr(), "1.25");
    EXPECT_EQ(calc->GetMemory(), 4);
    Press("C");
    EXPECT_EQ(calc->GetMemory(), 4) << "C keeps the memory";
}

// With a comma as the regional decimal separator, numbers are typed, shown and written with it.
class CalculatorDecimalComma : public test::RegionalStoreTest {};

TEST_F(CalculatorDecimalComma, NumbersUseTheRegionalSeparator) {
    Write("sDecimal", ",");
    Write("sThousand", ".");
    fw::ReloadRegionalSettings();
    ASSERT_EQ(fw::CurrentRegionalSettings().DecimalSeparator, ',');
    fw::Form form{nullptr};
    form.SetBounds(0, 0, 300, 300);
    auto* calc = fw::Create<TZivCalculator>(&form);
    calc->SetParent(&form);
    form.Show();
    fw::ProcessMessages();
    QWidget* widget = fw::qt::PeerOf(calc->Handle());
    QTest::keyClicks(widget, "1.5+1,25");
    EXPECT_EQ(Trim(calc->DisplayPanel()->Caption()), "1,25");
    QTest::keyClicks(widget, "=");
    EXPECT_EQ(Trim(calc->DisplayPanel()->Caption()), "2,75");
    EXPECT_EQ(calc->Display(), 2.75L);
    const auto tape = calc->Tape();
    ASSERT_GE(tape->Count(), 2);
    EXPECT_EQ(Trim(tape->Strings(tape->Count() - 2)), "1,50 +");
    EXPECT_EQ(Trim(tape->Strings(tape->Count() - 1)), "1,25 =");
}

} // namespace
} // namespace kx::widgets
