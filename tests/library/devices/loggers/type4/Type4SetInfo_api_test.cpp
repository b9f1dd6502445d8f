// Writing a type-4 logger's settings through the loaded library (flag 1: written now): kx-logger4 in a process
// of its own, the logger's request log of what went over the line, and the state it saved as it ended, read
// by the simulator's own reader.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"
#include "tools/loggers/type4/Logger4Memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;
namespace sim = kx::tools::logger4;

// A 2.1 logger of 4000 bytes: 10 minutes, 2000 bytes to keep, channel 0 logged (option byte bit 0), a type-A
// sensor with limits 32.0 and 100.0 F, the time zone present (UTC), password 1234, both texts.
std::string Logger() {
    return "version 2.1\ncapacity 4000\ninterval 10\nkeep 2000\noption-byte 1\nzone-byte 128\nsensor 0 2\n"
           "limits 0 320 1000\nhysteresis 0 18\npassword \"1234\"\ntext16 \"Cold room\"\ntext18 \"Rack 7\"\n";
}

struct Records {
    Records() {
        for (Bytes* record : {&information, &memory, &download, &timing, &display, &channel}) {
            kx::platform::StoreLE32(record->data(), static_cast<uint32_t>(record->size()));
        }
    }
    Bytes information = Bytes(264);
    Bytes memory = Bytes(74);
    Bytes download = Bytes(56);
    Bytes timing = Bytes(106);
    Bytes display = Bytes(52);
    Bytes channel = Bytes(1876);
    void* channels[1] = {channel.data()};
};

class Logger4SetInfo : public Logger4ThroughTheLibrary {
protected:
    Logger4SetInfo() { port = 84; }

    int32_t Read(Records& r) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels, r.timing.data(),
                       r.display.data(), 0);
    }
    int32_t Write(Records& r) {
        return setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels, r.timing.data(),
                       r.display.data(), 1);
    }
    // The requests heard from the n-th on.
    std::vector<Heard> Since(size_t n) const {
        std::vector<Heard> log = Log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(n, log.size())));
        return log;
    }
    static std::string Lines(const std::vector<Heard>& log) {
        std::string lines;
        for (const Heard& entry : log) {
            lines += entry.line + "\n";
        }
        return lines;
    }
};

