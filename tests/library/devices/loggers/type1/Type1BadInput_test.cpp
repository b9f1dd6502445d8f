// What a type-1 logger may hold or answer that is not sound, decoded by the real model and downloaded by the
// real device out of an image the simulated logger's own code builds (its memory and status reply, put into
// the device's read side as the read plan loads them): each gets its code or a sound result, never a crash
// or a read past a block. The same images, and the sound ones of every generation, are the seeds of the
// replies fuzz target (fuzz/corpus/Type1Replies): with KX_WRITE_FUZZ_SEEDS set the test writes them, else it
// checks that the files there are still what the simulator builds.
#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// One block of the image as the fuzz target's input lays it out.
struct ImageBlock {
    uint8_t area = 0;
    uint16_t address = 0;
    Bytes bytes;
};

struct Image {
    uint8_t generation = 0;
    uint8_t revision = 0;
    uint8_t modelId = 0;
    std::vector<ImageBlock> blocks;
};

// The simulator's memory and replies as the read plan would have loaded them: the status reply (A0), the
// recent-readings reply (E8 01 A2 and the count in BCD, or the scenario's raw `reply E8`), the configuration
// area, the data area and the readings ring in reads of at most 252 bytes.
std::optional<Image> Build(const std::string& text, std::string& error) {
    const auto scenario = tools::logger1::ReadLogger1Scenario(text, error);
    if (!scenario) {
        return std::nullopt;
    }
    const tools::logger1::Logger1Instrument logger(*scenario, 0);
    const tools::logger1::Logger1Memory& memory = logger.Memory();
    Image image{scenario->generation, scenario->revision, scenario->modelId, {}};
    const auto status = scenario->rawReplies.find(0xA0);
    image.blocks.push_back({Type1Model::kAreaKeyed, 0xA0,
                            status != scenario->rawReplies.end() ? status->second : logger.StatusPayload(0)});
    const auto recent = scenario->rawReplies.find(0xE8);
    if (recent != scenario->rawReplies.end()) {
        image.blocks.push_back({Type1Model::kAreaKeyed, 0xE8, recent->second});
    } else {
        const uint16_t count = scenario->recentCounts.empty() ? 0 : scenario->recentCounts.front();
        image.blocks.push_back({Type1Model::kAreaKeyed,
                                0xE8,
                                {0xE8, 0x01, 0xA2, static_cast<uint8_t>((count / 1000) << 4 | (count / 100 % 10)),
                                 static_cast<uint8_t>((count / 10 % 10) << 4 | (count % 10))}});
    }
    const Bytes& bytes = memory.Image();
    const uint32_t config = tools::logger1::ConfigAreaSize(scenario->generation);
    image.blocks.push_back({Type1Model::kAreaConfiguration, 0, Bytes(bytes.begin(), bytes.begin() + config)});
    if (memory.DataStart() != 0 && memory.DataStart() + 32 <= bytes.size()) {
        image.blocks.push_back({Type1Model::kAreaData, static_cast<uint16_t>(memory.DataStart()),
                                Bytes(bytes.begin() + memory.DataStart(), bytes.begin() + memory.DataStart() + 32)});
    }
    const uint32_t ring = std::min<uint32_t>(memory.Word(), static_cast<uint32_t>(bytes.size()) - config);
    for (uint32_t at = 0; at < ring; at += 252) {
        const uint32_t length = std::min<uint32_t>(252, ring - at);
        image.blocks.push_back({Type1Model::kAreaReadings, static_cast<uint16_t>(config + at),
                                Bytes(bytes.begin() + config + at, bytes.begin() + config + at + length)});
    }
    return image;
}

// The fuzz target's input for an image: its header (generation, revision, model id, the identity taken from
// the status reply, readings kind 2, every record asked for), then the blocks.
Bytes FuzzInput(const Image& image) {
    const uint8_t generationIndex = image.generation == 9 ? 4 : static_cast<uint8_t>(image.generation - 1);
    Bytes input = {static_cast<uint8_t>(generationIndex | image.revision << 4),
                   static_cast<uint8_t>((image.modelId & 15) | 0x10 | 2 << 5), 0x7F};
    for (const ImageBlock& block : image.blocks) {
        input.push_back(block.area);
        input.push_back(static_cast<uint8_t>(block.address));
        input.push_back(static_cast<uint8_t>(block.address >> 8));
        input.push_back(static_cast<uint8_t>(block.bytes.size()));
        input.insert(input.end(), block.bytes.begin(), block.bytes.end());
    }
    return input;
}

// What a decode and a download of an image gave.
struct Outcome {
    bool identified = false;
    bool decoded = false;
    uint32_t code = 0; // the connection's pending error after the decode
    Bytes information, settings, header, about;
    std::vector<Bytes> channels;
    uint32_t readings[2] = {};
    std::string password;
};

