// The type-2 decode's rows of the readings memory: how many readings a channel holds follows the row layout the
// readings download reads (whole bytes per channel below version 3), and the reading summaries the decode
// fills are exactly those of the channels the request selects.
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type2/Type2DecodeTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::type2test {
namespace {

// Three logged channels (types 16, 17, 19) of the given sample width code, logging every ten minutes, the memory
// wrapped, the last reading at 11:00 on 15 June.
ByteBuffer ThreeChannels(bool wide, Bytes width) {
    ChannelFields a;
    ChannelFields b;
    b.type = 17;
    ChannelFields c;
    c.type = 19;
    return StatusReply(
        Join({Entry(9, {0x00, 0x3F}), Entry(111, width), Entry(5, {0x10, 0x03}),
              Entry(4, {0x00, 0x00, 0x12, 0x15, 0x06, 0x00}), Entry(11, {0x00, 0x00, 0x11, 0x15, 0x06, 0x00}),
              Entry(81, a.Data(wide)), Entry(82, b.Data(wide)), Entry(83, c.Data(wide))}));
}

struct RowsDecoder : Decoder {
    explicit RowsDecoder(Versions versions)
        : Decoder(versions), clock(kDownloadRecordSize), settings(kMemoryRecordSize) {
        clock.SetU16(8, 0x7);
        clock.SetU16(10, 0);
        request.download = clock.get();
        request.memory = settings.get();
        for (int i = 0; i < 3; ++i) {
            records.emplace_back(kChannelRecordSize);
        }
        for (CallerRecord& r : records) {
            pointers.push_back(r.get());
        }
        request.channels = pointers.data();
        request.channelCount = 3;
    }
    bool DecodeWrapped(ByteBuffer reply) {
        model.SetStatusWord(0x0100);
        model.OnReply(reply, nullptr);
        model.SetStatusWord(0x0100);
        return Decode({reply});
    }
    uint32_t Capacity() {
        uint32_t bits = 0;
        model.QueryCapability(43, &bits);
        return bits;
    }
    CallerRecord clock;
    CallerRecord settings;
    std::vector<CallerRecord> records;
    std::vector<void*> pointers;
};

TEST(Type2DecodeRows, ReadingsPerChannelFollowTheRowLayout) {
    struct Case {
        const char* name;
        Versions versions;
        Bytes width; // tag 111
        uint32_t rowBits;
    };
    const Case cases[] = {
        {"version 2.6, 8 bits: a byte each", {2, 6, 3, 1}, {0, 0}, 24},
        {"version 2.6, 10 bits: two bytes each", {2, 6, 3, 1}, {2, 0}, 48},
        {"version 2.6, 12 bits: two bytes each", {2, 6, 3, 1}, {1, 0}, 48},
        {"version 3.1, 10 bits packed", {3, 1, 3, 1}, {2, 10}, 30},
        {"version 3.1, 12 bits packed", {3, 1, 3, 1}, {1, 12}, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsDecoder d(c.versions);
        ASSERT_TRUE(d.DecodeWrapped(ThreeChannels(c.versions.major >= 3, c.width))) << std::hex << d.record->errorCode;
        const uint32_t capacity = d.Capacity();
        ASSERT_GT(capacity, 0u);
        const uint32_t readings = capacity / c.rowBits - 1;
        EXPECT_EQ(d.clock.U32(12), readings);
        EXPECT_EQ(d.settings.U32(34), capacity / c.rowBits);
        // The first reading lies (R - 1) ten-minute intervals before the last one, 11:00 on 15 June.
        const uint32_t minutesBack = (readings - 1) * 10 % 1440;
        EXPECT_EQ(d.clock.U16(20 + 8) * 60 + d.clock.U16(20 + 10), (11 * 60 + 1440 - minutesBack) % 1440)
            << "hour and minute of the first reading";
    }
}

// The reading-summary chain holds one record per selected channel: a chain of one record for a request with
// every channel record is walked no further, the logging interval included.
TEST(Type2DecodeRows, TheIntervalGoesOnlyIntoTheSelectedChannelsSummaries) {
    for (const uint32_t selected : {0u, 1u, 2u}) {
        SCOPED_TRACE(selected);
        RowsDecoder d({3, 1, 3, 1});
        std::vector<uint8_t> chain(40, 0xAB); // exactly one record: a walk past it leaves the allocation
        platform::StoreLE32(chain.data(), 40);
        d.request.status = chain.data();
        d.request.statusLayout = 0;
        d.request.channelMask = 1u << selected;
        ASSERT_TRUE(d.DecodeWrapped(ThreeChannels(true, {1, 12}))) << std::hex << d.record->errorCode;
        EXPECT_EQ(platform::LoadLE32(chain.data() + 8), 600u) << "the interval in seconds";
        EXPECT_EQ(platform::LoadLE32(chain.data() + 4), d.clock.U32(12)) << "the channel's readings";
    }
}

} // namespace
} // namespace kx::type2test
