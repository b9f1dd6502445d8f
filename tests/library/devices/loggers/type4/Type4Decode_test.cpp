#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type4/Type4ItemsTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The decode of a type-4 memory image: hand-built images of each layout (bytes written out from the
// logger's memory map) into every record of an information request, and the images and replies a damaged
// or odd logger gives.
namespace kx::type4test {
namespace {

namespace r = type4records;

// Where the items the tests set lie on each layout (addresses of the memory map).
struct Layout {
    const char* name;
    Version version;
    uint32_t configLength;
    uint32_t serial;   // item 33, 4 bytes
    uint32_t interval; // item 23
    uint32_t keep;     // item 25, BE16
    uint32_t count;    // item 13, BE16
    uint32_t latest;   // item 19, BE24
    uint32_t option;   // item 24
    uint32_t start;    // item 34, BE24
    uint32_t sensor;   // item 12, low nibble
    uint32_t item14;   // BE16
    uint32_t yearOffset;
    uint32_t counter; // items 20 (low 7 bits) and 21 (bit 7)
    uint32_t flags;   // items 17 (bit 7), 15 (bit 6), 32 (bit 5), 41 (low nibble)
    uint32_t password;
    uint32_t low;  // item 27, BE16 tenths of a degree F
    uint32_t high; // item 28
    uint32_t hysteresis;
    uint32_t text16; // 16 bytes
    int32_t text18;  // 8 bytes; -1 none
    bool reversed;   // texts kept back to front (major 2)
    uint32_t memorySize;
    uint32_t capacity;
};

// Item 26 (memory size word) lies at 62 on major 2.
const Layout kLayouts[] = {
    {"1.0", V10, 48, 0, 4, 5, 7, 9, 12, 13, 16, 21, 20, 26, 23, 24, 27, 29, 31, 32, -1, false, 2048, 2000},
    {"1.1", V11, 48, 16, 20, 21, 23, 25, 28, 29, 32, 37, 36, 42, 39, 40, 43, 45, 47, 0, -1, false, 2048, 2000},
    {"1.2", V12, 58, 16, 20, 21, 23, 25, 28, 29, 32, 38, 37, 43, 40, 41, 44, 46, 48, 0, 49, false, 2048, 1990},
    {"1.3", V13, 60, 16, 20, 21, 23, 25, 28, 29, 32, 39, 38, 44, 41, 42, 45, 47, 49, 0, 52, false, 2048, 1988},
    {"2.0", V20, 96, 32, 36, 37, 39, 41, 44, 45, 48, 60, 59, 64, 65, 66, 68, 70, 72, 16, 88, true, 8192, 8000},
    {"2.1", V21, 96, 32, 36, 37, 39, 41, 44, 45, 48, 60, 59, 64, 65, 66, 68, 70, 72, 16, 88, true, 8192, 8000},
};

void Put16(Bytes& m, uint32_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v >> 8);
    m[at + 1] = static_cast<uint8_t>(v);
}
void Put24(Bytes& m, uint32_t at, uint32_t v) {
    m[at] = static_cast<uint8_t>(v >> 16);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
    m[at + 2] = static_cast<uint8_t>(v);
}
void PutText(Bytes& m, uint32_t at, uint32_t length, const char* text, bool reversed) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = i < std::strlen(text) ? static_cast<uint8_t>(text[i]) : 0;
        m[reversed ? at + length - 1 - i : at + i] = c;
    }
}

// Minutes from 1 January 2020 (year offset 30) to 1 March 2024 12:00: 1521 days and 12 hours.
constexpr uint32_t kLatestMinutes = 1521 * 1440 + 720; // 0x216E70
constexpr uint16_t kYearOffset = 30;

// The configuration region of a layout: serial 00 01 23 45 ("BA018837"), interval 10 minutes, 1000 bytes to
// keep, 11 stored, the latest reading 2024-03-01 12:00, started 100 minutes before, option byte 0x01 (option
// 4), sensor code 2 (type A), item 14 0x0085, counter 8 in use, password 1234, limits 32.0 and 122.0 F, hysteresis
// 1.8 F, texts "Cold room" and "Rack 7".
Bytes Configuration(const Layout& l) {
    Bytes m(l.configLength, 0);
    m[l.serial] = 0x00;
    m[l.serial + 1] = 0x01;
    m[l.serial + 2] = 0x23;
    m[l.serial + 3] = 0x45;
    m[l.interval] = 10;
    Put16(m, l.keep, 1000);
    Put16(m, l.count, 11);
    Put24(m, l.latest, kLatestMinutes);
    m[l.option] = 0x01;
    Put24(m, l.start, kLatestMinutes - 100);
    m[l.sensor] = 0x02;
    Put16(m, l.item14, 0x0085);
    m[l.yearOffset] = kYearOffset;
    m[l.counter] = 0x80 | 8;
    m[l.flags] = 0x00;
    m[l.password] = 0x12;
    m[l.password + 1] = 0x34;
    Put16(m, l.low, 320);
    Put16(m, l.high, 1220);
    m[l.hysteresis] = 18;
    PutText(m, l.text16, 16, "Cold room", l.reversed);
    if (l.text18 >= 0) {
        PutText(m, static_cast<uint32_t>(l.text18), 8, "Rack 7", l.reversed);
    }
    if (l.version.major == 2) {
        Put16(m, 62, 8000);
    }
    return m;
}

