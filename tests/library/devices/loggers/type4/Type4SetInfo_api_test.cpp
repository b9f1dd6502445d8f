// Writing a type-4 logger's settings through the loaded library (flag 1: written now): kx-logger4 in a process
// of its own, the logger's request log of what went over the line, and the state it saved as it ended, read
// by the simulator's own reader.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"
#include "tools/Logger4Memory.h"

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

} // namespace
