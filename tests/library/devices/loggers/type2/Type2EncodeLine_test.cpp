// A configuration written through the real type-2 device over a pseudo-terminal to the simulated logger:
// what the logger holds afterwards is checked through the simulator's own state.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/CommLink.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScopedConnection;

// 10 March 2025 12:00:00 UTC.
constexpr int64_t kNow = 1741608000;

// Four temperature channels, firmware 3.01, version 3.1.
constexpr const char* kScenario = R"(version 3.1
firmware 3.01
clock 2025-03-10T11:58:00
serial "2301-044"
password "FROST"
title "Walk-in cold room"
channel 0 16 exp 1 range -400 1250 values -400 1250 0 current 0x0320 name "Air" unit "C"
channel 1 16 exp 1 range -400 1250 values -400 1250 0 current 0x0322 name "Shelf top" unit "C"
channel 2 16 exp 1 range -400 1250 values -400 1250 0 current 0x0330 name "Shelf low" unit "C"
channel 3 16 exp 1 range -400 1250 values -400 1250 0 current 0x0301 name "Door" unit "C"
battery 3900
interval 15 3
start 2025-03-09T10:00:00
start-at 2025-03-09T10:00:00
mode 2 1
sample-width 1 12
generate 20 2301
)";

CommProfile LoggerProfile() {
    const CommProfile profile = test::Logger2SerialProfile(2);
    return profile;
}

struct Record {
    explicit Record(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    void U8(uint32_t at, uint8_t v) { bytes[at] = v; }
    void U16(uint32_t at, uint16_t v) { platform::StoreLE16(&bytes[at], v); }
    void U32(uint32_t at, uint32_t v) { platform::StoreLE32(&bytes[at], v); }
    void F64(uint32_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        platform::StoreLE64(&bytes[at], bits);
    }
    void Date(uint32_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, 0, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(at + 2 * i, fields[i]);
        }
    }
    void Text(uint32_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text) + 1); }
    Bytes bytes;
};

// A logged temperature channel in Celsius with one decimal: limits, third value, range, name and unit.
Record TemperatureChannel(double high, double low, const char* name) {
    Record r(1876);
    r.U16(4, 8);
    r.U16(6, 8);
    r.U8(8, 1);
    r.U16(16, 1);
    r.U16(18, 12);
    const uint32_t slot = 66 + 108 * 3;
    r.U16(slot + 2, 1);
    r.F64(slot + 28, high);
    r.F64(slot + 20, low);
    r.F64(slot + 36, 0.5);
    r.F64(slot + 60, -40.0);
    r.F64(slot + 68, 125.0);
    r.Text(1804, name);
    r.Text(1852, "C");
    return r;
}

class LoggerLine : public ::testing::Test {
protected:
    // The logger at the far end, and the port the settings store maps to it (one of its own per fixture).
    virtual std::string ScenarioText() const { return kScenario; }
    virtual uint32_t Port() const { return 48; }

