// What a type-10 logger may answer or hold that is not sound, taken by the real device and model out of the
// replies and memory the simulated logger's own code builds (tools/loggers/type10/Logger10*): the identification reply
// as identification takes it, the configuration pieces, the custom-probe block, the reading memory and the tag lists
// stored as the device stores them after each exchange, then an information read, a current-value read and a readings
// download served from the device's read side, as a device loaded from a data file serves them. Each case gets its code
// or a sound result, never a crash, a read past a block or a write past a record. The same replies and memory, and the
// sound ones of every version, wrapped and not, are the seeds of the fuzz target (fuzz/corpus/Type10Image): with
// KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are still what the simulator
// builds.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/ChannelRecord.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type10/Logger10Frame.h"
#include "tools/loggers/type10/Logger10Instrument.h"
#include "tools/loggers/type10/Logger10Memory.h"
#include "tools/loggers/type10/Logger10Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tools::logger10;
namespace r = type10records;

// ---- The simulated logger's bytes ----

// What the simulated logger answers: its identification reply, its tag lists (the clock and start tags an
// information read asks for, and the current values), each as the device keeps it (command, count, body),
// and its whole memory.
struct Logger {
    Bytes identity;
    Bytes infoTags;
    Bytes currentTags;
    Bytes memory;
    uint32_t chip = 0;
};

// The reply the simulator sends to the request, without the lead and address bytes in front and the check
// pair behind; empty when it does not answer.
Bytes Ask(sim::Logger10Instrument& logger, uint8_t address, uint8_t command, const Bytes& body) {
    const Bytes reply = logger.Respond(sim::Frame(address, command, body), 0).reply;
    if (reply.size() < 2 + sim::kCheckLength) {
        return {};
    }
    return Bytes(reply.begin() + 2, reply.end() - static_cast<std::ptrdiff_t>(sim::kCheckLength));
}

std::optional<Logger> Build(const std::string& text, std::string& error) {
    const auto scenario = sim::ReadLogger10Scenario(text, error);
    if (!scenario) {
        return std::nullopt;
    }
    sim::Logger10Instrument logger(*scenario, 0);
    Logger out;
    out.identity = Ask(logger, scenario->address, sim::kIdentify, {});
    const bool battery = scenario->memory.version.major >= 2;
    out.infoTags = Ask(logger, scenario->address, sim::kTagRead,
                       battery ? Bytes{Type10Model::kTagClock, Type10Model::kTagStart, Type10Model::kTagBattery}
                               : Bytes{Type10Model::kTagClock, Type10Model::kTagStart});
    out.currentTags = Ask(logger, scenario->address, sim::kTagRead,
                          {Type10Model::kTagCurrent, Type10Model::kTagHumidity, Type10Model::kTagHumidityTenths});
    out.memory = logger.Memory().Image();
    out.chip = logger.Memory().Chip();
    return out;
}

ByteBuffer Block(uint32_t area, uint32_t address, const uint8_t* bytes, size_t length) {
    ByteBuffer block;
    block.areaKind = area;
    block.address = area == Type10Model::kAreaKeyed && length > 0 ? bytes[0] : address;
    block.regionLength = static_cast<uint32_t>(length);
    if (length != 0) {
        block.Append(bytes, static_cast<uint32_t>(length));
    }
    return block;
}

ByteBuffer Keyed(const Bytes& bytes) {
    return Block(Type10Model::kAreaKeyed, 0, bytes.data(), bytes.size());
}

// The reading memory in the pieces a read list takes: at most 192 bytes, never across a chip.
template <class Each> void ForEachReadingPiece(const Logger& logger, Each each) {
    const auto size = static_cast<uint32_t>(logger.memory.size());
    for (uint32_t at = Type10Model::kConfigLength; at < size;) {
        const uint32_t length =
            std::min<uint32_t>({Type10Model::kReadingPiece, logger.chip - at % logger.chip, size - at});
        each(at, logger.memory.data() + at, length);
        at += length;
    }
}

