// The type-2 readings decode on rows and records built by hand, with channels whose conversions the test
// states itself, so that every value below follows from the bytes and the channels' rules alone.
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ProbeMathematics.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace type2_readings;

// A channel of a kind whose value is offset + step x raw (the companion's value added for kinds that
// take one), in its own unit; it notes the last companion it was given.
class StatedChannel : public Channel {
public:
    // The base takes only a null argument, so the unit and the sample width are set in the body.
    // Step and offset make every expected value simple arithmetic: step 0.1 and offset -20 turn
    // raw 400 into 20.0.
    StatedChannel(uint16_t kind, uint16_t unit, uint16_t bits, double step, double offset)
        : Channel(nullptr), kind_(kind), step_(step), offset_(offset) {
        unit_ = unit;
        SetBits(bits);
    }
    // The value depends on the raw count alone. A companion is only noted, so a test can check
    // what the decoder passed without it changing the result.
    bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) override {
        *value = offset_ + step_ * raw;
        // A call without a companion leaves the last one in place, so `seen` tells that a
        // companion was given at some time, and holds the latest.
        if (companion != nullptr) {
            seen = *companion;
        }
        // Raw 0 sets a status bit of the conversion's own, so the tests can check that the decoder
        // keeps it beside its own flags. It is ORed in, leaving bits already set by the caller.
        if (status != nullptr && raw == 0) {
            *status |= kStatusBelowRange;
        }
        return true;
    }
    // Reports no table, with size 0. This and the four overrides that follow it give the least
    // answer the interface allows, as the decode is tested through ReadValue.
    bool BuildDisplayTable(uint8_t*, uint32_t& size, uint16_t) override {
        size = 0;
        return false;
    }
    bool ValueToCount(uint16_t*, uint16_t*, double, uint16_t, bool) override { return false; }
    bool GetNativeRange(double*, double*, uint16_t) override { return false; }
    bool GetChannelRange(double*, double*, uint16_t) override { return false; }
    void GetUnitSymbol(char* buffer) const override { buffer[0] = '\0'; }
    uint16_t GetChannelType() const override { return kind_; }

    // Empty until the first companion arrives, which lets a test tell "never given one" from a
    // companion of value 0.
    std::optional<ChannelCompanion> seen;

private:
    uint16_t kind_;
    double step_;
    double offset_;
};