    void SetUp() override {
        // The type-2 timing this stores for the process is put back afterwards.
        GetStoredCommProfile(previousProfile_, 2, kPortKindSerial);
        ASSERT_TRUE(StoreCommProfile(LoggerProfile(), 2, kPortKindSerial));
        std::string error;
        const std::optional<tools::logger2::Logger2Scenario> scenario =
            tools::logger2::ReadLogger2Scenario(ScenarioText(), error);
        ASSERT_TRUE(scenario) << error;
        peer_ = std::make_unique<tools::LoggerPeer>(std::make_unique<tools::logger2::Logger2Instrument>(*scenario, 0));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(Port()),
                                                                       peer_->DevicePath()));
        line_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(line_.get(), 2);
        device_ = dynamic_cast<Type2Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, platform::PortName(Port()).c_str()));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(Port());
        ASSERT_TRUE(link->SelectProfile(2, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << line_->errorContext;
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << line_->errorCode;
    }
    void TearDown() override {
        if (HasFailure() && peer_) {
            for (const tools::RequestLogEntry& entry : peer_->Log()) {
                std::printf("%s\n", tools::FormatRequestLogEntry(entry, peer_->StartMs()).c_str());
            }
        }
        base_.reset();
        if (peer_) {
            peer_->Stop();
        }
        StoreCommProfile(previousProfile_, 2, kPortKindSerial);
    }

    // The data of a tag as the logger answers it now.
    Bytes Tag(uint8_t code) {
        return peer_->WithLogger([&](tools::SimulatedLogger& logger) {
            return dynamic_cast<tools::logger2::Logger2Instrument&>(logger).TagData(code, 0);
        });
    }
    Bytes MemoryAt(uint32_t address, uint32_t length) {
        return peer_->WithLogger([&](tools::SimulatedLogger& logger) {
            const Bytes& memory = dynamic_cast<tools::logger2::Logger2Instrument&>(logger).Memory();
            return Bytes(memory.begin() + address, memory.begin() + address + length);
        });
    }
    // The codes of the tag writes and the addresses of the page writes heard from `from` on.
    std::pair<std::vector<uint8_t>, std::vector<uint32_t>> WritesSince(size_t from) {
        std::vector<uint8_t> tags;
        std::vector<uint32_t> pages;
        const std::vector<tools::RequestLogEntry> log = peer_->Log();
        for (size_t i = from; i < log.size(); ++i) {
            const Bytes& r = log[i].request;
            if (log[i].command == 0xD0 && r.size() > 4) {
                tags.push_back(r[4]);
            } else if (log[i].command == 0xE3 && r.size() > 5) {
                pages.push_back(static_cast<uint32_t>(r[4]) << 8 | r[5]);
            }
        }
        return {tags, pages};
    }

    CommProfile previousProfile_{};
    platform::FakeWallClock clock_{kNow};
    platform::ScopedWallClock useClock_{clock_};
    std::unique_ptr<tools::LoggerPeer> peer_;
    ScopedConnection line_;
    std::unique_ptr<DeviceBase> base_;
    Type2Device* device_ = nullptr;
};

