// The type-2 logger as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and kx-logger2 in a process of its own at the far end, started on
// a scenario file. What the logger was asked is read from its request log.
#include "tests/library/devices/loggers/type2/Logger2ApiTesting.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger2api;

constexpr uint32_t kBadChecksum = 0x20000011;
constexpr uint32_t kBadIdentity = 0x20000017;
constexpr uint32_t kNoAnswer = 0x20000021;
constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kFirmwareRefused = 0x20000033;
constexpr size_t kChecksumRetries = 3; // the type-2 comm profile's retry count

std::string Firmware(const char* version, const char* firmware) {
    return std::string("version ") + version + "\nfirmware " + firmware + "\nclock 2024-03-05T10:07:09\n";
}

// The logger is found with the identify order [2], with [7, 2] after the thermometer's probe finds nothing,
// and with no order at all (types 0 to 13 in turn). The version record names type 2, the version byte and
// the firmware of the identity page.
TEST_F(Logger2ThroughTheLibrary, IsFoundWithEachIdentifyOrder) {
    const std::vector<uint32_t> orders[] = {{2}, {7, 2}, {}};
    for (const std::vector<uint32_t>& order : orders) {
        SCOPED_TRACE(order.size());
        ASSERT_NO_FATAL_FAILURE(Connect(Firmware("3.1", "3.01"), order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_EQ(LoadLE32(version + 4), 2u);
        EXPECT_EQ(LoadLE16(version + 8), 3u);
        EXPECT_EQ(LoadLE16(version + 10), 1u);
        EXPECT_EQ(LoadLE16(version + 13), 3u);
        EXPECT_EQ(LoadLE16(version + 15), 1u);
        const std::vector<Heard> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().command, 0xA8);
        for (const Heard& entry : log) {
            EXPECT_EQ(entry.fault, "none") << LogText();
        }
    }
}

// The thermometer on the line while the library looks for a type-2 logger only: the logger's version
// request is not an identity request of the thermometer, which stays silent, and nothing is found.
TEST_F(Logger2ThroughTheLibrary, AThermometerIsNotTakenForALogger) {
    kx::tools::ThermometerScenario scenario;
    thermometer = std::make_unique<kx::tools::ThermometerPeer>(scenario);
    thermometer->Start();
    ASSERT_NO_FATAL_FAILURE(Open(thermometer->DevicePath(), {2}));
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(getVersionInfo(handle, version), 0);
    EXPECT_EQ(getLastError(handle), kNoAnswer);
    EXPECT_TRUE(thermometer->Log().empty() || thermometer->Log().front().fault != "none");
}

// Which firmware the library takes, one table: the accepted ones, the refused ones with their version as
// the error's text, and a page 0 whose identity text is not the logger's.
TEST_F(Logger2ThroughTheLibrary, FirmwareAcceptance) {
    struct Case {
        const char* name;
        std::string scenario;
        int32_t result;
        uint32_t code;
        const char* context;
    };
    const Case cases[] = {
        {"0.00", Firmware("2.5", "0.00"), 1, 0, ""},
        {"2.52", Firmware("2.4", "2.52"), 1, 0, ""},
        {"3.00", Firmware("3.1", "3.00"), 1, 0, ""},
        {"3.01", Firmware("3.1", "3.01"), 1, 0, ""},
        {"2.51", Firmware("2.4", "2.51"), 0, kFirmwareRefused, "2.51"},
        {"3.02", Firmware("3.1", "3.02"), 0, kFirmwareRefused, "3.02"},
        {"an identity text with a hyphen for its point",
         Firmware("3.1", "3.01") + "area 3 0B 6B 65 6C 76 72 61 20 33 2D 30 31\n", 0, kBadIdentity, ""},
        {"another brand", Firmware("3.1", "3.01") + "area 3 0B 6B 65 6C 76 69 6E 20 33 2E 30 31\n", 0, kBadIdentity,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), c.result) << LogText();
        EXPECT_EQ(getLastError(handle), c.code) << std::hex << getLastError(handle);
        EXPECT_EQ(Context(), c.context);
    }
}

