// Data groups of the type-5 and type-9 loggers: the group a type-5/9 logger keeps is the memory of a type-1 or
// type-4 logger. The groups here are built by the simulator's own builder (tools/loggers/type5/Logger5Groups.h) from
// the scenarios the type-1 and type-4 simulators read; a group decoded through the product model must give the records
// the embedded logger's own model gives for the same memory read directly. Also: the walk over the group headers while
// the log is read in chunks, what it skips, and the faults of a damaged log.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/loggers/type5/Logger5Groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using loggertest::Differences;
using loggertest::SizedRecord;
using test::ScopedConnection;

// A fixed moment (2024-03-06 08:00:00 UTC) for the identity replies.
constexpr uint64_t kNowMs = 1709712000000ull;
constexpr uint32_t kChunk = 256;

std::string Scenario(const std::string& name) {
    std::ifstream in(std::filesystem::path(KX_SOURCE_DIR) / "tools" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

Bytes Group(uint32_t type, const std::string& scenario) {
    std::string error;
    tools::logger5::GroupSource source;
    source.embeddedType = type;
    source.scenario = scenario;
    source.nowMs = kNowMs;
    const auto group = tools::logger5::BuildGroup(source, error);
    EXPECT_TRUE(group) << error;
    return group.value_or(Bytes{});
}

// A group of `length` bytes the walk can pass but no logger made: kind 1, zeros, its checksum.
Bytes Filler(uint32_t length) {
    Bytes group(length, 0);
    group[0] = 1;
    group[1] = static_cast<uint8_t>(length);
    group[2] = static_cast<uint8_t>(length >> 8);
    group[3] = static_cast<uint8_t>(length >> 16);
    const uint16_t crc = tools::logger5::Crc16Kermit(group.data(), length - 2);
    group[length - 2] = static_cast<uint8_t>(crc >> 8);
    group[length - 1] = static_cast<uint8_t>(crc);
    return group;
}

void Reseal(Bytes& group) {
    const uint16_t crc = tools::logger5::Crc16Kermit(group.data(), group.size() - 2);
    group[group.size() - 2] = static_cast<uint8_t>(crc >> 8);
    group.back() = static_cast<uint8_t>(crc);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

ByteBuffer Block(uint32_t kind, uint32_t address, const Bytes& payload, uint16_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = kind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(payload.size());
    block.prefixLengths = prefix;
    block.SetLength(prefix + static_cast<uint32_t>(payload.size()));
    std::fill(block.Data(), block.Data() + prefix, uint8_t{0xEE});
    std::copy(payload.begin(), payload.end(), block.Data() + prefix);
    return block;
}

Bytes Payload(const ByteBuffer& block) {
    const uint8_t* data = block.Data() + block.PayloadOffset();
    return Bytes(data, data + (block.Length() - block.PayloadOffset()));
}

// The caller's records of an information request, each with its size word.
struct Records {
    explicit Records(uint32_t displaySize) : display(SizedRecord(displaySize)) {}
    Bytes about = SizedRecord(kAboutRecordSize);
    Bytes information = SizedRecord(kInformationRecordSize);
    Bytes settings = SizedRecord(kMemoryRecordSize);
    Bytes header = SizedRecord(kDownloadRecordSize);
    Bytes timing = SizedRecord(kTimingRecordSize);
    Bytes display;
    Bytes channel0 = SizedRecord(ChannelRecord::kSize);
    Bytes channel1 = SizedRecord(ChannelRecord::kSize);
    void* channels[2] = {channel0.data(), channel1.data()};

    InformationRequest Request() {
        InformationRequest request;
        request.about = about.data();
        request.information = information.data();
        request.memory = settings.data();
        request.download = header.data();
        request.timing = timing.data();
        request.display = display.data();
        request.channels = channels;
        request.channelCount = 2;
        return request;
    }
};

constexpr uint32_t kType1Display = 36;
constexpr uint32_t kType4Display = 52;

// The logger's clock in the status record runs on from when its identity was taken: two decodes made one after
// the other may tell it a few milliseconds apart.
constexpr uint32_t kClockOffset = 28;

void ExpectSameRecords(const Records& direct, const Records& group) {
    EXPECT_EQ(Differences(group.about, direct.about), "") << "about";
    Bytes information = group.information;
    DateTimeValue told{};
    DateTimeValue expected{};
    std::memcpy(static_cast<SystemTime*>(&told), information.data() + kClockOffset, sizeof(SystemTime));
    std::memcpy(static_cast<SystemTime*>(&expected), direct.information.data() + kClockOffset, sizeof(SystemTime));
    EXPECT_LE(std::abs(told.SecondsBetween(expected)), 1) << "clock";
    std::copy_n(direct.information.begin() + kClockOffset, sizeof(SystemTime), information.begin() + kClockOffset);
    EXPECT_EQ(Differences(information, direct.information), "") << "information";
    EXPECT_EQ(Differences(group.settings, direct.settings), "") << "settings";
    EXPECT_EQ(Differences(group.header, direct.header), "") << "header";
    EXPECT_EQ(Differences(group.timing, direct.timing), "") << "timing";
    EXPECT_EQ(Differences(group.display, direct.display), "") << "display";
    EXPECT_EQ(Differences(group.channel0, direct.channel0), "") << "channel 0";
    EXPECT_EQ(Differences(group.channel1, direct.channel1), "") << "channel 1";
}

// The records the type-1 model gives for the logger read directly: its status reply, its configuration area, its
// data area and its readings as the logger's memory holds them.
Records DirectType1(const std::string& text) {
    Records records(kType1Display);
    ScopedConnection connection;
    std::string error;
    const auto scenario = tools::logger1::ReadLogger1Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario) {
        return records;
    }
    const tools::logger1::Logger1Instrument logger(*scenario, kNowMs);
    const tools::logger1::Logger1Memory& memory = logger.Memory();
    const Bytes& image = memory.Image();
    const uint32_t config = tools::logger1::ConfigAreaSize(memory.Id().generation);
    std::unique_ptr<DeviceModel> model = DeviceModelFactory(connection.get(), 1);
    ByteBuffer identity = Block(kAreaKeyed, 0xA0, logger.StatusPayload(kNowMs));
    ByteBuffer configuration =
        Block(Type1Model::kAreaConfiguration, 0, Bytes(image.begin(), image.begin() + config), 4);
    EXPECT_TRUE(model->OnReply(identity, nullptr) && model->TakeIdentity(identity))
        << std::hex << connection->errorCode;
    EXPECT_TRUE(model->OnReply(configuration, nullptr) && model->CompleteIdentity(configuration))
        << std::hex << connection->errorCode;
    DeviceMemory direct;
    EXPECT_TRUE(direct.StoreBlock(identity));
    EXPECT_TRUE(direct.StoreBlock(configuration));
    const uint32_t readingsEnd = memory.DataStart() != 0 ? memory.DataStart() : static_cast<uint32_t>(image.size());
    EXPECT_TRUE(direct.StoreBlock(
        Block(Type1Model::kAreaReadings, config, Bytes(image.begin() + config, image.begin() + readingsEnd))));
    if (memory.DataStart() != 0) {
        EXPECT_TRUE(direct.StoreBlock(
            Block(Type1Model::kAreaData, memory.DataStart(),
                  Bytes(image.begin() + memory.DataStart(), image.begin() + memory.DataStart() + 32))));
    }
    Type1DeviceState state(connection.get());
    state.Reset();
    InformationRequest request = records.Request();
    request.state = &state;
    EXPECT_TRUE(model->DecodeImage(&request, direct)) << std::hex << connection->errorCode;
    return records;
}

Records DirectType4(const std::string& text) {
    Records records(kType4Display);
    ScopedConnection connection;
    std::string error;
    const auto scenario = tools::logger4::ReadLogger4Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario) {
        return records;
    }
    const tools::logger4::Logger4Instrument logger(*scenario, kNowMs);
    const tools::logger4::Logger4Memory& memory = logger.Memory();
    const Bytes& image = memory.Image();
    const uint32_t config = memory.Config();
    std::unique_ptr<DeviceModel> model = DeviceModelFactory(connection.get(), 4);
    ByteBuffer identity = Block(kAreaKeyed, 0xA0, logger.IdentityPayload(kNowMs));
    ByteBuffer configuration = Block(Type4Model::kAreaMemory, 0, Bytes(image.begin(), image.begin() + config), 4);
    EXPECT_TRUE(model->OnReply(identity, nullptr) && model->TakeIdentity(identity))
        << std::hex << connection->errorCode;
    EXPECT_TRUE(model->OnReply(configuration, nullptr) && model->CompleteIdentity(configuration))
        << std::hex << connection->errorCode;
    DeviceMemory direct;
    EXPECT_TRUE(direct.StoreBlock(identity));
    EXPECT_TRUE(direct.StoreBlock(Block(Type4Model::kAreaMemory, 0, image)));
    Type4DeviceState state(connection.get());
    state.Reset();
    InformationRequest request = records.Request();
    request.state = &state;
    EXPECT_TRUE(model->DecodeImage(&request, direct)) << std::hex << connection->errorCode;
    return records;
}

std::unique_ptr<Type5ProductModel> Product(ConnectionRecord* connection, uint32_t embeddedType) {
    // Hardware 3.0: the log starts at address 0.
    if (embeddedType == 1) {
        return std::make_unique<Type5Model>(connection, 3, 0, 0);
    }
    return std::make_unique<Type9Model>(connection, 3, 0, 0);
}

// A log memory wholly read, from the log start.
DeviceMemory WholeLog(const Bytes& log, uint32_t start = 0) {
    DeviceMemory image;
    EXPECT_TRUE(image.StoreBlock(type5test::LogBlock(start, log)));
    return image;
}

// Decodes group `group` of the image into records of the embedded type; the device's state is in the request
// before and after.
struct GroupDecode {
    Records records;
    bool decoded = false;
    uint32_t code = 0;
};

GroupDecode DecodeGroup(Type5ProductModel& model, ConnectionRecord* connection, DeviceMemory& image, uint32_t group) {
    GroupDecode out{Records(model.EmbeddedType() == 1 ? kType1Display : kType4Display)};
    Type5DeviceState own(connection);
    InformationRequest request = out.records.Request();
    request.statusWord = group;
    request.state = &own;
    out.decoded = model.DecodeDataGroup(request, image);
    out.code = connection->errorCode;
    EXPECT_EQ(request.state, &own);
    return out;
}

// ===== Decoding a group gives the embedded logger's own records =====

struct EmbeddedCase {
    uint32_t type;
    const char* scenario;
};

class GroupDecodes : public testing::TestWithParam<EmbeddedCase> {};

TEST_P(GroupDecodes, AsTheEmbeddedLoggerReadDirectly) {
    const EmbeddedCase& c = GetParam();
    const std::string text = Scenario(c.scenario);
    const Records direct = c.type == 1 ? DirectType1(text) : DirectType4(text);
    const std::string neighbour = Scenario(c.type == 1 ? "loggers/type1/scenarios/logger1-gen3-humidity.txt"
                                                       : "loggers/type4/scenarios/logger4-v10.txt");
    const Bytes log = Join({Group(c.type, neighbour), Group(c.type, text), Group(c.type, neighbour)});

    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "readings mode" : "information only");
        ScopedConnection connection;
        auto model = Product(connection.get(), c.type);
        model->SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
        DeviceMemory image = WholeLog(log);
        const GroupDecode group = DecodeGroup(*model, connection.get(), image, 2);
        ASSERT_TRUE(group.decoded) << std::hex << group.code;
        EXPECT_EQ(group.code, 0u);
        ExpectSameRecords(direct, group.records);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GroupDecodes,
                         testing::Values(EmbeddedCase{1, "loggers/type1/scenarios/logger1-gen1-10e.txt"},
                                         EmbeddedCase{1, "loggers/type1/scenarios/logger1-gen2-range.txt"},
                                         EmbeddedCase{1, "loggers/type1/scenarios/logger1-gen3-humidity.txt"},
                                         EmbeddedCase{1, "loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt"},
                                         EmbeddedCase{1, "loggers/type1/scenarios/logger1-gen9.txt"},
                                         EmbeddedCase{4, "loggers/type4/scenarios/logger4-v10.txt"},
                                         EmbeddedCase{4, "loggers/type4/scenarios/logger4-v13.txt"},
                                         EmbeddedCase{4, "loggers/type4/scenarios/logger4-v20.txt"},
                                         EmbeddedCase{4, "loggers/type4/scenarios/logger4-v21-full.txt"},
                                         EmbeddedCase{4, "loggers/type4/scenarios/logger4-v21-wrapped.txt"}));

