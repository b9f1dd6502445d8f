// Writing a type-1 logger's settings through the loaded library (flag 1: written now): kx-logger1 at the far
// end, its memory read back afterwards by the simulator's own scenario reader and memory builder from the
// state it saves, every write checked against the logger's pages in its request log, and the settings read
// back through the library.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger1api;
namespace sim = kx::tools::logger1;

constexpr uint16_t kStartAsked = 0x0002;
constexpr uint16_t kStartByPercentage = 0x0020;

// Generation 3 revision 1 (32-byte pages, 16 bytes a write), two sensors, 4096 bytes of readings (2048
// readings a channel).
std::string Logger() {
    return "generation 3\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
           "description \"Cold store 4\"\nmemory-word 0x1000\nchannel 0 sensor 1\nchannel 1 sensor 2\n"
           "interval 10\nstart 2024-06-02T00:00:00\nreading 100 90\nreading 101 91\n";
}

struct SetCase {
    const char* name;
    uint16_t stateWord;
    When startOrDelay; // the start (state 8) or the delay (state 16: its day, hour and minute fields)
    uint32_t interval;
    uint32_t used;     // readings a channel to log
    double percentage; // instead of `used` when above 0
    uint32_t item55;   // the interval as the logger keeps it (minutes)
    uint32_t item60;   // the bytes to log (both channels)
};

TEST_F(Logger1ThroughTheLibrary, SettingsWrittenAreTheLoggersAndReadBack) {
    port = 65;
    const SetCase cases[] = {
        {"a start at a time", 8, {2024, 6, 4, 12, 30, 0}, 300, 500, 0, 5, 1000},
        {"a start after a delay of a day and two hours", 16, {0, 0, 1, 2, 0, 0}, 600, 100, 0, 10, 200},
        {"half the memory by percentage", 8, {2024, 6, 5, 8, 0, 0}, 120, 0, 50.0, 2, 2048},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        InfoRecords r(2);
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 2, r.pointers.data(),
                          r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << LastError();
        const size_t before = Log().size();
        uint8_t* settings = r.memory.data();
        kx::platform::StoreLE32(settings + 20, c.interval);
        kx::platform::StoreLE16(settings + 24, c.stateWord);
        kx::platform::StoreLE16(settings + 28, c.percentage > 0 ? kStartAsked | kStartByPercentage : kStartAsked);
        PutTime(settings + 38, c.startOrDelay);
        kx::platform::StoreLE32(settings + 30, c.used);
        std::memcpy(settings + 66, &c.percentage, 8);
        ASSERT_EQ(setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 2, r.pointers.data(),
                          r.timing.data(), r.display.data(), 1),
                  1)
            << std::hex << LastError() << " " << Context() << "\n"
            << LogText();

        // No write crosses a page of the logger's memory, nor carries more than the logger takes.
        const std::vector<Heard> log = Log();
        size_t writes = 0;
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].command != 0xF0 && log[i].command != 0xE7) {
                continue;
            }
            ++writes;
            const uint32_t address = log[i].Word("address").value_or(0);
            const uint32_t length = log[i].Word("length").value_or(0);
            EXPECT_GE(length, 1u) << log[i].line;
            EXPECT_LE(length, sim::WriteMost({3, 1, 0})) << log[i].line;
            EXPECT_EQ(address / sim::PageSize(3), (address + length - 1) / sim::PageSize(3)) << log[i].line;
            EXPECT_EQ(log[i].fault, "none") << log[i].line;
        }
        EXPECT_GT(writes, 0u);
        EXPECT_EQ(CountOf(0xE0), 1u) << "the set-clock command with the start and the count";

        // Read back through the library.
        InfoRecords back(2);
        ASSERT_EQ(getInfo(handle, back.information.data(), back.memory.data(), back.download.data(), 2,
                          back.pointers.data(), back.timing.data(), back.display.data(), 0),
                  1)
            << std::hex << LastError();
        EXPECT_EQ(LoadLE32(back.memory.data() + 20), c.interval);
        EXPECT_EQ(LoadLE16(back.memory.data() + 24), 8u) << "a start at a time, as the logger keeps it";
        EXPECT_EQ(LoadLE32(back.memory.data() + 30), c.item60 / 2);
        const When start = TimeAt(back.download.data() + 36);
        if (c.stateWord == 8) {
            EXPECT_EQ(start, c.startOrDelay);
        } else {
            // The delay runs from the logger's clock, which the write set to the computer's.
            const When clock = TimeAt(back.information.data() + 28);
            const int64_t delay = Seconds(start) - Seconds(clock);
            EXPECT_LE(std::llabs(delay - (26 * 3600)), 120) << start << " after " << clock;
        }

        // The simulator's memory, read by its own reader, holds them.
        const std::optional<sim::Logger1Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger1Memory memory(*saved);
        EXPECT_EQ(memory.ItemValue(55, 0), c.item55);
        EXPECT_EQ(memory.ItemValue(60, 0), c.item60);
        EXPECT_EQ(memory.ItemBytes(16, 0).value_or(kx::tools::Bytes{}).size() >= 12, true);
    }
}

// The password and its two options go to the logger: the packed digits in item 66 and the options (bit 0
// item 68, bit 1 item 15) as the simulator's memory shows them; the library reads the password back.
struct PasswordCase {
    uint32_t which;
    uint64_t item68, item15;
};

TEST_F(Logger1ThroughTheLibrary, PasswordWritten) {
    port = 65;
    for (const PasswordCase& c : {PasswordCase{0, 0, 0}}) {
        SCOPED_TRACE(c.which);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        ASSERT_EQ(setPassword(handle, "4321", -1, c.which, 0), 1) << std::hex << LastError() << " " << Context();
        char text[8] = {};
        ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1);
        EXPECT_STREQ(text, "4321");
        const std::optional<sim::Logger1Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger1Memory memory(*saved);
        EXPECT_EQ(memory.ItemBytes(66, 0), sim::PackedPassword({'4', '3', '2', '1'}));
        EXPECT_EQ(memory.ItemValue(68, 0).value_or(99), c.item68);
        EXPECT_EQ(memory.ItemValue(15, 0).value_or(99), c.item15);
    }
}

// The password's two options go out with it (items 68 and 15), though the information read a write starts
// with finds the logger's own.
TEST_F(Logger1ThroughTheLibrary, PasswordOptionsWritten) {
    port = 65;
    for (const PasswordCase& c : {PasswordCase{3, 1, 1}, PasswordCase{1, 1, 0}, PasswordCase{2, 0, 1}}) {
        SCOPED_TRACE(c.which);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        ASSERT_EQ(setPassword(handle, "4321", -1, c.which, 0), 1) << std::hex << LastError() << " " << Context();
        const std::optional<sim::Logger1Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger1Memory memory(*saved);
        EXPECT_EQ(memory.ItemBytes(66, 0), sim::PackedPassword({'4', '3', '2', '1'}));
        EXPECT_EQ(memory.ItemValue(68, 0).value_or(99), c.item68);
        EXPECT_EQ(memory.ItemValue(15, 0).value_or(99), c.item15);
    }
}

} // namespace
