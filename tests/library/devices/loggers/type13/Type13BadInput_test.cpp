// What a type-13/14 logger may answer or hold that is not sound, taken by the real device and model out of the
// replies the simulated logger's own code builds (tools/loggers/type13/Logger13*): every read the read list makes (the
// identity and clock blocks, the configuration pages, the readings memory in the pieces the list reads it) is answered
// by the simulator, checked and trimmed by the device as a reply off the line is, taken by the model and stored as the
// device stores it; then the version read, an information read with every record and a readings download are served
// from the device's read side, as a device loaded from a data file serves them. Each case gets its code or a sound
// result, never a crash, a read past a block or a write past a record or the readings array. Replies whose header byte
// carries other bits are refused on a real line too (a pseudo-terminal with the simulator at its far end). The same
// replies, and the sound ones of both types, wrapped and not, are the seeds of the fuzz target
// (fuzz/corpus/Type13Image): with KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are
// still what the simulator builds.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13Records.h"
#include "devices/loggers/type13/Type13State.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/library/devices/loggers/type13/Type13DeviceTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type13/Logger13Frame.h"
#include "tools/loggers/type13/Logger13Instrument.h"
#include "tools/loggers/type13/Logger13Memory.h"
#include "tools/loggers/type13/Logger13Scenario.h"
#include "tools/skeleton/LineFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tools::logger13;
namespace r = type13records;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kReadingsStart = Type13Model::kReadingsStart;
constexpr uint32_t kMemoryEnd = Type13Model::kMemoryEnd;
constexpr uint32_t kKept = Type13Model::kReadingsLength;

// ---- The simulated logger's replies ----

// One read as the read list makes it, and the simulator's whole reply to it (header, data, sum).
struct Reply {
    uint32_t region = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    Bytes bytes;
};

// What the simulated logger answers to every read of an information read and a download, and its memory.
struct Logger {
    std::vector<Reply> replies;
    Bytes main;
    uint8_t status = 0;
};

// A reply cut to fewer data bytes than its read asked for, its header and sum made to match (as a damaged data
// file holds it: off the line, a reply shorter than its read never lands).
struct Cut {
    uint32_t region = 0;
    uint32_t address = 0;
    uint32_t bytes = 0;
};

struct Options {
    std::optional<Cut> cut;
    // Blocks of the simulator's own bytes that run past the decode's images: region 3 from 248 (8 bytes, of a
    // 255-byte image) and the configuration from 56 (16 bytes, of a 64-byte image).
    bool overrun = false;
};

// The pieces the read list reads the readings memory in: 180-183, then 8-byte pages up to 2048.
template <class Each> void ForEachReadingPiece(Each each) {
    for (uint32_t at = kReadingsStart; at < kMemoryEnd;) {
        const uint32_t length = Type13Model::kReadPage - at % Type13Model::kReadPage;
        each(at, length);
        at += length;
    }
}

std::optional<Logger> Build(const std::string& text, const Options& options, std::string& error) {
    const auto scenario = sim::ReadLogger13Scenario(text, error);
    if (!scenario) {
        return std::nullopt;
    }
    sim::Logger13Instrument logger(*scenario, 0);
    Logger out;
    const auto ask = [&](uint32_t region, uint32_t address, uint32_t length) {
        const bool region3 = region == Type13Model::kRegionRegisters;
        tools::LoggerAnswer answer =
            logger.Respond(sim::ReadRequest(region3, static_cast<uint16_t>(address), static_cast<uint8_t>(length)), 0);
        Bytes reply = tools::ApplyFault(answer.lineFault, answer.reply, [&](Bytes& b) { logger.SpoilChecksum(b); });
        out.replies.push_back({region, address, length, std::move(reply)});
    };
    ask(Type13Model::kRegionRegisters, Type13Model::kIdentityAddress, 8);
    ask(Type13Model::kRegionRegisters, Type13Model::kClockAddress, 8);
    for (uint32_t at = 0; at < Type13Model::kConfigLength; at += Type13Model::kReadPage) {
        ask(Type13Model::kRegionConfig, at, Type13Model::kReadPage);
    }
    ForEachReadingPiece([&](uint32_t at, uint32_t length) { ask(Type13Model::kRegionReadings, at, length); });
    if (const std::optional<Cut>& cut = options.cut) {
        for (Reply& reply : out.replies) {
            if (reply.region == cut->region && reply.address == cut->address) {
                reply.bytes = sim::ReadReply(Bytes(reply.bytes.begin() + 1, reply.bytes.begin() + 1 + cut->bytes));
            }
        }
    }
    if (options.overrun) {
        const Bytes region3 = logger.Region3At(0);
        out.replies.push_back({Type13Model::kRegionRegisters, 248, 8,
                               sim::ReadReply(Bytes(region3.begin() + 248, region3.begin() + 256))});
        const Bytes& main = logger.Memory().Main();
        out.replies.push_back(
            {Type13Model::kRegionConfig, 56, 16, sim::ReadReply(Bytes(main.begin() + 56, main.begin() + 72))});
    }
    out.main = logger.Memory().Main();
    out.status = logger.Status();
    return out;
}

