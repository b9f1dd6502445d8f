// The spinner on a real form offscreen with a controller, pressed and released with real mouse events on
// its window. A press runs the hold loop inside the press message, so whatever happens while the button is
// held (the clock moving on, the release) comes from a script of actions that a hidden window's timer runs
// one per tick, inside that loop. The clock is a fake one: the step times are exact.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSpinner.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using S = TZivSpinState;
using St = TZivSpinnerStyle;

struct Step {
    S state;
    uint32_t tick;
};

class SpinnerTest : public ::testing::Test {
protected:
    SpinnerTest() : SpinnerTest(1000) {}
    explicit SpinnerTest(uint64_t clockStart) : clock(clockStart), scopedClock(clock) {
        previousBox = fw::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return fw::IDOK;
        });
        previousBeep = fw::SetBeepHandler([](uint32_t) {});
        form.SetBounds(0, 0, 320, 240);
        controller = fw::Create<TZivController>(&form);
        word = Field(10);
        other = Field(45);
        spinner = fw::Create<TZivSpinner>(&form);
        spinner->SetParent(&form);
        spinner->SetBounds(140, 10, 16, 25);
        spinner->SetFocusedControl(word);
        spinner->SetDelta(1.0);
        spinner->SetWrapMode(false);
        spinner->OnClick = [this](fw::Object* sender, S state, double delta, bool wrap) {
            EXPECT_EQ(sender, spinner);
            EXPECT_DOUBLE_EQ(delta, spinner->Delta());
            EXPECT_EQ(wrap, spinner->WrapMode());
            steps.push_back({state, fw::GetTickCount()});
        };
        script = fw::AllocateHWnd([this](fw::Message& message) {
            if (message.Msg == fw::WM_TIMER) {
                RunAction();
            }
        });
        form.Show();
        // The form becomes the active window once the platform says so; until then a focus change would
        // wait, so the tests start from a focused field.
        other->SetFocus();
        for (int i = 0; i < 500 && fw::GetFocus() != other->Handle(); ++i) {
            fw::WaitMessage(10);
        }
        fw::ProcessMessages();
    }
    ~SpinnerTest() override {
        fw::KillTimer(script, 1);
        fw::DeallocateHWnd(script);
        fw::ResetKeyStates();
        fw::SetMessageBoxHandler(previousBox);
        fw::SetBeepHandler(previousBeep);
    }

    // A Word field under "999" taking 0 to 300, as the program's recent-files count.
    TZivPictureField* Field(int top) {
        auto* field = fw::Create<TZivPictureField>(&form);
        field->SetParent(&form);
        field->SetBounds(10, top, 120, 25);
        field->SetDataType(TPictureDataType::pftWord);
        field->SetPictureMask("999");
        field->SetMaxLength(3);
        field->SetOptions(EfOption(efoCaretToEnd));
        field->SetRangeLoStr("0");
        field->SetRangeHiStr("300");
        return field;
    }

    QWidget* SpinnerWidget() { return fw::qt::PeerOf(spinner->Handle()); }

    // ---- The script run while a button is held ----

    // An action answers true when it is done; one that answers false is run again at the next tick.
    using Action = std::function<bool()>;

    void RunAction() {
        if (next >= actions.size()) {
            fw::KillTimer(script, 1);
            return;
        }
        if (actions[next]()) {
            ++next;
            tries = 0;
        } else if (++tries > 300) {
            ADD_FAILURE() << "script action " << next << " never finished";
            ++next;
            tries = 0;
        }
    }

    void Then(Action action) { actions.push_back(std::move(action)); }
    void Advance(uint64_t ms) {
        Then([this, ms] {
            clock.Advance(ms);
            return true;
        });
    }
    // A few ticks for the hold loop to make its passes.
    void Settle() {
        Then([n = 0]() mutable { return ++n > 3; });
    }
    void ExpectSteps(size_t count) {
        Then([this, count] { return steps.size() >= count; });
        Then([this, count] {
            EXPECT_EQ(steps.size(), count);
            return true;
        });
    }
    // The release waits for the press to be taken: a press the spinner is still handling (taking the
    // focus first) would otherwise see the button up already.
    void Release(fw::Point p) {
        Then([this, p] {
            if (pressing && !spinner->ButtonActive()) {
                return false;
            }
            QTest::mouseRelease(SpinnerWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.X, p.Y));
            return true;
        });
    }

    // Presses at P with the script running, and lets whatever the script still holds finish.
    void Hold(fw::Point p) {
        next = 0;
        tries = 0;
        ASSERT_TRUE(fw::SetTimer(script, 1, 10));
        pressing = true;
        QTest::mousePress(SpinnerWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.X, p.Y));
        pressing = false;
        for (int i = 0; i < 500 && next < actions.size(); ++i) {
            fw::WaitMessage(20);
        }
        EXPECT_EQ(next, actions.size());
        EXPECT_GE(fw::GetAsyncKeyState(fw::VK_LBUTTON), 0);
        actions.clear();
        fw::ProcessMessages();
    }

    void Click(fw::Point p) {
        Release(p);
        Hold(p);
    }

    std::vector<S> States() const {
        std::vector<S> out;
        for (const Step& step : steps) {
            out.push_back(step.state);
        }
        return out;
    }

    platform::FakeClock clock;
    platform::ScopedClock scopedClock;
    fw::Form form{nullptr};
    TZivController* controller;
    TZivPictureField* word;
    TZivPictureField* other;
    TZivSpinner* spinner;
    std::vector<Step> steps;
    std::vector<std::string> boxes;
    fw::WindowHandle script = 0;
    std::vector<Action> actions;
    size_t next = 0;
    int tries = 0;
    // Set while the press message is being handled.
    bool pressing = false;
    fw::MessageBoxHandler previousBox;
    fw::BeepHandler previousBeep;
};

