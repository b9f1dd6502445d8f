// What a type-5 or type-9 logger may answer or hold that is not sound, taken by the real models and devices out of
// bytes the simulated logger's own code builds (tools/Logger5*: its groups, its memory, its status reply): data
// groups whose header, length, record kind, identity or configuration lie about the group, decoded straight from
// the log and after the header walk read the log in chunks; log memory above the log's size; status replies cut
// short; serial texts that are no serial number. Each gets its code or a sound result, never a crash, a read past
// a block or a write past a caller's record.
//
// The same bytes are the seeds of the fuzz target (fuzz/Type5Image_fuzz.cpp, fuzz/corpus/Type5Image): with
// KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are still what the simulator
// builds.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesDevice.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/Logger1Instrument.h"
#include "tools/Logger1Memory.h"
#include "tools/Logger1Scenario.h"
#include "tools/Logger4Instrument.h"
#include "tools/Logger4Memory.h"
#include "tools/Logger4Scenario.h"
#include "tools/Logger5Frame.h"
#include "tools/Logger5Groups.h"
#include "tools/Logger5Instrument.h"
#include "tools/Logger5Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScopedConnection;
namespace sim5 = tools::logger5;
namespace rec = type5records;

// 2024-03-06 08:00:00 UTC: the moment the embedded loggers' identity replies are taken at.
constexpr uint64_t kNowMs = 1709712000000ull;
constexpr uint32_t kNone = Type5SeriesModel::kNone;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;

