// The type-13/14 readings download of the real device and model over a real pseudo-terminal, against the
// simulated logger (tools/loggers/type13/Logger13*) in this process, whose memory the simulator builds itself. Each
// reading that comes back is checked against the raw count at the address the simulator's memory holds it, converted as
// the logger's scale says (Celsius: -44 + count / 2 degrees), and its time against the start of the run and the
// interval.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "kxapi32a.h"
#include "tests/library/devices/loggers/type13/Type13DeviceTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using type13test::Bytes;
using type13test::ScopedType13Script;
using type13test::Type13Line;
using type13test::Type13Script;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kEntrySize[3] = {8, 10, 26};

struct Entry {
    double value = 0;
    uint16_t status = 0;
    DateTimeValue time{};
};

// The value of a raw count on a Celsius logger, in Celsius.
double Celsius(uint8_t raw) {
    return -44.0 + raw / 2.0;
}

// The time `steps` intervals of `minutes` after the start.
DateTimeValue After(const DateTimeValue& start, uint32_t steps, uint32_t minutes) {
    DateTimeValue time = start;
    time.AddMinutes(static_cast<int32_t>(steps * minutes));
    return time;
}

DateTimeValue At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    DateTimeValue time{};
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    return time;
}

bool SameMinute(const DateTimeValue& a, const DateTimeValue& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

class Type13Download : public Type13Line {
protected:
    // A download into a record of the kind with room for `room` entries (none: no array); the entries written.
    std::vector<Entry> Download(uint32_t kind, uint32_t first, uint32_t last, uint32_t recent, uint32_t room,
                                uint16_t scale = 1, int32_t* result = nullptr, KxReadingsRecord* out = nullptr) {
        std::vector<uint8_t> entries(size_t{room} * kEntrySize[kind] + 1, 0xEE);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = room != 0 ? entries.data() : nullptr;
        const int32_t done = device_->GetReadings(kind, &record, 0, first, last, recent, 0);
        if (result != nullptr) {
            *result = done;
        } else {
            EXPECT_EQ(done, 1) << std::hex << Error();
        }
        if (out != nullptr) {
            *out = record;
        }
        // The caller's array stays where it was, and nothing lies past the entries written.
        EXPECT_EQ(kind == 2 ? record.timedEntries : record.values, room != 0 ? entries.data() : nullptr);
        std::vector<Entry> got;
        if (room == 0 || done == 0) {
            return got;
        }
        EXPECT_LE(record.count, room);
        EXPECT_EQ(entries[size_t{record.count} * kEntrySize[kind]], 0xEE);
        for (uint32_t i = 0; i < record.count && i < room; ++i) {
            const uint8_t* e = entries.data() + size_t{i} * kEntrySize[kind];
            Entry entry;
            entry.value = std::bit_cast<double>(platform::LoadLE64(e));
            if (kind != 0) {
                entry.status = platform::LoadLE16(e + 8);
            }
            if (kind == 2) {
                uint16_t* fields[8] = {&entry.time.year,   &entry.time.month,       &entry.time.dayOfWeek,
                                       &entry.time.day,    &entry.time.hour,        &entry.time.minute,
                                       &entry.time.second, &entry.time.milliseconds};
                for (uint32_t w = 0; w < 8; ++w) {
                    *fields[w] = platform::LoadLE16(e + 10 + 2 * w);
                }
            }
            got.push_back(entry);
        }
        return got;
    }
};

// Six readings from the start of the memory, every 10 minutes from 2024-05-01 08:00.
constexpr const char* kSix = "clock 2024-05-06T10:20:30\ninterval 10\nstart 2024-05-01T08:00:00\n"
                             "thresholds 90 110\nreading 80 100 120 101 95 130\n";

// Which readings come back for a range, the recent count and a last index past the end among them.
TEST_F(Type13Download, TheRangeAsked) {
    ASSERT_NO_FATAL_FAILURE(Connect(kSix));
    const Bytes main = Main();
    struct Case {
        const char* name;
        uint32_t first, last, recent;
        uint32_t from, count;
    };
    const Case cases[] = {
        {"all", 0, kNone, 0, 0, 6},
        {"the 2 most recent", kNone, kNone, 2, 4, 2},
        {"more recent ones than there are", kNone, kNone, 50, 0, 6},
        {"1 to 3", 1, 3, 0, 1, 3},
        {"a last index past the end", 2, 100, 0, 2, 4},
        {"a last index below the first", 4, 1, 0, 4, 1},
        {"the most recent ending at 3", kNone, 3, 2, 2, 2},
        {"a first index past the end", 6, kNone, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entry> got = Download(0, c.first, c.last, c.recent, 8);
        ASSERT_EQ(got.size(), c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_DOUBLE_EQ(got[i].value, Celsius(main[Type13Model::kReadingsStart + c.from + i])) << i;
        }
    }
}

// Kinds 0, 1 and 2: the values, in the scale asked; the statuses against the thresholds (item 8 the upper, raw
// 110: 11 degrees; item 7 the lower, raw 90: 1 degree); the times, reading i i intervals after the start, whatever the
// first index.
TEST_F(Type13Download, EachKindOfRecord) {
    ASSERT_NO_FATAL_FAILURE(Connect(kSix));
    const Bytes main = Main();
    const auto raw = [&main](uint32_t i) { return main[Type13Model::kReadingsStart + i]; };

    const std::vector<Entry> values = Download(0, 0, kNone, 0, 8);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_DOUBLE_EQ(values[0].value, -4.0);
    EXPECT_DOUBLE_EQ(values[5].value, 21.0);
    KxReadingsRecord record{};
    const std::vector<Entry> fahrenheit = Download(0, 0, kNone, 0, 8, 2, nullptr, &record);
    ASSERT_EQ(fahrenheit.size(), 6u);
    EXPECT_EQ(record.scale, 2);
    EXPECT_EQ(record.count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(fahrenheit[i].value, Celsius(raw(i)) * 9.0 / 5.0 + 32.0, 1e-9) << i;
    }

    const std::vector<Entry> statuses = Download(1, 0, kNone, 0, 8);
    ASSERT_EQ(statuses.size(), 6u);
    const uint16_t expected[6] = {0x0008, 0, 0x0002, 0, 0, 0x0002};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(statuses[i].value, Celsius(raw(i))) << i;
        EXPECT_EQ(statuses[i].status, expected[i]) << i;
    }

    const DateTimeValue start = At(2024, 5, 1, 8, 0);
    for (const uint32_t first : {0u, 3u}) {
        SCOPED_TRACE(first);
        const std::vector<Entry> timed = Download(2, first, kNone, 0, 8);
        ASSERT_EQ(timed.size(), 6u - first);
        for (uint32_t j = 0; j < timed.size(); ++j) {
            EXPECT_DOUBLE_EQ(timed[j].value, Celsius(raw(first + j))) << j;
            EXPECT_EQ(timed[j].status, expected[first + j]) << j;
            EXPECT_TRUE(SameMinute(timed[j].time, After(start, first + j, 10)))
                << j << ": " << timed[j].time.hour << ":" << timed[j].time.minute;
        }
    }
}

// A wrapped memory whose end address is 1000 holds 1868 readings: the oldest at 1000, on to 2047, then from 180
// up to 999. The run took 2000 readings: the oldest kept is reading 132 of the run, 132 intervals after its
// start. The same logger unwrapped (its 1500 readings from 180) for comparison.
TEST_F(Type13Download, AWrappedMemoryRunsFromTheEndAddressRound) {
    struct Case {
        const char* name;
        bool wrapped;
        uint32_t held;
        uint32_t skipped;
    };
    const Case cases[] = {{"wrapped at 1000", true, 1868, 132}, {"not wrapped", false, 1500, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        text << "clock 2024-06-20T10:00:00\ninterval 5\nstart 2024-06-01T00:00:00\n";
        text << (c.wrapped ? "wrap 1000\ngenerate 2000 7\n" : "generate 1500 7\n");
        ASSERT_NO_FATAL_FAILURE(Connect(text.str()));
        const Bytes main = Main();
        const auto address = [&c](uint32_t i) {
            return c.wrapped ? Type13Model::kReadingsStart + (1000 - Type13Model::kReadingsStart + i) % 1868
                             : Type13Model::kReadingsStart + i;
        };
        const DateTimeValue start = At(2024, 6, 1, 0, 0);

        const std::vector<Entry> all = Download(2, 0, kNone, 0, 2000);
        ASSERT_EQ(all.size(), c.held);
        for (uint32_t i = 0; i < c.held; ++i) {
            ASSERT_DOUBLE_EQ(all[i].value, Celsius(main[address(i)])) << i;
            ASSERT_TRUE(SameMinute(all[i].time, After(start, c.skipped + i, 5))) << i;
        }
        if (c.wrapped) {
            EXPECT_EQ(address(0), 1000u);
            EXPECT_EQ(address(1047), 2047u);
            EXPECT_EQ(address(1048), 180u);
            EXPECT_EQ(address(1867), 999u);
        }
        const std::vector<Entry> recent = Download(2, kNone, kNone, 3, 3);
        ASSERT_EQ(recent.size(), 3u);
        for (uint32_t j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(recent[j].value, all[c.held - 3 + j].value);
            EXPECT_TRUE(SameMinute(recent[j].time, all[c.held - 3 + j].time));
        }
        Disconnect();
    }
}

// Readings before the channel's first one (the channel record's first index, here 2) are value 0 with status
// 0x4000; the others as ever, and every reading keeps its own time.
TEST_F(Type13Download, ReadingsBeforeTheChannelsFirstAreMarked) {
    Type13Script script;
    script.firstIndex = 2;
    ScopedType13Script scoped(script);
    ASSERT_NO_FATAL_FAILURE(Connect(kSix, 13, true, true));
    const Bytes main = Main();
    const std::vector<Entry> got = Download(2, 0, 4, 0, 8);
    ASSERT_EQ(got.size(), 5u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].value, 0.0) << i;
        EXPECT_EQ(got[i].status, 0x4000) << i;
    }
    for (uint32_t i = 2; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(got[i].value, Celsius(main[Type13Model::kReadingsStart + i])) << i;
        EXPECT_EQ(got[i].status & 0x4000, 0) << i;
    }
    EXPECT_TRUE(SameMinute(got[3].time, After(At(2024, 5, 1, 8, 0), 3, 10)));
    EXPECT_GE(script.decodes, 2u);
}