// Rows of samples, most significant bit first, each sample `widths[c]` wide (or its whole bytes).
Bytes PackRows(const std::vector<std::vector<uint32_t>>& rows, const std::vector<uint16_t>& widths, bool wholeBytes,
               uint32_t leadBits = 0) {
    // The bit position runs on from sample to sample and row to row with no padding between rows.
    // Samples 400 and 100 at 12 bits give the bytes 19 00 64 in hex. The lead bits stay 0 and move
    // everything along: with 5 of them and 24-bit rows, row 1 begins at bit 29.
    Bytes out;
    uint64_t bit = leadBits;
    const auto put = [&](uint32_t value, uint32_t width) {
        for (uint32_t k = 0; k < width; ++k, ++bit) {
            // The buffer grows before the bit is tested, so zero bits take their place too and the
            // length covers the last sample even when it ends in zeros.
            if (out.size() <= bit / 8) {
                out.resize(bit / 8 + 1, 0);
            }
            // Takes the sample's highest bit first and puts it at the highest free bit of the
            // byte. Bits of the value above the width are dropped.
            if ((value >> (width - 1 - k)) & 1u) {
                out[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
            }
        }
    };
    for (const auto& row : rows) {
        for (size_t c = 0; c < widths.size(); ++c) {
            // Whole-byte samples are widened to the next multiple of 8, so 10 or 12 bits become 16
            // and 8 stays 8. The value sits at the low end, with zero bits ahead of it.
            put(row[c], wholeBytes ? (widths[c] + 7u) / 8u * 8u : widths[c]);
        }
    }
    return out;
}

// A channel's 1876-byte record, little-endian, with only the fields these tests need filled in and
// the rest zero. The constructor converts implicitly, which is what allows the short {8, 12} form
// in the tables and in AddChannel.
struct ChannelRecord {
    std::array<uint8_t, 1876> bytes{};
    ChannelRecord(uint16_t kind, uint16_t width, bool logged = true, int16_t decimals = 0, uint16_t firstIndex = 0) {
        platform::StoreLE32(bytes.data(), 1876);
        platform::StoreLE16(bytes.data() + 6, kind);
        bytes[8] = logged ? 1 : 0;
        // The cast keeps the sign in two's complement: -2 is stored as 0xFFFE.
        platform::StoreLE16(bytes.data() + 16, static_cast<uint16_t>(decimals));
        platform::StoreLE16(bytes.data() + 18, width);
        // Index of the channel's first valid reading. The decoder gives readings before it a
        // status and no value.
        platform::StoreLE16(bytes.data() + 20, firstIndex);
    }
    // The limits lie in a 108-byte slot chosen by the position of the kind's single set bit: kind
    // 8 is slot 3, at byte 66 + 3 x 108 = 390, so its low limit is at byte 410. The kind must not
    // be 0, as that would select slot 16, whose last value would end past the record.
    void Limits(uint16_t kind, double low, double high, double secondLow, double secondHigh) {
        uint8_t* slot = bytes.data() + 66 + 108 * std::countr_zero(kind);
        const double values[] = {low, high, secondLow, secondHigh};
        const uint32_t at[] = {20, 28, 76, 84};
        for (int i = 0; i < 4; ++i) {
            platform::StoreLE64(slot + at[i], std::bit_cast<uint64_t>(values[i]));
        }
    }
};

// A 56-byte record with its own size at 0, the logging interval in seconds at 16 and the time of
// the first reading from 20 on, as eight 16-bit fields.
Bytes ClockRecord(uint32_t interval, SystemTime first) {
    Bytes clock(56, 0);
    platform::StoreLE32(clock.data(), 56);
    platform::StoreLE32(clock.data() + 16, interval);
    // The day of the week stands between month and day, so this order must stay as it is. The
    // tests pass 0 for it.
    const uint16_t fields[8] = {first.year, first.month,  first.dayOfWeek, first.day,
                                first.hour, first.minute, first.second,    first.milliseconds};
    for (int i = 0; i < 8; ++i) {
        platform::StoreLE16(clock.data() + 20 + 2 * i, fields[i]);
    }
    return clock;
}

struct Entry {
    double value;
    uint16_t status;
    SystemTime time;
};

// Takes the decoder's output apart again: the value at 0, the status at 8 from kind 1 on, the time
// from 10 on for kind 2. Fields a kind does not carry stay 0 in the result.
std::vector<Entry> ReadEntries(const Bytes& out, uint32_t kind, uint32_t n) {
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = out.data() + i * kEntrySize[kind];
        Entry entry{std::bit_cast<double>(platform::LoadLE64(e)), 0, {}};
        if (kind >= 1) {
            entry.status = platform::LoadLE16(e + 8);
        }
        if (kind == 2) {
            entry.time.year = platform::LoadLE16(e + 10);
            entry.time.month = platform::LoadLE16(e + 12);
            // Skips from 12 to 16 because the day of the week lies at 14; it is not read back, and
            // neither are the milliseconds.
            entry.time.day = platform::LoadLE16(e + 16);
            entry.time.hour = platform::LoadLE16(e + 18);
            entry.time.minute = platform::LoadLE16(e + 20);
            entry.time.second = platform::LoadLE16(e + 22);
        }
        entries.push_back(entry);
    }
    return entries;
}