std::string ScenarioText(const std::string& name) {
    std::ifstream in(std::filesystem::path(KX_SOURCE_DIR) / "tools/scenarios" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// ---- The groups, as the simulator builds them ----

// An embedded logger's group and where its items lie in it, by the embedded simulator's own item table.
struct Target {
    uint32_t type = 1; // embedded type: 1 (a type-5 group) or 4 (a type-9 group)
    Bytes group;
    uint32_t config = 0;   // n: the configuration region's bytes
    uint32_t item13 = 0;   // offset in the group of item 13 (two bytes, high byte first)
    uint32_t logged = 0;   // item 13 as built
    uint32_t capacity = 0; // offset in the group of the ring's size (type 1 item 61, type 4 item 26)
};

Target MakeTarget(uint32_t type, const std::string& scenario) {
    Target target;
    target.type = type;
    std::string error;
    sim5::GroupSource source;
    source.embeddedType = type;
    source.scenario = ScenarioText(scenario);
    source.nowMs = kNowMs;
    target.group = sim5::BuildGroup(source, error).value_or(Bytes{});
    EXPECT_FALSE(target.group.empty()) << scenario << ": " << error;
    constexpr uint32_t kHeader = Type5SeriesModel::kGroupHeaderLength;
    if (type == 1) {
        const auto parsed = tools::logger1::ReadLogger1Scenario(source.scenario, error);
        EXPECT_TRUE(parsed) << error;
        if (!parsed) {
            return target;
        }
        const tools::logger1::Logger1Instrument logger(*parsed, kNowMs);
        const tools::logger1::Identity& id = logger.Memory().Id();
        target.config = tools::logger1::ConfigAreaSize(id.generation);
        target.item13 = kHeader + tools::logger1::PlaceOf(id, 13, 0).value_or(tools::logger1::ItemPlace{}).offset;
        target.capacity = kHeader + tools::logger1::PlaceOf(id, 61, 0).value_or(tools::logger1::ItemPlace{}).offset;
        target.logged = static_cast<uint32_t>(logger.Memory().ItemValue(13, 0).value_or(0));
    } else {
        const auto parsed = tools::logger4::ReadLogger4Scenario(source.scenario, error);
        EXPECT_TRUE(parsed) << error;
        if (!parsed) {
            return target;
        }
        const tools::logger4::Logger4Instrument logger(*parsed, kNowMs);
        const tools::logger4::Layout layout = logger.Memory().Lay();
        target.config = logger.Memory().Config();
        target.item13 = kHeader + tools::logger4::PlaceOf(layout, 13, 0).value_or(tools::ItemPlace{}).address;
        target.capacity = kHeader + tools::logger4::PlaceOf(layout, 26, 0).value_or(tools::ItemPlace{}).address;
        target.logged = static_cast<uint32_t>(logger.Memory().ItemValue(13, 0).value_or(0));
    }
    return target;
}

// The targets by name, built once.
const Target& TargetOf(const std::string& name) {
    static const std::vector<std::pair<std::string, Target>> targets = {
        {"type1", MakeTarget(1, "logger1-gen2-range.txt")},
        {"type1-wrapped", MakeTarget(1, "logger1-gen4-counter-wrapped.txt")},
        {"type4", MakeTarget(4, "logger4-v20.txt")},
        {"type4-wrapped", MakeTarget(4, "logger4-v21-wrapped.txt")},
    };
    for (const auto& [key, target] : targets) {
        if (key == name) {
            return target;
        }
    }
    ADD_FAILURE() << "no target " << name;
    return targets.front().second;
}

// ---- What the library makes of a log ----

// A caller's record of `size` bytes with guard bytes behind it.
struct Guarded {
    explicit Guarded(uint32_t size) : size(size), bytes(size + kGuardBytes, kGuard) {
        std::fill(bytes.begin(), bytes.begin() + size, 0);
        platform::StoreLE32(bytes.data(), size);
    }
    bool Intact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
    uint8_t* Data() { return bytes.data(); }
    uint32_t size;
    Bytes bytes;
};

// The records of an information request, each guarded.
struct Records {
    explicit Records(uint32_t displaySize) : display(displaySize) {}
    Guarded about{kAboutRecordSize};
    Guarded information{kInformationRecordSize};
    Guarded memory{kMemoryRecordSize};
    Guarded download{kDownloadRecordSize};
    Guarded timing{kTimingRecordSize};
    Guarded display;
    Guarded channel0{kChannelRecordSize};
    Guarded channel1{kChannelRecordSize};
    void* channels[2] = {channel0.Data(), channel1.Data()};

    InformationRequest Request() {
        InformationRequest request;
        request.about = about.Data();
        request.information = information.Data();
        request.memory = memory.Data();
        request.download = download.Data();
        request.timing = timing.Data();
        request.display = display.Data();
        request.channels = channels;
        request.channelCount = 2;
        return request;
    }
    bool Intact() const {
        return about.Intact() && information.Intact() && memory.Intact() && download.Intact() && timing.Intact() &&
               display.Intact() && channel0.Intact() && channel1.Intact();
    }
};

constexpr uint32_t kType1Display = 36;
constexpr uint32_t kType4Display = 52;

// A product of hardware 3.0 (the log from address 0) for the embedded type.
std::unique_ptr<Type5ProductModel> Product(ConnectionRecord* connection, uint32_t embeddedType) {
    if (embeddedType == 1) {
        return std::make_unique<Type5Model>(connection, 3, 0, 0);
    }
    return std::make_unique<Type9Model>(connection, 3, 0, 0);
}

uint32_t TakeCode(ConnectionRecord* connection) {
    const uint32_t code = connection->errorCode;
    connection->errorCode = 0;
    connection->extendedError = 0;
    return code;
}

// ParseDataGroup of group `group` of the log with a fresh embedded model: its code (0 when parsed).
uint32_t ParseCode(uint32_t embeddedType, const Bytes& log, uint32_t group, bool checked) {
    ScopedConnection connection;
    auto model = Product(connection.get(), embeddedType);
    model->SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
    std::unique_ptr<DeviceModel> embedded = DeviceModelFactory(connection.get(), embeddedType);
    std::vector<ByteBuffer> blocks;
    const bool parsed = model->ParseDataGroup(blocks, group, log.data(), static_cast<uint32_t>(log.size()), *embedded);
    const uint32_t code = TakeCode(connection.get());
    EXPECT_EQ(parsed, code == 0) << std::hex << code;
    EXPECT_TRUE(!parsed || !blocks.empty());
    return code;
}

struct Decoded {
    bool decoded = false;
    uint32_t code = 0;
    bool intact = true;
    bool stateBack = true;
};

// DecodeDataGroup of group `group` from the image, into guarded records; the device's own state is back in the
// request afterwards whatever happened.
Decoded DecodeFrom(Type5ProductModel& model, ConnectionRecord* connection, DeviceMemory& image, uint32_t group) {
    Records records(model.EmbeddedType() == 1 ? kType1Display : kType4Display);
    Type5DeviceState own(connection);
    InformationRequest request = records.Request();
    request.statusWord = group;
    request.state = &own;
    Decoded out;
    out.decoded = model.DecodeDataGroup(request, image);
    out.code = TakeCode(connection);
    out.intact = records.Intact();
    out.stateBack = request.state == &own;
    return out;
}

// The log read in chunks of `chunk` bytes as the read list asks for it: each request through PrepareRequest (a
// chunk it marks skipped is not read), each reply behind its 5-byte echo through OnReply, into the image. The
// walk must end on every log: a chunk loop of bounded length with a bounded walk inside.
void ReadInChunks(Type5ProductModel& model, const Bytes& log, uint32_t chunk, DeviceMemory& image) {
    for (uint32_t at = 0; at < log.size(); at += chunk) {
        const uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(log.size()) - at);
        ByteBuffer request = type5test::AreaBlock(Type5SeriesModel::kAreaLog, at, 0);
        request.regionLength = n;
        EXPECT_TRUE(model.PrepareRequest(request));
        if (request.areaKind == 0) {
            continue;
        }
        ByteBuffer reply =
            type5test::LogBlock(at, Bytes(log.begin() + at, log.begin() + at + n), Type5SeriesModel::kEchoLength);
        EXPECT_TRUE(model.OnReply(reply, nullptr));
        EXPECT_TRUE(image.StoreBlock(reply));
    }
}

// ===== Groups that lie about themselves =====

// Bytes written over the wanted group at an offset; with `reseal` its checksum is made to match again.
struct Patch {
    uint32_t at = 0;
    Bytes bytes;
};

struct GroupCase {
    const char* name;
    const char* target;
    std::vector<Patch> patches;
    bool reseal;
    uint32_t informationCode; // the decode of the group for its information (no checksum checked)
    uint32_t readingsCode;    // the decode in readings mode (the checksum checked)
};

Patch Length(uint32_t length) {
    return {1, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16)}};
}
Patch Word(uint32_t at, uint32_t value) {
    return {at, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}};
}

