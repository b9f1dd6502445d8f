// The calculator's paper tape on a real calculator offscreen: the blank filler lines, one line length
// that writing, re-padding and drawing agree on, scrolling to the last page, the red marks past the paper
// limit and on negative values (pixels of the list box), recalling a line with a double click, and the
// tape's font, colour and visibility.
#include "app/widgets/controls/ZivCalculator.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/PainterCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/CalculatorWithTape.h"

#include <QApplication>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using Btn = TZivCalculatorButton;
constexpr fw::Color kRed = 0x0000FF;

class CalcTapeTest : public test::CalculatorWithTape {
protected:
    CalcTapeTest() : CalculatorWithTape(420, 460) {}

    TZivCalcTape& Tape() { return calc->CalcTape(); }
    fw::ListBox& Box() { return *calc->CalcTape().ListBox(); }
    int Width() { return Tape().WidthInChars(); }

    void Type(const std::string& keys) {
        for (char c : keys) {
            if (c >= '0' && c <= '9') {
                calc->PressButton(static_cast<Btn>(static_cast<int>(Btn::cb0) + (c - '0')));
            } else if (c == '+') {
                calc->PressButton(Btn::cbAdd);
            } else if (c == '-') {
                calc->PressButton(Btn::cbSub);
            } else if (c == '=') {
                calc->PressButton(Btn::cbEqual);
            } else if (c == '.') {
                calc->PressButton(Btn::cbDecimal);
            }
        }
    }

    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < Box().Count(); ++i) {
            items.push_back(Box().Item(i));
        }
        return items;
    }
};

TEST_F(CalcTapeTest, FreshTapeHasThirtyBlankLinesAndLinesComeInAtTheBottom) {
    ASSERT_NE(Tape().ListBox(), nullptr);
    EXPECT_EQ(Box().Count(), 30);
    EXPECT_EQ(Tape().LineCount(), 30);
    for (const auto& line : Items()) {
        EXPECT_TRUE(line.empty());
    }
    for (int i = 1; i <= 31; ++i) {
        Tape().AddToTape(std::to_string(i), "+");
        EXPECT_EQ(Box().Item(Box().Count() - 1).find(std::to_string(i) + " +"),
                  static_cast<size_t>(Width() - 4 - static_cast<int>(std::to_string(i).size())));
    }
    // Thirty filler lines made room for thirty lines; the thirty-first made the tape longer.
    EXPECT_EQ(Box().Count(), 31);
    EXPECT_EQ(Tape().LineCount(), 31);
    EXPECT_FALSE(Box().Item(0).empty());
}

TEST_F(CalcTapeTest, EveryValueLineIsOneLengthAndReadsValueBlankMark) {
    ASSERT_GT(Width(), 8);
    Tape().AddToTape("1.00", "+");
    Tape().AddToTape("12.00", "1/x");
    Tape().AddToTape("3", "");
    Tape().AddToTape("4", "LONGMARK");
    const auto items = Items();
    const std::string w3(static_cast<size_t>(Width() - 4 - 3), ' ');
    EXPECT_EQ(items[26], std::string(static_cast<size_t>(Width() - 8), ' ') + "1.00 +  ");
    EXPECT_EQ(items[27], std::string(static_cast<size_t>(Width() - 9), ' ') + "12.00 1/x");
    EXPECT_EQ(items[28], std::string(static_cast<size_t>(Width() - 5), ' ') + "3    ");
    EXPECT_EQ(items[29], std::string(static_cast<size_t>(Width() - 5), ' ') + "4 LON");
    for (int i = 26; i < 30; ++i) {
        EXPECT_EQ(static_cast<int>(items[static_cast<size_t>(i)].size()), Width()) << i;
    }
    // A value longer than its field keeps every character.
    const std::string wide(static_cast<size_t>(Width()), '9');
    Tape().AddToTape(wide, "=");
    EXPECT_EQ(Box().Item(Box().Count() - 1), wide + " =  ");
}

