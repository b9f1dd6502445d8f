// Writing a type-13/14 logger's configuration through the loaded library (Kestralogix_SetInfo after
// Kestralogix_GetInfo): kx-logger13 in a process of its own, its request log of what went over the line, and the
// state it saved as it ended, read by the simulator's own scenario reader and memory table. What the logger
// holds is compared with what was asked, never with what the library computes.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger13api;
namespace sim = kx::tools::logger13;
using kx::tools::CalendarDate;
using kx::tools::CalendarSeconds;

constexpr uint32_t kNoUseLeft = 0x2000001C;

// The configuration's status byte, the control register and the clock.
constexpr uint32_t kStatus = 27;
constexpr uint32_t kControl = 164;
constexpr uint32_t kClock = 144;
constexpr uint32_t kTable = 64;
constexpr uint32_t kTableEnd = 180;

// Status byte bits.
constexpr uint8_t kRunning = 0x02;
constexpr uint8_t kConfigured = 0x04;
constexpr uint8_t kLogging = 0x08;
constexpr uint8_t kArmed = 0x20;
constexpr uint8_t kCelsius = 0x80;

// Where the records hold what these tests change.
constexpr uint32_t kStatusFlags = 24;    // status record: u16, bits 4-5 the clock mode; +25 bit 0 switch 7
constexpr uint32_t kStatusClock = 28;    // status record: the time to set (clock mode 3)
constexpr uint32_t kDescription = 68;    // status record: text, 32 bytes
constexpr uint32_t kInterval = 20;       // settings: u32 seconds
constexpr uint32_t kStartMode = 24;      // settings: i16, 4 at once, 8 not armed, 32 after a delay
constexpr uint32_t kStartFlags = 28;     // settings: u16, bit 1 logging enabled
constexpr uint32_t kLimit = 30;          // settings: u32 readings
constexpr uint32_t kStartTime = 38;      // settings: time; a delay in minutes in its minute field (+48)
constexpr uint32_t kUsesLeft = 12;       // the family's record: i16, -1 no limit
constexpr uint32_t kSensorWord = 26;     // channel: bit 3 item 0 bit 0, bit 2 item 0 bit 1
constexpr uint32_t kFirstCount = 30;     // channel: item 5
constexpr uint32_t kSecondCount = 34;    // channel: item 6
constexpr uint32_t kChannelScale = 1794; // channel: the logger's scale, 1 Celsius, 2 Fahrenheit
constexpr uint32_t kEntryScale = 2;      // entry: the scale asked for
constexpr uint32_t kEntryLow = 20;       // entry: item 7 as a value
constexpr uint32_t kEntryHigh = 28;      // entry: item 8 as a value
constexpr uint32_t kEntrySpan = 36;      // entry: item 30 as a value

// A type-13 (or 14) logger, Celsius, logging enabled and stopped, a use limit of 5 left and a use count of 12,
// thresholds, a zone and a table, with 300 readings every 10 minutes from the mark (the end at 480) unless
// other readings are given.
std::string Logger(const std::string& type = "13", const std::string& more = "",
                   const std::string& readings = "generate 300 13\n") {
    return "type " + type +
           "\nfirmware 1.0\nstatus 0x8C\ncontrol-bits 0x01\nserial 05 10 02 95\ndescription \"Cold room 1\"\n"
           "password \"123\"\npassword-switches 1 0\nuse-limit on 5\nuse-count 12\ninterval 10\n"
           "start 2024-03-04T08:00:00\nzone -2\nthresholds 104 80\nspan 1.0\nsensor-flags 0x33\n"
           "sensor-items 0 0 0 0 2 3\ntable 00 10 20 30 40 50 60 70\nclock 2024-03-06T10:07:30\n" +
           readings + more;
}
const CalendarDate kClockStart{2024, 3, 6, 10, 7, 30};

// A delayed start as the settings record carries it: the time zeroed, the minutes in its minute field.
void StoreDelay(Bytes& settings, uint16_t minutes) {
    kx::platform::StoreLE16(settings.data() + kStartMode, 32);
    std::memset(settings.data() + kStartTime, 0, 16);
    kx::platform::StoreLE16(settings.data() + kStartTime + 10, minutes);
}
// The entry of the channel record for the channel's own kind (its lowest kind bit).
uint32_t EntryOf(const Bytes& channel) {
    const uint16_t kind = LoadLE16(channel.data() + 6);
    uint32_t index = 0;
    while (index < 15 && (kind & (1u << index)) == 0) {
        ++index;
    }
    return 66 + 108 * index;
}

int64_t UtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The logger's raw counts of a temperature, by its own rule: Celsius -44 + count / 2, Fahrenheit -48 + count.
uint64_t CelsiusCount(double c) {
    return static_cast<uint64_t>((c + 44.0) * 2.0);
}
uint64_t FahrenheitCount(double f) {
    return static_cast<uint64_t>(f + 48.0);
}

std::string Lines(const std::vector<Heard>& log) {
    std::string lines;
    for (const Heard& entry : log) {
        lines += entry.line + "\n";
    }
    return lines;
}

