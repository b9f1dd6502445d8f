// Writing a type-10 logger's configuration through the loaded library (Kestralogix_SetInfo after
// Kestralogix_GetInfo): kx-logger10 in a process of its own, its request log of what went over the line, and the
// state it saved as it ended, read by the simulator's own scenario reader and memory table. What the logger
// holds is compared with what was asked, never with what the library computes.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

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

using namespace kx::test::logger10api;
namespace sim = kx::tools::logger10;
using kx::tools::CalendarDate;
using kx::tools::CalendarDateOf;
using kx::tools::CalendarSeconds;

constexpr uint32_t kStartTooEarly = 0x20000012;

// The configuration bytes the logger lets a computer write, first to last.
struct Range {
    uint32_t first, last;
};
constexpr Range kWritable[] = {{16, 20}, {25, 28}, {56, 65}, {71, 79}, {85, 93}, {128, 207}};
constexpr uint32_t kLongestWrite = 22;
constexpr uint32_t kPage = 64;

bool Writable(uint32_t address) {
    for (const Range& r : kWritable) {
        if (address >= r.first && address <= r.last) {
            return true;
        }
    }
    return false;
}

// The logger's clock when it starts.
const CalendarDate kClock{2024, 3, 6, 8, 0, 0};

// A logger whose configuration is in the form the library writes one: two standard probes, channel 1 with an
// alarm (raw limits 60 and 200, counts 2 and 3), an interval in whole minutes above 255 seconds, the alarm
// delay off and its base at 300, 100 readings a channel.
std::string Logger(const std::string& version, const std::string& more = "") {
    return "version " + version +
           "\nmodel-id 4\ncheck-flag 1\nserial 05 1A 2B 3C\ntext \"Cold room\"\nclock 2024-03-06T08:00:00\n"
           "memory-size 5\ncapacity 6000\ninterval 10 minutes\nstart 2024-03-05T20:00:00\nscale celsius\n"
           "channel 0 3\nchannel 1 3\nname 0 \"Air\"\nname 1 \"Wall\"\nscale-limits 0 80 20 60\n"
           "scale-limits 1 50 -50 100\nlimits 1 60 200\nalarm 1 0x33 2 3\nitem 14 0 300\ngenerate 100 7\n" +
           more;
}

// A channel record's entry of the channel's own kind (its lowest kind bit).
uint32_t EntryOf(const Bytes& channel) {
    const uint16_t kind = LoadLE16(channel.data() + 6);
    uint32_t index = 0;
    while (index < 15 && (kind & (1u << index)) == 0) {
        ++index;
    }
    return 66 + 108 * index;
}

int64_t SecondsAt(const Bytes& record, uint32_t at) {
    const When w = TimeAt(record.data() + at);
    return CalendarSeconds({w.year, w.month, w.day, w.hour, w.minute, w.second});
}

int64_t UtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The seven time bytes of tags 32 and 33 (quarter seconds, second, minute, hour, day, month, year - 2000).
int64_t TagSeconds(const Bytes& v) {
    return CalendarSeconds({2000 + v[6], v[5], v[4], v[3], v[2], v[1]});
}

// One tag of a tag write as the logger heard it.
struct TagSent {
    uint8_t tag = 0;
    Bytes value;
};
std::vector<TagSent> TagsOf(const Heard& entry) {
    std::vector<TagSent> tags;
    const Bytes& b = entry.parameters;
    for (size_t at = 0; at + 2 <= b.size() && at + 2 + b[at + 1] <= b.size(); at += 2 + b[at + 1]) {
        tags.push_back({b[at], Bytes(b.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                                     b.begin() + static_cast<std::ptrdiff_t>(at) + 2 + b[at + 1])});
    }
    return tags;
}
std::optional<TagSent> TagIn(const std::vector<Heard>& log, uint8_t tag) {
    for (const Heard& entry : log) {
        if (entry.command != 0xD8) {
            continue;
        }
        for (const TagSent& sent : TagsOf(entry)) {
            if (sent.tag == tag) {
                return sent;
            }
        }
    }
    return std::nullopt;
}
// Milliseconds since the logger started at which it heard the first tag write of the tag.
std::optional<int64_t> HeardAtMs(const std::vector<Heard>& log, uint8_t tag) {
    for (const Heard& entry : log) {
        if (entry.command != 0xD8) {
            continue;
        }
        for (const TagSent& sent : TagsOf(entry)) {
            if (sent.tag == tag) {
                return std::stoll(entry.line);
            }
        }
    }
    return std::nullopt;
}

