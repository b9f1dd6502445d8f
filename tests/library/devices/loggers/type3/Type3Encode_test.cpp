#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Storing item values into a type-3 header and encoding a new configuration into the writes: headers written
// out by hand at the places below, the writes read back off the wire bytes ("E7 n+2 00 00 data a1 a2") and
// laid over the header the logger held.
namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// Places in a header of layouts 1 and up (52 bytes).
namespace v1 {
constexpr uint32_t kSerial = 16;   // items 31, 32
constexpr uint32_t kInterval = 20; // item 22, minutes
constexpr uint32_t kLimit = 21;    // item 24
constexpr uint32_t kCount = 23;    // item 12
constexpr uint32_t kLast = 25;     // item 18
constexpr uint32_t kStatus = 28;   // item 23
constexpr uint32_t kYear = 38;     // item 17
constexpr uint32_t kIdentity = 39; // item 13
constexpr uint32_t kFlags = 41;    // items 14 (0x40), 30 (0x20), 39 (0x07)
constexpr uint32_t kPassword = 42; // item 29
constexpr uint32_t kItem19 = 44;   // items 19 (0x7F), 20 (0x80)
constexpr uint32_t kItem35 = 49;
constexpr uint32_t kZone = 51; // items 36 (0x80), 37 (0x40), 38 (0x1F and sign 0x20)
} // namespace v1
// Layout 0 (48 bytes), before its migration.
namespace v0 {
constexpr uint32_t kSerial = 0;
constexpr uint32_t kInterval = 4;
constexpr uint32_t kLimit = 5;
constexpr uint32_t kLast = 9;
constexpr uint32_t kStatus = 12;
constexpr uint32_t kYear = 20;
constexpr uint32_t kFlags = 23; // items 14, 30, 39
constexpr uint32_t kPassword = 24;
constexpr uint32_t kDescription = 32;
} // namespace v0

// 1 March 2026 12:00:00 UTC.
constexpr int64_t kNow = 1772366400;

// A logger as it answers a read: layout `minor` (2 by default: the last with a description), every 10 minutes, limit
// 1000, nothing logged, starting at once, year offset 30 (2020), serial M0512340017, description "Cold room", password
// 1234 (set, protection on), in UTC with the zone recorded.
struct Logger {
    explicit Logger(uint16_t minor = 2) : minor(minor), header(minor == 0 ? 48 : 52, 0) {
        if (minor == 0) {
            const uint8_t serial[] = {0x85, 0x12, 0x00, 0x11}; // V0512 0017
            std::memcpy(&header[v0::kSerial], serial, 4);
            header[v0::kInterval] = 10;
            platform::StoreBE16(&header[v0::kLimit], 1000);
            header[v0::kStatus] = 0x41;                        // bit 0: the sensor alone
            header[31] = 10;                                   // item 35
            platform::StoreBE16(&header[v0::kLast + 1], 9990); // 999 intervals after 1 January 2020
            header[v0::kYear] = 30;
            header[v0::kFlags] = 0x60; // protection and password set, layout code 0
            header[v0::kPassword] = 0x12;
            header[v0::kPassword + 1] = 0x34;
            std::memcpy(&header[v0::kDescription], "Walk-in freezer2", 16);
            return;
        }
        const uint8_t serial[] = {0x05, 0x12, 0x00, 0x11};
        std::memcpy(&header[v1::kSerial], serial, 4);
        // "Cold room" reversed from byte 0, its last letter first, and its zero.
        const char description[] = "Cold room";
        for (uint32_t i = 0; i < 9; ++i) {
            header[i] = static_cast<uint8_t>(description[8 - i]);
        }
        header[9] = 0;
        header[v1::kInterval] = 10;
        platform::StoreBE16(&header[v1::kLimit], 1000);
        header[v1::kStatus] = 0x40;
        platform::StoreBE16(&header[v1::kLast + 1], 9990);
        header[v1::kYear] = 30;
        header[v1::kFlags] = 0x61;
        header[v1::kPassword] = 0x12;
        header[v1::kPassword + 1] = 0x34;
        header[v1::kItem35] = 10;
        header[v1::kZone] = 0x80;
    }
    uint16_t minor;
    Bytes header;
};

