// The type-11 collector through the loaded library, on kx-collector11 (port 130): its version record and the
// reasons it is refused, its password flag, and its data groups: Kestralogix_GetDataGroup makes a type-3 handle
// of each group's memory, which kx-collector11 built with kx-logger3's own code, and what that handle reads
// equals what the same logger gives when kx-logger3 runs its scenario and it is read directly; a group's
// description reads as its text. An index past the status reply's count is refused before the data area is read
// and the handle answers as the collector again; the collector's own handle has no readings.
#include "tests/library/devices/loggers/type11/Collector11ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kx::test::collector11api;

// The stored loggers: layout 3 with a time zone and a password, its readings from a seed; layout 0 with a V-form
// serial and its readings listed; layout 3 (firmware 2.3) whose whole ring went round.
const char* const kLoggers[] = {
    "firmware 1.3\nmodel-id 1\nserial \"M12AB3456\"\npassword \"1234\"\nsensor 2\n"
    "interval 5\nlimit 1500\nyear-offset 34\nfirst 2026-03-01T08:00:00\ntime-zone -11 standard\n"
    "clock 2026-03-05T10:07:00\ngenerate 120 7\n",
    "firmware 1.0\nmodel-id 2\nserial \"V07FF0042\"\ndescription \"Dairy\"\nsensor 3\ninterval 1\nlimit 2000\n"
    "year-offset 34\nfirst 2026-03-04T12:00:00\nclock 2026-03-05T10:07:00\n"
    "reading 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59\n"
    "reading 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79\n",
    "firmware 2.3\nmodel-id 3\nserial \"M05FF0042\"\npassword \"9876\"\nstatus-ids 5 6\nsensor 2\ninterval 15\n"
    "limit 1996\nyear-offset 34\nfirst 2025-09-01T00:00:00\ntime-zone -11 standard\nclock 2026-03-05T10:07:00\n"
    "generate 1995 2026\nwrap 700\n",
};

class Type11Collector : public Collector11ThroughTheLibrary {
protected:
    Type11Collector() : Collector11ThroughTheLibrary(130) {}
};