// The two halves of the program's spinner (16 × 25).
constexpr fw::Point kUp{7, 5};
constexpr fw::Point kDown{7, 18};

TEST_F(SpinnerTest, StartsAsTheProgramUsesIt) {
    TZivSpinner fresh(nullptr);
    EXPECT_EQ(fresh.Width(), 16);
    EXPECT_EQ(fresh.Height(), 25);
    EXPECT_FALSE(fresh.TabStop());
    EXPECT_EQ(fresh.Acceleration(), 5);
    EXPECT_TRUE(fresh.AutoRepeat());
    EXPECT_EQ(fresh.DelayTime(), 500);
    EXPECT_TRUE(fresh.WrapMode());
    EXPECT_EQ(fresh.Style(), St::stNormalVertical);
    EXPECT_EQ(fresh.State(), S::ssNormal);
    EXPECT_EQ(fresh.PreviousState(), S::ssNone);
    EXPECT_EQ(spinner->Perform(fw::WM_GETDLGCODE, 0, 0), fw::DLGC_STATIC);
}

TEST_F(SpinnerTest, EveryStylesButtonsAnswerAtTheirPoints) {
    struct Case {
        const char* name;
        St style;
        int width;
        int height;
        fw::Point point;
        S expected;
    };
    // (0, 0) is left out: the test's mouse events take a null point for the widget's centre.
    // Rectangle styles exactly at their edges (the last column and row lie in no button); polygon styles
    // at points well inside. The polygon styles are 48 × 48: centre (24, 24), thirds at 16 and 32.
    const std::vector<Case> cases = {
        {"vertical first column", St::stNormalVertical, 16, 25, {0, 1}, S::ssUpBtn},
        {"vertical first row", St::stNormalVertical, 16, 25, {1, 0}, S::ssUpBtn},
        {"vertical up's last pixel", St::stNormalVertical, 16, 25, {14, 11}, S::ssUpBtn},
        {"vertical down's first row", St::stNormalVertical, 16, 25, {0, 12}, S::ssDownBtn},
        {"vertical down's last pixel", St::stNormalVertical, 16, 25, {14, 23}, S::ssDownBtn},
        {"vertical last column", St::stNormalVertical, 16, 25, {15, 5}, S::ssNormal},
        {"vertical last row", St::stNormalVertical, 16, 25, {5, 24}, S::ssNormal},
        {"horizontal right's first column", St::stNormalHorizontal, 25, 16, {12, 0}, S::ssRightBtn},
        {"horizontal right's last pixel", St::stNormalHorizontal, 25, 16, {23, 14}, S::ssRightBtn},
        {"horizontal left's last column", St::stNormalHorizontal, 25, 16, {11, 14}, S::ssLeftBtn},
        {"horizontal last column", St::stNormalHorizontal, 25, 16, {24, 5}, S::ssNormal},
        {"horizontal last row", St::stNormalHorizontal, 25, 16, {5, 15}, S::ssNormal},
        {"four-way up", St::stFourWay, 48, 48, {24, 8}, S::ssUpBtn},
        {"four-way down", St::stFourWay, 48, 48, {24, 40}, S::ssDownBtn},
        {"four-way left", St::stFourWay, 48, 48, {8, 24}, S::ssLeftBtn},
        {"four-way right", St::stFourWay, 48, 48, {40, 24}, S::ssRightBtn},
        {"star up", St::stStar, 48, 48, {24, 10}, S::ssUpBtn},
        {"star down", St::stStar, 48, 48, {24, 38}, S::ssDownBtn},
        {"star left", St::stStar, 48, 48, {10, 24}, S::ssLeftBtn},
        {"star right", St::stStar, 48, 48, {38, 24}, S::ssRightBtn},
        {"star centre", St::stStar, 48, 48, {24, 24}, S::ssCenterBtn},
        {"star corner", St::stStar, 48, 48, {3, 3}, S::ssNormal},
        {"diagonal vertical up", St::stDiagonalVertical, 48, 48, {8, 8}, S::ssUpBtn},
        {"diagonal vertical down", St::stDiagonalVertical, 48, 48, {40, 40}, S::ssDownBtn},
        {"diagonal horizontal left", St::stDiagonalHorizontal, 48, 48, {8, 8}, S::ssLeftBtn},
        {"diagonal horizontal right", St::stDiagonalHorizontal, 48, 48, {40, 40}, S::ssRightBtn},
        {"diagonal four-way up", St::stDiagonalFourWay, 48, 48, {20, 8}, S::ssUpBtn},
        {"diagonal four-way down", St::stDiagonalFourWay, 48, 48, {28, 40}, S::ssDownBtn},
        {"diagonal four-way left", St::stDiagonalFourWay, 48, 48, {5, 24}, S::ssLeftBtn},
        {"diagonal four-way right", St::stDiagonalFourWay, 48, 48, {42, 24}, S::ssRightBtn},
        {"plain star up", St::stPlainStar, 48, 48, {24, 12}, S::ssUpBtn},
        {"plain star down", St::stPlainStar, 48, 48, {24, 36}, S::ssDownBtn},
        {"plain star left", St::stPlainStar, 48, 48, {12, 24}, S::ssLeftBtn},
        {"plain star right", St::stPlainStar, 48, 48, {36, 24}, S::ssRightBtn},
        {"plain star corner", St::stPlainStar, 48, 48, {3, 3}, S::ssNormal},
    };
    // Only the event: the field is left alone.
    spinner->SetFocusedControl(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spinner->SetStyle(c.style);
        spinner->SetBounds(140, 10, c.width, c.height);
        fw::ProcessMessages();
        steps.clear();
        Click(c.point);
        EXPECT_EQ(States(), std::vector<S>{c.expected});
        EXPECT_EQ(spinner->State(), S::ssNormal);
        EXPECT_FALSE(spinner->ButtonActive());
    }
}