std::vector<GroupCase> GroupCases() {
    const Target& t1 = TargetOf("type1");
    const Target& w1 = TargetOf("type1-wrapped");
    const Target& t4 = TargetOf("type4");
    const Target& w4 = TargetOf("type4-wrapped");
    const auto size = [](const Target& t) { return static_cast<uint32_t>(t.group.size()); };
    constexpr uint32_t kMissing = kErrorDataGroupMissing;
    constexpr uint32_t kCorrupt = kErrorDataGroupCorrupt;
    constexpr uint32_t kKind = kErrorDataSegmentVersion;
    constexpr uint32_t kNoMemory = kErrorMemoryCorrupt;
    return {
        // The groups as built decode.
        {"sound-type1", "type1", {}, false, 0, 0},
        {"sound-type1-wrapped", "type1-wrapped", {}, false, 0, 0},
        {"sound-type4", "type4", {}, false, 0, 0},
        {"sound-type4-wrapped", "type4-wrapped", {}, false, 0, 0},
        // A header of length 0 ends the walk, and nothing from it on is a group.
        {"length-0-type1", "type1", {Length(0)}, false, kMissing, kMissing},
        {"length-0-type4", "type4", {Length(0)}, false, kMissing, kMissing},
        // Lengths that cannot hold a header and a checksum.
        {"length-1", "type1", {Length(1)}, false, kMissing, kMissing},
        {"length-3", "type4", {Length(3)}, false, kMissing, kMissing},
        {"length-17", "type1", {Length(17)}, false, kMissing, kMissing},
        // Lengths past the log's end.
        {"length-past-log", "type1", {Length(0xFFFFFF)}, false, kMissing, kMissing},
        {"length-past-log-by-1", "type4", {Length(2 * size(t4) + 1)}, false, kMissing, kMissing},
        // A length one short of the group: its last byte lies in the next group's header. Checked, the checksum
        // (over other bytes) fails first.
        {"length-short-by-1-type1", "type1", {Length(size(t1) - 1)}, false, kMissing, kCorrupt},
        {"length-short-by-1-type4", "type4", {Length(size(t4) - 1)}, false, kMissing, kCorrupt},
        // A group cut inside its configuration.
        {"cut-in-configuration", "type4", {Length(16 + t4.config - 1 + 2)}, false, kMissing, kCorrupt},
        // Readings past the group: 16 + n + item 13 (+ what a type-1 data area takes) + 2 must lie within it.
        {"readings-past-group-type1", "type1", {Word(t1.item13, t1.logged + 34)}, true, kMissing, kMissing},
        {"readings-into-data-area-type1", "type1", {Word(t1.item13, t1.logged + 2)}, true, kMissing, kMissing},
        {"readings-half-row-type1", "type1", {Word(t1.item13, t1.logged + 1)}, true, kMissing, kMissing},
        {"readings-past-group-type4", "type4", {Word(t4.item13, t4.logged + 1)}, true, kMissing, kMissing},
        {"readings-all-ones-type1", "type1", {Word(t1.item13, 0xFFFF)}, true, kMissing, kMissing},
        {"readings-all-ones-type4", "type4", {Word(t4.item13, 0xFFFF)}, true, kMissing, kMissing},
        // Fewer readings than the group carries: a shorter logger, sound.
        {"readings-fewer-type4", "type4", {Word(t4.item13, t4.logged - 1)}, true, 0, 0},
        // A ring larger than the group carries.
        {"ring-past-group-type1", "type1-wrapped", {Word(w1.capacity, 0xB100)}, true, kMissing, kMissing},
        // A memory word that names no memory: the embedded logger's own code.
        {"ring-no-memory-type1", "type1-wrapped", {Word(w1.capacity, 0xFF00)}, true, kNoMemory, kNoMemory},
        {"ring-past-group-type4", "type4-wrapped", {Word(w4.capacity, 8000)}, true, kMissing, kMissing},
        // Record kind 2, the checksum made to match.
        {"kind-2", "type1", {{0, {2}}}, true, kKind, kKind},
        {"kind-0-type4", "type4", {{0, {0}}}, true, kKind, kKind},
        // A byte of the readings changed: only the readings read checks the checksum.
        {"checksum-type1", "type1", {{16 + t1.config, {0xEE}}}, false, 0, kCorrupt},
        {"checksum-type4-wrapped", "type4-wrapped", {{16 + w4.config + 7, {0x00}}}, false, 0, kCorrupt},
    };
}

