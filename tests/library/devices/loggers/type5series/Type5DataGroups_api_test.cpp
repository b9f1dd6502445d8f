// The data groups of a type-5 or type-9 logger through the loaded library: Kestralogix_GetDataGroup makes a handle
// of the embedded logger's type (1 in a type-5 logger, 4 in a type-9 logger) from the group's memory, which
// kx-logger5 built with that logger's own simulator. What that handle reads is compared with what the same
// logger gives when it is read directly: its scenario run by kx-logger1 or kx-logger4 on a port of its own (118;
// this file's own is 113). The log read for a group is checked against the groups' places: of the groups before
// the wanted one only the identity and configuration and the last 32 bytes are read, the wanted one whole, none
// after it. A group that cannot be had fails with its code while its neighbours still decode.
#include "tests/library/devices/loggers/type5series/Logger5ApiTesting.h"
#include "tools/loggers/type5/Logger5Groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger5api;
namespace sim = kx::tools::logger5;

constexpr uint8_t kLogRead = 0xDD;
constexpr uint8_t kWrite = 0x33;
constexpr uint16_t kDirectPort = 118;
constexpr uint32_t kChunk = 256;

// The embedded loggers, each with its configuration's length. Type 5: a generation-2 logger whose ring has
// wrapped (1792 bytes: the group spans eight log chunks), a generation-1 logger, a generation-4 logger of a
// temperature and a counter (three bytes a row) whose ring has wrapped, with its data area. Type 9: a version-2.1
// logger whose memory has wrapped (capacity 2000), one of version 2.0 with two sensor codes, a small one.
struct Embedded {
    const char* scenario;
    uint32_t configLength;
};
const Embedded kType1Loggers[] = {
    {"generation 2\nrevision 4\nmodel-id 0\nmemory-word 0x0700\nserial \"0702-B11\"\ndescription \"Freezer ring\"\n"
     "option-byte 0x03\ninterval 1\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T00:00:00\n"
     "channel 0 sensor 2\nchannel 1 sensor 2\nwrap 600\ngenerate 1000 3\n",
     96},
    {"generation 1\nrevision 0\nmodel-id 2\nserial \"0512-34F\"\ndescription \"Cold room 1\"\ninterval 15\n"
     "year-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\nchannel 0 sensor 1\ngenerate 24 7\n",
     48},
    {"generation 4\nrevision 0\nmodel-id 0\nmemory-word 0x0700\nserial \"0904-0A1\"\ndescription \"Boiler ring\"\n"
     "option-byte 0x0B\ninterval 1\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T00:00:00\n"
     "channel 0 sensor 2\nchannel 1 counter 9999 10 20 1 0\nwrap 500\ngenerate 1000 5\n",
     96},
};
const Embedded kType4Loggers[] = {
    {"version 2.1\nmodel-id 0\ncapacity 2000\nserial 0B 10 20 31\ntext16 \"Ring\"\noption-byte 0x80\ninterval 2\n"
     "year-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-02-28T00:00:00\nsensor 0 2\ncurrent 100 0\nwrap 1500\n"
     "generate 2500 11\n",
     96},
    {"version 2.0\nmodel-id 2\ncapacity 4000\nserial 2D 01 23 45\ntext16 \"Lab fridge\"\noption-byte 0xA0\n"
     "interval 1\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-06T06:00:00\nsensor 0 10\n"
     "current 80 81\ngenerate 100 3\n",
     96},
    {"version 2.0\nserial 01 02 03 04\ncapacity 2000\ntext16 \"Small\"\ninterval 5\nyear-offset 30\n"
     "clock 2024-03-06T08:00:00\nstart 2024-03-06T06:00:00\nsensor 0 2\ngenerate 30 5\n",
     96},
};

// A type-5 (hardware 3.0) or type-9 (hardware 2.0) logger with the groups, each `group` line with its options.
std::string Logger(uint32_t type, const std::vector<std::string>& groups,
                   const std::vector<std::string>& options = {}) {
    std::string text = type == 5 ? "type 5\nhardware 3.0\n" : "type 9\nhardware 2.0\n";
    text += "serial 52 17 03 98\ntext7 \"Walk-in\"\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        text += "group" + (i < options.size() && !options[i].empty() ? " " + options[i] : std::string()) + "\n" +
                groups[i] + "end-group\n";
    }
    return text;
}

// One information read and one readings download (every reading, with its status and time) of a handle.
struct GroupRead {
    // Records of the larger of the two embedded families' sizes, the same for both handles compared.
    InfoRecords records{2, 106, 52};
    std::vector<uint8_t> entries;
    KxReadingsRecord readings{};
};

class Type5DataGroups : public Logger5ThroughTheLibrary {
protected:
    Type5DataGroups() : Logger5ThroughTheLibrary(113) {}

