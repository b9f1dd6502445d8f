// What a caller reads of a type-10 logger through the loaded library: the about record and every record of
// the information read (status, logging settings, clock, channels with the custom probe, the option record
// and the family's own record) on the sample scenarios of kx-logger10 and on small ones, each field against
// what the scenario gave the logger; and what the logger was asked for it, from its request log.
//
// A standard channel's raw value is a step of its probe's 256-step sensor table, looked up directly (a count
// at or above the last step reads the last step): probe code 3 is the fourteen-type set's "B" sensor, whose
// table runs in a straight line from -22.2 °C to 61.3 °C, code 2 the "A" sensor, -44.8 °C to 41.5 °C, each
// step rounded to a whole tenth.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger10api;
using namespace std::chrono;
namespace sim = kx::tools::logger10;

constexpr uint32_t kProbeRefused = 0x2000001A;
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kHumidity = 4;

// The channel record: its words and the entries of a temperature channel (kind 8: the fourth) and of a
// humidity channel (kind 2: the second).
constexpr uint32_t kTemperatureEntry = 66 + 3 * 108;
constexpr uint32_t kHumidityEntry = 66 + 1 * 108;
constexpr uint32_t kName = 1804;

// A step of a sensor table from its ends, in tenths of a degree Celsius.
struct Sensor {
    int first, last;
};
constexpr Sensor kSensorB{-222, 613};
constexpr Sensor kSensorA{-448, 415};

double Step(Sensor sensor, uint32_t raw) {
    const uint32_t k = raw < 255 ? raw : 255;
    return std::round(sensor.first + (sensor.last - sensor.first) * static_cast<double>(k) / 255.0) / 10.0;
}

double InScale(double celsius, uint16_t scale) {
    return scale == kFahrenheit ? std::round((celsius * 1.7999999523162842 + 32.0) * 10.0) / 10.0 : celsius;
}