// ---- The information a caller reads ----

// Days from 1 January 1990 to today (UTC): the battery counters count from a day of that count.
int DaysSince1990() {
    using namespace std::chrono;
    const sys_days today = floor<days>(system_clock::now());
    return static_cast<int>((today - sys_days{year{1990} / January / 1}).count());
}

// A logger as a scenario describes it, and what the caller's records must then say.
struct LoggerCase {
    const char* name;
    std::string scenario;
    uint16_t sampleWidth;           // status record, the model's width (0 where the logger has no tag 111)
    uint16_t channelCount;          // channels the logger defines
    uint32_t rowBits;               // bits of one reading of every channel, as the library counts them
    uint32_t readings;              // per channel
    double volts;                   // the battery, rounded to two decimals
    uint16_t percent;               // the battery percentage
    uint16_t titleLength;           // the longest title: item 5's length minus 1
    uint16_t texts;                 // text entries the type-2 information record holds (5 a page of texts)
    uint16_t textLength;            // their longest text
    std::vector<std::string> names; // channel names (none in layout 2)
    std::vector<uint16_t> widths;   // each channel's sample width
};

std::vector<LoggerCase> LoggerCases() {
    const int days = DaysSince1990();
    // Items 2, 3 and 4 that give 50 %: 200 days of 800 used and a status word of 500 of 2000.
    const std::string life = "battery-life 2000 800 " + std::to_string(days - 200) + "\nstatus-word 500\n";
    std::vector<LoggerCase> cases;
    cases.push_back({"layout 2, two channels of the table",
                     Common("2.4", "2.52") + "table-channel 0 1 0 80 -200 0\ntable-channel 1 5 0 950 100 0\n"
                                             "battery 180\nstatus-word 1000\nsample-width 0\ngenerate 10 5\n"
                                             "calibration 0 28000000\npoint 0 110 113 1\npoint 0 750 748 2\n",
                     0,
                     2,
                     16,
                     10,
                     3.54,
                     95,
                     20,
                     5,
                     20,
                     {},
                     {8, 8}});
    cases.push_back(
        {"layout 3, four channels",
         Common("3.1", "3.01") + TagChannels(4) + "battery 3900\n" + life + "sample-width 1 12\ngenerate 96 2301\n",
         12,
         4,
         48,
         96,
         3.82,
         50,
         24,
         10,
         24,
         Names(4),
         {12, 12, 12, 12}});
    cases.push_back(
        {"layout 3 at version 2.6, six channels",
         Common("2.6", "3.01") + TagChannels(6) + "battery 3500\n" + life + "sample-width 0\ngenerate 30 7\n",
         8,
         6,
         48,
         30,
         0.0,
         50,
         24,
         10,
         24,
         Names(6),
         {8, 8, 8, 8, 8, 8}});
    cases.push_back(
        {"layout 3, nine channels",
         Common("3.1", "3.01") + TagChannels(9) + "battery 950\n" + life + "sample-width 2 10\ngenerate 40 9\n",
         10,
         9,
         90,
         40,
         3.73,
         50,
         24,
         10,
         24,
         Names(9),
         {10, 10, 10, 10, 10, 10, 10, 10, 10}});
    // Version 2.6 with 8-bit samples: the battery word 3500 of 255 counts.
    cases[2].volts = std::round(3500 * 4.0 / 255 * 100) / 100;
    return cases;
}

