// What a caller reads of a type-4 logger through the loaded library: the about record and every record of
// the information read (status, logging settings, clock, channel, and the family's own record) on each
// firmware version, each field against what the scenario gave kx-logger4; a count of readings beyond the
// capacity; the first reading's time; and a data file that answers as the logger did.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;
using namespace std::chrono;

constexpr uint32_t kCountBeyondCapacity = 0x2000004B;

// The channel record: the temperature entry (the fourth: channel kind 8) and its fields.
constexpr uint32_t kEntry = 66 + 3 * 108;
// kEntry is 66 + 3 * 108 = 390, so the scale code lies at byte 392; the two limits and the
// hysteresis are 8-byte doubles one behind the other at 410, 418 and 426.
constexpr uint32_t kEntryScale = kEntry + 2;
constexpr uint32_t kEntryLow = kEntry + 20;
constexpr uint32_t kEntryHigh = kEntry + 28;
constexpr uint32_t kEntryHysteresis = kEntry + 36;
constexpr uint16_t kFahrenheit = 2;

// Runs the library against a logger set up by a scenario text: Connect takes the text, and
// ReadInfo then fills the records through the fixture's handle. The port number differs from the
// 83 of Type4Current and the 85 of Logger4Faults.
class Logger4Info : public Logger4ThroughTheLibrary {
protected:
    Logger4Info() { port = 81; }

    // decltype only takes the function's type from its declaration; the address comes from the
    // loaded library. The test of a count beyond the capacity reads the excess through it.
    decltype(&Kestralogix_GetLastErrorEx) getLastErrorEx = KX_RESOLVE(library, Kestralogix_GetLastErrorEx);
};

// A logger as its scenario gives it, and what the records must then hold.
struct InfoCase {
    const char* name = "";
    // Handed to Connect as it stands. The fields below repeat by hand what these lines must lead
    // to, so a change to a scenario needs the matching change there.
    std::string scenario{};
    uint32_t family = 4;        // 3 for the variant
    // The 1.x scenarios name no capacity: 2000, 1990 and 1988 follow from the version. The 2.x
    // scenarios set it with their capacity line.
    uint32_t capacity = 2000;   // readings capacity
    // More than the readings capacity: 2048 goes with 2000, 1990 and 1988, 4096 with 4000, and
    // 8192 with 8000.
    uint32_t memorySize = 2048; // the family's record: memory size in bytes
    std::string serial{};       // item 33 as text
    std::string about{};        // the about and status records' text (item 16, unless it is the record text)
    std::string text{};         // the family record's text (item 18, else item 16 when item 17 is set)
    // Agrees with item 18 in the item table: 8 bytes from 1.2 on, no place on 1.0 and 1.1.
    uint16_t text18Length = 8;  // 0 on versions without item 18
    const char* namePrefix = "HA-RA-";
    // The number is memorySize / 1024, so 8192 bytes end the name in -8.
    const char* nameEnd = "-2"; // "-N": the memory in KB
    // These come from the scenario's option-byte: 0x80 is option0, 0x04 option1, 0x20 option2 and
    // 0x40 option5. 0x24 therefore expects option1 and option2.
    bool option0 = false, option1 = false, option2 = false, option5 = false;
    // True from 1.2 on, where items 38 to 40 have a place. A version can have the items and still
    // say no zone, as in the 2.0 case.
    bool zoneItems = true; // the version has the time-zone items
    bool zone = false;     // and they say a zone
    // The low five bits of the zone-byte as a signed number of half hours. 0xC2 gives 2, with 0x80
    // for a zone and 0x40 for daylight saving; 0xB6 gives 22, which is 22 - 32 = -10, without
    // daylight saving.
    int16_t zoneWord = 0;
    bool daylight = false;
    bool recordText = false; // item 17
    // The scenario's interval line counts minutes, so interval 5 is 300 here.
    uint32_t interval = 60;  // seconds
    // Equals the capacity unless the scenario has a keep line; the wrapped case expects one less,
    // 3999 of 4000.
    uint32_t keep = 2000;
    uint16_t delay = 0;         // minutes (start mode 32)
    std::string delayedStart{}; // identification reply bytes 5-7, when given
    // Readings still held, not readings taken: the wrapped case generates 5000 and expects 3999.
    uint32_t count = 0;         // readings stored
    bool wrapped = false;
    // Where the scenario has no latest line, the latest reading lies count intervals after the
    // start: 24 readings at 5 minutes from 10:00 end at 12:00.
    std::string clock{}, start{}, latest{};
    uint16_t item14 = 0;
    // The record's field is 16 bits wide and is compared as signed, so -1 stands there as 0xFFFF.
    int16_t distance = -1; // -1 without the counter
    bool counterCheck = false;
    uint16_t sensor = 0;
    // The scenario counts in tenths: limits 0 320 410 are 32.0 and 41.0. Both limits at 0 mean
    // that the scenario gives none, and the test then leaves them unchecked.
    double low = 0, high = 0, hysteresis = 0.1; // degrees Fahrenheit
    // An alarm line carries the mode and two counts: alarm 0 0x1E 4 2 expects mode 30, first 4 and
    // second 2.
    uint16_t alarmMode = 0, alarmFirst = 1, alarmSecondLimit = 0, alarmSecond = 0;
};

