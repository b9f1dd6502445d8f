#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelHumidity.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace type2test;

// 10 March 2025 12:00:00 UTC.
constexpr int64_t kNow = 1741608000;

// A caller's record of `size` bytes with its size in front.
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

// The slot of a data type inside a channel record.
uint32_t Slot(uint16_t dataType) {
    uint32_t index = 0;
    while (dataType > 1 && (dataType & 1u) == 0) {
        dataType >>= 1;
        ++index;
    }
    return 66 + 108 * index;
}

// A logged channel record of a data type: decimal exponent, bits, limits and third value in its slot.
Record ChannelRecord(uint16_t dataType, int16_t exponent, double high, double low, double third,
                     const char* name = "Room", const char* unit = "C", uint16_t scale = 1) {
    Record r(1876);
    r.U16(4, dataType);
    r.U16(6, dataType);
    r.U8(8, 1);
    r.U16(16, static_cast<uint16_t>(exponent));
    r.U16(18, 8);
    const uint32_t slot = Slot(dataType);
    r.U16(slot + 2, scale);
    r.F64(slot + 28, high);
    r.F64(slot + 20, low);
    r.F64(slot + 36, third);
    r.F64(slot + 60, -40.0);
    r.F64(slot + 68, 85.0);
    r.Text(1804, name);
    r.Text(1852, unit);
    return r;
}

// What one encoding queued: the tag writes by code (their payloads), in order, and the page writes.
struct Queued {
    std::vector<uint8_t> order;
    std::map<uint8_t, Bytes> tags;
    std::map<uint32_t, Bytes> pages;  // by address: the 128 bytes written
    std::map<uint32_t, Bytes> blocks; // memory blocks kept as they are (a data file's), by address
};

Queued Collect(BlockListSet& lists) {
    Queued q;
    for (const ByteBuffer& block : lists.Requests()) {
        const Bytes data = DataOf(block);
        if (data.size() >= 4 && data[0] == Type2Model::kCommandTagWrite) {
            q.order.push_back(data[2]);
            q.tags[data[2]] = Bytes(data.begin() + 4, data.begin() + 4 + 2 * data[3]);
        } else if (data.size() >= 5 && data[0] == Type2Model::kCommandWrite && block.PayloadOffset() == 5) {
            q.pages[block.address] = Bytes(data.begin() + 5, data.end());
        } else if (block.areaKind != kAreaKeyed) {
            q.blocks[block.address] = data;
        }
    }
    return q;
}

// The set of records, state and images one encoding works on, on a model of the versions given.
class Encoding {
public:
    Encoding(Versions versions, bool serial)
        : model(record_.get()), state(record_.get()), clock_(kNow), useClock_(clock_) {
        if (serial) {
            record_->parameters.kind = kConnectionKindSerial;
        }
        SetVersions(model, versions);
        model.SetSampleWidth(8);
        request.state = &state;
    }

    // A channel of the sensor type at the index: a temperature channel for 16 to 19, a humidity channel for
    // 24 and 25.
    void AddChannel(uint32_t index, uint16_t typeCode) {
        const uint16_t type = typeCode == 24 || typeCode == 25 ? kChannelHumidity : kChannelComposite;
        state.SetOwned(index, ChannelFactory(record_.get(), type, 2).release());
        state.SetChannelTypeCode(index, typeCode);
        state.SetChannelCount(static_cast<uint16_t>(std::max<uint32_t>(state.ChannelCount(), index + 1)));
    }
    void SetChannels(std::vector<Record*> records) {
        pointers_.clear();
        for (Record* r : records) {
            pointers_.push_back(r != nullptr ? r->get() : nullptr);
        }
        request.channels = pointers_.data();
        request.channelCount = static_cast<uint16_t>(pointers_.size());
    }

    bool Run() {
        lists = std::make_unique<BlockListSet>();
        record_->errorCode = 0;
        record_->errorContext[0] = 0;
        return model.EncodeWrites(*lists, request, readSide, writeImage);
    }
    // Keeps what the last encoding queued in the write image, each tag under its code, as the device does once
    // the writes went out.
    void Written() {
        for (const ByteBuffer& block : lists->Requests()) {
            const Bytes data = DataOf(block);
            if (data.size() >= 4 && data[0] == Type2Model::kCommandTagWrite) {
                ByteBuffer entry;
                entry.areaKind = kAreaKeyed;
                entry.address = data[2];
                entry.Append(data.data() + 2, 2 * data[3] + 3);
                writeImage.StoreBlock(entry);
            } else {
                writeImage.StoreBlock(block);
            }
        }
    }
    // Puts a tag entry into the read side as a tag reply leaves it.
    void Holds(uint8_t code, const Bytes& data) {
        readSide.StoreBlock(loggertest::KeyedEntryBlock(kAreaKeyed, Entry(code, data)));
    }

