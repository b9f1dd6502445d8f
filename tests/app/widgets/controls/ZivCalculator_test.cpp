// The calculator control on a real form offscreen: the keys' rectangles at the two gap and margin sizes,
// with and without the memory column and the clear-tape key; the memory keys refusing presses and drawn in
// their disabled colour while the memory is 0 (read back as pixels); real clicks and keys through QTest
// mapped to calculator keys; copy and paste through the real clipboard; the colour set with its schemes and
// an assignment that keeps the calculator repainting; the window parameters of the normal and the popup
// calculator; the tape's share of a resize from the top edge; and the design-time sizing of the tape.
#include "app/widgets/controls/ZivCalculator.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Clipboard.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/ListBox.h"
#include "framework/Messages.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ParamsProbe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using B = TZivCalculatorButton;
using fw::Rect;

// The text without the blanks that right-align it.
std::string LeftTrimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// Exposes the window parameters the calculator asks for.
using ProbeCalculator = test::ParamsProbe<TZivCalculator>;

class CalculatorTest : public ::testing::Test {
protected:
    CalculatorTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 400, 320);
        calc = fw::Create<ProbeCalculator>(&form);
        calc->SetParent(&form);
        calc->SetLeft(10);
        calc->SetTop(10);
        calc->OnButtonPressed = [this](fw::Object* sender, B button) {
            EXPECT_EQ(sender, calc);
            pressed.push_back(button);
        };
        form.Show();
        fw::ProcessMessages();
    }

    QWidget* Widget() { return fw::qt::PeerOf(calc->Handle()); }
    QPoint At(int x, int y) {
        const int b = calc->BorderThickness();
        return {x + b, y + b};
    }
    static fw::Point Centre(const Rect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    Rect KeyRect(B button) const { return calc->ButtonInfo(button).position; }

    void Press(fw::Point p) {
        QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, At(p.X, p.Y));
        fw::ProcessMessages();
    }
    void Release(fw::Point p) {
        QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, At(p.X, p.Y));
        fw::ProcessMessages();
    }
    void Click(B button) {
        const fw::Point p = Centre(KeyRect(button));
        Press(p);
        Release(p);
    }
    void Focus() {
        calc->SetFocus();
        fw::ProcessMessages();
        ASSERT_TRUE(calc->Focused());
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Widget(), static_cast<Qt::Key>(key), modifiers);
        fw::ProcessMessages();
    }

    struct Picture {
        std::unique_ptr<fw::Bitmap> bitmap;
        int border;
        fw::Color At(int x, int y) const { return bitmap->Pixel(x + border, y + border); }
        // Whether any pixel of R has the colour.
        bool Holds(const Rect& r, fw::Color color) const {
            for (int y = r.Top; y < r.Bottom; ++y) {
                for (int x = r.Left; x < r.Right; ++x) {
                    if (At(x, y) == color) {
                        return true;
                    }
                }
            }
            return false;
        }
    };
    Picture Grab() {
        calc->Repaint();
        fw::ProcessMessages();
        return {fw::GrabWindow(calc->Handle()), calc->BorderThickness()};
    }

    fw::Form form{nullptr};
    ProbeCalculator* calc = nullptr;
    std::vector<B> pressed;
};

// ---- Layout ----

struct LayoutCase {
    std::string name;
    int width;
    TZivCalculatorOptions options;
    int gap;
    int margin;
    // Left edges and width of the five grid columns, the top row's keys (left, right) in order.
    std::vector<int> columns;
    int keyWidth;
    std::vector<std::pair<int, int>> topRow;
    // Left of the memory column, -1 without one; the display panel's left and width.
    int memoryLeft;
    int displayLeft;
    int displayWidth;
    // With the client area 120 pixels taller than the display: the keys' height, and the space between the
    // display's bottom and the top row (the margin, and what the rows could not share out).
    int keyHeight;
    int belowDisplay;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr TZivCalculatorOptions kMemory = CalcOptionBit(TZivCalculatorOption::coShowMemoryButtons);
constexpr TZivCalculatorOptions kClearTape = CalcOptionBit(TZivCalculatorOption::coShowClearTapeButton);

class CalculatorLayoutTest : public CalculatorTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CalculatorLayoutTest, KeysFillTheGridFlushWithTheMargins) {
    const LayoutCase& c = GetParam();
    calc->SetOptions(c.options);
    calc->SetWidth(c.width);
    fw::ProcessMessages();
    ASSERT_EQ(calc->ClientWidth(), c.width);
    const int g = c.gap;
    const int m = c.margin;
    EXPECT_EQ(calc->Margin(), m);

    // The display's height comes from the font; the client area is made 120 pixels taller than it, so that the
    // five rows of keys get a height worked out by hand for each case.
    const int displayHeight = calc->DisplayPanel()->Height();
    calc->SetHeight(calc->Height() - calc->ClientHeight() + displayHeight + 120);
    fw::ProcessMessages();
    const int ch = calc->ClientHeight();
    ASSERT_EQ(ch, displayHeight + 120);
    ASSERT_EQ(calc->DisplayPanel()->Height(), displayHeight);
    const int bh = c.keyHeight;
    const int y0 = m + displayHeight + c.belowDisplay;
    EXPECT_EQ(calc->DisplayPanel()->BoundsRect(), fw::Bounds(c.displayLeft, m, c.displayWidth, displayHeight));