// One case for each version, and a second 2.1 that has wrapped. Fields a case doesn't name keep
// the defaults above, and those it names must follow the order of declaration. Other tests pick
// cases by position (3, 4, 5 and 6), so a new case belongs at the end; one put in between would
// change what those tests run on.
std::vector<InfoCase> Cases() {
    return {
        {.name = "1.0: item 16 is the record text, no time zone",
         .scenario = "version 1.0\nserial 0C 12 30 45\ntext16 \"Dairy 1\"\nrecord-text 1\noption-byte 0x80\n"
                     "interval 5\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\n"
                     "sensor 0 13\nlimits 0 320 410\nhysteresis 0 10\nalarm 0 0x12 3 0\ngenerate 24 7\n",
         .serial = "CC291069",
         .text = "Dairy 1",
         .text18Length = 0,
         .option0 = true,
         .zoneItems = false,
         .recordText = true,
         .interval = 300,
         .count = 24,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-05T10:00:00",
         .latest = "2024-03-05T12:00:00",
         .sensor = 13,
         .low = 32.0,
         .high = 41.0,
         .hysteresis = 1.0,
         .alarmMode = 18,
         .alarmFirst = 3},
        {.name = "1.1: item 16 reversed, its own year offset, a counter, bytes to keep",
         .scenario = "version 1.1\nmodel-id 4\nserial 01 00 10 01\ntext16 \"Freezer 2\"\noption-byte 0x20\n"
                     "interval 60\nyear-offset 34\nkeep 1500\nclock 2025-01-10T12:30:00\n"
                     "start 2025-01-09T00:00:00\nsensor 0 2\nlimits 0 -100 50\nhysteresis 0 25\n"
                     "counter 0x0145 3\nalarm 0 0x06 2 0\ngenerate 30 3\n",
         .serial = "BB001001",
         .about = "Freezer 2",
         .text18Length = 0,
         .option2 = true,
         .zoneItems = false,
         .interval = 3600,
         .keep = 1500,
         .count = 30,
         .clock = "2025-01-10T12:30:00",
         .start = "2025-01-09T00:00:00",
         .latest = "2025-01-10T06:00:00",
         .item14 = 0x0145,
         .distance = 62,
         .sensor = 2,
         .low = -10.0,
         .high = 5.0,
         .hysteresis = 2.5,
         .alarmMode = 6,
         .alarmFirst = 2},
        {.name = "1.2: item 18, a start delay, a time zone with daylight saving",
         .scenario = "version 1.2\nserial 17 0A 10 0F\ntext16 \"Walk-in\"\ntext18 \"Bay 4\"\noption-byte 0x40\n"
                     "interval 10\ndelay 45\nyear-offset 30\nclock 2024-03-06T08:00:00\n"
                     "start 2024-03-05T10:00:00\nzone-byte 0xC2\nsensor 0 10\nlimits 0 -40 80\nhysteresis 0 5\n"
                     "generate 12 5\n",
         .capacity = 1990,
         .serial = "DD161015",
         .about = "Walk-in",
         .text = "Bay 4",
         .option5 = true,
         .zone = true,
         .zoneWord = 2,
         .daylight = true,
         .interval = 600,
         .keep = 1990,
         .delay = 45,
         .count = 12,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-05T10:00:00",
         .latest = "2024-03-05T12:00:00",
         .sensor = 10,
         .low = -4.0,
         .high = 8.0,
         .hysteresis = 0.5},
        {.name = "1.3: both alarm settings, the counter, a zone west of UTC, a delayed start",
         .scenario = "version 1.3\nmodel-id 1\nserial 16 0A 10 0F\ntext16 \"Walk-in cooler\"\ntext18 \"Bay 4\"\n"
                     "password \"42\"\npassword-flags 1\noption-byte 0x24\ninterval 10\nyear-offset 30\n"
                     "clock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\ndelayed-start 2024-03-07T06:00:00\n"
                     "zone-byte 0xB6\ncounter 0x0105 9\nsensor 0 3\nlimits 0 -40 80\nhysteresis 0 5\n"
                     "alarm 0 0x1E 4 2\ngenerate 40 11\n",
         .capacity = 1988,
         .serial = "DC161015",
         .about = "Walk-in cooler",
         .text = "Bay 4",
         .option1 = true,
         .option2 = true,
         .zone = true,
         .zoneWord = -10,
         .interval = 600,
         .keep = 1988,
         .delayedStart = "2024-03-07T06:00:00",
         .count = 40,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-05T10:00:00",
         .latest = "2024-03-05T16:40:00",
         .item14 = 0x0105,
         .distance = 4,
         .sensor = 3,
         .low = -4.0,
         .high = 8.0,
         .hysteresis = 0.5,
         .alarmMode = 30,
         .alarmFirst = 4,
         .alarmSecondLimit = 16,
         .alarmSecond = 2},
        {.name = "2.0: the variant (family 3), 8000 bytes of readings",
         .scenario = "version 2.0\nmodel-id 2\nvariant 2\ncapacity 8000\nserial 2D 01 23 45\n"
                     "text16 \"Lab fridge\"\ntext18 \"Shelf B\"\noption-byte 0xA0\ninterval 1\nyear-offset 30\n"
                     "clock 2024-03-06T08:00:00\nstart 2024-03-06T06:00:00\nsensor 0 12\nsensor 1 12\n"
                     "limits 0 350 460\nlimits 1 300 500\nhysteresis 0 20\ngenerate 100 2\n",
         .family = 3,
         .capacity = 8000,
         .memorySize = 8192,
         .serial = "FF018837",
         .about = "Lab fridge",
         .text = "Shelf B",
         .nameEnd = "-8",
         .option0 = true,
         .option2 = true,
         .interval = 60,
         .keep = 8000,
         .count = 100,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-03-06T06:00:00",
         .latest = "2024-03-06T07:40:00",
         .sensor = 12,
         .low = 35.0,
         .high = 46.0,
         .hysteresis = 2.0},
        {.name = "2.1: variant 1, 2000 bytes, the counter in step",
         .scenario = "version 2.1\nvariant 1\ncapacity 2000\nserial 62 10 20 30\ntext16 \"Cold room\"\n"
                     "text18 \"Rack 7\"\noption-byte 0x84\ninterval 15\nkeep 500\nyear-offset 30\n"
                     "clock 2024-06-01T12:00:00\nstart 2024-05-31T00:00:00\nzone-byte 0xC2\ncounter 0x0285 5\n"
                     "sensor 0 2\nlimits 0 -200 900\nhysteresis 0 30\nalarm 0 0x10 1 1\ngenerate 50 9\n",
         .family = 3,
         .serial = "AI258048",
         .about = "Cold room",
         .text = "Rack 7",
         .namePrefix = "QE-RA-",
         .option0 = true,
         .option1 = true,
         .zone = true,
         .zoneWord = 2,
         .daylight = true,
         .interval = 900,
         .keep = 500,
         .count = 50,
         .clock = "2024-06-01T12:00:00",
         .start = "2024-05-31T00:00:00",
         .latest = "2024-05-31T12:30:00",
         .item14 = 0x0285,
         .distance = 0,
         .counterCheck = true,
         .sensor = 2,
         .low = -20.0,
         .high = 90.0,
         .hysteresis = 3.0,
         .alarmMode = 16,
         .alarmFirst = 1,
         .alarmSecondLimit = 16,
         .alarmSecond = 1},
        {.name = "2.1: wrapped at 1500 of 4000",
         .scenario = "version 2.1\ncapacity 4000\nserial 0B 10 20 31\ntext16 \"Ring\"\noption-byte 0x88\n"
                     "interval 2\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-02-20T00:00:00\n"
                     "latest 2024-03-06T07:58:00\nsensor 0 11\ngenerate 5000 4\nwrap 1500\n",
         .capacity = 4000,
         .memorySize = 4096,
         .serial = "CB258049",
         .about = "Ring",
         .nameEnd = "-4",
         .option0 = true,
         .interval = 120,
         .keep = 3999,
         .count = 3999,
         .wrapped = true,
         .clock = "2024-03-06T08:00:00",
         .start = "2024-02-20T00:00:00",
         .latest = "2024-03-06T07:58:00",
         .sensor = 11,
         .alarmFirst = 0,
         .alarmSecondLimit = 16},
    };
}

