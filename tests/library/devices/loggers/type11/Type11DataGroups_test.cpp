// The type-11 collector's data groups: each is a type-3 logger's download (status reply, header, readings), built
// here by the collector simulator's own builder from the type-3 simulator's scenarios. The parse splits a group
// into the type-3 logger's blocks; damaged groups give their codes; the walk over the group headers while the
// data area is read in chunks reads what the wanted group needs.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type11/Type11Model.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type11/Type11Testing.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace type11test;
using loggertest::Differences;
using loggertest::SizedRecord;
using test::ScopedConnection;

constexpr uint32_t kChunk = 256;

// Where a layout keeps the readings count (item 12, big-endian) in its header.
uint32_t CountOffset(uint32_t headerSize) {
    return headerSize == 48 ? 7 : 23;
}

struct Parsed {
    bool parsed = false;
    uint32_t code = 0;
    std::vector<ByteBuffer> blocks;
    uint16_t layout = 0xFFFF; // the temporary model's layout version afterwards
};

// Group `group` of the data area split by a collector of hardware 2.0, in readings mode (checksums checked) or
// not.
Parsed Parse(const Bytes& area, uint32_t group, bool checked) {
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    model.SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
    std::unique_ptr<DeviceModel> logger = DeviceModelFactory(connection.get(), 3);
    Parsed out;
    if (logger == nullptr) {
        ADD_FAILURE() << "no type-3 model";
        return out;
    }
    out.parsed = model.ParseDataGroup(out.blocks, group, area.data(), static_cast<uint32_t>(area.size()), *logger);
    out.code = connection->errorCode;
    out.layout = logger->VersionMinor();
    return out;
}

// ===== The blocks a group is split into =====

struct SplitCase {
    const char* scenario;
    uint16_t layout;
    uint32_t headerSize;
    uint32_t readings; // readings the group carries
    bool wrapped;
};

class GroupSplit : public testing::TestWithParam<SplitCase> {};

