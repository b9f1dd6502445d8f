// What a type-4 logger may answer or hold that is not sound, taken by the real model and device out of the
// replies and memory the simulated logger's own code builds (tools/loggers/type4/Logger4*): the identification reply as
// identification takes it, then the memory served from the device's read side as a loaded device serves it,
// through the information read and the readings download. Each case gets its code or a sound result, never a
// crash, a read past a block or a half-filled record. The same replies and images, and the sound ones of every
// version, wrapped and not, are the seeds of the two fuzz targets (fuzz/corpus/Type4Image and
// fuzz/corpus/Type4Replies): with KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the
// files there are still what the simulator builds.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Model.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tests/support/TempDir.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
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
namespace sim = tools::logger4;

// ---- The simulated logger's bytes ----

// What the simulated logger answers: its identification reply (a raw `reply A0` line in place of the built
// one) and its whole memory.
struct Logger {
    sim::Version version;
    Bytes identity;
    Bytes memory;
    uint32_t config = 0; // the configuration region's length on the simulator's layout
    uint32_t region = 0; // the readings region's bytes
    uint16_t position = 0;
};

std::optional<Logger> Build(const std::string& text, std::string& error) {
    const auto scenario = sim::ReadLogger4Scenario(text, error);
    if (!scenario) {
        return std::nullopt;
    }
    const sim::Logger4Instrument logger(*scenario, 0);
    Logger out;
    out.version = scenario->memory.version;
    const auto raw = scenario->rawReplies.find(sim::kIdentify);
    out.identity = raw != scenario->rawReplies.end() ? raw->second : logger.IdentityPayload(0);
    out.memory = logger.Memory().Image();
    out.config = logger.Memory().Config();
    out.region = logger.Memory().Region();
    out.position = static_cast<uint16_t>(logger.Memory().ItemValue(13, 0).value_or(0));
    return out;
}

ByteBuffer Block(uint32_t area, uint32_t address, const uint8_t* bytes, size_t length) {
    ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(length);
    if (length != 0) {
        block.Append(bytes, static_cast<uint32_t>(length));
    }
    return block;
}

// The memory in the blocks the read list asks for: at most 252 bytes, never across 8 KB.
template <class Each> void ForEachRead(const Logger& logger, Each each) {
    for (uint32_t at = 0; at < logger.memory.size();) {
        const uint32_t length =
            std::min<uint32_t>({252u, 8192u - at % 8192u, static_cast<uint32_t>(logger.memory.size()) - at});
        each(at, logger.memory.data() + at, length);
        at += length;
    }
}

// ---- What the library makes of them ----

Bytes Sized(uint32_t size) {
    Bytes record(size, 0);
    platform::StoreLE32(record.data(), size);
    return record;
}

struct Outcome {
    bool identified = false;
    bool informed = false;
    bool downloaded = false;
    uint32_t code = 0; // pending after the last step taken
    uint32_t extended = 0;
    Bytes about, status, settings, clock, info, channel, current;
    uint32_t currentMask = 0;
    std::string password;
    uint32_t readings = 0;
    bool guardIntact = true;
};

constexpr uint32_t kCurrentSize = 24;
constexpr uint8_t kGuard = 0xEE;
constexpr size_t kEntrySize = 26;

