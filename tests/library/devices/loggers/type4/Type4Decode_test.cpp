#include "core/base/DateTimeValue.h"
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
    Bytes b = {0xA0, 7,        0x21, 0x6E, 0x71,
               0x21, 0x6E,     0x0C, 0x01, static_cast<uint8_t>(l.version.major << 4 | l.version.minor),
               0x02, current0, 0x55};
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
        // The identification reply was taken at the fake clock's time, as OnReply keeps it.
        DateTimeValue read{};
        ASSERT_TRUE(read.SetFromUtcClock());
        model_.SetClockReadTime(read);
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
        EXPECT_EQ(state_.Word(kType4StateCounterWord), 8u);
        EXPECT_EQ(state_.Word(kType4StateBaseYear), 2020u);
        EXPECT_EQ(state_.ReadPosition(), 11u * 8);
        EXPECT_EQ(state_.RegionBits(), l.capacity * 8);
        // The model name (long form) and the logger's clock now: the identification reply's 12:01:07, read
        // at the fake clock's time, which has not moved since.
        EXPECT_EQ(status_.Text(196).rfind("HA-RA-", 0), 0u) << status_.Text(196);
        EXPECT_EQ(status_.Text(196).substr(status_.Text(196).size() - 2), l.memorySize == 8192 ? "-8" : "-2");
        EXPECT_EQ(status_.Time(28), "2024-03-01 12:01:07");
        // The identification reply's clock.
        EXPECT_EQ(model_.ClockSeconds(), 7u);
        EXPECT_EQ(model_.ClockMinutes(), kLatestMinutes + 1);
        for (CallerRecord* record : {&about_, &status_, &settings_, &clock_record_, &channel_, &info_}) {
            EXPECT_TRUE(record->GuardsIntact());
        }
    }
}

const Layout& L(const char* name) {
    for (const Layout& l : kLayouts) {
        if (std::string(l.name) == name) {
            return l;
        }
    }
    return kLayouts[0];
}

// A record smaller than its full form gets only the fields it holds whole: the InfoRecord's text (20-51)
// and the item-18 length only above 12 bytes (16 for the variant), the status record's word at 164, the
// settings record's words at 58 and 62 and its double at 66.
TEST_F(Type4Decode, SmallRecordsGetOnlyTheFieldsTheyHold) {
    struct Case {
        uint32_t info, status, settings;
        uint16_t variant;
    };
    const Case cases[] = {{12, 164, 58, 0}, {16, 166, 60, 0}, {21, 167, 64, 0}, {16, 200, 70, 2}, {20, 163, 73, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info << " " << c.status << " " << c.settings << " variant " << c.variant);
        const Layout& l = L("2.0");
        Bytes m = Configuration(l);
        m[58] = static_cast<uint8_t>(c.variant);
        image_ = DeviceMemory();
        Load(l, m, Identification(l, 100));
        Attach();
        CallerRecord info(c.info, 52);
        CallerRecord status(c.status, 264);
        CallerRecord settings(c.settings, 74);
        request_.display = info.data();
        request_.information = status.data();
        request_.memory = settings.data();
        ASSERT_TRUE(Decode()) << std::hex << Code();
        EXPECT_TRUE(info.GuardsIntact());
        EXPECT_TRUE(status.GuardsIntact());
        EXPECT_TRUE(settings.GuardsIntact());
        EXPECT_EQ(info.U32(4), c.variant != 0 ? 3u : 4u);
        if (c.info > 20) {
            EXPECT_EQ(info.U16(18), 8u);
            EXPECT_EQ(info.Text(20), std::string("Rack 7").substr(0, c.info - 21));
        }
    }
}