ByteBuffer Area(uint32_t address, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = Type3Model::kAreaMemory;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(bytes.size());
    block.SetLength(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    return block;
}

struct Rec {
    explicit Rec(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    void U16(uint32_t a, uint16_t v) { platform::StoreLE16(&bytes.at(a + 1) - 1, v); }
    void U32(uint32_t a, uint32_t v) { platform::StoreLE32(&bytes.at(a + 3) - 3, v); }
    void F64(uint32_t a, double v) { platform::StoreLE64(&bytes.at(a + 7) - 7, std::bit_cast<uint64_t>(v)); }
    void Text(uint32_t a, const char* text) { std::memcpy(&bytes.at(a), text, std::strlen(text) + 1); }
    // year, month, day of week, day, hour, minute, second, millisecond
    void Time(uint32_t a, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second = 0) {
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(a + 2 * i, fields[i]);
        }
    }
    Bytes bytes;
};

// The settings record's places.
namespace st {
constexpr uint32_t kInterval = 20, kState = 24, kFlags = 28, kLimit = 30, kTime = 38, kPercentage = 66;
} // namespace st

// One write or command as the logger gets it.
struct Sent {
    char kind = 0; // 'C' set clock, 'W' write, 'E' end
    uint32_t address = 0;
    Bytes data;
};

// A type-3 model on a logger of the given header, read side attached, at kNow in the zone given (minutes
// west of UTC).
struct Encoding {
    // hostZone: the zone is the C library's (TZ) instead of `bias`.
    explicit Encoding(const Logger& held = Logger(), int32_t bias = 0, bool hostZone = false)
        : logger(held), model(connection.get()), state(connection.get()), clock(kNow), useClock(clock) {
        if (!hostZone) {
            clock.SetZone(bias);
        }
        model.SetVersion(1, held.minor);
        model.AttachReadSide(&readSide);
        model.AttachState(&state);
        const bool v0 = held.minor == 0;
        model.SetStatusByte(held.header[v0 ? v0::kStatus : v1::kStatus]);
        model.SetYearOffset(held.header[v0 ? v0::kYear : v1::kYear]);
        model.SetInitialisedVersion(held.header[v0 ? v0::kFlags : v1::kFlags] & 0x07);
        EXPECT_TRUE(readSide.StoreBlock(Area(0, held.header)));
        request.state = &state;
    }
    bool Encode() { return model.EncodeConfiguration(lists, &request, written); }
    uint32_t Error() const { return PendingError(connection.get()); }

    std::vector<Sent> Blocks() const {
        std::vector<Sent> out;
        for (const ByteBuffer& block : *lists.List(BlockListSet::kRequests)) {
            const uint8_t* d = block.Data();
            Sent s;
            if (d[0] == Type3Model::kCommandClock) {
                s.kind = 'C';
                s.data.assign(d, d + block.Length());
            } else if (d[0] == Type3Model::kCommandEnd) {
                s.kind = 'E';
                s.data.assign(d, d + block.Length());
            } else if (d[0] == Type3Model::kCommandWrite) {
                s.kind = 'W';
                const uint32_t n = d[1] - 2u;
                EXPECT_EQ(block.Length(), n + 6);
                s.data.assign(d + 4, d + 4 + n);
                const uint8_t a1 = d[4 + n];
                const uint8_t a2 = d[5 + n];
                s.address = ((a1 & 0x0Eu) >> 1) * 256u + a2;
                EXPECT_EQ(a1 & 0xF1u, 0xA0u);
            } else {
                ADD_FAILURE() << "unexpected block led by " << int{d[0]};
            }
            out.push_back(s);
        }
        return out;
    }
    // The header writes as "address: bytes".
    std::vector<std::string> Writes() const {
        std::vector<std::string> out;
        for (const Sent& s : Blocks()) {
            if (s.kind != 'W') {
                continue;
            }
            std::string text = std::to_string(s.address) + ":";
            for (uint8_t b : s.data) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", b);
                text += hex;
            }
            out.push_back(text);
        }
        return out;
    }
    // The header after the first `count` writes (all by default).
    Bytes After(size_t count = SIZE_MAX) const {
        Bytes after = logger.header;
        size_t n = 0;
        for (const Sent& s : Blocks()) {
            if (s.kind != 'W' || n++ >= count) {
                continue;
            }
            for (size_t i = 0; i < s.data.size(); ++i) {
                after.at(s.address + i) = s.data[i];
            }
        }
        return after;
    }
    // The set-clock block's bytes.
    Bytes Clock() const {
        const std::vector<Sent> blocks = Blocks();
        return !blocks.empty() && blocks.front().kind == 'C' ? blocks.front().data : Bytes{};
    }

    Logger logger;
    ScopedConnection connection;
    Type3Model model;
    Type3DeviceState state;
    platform::FakeWallClock clock;
    platform::ScopedWallClock useClock;
    TransferBuffer readSide;
    DeviceMemory written;
    BlockListSet lists;
    InformationRequest request;
};

// A model of the layout to read and store items with, on a header of its own.
struct Items {
    explicit Items(uint16_t minor, uint16_t initialised = 1) : model(connection.get()) {
        model.SetVersion(1, minor);
        model.SetInitialisedVersion(initialised);
    }
    ScopedConnection connection;
    Type3Model model;
};

// ===== StoreItem =====

// Each form of value at its place, on layout 3, with the bytes around it kept.
TEST(Type3StoreItem, ValuesGoToTheirPlaces) {
    struct Case {
        const char* name;
        uint32_t item;
        uint32_t selector;
        std::function<void(Type3Model&, ByteBuffer&)> store;
        uint32_t at;
        Bytes bytes;
    };
    const auto u8 = [](uint32_t item, uint8_t v, uint32_t selector = 0) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, &v, item, selector), 1u); };
    };
    const auto u16 = [](uint32_t item, uint16_t v) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, &v, item, 0), 1u); };
    };
    const auto u32 = [](uint32_t item, uint32_t v) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, &v, item, 0), 1u); };
    };
    const auto f64 = [](uint32_t item, double v) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, &v, item, 0), 1u); };
    };
    const auto text = [](uint32_t item, const char* v) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, v, item, 0), 1u); };
    };
    const auto time = [](uint32_t item, uint32_t minutes) {
        return [=](Type3Model& m, ByteBuffer& b) {
            Type3Time t;
            t.seconds = 42;
            t.minutes = minutes;
            EXPECT_EQ(m.StoreItem(b, &t, item, 0), 1u);
        };
    };
    const auto zone = [](int16_t v) {
        return [=](Type3Model& m, ByteBuffer& b) { EXPECT_EQ(m.StoreItem(b, &v, 38, 0), 1u); };
    };
    // The header below is all 0xAA: masked stores keep the other bits.
    const Case cases[] = {
        {"nibble high", 11, 1, u8(11, 0x3, 1), 32, {0x3A}},
        {"nibble low", 11, 0, u8(11, 0x3), 32, {0xA3}},
        {"offset byte", 17, 0, u8(17, 36), 38, {36}},
        {"layout code", 39, 0, u8(39, 1), 41, {0xA9}},
        {"item 19", 19, 0, u8(19, 0x7F), 44, {0xFF}},
        {"flag on", 20, 0, u32(20, 5), 44, {0xAA}},
        {"flag off", 30, 0, u32(30, 0), 41, {0x8A}},
        {"flag on 14", 14, 0, u32(14, 1), 41, {0xEA}},
        {"byte 34", 34, 0, u8(34, 0x5C), 33, {0x5C}},
        {"first counter", 2, 0, u8(2, 0x3), 35, {0x3A}},
        {"second counter", 1, 0, u8(1, 0x3), 35, {0xA3}},
        {"count", 12, 0, u16(12, 0x07CB), 23, {0x07, 0xCB}},
        {"limit", 24, 0, u16(24, 1000), 21, {0x03, 0xE8}},
        {"first time", 33, 0, time(33, 0xABCDEF), 29, {0xAB, 0xCD, 0xEF}},
        {"above", 26, 0, f64(26, 40000.0), 45, {0x7F, 0xFF}},
        {"below", 26, 0, f64(26, -40000.0), 45, {0x80, 0x00}},
        {"rounded", 27, 0, f64(27, -1.4), 47, {0xFF, 0xFF}},
        {"half away", 27, 0, f64(27, 2.5), 47, {0x00, 0x03}},
        {"two digits", 29, 0, text(29, "12"), 42, {0x12, 0xFF}},
        {"four digits", 29, 0, text(29, "9876"), 42, {0x98, 0x76}},
        {"one digit", 29, 0, text(29, "7"), 42, {0x7F, 0xAA}},
        {"three digits", 29, 0, text(29, "123"), 42, {0x12, 0x3F}},
        {"no password", 29, 0, text(29, ""), 42, {0xFF, 0xAA}},
        {"serial", 31, 0, text(31, "M05120017"), 16, {0x85, 0x12, 0x00, 0x11}}, // bit 7 is item 32's
        {"serial hex", 31, 0, text(31, "99FA9999"), 16, {0xE3, 0xFA, 0x27, 0x0F}},
        {"span 0", 35, 0, f64(35, 0.0), 49, {0x01, 0xA0}},
        {"span 12 bits", 35, 0, f64(35, 4095.4), 49, {0xFF, 0xAF}},
        {"span above", 35, 0, f64(35, 9999.0), 49, {0xFF, 0xAF}},
        {"zone -30", 38, 0, zone(-30), 51, {0xA2}},
        {"zone 11", 38, 0, zone(11), 51, {0x8B}},
        {"zone -11", 38, 0, zone(-11), 51, {0xB5}},
    };
    for (const Case& c : cases) {
        Items items(3);
        ByteBuffer header = Area(0, Bytes(52, 0xAA));
        c.store(items.model, header);
        Bytes expected(52, 0xAA);
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.at);
        EXPECT_EQ(Bytes(header.Data(), header.Data() + 52), expected) << c.name;
    }
}