// Identification as the device takes it (the reply after its exchange, then the configuration region), the
// memory stored in the read side, then an information read with every record and a readings download, both
// served from that image.
Outcome Take(const Logger& logger) {
    Outcome out;
    test::ScopedConnection connection;
    std::unique_ptr<DeviceBase> base = DeviceBaseFactory(connection.get(), 4);
    auto* device = dynamic_cast<Type4Device*>(base.get());
    if (device == nullptr) {
        ADD_FAILURE() << "no type-4 device";
        return out;
    }
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<Type4Model*>(device->Model());
    if (model == nullptr) {
        ADD_FAILURE() << "no type-4 model";
        return out;
    }
    const SystemTime exchanged{2024, 3, 3, 6, 8, 0, 0, 0};
    const auto pending = [&] {
        out.code = PendingError(connection.get());
        out.extended = connection->extendedError;
    };

    ByteBuffer identity =
        Block(Type4Model::kAreaKeyed, Type4Model::kCommandIdentity, logger.identity.data(), logger.identity.size());
    model->OnReply(identity, &exchanged);
    out.identified = model->TakeIdentity(identity);
    if (!out.identified) {
        pending();
        return out;
    }
    device->ReadSide().StoreBlock(identity);
    ForEachRead(logger, [&](uint32_t at, const uint8_t* bytes, uint32_t length) {
        device->ReadSide().StoreBlock(Block(Type4Model::kAreaMemory, at, bytes, length));
    });
    const uint32_t config = std::min<uint32_t>(model->ConfigLength(), static_cast<uint32_t>(logger.memory.size()));
    ByteBuffer configuration = Block(Type4Model::kAreaMemory, 0, logger.memory.data(), config);
    model->OnReply(configuration, &exchanged);
    out.identified = model->CompleteIdentity(configuration);
    if (!out.identified) {
        pending();
        return out;
    }

    out.about = Sized(kAboutRecordSize);
    out.status = Sized(kInformationRecordSize);
    out.settings = Sized(kMemoryRecordSize);
    out.clock = Sized(kDownloadRecordSize);
    out.info = Sized(52);
    out.channel = Sized(kChannelRecordSize);
    out.current = Sized(2 * kCurrentSize);
    platform::StoreLE32(out.current.data() + kCurrentSize, kCurrentSize);
    void* channels[1] = {out.channel.data()};
    InformationRequest request;
    request.about = out.about.data();
    request.information = out.status.data();
    request.memory = out.settings.data();
    request.download = out.clock.data();
    request.display = out.info.data();
    request.channels = channels;
    request.channelCount = 1;
    request.probe = out.current.data();
    request.channelMask = 3;
    out.informed = device->GetInfo(&request, 0) == 1;
    out.currentMask = request.channelMask;
    if (auto* state = dynamic_cast<Type4DeviceState*>(device->State())) {
        out.password = state->Password();
    }
    pending();
    if (!out.informed) {
        return out;
    }

    // The download of every reading, into an array with room for the whole region and a guard behind it.
    Bytes entries((size_t{logger.region} + 1) * kEntrySize, kGuard);
    KxReadingsRecord record{};
    record.size = sizeof record;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    connection->errorCode = 0;
    out.downloaded = device->GetReadings(2, &record, 0, 0, 0xFFFFFFFFu, 0, 0) == 1;
    out.readings = record.count;
    out.guardIntact = record.count <= logger.region &&
                      std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(record.count * kEntrySize),
                                  entries.end(), [](uint8_t b) { return b == kGuard; });
    if (!out.downloaded) {
        pending();
    }
    return out;
}

// ---- The cases ----

std::string Base(const std::string& version, const std::string& more) {
    std::string text = "version " + version +
                       "\nclock 2024-03-06T08:00:00\nyear-offset 30\nserial 0B 10 20 31\n"
                       "sensor 0 2\ninterval 2\ncurrent 96 0\n";
    return text + more;
}

std::string Readings(int count) {
    return "start 2024-03-06T06:00:00\ngenerate " + std::to_string(count) + " 7\n";
}

struct Case {
    const char* name; // also the seeds' file name
    std::string scenario;
    bool identified;
    bool informed;
    bool downloaded;
    uint32_t code;     // pending after the last step (0: none)
    int32_t readings;  // downloaded (-1: no download)
    uint32_t extended; // the code's extended value
};

