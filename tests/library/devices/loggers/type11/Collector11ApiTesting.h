#pragma once

// What the tests of the type-11 collector through the loaded library share: the fixture on kx-collector11,
// identifying by type 11, whose data groups hold type-3 loggers built by kx-logger3's own code; a group's handle
// read whole (information and every reading with its status and time), and the same logger read directly, its
// scenario run by kx-logger3 on a port of its own (139). Each test file takes its own port from 130 to 138.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type11/Collector11Groups.h"
#include "tools/loggers/type11/Collector11Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kx::test::collector11api {

using namespace kx::test::loggerapi;

constexpr uint32_t kChecksum = 0x20000011;
constexpr uint32_t kNoReply = 0x20000021;
constexpr uint32_t kPasswordNeeded = 0x20000023;
constexpr uint32_t kGroupKind = 0x20000030;
constexpr uint32_t kDataVersionRefused = 0x20000033;
constexpr uint32_t kModelRefused = 0x20000035;
constexpr uint32_t kNotSupported = 0x20000036;
constexpr uint32_t kEcho = 0x20000039;
constexpr uint32_t kReplySize = 0x2000003A;
constexpr uint32_t kGroupCorrupt = 0x2000003E;
constexpr uint32_t kGroupMissing = 0x2000003F;

// The collector's requests as its request log names them.
constexpr uint8_t kStatus = 0x11;
constexpr uint8_t kRead = 0x22;
constexpr uint8_t kWrite = 0x33;
constexpr uint8_t kDataRead = 0xDD;

// The password key the collector answers HasPassword with while its password is on.
constexpr int32_t kPasswordKey = 0x1107;
constexpr uint16_t kDirectPort = 139;
const std::string kSerial = "5217-398";

// The records of one information read of a type-3 logger: the clock-capability record and its 52-byte record.
using Logger3InfoRecords = FamilyInfoRecords<106, 52>;
// Where the information record holds the logger's clock.
constexpr size_t kClockAt = 28;

// One information read and one readings download (every reading, with its status and time) of a handle.
struct LoggerRead {
    Logger3InfoRecords records{1};
    std::vector<uint8_t> entries;
    KxReadingsRecord readings{};
};

// A collector of hardware 2.0, serial 5217-398, with its settings and these groups (each a type-3 scenario).
inline std::string Collector(const std::vector<std::string>& groups, const std::string& settings = "",
                             const std::vector<std::string>& options = {}) {
    std::string text = "hardware 2.0\nserial 52 17 03 98\nclock 2026-03-05T10:07:00\n" + settings;
    for (size_t i = 0; i < groups.size(); ++i) {
        text += "group" + (i < options.size() && !options[i].empty() ? " " + options[i] : std::string()) + "\n" +
                groups[i] + "end-group\n";
    }
    return text;
}

class Collector11ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    explicit Collector11ThroughTheLibrary(uint16_t portNumber)
        : LoggerThroughTheLibrary(KX_COLLECTOR11_PROGRAM, {11}, "collector11-api", portNumber) {}

    // The handle's information and every reading in scale 1, value, status and time.
    void ReadLogger(DeviceHandle* device, LoggerRead& out) {
        Logger3InfoRecords& r = out.records;
        ASSERT_EQ(getInfo(device, r.information.data(), r.memory.data(), r.download.data(), 1, r.pointers.data(),
                          r.timing.data(), r.display.data(), 0),
                  1)
            << std::hex << getLastError(device);
        out.readings = ReadingsRecord(2, 1, out.entries, 2100);
        ASSERT_EQ(getReadingsEx(device, 2, &out.readings, 0, 0, 0xFFFFFFFFu, 0), 1) << std::hex << getLastError(device);
        out.entries.resize(size_t{out.readings.count} * 26);
    }

    // The type-3 logger read directly: its scenario run by kx-logger3 on its own port, a handle identifying by
    // type 3.
    void ReadDirectly(const std::string& scenario, LoggerRead& out) {
        const std::string path = dir.File("direct.scenario");
        std::ofstream(path) << scenario;
        kx::tools::LoggerProcess direct(KX_LOGGER3_PROGRAM, kx::tools::LoggerProcess::Arguments(path));
        ASSERT_FALSE(direct.DevicePath().empty()) << direct.Errors();
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kDirectPort),
                                                                           direct.DevicePath()));
        DeviceHandle* device = create();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(initSerial(device, kDirectPort, nullptr, 0), 1);
        uint32_t type = 3;
        ASSERT_EQ(setIdentifyOrder(device, &type, 1), 1);
        ReadLogger(device, out);
        closeDevice(device);
    }

    // The two reads equal but for the clock: a group keeps the logger's status reply, not the moment it was read,
    // so its handle cannot move that clock on to now as a logger's own handle does.
    static void ExpectSameLogger(const LoggerRead& a, const LoggerRead& b) {
        const Bytes& x = a.records.information;
        const Bytes& y = b.records.information;
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + kClockAt, y.begin()));
        EXPECT_TRUE(std::equal(x.begin() + kClockAt + 16, x.end(), y.begin() + kClockAt + 16));
        EXPECT_EQ(Text(x.data() + 52), Text(y.data() + 52)) << "the serial";
        EXPECT_EQ(a.records.memory, b.records.memory);
        EXPECT_EQ(a.records.download, b.records.download);
        EXPECT_EQ(a.records.timing, b.records.timing);
        EXPECT_EQ(a.records.display, b.records.display);
        EXPECT_EQ(a.records.channels, b.records.channels);
        EXPECT_GT(a.readings.count, 0u);
        EXPECT_EQ(a.readings.count, b.readings.count);
        EXPECT_EQ(a.entries, b.entries) << "the readings, their status and times";
    }

    size_t Writes() const { return CountOf(kWrite); }
};

} // namespace kx::test::collector11api
