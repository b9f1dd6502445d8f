// The type-13/14 logger as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and kx-logger13 in a process of its own at the far end, started on a
// scenario file. Identification, the version record, the current readings these loggers do not give and the
// password. What the logger was asked is read from its request log, what it holds from the state it saved.
//
// The password is item 26, two bytes of packed decimal digits at 56 (unused nibbles F: "123" is 12 3F); its two
// switches are bits 5 (switch 0) and 6 (switch 1) of item 37, byte 49.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"
#include "tools/loggers/type13/Logger13Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger13api;
namespace sim = kx::tools::logger13;

constexpr uint32_t kInitialisedVersionRefused = 0x20000033;
constexpr uint32_t kNotSupported = 0x20000036;
constexpr uint32_t kRefused = 0x20000019;
constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kNonDecimalPassword = 0x20000004;

constexpr uint32_t kPasswordAddress = 56;
constexpr uint32_t kSwitchesAddress = 49;

// The three reads that take the logger's version, as they go out: the identity block (region 3, 160), the
// configuration page that holds the layout version (48) and the one that holds the variant (16).
struct VersionRead {
    uint32_t region;
    uint32_t address;
    Bytes parameters;
};
const VersionRead kVersionReads[] = {
    {3, 160, {0xA0, 0x80, 0x08}},
    {4, 48, {0x30, 0x00, 0x08}},
    {4, 16, {0x10, 0x00, 0x08}},
};

bool IsVersionRead(const Heard& entry, const VersionRead& read) {
    return entry.command == sim::kRead && entry.parameters == read.parameters && entry.Word("region") == read.region &&
           entry.Word("address") == read.address && entry.Word("length") == 8u && entry.fault == "none";
}

class Type13Logger : public Logger13ThroughTheLibrary {
protected:
    // Requests that were not reads: the writes.
    size_t Writes() const { return Log().size() - CountOf(sim::kRead); }

    std::string Password(uint32_t capacity = 16) {
        char text[16] = {};
        EXPECT_EQ(getPassword(handle, text, 0, capacity), 1) << Why();
        return text;
    }
};

// The identity read as it must go out: the request bytes, the lead byte A3 and the sum of all five.
TEST_F(Type13Logger, TheIdentityReadIsFramedWithTheLeadByteAndItsSum) {
    EXPECT_EQ(sim::ReadRequest(true, 160, 8), (Bytes{0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51}));
    EXPECT_EQ(sim::ReadRequest(false, 0, 8), (Bytes{0x86, 0x00, 0x00, 0x08, 0xA3, 0x31}));
}