// The information read with every record: what the records say is what the scenario gave the logger.
TEST_F(Logger2ThroughTheLibrary, InformationEqualsTheScenario) {
    for (const LoggerCase& c : LoggerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords r(c.channelCount);
        if (getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), c.channelCount, r.pointers.data(),
                    r.timing.data(), r.display.data(), 0) != 1) {
            ADD_FAILURE() << std::hex << getLastError(handle) << " " << Context() << "\n" << LogText();
            continue;
        }
        const uint8_t* status = r.information.data();
        EXPECT_EQ(LoadLE16(status + 8), c.sampleWidth);
        EXPECT_EQ(LoadLE16(status + 10), c.channelCount);
        EXPECT_EQ(LoadLE32(status + 12), (1u << c.channelCount) - 1);
        EXPECT_EQ(LoadLE16(status + 26), c.percent);
        const When clock = TimeAt(status + 28);
        EXPECT_EQ((When{clock.year, clock.month, clock.day, clock.hour, clock.minute, 0}),
                  (When{2024, 3, 5, 10, 7, 0}));
        EXPECT_EQ(LoadLE16(status + 48), c.titleLength);
        EXPECT_EQ(LoadLE16(status + 50), 24);
        EXPECT_EQ(Text(status + 52), "2301-044");
        EXPECT_EQ(Text(status + 68), "Walk-in cold room");
        const uint16_t flags = LoadLE16(status + 24);
        EXPECT_EQ((flags & 0x0001) != 0, c.volts >= 3.0) << flags;
        EXPECT_EQ((flags & 0x0040) != 0, c.titleLength == 20) << "firmware major below 3";
        EXPECT_NE(flags & 0x0800, 0);

        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + 20), 900u);
        EXPECT_EQ(LoadLE32(settings + 30), c.readings);
        EXPECT_EQ(LoadLE32(settings + 34), 240000u / c.rowBits);
        EXPECT_EQ(TimeAt(settings + 38), (When{2024, 3, 4, 9, 30, 0}));

        const uint8_t* download = r.download.data();
        EXPECT_EQ(LoadLE16(download + 4) & 0x0002, 0) << "not wrapped";
        EXPECT_EQ(LoadLE16(download + 6), c.channelCount);
        EXPECT_EQ(LoadLE32(download + 8), (1u << c.channelCount) - 1);
        EXPECT_EQ(LoadLE32(download + 12), c.readings);
        EXPECT_EQ(LoadLE32(download + 16), 900u);
        EXPECT_EQ(TimeAt(download + 20), (When{2024, 3, 4, 10, 0, 0})) << "the first reading";
        EXPECT_EQ(TimeAt(download + 36), (When{2024, 3, 4, 10, 0, 0})) << "the start of logging";

        for (size_t n = 0; n < c.channelCount; ++n) {
            SCOPED_TRACE(n);
            const uint8_t* channel = r.channels[n].data();
            EXPECT_NE(LoadLE16(channel + 8) & 1, 0) << "enabled";
            EXPECT_EQ(LoadLE16(channel + 18), c.widths[n]);
            if (!c.names.empty()) {
                EXPECT_EQ(Text(channel + 1804), c.names[n]);
                EXPECT_EQ(Text(channel + 1852), "\xB0"
                                                "C");
            }
        }

        const uint8_t* display = r.display.data();
        EXPECT_EQ(LoadLE32(display + 4), 2u);
        double volts = 0;
        std::memcpy(&volts, display + 8, sizeof volts);
        EXPECT_DOUBLE_EQ(volts, c.volts);
        EXPECT_EQ(LoadLE16(display + 18), c.texts) << LogText();
        const char* const texts[] = {"Kitchen east", "Shelf A", "", "", "", "Checked daily", "", "", "", ""};
        for (size_t e = 0; e < c.texts; ++e) {
            SCOPED_TRACE(e);
            const uint8_t* entry = display + 20 + 132 * e;
            // Layout 2 holds three texts: the lengths of the two it lacks are not written.
            const bool held = c.textLength != 20 || e < 3;
            EXPECT_EQ(LoadLE16(entry), held ? c.textLength : 0);
            EXPECT_EQ(LoadLE16(entry + 2), 24);
            EXPECT_EQ(Text(entry + 4), texts[e]);
        }
    }
}

