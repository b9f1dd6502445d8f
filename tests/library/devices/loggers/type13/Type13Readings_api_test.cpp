// The type-13/14 readings through the loaded library: kx-logger13 in a process of its own, its memory built by
// its own code from the scenario. The expected readings are taken out of the memory the simulator builds from the
// same scenario (tools/loggers/type13/Logger13Memory.h), by where the logger keeps them:
//   - not wrapped (status bit 6 clear): from the mark (item 15) up to the end address (item 12), oldest first;
//     reading i was taken i intervals after the start of the run (item 29, minutes since 2000);
//   - wrapped: a ring over the whole readings memory (180-2047) whose oldest reading lies at the end address and
//     whose newest lies just before it: 1868 readings from the end address up to 2047 and on from 180. The run
//     took item 24 readings, so the oldest kept is reading (item 24 - 1868) of the run.
// A raw reading is a one-byte count: on a Celsius logger (status bit 7) -44 + count / 2 degrees C, on a
// Fahrenheit one -48 + count degrees F. The library gives values to one decimal in the scale asked, with 1.8 and
// 273.15 held in single precision; the expected tenths are worked out here in whole numbers. A reading's status
// holds 0x0002 above the logger's upper threshold (item 8, a raw count) and 0x0008 below its lower one (item 7),
// 0x0001 at or above the top of the one-byte channel's range (72 C: 161.6 F) and 0x0004 at or below its foot
// (-40 C, -40 F). The readings listed never fall on a threshold, so no rounding decides a status.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger13api;
namespace sim = kx::tools::logger13;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint16_t kAtTop = 0x0001;
constexpr uint16_t kAboveUpper = 0x0002;
constexpr uint16_t kAtFoot = 0x0004;
constexpr uint16_t kBelowLower = 0x0008;
constexpr uint32_t kEntrySize[3] = {8, 10, 26};

