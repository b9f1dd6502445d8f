/*
 * Turns the library's raw readings block into rows that hold their own copies of the texts.
 * DecodeReadingsBlock limits the record count to what the block can hold, copies out each record,
 * and has ReadingTime join its date and clock parts and BlockText fetch its texts.
 * ReadingLevelText later names the level from a row's flags.
 */
#include "app/readings/ReadingsBlock.h"

#include "app/binding/LibraryRecords.h"

#include "kxapi32a.h"

#include <cstddef>
#include <cstring>

namespace kx::app {

namespace {

// The reading's date and time; the zero date-time when either part does not encode.
fw::TDateTime ReadingTime(const KxDateTime& time) {
    fw::TDateTime date = 0.0;
    fw::TDateTime clock = 0.0;
    if (!fw::TryEncodeDate(time.year, time.month, time.day, date) ||
        !fw::TryEncodeTime(time.hour, time.minute, time.second, time.milliseconds, clock)) {
        return 0.0;
    }
    return date + clock;
}

} // namespace

std::vector<ReadingRow> DecodeReadingsBlock(const uint8_t* block, size_t size, uint32_t count) {
    std::vector<ReadingRow> rows;
    if (block == nullptr) {
        return rows;
    }
    const size_t whole = size / sizeof(KxReadingRecordEx);
    // The division drops a partial record at the end: a count of 5 with room for two and a half
    // records gives 2 rows.
    const size_t records = count < whole ? count : whole;
    rows.reserve(records);
    for (size_t i = 0; i < records; ++i) {
        // Copied out: the block is a byte buffer with no promise of the record's alignment.
        KxReadingRecordEx record;
        std::memcpy(&record, block + i * sizeof(KxReadingRecordEx), sizeof record);
        ReadingRow row;
        row.temperature = record.reading.temperature;
        row.flags = record.reading.flags;
        row.scale = record.reading.scale;
        row.time = ReadingTime(record.reading.time);
        // The whole block is passed, not just the record, because the texts lie after the records.
        row.product = BlockText(block, size, record.reading.productName);
        row.location = BlockText(block, size, record.reading.processName);
        row.user = BlockText(block, size, record.reading.userName);
        row.correctiveAction = BlockText(block, size, record.correctiveAction);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns one of the three arguments by reference, so the strings passed in must outlive the
// result.
const std::string& ReadingLevelText(uint16_t flags, const std::string& low, const std::string& high,
                                    const std::string& ok) {
    // Low is tested first, so flags of 0x0A, with both bits set, read as low.
    if ((flags & 0x08u) != 0) {
        return low;
    }
    if ((flags & 0x02u) != 0) {
        return high;
    }
    return ok;
}

} // namespace kx::app