sys_seconds Parse(const std::string& date) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(date.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

When ToWhen(sys_seconds t) {
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{t - day};
    return {static_cast<uint16_t>(int{date.year()}),        static_cast<uint16_t>(unsigned{date.month()}),
            static_cast<uint16_t>(unsigned{date.day()}),    static_cast<uint16_t>(clock.hours().count()),
            static_cast<uint16_t>(clock.minutes().count()), static_cast<uint16_t>(clock.seconds().count())};
}

sys_seconds FromWhen(const When& w) {
    return sys_days{year{w.year} / w.month / w.day} + hours{w.hour} + minutes{w.minute} + seconds{w.second};
}

double F64(const uint8_t* at) {
    double value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The select byte a memory request of the log named (a hex word).
uint32_t Select(const Heard& entry) {
    const size_t at = entry.line.find(" select=");
    return at == std::string::npos ? 0x100
                                   : static_cast<uint32_t>(std::stoul(entry.line.substr(at + 8, 2), nullptr, 16));
}

std::string SampleScenario(const std::string& name) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/scenarios/") + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One channel record as the scenario's channel settings make it.
struct ChannelCase {
    uint16_t kind = 8; // 8 temperature, 2 humidity (the custom probe)
    Sensor sensor = kSensorB;
    std::string name{};
    double low = 0, high = 0, span = 0; // items 35, 34, 47 in the entry's scale
    uint32_t rawLow = 0, rawHigh = 0xFFFF;
    uint16_t alarmSupported = 15, alarm = 0, firstCount = 0, secondCount = 0;
};

// A logger as its scenario gives it, and what the records must then hold.
struct InfoCase {
    const char* name = "";
    std::string scenario{};
    std::string serial = "051A-2B3C";
    std::string text{};
    uint16_t resolution = 10;
    uint16_t channelCount = 1; // channel 0 and the present ones
    uint32_t capacity = 2000;
    bool display = false;      // item 17 bit 7
    uint8_t options = 0;       // item 17
    bool checkFlag = false;    // identification reply byte 7 bit 0
    uint16_t statusBits = 0;   // the status record's bits besides the check flag
    uint8_t settingsFlags = 0; // the logging-settings record's flag byte
    uint16_t settingsBits = 0; // its bits
    uint16_t clockBits = 0;    // the clock record's bits
    bool zone = false;         // items 49 and 51
    int zoneHalfHours = 0;     // item 51: UTC less the logger's standard time, in half hours
    bool daylight = false;     // item 50: daylight saving was in force where the logger was set
    uint32_t interval = 60;    // seconds
    uint16_t startMode = 8;
    uint32_t readingsPerChannel = 2000; // slots to use / enabled channels
    uint32_t slotsPerChannel = 2000;    // capacity / channels
    uint16_t enabled = 1;
    uint32_t count = 0; // readings per channel stored
    std::string clock{}, start{}, latest{};
    uint16_t delayMinutes = 0; // a start delay: the settings record's start fields hold it, not item 46
    uint32_t memoryBytes = 8192;
    uint16_t item14 = 0;
    int16_t alarmDelay = -1;
    uint16_t batteryLife = 0;
    int32_t batteryLeft = 0;
    uint16_t scale = kCelsius; // item 48, the scale the entries are asked in
    const char* nameStart = "TL-TE-";
    const char* nameEnd = "-4";
    std::vector<ChannelCase> channels{};
};

std::vector<InfoCase> Cases() {
    return {
        {.name = "logger10-v10.txt: 1.0, one channel",
         .scenario = SampleScenario("logger10-v10.txt"),
         .text = "Cold room 1",
         .count = 200,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-05T20:00:00",
         .latest = "2024-03-05T23:20:00",
         .channels = {{.name = "Room",
                       .low = 8.0,
                       .high = 2.0,
                       .span = 60.0,
                       .rawLow = 300,
                       .rawHigh = 700,
                       .firstCount = 2,
                       .secondCount = 3}}},
        {.name = "logger10-v11.txt: 1.1, two channels, a start delay, a zone west of UTC, a display",
         .scenario = SampleScenario("logger10-v11.txt"),
         .serial = "1800-0007",
         .text = "Freezer 2",
         .channelCount = 2,
         .capacity = 4000,
         .display = true,
         .options = 0x80,
         .statusBits = 0x1000,
         .settingsFlags = 0x02,
         .zone = true,
         .zoneHalfHours = -2,
         .daylight = true,
         .interval = 30,
         .startMode = 32,
         .enabled = 2,
         .count = 150,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-06T06:30:00",
         .latest = "2024-03-06T07:45:00",
         .delayMinutes = 10,
         .memoryBytes = 16384,
         .nameStart = "TL-DE-",
         .nameEnd = "-8-L",
         .channels = {{.name = "Box", .alarmSupported = 31},
                      {.sensor = kSensorA, .name = "Door", .rawLow = 100, .rawHigh = 900, .alarmSupported = 31}}},
        {.name = "logger10-v20.txt: 2.0, battery counts, Fahrenheit, 12 bits",
         .scenario = SampleScenario("logger10-v20.txt"),
         .text = "Warehouse",
         .resolution = 12,
         .channelCount = 2,
         .capacity = 8000,
         .checkFlag = true,
         .zone = true,
         .zoneHalfHours = 2,
         .interval = 300,
         .readingsPerChannel = 4000,
         .slotsPerChannel = 4000,
         .enabled = 2,
         .count = 500,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-04T14:20:00",
         .latest = "2024-03-06T08:00:00",
         .memoryBytes = 24576,
         .batteryLife = 22500,
         .batteryLeft = 77400000,
         .scale = kFahrenheit,
         .nameStart = "TL-DE-",
         .nameEnd = "-12",
         .channels = {{.name = "Shelf A", .low = 45.0, .high = 35.0, .span = 10.0, .alarmSupported = 63},
                      {.name = "Shelf B", .alarmSupported = 63, .alarm = 35, .firstCount = 4, .secondCount = 1}}},
        {.name = "logger10-v21-humidity.txt: 2.1, three channels, the custom probe on channel 2",
         .scenario = SampleScenario("logger10-v21-humidity.txt"),
         .text = "Lab",
         .channelCount = 3,
         .capacity = 6000,
         .zone = true,
         .zoneHalfHours = 2,
         .interval = 120,
         .enabled = 3,
         .count = 400,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-05T18:40:00",
         .latest = "2024-03-06T08:00:00",
         .memoryBytes = 16384,
         .batteryLife = 22500,
         .nameStart = "TL-HHT-",
         .nameEnd = "-8",
         .channels = {{.name = "Air", .alarmSupported = 63},
                      {.name = "Wall", .alarmSupported = 63},
                      {.kind = 2, .name = "RH", .alarmSupported = 63}}},
        {.name = "2.1: status bits 7, 6 and 5, 12 bits, display options, an alarm delay, a zone west of UTC",
         .scenario = "version 2.1\nmodel-id 6\nstatus 0xE0\ncheck-flag 1\nserial 63 0A 0B 0C\ntext \"Dairy\"\n"
                     "clock 2024-06-01T12:05:00\nresolution 1\ncapacity 500\ninterval 10 seconds\n"
                     "start 2024-06-01T12:00:00\nzone -3\noptions 0x97\nbattery 3600000 3300000\n"
                     "item 14 0 bytes 01 03\nitem 22 0 5\nitem 23 0 1\nchannel 0 2\nname 0 \"Probe\"\n"
                     "limits 0 20 240\nscale-limits 0 -50 45 15\nalarm 0 0x0B 0 0\ngenerate 10 3\n",
         .serial = "990A-0B0C",
         .text = "Dairy",
         .resolution = 12,
         .capacity = 500,
         .display = true,
         .options = 0x97,
         .checkFlag = true,
         .statusBits = 0x0004 | 0x0008,
         .settingsBits = 0x0001 | 0x0002,
         .clockBits = 0x0001,
         .zone = true,
         .zoneHalfHours = -3,
         .interval = 10,
         .startMode = 2,
         .readingsPerChannel = 500,
         .slotsPerChannel = 500,
         .count = 10,
         .clock = "2024-06-01T12:05:00",
         .start = "2024-06-01T12:00:00",
         .latest = "2024-06-01T12:01:40",
         .item14 = 0x0103,
         .alarmDelay = 2,
         .batteryLife = 1000,
         .batteryLeft = 0,
         .nameEnd = "-4-L",
         .channels = {{.sensor = kSensorA,
                       .name = "Probe",
                       .low = 4.5,
                       .high = -5.0,
                       .span = 1.5,
                       .rawLow = 20,
                       .rawHigh = 240,
                       .alarmSupported = 63,
                       .alarm = 61}}},
    };
}

class Logger10Info : public Logger10ThroughTheLibrary {
protected:
    Logger10Info() { port = 91; }

    int32_t ReadInfo(InfoRecords& r, uint16_t count) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), count, r.pointers.data(),
                       r.timing.data(), r.display.data(), 0);
    }
    std::string Why() {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", LastError());
        return std::string("error ") + text + " '" + Context() + "'\n" + LogText();
    }
};