// The logger is found with the identify order [13], [14] and none (every type in turn). The family the version
// record names is the logger's, whatever type identified it: 14 for any variant but 0; the records of an
// information read say 14 only for variant 1. The logger answers only requests whose sum holds: its version is
// taken by the three reads, answered, as the last requests it heard; the identification writes nothing.
TEST_F(Type13Logger, IdentifiesWithOrdersThirteenFourteenAndNone) {
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<uint32_t> order;
        uint32_t family;        // the version record's
        uint32_t recordsFamily; // the about record's
    };
    const Case cases[] = {
        {"order [13], type 13", "type 13\n", {13}, 13, 13},
        {"order [14], type 14 variant 1", "type 14 1\nfirmware 1.1\n", {14}, 14, 14},
        {"no order, type 13", "type 13\nfirmware 1.2\n", {}, 13, 13},
        {"no order, type 14 variant 2", "type 14 2\n", {}, 14, 13},
        {"order [14], a type-13 logger", "type 13\n", {14}, 13, 13},
        {"order [13], a type-14 logger of variant 1", "type 14 1\n", {13}, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = std::string(c.scenario) + "description \"Found\"\nserial 05 10 02 95\n";
        std::string error;
        const std::optional<sim::Logger13Scenario> settings = sim::ReadLogger13Scenario(scenario, error);
        ASSERT_TRUE(settings) << error;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario, c.order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LoadLE32(version + 4), c.family);
        EXPECT_EQ(LoadLE16(version + 8), settings->memory.firmware >> 4);
        EXPECT_EQ(LoadLE16(version + 10), settings->memory.firmware & 0x0F);

        const std::vector<Heard> log = Log();
        ASSERT_GE(log.size(), 3u) << LogText();
        for (size_t i = 0; i < 3; ++i) {
            const Heard& entry = log[log.size() - 3 + i];
            EXPECT_TRUE(IsVersionRead(entry, kVersionReads[i])) << entry.line;
        }
        if (!c.order.empty()) {
            EXPECT_TRUE(IsVersionRead(log.front(), kVersionReads[0])) << "the first request: " << log.front().line;
        }
        for (const Heard& entry : log) {
            EXPECT_EQ(entry.fault, "none") << entry.line;
        }
        EXPECT_EQ(Writes(), 0u) << LogText();

        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), c.recordsFamily);
        EXPECT_EQ(Text(about + 8), "VEDB033005");
        EXPECT_EQ(Text(about + 24), "Found");
        // After the information read the version record still names the logger's family.
        std::memset(version, 0, sizeof version);
        version[0] = KX_VERSION_RECORD_SIZE;
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LoadLE32(version + 4), c.family);
    }
}

// The version record over one table of loggers: firmware 1.x with layout 0 or 1 is taken; any other major
// version, or a layout above 1, is refused with 0x20000033 and the layout version as the error's text. A refused
// logger is never written to, and the information read is refused with it.
TEST_F(Type13Logger, VersionRecordOverOneTable) {
    struct Case {
        const char* scenario;
        uint32_t error; // 0: taken
        const char* context;
        uint32_t family;
    };
    const Case cases[] = {
        {"firmware 1.0\nlayout 0\n", 0, "", 13},
        {"firmware 1.15\nlayout 1\n", 0, "", 13},
        {"type 14 1\nfirmware 1.1\nlayout 1\n", 0, "", 14},
        {"type 14 2\nfirmware 1.2\nlayout 0\n", 0, "", 14},
        {"type 14 15\nfirmware 1.9\nlayout 1\n", 0, "", 14},
        {"firmware 2.0\nlayout 0\n", kInitialisedVersionRefused, "0", 0},
        {"firmware 0.9\nlayout 1\n", kInitialisedVersionRefused, "1", 0},
        {"firmware 1.0\nlayout 2\n", kInitialisedVersionRefused, "2", 0},
        {"firmware 1.3\nlayout 15\n", kInitialisedVersionRefused, "15", 0},
        {"type 14 1\nfirmware 2.1\nlayout 1\n", kInitialisedVersionRefused, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string error;
        const std::optional<sim::Logger13Scenario> settings = sim::ReadLogger13Scenario(c.scenario, error);
        ASSERT_TRUE(settings) << error;
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        if (c.error != 0) {
            ExpectIdentificationRefused(c.error, c.context);
            EXPECT_EQ(Writes(), 0u) << LogText();
            continue;
        }
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LastError(), 0u) << Why();
        EXPECT_EQ(LoadLE32(version + 4), c.family);
        EXPECT_EQ(LoadLE16(version + 8), settings->memory.firmware >> 4);
        EXPECT_EQ(LoadLE16(version + 10), settings->memory.firmware & 0x0F);
        EXPECT_EQ(LoadLE16(version + 13), settings->memory.layout) << "the layout version";
        EXPECT_EQ(LoadLE16(version + 18), 0) << "no model id";
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), settings->memory.variant == 1 ? 14u : 13u);
    }
}

// These loggers give no current readings: 0x20000036 each time, the caller's records and mask as they were and
// nothing written to the logger.
TEST_F(Type13Logger, NoCurrentReadings) {
    ASSERT_NO_FATAL_FAILURE(Connect("type 13\nreading 100 101 102\n"));
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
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
    }
    EXPECT_EQ(Writes(), 0u) << LogText();
}

