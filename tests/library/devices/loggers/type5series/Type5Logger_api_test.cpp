// The type-5 and type-9 loggers as a caller meets them: the library loaded by name, a serial connection whose
// port number the settings map to a pseudo-terminal, and kx-logger5 in a process of its own at the far end,
// started on a scenario file. Identification, the version record, the readings these loggers do not give
// themselves and the password. What the logger was asked is read from its request log, what it holds from the
// state it saved, read back by the simulator's own reader.
//
// The password is item 31, twelve bytes of text at 38; its switch, item 30, is bit 0 of byte 36.
#include "tests/library/devices/loggers/type5series/Logger5ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger5api;
namespace sim = kx::tools::logger5;

constexpr uint8_t kStatus = 0x11;
constexpr uint8_t kRead = 0x22;
constexpr uint8_t kLogRead = 0xDD;
constexpr uint8_t kWrite = 0x33;

constexpr uint32_t kPasswordAddress = 36; // item 30, the switch
constexpr uint32_t kPasswordTextAddress = 38;
constexpr uint32_t kPasswordTextLength = 12;

// A type-5 logger of hardware 3.0, or a type-9 logger of hardware 2.0 (both with the log-read space) unless the
// settings give another, with one small data group of its embedded logger's type.
std::string Logger(uint32_t type, const std::string& more = "") {
    std::string text = type == 5 ? "type 5\n" : "type 9\n";
    if (more.find("hardware") == std::string::npos) {
        text += type == 5 ? "hardware 3.0\n" : "hardware 2.0\n";
    }
    text += "serial 52 17 03 98\ntext7 \"Walk-in\"\n" + more;
    if (type == 5) {
        text += "group\ngeneration 1\nrevision 0\nmodel-id 2\nserial \"0512-34F\"\ninterval 15\nyear-offset 30\n"
                "clock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\nchannel 0 sensor 1\ngenerate 24 7\nend-group\n";
    } else {
        text += "group\nversion 2.0\ncapacity 2000\nserial 01 02 03 04\ninterval 5\nyear-offset 30\n"
                "clock 2024-03-06T08:00:00\nstart 2024-03-06T06:00:00\nsensor 0 2\ngenerate 30 5\nend-group\n";
    }
    return text;
}

class Type5Logger : public Logger5ThroughTheLibrary {
protected:
    Type5Logger() : Logger5ThroughTheLibrary(110) {}

    size_t Writes() const { return CountOf(kWrite); }

    std::string Password(uint32_t capacity = 32) {
        char text[32] = {};
        EXPECT_EQ(getPassword(handle, text, 0, capacity), 1) << Why();
        return text;
    }
};

// The logger is found with the identify order [5], [9] and none (every type in turn). Its identity is the status
// request (15 11 EA 21 on type 5) and the configuration read (202 bytes from 0) that holds the model word and the
// data version; the identification writes nothing and reads no log. The records then name the logger's family.
TEST_F(Type5Logger, IdentifiesWithOrdersFiveNineAndNone) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {"order [5]", 5, {5}},
        {"order [9]", 9, {9}},
        {"no order, type 5", 5, {}},
        {"no order, type 9", 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.type), c.order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LoadLE32(version + 4), c.type);

        const std::vector<Heard> log = Log();
        ASSERT_GE(log.size(), 2u) << LogText();
        // The logger answered only requests of its own framing: the last two it heard are the identity's.
        const Heard& status = log[log.size() - 2];
        const Heard& configuration = log.back();
        EXPECT_EQ(status.command, kStatus) << status.line;
        EXPECT_EQ(configuration.command, kRead) << configuration.line;
        EXPECT_EQ(configuration.Word("address"), 0u) << configuration.line;
        EXPECT_EQ(configuration.Word("count"), 202u) << configuration.line;
        if (!c.order.empty()) {
            EXPECT_EQ(log.front().command, kStatus) << "the first request: " << log.front().line;
        }
        for (const Heard& entry : log) {
            EXPECT_EQ(entry.fault, "none") << entry.line;
            EXPECT_NE(entry.command, kWrite) << entry.line;
            EXPECT_NE(entry.command, kLogRead) << entry.line;
        }

        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), c.type);
        EXPECT_EQ(Text(about + 8), "5217-398");
        EXPECT_EQ(Text(about + 24), "Walk-in");
        EXPECT_EQ(CountOf(kLogRead), 0u) << "an information read reads no log\n" << LogText();
    }
}