// A logger whose memory has wrapped says so (tag 2 from version 3, the second word of tag 8 below it): the
// clock record's wrap flag, and one reading fewer than the memory's whole rows per channel.
TEST_F(Logger2ThroughTheLibrary, AWrappedMemoryIsReported) {
    const std::vector<LoggerCase> cases = LoggerCases();
    for (const LoggerCase& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario + "wrap on\n"));
        InfoRecords r(c.channelCount);
        ASSERT_EQ(getInfo(handle, nullptr, r.memory.data(), r.download.data(), c.channelCount, r.pointers.data(),
                          nullptr, nullptr, 0),
                  1)
            << std::hex << getLastError(handle) << "\n"
            << LogText();
        EXPECT_NE(LoadLE16(r.download.data() + 4) & 0x0002, 0) << "wrapped";
        EXPECT_EQ(LoadLE32(r.download.data() + 12), 240000u / c.rowBits - 1);
        EXPECT_EQ(LoadLE32(r.memory.data() + 34), 240000u / c.rowBits);
        EXPECT_NE(LoadLE16(r.memory.data() + 10) & 0x0002, 0) << "wrapped";
    }
}

// The scenario text without the lines of a key.
std::string Without(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + " ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

// A logger without a start time set (tag 6 all zero bytes), and one never started at all (tags 6, 10 and 11
// zero, no readings), read as any other: the records hold no time where the logger has none, and everything
// else the logger holds; a download of a logger without readings gives none.
TEST_F(Logger2ThroughTheLibrary, ALoggerWithoutAStartReads) {
    struct Case {
        const char* name;
        std::string scenario;
        bool started;
        uint32_t readings;
    };
    const std::string fourChannels = LoggerCases()[1].scenario;
    const Case cases[] = {
        {"no start time set", Without(fourChannels, "start-at"), true, 96},
        {"never started", Without(Without(Without(fourChannels, "start-at"), "start"), "generate"), false, 0},
    };
    const Bytes none(16, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords r(4);
        ASSERT_EQ(ReadInfo(r), 1) << std::hex << getLastError(handle) << " " << Context() << "\n" << LogText();
        EXPECT_EQ(Text(r.information.data() + 52), "2301-044");
        EXPECT_EQ(LoadLE16(r.information.data() + 10), 4);
        EXPECT_EQ(TimeAt(r.information.data() + 28).year, 2024) << "the logger's clock";
        EXPECT_EQ(Bytes(r.memory.begin() + 38, r.memory.begin() + 54), none) << "no start time";
        EXPECT_EQ(LoadLE32(r.download.data() + 12), c.readings);
        if (c.started) {
            EXPECT_EQ(TimeAt(r.download.data() + 36), (When{2024, 3, 4, 10, 0, 0})) << "the start of logging";
        } else {
            EXPECT_EQ(Bytes(r.download.begin() + 20, r.download.begin() + 52), Bytes(32, 0))
                << "no first reading, no start of logging";
        }
        for (size_t n = 0; n < 4; ++n) {
            EXPECT_EQ(Text(r.channels[n].data() + 1804), kChannelNames[n]);
        }
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, 1, entries, 4);
        ASSERT_EQ(getRecent(handle, &record, 0, 4, 0), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(record.count, c.readings != 0 ? 4u : 0u);
    }
}

// A type-2 information record one byte short is cleared after its size and left out; the rest is read.
TEST_F(Logger2ThroughTheLibrary, AShortTypedRecordIsClearedAndLeftOut) {
    ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario));
    InfoRecords r(4, 2131);
    std::memset(r.display.data() + 4, 0xA5, r.display.size() - 4);
    ASSERT_EQ(
        getInfo(handle, r.information.data(), nullptr, nullptr, 4, r.pointers.data(), nullptr, r.display.data(), 0), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(LoadLE32(r.display.data()), 2131u);
    EXPECT_EQ(Bytes(r.display.begin() + 4, r.display.end()), Bytes(2127, 0));
    EXPECT_EQ(Text(r.information.data() + 52), "2301-044");
}