// The password as the logger keeps it, cut to the caller's buffer, and its switches (bits 0 and 1 of
// HasPassword: switch 0 and switch 1). Digits other than decimal ones (a nibble A-E) read as no password, with
// 0x20000004 noted and the call still done. A buffer of no size is refused.
TEST_F(Type13Logger, ThePasswordTheLoggerKeeps) {
    struct Case {
        const char* scenario;
        const char* text;
        int32_t switches;
        uint32_t error;
    };
    const Case cases[] = {
        {"password \"1234\"\npassword-switches 1 0\n", "1234", 1, 0},
        {"password \"123\"\npassword-switches 0 1\n", "123", 2, 0},
        {"password \"07\"\npassword-switches 1 1\n", "07", 3, 0},
        {"password \"\"\n", "", 0, 0},
        {"password \"9\"\npassword-switches 1 0\n", "9", 1, 0},
        {"item 26 bytes 1A 00\npassword-switches 0 1\n", "", 2, kNonDecimalPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_NO_FATAL_FAILURE(Connect(std::string("type 13\nreading 100 101\n") + c.scenario));
        EXPECT_EQ(Password(), c.text);
        EXPECT_EQ(LastError(), c.error) << Why();
        EXPECT_EQ(Password(3), std::string(c.text).substr(0, 2));
        EXPECT_EQ(hasPassword(handle), c.switches);
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
    char text[8] = {'x'};
    EXPECT_EQ(getPassword(handle, text, 0, 0), 0);
    EXPECT_EQ(LastError(), kBadArgument) << Why();
    EXPECT_EQ(text[0], 'x');
}

// A password set goes to the logger as packed digits (item 26) with its switches (item 37 bits 5 and 6), and
// reads back from the library and from the logger's saved memory. The rest of the logger's settings stay.
TEST_F(Type13Logger, APasswordSetIsTheLoggersPassword) {
    struct Case {
        const char* text;
        int16_t length;
        uint32_t which;
        uint8_t first, second;
        const char* kept;
    };
    const Case cases[] = {
        {"123", -1, 1, 0x12, 0x3F, "123"}, {"4567", -1, 2, 0x45, 0x67, "4567"}, {"98765", 2, 3, 0x98, 0xFF, "98"},
        {"", -1, 0, 0xFF, 0xFF, ""},       {"0", -1, 1, 0x0F, 0xFF, "0"},
    };
    const std::string logger = "type 13\nstatus 0x8C\ndescription \"Keep\"\ninterval 10\nthresholds 104 80\n"
                               "start 2024-03-04T08:00:00\nclock 2024-03-06T10:00:00\npassword \"42\"\n"
                               "password-switches 0 1\nlayout 1\nreading 100 101 102\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(Connect(logger));
        ASSERT_EQ(Password(), "42");
        ASSERT_EQ(setPassword(handle, c.text, c.length, c.which, 0), 1) << Why();
        EXPECT_EQ(Password(), c.kept);
        EXPECT_EQ(hasPassword(handle), static_cast<int32_t>(c.which));
        bool passwordWritten = false;
        for (const Heard& entry : Log()) {
            if (entry.command != sim::kRead && entry.Word("region") == 4u) {
                const uint32_t address = entry.Word("address").value_or(0);
                passwordWritten |= address <= kPasswordAddress && kPasswordAddress < address + *entry.Word("length");
            }
        }
        EXPECT_TRUE(passwordWritten) << LogText();

        std::string error;
        const std::optional<sim::Logger13Scenario> before = sim::ReadLogger13Scenario(logger, error);
        ASSERT_TRUE(before) << error;
        const sim::Logger13Memory original(before->memory);
        const std::optional<sim::Logger13Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger13Memory memory(saved->memory);
        const Bytes& main = memory.Main();
        EXPECT_EQ(main[kPasswordAddress], c.first);
        if (c.first != 0xFF) {
            EXPECT_EQ(main[kPasswordAddress + 1], c.second);
        }
        EXPECT_EQ(main[kSwitchesAddress] & 0x60, (c.which & 1u) << 5 | (c.which & 2u) << 5);
        EXPECT_EQ(main[kSwitchesAddress] & 0x0F, 1) << "the layout version stays";
        for (const unsigned item : {7u, 8u, 14u, 21u, 29u}) {
            EXPECT_EQ(memory.ItemValue(item), original.ItemValue(item)) << "item " << item;
        }
    }
}

// A password set on a logger in the middle of a run (logging by itself every minute) leaves the run going: the
// logger still runs the run it had, from the same start, and keeps every reading it had taken.
TEST_F(Type13Logger, APasswordSetOnARunningLoggerKeepsItsRun) {
    const std::string logger = "type 13\nstatus 0x8E\nlogging on\ninterval 1\nstart 2024-03-06T09:00:00\n"
                               "clock 2024-03-06T10:00:30\ngenerate 61 3\npassword \"42\"\n";
    std::string error;
    const std::optional<sim::Logger13Scenario> before = sim::ReadLogger13Scenario(logger, error);
    ASSERT_TRUE(before) << error;
    const sim::Logger13Memory original(before->memory);
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    ASSERT_EQ(Password(), "42");
    ASSERT_EQ(setPassword(handle, "1234", -1, 1, 0), 1) << Why();
    EXPECT_EQ(Password(), "1234");

    const std::optional<sim::Logger13Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->runSince.has_value()) << "the run goes on\n" << LogText();
    const sim::Logger13Memory memory(saved->memory);
    EXPECT_NE(memory.ItemValue(22).value_or(0) & 0x0A, 0u) << "running, logging enabled";
    EXPECT_EQ(memory.ItemValue(29), original.ItemValue(29)) << "the same start";
    EXPECT_GE(memory.Signed16(24), 61) << "the readings taken";
    EXPECT_EQ(Bytes(memory.Main().begin() + 180, memory.Main().begin() + 180 + 61),
              Bytes(original.Main().begin() + 180, original.Main().begin() + 180 + 61));
    EXPECT_EQ(memory.Main()[kPasswordAddress], 0x12);
    EXPECT_EQ(memory.Main()[kPasswordAddress + 1], 0x34);
}

