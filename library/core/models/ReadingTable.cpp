/*
 * Computes per-channel statistics in one pass over raw reading entries. Build checks its
 * arguments, sizes both vectors and lets BuildRow sort each finite reading into overlapping
 * groups, while CountInClass keeps a sorted class array for readings outside the limits. The
 * finished rows point into those class arrays, so the two vectors must be filled and cleared
 * together. A failure at any channel clears the whole table.
 */
#include "core/models/ReadingTable.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/FlagToIndex.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace kx {

namespace {

// A group while it is counted. The sum is kept in the widest floating type, so that a long run of large
// readings neither overflows it nor loses the small ones.
struct GroupSum {
    uint32_t count = 0;
    long double sum = 0.0L;
    double highest = 0.0;
    double lowest = 0.0;

    void Add(double value) {
        // The first value sets both extremes, whatever its sign. Without the count test, readings
        // of -5 and -3 would report a highest value of 0, the field's initial value.
        if (count == 0 || value > highest) {
            highest = value;
        }
        if (count == 0 || value < lowest) {
            lowest = value;
        }
        sum += value;
        ++count;
    }

    ReadingGroup Result() const {
        ReadingGroup group;
        group.count = count;
        // An empty group keeps its zeros, which also avoids dividing by a count of 0.
        if (count != 0) {
            group.average = static_cast<double>(sum / count);
            group.highest = highest;
            group.lowest = lowest;
        }
        return group;
    }
};

// One channel's limits: the entry of the record's current channel type.
struct Limits {
    double low;
    double high;
    double bandLow;
    double bandHigh;
    double classWidth;
};

Limits LimitsOf(const ChannelRecord& record) {
    const ChannelRecordEntry& entry = record.entries[FlagToIndex(record.currentType)];
    return Limits{entry.lowLimit, entry.highLimit, entry.secondLowLimit, entry.secondHighLimit, entry.classWidth};
}

} // namespace

void ReadingTable::Clear() {
    // Assigning empty vectors frees their blocks; clear() would keep them.
    rows_ = {};
    classes_ = {};
}

int32_t ReadingTable::Build(uint32_t rows, uint32_t readingType, std::span<const std::span<const uint8_t>> channels,
                            std::span<const ChannelRecord> records) {
    Clear();
    const uint32_t entrySize = ReadingEntrySize(readingType);
    if (entrySize == 0) {
        ReportError(connection_, kErrorBadArgument, 0, ("reading type " + std::to_string(readingType)).c_str());
        return 0;
    }
    if (channels.size() != records.size()) {
        ReportError(connection_, kErrorBadArgument, 0, "readings and channel records do not pair up");
        return 0;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // Dividing the buffer size avoids a product of rows and entry size that could overflow. A
        // partial entry at the end does not count: 95 bytes at 10 bytes each hold 9 readings, so
        // asking for 10 fails.
        if ((records[i].flags & kChannelRecordEnabled) != 0 && channels[i].size() / entrySize < rows) {
            ReportError(connection_, kErrorBadArgument, 0,
                        ("channel " + std::to_string(i + 1) + " holds fewer readings than asked").c_str());
            return 0;
        }
    }
    try {
        // Both vectors get their full size before the first row is built, because BuildRow and
        // CountInClass index them by channel without growing them.
        rows_.resize(records.size());
        classes_.resize(records.size());
    } catch (const std::bad_alloc&) {
        Clear();
        ReportError(connection_, kErrorOutOfMemory,
                    static_cast<uint32_t>(std::min<size_t>(records.size() * sizeof(ReadingStatisticsRow),
                                                           std::numeric_limits<uint32_t>::max())));
        return 0;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // CountInClass has already reported the error when this fails, so here the rows built so
        // far are only dropped.
        if ((records[i].flags & kChannelRecordEnabled) != 0 && !BuildRow(i, rows, entrySize, channels[i], records[i])) {
            Clear();
            return 0;
        }
    }
    return 1;
}