// One logger: its channels, records, clock record and rows, decoded for one channel.
class Readings : public ::testing::Test {
protected:
    // Channel and record are appended together, since Job pairs them by index; the order of the
    // calls is the order of the samples in a row. The record is copied, so its limits must be set
    // before this call.
    void AddChannel(std::unique_ptr<StatedChannel> channel, ChannelRecord record) {
        channels_.push_back(std::move(channel));
        records_.push_back(std::make_unique<ChannelRecord>(record));
    }
    // Builds a job that points at the fixture's own channels, records and clock. Each call
    // rebuilds the pointer lists and replaces the rows, so use a job before asking for the next
    // one.
    Type2ReadingsJob Job(uint32_t channel, uint32_t kind, const Bytes& rows, bool wholeBytes = false,
                         uint32_t startBit = 0) {
        // Starting afresh matters because a test may add or insert channels between two jobs.
        pointers_.clear();
        recordPointers_.clear();
        for (size_t i = 0; i < channels_.size(); ++i) {
            pointers_.push_back(channels_[i].get());
            recordPointers_.push_back(records_[i]->bytes.data());
        }
        // The rows are kept in the fixture, so they are still there after this returns even when
        // the caller passed a temporary.
        rows_ = rows;
        Type2ReadingsJob job;
        job.channels = pointers_;
        job.records = recordPointers_;
        job.clockRecord = clock_.data();
        job.rows = rows_;
        job.startBit = startBit;
        job.wholeBytes = wholeBytes;
        job.channel = channel;
        job.recordKind = kind;
        // Scale 1 is Celsius; a channel on another temperature scale is converted to it.
        job.outputScale = 1;
        return job;
    }
    // Decodes readings `first` to `last`, both included, so `last` must not be below `first`.
    // Entry 0 of the result is reading `first`, not reading 0.
    std::vector<Entry> Write(const Type2ReadingsJob& job, uint32_t first, uint32_t last) {
        // Filled with 0xEE rather than zeros, so an entry the decoder failed to write does not
        // pass for a value or status of 0.
        Bytes out((last - first + 1) * kEntrySize[job.recordKind], 0xEE);
        Type2ReadingsDecoder(job).Write(out.data(), first, last);
        return ReadEntries(out, job.recordKind, last - first + 1);
    }
    StatedChannel& ChannelAt(size_t n) { return *channels_[n]; }

    // Held by pointer, so channels and records keep their addresses when the vectors grow or have
    // something inserted.
    std::vector<std::unique_ptr<StatedChannel>> channels_;
    std::vector<std::unique_ptr<ChannelRecord>> records_;
    std::vector<Channel*> pointers_;
    std::vector<const uint8_t*> recordPointers_;
    // One reading a minute from two minutes before the end of March, so that the third reading
    // falls in the next month.
    Bytes clock_ = ClockRecord(60, SystemTime{2026, 3, 0, 31, 23, 58, 0, 0});
    Bytes rows_;
};

TEST(Type2RowLayout, PlacesLoggedChannelsInOrder) {
    struct Case {
        const char* name;
        std::vector<ChannelRecord> records;
        bool wholeBytes;
        std::vector<ReadingChannelLayout> expected;
        uint16_t rowBits;
        bool byteAligned;
    };
    // A sample in whole bytes keeps its width of 12 while the next offset moves on by 16. In the
    // last case kind 0, not logged and width 0 each give width 0 at the running offset 10, so the
    // fifth channel also starts at 10 and the row is 20 bits.
    const std::vector<Case> cases = {
        {"packed 12-bit samples", {{8, 12}, {2, 12}, {1, 12}}, false, {{0, 12}, {12, 12}, {24, 12}}, 36, false},
        {"12-bit samples in whole bytes", {{8, 12}, {2, 12}}, true, {{0, 12}, {16, 12}}, 32, true},
        {"8-bit samples stay byte-aligned", {{8, 8}, {2, 8}}, false, {{0, 8}, {8, 8}}, 16, true},
        {"absent, unlogged and widthless channels take no place",
         {{8, 10}, {0, 10}, {8, 10, false}, {8, 0}, {4, 10}},
         false,
         {{0, 10}, {10, 0}, {10, 0}, {10, 0}, {10, 10}},
         20,
         false},
    };
    for (const Case& c : cases) {
        std::vector<const uint8_t*> pointers;
        for (const ChannelRecord& r : c.records) {
            pointers.push_back(r.bytes.data());
        }
        const Type2RowLayout layout = BuildRowLayout(pointers, c.wholeBytes);
        ASSERT_EQ(layout.channels.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(layout.channels[i].bitOffset, c.expected[i].bitOffset) << c.name << " channel " << i;
            EXPECT_EQ(layout.channels[i].width, c.expected[i].width) << c.name << " channel " << i;
        }
        EXPECT_EQ(layout.rowBits, c.rowBits) << c.name;
        EXPECT_EQ(layout.byteAligned, c.byteAligned) << c.name;
    }
}