// The about record: the serial number and the title.
TEST_F(Logger2ThroughTheLibrary, AboutHoldsTheSerialNumberAndTitle) {
    for (const LoggerCase& c : {LoggerCases()[0], LoggerCases()[1]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        Bytes about(KX_ABOUT_RECORD_SIZE);
        InfoRecords::StoreSize(about);
        ASSERT_EQ(getAboutInfo(handle, about.data(), 0), 1) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_EQ(Text(about.data() + 8), "2301-044");
        EXPECT_EQ(Text(about.data() + 24), "Walk-in cold room");
    }
}

// The current values of the channels asked for (mask bits 0 and 2 of four), packed into the caller's
// array: each channel's current value with its kind and unit (the first channel of a sensor type from its
// type's tag, the others from their channel entries).
TEST_F(Logger2ThroughTheLibrary, CurrentReadingsOfTheChannelsAsked) {
    ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario));
    // The channels are known from an information read first, as the program reads one when it connects.
    InfoRecords r(4);
    ASSERT_EQ(getInfo(handle, r.information.data(), nullptr, nullptr, 4, r.pointers.data(), nullptr, nullptr, 0), 1)
        << std::hex << getLastError(handle);
    Bytes items(4 * 24);
    uint32_t mask = 0x5;
    ASSERT_EQ(getCurrentReadings(handle, items.data(), &mask), 1) << std::hex << getLastError(handle) << "\n"
                                                                  << LogText();
    EXPECT_EQ(mask, 0x5u);
    // A sensor of kind 1 reads its raw sample across its range, -40.0 to 125.0, by the 12-bit sample's
    // full count (4079).
    const double expected[] = {-40.0 + 800 * 165.0 / 4079, -40.0 + 802 * 165.0 / 4079};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* item = items.data() + 24 * i;
        EXPECT_EQ(LoadLE32(item), 24u);
        double value = 0;
        std::memcpy(&value, item + 16, sizeof value);
        EXPECT_NEAR(value, expected[i], 0.005) << "rounded to the channel's decimals";
        EXPECT_EQ(LoadLE16(item + 4), 1) << "kind";
        EXPECT_EQ(LoadLE16(item + 6), 0x8000) << "flags";
        EXPECT_EQ(Text(item + 8), "\xB0"
                                  "C");
    }
    EXPECT_EQ(Bytes(items.begin() + 48, items.end()), Bytes(48, 0)) << "two items, packed";
}

// Channels of every kind get their current value: a temperature sensor (type 17, kind 8) from the tag of its
// type, asked for in the caller's scale, beside a channel of raw counts (kind 1) from its channel entry. The
// temperature is the one a download gives for a reading of the same sample.
TEST_F(Logger2ThroughTheLibrary, CurrentReadingsOfChannelsOfEveryKind) {
    const std::string scenario =
        Common("3.1", "3.01") +
        "channel 0 16 exp 1 range -400 1250 values -400 1250 0 current 800 name \"Air\" unit \"\\xB0C\"\n"
        "channel 1 17 exp 1 range -400 1250 values -400 1250 0 current 1234 name \"Probe\" unit \"\\xB0C\"\n"
        "sample-width 1 12\nreading 800 1234\n";
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    InfoRecords r(2);
    ASSERT_EQ(ReadInfo(r), 1) << std::hex << getLastError(handle) << "\n" << LogText();
    const uint16_t kinds[2] = {LoadLE16(r.channels[0].data() + 6), LoadLE16(r.channels[1].data() + 6)};
    ASSERT_EQ(kinds[0], 1) << "raw counts";
    ASSERT_EQ(kinds[1], 8) << "a temperature";

    for (const uint16_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, scale, entries, 2);
        ASSERT_EQ(getReadings(handle, &record, 1, 0, 0, 0), 1) << std::hex << getLastError(handle);
        ASSERT_EQ(record.count, 1u);
        const double downloaded = Entries(0, record, entries)[0].value;

        Bytes items(2 * 24, 0);
        kx::platform::StoreLE16(items.data() + 24 + 6, scale);
        uint32_t mask = 0x3;
        ASSERT_EQ(getCurrentReadings(handle, items.data(), &mask), 1) << std::hex << getLastError(handle) << "\n"
                                                                      << LogText();
        EXPECT_EQ(mask, 0x3u);
        const uint8_t* item = items.data() + 24;
        EXPECT_EQ(LoadLE32(item), 24u);
        EXPECT_EQ(LoadLE16(item + 4), 8) << "kind";
        EXPECT_EQ(LoadLE16(item + 6), scale) << "the scale asked, which names the value's unit";
        double value = 0;
        std::memcpy(&value, item + 16, sizeof value);
        EXPECT_NEAR(value, downloaded, 0.051) << "the download's value of the same sample";
        EXPECT_EQ(LoadLE16(items.data() + 4), 1) << "the raw-count channel's kind";
    }
}