std::string Lines(const std::vector<Heard>& log) {
    std::string lines;
    for (const Heard& entry : log) {
        lines += entry.line + "\n";
    }
    return lines;
}

// The memory the scenario starts the logger with, built by the simulator's own code.
sim::Logger10Memory StartingMemory(const std::string& scenario) {
    std::string error;
    const auto read = sim::ReadLogger10Scenario(scenario, error);
    EXPECT_TRUE(read) << error;
    return sim::Logger10Memory(read ? read->memory : sim::Logger10Settings{});
}

Bytes MemoryBytes(const sim::Logger10Memory& memory, uint32_t address, uint32_t length) {
    return Bytes(memory.Image().begin() + address, memory.Image().begin() + address + length);
}
Bytes Padded(const std::string& text, size_t length) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(length, ' ');
    return bytes;
}

class Logger10SetInfo : public Logger10ThroughTheLibrary {
protected:
    Logger10SetInfo() { port = 95; }

    // Records of three channels whose temperatures are asked in Celsius, whatever the machine's default.
    static InfoRecords Celsius() {
        InfoRecords r(3);
        for (Bytes& channel : r.channels) {
            for (uint32_t entry = 0; entry < 16; ++entry) {
                kx::platform::StoreLE16(channel.data() + 66 + 108 * entry + 2, 1);
            }
        }
        return r;
    }
    int32_t Read(InfoRecords& r) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 3, r.pointers.data(),
                       r.timing.data(), r.display.data(), 0);
    }
    int32_t Write(InfoRecords& r) {
        return setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 3, r.pointers.data(),
                       r.timing.data(), r.display.data(), 1);
    }
    // The requests heard from the n-th on.
    std::vector<Heard> Since(size_t n) const {
        std::vector<Heard> log = Log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(n, log.size())));
        return log;
    }

    // What every write of a configuration looks like on the line: tag 80 (when asked) and the stop (tags 34
    // and 36 at 0) before any memory write; memory writes of at most 22 bytes inside the writable ranges, none
    // across a 64-byte boundary, each carrying what the logger ends up holding there; then the tag writes of
    // the clock, the start and the start flags; the restart last of all. Gives the bytes written.
    std::vector<bool> CheckWriteShape(const std::vector<Heard>& log, const sim::Logger10Memory& after) {
        std::vector<bool> written(768, false);
        const std::string lines = Lines(log);
        std::vector<const Heard*> sent;
        for (const Heard& entry : log) {
            if (entry.command == 0xE4 || entry.command == 0xD8 || entry.command == 0xEE) {
                sent.push_back(&entry);
                EXPECT_EQ(entry.fault, "none") << entry.line;
            }
        }
        if (sent.empty()) {
            ADD_FAILURE() << "nothing written\n" << lines;
            return written;
        }
        EXPECT_EQ(sent.back()->command, 0xEE) << "the restart comes last\n" << lines;
        EXPECT_EQ(log.back().command, 0xEE) << "nothing after the restart\n" << lines;
        size_t stop = sent.size();
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i]->command == 0xD8 && TagsOf(*sent[i]).size() == 2 && TagsOf(*sent[i])[0].tag == 34 &&
                TagsOf(*sent[i])[1].tag == 36) {
                stop = i;
                break;
            }
        }
        EXPECT_LT(stop, sent.size()) << "the stop (tags 34 and 36) was not sent\n" << lines;
        if (stop < sent.size()) {
            for (const TagSent& tag : TagsOf(*sent[stop])) {
                EXPECT_EQ(tag.value, Bytes{0}) << "tag " << int{tag.tag} << "\n" << lines;
            }
        }
        bool writing = true;
        for (size_t i = 0; i < sent.size(); ++i) {
            const Heard& entry = *sent[i];
            if (entry.command != 0xE4) {
                if (i > stop && entry.command == 0xD8) {
                    writing = false; // the memory writes are over
                }
                if (i < stop) {
                    EXPECT_EQ(entry.command, 0xD8) << lines;
                    for (const TagSent& tag : TagsOf(entry)) {
                        EXPECT_EQ(tag.tag, 80) << "only the battery restart comes before the stop\n" << lines;
                    }
                }
                continue;
            }
            EXPECT_GT(i, stop) << "a memory write before the stop\n" << lines;
            EXPECT_TRUE(writing) << "a memory write after the clock or start\n" << lines;
            const uint32_t address = entry.Word("address").value_or(9999);
            const uint32_t length = entry.Word("length").value_or(0);
            EXPECT_GE(length, 1u) << entry.line;
            EXPECT_LE(length, kLongestWrite) << entry.line;
            EXPECT_EQ(address / kPage, (address + length - 1) / kPage) << "across a page\n" << entry.line;
            EXPECT_EQ(entry.parameters.size(), 6u + length) << entry.line;
            for (uint32_t a = address; a < address + length && a < 768; ++a) {
                EXPECT_TRUE(Writable(a)) << "byte " << a << " is the logger's own\n" << entry.line;
                written[a] = true;
                if (6 + (a - address) < entry.parameters.size()) {
                    EXPECT_EQ(entry.parameters[6 + (a - address)], after.Image()[a])
                        << "byte " << a << " written, then changed\n"
                        << entry.line;
                }
            }
        }
        return written;
    }
};