// The about record and every record of the information read, each field as the scenario says. The zone
// difference is the computer's local time less the logger's, in seconds: the logger's clock runs on the time
// in force where it was set, its standard time (item 51) put forward an hour when daylight saving was in force
// (item 50).
TEST_F(Logger10Info, EveryRecordEqualsTheScenario) {
    const ZoneGuard zoneGuard("XYZ-3");
    ASSERT_EQ(LocalMinusUtcMinutes(), 180);
    for (const InfoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.scenario.empty());
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), 10u);
        EXPECT_EQ(Text(about + 8), c.serial);
        EXPECT_EQ(Text(about + 24), c.text);

        InfoRecords r(3);
        for (Bytes& channel : r.channels) {
            kx::platform::StoreLE16(channel.data() + kTemperatureEntry + 2, c.scale);
        }
        ASSERT_EQ(ReadInfo(r, static_cast<uint16_t>(c.channels.size())), 1) << Why();
        EXPECT_EQ(LastError(), 0u) << Why();
        const int32_t zone =
            c.zone ? 60 * (LocalMinusUtcMinutes() + 30 * c.zoneHalfHours) - (c.daylight ? 3600 : 0) : 0;

        // The status record (its long form).
        const uint8_t* info = r.information.data();
        EXPECT_EQ(LoadLE32(info + 4), 10u);
        EXPECT_EQ(LoadLE16(info + 8), c.resolution);
        EXPECT_EQ(LoadLE16(info + 10), c.channelCount);
        EXPECT_EQ(LoadLE32(info + 12), (1u << c.channelCount) - 1);
        EXPECT_EQ(LoadLE32(info + 16), c.display ? 3u : 1u);
        EXPECT_EQ(LoadLE32(info + 20), c.capacity);
        EXPECT_EQ(LoadLE16(info + 24), (c.checkFlag ? 1 : 0) | c.statusBits);
        EXPECT_EQ(LoadLE16(info + 26), c.checkFlag ? 100 : 0);
        const int64_t clockRuns = (FromWhen(TimeAt(info + 28)) - Parse(c.clock)).count();
        EXPECT_GE(clockRuns, 0) << TimeAt(info + 28);
        EXPECT_LE(clockRuns, 60) << TimeAt(info + 28);
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(info + 44)), zone);
        EXPECT_EQ(LoadLE16(info + 48), 24);
        EXPECT_EQ(LoadLE16(info + 50), 24);
        EXPECT_EQ(Text(info + 52), c.serial);
        EXPECT_EQ(Text(info + 68), c.text);
        const std::string name = Text(info + 196);
        EXPECT_EQ(name.rfind(c.nameStart, 0), 0u) << name;
        ASSERT_GE(name.size(), std::strlen(c.nameEnd)) << name;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.nameEnd)), c.nameEnd) << name;

        // The logging-settings record.
        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + 4), c.capacity);
        EXPECT_EQ(LoadLE16(settings + 8), 7);
        EXPECT_EQ(settings[10], c.settingsFlags);
        EXPECT_EQ(LoadLE32(settings + 12), 918000u);
        EXPECT_EQ(LoadLE32(settings + 16), 1u);
        EXPECT_EQ(LoadLE32(settings + 20), c.interval);
        EXPECT_EQ(LoadLE16(settings + 24), c.startMode);
        EXPECT_EQ(LoadLE16(settings + 26), 58);
        EXPECT_EQ(LoadLE16(settings + 28), c.settingsBits);
        EXPECT_EQ(LoadLE32(settings + 30), c.readingsPerChannel);
        EXPECT_EQ(LoadLE32(settings + 34), c.slotsPerChannel);
        if (c.delayMinutes != 0) {
            EXPECT_EQ(TimeAt(settings + 38), (When{0, 0, 0, 0, c.delayMinutes, 0})) << "the start delay";
        } else {
            EXPECT_EQ(TimeAt(settings + 38), ToWhen(Parse(c.start))) << "the logging start, none ahead";
        }
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(settings + 54)), zone);
        EXPECT_EQ(LoadLE32(settings + 62), 15300u);
        EXPECT_DOUBLE_EQ(F64(settings + 66), 100.0 * c.readingsPerChannel / c.slotsPerChannel);

        // The clock record: the first reading one interval after the start, (count - 1) intervals before the
        // latest.
        const uint8_t* clock = r.download.data();
        EXPECT_EQ(LoadLE16(clock + 4), c.clockBits);
        EXPECT_EQ(LoadLE16(clock + 6), c.enabled);
        EXPECT_EQ(LoadLE32(clock + 8), (1u << c.enabled) - 1);
        EXPECT_EQ(LoadLE32(clock + 12), c.count);
        EXPECT_EQ(LoadLE32(clock + 16), c.interval);
        EXPECT_EQ(TimeAt(clock + 20), ToWhen(Parse(c.start) + seconds{c.interval}));
        EXPECT_EQ(TimeAt(clock + 20), ToWhen(Parse(c.latest) - seconds{int64_t{c.count - 1} * c.interval}));
        EXPECT_EQ(TimeAt(clock + 36), ToWhen(Parse(c.start)));
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(clock + 52)), zone);

        // The option record, with a display.
        const uint8_t* option = r.timing.data();
        if (c.display) {
            EXPECT_EQ(LoadLE16(option + 4), (c.options & 1) | 0x10);
            EXPECT_EQ(LoadLE16(option + 6), 1779);
            EXPECT_EQ(option[8] & 3, 3);
            EXPECT_EQ(LoadLE16(option + 10), (c.options & 2) != 0 ? 2 : 1);
            EXPECT_EQ(LoadLE16(option + 100), ((c.options >> 2) & 3) + 1);
            EXPECT_EQ(LoadLE16(option + 102), 1);
            EXPECT_EQ(LoadLE16(option + 104), 4);
        } else {
            EXPECT_EQ(Bytes(option + 4, option + 106), Bytes(102, 0)) << "no display: nothing";
        }

        // The family's own record.
        const uint8_t* own = r.display.data();
        EXPECT_EQ(LoadLE32(own + 4), 10u);
        EXPECT_EQ(LoadLE32(own + 8), c.memoryBytes);
        EXPECT_EQ(LoadLE16(own + 12), c.item14);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(own + 14)), c.alarmDelay);
        EXPECT_EQ(LoadLE16(own + 52), c.batteryLife);
        EXPECT_EQ(LoadLE16(own + 54), 0);
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(own + 56)), c.batteryLeft);

        // The channel records.
        for (size_t k = 0; k < c.channels.size(); ++k) {
            SCOPED_TRACE("channel record " + std::to_string(k));
            const ChannelCase& ch = c.channels[k];
            const uint8_t* channel = r.channels[k].data();
            EXPECT_EQ(LoadLE16(channel + 4), ch.kind);
            EXPECT_EQ(LoadLE16(channel + 6), ch.kind);
            EXPECT_EQ(LoadLE16(channel + 8) & 1, 1) << "logged";
            EXPECT_EQ(static_cast<size_t>((LoadLE16(channel + 8) >> 2) & 0xFF), ch.kind == 2 ? size_t{0} : k);
            EXPECT_EQ(static_cast<int16_t>(LoadLE16(channel + 16)), 1);
            EXPECT_EQ(LoadLE16(channel + 18), c.resolution);
            EXPECT_EQ(Text(channel + kName), ch.name);
            EXPECT_EQ(LoadLE16(channel + 24), ch.alarmSupported);
            EXPECT_EQ(LoadLE16(channel + 26), ch.alarm);
            EXPECT_EQ(LoadLE16(channel + 28), 256);
            EXPECT_EQ(LoadLE16(channel + 30), ch.firstCount);
            EXPECT_EQ(LoadLE16(channel + 32), 256);
            EXPECT_EQ(LoadLE16(channel + 34), ch.secondCount);
            if (ch.kind == 2) {
                const uint8_t* entry = channel + kHumidityEntry;
                EXPECT_EQ(LoadLE16(entry), 1);
                EXPECT_EQ(LoadLE16(entry + 2), kHumidity);
                EXPECT_DOUBLE_EQ(F64(entry + 4), ch.rawLow * 0.1);
                EXPECT_DOUBLE_EQ(F64(entry + 12), ch.rawHigh * 0.1);
                continue;
            }
            const uint8_t* entry = channel + kTemperatureEntry;
            EXPECT_EQ(LoadLE16(entry), 1);
            EXPECT_EQ(LoadLE16(entry + 2), c.scale);
            EXPECT_NEAR(F64(entry + 4), InScale(Step(ch.sensor, ch.rawLow), c.scale), 1e-9);
            EXPECT_NEAR(F64(entry + 12), InScale(Step(ch.sensor, ch.rawHigh), c.scale), 1e-9);
            EXPECT_NEAR(F64(entry + 20), ch.low, 1e-9);
            EXPECT_NEAR(F64(entry + 28), ch.high, 1e-9);
            EXPECT_NEAR(F64(entry + 36), ch.span, 1e-9);
        }
    }
}