    const B grid[4][5] = {
        {B::cb7, B::cb8, B::cb9, B::cbDiv, B::cbSqrt},
        {B::cb4, B::cb5, B::cb6, B::cbMul, B::cbPercent},
        {B::cb1, B::cb2, B::cb3, B::cbSub, B::cbInvert},
        {B::cb0, B::cbChangeSign, B::cbDecimal, B::cbAdd, B::cbEqual},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            SCOPED_TRACE("row " + std::to_string(row + 2) + " column " + std::to_string(col + 1));
            const int top = y0 + (row + 1) * (bh + g);
            EXPECT_EQ(KeyRect(grid[row][col]), fw::Bounds(c.columns[col], top, c.keyWidth, bh));
            EXPECT_TRUE(calc->ButtonInfo(grid[row][col]).visible);
        }
    }
    // The last column ends on the right margin, the last row on the bottom one.
    EXPECT_EQ(KeyRect(B::cbEqual).Right, c.width - m);
    EXPECT_EQ(KeyRect(B::cbEqual).Bottom, ch - m);

    const bool withTape = (c.options & kClearTape) != 0;
    const std::vector<B> top = withTape ? std::vector<B>{B::cbTape, B::cbBack, B::cbClearEntry, B::cbClear}
                                        : std::vector<B>{B::cbBack, B::cbClearEntry, B::cbClear};
    ASSERT_EQ(top.size(), c.topRow.size());
    for (size_t i = 0; i < top.size(); ++i) {
        SCOPED_TRACE("top row key " + std::to_string(i + 1));
        EXPECT_EQ(KeyRect(top[i]), (Rect{c.topRow[i].first, y0, c.topRow[i].second, y0 + bh}));
        EXPECT_TRUE(calc->ButtonInfo(top[i]).visible);
    }
    EXPECT_EQ(calc->ButtonInfo(B::cbTape).visible, withTape);

    const B memory[] = {B::cbDadClear, B::cbDadRecall, B::cbDadStore, B::cbDadAdd, B::cbDadSub};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(calc->ButtonInfo(memory[r]).visible, c.memoryLeft >= 0);
        if (c.memoryLeft >= 0) {
            EXPECT_EQ(KeyRect(memory[r]), fw::Bounds(c.memoryLeft, y0 + r * (bh + g), c.keyWidth, bh));
        }
    }
    EXPECT_EQ(calc->ButtonInfo(B::cbDadClear).caption, "MC");
    EXPECT_EQ(calc->ButtonInfo(B::cbBack).caption, "Back");
    EXPECT_EQ(calc->ButtonInfo(B::cbSqrt).caption, "Sqrt");
    EXPECT_EQ(calc->ButtonInfo(B::cbInvert).caption, "1/x");
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CalculatorLayoutTest,
    ::testing::Values(
        // 200: gap 2, margin 4; keys (200 - 12 - 8) / 6 = 30 wide, 4 pixels between the memory column and
        // the grid; three top keys of (4 * 30 + 2) / 3 = 40 over four columns, 2 pixels left to spread.
        // Below the display: 120 - 4 (margin) - 4 (bottom margin) - 4 * 2 (gaps) = 104 = 5 * 20 + 4 (margin).
        LayoutCase{"w200",
                   200,
                   kMemory,
                   2,
                   4,
                   {38, 70, 102, 134, 166},
                   30,
                   {{70, 110}, {113, 153}, {156, 196}},
                   4,
                   4,
                   192,
                   20,
                   4},
        // 201: gap 4, margin 6; keys (201 - 18 - 16) / 6 = 27 wide, 11 pixels extra; three top keys 37 wide, one
        // pixel left, given to the last gap. Below the display: 120 - 6 - 6 - 4 * 4 = 92 = 5 * 17 + 7, the
        // margin and one pixel over.
        LayoutCase{"w201",
                   201,
                   kMemory,
                   4,
                   6,
                   {44, 75, 106, 137, 168},
                   27,
                   {{75, 112}, {116, 153}, {158, 195}},
                   6,
                   6,
                   189,
                   17,
                   7},
        // With "CT": four keys over five columns; at 201, (5 * 27 + 4) / 4 = 34 wide and 3 pixels spread.
        LayoutCase{"w201ClearTape",
                   201,
                   kMemory | kClearTape,
                   4,
                   6,
                   {44, 75, 106, 137, 168},
                   27,
                   {{44, 78}, {83, 117}, {122, 156}, {161, 195}},
                   6,
                   6,
                   189,
                   17,
                   7},
        LayoutCase{"w200ClearTape",
                   200,
                   kMemory | kClearTape,
                   2,
                   4,
                   {38, 70, 102, 134, 166},
                   30,
                   {{38, 76}, {78, 116}, {118, 156}, {158, 196}},
                   4,
                   4,
                   192,
                   20,
                   4},
        // No memory column: (200 - 8 - 8) / 5 = 36 wide keys, and the margin grows by 2 (184 / 6 >= 4). Below
        // the display: 120 - 6 - 6 - 4 * 2 = 100 = 5 * 18 + 10, the margin and four pixels over.
        LayoutCase{"w200NoMemory",
                   200,
                   0,
                   2,
                   6,
                   {6, 44, 82, 120, 158},
                   36,
                   {{44, 92}, {95, 143}, {146, 194}},
                   -1,
                   6,
                   188,
                   18,
                   10}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(CalculatorTest, WithTheTapeTheDisplaySitsBelowItAndTheKeysShareWhatIsLeft) {
    calc->SetHeight(240);
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape));
    calc->SetTapeHeight(60);
    fw::ProcessMessages();
    const fw::ListBox* box = calc->CalcTape().ListBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Visible());
    // Width 200: margin 4, the grid 192 wide; the tape over all of it, the display 18 narrower below it.
    EXPECT_EQ(box->BoundsRect(), fw::Bounds(4, 4, 192, 60));
    const int displayHeight = calc->DisplayPanel()->Height();
    EXPECT_EQ(calc->DisplayPanel()->BoundsRect(), fw::Bounds(6, 60 + 8, 174, displayHeight));
    const int digit = calc->cGetFontWidth();
    EXPECT_EQ(calc->CalcTape().WidthInChars(), (192 - 18 - digit / 2) / digit);
    // The keys: five rows of what is left below the display, on the bottom margin.
    const int bh = (calc->ClientHeight() - (8 + displayHeight + 60 + 4) - 4 - 8) / 5;
    EXPECT_EQ(KeyRect(B::cb0).Height(), bh);
    EXPECT_EQ(KeyRect(B::cb0).Bottom, calc->ClientHeight() - 4);

    // The tape follows the calculator's visibility; without the option it is hidden.
    calc->SetVisible(false);
    EXPECT_FALSE(box->Showing());
    calc->SetVisible(true);
    fw::ProcessMessages();
    EXPECT_TRUE(box->Showing());
    calc->SetOptions(calc->Options() & ~CalcOptionBit(TZivCalculatorOption::coShowTape));
    fw::ProcessMessages();
    EXPECT_FALSE(box->Visible());
    EXPECT_EQ(calc->DisplayPanel()->BoundsRect(), fw::Bounds(4, 4, 192, displayHeight));
    EXPECT_EQ(calc->CalcTape().WidthInChars(), (192 - digit / 2) / digit);
}