// What the logger cannot keep is refused with 0x20000019 and nothing changes; items it cannot store, or whose
// place the block does not hold, answer 0.
TEST(Type3StoreItem, RefusalsLeaveTheBlock) {
    struct Case {
        const char* name;
        uint32_t item;
        std::function<uint32_t(Type3Model&, ByteBuffer&)> store;
        uint32_t code;
    };
    const auto text = [](uint32_t item, const char* v) {
        return [=](Type3Model& m, ByteBuffer& b) { return m.StoreItem(b, v, item, 0); };
    };
    const auto minutes = [](uint32_t count) {
        return [=](Type3Model& m, ByteBuffer& b) {
            Type3Time t;
            t.minutes = count;
            return m.StoreItem(b, &t, 18, 0);
        };
    };
    const uint8_t one = 1;
    const Case cases[] = {
        {"password letter", 29, text(29, "12a4"), kErrorInvalidItem},
        {"password hex pair", 29, text(29, "A1"), kErrorInvalidItem},
        {"password fifth digit", 29, text(29, "12345"), kErrorInvalidItem},
        {"serial short", 31, text(31, "M0512001"), kErrorInvalidItem},
        {"serial lower hex", 31, text(31, "M05ab0017"), kErrorInvalidItem},
        {"serial letters", 31, text(31, "MAB120017"), kErrorInvalidItem},
        {"minutes past 24 bits", 18, minutes(0x1000000), kErrorInvalidItem},
        {"whole header", 10, [&](Type3Model& m, ByteBuffer& b) { return m.StoreItem(b, &one, 10, 0); }, kErrorNone},
        {"readings", 21, [&](Type3Model& m, ByteBuffer& b) { return m.StoreItem(b, &one, 21, 0); }, kErrorNone},
        {"missing 28", 28, [&](Type3Model& m, ByteBuffer& b) { return m.StoreItem(b, &one, 28, 0); }, kErrorNone},
        {"past the table", 40, [&](Type3Model& m, ByteBuffer& b) { return m.StoreItem(b, &one, 40, 0); }, kErrorNone},
    };
    for (const Case& c : cases) {
        Items items(3);
        ByteBuffer header = Area(0, Bytes(52, 0xAA));
        EXPECT_EQ(c.store(items.model, header), 0u) << c.name;
        EXPECT_EQ(PendingError(items.connection.get()), c.code) << c.name;
        EXPECT_EQ(Bytes(header.Data(), header.Data() + 52), Bytes(52, 0xAA)) << c.name;
    }

    // Layout 0 has no item 0 and no time zone; a block that ends inside an item, or of another area, holds no
    // place for it; a null value stores nothing and answers 1.
    Items old(0, 0);
    ByteBuffer header = Area(0, Bytes(48, 0xAA));
    const uint32_t on = 1;
    const int16_t halfHours = 2;
    EXPECT_EQ(old.model.StoreItem(header, &on, 0, 0), 0u);
    EXPECT_EQ(old.model.StoreItem(header, &halfHours, 38, 0), 0u);
    Items items(3);
    ByteBuffer part = Area(40, Bytes(3, 0xAA)); // 40 to 42: item 29 runs to 43
    EXPECT_EQ(items.model.StoreItem(part, "12", 29, 0), 0u);
    ByteBuffer keyed = Area(0, Bytes(52, 0xAA));
    keyed.areaKind = Type3Model::kAreaKeyedBlock;
    EXPECT_EQ(items.model.StoreItem(keyed, &on, 20, 0), 0u);
    Items moved(0, 1);
    ByteBuffer front = Area(0, Bytes(16, 0xAA)); // the tail's place without the head at 32
    EXPECT_EQ(moved.model.StoreItem(front, "Walk-in freezer2", 15, 0), 0u);
    EXPECT_EQ(Bytes(front.Data(), front.Data() + 16), Bytes(16, 0xAA));
    ByteBuffer full = Area(0, Bytes(52, 0xAA));
    EXPECT_EQ(items.model.StoreItem(full, nullptr, 29, 0), 1u);
    EXPECT_EQ(Bytes(full.Data(), full.Data() + 52), Bytes(52, 0xAA));
}

