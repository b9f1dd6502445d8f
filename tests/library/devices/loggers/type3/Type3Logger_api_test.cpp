// What a caller reads of a type-3 logger through the loaded library, kx-logger3 at the far end of a real
// pseudo-terminal: over the three header layouts and both forms of the serial number, found by an identify
// order of type 3 alone and by the default one (which tries type 1 first: its F1 read goes unanswered), the
// version, about and information records equal what the scenario gave the simulator; a logger whose header
// says it was set up in a layout this library does not know (item 39 above 1) is refused by its code.
#include "tests/library/devices/loggers/type3/Logger3ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger3api;

struct InfoCase {
    const char* name;
    std::string scenario;
    std::vector<uint32_t> order; // empty: the default order
    uint16_t major, minor;
    char letter;
    const char* serial; // as the logger's layout shows it
    const char* description;
    uint32_t capacity;
    uint32_t count; // readings held
    bool wrapped;
    uint32_t limit;
    uint32_t interval; // seconds
    When first;        // the oldest reading held
    When start;        // the start of logging (the status reply's start count)
};

std::string Rows(int count, int from) {
    std::string text = "reading";
    for (int i = 0; i < count; ++i) {
        text += " " + std::to_string(from + i % 40);
    }
    return text + "\n";
}

std::vector<InfoCase> Cases() {
    return {
        {"layout 0, V serial, type 3 named",
         "firmware 1.0\nmodel-id 2\nserial \"V07C31234\"\ndescription \"Dairy chiller\"\nsensor 3\ninterval 10\n"
         "limit 2000\nyear-offset 28\nfirst 2020-06-01T06:00:00\nstart 2020-06-01T05:50:00\n"
         "clock 2020-06-01T14:05:30\n" +
             Rows(48, 150),
         {3},
         1,
         0,
         'c',
         "V07C31234",
         "Dairy chiller",
         2000,
         48,
         false,
         2000,
         600,
         {2020, 6, 1, 6, 0, 0},
         {2020, 6, 1, 5, 50, 0}},
        {"layout 1, M serial, the default order",
         "firmware 1.1\nmodel-id 1\nserial \"M21A05678\"\ndescription \"Walk-in freezer\"\nsensor 2\ninterval 5\n"
         "limit 1500\nyear-offset 30\nfirst 2025-02-10T07:00:00\ntime-zone -2 standard\n"
         "clock 2025-02-12T09:30:00\ngenerate 600 1\n",
         {},
         1,
         1,
         'b',
         "M21A05678",
         "Walk-in freezer",
         1988,
         600,
         false,
         1500,
         300,
         {2025, 2, 10, 7, 0, 0},
         {2025, 2, 10, 7, 0, 0}},
        // The V form reads back as M above layout 0: the bytes are the same, the letter bit is not told.
        {"layout 1, V serial, type 3 named",
         "firmware 1.1\nserial \"V07C31234\"\ndescription \"Cold room\"\nsensor 1\ninterval 1\n"
         "first 2024-01-15T12:00:00\nclock 2024-01-15T13:00:00\n" +
             Rows(20, 100),
         {3},
         1,
         1,
         'a',
         "M07C31234",
         "Cold room",
         1988,
         20,
         false,
         1988,
         60,
         {2024, 1, 15, 12, 0, 0},
         {2024, 1, 15, 12, 0, 0}},
        // Layout 3 keeps no description; the ring has gone round: the oldest reading is told back from the
        // newest one's time (item 18, the first time + 1994 intervals).
        {"layout 3, M serial, wrapped, type 3 named",
         "firmware 2.3\nmodel-id 3\nserial \"M05FF0042\"\nstatus-ids 5 6\nsensor 2\ninterval 15\nlimit 1996\n"
         "year-offset 34\nfirst 2025-09-01T00:00:00\nstart 2025-08-31T23:45:00\ntime-zone -11 standard\n"
         "clock 2025-09-21T18:40:00\ngenerate 1995 2026\nwrap 700\n",
         {3},
         2,
         3,
         'd',
         "M05FF0042",
         "",
         1996,
         1995,
         true,
         1996,
         900,
         {2025, 9, 1, 0, 0, 0},
         {2025, 8, 31, 23, 45, 0}},
    };
}