// The custom-probe block at the address the configuration names, when the memory holds it whole.
std::optional<ByteBuffer> ProbeBlock(const Logger& logger, uint32_t address) {
    if (address == 0 || uint64_t{address} + Type10Model::kCustomProbeLength > logger.memory.size()) {
        return std::nullopt;
    }
    return Block(Type10Model::kAreaCustomProbe, address, logger.memory.data() + address,
                 Type10Model::kCustomProbeLength);
}

// ---- What the library makes of them ----

constexpr uint8_t kGuard = 0xEE;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kCurrentSize = Type10Device::kCurrentEntrySize;
constexpr uint32_t kTimedEntrySize = 26;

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
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(platform::LoadLE32(bytes.data() + at)); }
    uint32_t size;
    Bytes bytes;
};

struct Outcome {
    bool identified = false;
    bool informed = false;
    bool current = false;
    bool downloaded = false;
    uint32_t code = 0; // pending after the information read, or after the step that failed before it
    uint32_t extended = 0;
    uint32_t currentCode = 0;
    uint32_t currentExtended = 0;
    uint32_t readingsCode = 0;
    uint32_t readings = 0;
    uint32_t currentMask = 0;
    bool blocksAgree = true; // the decode of the blocks as read, with a piece past 768, gives the same
    bool intact = true;
    std::unique_ptr<Guarded> about, status, settings, clock, info, option;
    std::vector<std::unique_ptr<Guarded>> channels;
};

struct Options {
    uint32_t channel = 0;    // of the download
    bool configTail = false; // a fifth configuration piece, past the 768 bytes
};