// Texts read back as stored in every layout's form; a layout-0 serial keeps its letter.
TEST(Type3StoreItem, TextsReadBackAsStored) {
    struct Case {
        uint16_t minor;
        uint16_t initialised;
        const char* description;
        const char* serial;
    };
    const Case cases[] = {
        {2, 1, "Cold room", "M05120017"},
        {2, 1, "Sixteen chars ok", "M99009999"},
        {1, 1, "", "M00000000"},
        {0, 0, "Walk-in", "V05120017"},
        {0, 0, "Walk-in freezer2", "M05120017"},
        {0, 1, "Walk-in freezer2", "V05120017"},
        {0, 1, "Twelve chars", "M01010101"},
        {0, 1, "Fourteen chars", "V01010101"},
        {0, 1, "Short", "M01010101"},
    };
    for (const Case& c : cases) {
        Items items(c.minor, c.initialised);
        const uint32_t size = c.minor == 0 ? 48 : 52;
        ByteBuffer header = Area(0, Bytes(size, 0xEE));
        ASSERT_EQ(items.model.StoreItem(header, c.description, 15, 0), 1u) << c.description;
        ASSERT_EQ(items.model.StoreItem(header, c.serial, 31, 0), 1u) << c.serial;
        EXPECT_EQ(items.model.ItemText(header, 15), c.description) << int{c.minor};
        EXPECT_EQ(items.model.ItemText(header, 31), c.serial) << int{c.minor};
    }
    // A longer description is cut to the 16 bytes the logger keeps; layout 3 keeps none.
    Items newest(3);
    ByteBuffer none = Area(0, Bytes(52, 0));
    EXPECT_EQ(newest.model.StoreItem(none, "Cold room", 15, 0), 0u);
    Items items(2);
    ByteBuffer header = Area(0, Bytes(52, 0));
    items.model.StoreItem(header, "A description that is too long", 15, 0);
    EXPECT_EQ(items.model.ItemText(header, 15), "A description th");
}

// ===== EncodeConfiguration =====

// Nothing changed: the set-clock block and the end command only, in every layout.
TEST(Type3Encode, UnchangedWritesOnlyTheClockAndTheEnd) {
    for (uint16_t minor : {1, 3}) {
        Encoding e{Logger(minor)};
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        const std::vector<Sent> blocks = e.Blocks();
        ASSERT_EQ(blocks.size(), 2u) << minor;
        EXPECT_EQ(blocks[0].kind, 'C');
        EXPECT_EQ(blocks[1].kind, 'E');
        EXPECT_EQ(blocks[1].data, (Bytes{0xF0, 0x08, 0x01, 0x00, 0xFF}));
        // Start 0 (at once), the status byte, 10 minutes, limit 1000.
        const Bytes clock = e.Clock();
        ASSERT_EQ(clock.size(), 12u);
        EXPECT_EQ(Bytes(clock.begin() + 5, clock.end()), (Bytes{0, 0, 0, 0x40, 10, 0x03, 0xE8}));
    }
}

