// What a caller reads of a type-13/14 logger through the loaded library: the about record and every record of
// the information read (status, logging settings, clock, the channel, the option record and the family's own
// 34-byte record) on the sample scenarios of kx-logger13 and on small ones, each field against what the
// scenario gave the logger; and what the logger was asked for it, from its request log.
//
// The logger's one channel is the simple one-byte temperature channel: a raw count is -44 + count / 2 degrees
// Celsius on a Celsius logger (status bit 7), -48 + count degrees Fahrenheit on a Fahrenheit one; its range is
// -40 °C to 72 °C, in any scale rounded to one decimal. The thresholds (items 7 and 8) are raw counts.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"
#include "tools/Logger13Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger13api;
using namespace std::chrono;
namespace sim = kx::tools::logger13;

constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kKelvin = 8;
constexpr double kFahrenheitFactor = 1.7999999523162842;
constexpr double kKelvinOffset = 273.1499938964844;

// The channel record's entry of a temperature channel (the fourth) and the places in it.
constexpr uint32_t kEntry = 66 + 3 * 108;
constexpr uint32_t kEntryScale = 2;
constexpr uint32_t kEntryFirstAsRead = 4;
constexpr uint32_t kEntrySecondAsRead = 12;
constexpr uint32_t kEntryFirst = 20;
constexpr uint32_t kEntrySecond = 28;
constexpr uint32_t kEntrySpan = 36;
constexpr uint32_t kEntryRanges[] = {44, 60, 76, 92};
constexpr uint32_t kChannelScale = 1794;

