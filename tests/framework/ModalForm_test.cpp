// Forms shown modally, driven by real input offscreen while the modal loop runs: the buttons' modal results,
// Enter for the default button (or the focused button), Escape for the cancel button, a button's underlined
// letter, Close and the close box, the program's other windows disabled meanwhile and enabled afterwards (also
// after exceptions), a handler that prints page after page while pumping messages so that an Abort click gets
// through, nested modal forms, and quitting the application while a form is modal.
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace kx::fw {
namespace {

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

void ClickOn(WinControl& control) {
    QTest::mouseClick(widgetOf(control), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Presses and releases a key in the window that has the focus.
void KeyOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ProcessMessages();
    WinControl* focused = FindControl(GetFocus());
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(widgetOf(*focused), key, modifiers);
}

// A focusable control that takes every key itself (as a multi-line editor would) and counts Enter.
class KeyTaker : public CustomControl {
public:
    explicit KeyTaker(Component* owner) : CustomControl(owner) { SetTabStop(true); }
    int enters = 0;
    void WndProc(Message& message) override {
        if (message.Msg == WM_GETDLGCODE) {
            message.Result = DLGC_WANTALLKEYS;
            return;
        }
        if (message.Msg == WM_KEYDOWN && message.WParam == VK_RETURN) {
            ++enters;
        }
        CustomControl::WndProc(message);
    }
};

// A dialog as the print window has it: OK (default), Cancel (cancel, modal result Cancel), Abort, an edit box
// and a control that wants all keys; and a main window with a button, shown behind it.
class ModalFormTest : public ::testing::Test {
public:
    ModalFormTest() {
        ResetKeyStates();
        previousHandler =
            SetExceptionHandler([this](Object*, const std::exception& error) { handled.emplace_back(error.what()); });
        main.SetBounds(0, 0, 300, 200);
        mainButton = MakeButton(main, "Main", 10);
        mainButton->OnClick = [this](Object*) { ++mainClicks; };
        main.Show();

        dialog.SetBounds(0, 0, 320, 220);
        dialog.SetPosition(FormPosition::poScreenCenter);
        ok = MakeButton(dialog, "OK", 10);
        ok->SetDefault(true);
        ok->OnClick = [this](Object*) { ++okClicks; };
        ok->SetModalResult(mrOk);
        cancel = MakeButton(dialog, "Cancel", 40);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        abort = MakeButton(dialog, "&Abort", 70);
        abort->SetModalResult(mrAbort);
        edit = Create<Edit>(&dialog);
        edit->SetParent(&dialog);
        edit->SetBounds(100, 10, 120, 22);
        taker = Create<KeyTaker>(&dialog);
        taker->SetParent(&dialog);
        taker->SetBounds(100, 40, 60, 30);
        ProcessMessages();
    }
    ~ModalFormTest() override { SetExceptionHandler(previousHandler); }

    static GlyphButton* MakeButton(Form& form, const char* caption, int top) {
        auto* button = Create<GlyphButton>(&form);
        button->SetParent(&form);
        button->SetCaption(caption);
        button->SetBounds(10, top, 75, 25);
        return button;
    }

    // Shows Form modally and runs Script once its loop runs; a modal form still up 10 seconds later is ended
    // with -1, so that a fault fails the test instead of hanging it.
    ModalResult ShowWith(Form& form, std::function<void()> script) {
        QObject guard;
        QTimer::singleShot(0, &guard, [script] {
            ProcessMessages();
            script();
        });
        QTimer::singleShot(10000, &guard, [&form] {
            if (form.Modal()) {
                form.SetModalResult(-1);
            }
        });
        return form.ShowModal();
    }

    Form main{nullptr};
    GlyphButton* mainButton;
    Form dialog{nullptr};
    GlyphButton* ok;
    GlyphButton* cancel;
    GlyphButton* abort;
    Edit* edit;
    KeyTaker* taker;
    int okClicks = 0;
    int mainClicks = 0;
    std::vector<std::string> handled;
    ExceptionHandler previousHandler;
};

TEST_F(ModalFormTest, TheFormIsLeftWithTheResultOfWhatEndedIt) {
    struct Case {
        const char* name;
        std::function<void(ModalFormTest&)> act;
        ModalResult expected;
        int okClicks;
    };
    const std::vector<Case> cases = {
        {"a click on OK", [](ModalFormTest& t) { ClickOn(*t.ok); }, mrOk, 1},
        {"a click on Abort", [](ModalFormTest& t) { ClickOn(*t.abort); }, mrAbort, 0},
        {"Enter in the edit box clicks the default button",
         [](ModalFormTest& t) {
             t.edit->SetFocus();
             KeyOnFocus(Qt::Key_Return);
         },
         mrOk, 1},
        {"Enter on another button clicks that button",
         [](ModalFormTest& t) {
             t.abort->SetFocus();
             KeyOnFocus(Qt::Key_Return);
         },
         mrAbort, 0},
        {"Escape clicks the cancel button",
         [](ModalFormTest& t) {
             t.edit->SetFocus();
             KeyOnFocus(Qt::Key_Escape);
         },
         mrCancel, 0},
        {"Escape with the cancel button disabled does nothing",
         [](ModalFormTest& t) {
             t.cancel->SetEnabled(false);
             t.edit->SetFocus();
             KeyOnFocus(Qt::Key_Escape);
             EXPECT_TRUE(t.dialog.Modal());
             t.dialog.SetModalResult(42);
         },
         42, 0},
        {"a control that wants Enter keeps it",
         [](ModalFormTest& t) {
             t.taker->SetFocus();
             KeyOnFocus(Qt::Key_Return);
             EXPECT_EQ(t.taker->enters, 1);
             EXPECT_TRUE(t.dialog.Modal());
             t.dialog.SetModalResult(mrRetry);
         },
         mrRetry, 0},
        {"Alt with a button's underlined letter clicks it",
         [](ModalFormTest& t) {
             t.edit->SetFocus();
             KeyOnFocus(Qt::Key_A, Qt::AltModifier);
         },
         mrAbort, 0},
        {"the underlined letter alone clicks it while a button has the focus",
         [](ModalFormTest& t) {
             t.ok->SetFocus();
             KeyOnFocus(Qt::Key_A);
         },
         mrAbort, 0},
        {"the underlined letter of a disabled button does nothing",
         [](ModalFormTest& t) {
             t.abort->SetEnabled(false);
             t.edit->SetFocus();
             KeyOnFocus(Qt::Key_A, Qt::AltModifier);
             EXPECT_TRUE(t.dialog.Modal());
             t.dialog.SetModalResult(43);
         },
         43, 0},
        {"Close", [](ModalFormTest& t) { t.dialog.Close(); }, mrCancel, 0},
        {"the close box", [](ModalFormTest& t) { PostMessage(t.dialog.Handle(), WM_CLOSE, 0, 0); }, mrCancel, 0},
        {"a result set by the program", [](ModalFormTest& t) { t.dialog.SetModalResult(1234); }, 1234, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        okClicks = 0;
        cancel->SetEnabled(true);
        abort->SetEnabled(true);
        taker->enters = 0;
        // The main window takes the activation back as the window system delivers it (the offscreen one keeps
        // counting a hidden window as focused until then).
        ProcessMessages();
        EXPECT_EQ(ShowWith(dialog, [&] { c.act(*this); }), c.expected);
        EXPECT_EQ(okClicks, c.okClicks);
        EXPECT_FALSE(dialog.Visible());
        EXPECT_FALSE(dialog.Modal());
        EXPECT_EQ(dialog.GetModalResult(), c.expected);
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(ModalFormTest, TheOtherWindowsAreDisabledWhileTheFormIsModal) {
    Form hidden{nullptr};
    hidden.HandleNeeded();
    Form tool{nullptr};
    tool.Show();
    bool mainEnabled = true;
    QWindow* above = nullptr;
    const ModalResult result = ShowWith(dialog, [&] {
        mainEnabled = widgetOf(main)->isEnabled();
        above = widgetOf(dialog)->windowHandle()->transientParent();
        // A window the program disables meanwhile stays disabled afterwards.
        tool.SetEnabled(false);
        // A click on the main window's button does not reach it.
        ClickOn(*mainButton);
        ProcessMessages();
        EXPECT_EQ(mainClicks, 0);
        ClickOn(*ok);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(mainEnabled);
    // The modal window belonged to the main window, which was active, and no longer does.
    EXPECT_EQ(above, widgetOf(main)->windowHandle());
    EXPECT_EQ(widgetOf(dialog)->windowHandle()->transientParent(), nullptr);
    // Enabled again, and the control properties never changed.
    EXPECT_TRUE(widgetOf(main)->isEnabled());
    EXPECT_TRUE(main.Enabled());
    EXPECT_TRUE(widgetOf(hidden)->isEnabled());
    EXPECT_FALSE(widgetOf(tool)->isEnabled());
    ClickOn(*mainButton);
    ProcessMessages();
    EXPECT_EQ(mainClicks, 1);
}

TEST_F(ModalFormTest, ExceptionsLeaveNoWindowDisabled) {
    // A handler's exception inside the loop goes to the exception handler; the form stays modal.
    abort->SetModalResult(mrNone);
    abort->OnClick = [](Object*) { throw Exception("abort failed"); };
    EXPECT_EQ(ShowWith(dialog,
                       [&] {
                           ClickOn(*abort);
                           ProcessMessages();
                           EXPECT_TRUE(dialog.Modal());
                           EXPECT_FALSE(widgetOf(main)->isEnabled());
                           ClickOn(*cancel);
                       }),
              mrCancel);
    EXPECT_EQ(handled, (std::vector<std::string>{"abort failed"}));
    EXPECT_TRUE(widgetOf(main)->isEnabled());

    // An exception out of ShowModal itself (here from the close query it asks) passes to the caller, with the
    // form hidden and the other windows enabled again.
    dialog.OnCloseQuery = [](Object*, bool&) { throw Exception("cannot ask"); };
    EXPECT_THROW(ShowWith(dialog, [&] { ClickOn(*ok); }), Exception);
    EXPECT_FALSE(dialog.Modal());
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(widgetOf(main)->isEnabled());

    // Showing a form that is already showing, or modal, is refused and changes nothing.
    dialog.OnCloseQuery = nullptr;
    main.Hide();
    Form other{nullptr};
    other.Show();
    EXPECT_THROW(other.ShowModal(), EInvalidOperation);
    EXPECT_TRUE(other.Visible());
    EXPECT_EQ(ShowWith(dialog,
                       [&] {
                           EXPECT_THROW(dialog.ShowModal(), EInvalidOperation);
                           ClickOn(*ok);
                       }),
              mrOk);
}

TEST_F(ModalFormTest, CloseQueryAndOnCloseMayKeepTheFormOpen) {
    int asked = 0;
    bool allow = false;
    dialog.OnCloseQuery = [&](Object*, bool& canClose) {
        ++asked;
        canClose = allow;
    };
    std::vector<CloseAction> actions = {CloseAction::caNone, CloseAction::caHide};
    dialog.OnClose = [&](Object*, CloseAction& action) {
        action = actions.front();
        actions.erase(actions.begin());
    };
    // Each step runs once the loop has looked at what the one before did.
    std::vector<std::function<void()>> steps = {
        [&] { ClickOn(*ok); }, // refused by the close query
        [&] {
            EXPECT_TRUE(dialog.Modal());
            EXPECT_EQ(dialog.GetModalResult(), mrNone);
            allow = true;
            ClickOn(*abort); // allowed, but OnClose answers caNone
        },
        [&] {
            EXPECT_TRUE(dialog.Modal());
            ClickOn(*cancel);
        },
    };
    size_t next = 0;
    std::function<void()> runStep = [&] {
        steps.at(next++)();
        if (next < steps.size()) {
            QTimer::singleShot(0, widgetOf(dialog), runStep);
        }
    };
    const ModalResult result = ShowWith(dialog, runStep);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(ModalFormTest, AButtonsHandlerThatClearsTheResultKeepsTheFormOpen) {
    // OK's result is set before its handler runs; the first time, the handler takes it back.
    ok->OnClick = [this](Object*) {
        if (++okClicks == 1) {
            dialog.SetModalResult(mrNone);
        }
    };
    bool modalBetween = false;
    const ModalResult result = ShowWith(dialog, [&] {
        ClickOn(*ok);
        QTimer::singleShot(0, widgetOf(dialog), [&] {
            modalBetween = dialog.Modal() && dialog.Visible();
            ClickOn(*ok);
        });
    });
    EXPECT_TRUE(modalBetween);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(okClicks, 2);
}

TEST_F(ModalFormTest, AClickedButtonIsDrawnRaisedWhileItsHandlerRuns) {
    // OK is default and focused after the press: its outline, then the first ring of its face, which is light
    // on the top-left when raised and dark when pushed.
    bool pushedDuring = true;
    Color ringDuring = clNone;
    ok->OnClick = [&](Object*) {
        ProcessMessages();
        pushedDuring = ok->Pushed();
        ringDuring = GrabWindow(ok->Handle())->Pixel(1, 1);
    };
    EXPECT_EQ(ShowWith(dialog, [&] { ClickOn(*ok); }), mrOk);
    EXPECT_FALSE(pushedDuring);
    EXPECT_EQ(ringDuring, rgbOf(clBtnHighlight));
}

TEST_F(ModalFormTest, APrintingHandlerThatPumpsMessagesLetsAQueuedAbortThrough) {
    // The print window's pattern: OK prints page after page inside its click, with OK and Cancel disabled and
    // Abort enabled, pumping messages after each page; Abort sets a flag that stops the printing; the form
    // then closes with OK.
    ok->SetModalResult(mrNone);
    abort->SetModalResult(mrNone);
    abort->SetEnabled(false);
    bool abortFlag = false;
    int printed = 0;
    int cancelClicks = 0;
    cancel->OnClick = [&](Object*) { ++cancelClicks; };
    abort->OnClick = [&](Object*) {
        abortFlag = true;
        dialog.SetCaption("Aborting....");
    };
    ok->OnClick = [&](Object*) {
        ok->SetEnabled(false);
        cancel->SetEnabled(false);
        abort->SetEnabled(true);
        abortFlag = false;
        for (int page = 1; page <= 50 && !abortFlag; ++page) {
            ++printed;
            if (page == 2) {
                // The user presses Escape (Cancel is disabled) and then clicks Abort while page 2 prints.
                QTimer::singleShot(0, widgetOf(dialog), [&] {
                    KeyOnFocus(Qt::Key_Escape);
                    ClickOn(*abort);
                });
            }
            ProcessMessages();
        }
        ok->SetEnabled(true);
        cancel->SetEnabled(true);
        abort->SetEnabled(false);
        dialog.SetModalResult(mrOk);
    };
    const ModalResult result = ShowWith(dialog, [&] {
        edit->SetFocus();
        KeyOnFocus(Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(abortFlag);
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(cancelClicks, 0);
    EXPECT_EQ(dialog.Caption(), "Aborting....");
    EXPECT_FALSE(abort->Enabled());
}

TEST_F(ModalFormTest, ModalFormsNest) {
    Form inner{nullptr};
    inner.SetBounds(0, 0, 200, 100);
    GlyphButton* innerOk = MakeButton(inner, "Yes", 10);
    innerOk->SetModalResult(mrYes);
    ModalResult innerResult = mrNone;
    bool outerEnabledInside = true;
    bool outerEnabledAfter = false;
    abort->SetModalResult(mrNone);
    abort->OnClick = [&](Object*) {
        innerResult = ShowWith(inner, [&] {
            outerEnabledInside = widgetOf(dialog)->isEnabled();
            EXPECT_FALSE(widgetOf(main)->isEnabled());
            ClickOn(*innerOk);
        });
        outerEnabledAfter = widgetOf(dialog)->isEnabled();
    };
    const ModalResult result = ShowWith(dialog, [&] {
        ClickOn(*abort);
        EXPECT_TRUE(dialog.Modal());
        EXPECT_FALSE(widgetOf(main)->isEnabled());
        KeyOnFocus(Qt::Key_Escape);
    });
    EXPECT_EQ(innerResult, mrYes);
    EXPECT_FALSE(outerEnabledInside);
    EXPECT_TRUE(outerEnabledAfter);
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(widgetOf(main)->isEnabled());
}

TEST_F(ModalFormTest, QuittingTheApplicationEndsTheModalLoops) {
    Form inner{nullptr};
    ModalResult outerResult = mrNone;
    ModalResult innerResult = mrNone;
    QTimer::singleShot(
        0, [&] { outerResult = ShowWith(dialog, [&] { innerResult = ShowWith(inner, [] { QuitApplication(); }); }); });
    RunApplication();
    EXPECT_EQ(innerResult, mrCancel);
    EXPECT_EQ(outerResult, mrCancel);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(widgetOf(main)->isEnabled());
    // The quit is not held over: the next modal form waits for its result as before.
    EXPECT_EQ(ShowWith(dialog, [&] { ClickOn(*ok); }), mrOk);
}

TEST_F(ModalFormTest, AFormFreedWhileModalEndsItsWaitWithCancel) {
    auto* doomed = new Form(nullptr);
    const ModalResult result = ShowWith(*doomed, [&] {
        EXPECT_FALSE(widgetOf(main)->isEnabled());
        // Freed from a timer's handler while the loop waits.
        QTimer::singleShot(0, [doomed] { delete doomed; });
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(widgetOf(main)->isEnabled());
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(ModalFormTest, TheModalLoopSleepsWhileNothingComes) {
    const auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = 0;
    const ModalResult result = ShowWith(dialog, [&] {
        cpuStart = CpuSeconds();
        QTimer::singleShot(300, widgetOf(dialog), [&] { dialog.SetModalResult(mrIgnore); });
    });
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    EXPECT_EQ(result, mrIgnore);
    EXPECT_GE(wall, 0.29);
    // A spinning loop would use about as much processor time as it took.
    EXPECT_LT(cpu, wall / 4);
}

TEST_F(ModalFormTest, TheButtonThatEnterClicksHasADarkOutline) {
    const Color frame = rgbOf(clWindowFrame);
    const Color light = rgbOf(clBtnHighlight);
    std::vector<std::string> seen;
    auto corner = [](GlyphButton& button) { return GrabWindow(button.Handle())->Pixel(0, 0); };
    ShowWith(dialog, [&] {
        // The edit box has the focus: the default button is outlined.
        edit->SetFocus();
        ProcessMessages();
        EXPECT_EQ(corner(*ok), frame);
        EXPECT_EQ(corner(*abort), light);
        // A focused button takes Enter, and the outline, from the default button.
        abort->SetFocus();
        ProcessMessages();
        EXPECT_EQ(corner(*ok), light);
        EXPECT_EQ(corner(*abort), frame);
        // Back on the edit box: the default button again.
        edit->SetFocus();
        ProcessMessages();
        EXPECT_EQ(corner(*ok), frame);
        EXPECT_EQ(corner(*abort), light);
        // No default button on the form: no outline at all.
        ok->SetDefault(false);
        abort->SetFocus();
        ProcessMessages();
        EXPECT_EQ(corner(*ok), light);
        EXPECT_EQ(corner(*abort), light);
        dialog.Close();
    });
}

} // namespace
} // namespace kx::fw