Outcome Decode(const Image& image) {
    Outcome out;
    test::ScopedConnection connection;
    std::unique_ptr<DeviceBase> base = DeviceBaseFactory(connection.get(), 1);
    auto* device = dynamic_cast<Type1Device*>(base.get());
    if (device == nullptr) {
        ADD_FAILURE() << "no type-1 device";
        return out;
    }
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<Type1Model*>(device->Model());
    auto* state = dynamic_cast<Type1DeviceState*>(device->State());
    TransferBuffer& readSide = device->ReadSide();
    for (const ImageBlock& block : image.blocks) {
        ByteBuffer stored;
        stored.areaKind = block.area;
        stored.address = block.address;
        stored.regionLength = static_cast<uint32_t>(block.bytes.size());
        if (!block.bytes.empty()) {
            stored.Append(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()));
        }
        readSide.StoreBlock(stored);
        if (block.area == Type1Model::kAreaKeyed && block.address == 0xA0) {
            out.identified = model->TakeIdentity(stored);
        }
    }
    if (!out.identified) {
        out.code = PendingError(connection.get());
        return out;
    }
    const auto sized = [](uint32_t size) {
        Bytes record(size, 0);
        platform::StoreLE32(record.data(), size);
        return record;
    };
    out.information = sized(kInformationRecordSize);
    out.settings = sized(kMemoryRecordSize);
    out.header = sized(kDownloadRecordSize);
    out.about = sized(kAboutRecordSize);
    out.channels = {sized(kChannelRecordSize), sized(kChannelRecordSize)};
    void* pointers[2] = {out.channels[0].data(), out.channels[1].data()};
    InformationRequest request;
    request.state = state;
    request.information = out.information.data();
    request.memory = out.settings.data();
    request.download = out.header.data();
    request.about = out.about.data();
    request.channels = pointers;
    request.channelCount = 2;
    request.channelMask = 3;
    out.decoded = model->DecodeImage(&request, readSide.Image());
    out.code = PendingError(connection.get());
    out.password = state->Password();
    if (!out.decoded) {
        return out;
    }
    const uint32_t count = platform::LoadLE32(out.header.data() + 12);
    for (uint32_t c = 0; c < std::min<uint32_t>(state->ChannelCount(), 2); ++c) {
        Bytes entries(size_t{count + 1} * 26 + 26, 0xEE);
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.timedScale = 1;
        record.timedEntries = entries.data();
        const uint8_t* records[2] = {out.channels[0].data(), out.channels[1].data()};
        device->ReadingsFromImage(2, reinterpret_cast<uint8_t*>(&record), c, 0, 0xFFFFFFFFu, 0, out.header.data(),
                                  records, state->ChannelCount());
        out.readings[c] = record.count;
        EXPECT_LE(record.count, count);
        EXPECT_EQ(entries[size_t{record.count} * 26], 0xEE) << "nothing past the readings";
    }
    return out;
}

std::string Base(int generation, const std::string& more) {
    std::string text = "generation " + std::to_string(generation) +
                       "\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
                       "description \"Cold store\"\nchannel 0 sensor 1\ninterval 10\nstart 2024-06-02T00:00:00\n";
    if (generation != 1 && generation != 9) {
        text += "memory-word 0x0300\n";
    }
    return text + more;
}

std::string Rows(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "reading " + std::to_string(80 + i % 60) + " " + std::to_string(100 + i % 20) + "\n";
    }
    return text;
}

struct Case {
    const char* name; // also the seed's file name
    std::string scenario;
    bool identified;
    bool decoded;
    uint32_t code; // the pending error (0: none)
};