// One changed byte: one write of that byte at its address. The description lies reversed from byte 0 with its
// zero behind it, the bytes behind the zero left as they were: "Cold room" to "Cold rook" changes byte 0 alone;
// "Cold" writes its four letters and its zero; an empty text its zero; "Cold rooms" moves every letter up one
// (its zero falls on a zero already there).
TEST(Type3Encode, OneChangedByteOneWrite) {
    struct Case {
        const char* description;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"Cold rook", {"0: 6B"}},
        {"Cold", {"0: 64 6C 6F 43 00"}},
        {"", {"0: 00"}},
        {"Cold rooms", {"0: 73 6D 6F 6F 72 20 64 6C 6F", "9: 43"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Encoding e;
        Rec status(264);
        status.Text(68, c.description);
        e.request.information = status.get();
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        EXPECT_EQ(e.Writes(), c.writes);
        Items items(2);
        ByteBuffer after = Area(0, e.After());
        EXPECT_EQ(items.model.ItemText(after, 15), c.description);
    }
}

// The readings limit: 0 gives 1, a percentage of the ring, "none" (-1) the whole ring, the last reading's
// time that many intervals after the first; the interval raised to a minute and cut to 255 minutes.
TEST(Type3Encode, LimitAndInterval) {
    struct Case {
        uint16_t minor;
        uint32_t limit;
        bool percentage;
        double percent;
        uint32_t interval;
        uint16_t limitWritten;
        uint8_t minutes;
        bool noLimit;
    };
    const Case cases[] = {
        {3, 0, false, 0, 600, 1, 10, false},        {1, 0, true, 50.0, 600, 994, 10, false},
        {1, 0, true, 150.0, 600, 1988, 10, false},  {3, 0xFFFFFFFFu, false, 0, 600, 1996, 10, true},
        {3, 5000, false, 0, 600, 1996, 10, false},  {3, 100, false, 0, 30, 100, 1, false},
        {3, 100, false, 0, 20000, 100, 255, false},
    };
    for (const Case& c : cases) {
        Encoding e{Logger(c.minor)};
        Rec settings(74);
        settings.U32(st::kInterval, c.interval);
        settings.U16(st::kState, 8);
        settings.U16(st::kFlags, static_cast<uint16_t>(0x0002 | (c.percentage ? 0x0020 : 0)));
        settings.U32(st::kLimit, c.limit);
        settings.F64(st::kPercentage, c.percent);
        settings.Time(st::kTime, 2026, 3, 2, 8, 0);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        const Bytes after = e.After();
        EXPECT_EQ(platform::LoadBE16(&after[v1::kLimit]), c.limitWritten) << c.limit;
        EXPECT_EQ(after[v1::kInterval], c.minutes) << c.interval;
        const Bytes clock = e.Clock();
        EXPECT_EQ(clock[9], c.minutes);
        EXPECT_EQ(platform::LoadBE16(&clock[10]), c.limitWritten);
        // Start 2 March 2026 08:00 from 2020 (offset 30), the last reading (limit - 1) intervals on.
        Items items(c.minor);
        ByteBuffer header = Area(0, after);
        DateTimeValue second{};
        second.year = 2026;
        second.month = 3;
        second.day = 2;
        second.hour = 8;
        const auto start = static_cast<uint32_t>(second.MinutesSince(2020));
        EXPECT_EQ(items.model.Item<Type3Time>(header, 33)->minutes, start);
        EXPECT_EQ(items.model.Item<Type3Time>(header, 18)->minutes,
                  start + (c.limitWritten - 1u) * (c.minutes * 60u) / 60u);
        EXPECT_EQ(platform::LoadBE32(&clock[4]) & 0xFFFFFFu, start);
        EXPECT_EQ((after[v1::kStatus] & 0x10) != 0, c.noLimit);
        EXPECT_EQ(after[v1::kStatus] & 0x60, 0x20); // a start asked for, not at once
    }
}

// Writes never run past the header into the readings: a change at 48 to 51 is written up to 51 only.
TEST(Type3Encode, HeaderWritesEndAtTheHeader) {
    Encoding e(Logger(3), -330); // UTC+5:30: the zone byte changes
    Rec settings(74);
    settings.U32(st::kInterval, 600);
    settings.U32(st::kLimit, 1000);
    settings.Time(st::kTime, 2026, 3, 1, 12, 0);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    for (const Sent& s : e.Blocks()) {
        if (s.kind == 'W') {
            EXPECT_LE(s.address + s.data.size(), 52u) << s.address;
            EXPECT_LE(s.data.size(), 9u);
            EXPECT_LE(s.address % 16 + s.data.size(), 16u);
        }
    }
    const Bytes after = e.After();
    Items items(3);
    ByteBuffer header = Area(0, after);
    EXPECT_EQ(items.model.Item<int16_t>(header, 38), -11); // Asia/Kolkata: -330 minutes, 11 half hours east
    EXPECT_EQ(after[v1::kZone] & 0xC0, 0x80);
    const std::vector<std::string> writes = e.Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "51: B5");

    // With no header read every byte is written, the last write from 48 to 51.
    Encoding fresh;
    fresh.readSide.Clear();
    ASSERT_TRUE(fresh.Encode()) << std::hex << fresh.Error();
    uint32_t next = 0;
    for (const Sent& s : fresh.Blocks()) {
        if (s.kind == 'W') {
            EXPECT_EQ(s.address, next);
            next = s.address + static_cast<uint32_t>(s.data.size());
        }
    }
    EXPECT_EQ(next, 52u);
    EXPECT_EQ(fresh.Writes().back().substr(0, 3), "48:");
}

// A layout-0 logger's first write moves it to the new layout: the serial's new place and the layout code
// first, the old place last; cut off after any write, the logger still reads its serial number.
TEST(Type3Encode, MigrationNeverLosesTheSerial) {
    Encoding e{Logger(0)};
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    const std::vector<std::string> writes = e.Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], "44: 85 12 00 11");
    EXPECT_EQ(writes[1].substr(0, 4), "23: ");
    EXPECT_EQ(writes.back(), "0: 32 72 65 7A"); // "eer2" reversed where the serial was
    const size_t count = writes.size();
    for (size_t done = 0; done <= count; ++done) {
        const Bytes held = e.After(done);
        Items items(0, held[v0::kFlags] & 0x07);
        ByteBuffer header = Area(0, held);
        EXPECT_EQ(items.model.ItemText(header, 31), "V05120017") << done;
        if (done == count) {
            EXPECT_EQ(held[v0::kFlags] & 0x07, 1);
            EXPECT_EQ(items.model.ItemText(header, 15), "Walk-in freezer2");
        }
    }
    EXPECT_EQ(e.model.InitialisedVersion(), 1);
}

// A password given to be written goes with its switches set or cleared; one the logger cannot keep is
// refused before anything is queued; a state without a new password leaves the logger's alone.
TEST(Type3Encode, Passwords) {
    Encoding kept;
    kept.state.SetPassword("", -1);
    ASSERT_TRUE(kept.Encode()) << std::hex << kept.Error();
    EXPECT_EQ(kept.Writes(), std::vector<std::string>{});

    Encoding off;
    off.state.SetPassword("98", -1);
    off.state.SetStatusBits(kType3PasswordPending);
    ASSERT_TRUE(off.Encode()) << std::hex << off.Error();
    EXPECT_EQ(off.Writes(), (std::vector<std::string>{"41: 01 98 FF"}));
    EXPECT_EQ(off.state.StatusBits() & kType3PasswordPending, 0u);

    for (const char* bad : {"12a4", "12345", "A1"}) {
        Encoding e;
        e.state.SetPassword(bad, -1);
        e.state.SetStatusBits(kType3PasswordPending | kType3PasswordItem30 | kType3PasswordItem14);
        EXPECT_FALSE(e.Encode()) << bad;
        EXPECT_EQ(e.Error(), kErrorInvalidItem) << bad;
        EXPECT_EQ(e.lists.List(BlockListSet::kRequests)->Size(), 0u) << bad;
        EXPECT_NE(e.state.StatusBits() & kType3PasswordPending, 0u) << bad;
    }
}