// A current value that cannot be had fails the call with its code, the caller's items untouched: before the
// logger's channels are known (no information read yet), for a channel the logger does not have, and for a
// channel whose value the logger does not give (a humidity sensor of type 25 on a logger below version 2.6,
// which has no tag of that type).
TEST_F(Logger2ThroughTheLibrary, CurrentReadingsThatCannotBeHad) {
    struct Case {
        const char* name;
        std::string scenario;
        bool readFirst;
        uint32_t mask;
        uint32_t code;
    };
    const std::string twoChannels =
        "channel 0 16 exp 1 range -400 1250 values -400 1250 0 current 800 name \"Air\" unit \"\\xB0C\"\n"
        "channel 1 25 exp 1 range 0 1000 values 0 1000 0 current 500 name \"Humidity\" unit \"%RH\"\n"
        "calibration 0 28000000\npoint 0 110 113 1\npoint 0 750 748 2\n"
        "calibration 1 28000000\npoint 1 110 113 1\npoint 1 750 748 2\n";
    const Case cases[] = {
        {"no information read", Common("3.1", "3.01") + TagChannels(2), false, 0x1, 0x2000001A},
        {"a channel the logger does not have", Common("3.1", "3.01") + TagChannels(2), true, 0x5, 0x20000013},
        {"a value the logger does not give", Common("2.5", "3.01") + twoChannels, true, 0x3, 0x20000039},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        if (c.readFirst) {
            InfoRecords r(2);
            ASSERT_EQ(ReadInfo(r), 1) << std::hex << getLastError(handle) << "\n" << LogText();
        }
        Bytes items(3 * 24, 0xEE);
        uint32_t mask = c.mask;
        EXPECT_EQ(getCurrentReadings(handle, items.data(), &mask), 0) << LogText();
        EXPECT_EQ(getLastError(handle), c.code) << std::hex << getLastError(handle) << " " << Context();
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(items, Bytes(3 * 24, 0xEE));
    }
}

