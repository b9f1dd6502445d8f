// The type-2 decode's channel table from the configuration page, its completion after the last block, and
// the summaries: readings per channel, the reading summaries, the part number and the logger's clock.
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2DecodeTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::type2test {
namespace {

constexpr uint32_t Slot(uint32_t k) {
    return 66 + 108 * k;
}

// The configuration page with a channel table: per channel the stored code, the sensor code and items 26,
// 27 and 29 in tenths, eight bytes from `table`.
struct TableRow {
    uint8_t code;
    uint8_t sensor;
    int16_t item26;
    int16_t item27;
    uint16_t item29;
};
ByteBuffer ConfigurationPage(uint32_t table, std::initializer_list<TableRow> rows, uint8_t optionByte = 0) {
    ByteBuffer page = MemoryBlock(3, 0x7560, 128);
    uint32_t at = table;
    for (const TableRow& row : rows) {
        At(page, at) = row.code;
        At(page, at + 1) = row.sensor;
        platform::StoreLE16(&At(page, at + 2), static_cast<uint16_t>(row.item27));
        platform::StoreLE16(&At(page, at + 4), static_cast<uint16_t>(row.item26));
        platform::StoreLE16(&At(page, at + 6), row.item29);
        at += 8;
    }
    if (optionByte != 0) {
        At(page, 0x7582) = optionByte; // layout 3: item 13 in bit 0
    }
    return page;
}

struct TableDecoder : Decoder {
    explicit TableDecoder(Versions versions) : Decoder(versions) {
        for (int i = 0; i < 4; ++i) {
            records.emplace_back(kChannelRecordSize);
            records.back().SetU16(Slot(3) + 2, 1); // the temperatures asked for in Celsius
        }
        for (CallerRecord& r : records) {
            pointers.push_back(r.get());
        }
        request.channels = pointers.data();
        request.channelCount = 4;
    }
    std::vector<CallerRecord> records;
    std::vector<void*> pointers;
};

TEST(Type2DecodeSummary, TheLayoutTwoChannelTableRebuildsTheChannels) {
    TableDecoder d({2, 4, 2, 52});
    // A channel already in the table goes: the page holds the whole table.
    d.state.SetOwned(5, ChannelFactory(d.record.get(), 2, 2).release());
    d.state.SetChannelCount(6);
    const ByteBuffer page = ConfigurationPage(0x756C, {
                                                          {4, 1, 0, 0, 0},   // type 18, sensor code 2
                                                          {5, 0, 0, 0, 0},   // humidity after type 18
                                                          {1, 0, 150, 0, 5}, // type 16, sensor code 3
                                                          {2, 15, 0, 0, 0},  // a sensor code it does not know
                                                      });
    ASSERT_TRUE(d.Decode({page}));
    EXPECT_EQ(d.state.ChannelCount(), 4);
    EXPECT_EQ(d.state.ChannelAt(5), nullptr);
    EXPECT_EQ(d.state.ChannelTypeCode(0), 18);
    EXPECT_EQ(d.state.ChannelTypeCode(1), 24);
    EXPECT_EQ(d.state.ChannelTypeCode(2), 16);
    EXPECT_EQ(d.state.ChannelAt(3), nullptr); // refused: the place stays empty
    const Channel* pairFirst = d.state.ChannelAt(0);
    const Channel* humidity = d.state.ChannelAt(1);
    EXPECT_EQ(pairFirst->Subcode(), 3);
    EXPECT_EQ(pairFirst->SensorCode(), 2);
    EXPECT_EQ(pairFirst->PairMark(), 1);
    EXPECT_EQ(humidity->PairMark(), 0xFFFF);
    EXPECT_TRUE(pairFirst->HasKindValue(1));
    EXPECT_FALSE(pairFirst->HasKindValue(2));
    EXPECT_EQ(humidity->DisplayCode(), 3);
    EXPECT_EQ(pairFirst->DisplayCode(), 18);
    EXPECT_EQ(d.records[0].U16(12), 1);
    EXPECT_EQ(d.records[0].U16(8) & 0x03FC, 3 << 2);
    EXPECT_EQ(d.records[1].U16(6), 2);
    EXPECT_EQ(d.records[1].U16(12), 1);
    // The temperature channel's limits and third value, in tenths in the page.
    EXPECT_EQ(d.records[2].U16(6), 8);
    EXPECT_EQ(d.records[2].U16(Slot(3) + 2), 1);
    EXPECT_DOUBLE_EQ(d.records[2].F64(Slot(3) + 28), 15.0);
    EXPECT_DOUBLE_EQ(d.records[2].F64(Slot(3) + 20), 0.0);
    EXPECT_DOUBLE_EQ(d.records[2].F64(Slot(3) + 36), 0.5);
    // The empty place has an empty record.
    EXPECT_EQ(d.records[3].U16(6), 0);
    EXPECT_EQ(d.records[3].U16(4), 0);
    EXPECT_EQ(d.records[3].U16(Slot(3) + 2), 0);
}

TEST(Type2DecodeSummary, StoredCodesByFirmware) {
    struct Case {
        const char* name;
        Versions versions;
        uint32_t table;
        uint8_t code;
        uint16_t typeCode; // 0: no channel
    };
    const Case cases[] = {
        {"6 on firmware 2 is humidity", {2, 4, 2, 52}, 0x756C, 6, 24},
        {"8 on firmware 2 is type 16", {2, 4, 2, 52}, 0x756C, 8, 16},
        {"11 on firmware 2 is none", {2, 4, 2, 52}, 0x756C, 11, 0},
        {"6 on firmware 3 is type 16", {2, 4, 3, 1}, 0x75C0, 6, 16},
        {"7 on firmware 3 is none", {2, 4, 3, 1}, 0x75C0, 7, 0},
        {"11 on firmware 3 is type 17", {2, 4, 3, 1}, 0x75C0, 11, 17},
        {"a code above 24 is none", {2, 4, 2, 52}, 0x756C, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableDecoder d(c.versions);
        // Sensor 1 is a code the temperature channels know in both layouts (3 and 2).
        ASSERT_TRUE(d.Decode({ConfigurationPage(c.table, {{c.code, 1, 0, 0, 0}})}));
        EXPECT_EQ(d.state.ChannelCount(), c.typeCode != 0 ? 1 : 0);
        EXPECT_EQ(d.state.ChannelTypeCode(0), c.typeCode);
    }
}

TEST(Type2DecodeSummary, ItemThirteenPairsTheHumidityChannelWithTheOneBeforeIt) {
    {
        TableDecoder d({2, 4, 3, 1});
        ASSERT_TRUE(d.Decode({ConfigurationPage(0x75C0, {{1, 1, 0, 0, 0}, {5, 0, 0, 0, 0}}, 0x01)}));
        for (uint32_t n = 0; n < 2; ++n) {
            EXPECT_TRUE(d.state.ChannelAt(n)->HasKindValue(1)) << n;
            EXPECT_FALSE(d.state.ChannelAt(n)->HasKindValue(2)) << n;
            EXPECT_EQ(d.records[n].U16(12), 1) << n;
            EXPECT_EQ(d.records[n].U16(14), 1) << n;
        }
    }
    {
        // A humidity channel first has nothing to share a sensor with.
        TableDecoder d({2, 4, 3, 1});
        EXPECT_FALSE(d.Decode({ConfigurationPage(0x75C0, {{5, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}, 0x01)}));
        EXPECT_EQ(d.record->errorCode, kErrorSensors);
    }
}

TEST(Type2DecodeSummary, ReadingsPerChannelAndTheReadingSummaries) {
    for (const uint16_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Decoder d({3, 0, 3, 1});
        CallerRecord clock(kDownloadRecordSize);
        clock.SetU16(8, 1); // the caller wants the readings of channel 0 only
        clock.SetU16(10, 0);
        CallerRecord settings(kMemoryRecordSize);
        Bytes chain(2 * 40, 0xAB);
        platform::StoreLE32(chain.data(), 40);
        platform::StoreLE32(chain.data() + 40, 40);
        d.request.download = clock.get();
        d.request.memory = settings.get();
        d.request.status = chain.data();
        d.request.statusLayout = mode;
        d.request.channelMask = 3;
        d.request.channelCount = 2;
        d.model.SetStatusWord(0x0100); // wrapped
        ChannelFields a;
        ChannelFields b;
        b.type = 17;
        ByteBuffer reply = StatusReply(
            Join({Entry(9, {0x00, 0x03}), Entry(111, {1, 12}), Entry(5, {0x10, 0x03}),
                  Entry(4, {0x00, 0x00, 0x12, 0x15, 0x06, 0x00}), Entry(11, {0x00, 0x00, 0x11, 0x15, 0x06, 0x00}),
                  Entry(81, a.Data(true)), Entry(82, b.Data(true))}));
        d.model.OnReply(reply, nullptr);
        d.model.SetStatusWord(0x0100);
        ASSERT_TRUE(d.Decode({reply}));
        // Two enabled 12-bit channels in a wrapped memory of 240000 bits.
        EXPECT_EQ(clock.U32(12), 240000u / 24u - 1u);
        EXPECT_EQ(clock.U32(8), 3u);
        EXPECT_EQ(settings.U32(34), 240000u / 24u);
        EXPECT_EQ(platform::LoadLE32(chain.data() + 4), 9999u);
        EXPECT_EQ(platform::LoadLE32(chain.data() + 44), 0u); // not asked for
        const uint32_t at = mode == 2 ? 10 : 16;
        // The first reading: 9998 ten-minute intervals before 11:00 on 15 June.
        EXPECT_EQ(platform::LoadLE16(chain.data() + at + 2), platform::LoadLE16(clock.bytes.data() + 22));
        EXPECT_EQ(platform::LoadLE16(chain.data() + at + 6), clock.U16(26));
        EXPECT_EQ(platform::LoadLE16(chain.data() + 40 + at + 8), clock.U16(28));
        if (mode == 0) {
            EXPECT_EQ(platform::LoadLE32(chain.data() + 8), 600u);
            EXPECT_EQ(platform::LoadLE32(chain.data() + 48), 600u);
            EXPECT_EQ(platform::LoadLE16(chain.data() + 54), 0);
        } else {
            EXPECT_EQ(chain[8], 0xAB); // mode 2 keeps no interval there
        }
    }
}

TEST(Type2DecodeSummary, TheLoggersClockGoesOnSinceItsStatusReply) {
    platform::FakeWallClock wall(1718452800); // 2024-06-15 12:00:00 UTC
    platform::ScopedWallClock scoped(wall);
    Decoder d({3, 0, 3, 1});
    CallerRecord status(kInformationRecordSize);
    d.request.information = status.get();
    ByteBuffer reply = StatusReply(Entry(4, {0x30, 0x15, 0x09, 0x15, 0x06, 0x00})); // 09:15:30
    d.model.OnReply(reply, nullptr);
    wall.Set(1718452800 + 95); // the decode runs a minute and 35 seconds later
    ASSERT_TRUE(d.Decode({reply}));
    EXPECT_EQ(status.U16(28), 2024);
    EXPECT_EQ(status.U16(36), 9);
    EXPECT_EQ(status.U16(38), 17);
    EXPECT_EQ(status.U16(40), 5);
}

TEST(Type2DecodeSummary, ThePartNumberNamesTheChannels) {
    Decoder d({3, 0, 3, 1});
    CallerRecord longForm(kInformationRecordSize);
    CallerRecord shortForm(200);
    ChannelFields a;
    a.name = "Air";
    const ByteBuffer reply = StatusReply(Join({Entry(111, {1, 12}), Entry(81, a.Data(true))}));
    d.request.information = longForm.get();
    ASSERT_TRUE(d.Decode({reply}));
    const std::string name = longForm.Text(196);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.find("Air"), std::string::npos) << name;
    d.request.information = shortForm.get();
    ASSERT_TRUE(d.Decode({reply}));
    EXPECT_EQ(shortForm.Text(100), name);
}

} // namespace
} // namespace kx::type2test
