/*
 * Checks that ReadingTable::Build sorts each channel's readings into groups with count, average,
 * highest and lowest, and counts those outside the limits in classes. A TestChannel describes a
 * channel; RecordOf turns it into the record and EntriesOf into the raw buffer that Build is
 * given. ExpectRow works out the row again from the same TestChannel and compares it group by
 * group through ExpectGroup. Records and buffers belong together by position, so both are built in
 * the same channel order. Further tests cover missing readings, refused arguments, and replacing
 * and clearing the rows.
 */
#include "core/models/ReadingTable.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Reading {
    double value;
    uint16_t flags = 0;
};

// The width 2.5 and the bounds reached by stepping with it are exact in binary, so ExpectRow can
// compare class bounds without a tolerance.
struct LimitSet {
    double low = 0.0;
    double high = 10.0;
    double bandLow = 2.0;
    double bandHigh = 8.0;
    double classWidth = 2.5;
};

// A hand-made channel: its record's type, enabled bit, first valid index and limits, and its readings.
struct TestChannel {
    std::string name;
    // The lowest set bit picks the record's entry: 8 is bit 3, and 2 is bit 1.
    uint16_t currentType = 8; // temperature: entry 3
    bool enabled = true;
    uint16_t firstIndex = 0;
    LimitSet limits;
    std::vector<Reading> readings;
};

// A record whose entry of the current type holds the channel's limits; every other entry holds limits
// that would sort the readings quite differently, so a wrong entry shows.
ChannelRecord RecordOf(const TestChannel& channel) {
    ChannelRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = ChannelRecord::kSize;
    record.currentType = channel.currentType;
    record.flags = channel.enabled ? kChannelRecordEnabled : 0;
    record.firstValidIndex = channel.firstIndex;
    // For type 8 the channel's own entry is k = 3, since bit 3 is set and 8 & 7 is 0. Type 0x0A
    // would give k = 1, the lower of its two bits, and type 0 no entry at all.
    for (int k = 0; k < ChannelRecord::kEntryCount; ++k) {
        // The entry of the lowest bit of the current type.
        const bool own = ((channel.currentType >> k) & 1) != 0 && (channel.currentType & ((1u << k) - 1)) == 0;
        // Under the other limits, -100 to -50, a reading of 5 would count as above instead of
        // within.
        const LimitSet limits = own ? channel.limits : LimitSet{-100.0, -50.0, -90.0, -60.0, 7.0};
        record.entries[k].lowLimit = limits.low;
        record.entries[k].highLimit = limits.high;
        record.entries[k].secondLowLimit = limits.bandLow;
        record.entries[k].secondHighLimit = limits.bandHigh;
        record.entries[k].classWidth = limits.classWidth;
        record.entries[k].allowedLow = -1000.0;
        record.entries[k].allowedHigh = 1000.0;
    }
    return record;
}