// The identification reply: A0, seconds 7, clock minutes, start minutes, option byte, version, id and
// flags (bit 1: level good), the current values of channels 0 and 1 (the 13th byte only when asked).
Bytes Identification(const Layout& l, uint8_t current0, uint32_t length = 13) {
    Bytes b = {0xA0, 7, 0x21, 0x6E, 0x71, 0x21, 0x6E, 0x0C, 0x01,
               static_cast<uint8_t>(l.version.major << 4 | l.version.minor), 0x02, current0, 0x55};
    b.resize(length);
    return b;
}

// A caller's record: its size, then zeros, then guard bytes 0xCC behind the size (a field written past the
// record shows there).
struct CallerRecord {
    explicit CallerRecord(uint32_t size, uint32_t room = 0) : bytes(std::max(size, room) + 16, 0) {
        std::fill(bytes.begin() + size, bytes.end(), 0xCC);
        platform::StoreLE32(bytes.data(), size);
        this->size = size;
    }
    uint8_t* data() { return bytes.data(); }
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    uint32_t U32(uint32_t at) const { return platform::LoadLE32(bytes.data() + at); }
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    double F64(uint32_t at) const { return std::bit_cast<double>(platform::LoadLE64(bytes.data() + at)); }
    std::string Text(uint32_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
    std::string Time(uint32_t at) const {
        char text[40];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", U16(at), U16(at + 2), U16(at + 6),
                      U16(at + 8), U16(at + 10), U16(at + 12));
        return text;
    }
    bool GuardsIntact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == 0xCC; });
    }
    std::vector<uint8_t> bytes;
    uint32_t size;
};

class Type4Decode : public ::testing::Test {
protected:
    void SetUp() override {
        savedScale_ = GetOptionsSettings().api.temperatureScale;
        GetOptionsSettings().api.temperatureScale = kScaleCelsius;
        clock_.SetZone(0);
        previousClock_ = platform::SetCurrentWallClock(&clock_);
    }
    void TearDown() override {
        platform::SetCurrentWallClock(previousClock_);
        GetOptionsSettings().api.temperatureScale = savedScale_;
    }

    void Load(const Layout& l, const Bytes& configuration, const Bytes& identification) {
        SetVersion(model_, l.version, 0);
        if (!identification.empty()) {
            ByteBuffer id;
            id.areaKind = Type4Model::kAreaKeyed;
            id.SetLength(static_cast<uint32_t>(identification.size()));
            std::memcpy(id.Data(), identification.data(), identification.size());
            ASSERT_TRUE(image_.StoreBlock(id));
        }
        ByteBuffer cfg = MemoryBlock(0, static_cast<uint32_t>(configuration.size()));
        std::memcpy(cfg.Data(), configuration.data(), configuration.size());
        ASSERT_TRUE(image_.StoreBlock(cfg));
    }

    // Every record of a request, at its full size.
    void Attach() {
        request_.about = about_.data();
        request_.information = status_.data();
        request_.memory = settings_.data();
        request_.download = clock_record_.data();
        channelPointers_[0] = channel_.data();
        request_.channels = channelPointers_;
        request_.channelCount = 1;
        request_.display = info_.data();
        request_.state = &state_;
        // The channel record asks for Celsius in the temperature kind's entry.
        platform::StoreLE16(channel_.data() + 66 + 3 * 108 + 2, kScaleCelsius);
    }

    bool Decode() { return model_.DecodeImage(&request_, image_); }
    uint32_t Code() const { return connection_->errorCode; }
    uint32_t Extended() const { return connection_->extendedError; }

    ScopedConnection connection_;
    Type4Model model_{connection_.get()};
    Type4DeviceState state_{connection_.get()};
    DeviceMemory image_;
    InformationRequest request_;
    CallerRecord about_{152};
    CallerRecord status_{264};
    CallerRecord settings_{74};
    CallerRecord clock_record_{56};
    CallerRecord channel_{1876};
    CallerRecord info_{52};
    void* channelPointers_[1] = {};
    platform::FakeWallClock clock_{1709294400}; // 2024-03-01 12:00:00 UTC
    platform::WallClock* previousClock_ = nullptr;
    uint16_t savedScale_ = 0;
};

