// The type-2 readings exports as a caller uses them: the library loaded by name, port N mapped in the settings
// store to the pseudo-terminal of the simulated logger kx-logger2, which runs as a process of its own.
#include "tests/library/devices/loggers/type2/Logger2ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger2api;

constexpr uint32_t kRows = 30;
constexpr uint32_t kChannels = 4;

// Four temperature channels of 8-bit samples, rising with the row, logged every 15 minutes from 2024-03-04
// 10:00.
std::string Scenario() {
    std::ostringstream text;
    text << "version 2.6\nfirmware 3.01\nclock 2024-06-03T09:41:27\nserial \"2601-052\"\n";
    for (uint32_t c = 0; c < kChannels; ++c) {
        text << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
             << "\" unit \"\\xB0C\"\n";
    }
    text << "sample-width 0 8\ninterval 15 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n";
    for (uint32_t r = 0; r < kRows; ++r) {
        text << "reading";
        for (uint32_t c = 0; c < kChannels; ++c) {
            text << " " << 60 + 5 * r + c;
        }
        text << "\n";
    }
    return text.str();
}

class Type2ReadingsThroughTheLibrary : public Logger2ThroughTheLibrary {
protected:
    Type2ReadingsThroughTheLibrary() { port = 53; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Logger2ThroughTheLibrary::SetUp());
        ASSERT_NO_FATAL_FAILURE(Connect(Scenario()));
    }

    // A record of the kind with room for all the readings and more, its entries in `entries`.
    KxReadingsRecord Record(uint32_t kind, uint16_t scale) { return ReadingsRecord(kind, scale, entries, kRows + 8); }

    std::vector<uint8_t> entries;
};

// Every form of the call gives the same readings of a channel: values alone, with their status, with their
// times; a range, the most recent ones, in Celsius, Fahrenheit and Kelvin.
TEST_F(Type2ReadingsThroughTheLibrary, EveryFormGivesTheSameReadings) {
    KxReadingsRecord all = Record(0, 1);
    ASSERT_EQ(getReadings(handle, &all, 2, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
    ASSERT_EQ(all.count, kRows);
    const std::vector<Reading> celsius = Entries(0, all, entries);
    for (uint32_t i = 1; i < kRows; ++i) {
        // The samples rise with the row, and so do the temperatures they stand for.
        EXPECT_GT(celsius[i].value, celsius[i - 1].value) << "reading " << i;
    }
    EXPECT_EQ(entries[kRows * 8], 0xEE) << "nothing past the readings";

    KxReadingsRecord withStatus = Record(1, 2);
    ASSERT_EQ(getReadingsEx(handle, 1, &withStatus, 2, 5, 9, 0), 1) << std::hex << LastError();
    ASSERT_EQ(withStatus.count, 5u);
    // The scale the record gives back is the one the values are on: Fahrenheit when the channel reads
    // temperatures, else the channel's own unit, and then the values are those of any other scale.
    const bool converts = all.scale == 1;
    EXPECT_EQ(withStatus.scale == 2, converts);
    const std::vector<Reading> fahrenheit = Entries(1, withStatus, entries);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(fahrenheit[i].value, converts ? celsius[5 + i].value * 1.8 + 32.0 : celsius[5 + i].value, 0.11)
            << "reading " << 5 + i;
        EXPECT_EQ(fahrenheit[i].status & 0xC000, 0);
    }

    KxReadingsRecord recent = Record(0, 1);
    ASSERT_EQ(getRecent(handle, &recent, 2, 4, 0), 1) << std::hex << LastError();
    ASSERT_EQ(recent.count, 4u);
    const std::vector<Reading> last = Entries(0, recent, entries);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(last[i].value, celsius[kRows - 4 + i].value);
    }

    KxReadingsRecord timed = Record(2, 8);
    ASSERT_EQ(getRecentEx(handle, 2, &timed, 2, 3, 0), 1) << std::hex << LastError();
    ASSERT_EQ(timed.count, 3u);
    EXPECT_EQ(timed.timedScale == 8, converts);
    const std::vector<Reading> kelvin = Entries(2, timed, entries);
    // Reading 27 was taken 27 x 15 minutes after 2024-03-04 10:00: on the 4th at 16:45.
    EXPECT_EQ(kelvin[0].time.day, 4);
    EXPECT_EQ(kelvin[0].time.hour, 16);
    EXPECT_EQ(kelvin[0].time.minute, 45);
    EXPECT_EQ(kelvin[2].time.hour, 17);
    EXPECT_EQ(kelvin[2].time.minute, 15);
    EXPECT_NEAR(kelvin[0].value, celsius[kRows - 3].value + (converts ? 273.15 : 0.0), 0.051);
}