// One write request as the logger heard it: its region (3, or 4 and 1 the main space), address and data, and
// when it came (milliseconds since the logger started).
struct Sent {
    uint32_t region = 0;
    uint32_t address = 0;
    Bytes data;
    int64_t ms = 0;
    const Heard* heard = nullptr;
    bool MainSpace() const { return region != 3; }
    bool Is(uint32_t r, uint32_t a, size_t length) const {
        return (r == 3) == !MainSpace() && address == a && data.size() == length;
    }
};
bool IsWrite(const Heard& entry) {
    return entry.command >= 0x07 && entry.command <= 0x0E;
}
std::vector<Sent> WritesOf(const std::vector<Heard>& log) {
    std::vector<Sent> writes;
    for (const Heard& entry : log) {
        if (!IsWrite(entry)) {
            continue;
        }
        Sent w;
        w.region = entry.Word("region").value_or(0);
        w.address = entry.Word("address").value_or(9999);
        if (entry.parameters.size() > 3) {
            w.data.assign(entry.parameters.begin() + 3, entry.parameters.end());
        }
        w.ms = std::stoll(entry.line);
        w.heard = &entry;
        writes.push_back(w);
    }
    return writes;
}

// The memory the scenario starts the logger with, built by the simulator's own code.
sim::Logger13Memory StartingMemory(const std::string& scenario) {
    std::string error;
    const auto read = sim::ReadLogger13Scenario(scenario, error);
    EXPECT_TRUE(read) << error;
    return sim::Logger13Memory(read ? read->memory : sim::Logger13Settings{});
}
Bytes MainBytes(const sim::Logger13Memory& memory, uint32_t address, uint32_t length) {
    return Bytes(memory.Main().begin() + address, memory.Main().begin() + address + length);
}

// What one write of a configuration put on the line, in its parts.
struct Shape {
    std::vector<Sent> configuration; // addresses 0-63, address 27 never among them
    std::vector<Sent> table;         // addresses 64-179
    std::optional<Sent> clock;
    uint8_t status = 0; // the status byte of the second status write
    std::vector<bool> written = std::vector<bool>(kTableEnd, false);
};

class Logger13SetInfo : public Logger13ThroughTheLibrary {
protected:
    Logger13SetInfo() { port = 105; }

    // Records of one channel whose temperatures are asked in Celsius (or Fahrenheit), whatever the machine's
    // default.
    static InfoRecords Asked(uint16_t scale = 1) {
        InfoRecords r(1);
        for (uint32_t entry = 0; entry < 16; ++entry) {
            kx::platform::StoreLE16(r.channels[0].data() + 66 + 108 * entry + kEntryScale, scale);
        }
        return r;
    }
    int32_t Read(InfoRecords& r) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.pointers.data(),
                       r.timing.data(), r.display.data(), 0);
    }
    int32_t Write(InfoRecords& r) {
        return setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.pointers.data(),
                       r.timing.data(), r.display.data(), 1);
    }
    // The requests heard from the n-th on.
    std::vector<Heard> Since(size_t n) const {
        std::vector<Heard> log = Log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(n, log.size())));
        return log;
    }

    // What every write of a configuration looks like on the line, after the reads that take up the logger's
    // state: the status byte with only its scale and running bits, which the control register's write then
    // takes up (the logger stops); the configuration bytes that changed, in writes that never cover the status
    // byte; the conversion table; the clock; the status byte whole and the control register again, last of
    // all. Every write of 1-8 bytes inside a 16-byte page, acknowledged, each carrying what the logger holds
    // there at the end (but for what a run the logger started itself changes).
    Shape CheckWriteShape(const std::vector<Heard>& log, const sim::Logger13Memory& after, bool runStarted) {
        Shape shape;
        const std::string lines = Lines(log);
        const std::vector<Sent> writes = WritesOf(log);
        if (writes.size() < 4) {
            ADD_FAILURE() << "not the writes of a configuration\n" << lines;
            return shape;
        }
        size_t first = 0;
        while (first < writes.size() && !writes[first].Is(4, kStatus, 1)) {
            ++first;
        }
        for (size_t i = 0; i < first; ++i) {
            // Only the information read's take-up comes before the configuration.
            EXPECT_TRUE(writes[i].Is(3, kControl, 1)) << writes[i].heard->line;
        }
        if (first + 3 >= writes.size()) {
            ADD_FAILURE() << "the status byte's first write is not followed by the configuration's\n" << lines;
            return shape;
        }
        for (const Heard& entry : log) {
            EXPECT_EQ(entry.fault, "none") << entry.line;
        }
        // Nothing is read once the writing has started, and the last write is the last request.
        for (const Heard* entry = writes[first].heard; entry != &log.back() + 1; ++entry) {
            EXPECT_TRUE(IsWrite(*entry)) << "a read among the writes\n" << lines;
        }
        EXPECT_EQ(writes.back().heard, &log.back()) << lines;

        const Sent& stop = writes[first];
        const Sent& stopTakenUp = writes[first + 1];
        const Sent& status = writes[writes.size() - 2];
        const Sent& takeUp = writes.back();
        EXPECT_TRUE(stopTakenUp.Is(3, kControl, 1)) << lines;
        EXPECT_TRUE(status.Is(4, kStatus, 1)) << lines;
        EXPECT_TRUE(takeUp.Is(3, kControl, 1)) << lines;
        shape.status = status.data.empty() ? 0 : status.data[0];
        EXPECT_EQ(stop.data, Bytes{static_cast<uint8_t>((shape.status & (kCelsius | kRunning)) | kRunning)}) << lines;
        EXPECT_EQ(stopTakenUp.data, takeUp.data) << lines;

        // Configuration, table, clock: in that order.
        int part = 0;
        uint32_t next = 0;
        for (size_t i = first + 2; i + 2 < writes.size(); ++i) {
            const Sent& w = writes[i];
            const std::string& line = w.heard->line;
            const uint32_t length = static_cast<uint32_t>(w.data.size());
            EXPECT_GE(length, 1u) << line;
            EXPECT_LE(length, 8u) << line;
            EXPECT_EQ(w.address / 16, (w.address + length - 1) / 16) << "across a page\n" << line;
            EXPECT_EQ(w.heard->command, length + 6) << line;
            if (!w.MainSpace()) {
                EXPECT_TRUE(w.Is(3, kClock, 5)) << line;
                EXPECT_FALSE(shape.clock) << "a second clock write\n" << lines;
                shape.clock = w;
                part = 3;
                continue;
            }
            const int wanted = w.address < kTable ? 1 : 2;
            EXPECT_GE(wanted, part) << "out of order\n" << lines;
            EXPECT_LE(w.address + length, kTableEnd) << line;
            EXPECT_GE(w.address, next) << "not in address order\n" << lines;
            next = w.address + length;
            part = wanted;
            (wanted == 1 ? shape.configuration : shape.table).push_back(w);
            if (wanted == 1) {
                EXPECT_LE(w.address + length, 64u) << line;
                EXPECT_TRUE(w.address + length <= kStatus || w.address > kStatus)
                    << "address 27 is the status writes' alone\n"
                    << line;
            }
            for (uint32_t a = w.address; a < w.address + length && a < kTableEnd; ++a) {
                shape.written[a] = true;
                const bool own = a == 20 || a == 21 || a == 22 || a == 25 || a == 26 || a == 28 || a == 29 || a == 30 ||
                                 a == 31 || a == 48;
                if (!(runStarted && own)) {
                    EXPECT_EQ(w.data[a - w.address], after.Main()[a]) << "byte " << a << " written, then changed\n"
                                                                      << line;
                }
            }
        }
        return shape;
    }
};