// ===== The blocks a group is split into =====

std::vector<ByteBuffer> Parse(Type5ProductModel& model, ConnectionRecord* connection, const Bytes& log, uint32_t group,
                              bool& parsed) {
    std::unique_ptr<DeviceModel> embedded = DeviceModelFactory(connection, model.EmbeddedType());
    std::vector<ByteBuffer> blocks;
    parsed = model.ParseDataGroup(blocks, group, log.data(), static_cast<uint32_t>(log.size()), *embedded);
    return blocks;
}

// A wrapped type-1 logger: the ring comes oldest first, all but the bytes of its last row, which are given back
// as zeros; item 13 then names the position of that row. A counter logger's row is three bytes (a temperature
// byte and the counter's two), so the oldest reading starts on a row. The data area follows.
TEST(GroupBlocks, OfAWrappedTypeOneLoggerCoverItsWholeRing) {
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    const Bytes group = Group(1, Scenario("loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt"));
    bool parsed = false;
    std::vector<ByteBuffer> blocks = Parse(model, connection.get(), group, 1, parsed);
    ASSERT_TRUE(parsed) << std::hex << connection->errorCode;
    ASSERT_EQ(blocks.size(), 4u);

    EXPECT_EQ(blocks[0].areaKind, kAreaKeyed);
    EXPECT_EQ(blocks[0].address, 0xA0u);
    const Bytes identity = Payload(blocks[0]);
    ASSERT_EQ(identity.size(), 13u);
    EXPECT_EQ(identity[0], 0xA0);
    EXPECT_EQ(Bytes(identity.begin() + 1, identity.end()), Bytes(group.begin() + 4, group.begin() + 16));

    EXPECT_EQ(blocks[1].areaKind, Type1Model::kAreaConfiguration);
    EXPECT_EQ(blocks[1].regionLength, 96u);
    const uint32_t word = 0xB000;
    const uint32_t rowBytes = 3;
    EXPECT_EQ(platform::LoadBE16(blocks[1].Data() + blocks[1].PayloadOffset() + 7), word - rowBytes);

    EXPECT_EQ(blocks[2].areaKind, Type1Model::kAreaReadings);
    EXPECT_EQ(blocks[2].address, 96u);
    const Bytes readings = Payload(blocks[2]);
    ASSERT_EQ(readings.size(), word);
    EXPECT_EQ(Bytes(readings.begin(), readings.end() - rowBytes),
              Bytes(group.begin() + 16 + 96, group.begin() + 16 + 96 + word - rowBytes));
    EXPECT_EQ(Bytes(readings.end() - rowBytes, readings.end()), Bytes(rowBytes, 0));

    EXPECT_EQ(blocks[3].areaKind, Type1Model::kAreaData);
    EXPECT_EQ(blocks[3].address, 49152u - 32u);
    EXPECT_EQ(Payload(blocks[3]), Bytes(group.end() - 34, group.end() - 2));
    EXPECT_EQ(connection->errorCode, 0u);
}