// The version record over one table of collectors: model words 1 and 2 with data version 0.0 or 0.1 are taken;
// another model word is refused with 0x20000035, another data version with 0x20000033 and the version as the
// error's text. A refused collector is never written to and its about read is refused with the same code.
TEST_F(Type11Collector, VersionRecordOverOneTable) {
    struct Case {
        const char* settings;
        uint32_t error; // 0: taken
        const char* context;
        uint16_t data[2];
    };
    const Case cases[] = {
        {"model-word 1\ndata-version 0.0\n", 0, "", {0, 0}},
        {"model-word 2\ndata-version 0.1\n", 0, "", {0, 1}},
        {"model-word 3\n", kModelRefused, "", {}},
        {"model-word 0\n", kModelRefused, "", {}},
        {"data-version 0.2\n", kDataVersionRefused, "0.2", {}},
        {"data-version 1.0\n", kDataVersionRefused, "1.0", {}},
        {"model-word 2\ndata-version 3.7\n", kDataVersionRefused, "3.7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_NO_FATAL_FAILURE(Connect(Collector({kLoggers[1]}, c.settings)));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        if (c.error != 0) {
            ExpectIdentificationRefused(c.error, c.context);
            EXPECT_EQ(Writes(), 0u) << LogText();
            continue;
        }
        ASSERT_EQ(getVersionInfo(handle, version), 1) << Why();
        EXPECT_EQ(LoadLE32(version + 4), 11u);
        EXPECT_EQ(LoadLE16(version + 8), 2u) << "the hardware version";
        EXPECT_EQ(LoadLE16(version + 10), 0u);
        EXPECT_EQ(LoadLE16(version + 13), c.data[0]) << "the data version";
        EXPECT_EQ(LoadLE16(version + 15), c.data[1]);
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(LoadLE32(about + 4), 11u);
        EXPECT_EQ(Text(about + 8), kSerial);
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

// HasPassword gives the collector's password key while its password is on, 0 while it is off or unset.
TEST_F(Type11Collector, HasPasswordFollowsThePasswordFlag) {
    struct Case {
        const char* settings;
        int32_t answer;
    };
    for (const Case& c :
         {Case{"password \"4711\" on\n", kPasswordKey}, Case{"password \"4711\" off\n", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.settings);
        ASSERT_NO_FATAL_FAILURE(Connect(Collector({kLoggers[1]}, c.settings)));
        EXPECT_EQ(hasPassword(handle), c.answer) << Why();
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

// Each group of a collector of three, the last included, with its password on: the handle is a type-3 logger's
// and reads what that logger read directly gives: every record but the logger's clock, and every reading with its
// status and time. No group read writes. Index 3, one past the count, is refused with 0x20000036; the collector's
// own handle answers as the collector all along.
TEST_F(Type11Collector, EachGroupEqualsItsLoggerReadDirectly) {
    const std::vector<std::string> loggers(std::begin(kLoggers), std::end(kLoggers));
    ASSERT_NO_FATAL_FAILURE(Connect(Collector(loggers, "password \"4711\" on\n")));
    for (uint32_t index = 0; index < loggers.size(); ++index) {
        SCOPED_TRACE(index);
        uint32_t code = 0;
        DeviceHandle* group = Group(index, code);
        ASSERT_NE(group, nullptr) << Why();
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(group, version), 1);
        EXPECT_EQ(LoadLE32(version + 4), 3u);
        LoggerRead fromGroup;
        ReadLogger(group, fromGroup);
        closeDevice(group);
        ASSERT_FALSE(HasFatalFailure());
        LoggerRead direct;
        ASSERT_NO_FATAL_FAILURE(ReadDirectly(loggers[index], direct));
        ExpectSameLogger(fromGroup, direct);
        EXPECT_EQ(Serial(handle), kSerial) << "the collector's own handle";
    }
    EXPECT_EQ(Writes(), 0u) << LogText();

    uint32_t code = 0;
    DeviceHandle* past = Group(3, code);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(code, kNotSupported) << Why();
    EXPECT_EQ(Serial(handle), kSerial) << Why();
    DeviceHandle* first = Group(0, code);
    ASSERT_NE(first, nullptr) << Why();
    EXPECT_EQ(Serial(first), "M12AB3456");
    closeDevice(first);
}

// A stored logger of layout 1 or 2 keeps its description reversed from the field's start (its last character at
// byte 0, a zero behind a shorter text): given raw, with other bytes behind the zero, and stored by kx-logger3's
// own code, each group's handle reads the text.
TEST_F(Type11Collector, AGroupsDescriptionReadsAsItsText) {
    const std::string logger = "serial \"M21A05678\"\nsensor 2\ninterval 1\nyear-offset 34\n"
                               "first 2026-03-05T08:00:00\nclock 2026-03-05T10:07:00\nreading 40 41 42\n";
    const std::vector<std::string> loggers = {
        "firmware 1.1\n" + logger + "item 15 bytes 39 20 72 65 6C 6C 69 68 43 00 6B 6C 61 57 2D 78\n",
        "firmware 1.2\n" + logger + "description \"Walk-in freezer2\"\n",
        "firmware 1.2\n" + logger + "description \"Dairy\"\n",
    };
    const char* const texts[] = {"Chiller 9", "Walk-in freezer2", "Dairy"};
    ASSERT_NO_FATAL_FAILURE(Connect(Collector(loggers)));
    for (uint32_t index = 0; index < loggers.size(); ++index) {
        SCOPED_TRACE(index);
        uint32_t code = 0;
        DeviceHandle* group = Group(index, code);
        ASSERT_NE(group, nullptr) << Why();
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        EXPECT_EQ(getAboutInfo(group, about, 0), 1);
        EXPECT_EQ(Text(about + 24), texts[index]);
        LoggerRead read;
        ReadLogger(group, read);
        EXPECT_EQ(Text(read.records.information.data() + 68), texts[index]);
        closeDevice(group);
    }
}

// A group number is checked against the count of the collector's status reply (bytes 8-9, the payload's 7-8
// behind the echo) when it is selected: one past that count is refused with 0x20000036 before anything of the
// data area is read, whatever the area holds; a number within it is looked for in the area (0x2000003F when the
// area holds fewer groups). Of three groups: the count as given, a count of 5 and a count of 1.
TEST_F(Type11Collector, AGroupPastTheReportedCountIsRefusedBeforeAnyRead) {
    struct Case {
        const char* settings;
        uint32_t index; // the caller's index: group index + 1
        uint32_t code;  // 0: a handle
        bool readsTheArea;
    };
    const Case cases[] = {
        {"", 3, kNotSupported, false},
        {"", 65535, kNotSupported, false},
        {"group-count 5\n", 5, kNotSupported, false},
        {"group-count 5\n", 3, kGroupMissing, true},
        {"group-count 1\n", 1, kNotSupported, false},
        {"group-count 1\n", 0, 0, true},
    };
    const std::vector<std::string> loggers(3, kLoggers[1]);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + "index " + std::to_string(c.index));
        ASSERT_NO_FATAL_FAILURE(Connect(Collector(loggers, c.settings)));
        EXPECT_EQ(Serial(handle), kSerial) << Why();
        const size_t before = Log().size();
        uint32_t code = 0;
        DeviceHandle* group = Group(c.index, code);
        EXPECT_EQ(group != nullptr, c.code == 0);
        EXPECT_EQ(code, c.code) << Why();
        closeDevice(group);
        const std::vector<Heard> log = Log();
        size_t areaReads = 0;
        for (size_t i = before; i < log.size(); ++i) {
            areaReads += log[i].command == kDataRead ? 1 : 0;
            if (!c.readsTheArea) {
                // The identification the call starts with and nothing more: the status and the configuration.
                EXPECT_TRUE(log[i].command == kStatus || (log[i].command == kRead && log[i].Word("address") == 0u))
                    << log[i].line;
            }
        }
        EXPECT_EQ(areaReads > 0, c.readsTheArea) << LogText();
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

// The collector gives no current readings (0x20000036, the caller's records as they were) and no readings of its
// own: each readings call on its handle answers 0 with no error and reads nothing of the data area; the readings
// are the groups'. Nothing is written.
TEST_F(Type11Collector, NoCurrentReadingsAndNoReadingsOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(Connect(Collector({kLoggers[1]})));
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
    EXPECT_EQ(CountOf(kDataRead), 0u) << LogText();
    EXPECT_EQ(Writes(), 0u) << LogText();
}

} // namespace
