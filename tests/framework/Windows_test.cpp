// The window table and messaging: handles, posted and sent messages, exceptions in window procedures,
// window timers, window order and the process-messages pump.
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Both codes lie in the range 0x7F00 to 0x7F10 that Logger handles itself, and so do the kNotice +
// 1 to kNotice + 3 used below (up to 0x7F0B). A new test code must stay inside it to be recorded.
constexpr uint32_t kNotice = 0x7F08;
constexpr uint32_t kFailing = 0x7F00;

class Logger : public CustomControl {
public:
    using CustomControl::CustomControl;
    std::vector<Message> received;

    void WndProc(Message& message) override {
        // This test has to come first: kFailing is 0x7F00, the lower bound of the range below, and
        // would otherwise be recorded and answered with 42.
        if (message.Msg == kFailing) {
            throw Exception("failed on purpose");
        }
        // Messages outside the range go to the base class, so received holds test messages only
        // and can be counted exactly.
        if (message.Msg >= 0x7F00 && message.Msg <= 0x7F10) {
            received.push_back(message);
            message.Result = 42;
            return;
        }
        CustomControl::WndProc(message);
    }
};

class WindowsTest : public ::testing::Test {
protected:
    WindowsTest() {
        logger = Create<Logger>(&form);
        logger->SetParent(&form);
        logger->SetBounds(10, 10, 50, 20);
        // The handler captures this, so the destructor must put the previous one back before
        // failures and the other members are destroyed.
        previous = SetExceptionHandler([this](Object* sender, const std::exception& error) {
            failures.push_back({sender, error.what()});
        });
    }
    ~WindowsTest() override { SetExceptionHandler(previous); }

    Form form{nullptr};
    Logger* logger;
    ExceptionHandler previous;
    std::vector<std::pair<Object*, std::string>> failures;
};

// Pumps until Done() or Limit milliseconds have passed.
template <class Done> bool pumpUntil(Done done, uint32_t limit = 2000) {
    // The elapsed time is an unsigned difference, which stays right when the tick count wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t start = GetTickCount();
    while (!done() && GetTickCount() - start < limit) {
        ProcessMessages();
    }
    // Asking once more lets a condition count that came true during the last pump, even if the
    // limit has passed by then.
    return done();
}

TEST_F(WindowsTest, HandlesNameTheirControlAndAreNeverReused) {
    const WindowHandle first = logger->Handle();
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_EQ(FindControl(first), logger);
    EXPECT_EQ(GetParent(first), form.Handle());

    logger->RecreateWnd();
    const WindowHandle second = logger->Handle();
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(FindControl(first), nullptr);
    // A dead handle gives 0 instead of the 42 Logger answers with, so nothing was delivered to the
    // control's new window.
    EXPECT_EQ(SendMessage(first, kNotice, 0, 0), 0);
    EXPECT_FALSE(PostMessage(first, kNotice, 0, 0));

    logger->DestroyHandle();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_FALSE(logger->HandleAllocated());
}

TEST_F(WindowsTest, PostedMessagesArriveInOrderOnceTheQueueRuns) {
    const WindowHandle handle = logger->Handle();
    EXPECT_TRUE(PostMessage(handle, kNotice, 1, 10));
    EXPECT_TRUE(PostMessage(handle, kNotice + 1, 2, -20));
    EXPECT_TRUE(logger->received.empty());
    ProcessMessages();
    ASSERT_EQ(logger->received.size(), 2u);
    EXPECT_EQ(logger->received[0].WParam, 1u);
    EXPECT_EQ(logger->received[0].LParam, 10);
    EXPECT_EQ(logger->received[1].Msg, kNotice + 1);
    EXPECT_EQ(logger->received[1].LParam, -20);
}

TEST_F(WindowsTest, MessagesQueuedForAWindowThatGoesAreDropped) {
    PostMessage(logger->Handle(), kNotice, 0, 0);
    // The control lives on under a new handle, but the message was queued for the old one and does
    // not move across.
    logger->RecreateWnd();
    ProcessMessages();
    EXPECT_TRUE(logger->received.empty());

    int calls = 0;
    const WindowHandle hidden = AllocateHWnd([&](Message&) { ++calls; });
    PostMessage(hidden, kNotice, 0, 0);
    DeallocateHWnd(hidden);
    ProcessMessages();
    EXPECT_EQ(calls, 0);
}

