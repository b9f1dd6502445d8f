// The type-10 readings through the loaded library: kx-logger10 in a process of its own, its memory built by its
// own code from the scenario. Each logger's slot values are listed in the scenario in the order the logger
// wrote them: with n enabled channels, reading r of the k-th channel is slot r x n + k. Not wrapped, the
// slots run from slot 0; wrapped, the logger writes round a ring of the slots to use, the newest row just
// before the write position and the oldest at it when the ring is full. The library's readings of a channel are
// the readings the logger holds, oldest first, less the row at the write position of a wrapped ring (the one
// the logger overwrites next), and reading i of R lies R - 1 - i intervals before the newest reading's time
// (item 21).
//
// The expected values are worked out here from the scenario alone. Probe code 3 is the "B" sensor, whose
// 256-step table runs in a straight line from -22.2 °C (step 0) to 61.3 °C (step 255), each step rounded to a
// whole tenth; a logger's temperature sample is its table step. The humidity probe's block has two segments
// (20.0 and 40.0 °C) alike, each count c reading c / 10 % at every temperature. A sample with its top bit set
// is marked (status 0x0100); a reading of channel 0's row marks the other channels' readings of that row too.
// A reading of channel 0 below the dew point of the air the humidity channel measures (channel 1's
// temperature, channel 2's humidity; Magnus constants 7.5 and 237.3) has status 0x0080, and one outside the
// humidity probe's calibration keys 0x0040 (below them) or 0x0020 (above them); the humidity itself is taken at
// channel 0's temperature, and carries the same bits with 0x0010 (read off the keys on one side). A reading above a
// channel's high limit (item 34, tenths) has 0x0002, below its low one (item 35) 0x0008; at the foot of the
// sensor's range 0x0004, at its top 0x0001.
//
// A type-10 logger keeps no reading before a channel's first: the library's channel records start every
// channel at index 0, so a status of 0x4000 cannot come through this door (the device's own tests cover it).
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kx::test::logger10api;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint16_t kMarker = 0x8000; // the top bit of a sample
constexpr uint16_t kMarked = 0x0100; // a marked reading's status
constexpr uint16_t kBelowDewPoint = 0x0080;
constexpr uint16_t kKeysBelow = 0x0020;   // every calibration key of the companion lies below the temperature
constexpr uint16_t kKeysAbove = 0x0040;   // every one lies above it
constexpr uint16_t kOneSided = 0x0010;    // read off keys on one side of the temperature
constexpr uint16_t kAboveHigh = 0x0002;   // above the channel's high limit (item 34)
constexpr uint16_t kBelowLow = 0x0008;    // below its low limit (item 35)
constexpr uint16_t kAtTableTop = 0x0001;  // at or above the top of the sensor's range
constexpr uint16_t kAtTableFoot = 0x0004; // at or below its foot
// The limits of every temperature channel are the temperatures of odd table steps, so that no reading (an even
// step) lies on one; the humidity channel's lie between the even tenths its readings take.
constexpr uint32_t kLowStep = 81;
constexpr uint32_t kHighStep = 171;
constexpr int32_t kHumidityLow = 195;
constexpr int32_t kHumidityHigh = 805;

// Tenths of a degree Celsius of table step `step` of the "B" sensor: -222 + 835 x step / 255 rounded half away
// from zero (no step falls on a half).
int32_t TenthsCelsius(uint32_t step) {
    const int32_t n = 835 * static_cast<int32_t>(step) - 222 * 255;
    return n >= 0 ? (2 * n + 255) / 510 : -((-2 * n + 255) / 510);
}

double Celsius(uint32_t step) {
    return TenthsCelsius(step) / 10.0;
}

// Fahrenheit to the tenth: the tenths are (18 x tenths + 3200) / 10, which never falls on a half.
double Fahrenheit(uint32_t step) {
    const int32_t n = 18 * TenthsCelsius(step) + 3200;
    return (n >= 0 ? (n + 5) / 10 : -((-n + 5) / 10)) / 10.0;
}

// Kelvin to the tenth: 273.15 held in single precision lies just below it, so every value rounds down.
double Kelvin(uint32_t step) {
    return (TenthsCelsius(step) + 2731) / 10.0;
}

double DewPointCelsius(double relativeHumidity, double celsius) {
    const double a = 7.5;
    const double b = 237.3;
    const double g = std::log10(relativeHumidity * 0.01) + a * celsius / (b + celsius);
    return b * g / (a - g);
}