// Shown again through the framework's own control (as a form or Show does), the tape comes back even when
// its layout was worked out while the calculator was hidden.
TEST_F(CalculatorTest, TheTapeComesBackWhenTheCalculatorIsShownThroughTheBaseControl) {
    calc->SetHeight(240);
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape));
    fw::ProcessMessages();
    const fw::ListBox* box = calc->CalcTape().ListBox();
    ASSERT_NE(box, nullptr);
    fw::Control& control = *calc;
    control.SetVisible(false);
    calc->SetTapeHeight(70);
    control.SetVisible(true);
    fw::ProcessMessages();
    EXPECT_TRUE(box->Showing());
    control.Hide();
    calc->SetTapeHeight(60);
    control.Show();
    fw::ProcessMessages();
    EXPECT_TRUE(box->Showing());
    EXPECT_EQ(box->Height(), 60);
}

// ---- Memory keys ----

TEST_F(CalculatorTest, MemoryRecallAndClearRefusePressesAndShowDisabledWhileTheMemoryIsZero) {
    constexpr fw::Color disabled = fw::RGB(0, 0xC0, 0);
    constexpr fw::Color enabled = fw::RGB(0xC0, 0, 0xC0);
    calc->Colors().SetDisabledMemoryButtons(disabled);
    calc->Colors().SetMemoryButtons(enabled);
    ASSERT_EQ(calc->GetMemory(), 0);

    Picture zero = Grab();
    for (B key : {B::cbDadClear, B::cbDadRecall}) {
        EXPECT_TRUE(zero.Holds(KeyRect(key), disabled));
        EXPECT_FALSE(zero.Holds(KeyRect(key), enabled));
    }
    for (B key : {B::cbDadStore, B::cbDadAdd, B::cbDadSub}) {
        EXPECT_TRUE(zero.Holds(KeyRect(key), enabled));
        EXPECT_FALSE(zero.Holds(KeyRect(key), disabled));
    }

    // A press shows nothing pressed and the release presses nothing.
    for (B key : {B::cbDadClear, B::cbDadRecall}) {
        Press(Centre(KeyRect(key)));
        EXPECT_EQ(calc->PressedButton(), B::cbNone);
        Release(Centre(KeyRect(key)));
    }
    EXPECT_TRUE(pressed.empty());

    calc->SetMemory(12);
    calc->InvalidateMemoryButtons();
    Picture stored = Grab();
    for (B key : {B::cbDadClear, B::cbDadRecall}) {
        EXPECT_TRUE(stored.Holds(KeyRect(key), enabled));
        EXPECT_FALSE(stored.Holds(KeyRect(key), disabled));
    }
    Press(Centre(KeyRect(B::cbDadRecall)));
    EXPECT_EQ(calc->PressedButton(), B::cbDadRecall);
    Release(Centre(KeyRect(B::cbDadRecall)));
    EXPECT_EQ(calc->PressedButton(), B::cbNone);
    EXPECT_EQ(pressed, std::vector<B>{B::cbDadRecall});
}

// ---- Mouse ----

TEST_F(CalculatorTest, AClickPressesTheKeyAndAReleaseOutsideItPressesNothing) {
    Press(Centre(KeyRect(B::cb7)));
    EXPECT_TRUE(calc->Focused());
    EXPECT_EQ(calc->PressedButton(), B::cb7);
    // Shown pressed: the face is sunken, its top-left ring in the shadow colour.
    Picture down = Grab();
    EXPECT_EQ(down.At(KeyRect(B::cb7).Left + 1, KeyRect(B::cb7).Top + 1), rgbOf(fw::clBtnShadow));
    Release(Centre(KeyRect(B::cb7)));
    EXPECT_EQ(calc->PressedButton(), B::cbNone);
    EXPECT_EQ(pressed, std::vector<B>{B::cb7});

    // Pressed on "8", let go over "9": nothing.
    Press(Centre(KeyRect(B::cb8)));
    Release(Centre(KeyRect(B::cb9)));
    EXPECT_EQ(calc->PressedButton(), B::cbNone);
    EXPECT_EQ(pressed, std::vector<B>{B::cb7});

    // Between the keys: nothing.
    Press({KeyRect(B::cb7).Right, Centre(KeyRect(B::cb7)).Y});
    Release({KeyRect(B::cb7).Right, Centre(KeyRect(B::cb7)).Y});
    EXPECT_EQ(pressed, std::vector<B>{B::cb7});
}