    uint32_t Error() const { return record_->errorCode; }
    std::string Context() const { return record_->errorContext; }
    ConnectionRecord* Connection() const { return record_.get(); }
    platform::FakeWallClock& Clock() { return clock_; }

private:
    ScopedConnection record_;

public:
    Type2Model model;
    Type2DeviceState state;
    InformationRequest request;
    TransferBuffer readSide;
    DeviceMemory writeImage;
    std::unique_ptr<BlockListSet> lists;

private:
    platform::FakeWallClock clock_;
    platform::ScopedWallClock useClock_;
    std::vector<void*> pointers_;
};

constexpr Versions kV25{2, 5, 2, 52};
constexpr Versions kV31{3, 1, 3, 1};

// ---- The interval ----

struct IntervalCase {
    uint32_t seconds;
    bool kept;
    Bytes code;       // the tag-5 payload when kept
    uint32_t nearest; // the interval named when refused
};

class Type2EncodeInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(Type2EncodeInterval, KeptOrRefusedWithTheNearest) {
    const IntervalCase c = GetParam();
    Encoding e(kV31, true);
    e.AddChannel(0, 16);
    Record settings(74);
    settings.U32(20, c.seconds);
    e.request.memory = settings.get();
    if (c.kept) {
        ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
        EXPECT_EQ(Collect(*e.lists).tags[5], c.code);
    } else {
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorBadArgument);
        EXPECT_NE(e.Context().find(std::to_string(c.seconds) + " s"), std::string::npos) << e.Context();
        EXPECT_NE(e.Context().find(std::to_string(c.nearest) + " s"), std::string::npos) << e.Context();
        EXPECT_EQ(e.lists->Requests().Size(), 0u); // nothing is written
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Type2EncodeInterval,
                         ::testing::Values(IntervalCase{300, true, {0x05, 3}, 0},
                                           IntervalCase{86400, true, {0x01, 5}, 0},
                                           IntervalCase{90, true, {0x90, 2}, 0}, IntervalCase{7200, true, {0x02, 4}, 0},
                                           IntervalCase{5940, true, {0x99, 3}, 0}, IntervalCase{150, false, {}, 120},
                                           IntervalCase{6000, false, {}, 5940}, IntervalCase{0, false, {}, 1},
                                           IntervalCase{8553600 + 86400, false, {}, 8553600}));

TEST(Type2Encode, ShortSettingsRecordLeavesTheLoggersInterval) {
    Encoding e(kV31, true);
    e.AddChannel(0, 16);
    e.Holds(5, {0x15, 3});
    Record settings(20); // ends before the interval
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    EXPECT_EQ(Collect(*e.lists).tags[5], (Bytes{0x15, 3}));
}

// ---- The channel configuration record ----

struct ChannelCase {
    const char* name;
    uint16_t dataType;
    int16_t exponent;
    double high, low, third;
    uint8_t exponentNibble;
    uint16_t highRaw, lowRaw, thirdRaw;
};