// A type-1 logger without a data area: its model refuses the data-area block, which is no fault of the group.
TEST(GroupBlocks, OfALoggerWithoutDataAreaEndWithTheReadings) {
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    const Bytes group = Group(1, Scenario("loggers/type1/scenarios/logger1-gen1-10e.txt"));
    bool parsed = false;
    std::vector<ByteBuffer> blocks = Parse(model, connection.get(), group, 1, parsed);
    ASSERT_TRUE(parsed) << std::hex << connection->errorCode;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].regionLength, 48u);
    EXPECT_EQ(blocks[2].areaKind, Type1Model::kAreaReadings);
    EXPECT_EQ(blocks[2].address, 48u);
    EXPECT_EQ(blocks[2].regionLength, 24u);
    EXPECT_EQ(connection->errorCode, 0u);
}

// A wrapped type-4 logger: its readings are part of its one memory (area 3) behind the configuration; the last
// byte of the ring is given back as zero and item 13 names it.
TEST(GroupBlocks, OfAWrappedTypeFourLoggerLieInItsOneMemory) {
    ScopedConnection connection;
    Type9Model model(connection.get(), 2, 0, 0);
    const Bytes group = Group(4, Scenario("loggers/type4/scenarios/logger4-v21-wrapped.txt"));
    bool parsed = false;
    std::vector<ByteBuffer> blocks = Parse(model, connection.get(), group, 1, parsed);
    ASSERT_TRUE(parsed) << std::hex << connection->errorCode;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Payload(blocks[0])[0], 0xA0);
    EXPECT_EQ(Payload(blocks[0]).size(), 13u);
    EXPECT_EQ(blocks[1].areaKind, Type4Model::kAreaMemory);
    EXPECT_EQ(blocks[1].regionLength, 96u);
    const uint32_t capacity = platform::LoadBE16(blocks[1].Data() + blocks[1].PayloadOffset() + 62);
    EXPECT_EQ(platform::LoadBE16(blocks[1].Data() + blocks[1].PayloadOffset() + 39), capacity - 1);
    EXPECT_EQ(blocks[2].areaKind, Type4Model::kAreaMemory);
    EXPECT_EQ(blocks[2].address, 96u);
    const Bytes readings = Payload(blocks[2]);
    ASSERT_EQ(readings.size(), capacity);
    EXPECT_EQ(readings.back(), 0);
    EXPECT_EQ(Bytes(readings.begin(), readings.end() - 1), Bytes(group.begin() + 16 + 96, group.end() - 2));
}