// A new configuration for a type-13 logger and a type-14 one: the description, switch 7, the interval, the
// readings limit, a start 30 minutes after the write, the uses left, the sensor's flags and counts, the
// thresholds and the span. The logger holds all of it, as its own memory table reads it, and waits for the
// start; the same handle and a new one read it back; the line shows the write's shape. What the write does
// not ask for stays as it was.
TEST_F(Logger13SetInfo, ANewConfigurationReachesTheLogger) {
    const std::string text = "Freezer 2, bay 4"; // 16 characters: the whole of item 14
    for (const char* type : {"13", "14 1"}) {
        SCOPED_TRACE(type);
        const std::string scenario = Logger(type);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Asked();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const uint32_t entry = EntryOf(r.channels[0]);
        ASSERT_EQ(LoadLE16(r.display.data() + kUsesLeft), 4) << "five left, one used by the write";
        const size_t before = Log().size();

        StoreText(r.information, kDescription, 32, text);
        r.information[kStatusFlags + 1] |= 0x01;                        // switch 7
        kx::platform::StoreLE32(r.memory.data() + kInterval, 300);      // five minutes
        kx::platform::StoreLE16(r.memory.data() + kStartFlags, 0x0002); // logging enabled
        kx::platform::StoreLE32(r.memory.data() + kLimit, 500);
        StoreDelay(r.memory, 30);
        kx::platform::StoreLE16(r.display.data() + kUsesLeft, 9);
        Bytes& c = r.channels[0];
        kx::platform::StoreLE16(c.data() + kSensorWord, 0x0008); // item 0 bit 0
        kx::platform::StoreLE16(c.data() + kFirstCount, 3);
        kx::platform::StoreLE16(c.data() + kSecondCount, 4);
        StoreF64(c, entry + kEntryLow, 2.0);
        StoreF64(c, entry + kEntryHigh, 8.5);
        StoreF64(c, entry + kEntrySpan, 1.5);
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);

        // Read back by the same handle, and by a new one that has never seen the logger.
        InfoRecords back = Asked();
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        closeDevice(handle);
        handle = nullptr;
        ASSERT_NO_FATAL_FAILURE(Open(logger->DevicePath(), {13}));
        InfoRecords fresh = Asked();
        ASSERT_EQ(Read(fresh), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const sim::Logger13Memory was = StartingMemory(scenario);
        const Shape shape = CheckWriteShape(log, memory, false);
        EXPECT_TRUE(shape.table.empty()) << "the scale stayed\n" << Lines(log);
        EXPECT_FALSE(shape.clock) << Lines(log);

        // The logger's memory, as its own table reads it.
        EXPECT_EQ(MainBytes(memory, 0, 16), Bytes(text.begin(), text.end()));
        EXPECT_EQ(memory.ItemValue(37).value_or(0) & 0xE0, 0xA0u) << "switch 7 with the password's switch 0";
        EXPECT_EQ(memory.ItemValue(21), 5u);
        EXPECT_EQ(memory.ItemValue(25), 500u);
        EXPECT_EQ(memory.ItemValue(28), 30u);
        EXPECT_EQ(memory.ItemValue(22), uint64_t{kCelsius | kArmed | kLogging | kConfigured});
        EXPECT_EQ(memory.Region3()[161], kCelsius | kArmed | kLogging | kConfigured) << "the running status";
        EXPECT_EQ(shape.status, kCelsius | kArmed | kLogging | kConfigured);
        // The logger's control bits (01) go into every write of the control register: they stay as they were.
        EXPECT_EQ(memory.Region3()[162], 0x01);
        EXPECT_EQ(memory.Region3()[164], 0x01);
        EXPECT_EQ(memory.ItemValue(19), 1u);
        EXPECT_EQ(memory.ItemValue(18), 9u);
        EXPECT_EQ(memory.ItemValue(13), 13u) << "a configuration that drops readings counts a use";
        EXPECT_EQ(memory.ItemValue(0), 0x31u);
        EXPECT_EQ(memory.ItemValue(5), 3u);
        EXPECT_EQ(memory.ItemValue(6), 4u);
        EXPECT_EQ(memory.ItemValue(7), CelsiusCount(2.0));
        EXPECT_EQ(memory.ItemValue(8), CelsiusCount(8.5));
        EXPECT_EQ(memory.ItemValue(30), 15u);
        // A fresh run: no readings, the end and the mark at the start of the readings memory.
        EXPECT_EQ(memory.ItemValue(24), 0u);
        EXPECT_EQ(memory.ItemValue(12), 180u);
        EXPECT_EQ(memory.ItemValue(15), 180u);
        // The start is armed when the control register takes the configuration up: 30 minutes on.
        ASSERT_TRUE(saved->armed);
        EXPECT_FALSE(saved->runSince);
        const int64_t takenUp = CalendarSeconds(kClockStart) + WritesOf(log).back().ms / 1000;
        EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->armed)), static_cast<double>(takenUp + 30 * 60), 2.0);
        // What the write did not ask for is the logger's as it was: the serial number, the password, the
        // variant, the conversion table.
        for (uint32_t a = 0; a < kTableEnd; ++a) {
            if (!shape.written[a] && a != kStatus) {
                EXPECT_EQ(memory.Main()[a], was.Main()[a]) << "byte " << a;
            }
        }
        EXPECT_EQ(MainBytes(memory, 52, 6), MainBytes(was, 52, 6));
        EXPECT_EQ(memory.ItemValue(11), was.ItemValue(11));
        EXPECT_EQ(MainBytes(memory, kTableEnd, 300), MainBytes(was, kTableEnd, 300)) << "the readings memory";

        // Both handles read back what was written.
        for (const InfoRecords* read : {&back, &fresh}) {
            SCOPED_TRACE(read == &back ? "the same handle" : "a new handle");
            EXPECT_EQ(Text(read->information.data() + kDescription), text);
            EXPECT_EQ(read->information[kStatusFlags + 1] & 0x01, 0x01) << "switch 7";
            EXPECT_EQ(LoadLE32(read->memory.data() + kInterval), 300u);
            EXPECT_EQ(LoadLE32(read->memory.data() + kLimit), 500u);
            EXPECT_EQ(LoadLE16(read->memory.data() + kStartMode), 32);
            EXPECT_EQ(LoadLE16(read->memory.data() + kStartTime + 10), 30);
            EXPECT_EQ(static_cast<int16_t>(LoadLE16(read->display.data() + kUsesLeft)), 9);
            const Bytes& b = read->channels[0];
            EXPECT_EQ(LoadLE16(b.data() + kSensorWord), 0x0008);
            EXPECT_EQ(LoadLE16(b.data() + kFirstCount), 3);
            EXPECT_EQ(LoadLE16(b.data() + kSecondCount), 4);
            EXPECT_EQ(LoadLE16(b.data() + kChannelScale), 1);
            EXPECT_DOUBLE_EQ(F64(b, entry + kEntryLow), 2.0);
            EXPECT_DOUBLE_EQ(F64(b, entry + kEntryHigh), 8.5);
            EXPECT_NEAR(F64(b, entry + kEntrySpan), 1.5, 1e-9);
        }
        EXPECT_EQ(back.channels[0], fresh.channels[0]);
        EXPECT_EQ(back.display, fresh.display);
        EXPECT_EQ(Text(back.information.data() + kDescription), Text(fresh.information.data() + kDescription));
    }
}