// The about record and every record of the information read, each field as the scenario says. The time-zone
// value is the logger's zone word (half hours west of UTC) with the computer's own zone, in seconds.
TEST_F(Logger4Info, EveryRecordEqualsTheScenario) {
    // In a POSIX zone string the number is what is added to local time to reach UTC, so -3 is
    // three hours east, or +180 minutes. The zone values expected below are built on that, which
    // is why it is confirmed before the loop.
    const ZoneGuard zoneGuard("XYZ-3");
    ASSERT_EQ(LocalMinusUtcMinutes(), 180);
    for (const InfoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        // Sets the first byte and leaves the rest zero, which reads as a little-endian 32-bit
        // size. That holds for sizes below 256; a larger constant would not compile, since braces
        // refuse the narrowing.
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), c.family);
        EXPECT_EQ(Text(about + 8), c.serial);
        EXPECT_EQ(Text(about + 24), c.about);

        InfoRecords r(1);
        // The temperature entry asks for Fahrenheit, the scale the logger keeps its limits in.
        kx::platform::StoreLE16(r.channels[0].data() + kEntryScale, kFahrenheit);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        // Checked besides the return value because a read can return 1 and still report an error,
        // as it does for a count beyond the capacity.
        EXPECT_EQ(LastError(), 0u) << Why();
        // In seconds, from the computer's 180 minutes and the half hours of the zone word: 2 gives
        // 60 * (180 + 60) = 14400, and -10 gives 60 * (180 - 300) = -7200. Without a zone it is 0,
        // and the computer's own zone does not count either.
        const int32_t zone = c.zone ? 60 * (LocalMinusUtcMinutes() + 30 * c.zoneWord) : 0;
        const sys_seconds latest = ParseDateTime(c.latest);
        // The 1.0 case has 24 readings at 300 seconds: 23 intervals before 12:00 is 10:05, one
        // interval after the start. A case needs at least one reading, because the subtraction is
        // done in uint32_t and 0 - 1 would wrap.
        const When first = ToWhen(latest - seconds{int64_t{c.count - 1} * c.interval});

        // The status record.
        const uint8_t* info = r.information.data();
        EXPECT_EQ(LoadLE32(info + 4), c.family);
        EXPECT_EQ(LoadLE16(info + 8), 8);
        EXPECT_EQ(LoadLE16(info + 10), 1);
        EXPECT_EQ(LoadLE32(info + 12), 1u);
        EXPECT_EQ(LoadLE32(info + 16), 1u);
        EXPECT_EQ(LoadLE32(info + 20), c.capacity);
        const uint16_t flags = LoadLE16(info + 24);
        EXPECT_EQ(flags & 0x0001, 1) << "the supply reported good";
        EXPECT_EQ((flags & 0x0004) != 0, c.option0);
        EXPECT_EQ((flags & 0x0008) != 0, c.option2);
        EXPECT_EQ((flags & 0x0100) != 0, c.recordText);
        // Set when there is no zone, the other way round from its neighbours. Versions without the
        // time-zone items count as having none, so the 1.0 case expects it set.
        EXPECT_EQ((flags & 0x0800) != 0, !c.zone);
        EXPECT_EQ((flags & 0x1000) != 0, c.daylight);
        EXPECT_EQ(LoadLE16(info + 26), 100);
        // The logger's clock, moved on by the time since it was read.
        const int64_t clockRuns = (FromWhen(TimeAt(info + 28)) - ParseDateTime(c.clock)).count();
        EXPECT_GE(clockRuns, 0) << TimeAt(info + 28);
        // A minute is the room for connecting and reading; a run that stalls for longer fails
        // here.
        EXPECT_LE(clockRuns, 60) << TimeAt(info + 28);
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(info + 44)), zone);
        EXPECT_EQ(LoadLE16(info + 48), 16);
        EXPECT_EQ(LoadLE16(info + 50), 16);
        EXPECT_EQ(Text(info + 52), c.serial);
        EXPECT_EQ(Text(info + 68), c.about);
        const std::string name = Text(info + 196);
        // rfind from position 0 can only match at the start, so this asks whether the name begins
        // with the prefix.
        EXPECT_EQ(name.rfind(c.namePrefix, 0), 0u) << name;
        // Strictly longer than both ends together: something must stand between them, though the
        // test doesn't say what.
        EXPECT_GT(name.size(), std::strlen(c.namePrefix) + std::strlen(c.nameEnd)) << name;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.nameEnd)), c.nameEnd) << name;

        // The logging-settings record.
        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + 4), c.capacity);
        EXPECT_EQ((LoadLE16(settings + 10) & 0x0004) != 0, c.option1);
        EXPECT_EQ(LoadLE32(settings + 12), 15300u);
        EXPECT_EQ(LoadLE32(settings + 16), 60u);
        EXPECT_EQ(LoadLE32(settings + 20), c.interval);
        // A start delay outranks option5, and 8 is left when neither is set. The 1.2 case has both
        // option5 and a delay of 45, and expects 32 rather than 4.
        EXPECT_EQ(LoadLE16(settings + 24), c.delay != 0 ? 32 : c.option5 ? 4 : 8);
        EXPECT_EQ(LoadLE16(settings + 26), c.zoneItems ? 0x24 : 0x04);
        const uint16_t start = LoadLE16(settings + 28);
        EXPECT_EQ((start & 0x0001) != 0, c.option0);
        EXPECT_EQ((start & 0x0002) != 0, c.option2);
        EXPECT_EQ((start & 0x0004) != 0, c.counterCheck);
        EXPECT_EQ(LoadLE32(settings + 30), c.keep);
        EXPECT_EQ(LoadLE32(settings + 34), c.capacity);
        // The same field holds two kinds of value: with a delay only the minutes are filled in and
        // the date is all zeros, otherwise it is the full time of the delayed start. With neither,
        // the field is left unchecked.
        if (c.delay != 0) {
            EXPECT_EQ(TimeAt(settings + 38), (When{0, 0, 0, 0, c.delay, 0}));
        } else if (!c.delayedStart.empty()) {
            EXPECT_EQ(TimeAt(settings + 38), ToWhen(ParseDateTime(c.delayedStart)));
        }
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(settings + 54)), zone);
        EXPECT_EQ(LoadLE32(settings + 58), c.zoneItems ? 60u : 0u);
        EXPECT_EQ(LoadLE32(settings + 62), c.zoneItems ? 15300u : 0u);
        // The share of the capacity to be kept, in percent: 1500 of 2000 is 75, and 500 of 2000 is
        // 25.
        EXPECT_DOUBLE_EQ(F64(settings + 66), 100.0 * c.keep / c.capacity);

        // The clock record.
        const uint8_t* clock = r.download.data();
        // Three bits: option0 is 1, wrapped is 2, and no zone is 4. The wrapped case has all three
        // and expects 7; the 1.0 case expects 1 + 4 = 5.
        EXPECT_EQ(LoadLE16(clock + 4), (c.option0 ? 1 : 0) | (c.wrapped ? 2 : 0) | (c.zone ? 0 : 4));
        EXPECT_EQ(LoadLE16(clock + 6), 1);
        EXPECT_EQ(LoadLE32(clock + 8), 1u);
        EXPECT_EQ(LoadLE32(clock + 12), c.count);
        EXPECT_EQ(LoadLE32(clock + 16), c.interval);
        // Counted back from the latest reading, not on from the start. In the wrapped case 3998
        // intervals of 2 minutes before 07:58 on March 6 is 18:42 on February 29, days after the
        // start on February 20.
        EXPECT_EQ(TimeAt(clock + 20), first);
        EXPECT_EQ(TimeAt(clock + 36), ToWhen(ParseDateTime(c.start)));
        EXPECT_EQ(static_cast<int32_t>(LoadLE32(clock + 52)), zone);

        // The channel record: a temperature channel of the sensor code, logged, limits in Fahrenheit.
        const uint8_t* channel = r.channels[0].data();
        EXPECT_EQ(LoadLE16(channel + 6), 8);
        EXPECT_EQ(LoadLE16(channel + 8) & 1, 1);
        EXPECT_EQ(LoadLE16(channel + 10), c.sensor);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(channel + 16)), 1) << "readings in tenths";
        EXPECT_EQ(LoadLE16(channel + 18), 8);
        // The scale asked for has to come back, as the limits and hysteresis below are compared in
        // Fahrenheit without conversion.
        EXPECT_EQ(LoadLE16(channel + kEntryScale), kFahrenheit);
        if (c.low != 0 || c.high != 0) {
            EXPECT_NEAR(F64(channel + kEntryLow), c.low, 1e-9);
            EXPECT_NEAR(F64(channel + kEntryHigh), c.high, 1e-9);
        }
        EXPECT_NEAR(F64(channel + kEntryHysteresis), c.hysteresis, 1e-9);
        EXPECT_EQ(LoadLE16(channel + 26), c.alarmMode);
        EXPECT_EQ(LoadLE16(channel + 28), 16);
        EXPECT_EQ(LoadLE16(channel + 30), c.alarmFirst);
        EXPECT_EQ(LoadLE16(channel + 32), c.alarmSecondLimit);
        EXPECT_EQ(LoadLE16(channel + 34), c.alarmSecond);

        // The family's own record.
        const uint8_t* own = r.display.data();
        EXPECT_EQ(LoadLE32(own + 4), c.family);
        EXPECT_EQ(LoadLE32(own + 8), c.memorySize);
        EXPECT_EQ(LoadLE16(own + 12), c.item14);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(own + 14)), c.distance);
        EXPECT_EQ(LoadLE16(own + 16), 0);
        EXPECT_EQ(LoadLE16(own + 18), c.text18Length);
        // On 1.0 this is item 16's text, because the scenario sets record-text; from 1.2 on it is
        // item 18's, while item 16's stays in the about record.
        EXPECT_EQ(Text(own + 20), c.text);
    }
}