// ---- What the library makes of them ----

constexpr uint8_t kGuard = 0xEE;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kTimedEntrySize = 26;
constexpr uint32_t kSummarySize = 48;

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
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    uint32_t size;
    Bytes bytes;
};

// One reading of a kind-2 download.
struct Reading {
    double value = 0;
    uint16_t status = 0;
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct Outcome {
    uint32_t lineCode = 0; // the first code a reply's checks gave (the reply then never landed)
    bool identified = false;
    bool informed = false;
    bool downloaded = false;
    uint32_t code = 0; // pending after the information read, or after the version read that failed before it
    uint32_t extended = 0;
    uint32_t readingsCode = 0;
    uint32_t readingsExtended = 0;
    uint32_t readings = 0;
    uint32_t familyCode = 0;
    bool blocksAgree = true; // the decode of the blocks as they came gives what the image's decode gives
    bool intact = true;
    std::unique_ptr<Guarded> about, status, settings, clock, info, option, summary, channel;
    std::string password;
    std::vector<Reading> entries;
};

Outcome Take(const Logger& logger) {
    Outcome out;
    test::ScopedConnection connection;
    std::unique_ptr<DeviceBase> base = DeviceBaseFactory(connection.get(), 13);
    auto* device = dynamic_cast<Type13Device*>(base.get());
    if (device == nullptr || device->CreateInfoObject() != 1 || device->CreateModel() != 1) {
        ADD_FAILURE() << "no type-13 device";
        return out;
    }
    auto* model = dynamic_cast<Type13Model*>(device->Model());
    if (model == nullptr) {
        ADD_FAILURE() << "no type-13 model";
        return out;
    }
    const auto pending = [&](uint32_t& code, uint32_t& extended) {
        code = PendingError(connection.get());
        extended = connection->extendedError;
        connection->errorCode = 0;
        connection->extendedError = 0;
    };

    // Every reply checked and trimmed as off the line, taken by the model at its exchange time and stored.
    const SystemTime exchanged{2024, 6, 4, 20, 10, 0, 0, 0};
    BlockList blocks;
    for (const Reply& reply : logger.replies) {
        ByteBuffer block;
        block.areaKind = reply.region;
        block.address = reply.address;
        block.regionLength = reply.length;
        if (!reply.bytes.empty()) {
            block.Append(reply.bytes.data(), static_cast<uint32_t>(reply.bytes.size()));
        }
        if (device->VerifyChecksum(block) == 0) {
            uint32_t code = 0;
            uint32_t extended = 0;
            pending(code, extended);
            out.lineCode = out.lineCode != 0 ? out.lineCode : code;
            continue;
        }
        device->TrimReplyIfCapable(block);
        model->OnReply(block, &exchanged);
        device->AddBlockToBuffers(block, 1);
        if (reply.region != Type13Model::kRegionReadings) {
            blocks.AppendBlock(block);
        }
    }

    // The version read: the identity block, the layout version and the variant.
    out.identified = device->GetVersionInfo(nullptr, 0) == 1;
    out.familyCode = model->GetFamilyCode();
    if (!out.identified) {
        pending(out.code, out.extended);
        return out;
    }

    // The information read with every record, a reading summary for the one channel.
    out.about = std::make_unique<Guarded>(kAboutRecordSize);
    out.status = std::make_unique<Guarded>(kInformationRecordSize);
    out.settings = std::make_unique<Guarded>(kMemoryRecordSize);
    out.clock = std::make_unique<Guarded>(kDownloadRecordSize);
    out.info = std::make_unique<Guarded>(r::info::kSize);
    out.option = std::make_unique<Guarded>(kTimingRecordSize);
    out.summary = std::make_unique<Guarded>(kSummarySize);
    out.channel = std::make_unique<Guarded>(kChannelRecordSize);
    void* channels[1] = {out.channel->Data()};
    InformationRequest request;
    request.about = out.about->Data();
    request.information = out.status->Data();
    request.memory = out.settings->Data();
    request.download = out.clock->Data();
    request.display = out.info->Data();
    request.timing = out.option->Data();
    request.channels = channels;
    request.channelCount = 1;
    request.status = out.summary->Data();
    request.statusLayout = 2;
    request.channelMask = 1;
    out.informed = device->GetInfo(&request, 0) == 1;
    pending(out.code, out.extended);
    const auto intact = [&] {
        for (const Guarded* record : {out.about.get(), out.status.get(), out.settings.get(), out.clock.get(),
                                      out.info.get(), out.option.get(), out.summary.get(), out.channel.get()}) {
            out.intact = out.intact && record->Intact();
        }
    };
    intact();
    if (const auto* state = dynamic_cast<const Type13State*>(device->State())) {
        out.password = state->passwordText;
    }

    // The decode of the blocks in the order they came gives what the decode of the read side's image gives.
    Guarded fromImage(kDownloadRecordSize);
    Guarded fromBlocks(kDownloadRecordSize);
    InformationRequest decode;
    decode.state = device->State();
    decode.download = fromImage.Data();
    const bool imageDecoded = model->DecodeImage(&decode, device->ReadSide().Image());
    decode.download = fromBlocks.Data();
    out.blocksAgree = model->DecodeBlocks(decode, blocks) == imageDecoded && fromImage.bytes == fromBlocks.bytes;
    out.intact = out.intact && fromImage.Intact() && fromBlocks.Intact();
    connection->errorCode = 0;
    connection->extendedError = 0;
    if (!out.informed) {
        return out;
    }

    // Every reading, into an array with room for the whole memory and a guard behind it.
    Bytes entries(size_t{kKept} * kTimedEntrySize + kGuardBytes, kGuard);
    KxReadingsRecord record{};
    record.size = sizeof record;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    out.downloaded = device->GetReadings(2, &record, 0, 0, kNone, 0, 0) == 1;
    out.readings = record.count;
    pending(out.readingsCode, out.readingsExtended);
    out.intact = out.intact && record.count <= kKept &&
                 std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(size_t{record.count} * kTimedEntrySize),
                             entries.end(), [](uint8_t b) { return b == kGuard; });
    for (uint32_t i = 0; i < std::min(record.count, kKept); ++i) {
        const uint8_t* e = entries.data() + size_t{i} * kTimedEntrySize;
        out.entries.push_back({std::bit_cast<double>(platform::LoadLE64(e)), platform::LoadLE16(e + 8),
                               platform::LoadLE16(e + 10), platform::LoadLE16(e + 12), platform::LoadLE16(e + 16),
                               platform::LoadLE16(e + 18), platform::LoadLE16(e + 20)});
    }
    intact();
    return out;
}

