// A form's life on real offscreen windows: OnCreate once after loading, OnDestroy once while the components
// live, the close query and the close actions, the window's close box going through Close, a form freed by
// its own close handler only once that handler is done, and the main form's close ending the application.
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A form that says when it is gone.
class WatchedForm : public Form {
public:
    WatchedForm(Component* owner, bool* gone) : Form(owner), gone_(gone) {}
    ~WatchedForm() override { *gone_ = true; }

private:
    bool* gone_;
};

class FormLifeTest : public ::testing::Test {
protected:
    FormLifeTest() {
        previous =
            SetExceptionHandler([this](Object*, const std::exception& error) { handled.emplace_back(error.what()); });
    }
    ~FormLifeTest() override { SetExceptionHandler(previous); }

    // Closes the form as the user would: the close box of its window.
    static void ClickCloseBox(Form& form) { qt::PeerOf(form.Handle())->close(); }

    ExceptionHandler previous;
    std::vector<std::string> handled;
};

TEST_F(FormLifeTest, OnCreateRunsOnceAfterLoadingAndWhatItRaisesGoesToTheHandler) {
    Form form(nullptr);
    std::vector<std::string> seen;
    form.BeginLoading();
    Panel* panel = Create<Panel>(&form);
    panel->SetName("panel");
    form.OnCreate = [&](Object*) {
        // The components made while loading are in place.
        seen.push_back(form.FindComponent("panel") ? "create with panel" : "create without panel");
        throw Exception("create failed");
    };
    form.EndLoading();
    EXPECT_TRUE(seen.empty()) << "loading alone does not create";

    form.DoCreate();
    form.DoCreate();
    EXPECT_EQ(seen, std::vector<std::string>{"create with panel"});
    EXPECT_EQ(handled, std::vector<std::string>{"create failed"});
}

TEST_F(FormLifeTest, OnDestroyRunsOnceWhileTheComponentsStillLive) {
    struct Case {
        const char* name;
        bool destroyFirst; // DoDestroy called by the form's maker before freeing it
    };
    for (const Case& c : {Case{"by the destructor", false}, Case{"called first", true}}) {
        SCOPED_TRACE(c.name);
        handled.clear();
        auto* form = new Form(nullptr);
        Create<Panel>(form)->SetName("panel");
        int destroyed = 0;
        bool panelSeen = false;
        form->OnDestroy = [&](Object*) {
            ++destroyed;
            panelSeen = form->FindComponent("panel") != nullptr;
            throw Exception("destroy failed");
        };
        if (c.destroyFirst) {
            form->DoDestroy();
        }
        delete form;
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(panelSeen);
        EXPECT_EQ(handled, std::vector<std::string>{"destroy failed"});
    }
}