double F64(const uint8_t* at) {
    double value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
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

std::string SampleScenario(const std::string& name) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/scenarios/") + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The scenario with the line of a once-only key put in place of the one it had.
std::string WithLine(const std::string& scenario, const std::string& key, const std::string& line) {
    std::istringstream lines(scenario);
    std::string out;
    std::string text;
    while (std::getline(lines, text)) {
        out += (text.rfind(key + " ", 0) == 0 ? line : text) + "\n";
    }
    return out;
}

// The serial text of item 27's bytes b0..b3 by the logger's rule: "VE" when b3 bit 7 is set, else "SE"; two
// letters from b3's low seven bits (tens from 'B', units from 'A'); then two numbers of three digits.
std::string SerialText(const std::array<uint8_t, 4>& b) {
    const unsigned code = b[3] & 0x7Fu;
    char text[32];
    std::snprintf(text, sizeof text, "%s%c%c%03u%03u", (b[3] & 0x80) != 0 ? "VE" : "SE", 'B' + code / 10,
                  'A' + code % 10, (unsigned{b[2]} << 4 | unsigned{b[1]} >> 4) & 0xFFFu,
                  ((unsigned{b[1]} << 8) & 0xFFFu) | b[0]);
    return text;
}

// A value in degrees of the logger's scale, in the scale asked for.
double InScale(double value, bool celsiusLogger, uint16_t scale) {
    double celsius = celsiusLogger ? value : (value - 32.0) / kFahrenheitFactor;
    if (scale == kFahrenheit) {
        return celsius * kFahrenheitFactor + 32.0;
    }
    return scale == kKelvin ? celsius + kKelvinOffset : celsius;
}

// A temperature difference in degrees of the logger's scale, in the scale asked for.
double SpanInScale(double span, bool celsiusLogger, uint16_t scale) {
    const double celsius = celsiusLogger ? span : span / kFahrenheitFactor;
    return scale == kFahrenheit ? celsius * kFahrenheitFactor : celsius;
}

double RawValue(uint8_t count, bool celsiusLogger) {
    return celsiusLogger ? -44.0 + count / 2.0 : -48.0 + count;
}

// A logger as its scenario gives it, besides what the scenario's own reader gives, and what the records must
// then hold.
struct InfoCase {
    const char* name = "";
    std::string scenario{};
    std::string clock{};    // the logger's clock as the scenario sets it
    uint16_t asked = 0;     // the scale the caller puts in the channel's entry
    uint16_t given = 0;     // the scale it gets
    bool logging = false;   // the status byte's logging flag
    bool stopped = false;   // configured and waiting to run
    uint32_t kept = 0;      // readings kept
    int32_t firstShift = 0; // readings logged before the oldest one kept
    int16_t usesLeft = -1;  // the information record's
    bool usedUp = false;    // uses are limited and none is left
    const char* namePrefix = "SE-UG-";
};

std::vector<InfoCase> Cases() {
    return {
        {.name = "logger13-type13.txt: type 13, Celsius, stopped, 300 readings, a use limit, a zone",
         .scenario = SampleScenario("logger13-type13.txt"),
         .clock = "2024-03-06T10:07:30",
         .asked = kCelsius,
         .given = kCelsius,
         .logging = true,
         .stopped = true,
         .kept = 300,
         .usesLeft = 4},
        {.name = "logger13-type14-v1.txt: type 14 variant 1, Fahrenheit, daylight saving, layout 1",
         .scenario = SampleScenario("logger13-type14-v1.txt"),
         .clock = "2024-06-01T16:30:00",
         .asked = kFahrenheit,
         .given = kFahrenheit,
         .logging = true,
         .stopped = true,
         .kept = 120,
         .namePrefix = "VE-RA-"},
        {.name = "logger13-delayed.txt: a delayed start of 45 minutes, Kelvin asked",
         .scenario = SampleScenario("logger13-delayed.txt"),
         .clock = "2024-03-05T09:00:00",
         .asked = kKelvin,
         .given = kKelvin,
         .logging = true,
         .stopped = true},
        {.name = "logger13-wrapped-1000.txt: wrapped at 1000, 2500 logged, no scale asked",
         .scenario = SampleScenario("logger13-wrapped-1000.txt"),
         .clock = "2024-03-02T18:00:00",
         .asked = 0,
         .given = kCelsius,
         .logging = true,
         .stopped = true,
         .kept = 1868,
         .firstShift = 2500 - 1868},
        {.name = "type 14 variant 2, running, thresholds outside the range, no use left, switch bit 7",
         .scenario = "type 14 2\nfirmware 1.4\nstatus 0x8E\ncontrol-bits 0x80\nserial 21 43 05 1B\n"
                     "description \"Sixteen letters!\"\nuse-limit on 1\nuse-count 200\ninterval 255\n"
                     "start 2024-01-31T23:30:00\nlimit 934\nzone 7 daylight\nthresholds 250 0\nspan 30.0\n"
                     "sensor-flags 0x0B\nsensor-items 1 2 3 4 5 6\nitem 10 300\nitem 37 192\n"
                     "clock 2024-02-02T00:00:00\nreading 1 2 3\n",
         .clock = "2024-02-02T00:00:00",
         .asked = kFahrenheit,
         .given = kFahrenheit,
         .logging = true,
         .kept = 3,
         .usesLeft = 0,
         .usedUp = true},
        {.name = "type 14 variant 1 with a use limit, Fahrenheit asked in Celsius, logging disabled",
         .scenario = "type 14 1\nstatus 0x04\nscale fahrenheit\nuse-limit on 9\ninterval 0\nlimit 0\n"
                     "thresholds 200 100\nsensor-flags 0x04\nsensor-items 0 0 0 0 15 7\n"
                     "start 2023-05-05T05:05:00\nclock 2024-02-02T00:00:00\n",
         .clock = "2024-02-02T00:00:00",
         .asked = kCelsius,
         .given = kCelsius,
         .usesLeft = 9,
         .namePrefix = "VE-LO-"},
    };
}

class Type13Info : public Logger13ThroughTheLibrary {
protected:
    Type13Info() { port = 101; }

    int32_t ReadInfo(InfoRecords& r, bool status = true) {
        return getInfo(handle, status ? r.information.data() : nullptr, r.memory.data(), r.download.data(), 1,
                       r.pointers.data(), r.timing.data(), r.display.data(), 0);
    }
    std::string Why() {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", LastError());
        return std::string("error ") + text + " '" + Context() + "'\n" + LogText();
    }
};

// The about record and every record of the information read, each field as the scenario says. The zone
// difference is the computer's local time less the logger's, in seconds: the logger's clock runs on the time in
// force where it was set, its zone's bias (item 36, UTC less local time in half hours) less the hour daylight
// saving put forward (item 35). The thresholds are held inside the channel's range.
TEST_F(Type13Info, EveryRecordEqualsTheScenario) {
    const ZoneGuard zoneGuard("XYZ-3");
    ASSERT_EQ(LocalMinusUtcMinutes(), 180);
    for (const InfoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<sim::Logger13Scenario> scenario = sim::ReadLogger13Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        const sim::Logger13Memory memory(scenario->memory);
        auto item = [&](unsigned id) { return static_cast<int64_t>(memory.ItemValue(id).value_or(0)); };
        const uint8_t sb = static_cast<uint8_t>(item(22));
        const bool celsius = (sb & 0x80) != 0;
        const uint32_t family = scenario->memory.variant == 1 ? 14 : 13;
        const uint32_t interval = static_cast<uint32_t>(item(21)) * 60;
        const sys_seconds start = sys_days{year{2000} / 1 / 1} + minutes{item(29)};
        const bool zoneKept = item(34) != 0;
        const int32_t zone = zoneKept ? 60 * (LocalMinusUtcMinutes() + 30 * scenario->memory.zone.value_or(0)) -
                                            (item(35) != 0 ? 3600 : 0)
                                      : 0;
        const std::string serial = SerialText(scenario->memory.serial.value_or(std::array<uint8_t, 4>{}));
        const Bytes descriptionBytes = scenario->memory.description.value_or(Bytes());
        const std::string description(descriptionBytes.begin(), descriptionBytes.end());

        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), family);
        EXPECT_EQ(Text(about + 8), serial);
        EXPECT_EQ(Text(about + 24), description.substr(0, description.find('\0')));

        InfoRecords r(1);
        kx::platform::StoreLE16(r.channels[0].data() + kEntry + kEntryScale, c.asked);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(LastError(), 0u) << Why();
        // The logger as it is after the information read took up its configuration.
        const std::optional<sim::Logger13Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory after(saved->memory);
        const uint8_t controlBits = after.Region3()[162];

        // The status record (its long form).
        const uint8_t* info = r.information.data();
        EXPECT_EQ(LoadLE32(info + 4), family);
        EXPECT_EQ(LoadLE16(info + 8), 8);
        EXPECT_EQ(LoadLE16(info + 10), 1);
        EXPECT_EQ(LoadLE32(info + 12), 1u);
        EXPECT_EQ(LoadLE32(info + 16), 3u);
        EXPECT_EQ(LoadLE32(info + 20), 1868u);
        const uint16_t statusFlags = static_cast<uint16_t>(
            ((controlBits & 0x80) != 0 ? 0x0001 : 0) | (c.logging ? 0x0004 : 0) | (c.stopped ? 0x0008 : 0) |
            ((item(37) & 0x80) != 0 ? 0x0100 : 0) | (zoneKept ? 0 : 0x0800) | (zoneKept && item(35) != 0 ? 0x1000 : 0));
        EXPECT_EQ(LoadLE16(info + 24), statusFlags);
        EXPECT_EQ(LoadLE16(info + 26), (controlBits & 0x80) != 0 ? 100 : 0);
        const int64_t clockRuns = (FromWhen(TimeAt(info + 28)) - Parse(c.clock)).count();
        EXPECT_GE(clockRuns, 0) << TimeAt(info + 28);
        EXPECT_LE(clockRuns, 60) << TimeAt(info + 28);
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(info + 44)), zone);
        EXPECT_EQ(LoadLE16(info + 48), 16);
        EXPECT_EQ(LoadLE16(info + 50), 16);
        EXPECT_EQ(Text(info + 52), serial);
        EXPECT_EQ(Text(info + 68), description.substr(0, description.find('\0')));
        const std::string name = Text(info + 196);
        EXPECT_EQ(name.rfind(c.namePrefix, 0), 0u) << name;
        EXPECT_TRUE(name.size() >= 4 && name.substr(name.size() - 4) == "-2-L") << name;
        EXPECT_EQ(LoadLE32(info + 260), 0u);

        // The logging-settings record.
        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + 4), 1868u);
        EXPECT_EQ(LoadLE32(settings + 12), 15300u);
        EXPECT_EQ(LoadLE32(settings + 16), 60u);
        EXPECT_EQ(LoadLE32(settings + 20), interval);
        EXPECT_EQ(LoadLE16(settings + 26), 36);
        EXPECT_EQ(LoadLE16(settings + 28),
                  (c.logging ? 0x0001 : 0) | (c.stopped ? 0x0002 : 0) | (c.usedUp ? 0x0004 : 0));
        EXPECT_EQ(LoadLE32(settings + 30), static_cast<uint32_t>(item(25)));
        EXPECT_EQ(LoadLE32(settings + 34), 1868u);
        if (item(28) != 0) {
            EXPECT_EQ(LoadLE16(settings + 24), 32) << "a delayed start";
            EXPECT_EQ(TimeAt(settings + 38), (When{0, 0, 0, 0, static_cast<uint16_t>(item(28)), 0}));
        } else {
            EXPECT_EQ(LoadLE16(settings + 24), 4) << "a start at once";
            EXPECT_EQ(TimeAt(settings + 38), ToWhen(start));
        }
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(settings + 54)), zone);
        EXPECT_EQ(LoadLE32(settings + 62), 15300u);
        EXPECT_DOUBLE_EQ(F64(settings + 66), static_cast<double>(item(25)) / 1868.0 * 100.0);

        // The clock record: the first reading kept taken at the start, or (wrapped) the readings overwritten
        // after it.
        const uint8_t* clock = r.download.data();
        EXPECT_EQ(LoadLE16(clock + 4), (c.logging ? 0x0001 : 0) | (zoneKept ? 0 : 0x0004));
        EXPECT_EQ(LoadLE16(clock + 6), 1);
        EXPECT_EQ(LoadLE32(clock + 8), 1u);
        EXPECT_EQ(LoadLE32(clock + 12), c.kept);
        EXPECT_EQ(LoadLE32(clock + 16), interval);
        EXPECT_EQ(TimeAt(clock + 20), ToWhen(start + seconds{int64_t{c.firstShift} * interval}));
        EXPECT_EQ(TimeAt(clock + 36), ToWhen(start));
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(clock + 52)), zone);

        // The channel record.
        const uint8_t* channel = r.channels[0].data();
        const uint8_t g = static_cast<uint8_t>(item(0));
        EXPECT_EQ(LoadLE16(channel + 6), 8) << "a temperature channel";
        EXPECT_EQ(LoadLE16(channel + 8) & 1, 1) << "logged";
        EXPECT_EQ(LoadLE16(channel + 18), 8);
        EXPECT_EQ(LoadLE16(channel + 20), 0);
        EXPECT_EQ(LoadLE16(channel + 22), 1783);
        EXPECT_EQ(LoadLE16(channel + 24), 12);
        EXPECT_EQ(LoadLE16(channel + 26), ((g & 1) << 3) | ((g & 2) << 1));
        EXPECT_EQ(LoadLE16(channel + 28), 15);
        EXPECT_EQ(LoadLE16(channel + 30), (g & 0x08) != 0 ? 0 : item(5));
        EXPECT_EQ(LoadLE16(channel + 32), 15);
        EXPECT_EQ(LoadLE16(channel + 34), (g & 0x04) != 0 ? 0 : item(6));
        EXPECT_EQ(LoadLE16(channel + kChannelScale), celsius ? kCelsius : kFahrenheit);
        const uint8_t* entry = channel + kEntry;
        EXPECT_EQ(LoadLE16(entry), 33);
        EXPECT_EQ(LoadLE16(entry + kEntryScale), c.given);
        double low = InScale(-40.0, true, c.given);
        double high = InScale(72.0, true, c.given);
        low = std::round(low * 10.0) / 10.0;
        high = std::round(high * 10.0) / 10.0;
        for (const uint32_t range : kEntryRanges) {
            EXPECT_NEAR(F64(entry + range), low, 1e-9) << "range at " << range;
            EXPECT_NEAR(F64(entry + range + 8), high, 1e-9) << "range at " << range;
        }
        const double first = InScale(RawValue(static_cast<uint8_t>(item(7)), celsius), celsius, c.given);
        const double second = InScale(RawValue(static_cast<uint8_t>(item(8)), celsius), celsius, c.given);
        EXPECT_NEAR(F64(entry + kEntryFirstAsRead), first, 1e-6);
        EXPECT_NEAR(F64(entry + kEntrySecondAsRead), second, 1e-6);
        EXPECT_NEAR(F64(entry + kEntryFirst), std::clamp(first, low, high), 1e-6) << "held inside the range";
        EXPECT_NEAR(F64(entry + kEntrySecond), std::clamp(second, low, high), 1e-6) << "held inside the range";
        const double span = item(30) == 0 ? 0.1 : static_cast<double>(item(30)) / 10.0;
        EXPECT_NEAR(F64(entry + kEntrySpan), SpanInScale(span, celsius, c.given), 1e-6);

        // The option record.
        const uint8_t* option = r.timing.data();
        EXPECT_EQ(option[4] & 1, 1);
        EXPECT_EQ(LoadLE16(option + 6), 0);
        EXPECT_EQ(LoadLE16(option + 8), 3);

        // The family's own record.
        const uint8_t* own = r.display.data();
        EXPECT_EQ(LoadLE32(own + 4), family);
        EXPECT_EQ(LoadLE32(own + 8), 2048u);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(own + 12)), c.usesLeft);
        const int64_t item10 = item(10) & 0xFF;
        EXPECT_EQ(LoadLE16(own + 14), item10 > 180 ? 1 : 0);
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(own + 16)), item10 > 180 ? item10 - 180 : 0);
        EXPECT_EQ(LoadLE32(own + 20), 0u);
        EXPECT_EQ(LoadLE32(own + 24), 0u);
        EXPECT_EQ(LoadLE32(own + 28), 0u);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(own + 32)), static_cast<int16_t>(memory.Signed16(13)));
    }
}