// The password as the logger holds it, cut to the caller's buffer; a new one reaches the logger and comes
// back from it.
TEST_F(Logger2ThroughTheLibrary, PasswordIsReadAndWritten) {
    for (const LoggerCase& c : {LoggerCases()[0], LoggerCases()[1]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        char text[32] = {};
        ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << std::hex << getLastError(handle);
        EXPECT_STREQ(text, "FROST");
        char cut[4] = {'x', 'x', 'x', 'x'};
        ASSERT_EQ(getPassword(handle, cut, 0, sizeof cut), 1);
        EXPECT_STREQ(cut, "FRO");
        EXPECT_EQ(getPassword(handle, cut, 0, 0), 0);
        EXPECT_EQ(getLastError(handle), 0x20000013u);

        ASSERT_EQ(setPassword(handle, "THAW", -1, 0, 0), 1)
            << std::hex << getLastError(handle) << " " << Context() << "\n"
            << LogText();
        closeDevice(std::exchange(handle, nullptr));
        ASSERT_NO_FATAL_FAILURE(Open(logger->DevicePath(), {2}));
        ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << std::hex << getLastError(handle);
        EXPECT_STREQ(text, "THAW");
    }
}

// A device saved to a data file and loaded again answers from the file as the logger did: the same records.
TEST_F(Logger2ThroughTheLibrary, ALoadedFileAnswersAsTheLogger) {
    for (const LoggerCase& c : {LoggerCases()[0], LoggerCases()[1]}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords live(c.channelCount);
        ASSERT_EQ(getInfo(handle, live.information.data(), live.memory.data(), live.download.data(), c.channelCount,
                          live.pointers.data(), nullptr, live.display.data(), 0),
                  1)
            << std::hex << getLastError(handle);
        char password[32] = {};
        ASSERT_EQ(getPassword(handle, password, 0, sizeof password), 1);
        const std::string path = dir.File("saved.kxd");
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1)
            << std::hex << getLastError(handle) << " " << Context();
        Close();

        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1)
            << std::hex << getLastError(handle) << " " << Context();
        InfoRecords loaded(c.channelCount);
        if (getInfo(handle, loaded.information.data(), loaded.memory.data(), loaded.download.data(), c.channelCount,
                    loaded.pointers.data(), nullptr, loaded.display.data(), 0) != 1) {
            ADD_FAILURE() << std::hex << getLastError(handle) << " " << Context();
            continue;
        }
        // The logger's clock runs on while it is read; the file keeps the moment it was read.
        EXPECT_EQ(Bytes(loaded.information.begin(), loaded.information.begin() + 28),
                  Bytes(live.information.begin(), live.information.begin() + 28));
        EXPECT_EQ(Bytes(loaded.information.begin() + 44, loaded.information.end()),
                  Bytes(live.information.begin() + 44, live.information.end()));
        EXPECT_EQ(loaded.memory, live.memory);
        EXPECT_EQ(loaded.download, live.download);
        EXPECT_EQ(loaded.display, live.display);
        for (size_t n = 0; n < c.channelCount; ++n) {
            EXPECT_EQ(loaded.channels[n], live.channels[n]) << "channel " << n;
        }
        char again[32] = {};
        ASSERT_EQ(getPassword(handle, again, 0, sizeof again), 1) << std::hex << getLastError(handle);
        EXPECT_STREQ(again, password);
    }
}

// ---- Faults ----

// A fault on the version request while the library looks for the logger: the line's code, and no second
// try (identification moves on instead); bytes around a good reply do no harm.
TEST_F(Logger2ThroughTheLibrary, FaultsOnTheVersionRequest) {
    struct Case {
        const char* fault;
        int32_t result;
        uint32_t code;
    };
    const Case cases[] = {
        {"silence", 0, kNoAnswer}, {"flip-bit 20", 0, 0x20000039}, {"short 4", 0, 0x2000003A},
        {"late", 0, kNoAnswer},    {"noise 00 FF", 1, 0},          {"extra 00 FF", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(Firmware("3.1", "3.01") + "fault A8 " + c.fault + "\n"));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), c.result) << LogText();
        EXPECT_EQ(getLastError(handle), c.code) << std::hex << getLastError(handle) << "\n" << LogText();
    }
}

// A fault on the first tag read of an information read is met by asking again: the read succeeds and the
// logger heard that request twice, the same both times.
TEST_F(Logger2ThroughTheLibrary, AFaultOnATagReadIsRetried) {
    // A reply 400 ms late misses the first try's wait and answers the second, the same request.
    const char* const faults[] = {"silence", "bad-checksum", "flip-bit 30", "short 6", "late 400"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario + "fault D1 1 " + fault + "\n"));
        InfoRecords r(4);
        EXPECT_EQ(getInfo(handle, r.information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
            << std::hex << getLastError(handle) << "\n"
            << LogText();
        const std::vector<Heard> log = Log();
        size_t first = 0;
        while (first < log.size() && log[first].command != 0xD1) {
            ++first;
        }
        ASSERT_LT(first + 1, log.size()) << LogText();
        EXPECT_EQ(log[first + 1].command, 0xD1) << LogText();
        EXPECT_EQ(Text(r.information.data() + 52), "2301-044");
    }
}