// Identification as the device takes it, every reply stored as the device stores it, then an information
// read with every record, a current-value read and a readings download of one channel, all served from the
// read side.
Outcome Take(const Logger& logger, const Options& options = {}) {
    Outcome out;
    test::ScopedConnection connection;
    std::unique_ptr<DeviceBase> base = DeviceBaseFactory(connection.get(), Type10Device::kDeviceType);
    auto* device = dynamic_cast<Type10Device*>(base.get());
    if (device == nullptr) {
        ADD_FAILURE() << "no type-10 device";
        return out;
    }
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<Type10Model*>(device->Model());
    if (model == nullptr) {
        ADD_FAILURE() << "no type-10 model";
        return out;
    }
    const SystemTime exchanged{2024, 3, 6, 3, 8, 0, 0, 0};
    const auto pending = [&](uint32_t& code, uint32_t& extended) {
        code = PendingError(connection.get());
        extended = connection->extendedError;
        connection->errorCode = 0;
        connection->extendedError = 0;
    };

    // The identification, and the configuration's item 53.
    BlockList read;
    ByteBuffer identity = Keyed(logger.identity);
    model->OnReply(identity, &exchanged);
    out.identified = model->TakeIdentity(identity);
    if (!out.identified) {
        pending(out.code, out.extended);
        return out;
    }
    device->AddBlockToBuffers(identity, 1);
    read.AppendBlock(identity);
    ByteBuffer head;
    for (uint32_t at = 0; at < Type10Model::kConfigLength + (options.configTail ? Type10Model::kConfigPiece : 0);
         at += Type10Model::kConfigPiece) {
        ByteBuffer piece = Block(Type10Model::kAreaConfig, at, logger.memory.data() + at, Type10Model::kConfigPiece);
        model->OnReply(piece, &exchanged);
        device->AddBlockToBuffers(piece, 1);
        read.AppendBlock(piece);
        if (at == 0) {
            head = piece;
        }
    }
    out.identified = model->CompleteIdentity(head);
    if (!out.identified) {
        pending(out.code, out.extended);
        return out;
    }
    if (auto probe = ProbeBlock(logger, model->CustomProbeAddress())) {
        device->AddBlockToBuffers(*probe, 1);
        read.AppendBlock(*probe);
    }
    ForEachReadingPiece(logger, [&](uint32_t at, const uint8_t* bytes, uint32_t length) {
        ByteBuffer piece = Block(Type10Model::kAreaReadings, at, bytes, length);
        device->AddBlockToBuffers(piece, 1);
    });
    for (const Bytes* tags : {&logger.infoTags, &logger.currentTags}) {
        if (tags->empty()) {
            continue;
        }
        ByteBuffer list = Keyed(*tags);
        model->OnReply(list, &exchanged);
        device->AddBlockToBuffers(list, 1);
        if (tags == &logger.infoTags) {
            read.AppendBlock(list);
        }
    }

    // The information read with every record.
    out.about = std::make_unique<Guarded>(kAboutRecordSize);
    out.status = std::make_unique<Guarded>(kInformationRecordSize);
    out.settings = std::make_unique<Guarded>(kMemoryRecordSize);
    out.clock = std::make_unique<Guarded>(kDownloadRecordSize);
    out.info = std::make_unique<Guarded>(r::info::kSize);
    out.option = std::make_unique<Guarded>(r::option::kSize);
    void* channels[Type10Model::kChannelCount] = {};
    for (void*& channel : channels) {
        out.channels.push_back(std::make_unique<Guarded>(kChannelRecordSize));
        channel = out.channels.back()->Data();
    }
    InformationRequest request;
    request.about = out.about->Data();
    request.information = out.status->Data();
    request.memory = out.settings->Data();
    request.download = out.clock->Data();
    request.display = out.info->Data();
    request.timing = out.option->Data();
    request.channels = channels;
    request.channelCount = Type10Model::kChannelCount;
    out.informed = device->GetInfo(&request, 0) == 1;
    pending(out.code, out.extended);
    const auto intact = [&] {
        for (const Guarded* record : {out.about.get(), out.status.get(), out.settings.get(), out.clock.get(),
                                      out.info.get(), out.option.get()}) {
            out.intact = out.intact && record->Intact();
        }
        for (const auto& channel : out.channels) {
            out.intact = out.intact && channel->Intact();
        }
    };
    intact();

    // The blocks in the order they were read, the configuration whole or with a piece past its 768 bytes:
    // the same answer as the image's.
    Guarded again(kInformationRecordSize);
    InformationRequest blocks;
    blocks.information = again.Data();
    blocks.state = device->State();
    out.blocksAgree = model->DecodeBlocks(blocks, read) == out.informed;
    out.intact = out.intact && again.Intact();
    connection->errorCode = 0;
    if (!out.informed) {
        return out;
    }

    // The current values of every channel.
    Guarded current(Type10Model::kChannelCount * kCurrentSize);
    uint32_t mask = 7;
    out.current = device->GetCurrentReadings(current.Data(), &mask) == 1;
    out.currentMask = mask;
    out.intact = out.intact && current.Intact();
    pending(out.currentCode, out.currentExtended);

    // Every reading of the channel, into an array with room for the whole memory and a guard behind it.
    const uint32_t slots = static_cast<uint32_t>(logger.memory.size()) / 2 + 1;
    Bytes entries(size_t{slots} * kTimedEntrySize + kGuardBytes, kGuard);
    KxReadingsRecord record{};
    record.size = sizeof record;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    out.downloaded = device->GetReadings(2, &record, options.channel, 0, 0xFFFFFFFFu, 0, 0) == 1;
    out.readings = record.count;
    uint32_t ignored = 0;
    pending(out.readingsCode, ignored);
    out.intact = out.intact && record.count <= slots &&
                 std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(size_t{record.count} * kTimedEntrySize),
                             entries.end(), [](uint8_t b) { return b == kGuard; });
    intact();
    return out;
}

// ---- The cases ----

// A logger of 600 slots in one chip of 2 KB (or in chips of 256 << sizeCode bytes).
std::string Base(const std::string& version, const std::string& more, int sizeCode = 3) {
    return "version " + version + "\nmodel-id 3\nserial 05 1A 2B 3C\ntext \"Cold room\"\nclock 2024-03-06T08:00:00\n" +
           "memory-size " + std::to_string(sizeCode) +
           "\ncapacity 600\ninterval 2 minutes\nstart 2024-03-06T06:00:00\nchannel 0 3\n" + more;
}

std::string Readings(int count) {
    return "generate " + std::to_string(count) + " 7\n";
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, " %02X", b);
        text += two;
    }
    return text;
}

// Three channels, the third a humidity probe defined by the custom-probe block; `block` in place of the
// block the simulator builds (an `area 4` line), given.
std::string Humidity(const std::string& block = {}) {
    std::string text = "channel 1 3\nchannel 2 240\ncustom-probe 15 01 24\n"
                       "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
                       "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\n"
                       "current 0x0200 0x0210 0x0555 455\n";
    return block.empty() ? text : text + "area 4" + block + "\n";
}