TEST_F(LoggerLine, SetInfoReachesTheLoggerReadsBackAndASecondOneSendsOnlyWhatIsForced) {
    Record status(264);
    status.U16(24, 2 << 4); // the clock from UTC now
    status.Text(68, "Blast chiller");
    Record settings(74);
    settings.U32(20, 300);
    settings.U8(24, 0x08); // an explicit start
    settings.Date(38, 2025, 3, 11, 8, 30);
    settings.U32(30, 1000);
    std::vector<Record> channels = {TemperatureChannel(8.0, -2.5, "Air in"), TemperatureChannel(6.0, 0.0, "Top"),
                                    TemperatureChannel(6.0, 0.0, "Low"), TemperatureChannel(12.5, -20.0, "Door")};
    std::vector<void*> pointers;
    for (Record& r : channels) {
        pointers.push_back(r.get());
    }
    InformationRequest request;
    request.information = status.get();
    request.memory = settings.get();
    request.channels = pointers.data();
    request.channelCount = 4;

    ASSERT_EQ(device_->SetInfo(&request, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;

    // The logger holds the interval, start, memory use and the first channel's definition.
    EXPECT_EQ(Tag(5), (Bytes{0x05, 0x03}));
    EXPECT_EQ(Tag(6), (Bytes{0x00, 0x30, 0x08, 0x51, 0x03, 0x00})); // 08:30:00, day 11 in cycle 1, March
    EXPECT_EQ(Tag(7), (Bytes{0x00, 0x00, 0xBB, 0x80}));             // 1000 readings of 4 x 12 bits
    const Bytes air = Tag(81);
    ASSERT_GE(air.size(), 26u + 7u + 2u);
    EXPECT_EQ(air[0], 16);
    EXPECT_EQ(air[2], 0x01);
    EXPECT_EQ(platform::LoadBE16(&air[4]), 80);
    EXPECT_EQ(static_cast<int16_t>(platform::LoadBE16(&air[6])), -25);
    EXPECT_EQ(std::string(air.begin() + 27, air.begin() + 33), "Air in");
    // Its clock was set to UTC now as the clock write went out.
    uint64_t setAt = 0;
    for (const tools::RequestLogEntry& entry : peer_->Log()) {
        if (entry.command == 0xD0 && entry.request.size() > 4 && entry.request[4] == 4) {
            setAt = entry.timeMs;
        }
    }
    ASSERT_NE(setAt, 0u);
    const tools::CalendarDate logged = peer_->WithLogger([&](tools::SimulatedLogger& logger) {
        return dynamic_cast<tools::logger2::Logger2Instrument&>(logger).Clock(setAt);
    });
    EXPECT_EQ(logged.year % 4, 2025 % 4);
    EXPECT_EQ(logged.minute, 0);
    EXPECT_EQ(logged.month, 3);
    EXPECT_EQ(logged.day, 10);
    EXPECT_EQ(logged.hour, 12);
    // The title went into page 0 (item 5 of layout 3 at 0x7583, counted).
    const Bytes title = MemoryAt(0x7583, 14);
    EXPECT_EQ(title[0], 13);
    EXPECT_EQ(std::string(title.begin() + 1, title.end()), "Blast chiller");

    // The pages the information read did not bring (the calibration pages, as no humidity channel uses them)
    // were not written, and the password the device knows nothing of stays the logger's.
    EXPECT_EQ(WritesSince(0).second, (std::vector<uint32_t>{0x7560}));
    const Bytes password = MemoryAt(0x756C, 6);
    EXPECT_EQ(std::string(password.begin() + 1, password.end()), "FROST");

    // An information read gives them back.
    {
        Record readStatus(264);
        Record readSettings(74);
        Record readClock(56);
        std::vector<Record> readChannels(4, Record(1876));
        std::vector<void*> readPointers;
        for (Record& r : readChannels) {
            readPointers.push_back(r.get());
        }
        InformationRequest read;
        read.information = readStatus.get();
        read.memory = readSettings.get();
        read.download = readClock.get();
        read.channels = readPointers.data();
        read.channelCount = 4;
        ASSERT_EQ(device_->GetInfo(&read, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;
        EXPECT_EQ(platform::LoadLE32(&readSettings.bytes[20]), 300u);
        EXPECT_EQ(platform::LoadLE16(&readSettings.bytes[38]), 2025);    // start: year
        EXPECT_EQ(platform::LoadLE16(&readSettings.bytes[38 + 2]), 3);   // month
        EXPECT_EQ(platform::LoadLE16(&readSettings.bytes[38 + 6]), 11);  // day
        EXPECT_EQ(platform::LoadLE16(&readSettings.bytes[38 + 8]), 8);   // hour
        EXPECT_EQ(platform::LoadLE16(&readSettings.bytes[38 + 10]), 30); // minute
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&readStatus.bytes[68])), "Blast chiller");
        const std::vector<std::string> names = {"Air in", "Top", "Low", "Door"};
        const double highs[] = {8.0, 6.0, 6.0, 12.5};
        const double lows[] = {-2.5, 0.0, 0.0, -20.0};
        for (uint32_t i = 0; i < 4; ++i) {
            const Bytes& r = readChannels[i].bytes;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[1804])), names[i]);
            const uint16_t kind = platform::LoadLE16(&r[6]);
            const uint32_t slot = 66 + 108 * (kind == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(kind)));
            double high = 0.0;
            double low = 0.0;
            const uint64_t highBits = platform::LoadLE64(&r[slot + 28]);
            const uint64_t lowBits = platform::LoadLE64(&r[slot + 20]);
            std::memcpy(&high, &highBits, sizeof high);
            std::memcpy(&low, &lowBits, sizeof low);
            EXPECT_NEAR(high, highs[i], 1e-9) << "channel " << i << " kind " << kind;
            EXPECT_NEAR(low, lows[i], 1e-9) << "channel " << i << " kind " << kind;
        }
    }

    // The same configuration again: only the channel mask, tag 2 and the clock go out, and no page.
    const size_t heard = peer_->Log().size();
    ASSERT_EQ(device_->SetInfo(&request, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;
    const auto [tags, pages] = WritesSince(heard);
    EXPECT_EQ(tags, (std::vector<uint8_t>{9, 2, 4}));
    EXPECT_TRUE(pages.empty());
}

TEST_F(LoggerLine, PasswordSetThroughTheLibraryIsWrittenOnce) {
    ASSERT_EQ(device_->SetPassword("ICE", -1, 2, 0), 1) << std::hex << line_->errorCode << " " << line_->errorContext;
    const Bytes password = MemoryAt(0x756C, 21);
    EXPECT_EQ(std::string(password.begin() + 1, password.begin() + 4), "ICE");
    // The switch of the first kind went into the option byte (item 16, bit 0 at 0x7581).
    EXPECT_EQ(MemoryAt(0x7581, 1)[0] & 0x01, 0x01);
    const auto* state = dynamic_cast<const Type2DeviceState*>(device_->State());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->StatusBits() & kType2PasswordPending, 0u);
    EXPECT_STREQ(state->Password(), "ICE");
}