// What an information read asks the logger, after the three reads of the version (the identity block and the
// configuration's pages at 48 and 16, which the read takes from them: the same call read them): the clock, then
// only when the status record is asked for the take-up (the control register written with the logger's control
// bits, bits 4 and 7 never set) and the identity block read again, then the 64 configuration bytes in reads of
// 8, all eight after a take-up (the logger may have changed them), else the six the version did not read. Every
// read lies inside one 8-byte page; the control write is the only write, and the logger holds its byte in the
// register afterwards.
TEST_F(Type13Info, TheReadsOfAnInformationRead) {
    struct Case {
        const char* name;
        int call; // 0 the about record, 1 the information read without its status record, 2 with it
        const char* controlBits;
        bool takeUp;
    };
    const Case cases[] = {
        {"the about record", 0, "0x01", false},
        {"no status record", 1, "0x01", false},
        {"the status record, control bits 01", 2, "0x01", true},
        {"the status record, control bits FF", 2, "0xFF", true},
        {"the status record, control bits 90", 2, "0x90", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = WithLine(SampleScenario("logger13-type13.txt"), "control-bits",
                                              std::string("control-bits ") + c.controlBits);
        std::string error;
        const std::optional<sim::Logger13Scenario> settings = sim::ReadLogger13Scenario(scenario, error);
        ASSERT_TRUE(settings) << error;
        const uint8_t written = settings->memory.controlBits & 0x6F;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        InfoRecords r(1);
        if (c.call == 0) {
            uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
            ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        } else {
            ASSERT_EQ(ReadInfo(r, c.call == 2), 1) << Why();
        }

        const std::vector<Heard> log = Log();
        struct Step {
            bool write;
            uint32_t region, address, length;
        };
        std::vector<Step> steps = {{false, 3, 144, 8}};
        if (c.takeUp) {
            steps.push_back({true, 3, 164, 1});
            steps.push_back({false, 3, 160, 8});
        }
        for (uint32_t address = 0; address < 64; address += 8) {
            if (c.takeUp || (address != 16 && address != 48)) {
                steps.push_back({false, 4, address, 8});
            }
        }
        ASSERT_GE(log.size(), steps.size()) << LogText();
        const size_t from = log.size() - steps.size();
        for (size_t i = 0; i < steps.size(); ++i) {
            const Heard& entry = log[from + i];
            const Step& step = steps[i];
            EXPECT_EQ(entry.command, step.write ? sim::kFirstWrite : sim::kRead) << entry.line;
            EXPECT_NE(entry.line.find(step.write ? "request=write" : "request=read"), std::string::npos) << entry.line;
            EXPECT_EQ(entry.Word("region"), step.region) << entry.line;
            EXPECT_EQ(entry.Word("address"), step.address) << entry.line;
            EXPECT_EQ(entry.Word("length"), step.length) << entry.line;
            EXPECT_EQ(entry.fault, "none") << entry.line;
            if (step.write) {
                EXPECT_EQ(entry.parameters, (Bytes{0xA4, 0x80, 0x01, written})) << entry.line;
            }
        }
        // The reads before: the version, read by the three reads of the identification.
        for (size_t i = 0; i < from; ++i) {
            EXPECT_EQ(log[i].command, sim::kRead) << log[i].line;
        }
        for (const Heard& entry : log) {
            if (entry.command == sim::kRead) {
                const uint32_t address = entry.Word("address").value_or(0);
                const uint32_t length = entry.Word("length").value_or(0);
                EXPECT_LE(address % 8 + length, 8u) << entry.line << ": across a page";
            }
        }
        const std::optional<sim::Logger13Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory after(saved->memory);
        if (c.takeUp) {
            EXPECT_EQ(after.Region3()[164], written) << "the control register";
            EXPECT_EQ(after.Region3()[162], written & 0x6F) << "the control bits";
        } else {
            EXPECT_EQ(after.Region3()[162], settings->memory.controlBits) << "the control bits as they were";
        }
        EXPECT_EQ(after.Main(), sim::Logger13Memory(settings->memory).Main()) << "the memory as it was";
    }
}

// An information read of a logger that is armed to start (status bits 3 and 5): its take-up starts the run at
// once (no delay) and the records say so. A logger whose memory has wrapped and whose run is still on keeps its
// readings: the take-up does not start a run already in progress.
TEST_F(Type13Info, TheTakeUpOfAnInformationRead) {
    struct Case {
        const char* name;
        std::string scenario;
        bool started;
    };
    const Case cases[] = {
        {"armed, no delay", "type 13\nstatus 0xAC\ninterval 5\nclock 2024-03-05T09:00:00\nreading 10 20 30\n", true},
        {"armed with a delay", SampleScenario("logger13-delayed.txt"), false},
        {"running, wrapped", WithLine(SampleScenario("logger13-wrapped-1000.txt"), "status", "status 0xCE"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<sim::Logger13Scenario> scenario = sim::ReadLogger13Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        const sim::Logger13Memory before(scenario->memory);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords r(1);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        const std::optional<sim::Logger13Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory after(saved->memory);
        const uint8_t* clock = r.download.data();
        if (c.started) {
            EXPECT_NE(after.ItemValue(22).value_or(0) & 0x02, 0u) << "running";
            EXPECT_EQ(after.ItemValue(22).value_or(0) & 0x20, 0u) << "the arm used up";
            EXPECT_EQ(LoadLE32(clock + 12), static_cast<uint32_t>(after.Signed16(24)));
            const sys_seconds start = sys_days{year{2000} / 1 / 1} + minutes{after.ItemValue(29).value_or(0)};
            EXPECT_EQ(TimeAt(clock + 36), ToWhen(start)) << "the run's start as the logger keeps it";
            EXPECT_EQ(LoadLE16(r.memory.data() + 28) & 0x0003, 0x0001) << "logging, no longer waiting";
        } else {
            EXPECT_EQ(after.ItemValue(29), before.ItemValue(29));
            EXPECT_EQ(after.Signed16(24), before.Signed16(24));
            EXPECT_EQ(Bytes(after.Main().begin() + 180, after.Main().end()),
                      Bytes(before.Main().begin() + 180, before.Main().end()))
                << "the readings kept";
            EXPECT_EQ(LoadLE32(clock + 12), static_cast<uint32_t>(std::min(before.Signed16(24), 1868)));
        }
    }
}

// Records of other sizes are filled only as far as they reach, and the bytes after them stay as they were: the
// short status record (below 264 bytes) with the model name at 100 and its last word at 164 only when it holds
// it; a logging-settings record of 58 bytes without the fields past it, one of 66 without the percentage; a
// family record of 32 bytes without item 13.
TEST_F(Type13Info, RecordsOfOtherSizesAreFilledAsFarAsTheyReach) {
    ASSERT_NO_FATAL_FAILURE(Connect(SampleScenario("logger13-type13.txt")));
    constexpr uint8_t kGuard = 0xEE;
    struct Sizes {
        uint32_t status, settings, own;
    };
    for (const Sizes sizes : {Sizes{164, 58, 32}, Sizes{168, 66, 33}, Sizes{263, 74, 34}}) {
        SCOPED_TRACE(std::to_string(sizes.status) + " " + std::to_string(sizes.settings) + " " +
                     std::to_string(sizes.own));
        Bytes status(sizes.status + 16, kGuard);
        Bytes settings(sizes.settings + 16, kGuard);
        Bytes own(sizes.own + 16, kGuard);
        Bytes clock(56 + 16, kGuard);
        kx::platform::StoreLE32(status.data(), sizes.status);
        kx::platform::StoreLE32(settings.data(), sizes.settings);
        kx::platform::StoreLE32(own.data(), sizes.own);
        kx::platform::StoreLE32(clock.data(), 56);
        ASSERT_EQ(getInfo(handle, status.data(), settings.data(), clock.data(), 0, nullptr, nullptr, own.data(), 0), 1)
            << Why();
        for (const auto& [record, size] : {std::pair{&status, sizes.status}, std::pair{&settings, sizes.settings},
                                           std::pair{&own, sizes.own}, std::pair{&clock, 56u}}) {
            EXPECT_EQ(Bytes(record->begin() + size, record->end()), Bytes(16, kGuard)) << "past a record of " << size;
        }
        EXPECT_EQ(LoadLE32(status.data() + 4), 13u);
        EXPECT_EQ(Text(status.data() + 52), "VEDB033005");
        const std::string name = Text(status.data() + 100);
        EXPECT_EQ(name.rfind("SE-UG-", 0), 0u) << name;
        if (sizes.status >= 168) {
            EXPECT_EQ(LoadLE32(status.data() + 164), 0u);
        } else {
            EXPECT_EQ(status[164], kGuard);
        }
        EXPECT_EQ(LoadLE32(settings.data() + 20), 600u);
        if (sizes.settings > 58) {
            EXPECT_EQ(LoadLE32(settings.data() + 62), 15300u);
        }
        if (sizes.settings > 66) {
            EXPECT_DOUBLE_EQ(F64(settings.data() + 66), 100.0);
        }
        EXPECT_EQ(LoadLE32(own.data() + 8), 2048u);
        if (sizes.own >= 34) {
            EXPECT_EQ(LoadLE16(own.data() + 32), 12) << "item 13";
        } else if (sizes.own == 33) {
            EXPECT_EQ(own[32], 0) << "cleared, no room for item 13";
        }
        EXPECT_EQ(LoadLE32(clock.data() + 12), 300u);
    }
}

} // namespace