std::vector<Case> Cases() {
    return {
        // Sound loggers of every layout, with readings, and wrapped ones.
        {"version-1.0", Base("1.0", Readings(24)), true, true, true, 0, 24, 0},
        {"version-1.1", Base("1.1", Readings(30)), true, true, true, 0, 30, 0},
        {"version-1.2", Base("1.2", "delay 15\n" + Readings(40)), true, true, true, 0, 40, 0},
        {"version-1.3", Base("1.3", "zone-byte 0x82\n" + Readings(40)), true, true, true, 0, 40, 0},
        {"version-2.0", Base("2.0", "capacity 4000\nvariant 1\n" + Readings(100)), true, true, true, 0, 100, 0},
        {"version-2.1", Base("2.1", "capacity 8000\n" + Readings(500)), true, true, true, 0, 500, 0},
        {"version-1.3-wrapped", Base("1.3", "wrap 700\n" + Readings(2100)), true, true, true, 0, 1987, 0},
        {"version-2.1-wrapped", Base("2.1", "capacity 4000\nwrap 1500\n" + Readings(4500)), true, true, true, 0, 3999,
         0},
        // Identification replies of 12 bytes (no second current value) and shorter: read at bytes 9 to 11.
        {"identity-12-bytes", Base("2.1", "identity-length 12\n" + Readings(5)), true, true, true, 0, 5, 0},
        {"identity-11-bytes", Base("2.1", "reply A0 A0 00 6A 31 E0 00 00 00 00 21 02\n" + Readings(5)), false, false,
         false, kErrorObjectMissing, -1, 0},
        {"identity-lead-only", Base("2.1", "reply A0 A0\n" + Readings(5)), false, false, false, kErrorObjectMissing, -1,
         0},
        // Versions no layout knows.
        {"version-1.4", Base("1.4", Readings(5)), false, false, false, kErrorHardwareVersion, -1, 0},
        {"version-3.0", Base("3.0", Readings(5)), false, false, false, kErrorHardwareVersion, -1, 0},
        // Memory size words that name no capacity.
        {"size-word-0", Base("2.1", "memory-word 0\n" + Readings(5)), true, false, false, kErrorMemoryCorrupt, -1, 0},
        {"size-word-3000", Base("2.1", "memory-word 3000\n" + Readings(5)), true, false, false, kErrorMemoryCorrupt, -1,
         3000},
        // Item 13 beyond the capacity: the count is cut to it, with the excess; the whole region is read.
        {"count-past-capacity", Base("2.1", "capacity 2000\n" + Readings(5) + "item 13 0 2500\n"), true, true, true,
         kErrorFamilyConsistency, 2000, 500},
        // A wrapped memory whose write position lies at or past the region's end.
        {"wrapped-at-the-end", Base("2.1", "capacity 2000\noption-byte 8\n" + Readings(5) + "item 13 0 2000\n"), true,
         true, false, kErrorMemoryCorrupt, 0, 0},
        {"wrapped-past-the-end", Base("1.0", "option-byte 8\n" + Readings(5) + "item 13 0 2047\n"), true, true, false,
         kErrorMemoryCorrupt, 0, 0},
        // Serial bytes giving numbers above 999: the text shows them and the damage is recorded.
        {"serial-above-999", Base("2.1", Readings(5) + "item 33 0 bytes FF FF FF FF\n"), true, true, true,
         kErrorMemoryCorrupt, 5, 0},
        // Zone bytes with bit 5: a zone west of UTC.
        {"zone-bit-5", Base("2.1", "zone-byte 0xBE\n" + Readings(5)), true, true, true, 0, 5, 0},
        {"zone-bit-5-only", Base("1.3", "zone-byte 0xA0\n" + Readings(5)), true, true, true, 0, 5, 0},
    };
}

// Password bytes (item 31) and what the state keeps of them: nibbles 10 to 14 anywhere give the default
// password and 0x20000004; 15 ends the text.
struct PasswordCase {
    const char* bytes;
    const char* text; // null: the default password
};

const PasswordCase kPasswords[] = {
    {"12 34", "1234"},  {"1F FF", "1"},     {"F0 12", ""},      {"12 3F", "123"},
    {"A5 00", nullptr}, {"1A FF", nullptr}, {"1B FF", nullptr}, {"C1 FF", nullptr},
    {"1D FF", nullptr}, {"E1 FF", nullptr}, {"12 E4", nullptr},
};

class Type4BadInput : public testing::Test {
protected:
    static Outcome RunScenario(const std::string& text) {
        std::string error;
        const std::optional<Logger> logger = Build(text, error);
        EXPECT_TRUE(logger) << error;
        return logger ? Take(*logger) : Outcome{};
    }
};