// The first reading lies (readings - 1) intervals before the latest one's time: the latest itself with one,
// 100 minutes earlier with 11 at 10 minutes, one interval after it with none. A count beyond the capacity
// is reported (0x2000004B, with the excess as its value) and the read goes on with the capacity.
TEST_F(Logger4Info, TheFirstReadingAndACountBeyondTheCapacity) {
    // One count of readings: the scenario lines that produce it, then the count, error code,
    // excess and first time the library must give.
    struct Case {
        const char* name;
        std::string more;
        uint32_t count;
        uint32_t error;
        uint32_t excess;
        When first;
    };
    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        eleven += "reading " + std::to_string(60 + i) + "\n";
    }
    // The latest reading is at 07:50 and the interval is 10 minutes. Eleven readings reach back 10
    // intervals to 06:10, and none gives one interval later, 08:00. In the last row item 13 claims
    // 2500 while 2000 readings are generated: the excess is 500, and the first time is 1999
    // intervals back, 10:40 on February 21.
    const Case cases[] = {
        {"one reading", "reading 70\n", 1, 0, 0, {2024, 3, 6, 7, 50, 0}},
        {"eleven readings", eleven, 11, 0, 0, {2024, 3, 6, 6, 10, 0}},
        {"none", "", 0, 0, 0, {2024, 3, 6, 8, 0, 0}},
        {"2500 of 2000", "generate 2000 6\nitem 13 0 2500\n", 2000, kCountBeyondCapacity, 500,
         ToWhen(ParseDateTime("2024-03-06T07:50:00") - minutes{10 * 1999})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect("version 2.1\ncapacity 2000\ninterval 10\nyear-offset 30\nsensor 0 2\n"
                                        "clock 2024-03-06T08:00:00\nlatest 2024-03-06T07:50:00\n" +
                                        c.more));
        InfoRecords r(1);
        // Must be 1 for the excessive count as well: it is reported through the error code, not by
        // failing the call.
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(LastError(), c.error) << Why();
        EXPECT_EQ(getLastErrorEx(handle), c.excess);
        const uint8_t* clock = r.download.data();
        // The capacity, not item 13's number, when that is too large: 2000 for the 2500.
        EXPECT_EQ(LoadLE32(clock + 12), c.count);
        EXPECT_EQ(LoadLE32(clock + 16), 600u);
        EXPECT_EQ(TimeAt(clock + 20), c.first);
    }
}