TEST_F(SpinnerTest, OneClickStepsTheAttachedFieldOnceAndGivesItTheFocus) {
    word->SetAsInteger(5);
    Click(kUp);
    EXPECT_EQ(word->GetAsInteger(), 6);
    EXPECT_EQ(fw::GetFocus(), word->Handle());
    Click(kDown);
    Click(kDown);
    EXPECT_EQ(word->GetAsInteger(), 4);
    EXPECT_EQ(States(), (std::vector<S>{S::ssUpBtn, S::ssDownBtn, S::ssDownBtn}));
}

TEST_F(SpinnerTest, APressAndReleaseQueuedTogetherStillStepOnce) {
    // The release is already waiting when the press is handled, and the attached field has to take the
    // focus first: the release is handled while the focus moves, before the press's own step.
    word->SetAsInteger(5);
    ASSERT_EQ(fw::GetFocus(), other->Handle());
    QWidget* widget = SpinnerWidget();
    const QPointF at(kUp.X, kUp.Y);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(kUp.X, kUp.Y));
    fw::ProcessMessages();
    EXPECT_EQ(States(), std::vector<S>{S::ssUpBtn});
    EXPECT_EQ(word->GetAsInteger(), 6);
    EXPECT_EQ(fw::GetFocus(), word->Handle());
    EXPECT_EQ(spinner->State(), S::ssNormal);
    EXPECT_FALSE(spinner->ButtonActive());
    EXPECT_EQ(spinner->ControlState() & fw::csClicked, 0u);
    EXPECT_GE(fw::GetAsyncKeyState(fw::VK_LBUTTON), 0);
}