// The status block (the 12 bytes behind 0xA0), the header as the group holds it, the readings behind it at the
// header's end; a wrapped ring comes oldest first, all but its last reading, given back as a zero byte, and the
// header's count (item 12) then names the readings carried.
TEST_P(GroupSplit, GivesTheTypeThreeLoggersBlocks) {
    const SplitCase& c = GetParam();
    const Bytes group = Group(Scenario(c.scenario));
    ASSERT_EQ(group.size(), kGroupFixed + c.headerSize + c.readings + 2);
    const Bytes area = Join({Filler(300), group, Filler(40)});
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "readings mode" : "information only");
        const Parsed p = Parse(area, 2, checked);
        ASSERT_TRUE(p.parsed) << std::hex << p.code;
        EXPECT_EQ(p.code, 0u);
        EXPECT_EQ(p.layout, c.layout);
        ASSERT_EQ(p.blocks.size(), 3u);

        EXPECT_EQ(p.blocks[0].areaKind, Type3Model::kAreaKeyedBlock);
        EXPECT_EQ(p.blocks[0].address, 0xA0u);
        const Bytes status = Payload(p.blocks[0]);
        ASSERT_EQ(status.size(), 13u);
        EXPECT_EQ(status[0], 0xA0);
        EXPECT_EQ(Slice(status, 1, 13), Slice(group, 4, 16));

        EXPECT_EQ(p.blocks[1].areaKind, Type3Model::kAreaMemory);
        EXPECT_EQ(p.blocks[1].address, 0u);
        EXPECT_EQ(p.blocks[1].regionLength, c.headerSize);
        Bytes header = Payload(p.blocks[1]);
        ASSERT_EQ(header.size(), c.headerSize);
        const uint32_t countAt = CountOffset(c.headerSize);
        EXPECT_EQ(platform::LoadBE16(header.data() + countAt), c.readings);
        // Apart from the count the header is the group's.
        Bytes stored = Slice(group, kGroupFixed, kGroupFixed + c.headerSize);
        std::copy_n(stored.begin() + countAt, 2, header.begin() + countAt);
        EXPECT_EQ(header, stored);

        EXPECT_EQ(p.blocks[2].areaKind, Type3Model::kAreaMemory);
        EXPECT_EQ(p.blocks[2].address, c.headerSize);
        const Bytes readings = Payload(p.blocks[2]);
        ASSERT_EQ(readings.size(), c.readings + (c.wrapped ? 1 : 0));
        EXPECT_EQ(Slice(readings, 0, c.readings),
                  Slice(group, kGroupFixed + c.headerSize, kGroupFixed + c.headerSize + c.readings));
        if (c.wrapped) {
            EXPECT_EQ(readings.back(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GroupSplit,
                         testing::Values(SplitCase{"logger3-v0.txt", 0, 48, 48, false},
                                         SplitCase{"logger3-v1.txt", 1, 52, 600, false},
                                         SplitCase{"logger3-v3-wrapped.txt", 3, 52, 1995, true}));

// A ring that went round but whose group keeps fewer readings than a whole ring (the wrapped count, item 24, is
// below the capacity) is handed on as the plain run of readings it is: the status byte's wrap bit cleared, the
// count (item 12) the readings carried, the first reading's time (item 33) the newest one's (item 18) less the
// intervals between them. A wrapped logger's decode would take the whole ring and read past the group.
TEST(GroupSplit, OfAPartialRingIsAPlainRunOfReadings) {
    const Bytes group = Group(kPartialRing);
    constexpr uint32_t kKept = 499;
    ASSERT_EQ(group.size(), kGroupFixed + 52 + kKept + 2);
    const Bytes stored = Slice(group, kGroupFixed, kGroupFixed + 52);
    ASSERT_EQ(platform::LoadBE16(stored.data() + 21), 500u) << "item 24";
    ASSERT_NE(stored[28] & 0x08, 0) << "wrapped";
    const Parsed p = Parse(group, 1, true);
    ASSERT_TRUE(p.parsed) << std::hex << p.code;
    ASSERT_EQ(p.blocks.size(), 3u);
    const Bytes header = Payload(p.blocks[1]);
    EXPECT_EQ(header[28], stored[28] & ~0x08) << "item 23";
    EXPECT_EQ(platform::LoadBE16(header.data() + 23), kKept) << "item 12";
    const uint32_t newest = uint32_t{stored[25]} << 16 | uint32_t{stored[26]} << 8 | stored[27];
    const uint32_t first = uint32_t{header[29]} << 16 | uint32_t{header[30]} << 8 | header[31];
    EXPECT_EQ(first, newest - (kKept - 1) * 10) << "item 33";
    for (const uint32_t at : {0u, 20u, 21u, 22u, 32u, 40u, 51u}) {
        EXPECT_EQ(header[at], stored[at]) << at;
    }
    EXPECT_EQ(Payload(p.blocks[2]), Slice(group, kGroupFixed + 52, kGroupFixed + 52 + kKept));
}

// A group that carries no readings (a logger read before it logged) gives its status and header only.
TEST(GroupSplit, WithoutReadingsGivesStatusAndHeader) {
    Bytes group = Resized(Group(Scenario("logger3-v1.txt"), false), kGroupFixed + 52);
    group[kGroupFixed + CountOffset(52)] = 0;
    group[kGroupFixed + CountOffset(52) + 1] = 0;
    const Parsed p = Parse(group, 1, false);
    ASSERT_TRUE(p.parsed) << std::hex << p.code;
    EXPECT_EQ(p.blocks.size(), 2u);
}

// ===== Decoding a group gives the type-3 logger's own records =====

// The caller's records of an information request, each with its size word.
struct Records {
    Bytes about = SizedRecord(kAboutRecordSize);
    Bytes information = SizedRecord(kInformationRecordSize);
    Bytes settings = SizedRecord(kMemoryRecordSize);
    Bytes download = SizedRecord(kDownloadRecordSize);
    Bytes display = SizedRecord(52);
    Bytes channel = SizedRecord(ChannelRecord::kSize);
    void* channels[1] = {channel.data()};

    InformationRequest Request() {
        InformationRequest request;
        request.about = about.data();
        request.information = information.data();
        request.memory = settings.data();
        request.download = download.data();
        request.display = display.data();
        request.channels = channels;
        request.channelCount = 1;
        request.channelMask = 1;
        return request;
    }
};

// The records the type-3 model gives for the logger read directly: its status reply and its whole memory.
Records Direct(const std::string& text) {
    Records records;
    std::string error;
    const auto scenario = tools::logger3::ReadLogger3Scenario(text, error);
    EXPECT_TRUE(scenario) << error;
    if (!scenario) {
        return records;
    }
    const tools::logger3::Logger3Instrument logger(*scenario, kNowMs);
    const tools::logger3::Logger3Memory& memory = logger.Memory();
    ScopedConnection connection;
    std::unique_ptr<DeviceModel> model = DeviceModelFactory(connection.get(), 3);
    ByteBuffer status = Block(Type3Model::kAreaKeyedBlock, 0xA0, logger.StatusPayload(kNowMs));
    status.regionLength = Type3Model::kStatusRegion;
    ByteBuffer header = Block(Type3Model::kAreaMemory, 0, memory.Header());
    EXPECT_TRUE(model->OnReply(status, nullptr) && model->TakeIdentity(status)) << std::hex << connection->errorCode;
    EXPECT_TRUE(model->OnReply(header, nullptr) && model->CompleteIdentity(header))
        << std::hex << connection->errorCode;
    DeviceMemory image;
    EXPECT_TRUE(image.StoreBlock(status));
    EXPECT_TRUE(image.StoreBlock(Block(Type3Model::kAreaMemory, 0, memory.Image())));
    Type3DeviceState state(connection.get());
    state.Reset();
    InformationRequest request = records.Request();
    request.state = &state;
    EXPECT_TRUE(model->DecodeImage(&request, image)) << std::hex << connection->errorCode;
    return records;
}

// The group of that logger, second of three in a collector's data area, decoded through the collector's model
// with the collector's state in the request before and after.
Records ThroughCollector(const std::string& text, bool checked) {
    Records records;
    const Bytes area = Join({Filler(300), Group(text), Group(Scenario("logger3-v0.txt"))});
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    model.SetFlags(checked ? Type5SeriesModel::kFlagCheckGroups : 0);
    DeviceMemory image;
    EXPECT_TRUE(image.StoreBlock(Block(Type5SeriesModel::kAreaLog, 0, area)));
    Type5DeviceState own(connection.get());
    InformationRequest request = records.Request();
    request.statusWord = 2;
    request.state = &own;
    EXPECT_TRUE(model.DecodeDataGroup(request, image)) << std::hex << connection->errorCode;
    EXPECT_EQ(connection->errorCode, 0u);
    EXPECT_EQ(request.state, &own);
    return records;
}

struct DecodeCase {
    const char* scenario;
    // A line of the scenario replaced: sensor code 5 is none the type-3 sensor table takes.
    const char* line = "";
    const char* replacement = "";
};

class GroupDecode : public testing::TestWithParam<DecodeCase> {
protected:
    platform::FakeWallClock wall{1758480000}; // the status replies' moment
    platform::ScopedWallClock scoped{wall};
};

TEST_P(GroupDecode, GivesTheRecordsOfTheLoggerReadDirectly) {
    const DecodeCase& c = GetParam();
    std::string text = Scenario(c.scenario);
    if (c.line[0] != '\0') {
        const size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.line), c.replacement);
    }
    const Records direct = Direct(text);
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "readings mode" : "information only");
        const Records group = ThroughCollector(text, checked);
        EXPECT_EQ(Differences(group.about, direct.about), "") << "about";
        EXPECT_EQ(Differences(group.information, direct.information), "") << "information";
        EXPECT_EQ(Differences(group.settings, direct.settings), "") << "settings";
        EXPECT_EQ(Differences(group.download, direct.download), "") << "download";
        EXPECT_EQ(Differences(group.display, direct.display), "") << "display";
        EXPECT_EQ(Differences(group.channel, direct.channel), "") << "channel";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GroupDecode,
                         testing::Values(DecodeCase{"logger3-v0.txt"},
                                         DecodeCase{"logger3-v1.txt", "sensor 5", "sensor 3"},
                                         DecodeCase{"logger3-v3-wrapped.txt"}));