// What the logger puts inside a tag reply: an entry whose check fails, or a reply not closed by 0, is a
// badly summed reply: asked for again while the comm profile's retries last, then the read fails with its
// code.
TEST_F(Logger2ThroughTheLibrary, ABadTagReplyFailsTheRead) {
    const char* const lines[] = {"bad-entry 2\n", "closing-byte 5A\n"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario + line));
        InfoRecords r(4);
        EXPECT_EQ(getInfo(handle, r.information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(getLastError(handle), kBadChecksum) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_EQ(CountOf(0xD1), 1u + kChecksumRetries) << "asked again as a badly summed reply\n" << LogText();
    }
}

// A fault on every readings read: the read is sent as often as the comm profile allows, then the call fails
// with the line's code; a caller who stops at the prompt to start again cancels it.
TEST_F(Logger2ThroughTheLibrary, FaultsOnEveryReadingsReadUseUpTheRetries) {
    struct Case {
        const char* fault;
        bool withCallback;
        uint32_t code;
    };
    const Case cases[] = {
        {"silence", false, kNoAnswer},
        {"short 6", false, 0x2000003A},
        {"silence", true, kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        withCallback = c.withCallback;
        ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario + "fault E1 " + c.fault + "\n"));
        calls.cancelOnCode = KX_PROGRESS_RETRY;
        Bytes record(64);
        InfoRecords::StoreSize(record);
        kx::platform::StoreLE16(record.data() + 12, 1);
        EXPECT_EQ(getReadings(handle, record.data(), 0, 0, 10, 0), 0);
        EXPECT_EQ(getLastError(handle), c.code) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_GE(CountOf(0xE1), c.withCallback ? 3u : 2u) << LogText();
        EXPECT_EQ(calls.cancelled, c.withCallback);
    }
    withCallback = false;
}

// A hang-up in the middle of a reply fails the call and leaves the port free: a second connection on the
// same port number, while the first handle is still open, finds the logger now at the far end.
TEST_F(Logger2ThroughTheLibrary, AHangUpReleasesThePortForTheNextConnection) {
    ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario + "fault D1 hang-up-after 5\n"));
    InfoRecords r(4);
    EXPECT_EQ(getInfo(handle, r.information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(getLastError(handle), 0x20000001u) << std::hex << getLastError(handle);
    EXPECT_NE(Context().find("hung up"), std::string::npos) << Context();
    EXPECT_EQ(CountOf(0xD1), 1u) << "no try after the line is gone\n" << LogText();
    DeviceHandle* first = std::exchange(handle, nullptr);
    std::unique_ptr<kx::tools::LoggerProcess> gone = std::move(logger);

    ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[1].scenario));
    EXPECT_EQ(getInfo(handle, r.information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << getLastError(handle) << "\n"
        << LogText();
    EXPECT_EQ(Text(r.information.data() + 52), "2301-044");
    closeDevice(first);
}

// A caller who stops from the callback while a paced reply comes in stops the information read: it fails as
// cancelled and the logger hears nothing more.
TEST_F(Logger2ThroughTheLibrary, CancelFromTheCallbackDuringAPacedRead) {
    withCallback = true;
    ASSERT_NO_FATAL_FAILURE(Connect(LoggerCases()[3].scenario, {2}, true));
    calls.cancelOnCode = KX_PROGRESS_BYTES_EXPECTED;
    InfoRecords r(9);
    EXPECT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 9, r.pointers.data(), nullptr,
                      r.display.data(), 0),
              0);
    EXPECT_TRUE(calls.cancelled);
    EXPECT_EQ(getLastError(handle), kCancelled);
    const size_t heard = Log().size();
    usleep(300000);
    EXPECT_EQ(Log().size(), heard) << LogText();
    EXPECT_LT(heard, 6u) << LogText();
    withCallback = false;
}

} // namespace