class Type2EncodeChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(Type2EncodeChannel, ScaledByOneClampedExponentAndHeldAtTheEnds) {
    const ChannelCase c = GetParam();
    Encoding e(kV31, true);
    e.AddChannel(0, c.dataType == 2 ? 24 : 16);
    Record channel = ChannelRecord(c.dataType, c.exponent, c.high, c.low, c.third);
    e.SetChannels({&channel});
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Bytes payload = Collect(*e.lists).tags[81];
    ASSERT_GE(payload.size(), 26u);
    EXPECT_EQ(payload[2], c.exponentNibble);
    EXPECT_EQ(platform::LoadBE16(&payload[4]), c.highRaw);
    EXPECT_EQ(platform::LoadBE16(&payload[6]), c.lowRaw);
    EXPECT_EQ(platform::LoadBE16(&payload[8]), c.thirdRaw);
    // The name and the unit follow the 26 fixed bytes, each counted.
    EXPECT_EQ(payload[26], 4u);
    EXPECT_EQ(std::string(payload.begin() + 27, payload.begin() + 31), "Room");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type2EncodeChannel,
    ::testing::Values(
        // Humidity limits are kept within 0 to 100 %: 120 with one decimal is 1000, a negative one 0.
        ChannelCase{"HumidityAbove", 2, 1, 120.0, -5.0, 2.0, 0x01, 1000, 0, 20},
        // A third value that rounds to 0 is stored as 1.
        ChannelCase{"ThirdRoundsToZero", 2, 1, 50.0, 10.0, 0.04, 0x01, 500, 100, 1},
        // Raw counts: an exponent beyond 7 is 7 for the byte and for the values, which then stop at 32767.
        ChannelCase{"ExponentAbove", 1, 10, 12.0, -12.0, 1.0, 0x07, 0x7FFF, 0x8000, 0xFFFF},
        // An exponent below -8 is -8 (nibble 8) for both.
        ChannelCase{"ExponentBelow", 1, -12, 5e9, -5e9, 3e9, 0x08, 50, static_cast<uint16_t>(-50), 30},
        // Values beyond 16 bits are held at the ends, not wrapped.
        ChannelCase{"Saturated", 1, 0, 100000.0, -100000.0, 70000.0, 0x00, 0x7FFF, 0x8000, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The start time and the clock ----

TEST(Type2Encode, StartYearFourYearsAfterTheClockOnASerialLine) {
    for (const bool serial : {true, false}) {
        Encoding e(kV31, serial);
        e.AddChannel(0, 16);
        Record status(264);
        status.U16(24, 2 << 4); // clock from UTC now
        status.Date(28, 2025, 3, 10, 12, 0);
        Record settings(74);
        settings.U32(20, 60);
        settings.U8(24, 0x08); // explicit start
        settings.Date(38, 2029, 3, 10, 12, 0);
        Record clock(56);
        clock.U16(20, 2025);
        e.request.information = status.get();
        e.request.memory = settings.get();
        e.request.download = clock.get();
        if (serial) {
            EXPECT_FALSE(e.Run());
            EXPECT_EQ(e.Error(), kErrorValueMismatch);
        } else {
            ASSERT_TRUE(e.Run()) << std::hex << e.Error();
            // The start goes in the clock form: 12:00:00, day 10 with 2029 % 4 = 1 in bits 6-7, March.
            EXPECT_EQ(Collect(*e.lists).tags[6], (Bytes{0x00, 0x00, 0x12, 0x50, 0x03, 0x00}));
        }
    }
}

// The clock by the status record's start mode on a serial line: kept (0), local time (1), UTC (2), the
// record's own (3); the model's clock offset is what the logger's clock is set ahead of UTC.
struct ClockCase {
    uint16_t mode;
    bool sent;
    int32_t offset;
};

class Type2EncodeClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Type2EncodeClock, ChosenByTheStartMode) {
    const ClockCase c = GetParam();
    Encoding e(kV31, true);
    e.Clock().SetZone(-60); // local time one hour ahead of UTC
    e.AddChannel(0, 16);
    e.model.SetClockOffset(77);
    Record status(264);
    status.U16(24, static_cast<uint16_t>(c.mode << 4));
    status.Date(28, 2025, 3, 10, 13, 30); // 90 minutes ahead
    e.request.information = status.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    EXPECT_EQ(q.tags.count(4) != 0, c.sent);
    EXPECT_EQ(q.tags.count(29) != 0, c.sent);
    EXPECT_EQ(e.model.ClockOffset(), c.offset);
    if (c.sent) {
        EXPECT_EQ(q.tags.at(29), (Bytes{0x07, 0xE9}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Type2EncodeClock,
                         ::testing::Values(ClockCase{0, false, 77}, ClockCase{1, true, 3600}, ClockCase{2, true, 0},
                                           ClockCase{3, true, 5400}));

// Start mode 0 leaves the logger's clock running, but the offset still follows it: the logger's clock as last
// read (10 minutes ahead of UTC now), not an offset kept from before.
TEST(Type2Encode, KeptClockStillSetsTheClockOffset) {
    Encoding e(kV31, true);
    e.AddChannel(0, 16);
    e.model.SetClockOffset(77);
    const SystemTime loggerClock{2025, 3, 1, 10, 12, 10, 0, 0};
    ASSERT_TRUE(e.model.SetCapability(37, &loggerClock));
    Record status(264);
    status.U16(24, 0);
    e.request.information = status.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    EXPECT_EQ(q.tags.count(4), 0u);
    EXPECT_EQ(e.model.ClockOffset(), 600);
}

// ---- The logging mode, the stop option, the sample-width byte and the start ----

// Tag 21 by the logging-settings record: 0, 0 for byte 10 bit 0, else by the product line; carried over
// without the record.
TEST(Type2Encode, LoggingModeByTheProductLine) {
    struct KeepProductLine {
        uint32_t line = GetApplicationContext().ProductLine();
        ~KeepProductLine() { GetApplicationContext().SetProductLine(line); }
    } keep;
    const struct {
        bool withSettings;
        uint8_t byte10;
        uint32_t productLine;
        Bytes payload;
    } cases[] = {
        {true, 0x01, 1, {0, 0}},    {true, 0x00, 1, {3, 64}},       {true, 0x00, 2, {3, 64}}, {true, 0x00, 9, {2, 112}},
        {true, 0x02, 13, {2, 112}}, {false, 0x00, 1, {0x05, 0x06}}, // the logger's own, carried over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.withSettings << " " << int(c.byte10) << " " << c.productLine);
        GetApplicationContext().SetProductLine(c.productLine);
        Encoding e(kV31, true);
        e.AddChannel(0, 16);
        e.Holds(21, {0x05, 0x06});
        Record settings(74);
        settings.U32(20, 60);
        settings.U8(10, c.byte10);
        if (c.withSettings) {
            e.request.memory = settings.get();
        }
        ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
        const Queued q = Collect(*e.lists);
        ASSERT_EQ(q.tags.count(21), 1u);
        EXPECT_EQ(q.tags.at(21), c.payload);
    }
}

// Tag 3's second byte: stop when full (byte 28 bit 1) unless the start is explicit (byte 24 bits 3, 4); the
// first byte as the logger holds it. Without the record the logger's tag goes back unchanged.
TEST(Type2Encode, StopOptionFromTheSettings) {
    const struct {
        bool withSettings;
        uint8_t byte24;
        uint8_t byte28;
        Bytes payload;
    } cases[] = {
        {true, 0x00, 0x02, {0x44, 1}}, {true, 0x08, 0x02, {0x44, 0}},     {true, 0x10, 0x02, {0x44, 0}},
        {true, 0x00, 0x00, {0x44, 0}}, {false, 0x00, 0x02, {0x44, 0x07}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.withSettings << " " << int(c.byte24) << " " << int(c.byte28));
        Encoding e(kV31, false);
        e.AddChannel(0, 16);
        e.Holds(3, {0x44, 0x07});
        Record settings(74);
        settings.U32(20, 60);
        settings.U8(24, c.byte24);
        settings.U8(28, c.byte28);
        settings.Date(38, 2025, 3, 10, 8, 0);
        if (c.withSettings) {
            e.request.memory = settings.get();
        }
        ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
        const Queued q = Collect(*e.lists);
        ASSERT_EQ(q.tags.count(3), 1u);
        EXPECT_EQ(q.tags.at(3), c.payload);
    }
}

// Tag 111 with a status record: the logger's payload with its mark byte set to 20 (no raw-count channel of
// data type 1); without the logger's tag a fresh payload on another connection, nothing on a serial line.
TEST(Type2Encode, SampleWidthTagCarriesTheRawCountMark) {
    for (const bool serial : {true, false}) {
        for (const bool held : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "serial " << serial << " held " << held);
            Encoding e(kV31, serial);
            e.AddChannel(0, 16);
            const bool wide = e.model.QueryCapability(44, nullptr);
            if (held) {
                e.Holds(Type2Model::kTagSampleWidths, {0x02, 0x0A, 0x30, 0x01});
            }
            Record status(264);
            status.U16(24, 2 << 4);
            status.Date(28, 2025, 3, 10, 12, 0); // the clock on another connection
            e.request.information = status.get();
            ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
            const Queued q = Collect(*e.lists);
            if (held) {
                const Bytes expected = wide ? Bytes{0x02, 0x0A, 20, 0x01} : Bytes{0x02, 20, 0x30, 0x01};
                ASSERT_EQ(q.tags.count(Type2Model::kTagSampleWidths), 1u);
                EXPECT_EQ(q.tags.at(Type2Model::kTagSampleWidths), expected);
            } else if (serial) {
                EXPECT_EQ(q.tags.count(Type2Model::kTagSampleWidths), 0u);
            } else {
                const Bytes expected = wide ? Bytes{2, 10, 20, 0, 0, 0, 0, 0} : Bytes{0, 20, 0, 0, 0, 0};
                ASSERT_EQ(q.tags.count(Type2Model::kTagSampleWidths), 1u);
                EXPECT_EQ(q.tags.at(Type2Model::kTagSampleWidths), expected);
            }
        }
    }
}

// Without channel records the bits of a reading come from what the logger holds: below version 2.5 (no
// channel tags) 8 for each channel while the enabled mask (tag 9, or 1 without it) is not empty, else a
// reading of 8 bits. Tag 7 says how many bytes the readings asked for take.
TEST(Type2Encode, ReadingBitsWithoutChannelRecords) {
    const struct {
        const char* name;
        Bytes tag9; // empty: the logger holds none
        Bytes tag7; // 500 readings
    } cases[] = {
        {"no tag 9: mask 1, two channels of 8 bits", {}, {0x03, 0xE8}},
        {"tag 9 naming a channel", {0x00, 0x02}, {0x03, 0xE8}},
        {"tag 9 and tag 20 naming none: one byte a reading", {0x00, 0x00}, {0x01, 0xF4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(Versions{2, 4, 2, 52}, true);
        e.AddChannel(0, 16);
        e.AddChannel(1, 24);
        e.Holds(20, {0x00, 0x00});
        if (!c.tag9.empty()) {
            e.Holds(9, c.tag9);
        }
        Record settings(74);
        settings.U32(20, 60);
        settings.U32(30, 500);
        e.request.memory = settings.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
        const Queued q = Collect(*e.lists);
        ASSERT_EQ(q.tags.count(7), 1u);
        EXPECT_EQ(q.tags.at(7), c.tag7);
    }
}

// On a serial line without an explicit start, logging starts a minute before the clock the logger is set to:
// UTC now 12:00:00 gives 11:59:00, the hour borrowed from; the year (2025) as its place in the four-year cycle.
TEST(Type2Encode, StartAMinuteBeforeTheClock) {
    Encoding e(kV31, true);
    e.AddChannel(0, 16);
    Record status(264);
    status.U16(24, 2 << 4); // the clock set to UTC now
    Record settings(74);
    settings.U32(20, 60);
    settings.Date(38, 2020, 1, 1, 0, 0); // not used without bits 3 and 4 of byte 24
    e.request.information = status.get();
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    ASSERT_EQ(q.tags.count(6), 1u);
    EXPECT_EQ(q.tags.at(6), (Bytes{0x00, 0x59, 0x11, 0x10 | 1 << 6, 0x03, 0x00}));
    ASSERT_EQ(q.tags.count(4), 1u);
    EXPECT_EQ(q.tags.at(4), (Bytes{0x00, 0x00, 0x12, 0x10 | 1 << 6, 0x03, 0x00}));
}

// ---- What is queued every time, and what only when it changed ----

TEST(Type2Encode, SecondIdenticalEncodingQueuesOnlyWhatIsForcedAndTheClock) {
    Encoding e(kV25, true);
    e.AddChannel(0, 16);
    e.AddChannel(1, 24);
    e.Holds(2, {0x00, 0x80});
    e.Holds(20, {0x00, 0x0C});
    e.Holds(9, {0x00, 0x03});
    Record first = ChannelRecord(8, 1, 30.0, 5.0, 1.0, "Air", "C");
    Record second = ChannelRecord(2, 1, 90.0, 10.0, 2.0, "Damp", "%");
    e.SetChannels({&first, &second});
    Record status(264);
    status.U16(24, 2 << 4);
    status.Text(68, "Cold store");
    Record settings(74);
    settings.U32(20, 600);
    settings.U8(24, 0x08);
    settings.Date(38, 2025, 3, 11, 8, 30);
    settings.U32(30, 500);
    e.request.information = status.get();
    e.request.memory = settings.get();

    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued once = Collect(*e.lists);
    for (uint8_t tag : {21, 81, 82, 20, 9, 2, 3, 4, 29, 6, 5, 7}) {
        EXPECT_TRUE(once.tags.count(tag)) << "tag " << int(tag);
    }
    // Tag 2: bit 7 of the logger's byte cleared, bit 0 for the explicit start. Tag 20: both channels logged,
    // the first as the temperature half of the pair the channel table now stores (18), no lone type 16.
    EXPECT_EQ(once.tags.at(2), (Bytes{0x00, 0x01}));
    EXPECT_EQ(once.tags.at(20)[1], 0xC8);
    EXPECT_EQ(once.tags.at(9), (Bytes{0x00, 0x03}));
    // Tag 7: 500 readings of 16 bits, in bytes.
    EXPECT_EQ(once.tags.at(7), (Bytes{0x03, 0xE8}));
    EXPECT_FALSE(once.pages.empty());
    EXPECT_EQ(e.lists->Requests().Size(), e.lists->Expected().Size());
    EXPECT_EQ(e.lists->Requests().Size(), e.lists->Replies().Size());

    e.Written();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const Queued twice = Collect(*e.lists);
    EXPECT_EQ(twice.order, (std::vector<uint8_t>{20, 9, 2, 4}));
    EXPECT_TRUE(twice.pages.empty());
}

// ---- The memory to use ----

struct MemoryCase {
    const char* name;
    Versions versions;
    uint32_t readings;
    double ratio; // 0: by count
    Bytes payload;
    bool logged = true;
};

class Type2EncodeMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(Type2EncodeMemory, NeverMoreThanTheMemoryHolds) {
    const MemoryCase c = GetParam();
    Encoding e(c.versions, true);
    e.AddChannel(0, 16);
    Record channel = ChannelRecord(8, 1, 30.0, 5.0, 1.0);
    channel.U8(8, c.logged ? 1 : 0);
    e.SetChannels({&channel});
    Record settings(74);
    settings.U32(20, 60);
    settings.U32(30, c.readings);
    if (c.ratio != 0.0) {
        settings.U8(28, 0x20);
        settings.F64(66, c.ratio);
    }
    e.request.memory = settings.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    EXPECT_EQ(Collect(*e.lists).tags[7], c.payload);
}

INSTANTIATE_TEST_SUITE_P(Cases, Type2EncodeMemory,
                         ::testing::Values(
                             // 240000 bits hold 30000 readings of 8 bits: asked for more, the logger gets all of them.
                             MemoryCase{"CountCapped", kV25, 1000000, 0.0, {0x75, 0x30}},
                             MemoryCase{"CountCappedWide", kV31, 70000, 0.0, {0x00, 0x03, 0xA9, 0x80}},
                             MemoryCase{"CountKept", kV25, 100, 0.0, {0x00, 0x64}},
                             MemoryCase{"HalfFull", kV25, 0, 50.0, {0x3A, 0x98}},
                             MemoryCase{"RatioAbove100", kV25, 0, 250.0, {0x75, 0x30}},
                             MemoryCase{"NoReadings", kV25, 0, 0.0, {0x00, 0x01}},
                             // No channel logged: a reading still counts one byte.
                             MemoryCase{"NothingLogged", kV25, 100, 0.0, {0x00, 0x64}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals that name their reason ----

TEST(Type2Encode, RefusalsRecordTheirCode) {
    {
        Encoding e(kV31, true);
        EXPECT_FALSE(e.Run()); // no channels
        EXPECT_EQ(e.Error(), kErrorObjectMissing);
    }
    {
        Encoding e(kV31, true);
        e.AddChannel(0, 16);
        Record shortRecord(1200);
        e.SetChannels({&shortRecord});
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorInvalidItem);
    }
    {
        // A data type the logger does not keep.
        Encoding e(kV31, true);
        e.AddChannel(0, 16);
        Record channel = ChannelRecord(8, 1, 30.0, 5.0, 1.0);
        channel.U16(6, 3);
        e.SetChannels({&channel});
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorBadArgument);
        EXPECT_NE(e.Context().find("data type 3"), std::string::npos);
    }
    {
        // A sensor type the channel kinds of tag 20 have no place for.
        Encoding e(kV25, true);
        e.AddChannel(0, 61);
        Record channel = ChannelRecord(8, 1, 30.0, 5.0, 1.0);
        e.SetChannels({&channel});
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorSensors);
    }
    {
        // From version 2.6 there is no tag 20: a counter channel is no reason to refuse.
        Encoding e(kV31, true);
        e.AddChannel(0, 61);
        Record channel = ChannelRecord(8, 1, 30.0, 5.0, 1.0);
        e.SetChannels({&channel});
        EXPECT_TRUE(e.Run()) << std::hex << e.Error();
    }
}

// ---- The layout-2 channel table and the pages' check byte ----

TEST(Type2Encode, LayoutTwoChannelTableAndCheckByte) {
    Encoding e(kV25, true);
    e.AddChannel(0, 16);
    e.AddChannel(1, 18);
    e.AddChannel(2, 24);
    Record air = ChannelRecord(8, 1, 30.0, 5.0, 1.0, "Air");
    Record probe = ChannelRecord(8, 1, 25.0, -5.5, 0.5, "Probe");
    Record damp = ChannelRecord(2, 1, 80.0, 20.0, 3.0, "Damp");
    e.SetChannels({&air, &probe, &damp});
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    ASSERT_TRUE(q.pages.count(0x7560));
    const Bytes& page0 = q.pages.at(0x7560);
    // Rows of 8 bytes from 0x756C: kind code, sensor code, item 27 (low), item 26 (high), item 29, in tenths.
    const auto row = [&](uint32_t channel) {
        return Bytes(page0.begin() + 12 + 8 * channel, page0.begin() + 20 + 8 * channel);
    };
    // A temperature channel alone: 8 below layout 3; one whose next channel measures humidity: 4; humidity: 5.
    EXPECT_EQ(row(0), (Bytes{8, 0, 50, 0, 0x2C, 0x01, 10, 0}));
    EXPECT_EQ(row(1), (Bytes{4, 0, 0xC9, 0xFF, 250, 0, 5, 0}));
    EXPECT_EQ(row(2), (Bytes{5, 0, 200, 0, 0x20, 0x03, 30, 0}));
    EXPECT_EQ(row(3)[0], 0); // no channel
    // The last byte of page 2 checks page 0 from its second byte and page 2 before it.
    ASSERT_TRUE(q.pages.count(0x7E80));
    const Bytes& page2 = q.pages.at(0x7E80);
    uint8_t sum = 0;
    for (size_t i = 1; i < page0.size(); ++i) {
        sum ^= page0[i];
    }
    for (size_t i = 0; i + 1 < page2.size(); ++i) {
        sum ^= page2[i];
    }
    EXPECT_EQ(page2.back(), sum);
}

// A temperature channel read as logged alone (sensor type 16) that now has a humidity channel after it is
// written to the table as the temperature half of a pair (18): the channel kinds must say the same, or the
// logger stops logging it.
TEST(Type2Encode, ChannelKindsNameTheTypesTheTableWillHold) {
    Encoding e(kV25, true);
    e.AddChannel(0, 16);
    e.AddChannel(1, 24);
    Record air = ChannelRecord(8, 1, 30.0, 5.0, 1.0, "Air");
    Record damp = ChannelRecord(2, 1, 80.0, 20.0, 3.0, "Damp");
    e.SetChannels({&air, &damp});
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    ASSERT_TRUE(q.pages.count(0x7560));
    EXPECT_EQ(q.pages.at(0x7560)[12], 4); // the pair's temperature half
    ASSERT_TRUE(q.tags.count(Type2Model::kTagOldChannelMask));
    const uint8_t kinds = q.tags.at(Type2Model::kTagOldChannelMask).at(1);
    EXPECT_EQ(kinds & 0x40, 0x40); // type 18 logged
    EXPECT_EQ(kinds & 0x04, 0);    // not as a lone type 16
    EXPECT_EQ(kinds & 0x80, 0x80); // the humidity channel logged
}

// ---- Moving a logger to layout 3 ----

TEST(Type2Encode, ConversionToLayoutThreeWritesItsPagesAndKeepsTheVersion) {
    Encoding e(kV25, true);
    e.AddChannel(0, 16);
    // The logger's pages in layout 2: page 0 with its identity, pages 1 and 2 with texts.
    const char identity[] = "\x0bkelvra 2.52";
    ByteBuffer page0 = MemoryBlock(3, 0x7560, 128);
    std::memcpy(page0.Data(), identity, 12);
    e.readSide.StoreBlock(page0);
    e.readSide.StoreBlock(MemoryBlock(4, 0x7E00, 128));
    e.readSide.StoreBlock(MemoryBlock(4, 0x7E80, 128, 0x20));
    Record status(264);
    status.U16(24, 0x80 | 2 << 4);
    e.request.information = status.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    // The pages go out in layout 3 under the identity of 3.00.
    ASSERT_TRUE(q.pages.count(0x7560));
    EXPECT_EQ(std::string(q.pages.at(0x7560).begin() + 1, q.pages.at(0x7560).begin() + 12), "kelvra 3.00");
    EXPECT_TRUE(q.pages.count(0x7F00));
    // The channel slots past the table are written as the logger holds them, here empty.
    for (uint8_t tag = 82; tag <= 86; ++tag) {
        EXPECT_TRUE(q.tags.count(tag)) << int(tag);
    }
    // The model still names the logger's own firmware.
    EXPECT_EQ(e.model.Part().VersionMajor(), 2);
    EXPECT_EQ(e.model.Part().VersionMinor(), 52);
}

// ---- A data file's configuration: what only a file keeps ----

TEST(Type2Encode, DataFileKeepsCountsDatesBatteryAndBlocks) {
    Encoding e(kV25, false);
    e.AddChannel(0, 16);
    Record channel = ChannelRecord(8, 1, 30.0, 5.0, 1.0);
    e.SetChannels({&channel});
    e.state.SetMemoryCount(4800);
    e.state.SetBatteryItem(1, 400);
    Record about(152);
    about.Text(8, "2301-044");
    Record status(264);
    status.Date(28, 2025, 3, 10, 12, 0);
    Record settings(74);
    settings.U32(20, 600);
    settings.U8(28, 0x01); // running
    settings.U32(30, 10);
    settings.Date(38, 2025, 3, 9, 10, 0);
    Record clock(56);
    clock.U8(4, 0x02); // wrapped
    clock.U32(16, 600);
    clock.Date(20, 2025, 3, 9, 10, 0);
    clock.Date(36, 2025, 3, 9, 9, 50);
    Record info(2132);
    info.F64(8, 3.6);
    e.request.about = about.get();
    e.request.information = status.get();
    e.request.memory = settings.get();
    e.request.download = clock.get();
    e.request.display = info.get();
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    // Below version 2.6 the battery byte is 637.5 / volts.
    EXPECT_EQ(q.tags.at(14), (Bytes{0, 177}));
    // The readings start at 4800 bits (600 bytes) and, wrapped, end one reading of 8 bits later.
    EXPECT_EQ(q.tags.at(8), (Bytes{0x02, 0x58, 0x02, 0x59}));
    // Start of logging, and the last of 10 readings 9 x 600 s after the first.
    EXPECT_EQ(q.tags.at(10), (Bytes{0x00, 0x50, 0x09, 0x49, 0x03, 0x00}));
    EXPECT_EQ(q.tags.at(11), (Bytes{0x00, 0x30, 0x11, 0x49, 0x03, 0x00}));
    EXPECT_EQ(q.tags.at(29), (Bytes{0x07, 0xE9}));
    EXPECT_EQ(q.tags.at(110), (Bytes{0, 0}));
    // The channel slots past the table are cleared.
    for (uint8_t tag = 82; tag <= 86; ++tag) {
        ASSERT_TRUE(q.tags.count(tag)) << int(tag);
        EXPECT_EQ(q.tags.at(tag), Bytes(48, 0));
    }
    // The running flag reads 1 as the logger keeps it (200), the serial text and the status word.
    EXPECT_EQ(q.blocks.at(0xA008), (Bytes{200}));
    EXPECT_EQ(q.blocks.at(0x8005), (Bytes{'2', '3', '0', '1', '-', '0', '4', '4'}));
    EXPECT_EQ(q.blocks.at(0x7DF0), (Bytes{0x01, 0x90}));
}

// ---- The calibration page ----

TEST(Type2Encode, CalibrationPageReadsBackAsWritten) {
    Encoding e(kV31, false);
    e.AddChannel(0, 16);
    e.AddChannel(1, 24);
    auto* humidity = dynamic_cast<HumidityChannel*>(e.state.ChannelAt(1));
    ASSERT_NE(humidity, nullptr);
    DateTimeValue date{};
    date.year = 2024;
    date.month = 11;
    date.day = 5;
    humidity->SetCalibrationDate(date);
    for (const double key : {10.0, 25.0, -5.5}) {
        CalibrationPoint point{};
        point.key = key;
        point.pairCount = 3;
        for (uint16_t k = 0; k < 3; ++k) {
            point.pairs[k].count = static_cast<uint16_t>(40 + 60 * k);
            point.pairs[k].value = 11.5 + 30.0 * k + key;
        }
        ASSERT_TRUE(humidity->StorePoint(point));
    }
    ASSERT_TRUE(e.Run()) << std::hex << e.Error() << " " << e.Context();
    const Queued q = Collect(*e.lists);
    ASSERT_TRUE(q.pages.count(0x7E00));
    const Bytes& page = q.pages.at(0x7E00);
    ASSERT_EQ(page.size(), 128u);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 123; ++i) {
        sum ^= page[i];
    }
    EXPECT_EQ(page[127], sum);

    // The decode of that page gives the same points and date to a fresh channel of the same sensor type.
    Type2DeviceState state(e.Connection());
    state.SetOwned(0, ChannelFactory(e.Connection(), kChannelHumidity, 2).release());
    state.SetChannelTypeCode(0, 24);
    state.SetChannelCount(1);
    InformationRequest request;
    request.state = &state;
    BlockList replies;
    ByteBuffer block = MemoryBlock(4, 0x7E00, 128);
    std::memcpy(block.Data(), page.data(), 128);
    replies.AppendBlock(block);
    ASSERT_TRUE(e.model.DecodeReplies(request, replies)) << std::hex << e.Error();
    const auto* back = dynamic_cast<const HumidityChannel*>(state.ChannelAt(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->PointCount(), humidity->PointCount());
    for (int i = 0; i < back->PointCount(); ++i) {
        const CalibrationPoint& a = humidity->Points()[i];
        const CalibrationPoint* b = nullptr;
        for (int j = 0; j < back->PointCount(); ++j) {
            if (std::fabs(back->Points()[j].key - a.key) < 1e-9) {
                b = &back->Points()[j];
            }
        }
        ASSERT_NE(b, nullptr) << a.key;
        ASSERT_EQ(b->pairCount, a.pairCount);
        for (int k = 0; k < a.pairCount; ++k) {
            EXPECT_EQ(b->pairs[k].count, a.pairs[k].count);
            EXPECT_NEAR(b->pairs[k].value, a.pairs[k].value, 1e-9);
        }
    }
    EXPECT_EQ(back->CalibrationDate().year, 2024);
    EXPECT_EQ(back->CalibrationDate().month, 11);
    EXPECT_EQ(back->CalibrationDate().day, 5);
}

TEST(Type2Encode, CalibrationPageKeepsWhatFitsBeforeItsCheck) {
    Encoding e(kV31, false);
    e.AddChannel(0, 24);
    auto* humidity = dynamic_cast<HumidityChannel*>(e.state.ChannelAt(0));
    ASSERT_NE(humidity, nullptr);
    for (int p = 0; p < 15; ++p) {
        CalibrationPoint point{};
        point.key = p;
        point.pairCount = 16; // one more than a page record holds
        for (uint16_t k = 0; k < 16; ++k) {
            point.pairs[k].count = k;
            point.pairs[k].value = k;
        }
        ASSERT_TRUE(humidity->StorePoint(point));
    }
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const Bytes page = Collect(*e.lists).pages.at(0x7E00);
    // Records of 15 pairs take 48 bytes: two fit between byte 5 and the bytes the check covers.
    EXPECT_EQ(page[4], 2);
    EXPECT_EQ(page[5], 15);

    Type2DeviceState state(e.Connection());
    state.SetOwned(0, ChannelFactory(e.Connection(), kChannelHumidity, 2).release());
    state.SetChannelTypeCode(0, 24);
    state.SetChannelCount(1);
    InformationRequest request;
    request.state = &state;
    BlockList replies;
    ByteBuffer block = MemoryBlock(4, 0x7E00, 128);
    std::memcpy(block.Data(), page.data(), 128);
    replies.AppendBlock(block);
    ASSERT_TRUE(e.model.DecodeReplies(request, replies)) << std::hex << e.Error();
    EXPECT_EQ(dynamic_cast<const HumidityChannel*>(state.ChannelAt(0))->PointCount(), 2);
}

} // namespace
} // namespace kx