// Minute counts from 1990 run out in November 2021: the year offset rises until the clock, the start and the
// reading times all fit, and a start no offset can hold is refused with nothing queued.
TEST(Type3Encode, YearOffsetHoldsEveryCount) {
    Logger from1990(3);
    from1990.header[v1::kYear] = 0;
    Encoding e(from1990);
    Rec settings(74);
    settings.U32(st::kInterval, 3600);
    settings.U32(st::kLimit, 1996);
    settings.U16(st::kState, 8);
    settings.U16(st::kFlags, 0x0002);
    settings.Time(st::kTime, 2026, 6, 1, 0, 0);
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    const Bytes after = e.After();
    const uint8_t offset = after[v1::kYear];
    EXPECT_GT(offset, 0);
    EXPECT_LE(offset, 36);
    EXPECT_EQ(e.model.YearOffset(), offset);
    Items items(3);
    ByteBuffer header = Area(0, after);
    DateTimeValue june{};
    june.year = 2026;
    june.month = 6;
    june.day = 1;
    const auto base = static_cast<uint16_t>(1990 + offset);
    EXPECT_EQ(items.model.Item<Type3Time>(header, 33)->minutes, june.MinutesSince(base));
    EXPECT_EQ(items.model.Item<Type3Time>(header, 18)->minutes, june.MinutesSince(base) + 1995u * 60u);
    const Bytes clock = e.Clock();
    EXPECT_EQ(uint32_t{clock[5]} << 16 | uint32_t{clock[6]} << 8 | clock[7], june.MinutesSince(base));

    // Without new times the counts the logger holds move to the new offset: the same moments.
    Logger held(from1990);
    DateTimeValue logged{};
    logged.year = 2020;
    logged.month = 1;
    logged.day = 1;
    const auto count = static_cast<uint32_t>(logged.MinutesSince(1990));
    held.header[29] = static_cast<uint8_t>(count >> 16);
    held.header[30] = static_cast<uint8_t>(count >> 8);
    held.header[31] = static_cast<uint8_t>(count);
    held.header[v1::kLast] = static_cast<uint8_t>((count + 9990) >> 16); // the last reading 999 intervals on
    held.header[v1::kLast + 1] = static_cast<uint8_t>((count + 9990) >> 8);
    held.header[v1::kLast + 2] = static_cast<uint8_t>(count + 9990);
    Encoding kept(held);
    ASSERT_TRUE(kept.Encode()) << std::hex << kept.Error();
    const Bytes moved = kept.After();
    ByteBuffer movedHeader = Area(0, moved);
    const auto movedBase = static_cast<uint16_t>(1990 + moved[v1::kYear]);
    EXPECT_GT(moved[v1::kYear], 0);
    EXPECT_EQ(items.model.Item<Type3Time>(movedHeader, 33)->minutes, logged.MinutesSince(movedBase));
    EXPECT_EQ(items.model.Item<Type3Time>(movedHeader, 18)->minutes, logged.MinutesSince(movedBase) + 9990);

    // A held time that no offset holding the clock can keep is not moved to another time: nothing is written.
    held.header[v1::kLast] = 0;
    Encoding stale(held);
    EXPECT_FALSE(stale.Encode());
    EXPECT_EQ(stale.Error(), kErrorInvalidItem);

    // No offset holds both the computer's clock and a start in 2300.
    Encoding far(from1990);
    settings.Time(st::kTime, 2300, 1, 1, 0, 0);
    far.request.memory = settings.get();
    EXPECT_FALSE(far.Encode());
    EXPECT_EQ(far.Error(), kErrorInvalidItem);
    EXPECT_EQ(far.lists.List(BlockListSet::kRequests)->Size(), 0u);
    EXPECT_EQ(far.model.YearOffset(), 0);
}

// Item 12 takes the download record's count, but never more than the ring holds; a negative identity offset
// clears items 19 and 20.
TEST(Type3Encode, CountAndIdentity) {
    Encoding e;
    Rec download(56);
    download.U16(6, 1);
    download.U32(12, 500);
    Rec display(52);
    display.U16(12, 0x0105);
    display.U16(14, static_cast<uint16_t>(-1));
    e.logger.header[v1::kItem19] = 0x85;
    e.readSide.StoreBlock(Area(0, e.logger.header));
    e.request.download = download.get();
    e.request.display = display.get();
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    const Bytes after = e.After();
    EXPECT_EQ(platform::LoadBE16(&after[v1::kCount]), 500);
    EXPECT_EQ(platform::LoadBE16(&after[v1::kIdentity]), 0x0105);
    EXPECT_EQ(after[v1::kItem19], 0);

    // An offset of 3: item 20 on, item 19 the identity's low seven bits plus 3.
    Encoding g;
    display.U16(14, 3);
    g.request.display = display.get();
    ASSERT_TRUE(g.Encode()) << std::hex << g.Error();
    EXPECT_EQ(g.After()[v1::kItem19], 0x80 | 0x08);

    for (const auto& [channels, count] : {std::pair{1, 1997u}, std::pair{2, 999u}, std::pair{65535, 65535u}}) {
        Encoding f;
        download.U16(6, static_cast<uint16_t>(channels));
        download.U32(12, count);
        f.request.download = download.get();
        EXPECT_FALSE(f.Encode()) << count;
        EXPECT_EQ(f.Error(), kErrorInvalidItem);
        EXPECT_EQ(f.lists.List(BlockListSet::kRequests)->Size(), 0u);
    }
}