TEST_F(Type4BadInput, EachGetsItsCodeOrASoundResult) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Outcome out = RunScenario(c.scenario);
        EXPECT_EQ(out.identified, c.identified);
        EXPECT_EQ(out.informed, c.informed);
        EXPECT_EQ(out.downloaded, c.downloaded);
        EXPECT_EQ(out.code, c.code) << std::hex << out.code;
        if (c.extended != 0) {
            EXPECT_EQ(out.extended, c.extended);
        }
        if (c.readings >= 0) {
            EXPECT_EQ(out.readings, static_cast<uint32_t>(c.readings));
        }
        EXPECT_TRUE(out.guardIntact) << "nothing past the readings";
    }
}

// The information read of the sound cases: the records hold what the simulator's memory holds.
TEST_F(Type4BadInput, WhatTheInformationReadsHold) {
    const std::vector<Case> cases = Cases();
    const auto find = [&](const char* name) {
        return *std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.name, name) == 0; });
    };
    const auto text = [](const Bytes& record, size_t at) {
        return std::string(reinterpret_cast<const char*>(&record[at]));
    };

    // 12 bytes: the first current value comes, the second channel is not claimed.
    const Outcome twelve = RunScenario(find("identity-12-bytes").scenario);
    EXPECT_EQ(twelve.currentMask, 1u);
    EXPECT_EQ(text(twelve.about, 8), "CB258049");

    // The count past the capacity is cut to it; serial numbers above 999 show as they are, in their fields.
    const Outcome past = RunScenario(find("count-past-capacity").scenario);
    EXPECT_EQ(platform::LoadLE32(past.clock.data() + 12), 2000u);
    const Outcome serial = RunScenario(find("serial-above-999").scenario);
    EXPECT_EQ(text(serial.about, 8), "ZP40954095");
    EXPECT_EQ(text(serial.status, 52), "ZP40954095");

    // Zone bytes with bit 5: the zone word is negative (-2 and -32 half hours), the clock record says so.
    const int32_t local = platform::CurrentZone().offsetSeconds / 60;
    const Outcome west = RunScenario(find("zone-bit-5").scenario);
    EXPECT_EQ(static_cast<int32_t>(platform::LoadLE32(west.clock.data() + 52)), Type4ZoneSeconds(-2, local));
    EXPECT_EQ(static_cast<int32_t>(platform::LoadLE32(west.clock.data() + 52)), 60 * (local - 60));
    const Outcome far = RunScenario(find("zone-bit-5-only").scenario);
    EXPECT_EQ(static_cast<int32_t>(platform::LoadLE32(far.clock.data() + 52)), 60 * (local - 960));

    // A memory size word refused: nothing of the records past the point the decode stopped is left half set.
    const Outcome word = RunScenario(find("size-word-3000").scenario);
    EXPECT_EQ(platform::LoadLE32(word.clock.data() + 12), 0u);
    EXPECT_EQ(platform::LoadLE32(word.status.data() + 20), 0u);
}

TEST_F(Type4BadInput, PasswordNibblesTenToFourteenGiveTheDefaultAndTheirCode) {
    char fallback[16] = {};
    Type2Model::GetDefaultPassword(fallback); // the product line's default device password
    for (const PasswordCase& c : kPasswords) {
        SCOPED_TRACE(c.bytes);
        const Outcome out = RunScenario(Base("2.1", Readings(3) + "item 31 0 bytes " + c.bytes + "\n"));
        EXPECT_TRUE(out.informed);
        EXPECT_EQ(out.password, c.text != nullptr ? c.text : fallback);
        EXPECT_EQ(out.code, c.text != nullptr ? 0u : kErrorPasswordCorrupt) << std::hex << out.code;
    }
}