Bytes Patched(const Target& target, const GroupCase& c) {
    Bytes group = target.group;
    for (const Patch& patch : c.patches) {
        if (patch.at + patch.bytes.size() > group.size()) {
            ADD_FAILURE() << c.name << ": a patch past the group";
            continue;
        }
        std::copy(patch.bytes.begin(), patch.bytes.end(), group.begin() + patch.at);
    }
    if (c.reseal && group.size() >= 2) {
        const uint16_t crc = sim5::Crc16Kermit(group.data(), group.size() - 2);
        group[group.size() - 2] = static_cast<uint8_t>(crc >> 8);
        group.back() = static_cast<uint8_t>(crc);
    }
    return group;
}

// The case's group between two sound groups of the same embedded type: the log a logger holds.
Bytes CaseLog(const GroupCase& c) {
    const Target& target = TargetOf(c.target);
    const Target& neighbour = TargetOf(target.type == 1 ? "type1" : "type4");
    return Join({neighbour.group, Patched(target, c), neighbour.group});
}

class LyingGroup : public testing::TestWithParam<GroupCase> {};

// Group 2 of the log: parsed from the log, decoded from the whole log, and decoded from what the header walk read
// of it in chunks of 256 bytes (the read list's) and of 7 bytes (headers across chunks); in both modes, each the
// case's code, the caller's records unharmed. The group in front always decodes.
TEST_P(LyingGroup, GivesItsCodeFromTheLogAndAfterTheWalk) {
    const GroupCase& c = GetParam();
    const Target& target = TargetOf(c.target);
    const Bytes log = CaseLog(c);
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "readings mode" : "information mode");
        const uint32_t expected = checked ? c.readingsCode : c.informationCode;
        EXPECT_EQ(ParseCode(target.type, log, 2, checked), expected) << std::hex;
        EXPECT_EQ(ParseCode(target.type, log, 1, checked), 0u);

        ScopedConnection connection;
        auto whole = Product(connection.get(), target.type);
        whole->SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
        DeviceMemory wholeImage;
        ASSERT_TRUE(wholeImage.StoreBlock(type5test::LogBlock(0, log)));
        const Decoded fromWhole = DecodeFrom(*whole, connection.get(), wholeImage, 2);
        EXPECT_EQ(fromWhole.code, expected) << std::hex << fromWhole.code;
        EXPECT_EQ(fromWhole.decoded, expected == 0);
        EXPECT_TRUE(fromWhole.intact && fromWhole.stateBack);

        for (const uint32_t chunk : {256u, 7u}) {
            SCOPED_TRACE(chunk);
            auto walked = Product(connection.get(), target.type);
            ASSERT_TRUE(walked->Init(2));
            walked->SetFlags(
                static_cast<uint8_t>(walked->Flags() | (checked ? Type5SeriesModel::kFlagCheckGroups : 0)));
            DeviceMemory image;
            ReadInChunks(*walked, log, chunk, image);
            EXPECT_EQ(TakeCode(connection.get()), 0u) << "the walk leaves no code";
            EXPECT_LE(walked->GroupsPassed(), 3u);
            const Decoded fromWalk = DecodeFrom(*walked, connection.get(), image, 2);
            EXPECT_EQ(fromWalk.code, expected) << std::hex << fromWalk.code;
            EXPECT_TRUE(fromWalk.intact && fromWalk.stateBack);
            // The group in front was read for its information only: checked, the bytes not read fail its checksum.
            const Decoded front = DecodeFrom(*walked, connection.get(), image, 1);
            EXPECT_EQ(front.code, checked && !front.decoded ? kErrorDataGroupCorrupt : 0u) << std::hex << front.code;
            EXPECT_TRUE(front.decoded || checked);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LyingGroup, testing::ValuesIn(GroupCases()),
                         [](const testing::TestParamInfo<GroupCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A header of length 0 in front of every group ends the walk at once: it stays there, and every chunk behind it
// is read (nothing can be skipped without a length), then no group is found.
TEST(Type5BadInput, AWalkThatMeetsLengthZeroAtTheStartEnds) {
    Bytes log(4 * 256, 0);
    log[0] = 1;
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    ASSERT_TRUE(model.Init(5));
    DeviceMemory image;
    ReadInChunks(model, log, 256, image);
    EXPECT_EQ(model.GroupsPassed(), 1u) << "the walk is in the first group's header";
    EXPECT_EQ(model.HeaderAddress(), 0u);
    EXPECT_EQ(model.GroupLength(), 0u);
    const MemoryArea* area = image.Area(Type5SeriesModel::kAreaLog);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->WindowLength(), log.size());
    const Decoded decoded = DecodeFrom(model, connection.get(), image, 1);
    EXPECT_FALSE(decoded.decoded);
    EXPECT_EQ(decoded.code, kErrorDataGroupMissing);
}

// ===== Log memory above the log's size =====

// The decode takes the log from its start (capability 42) up to its size (item 29) and no further: a group that
// lies behind the size, and log blocks far above it, are no part of the log.
TEST(Type5BadInput, TheLogEndsAtItsSize) {
    const Target& t4 = TargetOf("type4");
    const Bytes log = Join({t4.group, t4.group});
    for (const uint32_t start : {0u, Type5SeriesModel::kLogStartOld}) {
        SCOPED_TRACE(start);
        ScopedConnection connection;
        // Hardware 3.0 starts the log at 0, 1.0 at 8736.
        Type9Model model(connection.get(), start == 0 ? 3 : 1, 0, 0);
        DeviceMemory image;
        ASSERT_TRUE(image.StoreBlock(type5test::LogBlock(start, log)));
        // A block of area 1 far above the log: at the top of the wire's 24-bit space.
        ASSERT_TRUE(image.StoreBlock(type5test::LogBlock(0x00FFFF00, Bytes(256, 0x5A))));

        model.SetLogSize(static_cast<uint32_t>(t4.group.size()));
        EXPECT_TRUE(DecodeFrom(model, connection.get(), image, 1).decoded);
        const Decoded second = DecodeFrom(model, connection.get(), image, 2);
        EXPECT_FALSE(second.decoded);
        EXPECT_EQ(second.code, kErrorDataGroupMissing);

        model.SetLogSize(static_cast<uint32_t>(log.size()));
        EXPECT_TRUE(DecodeFrom(model, connection.get(), image, 2).decoded);
        EXPECT_EQ(DecodeFrom(model, connection.get(), image, 3).code, kErrorDataGroupMissing);

        // A size the configuration gave as all ones, or none given: the log is what was read of it.
        model.SetLogSize(kNone);
        const Decoded unknown = DecodeFrom(model, connection.get(), image, 2);
        EXPECT_TRUE(unknown.decoded) << std::hex << unknown.code;
        EXPECT_EQ(DecodeFrom(model, connection.get(), image, 3).code, kErrorDataGroupMissing);
    }
}

// ===== Short status replies and identity replies =====

// The status reply of the simulated logger of tools/scenarios/logger5-three-groups.txt, its group count given,
// cut by the logger to `length` bytes (its short-status fault), as the device keeps it: lead byte and CRC off.
ByteBuffer StatusFromLogger(uint16_t groups, uint32_t length) {
    std::string error;
    std::string text = ScenarioText("logger5-three-groups.txt");
    text += "group-count " + std::to_string(groups) + "\n";
    if (length == 0) {
        return ByteBuffer{}; // nothing came
    }
    if (length < sim5::kStatusLength) {
        text += "short-status " + std::to_string(length) + "\n";
    }
    const auto scenario = sim5::ReadLogger5Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario) {
        return ByteBuffer{};
    }
    sim5::Logger5Instrument logger(*scenario, kNowMs);
    const tools::LoggerAnswer answer = logger.Respond(sim5::StatusRequest(sim5::kLead5), kNowMs);
    EXPECT_EQ(answer.reply.size(), length + 3u);
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type5SeriesModel::kCommandStatus;
    block.regionLength = Type5SeriesModel::kStatusLength - 1;
    if (answer.reply.size() >= 3) {
        block.Append(answer.reply.data() + 1, static_cast<uint32_t>(answer.reply.size() - 3));
    }
    block.prefixLengths = 1;
    return block;
}