// When logging starts: at once (the logger starts its run as it takes the configuration up, and takes its
// first reading then), after a delay given as days, hours, minutes and seconds (whole minutes, one more for
// the seconds; at most 255), or not at all (the logger waits, configured).
TEST_F(Logger13SetInfo, TheStart) {
    struct Case {
        const char* name;
        uint16_t mode;
        uint16_t day, hour, minute, second;
        std::optional<uint64_t> delay; // the logger arms a start this many minutes on; none: no arm
        bool runs;
    };
    const Case cases[] = {
        {"at once", 4, 0, 0, 0, 0, std::nullopt, true},
        {"after 2 hours 5 minutes 30 seconds", 32, 0, 2, 5, 30, 126, false},
        {"after 45 minutes", 32, 0, 0, 45, 0, 45, false},
        {"after a day: the longest delay", 32, 1, 0, 0, 0, 255, false},
        {"not armed", 8, 0, 0, 0, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        InfoRecords r = Asked();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(r.memory.data() + kStartFlags, 0x0002);
        kx::platform::StoreLE16(r.memory.data() + kStartMode, c.mode);
        if (c.mode == 32) {
            std::memset(r.memory.data() + kStartTime, 0, 16);
            kx::platform::StoreLE16(r.memory.data() + kStartTime + 6, c.day);
            kx::platform::StoreLE16(r.memory.data() + kStartTime + 8, c.hour);
            kx::platform::StoreLE16(r.memory.data() + kStartTime + 10, c.minute);
            kx::platform::StoreLE16(r.memory.data() + kStartTime + 12, c.second);
        }
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        InfoRecords back = Asked();
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const Shape shape = CheckWriteShape(log, memory, c.runs);
        const int64_t takenUp = CalendarSeconds(kClockStart) + WritesOf(log).back().ms / 1000;
        const uint8_t waiting = kCelsius | kLogging | kConfigured;
        if (c.runs) {
            EXPECT_EQ(shape.status, waiting | kArmed);
            EXPECT_EQ(memory.ItemValue(22), uint64_t{waiting | kRunning}) << "running, the arm used up";
            ASSERT_TRUE(saved->runSince);
            EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->runSince)), static_cast<double>(takenUp), 2.0);
            EXPECT_NEAR(static_cast<double>(memory.ItemValue(29).value_or(0)),
                        static_cast<double>(sim::MinutesSince2000(takenUp)), 1.0);
            EXPECT_EQ(memory.ItemValue(24), 1u) << "the first reading, taken at the start";
            EXPECT_EQ(memory.ItemValue(12), 181u);
            EXPECT_EQ(LoadLE16(back.memory.data() + kStartMode), 4);
            EXPECT_EQ(LoadLE32(back.download.data() + 12), 1u) << "one reading kept";
        } else if (c.delay) {
            EXPECT_EQ(shape.status, waiting | kArmed);
            EXPECT_EQ(memory.ItemValue(28), *c.delay);
            EXPECT_EQ(memory.ItemValue(22), uint64_t{waiting | kArmed});
            EXPECT_FALSE(saved->runSince);
            ASSERT_TRUE(saved->armed);
            EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->armed)),
                        static_cast<double>(takenUp + static_cast<int64_t>(*c.delay) * 60), 2.0);
            EXPECT_EQ(LoadLE16(back.memory.data() + kStartMode), 32);
            EXPECT_EQ(LoadLE16(back.memory.data() + kStartTime + 10), *c.delay);
        } else {
            EXPECT_EQ(shape.status, waiting);
            EXPECT_EQ(memory.ItemValue(22), uint64_t{waiting});
            EXPECT_FALSE(saved->runSince);
            EXPECT_FALSE(saved->armed);
            EXPECT_EQ(memory.ItemValue(24), 0u);
        }
    }
}

