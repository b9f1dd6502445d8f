// The type-10 logger as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and kx-logger10 in a process of its own at the far end, started on a
// scenario file. What the logger was asked is read from its request log.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"
#include "tools/loggers/type10/Logger10Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger10api;

constexpr uint32_t kInitialisedVersionRefused = 0x20000033;

// The identification request as it must go out: lead byte, address byte 0, command A0 and an empty count,
// closed by the check pair that brings both running sums to 0.
const Bytes kIdentification = {0x82, 0x00, 0xA0, 0x00, 0x00, 0x6E, 0x6E};

// The logger is found with the identify order [10] and with none (every type in turn) and answers as type 10.
// The simulator answers only a whole identification request whose check pair holds, for its address: an
// answered A0 without a body is the request 82 00 A0 00 00 6E 6E heard. The read after it is the block that
// holds the initialised-version number: the first 256 bytes of the configuration memory.
TEST_F(Logger10ThroughTheLibrary, IdentifiesWithOrderTenAndWithNone) {
    ASSERT_EQ(kx::tools::logger10::Frame(0, 0xA0, {}), kIdentification);
    EXPECT_TRUE(kx::tools::logger10::ChecksHold(kIdentification));
    const std::vector<uint32_t> orders[] = {{10}, {}};
    for (const std::vector<uint32_t>& order : orders) {
        SCOPED_TRACE(order.empty() ? std::string("no order") : std::string("order [10]"));
        ASSERT_NO_FATAL_FAILURE(Connect("version 2.1\nmodel-id 4\nchannel 0 3\n", order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << LastError() << " " << Context() << "\n"
                                                      << LogText();
        EXPECT_EQ(LoadLE32(version + 4), 10u);
        EXPECT_EQ(LoadLE16(version + 8), 2);
        EXPECT_EQ(LoadLE16(version + 10), 1);
        EXPECT_EQ(version[12], 'a' + 4);
        EXPECT_EQ(LoadLE16(version + 18), 4);

        const std::vector<Heard> log = Log();
        size_t identified = 0;
        for (const Heard& entry : log) {
            if (entry.command == 0xA0 && entry.fault == "none") {
                ++identified;
                EXPECT_TRUE(entry.parameters.empty()) << entry.line;
                EXPECT_NE(entry.line.find("request=identify"), std::string::npos) << entry.line;
                // The reply as it went out: 82 00, A1 00 05 and five bytes, the check pair.
                EXPECT_NE(entry.line.find(" reply=12 "), std::string::npos) << entry.line;
            }
        }
        EXPECT_GE(identified, 1u) << LogText();
        if (!order.empty()) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front().command, 0xA0) << LogText();
            EXPECT_EQ(log.front().fault, "none") << LogText();
        }
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().command, 0xE8) << LogText();
        EXPECT_EQ(log.back().fault, "none") << LogText();
        EXPECT_EQ(log.back().Word("address"), 0u);
        EXPECT_EQ(log.back().Word("length"), 256u);
        EXPECT_NE(log.back().line.find(" select=A0 "), std::string::npos) << log.back().line;
    }
}

// The version record of each hardware version: the version as the identification reply's byte 3 gives it, the
// model id of byte 4 (above 25 less 26, with no letter), and the initialised-version number (item 53, the low
// nibble of byte 128) 0. The hardware version itself is refused by none: only item 53 decides. Any other
// number is refused with the number as the error's text, whatever else byte 128 holds.
TEST_F(Logger10ThroughTheLibrary, VersionRecordOfEachVersionAndItem53) {
    struct Case {
        std::string scenario;
        uint32_t error; // 0: identified
        const char* context;
        uint16_t major, minor, modelId;
        uint8_t letter;
    };
    const Case cases[] = {
        {"version 1.0\nmodel-id 1\n", 0, "", 1, 0, 1, 'b'},
        {"version 1.1\nmodel-id 2\n", 0, "", 1, 1, 2, 'c'},
        {"version 2.0\n", 0, "", 2, 0, 0, 'a'},
        {"version 2.1\nmodel-id 4\n", 0, "", 2, 1, 4, 'e'},
        {"version 2.9\nmodel-id 25\n", 0, "", 2, 9, 25, 'z'},
        {"version 2.0\nmodel-id 27\n", 0, "", 2, 0, 1, 0},
        {"version 3.0\n", 0, "", 3, 0, 0, 'a'},
        {"version 1.5\n", 0, "", 1, 5, 0, 'a'},
        {"version 15.15\nmodel-id 255\n", 0, "", 15, 15, 229, 0},
        // Item 53 beside the other settings of byte 128: the password switches and the scale.
        {"version 2.1\npassword-switches 1 1\nscale fahrenheit\n", 0, "", 2, 1, 0, 'a'},
        {"version 1.0\nitem 53 0 1\n", kInitialisedVersionRefused, "1", 0, 0, 0, 0},
        {"version 1.1\nitem 53 0 7\n", kInitialisedVersionRefused, "7", 0, 0, 0, 0},
        {"version 2.0\nitem 53 0 15\n", kInitialisedVersionRefused, "15", 0, 0, 0, 0},
        {"version 2.1\npassword-switches 1 1\nscale fahrenheit\nitem 53 0 2\n", kInitialisedVersionRefused, "2", 0, 0,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario + "channel 0 3\n"));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        if (c.error != 0) {
            EXPECT_EQ(getVersionInfo(handle, version), 0);
            EXPECT_EQ(LastError(), c.error) << std::hex << LastError();
            EXPECT_EQ(Context(), c.context);
            continue;
        }
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << LastError() << " " << Context();
        EXPECT_EQ(LoadLE32(version + 4), 10u);
        EXPECT_EQ(LoadLE16(version + 8), c.major);
        EXPECT_EQ(LoadLE16(version + 10), c.minor);
        EXPECT_EQ(version[12], c.letter);
        EXPECT_EQ(LoadLE16(version + 13), 0) << "the initialised-version number";
        EXPECT_EQ(LoadLE16(version + 18), c.modelId);
    }
}

} // namespace