TEST_F(CalcTapeTest, RefreshDisplaysRepadsToTheNewWidth) {
    Type("2+3=="); // 2.00 +, 3.00 =, 3.00 =, 003, 8.00 * and a separator line
    const int w = Width();
    const std::string full(static_cast<size_t>(w - 4), '7');
    const std::string negative = "-" + std::string(static_cast<size_t>(w - 5), '7');
    const std::string zero = "0." + std::string(static_cast<size_t>(w - 6), '3');
    Tape().AddToTape(full, "+");
    Tape().AddToTape(negative, "-");
    Tape().AddToTape(zero, "=");
    const auto written = Items();
    const std::string separator(static_cast<size_t>(w), '_');
    ASSERT_EQ(std::count(written.begin(), written.end(), separator), 1);
    ASSERT_EQ(std::count(written.begin(), written.end(), "003"), 1);

    // Wider: every value line (full ones too) and the separator grow to the new width at the left and
    // right respectively; the item count stays.
    Tape().SetWidthInChars(w + 5);
    Tape().RefreshDisplays();
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string& was = written[i];
        const std::string now = Box().Item(static_cast<int>(i));
        if (was.empty() || was == "003") {
            EXPECT_EQ(now, was);
        } else if (was == separator) {
            EXPECT_EQ(now, std::string(static_cast<size_t>(w + 5), '_'));
        } else {
            EXPECT_EQ(now, std::string(5, ' ') + was) << i;
        }
    }

    // Back to the old width: value lines are as written again; the separator stays long.
    Tape().SetWidthInChars(w);
    Tape().RefreshDisplays();
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string now = Box().Item(static_cast<int>(i));
        EXPECT_EQ(now, written[i] == separator ? std::string(static_cast<size_t>(w + 5), '_') : written[i]) << i;
    }

    // Narrower still: lines with the blanks to spare lose them; full lines keep every digit.
    Tape().SetWidthInChars(w - 3);
    Tape().RefreshDisplays();
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string& was = written[i];
        const std::string now = Box().Item(static_cast<int>(i));
        if (!was.empty() && was[0] == ' ') {
            EXPECT_EQ(now, was.substr(3)) << i;
        } else if (was != separator) {
            EXPECT_EQ(now, was) << i;
        }
    }
    // The scroll still ends on the last line.
    EXPECT_EQ(Tape().TopIndex(), std::max(0, Tape().LineCount() - Tape().GetDisplayedItemCount()));
}

TEST_F(CalcTapeTest, WideningTheCalculatorRepadsTheTapeThroughTheLayout) {
    Type("12+5=");
    const int w = Width();
    calc->SetBounds(10, 10, 380, 360);
    fw::ProcessMessages();
    ASSERT_GT(Width(), w);
    for (const auto& line : Items()) {
        if (!line.empty()) {
            EXPECT_EQ(static_cast<int>(line.size()), Width()) << '"' << line << '"';
        }
    }
}

TEST_F(CalcTapeTest, ScrollingToTheEndShowsTheLastPageAndNotPastIt) {
    const int shown = Tape().GetDisplayedItemCount();
    ASSERT_GE(shown, 3);
    ASSERT_LT(shown, 30);
    EXPECT_EQ(Tape().TopIndex(), 30 - shown);
    for (int i = 0; i < 40; ++i) {
        Tape().AddToTape(std::to_string(i), "+");
    }
    EXPECT_EQ(Tape().TopIndex(), 40 - shown);
    // The last line is inside the client area, on the bottom row.
    const fw::Rect last = Box().ItemRect(39);
    EXPECT_LE(last.Bottom, Box().ClientHeight());
    EXPECT_GT(last.Bottom + last.Height(), Box().ClientHeight());

    // A tape taller than its lines starts at the top.
    fw::StringList three;
    three.Add("  1 +");
    three.Add("  2 +");
    three.Add("  3 =");
    Tape().SetTape(three);
    EXPECT_EQ(Tape().LineCount(), 3);
    EXPECT_EQ(Tape().TopIndex(), 0);
    EXPECT_EQ(calc->Tape()->Text(), "  1 +\n  2 +\n  3 =\n");
}

TEST_F(CalcTapeTest, DisplayedItemCountFollowsTheFontAndIsAtLeastThree) {
    const int tall = Tape().GetDisplayedItemCount();
    fw::Font big;
    big.Assign(calc->TapeFont());
    big.SetSize(40);
    calc->SetTapeFont(big);
    EXPECT_EQ(Box().GetFont().Size(), 40) << "the font reaches the list box";
    EXPECT_LT(Tape().GetDisplayedItemCount(), tall);
    EXPECT_GE(Tape().GetDisplayedItemCount(), 3);
}