// ===== Damaged groups =====

struct DamageCase {
    const char* what;
    Bytes area;
    uint32_t group;
    uint32_t checked;   // the code in readings mode (0: parses)
    uint32_t unchecked; // the code otherwise
};

// Every way a data area can fail to hold the group asked for: the code it gives, never a read past the area.
TEST(DamagedGroups, GiveTheirCodes) {
    const Bytes sound = Group(Scenario("logger3-v1.txt"));
    const uint32_t countAt = kGroupFixed + CountOffset(52);
    const uint32_t fixed = kGroupFixed + 52;
    const uint32_t readings = static_cast<uint32_t>(sound.size()) - fixed - 2;

    Bytes zeroLength = sound;
    SetLength(zeroLength, 0);
    Bytes pastEnd = sound;
    SetLength(pastEnd, static_cast<uint32_t>(sound.size() + 1));
    // Cut inside the header (its checksum made to fit).
    Bytes inHeader = Resized(sound, kGroupFixed + 40 + 2);
    Reseal(inHeader);
    // Exactly status and header and no readings: whole without a checksum, two bytes short with one.
    Bytes bare = Resized(sound, fixed);
    bare[countAt] = bare[countAt + 1] = 0;
    Bytes bareSealed = bare;
    Reseal(bareSealed);
    // The header names readings into the checksum, past the group, and a count the group holds with room to
    // spare. Only in readings mode are the last two bytes the checksum; otherwise they are the group's.
    Bytes intoChecksum = sound;
    platform::StoreBE16(intoChecksum.data() + countAt, static_cast<uint16_t>(readings + 2));
    Reseal(intoChecksum);
    Bytes past = sound;
    platform::StoreBE16(past.data() + countAt, static_cast<uint16_t>(readings + 3));
    Reseal(past);
    Bytes fewer = sound;
    platform::StoreBE16(fewer.data() + countAt, static_cast<uint16_t>(readings - 5));
    Reseal(fewer);
    Bytes huge = sound;
    platform::StoreBE16(huge.data() + countAt, 0xFFFF);
    Reseal(huge);
    Bytes kind2 = sound;
    kind2[0] = 2;
    Reseal(kind2);
    Bytes corrupt = sound;
    corrupt[fixed + 10] ^= 0x01;

    const DamageCase cases[] = {
        {"sound", sound, 1, 0, 0},
        {"length 0", zeroLength, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"behind a length 0", Join({zeroLength, sound}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"longer than the area", pastEnd, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"a length of 5", Bytes{1, 5, 0, 0, 0}, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"a header cut", Bytes{1, 5}, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"cut inside the type-3 header", inHeader, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"no room for the checksum", bareSealed, 1, kErrorDataGroupMissing, 0},
        {"no readings, no checksum", bare, 1, kErrorDataGroupCorrupt, 0},
        {"item 12 into the checksum", intoChecksum, 1, kErrorDataGroupMissing, 0},
        {"item 12 past the group", past, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"item 12 all ones", huge, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"item 12 short of the group", fewer, 1, 0, 0},
        {"kind 2", kind2, 1, kErrorDataSegmentVersion, kErrorDataSegmentVersion},
        {"a wrong checksum", corrupt, 1, kErrorDataGroupCorrupt, 0},
        {"behind a wrong checksum", Join({corrupt, sound}), 2, 0, 0},
        {"group 0", sound, 0, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"no second group", sound, 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"an empty area", Bytes{}, 1, kErrorDataGroupMissing, kErrorDataGroupMissing},
    };
    for (const DamageCase& c : cases) {
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (checked ? ", readings mode" : ", information only"));
            // The area copied to exactly its size: a read past it is the sanitizer's to catch.
            const Parsed p = Parse(Bytes(c.area), c.group, checked);
            const uint32_t code = checked ? c.checked : c.unchecked;
            EXPECT_EQ(p.parsed, code == 0);
            EXPECT_EQ(p.code, code) << std::hex << p.code;
            if (code != 0) {
                EXPECT_TRUE(p.blocks.empty());
            }
        }
    }
}