// ---- The cases ----

// A type-13 Celsius logger whose run started on 1 June 2024 at midnight, a reading every 10 minutes, read on
// 20 June at 10:00.
std::string Base(const std::string& more) {
    return "serial 05 10 02 95\ndescription \"Cold room\"\nclock 2024-06-20T10:00:00\ninterval 10\n"
           "start 2024-06-01T00:00:00\n" +
           more;
}

struct Case {
    const char* name; // also the seed's file name
    std::string scenario;
    bool identified;
    bool informed;
    uint32_t code;     // pending after the information read (or the version read that failed)
    uint32_t extended; // its extended value (checked when the code is not 0)
    int32_t readings;  // downloaded (-1: no download)
    bool downloaded = true;
    uint32_t readingsCode = 0; // pending after the download
    uint32_t readingsExtended = 0;
    uint32_t lineCode = 0; // a reply refused by its checks
    Options options = {};
};

std::vector<Case> Cases() {
    const std::string readings = "generate 300 7\n";            // end 480
    const std::string wrapped = "wrap 1000\ngenerate 2500 5\n"; // item 24 2500, the oldest at 1000
    return {
        // Sound loggers of both types, wrapped and not.
        {"type13-300", Base(readings), true, true, 0, 0, 300},
        {"type14-variant-1",
         Base("type 14 1\nfirmware 1.1\nlayout 1\nscale fahrenheit\nzone -10 daylight\n"
              "generate 120 3\n"),
         true, true, 0, 0, 120},
        {"wrapped-1000", Base(wrapped), true, true, 0, 0, 1868},
        {"wrapped-at-180", Base("wrap 180\ngenerate 1868 11\n"), true, true, 0, 0, 1868},
        {"full-1868", Base("generate 1868 9\n"), true, true, 0, 0, 1868},
        {"delayed-empty", Base("status 0xAC\nstart-delay 45\n"), true, true, 0, 0, 0},
        // The end address (item 12) below the readings memory: held at its start.
        {"end-0", Base(readings + "item 12 0\n"), true, true, 0, 0, 0},
        {"end-179", Base(readings + "item 12 179\n"), true, true, 0, 0, 0},
        {"end-100-wrapped", Base(wrapped + "item 12 100\n"), true, true, 0, 0, 1868},
        // An end past the memory: the information read succeeds, the readings cannot be placed.
        {"end-2049", Base(readings + "item 12 2049\n"), true, true, 0, 0, 0, false, kErrorFamilyConsistency, 1},
        {"end-0xffff", Base(readings + "item 12 65535\n"), true, true, 0, 0, 0, false, kErrorFamilyConsistency,
         65535 - 2048},
        {"end-4000-wrapped", Base(wrapped + "item 12 4000\n"), true, true, 0, 0, 0, false, kErrorFamilyConsistency,
         4000 - 2048},
        // The mark (item 15, where the run started) anywhere: held within 180 and the end; on a wrapped memory
        // the readings start at the end address, whatever the mark says.
        {"mark-0", Base(readings + "item 15 0\n"), true, true, 0, 0, 300},
        {"mark-200", Base(readings + "item 15 200\n"), true, true, 0, 0, 280},
        {"mark-past-the-end", Base(readings + "item 15 1500\n"), true, true, 0, 0, 0},
        {"mark-0xffff", Base(readings + "item 15 65535\n"), true, true, 0, 0, 0},
        {"mark-0xffff-wrapped", Base(wrapped + "item 15 65535\n"), true, true, 0, 0, 1868},
        // The readings count (item 24) out of range: none below 0, never more than the memory holds.
        {"count-negative", Base(readings + "item 24 -5\n"), true, true, 0, 0, 0},
        {"count-32767", Base(readings + "item 24 32767\n"), true, true, 0, 0, 300},
        {"count-10", Base(readings + "item 24 10\n"), true, true, 0, 0, 10},
        {"count-32767-wrapped", Base(wrapped + "item 24 32767\n"), true, true, 0, 0, 1868},
        {"count-negative-wrapped", Base(wrapped + "item 24 -32768\n"), true, true, 0, 0, 1868},
        // The latest start a logger can record, with the longest interval and the highest count: the times of
        // a wrapped memory's readings run on past it without overflowing.
        {"start-last-minute-wrapped", Base(wrapped + "item 29 16777215\nitem 21 255\nitem 24 32767\n"), true, true, 0,
         0, 1868},
        // Password digits A-E: no password to show; the reads succeed with the code said.
        {"password-1A", Base(readings + "item 26 bytes 1A 00\n"), true, true, kErrorPasswordCorrupt, 0, 300, true,
         kErrorPasswordCorrupt},
        {"password-AB-CD", Base(readings + "item 26 bytes AB CD\n"), true, true, kErrorPasswordCorrupt, 0, 300, true,
         kErrorPasswordCorrupt},
        {"password-12-E4", Base(readings + "item 26 bytes 12 E4\n"), true, true, kErrorPasswordCorrupt, 0, 300, true,
         kErrorPasswordCorrupt},
        {"password-9F", Base(readings + "item 26 bytes 9F A0\n"), true, true, 0, 0, 300},
        // Identity blocks too short for the version, and versions this model does not run.
        {"identity-7-bytes", Base(readings), false, false, kErrorObjectMissing, 0, -1, true, 0, 0, 0, {Cut{3, 160, 7}}},
        {"identity-1-byte", Base(readings), false, false, kErrorObjectMissing, 0, -1, true, 0, 0, 0, {Cut{3, 160, 1}}},
        {"firmware-2.0", Base("firmware 2.0\n" + readings), false, false, kErrorInitialisedVersion, 0, -1},
        {"layout-2", Base("layout 2\n" + readings), false, false, kErrorInitialisedVersion, 0, -1},
        // A variant nibble on a logger identified as type 13 makes it a type-14 logger.
        {"variant-5", Base(readings + "item 11 5\n"), true, true, 0, 0, 300},
        // Replies whose header carries bit 6 or 5: refused like a bad sum, so that what they hold never lands.
        {"header-bits-identity", Base(readings + "fault-on read @3:160 header-bits 0x40\n"), false, false,
         kErrorObjectMissing, 0, -1, true, 0, 0, kErrorChecksum},
        {"header-bits-end-address", Base(readings + "fault-on read @28 header-bits 0x20\n"), true, false,
         kErrorObjectMissing, 0, -1, true, 0, 0, kErrorChecksum},
        {"header-bits-readings", Base(readings + "fault-on read @300 header-bits 0x60\n"), true, true, 0, 0, 0, false,
         kErrorObjectMissing, 0, kErrorChecksum},
        // Other blocks shorter than their reads: the configuration page that holds the end address, the layout
        // version's page, the clock block, a page of readings.
        {"end-address-page-5-bytes",
         Base(readings),
         true,
         false,
         kErrorObjectMissing,
         0,
         -1,
         true,
         0,
         0,
         0,
         {Cut{4, 24, 5}}},
        {"layout-page-1-byte",
         Base(readings),
         false,
         false,
         kErrorObjectMissing,
         0,
         -1,
         true,
         0,
         0,
         0,
         {Cut{4, 48, 1}}},
        {"clock-4-bytes", Base(readings), true, false, kErrorObjectMissing, 0, -1, true, 0, 0, 0, {Cut{3, 144, 4}}},
        {"readings-page-3-bytes",
         Base(readings),
         true,
         true,
         0,
         0,
         0,
         false,
         kErrorObjectMissing,
         0,
         0,
         {Cut{1, 184, 3}}},
        // No interval: every reading at the start.
        {"interval-0", Base(readings + "item 21 0\n"), true, true, 0, 0, 300},
        // Blocks that run past the decode's images.
        {"overrun-images", Base(readings), true, true, 0, 0, 300, true, 0, 0, 0, {std::nullopt, true}},
    };
}