// One logger: its scenario, and per channel the samples the library should decode (oldest first).
struct Logger {
    std::string name;
    uint32_t channels = 1;
    bool humidity = false; // channel 2 the humidity probe
    uint32_t memorySize = 0;
    uint32_t capacity = 0;
    std::optional<uint32_t> wrap;
    std::string scenario;
    std::vector<std::vector<uint16_t>> held; // [channel][reading]: the samples
    When first{};
    int64_t interval = 0; // seconds
    // The reading memory the logger's readings lie in: its first slot past the end.
    uint32_t slotsInUse = 0;
};

// The sample of reading r of channel k, as the logger wrote it.
uint16_t Sample(const Logger& logger, uint32_t k, uint32_t r) {
    if (k == 2 && logger.humidity) {
        return static_cast<uint16_t>(100 + 2 * ((r * 53) % 450)); // 10.0 to 99.8 %, even tenths
    }
    uint16_t step = 0;
    bool marked = false;
    if (k == 0) {
        step = static_cast<uint16_t>(2 * ((r * 37 + 11) % 128)); // every even step 0 to 254
        marked = r % 13 == 4;
    } else if (k == 1 && logger.humidity) {
        step = static_cast<uint16_t>(130 + 2 * ((r * 7) % 30)); // air of 20.3 to 39.4 °C, between the keys
        marked = r % 11 == 6;
    } else {
        step = static_cast<uint16_t>(2 * ((r * 53 + 100 * k) % 128));
        marked = r % 11 == 6;
    }
    return static_cast<uint16_t>(step | (marked ? kMarker : 0));
}

// A logger of a version with `channels` channels (probe "B"; the humidity probe on channel 2 when asked),
// `count` readings a channel listed at `seconds` apart whose newest was taken at `newest`; wrapped at a write
// position or not; `slots` to use when given.
Logger MakeLogger(const std::string& name, const std::string& version, uint32_t channels, bool humidity,
                  uint32_t memorySize, uint32_t capacity, uint32_t count, uint32_t seconds, const When& newest,
                  std::optional<uint32_t> wrap, std::optional<uint32_t> slots = std::nullopt) {
    Logger logger;
    logger.name = name;
    logger.channels = channels;
    logger.humidity = humidity;
    logger.memorySize = memorySize;
    logger.capacity = capacity;
    logger.wrap = wrap;
    logger.interval = seconds;
    std::string text =
        "version " + version + "\nmodel-id 4\nclock 2024-06-03T09:41:27\nmemory-size " + std::to_string(memorySize) +
        "\ncapacity " + std::to_string(capacity) + "\ninterval " +
        (seconds % 60 == 0 ? std::to_string(seconds / 60) + " minutes" : std::to_string(seconds) + " seconds") +
        "\nlatest " + DateText(newest) + "\n";
    for (uint32_t k = 0; k < channels; ++k) {
        if (k == 2 && humidity) {
            text += "channel 2 240\ncustom-probe 15 01 24\n"
                    "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
                    "probe-segment 400 0 100 200 300 400 500 600 700 800 900 1000\nscale-limits 2 " +
                    std::to_string(kHumidityHigh) + " " + std::to_string(kHumidityLow) + " 0\n";
        } else {
            text += "channel " + std::to_string(k) + " 3\nscale-limits " + std::to_string(k) + " " +
                    std::to_string(TenthsCelsius(kHighStep)) + " " + std::to_string(TenthsCelsius(kLowStep)) + " 0\n";
        }
    }
    if (slots) {
        text += "slots " + std::to_string(*slots) + "\n";
    }
    if (wrap) {
        text += "wrap " + std::to_string(*wrap) + "\n";
    }
    std::vector<uint16_t> all;
    for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t k = 0; k < channels; ++k) {
            all.push_back(Sample(logger, k, r));
        }
    }
    for (size_t i = 0; i < all.size(); i += 24) {
        text += "reading";
        for (size_t j = i; j < all.size() && j < i + 24; ++j) {
            text += " " + std::to_string(all[j]);
        }
        text += "\n";
    }
    logger.scenario = text;
    // The rows the library gives: all of them, or round a full ring every row of it but the one at the write
    // position.
    const uint32_t ring = slots.value_or(channels * (capacity / channels));
    const uint32_t rows = wrap ? std::min(count, ring / channels - 1) : count;
    logger.slotsInUse = wrap ? capacity : count * channels;
    logger.held.assign(channels, {});
    for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t r = count - rows; r < count; ++r) {
            logger.held[k].push_back(Sample(logger, k, r));
        }
    }
    logger.first = After(newest, -int64_t{rows - 1} * logger.interval);
    return logger;
}