TEST_F(CalcTapeTest, NegativeLinesAreRedAndTheMarkEndsOnRedPastThePaperLimit) {
    calc->SetMaxPaperCount(2);
    Tape().AddToTape("1.00", "+");
    Tape().AddToTape("-2.00", "+");
    Tape().AddToTape("3.00", "+");
    Box().Repaint();
    fw::ProcessMessages();
    const auto picture = fw::GrabWindow(Box().Handle());
    const int border = Box().BorderThickness();
    fw::PainterCanvas measure;
    measure.SetFont(Box().GetFont());
    const int cellLeft = measure.TextWidth(std::string(static_cast<size_t>(Width() - 1), ' '));
    const int cellRight = cellLeft + measure.TextWidth(" ");
    auto redIn = [&](int index, int left, int right) {
        const fw::Rect row = Box().ItemRect(index);
        int red = 0;
        for (int y = row.Top; y < row.Bottom; ++y) {
            for (int x = left; x < right; ++x) {
                red += fw::ColorToRGB(picture->Pixel(x + border, y + border)) == kRed ? 1 : 0;
            }
        }
        return red;
    };
    const int count = Box().Count();
    // The first two written lines: black "1.00 +", red "-2.00 +"; no red behind their last character.
    EXPECT_EQ(redIn(count - 3, 0, cellRight), 0);
    EXPECT_GT(redIn(count - 2, 0, cellLeft), 0);
    EXPECT_EQ(redIn(count - 2, cellLeft, cellRight), 0);
    // The third has reached the limit: its last character cell is red all over.
    const fw::Rect row = Box().ItemRect(count - 1);
    EXPECT_EQ(redIn(count - 1, cellLeft, cellRight), (cellRight - cellLeft) * row.Height());
    EXPECT_EQ(redIn(count - 1, 0, cellLeft), 0);
}

TEST_F(CalcTapeTest, DoubleClickRecallsALineAndAClickGivesTheCalculatorTheFocus) {
    Type("2+3=");
    const int count = Box().Count();
    QWidget* list = fw::qt::PeerOf(Box().Handle());
    const int border = Box().BorderThickness();
    auto centre = [&](int index) {
        const fw::Rect r = Box().ItemRect(index);
        return QPoint(r.Left + r.Width() / 2 + border, r.Top + r.Height() / 2 + border);
    };
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, centre(count - 1));
    fw::ProcessMessages();
    EXPECT_TRUE(calc->Focused());

    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, centre(count - 2));
    fw::ProcessMessages();
    EXPECT_EQ(calc->Display(), 2);
    EXPECT_EQ(calc->DisplayStr(), "2.00");
    EXPECT_TRUE(calc->Focused());
    Type("+4=");
    EXPECT_EQ(calc->Display(), 6) << "the recalled value is the operand, and typing starts a new number";

    // Blank filler lines do not convert and are ignored.
    calc->PressButton(Btn::cbTape);
    Type("5");
    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, centre(Box().Count() - 1));
    fw::ProcessMessages();
    EXPECT_EQ(calc->Display(), 5);
}

TEST_F(CalcTapeTest, VisibilityHeightAndColour) {
    const int height = Tape().Height();
    ASSERT_GT(height, 0);
    calc->SetOptions(calc->Options() & ~CalcOptionBit(TZivCalculatorOption::coShowTape));
    EXPECT_FALSE(Box().Visible());
    Tape().SetHeight(height + 20);
    EXPECT_EQ(Tape().Height(), height + 20) << "stored while hidden";
    Tape().SetTapeColor(fw::clYellow);
    EXPECT_NE(Box().GetColor(), fw::clYellow);
    EXPECT_EQ(Tape().TapeColor(), fw::clYellow);
    Tape().SetVisible(true);
    EXPECT_TRUE(Box().Visible());
    EXPECT_EQ(Box().Height(), height + 20);
    Tape().SetTapeColor(fw::clAqua);
    EXPECT_EQ(Box().GetColor(), fw::clAqua);
    EXPECT_FALSE(Box().TabStop());
}

TEST_F(CalcTapeTest, InDesignAHiddenTapeTakesNoHeightAndGetsItBackWhenShown) {
    form.SetDesigning(true);
    ASSERT_TRUE(calc->Designing());
    const int height = Tape().Height();
    Tape().SetVisible(false);
    EXPECT_FALSE(Box().Visible());
    EXPECT_EQ(Box().Height(), 0);
    EXPECT_EQ(Tape().Height(), height) << "the stored height stays";
    Tape().SetVisible(true);
    EXPECT_TRUE(Box().Visible());
    EXPECT_EQ(Box().Height(), height);
    // The tape's own lines stay through it.
    EXPECT_EQ(Box().Count(), 30);
}

} // namespace
} // namespace kx::widgets