TEST_F(SpinnerTest, HoldingRepeatsAfterTheDelayThenFasterAndFaster) {
    word->SetAsInteger(10);
    const uint32_t t0 = fw::GetTickCount();
    // A step is due once the clock is past the last step time + 500 - 50 × the steps so far. Each gap is
    // checked just short of the due time (no step) and at it (a step).
    const std::vector<uint64_t> gaps = {501, 451, 401, 351};
    Settle();
    for (size_t i = 0; i < gaps.size(); ++i) {
        Advance(gaps[i] - 10);
        Settle();
        ExpectSteps(i + 1);
        Advance(10);
        ExpectSteps(i + 2);
    }
    Release(kUp);
    Hold(kUp);
    std::vector<uint32_t> times;
    for (const Step& step : steps) {
        times.push_back(step.tick - t0);
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 501, 952, 1353, 1704}));
    EXPECT_EQ(word->GetAsInteger(), 15);
    EXPECT_EQ(spinner->RepeatCount(), 5);
}

TEST_F(SpinnerTest, StepsDueOnEveryPassComeAtMostOncePerTenMilliseconds) {
    spinner->SetDelayTime(0);
    Settle();
    for (int i = 0; i < 9; ++i) {
        Advance(1);
        Settle();
    }
    ExpectSteps(1);
    Advance(1);
    ExpectSteps(2);
    Advance(10);
    ExpectSteps(3);
    Release(kUp);
    Hold(kUp);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].tick - steps[0].tick, TZivSpinner::kMinPassMs);
    EXPECT_EQ(steps[2].tick - steps[1].tick, TZivSpinner::kMinPassMs);
}

TEST_F(SpinnerTest, WithoutAutoRepeatAndOnTheStarsCentreAHeldButtonStepsOnce) {
    struct Case {
        const char* name;
        St style;
        bool autoRepeat;
        fw::Point point;
        S expected;
    };
    const std::vector<Case> cases = {
        {"auto-repeat off", St::stNormalVertical, false, kUp, S::ssUpBtn},
        {"star centre", St::stStar, true, {24, 24}, S::ssCenterBtn},
    };
    spinner->SetFocusedControl(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spinner->SetStyle(c.style);
        spinner->SetAutoRepeat(c.autoRepeat);
        spinner->SetBounds(140, 10, c.style == St::stStar ? 48 : 16, c.style == St::stStar ? 48 : 25);
        fw::ProcessMessages();
        steps.clear();
        Settle();
        Advance(2000);
        Settle();
        Advance(2000);
        Settle();
        Release(c.point);
        Hold(c.point);
        EXPECT_EQ(States(), std::vector<S>{c.expected});
    }
}