// What a read gives back, written back unchanged, changes nothing: the records the decode fills from a header
// encode into that header, in every layout (layout 0 once migrated).
TEST(Type3Encode, DecodedRecordsWriteBackUnchanged) {
    Logger migrated(0);
    {
        Items items(0, 1);
        ByteBuffer header = Area(0, migrated.header);
        std::memcpy(header.Data() + 44, header.Data(), 4);
        ASSERT_EQ(items.model.StoreItem(header, "Walk-in freezer2", 15, 0), 1u);
        header.Data()[v0::kFlags] |= 0x01;
        migrated.header.assign(header.Data(), header.Data() + 48);
    }
    // Layout 0 with neither channel option bit set (0 and 1 of the status byte): a logger that names no option.
    Logger neither = migrated;
    neither.header[v0::kStatus] = 0x40;
    // Limits of 0 degrees F (items 26 and 27 at 45 and 47) below the range of its sensor (code 2, from 59.9
    // degrees C): a logger never configured. They are not the caller's to change, so they stay.
    Logger unconfigured(1);
    unconfigured.header[32] = 0x02;
    std::fill(unconfigured.header.begin() + 45, unconfigured.header.begin() + 49, uint8_t{0});
    for (const Logger& logger : {Logger(1), Logger(2), Logger(3), migrated, neither, unconfigured}) {
        Encoding e(logger);
        ByteBuffer status;
        status.areaKind = Type3Model::kAreaKeyedBlock;
        status.address = Type3Model::kCommandStatus;
        const uint8_t reply[13] = {0xA0,
                                   5,
                                   0x2F,
                                   0x9A,
                                   0x40,
                                   0,
                                   0,
                                   0,
                                   logger.header[logger.minor == 0 ? v0::kStatus : v1::kStatus],
                                   static_cast<uint8_t>(0x10 | logger.minor),
                                   0x02,
                                   100,
                                   0};
        status.Append(reply, sizeof reply);
        ASSERT_TRUE(e.readSide.StoreBlock(status));
        Rec about(152), information(264), settings(74), download(56), channel(1876), display(52);
        void* channels[1] = {channel.get()};
        e.request.about = about.get();
        e.request.information = information.get();
        e.request.memory = settings.get();
        e.request.download = download.get();
        e.request.display = display.get();
        e.request.channels = channels;
        e.request.channelCount = 1;
        ASSERT_TRUE(e.model.DecodeImage(&e.request, e.readSide.Image())) << std::hex << e.Error();
        ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
        EXPECT_EQ(e.Writes(), std::vector<std::string>{})
            << logger.minor << " status byte " << int{logger.header[logger.minor == 0 ? v0::kStatus : v1::kStatus]};
        const std::vector<Sent> blocks = e.Blocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(Bytes(blocks[0].data.begin() + 5, blocks[0].data.end()),
                  (Bytes{0, 0, 0, static_cast<uint8_t>(logger.minor == 0 ? 0x41 : 0x40), 10, 0x03, 0xE8}));
    }
}

// The channel's limits and switches from a record the decode filled and the caller changed: limits in the
// entry's scale into tenths of degrees Fahrenheit, the alarm switches and counters into their bits.
TEST(Type3Encode, ChannelLimitsAndSwitches) {
    Encoding e{Logger(2)};
    ByteBuffer status;
    status.areaKind = Type3Model::kAreaKeyedBlock;
    status.address = Type3Model::kCommandStatus;
    const uint8_t reply[13] = {0xA0, 5, 0x2F, 0x9A, 0x40, 0, 0, 0, 0x40, 0x12, 0x02, 100, 0};
    status.Append(reply, sizeof reply);
    ASSERT_TRUE(e.readSide.StoreBlock(status));
    Rec channel(1876);
    void* channels[1] = {channel.get()};
    e.request.channels = channels;
    e.request.channelCount = 1;
    ASSERT_TRUE(e.model.DecodeImage(&e.request, e.readSide.Image())) << std::hex << e.Error();
    constexpr uint32_t kEntry = 66 + 3 * 108; // temperature: the entry of bit 3
    channel.U16(kEntry + 2, 1);               // degrees Celsius
    channel.F64(kEntry + 20, 2.0);            // low: item 27
    channel.F64(kEntry + 28, 8.0);            // high: item 26
    channel.F64(kEntry + 36, 0.5);            // span: item 35 in tenths of degrees Fahrenheit
    channel.U16(22, 1);
    channel.U16(24, 0x12); // items 5 and 0
    channel.U16(26, 3);    // item 2 = 2, item 3 on
    channel.U16(28, 6);    // item 1 = 5, item 4 on
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    const Bytes after = e.After();
    EXPECT_EQ(platform::LoadBE16(&after[47]), 356);                              // 35.6 degrees Fahrenheit
    EXPECT_EQ(platform::LoadBE16(&after[45]), 464);                              // 46.4
    EXPECT_EQ(platform::LoadBE16(&after[49]) >> 8 | (after[50] & 0x0F) << 8, 9); // 0.9 degrees Fahrenheit
    EXPECT_EQ(after[34] & 0x3F, 0x08 | 0x04 | 0x10 | 0x20);                      // items 0, 5, 3, 4 on; 7, 9 off
    EXPECT_EQ(after[35], 0x25); // item 2 in the high nibble, item 1 in the low one

    // Read back, each counter is its own.
    Logger written(2);
    written.header = after;
    Encoding g{written};
    ASSERT_TRUE(g.readSide.StoreBlock(status));
    Rec again(1876);
    void* againChannels[1] = {again.get()};
    g.request.channels = againChannels;
    g.request.channelCount = 1;
    ASSERT_TRUE(g.model.DecodeImage(&g.request, g.readSide.Image())) << std::hex << g.Error();
    EXPECT_EQ(platform::LoadLE16(&again.bytes[26]), 3);
    EXPECT_EQ(platform::LoadLE16(&again.bytes[28]), 6);

    // Limits past the sensor's range are held at its ends.
    Encoding f{Logger(2)};
    ASSERT_TRUE(f.readSide.StoreBlock(status));
    f.request.channels = channels;
    f.request.channelCount = 1;
    ASSERT_TRUE(f.model.DecodeImage(&f.request, f.readSide.Image())) << std::hex << f.Error();
    channel.U16(kEntry + 2, 1);
    channel.F64(kEntry + 20, -1000.0);
    channel.F64(kEntry + 28, 1000.0);
    ASSERT_TRUE(f.Encode()) << std::hex << f.Error();
    double low = 0.0;
    double high = 0.0;
    ASSERT_TRUE(f.model.Sensor(0)->GetChannelRange(&low, &high, 2));
    const Bytes held = f.After();
    EXPECT_EQ(static_cast<int16_t>(platform::LoadBE16(&held[47])), static_cast<int16_t>(std::lround(low * 10)));
    EXPECT_EQ(static_cast<int16_t>(platform::LoadBE16(&held[45])), static_cast<int16_t>(std::lround(high * 10)));
}

