// The type-1 logger as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and kx-logger1 in a process of its own at the far end, started on a
// scenario file. What the logger was asked is read from its request log.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger1api;

constexpr uint32_t kNoAnswer = 0x20000021;
constexpr uint32_t kFirmwareRefused = 0x20000033;

std::string Logger(int generation, int revision, int modelId, const std::string& more = "") {
    return "generation " + std::to_string(generation) + "\nrevision " + std::to_string(revision) + "\nmodel-id " +
           std::to_string(modelId) + "\nclock 2024-06-03T09:41:27\n" + more;
}

// The logger is found with the identify order [1] and with none (types 0 to 13 in turn); the version record
// names type 1, generation, revision, letter and model id. The first thing the logger hears is the status
// request.
TEST_F(Logger1ThroughTheLibrary, IdentifiesWithEachOrderAndEveryGeneration) {
    struct Case {
        int generation, revision, modelId;
        char letter;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {1, 0, 2, 'e', {1}}, {3, 0, 0, 'b', {1}}, {3, 1, 0, 'a', {1}}, {3, 1, 0, 'a', {}},
        {2, 2, 1, 'b', {1}}, {4, 1, 0, 'a', {1}}, {9, 0, 0, 'a', {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.generation) + "." + std::to_string(c.revision) + c.letter +
                     (c.order.empty() ? " without an order" : ""));
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.generation, c.revision, c.modelId), c.order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << LastError() << "\n" << LogText();
        EXPECT_EQ(LoadLE32(version + 4), 1u);
        EXPECT_EQ(LoadLE16(version + 8), c.generation);
        EXPECT_EQ(LoadLE16(version + 10), c.revision);
        EXPECT_EQ(version[12], c.letter);
        EXPECT_EQ(LoadLE16(version + 18), c.modelId);
        const std::vector<Heard> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().command, 0xA0);
        for (const Heard& entry : log) {
            EXPECT_EQ(entry.fault, "none") << LogText();
        }
    }
}

// A status reply that cannot identify: 12 bytes (one short), a generation the family does not have (5, with
// its version as the error's text), and an initialised logger (item 87 set) whose code is the text.
TEST_F(Logger1ThroughTheLibrary, StatusRepliesThatDoNotIdentify) {
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t code;
        const char* context;
    };
    const Case cases[] = {
        {"12 bytes", Logger(3, 1, 0, "reply A0 A0 05 00 10 00 00 0F 00 00 31 02 58\n"), 0, ""},
        {"generation 5", Logger(3, 1, 0, "reply A0 A0 05 00 10 00 00 0F 00 00 52 02 58 58\n"), kFirmwareRefused, "5.2"},
        {"item 87 set", Logger(3, 1, 0, "initialised 3\n"), kFirmwareRefused, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 0) << LogText();
        if (c.code != 0) {
            EXPECT_EQ(LastError(), c.code) << std::hex << LastError();
            EXPECT_EQ(Context(), c.context);
        } else {
            EXPECT_NE(LastError(), 0u);
        }
    }
}

// Nothing at the far end that answers: the port opens, no logger is found.
TEST_F(Logger1ThroughTheLibrary, ASilentLineFindsNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(3, 1, 0, "fault A0 silence\n")));
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(getVersionInfo(handle, version), 0);
    EXPECT_EQ(LastError(), kNoAnswer) << std::hex << LastError();
}

} // namespace
