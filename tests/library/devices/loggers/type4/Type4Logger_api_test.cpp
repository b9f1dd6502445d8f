// The type-4 logger as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and kx-logger4 in a process of its own at the far end, started on a
// scenario file. What the logger was asked is read from its request log.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;

constexpr uint32_t kVersionRefused = 0x2000002F;
constexpr uint32_t kConfiguredWordRefused = 0x20000033;
constexpr uint32_t kInvalidItem = 0x20000019;

// The logger is found with the identify order [4], [2, 4] and with none (every type in turn), and answers as
// type 4: the first request it hears is its identification, then the read of its configuration region.
TEST_F(Logger4ThroughTheLibrary, IdentifiesWithEachOrder) {
    const std::vector<uint32_t> orders[] = {{4}, {2, 4}, {}};
    for (const std::vector<uint32_t>& order : orders) {
        SCOPED_TRACE(order.empty() ? std::string("no order") : "order of " + std::to_string(order.size()));
        ASSERT_NO_FATAL_FAILURE(Connect("version 2.1\nmodel-id 3\nsensor 0 2\n", order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << LastError() << "\n" << LogText();
        EXPECT_EQ(LoadLE32(version + 4), 4u);
        EXPECT_EQ(LoadLE16(version + 8), 2);
        EXPECT_EQ(LoadLE16(version + 10), 1);
        EXPECT_EQ(version[12], 'd');
        EXPECT_EQ(LoadLE16(version + 18), 3);
        const std::vector<Heard> log = Log();
        ASSERT_GE(log.size(), 2u) << LogText();
        EXPECT_EQ(log.back().command, 0xE9) << LogText();
        EXPECT_EQ(log.back().Word("address"), 0u);
        EXPECT_EQ(log.back().Word("length"), 96u);
        bool identified = false;
        for (const Heard& entry : log) {
            identified = identified || (entry.command == 0xA0 && entry.fault == "none");
        }
        EXPECT_TRUE(identified) << LogText();
    }
}

// The version record of each firmware version with the configured-version word (item 41) it must carry:
// 0 on 1.0 and on major 2 (any minor), 1 on 1.1 to 1.3; any other word is refused with the word as the error's
// text. Versions no layout knows (1.4, 3.0) are refused as such, with the version text. The variant (item 11 not
// 0) reports family code 3.
TEST_F(Logger4ThroughTheLibrary, VersionRecordOfEachVersion) {
    struct Case {
        std::string scenario;
        uint32_t error; // 0: identified
        const char* context;
        uint32_t family;
        uint16_t major, minor, modelId, word;
    };
    const Case cases[] = {
        {"version 1.0\n", 0, "", 4, 1, 0, 0, 0},
        {"version 1.1\nmodel-id 1\n", 0, "", 4, 1, 1, 1, 1},
        {"version 1.2\n", 0, "", 4, 1, 2, 0, 1},
        {"version 1.3\nmodel-id 15\n", 0, "", 4, 1, 3, 15, 1},
        {"version 2.0\n", 0, "", 4, 2, 0, 0, 0},
        {"version 2.1\nmodel-id 2\n", 0, "", 4, 2, 1, 2, 0},
        {"version 2.2\nmodel-id 1\n", 0, "", 4, 2, 2, 1, 0},
        {"version 2.15\n", 0, "", 4, 2, 15, 0, 0},
        {"version 1.0\nconfigured-word 1\n", kConfiguredWordRefused, "1", 0, 0, 0, 0, 0},
        {"version 1.1\nconfigured-word 0\n", kConfiguredWordRefused, "0", 0, 0, 0, 0, 0},
        {"version 1.3\nconfigured-word 2\n", kConfiguredWordRefused, "2", 0, 0, 0, 0, 0},
        {"version 2.0\nconfigured-word 1\n", kConfiguredWordRefused, "1", 0, 0, 0, 0, 0},
        {"version 2.2\nconfigured-word 1\n", kConfiguredWordRefused, "1", 0, 0, 0, 0, 0},
        {"version 2.1\nconfigured-word 15\n", kConfiguredWordRefused, "15", 0, 0, 0, 0, 0},
        {"version 1.4\n", kVersionRefused, "1.4a", 0, 0, 0, 0, 0},
        {"version 3.0\nmodel-id 1\n", kVersionRefused, "3.0b", 0, 0, 0, 0, 0},
        {"version 2.0\nvariant 2\nmodel-id 3\n", 0, "", 3, 2, 0, 3, 0},
        {"version 1.3\nvariant 1\n", 0, "", 3, 1, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario + "sensor 0 2\n"));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        if (c.error != 0) {
            EXPECT_EQ(getVersionInfo(handle, version), 0);
            EXPECT_EQ(LastError(), c.error) << std::hex << LastError();
            EXPECT_EQ(Context(), c.context);
            continue;
        }
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(LoadLE32(version + 4), c.family);
        EXPECT_EQ(LoadLE16(version + 8), c.major);
        EXPECT_EQ(LoadLE16(version + 10), c.minor);
        EXPECT_EQ(version[12], 'a' + c.modelId);
        EXPECT_EQ(LoadLE16(version + 13), c.word);
        EXPECT_EQ(LoadLE16(version + 18), c.modelId);
    }
}

// A logger of version 2.2 (and above) is read as 2.1 but for its alarm settings (items 0 to 9), which no known
// layout places: its records and readings are those of the same logger as 2.1, except that its channel record
// names no alarm setting and no room for one; its settings written back leave the bytes where 2.1 keeps its alarm
// settings as they are, and an alarm asked of it is refused (0x20000019) with nothing written.
TEST_F(Logger4ThroughTheLibrary, AVersionTwoPointTwoLoggerReadsAsTwoPointOneWithoutItsAlarms) {
    const std::string logger = "model-id 0\ncapacity 4000\nserial 0B 10 20 31\ntext16 \"Cold store\"\ninterval 5\n"
                               "year-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\nsensor 0 2\n"
                               "limits 0 -200 900\nalarm 0 0x12 3 2\nalarm-values 0 120 180\ngenerate 100 7\n";
    struct Read {
        InfoRecords records{1};
        std::vector<Reading> readings;
    };
    const auto read = [&](const std::string& version, Read& out) {
        ASSERT_NO_FATAL_FAILURE(Connect("version " + version + "\n" + logger));
        ASSERT_EQ(ReadInfo(out.records), 1) << Why();
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(2, 1, entries, 200);
        ASSERT_EQ(getReadingsEx(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0), 1) << Why();
        out.readings = Entries(2, record, entries);
    };
    Read known;
    ASSERT_NO_FATAL_FAILURE(read("2.1", known));
    Read later;
    ASSERT_NO_FATAL_FAILURE(read("2.2", later));

    ASSERT_EQ(later.readings.size(), 100u);
    ASSERT_EQ(later.readings.size(), known.readings.size());
    for (size_t n = 0; n < later.readings.size(); ++n) {
        EXPECT_EQ(later.readings[n].value, known.readings[n].value) << n;
        EXPECT_EQ(later.readings[n].time, known.readings[n].time) << n;
    }
    EXPECT_EQ(Text(later.records.information.data() + 52), Text(known.records.information.data() + 52));
    EXPECT_EQ(later.records.memory, known.records.memory);
    EXPECT_EQ(later.records.download, known.records.download);
    // The alarm words of the channel record: the mode (+26), the first setting (+30) and the second (+34).
    const Bytes& channel = later.records.channels[0];
    EXPECT_EQ(LoadLE16(known.records.channels[0].data() + 26), 0x12) << "2.1 reads its alarm mode";
    EXPECT_EQ(LoadLE16(known.records.channels[0].data() + 28), 16) << "2.1 takes settings up to 15";
    for (const size_t at : {26, 28, 30, 32, 34}) {
        EXPECT_EQ(LoadLE16(channel.data() + at), 0) << at;
    }

    // Written back unchanged: no write reaches the bytes where 2.1 keeps its alarm settings (50 to 53).
    size_t before = Log().size();
    ASSERT_EQ(WriteInfo(later.records), 1) << Why();
    std::vector<Heard> log = Log();
    for (size_t n = before; n < log.size(); ++n) {
        if (log[n].command == 0xE7) {
            const uint32_t at = log[n].Word("address").value_or(0);
            EXPECT_TRUE(at + log[n].Word("length").value_or(0) <= 50 || at >= 54) << log[n].line;
        }
    }
    // An alarm asked of it is refused before anything is written.
    kx::platform::StoreLE16(later.records.channels[0].data() + 26, 0x12);
    before = Log().size();
    EXPECT_EQ(WriteInfo(later.records), 0);
    EXPECT_EQ(LastError(), kInvalidItem) << Why();
    log = Log();
    for (size_t n = before; n < log.size(); ++n) {
        EXPECT_TRUE(log[n].command == 0xA0 || log[n].command == 0xE9) << log[n].line;
    }
    const auto saved = SavedState();
    ASSERT_TRUE(saved);
    const kx::tools::logger4::Logger4Memory memory(saved->memory, saved->clock);
    EXPECT_EQ(memory.ItemValue(2, 0), 2u) << "the first alarm setting as the scenario stored it";
}

} // namespace