// The simulator's custom-probe block of two segments, damaged: its first byte, length byte and segment count
// set, the check pair worked out again over the bytes before the length given (where it fits in the block)
// and, with `spoil`, spoilt.
std::string ProbeArea(uint8_t mark, uint8_t length, uint8_t segments, bool spoil = false) {
    sim::CustomProbe probe;
    probe.date = {0x15, 0x01, 0x24};
    probe.segments.resize(2);
    for (size_t s = 0; s < 2; ++s) {
        probe.segments[s].key = static_cast<uint16_t>(200 * (s + 1));
        for (size_t i = 0; i < 11; ++i) {
            probe.segments[s].values[i] = static_cast<uint16_t>(100 * i + 10 * s);
        }
    }
    Bytes block = sim::ProbeBlock(probe);
    block.resize(Type10Model::kCustomProbeLength, 0);
    block[0] = mark;
    block[1] = length;
    block[5] = segments;
    if (length >= 2 && length <= block.size()) {
        const auto pair = sim::CheckPair(std::span<const uint8_t>(block.data(), length - 2u));
        block[length - 2u] = static_cast<uint8_t>(pair[0] ^ (spoil ? 1 : 0));
        block[length - 1u] = pair[1];
    }
    return Hex(block);
}

struct Case {
    const char* name; // also the seed's file name
    std::string scenario;
    bool identified;
    bool informed;
    uint32_t code;     // pending after the information read (or the identification step that failed)
    uint32_t extended; // its extended value (checked when the code is not 0)
    int32_t readings;  // downloaded from channel 0 (-1: no download)
    bool downloaded = true;
    uint32_t readingsCode = 0; // pending after the download
    Options options = {};
};

