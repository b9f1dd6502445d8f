// The type-5 and type-9 device objects in the test's process, off any line: the device's read side holds what a
// logger answered (its status reply, its configuration block and its log memory, the data groups built by the
// simulator's own code), and the device serves its operations from it as it does for a loaded data file.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesDevice.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type5/Logger5Groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStaleCode = 0x20000001;
// A type-5 logger of hardware 1.0: no log read command of its own, the log from 8736.
constexpr uint32_t kLogStart = Type5SeriesModel::kLogStartOld;

// The status reply as the block keeps it: the echo 0x11, hardware major and minor, model id, status bits,
// voltage, two reserved bytes and the group count, most significant byte first; cut to `length` bytes.
ByteBuffer StatusReply(uint16_t groups, uint32_t length = Type5SeriesModel::kStatusLength, uint8_t major = 1,
                       uint8_t minor = 0) {
    Bytes bytes = {Type5SeriesModel::kCommandStatus, major, minor, 0, 0x01, 60, 0, 0, static_cast<uint8_t>(groups >> 8),
                   static_cast<uint8_t>(groups)};
    bytes.resize(length);
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type5SeriesModel::kCommandStatus;
    block.regionLength = length;
    EXPECT_TRUE(block.Append(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return block;
}

ByteBuffer AreaBlock(uint32_t kind, uint32_t address, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = kind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(bytes.size());
    EXPECT_TRUE(block.Append(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return block;
}

// The configuration block of a logger named 0701-A5C whose log memory is `logSize` bytes: model word 1, data
// version 0.0, item 7 its description.
Bytes Configuration(uint32_t logSize) {
    Bytes config(Type5SeriesModel::kConfigLength, 0);
    const uint8_t serial[4] = {0x07, 0x01, 0xA5, 0x0C};
    std::memcpy(config.data(), serial, sizeof serial);
    config[14] = 1; // item 34, the model word
    const char text[] = "Cold store";
    std::memcpy(config.data() + 50, text, sizeof text - 1);
    platform::StoreLE32(config.data() + 198, logSize); // item 29
    return config;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A type-5 or type-9 device made by the factory, with its frame format and model, on an off-line record.
struct SeriesDevice {
    explicit SeriesDevice(uint32_t type) : device(DeviceBaseFactory(record.get(), type)) {
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(device->CreateInfoObject(), 1);
        EXPECT_EQ(device->CreateModel(), 1);
    }
    Type5SeriesDevice& operator*() const { return static_cast<Type5SeriesDevice&>(*device); }
    Type5SeriesDevice* operator->() const { return static_cast<Type5SeriesDevice*>(device.get()); }
    Type5DeviceState& State() const { return *dynamic_cast<Type5DeviceState*>(device->State()); }
    // The status reply seen by the device, as after a read.
    void Reply(uint16_t groups, uint32_t length = Type5SeriesModel::kStatusLength) {
        ByteBuffer block = StatusReply(groups, length);
        (*this)->OnReply(block, nullptr);
    }
    // What the logger holds: its status reply, its configuration and its log memory; then the version read a
    // handle starts with, which tells the model the log's size.
    void Load(uint16_t groups, const Bytes& log) {
        for (ByteBuffer block :
             {StatusReply(groups),
              AreaBlock(Type5SeriesModel::kAreaConfig, 0, Configuration(static_cast<uint32_t>(log.size()))),
              AreaBlock(Type5SeriesModel::kAreaLog, kLogStart, log)}) {
            ASSERT_TRUE(device->ReadSide().StoreBlock(block));
            ASSERT_TRUE(device->WriteSide().StoreBlock(block));
        }
        ASSERT_EQ(device->GetVersionInfo(nullptr, 0), 1) << std::hex << record->errorCode;
        ASSERT_EQ((*this)->GroupCount(), groups);
    }

    ScopedConnection record;
    std::unique_ptr<DeviceBase> device;
};

// A type-1 logger's group, built by the simulator from one of its scenarios.
Bytes Type1Group(const char* scenario) {
    tools::logger5::GroupSource source;
    source.embeddedType = 1;
    source.scenario = ReadText(std::string(KX_SOURCE_DIR) + "/tools/loggers/type1/scenarios/" + scenario);
    source.nowMs = 1709712000000ull; // 2024-03-06 08:00 UTC
    std::string error;
    std::optional<Bytes> group = tools::logger5::BuildGroup(source, error);
    EXPECT_TRUE(group.has_value()) << error;
    return group.value_or(Bytes{});
}

// Log memory of `size` bytes holding the groups one after the other; zeros after them.
Bytes LogOf(const std::vector<Bytes>& groups, uint32_t size) {
    Bytes log;
    for (const Bytes& group : groups) {
        log.insert(log.end(), group.begin(), group.end());
    }
    log.resize(std::max<size_t>(size, log.size()), 0);
    return log;
}

TEST(Type5SeriesDevice, FramingFlagsAndTheOperationsItHasNot) {
    for (const uint32_t type : {5u, 9u}) {
        SCOPED_TRACE(type);
        SeriesDevice device(type);
        EXPECT_EQ(device->DeviceType(), type);
        EXPECT_EQ(device->DeviceFlags(), 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes);
        EXPECT_EQ(device->GetChecksumType(), 6u);
        ASSERT_NE(device->Format(), nullptr);
        EXPECT_EQ(device->Format()->GetLeadByte(), type == 5 ? 0x15 : 0x51);
        EXPECT_EQ(device->Format()->GetReplyHeaderLength(), 1u);
        ASSERT_NE(dynamic_cast<Type5ProductModel*>(device->Model()), nullptr);
        EXPECT_EQ(device->Model()->GetFamilyCode(), type);
        EXPECT_EQ(static_cast<Type5SeriesModel*>(device->Model())->ReadSide(), &device->ReadSide())
            << "the encoder compares with what the logger holds";
        EXPECT_EQ(device->State()->StatusBits(), 0u);
        EXPECT_STREQ(device.State().passwordText, "");

        device.record->errorCode = 0;
        uint32_t flags = 0;
        EXPECT_EQ(device->GetCurrentReadings(nullptr, &flags), 0);
        EXPECT_EQ(device.record->errorCode, kErrorNotSupported);

        // No readings of its own, and that is no failure: nothing is recorded.
        device.record->errorCode = kStaleCode;
        uint8_t readings[64] = {64};
        EXPECT_EQ(device->GetReadings(0, readings, 0, 0, 10, 10, 0), 0);
        EXPECT_EQ(device.record->errorCode, kStaleCode);
    }
}

// Every status reply tells how many groups the logger holds; a selection above that count moves down to it.
TEST(Type5SeriesDevice, TheStatusReplyCountsTheGroupsAndHoldsTheSelectionToThem) {
    struct Case {
        const char* name;
        uint16_t before;    // the count of an earlier reply
        uint32_t selected;  // the group selected then
        uint16_t reported;  // the count of the new reply
        uint32_t length;    // its length
        uint16_t count;     // the count afterwards
        uint32_t selection; // the selection afterwards
    };
    const Case cases[] = {
        {"the last group stays selected", 3, 2, 2, 10, 2, 2},
        {"a group beyond the count moves to the last", 3, 3, 2, 10, 2, 2},
        {"no groups left: no selection", 3, 2, 0, 10, 0, 0},
        {"more groups: the selection stays", 2, 2, 300, 10, 300, 2},
        {"a reply without the count bytes tells nothing", 3, 3, 1, 9, 3, 3},
        {"a reply of 5 bytes tells nothing", 3, 3, 1, 5, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesDevice device(5);
        device.Reply(c.before);
        ASSERT_EQ(device->ClearStatusWord(c.selected), 1);
        device.Reply(c.reported, c.length);
        EXPECT_EQ(device->GroupCount(), c.count);
        EXPECT_EQ(device->StatusWord(), c.selection);
    }

    // Blocks that are no status reply leave the count alone, even with 0x11 in front: a log chunk, and a read
    // reply of other bytes.
    SeriesDevice device(9);
    device.Reply(4);
    ASSERT_EQ(device->ClearStatusWord(4), 1);
    ByteBuffer chunk = AreaBlock(Type5SeriesModel::kAreaLog, 0, Bytes{0x11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    device->OnReply(chunk, nullptr);
    ByteBuffer other = StatusReply(1);
    other.Data()[0] = Type5SeriesModel::kCommandRead;
    device->OnReply(other, nullptr);
    EXPECT_EQ(device->GroupCount(), 4u);
    EXPECT_EQ(device->StatusWord(), 4u);
}

TEST(Type5SeriesDevice, AGroupIsSelectedUpToTheCountTheLoggerGave) {
    SeriesDevice device(5);
    device.Reply(3);
    struct Step {
        uint32_t group;
        int32_t answer;
        uint32_t selection;
    };
    // 3 is the last group; 4 is refused and the selection stays as it was; 0 always lets go.
    for (const Step& step : {Step{3, 1, 3}, Step{4, 0, 3}, Step{0, 1, 0}, Step{1, 1, 1}, Step{0xFFFFFFFF, 0, 1}}) {
        SCOPED_TRACE(step.group);
        device.record->errorCode = 0;
        EXPECT_EQ(device->ClearStatusWord(step.group), step.answer);
        EXPECT_EQ(device->StatusWord(), step.selection);
        EXPECT_EQ(device.record->errorCode, step.answer == 0 ? kErrorNotSupported : 0u);
    }

    // Before any status reply the logger holds no group the device knows of.
    SeriesDevice fresh(9);
    EXPECT_EQ(fresh->ClearStatusWord(1), 0);
    EXPECT_EQ(fresh->ClearStatusWord(0), 1);
}

// The logger keeps 12 characters of password (capability 26): a longer one would be cut when written.
constexpr uint32_t kLoggerPassword = 12;

TEST(Type5SeriesDevice, APasswordTooLongForTheLoggerIsRefusedBeforeAnythingIsKept) {
    SeriesDevice device(5);
    uint16_t longest = 0;
    ASSERT_TRUE(device->Model()->QueryCapability(26, &longest));
    ASSERT_EQ(longest, kLoggerPassword);
    std::strcpy(device.State().passwordText, "old");
    device.State().SetStatusBits(kType5PasswordSet);
    const std::string tooLong(Type5SeriesDevice::kPasswordMaximum + 1, 'x');
    const std::string oneTooMany(kLoggerPassword + 1, 'y');
    struct Case {
        const char* text;
        int32_t length;
    };
    for (const Case c : {Case{tooLong.c_str(), -1}, Case{tooLong.c_str(), 0xFFFF},
                         Case{tooLong.c_str(), static_cast<int32_t>(tooLong.size())}, Case{oneTooMany.c_str(), -1},
                         Case{tooLong.c_str(), static_cast<int32_t>(kLoggerPassword + 1)}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.length));
        device.record->errorCode = 0;
        EXPECT_EQ(device->SetPassword(c.text, c.length, 0, 0), 0);
        EXPECT_EQ(device.record->errorCode, kErrorInvalidItem);
        EXPECT_STREQ(device.State().passwordText, "old");
        EXPECT_EQ(device.State().StatusBits(), kType5PasswordSet);
    }
}

TEST(Type5SeriesDevice, APasswordAsLongAsTheStateKeepsIsRefusedWithoutAModelToo) {
    ScopedConnection record;
    std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), 5);
    ASSERT_NE(device, nullptr);
    const std::string tooLong(Type5SeriesDevice::kPasswordMaximum + 1, 'x');
    for (const int32_t length : {-1, static_cast<int32_t>(tooLong.size())}) {
        SCOPED_TRACE(length);
        record->errorCode = 0;
        EXPECT_EQ(device->SetPassword(tooLong.c_str(), length, 1, 0), 0);
        EXPECT_EQ(record->errorCode, kErrorInvalidItem);
        EXPECT_STREQ(dynamic_cast<Type5DeviceState*>(device->State())->passwordText, "");
        EXPECT_EQ(device->State()->StatusBits(), 0u);
    }
}

// A write that does not happen (here: a device whose model was never made) leaves the password as it was.
TEST(Type5SeriesDevice, APasswordWhoseWriteFailsIsNotKept) {
    ScopedConnection record;
    std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), 9);
    ASSERT_NE(device, nullptr);
    auto* state = dynamic_cast<Type5DeviceState*>(device->State());
    ASSERT_NE(state, nullptr);
    std::strcpy(state->passwordText, "kept");
    const std::string longest(Type5SeriesDevice::kPasswordMaximum, 'p');
    EXPECT_EQ(device->SetPassword(longest.c_str(), -1, 1, 0), 0);
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_STREQ(state->passwordText, "kept");
    EXPECT_EQ(state->StatusBits(), 0u);
    // Nor can a device without a model tell its password.
    EXPECT_EQ(device->HasPassword(), 0u);
}

// The password state after a password was set with its flag and without it: the logger answers from the
// read side off the line, and the write counts as made.
TEST(Type5SeriesDevice, HasPasswordFollowsTheFlagThePasswordWasSetWith) {
    SeriesDevice device(5);
    device.Load(0, Bytes(512, 0));
    const std::string longest(kLoggerPassword, 'p');
    ASSERT_EQ(device->SetPassword(longest.c_str(), -1, 1, 0), 1) << std::hex << device.record->errorCode;
    EXPECT_EQ(device->HasPassword(), 0x1107u);
    char text[40] = {};
    ASSERT_EQ(device->GetPassword(text, 0, sizeof text, 0), 1);
    EXPECT_EQ(std::string(text), longest);
    // The configuration written holds it whole.
    ByteBuffer written;
    written.areaKind = Type5SeriesModel::kAreaConfig;
    written.regionLength = Type5SeriesModel::kConfigLength;
    ASSERT_TRUE(device->WriteSide().ReadBlock(written));
    EXPECT_EQ(static_cast<Type5SeriesModel*>(device->Model())->ItemText(written, 31), longest);
    // The caller's buffer cuts the text.
    char shortText[5] = {};
    ASSERT_EQ(device->GetPassword(shortText, 0, sizeof shortText, 0), 1);
    EXPECT_STREQ(shortText, "pppp");

    ASSERT_EQ(device->SetPassword("open", -1, 0, 0), 1);
    EXPECT_EQ(device->HasPassword(), 0u);
    ASSERT_EQ(device->GetPassword(text, 0, sizeof text, 0), 1);
    EXPECT_STREQ(text, "open");
}

TEST(Type5SeriesDevice, TheStatusOperationIsReadFromTheLogger) {
    SeriesDevice device(5);
    device.Load(2, Bytes(512, 0));
    ByteBuffer reply;
    ASSERT_EQ(device->RunOperation(&reply, 0), 1) << std::hex << device.record->errorCode;
    ASSERT_GE(reply.Length(), Type5SeriesModel::kStatusLength);
    EXPECT_EQ(reply.Data()[0], Type5SeriesModel::kCommandStatus);
    EXPECT_EQ(device->GroupCount(), 2u);

    // The identity block is the one that holds the data version.
    ByteBuffer identity;
    ASSERT_EQ(device->ReadModelBlocks(&identity, 0), 1) << std::hex << device.record->errorCode;
    EXPECT_NE(device->Model()->HasItem(identity, 18, 0), 0u);

    // The device announces the step first (progress code 5, one step); a caller who answers "stop" there
    // stops the read before it is made.
    struct Seen {
        uint32_t code = 0;
        uintptr_t value = 0;
    } seen;
    device.record->callback = [](uint32_t code, uintptr_t value, uintptr_t data) -> int32_t {
        auto* into = reinterpret_cast<Seen*>(data);
        if (code == 5) {
            into->code = code;
            into->value = value;
            return 1;
        }
        return 0;
    };
    device.record->callbackUserData = reinterpret_cast<uintptr_t>(&seen);
    device.record->errorCode = 0;
    const uint32_t found = device->ReadSide().FoundCount();
    EXPECT_EQ(device->RunOperation(&reply, 0), 0);
    EXPECT_EQ(device.record->errorCode, kErrorCancelled);
    EXPECT_EQ(seen.code, 5u);
    EXPECT_EQ(seen.value, 1u);
    EXPECT_EQ(device->ReadSide().FoundCount(), found) << "nothing was read";
    device.record->callback = nullptr;

    // Without a model neither can run.
    ScopedConnection record;
    std::unique_ptr<DeviceBase> bare = DeviceBaseFactory(record.get(), 5);
    record->errorCode = 0;
    EXPECT_EQ(bare->RunOperation(&reply, 0), 0);
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

// Every way GetDataGroup can fail answers no device and leaves the handle answering as the logger itself.
TEST(Type5SeriesDevice, AGroupThatCannotBeReadGivesNoDeviceAndNoSelection) {
    const Bytes good = Type1Group("logger1-gen2-range.txt");
    ASSERT_FALSE(good.empty());
    Bytes corrupt = good;
    corrupt[good.size() / 2] ^= 0x40;
    Bytes noLength = good;
    noLength[1] = noLength[2] = noLength[3] = 0;

    struct Case {
        const char* name;
        std::vector<Bytes> groups; // the log's groups; none: nothing is loaded
        uint16_t count;            // the count the status reply gives
        uint32_t group;            // the group asked for
        uint32_t code;
    };
    const Case cases[] = {
        {"a group beyond the count", {good}, 1, 2, kErrorNotSupported},
        {"nothing read from the logger", {}, 1, 1, kErrorObjectMissing},
        {"a group whose checksum does not match", {corrupt}, 1, 1, kErrorDataGroupCorrupt},
        {"a group header with length 0", {noLength, good}, 2, 2, kErrorDataGroupMissing},
        {"a group the log does not hold", {good}, 2, 2, kErrorDataGroupMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesDevice device(5);
        if (c.groups.empty()) {
            device.Reply(c.count);
        } else {
            device.Load(c.count, LogOf(c.groups, 4096));
        }
        ScopedConnection groupRecord;
        device.record->errorCode = 0;
        EXPECT_EQ(device->GetDataGroup(groupRecord.get(), c.group, 0, 0), nullptr);
        EXPECT_EQ(device.record->errorCode, c.code) << std::hex << device.record->errorCode;
        EXPECT_EQ(device->StatusWord(), 0u);
    }

    // No model: nothing to read with.
    ScopedConnection record;
    std::unique_ptr<DeviceBase> bare = DeviceBaseFactory(record.get(), 9);
    ScopedConnection groupRecord;
    EXPECT_EQ(bare->GetDataGroup(groupRecord.get(), 1, 0, 0), nullptr);
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_EQ(bare->StatusWord(), 0u);
}

// The last group is reachable, and a group behind a corrupted one still reads: each becomes a device object of
// the embedded logger's type holding the group's memory, which answers as that logger.
TEST(Type5SeriesDevice, AGroupBecomesADeviceOfTheLoggerItCameFrom) {
    const Bytes first = Type1Group("logger1-gen2-range.txt");
    const Bytes second = Type1Group("logger1-gen3-humidity.txt");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    Bytes corrupt = first;
    corrupt[first.size() - 3] ^= 0x01;
    for (const bool withInformation : {false, true}) {
        SCOPED_TRACE(withInformation);
        SeriesDevice device(5);
        device.Load(2, LogOf({corrupt, second}, 8192));
        ScopedConnection groupRecord;
        std::unique_ptr<DeviceBase> group = device->GetDataGroup(groupRecord.get(), 2, withInformation ? 1 : 0, 0);
        ASSERT_NE(group, nullptr) << std::hex << device.record->errorCode << " " << device.record->errorContext;
        EXPECT_NE(dynamic_cast<Type1Device*>(group.get()), nullptr);
        EXPECT_EQ(group->Owner(), groupRecord.get());
        EXPECT_EQ(device->StatusWord(), 0u) << "the handle answers as the logger again";

        // The group's device answers its version and its about record from the blocks it was given.
        uint8_t version[KX_VERSION_RECORD_SIZE] = {};
        platform::StoreLE32(version, sizeof version);
        ASSERT_EQ(group->GetVersionInfo(version, 0), 1) << std::hex << groupRecord->errorCode;
        EXPECT_EQ(platform::LoadLE32(version + 4), 1u);
        char serial[17] = {};
        ASSERT_EQ(group->GetSerialText(serial, sizeof serial, 0), 1) << std::hex << groupRecord->errorCode;
        EXPECT_STRNE(serial, "");
    }
}

} // namespace
} // namespace kx::test