// ===== The header walk while the data area is read in chunks =====

// Reads the data area in 256-byte chunks as the read list asks for them: each request goes through the model's
// PrepareRequest first; a chunk it drops is not read, the others come back behind the 5-byte echo and go through
// OnReply. Answers the chunks read.
std::vector<uint32_t> ReadArea(Type11Model& model, const Bytes& area) {
    std::vector<uint32_t> read;
    for (uint32_t at = 0; at < area.size(); at += kChunk) {
        const uint32_t n = std::min<uint32_t>(kChunk, static_cast<uint32_t>(area.size()) - at);
        ByteBuffer request = Block(Type5SeriesModel::kAreaLog, at, Bytes{});
        request.regionLength = n;
        EXPECT_TRUE(model.PrepareRequest(request));
        if (request.areaKind == 0) {
            continue;
        }
        ByteBuffer reply =
            Block(Type5SeriesModel::kAreaLog, at, Slice(area, at, at + n), Type5SeriesModel::kEchoLength);
        EXPECT_TRUE(model.OnReply(reply, nullptr));
        read.push_back(at / kChunk);
    }
    return read;
}

bool Contains(const std::vector<uint32_t>& chunks, uint32_t chunk) {
    return std::find(chunks.begin(), chunks.end(), chunk) != chunks.end();
}