TEST_F(WindowsTest, SentMessagesRunAtOnceAndExceptionsGoToTheHandler) {
    EXPECT_EQ(SendMessage(logger->Handle(), kNotice, 7, 0), 42);
    ASSERT_EQ(logger->received.size(), 1u);

    // The exception leaves WndProc before a Result is set; the sender gets 0 and the handler gets
    // the control.
    EXPECT_EQ(SendMessage(logger->Handle(), kFailing, 0, 0), 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, logger);
    EXPECT_EQ(failures[0].second, "failed on purpose");

    // Perform calls the procedure directly: the exception reaches the caller.
    EXPECT_THROW(logger->Perform(kFailing, 0, 0), Exception);

    // Posted: delivered from the queue, the exception is handled there too.
    PostMessage(logger->Handle(), kFailing, 0, 0);
    ProcessMessages();
    // One failure from the send and one from the post; the Perform call in between added none.
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(WindowsTest, HiddenWindowsReceivePostedAndSentMessagesAndMayFreeThemselves) {
    std::vector<uint32_t> seen;
    WindowHandle hidden = 0;
    // The procedure captures hidden by reference because the handle is assigned only after
    // AllocateHWnd returns; a copy would still be 0 when it frees the window.
    hidden = AllocateHWnd([&](Message& m) {
        seen.push_back(m.Msg);
        m.Result = 5;
        if (m.Msg == kNotice + 2) {
            DeallocateHWnd(hidden);
        }
    });
    EXPECT_EQ(FindControl(hidden), nullptr);
    EXPECT_EQ(SendMessage(hidden, kNotice, 0, 0), 5);
    PostMessage(hidden, kNotice + 1, 0, 0);
    PostMessage(hidden, kNotice + 2, 0, 0);
    PostMessage(hidden, kNotice + 3, 0, 0);
    ProcessMessages();
    // kNotice + 3 was already queued when the window freed itself while handling kNotice + 2, so
    // it is dropped.
    EXPECT_EQ(seen, (std::vector<uint32_t>{kNotice, kNotice + 1, kNotice + 2}));
    EXPECT_FALSE(IsWindow(hidden));
}

TEST_F(WindowsTest, TimersTickUntilKilledAndEndWithTheirWindow) {
    std::vector<uintptr_t> ticks;
    const WindowHandle hidden = AllocateHWnd([&](Message& m) {
        if (m.Msg == WM_TIMER) {
            ticks.push_back(m.WParam);
        }
    });
    ASSERT_TRUE(SetTimer(hidden, 7, 10));
    EXPECT_TRUE(pumpUntil([&] { return ticks.size() >= 3; }));
    EXPECT_EQ(ticks.front(), 7u);
    EXPECT_TRUE(KillTimer(hidden, 7));
    EXPECT_FALSE(KillTimer(hidden, 7));
    ticks.clear();
    // The condition is never true, so this pumps for the full 100 ms, about ten intervals of the
    // killed timer.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(ticks.empty());

    ASSERT_TRUE(SetTimer(hidden, 1, 10));
    DeallocateHWnd(hidden);
    EXPECT_FALSE(KillTimer(hidden, 1));
    EXPECT_FALSE(SetTimer(hidden, 1, 10));

    // A control's timer ends when its window is re-created.
    const WindowHandle window = logger->Handle();
    ASSERT_TRUE(SetTimer(window, 3, 10));
    logger->RecreateWnd();
    // The handle taken before the re-creation is used on purpose, since the timer belonged to that
    // window.
    EXPECT_FALSE(KillTimer(window, 3));
}

TEST_F(WindowsTest, TheWindowOrderPutsLaterControlsAbove) {
    auto* second = Create<Logger>(&form);
    second->SetParent(&form);
    auto* third = Create<Logger>(&form);
    third->SetParent(&form);
    const WindowHandle a = logger->Handle();
    const WindowHandle b = second->Handle();
    const WindowHandle c = third->Handle();
    // From top to bottom the order is c, b, a; GW_HWNDPREV steps up and GW_HWNDNEXT steps down.
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), 0u);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), c);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    EXPECT_EQ(GetWindow(form.Handle(), GW_CHILD), c);
    // The order becomes b, a, c, so the last window seen from b changes from a to c.
    third->SendToBack();
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
}

TEST_F(WindowsTest, AControlWithoutParentHasNoWindow) {
    Logger orphan(nullptr);
    // Asking for the handle throws instead of creating a window, and the failed attempt leaves
    // none allocated.
    EXPECT_THROW(orphan.Handle(), EInvalidOperation);
    EXPECT_FALSE(orphan.HandleAllocated());
}

} // namespace
} // namespace kx::fw