TEST(Type2ReadingsRange, MostRecentAndClampedToWhatIsHeld) {
    // Marks a bound or a recent count as not given. It differs from 0, since asking for 0 recent
    // readings gives none.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        uint32_t held, first, last, recent;
        bool any;
        uint32_t wantFirst, wantLast;
    };
    // With 25 held, the 10 most recent are 25 - 10 = 15 to 24. A `last` too high is cut to 24 and
    // one below `first` is raised to it, but a `first` of 25 or more has nothing to give.
    const Case cases[] = {
        {"the 10 most recent of 25", 25, kNone, kNone, 10, true, 15, 24},
        {"more recent than held gives all", 25, kNone, kNone, 40, true, 0, 24},
        {"every reading", 25, kNone, kNone, kNone, true, 0, 24},
        {"a range inside", 25, 3, 7, kNone, true, 3, 7},
        {"a last index at the count is the last reading", 25, 20, 25, kNone, true, 20, 24},
        {"a last index far beyond is the last reading", 25, 0, 1000, kNone, true, 0, 24},
        {"a last below the first becomes the first", 25, 9, 4, kNone, true, 9, 9},
        {"a first past the readings gives none", 25, 25, 30, kNone, false, 0, 0},
        {"no readings held", 0, kNone, kNone, 10, false, 0, 0},
        {"no recent readings asked", 25, kNone, kNone, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t first = c.first;
        uint32_t last = c.last;
        const bool any = SettleReadingsRange(c.held, first, last, c.recent);
        EXPECT_EQ(any, c.any) << c.name;
        // The bounds mean something only when there is a range, so they are not compared
        // otherwise.
        if (any && c.any) {
            EXPECT_EQ(first, c.wantFirst) << c.name;
            EXPECT_EQ(last, c.wantLast) << c.name;
        }
    }
}