// ===== Damaged logs =====

struct DamageCase {
    const char* what;
    uint32_t group;
    bool checked;
    uint32_t code; // 0: decodes
};

class DamagedLog : public testing::TestWithParam<DamageCase> {};

// Three groups: the first with a wrong checksum, the second sound, the third with record kind 2.
TEST_P(DamagedLog, GivesItsCodeOrTheSoundGroup) {
    const DamageCase& c = GetParam();
    const std::string text = Scenario("loggers/type1/scenarios/logger1-gen2-range.txt");
    Bytes first = Group(1, text);
    first.back() ^= 0xFF;
    Bytes third = Group(1, text);
    third[0] = 2;
    Reseal(third);
    const Bytes log = Join({first, Group(1, text), third});
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    model.SetFlags(c.checked ? Type5SeriesModel::kFlagCheckGroups : 0);
    DeviceMemory image = WholeLog(log);
    const GroupDecode decode = DecodeGroup(model, connection.get(), image, c.group);
    EXPECT_EQ(decode.decoded, c.code == 0) << c.what;
    EXPECT_EQ(decode.code, c.code) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedLog,
                         testing::Values(DamageCase{"checksum checked", 1, true, kErrorDataGroupCorrupt},
                                         // Only the readings read checks the checksum.
                                         DamageCase{"checksum not checked", 1, false, 0},
                                         // The group behind a corrupt one is found by its header.
                                         DamageCase{"behind the corrupt one", 2, true, 0},
                                         DamageCase{"record kind 2", 3, true, kErrorDataSegmentVersion},
                                         DamageCase{"no fourth group", 4, false, kErrorDataGroupMissing},
                                         DamageCase{"group 0", 0, false, kErrorDataGroupMissing}));