// A new configuration on each hardware version: the text, the interval, the logging option, the ring, the start,
// each channel's name and whether it logs, an alarm with its counts and raw limits (the limits channel 1 had,
// given to channel 0), the three limits in tenths, the alarm delay. The logger holds all of it, as its own
// memory table reads it; the same handle and a new one read it back; the line shows the write's shape.
TEST_F(Logger10SetInfo, ANewConfigurationReachesTheLogger) {
    const std::string text = "Blast chiller 4, bay 12."; // 24 characters: the whole of item 16
    const CalendarDate start{2024, 3, 6, 11, 0, 0};
    for (const char* version : {"1.0", "1.1", "2.0", "2.1"}) {
        SCOPED_TRACE(version);
        const std::string scenario = Logger(version);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Celsius();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        ASSERT_EQ(LoadLE16(r.information.data() + 10), 2);
        const uint32_t e0 = EntryOf(r.channels[0]);
        const uint32_t e1 = EntryOf(r.channels[1]);
        const double low1 = F64(r.channels[1], e1 + 4);
        const double high1 = F64(r.channels[1], e1 + 12);
        ASSERT_LT(low1, high1);
        const size_t before = Log().size();

        StoreText(r.information, 68, 32, text);
        kx::platform::StoreLE32(r.memory.data() + 20, 90);                                      // interval, seconds
        r.memory[10] = static_cast<uint8_t>(r.memory[10] | 0x01 | 0x02);                        // logging option, ring
        kx::platform::StoreLE16(r.memory.data() + 28, LoadLE16(r.memory.data() + 28) | 0x0002); // a start
        kx::platform::StoreLE16(r.memory.data() + 24, 8);                                       // at a time
        StoreTime(r.memory, 38, start);
        Bytes& c0 = r.channels[0];
        Bytes& c1 = r.channels[1];
        StoreText(c0, 1804, 40, "Supply");
        StoreText(c1, 1804, 40, "Return");
        kx::platform::StoreLE16(c1.data() + 8, LoadLE16(c1.data() + 8) & ~1u); // channel 1 stops logging
        kx::platform::StoreLE16(c0.data() + 26, 0x0C);                         // both alarms
        kx::platform::StoreLE16(c0.data() + 30, 4);
        kx::platform::StoreLE16(c0.data() + 34, 5);
        StoreF64(c0, e0 + 4, low1);
        StoreF64(c0, e0 + 12, high1);
        StoreF64(c0, e0 + 20, 5.5);
        StoreF64(c0, e0 + 28, 12.5);
        StoreF64(c0, e0 + 36, 3.0);
        kx::platform::StoreLE16(r.display.data() + 12, 7); // the delay's base is the logger's own
        kx::platform::StoreLE16(r.display.data() + 14, 5); // the alarm delay
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);

        // Read back by the same handle, and by a new one that has never seen the logger.
        InfoRecords back = Celsius();
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        closeDevice(handle);
        handle = nullptr;
        ASSERT_NO_FATAL_FAILURE(Open(logger->DevicePath(), {10}));
        InfoRecords fresh = Celsius();
        ASSERT_EQ(Read(fresh), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        const sim::Logger10Memory was = StartingMemory(scenario);
        CheckWriteShape(log, memory);

        // The logger's memory, as its own table reads it.
        const bool v10 = std::string(version) == "1.0";
        EXPECT_EQ(MemoryBytes(memory, 160, 24), Bytes(text.begin(), text.end()));
        EXPECT_EQ(memory.ItemValue(24, 0), 90u);
        EXPECT_EQ(memory.ItemValue(25, 0), 1u);
        EXPECT_EQ(memory.ItemValue(11, 0).value_or(0) & 1u, 1u);
        EXPECT_EQ(memory.ItemValue(42, 0), 1u);
        EXPECT_EQ(memory.ItemValue(42, 1), 0u);
        EXPECT_EQ(memory.ItemValue(33, 0), 6000u) << "one logging channel: the whole ring";
        const uint64_t flags = memory.ItemValue(26, 0).value_or(0);
        EXPECT_EQ(flags & 0x70u, 0x30u) << "the ring, a start, at the start time";
        const Bytes name0 = MemoryBytes(memory, 200, 8);
        const Bytes name1 = MemoryBytes(memory, 192, 8);
        EXPECT_EQ(Bytes(name0.begin(), name0.begin() + 6), Padded("Supply", 6));
        EXPECT_TRUE(name0[6] == 0 || name0[6] == ' ');
        EXPECT_EQ(Bytes(name1.begin(), name1.begin() + 6), Padded("Return", 6));
        EXPECT_EQ(memory.ItemValue(2, 0), 0x33u);
        EXPECT_EQ(memory.ItemValue(4, 0), 3u);
        EXPECT_EQ(memory.ItemValue(3, 0), 4u);
        EXPECT_EQ(memory.ItemValue(30, 0), 60u) << "channel 1's limits, as the logger held them";
        EXPECT_EQ(memory.ItemValue(52, 0), 200u);
        EXPECT_EQ(memory.ItemValue(35, 0), 55u);
        EXPECT_EQ(memory.ItemValue(34, 0), 125u);
        EXPECT_EQ(memory.ItemValue(47, 0), 30u);
        EXPECT_EQ(memory.ItemValue(14, 0), 300u) << "the alarm-delay base is the logger's";
        EXPECT_EQ(memory.ItemValue(23, 0), 1u);
        EXPECT_EQ(memory.ItemValue(22, 0), (300u & 0x7F) + 5);
        // What the logger keeps itself is as it was, but for what its restart and the tags change.
        for (uint32_t a = 0; a < 768; ++a) {
            const bool own = a >= 34 && a <= 45; // the write position, latest reading, start flags and start
            if (!Writable(a) && !own) {
                EXPECT_EQ(memory.Image()[a], was.Image()[a]) << "byte " << a;
            }
        }
        // The start: the logger waits for it, whatever unit tag 33 carries.
        ASSERT_TRUE(saved->loggingSince);
        EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->loggingSince)),
                    static_cast<double>(CalendarSeconds(start)), v10 ? 0.0 : 62.0);

        // Both handles read back what was written.
        for (const InfoRecords* read : {&back, &fresh}) {
            SCOPED_TRACE(read == &back ? "the same handle" : "a new handle");
            EXPECT_EQ(Text(read->information.data() + 68), text);
            EXPECT_EQ(LoadLE32(read->memory.data() + 20), 90u);
            EXPECT_EQ(read->memory[10] & 0x05, 0x05) << "the logging option";
            const Bytes& b0 = read->channels[0];
            const Bytes& b1 = read->channels[1];
            EXPECT_EQ(Text(b0.data() + 1804), "Supply");
            EXPECT_EQ(Text(b1.data() + 1804), "Return");
            EXPECT_EQ(LoadLE16(b0.data() + 8) & 1u, 1u);
            EXPECT_EQ(LoadLE16(b1.data() + 8) & 1u, 0u);
            EXPECT_EQ(LoadLE16(b0.data() + 26) & 0x0Fu, 0x0Cu);
            EXPECT_EQ(LoadLE16(b0.data() + 30), 4);
            EXPECT_EQ(LoadLE16(b0.data() + 34), 5);
            EXPECT_DOUBLE_EQ(F64(b0, e0 + 4), low1);
            EXPECT_DOUBLE_EQ(F64(b0, e0 + 12), high1);
            EXPECT_NEAR(F64(b0, e0 + 20), 5.5, 1e-9);
            EXPECT_NEAR(F64(b0, e0 + 28), 12.5, 1e-9);
            EXPECT_NEAR(F64(b0, e0 + 36), 3.0, 1e-9);
            EXPECT_EQ(LoadLE16(read->display.data() + 12), 300);
            EXPECT_EQ(static_cast<int16_t>(LoadLE16(read->display.data() + 14)), 5);
            // Read back as whole minutes ahead of the logger's clock: within a minute either way.
            EXPECT_NEAR(static_cast<double>(SecondsAt(read->memory, 38)), static_cast<double>(CalendarSeconds(start)),
                        v10 ? 0.0 : 122.0);
        }
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(back.channels[k], fresh.channels[k]) << "channel record " << k;
        }
        EXPECT_EQ(back.display, fresh.display);
    }
}