const std::vector<Logger>& Loggers() {
    static const std::vector<Logger> loggers = {
        MakeLogger("2.1 one channel", "2.1", 1, false, 1, 1200, 150, 600, When{2024, 6, 3, 9, 30, 0}, std::nullopt),
        MakeLogger("1.1 two channels", "1.1", 2, false, 0, 500, 140, 30, When{2024, 6, 3, 9, 41, 0}, std::nullopt),
        MakeLogger("2.1 humidity on channel 2", "2.1", 3, true, 1, 1200, 130, 120, When{2024, 6, 2, 23, 58, 0},
                   std::nullopt),
        // Full rings written round: the write position inside the ring, at its start and at its last row;
        // slots to use fewer than the capacity.
        MakeLogger("2.1 humidity wrapped at 240", "2.1", 3, true, 1, 600, 260, 60, When{2024, 6, 3, 8, 0, 0}, 240),
        MakeLogger("2.0 two channels wrapped at 0", "2.0", 2, false, 0, 400, 230, 300, When{2024, 5, 31, 23, 59, 0}, 0),
        MakeLogger("2.1 one channel wrapped at its last slot", "2.1", 1, false, 0, 300, 333, 900,
                   When{2024, 5, 20, 6, 45, 0}, 299),
        MakeLogger("2.1 two channels, 500 of 600 slots, wrapped at 130", "2.1", 2, false, 1, 600, 270, 60,
                   When{2024, 6, 3, 8, 0, 0}, 130, 500),
    };
    return loggers;
}

const Call kCalls[] = {
    {"all, values in C", Door::Range, 0, 1, 1, 0, kAll},
    {"a range with status in F", Door::Range, 1, 2, 2, 5, 14},
    {"all with times in K", Door::Range, 2, 8, 8, 0, kAll},
    // Each element takes its own reading's time, not the first reading's.
    {"from reading 37 with times in C", Door::Range, 2, 1, 1, 37, 66},
    {"a range past the end with times in F", Door::Range, 2, 2, 2, 110, 5000},
    {"no scale: the channel's own", Door::Range, 1, 0, 1, 0, kAll},
    {"the recent 12 with times in C", Door::Recent, 2, 1, 1, 0, 12},
    {"more recent than held in K", Door::Recent, 1, 8, 8, 0, 100000},
    {"plain: a range in F", Door::PlainRange, 0, 2, 2, 3, 40},
    {"plain: the recent 5 in C", Door::PlainRecent, 0, 1, 1, 0, 5},
};

// The select byte of a memory request's log line (two hex digits), none when the line has none.
std::optional<uint32_t> SelectByte(const std::string& line) {
    const size_t at = line.find(" select=");
    if (at == std::string::npos || at + 10 > line.size()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::stoul(line.substr(at + 8, 2), nullptr, 16));
}

class Type10Readings : public Logger10ThroughTheLibrary {
protected:
    Type10Readings() { port = 96; }

    // The readings one call gives, the scale it answered and the call's result.
    std::vector<Reading> Download(const Call& call, uint32_t channel, uint16_t& scaleOut, int32_t& result) {
        KxReadingsRecord record = ReadingsRecord(call.kind, call.scale, entries_, 1000);
        result = CallThroughDoor(call, record, channel);
        scaleOut = call.kind == 2 ? record.timedScale : record.scale;
        return Entries(call.kind, record, entries_);
    }

    // The reads of the reading memory the log shows: each names its chip by the select byte and stays inside it,
    // and together they cover every slot the logger's readings lie in.
    void ExpectReadsInsideTheirChips(const Logger& logger) {
        const uint32_t chip = 256u << logger.memorySize;
        std::vector<bool> covered(logger.slotsInUse, false);
        size_t reads = 0;
        for (const Heard& heard : Log()) {
            if (heard.command != 0xE8) {
                continue;
            }
            const std::optional<uint32_t> select = SelectByte(heard.line);
            const std::optional<uint32_t> address = heard.Word("address");
            const std::optional<uint32_t> length = heard.Word("length");
            ASSERT_TRUE(select && address && length) << heard.line;
            if (*address < 768) {
                continue; // the configuration memory
            }
            ++reads;
            EXPECT_EQ(*select & ~0x0Eu, 0xA0u) << heard.line;
            // The address bytes name the same place as the select byte's chip and the place in it.
            ASSERT_EQ(heard.parameters.size(), 6u) << heard.line;
            const uint32_t asked = uint32_t{heard.parameters[2]} << 8 | heard.parameters[3];
            EXPECT_EQ(asked, *address & 0xFFFFu) << "the select byte names another chip: " << heard.line;
            EXPECT_LE(*address % chip + *length, chip) << "a read across a chip's end: " << heard.line;
            for (uint32_t at = *address; at < *address + *length; ++at) {
                if (at >= 768 && (at - 768) / 2 < covered.size()) {
                    covered[(at - 768) / 2] = true;
                }
            }
        }
        EXPECT_GT(reads, 0u);
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "slots of readings never read";
    }