// Logs whose headers or lengths cannot hold the group.
TEST(DamagedLog, ThatCannotHoldTheGroupGiveGroupMissing) {
    const Bytes sound = Group(1, Scenario("loggers/type1/scenarios/logger1-gen2-range.txt"));
    const uint32_t configEnd = 16 + 96;
    struct Case {
        const char* what;
        Bytes log;
    };
    Bytes zeroLength = sound;
    zeroLength[1] = zeroLength[2] = zeroLength[3] = 0;
    Bytes pastEnd = sound;
    pastEnd[1] = static_cast<uint8_t>(sound.size() + 1);
    pastEnd[2] = static_cast<uint8_t>((sound.size() + 1) >> 8);
    // A group cut inside its readings, its length and checksum made to fit.
    Bytes cut(sound.begin(), sound.begin() + configEnd + 10);
    cut.resize(cut.size() + 2);
    cut[1] = static_cast<uint8_t>(cut.size());
    cut[2] = static_cast<uint8_t>(cut.size() >> 8);
    Reseal(cut);
    // Cut inside its configuration.
    Bytes short_(sound.begin(), sound.begin() + 40);
    short_[1] = 40;
    short_[2] = 0;
    Reseal(short_);
    // Cut in its data area (the readings whole).
    Bytes noData(sound.begin(), sound.end() - 34);
    noData.resize(noData.size() + 2);
    noData[1] = static_cast<uint8_t>(noData.size());
    noData[2] = static_cast<uint8_t>(noData.size() >> 8);
    Reseal(noData);
    // A header without room for its identity and checksum.
    Bytes tiny = {1, 5, 0, 0, 0};
    const Case cases[] = {{"zero length", zeroLength},      {"past the end", pastEnd},    {"cut in readings", cut},
                          {"cut in configuration", short_}, {"cut in data area", noData}, {"too short", tiny},
                          {"header cut", Bytes{1, 5}}};
    for (const Case& c : cases) {
        for (const bool checked : {false, true}) {
            ScopedConnection connection;
            Type5Model model(connection.get(), 3, 0, 0);
            model.SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
            bool parsed = true;
            Parse(model, connection.get(), c.log, 1, parsed);
            EXPECT_FALSE(parsed) << c.what;
            EXPECT_EQ(connection->errorCode, kErrorDataGroupMissing) << c.what << " " << checked;
        }
    }
    // A group behind one whose length is 0 cannot be found.
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    bool parsed = true;
    Parse(model, connection.get(), Join({zeroLength, sound}), 2, parsed);
    EXPECT_FALSE(parsed);
    EXPECT_EQ(connection->errorCode, kErrorDataGroupMissing);
}