const Case& Find(const std::vector<Case>& cases, const char* name) {
    return *std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.name, name) == 0; });
}

std::optional<Logger> BuildCase(const Case& c) {
    std::string error;
    std::optional<Logger> logger = Build(c.scenario, c.options, error);
    EXPECT_TRUE(logger) << c.name << ": " << error;
    return logger;
}

Outcome Read(const Case& c) {
    const std::optional<Logger> logger = BuildCase(c);
    return logger ? Take(*logger) : Outcome{};
}

TEST(Type13BadInput, EachGetsItsCodeOrASoundResult) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Outcome out = Read(c);
        EXPECT_EQ(out.lineCode, c.lineCode) << std::hex << out.lineCode;
        EXPECT_EQ(out.identified, c.identified);
        EXPECT_EQ(out.informed, c.informed);
        EXPECT_EQ(out.code, c.code) << std::hex << out.code;
        if (c.code != 0) {
            EXPECT_EQ(out.extended, c.extended);
        }
        if (c.readings >= 0) {
            EXPECT_EQ(out.downloaded, c.downloaded);
            EXPECT_EQ(out.readings, static_cast<uint32_t>(c.readings));
            EXPECT_EQ(out.readingsCode, c.readingsCode) << std::hex << out.readingsCode;
            if (c.readingsCode != 0) {
                EXPECT_EQ(out.readingsExtended, c.readingsExtended);
            }
        }
        EXPECT_TRUE(out.blocksAgree);
        EXPECT_TRUE(out.intact) << "nothing past a record or the readings";
    }
}

