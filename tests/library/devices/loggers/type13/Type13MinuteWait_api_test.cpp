// The minute wait of a running type-13/14 logger through the loaded library, with one real wait over the line:
// while a run is in progress (status bits 1 and 3) a logger may log a reading as its clock turns the minute, so
// a request due when the logger's clock shows second 57 or later waits until the minute has turned. A stopped
// logger is asked at once.
//
// kx-logger13 starts its clock at 10:00:45 as it starts, and runs it on with real time; its request log counts
// milliseconds from the same moment (a hair after the clock was set), so the logger's clock turns 10:01 at 15000
// in the log. A first call (an information read) sets the library's idea of the logger's clock; the test then
// waits until the logger shows 10:00:58 and asks for the readings. The running logger has logged one reading a
// minute from 09:30 (the first at the start) and logs the one of 10:01 as its clock turns: the readings the
// library gives are those it holds when the library asks, after the wait.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"
#include "tools/skeleton/PeerThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kx::test::logger13api;

constexpr uint32_t kAll = 0xFFFFFFFFu;
// Log milliseconds at which the logger's clock turns 10:01, and at which the test asks (10:00:58.3).
constexpr uint64_t kTurnMs = 15000;
constexpr uint64_t kAskMs = 13300;

uint64_t NowMs() {
    return kx::tools::MonotonicMicros() / 1000;
}

uint64_t MsOf(const Heard& heard) {
    return std::stoull(heard.line);
}

struct Case {
    const char* name;
    std::string scenario;
    bool waits;
    std::vector<double> values; // the readings given, one a minute from 09:30
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Logging (bits 1 and 3) since 09:30, the value 100 (6.0 C): 09:30 to 10:01 after the wait, 32 readings.
        {"running",
         "type 13\nstatus 0x8E\nlogging on\ncurrent 100\ninterval 1\nstart 2024-06-20T09:30:00\n"
         "clock 2024-06-20T10:00:45\n",
         true, std::vector<double>(32, 6.0)},
        // Stopped (bit 1 clear) with three readings.
        {"stopped",
         "type 13\nstatus 0x8C\ninterval 1\nstart 2024-06-20T09:30:00\nclock 2024-06-20T10:00:45\n"
         "reading 100 102 104\n",
         false,
         {6.0, 7.0, 8.0}},
    };
    return cases;
}

class Type13MinuteWait : public Logger13ThroughTheLibrary, public testing::WithParamInterface<size_t> {
protected:
    Type13MinuteWait() { port = 104; }
};

TEST_P(Type13MinuteWait, ARunningLoggerIsAskedOnlyOnceItsMinuteHasTurned) {
    const Case& c = Cases()[GetParam()];
    ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));

    InfoRecords r(1);
    ASSERT_EQ(getInfo(handle, nullptr, nullptr, r.download.data(), 1, r.pointers.data(), nullptr, nullptr, 0), 1)
        << std::hex << LastError() << " " << Context();
    const uint64_t returned = NowMs();
    const std::vector<Heard> before = Log();
    ASSERT_FALSE(before.empty());
    // The logger's start on this test's clock: the last request's log time is no later than now.
    const uint64_t startMs = returned - MsOf(before.back());
    ASSERT_LT(MsOf(before.back()), kAskMs - 500) << "the information read ended too late: " << LogText();
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(startMs + kAskMs)));

    const uint64_t asked = NowMs() - startMs;
    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(2, 1, entries, 100);
    ASSERT_EQ(getReadingsEx(handle, 2, &record, 0, 0, kAll, 0), 1) << std::hex << LastError() << " " << Context();
    const std::vector<Reading> readings = Entries(2, record, entries);

    const std::vector<Heard> after = Log();
    ASSERT_GT(after.size(), before.size());
    const uint64_t first = MsOf(after[before.size()]);
    if (c.waits) {
        // Not before the logger's minute has turned, and after a wait of 3 seconds at most (the call's own start
        // on the line, some half a second on any logger, apart).
        EXPECT_GE(first, kTurnMs - 100) << LogText();
        EXPECT_LT(first - asked, 3000u + 1500u) << LogText();
    } else {
        EXPECT_LT(first, kTurnMs - 100) << LogText();
    }
    // Every request of the call after that one went out without a wait of its own.
    for (size_t i = before.size() + 1; i < after.size(); ++i) {
        EXPECT_LT(MsOf(after[i]) - MsOf(after[i - 1]), 1000u) << after[i].line;
    }

    ASSERT_EQ(readings.size(), c.values.size());
    const When start{2024, 6, 20, 9, 30, 0};
    for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(readings[i].value, c.values[i]) << i;
        const auto minutes = static_cast<uint16_t>(30 + i);
        EXPECT_EQ(readings[i].time, (When{start.year, start.month, start.day, static_cast<uint16_t>(9 + minutes / 60),
                                          static_cast<uint16_t>(minutes % 60), 0}))
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Loggers, Type13MinuteWait, testing::Range(size_t{0}, Cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(Cases()[info.param].name);
                         });

} // namespace
