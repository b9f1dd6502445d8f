// The type-11 collector's device object in the test's process, off any line: its read side holds what a collector
// answered (its status reply, its configuration block and its data area, the groups built by the collector
// simulator's own builder from type-3 scenarios), and the device serves its operations from it as it does for a
// loaded data file.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type11/Type11Device.h"
#include "devices/loggers/type11/Type11Model.h"
#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3Model.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type11/Type11Testing.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace type11test;
using test::ScopedConnection;

constexpr uint32_t kStaleCode = 0x20000001;
// A collector of hardware 1.0: no data-area read of its own, the data area from 8736.
constexpr uint32_t kDataStart = Type5SeriesModel::kLogStartOld;

// The status reply as the block keeps it: the echo 0x11, hardware major and minor, model id, status bits,
// voltage, two reserved bytes and the group count, most significant byte first; cut to `length` bytes.
ByteBuffer StatusReply(uint16_t groups, uint32_t length = Type5SeriesModel::kStatusLength) {
    Bytes bytes = {Type5SeriesModel::kCommandStatus, 1, 0, 0, 0x01, 60, 0, 0, static_cast<uint8_t>(groups >> 8),
                   static_cast<uint8_t>(groups)};
    bytes.resize(length);
    return Block(kAreaKeyed, Type5SeriesModel::kCommandStatus, bytes);
}

// The configuration block of a collector whose data area is `size` bytes: the model word, the data version.
Bytes Configuration(uint32_t size, uint8_t modelWord = 1, uint8_t dataMajor = 0, uint8_t dataMinor = 0) {
    Bytes config(Type5SeriesModel::kConfigLength, 0);
    const uint8_t serial[4] = {0x52, 0x17, 0x03, 0x98};
    std::memcpy(config.data(), serial, sizeof serial);
    config[14] = modelWord; // item 34
    config[34] = dataMajor; // item 17
    config[35] = dataMinor; // item 18
    const char text[] = "Cold chain";
    std::memcpy(config.data() + 50, text, sizeof text - 1);
    platform::StoreLE32(config.data() + 198, size); // item 29
    return config;
}

// A type-11 device made by the factory, with its frame format and model, on an off-line record.
struct Collector {
    Collector() : device(DeviceBaseFactory(record.get(), 11)) {
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(device->CreateInfoObject(), 1);
        EXPECT_EQ(device->CreateModel(), 1);
    }
    Type11Device* operator->() const { return static_cast<Type11Device*>(device.get()); }
    Type5DeviceState& State() const { return *dynamic_cast<Type5DeviceState*>(device->State()); }
    void Reply(uint16_t groups, uint32_t length = Type5SeriesModel::kStatusLength) {
        ByteBuffer block = StatusReply(groups, length);
        (*this)->OnReply(block, nullptr);
    }
    // What the collector holds: its status reply, its configuration and its data area.
    void Store(uint16_t groups, const Bytes& config, const Bytes& area) {
        for (ByteBuffer block : {StatusReply(groups), Block(Type5SeriesModel::kAreaConfig, 0, config),
                                 Block(Type5SeriesModel::kAreaLog, kDataStart, area)}) {
            ASSERT_TRUE(device->ReadSide().StoreBlock(block));
            ASSERT_TRUE(device->WriteSide().StoreBlock(block));
        }
    }
    // The same, then the version read a handle starts with, which tells the model the data area's size.
    void Load(uint16_t groups, const Bytes& area) {
        Store(groups, Configuration(static_cast<uint32_t>(area.size())), area);
        ASSERT_EQ(device->GetVersionInfo(nullptr, 0), 1) << std::hex << record->errorCode;
        ASSERT_EQ((*this)->GroupCount(), groups);
    }

    ScopedConnection record;
    std::unique_ptr<DeviceBase> device;
};

// A data area of `size` bytes holding the groups one after the other; zeros after them.
Bytes AreaOf(const std::vector<Bytes>& groups, uint32_t size = 4096) {
    Bytes area;
    for (const Bytes& group : groups) {
        area.insert(area.end(), group.begin(), group.end());
    }
    area.resize(std::max<size_t>(size, area.size()), 0);
    return area;
}