// ---- The model's state in a data file ----

Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The state of a model that identified a simulated logger and took its configuration, as a data file holds it.
Bytes StateOf(const Logger& logger, const std::string& path) {
    test::ScopedConnection connection;
    Type4Model model(connection.get());
    ByteBuffer identity =
        Block(Type4Model::kAreaKeyed, Type4Model::kCommandIdentity, logger.identity.data(), logger.identity.size());
    const SystemTime exchanged{2024, 3, 3, 6, 8, 0, 0, 0};
    model.OnReply(identity, &exchanged);
    EXPECT_TRUE(model.TakeIdentity(identity));
    ByteBuffer configuration = Block(Type4Model::kAreaMemory, 0, logger.memory.data(), model.ConfigLength());
    model.OnReply(configuration, &exchanged);
    EXPECT_TRUE(model.CompleteIdentity(configuration));
    model.SetClockMinutes(uint32_t{logger.identity[2]} << 16 | platform::LoadBE16(logger.identity.data() + 3));
    model.SetClockSeconds(logger.identity[1]);
    std::filesystem::remove(path);
    FileStream stream(connection.get(), nullptr, 0);
    EXPECT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
    EXPECT_TRUE(model.WriteTo(stream));
    EXPECT_TRUE(stream.Close());
    return ReadAll(path);
}

// A state damaged at a u16 or u32 of its stored form, or cut short.
struct StateDamage {
    const char* name;
    size_t offset;
    uint32_t value;
    size_t width; // 2 or 4; 0: the file cut to `offset` bytes
};

const StateDamage kDamages[] = {
    {"state-version-3", 0, 3, 2},
    {"state-configured-word-16", 6, 16, 2},
    {"state-capacity-3000", 12, 3000, 4},
    {"state-capacity-0x80000000", 12, 0x80000000u, 4},
    {"state-minutes-25-bits", 16, 0x1000000, 4},
    {"state-option-0x100", 20, 0x100, 2},
    {"state-time-source-4", 22, 4, 2},
    {"state-seconds-60", 24, 60, 2},
    {"state-read-month-0", 32, 0, 2},
    {"state-read-hour-24", 36, 24, 2},
    {"state-cut", 29, 0, 0},
};

Bytes Damaged(Bytes bytes, const StateDamage& d) {
    if (d.width == 0) {
        bytes.resize(d.offset);
    } else if (d.width == 2) {
        platform::StoreLE16(bytes.data() + d.offset, static_cast<uint16_t>(d.value));
    } else {
        platform::StoreLE32(bytes.data() + d.offset, d.value);
    }
    return bytes;
}

// The data file's state comes from outside: damaged, it is refused with its code, and the model that read it
// keeps what it held and still decodes its logger's memory as before.
TEST_F(Type4BadInput, DamagedModelStateFromADataFileIsRefusedWhole) {
    test::TempDir folder{"type4badstate"};
    std::string error;
    const auto written = Build(Base("2.1", "capacity 4000\n" + Readings(5)), error);
    ASSERT_TRUE(written) << error;
    const Bytes sound = StateOf(*written, folder.File("sound.bin"));
    ASSERT_EQ(sound.size(), 44u);
    const auto held = Build(Base("1.3", Readings(5)), error);
    ASSERT_TRUE(held) << error;
    const Bytes before = StateOf(*held, folder.File("held.bin"));

    for (const StateDamage& d : kDamages) {
        SCOPED_TRACE(d.name);
        const std::string path = folder.File("damaged.bin");
        WriteAll(path, Damaged(sound, d));
        test::ScopedConnection connection;
        Type4Model model(connection.get());
        {
            FileStream in(connection.get(), nullptr, 0);
            ASSERT_TRUE(in.Open(folder.File("held.bin").c_str(), FileStream::kOpenRead));
            ASSERT_TRUE(model.ReadFrom(in));
        }
        FileStream stream(connection.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_FALSE(model.ReadFrom(stream));
        const uint32_t code = connection->errorCode;
        EXPECT_TRUE(d.width == 0 ? code != 0 : code == kErrorFileCorrupt) << std::hex << code;

        const std::string again = folder.File("again.bin");
        std::filesystem::remove(again);
        FileStream out(connection.get(), nullptr, 0);
        ASSERT_TRUE(out.Open(again.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(model.WriteTo(out));
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(ReadAll(again), before) << "the model keeps what it held";
        ByteBuffer configuration = Block(Type4Model::kAreaMemory, 0, held->memory.data(), model.ConfigLength());
        EXPECT_TRUE(model.OnReply(configuration, nullptr));
        EXPECT_EQ(model.ReadingsCapacity(), 1988u);
    }
}

// ---- Replies reversed the wrong way, over a real line ----

constexpr uint16_t kPort = 34;

class Type4ReversedWrongly : public testing::Test {
protected:
    bool Identify(const std::string& text, uint16_t tries) {
        std::string error;
        const auto scenario = sim::ReadLogger4Scenario(text, error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario) {
            return false;
        }
        EXPECT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 12, tries), 4, kPortKindSerial));
        peer_ = std::make_unique<tools::LoggerPeer>(
            std::make_unique<sim::Logger4Instrument>(*scenario, platform::SystemClock().NowMilliseconds()));
        peer_->Start();
        EXPECT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        connection_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(connection_.get(), 4);
        device_ = dynamic_cast<Type4Device*>(base_.get());
        EXPECT_NE(device_, nullptr);
        if (device_ == nullptr || !device_->AttachConnection(kConnectionTypeSerial, "COM34")) {
            return false;
        }
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        EXPECT_TRUE(link->SelectProfile(4, 0));
        EXPECT_TRUE(device_->Holder()->Open()) << std::hex << PendingError(connection_.get());
        return device_->GetVersionInfo(nullptr, 0) == 1;
    }
    void TearDown() override {
        base_.reset();
        if (peer_) {
            peer_->Stop();
        }
    }
    test::ScopedConnection connection_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type4Device* device_ = nullptr;
};

