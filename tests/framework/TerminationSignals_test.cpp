// Ending the application: TerminateApplication before and during the message loop, and real SIGTERM, SIGHUP
// and SIGINT sent to the test process closing the main form through its normal close (a refused close keeps
// the loop running), or ending the application when there is no main form.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace kx::fw {
namespace {

class TerminationTest : public ::testing::Test {
protected:
    // Each test starts from the default handling, also when the test program was started with some of the
    // signals ignored (as a background job is).
    void SetUp() override {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(kSignals[i], &byDefault, &inherited[i]);
        }
        ProcessMessages();
    }

    void TearDown() override {
        RestoreTerminationSignals();
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &inherited[i], nullptr);
        }
        ResetApplicationTerminatedForTests();
        SetMainForm(nullptr);
        ProcessMessages();
    }

    // Runs the application's loop with a safety timer that ends it after ten seconds; answers whether the
    // loop ended by itself.
    bool RunLoop(const std::function<void()>& whileRunning) {
        bool timedOut = false;
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(0);
        });
        safety.start(10000);
        QTimer::singleShot(0, whileRunning);
        RunApplication();
        return !timedOut;
    }

    // Lets the notifier see the byte the signal handler wrote.
    static void Deliver() {
        for (int i = 0; i < 20; ++i) {
            WaitMessage(10);
            ProcessMessages();
        }
    }

    static constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};
    struct sigaction inherited[3] = {};
    Form form{nullptr};
    int queries = 0;
    bool allowClose = false;
};

TEST_F(TerminationTest, TerminateBeforeTheLoopMakesItReturnAtOnceAndDuringItEndsIt) {
    EXPECT_FALSE(ApplicationTerminated());
    TerminateApplication();
    EXPECT_TRUE(ApplicationTerminated());
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_EQ(RunApplication(), 0);
    EXPECT_FALSE(ran);
    ProcessMessages();

    ResetApplicationTerminatedForTests();
    EXPECT_TRUE(RunLoop([] { TerminateApplication(); }));
    EXPECT_TRUE(ApplicationTerminated());
}

TEST_F(TerminationTest, EachSignalClosesTheMainFormThroughItsCloseQuery) {
    form.OnCloseQuery = [this](Object*, bool& canClose) {
        ++queries;
        canClose = allowClose;
    };
    form.Show();
    SetMainForm(&form);
    CloseMainFormOnTerminationSignals();
    CloseMainFormOnTerminationSignals(); // twice is once

    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        queries = 0;
        // Refused: the loop goes on (the safety timer would end it), until the program ends it.
        allowClose = false;
        bool refusedLoopEnded = RunLoop([&] {
            std::raise(signal);
            QTimer::singleShot(200, [] { QuitApplication(); });
        });
        EXPECT_TRUE(refusedLoopEnded);
        EXPECT_EQ(queries, 1);
        EXPECT_TRUE(form.Visible());

        // Allowed: the main form's close ends the loop.
        allowClose = true;
        EXPECT_TRUE(RunLoop([&] { std::raise(signal); }));
        EXPECT_EQ(queries, 2);
    }
}

TEST_F(TerminationTest, ASignalDuringStartUpEndsTheLoopAsSoonAsItStarts) {
    form.OnCloseQuery = [this](Object*, bool& canClose) {
        ++queries;
        canClose = true;
    };
    form.Show();
    SetMainForm(&form);
    CloseMainFormOnTerminationSignals();
    std::raise(SIGTERM);
    Deliver();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(RunApplication(), 0);
}

TEST_F(TerminationTest, ASignalTheProgramWasStartedToIgnoreStaysIgnored) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    sigaction(SIGHUP, &ignore, &before);
    form.OnCloseQuery = [this](Object*, bool&) { ++queries; };
    form.Show();
    SetMainForm(&form);
    CloseMainFormOnTerminationSignals();

    std::raise(SIGHUP);
    Deliver();
    EXPECT_EQ(queries, 0);
    EXPECT_FALSE(ApplicationTerminated());
    std::raise(SIGTERM);
    Deliver();
    EXPECT_EQ(queries, 1) << "the others still close the main form";

    RestoreTerminationSignals();
    struct sigaction after = {};
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST_F(TerminationTest, WithoutAMainFormASignalTerminatesTheApplication) {
    CloseMainFormOnTerminationSignals();
    EXPECT_TRUE(RunLoop([] { std::raise(SIGINT); }));
    EXPECT_TRUE(ApplicationTerminated());
}

TEST_F(TerminationTest, RestoringGivesTheSignalsTheirFormerHandling) {
    struct sigaction before = {};
    sigaction(SIGHUP, nullptr, &before);
    CloseMainFormOnTerminationSignals();
    struct sigaction during = {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    RestoreTerminationSignals();
    struct sigaction after = {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The title names the application without touching the windows' titles: Qt appends a display name, once one
// is set, to every window's title in the window system ("Options - Morvil Kestralogix"). A display name that
// follows the application's name is one that was never set.
TEST(ApplicationTitleTest, NamesTheApplicationAndLeavesEachWindowWithItsCaption) {
    SetApplicationTitle("Morvil Kestralogix");
    EXPECT_EQ(ApplicationTitle(), "Morvil Kestralogix");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Morvil Kestralogix");
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe");
    QCoreApplication::setApplicationName("Morvil Kestralogix");

    Form options(nullptr);
    options.SetCaption("Options");
    options.Show();
    ProcessMessages();
    const QWidget* window = qt::PeerOf(options.Handle())->window();
    EXPECT_EQ(window->windowTitle().toStdString(), "Options");
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->title().toStdString(), "Options");
}

} // namespace
} // namespace kx::fw