TEST_F(FormLifeTest, EachCloseActionThroughCloseAndThroughTheCloseBox) {
    struct Case {
        const char* name;
        bool refuse; // OnCloseQuery says no
        CloseAction action;
        bool closeBox;
        bool visibleAfter;
        WindowState stateAfter;
        bool freed;
    };
    const Case cases[] = {
        {"hide", false, CloseAction::caHide, false, false, WindowState::wsNormal, false},
        {"hide by the close box", false, CloseAction::caHide, true, false, WindowState::wsNormal, false},
        {"nothing", false, CloseAction::caNone, false, true, WindowState::wsNormal, false},
        {"minimise", false, CloseAction::caMinimize, true, true, WindowState::wsMinimized, false},
        {"free", false, CloseAction::caFree, false, true, WindowState::wsNormal, true},
        {"free by the close box", false, CloseAction::caFree, true, true, WindowState::wsNormal, true},
        {"refused", true, CloseAction::caFree, false, true, WindowState::wsNormal, false},
        {"refused at the close box", true, CloseAction::caHide, true, true, WindowState::wsNormal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        auto* form = new WatchedForm(nullptr, &gone);
        form->SetBounds(20, 20, 200, 150);
        std::vector<std::string> calls;
        form->OnCloseQuery = [&, c](Object* sender, bool& canClose) {
            EXPECT_EQ(sender, form);
            EXPECT_TRUE(canClose);
            calls.emplace_back("query");
            canClose = !c.refuse;
        };
        form->OnClose = [&, c](Object*, CloseAction& action) {
            EXPECT_EQ(action, CloseAction::caHide) << "a plain form hides by default";
            calls.emplace_back("close");
            action = c.action;
        };
        form->Show();
        ProcessMessages();

        if (c.closeBox) {
            ClickCloseBox(*form);
        } else {
            form->Close();
        }
        const std::vector<std::string> expected =
            c.refuse ? std::vector<std::string>{"query"} : std::vector<std::string>{"query", "close"};
        EXPECT_EQ(calls, expected);
        if (c.freed) {
            // Not at once: the close may be inside one of the form's own handlers.
            EXPECT_FALSE(gone);
            ProcessMessages();
            EXPECT_TRUE(gone);
            continue;
        }
        ProcessMessages();
        EXPECT_FALSE(gone);
        EXPECT_EQ(form->Visible(), c.visibleAfter);
        EXPECT_EQ(qt::PeerOf(form->Handle())->isVisible(), c.visibleAfter);
        EXPECT_EQ(form->GetWindowState(), c.stateAfter);
        delete form;
    }
}

TEST_F(FormLifeTest, AFormFreedByItsOwnCloseHandlerGoesOnlyAfterTheHandlerReturns) {
    bool gone = false;
    auto* form = new WatchedForm(nullptr, &gone);
    auto* panel = Create<Panel>(form);
    panel->SetParent(form);
    std::string seenAfterClose;
    // The close comes from a message to the form, as the close box's does; its handler asks to be freed and
    // then goes on using the form and its controls.
    form->OnClose = [&](Object*, CloseAction& action) {
        action = CloseAction::caFree;
        form->SetCaption("closing");
        seenAfterClose = form->Caption();
    };
    form->Show();
    ProcessMessages();

    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(gone);
    ProcessMessages();
    EXPECT_TRUE(gone);
    EXPECT_EQ(seenAfterClose, "closing");

    // Freed from inside a child's click, the form and the child outlive the handler.
    gone = false;
    form = new WatchedForm(nullptr, &gone);
    panel = Create<Panel>(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 50, 50);
    form->OnClose = [&](Object*, CloseAction& action) { action = CloseAction::caFree; };
    panel->OnClick = [&](Object*) {
        form->Close();
        panel->SetCaption("still here");
        seenAfterClose = panel->Caption();
    };
    form->Show();
    ProcessMessages();
    panel->PerformClick();
    EXPECT_FALSE(gone);
    EXPECT_EQ(seenAfterClose, "still here");
    ProcessMessages();
    EXPECT_TRUE(gone);
}

TEST_F(FormLifeTest, ClosingTheMainFormEndsTheApplication) {
    Form form(nullptr);
    int closes = 0;
    form.OnClose = [&](Object*, CloseAction& action) {
        ++closes;
        EXPECT_EQ(action, CloseAction::caHide);
    };
    form.Show();
    ProcessMessages();
    SetMainForm(&form);
    EXPECT_EQ(MainForm(), &form);

    // The close box is used while the loop runs; the loop ends through the close, or through the
    // safety timer when the close did not end it.
    bool timedOut = false;
    const WindowHandle safety = AllocateHWnd([&](Message& message) {
        if (message.Msg == WM_TIMER) {
            timedOut = true;
            QuitApplication();
        }
    });
    SetTimer(safety, 1, 10000);
    PostMessage(form.Handle(), WM_CLOSE, 0, 0);
    RunApplication();
    DeallocateHWnd(safety);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(closes, 1);
    // The main form is not hidden by its close: the application ends with it shown.
    EXPECT_TRUE(form.Visible());
    SetMainForm(nullptr);
}

TEST_F(FormLifeTest, QuittingEndsTheLoopWithoutClosingAnyWindow) {
    // Two forms shown, one of which refuses to close: quitting asks neither of them, hides neither, and a
    // quit asked for while no loop runs does not end the next loop before it starts.
    struct Case {
        const char* name;
        bool quitBeforeTheLoop;
    };
    for (const Case& c : {Case{"from inside the loop", false}, Case{"asked once before the loop too", true}}) {
        SCOPED_TRACE(c.name);
        Form plain(nullptr);
        Form refusing(nullptr);
        int queries = 0;
        int closes = 0;
        plain.OnCloseQuery = [&](Object*, bool&) { ++queries; };
        refusing.OnCloseQuery = [&](Object*, bool& canClose) {
            ++queries;
            canClose = false;
        };
        plain.OnClose = [&](Object*, CloseAction&) { ++closes; };
        refusing.OnClose = plain.OnClose;
        plain.Show();
        refusing.Show();
        ProcessMessages();
        if (c.quitBeforeTheLoop) {
            QuitApplication();
        }

        bool quitSent = false;
        bool timedOut = false;
        const WindowHandle driver = AllocateHWnd([&](Message& message) {
            if (message.Msg == WM_USER) {
                quitSent = true;
                QuitApplication();
            } else if (message.Msg == WM_TIMER) {
                timedOut = true;
                QCoreApplication::exit(0);
            }
        });
        SetTimer(driver, 1, 10000);
        PostMessage(driver, WM_USER, 0, 0);
        RunApplication();
        DeallocateHWnd(driver);

        EXPECT_TRUE(quitSent) << "the loop ran until the quit";
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(queries, 0);
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(qt::PeerOf(plain.Handle())->isVisible());
        EXPECT_TRUE(qt::PeerOf(refusing.Handle())->isVisible());
    }

    // A quit asked for while no loop runs is dropped: a modal loop (a message box's) still runs to its end.
    QuitApplication();
    QEventLoop modal;
    QTimer::singleShot(0, &modal, [&] { modal.exit(7); });
    EXPECT_EQ(modal.exec(), 7);
}

TEST_F(FormLifeTest, TheMainFormIsForgottenWhenItGoes) {
    auto* form = new Form(nullptr);
    SetMainForm(form);
    delete form;
    EXPECT_EQ(MainForm(), nullptr);
    EXPECT_FALSE(IsApplicationMinimized());
}

TEST_F(FormLifeTest, TheApplicationMinimisesOnceTheCurrentMessageIsDone) {
    Form form(nullptr);
    form.Show();
    ProcessMessages();
    SetMainForm(&form);
    EXPECT_FALSE(IsApplicationMinimized());
    PostApplicationMinimize();
    EXPECT_FALSE(IsApplicationMinimized());
    ProcessMessages();
    EXPECT_TRUE(IsApplicationMinimized());
    EXPECT_EQ(form.GetWindowState(), WindowState::wsMinimized);
    SetMainForm(nullptr);
}

} // namespace
} // namespace kx::fw

namespace kx::fw {
namespace {

// A panel that, when its form hides, frees the control it was given.
class FreesOnHide : public Panel {
public:
    using Panel::Panel;
    Control* victim = nullptr;
    int notices = 0;
    void WndProc(Message& message) override {
        if (message.Msg == CM_FORMHIDDEN) {
            ++notices;
            delete victim;
            victim = nullptr;
        }
        Panel::WndProc(message);
    }
};

TEST(FormHiddenNoticeTest, EveryControlStillThereHearsThatItsFormHidOnce) {
    Form form(nullptr);
    form.SetBounds(0, 0, 200, 150);
    auto* first = Create<FreesOnHide>(&form);
    first->SetParent(&form);
    auto* inner = Create<FreesOnHide>(&form);
    inner->SetParent(first);
    auto* second = Create<FreesOnHide>(&form);
    second->SetParent(&form);
    // The first to hear frees a control that was gathered to hear it too.
    first->victim = second;
    form.Show();
    ProcessMessages();
    form.Hide();
    ProcessMessages();
    EXPECT_FALSE(IsLiveObject(second));
    EXPECT_EQ(first->notices, 1);
    EXPECT_EQ(inner->notices, 1);
}

} // namespace
} // namespace kx::fw