// The groups are gathered in locals and written to the row after the loop, so a failed class
// insertion leaves the row untouched. A first valid index at or beyond the row count gives a row
// of zeros.
bool ReadingTable::BuildRow(size_t channel, uint32_t rows, uint32_t entrySize, std::span<const uint8_t> entries,
                            const ChannelRecord& record) {
    const Limits limits = LimitsOf(record);
    const bool withClasses = std::isfinite(limits.classWidth) && limits.classWidth > 0.0;
    const bool withFlags = entrySize > 8;
    GroupSum all, band, within, above, below, flagged, otherFlagged;

    for (uint32_t index = record.firstValidIndex; index < rows; ++index) {
        const uint8_t* entry = entries.data() + size_t{index} * entrySize;
        const double value = std::bit_cast<double>(platform::LoadLE64(entry));
        if (!std::isfinite(value)) {
            continue;
        }
        all.Add(value);
        // The tests are independent, so one reading can count in several groups, for instance in
        // the band and above the high limit when the second limit pair is the wider one.
        if (value > limits.bandLow && value < limits.bandHigh) {
            band.Add(value);
        }
        if (value >= limits.low && value <= limits.high) {
            within.Add(value);
        }
        if (value > limits.high) {
            above.Add(value);
            if (withClasses) {
                // With a high limit of 10 and a width of 2, a reading of 13 gives n = 1 and the
                // class from 12 to 14. A reading of exactly 12 falls in the same class, at its
                // lower bound.
                const double n = std::trunc((value - limits.high) / limits.classWidth);
                if (!CountInClass(channel, limits.high + n * limits.classWidth, limits.classWidth)) {
                    return false;
                }
            }
        }
        if (value < limits.low) {
            below.Add(value);
            if (withClasses) {
                const double n = std::trunc((limits.low - value) / limits.classWidth);
                // The extra width turns the class's upper edge into its lower bound. With a low
                // limit of 0 and a width of 2, a reading of -3 gives n = 1 and the class from -4
                // to -2. A reading of exactly -2 lands there too, so on this side the upper bound
                // belongs to the class.
                if (!CountInClass(channel, limits.low - n * limits.classWidth - limits.classWidth, limits.classWidth)) {
                    return false;
                }
            }
        }
        // Plain entries end after the double, so reading flags from them would run into the next
        // entry or past the buffer.
        const uint16_t flags = withFlags ? platform::LoadLE16(entry + 8) : 0;
        if ((flags & kReadingFlagged) != 0) {
            flagged.Add(value);
        } else if ((flags & kReadingOtherFlagged) != 0) {
            otherFlagged.Add(value);
        }
    }

    ReadingStatisticsRow& row = rows_[channel];
    row.all = all.Result();
    row.band = band.Result();
    row.within = within.Result();
    row.above = above.Result();
    row.below = below.Result();
    row.flagged = flagged.Result();
    row.otherFlagged = otherFlagged.Result();
    const std::vector<ReadingClass>& classes = classes_[channel];
    row.classCount = static_cast<uint32_t>(classes.size());
    // The pointer is taken only now, since every insertion during the loop may have moved the
    // array.
    row.classes = classes.empty() ? nullptr : classes.data();
    return true;
}

bool ReadingTable::CountInClass(size_t channel, double lowerBound, double width) {
    const double upperBound = lowerBound + width;
    if (!std::isfinite(lowerBound) || !std::isfinite(upperBound)) {
        // A reading so far out that its class has no finite bounds stays in its group only.
        return true;
    }
    std::vector<ReadingClass>& classes = classes_[channel];
    const auto place = std::lower_bound(classes.begin(), classes.end(), lowerBound,
                                        [](const ReadingClass& c, double bound) { return c.lowerBound < bound; });
    // Exact comparison works because readings of one class share the same n and limits, and so the
    // same computed bound.
    if (place != classes.end() && place->lowerBound == lowerBound) {
        ++place->count;
        return true;
    }
    try {
        // Inserting at the place found keeps the array sorted, which the binary search of the next
        // call depends on.
        classes.insert(place, ReadingClass{1, lowerBound, upperBound});
    } catch (const std::bad_alloc&) {
        ReportError(connection_, kErrorOutOfMemory,
                    static_cast<uint32_t>(std::min<size_t>((classes.size() + 1) * sizeof(ReadingClass),
                                                           std::numeric_limits<uint32_t>::max())));
        return false;
    }
    return true;
}

} // namespace kx
