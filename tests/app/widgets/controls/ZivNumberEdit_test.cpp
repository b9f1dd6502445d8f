// The number edit on a real form offscreen, used through real keys and clicks: sums typed straight into the
// field and finished on the calculator, the refused characters with their beep, stepping with AllowIncDec,
// where the calculator opens on the work area of the form's monitor, every way it closes (with the focus
// and the mouse going back to the edit), the value read as a number, the read-only edit, the button's
// picture, the form hidden or closed and the form freed while the calculator is open.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/controls/ZivNumberEdit.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/RegionalSettings.h"
#include "framework/Screen.h"
#include "framework/ScrollBars.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/TestScreens.h"

#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

class NumberEditTest : public ::testing::Test {
protected:
    NumberEditTest() {
        fw::ResetKeyStates();
        fw::SetTestScreen(Screen());
        fw::RegionalSettings settings = fw::DefaultRegionalSettings();
        fw::SetRegionalSettings(settings);
        previousBeep = fw::SetBeepHandler([this](uint32_t) { ++beeps; });
        previousHandler =
            fw::SetExceptionHandler([this](fw::Object*, const std::exception& e) { errors.push_back(e.what()); });
        form->SetBounds(100, 100, 400, 300);
        fw::Create<TZivController>(form.get());
        edit = fw::Create<TZivNumberEdit>(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(20, 20, 120, 21);
        edit->OnExit = [this](fw::Object*) { ++editExits; };
        edit->OnPopupOpen = [this](fw::Object*) { ++opened; };
        edit->OnPopupClose = [this](fw::Object*) { ++closed; };
        other = fw::Create<fw::Edit>(form.get());
        other->SetParent(form.get());
        other->SetBounds(20, 200, 120, 21);
        form->Show();
        fw::ProcessMessages();
        edit->SetFocus();
        fw::ProcessMessages();
    }
    ~NumberEditTest() override {
        form.reset();
        fw::SetBeepHandler(previousBeep);
        fw::SetExceptionHandler(previousHandler);
        fw::ReloadRegionalSettings();
        fw::SetTestScreen(std::nullopt);
    }

    // One 1024 x 768 monitor whose bottom 40 pixels a panel keeps.
    static fw::ScreenInfo Screen() {
        fw::ScreenInfo screen = test::OneMonitorScreen(1024, 768);
        screen.Monitors[0].WorkArea = fw::Bounds(0, 0, 1024, 728);
        return screen;
    }

    // Runs what is pending, and what that posts in turn (closing notices, the focus coming back to the
    // form's window).
    static void Settle() {
        fw::ProcessMessages();
        for (int i = 0; i < 10 && fw::WaitMessage(0); ++i) {
        }
    }

    static QWidget* Peer(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }
    static fw::WinControl* FocusedControl() { return fw::FindControl(fw::GetFocus()); }

    // Types Keys into the control, as a user would, one after the other.
    static void Type(fw::WinControl& control, const std::string& keys) {
        for (char key : keys) {
            if (key == '\r') {
                QTest::keyClick(Peer(control), Qt::Key_Return);
            } else {
                QTest::keyClick(Peer(control), key);
            }
            Settle();
        }
    }
    static void Press(fw::WinControl& control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Peer(control), key, modifiers);
        Settle();
    }
    static void ClickAt(fw::WinControl& control, fw::Point client) {
        const int border = control.BorderThickness();
        QTest::mouseClick(Peer(control), Qt::LeftButton, Qt::NoModifier, QPoint(client.X + border, client.Y + border));
        fw::ProcessMessages();
    }

    TZivCalculator& Calc() { return edit->Calculator(); }
    bool Open() { return Calc().Visible(); }

    fw::BeepHandler previousBeep;
    fw::ExceptionHandler previousHandler;
    int beeps = 0;
    std::vector<std::string> errors;
    std::unique_ptr<fw::Form> form = std::make_unique<fw::Form>(nullptr);
    TZivNumberEdit* edit = nullptr;
    fw::Edit* other = nullptr;
    int editExits = 0;
    int opened = 0;
    int closed = 0;
};