// A record without the kind's array gets its header only: the count the same call would write and the scale,
// no entries.
TEST_F(Type13Download, ARecordWithoutAnArrayGetsItsHeaderOnly) {
    ASSERT_NO_FATAL_FAILURE(Connect(kSix));
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        SCOPED_TRACE(kind);
        KxReadingsRecord record{};
        Download(kind, kNone, kNone, 4, 0, 2, nullptr, &record);
        EXPECT_EQ(record.count, 4u);
        EXPECT_EQ(kind == 2 ? record.timedScale : record.scale, 2);
        EXPECT_EQ(record.values, nullptr);
        EXPECT_EQ(record.timedEntries, nullptr);
    }
}

// What the download refuses: a channel the logger does not have, a kind above 2; an end address past the
// memory (the readings cannot be placed: 0x2000004B with the bytes beyond it), where an information read
// alone still succeeds.
TEST_F(Type13Download, WhatIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(kSix));
    std::vector<uint8_t> entries(64);
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.values = entries.data();
    EXPECT_EQ(device_->GetReadings(0, &record, 1, 0, kNone, 0, 0), 0);
    EXPECT_EQ(Error(), kErrorBadArgument);
    EXPECT_EQ(device_->GetReadings(3, &record, 0, 0, kNone, 0, 0), 0);
    EXPECT_EQ(Error(), kErrorBadArgument);
    Disconnect();

    ASSERT_NO_FATAL_FAILURE(Connect("interval 10\nstart 2024-05-01T08:00:00\nreading 80 100\nitem 12 2100\n"));
    int32_t result = 1;
    Download(1, 0, kNone, 0, 8, 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Error(), kErrorFamilyConsistency);
    EXPECT_EQ(connection_->extendedError, 52u);
    InformationRequest request;
    EXPECT_EQ(device_->GetInfo(&request, 0), 1) << std::hex << Error();
}

