#pragma once

// A logger handle's delimited text export read back as another program reads it: the loaded library writes
// the file (Kestralogix_SaveFileEx of kind 2, comma-separated), Python's csv module reads its cells
// (tests/library/files/read_table.py), and the table of readings is held against the readings the handle
// gave through GetReadingsEx: one row per reading with its number, date and time, and one column per enabled
// channel with the value at the channel's decimals.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tests/library/files/ReadTable.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test::exported {

using loggerapi::InfoRecords;
using loggerapi::Reading;
using loggerapi::When;

constexpr uint32_t kCommaSeparated = 2;
constexpr uint32_t kSaveRecordSize = 148;
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kEnglish = 9;

inline std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using Rows = std::vector<std::vector<std::string>>;

// The file's cells as Python's csv module reads them, comma-separated or tab-separated.
inline Rows ReadWithPython(const std::string& path, bool tab = false) {
    const std::string out = path + ".cells";
    ChildProgram child("/usr/bin/env", {"python3", std::string(KX_SOURCE_DIR) + "/tests/library/files/read_table.py",
                                        path, "utf-8", tab ? "tab" : "comma", out});
    EXPECT_TRUE(child.Started());
    if (!child.Started()) {
        return {};
    }
    while (!child.OutputLine().empty()) {
    }
    const std::string errors = child.Errors();
    EXPECT_EQ(child.Wait(), 0) << errors;
    return TableCells(FileText(out));
}

inline std::string DateCell(const When& w) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{w.year}, unsigned{w.month}, unsigned{w.day});
    return text;
}

inline std::string TimeCell(const When& w) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{w.hour}, unsigned{w.minute}, unsigned{w.second});
    return text;
}

// The save record of Kestralogix_SaveFileEx for a delimited kind in English and Celsius, dates as yyyy-MM-dd
// and times as HH:mm:ss.
inline std::vector<uint8_t> PatternedSaveRecord(uint32_t kind = kCommaSeparated) {
    std::vector<uint8_t> record(kSaveRecordSize, 0);
    platform::StoreLE32(record.data(), kSaveRecordSize);
    platform::StoreLE32(record.data() + 4, kind);
    std::memcpy(record.data() + 16, "yyyy-MM-dd", 10);
    std::memcpy(record.data() + 80, "HH:mm:ss", 8);
    platform::StoreLE16(record.data() + 144, kCelsius);
    platform::StoreLE16(record.data() + 146, kEnglish);
    return record;
}

// One channel's column of the table: the readings it should hold and the decimals they are written with.
struct Column {
    std::vector<Reading> readings;
    int decimals = 0;
};

// Whether a channel record (as an information read filled it) says its channel is logged, and its decimals.
inline bool ChannelEnabled(const loggerapi::Bytes& channel) {
    return (platform::LoadLE16(channel.data() + 8) & 1) != 0;
}
inline int ChannelDecimals(const loggerapi::Bytes& channel) {
    return std::max(0, static_cast<int>(static_cast<int16_t>(platform::LoadLE16(channel.data() + 16))));
}

// The columns the export writes for the channels of an information read: the enabled ones, in channel order,
// each with the readings read for it (readings[n] for channel n).
inline std::vector<Column> EnabledColumns(const InfoRecords& records,
                                          const std::vector<std::vector<Reading>>& readings) {
    std::vector<Column> columns;
    for (size_t n = 0; n < records.channels.size() && n < readings.size(); ++n) {
        if (ChannelEnabled(records.channels[n])) {
            columns.push_back({readings[n], ChannelDecimals(records.channels[n])});
        }
    }
    return columns;
}

// The row that heads the table of readings ("Reading"); rows.size() when there is none.
inline size_t HeadingRow(const Rows& rows) {
    size_t heading = 0;
    while (heading < rows.size() && (rows[heading].empty() || rows[heading][0] != "Reading")) {
        ++heading;
    }
    return heading;
}

// The table below the heading against the columns: one row per reading with the reading number, its date and
// time (when the patterns are known) and each column's value written with the column's decimals; no row past
// the last reading. The path and its text only explain a failure.
inline void ExpectReadingsTable(const Rows& rows, const std::vector<Column>& columns, bool withTimes,
                                const std::string& path) {
    const size_t heading = HeadingRow(rows);
    ASSERT_LT(heading, rows.size()) << FileText(path);
    ASSERT_FALSE(columns.empty());
    const size_t count = columns[0].readings.size();
    EXPECT_GT(count, 0u);
    ASSERT_EQ(rows[heading].size(), 4 + columns.size()) << FileText(path);
    ASSERT_GE(rows.size(), heading + 1 + count) << FileText(path);
    const bool failedBefore = testing::Test::HasFailure();
    // The first row that differs is enough to tell.
    for (size_t i = 0; i < count && (failedBefore || !testing::Test::HasFailure()); ++i) {
        const std::vector<std::string>& row = rows[heading + 1 + i];
        SCOPED_TRACE("reading " + std::to_string(i));
        ASSERT_EQ(row.size(), 4 + columns.size());
        EXPECT_EQ(row[0], std::to_string(i + 1));
        if (withTimes) {
            EXPECT_EQ(row[2], DateCell(columns[0].readings[i].time));
            EXPECT_EQ(row[3], TimeCell(columns[0].readings[i].time));
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            ASSERT_EQ(columns[c].readings.size(), count) << "channel column " << c;
            const std::string& cell = row[4 + c];
            const size_t point = cell.find('.');
            const size_t decimals = point == std::string::npos ? 0 : cell.size() - point - 1;
            EXPECT_EQ(decimals, static_cast<size_t>(columns[c].decimals)) << "channel column " << c << ": " << cell;
            // The value rounded to the column's decimals: within half a unit of its last place.
            const double half = 0.5 * std::pow(10.0, -columns[c].decimals);
            EXPECT_NEAR(std::stod(cell), columns[c].readings[i].value, half * (1 + 1e-9))
                << "channel column " << c << ": " << cell;
        }
    }
    const size_t after = heading + 1 + count;
    if (after < rows.size() && !rows[after].empty()) {
        EXPECT_NE(rows[after][0], std::to_string(count + 1)) << FileText(path);
    }
}

// The handle exported as kind 2 with dates and times to the path, read back by Python's csv module: its table
// holds the columns' readings, row by row with their times.
inline void ExpectExportedReadings(const LoadedLibrary& library, DeviceHandle* handle, const std::string& path,
                                   const std::vector<Column>& columns) {
    SCOPED_TRACE("exported as " + path);
    const auto saveFileEx = KX_RESOLVE(library, Kestralogix_SaveFileEx);
    const std::vector<uint8_t> record = PatternedSaveRecord();
    if (saveFileEx(handle, path.c_str(), nullptr, record.data()) != 1) {
        char context[256] = {};
        const auto getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
        const auto getContext = KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
        const char* text = getContext(handle, context, sizeof context);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", getLastError(handle));
        FAIL() << "the export failed: error " << code << " '" << (text != nullptr ? text : "") << "'";
    }
    ExpectReadingsTable(ReadWithPython(path), columns, true, path);
}

} // namespace kx::test::exported