TEST_F(SpinnerTest, HorizontalHalvesMoveTheFieldsCaret) {
    spinner->SetStyle(St::stNormalHorizontal);
    spinner->SetBounds(140, 10, 25, 16);
    word->SetAsInteger(123);
    word->SetFocus();
    fw::ProcessMessages();
    const int start = word->CaretPos();
    ASSERT_EQ(start, 3);
    Click({5, 8});
    EXPECT_EQ(word->CaretPos(), 2);
    Click({5, 8});
    EXPECT_EQ(word->CaretPos(), 1);
    Click({18, 8});
    EXPECT_EQ(word->CaretPos(), 2);
    EXPECT_EQ(States(), (std::vector<S>{S::ssLeftBtn, S::ssLeftBtn, S::ssRightBtn}));
    EXPECT_EQ(word->GetAsInteger(), 123);
}

TEST_F(SpinnerTest, AFieldThatKeepsTheFocusCancelsThePress) {
    word->SetAsInteger(5);
    other->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), other->Handle());
    QTest::keyClicks(fw::qt::PeerOf(other->Handle()), "400");
    fw::ProcessMessages();
    Click(kUp);
    EXPECT_EQ(fw::GetFocus(), other->Handle());
    EXPECT_EQ(boxes, std::vector<std::string>{"Value is not within required range"});
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(word->GetAsInteger(), 5);
    EXPECT_FALSE(spinner->ButtonActive());
}

TEST_F(SpinnerTest, ADisabledSpinnerNeverSteps) {
    word->SetAsInteger(5);
    spinner->SetEnabled(false);
    fw::ProcessMessages();
    Click(kUp);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(word->GetAsInteger(), 5);
}

TEST_F(SpinnerTest, APlainEditHoldingANumberIsSteppedAndOtherTextIsLeft) {
    auto* edit = fw::Create<fw::Edit>(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 80, 120, 25);
    spinner->SetFocusedControl(edit);
    spinner->OnClick = nullptr;
    struct Case {
        const char* name;
        std::string text;
        fw::Point point;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"up", "2", kUp, "3"},           {"down", "2", kDown, "1"},
        {"fraction", "2.5", kUp, "3.5"}, {"no number", "abc", kUp, "abc"},
        {"empty", "", kDown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetText(c.text);
        Click(c.point);
        EXPECT_EQ(edit->Text(), c.expected);
        EXPECT_EQ(fw::GetFocus(), edit->Handle());
    }
}

TEST_F(SpinnerTest, AHeldButtonIsDrawnPressedWithItsArrowMovedRightAndDown) {
    // The up button's face is (0, 0)-(16, 13): a 7-pixel arrow, 4 rows high, from (4, 4) released and from
    // (5, 5) pressed. (7, 5) lies only in the released arrow, (8, 8) only in the pressed one.
    const auto rgb = [](fw::Color color) { return static_cast<fw::Color>(fw::ColorToRGB(color)); };
    auto grab = [this] { return fw::GrabWindow(spinner->Handle()); };
    std::unique_ptr<fw::Bitmap> held;
    Settle();
    Then([&] {
        held = grab();
        return true;
    });
    Release(kUp);
    Hold(kUp);
    fw::ProcessMessages();
    std::unique_ptr<fw::Bitmap> released = grab();
    ASSERT_TRUE(held && released);
    EXPECT_EQ(released->Pixel(7, 5), rgb(fw::clBtnText));
    EXPECT_EQ(released->Pixel(8, 8), rgb(fw::clBtnFace));
    EXPECT_EQ(held->Pixel(7, 5), rgb(fw::clBtnFace));
    EXPECT_EQ(held->Pixel(8, 8), rgb(fw::clBtnText));
    // The down button stays released meanwhile: its arrow points down from (4, 16).
    EXPECT_EQ(held->Pixel(7, 17), rgb(fw::clBtnText));
    EXPECT_EQ(released->Pixel(7, 17), rgb(fw::clBtnText));
}