// Quick clicks on one key type it each time: "7" clicked twice fast is "77".
TEST_F(CalculatorTest, ADoubleClickOnAKeyPressesItTwice) {
    // Press, release, then the second press as the double-click it is, and its release.
    const QPoint p = At(Centre(KeyRect(B::cb7)).X, Centre(KeyRect(B::cb7)).Y);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, p, Widget()->mapToGlobal(p), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Widget(), &event);
        fw::ProcessMessages();
    }
    EXPECT_EQ(pressed, (std::vector<B>{B::cb7, B::cb7}));
    EXPECT_EQ(calc->PressedButton(), B::cbNone);
}

TEST_F(CalculatorTest, WithoutTheClearTapeKeyItsPlaceCannotBeHitButCtrlTStillClearsTheTape) {
    // The first grid column of the top row is empty without "CT".
    const fw::Point place{Centre(KeyRect(B::cb7)).X, Centre(KeyRect(B::cbBack)).Y};
    Press(place);
    EXPECT_EQ(calc->PressedButton(), B::cbNone);
    Release(place);
    EXPECT_TRUE(pressed.empty());

    Focus();
    Key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(pressed, std::vector<B>{B::cbTape});

    calc->SetOptions(calc->Options() | kClearTape);
    fw::ProcessMessages();
    Click(B::cbTape);
    EXPECT_EQ(pressed, (std::vector<B>{B::cbTape, B::cbTape}));
}

TEST_F(CalculatorTest, TheFocusRectangleSitsThreePixelsInsideTheEqualsKeyWhileFocused) {
    auto* other = fw::Create<ProbeCalculator>(&form);
    other->SetParent(&form);
    other->SetLeft(220);
    fw::ProcessMessages();
    other->SetFocus();
    fw::ProcessMessages();
    ASSERT_FALSE(calc->Focused());
    const Rect eq = KeyRect(B::cbEqual);
    const Rect plus = KeyRect(B::cbAdd);
    Picture unfocused = Grab();
    // A click on the display panel gives the calculator the focus.
    const fw::Rect panel = calc->DisplayPanel()->BoundsRect();
    Press(Centre(panel));
    Release(Centre(panel));
    ASSERT_TRUE(calc->Focused());
    Picture focused = Grab();
    auto ringDiffers = [](const Picture& a, const Picture& b, const Rect& key) {
        int changed = 0;
        for (int x = key.Left + 3; x < key.Right - 3; ++x) {
            changed += a.At(x, key.Top + 3) != b.At(x, key.Top + 3) ? 1 : 0;
        }
        return changed;
    };
    EXPECT_GT(ringDiffers(unfocused, focused, eq), 0);
    EXPECT_EQ(ringDiffers(unfocused, focused, plus), 0);
    // Inside the ring the caption's background is untouched.
    EXPECT_EQ(unfocused.At(eq.Left + 5, eq.Top + 5), focused.At(eq.Left + 5, eq.Top + 5));
    EXPECT_TRUE(pressed.empty());
}

TEST_F(CalculatorTest, TheCalculatorsFontColourBecomesTheDisplayTextColour) {
    fw::Font font;
    font.Assign(calc->GetFont());
    font.SetColor(fw::clMaroon);
    calc->SetFont(font);
    EXPECT_EQ(calc->Colors().DisplayTextColor(), fw::clMaroon);
    EXPECT_EQ(calc->DisplayPanel()->GetFont().GetColor(), fw::clMaroon);
    EXPECT_EQ(calc->Colors().ColorScheme(), TZivCalcColorScheme::cscalcCustom);
    // And the other way: the colour set's text colour is the calculator's font colour.
    calc->Colors().SetDisplayTextColor(fw::clNavy);
    EXPECT_EQ(calc->GetFont().GetColor(), fw::clNavy);
    EXPECT_EQ(calc->DisplayPanel()->GetFont().GetColor(), fw::clNavy);
}

TEST_F(CalculatorTest, TheDisplayIsSunkenWhen3DAndFramedByALineWhenFlat) {
    Grab();
    EXPECT_EQ(calc->DisplayPanel()->BevelOuter(), fw::PanelBevel::bvLowered);
    EXPECT_EQ(calc->DisplayPanel()->GetBorderStyle(), fw::BorderStyle::bsNone);
    calc->SetCtl3D(false);
    fw::ProcessMessages();
    Grab();
    EXPECT_EQ(calc->DisplayPanel()->BevelOuter(), fw::PanelBevel::bvNone);
    EXPECT_EQ(calc->DisplayPanel()->GetBorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_EQ(calc->DisplayPanel()->BorderThickness(), 1);
}

TEST_F(CalculatorTest, ACalculatorTooSmallForItsKeysGetsEmptyKeysAndAnEmptyTapeWidth) {
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape));
    for (const auto& size : {std::pair{12, 12}, std::pair{1, 1}, std::pair{60, 40}}) {
        calc->SetBounds(10, 10, size.first, size.second);
        fw::ProcessMessages();
        Grab();
        for (int b = static_cast<int>(B::cbTape); b <= static_cast<int>(B::cbDadSub); ++b) {
            const Rect r = KeyRect(static_cast<B>(b));
            EXPECT_GE(r.Width(), 0) << b;
            EXPECT_GE(r.Height(), 0) << b;
        }
        EXPECT_GE(calc->CalcTape().WidthInChars(), 0);
        EXPECT_GE(calc->DisplayPanel()->Width(), 0);
    }
    // Typing into it still works.
    Focus();
    Key(Qt::Key_5);
    EXPECT_EQ(pressed, std::vector<B>{B::cb5});
}

// ---- Keyboard ----