// What the logger wrote between two reads of its readings memory (a ring of 240000 bits, 48-bit rows
// logged every 60 s): nothing, the readings behind the old end, the rows that overwrote the oldest of a
// wrapped ring (across its end too), or all of it when the two reads cannot be put together.
TEST(Type2WrittenReadings, WhatTheLoggerWroteBetweenTwoReads) {
    // Holds exactly 240000 / 48 = 5000 rows.
    constexpr uint32_t kRing = 240000;
    Type2ReadingsMark unwrapped;
    // Until the ring wraps this is the number of bits filled; after that it is the place where the
    // next row goes.
    unwrapped.memoryBits = 4800; // 100 rows
    unwrapped.rowBits = 48;
    unwrapped.interval = 60;
    unwrapped.perChannel = 100;
    unwrapped.first = DateTimeValue{{2024, 3, 0, 4, 10, 0, 0, 0}};
    unwrapped.start = unwrapped.first;
    const Type2ReadingsMark big = [&] {
        Type2ReadingsMark m = unwrapped;
        m.memoryBits = 4000 * 48;
        m.perChannel = 4000;
        return m;
    }();
    Type2ReadingsMark wrapped = unwrapped;
    wrapped.wrapped = true;
    wrapped.memoryBits = 8000;
    // A wrapped ring counts 4999 readings, one fewer than the rows that fit.
    wrapped.perChannel = kRing / 48 - 1;
    const auto with = [](Type2ReadingsMark mark, auto change) {
        change(mark);
        return mark;
    };
    // Rows later by n: the oldest reading n intervals on, the memory count n rows on (around the ring).
    const auto later = [&](const Type2ReadingsMark& mark, uint32_t n) {
        return with(mark, [&](Type2ReadingsMark& m) {
            // Both changes must agree for the marks to be put together. Seven rows on from 8000 is
            // bit 8336 with the oldest reading 420 s later, hence 336 bits written.
            m.memoryBits = (m.memoryBits + n * 48) % kRing;
            m.first.AddSeconds(static_cast<int32_t>(n * 60));
        });
    };
    struct Case {
        const char* name;
        Type2ReadingsMark before;
        Type2ReadingsMark now;
        Type2WrittenReadings written;
    };
    // The expected result is {all, first bit written, number of bits}. Across the ring's end, 5
    // rows from bit 239904 are 240 bits: 96 up to the end and 144 from bit 0. A whole ring on
    // leaves the memory count unchanged, and only the time shows that everything was overwritten.
    const Case cases[] = {
        {"nothing", unwrapped, unwrapped, {false, 4800, 0}},
        {"ten readings behind the old end",
         unwrapped,
         with(unwrapped,
              [](Type2ReadingsMark& m) {
                  // The count of bits and the count of readings grow together: ten rows of 48
                  // bits.
                  m.memoryBits += 480;
                  m.perChannel += 10;
              }),
         {false, 4800, 480}},
        {"a memory that shrank",
         unwrapped,
         with(unwrapped, [](Type2ReadingsMark& m) { m.memoryBits -= 48; }),
         {true, 4800, 0}},
        {"another interval",
         unwrapped,
         with(unwrapped, [](Type2ReadingsMark& m) { m.interval = 30; }),
         {true, 4800, 0}},
        {"another start of logging",
         unwrapped,
         with(unwrapped, [](Type2ReadingsMark& m) { m.start.day = 5; }),
         {true, 4800, 0}},
        {"other rows", unwrapped, with(unwrapped, [](Type2ReadingsMark& m) { m.rowBits = 36; }), {true, 4800, 0}},
        {"a wrapped ring, nothing", wrapped, wrapped, {false, 8000, 0}},
        {"a wrapped ring, seven rows on", wrapped, later(wrapped, 7), {false, 8000, 336}},
        {"a wrapped ring, rows on across its end",
         with(wrapped, [](Type2ReadingsMark& m) { m.memoryBits = 239904; }),
         later(with(wrapped, [](Type2ReadingsMark& m) { m.memoryBits = 239904; }), 5),
         {false, 239904, 240}},
        // 4000 rows, then 2000 more: the ring holds 4999 of them, the oldest the 1002nd.
        {"a ring that wrapped since",
         big,
         with(big,
              [](Type2ReadingsMark& m) {
                  m.wrapped = true;
                  // 192000 + 96000 = 288000 bits goes round the ring to 48000.
                  m.memoryBits = (192000 + 2000 * 48) % kRing;
                  m.perChannel = kRing / 48 - 1;
                  // Of 6000 rows the last 4999 are held, so 1001 have gone and the oldest one was
                  // taken 1001 intervals after the first.
                  m.first.AddSeconds(1001 * 60);
              }),
         {false, 192000, 2000 * 48}},
        {"a memory count that disagrees with the time",
         wrapped,
         with(later(wrapped, 7), [](Type2ReadingsMark& m) { m.memoryBits += 8; }),
         {true, 8000, 0}},
        {"a whole ring on", wrapped, later(wrapped, kRing / 48), {true, 8000, 0}},
        {"a time not known",
         wrapped,
         with(later(wrapped, 7), [](Type2ReadingsMark& m) { m.first = {}; }),
         {true, 8000, 0}},
        {"a ring that unwrapped", wrapped, unwrapped, {true, 8000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Type2WrittenReadings written = WrittenReadings(c.before, c.now, kRing);
        EXPECT_EQ(written.all, c.written.all);
        // When everything has to be read again, the place and length say nothing and are left
        // unchecked.
        if (!c.written.all) {
            EXPECT_EQ(written.fromBit, c.written.fromBit);
            EXPECT_EQ(written.bits, c.written.bits);
        }
    }
}

TEST(Type2ReadingsRounding, DecimalsTensAndHalvesAwayFromZero) {
    // 21.25 is exact in binary, so this is a true tie: 212.5 goes to 213, and for the negative
    // value to -213.
    EXPECT_DOUBLE_EQ(RoundToDecimals(21.25, 1), 21.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(-21.25, 1), -21.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(21.249, 2), 21.25);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1234.5, 0), 1235.0);
    // Negative decimals round to tens and hundreds: 12.345 becomes 12 hundreds here, and 12.5
    // becomes 13 in the next line.
    EXPECT_DOUBLE_EQ(RoundToDecimals(1234.5, -2), 1200.0);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1250.0, -2), 1300.0);
    EXPECT_DOUBLE_EQ(RoundToDecimals(0.0, 3), 0.0);
    // Beyond a 32-bit count the whole-number form stays.
    EXPECT_DOUBLE_EQ(RoundToDecimals(5e12 + 0.25, 0), 5e12);
}