    std::vector<uint8_t> entries_;
};

class Type10ReadingsOf : public Type10Readings, public testing::WithParamInterface<size_t> {};

TEST_P(Type10ReadingsOf, EveryFormGivesTheLoggersReadings) {
    const Logger& logger = Loggers()[GetParam()];
    SCOPED_TRACE(logger.name);
    ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
    const auto held = static_cast<uint32_t>(logger.held[0].size());

    // The readings header first: the count, the interval and the first reading's time.
    InfoRecords r(logger.channels);
    ASSERT_EQ(
        getInfo(handle, nullptr, nullptr, r.download.data(), logger.channels, r.pointers.data(), nullptr, nullptr, 0),
        1)
        << std::hex << LastError() << " " << Context();
    EXPECT_EQ(LoadLE32(r.download.data() + 12), held);
    EXPECT_EQ(LoadLE32(r.download.data() + 16), logger.interval);
    EXPECT_EQ(TimeAt(r.download.data() + 20), logger.first);

    // Every call on every channel; a call that fails ends the calls, not the check of the log below.
    const auto everyCall = [&] {
        for (uint32_t channel = 0; channel < logger.channels; ++channel) {
            const bool isHumidity = channel == 2 && logger.humidity;
            for (const Call& call : kCalls) {
                SCOPED_TRACE(testing::Message() << "channel " << channel << ": " << call.name);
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
                const std::vector<Reading> readings = Download(call, channel, scale, result);
                ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
                EXPECT_EQ(scale, isHumidity ? 4 : call.scaleOut);
                ASSERT_EQ(readings.size(), last - first + 1);
                EXPECT_EQ(entries_[readings.size() * (call.kind == 0   ? 8
                                                      : call.kind == 1 ? 10
                                                                       : 26)],
                          0xEE)
                    << "nothing past the readings";
                for (uint32_t i = first; i <= last; ++i) {
                    const Reading& reading = readings[i - first];
                    const uint16_t sample = logger.held[channel][i];
                    SCOPED_TRACE(testing::Message() << "reading " << i << ", sample " << sample);
                    uint16_t status = 0;
                    if ((sample & kMarker) != 0 || (channel != 0 && (logger.held[0][i] & kMarker) != 0)) {
                        status |= kMarked;
                    }
                    if (isHumidity) {
                        EXPECT_NEAR(reading.value, sample / 10.0, 1e-9);
                        status |= sample > kHumidityHigh ? kAboveHigh : 0;
                        status |= sample < kHumidityLow ? kBelowLow : 0;
                        // The humidity is taken at channel 0's temperature (its companion): beyond the probe's
                        // keys it is read off the nearest one, one-sided (0x0010), with the side.
                        const double at = Celsius(logger.held[0][i] & 0x3FFu);
                        status |= at < 20.0 ? kOneSided | kKeysAbove : at > 40.0 ? kOneSided | kKeysBelow : 0;
                    } else {
                        const uint32_t step = sample & 0x3FFu;
                        const double celsius = Celsius(step);
                        switch (scale) {
                        case 1:
                            EXPECT_NEAR(reading.value, celsius, 1e-9);
                            break;
                        case 2:
                            EXPECT_NEAR(reading.value, Fahrenheit(step), 1e-9);
                            break;
                        default:
                            EXPECT_NEAR(reading.value, Kelvin(step), 1e-9);
                            break;
                        }
                        status |= step > kHighStep ? kAboveHigh : 0;
                        status |= step < kLowStep ? kBelowLow : 0;
                        status |= step >= 255 ? kAtTableTop : 0;
                        status |= step == 0 ? kAtTableFoot : 0;
                        if (channel == 0 && logger.humidity) {
                            const double air = Celsius(logger.held[1][i] & 0x3FFu);
                            const double dewPoint = DewPointCelsius(logger.held[2][i] / 10.0, air);
                            ASSERT_GT(std::fabs(celsius - dewPoint), 1e-6) << "a reading on its dew point";
                            status |= celsius < dewPoint ? kBelowDewPoint : 0;
                            // The humidity probe is channel 0's companion: a temperature below both of its
                            // calibration keys (20.0 and 40.0 C) has 0x0040, above both 0x0020.
                            status |= celsius < 20.0 ? kKeysAbove : celsius > 40.0 ? kKeysBelow : 0;
                        }
                    }
                    if (call.kind > 0) {
                        EXPECT_EQ(reading.status, status) << std::hex << reading.status;
                    }
                    if (call.kind == 2) {
                        EXPECT_EQ(reading.time, After(logger.first, int64_t{i} * logger.interval));
                    }
                }
            }
        }
    };
    everyCall();
    ExpectReadsInsideTheirChips(logger);
}

