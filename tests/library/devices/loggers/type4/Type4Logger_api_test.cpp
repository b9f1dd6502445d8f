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
// 0 on 1.0 and on major 2, 1 on 1.1 to 1.3; any other word is refused with the word as the error's text.
// Versions no layout knows (1.4, 3.0) are refused as such, with the version text. The variant (item 11 not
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
        {"version 1.0\nconfigured-word 1\n", kConfiguredWordRefused, "1", 0, 0, 0, 0, 0},
        {"version 1.1\nconfigured-word 0\n", kConfiguredWordRefused, "0", 0, 0, 0, 0, 0},
        {"version 1.3\nconfigured-word 2\n", kConfiguredWordRefused, "2", 0, 0, 0, 0, 0},
        {"version 2.0\nconfigured-word 1\n", kConfiguredWordRefused, "1", 0, 0, 0, 0, 0},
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

} // namespace