// The decode takes no more of the log than the configuration's log size; without a log nothing is found. The
// device's state is back in the request on every way out (DecodeGroup checks it).
TEST(GroupDecodeLimits, TheLogSizeAndAnEmptyLog) {
    const Bytes group = Group(4, Scenario("loggers/type4/scenarios/logger4-v20.txt"));
    const Bytes log = Join({group, group});
    ScopedConnection connection;
    Type9Model model(connection.get(), 2, 0, 0);
    DeviceMemory image = WholeLog(log);
    model.SetLogSize(static_cast<uint32_t>(group.size()));
    EXPECT_TRUE(DecodeGroup(model, connection.get(), image, 1).decoded);
    const GroupDecode second = DecodeGroup(model, connection.get(), image, 2);
    EXPECT_FALSE(second.decoded);
    EXPECT_EQ(second.code, kErrorDataGroupMissing);
    model.SetLogSize(Type5SeriesModel::kNone);
    EXPECT_TRUE(DecodeGroup(model, connection.get(), image, 2).decoded);

    // A log from 8736 on the oldest hardware: what lies below the start is no part of it.
    Type9Model old(connection.get(), 1, 0, 0);
    DeviceMemory shifted = WholeLog(log, Type5SeriesModel::kLogStartOld);
    EXPECT_TRUE(shifted.StoreBlock(Block(Type5SeriesModel::kAreaLog, 0, Bytes(64, 0x55))));
    EXPECT_TRUE(DecodeGroup(old, connection.get(), shifted, 2).decoded);

    DeviceMemory empty;
    const GroupDecode none = DecodeGroup(model, connection.get(), empty, 1);
    EXPECT_FALSE(none.decoded);
    EXPECT_EQ(none.code, kErrorDataGroupMissing);
}

// A group whose logger the embedded model cannot decode (sensor code 5, which no sensor table holds) fails with
// the code the embedded decode gives when it reads that logger directly; the device's state is back in the
// request.
TEST(GroupDecodeLimits, AnEmbeddedDecodeThatFailsGivesItsCode) {
    const std::string text =
        Replace(Scenario("loggers/type1/scenarios/logger1-gen1-10e.txt"), "channel 0 sensor 6", "channel 0 sensor 5");
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    DeviceMemory image = WholeLog(Group(1, text));
    const GroupDecode decode = DecodeGroup(model, connection.get(), image, 1);
    EXPECT_FALSE(decode.decoded);
    EXPECT_EQ(decode.code, kErrorSensors);
}

// ===== The header walk while the log is read in chunks =====