std::vector<Case> Cases() {
    const std::string humidity = Base("2.1", Humidity() + Readings(150));
    // Every tag either tag read asks for, and a record under the identification's key among them.
    const std::string stray = "reply D0 D1 00 25 20 07 00 00 00 08 06 03 18 21 04 00 00 00 00 A1 06 00 05 21 FF 00 01 "
                              "70 04 02 00 02 10 80 02 05 55 88 02 01 C7\n";
    return {
        // Sound loggers of every version, wrapped and not.
        {"version-1.0", Base("1.0", Readings(200)), true, true, 0, 0, 200},
        {"version-1.1", Base("1.1", "channel 1 2\nzone -2 daylight\n" + Readings(150)), true, true, 0, 0, 150},
        {"version-2.0-small-chips", Base("2.0", "battery 36000000 1000000\n" + Readings(500), 0), true, true, 0, 0,
         500},
        {"version-2.1-humidity", humidity, true, true, 0, 0, 150},
        {"version-2.1-wrapped", Base("2.1", "wrap 200\n" + Readings(700)), true, true, 0, 0, 599},
        // Identification replies too short for the block the library keeps (eight bytes, byte 7 read), or
        // not led by A1.
        {"identity-7-bytes", Base("2.1", "reply A0 A1 00 04 20 00 00 00\n" + Readings(5)), false, false,
         kErrorObjectMissing, 0, -1},
        {"identity-lead-only", Base("2.1", "reply A0 A1\n" + Readings(5)), false, false, kErrorObjectMissing, 0, -1},
        {"identity-not-a1", Base("2.1", "reply A0 A2 00 05 21 03 00 00 01\n" + Readings(5)), false, false,
         kErrorObjectMissing, 0, -1},
        {"initialised-version-3", Base("2.1", "item 53 0 3\n" + Readings(5)), false, false, kErrorInitialisedVersion, 0,
         -1},
        // Tag lists: a total past the data is walked no further than the records it holds; a value shorter
        // than its tag needs is a damaged reply with the tag; a clock of zeros is no time.
        {"tags-total-past-the-data", Base("2.1", "tag-fault overlong 40\n" + Readings(5)), true, true, 0, 0, 5},
        {"tag-clock-cut", Base("2.1", "tag-fault cut 32 3\n" + Readings(5)), true, false, kErrorUnexpectedReply, 32,
         -1},
        {"tag-clock-2-bytes", Base("2.1", "tag 32 01 02\n" + Readings(5)), true, false, kErrorUnexpectedReply, 32, -1},
        {"tag-start-cut", Base("2.1", "tag-fault cut 33 2\n" + Readings(5)), true, false, kErrorUnexpectedReply, 33,
         -1},
        {"tag-start-cut-1.0", Base("1.0", "tag-fault cut 33 4\n" + Readings(5)), true, false, kErrorUnexpectedReply, 33,
         -1},
        {"tag-clock-zero", Base("2.1", "tag 32 00 00 00 00 00 00 00\n" + Readings(5)), true, true, 0, 0, 5},
        // Tag lists holding a record under the identification's key besides the tags asked for: the record is
        // no identification (a logger's status byte taken from it would make its memory wrapped).
        {"tag-under-the-identity-key", Base("2.1", stray + Readings(5)), true, true, 0, 0, 5},
        // The configuration memory past its 768 bytes is not taken.
        {"configuration-above-768", Base("2.1", Readings(5)), true, true, 0, 0, 5, true, 0, {0, true}},
        // Custom-probe blocks out of bounds: the humidity channel cannot be made.
        {"probe-mark-2", Base("2.1", Humidity(ProbeArea(2, 56, 2)) + Readings(5)), true, false, kErrorSensors, 0, -1},
        {"probe-length-31", Base("2.1", Humidity(ProbeArea(1, 31, 1)) + Readings(5)), true, false, kErrorSensors, 0,
         -1},
        {"probe-length-129", Base("2.1", Humidity(ProbeArea(1, 129, 2)) + Readings(5)), true, false, kErrorSensors, 0,
         -1},
        {"probe-length-255", Base("2.1", Humidity(ProbeArea(1, 255, 5)) + Readings(5)), true, false, kErrorSensors, 0,
         -1},
        {"probe-segments-past-the-length", Base("2.1", Humidity(ProbeArea(1, 38, 2)) + Readings(5)), true, false,
         kErrorSensors, 0, -1},
        {"probe-segments-0", Base("2.1", Humidity(ProbeArea(1, 56, 0)) + Readings(5)), true, false, kErrorSensors, 0,
         -1},
        {"probe-segments-6", Base("2.1", Humidity(ProbeArea(1, 128, 6)) + Readings(5)), true, false, kErrorSensors, 0,
         -1},
        {"probe-segments-255", Base("2.1", Humidity(ProbeArea(1, 128, 255)) + Readings(5)), true, false, kErrorSensors,
         0, -1},
        {"probe-check-pair", Base("2.1", Humidity(ProbeArea(1, 56, 2, true)) + Readings(5)), true, false, kErrorSensors,
         0, -1},
        {"probe-address-below-768", Base("2.1", Humidity() + "item 28 2 512\n" + Readings(5)), true, false,
         kErrorSensors, 0, -1},
        // A custom-probe block the logger's memory does not hold: not there to read.
        {"probe-address-past-the-memory", Base("2.1", Humidity() + "item 28 2 65500\n" + Readings(5)), true, false,
         kErrorObjectMissing, 0, -1},
        // One segment in the shortest block that holds any: sound.
        {"probe-length-38-one-segment", Base("2.1", Humidity(ProbeArea(1, 38, 1)) + Readings(5)), true, true, 0, 0, 5},
        // A probe code no probe has.
        {"probe-code-99", Base("2.1", "item 12 0 99\n" + Readings(5)), true, false, kErrorSensors, 99, -1},
        // Capacity 0: no slots, no readings, nothing divided by it.
        {"capacity-0", Base("2.1", "item 32 0 0\n"), true, true, 0, 0, 0},
        {"capacity-0-wrapped", Base("2.1", "wrap 0\n" + Readings(100) + "item 32 0 0\n"), true, true, 0, 0, 0},
        // A write position beyond the capacity: said, with the excess, by every read, and taken as the capacity.
        {"position-past-capacity", Base("2.1", Readings(5) + "item 13 0 2500\n"), true, true, kErrorFamilyConsistency,
         1900, 600, true, kErrorFamilyConsistency},
        {"position-0xffff", Base("2.1", Readings(5) + "item 13 0 65535\n"), true, true, kErrorFamilyConsistency, 64935,
         600, true, kErrorFamilyConsistency},
        // A wrapped memory whose write position lies at the end of its ring.
        {"wrapped-position-at-the-end", Base("2.1", "wrap 5\n" + Readings(700) + "item 13 0 600\n"), true, true, 0, 0,
         0, false, kErrorMemoryCorrupt},
        // More slots to use than the capacity, and a memory size code no chip has: taken within bounds.
        {"slots-past-capacity", Base("2.1", "wrap 300\n" + Readings(700) + "item 33 0 9000\n"), true, true, 0, 0, 599},
        {"size-code-200", Base("2.1", Readings(40) + "item 10 0 200\n"), true, true, 0, 0, 40},
        // Item 51 with its sign bit: zones west of UTC, down to -32 half hours.
        {"zone-minus-1", Base("2.1", "zone -1\n" + Readings(5)), true, true, 0, 0, 5},
        {"zone-minus-32", Base("2.1", "zone -32\n" + Readings(5)), true, true, 0, 0, 5},
        {"zone-31", Base("2.1", "zone 31 daylight\n" + Readings(5)), true, true, 0, 0, 5},
        {"zone-sign-without-valid-bit", Base("2.1", "item 51 0 bytes 3C\n" + Readings(5)), true, true, 0, 0, 5},
    };
}