// Ranges past the readings stop at the last one; a record too small, a kind above 2 and a channel the logger
// does not have are refused.
TEST_F(Type2ReadingsThroughTheLibrary, RangesAndRefusals) {
    KxReadingsRecord beyond = Record(0, 1);
    ASSERT_EQ(getReadings(handle, &beyond, 0, 25, 1000, 0), 1) << std::hex << LastError();
    EXPECT_EQ(beyond.count, kRows - 25);
    KxReadingsRecord many = Record(0, 1);
    ASSERT_EQ(getRecent(handle, &many, 0, 1000, 0), 1) << std::hex << LastError();
    EXPECT_EQ(many.count, kRows);

    KxReadingsRecord small = Record(0, 1);
    small.size = KX_READINGS_RECORD_SIZE - 1;
    EXPECT_EQ(getReadings(handle, &small, 0, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
    KxReadingsRecord record = Record(0, 1);
    EXPECT_EQ(getReadingsEx(handle, 3, &record, 0, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
    EXPECT_EQ(getReadings(handle, &record, 9, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
}

// The bytes of the readings memory each range read of the log asked for: from version 3 the range is in bits
// (4-byte start and end), below it in bytes (2-byte start and end); the bytes holding the range's first to
// last unit.
std::vector<uint32_t> RangeBytes(const Heard& read, bool bits) {
    const size_t width = bits ? 4 : 2;
    if (read.parameters.size() < 2 * width) {
        return {};
    }
    uint32_t start = 0;
    uint32_t end = 0;
    for (size_t i = 0; i < width; ++i) {
        start = start << 8 | read.parameters[i];
        end = end << 8 | read.parameters[width + i];
    }
    std::vector<uint32_t> bytes;
    for (uint32_t b = bits ? start / 8 : start; b <= (bits ? end / 8 : end); ++b) {
        bytes.push_back(b);
    }
    return bytes;
}

// A caller's download of every channel, one after the other, reads each byte of the readings memory from the
// logger once: the second channel on takes them from what the first download read, and a channel downloaded
// again reads none and gives the same readings.
TEST_F(Logger2ThroughTheLibrary, ADownloadOfEveryChannelReadsTheReadingsMemoryOnce) {
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t channels;
        uint32_t rows;
        uint32_t memoryBytes; // the bytes the readings fill
        bool bits;
    };
    std::ostringstream narrow;
    narrow << "version 2.6\nfirmware 3.01\nclock 2024-06-03T09:41:27\n";
    for (uint32_t c = 0; c < 3; ++c) {
        narrow << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
               << "\" unit \"\\xB0C\"\n";
    }
    narrow << "sample-width 0 8\ninterval 15 3\nstart 2024-03-04T10:00:00\nyear 2024\ngenerate 300 11\n";
    std::ostringstream wide;
    wide << "version 3.1\nfirmware 3.01\nclock 2024-06-03T09:41:27\n";
    for (uint32_t c = 0; c < 3; ++c) {
        wide << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
             << "\" unit \"\\xB0C\"\n";
    }
    wide << "sample-width 1 12\ninterval 15 3\nstart 2024-03-04T10:00:00\nyear 2024\ngenerate 300 11\n";
    const Case cases[] = {
        {"version 2.6, addressed in bytes", narrow.str(), 3, 300, 300 * 3, false},
        {"version 3.1, addressed in bits", wide.str(), 3, 300, 300 * 36 / 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        std::vector<std::vector<Reading>> downloaded;
        for (uint32_t channel = 0; channel < c.channels; ++channel) {
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, c.rows + 1);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, channel, 0, 0xFFFFFFFFu, 0), 1)
                << std::hex << getLastError(handle) << "\n"
                << LogText();
            ASSERT_EQ(record.count, c.rows);
            downloaded.push_back(Entries(2, record, entries));
        }
        std::map<uint32_t, int> times;
        for (const Heard& read : Log()) {
            if (read.command == 0xE1) {
                for (const uint32_t b : RangeBytes(read, c.bits)) {
                    ++times[b];
                }
            }
        }
        ASSERT_FALSE(times.empty()) << LogText();
        EXPECT_EQ(times.begin()->first, 0u);
        EXPECT_GE(times.rbegin()->first + 1, c.memoryBytes);
        EXPECT_EQ(times.size(), times.rbegin()->first + 1) << "no gap";
        uint32_t readAgain = 0;
        for (const auto& [address, count] : times) {
            if (count != 1 && readAgain++ == 0) {
                ADD_FAILURE() << "byte " << address << " read " << count << " times";
            }
        }
        EXPECT_EQ(readAgain, 0u) << "bytes read more than once, of " << times.size();

        const size_t rangeReads = CountOf(0xE1);
        std::vector<uint8_t> entries;
        KxReadingsRecord again = ReadingsRecord(2, 1, entries, c.rows + 1);
        ASSERT_EQ(getReadingsEx(handle, 2, &again, 0, 0, 0xFFFFFFFFu, 0), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(CountOf(0xE1), rangeReads) << "nothing of the readings memory read again";
        const std::vector<Reading> first = Entries(2, again, entries);
        ASSERT_EQ(first.size(), downloaded[0].size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].value, downloaded[0][i].value) << "reading " << i;
            EXPECT_EQ(first[i].status, downloaded[0][i].status) << "reading " << i;
        }
    }
}

// The scale a download gives back for each kind of channel: a channel of raw counts or temperatures the
// caller's scale when it is 1, 2 or 8, whatever its unit text says, else the channel's own unit (raw counts:
// 0x8000); a humidity channel 4. Asked through both scale fields (record kinds 0 and 1 at 12, kind 2 at 8).
TEST_F(Logger2ThroughTheLibrary, TheScaleGivenBackByTheChannelsKind) {
    std::ostringstream text;
    text << "version 2.6\nfirmware 3.01\nclock 2024-06-03T09:41:27\n"
            "channel 0 16 exp 1 range -400 1250 values -400 1250 0 name \"Plain\" unit \"C\"\n"
            "channel 1 16 exp 1 range -400 1250 values -400 1250 0 name \"Air\" unit \"\\xB0C\"\n"
            "channel 2 24 exp 1 range 0 1000 values 0 1000 0 name \"Humidity\" unit \"%RH\"\n"
            "sample-width 0 8\ninterval 15 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n"
            "calibration 0 28000000\npoint 0 110 113 1\npoint 0 750 748 2\nreading 60 61 62\nreading 65 66 67\n";
    ASSERT_NO_FATAL_FAILURE(Connect(text.str()));
    struct Case {
        uint32_t channel;
        uint32_t kind;
        uint16_t wanted;
        uint16_t given;
    };
    const Case cases[] = {
        {0, 1, 2, 2}, {0, 2, 8, 8}, {0, 0, 5, 0x8000}, {1, 1, 2, 2}, {2, 2, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", record kind " << c.kind << ", scale "
                                        << c.wanted);
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(c.kind, c.wanted, entries, 4);
        ASSERT_EQ(getReadingsEx(handle, c.kind, &record, c.channel, 0, 0xFFFFFFFFu, 0), 1)
            << std::hex << getLastError(handle) << "\n"
            << LogText();
        EXPECT_EQ(record.count, 2u);
        EXPECT_EQ(c.kind == 2 ? record.timedScale : record.scale, c.given);
    }
}

} // namespace