// A clock-source mode asked by the information record is kept only when the encoding succeeds; the logger's
// own clock (mode 0) is carried forward by the offset of the status reply's time.
TEST(Type3Encode, ClockSourceMode) {
    Encoding e;
    Rec information(264);
    information.U16(24, 3 << 4);
    information.Time(28, 2026, 3, 1, 11, 0); // an hour behind UTC
    e.request.information = information.get();
    ASSERT_TRUE(e.Encode()) << std::hex << e.Error();
    EXPECT_EQ(e.model.ClockMode(), Type3Model::kClockShifted);
    EXPECT_EQ(e.model.ClockOffset(), 3600);

    // A clock more than 68 years ahead is held at the largest offset the logger's time can be carried back by,
    // and the start, that far ahead, fits no minute count: refused, the model's clock as it was.
    Rec far(264);
    far.U16(24, 3 << 4);
    far.Time(28, 2100, 3, 1, 12, 0);
    Encoding ahead;
    ahead.request.information = far.get();
    EXPECT_FALSE(ahead.Encode());
    EXPECT_EQ(ahead.Error(), kErrorInvalidItem) << std::hex << ahead.Error();
    EXPECT_EQ(ahead.model.ClockOffset(), 0);

    Encoding refused;
    refused.request.information = information.get();
    refused.state.SetPassword("1x", -1);
    refused.state.SetStatusBits(kType3PasswordPending);
    EXPECT_FALSE(refused.Encode());
    EXPECT_EQ(refused.model.ClockMode(), Type3Model::kClockLogger);
    EXPECT_EQ(refused.model.ClockOffset(), 0);

    // The status reply came at 11:59:30.700 UTC with the logger's clock at 11:58:00 (from 2020): the
    // clock goes on 91 seconds behind.
    Encoding own;
    DateTimeValue at{};
    at.year = 2026;
    at.month = 3;
    at.day = 1;
    at.hour = 11;
    at.minute = 59;
    at.second = 30;
    at.milliseconds = 700;
    own.model.SetStatusTime(at);
    DateTimeValue logger = at;
    logger.minute = 58;
    logger.second = 0;
    own.model.SetLoggerClock(static_cast<uint32_t>(logger.MinutesSince(2020)), 0);
    ASSERT_TRUE(own.Encode()) << std::hex << own.Error();
    EXPECT_EQ(own.model.ClockMode(), Type3Model::kClockLogger);
    EXPECT_EQ(own.model.ClockOffset(), 89);
}

// The computer's zone for the lifetime of the guard (TZ, read again by the C library).
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            had_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

// The logger keeps the zone as the computer's standard bias (item 38) and whether summer time was in force
// (item 37). Read in summer in the zone it was written in, its readings are not shifted; written back
// unchanged, the zone byte stays; a logger written in winter and read in summer is one hour behind.
TEST(Type3Encode, SummerTimeRoundTrip) {
    ScopedZone berlin("Europe/Berlin");
    constexpr int64_t kJuly = 1721044800; // 15 July 2024 12:00:00 UTC, summer time in Berlin
    const auto withZone = [](uint8_t zone) {
        Logger logger(2);
        logger.header[v1::kZone] = zone;
        return logger;
    };
    const auto decode = [](Encoding& e, int32_t* shift) {
        ByteBuffer status;
        status.areaKind = Type3Model::kAreaKeyedBlock;
        status.address = Type3Model::kCommandStatus;
        const uint8_t reply[13] = {0xA0, 5, 0x2F, 0x9A, 0x40, 0, 0, 0, 0x40, 0x12, 0x02, 100, 0};
        status.Append(reply, sizeof reply);
        ASSERT_TRUE(e.readSide.StoreBlock(status));
        Rec download(56);
        e.request.download = download.get();
        ASSERT_TRUE(e.model.DecodeImage(&e.request, e.readSide.Image())) << std::hex << e.Error();
        e.request.download = nullptr;
        *shift = static_cast<int32_t>(platform::LoadLE32(&download.bytes[type1records::header::kTimeShift]));
        EXPECT_EQ(platform::LoadLE16(&download.bytes[type1records::header::kFlags]) &
                      type1records::header::kFlagNoTimeZone,
                  0);
    };

    // A logger at UTC is written the computer's zone: standard bias -2 half hours (0x3E with its sign), summer.
    Encoding utc(withZone(0x80), 0, true);
    utc.clock.Set(kJuly);
    ASSERT_TRUE(utc.Encode()) << std::hex << utc.Error();
    EXPECT_EQ(utc.Writes(), std::vector<std::string>{"51: FE"});

    // Read back in summer: no shift; written back: nothing to write.
    Encoding summer(withZone(0xFE), 0, true);
    summer.clock.Set(kJuly);
    int32_t shift = -1;
    decode(summer, &shift);
    EXPECT_EQ(shift, 0);
    ASSERT_TRUE(summer.Encode()) << std::hex << summer.Error();
    EXPECT_EQ(summer.Writes(), std::vector<std::string>{});

    // Written in winter (no summer time) and read in summer: the logger's clock was an hour behind.
    Encoding winter(withZone(0xBE), 0, true);
    winter.clock.Set(kJuly);
    decode(winter, &shift);
    EXPECT_EQ(shift, 3600);
    // Written in summer and read in winter: an hour ahead.
    Encoding december(withZone(0xFE), 0, true);
    december.clock.Set(1734264000); // 15 December 2024 12:00:00 UTC
    decode(december, &shift);
    EXPECT_EQ(shift, -3600);
}

} // namespace
} // namespace kx