// Passwords the logger cannot keep (a character other than a decimal digit, more than four digits) are refused
// with 0x20000019 before anything goes to the logger; the logger and the library keep the password they had.
TEST_F(Type13Logger, PasswordsTheLoggerCannotKeepAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect("type 13\npassword \"1234\"\npassword-switches 1 0\nreading 100\n"));
    ASSERT_EQ(Password(), "1234");
    struct Bad {
        const char* text;
        int16_t length;
    };
    const Bad bad[] = {{"1a", -1}, {"12345", -1}, {"12 4", -1}, {"-1", -1}, {"abcd", 2}, {"123456", 5}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(setPassword(handle, b.text, b.length, 3, 0), 0);
        EXPECT_EQ(LastError(), kRefused) << Why();
        EXPECT_EQ(Writes(), 0u) << "nothing written\n" << LogText();
        EXPECT_EQ(Password(), "1234");
        EXPECT_EQ(hasPassword(handle), 1);
    }
    const std::optional<sim::Logger13Scenario> saved = SavedState();
    ASSERT_TRUE(saved);
    const sim::Logger13Memory memory(saved->memory);
    EXPECT_EQ(memory.Main()[kPasswordAddress], 0x12);
    EXPECT_EQ(memory.Main()[kPasswordAddress + 1], 0x34);
    EXPECT_EQ(memory.Main()[kSwitchesAddress] & 0x60, 0x20);
}

} // namespace