struct KeyCase {
    std::string name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::vector<B> expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class CalculatorKeyTest : public CalculatorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CalculatorKeyTest, TypedKeysPressCalculatorKeys) {
    const KeyCase& c = GetParam();
    Focus();
    Key(c.key, c.modifiers);
    EXPECT_EQ(pressed, c.expected);
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, CalculatorKeyTest,
    ::testing::Values(
        KeyCase{"Digit0", Qt::Key_0, kNone, {B::cb0}}, KeyCase{"Digit9", Qt::Key_9, kNone, {B::cb9}},
        KeyCase{"Point", Qt::Key_Period, kNone, {B::cbDecimal}}, KeyCase{"Plus", Qt::Key_Plus, kNone, {B::cbAdd}},
        KeyCase{"Minus", Qt::Key_Minus, kNone, {B::cbSub}}, KeyCase{"Times", Qt::Key_Asterisk, kNone, {B::cbMul}},
        KeyCase{"Divide", Qt::Key_Slash, kNone, {B::cbDiv}}, KeyCase{"Equals", Qt::Key_Equal, kNone, {B::cbEqual}},
        KeyCase{"Percent", Qt::Key_Percent, kNone, {B::cbPercent}}, KeyCase{"At", Qt::Key_At, kNone, {B::cbSqrt}},
        KeyCase{"R", Qt::Key_R, kNone, {B::cbInvert}}, KeyCase{"Backspace", Qt::Key_Backspace, kNone, {B::cbBack}},
        KeyCase{"Escape", Qt::Key_Escape, kNone, {B::cbClear}}, KeyCase{"CtrlL", Qt::Key_L, kCtrl, {B::cbDadClear}},
        KeyCase{"CtrlR", Qt::Key_R, kCtrl, {B::cbDadRecall}}, KeyCase{"CtrlP", Qt::Key_P, kCtrl, {B::cbDadAdd}},
        KeyCase{"CtrlS", Qt::Key_S, kCtrl, {B::cbDadSub}}, KeyCase{"CtrlT", Qt::Key_T, kCtrl, {B::cbTape}},
        KeyCase{"Delete", Qt::Key_Delete, kNone, {B::cbClearEntry}},
        KeyCase{"ShiftDeleteNothing", Qt::Key_Delete, Qt::ShiftModifier, {}},
        KeyCase{"F9", Qt::Key_F9, kNone, {B::cbChangeSign}}, KeyCase{"CtrlF9Nothing", Qt::Key_F9, kCtrl, {}},
        KeyCase{"Enter", Qt::Key_Return, kNone, {B::cbEqual}}, KeyCase{"CtrlM", Qt::Key_M, kCtrl, {B::cbDadStore}},
        KeyCase{"LetterNothing", Qt::Key_A, kNone, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// A form with a default button captioned "&R" (its accelerator is the calculator's "1/x" key) and a cancel
// button, both after the calculator in tab order.
struct DialogButtons {
    explicit DialogButtons(fw::Form& form) {
        ok = fw::Create<fw::GlyphButton>(&form);
        ok->SetParent(&form);
        ok->SetBounds(220, 250, 80, 25);
        ok->SetCaption("&R");
        ok->SetDefault(true);
        ok->OnClick = [this](fw::Object*) { ++defaults; };
        cancel = fw::Create<fw::GlyphButton>(&form);
        cancel->SetParent(&form);
        cancel->SetBounds(310, 250, 80, 25);
        cancel->SetCancel(true);
        cancel->OnClick = [this](fw::Object*) { ++cancels; };
        fw::ProcessMessages();
    }
    fw::GlyphButton* ok = nullptr;
    fw::GlyphButton* cancel = nullptr;
    int defaults = 0;
    int cancels = 0;
};

// On a form with a default and a cancel button, Enter is still "=", Escape still "C" and "r" still "1/x"
// (a sum half typed does not close the dialog); Tab moves the focus on.
TEST_F(CalculatorTest, OnADialogEnterEscapeAndCharactersAreTheCalculatorsAndTabMovesOn) {
    DialogButtons buttons(form);
    Focus();
    for (int key : {Qt::Key_1, Qt::Key_Plus, Qt::Key_2, Qt::Key_Return}) {
        Key(key);
    }
    EXPECT_EQ(LeftTrimmed(calc->DisplayPanel()->Caption()), "3.00  ");
    Key(Qt::Key_R);
    Key(Qt::Key_Escape);
    EXPECT_EQ(pressed, (std::vector<B>{B::cb1, B::cbAdd, B::cb2, B::cbEqual, B::cbInvert, B::cbClear}));
    EXPECT_EQ(buttons.defaults, 0);
    EXPECT_EQ(buttons.cancels, 0);

    Key(Qt::Key_Tab);
    EXPECT_FALSE(calc->Focused());
    EXPECT_TRUE(buttons.ok->Focused());
    EXPECT_EQ(pressed.size(), 6u);
}

// A popup calculator keeps Tab and the arrows as well: its owner hears them and decides.
TEST(PopupCalculatorTest, KeepsTabEnterEscapeTheArrowsAndCharacters) {
    fw::ResetKeyStates();
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 400, 320);
    DialogButtons buttons(form);
    auto* calc = fw::Create<TZivCalculator>(&form, true);
    std::vector<B> pressed;
    std::vector<uint16_t> keysDown;
    calc->OnButtonPressed = [&](fw::Object*, B button) { pressed.push_back(button); };
    calc->OnKeyDown = [&](fw::Object*, uint16_t& key, fw::ShiftState) { keysDown.push_back(key); };
    calc->SetVisible(false);
    calc->SetParent(&form);
    form.Show();
    fw::ProcessMessages();
    calc->SetBounds(20, 20, 200, 140);
    calc->SetVisible(true);
    calc->SetFocus();
    fw::ProcessMessages();
    ASSERT_TRUE(calc->Focused());

    QWidget* widget = fw::qt::PeerOf(calc->Handle());
    for (int key : {Qt::Key_4, Qt::Key_R, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Escape}) {
        QTest::keyClick(widget, static_cast<Qt::Key>(key));
        fw::ProcessMessages();
        ASSERT_TRUE(calc->Focused()) << key;
    }
    EXPECT_EQ(pressed, (std::vector<B>{B::cb4, B::cbInvert, B::cbEqual, B::cbClear}));
    EXPECT_NE(std::find(keysDown.begin(), keysDown.end(), fw::VK_TAB), keysDown.end());
    EXPECT_NE(std::find(keysDown.begin(), keysDown.end(), fw::VK_DOWN), keysDown.end());
    EXPECT_EQ(buttons.defaults, 0);
    EXPECT_EQ(buttons.cancels, 0);
}

// ---- Clipboard and text ----

TEST_F(CalculatorTest, PasteTypesTheCharactersItTakesAndSkipsTheRestOneByOne) {
    Focus();
    fw::SetClipboardText("12+3=");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pressed, (std::vector<B>{B::cb1, B::cb2, B::cbAdd, B::cb3, B::cbEqual}));
    EXPECT_EQ(LeftTrimmed(calc->DisplayPanel()->Caption()), "15.00  ");
    {
        const auto tape = calc->Tape();
        ASSERT_GE(tape->Count(), 2);
        EXPECT_EQ(LeftTrimmed(tape->Strings(tape->Count() - 2)).substr(0, 7), "12.00 +");
        EXPECT_EQ(LeftTrimmed(tape->Strings(tape->Count() - 1)).substr(0, 6), "3.00 =");
    }

    pressed.clear();
    fw::SetClipboardText("1a 2x");
    calc->PasteFromClipboard();
    EXPECT_EQ(pressed, (std::vector<B>{B::cb1, B::cb2}));

    pressed.clear();
    fw::SetClipboardText("abc");
    calc->PasteFromClipboard();
    EXPECT_TRUE(pressed.empty());
    // Cleared.
    EXPECT_EQ(LeftTrimmed(calc->DisplayPanel()->Caption()), "0  ");
}

// Key sequences through the three ways in: typed, clicked and pasted, each to the same display and the same
// tape lines.
struct SequenceCase {
    std::string name;
    std::string typed;
    std::string display; // without the blanks before it
    // The tape lines the sequence writes, without the blanks around them; empty to compare the ways only.
    std::vector<std::string> tape;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class CalculatorSequenceTest : public CalculatorTest, public ::testing::WithParamInterface<SequenceCase> {};

std::string Trimmed(const std::string& s) {
    const std::string left = LeftTrimmed(s);
    return left.substr(0, left.find_last_not_of(' ') + 1);
}

B KeyOf(char c) {
    switch (c) {
    case '+':
        return B::cbAdd;
    case '-':
        return B::cbSub;
    case '*':
        return B::cbMul;
    case '/':
        return B::cbDiv;
    case '=':
        return B::cbEqual;
    case '%':
        return B::cbPercent;
    case '.':
        return B::cbDecimal;
    default:
        return static_cast<B>(static_cast<int>(B::cb0) + (c - '0'));
    }
}

TEST_P(CalculatorSequenceTest, TypedClickedAndPastedReachTheSameDisplayAndTape) {
    const SequenceCase& c = GetParam();
    std::vector<B> keys;
    for (char ch : c.typed) {
        keys.push_back(KeyOf(ch));
    }
    const std::vector<std::function<void()>> ways{
        [&] {
            Focus();
            QTest::keyClicks(Widget(), QString::fromStdString(c.typed));
            fw::ProcessMessages();
        },
        [&] {
            for (B key : keys) {
                Click(key);
            }
        },
        [&] {
            fw::SetClipboardText(c.typed);
            calc->PasteFromClipboard();
        },
    };
    std::vector<std::string> first;
    for (size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE("way " + std::to_string(i));
        // A clear tape (blank lines), so that the lines written are this way's alone.
        calc->PressButton(B::cbTape);
        calc->PressButton(B::cbClear);
        pressed.clear();
        ways[i]();
        EXPECT_EQ(pressed, keys);
        EXPECT_EQ(Trimmed(calc->DisplayPanel()->Caption()), c.display);
        const auto tape = calc->Tape();
        std::vector<std::string> lines;
        for (int l = 0; l < tape->Count(); ++l) {
            if (!Trimmed(tape->Strings(l)).empty()) {
                lines.push_back(Trimmed(tape->Strings(l)));
            }
        }
        if (i == 0) {
            first = lines;
            if (!c.tape.empty()) {
                EXPECT_EQ(lines, c.tape);
            }
        } else {
            EXPECT_EQ(lines, first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, CalculatorSequenceTest,
                         ::testing::Values(SequenceCase{"Product", "7*6.5=", "45.50", {"7.00 *", "6.50 ="}},
                                           SequenceCase{
                                               "LeftToRight", "2+3*4=", "20.00", {"2.00 +", "3.00 *", "4.00 ="}},
                                           SequenceCase{"RepeatedEqualsWritesTheTotal", "2+3*4==", "80.00", {}},
                                           SequenceCase{"OperatorReplaced", "5+-3=", "2.00", {}},
                                           SequenceCase{"PercentOff", "200-10%", "180.00", {}},
                                           SequenceCase{"DivisionByZero", "1/0=", "******", {}}),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(CalculatorTest, CopyPutsTheDisplayCaptionOnTheClipboardAndTheWindowTextIsThatCaption) {
    calc->DisplayPanel()->SetCaption("42.00  ");
    Focus();
    fw::SetClipboardText("old");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText(), "42.00  ");

    EXPECT_EQ(calc->Perform(fw::WM_GETTEXTLENGTH, 0, 0), 7);
    char buffer[5] = {};
    EXPECT_EQ(calc->Perform(fw::WM_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(buffer)), 4);
    EXPECT_EQ(std::string(buffer), "42.0");

    // Setting the text types it.
    EXPECT_EQ(calc->Perform(fw::WM_SETTEXT, 0, reinterpret_cast<intptr_t>("7*x2")), 1);
    EXPECT_EQ(pressed, (std::vector<B>{B::cb7, B::cbMul, B::cb2}));
}

// ---- Colours ----

TEST(CalcColorsTest, SchemesFillTheEightColoursAndAnySingleChangeMakesTheSchemeCustom) {
    TZivCalcColors colors;
    int changes = 0;
    colors.OnChange = [&](fw::Object*) { ++changes; };

    struct Row {
        TZivCalcColorScheme scheme;
        std::array<fw::Color, 8> colors;
    };
    const Row rows[] = {
        {TZivCalcColorScheme::cscalcWindows,
         {0x808080, fw::clWindow, fw::clWindowText, 0x000080, 0x800000, 0x0000FF, 0xFF0000, 0x0000FF}},
        {TZivCalcColorScheme::cscalcDark,
         {0x808080, 0x000000, 0xFFFF00, 0x000000, 0x808000, 0x800000, 0x000080, 0xFF0000}},
        {TZivCalcColorScheme::cscalcOcean,
         {0x808080, 0xFFFF00, 0x000000, 0x800080, 0x800000, 0x800000, 0xFFFF00, 0xFF0000}},
        {TZivCalcColorScheme::cscalcPlain,
         {0x808080, 0xFFFFFF, 0x800000, 0x000000, 0x800000, 0x800000, 0xFF0000, 0xFF0000}},
    };
    for (const Row& row : rows) {
        changes = 0;
        colors.SetColorScheme(row.scheme);
        EXPECT_EQ(colors.ColorScheme(), row.scheme);
        EXPECT_EQ(changes, 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(colors.GetColor(i), row.colors[static_cast<size_t>(i)]) << "colour " << i;
        }
    }

    colors.SetColorScheme(TZivCalcColorScheme::cscalcOcean);
    changes = 0;
    // The same colour again is no change.
    colors.SetNumberButtons(0xFFFF00);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(colors.ColorScheme(), TZivCalcColorScheme::cscalcOcean);
    colors.SetDisplayTextColor(0x123456);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(colors.ColorScheme(), TZivCalcColorScheme::cscalcCustom);

    // Custom keeps the colours and says nothing.
    colors.SetColorScheme(TZivCalcColorScheme::cscalcPlain);
    changes = 0;
    colors.SetColorScheme(TZivCalcColorScheme::cscalcCustom);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(colors.Display(), 0xFFFFFFu);

    // An update collects the changes into one.
    changes = 0;
    colors.BeginUpdate();
    colors.SetEditButtons(1);
    colors.SetFunctionButtons(2);
    EXPECT_EQ(changes, 0);
    colors.EndUpdate();
    EXPECT_EQ(changes, 1);
}

TEST_F(CalculatorTest, AssignedColoursKeepTheCalculatorsOwnHandlerSoItStillRepaints) {
    TZivCalcColors source;
    int sourceChanges = 0;
    source.OnChange = [&](fw::Object*) { ++sourceChanges; };
    source.SetColorScheme(TZivCalcColorScheme::cscalcDark);
    sourceChanges = 0;

    calc->SetColors(source);
    EXPECT_EQ(sourceChanges, 0);
    EXPECT_EQ(calc->Colors().ColorScheme(), TZivCalcColorScheme::cscalcDark);
    EXPECT_EQ(calc->Colors().Display(), fw::clBlack);
    // The calculator heard of it: display and tape in the new colours.
    EXPECT_EQ(calc->DisplayPanel()->GetColor(), fw::clBlack);
    EXPECT_EQ(calc->DisplayPanel()->GetFont().GetColor(), static_cast<fw::Color>(0xFFFF00));
    EXPECT_EQ(calc->CalcTape().TapeColor(), fw::clBlack);

    // Changing a colour of the calculator's set afterwards repaints it, not the source's handler.
    calc->Colors().SetOperatorButtons(fw::RGB(0, 0xC0, 0));
    EXPECT_EQ(sourceChanges, 0);
    Picture picture = Grab();
    EXPECT_TRUE(picture.Holds(KeyRect(B::cbAdd), fw::RGB(0, 0xC0, 0)));
    EXPECT_EQ(
        picture.At(calc->DisplayPanel()->Left() + calc->DisplayPanel()->Width() / 2, calc->DisplayPanel()->Top() + 3),
        rgbOf(fw::clBlack));
}

// ---- Window ----

TEST(CalculatorParamsTest, PopupAndBorderStyles) {
    fw::Form form(nullptr);
    auto* normal = fw::Create<ProbeCalculator>(&form);
    normal->SetParent(&form);
    auto* popup = fw::Create<ProbeCalculator>(&form, true);
    popup->SetParent(&form);
    EXPECT_TRUE(popup->Popup());
    EXPECT_FALSE(normal->Popup());
    EXPECT_EQ(popup->ControlStyle() & fw::csCaptureMouse, 0u);
    EXPECT_NE(normal->ControlStyle() & fw::csCaptureMouse, 0u);

    fw::CreateParamsRec p = popup->Params();
    EXPECT_EQ(p.Style, fw::WS_POPUP | fw::WS_BORDER);
    EXPECT_NE(p.WindowClassStyle & fw::CS_SAVEBITS, 0u);
    EXPECT_EQ(p.ExStyle & fw::WS_EX_CLIENTEDGE, 0u);

    p = normal->Params();
    EXPECT_EQ(p.Style & fw::WS_BORDER, 0u);
    EXPECT_EQ(p.ExStyle & fw::WS_EX_CLIENTEDGE, 0u);
    // A single border on the 3-D calculator is the sunken edge; flat, the plain line.
    normal->SetBorderStyle(fw::BorderStyle::bsSingle);
    p = normal->Params();
    EXPECT_EQ(p.Style & fw::WS_BORDER, 0u);
    EXPECT_NE(p.ExStyle & fw::WS_EX_CLIENTEDGE, 0u);
    normal->SetCtl3D(false);
    p = normal->Params();
    EXPECT_NE(p.Style & fw::WS_BORDER, 0u);
    EXPECT_EQ(p.ExStyle & fw::WS_EX_CLIENTEDGE, 0u);
    popup->SetBorderStyle(fw::BorderStyle::bsSingle);
    p = popup->Params();
    EXPECT_EQ(p.Style, fw::WS_POPUP | fw::WS_BORDER);
    EXPECT_NE(p.ExStyle & fw::WS_EX_CLIENTEDGE, 0u);
}

TEST_F(CalculatorTest, DefaultsOfANewCalculator) {
    EXPECT_EQ(calc->Width(), 200);
    EXPECT_EQ(calc->Height(), 140);
    EXPECT_EQ(calc->Options(), kMemory | CalcOptionBit(TZivCalculatorOption::coShowItemCount));
    EXPECT_EQ(calc->TapeHeight(), 46);
    EXPECT_EQ(calc->MaxPaperCount(), 9999);
    EXPECT_EQ(calc->TapeSeparatorChar(), '_');
    EXPECT_EQ(calc->GetDecimals(), 2);
    EXPECT_EQ(calc->GetBorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_EQ(calc->Colors().ColorScheme(), TZivCalcColorScheme::cscalcCustom);
    EXPECT_EQ(calc->Colors().OperatorButtons(), 0x0000FFu);
    EXPECT_EQ(calc->TapeFont().Name(), "Courier New");
    EXPECT_EQ(calc->TapeFont().Size(), 10);
    EXPECT_EQ(calc->GetFont().Name(), "MS Sans Serif");
    EXPECT_TRUE(calc->TabStop());
    EXPECT_EQ(calc->DisplayPanel()->Alignment(), fw::Alignment::taLeftJustify);
    EXPECT_EQ(calc->DisplayPanel()->BevelWidth(), 2);
    EXPECT_EQ(calc->DisplayPanel()->GetFont().Name(), "Courier New");
}

TEST_F(CalculatorTest, ResizingFromTheTopEdgeGivesTheChangeToTheTape) {
    calc->SetBounds(10, 10, 200, 240);
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape));
    calc->SetTapeHeight(80);
    fw::ProcessMessages();
    // The bottom edge moves: the tape keeps its height.
    calc->SetBounds(10, 10, 200, 260);
    EXPECT_EQ(calc->TapeHeight(), 80);
    // The top edge moves up by 20: the tape grows by 20.
    calc->SetBounds(10, -10, 200, 280);
    EXPECT_EQ(calc->TapeHeight(), 100);
    // Down by 100: the tape shrinks, to no less than 30.
    calc->SetBounds(10, 90, 200, 180);
    EXPECT_EQ(calc->TapeHeight(), 30);
    // The keys follow: the display sits below the tape.
    EXPECT_EQ(calc->DisplayPanel()->Top(), 30 + 2 * calc->Margin());
}

TEST_F(CalculatorTest, InDesignTheBandBelowTheTapeDragsItsHeight) {
    calc->SetBounds(10, 10, 200, 240);
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape));
    calc->SetTapeHeight(80);
    form.SetDesigning(true);
    fw::ProcessMessages();
    ASSERT_TRUE(calc->Designing());
    const int bandTop = calc->CalcTape().Top() + calc->TapeHeight();

    auto moveTo = [&](int x, int y) {
        QTest::mouseMove(Widget(), At(x, y));
        fw::ProcessMessages();
    };
    moveTo(100, bandTop + 1);
    EXPECT_EQ(calc->Perform(fw::CM_DESIGNHITTEST, 0, 0), 1);
    // Below the band, in the margin beside the display.
    moveTo(1, bandTop + 10);
    EXPECT_EQ(calc->Perform(fw::CM_DESIGNHITTEST, 0, 0), 0);

    moveTo(100, bandTop + 2);
    const auto before = fw::GrabWindow(calc->Handle());
    Press({100, bandTop + 2});
    moveTo(100, bandTop + 40);
    // The sizing line at the mouse position + 2: every other pixel of the row inverted, in the margin too.
    const int b = calc->BorderThickness();
    const auto during = fw::GrabWindow(calc->Handle());
    const int row = bandTop + 42;
    EXPECT_EQ(during->Pixel(b + 1, b + row), (~before->Pixel(b + 1, b + row)) & 0xFFFFFFu);
    EXPECT_EQ(during->Pixel(b, b + row), before->Pixel(b, b + row));
    Release({100, bandTop + 40});
    // The line stood at the mouse position + 2; the tape ends 8 pixels above it.
    EXPECT_EQ(calc->TapeHeight(), bandTop + 42 - 8);
    EXPECT_TRUE(pressed.empty());

    // Dragged far up: the line stops 30 pixels below the tape's top.
    const int newBand = calc->CalcTape().Top() + calc->TapeHeight();
    moveTo(100, newBand + 1);
    Press({100, newBand + 1});
    moveTo(100, 0);
    Release({100, 0});
    EXPECT_EQ(calc->TapeHeight(), calc->CalcTape().Top() + 30 - 8);
}

} // namespace
} // namespace kx::widgets