// The version record over one table of loggers: data version 0.0 or 0.1 is taken, any other refused with
// 0x20000033 and the version as the error's text; a model word above 4 on type 5, above 2 on type 9, or 0 (no
// model at all) is refused with 0x20000035. A refused logger is never written to, and the information read is
// refused with it. The record carries the hardware version, the model letter (model id + 'a'), the data version
// and the model id.
TEST_F(Type5Logger, VersionRecordOverOneTable) {
    struct Case {
        uint32_t type;
        const char* settings;
        uint32_t error; // 0: taken
        const char* context;
        uint16_t hardware[2];
        uint16_t data[2];
        uint8_t modelId;
    };
    const Case cases[] = {
        {5, "data-version 0.0\n", 0, "", {3, 0}, {0, 0}, 0},
        {5, "data-version 0.1\nhardware 2.1\nmodel-id 2\nmodel-word 4\n", 0, "", {2, 1}, {0, 1}, 2},
        {9, "data-version 0.0\nmodel-word 2\n", 0, "", {2, 0}, {0, 0}, 0},
        {9, "data-version 0.1\nhardware 1.2\nmodel-id 1\n", 0, "", {1, 2}, {0, 1}, 1},
        {5, "data-version 0.2\n", kDataVersionRefused, "0.2", {}, {}, 0},
        {5, "data-version 1.0\n", kDataVersionRefused, "1.0", {}, {}, 0},
        {9, "data-version 0.2\n", kDataVersionRefused, "0.2", {}, {}, 0},
        {5, "model-word 5\n", kModelRefused, "", {}, {}, 0},
        {5, "model-word 0\n", kModelRefused, "", {}, {}, 0},
        {9, "model-word 3\n", kModelRefused, "", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ": " + c.settings);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.type, c.settings), {c.type}));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        if (c.error != 0) {
            ExpectIdentificationRefused(c.error, c.context);
            EXPECT_EQ(Writes(), 0u) << LogText();
            continue;
        }
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LastError(), 0u) << Why();
        EXPECT_EQ(LoadLE32(version + 4), c.type);
        EXPECT_EQ(LoadLE16(version + 8), c.hardware[0]);
        EXPECT_EQ(LoadLE16(version + 10), c.hardware[1]);
        EXPECT_EQ(version[12], 'a' + c.modelId);
        EXPECT_EQ(LoadLE16(version + 13), c.data[0]) << "the data version";
        EXPECT_EQ(LoadLE16(version + 15), c.data[1]);
        EXPECT_EQ(LoadLE16(version + 18), c.modelId);
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), c.type);
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

// These loggers give no current readings (0x20000036, the caller's records as they were) and no readings of
// their own: every readings call on the logger's handle answers 0 with no error, and reads no log; the readings
// are in the data groups. Nothing is written.
TEST_F(Type5Logger, NoCurrentReadingsAndNoReadingsOfItsOwn) {
    for (const uint32_t type : {5u, 9u}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(type), {type}));
        uint8_t records[2 * 24];
        std::memset(records, 0xEE, sizeof records);
        kx::platform::StoreLE32(records, 24);
        kx::platform::StoreLE32(records + 24, 24);
        uint8_t before[sizeof records];
        std::memcpy(before, records, sizeof records);
        uint32_t mask = 1;
        EXPECT_EQ(getCurrentReadings(handle, records, &mask), 0);
        EXPECT_EQ(LastError(), kNotSupported) << Why();
        EXPECT_EQ(std::memcmp(records, before, sizeof records), 0);
        EXPECT_EQ(mask, 1u);

        const Call doors[] = {
            {"range", Door::Range, 2, 1, 1, 0, 0xFFFFFFFFu},
            {"recent", Door::Recent, 1, 1, 1, 0, 10},
            {"plain range", Door::PlainRange, 0, 1, 1, 0, 5},
            {"plain recent", Door::PlainRecent, 0, 1, 1, 0, 5},
        };
        for (const Call& call : doors) {
            SCOPED_TRACE(call.name);
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(call.kind, call.scale, entries, 8);
            record.count = 77;
            EXPECT_EQ(CallThroughDoor(call, record, 0), 0);
            EXPECT_EQ(LastError(), 0u) << Why();
            EXPECT_EQ(entries[0], 0xEE) << "nothing written into the caller's entries";
        }
        EXPECT_EQ(CountOf(kLogRead), 0u) << LogText();
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