INSTANTIATE_TEST_SUITE_P(Loggers, Type10ReadingsOf, testing::Range(size_t{0}, Loggers().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char c : Loggers()[info.param].name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// A record without its array stores nothing and counts what the same call with an array would store.
TEST_F(Type10Readings, WithoutAnArrayOnlyTheCount) {
    const Logger& logger = Loggers()[2];
    ASSERT_NO_FATAL_FAILURE(Connect(logger.scenario));
    const auto held = static_cast<uint32_t>(logger.held[0].size());
    struct Case {
        uint32_t kind;
        uint32_t channel;
        bool recent;
        uint32_t first, last;
        uint32_t count;
    };
    const Case cases[] = {{0, 0, false, 0, kAll, held}, {1, 2, false, 10, 19, 10}, {2, 1, true, 0, 25, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " channel " << c.channel << (c.recent ? " recent " : " range ")
                                        << c.first << " " << c.last);
        KxReadingsRecord none{};
        none.size = sizeof none;
        none.scale = 1;
        none.timedScale = 1;
        const int32_t result = c.recent ? getRecentEx(handle, c.kind, &none, c.channel, c.last, 0)
                                        : getReadingsEx(handle, c.kind, &none, c.channel, c.first, c.last, 0);
        ASSERT_EQ(result, 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(none.count, c.count);
    }
}

// A channel the logger does not have, a channel past the three a type-10 logger can have, a kind past 2 and a
// record without room are refused with a code, never answered as an empty success; nothing is written.
TEST_F(Type10Readings, AChannelItDoesNotHaveIsAnError) {
    ASSERT_NO_FATAL_FAILURE(Connect(Loggers()[0].scenario));
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t channel;
        uint32_t size;
        uint32_t code;
    };
    const Case cases[] = {
        {"channel 1 of a one-channel logger", 0, 1, sizeof(KxReadingsRecord), 0x2000001A},
        {"channel 2 of a one-channel logger, with times", 2, 2, sizeof(KxReadingsRecord), 0x2000001A},
        {"channel 3", 1, 3, sizeof(KxReadingsRecord), 0x20000013},
        {"kind 3", 3, 0, sizeof(KxReadingsRecord), 0x20000013},
        {"a record of 8 bytes", 0, 0, 8, 0x20000013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxReadingsRecord record = ReadingsRecord(c.kind, 1, entries_, 200);
        record.size = c.size;
        EXPECT_EQ(getReadingsEx(handle, c.kind, &record, c.channel, 0, kAll, 0), 0);
        EXPECT_EQ(LastError(), c.code) << std::hex << LastError();
        EXPECT_EQ(record.count, 0u);
        EXPECT_EQ(entries_[0], 0xEE);
    }
}

} // namespace

// A logger that logs on between two calls on one handle: each call counts the readings the logger holds then,
// newest last, not the ones an earlier call found (the write position is taken afresh by every call).
TEST_F(Type10Readings, ALoggerThatLogsOnGivesItsNewReadings) {
    ASSERT_NO_FATAL_FAILURE(Connect("version 2.1\nclock 2024-06-03T09:41:27\ncapacity 1200\ninterval 1 seconds\n"
                                    "channel 0 3\ncurrent 120 0\nlogging-since 2024-06-03T09:41:20 7\n"));
    const auto count = [&] {
        KxReadingsRecord record = ReadingsRecord(2, 1, entries_, 1000);
        EXPECT_EQ(getReadingsEx(handle, 2, &record, 0, 0, kAll, 0), 1) << std::hex << LastError();
        return record.count;
    };
    const uint32_t first = count();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const uint32_t second = count();
    EXPECT_GE(second, first + 2) << LogText();
    EXPECT_LE(second, first + 10);
}