// The raw count at an address of the readings memory, as a Celsius logger's value.
double Celsius(const Logger& logger, uint32_t address) {
    return -44.0 + logger.main[address] / 2.0;
}

// What the records and readings of the damaged but readable loggers hold.
TEST(Type13BadInput, WhatTheRecordsAndReadingsHold) {
    const std::vector<Case> cases = Cases();
    const auto read = [&](const char* name, Logger& logger) {
        const Case& c = Find(cases, name);
        logger = BuildCase(c).value_or(Logger{});
        return Take(logger);
    };
    Logger logger;

    // A sound logger: every reading is the simulator's, from the mark on, a reading every 10 minutes.
    const Outcome sound = read("type13-300", logger);
    ASSERT_EQ(sound.entries.size(), 300u);
    for (uint32_t i : {0u, 1u, 299u}) {
        EXPECT_EQ(sound.entries[i].value, Celsius(logger, kReadingsStart + i)) << i;
    }
    EXPECT_EQ(sound.entries[299].day, 3);
    EXPECT_EQ(sound.entries[299].hour, 1);
    EXPECT_EQ(sound.entries[299].minute, 50);

    // The end below the memory held at its start: the wrapped ring runs from 180, oldest first.
    const Outcome low = read("end-100-wrapped", logger);
    ASSERT_EQ(low.entries.size(), 1868u);
    EXPECT_EQ(low.entries[0].value, Celsius(logger, kReadingsStart));
    EXPECT_EQ(low.entries[1867].value, Celsius(logger, kMemoryEnd - 1));

    // A mark inside the readings: they start there.
    const Outcome marked = read("mark-200", logger);
    ASSERT_EQ(marked.entries.size(), 280u);
    EXPECT_EQ(marked.entries[0].value, Celsius(logger, 200));
    EXPECT_EQ(marked.entries[279].value, Celsius(logger, 479));

    // A wrapped memory whatever its mark: from the end address round to just before it.
    const Outcome ring = read("mark-0xffff-wrapped", logger);
    ASSERT_EQ(ring.entries.size(), 1868u);
    EXPECT_EQ(ring.entries[0].value, Celsius(logger, 1000));
    EXPECT_EQ(ring.entries[1867].value, Celsius(logger, 999));

    // The clock record counts no more than the memory holds, and no fewer than none.
    EXPECT_EQ(read("count-negative", logger).clock->I32(r::header::kCount), 0);
    EXPECT_EQ(read("count-32767-wrapped", logger).clock->I32(r::header::kCount), 1868);

    // The latest start, the longest interval, the highest count: the oldest reading kept is 30899 intervals of
    // 255 minutes after the start, and the times run on from it.
    const Outcome late = read("start-last-minute-wrapped", logger);
    ASSERT_EQ(late.entries.size(), 1868u);
    EXPECT_GT(late.entries[0].year, 2031);
    EXPECT_LT(late.entries[0].year, 2050);
    EXPECT_GT(late.entries[1867].year, late.entries[0].year);

    // Password digits the logger cannot have been given: no password, the other records as sound.
    const Outcome password = read("password-AB-CD", logger);
    EXPECT_EQ(password.password, "");
    EXPECT_EQ(password.readings, 300u);
    EXPECT_EQ(read("password-9F", logger).password, "9");

    // The variant nibble: a type-14 family, records of family 13 (only variant 1 names 14 there).
    const Outcome variant = read("variant-5", logger);
    EXPECT_EQ(variant.familyCode, 14u);
    EXPECT_EQ(variant.info->I32(r::info::kFamily), 13);

    // Blocks past the images change nothing the sound blocks gave.
    const Outcome plain = read("type13-300", logger);
    const Outcome overrun = read("overrun-images", logger);
    ASSERT_TRUE(overrun.informed);
    EXPECT_EQ(overrun.settings->bytes, plain.settings->bytes);
    EXPECT_EQ(overrun.clock->bytes, plain.clock->bytes);
    EXPECT_EQ(overrun.info->bytes, plain.info->bytes);
    EXPECT_EQ(overrun.channel->bytes, plain.channel->bytes);
}

