// The type-11 collector's line going wrong and its groups damaged, through the loaded library (port 131): each
// fault kx-collector11 can put into its reply to a status request and to a data-area read met by
// Kestralogix_GetDataGroup, once and every time, with the code the call ends with and the requests the collector
// heard; groups that lie about themselves (a bad CRC, length 0, length 5, another record kind under a CRC that
// holds), each failing with its code while the whole groups beside it still decode.
#include "tests/library/devices/loggers/type11/Collector11ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx::test::collector11api;
namespace sim = kx::tools::collector11;

// Small type-3 loggers: four readings of layout 3, two of layout 0, one of layout 1.
const char* const kSmall[] = {
    ("firmware 1.3\nserial \"M01000001\"\nclock 2026-03-05T10:07:00\nfirst 2026-03-05T08:00:00\n"
     "reading 20 21 22 23\n"),
    "firmware 1.0\nserial \"V01000002\"\nclock 2026-03-05T10:07:00\nfirst 2026-03-05T08:00:00\nreading 30 31\n",
    "firmware 1.1\nserial \"M01000003\"\nclock 2026-03-05T10:07:00\nfirst 2026-03-05T08:00:00\nreading 40\n",
};
const std::vector<std::string> kThree(std::begin(kSmall), std::end(kSmall));

// Where a fault is put, and the GetDataGroup call for the second group that meets it: the first status request,
// the identification's question, asked once (a faulty answer means no collector is found there); the second, of
// the version query that follows it, whose reply the group's information read and the about read that names the
// collector in the password entries take as well (the same call read it); the first data-area read. The codes and tries
// the call ends with when the fault comes every time (and, for the identification, once), in the order of kKinds (the
// kinds that garble or drop the reply), counted from the faulty request on. A status reply whose CRC fails is asked for
// four times, a read's reply too; one that does not come, comes cut, or whose echo is garbled, three times.
struct Place {
    const char* name;
    uint8_t command;
    const char* selector;
    uint32_t occurrence;
    bool identifies;
    uint32_t codes[5];
    size_t tries[5];
};
const Place kPlaces[] = {
    {"identification", kStatus, "11", 1, true, {kNoReply, kChecksum, kChecksum, kReplySize, kNoReply}, {1, 1, 1, 1, 1}},
    {"information", kStatus, "11", 2, false, {kNoReply, kChecksum, kChecksum, kReplySize, kNoReply}, {3, 4, 4, 3, 3}},
    {"data-area read", kDataRead, "DD", 1, false, {kNoReply, kEcho, kChecksum, kReplySize, kNoReply}, {3, 3, 4, 3, 3}},
};

// The faults: five that garble or drop the reply (the lead byte flipped: no reply starts; bit 20, in the status
// reply the hardware version, in a read's reply its echoed address; the CRC spoilt; the reply cut to 4 bytes; no
// reply), then two the library reads through (bytes before and after the reply).
const char* const kKinds[] = {"flip-bit 0", "flip-bit 20", "bad-checksum", "short 4",
                              "silence",    "noise 00 17", "extra 01"};

class Type11CollectorFaults : public Collector11ThroughTheLibrary {
protected:
    Type11CollectorFaults() : Collector11ThroughTheLibrary(131) {}

    // The second group, and the serial number its handle reads (empty without a handle).
    int32_t Meet(std::string& serial) {
        DeviceHandle* group = nullptr;
        const int32_t made = getDataGroup(handle, &group, 1, 1, 0);
        if (group != nullptr) {
            serial = Serial(group);
            closeDevice(group);
        }
        return made;
    }

    void EachFaultOn(const Place& place, bool once);
};

void Type11CollectorFaults::EachFaultOn(const Place& place, bool once) {
    // A clean run, for the requests a successful call makes.
    ASSERT_NO_FATAL_FAILURE(Connect(Collector(kThree)));
    std::string serial;
    ASSERT_EQ(Meet(serial), 1) << Why();
    ASSERT_EQ(serial, "V01000002");
    const size_t clean = CountOf(place.command);
    ASSERT_GE(clean, place.occurrence) << LogText();

    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const std::string rule = std::string("fault ") + place.selector + " " + std::to_string(place.occurrence) +
                                 (once ? " " : "+ ") + kKinds[k] + "\n";
        SCOPED_TRACE(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(Collector(kThree, rule)));
        serial.clear();
        const int32_t answer = Meet(serial);
        const uint32_t error = LastError();
        const size_t heard = CountOf(place.command);
        const bool garbles = k < std::size(place.codes);
        EXPECT_EQ(Writes(), 0u) << LogText();
        if (!garbles || (once && !place.identifies)) {
            EXPECT_EQ(answer, 1) << Why();
            EXPECT_EQ(error, 0u) << Why();
            EXPECT_EQ(serial, "V01000002") << "read through the fault";
            EXPECT_EQ(heard, clean + (garbles ? 1 : 0)) << LogText();
            continue;
        }
        EXPECT_EQ(answer, 0) << LogText();
        EXPECT_EQ(error, place.codes[k]) << Why();
        EXPECT_EQ(heard, place.occurrence - 1 + place.tries[k]) << LogText();
    }
}