// What the information read asks the logger: after the identification and the version query (which reads the
// first 256 bytes of the configuration memory) the rest of that memory in the reads of 192 bytes it is read in
// (the first of them, which the version query's read holds, is not asked again in the same call), the
// custom-probe block (128 bytes at its place, from the chip that holds it) when a channel has the custom probe,
// and one tag read of the clock, the start and (from 2.0 on) the battery count.
TEST_F(Logger10Info, TheReadsOfAnInformationRead) {
    struct Case {
        const char* file;
        const char* more;
        const char* tags;
    };
    const Case cases[] = {
        {"logger10-v10.txt", "", "tags=32,33"},
        {"logger10-v21-humidity.txt", "", "tags=32,33,80"},
        // The custom-probe block in the last chip of eight. The sample's block has one segment (32 bytes),
        // shorter than the 38 bytes the library takes of a block: a second segment makes it one it reads.
        {"logger10-v21-wrapped-32000.txt", "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\n",
         "tags=32,33,80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string scenario = SampleScenario(c.file) + c.more;
        std::string error;
        const std::optional<sim::Logger10Scenario> settings = sim::ReadLogger10Scenario(scenario, error);
        ASSERT_TRUE(settings) << error;
        const bool custom = settings->memory.probe.has_value();
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r(3);
        ASSERT_EQ(ReadInfo(r, 3), 1) << Why();

        const std::vector<Heard> log = Log();
        size_t at = log.size();
        for (size_t i = 0; i < log.size(); ++i) {
            at = log[i].command == 0xA0 ? i : at;
        }
        ASSERT_LT(at, log.size()) << LogText();
        std::vector<Heard> heard(log.begin() + static_cast<std::ptrdiff_t>(at) + 1, log.end());
        ASSERT_EQ(heard.size(), custom ? 6u : 5u) << LogText();
        for (uint32_t piece = 0; piece < 4; ++piece) {
            EXPECT_EQ(heard[piece].command, 0xE8) << heard[piece].line;
            EXPECT_EQ(Select(heard[piece]), 0xA0u) << heard[piece].line;
            EXPECT_EQ(heard[piece].Word("address"), 192u * piece) << heard[piece].line;
            EXPECT_EQ(heard[piece].Word("length"), piece == 0 ? 256u : 192u) << heard[piece].line;
            EXPECT_EQ(heard[piece].fault, "none") << heard[piece].line;
        }
        if (custom) {
            const uint32_t address = sim::ProbeAddressOf(settings->memory);
            const uint32_t chip = address / sim::ChipSize(settings->memory.sizeCode);
            EXPECT_EQ(heard[4].command, 0xE8) << heard[4].line;
            EXPECT_EQ(Select(heard[4]), 0xA0u | chip << 1) << heard[4].line;
            EXPECT_EQ(heard[4].Word("address"), address) << heard[4].line;
            EXPECT_EQ(heard[4].Word("length"), 128u) << heard[4].line;
        }
        EXPECT_EQ(heard.back().command, 0xD0) << heard.back().line;
        EXPECT_NE(heard.back().line.find(c.tags), std::string::npos) << heard.back().line;
        EXPECT_EQ(heard.back().fault, "none") << heard.back().line;
    }
}

// A download reads the slots in pieces of at most 192 bytes, each from the chip its select byte names and none
// across a chip's end (chips of 256 << the memory size code), together every slot in use once, oldest first:
// on a wrapped memory from the write position round to it.
TEST_F(Logger10Info, ReadingPiecesNeverCrossAChip) {
    struct Case {
        const char* name;
        std::string more;
        uint32_t from, to; // slots, in the order read (to below from: round the end)
        uint32_t count;
    };
    const Case cases[] = {
        {"1500 of 2000 in chips of 1 KB", "memory-size 2\ngenerate 1500 5\n", 0, 1500, 1500},
        {"wrapped at 700 in chips of 1 KB", "memory-size 2\ngenerate 2500 5\nwrap 700\n", 700, 700, 1999},
        {"1999 of 2000 in chips of 8 KB", "memory-size 5\ngenerate 1999 7\n", 0, 1999, 1999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = "version 2.1\ncapacity 2000\nclock 2024-03-06T08:00:00\ninterval 1 minutes\n"
                                     "start 2024-03-01T00:00:00\nchannel 0 3\n" +
                                     c.more;
        std::string error;
        const std::optional<sim::Logger10Scenario> settings = sim::ReadLogger10Scenario(scenario, error);
        ASSERT_TRUE(settings) << error;
        const uint32_t chip = sim::ChipSize(settings->memory.sizeCode);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, kCelsius, entries, 2100);
        ASSERT_EQ(getReadings(handle, &record, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        EXPECT_EQ(record.count, c.count);

        // The pieces of the reading memory, in the order read.
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        for (const Heard& entry : Log()) {
            if (entry.command != 0xE8 || entry.Word("address").value_or(0) < 768) {
                continue;
            }
            const uint32_t address = *entry.Word("address");
            const uint32_t length = *entry.Word("length");
            EXPECT_LE(length, 192u) << entry.line;
            EXPECT_EQ(address / chip, (address + length - 1) / chip) << entry.line << ": across a chip";
            EXPECT_EQ(Select(entry), 0xA0u | (address / chip) << 1) << entry.line;
            EXPECT_EQ(entry.fault, "none") << entry.line;
            pieces.emplace_back(address, length);
        }
        // Together: from the first slot to the end (or round the end) once, without gaps or overlaps. The
        // readings pass may read the slots once more after the information pass: the last run counts.
        ASSERT_FALSE(pieces.empty()) << LogText();
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        if (c.to <= c.from) {
            expected.emplace_back(768 + 2 * c.from, 768 + 2 * 2000);
            expected.emplace_back(768, 768 + 2 * c.to);
        } else {
            expected.emplace_back(768 + 2 * c.from, 768 + 2 * c.to);
        }
        size_t total = 0;
        for (const auto& range : expected) {
            total += range.second - range.first;
        }
        // Walk back from the last piece over `total` bytes.
        size_t covered = 0;
        size_t first = pieces.size();
        while (first > 0 && covered < total) {
            --first;
            covered += pieces[first].second;
        }
        ASSERT_EQ(covered, total) << LogText();
        size_t i = first;
        for (const auto& range : expected) {
            uint32_t next = range.first;
            while (next < range.second && i < pieces.size()) {
                EXPECT_EQ(pieces[i].first, next) << "piece " << i;
                next = pieces[i].first + pieces[i].second;
                ++i;
            }
            EXPECT_EQ(next, range.second);
        }
    }
}

// A custom-probe block whose check pair does not hold, or of a segment count the block cannot have, is
// refused: no channel is made of it.
TEST_F(Logger10Info, ADamagedCustomProbeBlockIsRefused) {
    const std::string base = "version 2.1\ncapacity 500\nchannel 0 3\nchannel 1 240\ncustom-probe 15 01 24\n"
                             "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
                             "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\n";
    std::string error;
    const std::optional<sim::Logger10Scenario> settings = sim::ReadLogger10Scenario(base, error);
    ASSERT_TRUE(settings) << error;
    const Bytes good = sim::ProbeBlock(*settings->memory.probe);
    auto area = [](Bytes block) {
        std::string text = "area 4";
        for (uint8_t b : block) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        return text + "\n";
    };
    Bytes badPair = good;
    badPair[good[1] - 1] ^= 0x01;
    Bytes sixSegments = good;
    sixSegments[5] = 6;
    struct Case {
        const char* name;
        std::string more;
        uint32_t error;
    };
    const Case cases[] = {
        {"as built", "", 0},
        {"the check pair off by one", area(badPair), kProbeRefused},
        {"six segments", area(sixSegments), kProbeRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(base + c.more));
        InfoRecords r(2);
        if (c.error == 0) {
            ASSERT_EQ(ReadInfo(r, 2), 1) << Why();
            EXPECT_EQ(LoadLE16(r.channels[1].data() + 6), 2) << "the humidity channel";
        } else {
            EXPECT_EQ(ReadInfo(r, 2), 0);
            EXPECT_EQ(LastError(), c.error) << Why();
        }
    }
}

} // namespace