// The logger of firmware 2.52 keeps its channel table, title and scrambled password in layout 2.
class LayoutTwoLine : public LoggerLine {
protected:
    uint32_t Port() const override { return 49; }
    std::string ScenarioText() const override {
        std::ifstream file(KX_SOURCE_DIR "/tools/loggers/type2/scenarios/logger2-layout2-252.txt");
        std::ostringstream text;
        // A logger that has started logging, with the start time it keeps, and a calibrated humidity sensor.
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(LayoutTwoLine, SetInfoWritesTheChannelTableAndTitleAndReadsBack) {
    const Bytes passwordBefore = MemoryAt(0x7EE9, 21);
    Record status(264);
    status.U16(24, 2 << 4);
    status.Text(68, "Deli north");
    Record settings(74);
    settings.U32(20, 600);
    settings.U8(24, 0x08);
    settings.Date(38, 2025, 3, 11, 8, 30);
    settings.U32(30, 100);
    Record air = TemperatureChannel(10.0, -5.0, "Air");
    air.U16(18, 8);
    Record damp(1876);
    damp.U16(4, 2);
    damp.U16(6, 2);
    damp.U8(8, 1);
    damp.U16(16, 1);
    damp.U16(18, 8);
    damp.F64(66 + 108 + 28, 90.0);
    damp.F64(66 + 108 + 20, 15.0);
    damp.Text(1804, "Damp");
    std::vector<void*> pointers = {air.get(), damp.get()};
    InformationRequest request;
    request.information = status.get();
    request.memory = settings.get();
    request.channels = pointers.data();
    request.channelCount = 2;
    ASSERT_EQ(device_->SetInfo(&request, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;

    EXPECT_EQ(Tag(5), (Bytes{0x10, 0x03}));
    // The title (item 5 of layout 2 at 0x7E95, counted), the password as the logger kept it.
    const Bytes title = MemoryAt(0x7E95, 11);
    EXPECT_EQ(title[0], 10);
    EXPECT_EQ(std::string(title.begin() + 1, title.end()), "Deli north");
    EXPECT_EQ(MemoryAt(0x7EE9, 21), passwordBefore);
    // The channel table rows: kind code, sensor code, low and high limit and third value in tenths.
    const Bytes rows = MemoryAt(0x756C, 16);
    EXPECT_EQ(rows[0], 4); // a temperature channel whose next channel measures humidity
    EXPECT_EQ(static_cast<int16_t>(platform::LoadLE16(&rows[2])), -50);
    EXPECT_EQ(platform::LoadLE16(&rows[4]), 100);
    EXPECT_EQ(rows[8], 5); // the humidity channel
    EXPECT_EQ(platform::LoadLE16(&rows[10]), 150);
    EXPECT_EQ(platform::LoadLE16(&rows[12]), 900);

    Record readStatus(264);
    Record readSettings(74);
    std::vector<Record> readChannels(2, Record(1876));
    std::vector<void*> readPointers = {readChannels[0].get(), readChannels[1].get()};
    InformationRequest read;
    read.information = readStatus.get();
    read.memory = readSettings.get();
    read.channels = readPointers.data();
    read.channelCount = 2;
    ASSERT_EQ(device_->GetInfo(&read, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;
    EXPECT_EQ(platform::LoadLE32(&readSettings.bytes[20]), 600u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&readStatus.bytes[68])), "Deli north");
    const double highs[] = {10.0, 90.0};
    const double lows[] = {-5.0, 15.0};
    for (uint32_t i = 0; i < 2; ++i) {
        const Bytes& r = readChannels[i].bytes;
        const uint16_t kind = platform::LoadLE16(&r[6]);
        const uint32_t slot = 66 + 108 * (kind == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(kind)));
        const uint64_t highBits = platform::LoadLE64(&r[slot + 28]);
        const uint64_t lowBits = platform::LoadLE64(&r[slot + 20]);
        double high = 0.0;
        double low = 0.0;
        std::memcpy(&high, &highBits, sizeof high);
        std::memcpy(&low, &lowBits, sizeof low);
        EXPECT_NEAR(high, highs[i], 1e-9) << "channel " << i << " kind " << kind;
        EXPECT_NEAR(low, lows[i], 1e-9) << "channel " << i << " kind " << kind;
    }
}

} // namespace
} // namespace kx