// The same reply cut by hand after it was whole: the bytes behind the cut are still in the buffer and say 0x0102
// groups, so a read past the reply's end would show as a count.
ByteBuffer CutAfter(uint32_t length) {
    ByteBuffer block = StatusFromLogger(0x0102, sim5::kStatusLength);
    block.SetLength(std::min(length, block.Length()));
    return block;
}

// A reply of 5 to 8 bytes keeps the status bits and the supply, not the group count: the count stays what the
// last whole reply said and the selection stays; the model takes no identity from any reply short of ten bytes
// (0x20000029, its version untouched); the decode counts it as no status reply (voltage 0, supply level 0).
TEST(Type5BadInput, ShortStatusRepliesGiveNoCountAndNoIdentity) {
    for (uint32_t length = 0; length <= sim5::kStatusLength; ++length) {
        SCOPED_TRACE(length);
        ScopedConnection connection;
        std::unique_ptr<DeviceBase> made = DeviceBaseFactory(connection.get(), 5);
        auto* device = dynamic_cast<Type5SeriesDevice*>(made.get());
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->CreateInfoObject(), 1);
        ASSERT_EQ(device->CreateModel(), 1);
        auto* model = dynamic_cast<Type5ProductModel*>(device->Model());
        ASSERT_NE(model, nullptr);

        ByteBuffer whole = StatusFromLogger(3, sim5::kStatusLength);
        device->OnReply(whole, nullptr);
        ASSERT_TRUE(model->TakeIdentity(whole));
        ASSERT_EQ(device->GroupCount(), 3u);
        ASSERT_EQ(device->ClearStatusWord(3), 1);
        TakeCode(connection.get());

        const bool whole2 = length == sim5::kStatusLength;
        for (ByteBuffer cut : {StatusFromLogger(0x0102, length), CutAfter(length)}) {
            device->OnReply(cut, nullptr);
            EXPECT_EQ(device->GroupCount(), whole2 ? 0x0102u : 3u);
            EXPECT_EQ(device->StatusWord(), 3u);
            ByteBuffer copy = cut;
            EXPECT_EQ(model->TakeIdentity(copy), whole2);
            EXPECT_EQ(TakeCode(connection.get()), whole2 ? 0u : kErrorObjectMissing);
            EXPECT_EQ(model->VersionMajor(), 3u);
            EXPECT_EQ(model->GetRevisionLetter(), 'a' + 1);
        }

        // The decode of a configuration with the cut reply in the image.
        DeviceMemory image;
        ByteBuffer cut = StatusFromLogger(3, length);
        if (cut.Length() != 0) {
            ASSERT_TRUE(image.StoreBlock(cut));
        }
        Records records(rec::info::kSize);
        Type5DeviceState state(connection.get());
        InformationRequest request = records.Request();
        request.state = &state;
        EXPECT_TRUE(model->DecodeImage(&request, image)) << std::hex << connection->errorCode;
        TakeCode(connection.get());
        EXPECT_TRUE(records.Intact());
        const double voltage = std::bit_cast<double>(platform::LoadLE64(records.display.Data() + rec::info::kVoltage));
        EXPECT_DOUBLE_EQ(voltage, whole2 ? 58 * 0.05 : 0.0);
    }
}