TEST_F(SpinnerTest, AnExceptionDuringAPressReleasesTheButtonBeforeItGoesOn) {
    std::vector<std::string> errors;
    const fw::ExceptionHandler previous = fw::SetExceptionHandler(
        [&errors](fw::Object*, const std::exception& error) { errors.push_back(error.what()); });
    spinner->OnClick = [](fw::Object*, S, double, bool) { throw fw::Exception("step refused"); };
    word->SetAsInteger(5);
    Click(kUp);
    fw::SetExceptionHandler(previous);
    EXPECT_EQ(errors, std::vector<std::string>{"step refused"});
    // The field was stepped before the event refused.
    EXPECT_EQ(word->GetAsInteger(), 6);
    EXPECT_EQ(spinner->State(), S::ssNormal);
    EXPECT_FALSE(spinner->ButtonActive());
}

TEST_F(SpinnerTest, MovingWhileHeldPausesOffTheButtonsAndStepsTheButtonUnderThePointer) {
    word->SetAsInteger(10);
    auto moveTo = [this](fw::Point p) {
        Then([this, p] {
            // A move with the button held, as the mouse sends it (the test's own move helper would only
            // place the pointer).
            QWidget* widget = SpinnerWidget();
            const QPointF at(p.X, p.Y);
            QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
            return true;
        });
    };
    Settle();
    // Off the buttons (the last column) nothing is due: no step however long.
    // Passes come no sooner than 10 ms apart, so the clock moves on for the loop to look again.
    moveTo({15, 5});
    Advance(10);
    Settle();
    Then([this] { return spinner->State() == S::ssNormal; });
    Advance(2000);
    Settle();
    ExpectSteps(1);
    Then([this] {
        EXPECT_FALSE(spinner->ButtonActive());
        return true;
    });
    // Onto the down button: it steps at the next due time.
    moveTo(kDown);
    Advance(10);
    Settle();
    Advance(10);
    ExpectSteps(2);
    Release(kDown);
    Hold(kUp);
    EXPECT_EQ(States(), (std::vector<S>{S::ssUpBtn, S::ssDownBtn}));
    EXPECT_EQ(word->GetAsInteger(), 10);
}