// A logger in a run logs by itself: the run started at 09:30 with a reading every 10 minutes, and by 10:00:30 the
// logger has taken four (its current value, raw 88: 0 degrees), each stamped with the time the logger took it.
TEST_F(Type13Download, ALiveRunsReadingsCarryTheTimesTheyWereTaken) {
    ASSERT_NO_FATAL_FAILURE(Connect("clock 2024-06-20T10:00:30\nstatus 0x8E\nlogging on\ncurrent 88\n"
                                    "interval 10\nstart 2024-06-20T09:30:00\n"));
    const std::vector<Entry> got = Download(2, 0, kNone, 0, 8);
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].value, 0.0) << i;
        EXPECT_TRUE(SameMinute(got[i].time, After(At(2024, 6, 20, 9, 30), i, 10)))
            << i << ": " << got[i].time.hour << ":" << got[i].time.minute;
    }
}

// A device without a line (as one loaded from a data file) answers every read from the image it holds: handed
// the image a download over the line left, it gives the same readings and times, and the identity and clock
// blocks it serves carry their reply's header byte as they did off the line.
TEST_F(Type13Download, ADeviceWithoutALineAnswersFromItsImage) {
    ASSERT_NO_FATAL_FAILURE(Connect("clock 2024-06-20T10:00:00\ninterval 5\nstart 2024-06-01T00:00:00\n"
                                    "wrap 700\ngenerate 1900 3\n"));
    const std::vector<Entry> online = Download(2, 0, kNone, 0, 1868);
    ASSERT_EQ(online.size(), 1868u);

    test::ScopedConnection offlineConnection;
    std::unique_ptr<DeviceBase> base = DeviceBaseFactory(offlineConnection.get(), 13);
    auto* offline = dynamic_cast<Type13Device*>(base.get());
    ASSERT_NE(offline, nullptr);
    ASSERT_EQ(offline->CreateInfoObject(), 1);
    ASSERT_EQ(offline->CreateModel(), 1);
    offline->ReadSide().Image() = device_->ReadSide().Image();
    ASSERT_EQ(offline->GetVersionInfo(nullptr, 0), 1) << std::hex << PendingError(offlineConnection.get());

    std::vector<uint8_t> entries(size_t{1868} * 26);
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    record.timedScale = 1;
    record.timedEntries = entries.data();
    ASSERT_EQ(offline->GetReadings(2, &record, 0, 0, kNone, 0, 0), 1)
        << std::hex << PendingError(offlineConnection.get());
    ASSERT_EQ(record.count, 1868u);
    for (uint32_t i = 0; i < 1868; ++i) {
        const uint8_t* e = entries.data() + size_t{i} * 26;
        ASSERT_EQ(std::bit_cast<double>(platform::LoadLE64(e)), online[i].value) << i;
        ASSERT_EQ(platform::LoadLE16(e + 10), online[i].time.year) << i;
        ASSERT_EQ(platform::LoadLE16(e + 18), online[i].time.hour) << i;
        ASSERT_EQ(platform::LoadLE16(e + 20), online[i].time.minute) << i;
    }

    // The identity read from the image: the header byte in front of the 8 bytes, as off the line.
    ByteBuffer identity;
    ASSERT_EQ(offline->RunOperation(&identity, 0), 1);
    ASSERT_EQ(identity.Length(), 9u);
    EXPECT_EQ(identity.Data()[0], 0x9B);
    EXPECT_EQ(identity.PayloadOffset(), 1u);
}

} // namespace
} // namespace kx