// An identity reply not led by the status command's echo is none either.
TEST(Type5BadInput, AnIdentityReplyOfAnotherCommandIsRefused) {
    ScopedConnection connection;
    Type9Model model(connection.get(), 2, 0, 0);
    ByteBuffer reply = StatusFromLogger(2, sim5::kStatusLength);
    reply.Data()[0] = sim5::kRead;
    EXPECT_FALSE(model.TakeIdentity(reply));
    EXPECT_EQ(TakeCode(connection.get()), kErrorObjectMissing);
    EXPECT_EQ(model.VersionMajor(), 2u);
    ByteBuffer empty;
    EXPECT_FALSE(model.TakeIdentity(empty));
    EXPECT_EQ(TakeCode(connection.get()), kErrorObjectMissing);
}

// ===== Serial texts =====

// The configuration of the simulated logger of tools/scenarios/logger5-three-groups.txt (serial 5217-398), as a
// read of it gives it.
ByteBuffer LoggerConfiguration() {
    std::string error;
    const auto scenario = sim5::ReadLogger5Scenario(ScenarioText("logger5-three-groups.txt"), error);
    EXPECT_TRUE(scenario) << error;
    ByteBuffer block = type5test::ConfigBlock();
    if (scenario) {
        const sim5::Logger5Instrument logger(*scenario, kNowMs);
        std::memcpy(block.Data(), logger.Memory().Main().data(), Type5SeriesModel::kConfigLength);
    }
    return block;
}

struct SerialCase {
    const char* what;
    Bytes field; // the status record's 16-byte serial field, as the caller left it
    bool stored;
    Bytes bytes; // what the logger's serial bytes become (unchanged when not stored)
};