    void ReadGroup(DeviceHandle* device, GroupRead& out) {
        GroupRead& r = out;
        ASSERT_EQ(getInfo(device, r.records.information.data(), r.records.memory.data(), r.records.download.data(), 2,
                          r.records.pointers.data(), r.records.timing.data(), r.records.display.data(), 0),
                  1)
            << std::hex << getLastError(device);
        r.readings = ReadingsRecord(2, 1, r.entries, 3000);
        ASSERT_EQ(getReadingsEx(device, 2, &r.readings, 0, 0, 0xFFFFFFFFu, 0), 1) << std::hex << getLastError(device);
        r.entries.resize(size_t{r.readings.count} * 26);
    }

    // The embedded logger read directly: its own simulator on its own port, a handle identifying by its type.
    void ReadDirectly(uint32_t type, const std::string& scenario, GroupRead& out) {
        const std::string path = dir.File("embedded.scenario");
        std::ofstream(path) << scenario;
        kx::tools::LoggerProcess direct(type == 1 ? KX_LOGGER1_PROGRAM : KX_LOGGER4_PROGRAM,
                                        kx::tools::LoggerProcess::Arguments(path));
        ASSERT_FALSE(direct.DevicePath().empty()) << direct.Errors();
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kDirectPort),
                                                                           direct.DevicePath()));
        DeviceHandle* device = create();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(initSerial(device, kDirectPort, nullptr, 0), 1);
        ASSERT_EQ(setIdentifyOrder(device, &type, 1), 1);
        ReadGroup(device, out);
        closeDevice(device);
    }
};

// Indexes 0 to 2 of a logger with three groups, the last included: each handle is of the embedded logger's type,
// its records equal the direct read's (but for the clock, which the group took when it was made: the same to
// the minute) and so do its readings, value, status and time. The log chunks read: every chunk of the wanted
// group, of an earlier group only those holding its first 16 + n bytes (header, identity, configuration) or its
// last 32, none past the wanted group. The logger's own handle then answers as the logger again.
TEST_F(Type5DataGroups, EachGroupEqualsItsLoggerReadDirectly) {
    for (const uint32_t type : {5u, 9u}) {
        SCOPED_TRACE(type);
        const Embedded* embedded = type == 5 ? kType1Loggers : kType4Loggers;
        const uint32_t embeddedType = type == 5 ? 1 : 4;
        std::vector<std::string> groups;
        for (int i = 0; i < 3; ++i) {
            groups.emplace_back(embedded[i].scenario);
        }
        const std::string text = Logger(type, groups);
        std::string error;
        const std::optional<sim::Logger5Scenario> scenario = sim::ReadLogger5Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        const std::optional<std::vector<Bytes>> built = sim::BuildGroups(*scenario, 0, error);
        ASSERT_TRUE(built) << error;
        std::vector<uint32_t> starts{0};
        for (const Bytes& group : *built) {
            starts.push_back(starts.back() + static_cast<uint32_t>(group.size()));
        }
        ASSERT_GT(starts[1], 7 * kChunk) << "the first group spans chunks that can be skipped";
        ASSERT_NO_FATAL_FAILURE(Connect(text, {type}));

        for (uint32_t index = 0; index < 3; ++index) {
            SCOPED_TRACE(index);
            const size_t before = Log().size();
            uint32_t code = 0;
            DeviceHandle* group = Group(index, code);
            ASSERT_NE(group, nullptr) << Why();
            uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
            EXPECT_EQ(getVersionInfo(group, version), 1);
            EXPECT_EQ(LoadLE32(version + 4), embeddedType);
            GroupRead fromGroup;
            ReadGroup(group, fromGroup);
            closeDevice(group);
            ASSERT_FALSE(HasFatalFailure());

            // The chunks of the log read for this group.
            const std::vector<Heard> log = Log();
            std::vector<uint32_t> chunks;
            for (size_t i = before; i < log.size(); ++i) {
                EXPECT_NE(log[i].command, kWrite) << log[i].line;
                if (log[i].command == kLogRead) {
                    chunks.push_back(*log[i].Word("address"));
                    EXPECT_EQ(log[i].Word("count"), kChunk) << log[i].line;
                }
            }
            const auto overlaps = [](uint32_t chunk, uint32_t from, uint32_t to) {
                return chunk < to && from < chunk + kChunk;
            };
            for (uint32_t chunk = 0; chunk < starts[index + 1]; chunk += kChunk) {
                bool wanted = overlaps(chunk, starts[index], starts[index + 1]);
                for (uint32_t g = 0; g < index; ++g) {
                    wanted = wanted || overlaps(chunk, starts[g], starts[g] + 16 + embedded[g].configLength) ||
                             overlaps(chunk, starts[g + 1] - 32, starts[g + 1]);
                }
                const bool read = std::find(chunks.begin(), chunks.end(), chunk) != chunks.end();
                EXPECT_EQ(read, wanted) << "chunk " << chunk;
            }
            for (const uint32_t chunk : chunks) {
                EXPECT_LT(chunk, starts[index + 1]) << "a chunk past the wanted group";
            }
            EXPECT_EQ(std::set<uint32_t>(chunks.begin(), chunks.end()).size(), chunks.size()) << "each chunk once";

            GroupRead direct;
            ASSERT_NO_FATAL_FAILURE(ReadDirectly(embeddedType, embedded[index].scenario, direct));
            const GroupRead& a = fromGroup;
            const GroupRead& b = direct;
            // The clock: year to minute alike, the rest of the status record the same.
            constexpr size_t kClock = 28;
            EXPECT_TRUE(std::equal(a.records.information.begin(), a.records.information.begin() + kClock + 12,
                                   b.records.information.begin()));
            EXPECT_TRUE(std::equal(a.records.information.begin() + kClock + 16, a.records.information.end(),
                                   b.records.information.begin() + kClock + 16));
            EXPECT_EQ(a.records.memory, b.records.memory);
            EXPECT_EQ(a.records.download, b.records.download);
            EXPECT_EQ(a.records.timing, b.records.timing);
            EXPECT_EQ(a.records.display, b.records.display);
            EXPECT_EQ(a.records.channels, b.records.channels);
            EXPECT_GT(a.readings.count, 0u);
            EXPECT_EQ(a.readings.count, b.readings.count);
            EXPECT_EQ(a.entries, b.entries) << "the readings, their status and times";
        }
        EXPECT_EQ(Serial(handle), "5217-398") << "the logger's own handle";
    }
}