const std::string kWire = "start-rate 9600\n";

// Every read answered in its plain bit order: put back in order, its echoed head is not the request's; after
// the tries the identification ends with the code of a reply that differs from the one expected, and the read
// side holds no configuration.
TEST_F(Type4ReversedWrongly, EveryReadUnreversedEndsWithTheCodeOfAnotherReply) {
    EXPECT_FALSE(Identify(kWire + Base("2.1", Readings(5)) + "fault E9 * unreversed\n", 2));
    EXPECT_EQ(PendingError(connection_.get()), kErrorUnexpectedReplyContent)
        << std::hex << PendingError(connection_.get());
    ByteBuffer configuration;
    configuration.areaKind = Type4Model::kAreaMemory;
    configuration.regionLength = 96;
    EXPECT_FALSE(device_->ReadSide().Image().ReadBlock(configuration));
}

// One read answered unreversed: the try after it gets the logger's bytes, and the information read holds
// the simulator's serial.
TEST_F(Type4ReversedWrongly, OneUnreversedReadIsTriedAgain) {
    ASSERT_TRUE(Identify(kWire + Base("2.1", Readings(5)) + "fault E9 1 unreversed\n", 3))
        << std::hex << PendingError(connection_.get());
    Bytes about = Sized(kAboutRecordSize);
    InformationRequest request;
    request.about = about.data();
    ASSERT_EQ(device_->GetInfo(&request, 0), 1) << std::hex << PendingError(connection_.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(about.data() + 8), "CB258049");
}

// A logger whose wire reverses a read only behind its head hears no read in the library's reading: nothing
// comes, and the identification ends with no reply's code.
TEST_F(Type4ReversedWrongly, ALoggerReversingBehindTheHeadIsNotHeard) {
    EXPECT_FALSE(Identify(kWire + "bit-reversal after-prefix\n" + Base("2.1", Readings(5)), 1));
    EXPECT_EQ(PendingError(connection_.get()), kErrorNoResponse) << std::hex << PendingError(connection_.get());
}

// ---- Fuzz seeds ----

