#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/TemperatureUnits.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A configuration read from the logger, decoded into the caller's records and encoded back unchanged, must
// give the logger nothing to write but the start and the closing command.
namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// A 2.1 configuration region (96 bytes), from the version's memory map: item 16 "Cold room" (16..31, back to
// front), serial 01 00 01 00 (32..35), interval 10 minutes (36), 1000 bytes to keep (37-38), 11 stored
// (39-40), latest reading (41-43) and start (45-47), option byte 0x01 (44), sensor code 2 (48), start delay
// 0 (49), year offset 30 (59), item 14 0x0085 (60-61), capacity 4000 (62-63), counter 8 in use (64),
// password 1234 (66-67), limits 32.0 and 100.0 F (68-71), hysteresis 1.8 F (72), time-zone present, UTC
// (73), item 18 "Rack 7" (88..95, back to front).
Bytes Configuration() {
    Bytes m(96, 0);
    const char text16[] = "Cold room";
    for (size_t i = 0; i < std::strlen(text16); ++i) {
        m[16 + 15 - i] = static_cast<uint8_t>(text16[i]);
    }
    m[32] = 0x01;
    m[33] = 0x00;
    m[34] = 0x01;
    m[35] = 0x00;
    m[36] = 10;
    m[37] = 0x03;
    m[38] = 0xE8;
    m[40] = 11;
    m[41] = 0x21;
    m[42] = 0x6E;
    m[43] = 0x70;
    m[44] = 0x01;
    m[48] = 0x02;
    m[45] = 0x21;
    m[46] = 0x6E;
    m[47] = 0x0C;
    m[59] = 30;
    m[60] = 0x00;
    m[61] = 0x85;
    m[62] = 0x0F;
    m[63] = 0xA0;
    m[64] = 0x80 | 8;
    m[66] = 0x12;
    m[67] = 0x34;
    m[68] = 0x01; // 32.0 F
    m[69] = 0x40;
    m[70] = 0x03; // 100.0 F (within the sensor's range: a limit beyond it is written back clamped)
    m[71] = 0xE8;
    m[72] = 18; // 1.8 F
    m[73] = 0x80;
    const char text18[] = "Rack 7";
    for (size_t i = 0; i < std::strlen(text18); ++i) {
        m[88 + 7 - i] = static_cast<uint8_t>(text18[i]);
    }
    return m;
}

// A 1.2 configuration region (58 bytes) holding the same, from that version's memory map: item 16 at 0..15
// (in order), serial 16..19, interval 20, keep 21-22, stored 23-24, latest 25-27, option byte 28, start 29-31,
// sensor code 32, delay 33, year offset 37, item 14 38-39, password 41-42, counter 43, limits 44-47,
// hysteresis 48, item 18 49..56 (in order), time zone 57.
Bytes Configuration12() {
    Bytes m(58, 0);
    std::memcpy(m.data(), "Cold room", 9);
    const uint8_t middle[] = {0x01, 0x00, 0x01, 0x00, 10,   0x03, 0xE8, 0x00, 11,   0x21, 0x6E,
                              0x70, 0x01, 0x21, 0x6E, 0x0C, 0x02, 0x00, 0x00, 0x00, 0x00, 30,
                              0x00, 0x85, 0x00, 0x12, 0x34, 0x88, 0x01, 0x40, 0x03, 0xE8, 18};
    std::memcpy(m.data() + 16, middle, sizeof middle);
    std::memcpy(m.data() + 49, "Rack 7", 6);
    m[57] = 0x80;
    return m;
}

// The identification reply: A0, seconds 7, clock and start minutes, option byte 0x01, version 2.1, model id 0
// with the level bit, current values.
const Bytes kIdentification = {0xA0, 7, 0x21, 0x6E, 0x71, 0x21, 0x6E, 0x0C, 0x01, 0x21, 0x02, 100, 0x55};