// ---- On a real line ----

using type13test::Type13Line;

// A logger that keeps answering with other header bits: the reply the read asked for, led by its sound header
// byte, never comes, so the read fails after its tries as one the logger never answered, and no record is
// reported as filled; a reply spoilt once is tried again and the read goes on.
TEST_F(Type13Line, RepliesWithOtherHeaderBitsNeverLand) {
    const struct {
        const char* fault;
        bool download; // the fault is met by the readings pass, else by the information read
        bool succeeds;
    } cases[] = {
        {"fault-on read @24 header-bits 0x20\n", false, false},
        {"fault-on read @600 header-bits 0x60\n", true, false},
        {"fault-on read @24 1 header-bits 0x40\n", false, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(Base("generate 600 5\n") + t.fault));
        Guarded status(kInformationRecordSize);
        Guarded clock(kDownloadRecordSize);
        InformationRequest request;
        request.information = status.Data();
        request.download = clock.Data();
        const bool informed = device_->GetInfo(&request, 0) == 1;
        EXPECT_EQ(informed, t.download || t.succeeds);
        if (!informed) {
            EXPECT_EQ(Error(), kErrorNoResponse) << std::hex << Error();
            EXPECT_EQ(clock.I32(r::header::kCount), 0) << "nothing decoded";
        } else {
            EXPECT_EQ(clock.I32(r::header::kCount), 600);
            Bytes entries(size_t{kKept} * kTimedEntrySize + kGuardBytes, kGuard);
            KxReadingsRecord record{};
            record.size = sizeof record;
            record.timedScale = 1;
            record.timedEntries = entries.data();
            const bool downloaded = device_->GetReadings(2, &record, 0, 0, kNone, 0, 0) == 1;
            EXPECT_EQ(downloaded, t.succeeds);
            EXPECT_EQ(record.count, t.succeeds ? 600u : 0u);
            if (!downloaded) {
                EXPECT_EQ(Error(), kErrorNoResponse) << std::hex << Error();
            }
            EXPECT_TRUE(
                std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(size_t{record.count} * kTimedEntrySize),
                            entries.end(), [](uint8_t b) { return b == kGuard; }));
        }
        EXPECT_TRUE(status.Intact() && clock.Intact());
        Disconnect();
    }
}