// The image target's input: the version byte, every record asked for (long status form, the InfoRecord of 52
// bytes), then the identification reply and the memory in the reads of the read list.
Bytes ImageInput(const Logger& logger) {
    Bytes input = {static_cast<uint8_t>(logger.version.major << 4 | (logger.version.minor & 15)), 0xFF, 52, 0};
    const auto add = [&input](uint8_t area, uint32_t address, const uint8_t* bytes, size_t length) {
        input.push_back(area);
        input.push_back(static_cast<uint8_t>(address));
        input.push_back(static_cast<uint8_t>(address >> 8));
        input.push_back(static_cast<uint8_t>(length));
        input.insert(input.end(), bytes, bytes + length);
    };
    add(Type4Model::kAreaKeyed, Type4Model::kCommandIdentity, logger.identity.data(), logger.identity.size());
    add(Type4Model::kAreaMemory, 0, logger.memory.data(), logger.config);
    ForEachRead(logger, [&](uint32_t at, const uint8_t* bytes, uint32_t length) {
        if (at >= logger.config) {
            add(Type4Model::kAreaMemory, at, bytes, length);
        }
    });
    return input;
}

// The replies target's input: the version byte, the option byte (item 24), the read position (item 13 in
// bits), the identification reply, then the configuration region.
Bytes RepliesInput(const Logger& logger) {
    const uint32_t bits = uint32_t{logger.position} * 8u;
    const uint8_t option = logger.identity.size() > 8 ? logger.identity[8] : 0;
    Bytes input = {static_cast<uint8_t>(logger.version.major << 4 | (logger.version.minor & 15)),
                   option,
                   0,
                   0,
                   0,
                   0,
                   static_cast<uint8_t>(logger.identity.size())};
    platform::StoreLE32(input.data() + 2, bits);
    input.insert(input.end(), logger.identity.begin(), logger.identity.end());
    input.insert(input.end(), logger.memory.begin(), logger.memory.begin() + logger.config);
    return input;
}

std::filesystem::path SeedFolder(const char* target) {
    return std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus" / target;
}

void Seed(const char* target, const std::string& name, const Bytes& input, bool write) {
    const std::filesystem::path path = SeedFolder(target) / name;
    if (write) {
        std::filesystem::create_directories(path.parent_path());
        WriteAll(path.string(), input);
        return;
    }
    EXPECT_EQ(ReadAll(path.string()), input)
        << path << " is not what the simulator builds (KX_WRITE_FUZZ_SEEDS=1 writes it)";
}

TEST_F(Type4BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = std::getenv("KX_WRITE_FUZZ_SEEDS") != nullptr;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Logger> logger = Build(c.scenario, error);
        ASSERT_TRUE(logger) << error;
        Seed("Type4Image", c.name, ImageInput(*logger), write);
        Seed("Type4Replies", c.name, RepliesInput(*logger), write);
    }
    for (const PasswordCase& c : kPasswords) {
        std::string error;
        const std::optional<Logger> logger =
            Build(Base("2.1", Readings(3) + "item 31 0 bytes " + c.bytes + "\n"), error);
        ASSERT_TRUE(logger) << error;
        std::string name = std::string("password-") + c.bytes;
        std::replace(name.begin(), name.end(), ' ', '-');
        Seed("Type4Image", name, ImageInput(*logger), write);
    }
    std::string error;
    const auto logger = Build(Base("2.1", "capacity 4000\n" + Readings(5)), error);
    ASSERT_TRUE(logger) << error;
    // Records below their full sizes (an InfoRecord of 16 bytes, a short status record of 164, a settings
    // record of 59), and an identification with no memory read behind it.
    Bytes small = ImageInput(*logger);
    small[1] = 0xFD;
    small[2] = 16;
    small[3] = 0x80 | 64;
    Seed("Type4Image", "small-records", small, write);
    const Bytes image = ImageInput(*logger);
    Seed("Type4Image", "identity-only", Bytes(image.begin(), image.begin() + 8 + logger->identity.size()), write);
    // The model's state in a data file, sound and damaged, as the replies target reads its whole input.
    test::TempDir folder{"type4seeds"};
    const Bytes sound = StateOf(*logger, folder.File("state.bin"));
    Seed("Type4Replies", "state-2.1", sound, write);
    for (const StateDamage& d : kDamages) {
        Seed("Type4Replies", d.name, Damaged(sound, d), write);
    }
}

} // namespace
} // namespace kx