// Reads the log in 256-byte chunks the way the read list asks for them: each request goes through the model's
// PrepareRequest first; a chunk it marks skipped is not read, the others come back behind the 5-byte echo and go
// through OnReply. Answers the chunks read; the image gets them.
std::vector<uint32_t> ReadLog(Type5ProductModel& model, const Bytes& log, DeviceMemory& image, uint32_t start = 0) {
    std::vector<uint32_t> read;
    for (uint32_t at = 0; at < log.size(); at += kChunk) {
        const uint32_t n = std::min<uint32_t>(kChunk, static_cast<uint32_t>(log.size()) - at);
        ByteBuffer request = Block(Type5SeriesModel::kAreaLog, start + at, Bytes{});
        request.regionLength = n;
        EXPECT_TRUE(model.PrepareRequest(request));
        if (request.areaKind == 0) {
            continue;
        }
        ByteBuffer reply = type5test::LogBlock(start + at, Bytes(log.begin() + at, log.begin() + at + n),
                                               Type5SeriesModel::kEchoLength);
        EXPECT_TRUE(model.OnReply(reply, nullptr));
        EXPECT_TRUE(image.StoreBlock(reply));
        read.push_back(at / kChunk);
    }
    return read;
}

bool Contains(const std::vector<uint32_t>& chunks, uint32_t chunk) {
    return std::find(chunks.begin(), chunks.end(), chunk) != chunks.end();
}

// Group 2 of three, for its information only: of a group not wanted and of the wanted one only the identity and
// configuration part and the last bytes are read, nothing after the header of the group behind it; what was read
// decodes as the whole log does. The wanted group's end is placed so that a chunk ends 32 bytes before it: its
// data area begins 2 bytes before that chunk's end.
TEST(HeaderWalk, ReadsOnlyWhatTheInformationNeeds) {
    const std::string text =
        Replace(Scenario("loggers/type1/scenarios/logger1-gen2-range.txt"), "generate 40 11", "generate 700 11");
    const Bytes wanted = Group(1, text);
    const Bytes big = Group(1, Scenario("loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt"));
    // The filler's length puts the wanted group's end - 32 on a chunk boundary.
    uint32_t fillerLength = 3 * kChunk;
    while ((big.size() + fillerLength + wanted.size() - 32) % kChunk != 0) {
        ++fillerLength;
    }
    const Bytes log = Join({big, Filler(fillerLength), wanted, big});
    const uint32_t wantedAt = static_cast<uint32_t>(big.size() + fillerLength);
    const uint32_t wantedEnd = wantedAt + static_cast<uint32_t>(wanted.size());

    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    ASSERT_TRUE(model.Init(3));
    DeviceMemory image;
    const std::vector<uint32_t> read = ReadLog(model, log, image);
    EXPECT_EQ(connection->errorCode, 0u) << std::hex << connection->errorCode;
    EXPECT_EQ(model.GroupsPassed(), 4u);

    // The first group: its start and its end are read, not its ring.
    EXPECT_TRUE(Contains(read, 0));
    EXPECT_FALSE(Contains(read, 10));
    EXPECT_TRUE(Contains(read, static_cast<uint32_t>((big.size() - 1) / kChunk)));
    // The filler gave no identity a model takes: it is read whole.
    for (uint32_t chunk = static_cast<uint32_t>(big.size() / kChunk); chunk <= (wantedAt - 1) / kChunk; ++chunk) {
        EXPECT_TRUE(Contains(read, chunk)) << chunk;
    }
    // The wanted group: header and configuration, not its readings, its last 34 bytes.
    EXPECT_TRUE(Contains(read, wantedAt / kChunk));
    EXPECT_TRUE(Contains(read, (wantedAt + 16 + 96 - 1) / kChunk));
    EXPECT_FALSE(Contains(read, (wantedAt + 16 + 96) / kChunk + 1));
    EXPECT_TRUE(Contains(read, (wantedEnd - 34) / kChunk));
    // Behind it: the fourth group's header is read, nothing after it.
    EXPECT_FALSE(Contains(read, wantedEnd / kChunk + 1));
    EXPECT_EQ(read.back(), wantedEnd / kChunk);

    ScopedConnection other;
    Type5Model whole(other.get(), 3, 0, 0);
    DeviceMemory all = WholeLog(log);
    const GroupDecode expected = DecodeGroup(whole, other.get(), all, 3);
    ASSERT_TRUE(expected.decoded) << std::hex << expected.code;
    const GroupDecode decoded = DecodeGroup(model, connection.get(), image, 3);
    ASSERT_TRUE(decoded.decoded) << std::hex << decoded.code;
    ExpectSameRecords(expected.records, decoded.records);
    ExpectSameRecords(DirectType1(text), decoded.records);
}