// A logger saved to a data file and loaded on a new handle answers as the logger did: the same records
// (the logger's clock aside, which ran on while it was read) and the same readings with their times.
TEST_F(Logger4Info, ALoadedFileAnswersAsTheLogger) {
    const std::vector<InfoCase> cases = Cases();
    // By position in Cases(): the 1.3 logger with its zone west of UTC, the 2.0 variant, and the
    // wrapped one.
    for (const InfoCase& c : {cases[3], cases[4], cases[6]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords live(1);
        ASSERT_EQ(ReadInfo(live), 1) << Why();
        std::vector<uint8_t> entries;
        // Room for two more than expected, so that surplus readings would show in the size check
        // instead of being cut off by the buffer.
        KxReadingsRecord record = ReadingsRecord(2, 1, entries, c.count + 2);
        ASSERT_EQ(getReadingsEx(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        const std::vector<Reading> liveReadings = Entries(2, record, entries);
        ASSERT_EQ(liveReadings.size(), c.count);
        EXPECT_EQ(liveReadings.back().time, ToWhen(ParseDateTime(c.latest)));

        const std::string path = dir.File("saved.kxd");
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << Why();
        // From here on the answers must come from the file, as the new handle is given nothing
        // else.
        Close();

        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << Why();
        InfoRecords loaded(1);
        ASSERT_EQ(ReadInfo(loaded), 1) << Why();
        // Compared in two parts to leave out the 16 bytes of clock time at 28 to 43; the zone
        // value at 44 is compared again.
        EXPECT_EQ(Bytes(loaded.information.begin(), loaded.information.begin() + 28),
                  Bytes(live.information.begin(), live.information.begin() + 28));
        EXPECT_EQ(Bytes(loaded.information.begin() + 44, loaded.information.end()),
                  Bytes(live.information.begin() + 44, live.information.end()));
        EXPECT_EQ(loaded.memory, live.memory);
        EXPECT_EQ(loaded.download, live.download);
        EXPECT_EQ(loaded.display, live.display);
        EXPECT_EQ(loaded.channels[0], live.channels[0]);
        // Held against the scenario too, since two equal records could share the same wrong
        // family. The 2.0 variant must still be 3 after the file.
        EXPECT_EQ(LoadLE32(loaded.display.data() + 4), c.family);

        // The entries buffer is used again here; the live readings were already decoded into
        // liveReadings.
        record = ReadingsRecord(2, 1, entries, c.count + 2);
        ASSERT_EQ(getReadingsEx(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        const std::vector<Reading> readings = Entries(2, record, entries);
        // An ASSERT, because the loop indexes both lists by the length of the first.
        ASSERT_EQ(readings.size(), liveReadings.size());
        for (size_t i = 0; i < readings.size(); ++i) {
            EXPECT_EQ(readings[i].value, liveReadings[i].value) << "reading " << i;
            EXPECT_EQ(readings[i].status, liveReadings[i].status) << "reading " << i;
            EXPECT_EQ(readings[i].time, liveReadings[i].time) << "reading " << i;
        }
    }
}

// Records smaller than their full layout are filled only within their own size: the bytes behind it stay as
// the caller left them.
TEST_F(Logger4Info, SmallRecordsAreFilledOnlyWithinTheirSize) {
    struct Case {
        const char* name;
        // Names which of the InfoRecords buffers the row shrinks; the others keep the size the
        // constructor gave them.
        Bytes InfoRecords::*record;
        uint32_t size;
    };
    // Settings records of 58 and 66 bytes end right behind the fields at 54 and 62, and a family
    // record of 16 bytes right behind the one at 14. The 30 bytes cut into the text that starts at
    // 20, so a text must stop at the record's end as well.
    const Case cases[] = {
        {"status record of 164 bytes", &InfoRecords::information, 164},
        {"settings record of 58 bytes", &InfoRecords::memory, 58},
        {"settings record of 66 bytes", &InfoRecords::memory, 66},
        {"family record of 16 bytes", &InfoRecords::display, 16},
        {"family record of 30 bytes", &InfoRecords::display, 30},
    };
    // The 2.1 case of variant 1. One connection serves all rows, and each row reads into fresh
    // records.
    ASSERT_NO_FATAL_FAILURE(Connect(Cases()[5].scenario));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoRecords r(1);
        Bytes& record = r.*c.record;
        const size_t full = record.size();
        // The buffer keeps its full length and only the stated size shrinks, so a write past that
        // size lands in memory the test can inspect. The size goes in after the fill, which would
        // otherwise overwrite it.
        record.assign(full, 0xEE);
        kx::platform::StoreLE32(record.data(), c.size);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(Bytes(record.begin() + c.size, record.end()), Bytes(full - c.size, 0xEE));
        // Starts at 4 because the size field already differs from the fill. Without this check a
        // library that wrote nothing at all would pass.
        EXPECT_NE(Bytes(record.begin() + 4, record.begin() + c.size), Bytes(c.size - 4, 0xEE)) << "filled";
    }
}

} // namespace