TEST(Type2ReadingsPartner, TheNearestHumidityChannelNotPairedWithTheOneAsked) {
    const auto make = [](std::initializer_list<uint16_t> kinds) {
        std::vector<std::unique_ptr<StatedChannel>> owned;
        for (uint16_t kind : kinds) {
            // Kind 0 leaves a null pointer in the list, standing for an absent channel.
            owned.push_back(kind == 0 ? nullptr : std::make_unique<StatedChannel>(kind, 1, 12, 1, 0));
        }
        return owned;
    };
    struct Case {
        const char* name;
        std::initializer_list<uint16_t> kinds;
        uint32_t requested;
        int32_t partner;
    };
    // Kind 2 is humidity, and each belongs to the channel just before it. In the third case the
    // humidities are at 1, 3 and 6: for channel 4 the one at 3 wins as the nearest below. In the
    // second, the only one is at 1 and belongs to channel 0, the one asked for, so the answer is
    // -1.
    const Case cases[] = {
        {"humidity at 1 pairs with 0: a surface probe at 2 takes it", {8, 2, 8}, 2, 1},
        {"the humidity paired with the channel itself is none", {8, 2, 8}, 0, -1},
        {"the last humidity below wins over one above", {8, 2, 8, 2, 8, 8, 2}, 4, 3},
        {"with none below the first above", {8, 8, 8, 2, 8, 2}, 0, 3},
        {"a humidity at 0 has no temperature before it", {2, 8, 8}, 2, -1},
        {"no humidity channel", {8, 8, 16}, 1, -1},
    };
    for (const Case& c : cases) {
        // Owns the channels the raw pointers refer to, so it has to live until the search is done.
        auto owned = make(c.kinds);
        std::vector<Channel*> channels;
        for (auto& o : owned) {
            channels.push_back(o.get());
        }
        EXPECT_EQ(FindHumidityPartner(channels, c.requested), c.partner) << c.name;
    }
}

TEST_F(Readings, PackedSamplesOfEachKind) {
    // Temperature 0.1 degrees per count from -20, humidity 0.5 % per count, a counter, a raw count.
    AddChannel(std::make_unique<StatedChannel>(kChannelTemperature, 1, 12, 0.1, -20.0), {8, 12, true, 1});
    AddChannel(std::make_unique<StatedChannel>(kChannelHumidity, 4, 12, 0.5, 0.0), {2, 12, true, 1});
    AddChannel(std::make_unique<StatedChannel>(kChannelCounter, 0, 12, 2.0, 0.0), {4, 12});
    AddChannel(std::make_unique<StatedChannel>(kChannelRawCount, 0, 12, 1.0, 0.0), {1, 12});
    // Each row is 48 bits. Temperature 400 x 0.1 - 20 = 20.0 and humidity 120 x 0.5 = 60.0; the
    // 4095 has all its 12 bits set, so a sample cut short would show.
    const std::vector<std::vector<uint32_t>> rows = {{400, 100, 3, 4095}, {401, 120, 5, 0}, {250, 190, 7, 12}};
    const Bytes memory = PackRows(rows, {12, 12, 12, 12}, false);

    const auto temperature = Write(Job(0, 1, memory), 0, 2);
    EXPECT_DOUBLE_EQ(temperature[0].value, 20.0);
    EXPECT_DOUBLE_EQ(temperature[1].value, 20.1);
    EXPECT_DOUBLE_EQ(temperature[2].value, 5.0);

    const auto humidity = Write(Job(1, 1, memory), 0, 2);
    EXPECT_DOUBLE_EQ(humidity[1].value, 60.0);
    // The channel keeps only its latest companion, so the 5.0 expected here is the temperature of
    // the third row, 250 x 0.1 - 20.
    ASSERT_TRUE(ChannelAt(1).seen.has_value());
    // The humidity is taken at the temperature of the channel before it, on that channel's scale.
    EXPECT_DOUBLE_EQ(ChannelAt(1).seen->value, 5.0);
    EXPECT_EQ(ChannelAt(1).seen->unit, 1);

    const auto counter = Write(Job(2, 1, memory), 0, 2);
    EXPECT_DOUBLE_EQ(counter[2].value, 14.0);
    // A counter gets the logging interval as its companion, where a humidity channel gets a
    // temperature.
    ASSERT_TRUE(ChannelAt(2).seen.has_value());
    EXPECT_DOUBLE_EQ(ChannelAt(2).seen->value, 60.0); // the logging interval
    EXPECT_EQ(ChannelAt(2).seen->bits, 12);

    const auto raw = Write(Job(3, 1, memory), 0, 2);
    EXPECT_DOUBLE_EQ(raw[0].value, 4095.0);
    EXPECT_DOUBLE_EQ(raw[1].value, 0.0);
    EXPECT_EQ(raw[1].status & kStatusBelowRange, kStatusBelowRange); // the conversion's own status kept
    EXPECT_DOUBLE_EQ(raw[2].value, 12.0);
}