const Case& Find(const std::vector<Case>& cases, const char* name) {
    return *std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.name, name) == 0; });
}

Outcome Read(const std::string& text, const Options& options = {}) {
    std::string error;
    const std::optional<Logger> logger = Build(text, error);
    EXPECT_TRUE(logger) << error;
    return logger ? Take(*logger, options) : Outcome{};
}

TEST(Type10BadInput, EachGetsItsCodeOrASoundResult) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Outcome out = Read(c.scenario, c.options);
        EXPECT_EQ(out.identified, c.identified);
        EXPECT_EQ(out.informed, c.informed);
        EXPECT_EQ(out.code, c.code) << std::hex << out.code;
        if (c.code != 0) {
            EXPECT_EQ(out.extended, c.extended);
        }
        if (c.readings >= 0) {
            EXPECT_TRUE(out.current) << std::hex << out.currentCode;
            EXPECT_EQ(out.readings, static_cast<uint32_t>(c.readings));
            EXPECT_EQ(out.downloaded, c.downloaded);
            EXPECT_EQ(out.readingsCode, c.readingsCode) << std::hex << out.readingsCode;
        }
        EXPECT_TRUE(out.blocksAgree);
        EXPECT_TRUE(out.intact) << "nothing past a record or the readings";
    }
}

