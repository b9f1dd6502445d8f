#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type3/Logger3Memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The simulated type-3 logger's memory, built by its own item table from plain settings: every place below is
// written out by hand from the logger's layout (tools/loggers/type3/README-logger3.md), not taken from the builder.
namespace kx::tools::logger3 {
namespace {

using hextest::Hex;
using hextest::HexOf;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

TEST(Logger3Memory, EachLayoutHasItsHeaderCapacityAndEnd) {
    struct Case {
        uint8_t minor;
        uint32_t header, capacity, end;
    };
    for (const Case& c : {Case{0, 48, 2000, 2048}, Case{1, 52, 1988, 2040}, Case{2, 52, 1996, 2048},
                          Case{3, 52, 1996, 2048}, Case{15, 52, 1996, 2048}}) {
        EXPECT_EQ(HeaderSize(c.minor), c.header) << int{c.minor};
        EXPECT_EQ(ReadingsCapacity(c.minor), c.capacity) << int{c.minor};
        EXPECT_EQ(ReadingsEnd(c.minor), c.end) << int{c.minor};
        // Item 10 is the header, item 21 the readings area behind it.
        const std::optional<ItemPlace> header = PlaceOf(c.minor, false, 10);
        const std::optional<ItemPlace> readings = PlaceOf(c.minor, false, 21);
        ASSERT_TRUE(header && readings);
        EXPECT_EQ(header->length, c.header);
        EXPECT_EQ(readings->address, c.header);
        EXPECT_EQ(readings->length, c.capacity);
    }
}

// Every item of the table on layout 0 (item 39 clear and set) and on layouts 1 and 3: address, length and mask,
// or no place.
TEST(Logger3Memory, TheItemTablePlacesEveryItemOnEveryLayout) {
    struct Place {
        int address; // -1: none
        uint32_t length;
        uint8_t mask;
    };
    constexpr Place None{-1, 0, 0};
    struct Row {
        unsigned item;
        Place v0, v0Initialised, v1, v3;
    };
    const auto P = [](int address, uint32_t length = 1, uint8_t mask = 0xFF) { return Place{address, length, mask}; };
    const Row rows[] = {
        {0, None, None, P(34, 1, 0x08), P(34, 1, 0x08)},
        {1, None, None, P(35, 1, 0x0F), P(35, 1, 0x0F)},
        {2, P(17, 1, 0xF0), P(17, 1, 0xF0), P(35, 1, 0xF0), P(35, 1, 0xF0)},
        {3, None, None, P(34, 1, 0x10), P(34, 1, 0x10)},
        {4, None, None, P(34, 1, 0x20), P(34, 1, 0x20)},
        {5, P(17, 1, 0x04), P(17, 1, 0x04), P(34, 1, 0x04), P(34, 1, 0x04)},
        {6, P(19), P(19), P(37), P(37)},
        {7, P(17, 1, 0x01), P(17, 1, 0x01), P(34, 1, 0x01), P(34, 1, 0x01)},
        {8, P(18), P(18), P(36), P(36)},
        {9, P(17, 1, 0x02), P(17, 1, 0x02), P(34, 1, 0x02), P(34, 1, 0x02)},
        {11, P(16, 1, 0x0F), P(16, 1, 0x0F), P(32, 1, 0x0F), P(32, 1, 0x0F)},
        {12, P(7, 2), P(7, 2), P(23, 2), P(23, 2)},
        {13, P(21, 2), P(21, 2), P(39, 2), P(39, 2)},
        {14, P(23, 1, 0x40), P(23, 1, 0x40), P(41, 1, 0x40), P(41, 1, 0x40)},
        {15, P(32, 16), P(0, 16), P(0, 16), None},
        {16, None, None, None, None},
        {17, P(20), P(20), P(38), P(38)},
        {18, P(9, 3), P(9, 3), P(25, 3), P(25, 3)},
        {19, None, None, P(44, 1, 0x7F), P(44, 1, 0x7F)},
        {20, None, None, P(44, 1, 0x80), P(44, 1, 0x80)},
        {22, P(4), P(4), P(20), P(20)},
        {23, P(12), P(12), P(28), P(28)},
        {24, P(5, 2), P(5, 2), P(21, 2), P(21, 2)},
        {25, None, None, None, None},
        {26, P(27, 2), P(27, 2), P(45, 2), P(45, 2)},
        {27, P(29, 2), P(29, 2), P(47, 2), P(47, 2)},
        {28, None, None, None, None},
        {29, P(24, 2), P(24, 2), P(42, 2), P(42, 2)},
        {30, P(23, 1, 0x20), P(23, 1, 0x20), P(41, 1, 0x20), P(41, 1, 0x20)},
        {31, P(0, 4), P(44, 4), P(16, 4), P(16, 4)},
        {32, P(0, 1, 0x80), P(44, 1, 0x80), P(16, 1, 0x80), P(16, 1, 0x80)},
        {33, P(13, 3), P(13, 3), P(29, 3), P(29, 3)},
        {34, None, None, P(33), P(33)},
        {35, P(31), P(31), P(49, 2), P(49, 2)},
        {36, None, None, P(51, 1, 0x80), P(51, 1, 0x80)},
        {37, None, None, P(51, 1, 0x40), P(51, 1, 0x40)},
        {38, None, None, P(51, 1, 0x1F), P(51, 1, 0x1F)},
        {39, P(23, 1, 0x07), P(23, 1, 0x07), P(41, 1, 0x07), P(41, 1, 0x07)},
        {40, None, None, None, None},
    };
    for (const Row& row : rows) {
        const std::pair<const Place*, std::pair<uint8_t, bool>> columns[] = {
            {&row.v0, {0, false}}, {&row.v0Initialised, {0, true}}, {&row.v1, {1, false}}, {&row.v3, {3, false}}};
        for (const auto& [want, layout] : columns) {
            const std::optional<ItemPlace> got = PlaceOf(layout.first, layout.second, row.item);
            const std::string where = "item " + std::to_string(row.item) + " on layout " +
                                      std::to_string(layout.first) + (layout.second ? " initialised" : "");
            if (want->address < 0) {
                EXPECT_FALSE(got) << where;
                continue;
            }
            ASSERT_TRUE(got) << where;
            EXPECT_EQ(got->address, static_cast<uint32_t>(want->address)) << where;
            EXPECT_EQ(got->length, want->length) << where;
            EXPECT_EQ(got->mask, want->mask) << where;
        }
    }
    // Item 11's high nibble.
    EXPECT_EQ(PlaceOf(1, false, 11, true)->mask, 0xF0);
}

// What one write keeps inside its 16-byte page and what one read may carry: 20 bytes at 7 give 9, at 12 give
// 4; a read at 8000 carries at most 192 bytes (the room to 8192), at 100 at most 252.
TEST(Logger3Memory, WritesKeepToTheirPageAndReadsToTheRoomBeforeEachEightK) {
    EXPECT_EQ(WriteSpan(7, 20), 9u);
    EXPECT_EQ(WriteSpan(12, 20), 4u);
    EXPECT_EQ(WriteSpan(0, 20), 9u);
    EXPECT_EQ(WriteSpan(12, 3), 3u);
    EXPECT_EQ(WriteSpan(2047, 9), 1u);
    EXPECT_EQ(ReadRoom(8000), 192u);
    EXPECT_EQ(ReadRoom(100), 252u);
    EXPECT_EQ(ReadRoom(8191), 1u);
    EXPECT_EQ(ReadRoom(8192), 252u);
}

TEST(Logger3Memory, SerialNumbersPasswordsAndTimeZonesHaveTheirForms) {
    // M and V forms: two decimal digits (binary), two hex digits, four digits high byte first; V sets bit 7.
    const std::array<uint8_t, 4> m = *SerialBytes(Text("M12AB3456"));
    EXPECT_EQ(HexOf(Bytes(m.begin(), m.end())), "0C AB 0D 80");
    const std::array<uint8_t, 4> v = *SerialBytes(Text("V07C31234"));
    EXPECT_EQ(HexOf(Bytes(v.begin(), v.end())), "87 C3 04 D2");
    EXPECT_EQ(SerialText(v, 0), "V07C31234");
    EXPECT_EQ(SerialText(v, 1), "M07C31234");
    for (const char* bad : {"X12AB3456", "M1AAB3456", "M12ab3456", "M12AB345", "M12AB34567", "M12AG3456"}) {
        EXPECT_FALSE(SerialBytes(Text(bad))) << bad;
    }

    struct Password {
        const char* digits;
        const char* bytes;
    };
    for (const Password& p : {Password{"1234", "12 34"}, Password{"12", "12 FF"}, Password{"1", "1F FF"},
                              Password{"", "FF FF"}, Password{"987", "98 7F"}}) {
        const std::array<uint8_t, 2> packed = PackedPassword(Text(p.digits));
        EXPECT_EQ(HexOf(Bytes(packed.begin(), packed.end())), p.bytes) << p.digits;
        EXPECT_EQ(PasswordDigits(packed), std::string(p.digits));
    }
    EXPECT_FALSE(PasswordDigits(Hex("A5 00")));
    EXPECT_EQ(PasswordDigits(Hex("F1 23")), "");

    // Half hours west of UTC: UTC+5:30 is -11 (0x35), -30 is 0x22, 31 is 0x1F.
    EXPECT_EQ(ZoneBits(-11), 0x35);
    EXPECT_EQ(ZoneBits(-30), 0x22);
    EXPECT_EQ(ZoneBits(31), 0x1F);
    EXPECT_EQ(ZoneBits(0), 0x00);

    // Status ids and their bits; id 3 has none.
    const std::pair<unsigned, uint8_t> ids[] = {{0, 0x80}, {1, 0x04}, {2, 0x20}, {4, 0x01},
                                                {5, 0x40}, {6, 0x10}, {7, 0x08}};
    for (const auto& [id, mask] : ids) {
        EXPECT_EQ(StatusBitMask(id), mask) << id;
    }
    EXPECT_EQ(StatusBitMask(4, true), 0x02);
    EXPECT_FALSE(StatusBitMask(3));
    EXPECT_FALSE(StatusBitMask(8));
}

// The description: layout 0 at 32 as it is, or with item 39 set its first 12 bytes at 32 and its last four
// reversed at 0-3; layouts 1 and 2 the text reversed from byte 0 (its last character first) and a zero behind a
// shorter one; none above layout 2. The serial number moves to 44
// with item 39 set on layout 0.
TEST(Logger3Memory, TheDescriptionAndSerialNumberLieWhereTheLayoutKeepsThem) {
    Logger3Settings s;
    s.description = Text("Dairy chiller 12");
    s.serial = SerialBytes(Text("V07C31234"));

    s.minor = 0;
    const Logger3Memory plain(s, std::nullopt);
    EXPECT_EQ(Slice(plain.Image(), 32, 16), Text("Dairy chiller 12"));
    EXPECT_EQ(HexOf(Slice(plain.Image(), 0, 4)), "87 C3 04 D2");
    EXPECT_EQ(plain.Description(), "Dairy chiller 12");
    EXPECT_EQ(plain.SerialNumber(), "V07C31234");

    s.initialised = 1;
    const Logger3Memory moved(s, std::nullopt);
    EXPECT_EQ(Slice(moved.Image(), 32, 12), Text("Dairy chille"));
    EXPECT_EQ(Slice(moved.Image(), 0, 4), Text("21 r"));
    EXPECT_EQ(HexOf(Slice(moved.Image(), 44, 4)), "87 C3 04 D2");
    EXPECT_EQ(moved.ItemValue(39), 1u);
    EXPECT_EQ(moved.Description(), "Dairy chiller 12");

    s.initialised.reset();
    s.minor = 1;
    s.description = Text("Walk-in");
    const Logger3Memory reversed(s, std::nullopt);
    EXPECT_EQ(HexOf(Slice(reversed.Image(), 0, 16)), "6E 69 2D 6B 6C 61 57 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(reversed.Description(), "Walk-in");
    // Read up to the first zero: what lies behind it is no part of the text; sixteen bytes need no zero.
    Logger3Memory behind = reversed;
    ASSERT_TRUE(behind.StoreItemBytes(15, Text(std::string("9 rellihC\0klaW-x", 16))));
    EXPECT_EQ(behind.Description(), "Chiller 9");
    ASSERT_TRUE(behind.StoreDescription(Text("Walk-in freezer2")));
    EXPECT_EQ(HexOf(Slice(behind.Image(), 0, 4)), "32 72 65 7A");
    EXPECT_EQ(behind.Description(), "Walk-in freezer2");
    EXPECT_EQ(HexOf(Slice(reversed.Image(), 16, 4)), "87 C3 04 D2");
    EXPECT_EQ(reversed.SerialNumber(), "M07C31234");
    EXPECT_EQ(reversed.ItemValue(39), 1u);

    s.minor = 3;
    EXPECT_EQ(CheckLogger3Settings(s, std::nullopt), "item 15 has no place on layout 3");
}

// Unwrapped, the readings follow the header and item 12 counts them; wrapped, the ring of the capacity holds
// one less, the oldest one byte after the write position (item 12), and status id 7 (bit 3) is set.
TEST(Logger3Memory, ReadingsFollowTheHeaderOrWrapAroundTheirRing) {
    Logger3Settings s;
    s.minor = 1;
    s.readings = {10, 11, 12, 13};
    const Logger3Memory flat(s, std::nullopt);
    EXPECT_EQ(HexOf(Slice(flat.Image(), 23, 2)), "00 04");
    EXPECT_EQ(HexOf(Slice(flat.Image(), 52, 5)), "0A 0B 0C 0D 00");
    EXPECT_EQ(flat.Readings(), s.readings);
    EXPECT_FALSE(flat.Wrapped());

    s.minor = 3;
    s.readings.clear();
    for (int i = 0; i < 2100; ++i) {
        s.readings.push_back(static_cast<uint8_t>(i * 7));
    }
    s.wrapPosition = 700;
    const Logger3Memory ring(s, std::nullopt);
    EXPECT_EQ(HexOf(Slice(ring.Image(), 23, 2)), "02 BC");
    EXPECT_EQ(ring.Image()[28] & 0x08, 0x08);
    // 1995 readings held: the oldest kept is reading 105, at 52 + 701; the newest (2099) at 52 + 699; the
    // byte at the write position holds reading 104.
    EXPECT_EQ(ring.Image()[52 + 701], static_cast<uint8_t>(105 * 7));
    EXPECT_EQ(ring.Image()[52 + 699], static_cast<uint8_t>(2099 * 7));
    EXPECT_EQ(ring.Image()[52 + 700], static_cast<uint8_t>(104 * 7));
    EXPECT_EQ(ring.Readings(), std::vector<uint8_t>(s.readings.begin() + 105, s.readings.end()));

    // Fewer readings than the ring holds: the newest are placed, the places before them stay 0.
    s.readings = {1, 2, 3};
    const Logger3Memory few(s, std::nullopt);
    const std::vector<uint8_t> held = few.Readings();
    ASSERT_EQ(held.size(), 1995u);
    EXPECT_EQ(held[1991], 0);
    EXPECT_EQ((std::vector<uint8_t>(held.end() - 3, held.end())), (std::vector<uint8_t>{1, 2, 3}));

    // Unwrapped readings past the capacity are refused by the check; a write position past the ring too.
    s.wrapPosition = 1996;
    EXPECT_NE(CheckLogger3Settings(s, std::nullopt).find("write position"), std::string::npos);
    s.wrapPosition.reset();
    s.readings.assign(1997, 0);
    EXPECT_NE(CheckLogger3Settings(s, std::nullopt).find("1996 readings"), std::string::npos);
}

// Times are 24-bit minute counts from 1990 + item 17; the last reading's time (item 18) follows from the first
// (item 33), the readings held and the interval. A clock from 2021-11-24 20:16 on no longer fits from 1990: the
// year offset becomes the earliest year less 1990.
TEST(Logger3Memory, TimesCountMinutesFromTheYearOffset) {
    Logger3Settings s;
    s.minor = 2;
    s.interval = 15;
    s.yearOffset = 30;
    s.first = CalendarDate{2020, 1, 2, 0, 30, 0};
    s.readings = {1, 2, 3, 4, 5};
    const Logger3Memory memory(s, std::nullopt);
    // 1 day and 30 minutes: 1470 (00 05 BE); the last reading 4 x 15 minutes later: 1530 (00 05 FA).
    EXPECT_EQ(HexOf(Slice(memory.Image(), 29, 3)), "00 05 BE");
    EXPECT_EQ(HexOf(Slice(memory.Image(), 25, 3)), "00 05 FA");
    EXPECT_EQ(memory.Image()[38], 30);
    EXPECT_EQ(memory.Image()[20], 15);
    // The limit defaults to the capacity.
    EXPECT_EQ(HexOf(Slice(memory.Image(), 21, 2)), "07 CC");

    EXPECT_EQ(MinuteCount(CalendarDate{2021, 11, 24, 20, 15, 59}, 0), 0xFFFFFFu);
    EXPECT_FALSE(MinuteCount(CalendarDate{2021, 11, 24, 20, 16, 0}, 0));
    Logger3Settings late;
    late.first = CalendarDate{2026, 12, 1, 0, 0, 0};
    EXPECT_EQ(YearOffsetFor(late, CalendarDate{2026, 12, 16, 0, 0, 0}), 36);
    EXPECT_EQ(YearOffsetFor(Logger3Settings{}, CalendarDate{2020, 1, 1, 0, 0, 0}), 0);
    late.yearOffset = 0;
    EXPECT_NE(CheckLogger3Settings(late, std::nullopt).find("first lies outside"), std::string::npos);
}

// Items stored by number: negative values in two's complement, item 35 in twelve bits low byte first on
// layouts above 0, the time zone with its sign; numbers read back through the same table.
TEST(Logger3Memory, ItemsAreStoredAndReadByTheirPlaces) {
    Logger3Settings s;
    s.minor = 1;
    s.zoneHalfHours = -11;
    s.sensor = 5;
    s.password = Text("1234");
    s.items = {
        {26, false, -180, {}}, {35, false, 0x123, {}}, {11, true, 7, {}}, {29, false, std::nullopt, Hex("A5 00")}};
    Logger3Memory memory(s, std::nullopt);
    EXPECT_EQ(HexOf(Slice(memory.Image(), 45, 2)), "FF 4C");
    EXPECT_EQ(HexOf(Slice(memory.Image(), 49, 2)), "23 01");
    EXPECT_EQ(memory.ItemValue(35), 0x123u);
    EXPECT_EQ(memory.Image()[32], 0x75);
    EXPECT_EQ(memory.Image()[51], 0xB5);
    EXPECT_EQ(memory.ZoneHalfHours(), -11);
    // The item line wins over the password: digits above 9 read as none.
    EXPECT_FALSE(memory.Password());
    EXPECT_TRUE(memory.StoreItemBytes(29, Hex("43 21")));
    EXPECT_EQ(memory.Password(), "4321");
    EXPECT_FALSE(memory.StoreItem(16, 1));
    EXPECT_TRUE(memory.StoreItem(38, 0x15));
    EXPECT_EQ(memory.ZoneHalfHours(), -11);

    Logger3Settings v0;
    v0.minor = 0;
    v0.items = {{0, false, 1, {}}};
    EXPECT_EQ(CheckLogger3Settings(v0, std::nullopt), "item 0 has no place on layout 0");
    v0.items.clear();
    v0.zoneHalfHours = 2;
    EXPECT_EQ(CheckLogger3Settings(v0, std::nullopt), "item 38 has no place on layout 0");
}

// The status block: A0, seconds and the clock's minute count, the start count, 00, the version, the model id
// with the status bits, the raw values.
TEST(Logger3Memory, TheStatusPayloadCarriesClockStartVersionAndRawValues) {
    Logger3Settings s;
    s.major = 2;
    s.minor = 3;
    s.modelId = 4;
    s.yearOffset = 30;
    const Logger3Memory memory(s, std::nullopt);
    // 2024-03-05 10:07:09 is minute 2196607 (21 84 7F) from 2020.
    const int64_t clock = CalendarSeconds(CalendarDate{2024, 3, 5, 10, 7, 9});
    EXPECT_EQ(HexOf(StatusPayload(memory, clock, 0x218478, 2, {0x9C, 0x01})), "A0 09 21 84 7F 21 84 78 00 23 42 9C 01");
}

} // namespace
} // namespace kx::tools::logger3