// The nearest whole number to a / b (b > 0), halves away from zero; and the smallest not below it.
int64_t NearestOf(int64_t a, int64_t b) {
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}
int64_t CeilingOf(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The value of a raw count on a logger of the scale (Celsius or not) in the scale asked (1 C, 2 F, 8 K), to
// the tenth.
double ValueOf(uint8_t count, bool celsius, uint16_t scale) {
    int64_t tenths = 0;
    if (celsius) {
        const int64_t k = int64_t{count} - 88; // half degrees from 0 C
        // 1.8 held in single precision lies a hair below 1.8: the Fahrenheit tenths stay within 1e-4 of whole.
        // 273.15 held in single precision lies just below it: 2731.4999 + 5k rounds down.
        tenths = scale == 2 ? 9 * k + 320 : scale == 8 ? 5 * k + 2731 : 5 * k;
    } else {
        const int64_t m = int64_t{count} - 80; // degrees F above 32
        // In Celsius 50m / 9 tenths: a ninth away from whole or whole, never a half. In Kelvin 2731.4999 more,
        // which rounds up whatever is not whole.
        tenths = scale == 2 ? 10 * (m + 32) : scale == 8 ? 2731 + CeilingOf(50 * m, 9) : NearestOf(50 * m, 9);
    }
    return static_cast<double>(tenths) / 10.0;
}

// The status of a raw count against the thresholds (raw counts) and the channel's range, which depend on the
// logger's scale and not on the scale asked.
uint16_t StatusOf(uint8_t count, bool celsius, uint8_t lower, uint8_t upper) {
    uint16_t status = 0;
    status |= count > upper ? kAboveUpper : 0;
    status |= count < lower ? kBelowLower : 0;
    // The range: -40 C and 72 C; on a Fahrenheit logger -40 F and 161.6 F, whose first count at or above is 210.
    status |= count <= 8 ? kAtFoot : 0;
    status |= count >= (celsius ? 232 : 210) ? kAtTop : 0;
    return status;
}

When WhenOf(int64_t calendarSeconds) {
    const kx::tools::CalendarDate d = kx::tools::CalendarDateOf(calendarSeconds);
    return {static_cast<uint16_t>(d.year), static_cast<uint16_t>(d.month),  static_cast<uint16_t>(d.day),
            static_cast<uint16_t>(d.hour), static_cast<uint16_t>(d.minute), static_cast<uint16_t>(d.second)};
}

// Every door, kind and scale. Each download reads the logger's memory afresh at 2400 baud (a full memory takes
// some 17 seconds), so the loggers with more memory to read take the calls that tell them apart.
const Call kAllWithTimesInKelvin{"all with times in K", Door::Range, 2, 8, 8, 0, kAll};
const Call kRecentWithTimes{"the recent 30 with times in C", Door::Recent, 2, 1, 1, 0, 30};
const Call kRangeWithStatus{"a range with status in F", Door::Range, 1, 2, 2, 5, 14};
// Each element takes its own reading's time, not the first reading's.
const Call kFromReading37{"from reading 37 with times in C", Door::Range, 2, 1, 1, 37, 66};
// No scale asked: the library's temperature scale (Celsius, as the fixture sets it), whatever the logger's.
const Call kNoScale{"no scale: the library's own", Door::Range, 1, 0, 1, 0, kAll};
const Call kPlainRecent{"plain: the recent 5 in C", Door::PlainRecent, 0, 1, 1, 0, 5};
const std::vector<Call> kEveryForm = {
    {"all, values in C", Door::Range, 0, 1, 1, 0, kAll},
    kRangeWithStatus,
    kAllWithTimesInKelvin,
    kFromReading37,
    {"a range past the end with times in F", Door::Range, 2, 2, 2, 110, 5000},
    kNoScale,
    {"the recent 12 with times in C", Door::Recent, 2, 1, 1, 0, 12},
    {"more recent than held in K", Door::Recent, 1, 8, 8, 0, 100000},
    {"plain: a range in F", Door::PlainRange, 0, 2, 2, 3, 40},
    kPlainRecent,
};

// One logger: its scenario, what the simulator's memory built from it holds and the calls it is asked.
struct Logger {
    std::string name;
    std::string scenario;
    bool celsius = true;
    uint8_t lower = 0;         // item 7
    uint8_t upper = 0;         // item 8
    std::vector<uint8_t> held; // the raw counts kept, oldest first
    int64_t startSeconds = 0;  // the start of the run (item 29), calendar seconds
    int64_t interval = 0;      // seconds
    uint32_t skipped = 0;      // readings of the run before the oldest kept
    uint32_t firstAddress = 0; // the readings memory the reads must cover: [firstAddress, lastAddress)
    uint32_t lastAddress = 0;
    std::vector<Call> calls;

    int64_t TimeOf(uint32_t i) const { return startSeconds + int64_t{skipped + i} * interval; }
};

// A logger with `count` readings listed in the order logged (none on a threshold), wrapped at an end address or
// not; the rest of the scenario as given.
Logger MakeLogger(const std::string& name, const std::string& settings, uint32_t count, uint32_t seed,
                  std::vector<Call> calls) {
    constexpr uint8_t kLower = 61;  // -13.5 C, 13 F
    constexpr uint8_t kUpper = 171; // 41.5 C, 123 F
    Logger logger;
    logger.name = name;
    logger.calls = std::move(calls);
    std::string text = settings + "thresholds " + std::to_string(kLower) + " " + std::to_string(kUpper) + "\n";
    for (uint32_t r = 0; r < count; ++r) {
        auto c = static_cast<uint8_t>((r * 37 + seed) % 256);
        if (c == kLower || c == kUpper) {
            c ^= 1;
        }
        text += (r % 24 == 0 ? "reading " : " ") + std::to_string(c) + (r % 24 == 23 || r + 1 == count ? "\n" : "");
    }
    logger.scenario = text;

    std::string error;
    const std::optional<sim::Logger13Scenario> scenario = sim::ReadLogger13Scenario(text, error);
    if (!scenario) {
        ADD_FAILURE() << name << ": " << error;
        return logger;
    }
    const sim::Logger13Memory memory(scenario->memory);
    const kx::tools::Bytes& main = memory.Main();
    const auto status = static_cast<uint8_t>(memory.ItemValue(22).value_or(0));
    const auto end = static_cast<uint32_t>(memory.ItemValue(12).value_or(0));
    const auto mark = static_cast<uint32_t>(memory.ItemValue(15).value_or(0));
    const int32_t taken = memory.Signed16(24);
    logger.celsius = (status & 0x80) != 0;
    logger.lower = static_cast<uint8_t>(memory.ItemValue(7).value_or(0));
    logger.upper = static_cast<uint8_t>(memory.ItemValue(8).value_or(0));
    logger.interval = int64_t{60} * static_cast<int64_t>(memory.ItemValue(21).value_or(0));
    logger.startSeconds = sim::CalendarSecondsOfMinutes(static_cast<int64_t>(memory.ItemValue(29).value_or(0)));
    if ((status & 0x40) != 0) {
        for (uint32_t i = 0; i < sim::kReadingsCapacity; ++i) {
            logger.held.push_back(main[sim::kReadingsStart + (end - sim::kReadingsStart + i) % sim::kReadingsCapacity]);
        }
        logger.skipped = static_cast<uint32_t>(taken) - sim::kReadingsCapacity;
        logger.firstAddress = sim::kReadingsStart;
        logger.lastAddress = sim::kMainSize;
    } else {
        logger.held.assign(main.begin() + mark, main.begin() + end);
        logger.firstAddress = mark;
        logger.lastAddress = end;
    }
    EXPECT_EQ(logger.held.size(), std::min<uint32_t>(count, sim::kReadingsCapacity)) << name;
    return logger;
}

const std::vector<Logger>& Loggers() {
    static const std::vector<Logger> loggers = {
        MakeLogger("type 13 in Celsius, 150 every 10 minutes",
                   "type 13\nstatus 0x8C\ninterval 10\nstart 2024-03-04T08:00:00\nclock 2024-03-06T10:07:30\n", 150, 11,
                   kEveryForm),
        // A zone recorded in the logger (UTC plus one hour, daylight saving on) leaves the times the logger's own.
        MakeLogger("type 14 in Fahrenheit, 120 every 5 minutes",
                   "type 14 1\nfirmware 1.1\nlayout 1\nstatus 0x0C\ninterval 5\nstart 2024-06-01T06:00:00\n"
                   "clock 2024-06-01T16:30:00\nzone -2 daylight\n",
                   120, 5, {kAllWithTimesInKelvin, kRangeWithStatus, kNoScale, kPlainRecent}),
        // The readings start at the mark, not at the start of the memory; the run goes through a leap day.
        MakeLogger("type 13 from a mark at 300, 100 every 2 minutes",
                   "type 13\nstatus 0x8C\ninterval 2\nstart 2024-02-28T23:00:00\nclock 2024-03-01T08:00:00\n"
                   "mark 300\n",
                   100, 200, {kAllWithTimesInKelvin, kFromReading37}),
        // Wrapped: the end address inside the memory, at its first address and at its last; a run that took
        // exactly 1868 readings, whose oldest kept is its first.
        MakeLogger("wrapped at 1000 after 2500 every minute",
                   "type 13\nstatus 0xCC\ninterval 1\nstart 2024-03-01T00:00:00\nclock 2024-03-02T18:00:00\n"
                   "wrap 1000\n",
                   2500, 21,
                   {kAllWithTimesInKelvin,
                    kRecentWithTimes,
                    // Reading 1047 lies at 2047, reading 1048 at 180.
                    {"across the ring's join with status in F", Door::Range, 1, 2, 2, 1040, 1060}}),
        MakeLogger("wrapped at 180 after exactly 1868 every 3 minutes",
                   "type 13\nstatus 0xCC\ninterval 3\nstart 2024-01-30T12:00:00\nclock 2024-02-05T12:00:00\n"
                   "wrap 180\n",
                   1868, 3, {kAllWithTimesInKelvin}),
        MakeLogger("type 14 in Fahrenheit wrapped at 2047 after 3000 every 15 minutes",
                   "type 14 1\nstatus 0x4C\ninterval 15\nstart 2023-12-31T22:00:00\nclock 2024-02-02T00:00:00\n"
                   "wrap 2047\n",
                   3000, 77, {kAllWithTimesInKelvin}),
    };
    return loggers;
}

class Type13Readings : public Logger13ThroughTheLibrary {
protected:
    Type13Readings() { port = 102; }

    // The readings one call gives, the scale it answered and the call's result.
    std::vector<Reading> Download(const Call& call, uint16_t& scaleOut, int32_t& result) {
        KxReadingsRecord record = ReadingsRecord(call.kind, call.scale, entries_, 2000);
        result = CallThroughDoor(call, record, 0);
        scaleOut = call.kind == 2 ? record.timedScale : record.scale;
        EXPECT_EQ(call.kind == 2 ? record.timedEntries : record.values, entries_.data()) << "the caller's array";
        EXPECT_EQ(entries_[size_t{record.count} * kEntrySize[call.kind]], 0xEE) << "nothing past the readings";
        return Entries(call.kind, record, entries_);
    }

    // The reads the log shows: every one inside an 8-byte page of the memory, and together they cover the
    // readings memory the logger's readings lie in.
    void ExpectReadsInsideTheirPages(const Logger& logger) {
        std::vector<bool> covered(logger.lastAddress - logger.firstAddress, false);
        size_t reads = 0;
        for (const Heard& heard : Log()) {
            if (heard.command != 0x86) {
                continue;
            }
            const std::optional<uint32_t> region = heard.Word("region");
            const std::optional<uint32_t> address = heard.Word("address");
            const std::optional<uint32_t> length = heard.Word("length");
            ASSERT_TRUE(region && address && length) << heard.line;
            EXPECT_LE(*address % 8 + *length, 8u) << "a read across its page: " << heard.line;
            if (*region != 1) {
                continue;
            }
            ++reads;
            for (uint32_t at = *address; at < *address + *length; ++at) {
                if (at >= logger.firstAddress && at < logger.lastAddress) {
                    covered[at - logger.firstAddress] = true;
                }
            }
        }
        EXPECT_GT(reads, 0u);
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "readings never read";
    }

    std::vector<uint8_t> entries_;
};

class Type13ReadingsOf : public Type13Readings, public testing::WithParamInterface<size_t> {};

TEST_P(Type13ReadingsOf, EveryFormGivesTheLoggersReadings) {
    const Logger& logger = Loggers()[GetParam()];
    ASSERT_FALSE(logger.held.empty());
    ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
    const auto held = static_cast<uint32_t>(logger.held.size());

    // The readings header first: the count, the interval, the time of the oldest reading kept and the start.
    InfoRecords r(1);
    ASSERT_EQ(getInfo(handle, nullptr, nullptr, r.download.data(), 1, r.pointers.data(), nullptr, nullptr, 0), 1)
        << std::hex << LastError() << " " << Context();
    EXPECT_EQ(LoadLE32(r.download.data() + 12), held);
    EXPECT_EQ(LoadLE32(r.download.data() + 16), logger.interval);
    EXPECT_EQ(TimeAt(r.download.data() + 20), WhenOf(logger.TimeOf(0)));
    EXPECT_EQ(TimeAt(r.download.data() + 36), WhenOf(logger.startSeconds));

    for (const Call& call : logger.calls) {
        SCOPED_TRACE(call.name);
        // The indexes the call covers.
        uint32_t first = 0;
        uint32_t last = held - 1;
        if (call.door == Door::Range || call.door == Door::PlainRange) {
            first = call.first;
            last = std::min(call.last, held - 1);
        } else if (call.last < held) {
            first = held - call.last;
        }
        uint16_t scale = 0;
        int32_t result = 0;
        const std::vector<Reading> readings = Download(call, scale, result);
        ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(scale, call.scaleOut);
        ASSERT_EQ(readings.size(), last - first + 1);
        for (uint32_t i = first; i <= last; ++i) {
            const Reading& reading = readings[i - first];
            const uint8_t count = logger.held[i];
            SCOPED_TRACE(testing::Message() << "reading " << i << ", count " << unsigned{count});
            ASSERT_DOUBLE_EQ(reading.value, ValueOf(count, logger.celsius, scale));
            if (call.kind > 0) {
                ASSERT_EQ(reading.status, StatusOf(count, logger.celsius, logger.lower, logger.upper))
                    << std::hex << reading.status;
            }
            if (call.kind == 2) {
                ASSERT_EQ(reading.time, WhenOf(logger.TimeOf(i)));
            }
        }
    }
    ExpectReadsInsideTheirPages(logger);
}

INSTANTIATE_TEST_SUITE_P(Loggers, Type13ReadingsOf, testing::Range(size_t{0}, Loggers().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char c : Loggers()[info.param].name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// A record without its kind's array gets its header only: the count the same call with an array would write
// and the scale; nothing else, and the record's arrays stay as they were.
TEST_F(Type13Readings, WithoutAnArrayOnlyTheHeader) {
    const Logger& logger = Loggers()[0];
    ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
    ASSERT_EQ(logger.held.size(), 150u);
    struct Case {
        uint32_t kind;
        bool recent;
        uint32_t first, last;
        uint16_t scale;
        uint32_t count;
    };
    const Case cases[] = {{0, false, 0, kAll, 2, 150},
                          {1, false, 100, 119, 8, 20},
                          {2, true, 0, 25, 1, 25},
                          {2, false, 140, 5000, 2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.recent ? " recent " : " range ") << c.first << " "
                                        << c.last);
        KxReadingsRecord none{};
        none.size = sizeof none;
        none.scale = c.scale;
        none.timedScale = c.scale;
        const int32_t result = c.recent ? getRecentEx(handle, c.kind, &none, 0, c.last, 0)
                                        : getReadingsEx(handle, c.kind, &none, 0, c.first, c.last, 0);
        ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(none.count, c.count);
        EXPECT_EQ(c.kind == 2 ? none.timedScale : none.scale, c.scale);
        EXPECT_EQ(none.values, nullptr);
        EXPECT_EQ(none.timedEntries, nullptr);
    }
}

// What a download refuses with a code, never an empty success, writing no entry: a channel past the logger's one,
// a kind past 2, a record too small; and an end address past the memory (item 12 at 2100), where readings cannot
// be placed: 0x2000004B, while an information read alone succeeds.
TEST_F(Type13Readings, WhatADownloadRefuses) {
    ASSERT_NO_FATAL_FAILURE(Connect(Loggers()[0].scenario));
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t channel;
        uint32_t size;
    };
    const Case cases[] = {
        {"channel 1", 0, 1, sizeof(KxReadingsRecord)},
        {"channel 1 with times", 2, 1, sizeof(KxReadingsRecord)},
        {"kind 3", 3, 0, sizeof(KxReadingsRecord)},
        {"a record of 8 bytes", 1, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxReadingsRecord record = ReadingsRecord(c.kind, 1, entries_, 200);
        record.size = c.size;
        EXPECT_EQ(getReadingsEx(handle, c.kind, &record, c.channel, 0, kAll, 0), 0);
        EXPECT_EQ(LastError(), 0x20000013u) << std::hex << LastError();
        EXPECT_EQ(record.count, 0u);
        EXPECT_EQ(entries_[0], 0xEE);
    }

    ASSERT_NO_FATAL_FAILURE(Connect("type 13\nstatus 0x8C\ninterval 10\nstart 2024-05-01T08:00:00\n"
                                    "clock 2024-05-02T08:00:00\nreading 80 100 120\nitem 12 2100\n"));
    KxReadingsRecord record = ReadingsRecord(2, 1, entries_, 200);
    EXPECT_EQ(getReadingsEx(handle, 2, &record, 0, 0, kAll, 0), 0);
    EXPECT_EQ(LastError(), 0x2000004Bu) << std::hex << LastError();
    EXPECT_EQ(record.count, 0u);
    EXPECT_EQ(entries_[0], 0xEE);
    InfoRecords r(1);
    EXPECT_EQ(getInfo(handle, nullptr, nullptr, r.download.data(), 1, r.pointers.data(), nullptr, nullptr, 0), 1)
        << std::hex << LastError() << " " << Context();
    // No read goes past the memory's end.
    for (const Heard& heard : Log()) {
        if (heard.command == 0x86 && heard.Word("region") == 1u) {
            EXPECT_LE(*heard.Word("address") + *heard.Word("length"), 2048u) << heard.line;
        }
    }
}

} // namespace