// The configuration bytes around the status byte: a write of a changed run stops before address 27 or starts
// after it, whatever it carries (the readings count at 25-26, the limit at 23-24, the end at 28-29); only the
// two one-byte status writes touch 27. The logger ends with a fresh run's count and end.
TEST_F(Logger13SetInfo, ChangedRunsNeverTouchTheStatusByte) {
    struct Case {
        const char* name;
        std::string readings;
        int32_t limit; // 0: as read
        bool countWritten, endWritten;
    };
    const Case cases[] = {
        {"300 readings, the end at 480", "generate 300 13\n", 0, true, true},
        {"a wrapped memory, the end at 1000", "generate 2500 5\nwrap 1000\n", 0, true, true},
        {"a new limit as well", "generate 300 13\n", 500, true, true},
        {"no readings, the end at 180", "", 0, false, false},
        {"no readings, a new limit", "", 700, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = Logger("13", "", c.readings);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Asked();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(r.memory.data() + kStartMode, 8); // configured, not armed: no run starts
        if (c.limit != 0) {
            kx::platform::StoreLE32(r.memory.data() + kLimit, static_cast<uint32_t>(c.limit));
        }
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const Shape shape = CheckWriteShape(log, memory, false);
        EXPECT_EQ(shape.written[25] && shape.written[26], c.countWritten) << Lines(log);
        EXPECT_EQ(shape.written[25] || shape.written[26], c.countWritten) << Lines(log);
        EXPECT_EQ(shape.written[28] && shape.written[29], c.endWritten) << Lines(log);
        EXPECT_EQ(shape.written[28] || shape.written[29], c.endWritten) << Lines(log);
        EXPECT_EQ(shape.status, kCelsius | kLogging | kConfigured) << "not running, not wrapped, not armed";
        EXPECT_EQ(memory.ItemValue(22), uint64_t{kCelsius | kLogging | kConfigured});
        EXPECT_EQ(memory.ItemValue(24), 0u);
        EXPECT_EQ(memory.ItemValue(12), 180u);
        EXPECT_EQ(memory.ItemValue(25), static_cast<uint64_t>(c.limit != 0 ? c.limit : 1868));
        EXPECT_FALSE(saved->armed);
        EXPECT_FALSE(saved->runSince);
    }
}

// A change of scale: the status byte's scale bit, the thresholds in the new scale's counts, and the sensor's
// conversion table rewritten whole (64-179, after the configuration bytes) for the new scale. The tables of
// the two scales differ; a write that keeps the scale leaves the table alone.
TEST_F(Logger13SetInfo, TheTableIsRewrittenAfterAScaleChange) {
    struct Case {
        const char* name;
        const char* scale; // the logger's
        uint16_t to;       // 1 Celsius, 2 Fahrenheit
        double low, high;  // in the new scale
        uint64_t lowCount, highCount;
    };
    const Case cases[] = {
        {"Celsius to Fahrenheit", "celsius", 2, 36.0, 46.0, FahrenheitCount(36.0), FahrenheitCount(46.0)},
        {"Fahrenheit to Celsius", "fahrenheit", 1, 2.5, 7.0, CelsiusCount(2.5), CelsiusCount(7.0)},
        {"Celsius kept", "celsius", 1, -1.0, 4.0, CelsiusCount(-1.0), CelsiusCount(4.0)},
        {"Fahrenheit kept", "fahrenheit", 2, 30.0, 40.0, FahrenheitCount(30.0), FahrenheitCount(40.0)},
    };
    std::vector<Bytes> tables(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = Logger("13", std::string("scale ") + c.scale + "\n");
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Asked(c.to);
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const uint32_t entry = EntryOf(r.channels[0]);
        const bool change = (std::string(c.scale) == "celsius") != (c.to == 1);
        const size_t before = Log().size();
        Bytes& channel = r.channels[0];
        kx::platform::StoreLE16(channel.data() + kChannelScale, c.to);
        StoreF64(channel, entry + kEntryLow, c.low);
        StoreF64(channel, entry + kEntryHigh, c.high);
        kx::platform::StoreLE16(r.memory.data() + kStartMode, 8);
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        InfoRecords back = Asked(c.to);
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const Shape shape = CheckWriteShape(log, memory, false);

        EXPECT_EQ(memory.ItemValue(22).value_or(0) & kCelsius, c.to == 1 ? kCelsius : 0u);
        EXPECT_EQ(memory.ItemValue(7), c.lowCount);
        EXPECT_EQ(memory.ItemValue(8), c.highCount);
        EXPECT_EQ(LoadLE16(back.channels[0].data() + kChannelScale), c.to);
        EXPECT_DOUBLE_EQ(F64(back.channels[0], entry + kEntryLow), c.low);
        EXPECT_DOUBLE_EQ(F64(back.channels[0], entry + kEntryHigh), c.high);
        if (!change) {
            EXPECT_TRUE(shape.table.empty()) << Lines(log);
            EXPECT_EQ(MainBytes(memory, kTable, 116), MainBytes(StartingMemory(scenario), kTable, 116));
            continue;
        }
        // The whole table, once, in order.
        size_t bytes = 0;
        for (const Sent& w : shape.table) {
            bytes += w.data.size();
        }
        EXPECT_EQ(bytes, 116u) << Lines(log);
        for (uint32_t a = kTable; a < kTableEnd; ++a) {
            EXPECT_TRUE(shape.written[a]) << "table byte " << a << "\n" << Lines(log);
        }
        tables[c.to] = MainBytes(memory, kTable, 116);
    }
    EXPECT_NE(tables[1], tables[2]) << "the same table for both scales";
}

// Thresholds beyond the sensor's range (-40 to 72 degrees C) are held at its ends, as a read reports them: the
// logger alarms at the temperature the caller then reads back, not at the end of its counts (-44 or 83.5).
TEST_F(Logger13SetInfo, ThresholdsAreHeldInsideTheRange) {
    struct Case {
        const char* name;
        uint16_t scale;
        double low, high;         // asked, in the scale
        double backLow, backHigh; // held and read back
        uint64_t lowCount, highCount;
    };
    const Case cases[] = {
        {"inside", 1, -12.5, 30.0, -12.5, 30.0, CelsiusCount(-12.5), CelsiusCount(30.0)},
        {"beyond both ends", 1, -60.0, 200.0, -40.0, 72.0, CelsiusCount(-40.0), CelsiusCount(72.0)},
        {"both below", 1, -43.0, -41.0, -40.0, -40.0, CelsiusCount(-40.0), CelsiusCount(-40.0)},
        {"beyond, asked in Fahrenheit", 2, -100.0, 400.0, -40.0, 161.6, CelsiusCount(-40.0), CelsiusCount(72.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        InfoRecords r = Asked(c.scale);
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const uint32_t entry = EntryOf(r.channels[0]);
        StoreF64(r.channels[0], entry + kEntryLow, c.low);
        StoreF64(r.channels[0], entry + kEntryHigh, c.high);
        kx::platform::StoreLE16(r.memory.data() + kStartMode, 8);
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        InfoRecords back = Asked(c.scale);
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        EXPECT_EQ(memory.ItemValue(7), c.lowCount);
        EXPECT_EQ(memory.ItemValue(8), c.highCount);
        // Fahrenheit by way of the logger's Celsius counts: to a hundred-thousandth.
        EXPECT_NEAR(F64(back.channels[0], entry + kEntryLow), c.backLow, 1e-5);
        EXPECT_NEAR(F64(back.channels[0], entry + kEntryHigh), c.backHigh, 1e-5);
    }
}

// The clock the library writes is filled as it goes out, by the status record's clock mode (bits 4-5): the
// computer's local time (1), its UTC time (2), the time given in the record moved on by the time since (3);
// the logger's clock runs on from there. Mode 0 writes no clock. A clock mode also writes the computer's zone.
// The scale change and the logger's slow replies put seconds between the encoding and the clock's write.
TEST_F(Logger13SetInfo, TheClockIsFilledAsItGoesOut) {
    const ZoneGuard zone("XYZ-3"); // three hours east of UTC
    const CalendarDate given{2030, 1, 1, 0, 0, 0};
    for (const uint16_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("13", "reply-delay 30\n"), {13}, true));
        InfoRecords r = Asked(2);
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(
            r.information.data() + kStatusFlags,
            static_cast<uint16_t>((LoadLE16(r.information.data() + kStatusFlags) & ~0x30u) | mode << 4));
        if (mode == 3) {
            StoreTime(r.information, kStatusClock, given);
        }
        kx::platform::StoreLE16(r.channels[0].data() + kChannelScale, 2);
        kx::platform::StoreLE16(r.memory.data() + kStartMode, 8);
        const int64_t asked = UtcNow();
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << "\n" << LogText();
        const int64_t done = UtcNow();
        const std::vector<Heard> log = Since(before);
        const auto saved = SavedState();
        const int64_t ended = UtcNow();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const Shape shape = CheckWriteShape(log, memory, false);
        EXPECT_EQ(shape.table.empty(), false);
        // Three hours east: the zone byte holds -6 half hours, recorded; mode 0 leaves the logger's -2.
        EXPECT_EQ(memory.Main()[51], sim::ZoneByte(mode == 0 ? -2 : -6, false)) << Lines(log);
        ASSERT_TRUE(saved->clock);
        const int64_t clockNow = CalendarSeconds(*saved->clock);
        if (mode == 0) {
            EXPECT_FALSE(shape.clock) << Lines(log);
            EXPECT_NEAR(static_cast<double>(clockNow),
                        static_cast<double>(CalendarSeconds(kClockStart) + std::stoll(log.back().line) / 1000), 3.0);
            continue;
        }
        ASSERT_TRUE(shape.clock) << Lines(log);
        const Bytes& b = shape.clock->data;
        EXPECT_EQ(b[1], 0);
        EXPECT_LT(b[0], 60);
        const int64_t sent =
            CalendarSeconds({2000, 1, 1, 0, 0, 0}) + (b[2] | b[3] << 8 | b[4] << 16) * int64_t{60} + b[0];
        // The time between the first write and the clock's: the clock was filled no earlier than that.
        const int64_t writing = (shape.clock->ms - WritesOf(log).front().ms) / 1000;
        ASSERT_GE(writing, 2) << "the writes before the clock took too little time to tell\n" << Lines(log);
        int64_t from = asked;
        int64_t to = done;
        if (mode == 1) {
            from += 3 * 3600;
            to += 3 * 3600;
        } else if (mode == 3) {
            from = CalendarSeconds(given);
            to = CalendarSeconds(given) + (done - asked);
        }
        EXPECT_GE(sent, from + writing - 1) << "filled before it went out\n" << Lines(log);
        EXPECT_LE(sent, to + 1) << Lines(log);
        // The logger's clock ran on from the time written.
        EXPECT_GE(clockNow, sent - 1);
        EXPECT_LE(clockNow, sent + (ended - asked) + 1);
    }
}

// A use limit with no use left: a configuration that would drop the readings held is refused with its code and
// nothing is written; with no readings held, or with the limit lifted, it goes through. A use count above what
// the logger holds (seven bits) is taken as the most it holds.
TEST_F(Logger13SetInfo, UsesLeft) {
    struct Case {
        const char* name;
        const char* useLimit;
        std::string readings;
        std::optional<int16_t> asked; // the uses left the caller asks for; none: as read
        uint32_t code;
        uint64_t usesLeft, limited, useCount;
    };
    const Case cases[] = {
        {"none left, readings held", "use-limit on 0", "generate 300 13\n", std::nullopt, kNoUseLeft, 0, 1, 12},
        {"none asked, readings held", "use-limit on 5", "generate 300 13\n", 0, kNoUseLeft, 5, 1, 12},
        {"none left, no readings", "use-limit on 0", "", std::nullopt, 0, 0, 1, 12},
        {"none left, the limit lifted", "use-limit on 0", "generate 300 13\n", -1, 0, 0, 0, 13},
        {"200 asked", "use-limit on 5", "generate 300 13\n", 200, 0, 127, 1, 13},
        {"127 asked", "use-limit on 5", "", 127, 0, 127, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenario = Logger("13", "", c.readings);
        scenario.replace(scenario.find("use-limit on 5"), 14, c.useLimit);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Asked();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        if (c.asked) {
            kx::platform::StoreLE16(r.display.data() + kUsesLeft, static_cast<uint16_t>(*c.asked));
        }
        kx::platform::StoreLE16(r.memory.data() + kStartMode, 8);
        const size_t before = Log().size();
        const int32_t answer = Write(r);
        const uint32_t code = LastError();
        const std::vector<Heard> log = Since(before);
        InfoRecords back = Asked();
        EXPECT_EQ(Read(back), 1) << "the handle reads on: " << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        if (c.code != 0) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(code, c.code) << std::hex << code;
            for (const Sent& w : WritesOf(log)) {
                EXPECT_TRUE(w.Is(3, kControl, 1)) << "written though refused\n" << Lines(log);
            }
            const sim::Logger13Memory was = StartingMemory(scenario);
            EXPECT_EQ(MainBytes(memory, 0, 64), MainBytes(was, 0, 64)) << "the logger's configuration moved";
            continue;
        }
        ASSERT_EQ(answer, 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        CheckWriteShape(log, memory, false);
        EXPECT_EQ(memory.ItemValue(18), c.usesLeft);
        EXPECT_EQ(memory.ItemValue(19), c.limited);
        EXPECT_EQ(memory.ItemValue(13), c.useCount);
        EXPECT_EQ(memory.ItemValue(24), 0u);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(back.display.data() + kUsesLeft)),
                  c.limited != 0 ? static_cast<int16_t>(c.usesLeft) : -1);
    }
}