// A configuration written back as it was read changes nothing in the logger's memory: no memory write goes
// out, only the stop, the tags and the restart.
TEST_F(Logger10SetInfo, AnUnchangedConfigurationWritesNoMemory) {
    const std::string humidity = "version 2.1\nmodel-id 4\nserial 05 1A 2B 3C\ntext \"Lab\"\n"
                                 "clock 2024-03-06T08:00:00\nmemory-size 5\ncapacity 6000\ninterval 120 seconds\n"
                                 "start 2024-03-05T18:40:00\nchannel 0 3\nchannel 1 3\nchannel 2 240\nname 0 \"Air\"\n"
                                 "name 1 \"Wall\"\nname 2 \"RH\"\ncustom-probe 15 01 24\n"
                                 "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
                                 "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\n"
                                 "generate 40 45\ncurrent 0x0200 0x0210 0x0555 455\n";
    struct Case {
        const char* name;
        std::string scenario;
    };
    const Case cases[] = {
        {"1.0", Logger("1.0")},
        {"1.1", Logger("1.1", "password \"1234\"\npassword-switches 1 0\n")},
        {"2.0", Logger("2.0", "battery 81000000 3600000 3000000\nconfigured 2024-03-04T14:00:00\n")},
        {"2.1", Logger("2.1", "logging-option 1\n")},
        {"2.1, three channels with the humidity probe", humidity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords r = Celsius();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        CheckWriteShape(log, memory);
        for (const Heard& entry : log) {
            EXPECT_NE(entry.command, 0xE4) << "a memory write\n" << Lines(log);
        }
        const sim::Logger10Memory was = StartingMemory(c.scenario);
        for (const Range& range : kWritable) {
            EXPECT_EQ(MemoryBytes(memory, range.first, range.last - range.first + 1),
                      MemoryBytes(was, range.first, range.last - range.first + 1))
                << range.first << "-" << range.last;
        }
    }
}

// The clock tag 32 carries is filled as it goes out, by the status record's clock mode (bits 4-5): as read (0),
// the logger's own clock running on; the computer's local time (1); its UTC time (2); the time given in the
// record (3), moved on by the time the write took. A clock mode also writes the computer's time zone.
TEST_F(Logger10SetInfo, TheClockIsFilledAsItGoesOut) {
    struct ZoneGuard {
        ZoneGuard() : had(std::getenv("TZ") != nullptr), zone(had ? std::getenv("TZ") : "") {
            setenv("TZ", "XYZ-3", 1); // three hours east of UTC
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
    const CalendarDate given{2030, 1, 1, 0, 0, 0};
    for (const uint16_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger("2.1")));
        InfoRecords r = Celsius();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(r.information.data() + 24,
                                static_cast<uint16_t>((LoadLE16(r.information.data() + 24) & ~0x30u) | mode << 4));
        if (mode == 3) {
            StoreTime(r.information, 28, given);
        }
        const int64_t asked = UtcNow();
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << "\n" << LogText();
        const int64_t done = UtcNow();
        const std::vector<Heard> log = Since(before);
        const auto clock = TagIn(log, 32);
        ASSERT_TRUE(clock) << Lines(log);
        ASSERT_EQ(clock->value.size(), 7u) << Lines(log);
        const int64_t sent = TagSeconds(clock->value);
        switch (mode) {
        case 0: {
            // The logger's clock when it heard the write: where it started, and the time since.
            const int64_t at = CalendarSeconds(kClock) + *HeardAtMs(log, 32) / 1000;
            EXPECT_NEAR(static_cast<double>(sent), static_cast<double>(at), 2.0) << Lines(log);
            break;
        }
        case 1:
            EXPECT_GE(sent, asked + 3 * 3600 - 1);
            EXPECT_LE(sent, done + 3 * 3600 + 1);
            break;
        case 2:
            EXPECT_GE(sent, asked - 1);
            EXPECT_LE(sent, done + 1);
            break;
        default:
            EXPECT_GE(sent, CalendarSeconds(given) - 1);
            EXPECT_LE(sent, CalendarSeconds(given) + (done - asked) + 1);
            break;
        }
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        // Three hours east: the zone byte holds -6 half hours, as the logger keeps the computer's bias.
        EXPECT_EQ(memory.Image()[131], mode == 0 ? 0 : sim::ZoneByte(-6, false)) << Lines(log);
    }
}

// When logging starts. At a time: tag 33 carries it in the one unit the logger reads it back in (its seven time
// bytes on 1.0, else the whole minutes from the logger's present time), and the logger waits for it; a time not
// later than the logger's present time plus one minute is refused and nothing is written. After a delay of
// whole minutes (item 45, start flag bit 6), or after a delay from now (tag 33).
TEST_F(Logger10SetInfo, TheStart) {
    struct Case {
        const char* name;
        const char* version;
        uint16_t mode; // 8 at a time, 16 after a delay given as a time span, 32 after item 45 minutes
        int64_t ahead; // mode 8: seconds after the logger's clock (at its start); else the delay in seconds
        bool taken;
    };
    const Case cases[] = {
        {"1.0 at a time", "1.0", 8, 2 * 3600 + 1800, true}, {"1.1 at a time", "1.1", 8, 2 * 3600 + 1800, true},
        {"2.1 at a time", "2.1", 8, 26 * 3600, true},       {"2.1 after 90 minutes", "2.1", 16, 5400, true},
        {"1.0 after 90 minutes", "1.0", 16, 5400, true},    {"2.1 after item 45's 45 minutes", "2.1", 32, 2700, true},
        {"2.1 half a minute ahead", "2.1", 8, 30, false},   {"1.0 half a minute ahead", "1.0", 8, 30, false},
        {"2.1 an hour ago", "2.1", 8, -3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = Logger(c.version);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r = Celsius();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(r.memory.data() + 28, LoadLE16(r.memory.data() + 28) | 0x0002);
        kx::platform::StoreLE16(r.memory.data() + 24, c.mode);
        if (c.mode == 8) {
            StoreTime(r.memory, 38, CalendarDateOf(CalendarSeconds(kClock) + c.ahead));
        } else {
            std::memset(r.memory.data() + 38, 0, 16);
            kx::platform::StoreLE16(r.memory.data() + 38 + 8, static_cast<uint16_t>(c.ahead / 3600));
            kx::platform::StoreLE16(r.memory.data() + 38 + 10, static_cast<uint16_t>(c.ahead % 3600 / 60));
        }
        const int32_t answer = Write(r);
        const std::vector<Heard> log = Since(before);
        if (!c.taken) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(LastError(), kStartTooEarly) << std::hex << LastError();
            for (const Heard& entry : log) {
                EXPECT_TRUE(entry.command != 0xE4 && entry.command != 0xD8 && entry.command != 0xEE)
                    << "written though refused\n"
                    << Lines(log);
            }
            const auto saved = SavedState();
            ASSERT_TRUE(saved);
            const sim::Logger10Memory memory(saved->memory);
            const sim::Logger10Memory was = StartingMemory(scenario);
            EXPECT_EQ(MemoryBytes(memory, 0, 208), MemoryBytes(was, 0, 208)) << "the logger's configuration moved";
            continue;
        }
        ASSERT_EQ(answer, 1) << std::hex << LastError() << " " << Context() << "\n" << LogText();
        InfoRecords back = Celsius();
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        const auto heardAt = HeardAtMs(log, 34);
        ASSERT_TRUE(heardAt) << Lines(log);
        // The logger's clock when the start went out (to the second).
        const int64_t now = CalendarSeconds(kClock) + *heardAt / 1000;
        const int64_t wanted = c.mode == 8 ? CalendarSeconds(kClock) + c.ahead : now + c.ahead;
        const bool v10 = std::string(c.version) == "1.0";
        const auto tag33 = TagIn(log, 33);
        if (c.mode == 32) {
            EXPECT_EQ(memory.ItemValue(45, 0), static_cast<uint64_t>(c.ahead / 60));
            EXPECT_EQ(memory.ItemValue(26, 0).value_or(0) & 0x60u, 0x60u);
        } else {
            ASSERT_TRUE(tag33) << Lines(log);
            if (v10) {
                ASSERT_EQ(tag33->value.size(), 7u) << Lines(log);
                EXPECT_NEAR(static_cast<double>(TagSeconds(tag33->value)), static_cast<double>(wanted), 2.0);
            } else {
                ASSERT_EQ(tag33->value.size(), 4u) << Lines(log);
                const int64_t minutes = kx::platform::LoadBE32(tag33->value.data());
                EXPECT_NEAR(static_cast<double>(now + minutes * 60), static_cast<double>(wanted), 62.0);
            }
            EXPECT_EQ(memory.ItemValue(26, 0).value_or(0) & 0x60u, 0x20u);
            EXPECT_EQ(memory.ItemValue(45, 0), 0u);
        }
        // The logger waits for the start, and the library reads back the start the logger holds.
        ASSERT_TRUE(saved->loggingSince);
        EXPECT_NEAR(static_cast<double>(CalendarSeconds(*saved->loggingSince)), static_cast<double>(wanted), 62.0);
        if (c.mode == 8) {
            EXPECT_NEAR(static_cast<double>(SecondsAt(back.memory, 38)), static_cast<double>(wanted),
                        v10 ? 0.0 : 122.0);
        }
    }
}

// A battery restart (the typed record's +54) on hardware 2.x goes first, as tag 80 at 0: the logger counts its
// battery use from 0 again; its rated count stays its own. Hardware 1.x has no battery count: nothing is sent.
TEST_F(Logger10SetInfo, ABatteryRestart) {
    struct Case {
        const char* version;
        uint16_t restart;
        bool sent;
    };
    const Case cases[] = {{"2.1", 1, true}, {"2.0", 0, false}, {"1.1", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.restart ? " restart" : " no restart"));
        const std::string battery = std::string(c.version)[0] == '2' ? "battery 81000000 3600000 3000000\n" : "";
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.version, battery)));
        InfoRecords r = Celsius();
        ASSERT_EQ(Read(r), 1) << std::hex << LastError();
        const size_t before = Log().size();
        kx::platform::StoreLE16(r.display.data() + 54, c.restart);
        kx::platform::StoreLE16(r.display.data() + 52, 100);
        ASSERT_EQ(Write(r), 1) << std::hex << LastError() << "\n" << LogText();
        const std::vector<Heard> log = Since(before);
        const auto tag80 = TagIn(log, 80);
        EXPECT_EQ(tag80.has_value(), c.sent) << Lines(log);
        if (tag80) {
            EXPECT_EQ(tag80->value, (Bytes{0, 0, 0, 0}));
        }
        InfoRecords back = Celsius();
        ASSERT_EQ(Read(back), 1) << std::hex << LastError();
        const auto saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger10Memory memory(saved->memory);
        CheckWriteShape(log, memory);
        if (std::string(c.version)[0] == '2') {
            EXPECT_EQ(memory.ItemValue(6, 0), 81000000u);
            EXPECT_EQ(memory.ItemValue(7, 0), c.sent ? 0u : 3600000u);
            EXPECT_EQ(memory.ItemValue(39, 0), 3000000u);
            // What is left of the battery, read back from the logger.
            EXPECT_EQ(LoadLE32(back.display.data() + 56), c.sent ? 81000000u : 81000000u - 3600000u);
        }
    }
}

} // namespace