// ---- Fuzz seeds ----

// The image target's input (fuzz/Type13Image_fuzz.cpp): the header (every record, a layout-2 summary of
// channel 0, a download of kind 2 of every reading, device type 13), then each reply that passes its checks as
// the device keeps it: its header byte and data, the sum off.
Bytes ImageInput(const Logger& logger, const Bytes& header = {0xFF, 0x06, 0x02, 0xFF}) {
    Bytes input = header;
    for (const Reply& reply : logger.replies) {
        if (reply.bytes.size() < 2 || reply.bytes.back() != sim::Sum({reply.bytes.data(), reply.bytes.size() - 1}) ||
            (reply.bytes[0] & 0x60) != 0) {
            continue;
        }
        input.push_back(static_cast<uint8_t>(reply.region | 0x80)); // with its header byte
        input.push_back(static_cast<uint8_t>(reply.address));
        input.push_back(static_cast<uint8_t>(reply.address >> 8));
        input.push_back(static_cast<uint8_t>(reply.bytes.size() - 1));
        input.insert(input.end(), reply.bytes.begin(), reply.bytes.end() - 1);
    }
    return input;
}

void Seed(const std::string& name, const Bytes& input, bool write) {
    test::fuzzseeds::Seed("Type13Image", name, input, write);
}

TEST(Type13BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = test::fuzzseeds::Writing();
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Logger> logger = BuildCase(c);
        ASSERT_TRUE(logger);
        Seed(c.name, ImageInput(*logger), write);
    }
    // The wrapped logger as type 14 with short records and the most recent 20 readings of kind 1; and the
    // sound one with no records but the clock, a summary of layout 0 and readings 0 to 144 of kind 0.
    const std::optional<Logger> wrapped = BuildCase(Find(cases, "wrapped-1000"));
    ASSERT_TRUE(wrapped);
    Seed("wrapped-type14-small-records", ImageInput(*wrapped, {0x7E, 0xE4, 0x15, 0xFF}), write);
    const std::optional<Logger> sound = BuildCase(Find(cases, "type13-300"));
    ASSERT_TRUE(sound);
    Seed("type13-clock-only", ImageInput(*sound, {0x08, 0x04, 0x00, 0x12}), write);
}

} // namespace
} // namespace kx