struct CallerRecord {
    explicit CallerRecord(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    uint8_t* data() { return bytes.data(); }
    Bytes bytes;
};

struct RoundTrip {
    const char* name;
    uint16_t minor; // of major 2, or 1.2 for 12
    Bytes region;
    std::vector<Bytes> writes;                  // between the start and the close
    void (*change)(uint8_t* channel) = nullptr; // what the caller changes in the decoded channel record
};

// The channel record's temperature entry (kind 8: the fourth entry) and alarm words.
constexpr uint32_t kEntry = 66 + 3 * 108;
constexpr uint32_t kHighLimit = kEntry + 28;

void SetAlarms(uint8_t* channel) {
    // Alarm mode bits 4 (item 0) and 1 (item 5), the first setting 3 (item 2 = 2, item 3 set), and a high limit
    // of 30.0 C = 86.0 F.
    platform::StoreLE16(channel + 26, 16 | 2);
    platform::StoreLE16(channel + 30, 3);
    const double high = 30.0;
    uint64_t bits;
    std::memcpy(&bits, &high, sizeof bits);
    platform::StoreLE64(channel + kHighLimit, bits);
}

TEST(Type4EncodeRoundTrip, ADecodedConfigurationEncodesToTheStartAndTheCloseOnly) {
    Bytes clamped = Configuration();
    clamped[70] = 0x04; // 122.0 F: above the sensor's range, written back as its top, 106.7 F (0x042B)
    clamped[71] = 0xC4;
    const RoundTrip cases[] = {
        {"as read", 1, Configuration(), {}},
        {"1.2 as read", 12, Configuration12(), {}},
        {"high limit beyond the sensor", 1, clamped, {{0xE7, 0x03, 0x00, 0x47, 0x2B}}},
        // Items 0, 5 and 3 (0x08, 0x04, 0x10 of 50) and item 2 (low nibble of 51); item 28 at 70-71: 860
        // (0x035C; 70 held 0x03 already).
        {"alarms and a limit changed",
         1,
         Configuration(),
         {{0xE7, 0x04, 0x00, 0x32, 0x1C, 0x02}, {0xE7, 0x03, 0x00, 0x47, 0x5C}},
         SetAlarms},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedConnection connection;
        platform::FakeWallClock clock(1709294400); // 2024-03-01 12:00:00 UTC
        clock.SetZone(0);
        platform::ScopedWallClock useClock(clock);
        const uint16_t savedScale = GetOptionsSettings().api.temperatureScale;
        GetOptionsSettings().api.temperatureScale = kScaleCelsius;
        struct RestoreScale {
            uint16_t scale;
            ~RestoreScale() { GetOptionsSettings().api.temperatureScale = scale; }
        } restoreScale{savedScale};

        Type4Model model(connection.get());
        const bool one = c.minor == 12;
        model.SetVersion(one ? 1 : 2, one ? 2 : c.minor);
        Type4DeviceState state(connection.get());
        TransferBuffer readSide;
        model.AttachReadSide(&readSide);
        ByteBuffer identity;
        identity.areaKind = Type4Model::kAreaKeyed;
        Bytes reply = kIdentification;
        reply[9] = one ? 0x12 : 0x21;
        identity.Append(reply.data(), static_cast<uint32_t>(reply.size()));
        ASSERT_TRUE(readSide.StoreBlock(identity));
        ByteBuffer configuration;
        configuration.areaKind = Type4Model::kAreaMemory;
        configuration.regionLength = static_cast<uint32_t>(c.region.size());
        configuration.Append(c.region.data(), static_cast<uint32_t>(c.region.size()));
        ASSERT_TRUE(readSide.StoreBlock(configuration));

        CallerRecord about(152), status(264), settings(74), header(56), channel(1876), info(52);
        void* channels[1] = {channel.data()};
        InformationRequest request;
        request.about = about.data();
        request.information = status.data();
        request.memory = settings.data();
        request.download = header.data();
        request.channels = channels;
        request.channelCount = 1;
        request.display = info.data();
        request.state = &state;
        platform::StoreLE16(channel.data() + 66 + 3 * 108 + 2, kScaleCelsius);
        ASSERT_TRUE(model.DecodeImage(&request, readSide.Image())) << std::hex << connection->errorCode;
        if (c.change != nullptr) {
            c.change(channel.data());
        }

        BlockListSet lists;
        DeviceMemory writeSide;
        connection->errorCode = 0;
        ASSERT_TRUE(model.EncodeConfiguration(lists, &request, writeSide)) << std::hex << connection->errorCode;
        std::vector<Bytes> requests;
        for (const ByteBuffer& block : lists.Requests()) {
            requests.emplace_back(block.Data(), block.Data() + block.Length());
        }
        // The start: clock left for the send, the logger's delayed start kept, option byte, 10 minutes, 1000
        // bytes; the writes; the close.
        std::vector<Bytes> expected = {{0xE0, 0x00, 0x00, 0x00, 0x00, 0x21, 0x6E, 0x0C, 0x01, 0x0A, 0x03, 0xE8}};
        expected.insert(expected.end(), c.writes.begin(), c.writes.end());
        expected.push_back({0xF0, 0x08, 0x01, 0x00, 0xFF});
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(model.YearOffset(), 30u);
    }
}

} // namespace
} // namespace kx