// The serial text of a caller's status record, whatever characters it holds, and with no terminator in its
// field: a text of eight or nine characters is read as the serial's four bytes (any character that is no
// upper-case hexadecimal digit counting as all ones), a shorter one is refused with 0x20000019 (item 40) and
// nothing is written; no byte past the record's field is looked at. The serial written then reads back as its
// text, at most nine characters.
TEST(Type5BadInput, SerialTextsWithOtherCharacters) {
    const auto field = [](const std::string& text) {
        Bytes bytes(rec::status::kSerialSize, 0);
        std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
        return bytes;
    };
    const Bytes kept = {0x52, 0x17, 0x03, 0x98};
    const SerialCase cases[] = {
        {"lower case", field("52a7-3b8"), true, {0x52, 0xF7, 0x03, 0xF8}},
        {"spaces", field("5217 398"), true, {0x52, 0x17, 0x03, 0x98}},
        {"utf-8", field("\xC3\xA9\xC3\xA9-398"), true, {0xFF, 0xFF, 0x03, 0x98}},
        {"control characters", field("\x01\x02\x03\x04\x05\x06\x07\x08"), true, {0xFF, 0xFF, 0x0F, 0xFF}},
        {"all ones", Bytes(rec::status::kSerialSize, 0xFF), true, {0xFF, 0xFF, 0x0F, 0xFF}},
        {"no terminator", Bytes(rec::status::kSerialSize, '7'), true, {0x77, 0x77, 0x77, 0x77}},
        {"dash late", field("52170-398"), true, {0x52, 0x17, 0x0F, 0x39}},
        {"seven characters", field("5217-39"), false, kept},
        {"one character", field("-"), false, kept},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConnection connection;
        Type5Model model(connection.get(), 3, 0, 0);
        Type5DeviceState state(connection.get());
        TransferBuffer readSide;
        ASSERT_TRUE(readSide.StoreBlock(LoggerConfiguration()));
        model.AttachReadSide(&readSide);
        Guarded status(kInformationRecordSize);
        InformationRequest request;
        request.information = status.Data();
        request.state = &state;
        ASSERT_TRUE(model.DecodeImage(&request, readSide.Image()));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(status.Data() + rec::status::kSerial)), "5217-398");
        std::copy(c.field.begin(), c.field.end(), status.bytes.begin() + rec::status::kSerial);

        BlockListSet lists;
        DeviceMemory written;
        const bool encoded = model.EncodeConfiguration(lists, &request, written);
        EXPECT_EQ(encoded, c.stored);
        EXPECT_EQ(TakeCode(connection.get()), c.stored ? 0u : kErrorInvalidItem);
        EXPECT_TRUE(status.Intact());
        if (!encoded) {
            EXPECT_EQ(lists.Requests().Size(), 0u);
            continue;
        }
        // The writes put over the configuration the logger holds.
        ByteBuffer config = LoggerConfiguration();
        for (const ByteBuffer& write : lists.Requests()) {
            ASSERT_GE(write.Length(), Type5SeriesModel::kEchoLength + 1);
            const uint8_t* d = write.Data();
            const uint32_t address = uint32_t{d[1]} << 16 | uint32_t{d[2]} << 8 | d[3];
            const uint32_t count = d[4] + 1u;
            ASSERT_EQ(d[0], Type5SeriesModel::kCommandWrite);
            ASSERT_EQ(write.Length(), Type5SeriesModel::kEchoLength + count);
            ASSERT_LE(address + count, Type5SeriesModel::kConfigLength);
            std::copy(d + 5, d + 5 + count, config.Data() + address);
        }
        EXPECT_EQ(Bytes(config.Data(), config.Data() + 4), c.bytes);

        // The bytes written read back as a serial text of at most nine characters.
        const std::string text = model.ItemText(config, 40);
        EXPECT_GE(text.size(), 8u);
        EXPECT_LE(text.size(), 9u);
    }
}

// ===== Fuzz seeds =====

// The fuzz target's input (fuzz/Type5Image_fuzz.cpp): an 8-byte header, the status reply (10 bytes), the
// configuration (202 bytes), then the log memory from its start.
struct SeedHeader {
    bool type9 = false;
    bool readings = false;
    bool logSizeKnown = true;
    uint8_t major = 3;
    uint8_t minor = 0;
    uint8_t modelId = 0;
    uint8_t wanted = 1;
    uint32_t chunk = 256;
    uint8_t statusLength = 10;
};

Bytes SeedInput(const SeedHeader& h, const Bytes& status, const Bytes& config, const Bytes& log) {
    Bytes input = {static_cast<uint8_t>((h.type9 ? 1 : 0) | (h.readings ? 2 : 0) | (h.logSizeKnown ? 4 : 0)),
                   h.major,
                   h.minor,
                   h.modelId,
                   h.wanted,
                   static_cast<uint8_t>(h.chunk - 1),
                   h.statusLength,
                   0};
    Bytes body = status;
    body.resize(Type5SeriesModel::kStatusLength, 0);
    input.insert(input.end(), body.begin(), body.end());
    Bytes configuration = config;
    configuration.resize(Type5SeriesModel::kConfigLength, 0);
    input.insert(input.end(), configuration.begin(), configuration.end());
    input.insert(input.end(), log.begin(), log.end());
    return input;
}