// The settings read back and written with one change: what the logger is sent after its reads is the start
// command, the memory writes of the change alone (each echoed and taken), and the close.
TEST_F(Logger4SetInfo, OnlyTheChangedBytesGoBetweenTheStartAndTheClose) {
    struct Case {
        const char* name;
        uint32_t interval;         // seconds
        double fill;               // percent of the memory to keep instead of the bytes given, when above 0
        uint8_t minutes;           // the start command's interval
        uint16_t keep;             // the start command's bytes to keep
        std::vector<Bytes> writes; // payloads after E7
    };
    // Byte 36 is item 23; a write runs on to the last changed byte of its page (44 holds the option byte).
    const Case cases[] = {
        {"unchanged", 600, 0, 10, 2000, {}},
        {"30 s is one minute", 30, 0, 1, 2000, {{0x03, 0x00, 0x24, 0x01}}},
        {"20000 s is 255 minutes", 20000, 0, 255, 2000, {{0x03, 0x00, 0x24, 0xFF}}},
        {"half of 4000 bytes", 600, 50.0, 10, 2000, {}},
        {"a quarter of 4000 bytes", 600, 25.0, 10, 1000, {{0x04, 0x00, 0x25, 0x03, 0xE8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        Records r;
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels,
                          r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE32(r.memory.data() + 20, c.interval);
        if (c.fill > 0) {
            kx::platform::StoreLE16(r.memory.data() + 28,
                                    static_cast<uint16_t>(kx::platform::LoadLE16(r.memory.data() + 28) | 0x0020));
            std::memcpy(r.memory.data() + 66, &c.fill, sizeof c.fill);
        }
        ASSERT_EQ(setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels,
                          r.timing.data(), r.display.data(), 1),
                  1)
            << std::hex << LastError();
        std::vector<Heard> sent;
        std::string lines;
        const std::vector<Heard> log = Log();
        for (size_t i = before; i < log.size(); ++i) {
            lines += log[i].line + "\n";
            if (log[i].command == 0xE0 || log[i].command == 0xE7 || log[i].command == 0xF0) {
                sent.push_back(log[i]);
            }
        }
        ASSERT_EQ(sent.size(), c.writes.size() + 2) << lines;
        ASSERT_EQ(sent.front().command, 0xE0) << lines;
        ASSERT_EQ(sent.front().parameters.size(), 11u) << lines;
        EXPECT_EQ(sent.front().parameters[8], c.minutes);
        EXPECT_EQ(kx::platform::LoadBE16(&sent.front().parameters[9]), c.keep);
        for (size_t i = 0; i < c.writes.size(); ++i) {
            EXPECT_EQ(sent[1 + i].command, 0xE7) << lines;
            EXPECT_EQ(sent[1 + i].parameters, c.writes[i]) << lines;
        }
        EXPECT_EQ(sent.back().command, 0xF0) << lines;
        EXPECT_EQ(sent.back().parameters, (Bytes{0x08, 0x01, 0x00, 0xFF}));
        // Only the start command and the close go out when nothing changed.
        if (c.writes.empty()) {
            for (const Heard& entry : Since(before)) {
                EXPECT_TRUE(entry.command == 0xE0 || entry.command == 0xF0 || entry.command == 0xA0 ||
                            entry.command == 0xE9)
                    << lines;
            }
        }
        // The logger took them: its interval and bytes to keep, as its own memory reader reads them.
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger4Memory memory(saved->memory, saved->clock);
        EXPECT_EQ(memory.ItemValue(23, 0), c.minutes);
        EXPECT_EQ(memory.ItemValue(25, 0), c.keep);
    }
}

// The clock the start command sets, by the status record's time mode (bits 4-5 of its flag word): 2 the
// computer's UTC, 1 its local time, 3 the time given in the record (moved on by the time the write took).
// The logger counts from 2020 (year offset 30), so the start command's minutes decode to the time it sets.
TEST_F(Logger4SetInfo, TheClockFollowsTheTimeMode) {
    using namespace std::chrono;
    const auto now = [] { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); };
    const int64_t base = duration_cast<seconds>(sys_days{year{2020} / 1 / 1}.time_since_epoch()).count();
    struct Case {
        const char* name;
        uint16_t mode;
        int64_t shift; // the expected logger time less UTC, in seconds (mode 3: the time given less UTC)
    };
    // Local time in a zone three hours east of UTC (the library reads the C library's zone).
    struct ZoneGuard {
        ZoneGuard() : had(std::getenv("TZ") != nullptr), zone(had ? std::getenv("TZ") : "") {
            setenv("TZ", "XYZ-3", 1);
            tzset();
        }
        ~ZoneGuard() {
            if (had) {
                setenv("TZ", zone.c_str(), 1);
            } else {
                unsetenv("TZ");
            }
            tzset();
        }
        bool had;
        std::string zone;
    } zoneGuard;
    const Case cases[] = {{"UTC", 2, 0}, {"local time", 1, 3 * 3600}, {"the time given", 3, -5400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger() + "year-offset 30\n"));
        Records r;
        const int64_t asked = now();
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels,
                          r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << LastError();
        const size_t before = Log().size();
        uint8_t* status = r.information.data();
        kx::platform::StoreLE16(status + 24,
                                static_cast<uint16_t>((kx::platform::LoadLE16(status + 24) & ~0x0030u) | c.mode << 4));
        if (c.mode == 3) {
            const time_t given = static_cast<time_t>(asked + c.shift);
            tm fields{};
            gmtime_r(&given, &fields);
            const uint16_t time[8] = {
                static_cast<uint16_t>(fields.tm_year + 1900), static_cast<uint16_t>(fields.tm_mon + 1),
                static_cast<uint16_t>(fields.tm_wday),        static_cast<uint16_t>(fields.tm_mday),
                static_cast<uint16_t>(fields.tm_hour),        static_cast<uint16_t>(fields.tm_min),
                static_cast<uint16_t>(fields.tm_sec),         0};
            for (int i = 0; i < 8; ++i) {
                kx::platform::StoreLE16(status + 28 + 2 * i, time[i]);
            }
        }
        ASSERT_EQ(setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.channels,
                          r.timing.data(), r.display.data(), 1),
                  1)
            << std::hex << LastError();
        const int64_t done = now();
        const std::vector<Heard> log = Log();
        const Heard* start = nullptr;
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].command == 0xE0) {
                start = &log[i];
            }
        }
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start->parameters.size(), 11u);
        const int64_t minutes =
            int64_t{start->parameters[1]} << 16 | int64_t{start->parameters[2]} << 8 | start->parameters[3];
        const int64_t set = base + minutes * 60 + start->parameters[0];
        // Mode 3's time runs on from the moment of the read; the others are the computer's at the send.
        EXPECT_GE(set, asked + c.shift - 1);
        EXPECT_LE(set, done + c.shift + 1);
    }
}