TEST_F(Readings, WholeByteSamplesHighByteFirstMaskedToTheirBits) {
    AddChannel(std::make_unique<StatedChannel>(kChannelRawCount, 0, 10, 1.0, 0.0), {1, 10});
    AddChannel(std::make_unique<StatedChannel>(kChannelRawCount, 0, 10, 1.0, 0.0), {1, 10});
    // 1023 is stored as the bytes 03 FF and each row takes four bytes, two for each channel.
    Bytes memory = PackRows({{1023, 5}, {512, 700}}, {10, 10}, true);
    // Bits above the sample's width are not the sample's.
    memory[0] |= 0xF0;
    // The first byte is now F3 in hex, so without the mask the sample would read 62463 instead of
    // 1023.
    const auto first = Write(Job(0, 0, memory, true), 0, 1);
    EXPECT_DOUBLE_EQ(first[0].value, 1023.0);
    EXPECT_DOUBLE_EQ(first[1].value, 512.0);
    const auto second = Write(Job(1, 0, memory, true), 0, 1);
    EXPECT_DOUBLE_EQ(second[0].value, 5.0);
    EXPECT_DOUBLE_EQ(second[1].value, 700.0);
}

TEST_F(Readings, StartBitRowsHeldAndReadingsWithoutValue) {
    AddChannel(std::make_unique<StatedChannel>(kChannelTemperature, 1, 12, 1.0, 0.0), {8, 12, true, 0, 2});
    AddChannel(std::make_unique<StatedChannel>(kChannelHumidity, 4, 12, 1.0, 0.0), {2, 12});
    // The oldest row begins 5 bits into the first byte.
    const Bytes memory = PackRows({{11, 1}, {22, 2}, {33, 3}, {44, 4}}, {12, 12}, false, 5);
    // The start bit must equal the lead bits the rows were packed with, or every sample is read
    // from the wrong place.
    const Type2ReadingsJob job = Job(0, 1, memory, false, 5);
    // 5 + 4 x 24 = 101 bits take 13 bytes. Of their 104 bits, 99 follow the start bit: four whole
    // rows, and the 3 bits left over are not counted as a row.
    EXPECT_EQ(Type2ReadingsDecoder(job).RowsHeld(), 4u);
    const auto entries = Write(job, 0, 3);
    // Readings before the channel's first valid one have no value.
    EXPECT_EQ(entries[0].status, kBeforeFirst);
    EXPECT_EQ(entries[1].status, kBeforeFirst);
    // The value is written as 0, not left as it was in the buffer.
    EXPECT_DOUBLE_EQ(entries[1].value, 0.0);
    EXPECT_DOUBLE_EQ(entries[2].value, 33.0);
    EXPECT_DOUBLE_EQ(entries[3].value, 44.0);

    // A humidity channel with no temperature before it has no value.
    channels_.insert(channels_.begin(), std::make_unique<StatedChannel>(kChannelHumidity, 4, 12, 1.0, 0.0));
    // The record goes in at the same index as its channel, as the two lists are matched by
    // position. The humidity now stands at 0, ahead of the temperature.
    records_.insert(records_.begin(), std::make_unique<ChannelRecord>(2, 12));
    const Bytes three = PackRows({{1, 2, 3}}, {12, 12, 12}, false);
    EXPECT_EQ(Write(Job(0, 1, three), 0, 0)[0].status, kNoValue);
}