std::vector<Case> Cases() {
    return {
        // Sound loggers of every generation and channel kind.
        {"generation-1", Base(1, Rows(30)), true, true, 0},
        {"generation-2-range", Base(2, "channel 1 range -400 1200 fahrenheit\n" + Rows(30)), true, true, 0},
        {"generation-3-humidity", Base(3, "channel 1 humidity\ncalibration 2023-05-04T00:00:00 1 0 0 0\n" + Rows(30)),
         true, true, 0},
        {"generation-4-counter-wrapped", Base(4, "channel 1 counter 1000 1 1 0 0\nwrap 99\n" + Rows(400)), true, true,
         0},
        {"generation-9", Base(9, "channel 1 sensor 2\n" + Rows(30)), true, true, 0},
        // A status reply of 12 bytes, and one of generation 5.
        {"status-12-bytes", Base(3, Rows(5) + "reply A0 A0 05 00 10 00 00 0F 00 00 31 02 58\n"), false, false,
         0x20000029},
        {"status-generation-5", Base(3, Rows(5) + "reply A0 A0 05 00 10 00 00 0F 00 00 52 02 58 58\n"), false, false,
         0x20000033},
        // A data-area record of length 18, or with a bad sum: the data area is not used.
        {"data-record-18", Base(3, "data-record 18 1\n" + Rows(5)), true, true, 0},
        {"data-record-bad-sum", Base(3, "data-record 19 1 00\n" + Rows(5)), true, true, 0},
        // Item 61 of 0, and one that names no size.
        {"item-61-zero", Base(3, "item 61 0 0\n" + Rows(5)), true, false, 0x2000001F},
        {"item-61-no-size", Base(3, "item 61 0 1\n" + Rows(5)), true, false, 0x2000001F},
        // Item 13 past the memory: cut to it, with its code.
        {"item-13-past-memory", Base(3, "item 13 0 65520\n" + Rows(5)), true, true, 0x2000004B},
        // A wrap position at the data's end.
        {"wrap-at-the-end", Base(4, "channel 1 counter 1000 1 1 0 0\nwrap 0x02FF\n" + Rows(300)), true, true, 0},
        // Recent-readings counts of bad BCD, and of 3 bytes.
        {"recent-bad-bcd", Base(4, "channel 1 counter 1000 1 1 0 0\nreply E8 E8 01 A2 9A 0F\n" + Rows(5)), true, true,
         0},
        {"recent-3-bytes", Base(4, "channel 1 counter 1000 1 1 0 0\nreply E8 E8 01 A2\n" + Rows(5)), true, true, 0},
        // Serial and password nibbles A to F.
        {"serial-nibbles", Base(3, "item 77 0 bytes AB CD EF FA\n" + Rows(5)), true, true, 0},
        {"password-nibbles", Base(3, "item 66 0 bytes A5 BC\n" + Rows(5)), true, true, 0x20000004},
        // A sensor code no channel takes (the twelve-type set has no 4, 5 or 7).
        {"sensor-code-5", Base(3, "item 12 0 5\n" + Rows(5)), true, false, 0x2000001A},
        // A calibration record of version 2.
        {"calibration-version-2", Base(3, "channel 1 humidity\ncalibration 2023-05-04T00:00:00 2 0 0 0\n" + Rows(5)),
         true, false, 0x20000031},
        // A bad check byte of the settings record (item 38).
        {"settings-check-byte", Base(2, "channel 1 range -400 1200\nitem 38 0 90\n" + Rows(5)), true, true, 0x2000001B},
    };
}

std::filesystem::path SeedFolder() {
    return std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus/Type1Replies";
}

TEST(Type1BadInput, EachGetsItsCodeOrASoundResult) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Image> image = Build(c.scenario, error);
        ASSERT_TRUE(image) << error;
        const Outcome out = Decode(*image);
        EXPECT_EQ(out.identified, c.identified);
        EXPECT_EQ(out.decoded, c.decoded);
        EXPECT_EQ(out.code, c.code) << std::hex << out.code;
    }
}

// The sound cases decode to their scenario's serial; the stored password of no digits reads "9482"; an
// item 13 past the memory holds no more readings than the ring.
TEST(Type1BadInput, WhatTheSoundResultsHold) {
    const std::vector<Case> cases = Cases();
    const auto decode = [](const std::string& text) {
        std::string error;
        const std::optional<Image> image = Build(text, error);
        EXPECT_TRUE(image) << error;
        return image ? Decode(*image) : Outcome{};
    };
    for (const Case& c : cases) {
        if (!c.decoded) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Outcome out = decode(c.scenario);
        ASSERT_EQ(out.about.size(), kAboutRecordSize);
        const std::string serial(reinterpret_cast<const char*>(out.about.data() + 8));
        if (std::string(c.name) == "serial-nibbles") {
            // Nibbles A to F where digits belong still give a text of hex digits and its hyphen, in its field.
            EXPECT_LE(serial.size(), 9u) << serial;
            EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << serial;
            continue;
        }
        EXPECT_EQ(serial, "0512-34F");
    }
    const Outcome password = decode(cases[16].scenario);
    EXPECT_EQ(password.password, "9482");
    const Outcome past = decode(cases[11].scenario);
    ASSERT_EQ(past.header.size(), kDownloadRecordSize);
    EXPECT_LE(platform::LoadLE32(past.header.data() + 12), 0x300u);
}

TEST(Type1BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = std::getenv("KX_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) {
        std::filesystem::create_directories(SeedFolder());
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Image> image = Build(c.scenario, error);
        ASSERT_TRUE(image) << error;
        const Bytes input = FuzzInput(*image);
        const std::filesystem::path path = SeedFolder() / c.name;
        if (write) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        const Bytes held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(held, input) << path << " is not what the simulator builds (KX_WRITE_FUZZ_SEEDS=1 writes it)";
    }
}

} // namespace
} // namespace kx