struct SumCase {
    std::string name;
    std::string typedInEdit;       // its last key opens the calculator
    std::string typedOnCalculator; // "\r" is Enter
    std::string result;
};

std::ostream& operator<<(std::ostream& out, const SumCase& c) {
    return out << c.name;
}

class NumberEditSumTest : public NumberEditTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(NumberEditSumTest, AnOperatorOpensTheCalculatorOnTheValueAndEqualsWritesTheResultBack) {
    const SumCase& c = GetParam();
    Type(*edit, c.typedInEdit);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(edit->PopupActive());
    // The operator did not reach the text; the calculator holds the edit's value and the focus and mouse.
    EXPECT_EQ(edit->Text(), c.typedInEdit.substr(0, c.typedInEdit.size() - 1));
    EXPECT_EQ(FocusedControl(), &Calc());
    EXPECT_EQ(fw::GetCapture(), Calc().Handle());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Calc().Parent(), form.get());
    EXPECT_EQ(edit->GetCursor(), fw::crArrow);
    const std::string value = c.typedInEdit.substr(0, c.typedInEdit.size() - 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(Calc().Display()), value.empty() ? 0.0 : std::stod(value));

    Type(Calc(), c.typedOnCalculator);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(edit->PopupActive());
    EXPECT_EQ(edit->Text(), c.result);
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(FocusedControl(), edit);
    EXPECT_EQ(edit->SelStart(), static_cast<int>(c.result.size()));
    EXPECT_EQ(edit->SelLength(), 0);
    EXPECT_EQ(fw::GetCapture(), 0u);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Calc().Parent(), edit);
    EXPECT_NE(edit->GetCursor(), fw::crArrow);
    // The calculator held the focus meanwhile without the edit's exit running.
    EXPECT_EQ(editExits, 0);
    EXPECT_EQ(beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(Sums, NumberEditSumTest,
                         ::testing::Values(SumCase{"Add", "12+", "3=", "15"}, SumCase{"Multiply", "6*", "7=", "42"},
                                           SumCase{"Divide", "9/", "2=", "4.5"},
                                           SumCase{"NegativeValue", "-2.5+", "1=", "-1.5"},
                                           SumCase{"EmptyTextIsZero", "/", "4=", "0"},
                                           SumCase{"EnterIsEquals", "12+", "3\r", "15"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NumberEditTest, EnterAndEscapeOnTheCalculatorNeverReachTheFormsButtons) {
    int defaults = 0;
    int cancels = 0;
    auto* ok = fw::Create<fw::GlyphButton>(form.get());
    ok->SetParent(form.get());
    ok->SetBounds(200, 250, 80, 25);
    ok->SetDefault(true);
    ok->OnClick = [&](fw::Object*) { ++defaults; };
    auto* cancel = fw::Create<fw::GlyphButton>(form.get());
    cancel->SetParent(form.get());
    cancel->SetBounds(300, 250, 80, 25);
    cancel->SetCancel(true);
    cancel->OnClick = [&](fw::Object*) { ++cancels; };
    Settle();
    Type(*edit, "2*");
    ASSERT_TRUE(Open());
    Type(Calc(), "4\r");
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->Text(), "8");
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    Press(Calc(), Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->Text(), "8");
    EXPECT_EQ(defaults, 0);
    EXPECT_EQ(cancels, 0);
    // With the calculator closed, the form's buttons take them as usual.
    Press(*edit, Qt::Key_Return);
    Press(*edit, Qt::Key_Escape);
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(NumberEditTest, RefusedCharactersBeepAndLeaveTheText) {
    Type(*edit, "1a2 x=3");
    EXPECT_EQ(edit->Text(), "123");
    EXPECT_EQ(beeps, 4);
    // Enter, with no default button on the form to take it, is refused the same way.
    Press(*edit, Qt::Key_Return);
    EXPECT_EQ(beeps, 5);
    // The sign, the decimal point and Backspace are taken; "-" stays in the text as a sign.
    Type(*edit, "-.5");
    Press(*edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "123-.");
    EXPECT_EQ(beeps, 5);
    EXPECT_FALSE(Open());
    // Ctrl+X and Ctrl+V pass, through the real clipboard.
    edit->SelectAll();
    Press(*edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "");
    Press(*edit, Qt::Key_V, Qt::ControlModifier);
    Press(*edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "123-.123-.");
    EXPECT_EQ(beeps, 5);
}

TEST_F(NumberEditTest, AllowIncDecStepsTheValueByOneKeepingTheCaret) {
    edit->SetAllowIncDec(true);
    edit->SetText("2.5");
    edit->SetSelStart(1);
    edit->SetSelLength(0);
    Type(*edit, "+");
    EXPECT_EQ(edit->Text(), "3.5");
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_EQ(edit->SelLength(), 0);
    edit->SetSelStart(0);
    edit->SetSelLength(2);
    Type(*edit, "--");
    EXPECT_EQ(edit->Text(), "1.5");
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelLength(), 2);

    edit->SetText("");
    Type(*edit, "-");
    EXPECT_EQ(edit->Text(), "-1");
    EXPECT_FALSE(Open());
    EXPECT_EQ(beeps, 0);

    // A text that holds no number cannot be stepped: the conversion error, and the text as it was.
    edit->SetText("-");
    Type(*edit, "+");
    EXPECT_EQ(edit->Text(), "-");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'-' is not a valid floating point value");
}

struct PlacementCase {
    std::string name;
    fw::Point formAt;
    fw::Point editAt;
    TZivPopupAnchor anchor;
    bool above;
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) {
    return out << c.name;
}

class NumberEditPlacementTest : public NumberEditTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(NumberEditPlacementTest, TheCalculatorOpensBelowOrAboveTheEditOnTheWorkArea) {
    const PlacementCase& c = GetParam();
    form->SetBounds(c.formAt.X, c.formAt.Y, 400, 300);
    edit->SetLeft(c.editAt.X);
    edit->SetTop(c.editAt.Y);
    edit->SetPopupAnchor(c.anchor);
    fw::ProcessMessages();
    const fw::Point origin = edit->ClientToScreen(fw::Point{0, 0});
    const int width = edit->PopupWidth();
    const int height = edit->PopupHeight();
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    const int left = c.anchor == TZivPopupAnchor::paLeft ? origin.X - 3 : origin.X + edit->Width() - width - 1;
    const int below = origin.Y + edit->Height() - (c.anchor == TZivPopupAnchor::paLeft ? 4 : 2);
    EXPECT_EQ(Calc().Left(), left);
    EXPECT_EQ(Calc().Top(), c.above ? below - height - edit->Height() : below);
    EXPECT_EQ(Calc().Width(), width);
    EXPECT_EQ(Calc().Height(), height);
    const fw::Rect work = Screen().Monitors[0].WorkArea;
    if (c.above) {
        EXPECT_LT(Calc().Top() + height, origin.Y);
    } else {
        EXPECT_LT(Calc().Top() + height, work.Bottom);
    }
    // The peer window stands where the calculator says.
    EXPECT_EQ(Peer(Calc())->geometry().topLeft(), QPoint(Calc().Left(), Calc().Top()));
}

INSTANTIATE_TEST_SUITE_P(
    Places, NumberEditPlacementTest,
    ::testing::Values(PlacementCase{"BelowOnTheLeft", {100, 100}, {20, 20}, TZivPopupAnchor::paLeft, false},
                      PlacementCase{"BelowOnTheRight", {100, 100}, {200, 20}, TZivPopupAnchor::paRight, false},
                      // The edit's bottom stands 100 pixels above the panel that ends the work area.
                      PlacementCase{"AboveNearTheBottom", {100, 400}, {20, 200}, TZivPopupAnchor::paLeft, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(NumberEditTest, TheCalculatorStaysInsideTheWorkAreaSideways) {
    // The form hangs over the right edge of the screen: the calculator is pulled left onto the work area.
    form->SetBounds(900, 100, 400, 300);
    fw::ProcessMessages();
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Calc().Left(), 1024 - Calc().Width() - 1);
    Press(Calc(), Qt::Key_Escape);
    ASSERT_FALSE(Open());
    // And over the left edge: it starts one pixel inside the work area.
    form->SetBounds(-60, 100, 400, 300);
    fw::ProcessMessages();
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Calc().Left(), 1);
}

TEST_F(NumberEditTest, OnTheSecondMonitorItsOwnWorkAreaCounts) {
    // A second monitor right of the first, 600 pixels high, whose work area ends at 560.
    fw::ScreenInfo screen = Screen();
    fw::MonitorInfo second;
    second.Bounds = fw::Bounds(1024, 0, 800, 600);
    second.WorkArea = fw::Bounds(1024, 0, 800, 560);
    screen.Monitors.push_back(second);
    fw::SetTestScreen(screen);
    // Low on the second monitor: below the edit the calculator would reach past the second work area's
    // bottom, though not past the first's.
    form->SetBounds(1100, 430, 400, 300);
    fw::ProcessMessages();
    const int editTop = edit->ClientToScreen(fw::Point{0, 0}).Y;
    ASSERT_LT(editTop + edit->Height() + edit->PopupHeight(), 728);
    ASSERT_GE(editTop + edit->Height() + edit->PopupHeight(), 560);
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_LT(Calc().Top(), editTop);
}

enum class CloseBy { Tab, ShiftTab, AltUp, Escape, ClickInEdit, ClickOnForm, FocusElsewhere };
// Where the focus is after closing: on the edit (with the caret where it stood, or as focusing it leaves
// it), or on the next control.
enum class FocusAfter { EditCaretKept, Edit, Next };

struct CloseCase {
    std::string name;
    CloseBy by;
    FocusAfter focus;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) {
    return out << c.name;
}

class NumberEditCloseTest : public NumberEditTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(NumberEditCloseTest, TheCalculatorClosesAndTheFocusAndMouseComeBack) {
    const CloseCase& c = GetParam();
    form->SetAutoScroll(true);
    Type(*edit, "1234");
    edit->SetSelStart(2);
    edit->SetSelLength(0);
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(form->AutoScroll());
    Type(Calc(), "5");
    switch (c.by) {
    case CloseBy::Tab:
        Press(Calc(), Qt::Key_Tab);
        break;
    case CloseBy::ShiftTab:
        Press(Calc(), Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case CloseBy::AltUp:
        Press(Calc(), Qt::Key_Up, Qt::AltModifier);
        break;
    case CloseBy::Escape:
        Press(Calc(), Qt::Key_Escape);
        break;
    case CloseBy::ClickInEdit:
        ClickAt(*edit, fw::Point{3, 3});
        break;
    case CloseBy::ClickOnForm:
        ClickAt(*form, fw::Point{300, 150});
        break;
    case CloseBy::FocusElsewhere:
        other->SetFocus();
        Settle();
        break;
    }
    EXPECT_FALSE(Open());
    EXPECT_FALSE(edit->PopupActive());
    EXPECT_EQ(fw::GetCapture(), 0u);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(form->AutoScroll());
    EXPECT_EQ(Calc().Parent(), edit);
    // Nothing typed on the calculator reached the text.
    EXPECT_EQ(edit->Text(), "1234");
    switch (c.focus) {
    case FocusAfter::EditCaretKept:
        EXPECT_EQ(edit->SelStart(), 2);
        EXPECT_EQ(edit->SelLength(), 0);
        [[fallthrough]];
    case FocusAfter::Edit:
        EXPECT_EQ(FocusedControl(), edit);
        EXPECT_EQ(editExits, 0);
        break;
    case FocusAfter::Next:
        // Tab moves on from the edit as Tab typed in it does; the edit's exit runs once, now.
        EXPECT_EQ(FocusedControl(), other);
        EXPECT_EQ(editExits, 1);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, NumberEditCloseTest,
                         ::testing::Values(CloseCase{"Tab", CloseBy::Tab, FocusAfter::Next},
                                           CloseCase{"ShiftTab", CloseBy::ShiftTab, FocusAfter::Next},
                                           CloseCase{"AltUp", CloseBy::AltUp, FocusAfter::EditCaretKept},
                                           CloseCase{"Escape", CloseBy::Escape, FocusAfter::EditCaretKept},
                                           CloseCase{"ClickInEdit", CloseBy::ClickInEdit, FocusAfter::EditCaretKept},
                                           CloseCase{"ClickOnForm", CloseBy::ClickOnForm, FocusAfter::Edit},
                                           // The calculator's exit closes it, and closing focuses the edit.
                                           CloseCase{"FocusElsewhere", CloseBy::FocusElsewhere, FocusAfter::Edit}),
                         [](const auto& info) { return info.param.name; });

struct ValueCase {
    std::string text;
    char decimalSeparator;
    double asFloat;
    int32_t asInteger;
};

TEST_F(NumberEditTest, TheTextReadsAsANumberWithTheOtherCharactersLeftOut) {
    const ValueCase cases[] = {
        {"9,876", '.', 9876.0, 9876},   {"$ 12.5", '.', 12.5, 12},   {"13.5", '.', 13.5, 14},
        {"-2.5", '.', -2.5, -2},        {"1.5E20x", '.', 1.5e20, 0}, {"1E-5", '.', 1e-5, 0},
        {"1.234,5", ',', 1234.5, 1234}, {"Price: 7", '.', 7.0, 7},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        fw::RegionalSettings settings = fw::DefaultRegionalSettings();
        settings.DecimalSeparator = c.decimalSeparator;
        settings.ThousandSeparator = c.decimalSeparator == '.' ? ',' : '.';
        fw::SetRegionalSettings(settings);
        edit->SetAsString(c.text);
        EXPECT_EQ(edit->AsString(), c.text);
        EXPECT_DOUBLE_EQ(edit->AsFloat(), c.asFloat);
        if (c.asFloat < 1e9) {
            EXPECT_EQ(edit->AsInteger(), c.asInteger);
        } else {
            EXPECT_THROW(edit->AsInteger(), fw::EConvertError);
        }
    }
    fw::SetRegionalSettings(fw::DefaultRegionalSettings());
    // Written values come back as they went in, in the shortest form.
    edit->SetAsFloat(0.1);
    EXPECT_EQ(edit->Text(), "0.1");
    edit->SetAsFloat(2.5e-7);
    EXPECT_DOUBLE_EQ(edit->AsFloat(), 2.5e-7);
    edit->SetAsInteger(-42);
    EXPECT_EQ(edit->Text(), "-42");
    // Text that leaves no number raises the conversion error.
    for (const char* text : {"", "-", "abc", "+-"}) {
        edit->SetText(text);
        EXPECT_THROW(edit->AsFloat(), fw::EConvertError) << text;
    }
}

TEST_F(NumberEditTest, NothingOpensForAnEditThatCannotTakeTheFocus) {
    edit->SetEnabled(false);
    edit->PopupOpen();
    EXPECT_FALSE(Open());
    EXPECT_FALSE(edit->PopupActive());
    edit->SetEnabled(true);
    form->Hide();
    Settle();
    edit->PopupOpen();
    EXPECT_FALSE(Open());
    EXPECT_TRUE(errors.empty());
}

TEST_F(NumberEditTest, OpeningOnTextWithoutANumberRaisesAndOpensNothing) {
    edit->SetText("-");
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(edit->PopupActive());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(FocusedControl(), edit);
    EXPECT_EQ(fw::GetCapture(), 0u);
    fw::ProcessMessages();
    EXPECT_EQ(opened, 0);
}

TEST_F(NumberEditTest, AReadOnlyEditGreysItsButtonButStillOpensAndKeepsItsText) {
    edit->SetText("8");
    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->Button().Enabled());
    edit->SetAllowIncDec(true);
    Type(*edit, "+");
    ASSERT_TRUE(Open());
    Type(Calc(), "2=");
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->Text(), "8");
    EXPECT_FALSE(edit->Modified());
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Open());
    Press(Calc(), Qt::Key_Escape);
    edit->SetReadOnly(false);
    EXPECT_TRUE(edit->Button().Enabled());
    // A window made again takes the state too.
    edit->SetReadOnly(true);
    edit->RecreateWnd();
    fw::ProcessMessages();
    EXPECT_FALSE(edit->Button().Enabled());
}

TEST_F(NumberEditTest, TheButtonOpensTheCalculatorAndAClickOnItClosesIt) {
    edit->SetText("7");
    fw::WinControl& button = edit->Button();
    ClickAt(button, fw::Point{4, 4});
    ASSERT_TRUE(Open());
    EXPECT_DOUBLE_EQ(static_cast<double>(Calc().Display()), 7.0);
    // The press lands on the button inside the edit: the calculator closes and the edit keeps the focus.
    ClickAt(button, fw::Point{4, 4});
    EXPECT_FALSE(Open());
    EXPECT_EQ(FocusedControl(), edit);
}

TEST_F(NumberEditTest, TheButtonShowsTheCalculatorPictureAndGetsItBackWhenEmptied) {
    const std::unique_ptr<fw::Bitmap> picture = LoadBaseBitmap("ZVBTNCLC");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(edit->ButtonGlyph().Width(), picture->Width());
    EXPECT_EQ(edit->Button().Glyph().Width(), picture->Width());
    // The picture is narrower than a scroll bar: the button is as wide as one.
    EXPECT_EQ(edit->GetButtonWidth(), 16);
    edit->SetButtonGlyph(nullptr);
    EXPECT_FALSE(edit->ButtonGlyph().Empty());
    EXPECT_EQ(edit->Button().Glyph().Height(), picture->Height());
    fw::Bitmap wide(30, 10);
    edit->SetButtonGlyph(&wide);
    EXPECT_EQ(edit->GetButtonWidth(), 34);
}

TEST_F(NumberEditTest, AFailedSumKeepsTheErrorOnShowAndTheTextAsItWas) {
    Type(*edit, "1/");
    ASSERT_TRUE(Open());
    Type(Calc(), "0=");
    EXPECT_TRUE(Open());
    EXPECT_EQ(edit->Text(), "1");
    Press(Calc(), Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->Text(), "1");
}

TEST_F(NumberEditTest, PopupPropertiesReachTheCalculator) {
    edit->SetPopupWidth(240);
    edit->SetPopupHeight(180);
    edit->SetPopupDecimals(4);
    fw::Font font;
    font.SetName("Courier New");
    font.SetSize(12);
    edit->SetPopupFont(&font);
    edit->SetPopupFont(nullptr);
    TZivCalcColors colors;
    colors.SetColorScheme(TZivCalcColorScheme::cscalcOcean);
    edit->SetPopupColors(colors);
    EXPECT_EQ(Calc().Width(), 240);
    EXPECT_EQ(Calc().Height(), 180);
    EXPECT_EQ(Calc().GetDecimals(), 4);
    EXPECT_EQ(edit->PopupFont().Size(), 12);
    EXPECT_EQ(edit->PopupColors().Display(), colors.Display());
    EXPECT_EQ(edit->PopupColors().ColorScheme(), TZivCalcColorScheme::cscalcOcean);
    EXPECT_EQ(Calc().Options(), CalcOptionBit(TZivCalculatorOption::coShowItemCount));
    EXPECT_TRUE(Calc().Popup());

    // Opened on the form, it shows them: the value with four decimals, its own font (not the form's), its
    // colours; colours given while it is open show at once.
    edit->SetText("12");
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Calc().DisplayStr(), "12.0000");
    EXPECT_EQ(Calc().GetFont().Name(), "Courier New");
    EXPECT_EQ(Calc().GetFont().Size(), 12);
    EXPECT_EQ(Calc().DisplayPanel()->GetColor(), colors.Display());
    TZivCalcColors dark;
    dark.SetColorScheme(TZivCalcColorScheme::cscalcDark);
    ASSERT_NE(dark.Display(), colors.Display());
    edit->SetPopupColors(dark);
    EXPECT_EQ(Calc().DisplayPanel()->GetColor(), dark.Display());
}

TEST_F(NumberEditTest, OnAScrolledFormTheCalculatorOpensAtTheEditAndTheContentsStayScrolled) {
    auto* far = fw::Create<fw::Edit>(form.get());
    far->SetParent(form.get());
    far->SetBounds(20, 900, 120, 21);
    edit->SetTop(400);
    Settle();
    for (int i = 0; i < 30; ++i) {
        fw::SendMessage(form->Handle(), fw::WM_VSCROLL, fw::MakeWParam(fw::SB_LINEDOWN, 0), 0);
    }
    Settle();
    const auto scrolled = [this] {
        fw::ScrollInfo info;
        info.Mask = fw::SIF_ALL;
        EXPECT_TRUE(fw::GetScrollInfo(form->Handle(), fw::SB_VERT, info));
        return info.Pos;
    };
    const int pos = scrolled();
    ASSERT_GT(pos, 0);
    const int top = edit->Top();
    ASSERT_LT(top, 400);
    const fw::Point origin = edit->ClientToScreen(fw::Point{0, 0});
    edit->SetFocus();
    Press(*edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(form->AutoScroll());
    EXPECT_EQ(edit->Top(), top);
    EXPECT_EQ(Calc().Left(), origin.X - 3);
    EXPECT_EQ(Calc().Top(), origin.Y + edit->Height() - 4);
    Press(Calc(), Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(form->AutoScroll());
    EXPECT_EQ(scrolled(), pos);
    EXPECT_EQ(edit->Top(), top);
}

TEST_F(NumberEditTest, FreeingTheEditWhileTheCalculatorIsOpenGivesTheFormItsScrollingBack) {
    form->SetAutoScroll(true);
    Type(*edit, "12+");
    ASSERT_TRUE(Open());
    ASSERT_FALSE(form->AutoScroll());
    delete edit;
    edit = nullptr;
    Settle();
    EXPECT_TRUE(form->AutoScroll());
    EXPECT_EQ(fw::GetCapture(), 0u);
    EXPECT_TRUE(errors.empty());
    // The form goes on: its other edit takes keys.
    other->SetFocus();
    Type(*other, "7");
    EXPECT_EQ(other->Text(), "7");
}

class NumberEditFormHidesTest : public NumberEditTest, public ::testing::WithParamInterface<bool> {};

// The form hides (or closes) with the calculator open: it closes as if closed by hand, nothing keeps the
// mouse, and once the form shows again the edit has the focus, a click elsewhere works at once and the
// calculator opens again.
TEST_P(NumberEditFormHidesTest, TheCalculatorClosesAndTheFormWorksWhenShownAgain) {
    const bool byClose = GetParam();
    form->SetAutoScroll(true);
    Type(*edit, "12+");
    ASSERT_TRUE(Open());
    ASSERT_FALSE(form->AutoScroll());
    if (byClose) {
        form->Close();
    } else {
        form->Hide();
    }
    Settle();
    ASSERT_FALSE(form->Visible());
    EXPECT_FALSE(Open());
    EXPECT_FALSE(edit->PopupActive());
    EXPECT_EQ(fw::GetCapture(), 0u);
    EXPECT_FALSE(Calc().MouseCapture());
    EXPECT_EQ(Calc().Parent(), edit);
    EXPECT_TRUE(form->AutoScroll());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(edit->Text(), "12");

    form->Show();
    Settle();
    EXPECT_EQ(form->ActiveControl(), edit);
    EXPECT_EQ(FocusedControl(), edit);
    // A click in the other edit's text focuses it: nothing holds the mouse any more.
    QLineEdit* otherText = Peer(*other)->findChild<QLineEdit*>();
    ASSERT_NE(otherText, nullptr);
    QTest::mouseClick(otherText, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    Settle();
    EXPECT_EQ(FocusedControl(), other);
    Type(*other, "7");
    EXPECT_EQ(other->Text(), "7");

    edit->SetFocus();
    Settle();
    Type(*edit, "*");
    EXPECT_TRUE(Open());
    EXPECT_EQ(Calc().Parent(), form.get());
    Type(Calc(), "3=");
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->Text(), "36");
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, NumberEditFormHidesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Close" : "Hide"; });

TEST_F(NumberEditTest, FreeingTheFormWhileTheCalculatorIsOpenIsClean) {
    Type(*edit, "12+");
    ASSERT_TRUE(Open());
    form.reset();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetCapture(), 0u);
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace kx::widgets