// What the records of the damaged but readable loggers hold.
TEST(Type10BadInput, WhatTheRecordsHold) {
    const std::vector<Case> cases = Cases();
    const int32_t bias = platform::CurrentZone().currentBias;
    const auto zone = [&](const char* name) {
        const Outcome out = Read(Find(cases, name).scenario);
        EXPECT_TRUE(out.informed) << name;
        return out.informed ? out.status->I32(r::status::kZone) : INT32_MIN;
    };
    // The six-bit zone in half hours, its sign bit 5, less the hour of the daylight saving the logger was set
    // in; a zone byte without its valid bit is no zone.
    EXPECT_EQ(zone("zone-minus-1"), -1800 - 60 * bias);
    EXPECT_EQ(zone("zone-minus-32"), -32 * 1800 - 60 * bias);
    EXPECT_EQ(zone("zone-31"), 31 * 1800 - 3600 - 60 * bias);
    EXPECT_EQ(zone("zone-sign-without-valid-bit"), 0);
    EXPECT_EQ(zone("version-1.1"), -2 * 1800 - 3600 - 60 * bias);

    // The identification stays the logger's: no identification flag, the status byte not wrapped.
    const Outcome stray = Read(Find(cases, "tag-under-the-identity-key").scenario);
    ASSERT_TRUE(stray.informed);
    EXPECT_EQ(platform::LoadLE16(stray.status->Data() + r::status::kLevel), 0);
    EXPECT_EQ(platform::LoadLE16(stray.clock->Data() + r::header::kBits), 0);
    EXPECT_EQ(stray.clock->I32(r::header::kCount), 5);

    // Capacity 0: no slots per channel, no readings, no percentage, the smallest memory.
    const Outcome empty = Read(Find(cases, "capacity-0").scenario);
    ASSERT_TRUE(empty.informed);
    EXPECT_EQ(empty.settings->I32(r::settings::kSlots), 0);
    EXPECT_EQ(empty.settings->I32(r::settings::kReadings), 0);
    EXPECT_EQ(empty.clock->I32(r::header::kCount), 0);
    EXPECT_EQ(empty.info->I32(r::info::kMemorySize), 8192);
    double percentage = 1.0;
    std::memcpy(&percentage, empty.settings->Data() + r::settings::kPercentage, sizeof percentage);
    EXPECT_EQ(percentage, 0.0);

    // The write position past the capacity is taken as the capacity.
    const Outcome past = Read(Find(cases, "position-past-capacity").scenario);
    ASSERT_TRUE(past.informed);
    EXPECT_EQ(past.clock->I32(r::header::kCount), 600);
    EXPECT_EQ(past.status->I32(r::status::kCapacity), 600);

    // A custom-probe block refused leaves no half-made humidity channel behind in the records: the first
    // channel record is the last one filled.
    const Outcome probe = Read(Find(cases, "probe-segments-6").scenario);
    EXPECT_FALSE(probe.informed);
    EXPECT_EQ(platform::LoadLE16(probe.channels[2]->Data() + offsetof(ChannelRecord, currentType)), 0);

    // The humidity channel of a sound block gives its current value beside the two temperatures.
    const Outcome humidity = Read(Find(cases, "version-2.1-humidity").scenario);
    ASSERT_TRUE(humidity.current);
    EXPECT_EQ(humidity.currentMask, 7u);
}

// Current values shorter than their tags need: the current-value read is refused with the tag, the
// information read before it is not touched.
struct CurrentCase {
    const char* name; // also the seed's file name
    std::string scenario;
    uint8_t tag;
};

std::vector<CurrentCase> CurrentCases() {
    return {
        {"current-112-2-bytes", Base("2.1", "tag 112 01 02\n" + Readings(5)), Type10Model::kTagCurrent},
        {"current-112-cut", Base("1.1", "channel 1 2\ntag-fault cut 112 3\n" + Readings(5)), Type10Model::kTagCurrent},
        {"current-128-1-byte", Base("2.1", Humidity() + "tag 128 05\n" + Readings(5)), Type10Model::kTagHumidity},
        {"current-136-1-byte", Base("2.1", Humidity() + "tag 136 05\n" + Readings(5)), Type10Model::kTagHumidityTenths},
    };
}

TEST(Type10BadInput, ShortCurrentValues) {
    for (const CurrentCase& c : CurrentCases()) {
        SCOPED_TRACE(c.name);
        const Outcome out = Read(c.scenario);
        EXPECT_TRUE(out.informed) << std::hex << out.code;
        EXPECT_FALSE(out.current);
        EXPECT_EQ(out.currentCode, kErrorUnexpectedReply) << std::hex << out.currentCode;
        EXPECT_EQ(out.currentExtended, c.tag);
        EXPECT_TRUE(out.intact);
    }
}

// A channel index of the logger's channel count or more is refused before anything is read; a channel the
// logger counts but has no probe on gives the code of a missing channel.
TEST(Type10BadInput, ChannelIndexesOutOfRange) {
    const std::vector<Case> cases = Cases();
    struct Index {
        const char* logger;
        uint32_t channel;
        bool downloaded;
        uint32_t code;
    };
    const Index indexes[] = {
        {"version-2.1-humidity", 2, true, 0},
        {"version-2.1-humidity", 3, false, kErrorBadArgument},
        {"version-2.1-humidity", 255, false, kErrorBadArgument},
        {"version-1.0", 0xFFFFFFFFu, false, kErrorBadArgument},
        {"version-1.0", 1, false, kErrorSensors},
    };
    for (const Index& i : indexes) {
        SCOPED_TRACE(std::string(i.logger) + " channel " + std::to_string(i.channel));
        const Outcome out = Read(Find(cases, i.logger).scenario, {i.channel, false});
        ASSERT_TRUE(out.informed);
        EXPECT_EQ(out.downloaded, i.downloaded);
        EXPECT_EQ(out.readingsCode, i.code) << std::hex << out.readingsCode;
        EXPECT_TRUE(out.intact);
    }
}