namespace more {

using kx::tools::CalendarDate;
using kx::tools::CalendarSeconds;

int64_t Now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The status record's time mode 3: the logger's clock is the time given here (as the computer's clock
// moves on from the write).
void GiveTime(Records& r, const CalendarDate& when) {
    uint8_t* status = r.information.data();
    kx::platform::StoreLE16(status + 24,
                            static_cast<uint16_t>((kx::platform::LoadLE16(status + 24) & ~0x0030u) | 0x30));
    const uint16_t time[8] = {static_cast<uint16_t>(when.year),
                              static_cast<uint16_t>(when.month),
                              0,
                              static_cast<uint16_t>(when.day),
                              static_cast<uint16_t>(when.hour),
                              static_cast<uint16_t>(when.minute),
                              static_cast<uint16_t>(when.second),
                              0};
    for (int i = 0; i < 8; ++i) {
        kx::platform::StoreLE16(status + 28 + 2 * i, time[i]);
    }
}

const Heard* StartOf(const std::vector<Heard>& log) {
    const Heard* start = nullptr;
    for (const Heard& entry : log) {
        if (entry.command == 0xE0 && entry.parameters.size() == 11) {
            start = &entry;
        }
    }
    return start;
}

uint32_t Be24(const uint8_t* at) {
    return uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
}

} // namespace more

// The logger counts minutes in 24 bits from 1 January of 1990 plus its year offset (item 42): from 1990 the
// count runs out in November 2021. Set to any time from 2021 to 2040, from a logger counting from 1990 or
// from 2020, the offset is raised as far as the clock and a whole logging run (the longest start delay, then
// the bytes to keep at the interval) need and no further, the start command's count read from the new offset
// is the time given, and the logger's clock runs from there.
TEST_F(Logger4SetInfo, TheYearOffsetHoldsTheClockAndTheRunFrom2021To2040) {
    using namespace more;
    const CalendarDate dates[] = {{2021, 1, 10, 12, 0, 0},
                                  {2021, 11, 25, 0, 0, 0},
                                  {2025, 6, 15, 8, 30, 0},
                                  {2033, 2, 1, 0, 0, 0},
                                  {2040, 12, 31, 23, 0, 0}};
    const int64_t runMinutes = 255 + 2000 * 10; // the logger's keep and interval
    for (const uint16_t offset : {uint16_t{0}, uint16_t{30}}) {
        for (const CalendarDate& date : dates) {
            SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(date.year) + "-" + std::to_string(date.month) +
                         "-" + std::to_string(date.day));
            ASSERT_NO_FATAL_FAILURE(
                Connect(Logger() + "year-offset " + std::to_string(offset) + "\nclock 2020-06-01T00:00:00\n"));
            Records r;
            ASSERT_EQ(Read(r), 1) << std::hex << LastError();
            const size_t before = Log().size();
            GiveTime(r, date);
            const int64_t asked = Now();
            ASSERT_EQ(Write(r), 1) << std::hex << LastError() << "\n" << LogText();
            const std::vector<Heard> log = Since(before);
            const auto saved = SavedState();
            const int64_t stopped = Now();
            ASSERT_TRUE(saved);
            const kx::tools::logger4::Logger4Memory memory(saved->memory, saved->clock);
            const auto item42 = static_cast<uint16_t>(memory.ItemValue(42, 0).value_or(0xFFFF));

            // The least offset from the logger's own (lowered to the year given) that holds the run.
            uint16_t least = std::min<uint16_t>(offset, static_cast<uint16_t>(date.year - 1990));
            const CalendarDate runEnd = kx::tools::CalendarDateOf(CalendarSeconds(date) + runMinutes * 60);
            while (!sim::MinuteCount(runEnd, least)) {
                ++least;
            }
            EXPECT_EQ(item42, least);

            const Heard* start = StartOf(log);
            ASSERT_NE(start, nullptr) << Lines(log);
            const int64_t set =
                sim::EpochSeconds(item42) + int64_t{Be24(&start->parameters[1])} * 60 + start->parameters[0];
            EXPECT_GE(set, CalendarSeconds(date) - 1);
            EXPECT_LE(set, CalendarSeconds(date) + (stopped - asked) + 1);
            // The logger's clock, read from the offset it now holds (written after the start command).
            ASSERT_TRUE(saved->clock);
            const int64_t clock = CalendarSeconds(*saved->clock);
            EXPECT_GE(clock, CalendarSeconds(date) - 1) << Lines(log);
            EXPECT_LE(clock, CalendarSeconds(date) + (stopped - asked) + 1) << Lines(log);
        }
    }
}