// Group 2 of three for its information only: of the groups up to it only the status and header part and their
// last bytes are read, not their readings; behind it only the next group's header.
TEST(HeaderWalk, ReadsOnlyWhatTheInformationNeeds) {
    const Bytes big = Group(Scenario("logger3-v3-wrapped.txt"));
    const Bytes wanted = Group(Scenario("logger3-v1.txt"));
    const Bytes area = Join({big, wanted, big, Filler(600)});
    const uint32_t wantedAt = static_cast<uint32_t>(big.size());
    const uint32_t wantedEnd = wantedAt + static_cast<uint32_t>(wanted.size());

    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    ASSERT_TRUE(model.Init(2));
    const std::vector<uint32_t> read = ReadArea(model, area);
    EXPECT_EQ(connection->errorCode, 0u) << std::hex << connection->errorCode;
    EXPECT_EQ(model.GroupsPassed(), 3u);
    EXPECT_EQ(model.HeaderAddress(), wantedEnd);

    // The first group: its start and its last bytes, not its ring.
    EXPECT_TRUE(Contains(read, 0));
    for (uint32_t chunk = 1; chunk < (wantedAt - 34) / kChunk; ++chunk) {
        EXPECT_FALSE(Contains(read, chunk)) << chunk;
    }
    EXPECT_TRUE(Contains(read, (wantedAt - 1) / kChunk));
    // The wanted group: its header, not the readings that lie wholly inside it.
    EXPECT_TRUE(Contains(read, (wantedAt + kGroupFixed + 52 - 1) / kChunk));
    EXPECT_FALSE(Contains(read, (wantedAt + kGroupFixed + 52) / kChunk + 1));
    // Behind it: the third group's header, nothing after it.
    EXPECT_EQ(read.back(), wantedEnd / kChunk);
}

// In readings mode the wanted group is read whole (its checksum is checked): a header that straddles two chunks
// is found, and everything from it up to the wanted group's end is read; nothing behind the next header. Of the
// group before it only its start and its last bytes are read.
TEST(HeaderWalk, ReadsTheWantedGroupWholeForItsReadings) {
    const Bytes wanted = Group(Scenario("logger3-v3-wrapped.txt"));
    const Bytes filler = Filler(kChunk * 2 + 254); // the wanted header's length bytes straddle chunks 2 and 3
    const Bytes area = Join({filler, wanted, wanted, Filler(300)});
    const uint32_t wantedEnd = static_cast<uint32_t>(filler.size() + wanted.size());
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    ASSERT_TRUE(model.Init(2));
    model.SetFlags(Type5SeriesModel::kFlagCheckGroups);
    const std::vector<uint32_t> read = ReadArea(model, area);
    EXPECT_EQ(read.front(), 0u);
    EXPECT_FALSE(Contains(read, 1));
    for (uint32_t chunk = 2; chunk <= wantedEnd / kChunk; ++chunk) {
        EXPECT_TRUE(Contains(read, chunk)) << chunk;
    }
    EXPECT_EQ(read.back(), wantedEnd / kChunk);
    EXPECT_EQ(model.GroupsPassed(), 3u);
    EXPECT_EQ(model.HeaderAddress(), wantedEnd);
}

// A header whose length is 0 ends the walk where it is: everything behind it is read (no skip can be worked out)
// and nothing loops.
TEST(HeaderWalk, EndsAtAHeaderWithoutLength) {
    const Bytes sound = Group(Scenario("logger3-v0.txt"));
    Bytes broken(3 * kChunk, 0x5A);
    broken[0] = 1;
    SetLength(broken, 0);
    const Bytes area = Join({sound, broken, sound});
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    ASSERT_TRUE(model.Init(3));
    const std::vector<uint32_t> read = ReadArea(model, area);
    for (uint32_t chunk = static_cast<uint32_t>(sound.size() / kChunk); chunk * kChunk < area.size(); ++chunk) {
        EXPECT_TRUE(Contains(read, chunk)) << chunk;
    }
    EXPECT_EQ(model.GroupsPassed(), 2u);
    EXPECT_EQ(model.HeaderAddress(), sound.size());
    EXPECT_EQ(model.GroupLength(), 0u);
    // And the group behind it is missing.
    const Parsed third = Parse(area, 3, false);
    EXPECT_FALSE(third.parsed);
    EXPECT_EQ(third.code, kErrorDataGroupMissing);
}

} // namespace
} // namespace kx