// A logger armed to start after a delay, written back as read: the delay is kept (the logger waits 45 minutes
// from the write's take-up, and reads back a delayed start of 45 minutes). Written back once more, nothing
// but the status byte's two writes and their take-ups goes out.
TEST_F(Logger13SetInfo, ADelayedStartIsKeptByAnUnchangedWrite) {
    const std::string delayed = "type 13\nstatus 0xAC\ndescription \"Delayed\"\ninterval 15\nstart-delay 45\n"
                                "limit 500\nclock 2024-03-05T09:00:00\n";
    const CalendarDate clock{2024, 3, 5, 9, 0, 0};
    ASSERT_NO_FATAL_FAILURE(Connect(delayed));
    InfoRecords r = Asked();
    ASSERT_EQ(Read(r), 1) << std::hex << LastError();
    ASSERT_EQ(LoadLE16(r.memory.data() + kStartMode), 32);
    ASSERT_EQ(LoadLE16(r.memory.data() + kStartTime + 10), 45);
    const size_t first = Log().size();
    ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
    const std::vector<Heard> firstLog = Since(first);

    InfoRecords back = Asked();
    ASSERT_EQ(Read(back), 1) << std::hex << LastError();
    EXPECT_EQ(LoadLE16(back.memory.data() + kStartMode), 32);
    EXPECT_EQ(LoadLE16(back.memory.data() + kStartTime + 10), 45);
    EXPECT_EQ(LoadLE32(back.memory.data() + kInterval), 900u);
    EXPECT_EQ(LoadLE32(back.memory.data() + kLimit), 500u);
    const size_t second = Log().size();
    ASSERT_EQ(Write(back), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
    const std::vector<Heard> secondLog = Since(second);

    const auto saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger13Memory memory(saved->memory);
    CheckWriteShape(secondLog, memory, false);
    const std::vector<Sent> writes = WritesOf(secondLog);
    ASSERT_GE(writes.size(), 4u) << Lines(secondLog);
    const std::vector<Sent> configuration(writes.end() - 4, writes.end());
    EXPECT_TRUE(configuration[0].Is(4, kStatus, 1) && configuration[1].Is(3, kControl, 1) &&
                configuration[2].Is(4, kStatus, 1) && configuration[3].Is(3, kControl, 1))
        << Lines(secondLog);
    for (size_t i = 0; i + 4 < writes.size(); ++i) {
        EXPECT_TRUE(writes[i].Is(3, kControl, 1)) << "only the information read's take-up\n" << Lines(secondLog);
    }
    EXPECT_EQ(memory.ItemValue(28), 45u);
    EXPECT_EQ(memory.ItemValue(22), uint64_t{kCelsius | kArmed | kLogging | kConfigured});
    ASSERT_TRUE(saved->armed) << Lines(firstLog) << Lines(secondLog);
    EXPECT_FALSE(saved->runSince);
    const int64_t takenUp = CalendarSeconds(clock) + writes.back().ms / 1000;
    EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->armed)), static_cast<double>(takenUp + 45 * 60), 2.0);
}

} // namespace