// How logging starts: at once (options 2 and 5, no delayed start), after a delay of whole minutes (item 35),
// or at the delayed start the logger holds (its identification's bytes 5-7, kept unless option 5 is set).
TEST_F(Logger4SetInfo, TheStartModes) {
    using namespace more;
    struct Case {
        const char* name;
        std::string scenario;
        uint16_t startFlags; // the settings record's +28 bits set
        uint16_t delay;      // start mode 32 with this many minutes (0: the mode as read)
        uint8_t options;     // the start command's option byte, bits 5 and 6 (options 2 and 5)
        bool delayedStart;   // bytes 5-7 give the logger's delayed start
        uint16_t item35;
    };
    const std::string later = "delayed-start 2030-01-01T00:00:00\nyear-offset 30\n";
    const Case cases[] = {
        {"at once", later, 0x0002, 0, 0x60, false, 0},
        {"after 90 minutes", "year-offset 30\n", 0, 90, 0x00, false, 90},
        {"after 255 minutes", "year-offset 30\n", 0, 255, 0x00, false, 255},
        {"at the logger's delayed start", later, 0, 0, 0x00, true, 0},
        {"option 5 set: no delayed start", later + "option-byte 0x41\n", 0, 0, 0x40, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenario = Logger() + c.scenario;
        if (c.scenario.find("option-byte") != std::string::npos) {
            scenario.erase(scenario.find("option-byte 1\n"), 14);
        }
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        Records r;
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        uint8_t* settings = r.memory.data();
        kx::platform::StoreLE16(settings + 28,
                                static_cast<uint16_t>(kx::platform::LoadLE16(settings + 28) | c.startFlags));
        if (c.delay != 0) {
            kx::platform::StoreLE16(settings + 24, 32);
            std::memset(settings + 38, 0, 16);
            kx::platform::StoreLE16(settings + 48, c.delay);
        }
        const int64_t asked = Now();
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        const Heard* start = StartOf(log);
        ASSERT_NE(start, nullptr) << Lines(log);
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const kx::tools::logger4::Logger4Memory memory(saved->memory, saved->clock);
        const uint16_t item42 = static_cast<uint16_t>(memory.ItemValue(42, 0).value_or(0));
        EXPECT_EQ(start->parameters[7] & 0x60, c.options) << Lines(log);
        const uint32_t delayed = Be24(&start->parameters[4]);
        if (c.delayedStart) {
            EXPECT_EQ(delayed, sim::MinuteCount({2030, 1, 1, 0, 0, 0}, item42).value_or(0));
            ASSERT_TRUE(saved->delayedStart);
            EXPECT_EQ(CalendarSeconds(*saved->delayedStart), CalendarSeconds({2030, 1, 1, 0, 0, 0}));
        } else {
            EXPECT_EQ(delayed, 0u) << Lines(log);
            EXPECT_FALSE(saved->delayedStart);
        }
        EXPECT_EQ(memory.ItemValue(35, 0), c.item35);
        // The time mode as read keeps the logger's own clock (the computer's UTC time when it started).
        EXPECT_EQ(item42, 30);
        ASSERT_TRUE(saved->clock);
        EXPECT_GE(CalendarSeconds(*saved->clock), asked - 2) << Lines(log);
        EXPECT_LE(CalendarSeconds(*saved->clock), Now() + 1) << Lines(log);
        EXPECT_EQ(memory.ItemValue(24, 0).value_or(0) & 0x60, start->parameters[7] & 0x60u);
    }
}

// The start delay is one byte of minutes, and versions 1.0 and 1.1 have none: a delay the logger cannot keep is
// refused with the item's code before anything is written.
TEST_F(Logger4SetInfo, AStartDelayTheLoggerCannotKeepIsRefused) {
    struct Case {
        const char* name;
        std::string scenario;
        uint16_t delay;
        bool taken;
    };
    const Case cases[] = {
        {"256 minutes", Logger(), 256, false},
        {"six hours", Logger(), 360, false},
        {"30 minutes on 1.1", "version 1.1\ninterval 10\nsensor 0 2\n", 30, false},
        {"30 minutes on 1.0", "version 1.0\ninterval 10\nsensor 0 2\n", 30, false},
        {"none on 1.1", "version 1.1\ninterval 10\nsensor 0 2\n", 0, true},
        {"30 minutes on 1.2", "version 1.2\ninterval 10\nsensor 0 2\n", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        Records r;
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        uint8_t* settings = r.memory.data();
        kx::platform::StoreLE16(settings + 24, 32);
        std::memset(settings + 38, 0, 16);
        kx::platform::StoreLE16(settings + 48, c.delay);
        EXPECT_EQ(Write(r), c.taken ? 1 : 0);
        if (!c.taken) {
            EXPECT_EQ(LastError(), 0x20000019u) << std::hex << LastError();
            for (const Heard& entry : Since(before)) {
                EXPECT_NE(entry.command, 0xE0) << entry.line;
                EXPECT_NE(entry.command, 0xE7) << entry.line;
            }
        } else {
            const auto saved = SavedState();
            ASSERT_TRUE(saved);
            const kx::tools::logger4::Logger4Memory memory(saved->memory, saved->clock);
            EXPECT_EQ(memory.ItemValue(35, 0).value_or(0), c.delay);
        }
    }
}

// A changed text goes out in runs that each stay inside the logger's write page (16 bytes on 1.x, 32 on 2.x)
// and carry at most what one write may (9, 16); the logger's memory then holds the text as it stores one.
TEST_F(Logger4SetInfo, RunsAreCutAtTheWritePage) {
    using namespace more;
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t page, most;
    };
    const Case cases[] = {
        {"2.1", Logger(), 32, 16},
        {"1.3", "version 1.3\ninterval 10\nsensor 0 2\ntext16 \"Cold room\"\n", 16, 9},
    };
    const std::string text = "Freezer 12 north";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        Records r;
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        if (c.page == 32) {
            // The serial number (item 33, bytes 32-35) too: one run from 16 to 35 crosses the page.
            char* serial = reinterpret_cast<char*>(r.information.data() + 52);
            const size_t last = std::strlen(serial);
            ASSERT_GT(last, 0u);
            serial[last - 1] = serial[last - 1] == '1' ? '2' : '1';
        }
        std::memset(r.information.data() + 68, 0, 32);
        std::memcpy(r.information.data() + 68, text.data(), text.size());
        ASSERT_EQ(Write(r), 1) << std::hex << LastError();
        const std::vector<Heard> log = Since(before);
        size_t writes = 0;
        for (const Heard& entry : log) {
            if (entry.command != 0xE7) {
                continue;
            }
            ++writes;
            const uint32_t address = entry.Word("address").value_or(0);
            const uint32_t length = entry.Word("length").value_or(0);
            EXPECT_LE(length, c.most) << entry.line;
            EXPECT_LE(address % c.page + length, c.page) << entry.line;
            EXPECT_EQ(entry.fault, "none") << entry.line;
        }
        EXPECT_GE(writes, 2u) << Lines(log);
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const kx::tools::logger4::Logger4Memory memory(saved->memory, saved->clock);
        kx::tools::logger4::Logger4Settings expected = saved->memory;
        expected.configuration.reset();
        expected.readingsRaw.reset();
        kx::tools::logger4::Logger4Memory built(expected, saved->clock);
        ASSERT_TRUE(built.StoreText(16, std::vector<uint8_t>(text.begin(), text.end())));
        const auto place = sim::PlaceOf(memory.Lay(), 16, 0);
        ASSERT_TRUE(place);
        EXPECT_EQ(
            Bytes(memory.Image().begin() + place->address, memory.Image().begin() + place->address + place->length),
            Bytes(built.Image().begin() + place->address, built.Image().begin() + place->address + place->length));
    }
}

} // namespace