// The variant (item 11 not 0) reports family 3 in every record that carries the family.
TEST_F(Type4Decode, VariantReportsFamilyThree) {
    for (const char* name : {"1.3", "2.0", "2.1"}) {
        SCOPED_TRACE(name);
        const Layout& l = L(name);
        Bytes m = Configuration(l);
        m[l.version.major == 2 ? 58 : 51] = 2;
        image_ = DeviceMemory();
        Load(l, m, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(model_.GetFamilyCode(), 3u);
        EXPECT_EQ(info_.U32(4), 3u);
        EXPECT_EQ(about_.U32(4), 3u);
        EXPECT_EQ(status_.U32(4), 3u);
    }
}

// Item 17 on a layout without item 18: item 16 is the InfoRecord's text, not the about text.
TEST_F(Type4Decode, Item17MovesText16IntoTheInfoRecord) {
    const Layout& l = L("1.1");
    Bytes m = Configuration(l);
    m[l.flags] = 0x80;
    Load(l, m, Identification(l, 100));
    Attach();
    ASSERT_TRUE(Decode());
    EXPECT_EQ(info_.Text(20), "Cold room");
    EXPECT_EQ(about_.Text(24), "");
    EXPECT_EQ(status_.Text(68), "");
    EXPECT_NE(status_.U16(24) & 0x0100, 0u);
}

// The first reading lies (count - 1) intervals before item 19's time: one interval after it with none.
TEST_F(Type4Decode, FirstReadingTime) {
    const struct {
        uint16_t count;
        const char* first;
    } cases[] = {{0, "2024-03-01 12:10:00"},
                 {1, "2024-03-01 12:00:00"},
                 {11, "2024-03-01 10:20:00"},
                 {145, "2024-02-29 12:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Layout& l = L("2.1");
        Bytes m = Configuration(l);
        Put16(m, l.count, c.count);
        image_ = DeviceMemory();
        Load(l, m, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(clock_record_.U32(12), c.count);
        EXPECT_EQ(clock_record_.Time(20), c.first);
    }
}

// More readings stored than the memory holds: 0x2000004B with the excess, the count cut, the decode goes on.
TEST_F(Type4Decode, CountBeyondTheCapacityIsReportedAndCut) {
    const struct {
        const char* layout;
        uint16_t word;
        uint16_t count;
        uint32_t capacity;
    } cases[] = {{"1.0", 0, 2500, 2000}, {"1.3", 0, 2000, 1988}, {"2.0", 2000, 2500, 2000}, {"2.1", 4000, 4001, 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const Layout& l = L(c.layout);
        Bytes m = Configuration(l);
        Put16(m, l.count, c.count);
        if (l.version.major == 2) {
            Put16(m, 62, c.word);
        }
        image_ = DeviceMemory();
        connection_->errorCode = 0;
        Load(l, m, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(Code(), kErrorFamilyConsistency);
        EXPECT_EQ(Extended(), c.count - c.capacity);
        EXPECT_EQ(clock_record_.U32(12), c.capacity);
        EXPECT_EQ(state_.ReadPosition(), c.capacity * 8);
    }
}

// A model that never took the time its clock was read (a data file's) shows the clock as read.
TEST_F(Type4Decode, ClockWithoutReadTime) {
    const Layout& l = L("1.3");
    Load(l, Configuration(l), Identification(l, 100));
    model_.SetClockReadTime(DateTimeValue{});
    Attach();
    ASSERT_TRUE(Decode());
    EXPECT_EQ(status_.Time(28), "2024-03-01 12:01:07");
}

// The start mode: after a delay (item 35, its minutes in the settings record's minute field), at once
// (option 5, bit 6 of the option byte) or at the identification reply's start time.
TEST_F(Type4Decode, StartMode) {
    const struct {
        const char* layout;
        uint8_t delay;
        uint8_t option;
        uint16_t mode;
        const char* start;
    } cases[] = {{"1.2", 90, 0x01, 32, ""},
                 {"2.0", 0, 0x41, 4, "2024-03-01 10:20:00"},
                 {"2.1", 0, 0x01, 8, "2024-03-01 10:20:00"},
                 {"1.0", 0, 0x01, 8, "2024-03-01 10:20:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const Layout& l = L(c.layout);
        Bytes m = Configuration(l);
        m[l.option] = c.option;
        if (c.delay != 0) {
            m[33] = c.delay; // item 35 on 1.2 and 1.3
        }
        image_ = DeviceMemory();
        Load(l, m, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(settings_.U16(24), c.mode);
        EXPECT_EQ(settings_.U16(48), c.delay != 0 ? c.delay : 20);
        if (c.delay == 0) {
            EXPECT_EQ(settings_.Time(38), c.start);
        }
    }
}

// A memory size word the logger cannot have: 0x2000001F, no decode.
TEST_F(Type4Decode, MemorySizeWordRefused) {
    for (const uint16_t word : {0, 3000, 8192, 0xFFFF}) {
        SCOPED_TRACE(word);
        const Layout& l = L("2.0");
        Bytes m = Configuration(l);
        Put16(m, 62, word);
        image_ = DeviceMemory();
        connection_->errorCode = 0;
        Load(l, m, Identification(l, 100));
        Attach();
        EXPECT_FALSE(Decode());
        EXPECT_EQ(Code(), kErrorMemoryCorrupt);
        EXPECT_EQ(model_.ReadingsCapacity(), 0u);
    }
}

// No configuration region in the image: 0x20000029.
TEST_F(Type4Decode, NoConfigurationRegion) {
    const Layout& l = L("2.0");
    SetVersion(model_, l.version, 0);
    Attach();
    EXPECT_FALSE(Decode());
    EXPECT_EQ(Code(), kErrorObjectMissing);
    // A region shorter than the layout's is none either.
    ByteBuffer cfg = MemoryBlock(0, 60);
    ASSERT_TRUE(image_.StoreBlock(cfg));
    connection_->errorCode = 0;
    EXPECT_FALSE(Decode());
    EXPECT_EQ(Code(), kErrorObjectMissing);
}

// The time-zone value: 60 x (D + 30 x W) seconds, W item 40 (signed six bits, bit 5 the sign outside the
// item's mask), D the computer's local time minus UTC in minutes. Without item 38 it is 0 with the
// no-zone flags.
TEST_F(Type4Decode, TimeZoneValue) {
    const struct {
        uint8_t byte; // byte 73: bit 7 item 38, bit 6 item 39, bits 0-5 item 40
        int32_t bias; // the computer's, minutes (UTC = local + bias)
        int32_t daylight;
        int32_t value;
    } cases[] = {
        {0x00, -60, 0, 0},             // no zone items
        {0x80 | 0x3E, -60, 0, 0},      // W -2 (set at UTC+1), here UTC+1
        {0x80 | 0x3E, 0, 0, -3600},    // set at UTC+1, here UTC
        {0x80 | 0x3E, -60, 60, 3600},  // here UTC+1 in summer: an hour ahead of the logger
        {0x80 | 0x04, 120, 0, 0},      // W 4 (set at UTC-2), here UTC-2
        {0x80 | 0x20, 0, 0, -57600},   // bit 5 alone: W -32
        {0x80 | 0x1F, -330, 0, 75600}, // W 31; here UTC+5:30: 60 x (330 + 930)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.byte} << std::dec << " bias " << c.bias);
        clock_.SetZone(c.bias, c.daylight);
        const Layout& l = L("2.1");
        Bytes m = Configuration(l);
        m[73] = c.byte;
        image_ = DeviceMemory();
        Load(l, m, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(clock_record_.I32(52), c.value);
        EXPECT_EQ(status_.I32(44), c.value);
        EXPECT_EQ(settings_.I32(54), c.value);
        const bool zone = (c.byte & 0x80) != 0;
        EXPECT_EQ((clock_record_.U16(4) & 0x0004) != 0, !zone);
        EXPECT_EQ((status_.U16(24) & 0x0800) != 0, !zone);
        EXPECT_EQ((status_.U16(24) & 0x1000) != 0, zone && (c.byte & 0x40) != 0);
    }
}

// Serial bytes whose numbers pass 999 decode with the code the item gives; a damaged password gives the
// default password and 0x20000004; the decode goes on in both.
TEST_F(Type4Decode, DamagedSerialAndPassword) {
    const Layout& l = L("1.2");
    Bytes m = Configuration(l);
    m[l.serial + 1] = 0xFF;
    m[l.serial + 2] = 0xFF;
    m[l.serial + 3] = 0xFF;
    Load(l, m, Identification(l, 100));
    Attach();
    ASSERT_TRUE(Decode());
    EXPECT_EQ(Code(), kErrorMemoryCorrupt);
    EXPECT_EQ(about_.Text(8).substr(0, 2), "BA");
    EXPECT_EQ(status_.Text(52), about_.Text(8));

    for (const uint8_t second : {0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0xA1, 0xE9}) {
        SCOPED_TRACE(int{second});
        Bytes p = Configuration(l);
        p[l.password + 1] = second;
        image_ = DeviceMemory();
        state_.Reset();
        connection_->errorCode = 0;
        Load(l, p, Identification(l, 100));
        Attach();
        ASSERT_TRUE(Decode());
        EXPECT_EQ(Code(), kErrorPasswordCorrupt);
        EXPECT_STRNE(state_.Password(), "");
        EXPECT_STRNE(state_.Password(), "12");
        EXPECT_EQ(info_.U32(4), 4u);
    }
}

// A password set through the library and not yet written keeps its text and options.
TEST_F(Type4Decode, PendingPasswordKept) {
    const Layout& l = L("2.0");
    Load(l, Configuration(l), Identification(l, 100));
    Attach();
    ASSERT_TRUE(state_.SetPassword("77", -1));
    state_.SetStatusBits(kType4PasswordPending | kType4PasswordItem15);
    ASSERT_TRUE(Decode());
    EXPECT_STREQ(state_.Password(), "77");
    EXPECT_EQ(state_.StatusBits(), kType4PasswordPending | kType4PasswordItem15);
}

// The identification reply of 12 bytes (a type-9 group's) has no second current value; 13 bytes carry it;
// a shorter block is no reply. Nothing is read past the block.
TEST_F(Type4Decode, IdentificationReplyLengths) {
    for (const uint32_t length : {11u, 12u, 13u}) {
        SCOPED_TRACE(length);
        const Layout& l = L("2.1");
        image_ = DeviceMemory();
        model_.SetClockMinutes(0);
        model_.SetClockSeconds(0);
        Load(l, Configuration(l), Identification(l, 100, length));
        Attach();
        CallerRecord values0(24);
        CallerRecord values1(24);
        Bytes chain(48, 0);
        platform::StoreLE32(chain.data(), 24);
        platform::StoreLE32(chain.data() + 24, 24);
        platform::StoreLE16(chain.data() + 6, kScaleCelsius);
        request_.probe = chain.data();
        request_.channelMask = 3;
        ASSERT_TRUE(Decode());
        if (length < 12) {
            EXPECT_EQ(model_.ClockMinutes(), 0u);
            EXPECT_EQ(request_.channelMask, 3u);
            continue;
        }
        EXPECT_EQ(model_.ClockMinutes(), kLatestMinutes + 1);
        EXPECT_EQ(request_.channelMask, 1u);
        double expected = 0.0;
        ASSERT_TRUE(state_.ChannelAt(0)->ReadValue(nullptr, &expected, 100, nullptr));
        EXPECT_DOUBLE_EQ(std::bit_cast<double>(platform::LoadLE64(chain.data() + 16)), expected);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 4), kChannelTemperature);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 6), kScaleCelsius);
        EXPECT_EQ(platform::LoadLE16(chain.data() + 24 + 4), 0u); // no second channel
    }
}

// The readings record of a download (the reading-summary chain) gets the count, the counter mark and the
// first reading's time; its scale words and its output pointers stay the caller's.
TEST_F(Type4Decode, ReadingsRecordKeepsTheCallersFields) {
    const Layout& l = L("2.0");
    Load(l, Configuration(l), Identification(l, 100));
    Attach();
    CallerRecord readings(48);
    platform::StoreLE16(readings.data() + 8, 2);
    platform::StoreLE16(readings.data() + 12, 8);
    for (uint32_t i = 32; i < 48; ++i) {
        readings.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    }
    request_.status = readings.data();
    request_.statusLayout = 1;
    request_.channelMask = 1;
    ASSERT_TRUE(Decode());
    EXPECT_EQ(readings.U32(4), 11u);
    EXPECT_EQ(readings.U16(8), 2u);
    EXPECT_EQ(readings.U16(12), 8u);
    EXPECT_EQ(readings.Time(16), "2024-03-01 10:20:00");
    for (uint32_t i = 32; i < 48; ++i) {
        EXPECT_EQ(readings.bytes[i], static_cast<uint8_t>(0xA0 + i));
    }
    EXPECT_TRUE(readings.GuardsIntact());
}

} // namespace
} // namespace kx::type4test