class Type3Logger : public Logger3ThroughTheLibrary {
protected:
    Type3Logger() : Logger3ThroughTheLibrary(120) {}
};

TEST_F(Type3Logger, RecordsEqualTheScenarioOverTheLayouts) {
    for (const InfoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::optional<sim::Logger3Memory> memory = MemoryOf(c.scenario);
        ASSERT_TRUE(memory);
        ASSERT_EQ(memory->SerialNumber(), c.serial) << "the simulator's own reading";
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario, c.order));

        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LoadLE32(version + 4), 3u);
        EXPECT_EQ(LoadLE16(version + 8), c.major);
        EXPECT_EQ(LoadLE16(version + 10), c.minor);
        EXPECT_EQ(version[12], c.letter);

        // How the logger was found: type 3 named asks for the status and reads the header reversed, nothing
        // else; the default order first tries type 1's F1 read, which the logger leaves unanswered.
        const std::vector<uint8_t> heard = Commands();
        ASSERT_GE(heard.size(), 2u) << LogText();
        EXPECT_EQ(heard.front(), kStatus);
        EXPECT_EQ(heard.back(), kRead) << LogText();
        // (Every call through the front door asks for the version again before it does its own work: the
        // identification, the check that the logger is still there and the call itself each ask.)
        const size_t f1 = CountOf(kType1Read);
        EXPECT_EQ(f1 >= 1, c.order.empty()) << LogText();
        for (const Heard& entry : Log()) {
            if (entry.command == kRead) {
                EXPECT_EQ(entry.Word("address"), 0u) << entry.line;
            } else if (entry.command != kType1Read) {
                EXPECT_EQ(entry.command, kStatus) << entry.line;
            }
        }

        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(Text(about + 8), c.serial);
        EXPECT_EQ(Text(about + 24), c.description);

        InfoRecords r(1);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        const uint8_t* info = r.information.data();
        EXPECT_EQ(LoadLE16(info + at::kChannelCount), 1u);
        EXPECT_EQ(LoadLE32(info + at::kMemory), c.capacity);
        EXPECT_EQ(Text(info + at::kSerial), c.serial);
        EXPECT_EQ(Text(info + at::kDescription), c.description);
        EXPECT_EQ(LoadLE16(info + at::kLevel), 100u) << "the supply reported good";
        EXPECT_FALSE(Text(info + at::kModelName).empty()) << "the model name";

        const uint8_t* settings = r.memory.data();
        EXPECT_EQ(LoadLE32(settings + at::kInterval), c.interval);
        EXPECT_EQ(LoadLE32(settings + at::kLimit), c.limit);
        EXPECT_EQ(LoadLE32(settings + at::kCapacity), c.capacity);

        const uint8_t* header = r.download.data();
        EXPECT_EQ((LoadLE16(header + at::kHeaderFlags) & 2) != 0, c.wrapped);
        EXPECT_EQ(LoadLE32(header + at::kCount), c.count);
        EXPECT_EQ(LoadLE32(header + at::kHeaderInterval), c.interval);
        EXPECT_EQ(TimeAt(header + at::kFirstReading), c.first);
        EXPECT_EQ(TimeAt(header + at::kStart), c.start);
        EXPECT_EQ(LastError(), 0u) << Why();
    }
}

// A header whose item 39 names a layout above 1 is one this library cannot place the serial number and
// description of: the calls that need the header fail with 0x20000033 and the code as context; nothing is
// written to the logger.
TEST_F(Type3Logger, AnInitialisedVersionAboveOneIsRefused) {
    for (const char* code : {"2", "7"}) {
        SCOPED_TRACE(code);
        ASSERT_NO_FATAL_FAILURE(Connect(std::string("firmware 1.3\nsensor 1\ninitialised ") + code + "\n"));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 0);
        EXPECT_EQ(LastError(), kInitialisedVersion) << Why();
        EXPECT_EQ(Context(), code);
        InfoRecords r(1);
        EXPECT_EQ(ReadInfo(r), 0);
        EXPECT_EQ(LastError(), kInitialisedVersion) << Why();
        EXPECT_EQ(CountOf(kWrite) + CountOf(kClock), 0u) << LogText();
    }
}

} // namespace