TEST(Type11Device, IsASeriesDeviceFramedWithItsOwnLeadByte) {
    Collector device;
    EXPECT_EQ(device->DeviceType(), 11u);
    EXPECT_EQ(device->DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
    EXPECT_EQ(device->GetChecksumType(), 6u);
    ASSERT_NE(device->Format(), nullptr);
    EXPECT_EQ(device->Format()->GetLeadByte(), 0xAB);
    EXPECT_EQ(device->Format()->GetReplyHeaderLength(), 1u);
    ASSERT_NE(dynamic_cast<Type11Model*>(device->Model()), nullptr);
    EXPECT_EQ(static_cast<Type11Model*>(device->Model())->ReadSide(), &device->ReadSide());
    EXPECT_EQ(device->State()->StatusBits(), 0u);
    EXPECT_STREQ(device.State().passwordText, "");
}

// Neither current readings (refused: 0x20000036) nor a readings download of its own (0, no code: the readings
// are the groups').
TEST(Type11Device, ReadsNoReadingsOfItsOwn) {
    Collector device;
    device.Load(1, AreaOf({Group(Scenario("logger3-v0.txt"))}));
    device.record->errorCode = kStaleCode;
    uint32_t flags = 0;
    EXPECT_EQ(device->GetCurrentReadings(nullptr, &flags), 0);
    EXPECT_EQ(device.record->errorCode, kErrorNotSupported);
    device.record->errorCode = kStaleCode;
    uint8_t readings[64] = {64};
    EXPECT_EQ(device->GetReadings(0, readings, 0, 0, 10, 10, 0), 0);
    EXPECT_EQ(device.record->errorCode, kStaleCode) << "no code of its own";
    EXPECT_EQ(readings[1], 0) << "nothing written";
}

// Groups are numbered from 1 up to the count the last status reply gave; 0 lets go of the selection. A reply
// with fewer groups moves the selection to its last.
TEST(Type11Device, SelectsAGroupUpToTheCountTheCollectorGave) {
    Collector device;
    EXPECT_EQ(device->ClearStatusWord(1), 0) << "no group known before a status reply";
    device.Reply(3);
    struct Step {
        uint32_t group;
        int32_t answer;
        uint32_t selection;
    };
    for (const Step& step : {Step{3, 1, 3}, Step{4, 0, 3}, Step{0, 1, 0}, Step{1, 1, 1}}) {
        SCOPED_TRACE(step.group);
        device.record->errorCode = 0;
        EXPECT_EQ(device->ClearStatusWord(step.group), step.answer);
        EXPECT_EQ(device->StatusWord(), step.selection);
        EXPECT_EQ(device.record->errorCode, step.answer == 0 ? kErrorNotSupported : 0u);
    }
    ASSERT_EQ(device->ClearStatusWord(3), 1);
    device.Reply(2);
    EXPECT_EQ(device->StatusWord(), 2u);
    device.Reply(0);
    EXPECT_EQ(device->StatusWord(), 0u);
    device.Reply(9, 5); // too short to tell a count
    EXPECT_EQ(device->GroupCount(), 0u);
}

// The version read: model words 1 and 2 with data version 0.0 or 0.1 are a collector; the rest is refused with
// the code that says why.
TEST(Type11Device, TellsItsVersionOrWhyItIsRefused) {
    struct Case {
        uint8_t word, dataMajor, dataMinor;
        uint32_t code; // 0: accepted
        const char* context;
    };
    for (const Case& c :
         {Case{1, 0, 0, 0, ""}, Case{2, 0, 1, 0, ""}, Case{3, 0, 0, kErrorDeviceTypeNotSupported, ""},
          Case{0, 0, 0, kErrorDeviceTypeNotSupported, ""}, Case{1, 0, 2, kErrorInitialisedVersion, "0.2"},
          Case{2, 1, 1, kErrorInitialisedVersion, "1.1"}}) {
        SCOPED_TRACE(std::to_string(c.word) + " " + c.context);
        Collector device;
        device.Store(0, Configuration(256, c.word, c.dataMajor, c.dataMinor), Bytes(256, 0));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {};
        platform::StoreLE32(version, sizeof version);
        EXPECT_EQ(device->GetVersionInfo(version, 0), c.code == 0 ? 1 : 0);
        EXPECT_EQ(device.record->errorCode, c.code) << std::hex << device.record->errorCode;
        if (c.code == 0) {
            EXPECT_EQ(platform::LoadLE32(version + 4), 11u);
        } else if (c.code == kErrorInitialisedVersion) {
            EXPECT_STREQ(device.record->errorContext, c.context);
        }
    }
}

// The password and its flag: HasPassword answers the data-group level 4359 while the flag is set.
TEST(Type11Device, HasPasswordFollowsTheFlagThePasswordWasSetWith) {
    Collector device;
    device.Load(0, Bytes(512, 0));
    ASSERT_EQ(device->SetPassword("4711", -1, 1, 0), 1) << std::hex << device.record->errorCode;
    EXPECT_EQ(device->HasPassword(), 4359u);
    char text[32] = {};
    ASSERT_EQ(device->GetPassword(text, 0, sizeof text, 0), 1);
    EXPECT_STREQ(text, "4711");
    ASSERT_EQ(device->SetPassword("open", -1, 0, 0), 1);
    EXPECT_EQ(device->HasPassword(), 0u);

    // No room for even the terminator: said, nothing written.
    text[0] = 'x';
    device.record->errorCode = 0;
    EXPECT_EQ(device->GetPassword(text, 0, 0, 0), 0);
    EXPECT_EQ(device.record->errorCode, kErrorBadArgument);
    EXPECT_EQ(text[0], 'x');
    // A password longer than the collector keeps (12 characters) is refused before anything is kept.
    device.record->errorCode = 0;
    EXPECT_EQ(device->SetPassword("0123456789abc", -1, 1, 0), 0);
    EXPECT_EQ(device.record->errorCode, kErrorInvalidItem);
    EXPECT_STREQ(device.State().passwordText, "open");
    EXPECT_EQ(device->HasPassword(), 0u);
}

// Every way GetDataGroup can fail answers no device, the code that says why, and leaves the handle answering as
// the collector itself.
TEST(Type11Device, AGroupThatCannotBeHandedOutGivesNoDeviceAndNoSelection) {
    const Bytes good = Group(Scenario("logger3-v1.txt"));
    ASSERT_FALSE(good.empty());
    const uint32_t countAt = kGroupFixed + 23;
    Bytes corrupt = good;
    corrupt[good.size() / 2] ^= 0x40;
    Bytes noLength = good;
    SetLength(noLength, 0);
    Bytes kind2 = good;
    kind2[0] = 2;
    Reseal(kind2);
    Bytes tooMany = good;
    platform::StoreBE16(tooMany.data() + countAt, static_cast<uint16_t>(good.size()));
    Reseal(tooMany);
    Bytes headerCut = Resized(good, kGroupFixed + 30);
    Reseal(headerCut);
    Bytes noChecksum = Group(Scenario("logger3-v1.txt"), false);

    struct Case {
        const char* name;
        std::vector<Bytes> groups;
        uint16_t count; // the count the status reply gives
        uint32_t group; // the group asked for
        uint32_t code;
    };
    const Case cases[] = {
        {"a group beyond the count", {good}, 1, 2, kErrorNotSupported},
        {"group 0", {good}, 1, 0, kErrorBadArgument},
        {"a group whose checksum does not match", {corrupt}, 1, 1, kErrorDataGroupCorrupt},
        {"a group stored without its checksum", {noChecksum}, 1, 1, kErrorDataGroupCorrupt},
        {"a group header with length 0", {noLength, good}, 2, 2, kErrorDataGroupMissing},
        {"a group the data area does not hold", {good}, 2, 2, kErrorDataGroupMissing},
        {"a group of another kind", {kind2}, 1, 1, kErrorDataSegmentVersion},
        {"more readings than the group holds", {tooMany}, 1, 1, kErrorDataGroupMissing},
        {"a group shorter than its header", {headerCut}, 1, 1, kErrorDataGroupMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collector device;
        device.Load(c.count, AreaOf(c.groups));
        ScopedConnection groupRecord;
        device.record->errorCode = 0;
        EXPECT_EQ(device->GetDataGroup(groupRecord.get(), c.group, 0, 0), nullptr);
        EXPECT_EQ(device.record->errorCode, c.code) << std::hex << device.record->errorCode;
        EXPECT_EQ(device->StatusWord(), 0u);
    }
}

class RecordProbe final : public Type11Device {
public:
    using Type11Device::GroupDeviceType;
    using Type11Device::Type11Device;
};

// Every group is parsed as a type-3 logger's: a group's record that names another device type is refused, never
// handed out as that type; one that names none (the type-3 decode leaves the word alone) is a type-3 logger's.
TEST(Type11Device, AGroupIsHandedOutOnlyAsATypeThreeLogger) {
    ScopedConnection record;
    RecordProbe device(record.get());
    uint8_t information[kInformationRecordSize] = {};
    platform::StoreLE32(information, sizeof information);
    struct Case {
        uint32_t named;
        uint32_t type; // 0: refused
    };
    for (const Case c : {Case{0, 3}, Case{3, 3}, Case{7, 0}, Case{1, 0}, Case{11, 0}}) {
        SCOPED_TRACE(c.named);
        platform::StoreLE32(information + 4, c.named);
        record->errorCode = 0;
        EXPECT_EQ(device.GroupDeviceType(information), c.type);
        EXPECT_EQ(record->errorCode, c.type == 0 ? kErrorDataSegmentVersion : 0u);
    }
}

// Each group becomes a type-3 device object holding the group's memory, which answers as that logger: the last
// group is reachable, and a group behind a corrupted one still reads.
TEST(Type11Device, AGroupBecomesATypeThreeDevice) {
    const Bytes first = Group(Scenario("logger3-v0.txt"));
    const Bytes second = Group(Scenario("logger3-v3-wrapped.txt"));
    Bytes corrupt = first;
    corrupt[first.size() - 3] ^= 0x01;
    for (const bool withInformation : {false, true}) {
        SCOPED_TRACE(withInformation);
        Collector device;
        device.Load(2, AreaOf({corrupt, second}, 8192));
        ScopedConnection groupRecord;
        std::unique_ptr<DeviceBase> group = device->GetDataGroup(groupRecord.get(), 2, withInformation ? 1 : 0, 0);
        ASSERT_NE(group, nullptr) << std::hex << device.record->errorCode << " " << device.record->errorContext;
        EXPECT_NE(dynamic_cast<Type3Device*>(group.get()), nullptr);
        EXPECT_EQ(group->Owner(), groupRecord.get());
        EXPECT_EQ(device->StatusWord(), 0u) << "the handle answers as the collector again";

        uint8_t version[KX_VERSION_RECORD_SIZE] = {};
        platform::StoreLE32(version, sizeof version);
        ASSERT_EQ(group->GetVersionInfo(version, 0), 1) << std::hex << groupRecord->errorCode;
        EXPECT_EQ(platform::LoadLE32(version + 4), 3u);
        char serial[17] = {};
        ASSERT_EQ(group->GetSerialText(serial, sizeof serial, 0), 1) << std::hex << groupRecord->errorCode;
        EXPECT_STREQ(serial, "M05FF0042");

        // The group's device gives the logger's clock as the collector took it (the scenario's clock), stored
        // with the group: a device answered from memory has no exchange time of its own.
        uint8_t information[264] = {};
        platform::StoreLE32(information, sizeof information);
        InformationRequest request;
        request.information = information;
        ASSERT_EQ(group->GetInfo(&request, 0), 1) << std::hex << groupRecord->errorCode;
        const uint8_t* clock = information + 28;
        EXPECT_EQ(platform::LoadLE16(clock), 2025);    // year
        EXPECT_EQ(platform::LoadLE16(clock + 2), 9);   // month
        EXPECT_EQ(platform::LoadLE16(clock + 6), 21);  // day
        EXPECT_EQ(platform::LoadLE16(clock + 8), 18);  // hour
        EXPECT_EQ(platform::LoadLE16(clock + 10), 40); // minute
    }
}

// A caller's readings record of kind 2 (value, status, time) with room for `room` entries.
struct TimedReadings {
    static constexpr uint32_t kEntry = 26;
    explicit TimedReadings(uint32_t room) : entries(size_t{room} * kEntry, 0xEE) {
        platform::StoreLE32(record, sizeof record);
        platform::StoreLE16(record + offsetof(KxReadingsRecord, timedScale), kScaleCelsius);
        uint8_t* array = entries.data();
        std::memcpy(record + offsetof(KxReadingsRecord, timedEntries), &array, sizeof array);
    }
    uint32_t Count() const { return platform::LoadLE32(record + offsetof(KxReadingsRecord, count)); }
    double Value(uint32_t i) const { return std::bit_cast<double>(platform::LoadLE64(entries.data() + i * kEntry)); }
    uint16_t Status(uint32_t i) const { return platform::LoadLE16(entries.data() + i * kEntry + 8); }
    DateTimeValue Time(uint32_t i) const {
        const uint8_t* at = entries.data() + i * kEntry + 10;
        DateTimeValue time{};
        time.year = platform::LoadLE16(at);
        time.month = platform::LoadLE16(at + 2);
        time.day = platform::LoadLE16(at + 6);
        time.hour = platform::LoadLE16(at + 8);
        time.minute = platform::LoadLE16(at + 10);
        time.second = platform::LoadLE16(at + 12);
        return time;
    }

    uint8_t record[KX_READINGS_RECORD_SIZE] = {};
    std::vector<uint8_t> entries;
};

// The type-3 sensor's reading of a stored byte in Celsius, to one decimal.
double Celsius(ConnectionRecord* connection, uint8_t code, uint8_t raw) {
    std::unique_ptr<Channel> sensor = ChannelFactory(connection, kChannelTemperature, 3);
    EXPECT_TRUE(sensor && sensor->SetSubcode(code));
    double value = 0;
    uint16_t status = 0;
    sensor->ReadValue(&status, &value, raw, nullptr);
    ConvertTemperature(value, kScaleCelsius, sensor->GetUnit());
    return RoundToDecimals(value, 1);
}

// A group's device reads the readings the group carries, oldest first, each the type-3 sensor's reading of the
// stored byte, one interval apart, the newest at the time the logger took it: a plain run, a whole ring and a ring
// of which the collector kept fewer readings than the ring held.
TEST(Type11Device, AGroupsDeviceReadsTheReadingsTheGroupCarries) {
    struct Case {
        const char* name;
        std::string scenario;
        uint8_t sensor;
        uint32_t minutes; // the interval
        bool zone;        // the logger keeps a time zone: the times may be shifted by it
    };
    const Case cases[] = {
        {"a plain run", Scenario("logger3-v0.txt"), 3, 10, false},
        {"a whole ring", Scenario("logger3-v3-wrapped.txt"), 2, 15, true},
        {"a partial ring", kPartialRing, 3, 10, false},
    };
    std::vector<Bytes> groups;
    for (const Case& c : cases) {
        groups.push_back(Group(c.scenario));
    }
    Collector device;
    device.Load(static_cast<uint16_t>(groups.size()), AreaOf(groups, 8192));
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::string error;
        const auto scenario = tools::logger3::ReadLogger3Scenario(c.scenario, error);
        ASSERT_TRUE(scenario) << error;
        const tools::logger3::Logger3Instrument logger(*scenario, kNowMs);
        const tools::collector11::GroupContents kept =
            tools::collector11::ContentsOf(logger.Memory(), logger.StatusPayload(kNowMs));
        const auto count = static_cast<uint32_t>(kept.readings.size());

        ScopedConnection groupRecord;
        std::unique_ptr<DeviceBase> group = device->GetDataGroup(groupRecord.get(), k + 1, 1, 0);
        ASSERT_NE(group, nullptr) << std::hex << device.record->errorCode << " " << device.record->extendedError;
        // The handle made for the group asks its version first.
        ASSERT_EQ(group->GetVersionInfo(nullptr, 0), 1) << std::hex << groupRecord->errorCode;
        TimedReadings readings(2100);
        ASSERT_EQ(group->GetReadings(2, readings.record, 0, 0, 0xFFFFFFFF, 0, 0), 1)
            << std::hex << groupRecord->errorCode;
        ASSERT_EQ(readings.Count(), count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(readings.Status(i) & 0xC000, 0) << i;
            ASSERT_DOUBLE_EQ(readings.Value(i), Celsius(groupRecord.get(), c.sensor, kept.readings[i])) << i;
            ASSERT_EQ(readings.Time(i).SecondsBetween(readings.Time(0)), int64_t{i} * c.minutes * 60) << i;
        }
        if (!c.zone) {
            const uint64_t newest = logger.Memory().ItemValue(18).value_or(0);
            const DateTimeValue expected = Type3Model::TimeOfCount(
                static_cast<uint16_t>(1990 + logger.Memory().YearOffset()), static_cast<uint32_t>(newest), 0);
            EXPECT_EQ(readings.Time(count - 1).SecondsBetween(expected), 0);
        }
    }
}

} // namespace
} // namespace kx