// A sample logger's seed: its status reply, its configuration and its log as the simulator builds them.
Bytes LoggerSeed(const std::string& scenarioName, SeedHeader header) {
    std::string error;
    const auto scenario = sim5::ReadLogger5Scenario(ScenarioText(scenarioName), error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario) {
        return {};
    }
    const sim5::Logger5Instrument logger(*scenario, kNowMs);
    const Bytes status = logger.StatusBody();
    header.type9 = logger.Memory().Type() == 9;
    header.major = status.size() > 2 ? status[1] : 0;
    header.minor = status.size() > 2 ? status[2] : 0;
    header.modelId = status.size() > 3 ? status[3] : 0;
    const Bytes& main = logger.Memory().Main();
    return SeedInput(header, status, Bytes(main.begin(), main.begin() + Type5SeriesModel::kConfigLength),
                     logger.Memory().Log());
}

void Seed(const std::string& name, const Bytes& input, bool write) {
    test::fuzzseeds::Seed("Type5Image", name, input, write);
}

TEST(Type5BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = test::fuzzseeds::Writing();
    // The sample loggers, each group wanted in one mode or the other.
    for (uint8_t wanted = 1; wanted <= 3; ++wanted) {
        SeedHeader h;
        h.wanted = wanted;
        h.readings = wanted != 2;
        Seed("three-groups-" + std::to_string(wanted), LoggerSeed("logger5-three-groups.txt", h), write);
    }
    for (uint8_t wanted = 1; wanted <= 2; ++wanted) {
        SeedHeader h;
        h.wanted = wanted;
        h.readings = wanted == 2;
        Seed("type9-two-groups-" + std::to_string(wanted), LoggerSeed("logger9-two-groups.txt", h), write);
        Seed("log8736-" + std::to_string(wanted), LoggerSeed("logger5-v21-log8736.txt", h), write);
    }
    // Headers across chunks of 7 bytes; a short status reply and no log size.
    SeedHeader small;
    small.wanted = 3;
    small.chunk = 7;
    Seed("three-groups-chunk-7", LoggerSeed("logger5-three-groups.txt", small), write);
    SeedHeader cut;
    cut.wanted = 2;
    cut.statusLength = 6;
    cut.logSizeKnown = false;
    Seed("type9-short-status", LoggerSeed("logger9-two-groups.txt", cut), write);

    // The channel group's target reads the same header, status reply and configuration, and no log.
    const auto channels = [write](const std::string& name, const Bytes& input) {
        const size_t prefix = 8 + Type5SeriesModel::kStatusLength + Type5SeriesModel::kConfigLength;
        test::fuzzseeds::Seed("Type5ExtendedInfo", name,
                              Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(prefix)), write);
    };
    channels("three-groups", LoggerSeed("logger5-three-groups.txt", SeedHeader{}));
    channels("type9-two-groups", LoggerSeed("logger9-two-groups.txt", SeedHeader{}));
    channels("log8736", LoggerSeed("logger5-v21-log8736.txt", SeedHeader{}));
    channels("type9-short-status", LoggerSeed("logger9-two-groups.txt", cut));

    // The lying groups of the table, each between its sound neighbours, in both modes; the configuration and
    // status reply of the sample logger of the same type.
    const std::vector<GroupCase> cases = GroupCases();
    for (const GroupCase& c : cases) {
        const Target& target = TargetOf(c.target);
        SeedHeader h;
        h.wanted = 2;
        h.readings = std::string(c.name).find("checksum") != std::string::npos || (c.name[0] == 's');
        const Bytes sample = LoggerSeed(target.type == 1 ? "logger5-three-groups.txt" : "logger9-two-groups.txt", h);
        ASSERT_GE(sample.size(), 8u + Type5SeriesModel::kStatusLength + Type5SeriesModel::kConfigLength);
        const Bytes prefix(sample.begin(),
                           sample.begin() + 8 + Type5SeriesModel::kStatusLength + Type5SeriesModel::kConfigLength);
        Bytes input = Join({prefix, CaseLog(c)});
        // The configuration's log size (item 29, at 198) is the case's log.
        platform::StoreLE32(input.data() + 8 + Type5SeriesModel::kStatusLength + 198,
                            static_cast<uint32_t>(CaseLog(c).size()));
        Seed(std::string("group-") + c.name, input, write);
    }
}

} // namespace
} // namespace kx