// The password, item 31, and its switch, item 30: GetPassword gives the logger's text, HasPassword 0x1107
// while the switch is on and 0 while it is off. SetPassword writes the switch and the text in one write of the
// changed bytes (a shorter text ends with its zero byte), after which the logger holds them (its saved state)
// and the handle reports them; a password longer than the logger's twelve characters is refused with
// 0x20000019 before anything is written.
TEST_F(Type5Logger, PasswordSetReadAndReported) {
    struct Case {
        const char* name;
        uint32_t type;
        const char* scenario; // the logger's password setting
        const char* before;
        int32_t hasBefore;
        const char* text; // the new password, with the switch
        uint32_t on;
        uint32_t error;     // 0: written
        uint32_t firstByte; // of the write: the first changed byte
        uint32_t byteCount; // and how many
    };
    const Case cases[] = {
        {"set a password on a logger without one", 5, "", "", 0, "1234", 1, 0, kPasswordAddress, 6},
        {"another password, the switch stays on", 5, "password \"7788\" on\n", "7788", kPasswordKey, "7799", 1, 0,
         kPasswordTextAddress + 2, 2},
        {"switch off, the text kept", 9, "password \"7788\" on\n", "7788", kPasswordKey, "7788", 0, 0, kPasswordAddress,
         1},
        {"a switched-off password emptied", 9, "password \"4321\" off\n", "4321", 0, "", 0, 0, kPasswordTextAddress, 1},
        {"twelve characters", 5, "", "", 0, "ABCDEFGHIJKL", 1, 0, kPasswordAddress, 14},
        {"thirteen characters", 5, "password \"7788\" on\n", "7788", kPasswordKey, "ABCDEFGHIJKLM", 1, kInvalidItem, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.type, c.scenario), {c.type}));
        EXPECT_EQ(Password(), c.before);
        EXPECT_EQ(hasPassword(handle), c.hasBefore) << Why();
        ASSERT_EQ(Writes(), 0u);

        const int32_t set = setPassword(handle, c.text, -1, c.on, 0);
        if (c.error != 0) {
            EXPECT_EQ(set, 0);
            EXPECT_EQ(LastError(), c.error) << Why();
            EXPECT_EQ(Writes(), 0u) << LogText();
            EXPECT_EQ(Password(), c.before) << "the password as it was";
            EXPECT_EQ(hasPassword(handle), c.hasBefore);
            continue;
        }
        ASSERT_EQ(set, 1) << Why();
        std::vector<Heard> writes;
        for (const Heard& entry : Log()) {
            if (entry.command == kWrite) {
                writes.push_back(entry);
            }
        }
        ASSERT_EQ(writes.size(), 1u) << LogText();
        EXPECT_EQ(writes[0].Word("address"), c.firstByte) << writes[0].line;
        EXPECT_EQ(writes[0].Word("count"), c.byteCount) << writes[0].line;
        EXPECT_EQ(writes[0].fault, "none");

        EXPECT_EQ(Password(), c.text);
        EXPECT_EQ(hasPassword(handle), c.on != 0 ? kPasswordKey : 0) << Why();

        const std::optional<sim::Logger5Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger5Memory memory(saved->memory);
        EXPECT_EQ(memory.ItemValue(30, 0), c.on != 0 ? 1u : 0u);
        const std::optional<Bytes> text = memory.ItemBytes(31, 0);
        ASSERT_TRUE(text);
        ASSERT_EQ(text->size(), kPasswordTextLength);
        // The text up to its end: a shorter text is ended by a zero byte (what follows it is not written).
        EXPECT_EQ(std::string(text->begin(), std::find(text->begin(), text->end(), uint8_t{0})), c.text);
    }
}

} // namespace