// Groups that cannot be had, each in a logger of three small groups: an index past the count, 3 (0x20000036; the
// selection is back at 0: the handle reads the logger's own configuration and the first group again), a group
// whose CRC does not hold (0x2000003E), one whose length field is 0 (0x2000003F: the walk ends there, so no later
// group is found either), one of another record kind under a CRC that holds (0x20000030). Each group that is whole
// still decodes. No failure writes to the logger.
TEST_F(Type5DataGroups, GroupsThatCannotBeHad) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string option; // the middle group's `group` options
        uint32_t codes[4];  // the codes of indexes 0-3 (0: decodes)
    };
    const Case cases[] = {
        {"a CRC that does not hold", 5, "crc 0x1234", {0, kGroupCorrupt, 0, kNotSupported}},
        {"a CRC that does not hold, type 9", 9, "crc 0", {0, kGroupCorrupt, 0, kNotSupported}},
        {"length 0", 5, "length 0", {0, kGroupMissing, kGroupMissing, kNotSupported}},
        {"record kind 2", 5, "kind 2", {0, kGroupKind, 0, kNotSupported}},
        {"record kind 2, type 9", 9, "kind 2", {0, kGroupKind, 0, kNotSupported}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Embedded* embedded = c.type == 5 ? kType1Loggers : kType4Loggers;
        const std::vector<std::string> groups{embedded[1].scenario, embedded[2].scenario, embedded[1].scenario};
        std::string option = c.option;
        if (option == "kind 2") {
            // Another record kind under a CRC that holds for it: the group as built, its first byte 2, its CRC
            // made again by the simulator's own code.
            std::string error;
            const std::optional<sim::Logger5Scenario> scenario =
                sim::ReadLogger5Scenario(Logger(c.type, groups), error);
            ASSERT_TRUE(scenario) << error;
            std::optional<std::vector<Bytes>> built = sim::BuildGroups(*scenario, 0, error);
            ASSERT_TRUE(built) << error;
            Bytes middle = (*built)[1];
            middle[0] = 2;
            option += " crc " + std::to_string(sim::Crc16Kermit(middle.data(), middle.size() - 2));
        }
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.type, groups, {"", option, ""}), {c.type}));
        for (uint32_t index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            uint32_t code = 0;
            DeviceHandle* group = Group(index, code);
            if (c.codes[index] != 0) {
                EXPECT_EQ(group, nullptr);
                EXPECT_EQ(code, c.codes[index]) << Why();
                // The selection is back at 0: the logger's own records.
                EXPECT_EQ(Serial(handle), "5217-398") << Why();
                continue;
            }
            ASSERT_NE(group, nullptr) << Why();
            EXPECT_FALSE(Serial(group).empty());
            closeDevice(group);
        }
        // After every failure the first group is had again.
        uint32_t code = 0;
        DeviceHandle* first = Group(0, code);
        ASSERT_NE(first, nullptr) << Why();
        closeDevice(first);
        EXPECT_EQ(CountOf(kWrite), 0u) << LogText();
    }
}

} // namespace