TEST_F(Readings, LimitsDecimalsAndTimes) {
    ChannelRecord record(8, 12, true, 1);
    // Low 10, high 30, second low 0, second high 40, in the slot for kind 8, the same kind the
    // record has.
    record.Limits(8, 10.0, 30.0, 0.0, 40.0);
    AddChannel(std::make_unique<StatedChannel>(kChannelTemperature, 1, 12, 0.05, 0.0), record);
    // 9.95 rounds to 10.0 (not below the low limit); 5.0 is below it; 31.05 above the high; 40.0 at the second
    // high; 0 at the second low.
    const Bytes memory = PackRows({{199}, {100}, {621}, {800}, {0}, {400}}, {12}, false);
    // Values are rounded to one decimal before the limits are applied: raw 199 is 9.95, becomes
    // 10.0 and gets no flag.
    const auto entries = Write(Job(0, 2, memory), 0, 5);
    EXPECT_DOUBLE_EQ(entries[0].value, 10.0);
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[1].status, kBelowLow);
    EXPECT_DOUBLE_EQ(entries[2].value, 31.1);
    EXPECT_EQ(entries[2].status, kAboveHigh);
    // The second limits include the limit itself, the first ones do not: 40.0 sets the second high
    // flag, while the 10.0 above is not below a low of 10.
    EXPECT_EQ(entries[3].status, kAboveHigh | kAtOrAboveSecondHigh);
    // The third flag is the conversion's own, set for raw 0; the limit flags are added to it.
    EXPECT_EQ(entries[4].status, kBelowLow | kAtOrBelowSecondLow | kStatusBelowRange);
    EXPECT_EQ(entries[5].status, 0);
    // One minute apart from the first reading, across midnight and the month's end.
    EXPECT_EQ(entries[0].time.day, 31);
    EXPECT_EQ(entries[0].time.hour, 23);
    EXPECT_EQ(entries[0].time.minute, 58);
    // Two minutes after 23:58 on 31 March is 00:00 on 1 April.
    EXPECT_EQ(entries[2].time.month, 4);
    EXPECT_EQ(entries[2].time.day, 1);
    EXPECT_EQ(entries[2].time.minute, 0);

    // A later first reading starts at its own time; kind 0 takes no limit flags and writes values only.
    const auto later = Write(Job(0, 2, memory), 4, 5);
    // Entry 0 here is reading 4, taken 4 minutes after 23:58.
    EXPECT_EQ(later[0].time.day, 1);
    EXPECT_EQ(later[0].time.minute, 2);
    const auto plain = Write(Job(0, 0, memory), 2, 3);
    // Rounding to the channel's decimals applies to kind 0 as well: 31.05 comes out as 31.1.
    EXPECT_DOUBLE_EQ(plain[0].value, 31.1);
    EXPECT_DOUBLE_EQ(plain[1].value, 40.0);
}

TEST_F(Readings, SurfaceTemperatureBelowTheDewPointOfTheAir) {
    // Air temperature at 0 and its humidity at 1; a surface probe at 2, in Fahrenheit on the wire.
    AddChannel(std::make_unique<StatedChannel>(kChannelTemperature, 1, 12, 0.1, 0.0), {8, 12});
    AddChannel(std::make_unique<StatedChannel>(kChannelHumidity, 4, 12, 1.0, 0.0), {2, 12});
    // The probe's own scale differs from the air channel's, so comparing the bare numbers would
    // give wrong flags: about 60.6 degrees Fahrenheit is below a dew point of 16.4 degrees
    // Celsius.
    AddChannel(std::make_unique<StatedChannel>(kChannelTemperature, 2, 12, 0.1, 0.0), {8, 12, true, 1});
    // 20 degrees C at 80 %: the dew point lies near 16.4 C.
    double dewPoint = 0.0;
    ASSERT_TRUE(ComputeDewPoint(dewPoint, 80.0, 20.0, 1));
    double below = dewPoint - 0.5;
    double above = dewPoint + 0.5;
    // The arguments are the scale wanted and then the scale the value is on: from Celsius to
    // Fahrenheit, in place.
    ConvertTemperature(below, 2, 1);
    ConvertTemperature(above, 2, 1);
    // Turns a temperature into the nearest count of 0.1 degrees: about 60.6 becomes 606. Half a
    // degree Celsius is 9 counts, so this rounding cannot carry a value across the dew point.
    const auto count = [](double fahrenheit) { return static_cast<uint32_t>(fahrenheit * 10.0 + 0.5); };
    const Bytes memory = PackRows({{200, 80, count(below)}, {200, 80, count(above)}}, {12, 12, 12}, false);
    const auto entries = Write(Job(2, 1, memory), 0, 1);
    // Only the dew point bit is compared, which leaves the test independent of other status bits.
    EXPECT_EQ(entries[0].status & kBelowDewPoint, kBelowDewPoint);
    EXPECT_EQ(entries[1].status & kBelowDewPoint, 0);
    // The surface value comes out on the output scale, Celsius.
    EXPECT_NEAR(entries[1].value, dewPoint + 0.5, 0.1);
    // The air temperature itself is never compared with its own dew point.
    EXPECT_EQ(Write(Job(0, 1, memory), 0, 1)[0].status & kBelowDewPoint, 0);
}

} // namespace
} // namespace kx