// Each place once and every time; a fault in the identification's question is met alike either way, so it runs
// once.
TEST_F(Type11CollectorFaults, EachFaultInTheIdentification) {
    EachFaultOn(kPlaces[0], false);
}
TEST_F(Type11CollectorFaults, EachFaultOnTheInformationReadsStatusRequest) {
    EachFaultOn(kPlaces[1], true);
    EachFaultOn(kPlaces[1], false);
}
// The about read that names the collector once the group has been read asks the collector nothing: the call has
// its status reply already. A fault on every status request after the version query's is never met.
TEST_F(Type11CollectorFaults, TheReadThatNamesTheCollectorAsksNothingMore) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(Connect(Collector(kThree, std::string("fault 11 3+ ") + kind + "\n")));
        std::string serial;
        EXPECT_EQ(Meet(serial), 1) << Why();
        EXPECT_EQ(serial, "V01000002");
        EXPECT_EQ(CountOf(kStatus), 2u) << LogText();
    }
}
TEST_F(Type11CollectorFaults, EachFaultOnADataAreaRead) {
    EachFaultOn(kPlaces[2], true);
    EachFaultOn(kPlaces[2], false);
}

// Groups that cannot be had, each the middle one of three small groups: a CRC that does not hold (0x2000003E); a
// length field of 0 (0x2000003F: the walk ends there, so the group after it is not found either); a length of 5,
// shorter than a group's fixed parts (0x2000003F; the walk then lands inside it, so what follows is no group);
// record kind 2 under a CRC that holds (0x20000030). Index 3, past the count: 0x20000036. Each whole group before
// and after a damaged one still decodes as its logger, and the collector's own handle answers as the collector
// after every failure. Nothing is written.
TEST_F(Type11CollectorFaults, DamagedGroupsFailWhileTheirNeighboursDecode) {
    constexpr uint32_t kAnyFailure = 1; // no handle, whatever the code
    struct Case {
        const char* name;
        std::string option; // the middle group's `group` options
        uint32_t codes[4];  // the codes of indexes 0-3 (0: decodes)
    };
    const Case cases[] = {
        {"a CRC that does not hold", "crc 0x1234", {0, kGroupCorrupt, 0, kNotSupported}},
        {"length 0", "length 0", {0, kGroupMissing, kGroupMissing, kNotSupported}},
        {"length 5", "length 5", {0, kGroupMissing, kAnyFailure, kNotSupported}},
        {"record kind 2", "kind 2", {0, kGroupKind, 0, kNotSupported}},
    };
    const char* const serials[] = {"M01000001", "V01000002", "M01000003"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string option = c.option;
        if (option == "kind 2") {
            // Another record kind under a CRC that holds for it: the group as the simulator builds it, its first
            // byte 2, its CRC made again by the simulator's own code.
            std::string error;
            const std::optional<sim::Collector11Scenario> scenario =
                sim::ReadCollector11Scenario(Collector(kThree), error);
            ASSERT_TRUE(scenario) << error;
            const std::optional<std::vector<Bytes>> built = sim::BuildGroups(*scenario, 0, error);
            ASSERT_TRUE(built) << error;
            Bytes middle = (*built)[1];
            middle[0] = 2;
            option += " crc " + std::to_string(sim::Type6Crc(middle.data(), middle.size() - 2));
        }
        ASSERT_NO_FATAL_FAILURE(Connect(Collector(kThree, "", {"", option, ""})));
        for (uint32_t index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            uint32_t code = 0;
            DeviceHandle* group = Group(index, code);
            if (c.codes[index] != 0) {
                EXPECT_EQ(group, nullptr);
                if (c.codes[index] == kAnyFailure) {
                    EXPECT_NE(code, 0u);
                } else {
                    EXPECT_EQ(code, c.codes[index]) << Why();
                }
                closeDevice(group);
                EXPECT_EQ(Serial(handle), kSerial) << Why();
                continue;
            }
            ASSERT_NE(group, nullptr) << Why();
            EXPECT_EQ(Serial(group), serials[index]);
            closeDevice(group);
        }
        EXPECT_EQ(Writes(), 0u) << LogText();
    }
}

} // namespace