TEST_F(Type4Decode, EveryLayoutIntoEveryRecord) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        image_ = DeviceMemory();
        state_.Reset();
        connection_->errorCode = 0;
        Load(l, Configuration(l), Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode()) << std::hex << Code();
        EXPECT_EQ(Code(), 0u);

        // About: family, serial, text 16 (item 17 clear).
        EXPECT_EQ(about_.U32(4), 4u);
        EXPECT_EQ(about_.Text(8), "BA018837");
        EXPECT_EQ(about_.Text(24), "Cold room");
        // Status.
        EXPECT_EQ(status_.U32(4), 4u);
        EXPECT_EQ(status_.U16(8), 8u);
        EXPECT_EQ(status_.U16(10), 1u);
        EXPECT_EQ(status_.U32(12), 1u);
        EXPECT_EQ(status_.U32(16), 1u);
        EXPECT_EQ(status_.U32(20), l.capacity);
        EXPECT_EQ(status_.U16(26), 100u); // level good
        EXPECT_EQ(status_.U16(48), 16u);
        EXPECT_EQ(status_.U16(50), 16u);
        EXPECT_EQ(status_.Text(52), "BA018837");
        EXPECT_EQ(status_.Text(68), "Cold room");
        const bool zoneItems = !(l.version.major == 1 && l.version.minor < 2);
        EXPECT_EQ(status_.U16(24) & 0x0800, 0x0800u); // no time zone on this image
        EXPECT_EQ(status_.U16(24) & 0x0001, 1u);
        // Settings.
        EXPECT_EQ(settings_.U32(4), l.capacity);
        EXPECT_EQ(settings_.U32(12), 15300u);
        EXPECT_EQ(settings_.U32(16), 60u);
        EXPECT_EQ(settings_.U32(20), 600u);
        EXPECT_EQ(settings_.U16(24), 8u); // no delay, option 5 clear: start at the time
        EXPECT_EQ(settings_.U32(30), 1000u);
        EXPECT_EQ(settings_.U32(34), l.capacity);
        EXPECT_EQ(settings_.Time(38), "2024-03-01 10:20:00");
        EXPECT_EQ(settings_.U32(58), zoneItems ? 60u : 0u);
        EXPECT_EQ(settings_.U32(62), zoneItems ? 15300u : 0u);
        EXPECT_DOUBLE_EQ(settings_.F64(66), 1000.0 / l.capacity * 100.0);
        EXPECT_EQ(settings_.U16(28) & 0x0004, 0u); // the counter (8) is not item 14's low bits (5)
        // Clock: 11 readings 10 minutes apart, the latest at 12:00.
        EXPECT_EQ(clock_record_.U16(6), 1u);
        EXPECT_EQ(clock_record_.U32(8), 1u);
        EXPECT_EQ(clock_record_.U32(12), 11u);
        EXPECT_EQ(clock_record_.U32(16), 600u);
        EXPECT_EQ(clock_record_.Time(20), "2024-03-01 10:20:00");
        EXPECT_EQ(clock_record_.Time(36), "2024-03-01 10:20:00");
        EXPECT_EQ(clock_record_.U16(4) & 0x0004, 0x0004u);
        // Channel: the temperature channel of sensor code 2, Celsius; limits 0 and 50, hysteresis 1.
        const uint32_t entry = 66 + 3 * 108;
        EXPECT_EQ(channel_.U16(6), kChannelTemperature);
        EXPECT_EQ(channel_.U16(8) & 0x0001, 1u); // option 4: logged
        EXPECT_EQ(channel_.U16(10), 2u);
        EXPECT_EQ(channel_.U16(18), 8u);
        EXPECT_EQ(static_cast<int16_t>(channel_.U16(16)), state_.ChannelAt(0)->Precision());
        EXPECT_EQ(channel_.U16(entry + 2), kScaleCelsius);
        EXPECT_EQ(channel_.U16(entry) & 1, 1u);
        EXPECT_NEAR(channel_.F64(entry + 20), 0.0, 1e-4);
        EXPECT_NEAR(channel_.F64(entry + 28), 50.0, 1e-4);
        EXPECT_NEAR(channel_.F64(entry + 36), 1.0, 1e-4);
        EXPECT_EQ(channel_.U16(24), 30u);
        EXPECT_EQ(channel_.U16(28), 16u);
        // InfoRecord.
        EXPECT_EQ(info_.U32(4), 4u);
        EXPECT_EQ(info_.U32(8), l.memorySize);
        EXPECT_EQ(info_.U16(12), 0x0085u);
        EXPECT_EQ(static_cast<int16_t>(info_.U16(14)), 3); // 8 - 5
        EXPECT_EQ(info_.U16(18), l.text18 >= 0 ? 8u : 0u);
        EXPECT_EQ(info_.Text(20), l.text18 >= 0 ? "Rack 7" : "");
        // State: password, counter, base year, readings position.
        EXPECT_STREQ(state_.Password(), "1234");
        EXPECT_EQ(state_.DeviceState::Word(), 8u);
        EXPECT_EQ(state_.Word(kType4StateBaseYear), 2020u);
        EXPECT_EQ(state_.BlockWord(kType4StatePosition), 11u * 8);
        EXPECT_EQ(state_.BlockWord(kType4StateRegion), l.capacity * 8);
        // The identification reply's clock.
        EXPECT_EQ(model_.ClockSeconds(), 7u);
        EXPECT_EQ(model_.ClockMinutes(), kLatestMinutes + 1);
        for (CallerRecord* record : {&about_, &status_, &settings_, &clock_record_, &channel_, &info_}) {
            EXPECT_TRUE(record->GuardsIntact());
        }
    }
}

} // namespace
} // namespace kx::type4test