// The readings as a channel's buffer of the reading type: little-endian double, then (types 1 and 2)
// the u16 flags, then (type 2) a time stamp, here filled with bytes that are no reading.
std::vector<uint8_t> EntriesOf(const std::vector<Reading>& readings, uint32_t readingType) {
    const size_t size = readingType == 0 ? 8 : readingType == 1 ? 10 : 26;
    std::vector<uint8_t> bytes;
    for (const Reading& reading : readings) {
        uint64_t bits;
        std::memcpy(&bits, &reading.value, sizeof bits);
        // The filler shows a wrong step between entries: eight bytes of 0x7F read as a double are
        // a huge finite number, which would not be skipped like a NaN and would turn up as the
        // highest value.
        std::vector<uint8_t> entry(size, 0x7F);
        for (int i = 0; i < 8; ++i) {
            entry[i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        if (readingType != 0) {
            entry[8] = static_cast<uint8_t>(reading.flags);
            entry[9] = static_cast<uint8_t>(reading.flags >> 8);
        }
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

// What a group should hold, counted here from the list of its values.
void ExpectGroup(const ReadingGroup& group, const std::vector<double>& values, const std::string& what) {
    ASSERT_EQ(group.count, values.size()) << what;
    if (values.empty()) {
        // A group without readings must give 0 for these figures, not the NaN of 0 divided by 0.
        EXPECT_EQ(group.average, 0.0) << what;
        EXPECT_EQ(group.highest, 0.0) << what;
        EXPECT_EQ(group.lowest, 0.0) << what;
        return;
    }
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    // The average may differ in its last bits, because summing in another way can round
    // differently. Highest and lowest are readings themselves and must match exactly.
    EXPECT_DOUBLE_EQ(group.average, sum / static_cast<double>(values.size())) << what;
    EXPECT_EQ(group.highest, *std::max_element(values.begin(), values.end())) << what;
    EXPECT_EQ(group.lowest, *std::min_element(values.begin(), values.end())) << what;
}

// The row a channel should get: the readings sorted into groups one by one, and each one outside the
// limits into the class found by stepping out from the limit a class width at a time.
void ExpectRow(const ReadingStatisticsRow& row, const TestChannel& channel, uint32_t readingType, uint32_t rows) {
    const std::string what = channel.name + ", reading type " + std::to_string(readingType);
    std::vector<double> all, band, within, above, below, flagged, otherFlagged;
    // The map iterates by ascending lower bound, so the table must list its classes in that order,
    // those below the limits first.
    std::map<double, std::pair<uint32_t, double>> classes; // lower bound: count, upper bound
    const LimitSet& l = channel.limits;
    // False for a width of 0 and also for NaN, which compares false with everything. With a width
    // of 0 the loops below could run without end.
    const bool withClasses = l.classWidth > 0.0;
    // A disabled channel, or a first index at or past rows, gives an empty row. The readings are
    // indexed unchecked, so an enabled channel needs at least rows of them.
    for (uint32_t i = channel.firstIndex; channel.enabled && i < rows; ++i) {
        const double v = channel.readings[i].value;
        const uint16_t flags = readingType == 0 ? 0 : channel.readings[i].flags;
        // This has to come before the sorting, as the stepping loops below would never get past an
        // infinite value.
        if (std::isnan(v) || std::isinf(v)) {
            continue;
        }
        all.push_back(v);
        // The band leaves out its edges while the limits include theirs: by default 8.0 is within
        // but not in the band, and 10.0 is within and not above.
        if (l.bandLow < v && v < l.bandHigh) {
            band.push_back(v);
        }
        if (l.low <= v && v <= l.high) {
            within.push_back(v);
        }
        if (v > l.high) {
            above.push_back(v);
            double lower = l.high;
            // A value on a bound belongs to the class further out. From the limit 10 with width
            // 2.5, 12.5 steps once into 12.5 to 15, while 12.0 stays in 10 to 12.5.
            while (withClasses && lower + l.classWidth <= v) {
                lower += l.classWidth;
            }
            if (withClasses) {
                classes[lower].first++;
                classes[lower].second = lower + l.classWidth;
            }
        }
        if (v < l.low) {
            below.push_back(v);
            double upper = l.low;
            // The same downwards, tracking the upper bound: -2.5 steps once from 0 into -5 to
            // -2.5, while -0.5 stays in -2.5 to 0.
            while (withClasses && upper - l.classWidth >= v) {
                upper -= l.classWidth;
            }
            if (withClasses) {
                classes[upper - l.classWidth].first++;
                classes[upper - l.classWidth].second = upper;
            }
        }
        // 0x20 goes before 0x40, so a reading with 0x60 counts in flagged and not in otherFlagged.
        if ((flags & 0x20) != 0) {
            flagged.push_back(v);
        } else if ((flags & 0x40) != 0) {
            otherFlagged.push_back(v);
        }
    }
    ExpectGroup(row.all, all, what + ": all");
    ExpectGroup(row.band, band, what + ": band");
    ExpectGroup(row.within, within, what + ": within");
    ExpectGroup(row.above, above, what + ": above");
    ExpectGroup(row.below, below, what + ": below");
    ExpectGroup(row.flagged, flagged, what + ": flagged");
    ExpectGroup(row.otherFlagged, otherFlagged, what + ": other flagged");
    // Classes without readings are not listed. The first channel has two readings in 10 to 12.5,
    // two in 12.5 to 15, one in 30 to 32.5, and -0.5, -2.5 and -7 in a class each, which makes 6
    // classes and none between 15 and 30. A different count ends the helper before the loop below
    // could index past the table's classes.
    ASSERT_EQ(row.classCount, classes.size()) << what;
    EXPECT_EQ(row.classes == nullptr, classes.empty()) << what;
    uint32_t i = 0;
    for (const auto& [lower, countAndUpper] : classes) {
        EXPECT_EQ(row.classes[i].lowerBound, lower) << what << ": class " << i;
        EXPECT_EQ(row.classes[i].upperBound, countAndUpper.second) << what << ": class " << i;
        EXPECT_EQ(row.classes[i].count, countAndUpper.first) << what << ": class " << i;
        ++i;
    }
}

// Readings before the first valid index that would count in every group, then one that counts.
std::vector<Reading> OneReadingAfter(size_t skipped) {
    std::vector<Reading> readings(skipped, Reading{-99.0, 0x20});
    // Under the default limits 4.25 counts in all, band, within and otherFlagged. After 12 skipped
    // readings it is the thirteenth.
    readings.push_back(Reading{4.25, 0x40});
    return readings;
}

// The channels of one table, all with the same number of readings.
std::vector<TestChannel> Channels() {
    // The defaults serve the channels that test neither other limits nor the width. The humidity
    // channel has type 2 and so entry 1, with limits 20 and 80 and width 5: there 85 falls into 85
    // to 90, and 10 into 5 to 10.
    const LimitSet limits;
    return {
        {"spread over every group",
         8,
         true,
         0,
         limits,
         {{5.0},
          {12.5, 0x20},
          {2.0},
          {-0.5, 0x40},
          {30.0},
          {8.0, 0x60},
          {10.5},
          {-7.0, 0x20},
          {13.0},
          {-2.5},
          {1.0, 0x40},
          {12.0},
          {9.0}}},
        {"one reading after the first valid index", 8, true, 12, limits, OneReadingAfter(12)},
        {"readings on the limits",
         8,
         true,
         0,
         limits,
         {{0.0}, {10.0}, {2.0}, {8.0}, {12.5}, {-2.5}, {15.0}, {-5.0}, {0.0}, {10.0}, {0.0}, {10.0}, {2.0}}},
        {"not a number and infinities",
         8,
         true,
         0,
         limits,
         {{kNaN, 0x20},
          {4.0},
          {kInfinity},
          {11.0},
          {-kInfinity, 0x40},
          {kNaN},
          {-1.0},
          {kNaN},
          {kNaN},
          {kNaN},
          {kNaN},
          {kNaN},
          {kNaN}}},
        {"disabled", 8, false, 0, limits, std::vector<Reading>(13, Reading{50.0, 0x20})},
        {"first valid index past the readings", 8, true, 13, limits, std::vector<Reading>(13, Reading{50.0})},
        {"first valid index skips two",
         8,
         true,
         2,
         limits,
         {{-40.0}, {40.0}, {3.0}, {11.0}, {-1.0}, {6.0}, {6.5}, {7.0}, {7.5}, {9.5}, {10.0}, {10.25}, {-0.25}}},
        {"class width 0", 8, true, 0, LimitSet{0.0, 10.0, 2.0, 8.0, 0.0}, std::vector<Reading>(13, Reading{-3.0})},
        {"class width not a number", 8, true, 0, LimitSet{0.0, 10.0, 2.0, 8.0, kNaN},
         std::vector<Reading>(13, Reading{14.0})},
        {"humidity entry", 2, true, 0, LimitSet{20.0, 80.0, 30.0, 70.0, 5.0},
         std::vector<Reading>{
             {10.0}, {20.0}, {50.0}, {85.0}, {95.0}, {100.0}, {14.5}, {75.0}, {30.0}, {70.0}, {81.0}, {5.0}, {0.0}}},
    };
}

TEST(ReadingTable, MatchesAnIndependentCountOfHandMadeChannels) {
    const std::vector<TestChannel> channels = Channels();
    constexpr uint32_t kRows = 13;
    for (const TestChannel& channel : channels) {
        ASSERT_EQ(channel.readings.size(), kRows) << channel.name;
    }
    std::vector<ChannelRecord> records;
    for (const TestChannel& channel : channels) {
        records.push_back(RecordOf(channel));
    }
    // The same readings are packed in each layout. Types 1 and 2 must give equal rows, while type
    // 0 carries no flags and must leave both flagged groups empty.
    for (uint32_t readingType = 0; readingType <= 2; ++readingType) {
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<std::span<const uint8_t>> spans;
        for (const TestChannel& channel : channels) {
            buffers.push_back(EntriesOf(channel.readings, readingType));
        }
        // The spans only point into the buffers, so they are made once the buffers are complete,
        // and the buffers must outlive the call of Build.
        for (const std::vector<uint8_t>& buffer : buffers) {
            spans.emplace_back(buffer);
        }
        ReadingTable table;
        ASSERT_EQ(table.Build(kRows, readingType, spans, records), 1) << "reading type " << readingType;
        ASSERT_EQ(table.Rows().size(), channels.size());
        for (size_t i = 0; i < channels.size(); ++i) {
            ExpectRow(table.Rows()[i], channels[i], readingType, kRows);
        }
    }
}

TEST(ReadingTable, OneReadingIsAverageHighestAndLowest) {
    // 12.75 is above the limit 10 and carries 0x20, so it counts in all, above and flagged, the
    // groups looked at below.
    TestChannel channel{"one", 8, true, 0, LimitSet{}, {{12.75, 0x20}}};
    const std::vector<ChannelRecord> records = {RecordOf(channel)};
    const std::vector<uint8_t> entries = EntriesOf(channel.readings, 1);
    const std::vector<std::span<const uint8_t>> spans = {entries};
    ReadingTable table;
    ASSERT_EQ(table.Build(1, 1, spans, records), 1);
    const ReadingStatisticsRow& row = table.Rows()[0];
    for (const ReadingGroup* group : {&row.all, &row.above, &row.flagged}) {
        EXPECT_EQ(group->count, 1u);
        EXPECT_EQ(group->average, 12.75);
        EXPECT_EQ(group->highest, 12.75);
        EXPECT_EQ(group->lowest, 12.75);
    }
    ASSERT_EQ(row.classCount, 1u);
    // 12.75 lies one class width and a bit above the high limit 10.
    EXPECT_EQ(row.classes[0].lowerBound, 12.5);
    EXPECT_EQ(row.classes[0].upperBound, 15.0);
}

TEST(ReadingTable, NoReadingsGiveEmptyRows) {
    std::vector<TestChannel> channels = Channels();
    std::vector<ChannelRecord> records;
    for (const TestChannel& channel : channels) {
        records.push_back(RecordOf(channel));
    }
    // Without readings no buffer is needed, enabled or not.
    const std::vector<std::span<const uint8_t>> spans(channels.size());
    // With 0 rows ExpectRow expects empty groups and no classes, whatever readings and first index
    // the channel has.
    for (uint32_t readingType = 0; readingType <= 2; ++readingType) {
        ReadingTable table;
        ASSERT_EQ(table.Build(0, readingType, spans, records), 1);
        ASSERT_EQ(table.Rows().size(), channels.size());
        for (size_t i = 0; i < channels.size(); ++i) {
            ExpectRow(table.Rows()[i], channels[i], readingType, 0);
        }
    }
    ReadingTable table;
    ASSERT_EQ(table.Build(5, 0, {}, {}), 1);
    EXPECT_TRUE(table.Rows().empty());
}

TEST(ReadingTable, RefusesBadArgumentsAndLeavesTheTableEmpty) {
    const TestChannel enabled{"enabled", 8, true, 0, LimitSet{}, std::vector<Reading>(4, Reading{1.0})};
    TestChannel disabled = enabled;
    disabled.enabled = false;
    const std::vector<ChannelRecord> records = {RecordOf(enabled), RecordOf(disabled)};
    const std::vector<uint8_t> four = EntriesOf(enabled.readings, 1);
    // An entry of type 1 has 10 bytes, so this holds 30 where four readings need 40. fourPlain has
    // 32 bytes and falls short in the same way when read as type 1.
    const std::vector<uint8_t> three(four.begin(), four.end() - 10);
    const std::vector<uint8_t> fourPlain = EntriesOf(enabled.readings, 0);

    struct BadCase {
        const char* name;
        uint32_t readingType;
        std::vector<std::span<const uint8_t>> channels;
        size_t recordCount;
    };
    const std::vector<BadCase> cases = {
        {"reading type 3", 3, {four, four}, 2},
        {"more records than channels", 1, {four}, 2},
        {"more channels than records", 1, {four, four}, 1},
        {"an enabled channel short of readings", 1, {three, four}, 2},
        {"plain entries read as flagged ones", 1, {fourPlain, four}, 2},
    };
    for (const BadCase& c : cases) {
        // The table is given this record, and a refused Build must leave its error code and a text
        // there. Each case has its own.
        ConnectionRecord* connection = ConnectionRecord::Create(nullptr);
        ReadingTable table(connection);
        // A table built before keeps nothing of it after a failed build.
        ASSERT_EQ(table.Build(4, 1, std::vector<std::span<const uint8_t>>{four, four}, records), 1) << c.name;
        EXPECT_EQ(table.Build(4, c.readingType, c.channels, std::span(records).first(c.recordCount)), 0) << c.name;
        EXPECT_EQ(connection->errorCode, kErrorBadArgument) << c.name;
        EXPECT_NE(connection->errorContext[0], '\0') << c.name;
        EXPECT_TRUE(table.Rows().empty()) << c.name;
        ConnectionRecord::Destroy(connection);
    }

    // A disabled channel's buffer is never read, however short.
    ReadingTable table;
    EXPECT_EQ(table.Build(4, 1, std::vector<std::span<const uint8_t>>{four, {}}, records), 1);
}

TEST(ReadingTable, ClearFreesTheRowsAndABuildReplacesThem) {
    // One reading on each side of the limits gives this row two classes, -22.5 to -20 and 20 to
    // 22.5.
    const TestChannel first{"first", 8, true, 0, LimitSet{}, {{20.0}, {-20.0}}};
    // Both readings lie within the limits, so this row must have no classes, and any kept from the
    // first build would show.
    const TestChannel second{"second", 8, true, 0, LimitSet{}, {{5.0}, {6.0}}};
    // One record serves both builds, since the channels differ in name and readings and RecordOf
    // uses neither.
    const std::vector<ChannelRecord> records = {RecordOf(first)};
    const std::vector<uint8_t> firstEntries = EntriesOf(first.readings, 0);
    const std::vector<uint8_t> secondEntries = EntriesOf(second.readings, 0);
    ReadingTable table;
    ASSERT_EQ(table.Build(2, 0, std::vector<std::span<const uint8_t>>{firstEntries}, records), 1);
    ExpectRow(table.Rows()[0], first, 0, 2);
    ASSERT_EQ(table.Build(2, 0, std::vector<std::span<const uint8_t>>{secondEntries}, records), 1);
    ExpectRow(table.Rows()[0], second, 0, 2);
    table.Clear();
    EXPECT_TRUE(table.Rows().empty());
    // Clearing a table that is already empty must work too.
    table.Clear();
    EXPECT_TRUE(table.Rows().empty());
}

} // namespace
} // namespace kx