// ---- Fuzz seeds ----

// The image target's input: the header (version 2.1 before the replies, every record, summaries of form 2
// for channel 0, the readings of channel 0 of kind 2), then the identification reply, the configuration
// pieces, the custom-probe block where the configuration names one, the reading memory and the tag lists.
Bytes ImageInput(const Logger& logger, const Bytes& header = {0x21, 0xFF, 0x86, 0x02}) {
    Bytes input = header;
    const auto add = [&input](uint8_t area, uint32_t address, const uint8_t* bytes, size_t length) {
        input.push_back(area);
        input.push_back(static_cast<uint8_t>(address));
        input.push_back(static_cast<uint8_t>(address >> 8));
        input.push_back(static_cast<uint8_t>(address >> 16));
        input.push_back(static_cast<uint8_t>(length));
        input.push_back(static_cast<uint8_t>(length >> 8));
        input.insert(input.end(), bytes, bytes + length);
    };
    add(Type10Model::kAreaKeyed, 0, logger.identity.data(), logger.identity.size());
    for (uint32_t at = 0; at < Type10Model::kConfigLength; at += Type10Model::kConfigPiece) {
        add(Type10Model::kAreaConfig, at, logger.memory.data() + at, Type10Model::kConfigPiece);
    }
    // The custom-probe address by the simulator's own item table.
    for (unsigned channel = 1; channel <= 2; ++channel) {
        const auto probe = sim::PlaceOf(12, channel, {2, 1});
        const auto place = sim::PlaceOf(28, channel, {2, 1});
        if (probe && place && logger.memory[probe->address] == sim::kCustomProbe) {
            const uint32_t address = platform::LoadBE16(logger.memory.data() + place->address);
            if (address >= Type10Model::kConfigLength &&
                address + Type10Model::kCustomProbeLength <= logger.memory.size()) {
                add(Type10Model::kAreaCustomProbe, address, logger.memory.data() + address,
                    Type10Model::kCustomProbeLength);
            }
            break;
        }
    }
    ForEachReadingPiece(logger, [&](uint32_t at, const uint8_t* bytes, uint32_t length) {
        add(Type10Model::kAreaReadings, at, bytes, length);
    });
    add(Type10Model::kAreaKeyed, 0, logger.infoTags.data(), logger.infoTags.size());
    add(Type10Model::kAreaKeyed, 0, logger.currentTags.data(), logger.currentTags.size());
    return input;
}

void Seed(const std::string& name, const Bytes& input, bool write) {
    test::fuzzseeds::Seed("Type10Image", name, input, write);
}

TEST(Type10BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = test::fuzzseeds::Writing();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Logger> logger = Build(c.scenario, error);
        ASSERT_TRUE(logger) << error;
        Seed(c.name, ImageInput(*logger), write);
    }
    for (const CurrentCase& c : CurrentCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Logger> logger = Build(c.scenario, error);
        ASSERT_TRUE(logger) << error;
        Seed(c.name, ImageInput(*logger, {0x21, 0xC0, 0x9F, 0x00}), write);
    }
    // The humidity logger's current values into three records, the summaries of form 0 for all three
    // channels and the readings of the humidity channel of kind 1; and the same logger read with small
    // records (a short status form, a typed record of 16 bytes, an option record of 29) and no readings.
    std::string error;
    const std::optional<Logger> humidity = Build(Find(Cases(), "version-2.1-humidity").scenario, error);
    ASSERT_TRUE(humidity) << error;
    Seed("humidity-current-values", ImageInput(*humidity, {0x21, 0xFF, 0x9C, 0x09}), write);
    Seed("humidity-small-records", ImageInput(*humidity, {0x21, 0x7D, 0x63, 0x00}), write);
}

} // namespace
} // namespace kx