TEST_F(SpinnerTest, DraggedOffTheControlTheStepsPauseAndAReleaseThereEndsTheHold) {
    word->SetAsInteger(10);
    QWidget* formWidget = fw::qt::PeerOf(form.Handle());
    // Moves and the release land on the form beside the spinner, as the mouse sends them; the spinner holds
    // the mouse, so they reach it all the same.
    const fw::Point outside = spinner->ClientToScreen({40, 5});
    const QPointF at = formWidget->mapFromGlobal(QPointF(outside.X, outside.Y));
    auto moveTo = [&](QPointF where) {
        Then([formWidget, where] {
            QMouseEvent move(QEvent::MouseMove, where, formWidget->mapToGlobal(where), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(formWidget, &move);
            return true;
        });
    };
    Settle();
    moveTo(at);
    Advance(10);
    Settle();
    Then([this] { return spinner->State() == S::ssNone; });
    Then([this] {
        EXPECT_FALSE(spinner->ButtonActive());
        return true;
    });
    Advance(2000);
    Settle();
    ExpectSteps(1);
    // Back onto the up button: the step that came due meanwhile follows at once.
    moveTo(formWidget->mapFromGlobal(QPointF(spinner->ClientToScreen(kUp).X, spinner->ClientToScreen(kUp).Y)));
    Advance(10);
    ExpectSteps(2);
    moveTo(at);
    Advance(10);
    Settle();
    Then([this] { return spinner->State() == S::ssNone; });
    Then([formWidget, at] {
        QTest::mouseRelease(formWidget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        return true;
    });
    Hold(kUp);
    EXPECT_EQ(States(), (std::vector<S>{S::ssUpBtn, S::ssUpBtn}));
    EXPECT_EQ(word->GetAsInteger(), 12);
    EXPECT_EQ(spinner->State(), S::ssNormal);
    EXPECT_FALSE(spinner->ButtonActive());
    EXPECT_EQ(fw::GetCapture(), 0u);
}

TEST_F(SpinnerTest, APressOnNoButtonRepeatsTheEventAndLeavesTheField) {
    word->SetAsInteger(10);
    Settle();
    Advance(501);
    ExpectSteps(2);
    Release({15, 5});
    Hold({15, 5});
    EXPECT_EQ(States(), (std::vector<S>{S::ssNormal, S::ssNormal}));
    EXPECT_EQ(word->GetAsInteger(), 10);
}

TEST_F(SpinnerTest, AFreedAttachedControlIsForgotten) {
    delete word;
    EXPECT_EQ(spinner->FocusedControl(), nullptr);
}

TEST_F(SpinnerTest, AccelerationAboveTenIsIgnoredAndDesignSizesAreAtLeastThirteen) {
    spinner->SetAcceleration(11);
    EXPECT_EQ(spinner->Acceleration(), 5);
    spinner->SetAcceleration(10);
    EXPECT_EQ(spinner->Acceleration(), 10);
    spinner->SetAcceleration(-3);
    EXPECT_EQ(spinner->Acceleration(), -3);

    spinner->SetBounds(140, 10, 8, 5);
    EXPECT_EQ(spinner->Width(), 8);
    EXPECT_EQ(spinner->Height(), 5);
    spinner->SetDesigning(true);
    spinner->SetBounds(140, 10, 8, 40);
    EXPECT_EQ(spinner->Width(), 13);
    EXPECT_EQ(spinner->Height(), 40);
    spinner->SetBounds(140, 10, 20, 2);
    EXPECT_EQ(spinner->Width(), 20);
    EXPECT_EQ(spinner->Height(), 13);
    spinner->SetDesigning(false);
}

TEST_F(SpinnerTest, AStyleChangeRebuildsTheRegions) {
    ASSERT_NE(spinner->ButtonRegion(S::ssUpBtn), nullptr);
    EXPECT_EQ(spinner->ButtonRegion(S::ssLeftBtn), nullptr);
    EXPECT_EQ(spinner->ButtonRegion(S::ssUpBtn)->BoundingBox(), (fw::Rect{0, 0, 15, 12}));
    spinner->SetStyle(St::stStar);
    spinner->SetBounds(140, 10, 48, 48);
    ASSERT_NE(spinner->ButtonRegion(S::ssCenterBtn), nullptr);
    EXPECT_TRUE(spinner->ButtonRegion(S::ssCenterBtn)->Contains({24, 24}));
    spinner->SetStyle(St::stDiagonalHorizontal);
    EXPECT_EQ(spinner->ButtonRegion(S::ssUpBtn), nullptr);
    EXPECT_EQ(spinner->ButtonRegion(S::ssCenterBtn), nullptr);
    ASSERT_NE(spinner->ButtonRegion(S::ssLeftBtn), nullptr);
}

// The tick counter wraps 201 ms after the press.
class SpinnerWrapTest : public SpinnerTest {
protected:
    SpinnerWrapTest() : SpinnerTest(0xFFFFFFFFull - 200) {}
};

TEST_F(SpinnerWrapTest, AHoldAcrossTheTickWrapStepsOnTime) {
    word->SetAsInteger(0);
    const uint32_t t0 = fw::GetTickCount();
    Settle();
    Advance(491);
    Settle();
    ExpectSteps(1);
    Advance(10);
    ExpectSteps(2);
    Release(kUp);
    Hold(kUp);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_LT(steps[1].tick, t0);
    EXPECT_EQ(steps[1].tick - t0, 501u);
    EXPECT_EQ(word->GetAsInteger(), 2);
}

} // namespace
} // namespace kx::widgets