// In readings mode the wanted group is read whole (its checksum is checked), and headers that straddle two chunks
// are found: the group's length bytes begin two bytes before a chunk's end.
TEST(HeaderWalk, ReadsTheWantedGroupWholeForItsReadings) {
    for (const uint32_t type : {1u, 4u}) {
        SCOPED_TRACE(type);
        const Bytes wanted = Group(type, Scenario(type == 1 ? "loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt"
                                                            : "loggers/type4/scenarios/logger4-v21-wrapped.txt"));
        const Bytes filler = Filler(kChunk * 2 + 254); // the wanted header at offset 254 of a chunk
        const Bytes log = Join({filler, wanted, wanted});
        const uint32_t wantedEnd = static_cast<uint32_t>(filler.size() + wanted.size());
        ScopedConnection connection;
        auto model = Product(connection.get(), type);
        ASSERT_TRUE(model->Init(2));
        model->SetFlags(Type5SeriesModel::kFlagCheckGroups);
        DeviceMemory image;
        const std::vector<uint32_t> read = ReadLog(*model, log, image);
        for (uint32_t chunk = 0; chunk <= wantedEnd / kChunk; ++chunk) {
            EXPECT_TRUE(Contains(read, chunk)) << chunk;
        }
        EXPECT_EQ(read.back(), wantedEnd / kChunk);
        EXPECT_EQ(model->GroupsPassed(), 3u);
        EXPECT_EQ(model->HeaderAddress(), wantedEnd);
        const GroupDecode decoded = DecodeGroup(*model, connection.get(), image, 2);
        ASSERT_TRUE(decoded.decoded) << std::hex << decoded.code;
        const std::string text = Scenario(type == 1 ? "loggers/type1/scenarios/logger1-gen4-counter-wrapped.txt"
                                                    : "loggers/type4/scenarios/logger4-v21-wrapped.txt");
        ExpectSameRecords(type == 1 ? DirectType1(text) : DirectType4(text), decoded.records);
    }
}

// A header whose length is 0 ends the walk: everything behind it is read (no skip can be worked out), the walk
// stays where it is, and a group behind it is missing.
TEST(HeaderWalk, EndsAtAHeaderWithoutLength) {
    const Bytes sound = Group(4, Scenario("loggers/type4/scenarios/logger4-v20.txt"));
    Bytes broken(3 * kChunk, 0x5A);
    broken[0] = 1;
    broken[1] = broken[2] = broken[3] = 0;
    const Bytes log = Join({sound, broken, sound});
    ScopedConnection connection;
    Type9Model model(connection.get(), 2, 0, 0);
    ASSERT_TRUE(model.Init(3));
    DeviceMemory image;
    const std::vector<uint32_t> read = ReadLog(model, log, image);
    for (uint32_t chunk = static_cast<uint32_t>(sound.size() / kChunk); chunk * kChunk < log.size(); ++chunk) {
        EXPECT_TRUE(Contains(read, chunk)) << chunk;
    }
    EXPECT_EQ(model.GroupsPassed(), 2u);
    EXPECT_EQ(model.HeaderAddress(), sound.size());
    EXPECT_EQ(model.GroupLength(), 0u);
    EXPECT_TRUE(DecodeGroup(model, connection.get(), image, 1).decoded);
    const GroupDecode third = DecodeGroup(model, connection.get(), image, 3);
    EXPECT_FALSE(third.decoded);
    EXPECT_EQ(third.code, kErrorDataGroupMissing);
}

// Blocks of other areas pass untouched; past the wanted group every log chunk is skipped.
TEST(HeaderWalk, LeavesOtherAreasAlone) {
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    ASSERT_TRUE(model.Init(0));
    const Bytes group = Group(1, Scenario("loggers/type1/scenarios/logger1-gen9.txt"));
    DeviceMemory image;
    const std::vector<uint32_t> read = ReadLog(model, Join({group, Filler(600)}), image);
    EXPECT_EQ(read, std::vector<uint32_t>{0}); // the first header only: no group is wanted
    ByteBuffer config = Block(Type5SeriesModel::kAreaConfig, 0, Bytes(202, 0));
    EXPECT_TRUE(model.PrepareRequest(config));
    EXPECT_EQ(config.areaKind, Type5SeriesModel::kAreaConfig);
}

} // namespace
} // namespace kx
