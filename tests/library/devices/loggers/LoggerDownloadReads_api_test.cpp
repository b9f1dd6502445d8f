// What a whole download reads of a logger, through the loaded library, against each family's simulated logger
// (kx-loggerN in a process of its own, its memory built by its own code) and the request log it keeps. A program
// downloads a logger call by call: the version (the handle's first call, which identifies the logger too), the
// about record, the information records, then every channel's readings, one call a channel. Each call asks the
// logger afresh for what it reads (the logger may have logged since the last one), but within one call a read
// never asks again for bytes the call has read already, unless the logger was told to act on something in
// between (a write to it); and the readings memory is read once over the whole download, however many channels
// it has, as long as the logger has logged nothing meanwhile. (The identification asks each device type in turn
// whether it is there, a search of its own: the first call is not held to the rule.)
//
// A memory read is a line of the log with an address and a length (or count), in the address space its region
// names; a write is a line with request=write.
#include "tests/library/devices/loggers/LoggerApiTesting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::loggerapi;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint16_t kPort = 140;

// One family's logger: its simulator, the device type it identifies as, the scenario, its channels, the size of
// its display record, and where its readings lie: the address space (command and region of the log's reads)
// and the span of it every byte of which the download reads.
struct Family {
    const char* name;
    const char* program;
    uint32_t type;
    std::string scenario;
    uint32_t channels;
    uint32_t displaySize;
    std::string readingsSpace;
    uint32_t readingsFrom;
    uint32_t readingsTo;
};

std::ostream& operator<<(std::ostream& out, const Family& family) {
    return out << family.name;
}

// The address space of a memory read: the command byte, and the region where the log names one.
std::string SpaceOf(const Heard& heard) {
    char command[8];
    std::snprintf(command, sizeof command, "%02X", heard.command);
    const std::optional<uint32_t> region = heard.Word("region");
    return std::string(command) + (region ? "/" + std::to_string(*region) : std::string());
}

struct MemoryRead {
    std::string space;
    uint32_t from = 0;
    uint32_t to = 0;
};

std::optional<MemoryRead> ReadOf(const Heard& heard) {
    const std::optional<uint32_t> address = heard.Word("address");
    std::optional<uint32_t> length = heard.Word("length");
    if (!length) {
        length = heard.Word("count");
    }
    if (!address || !length || heard.line.find(" request=write") != std::string::npos) {
        return std::nullopt;
    }
    return MemoryRead{SpaceOf(heard), *address, *address + *length};
}

bool IsWrite(const Heard& heard) {
    return heard.line.find(" request=write") != std::string::npos;
}

std::vector<Family> Families() {
    return {
        // A generation-4 logger with a sensor and a counter, its ring of 768 bytes behind the 96-byte configuration
        // written round (item 13 at 99).
        {"type 1, two channels", KX_LOGGER1_PROGRAM, 1,
         "generation 4\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\nmemory-word 0x0300\n"
         "channel 0 sensor 1\nchannel 1 counter 1000 1 1 0 0\ninterval 1\nstart 2024-05-01T00:00:00\n"
         "newest 2024-06-03T09:00:00\nwrap 99\ngenerate 300 4242\n",
         2, 36, "F1", 96, 96 + 0x300},
        // Layout 3: the ring of 1996 readings behind the 52-byte header, wrapped.
        {"type 3", KX_LOGGER3_PROGRAM, 3,
         "firmware 2.3\nmodel-id 3\nserial \"M05FF0042\"\nsensor 1\ninterval 15\nyear-offset 34\n"
         "first 2025-09-01T00:00:00\nclock 2025-09-21T18:40:00\ngenerate 1995 2026\nwrap 700\n",
         1, 52, "E9", 52, 52 + 1996},
        // Version 2.1 with 2000 readings behind the 96-byte configuration, wrapped.
        {"type 4", KX_LOGGER4_PROGRAM, 4,
         "version 2.1\nmodel-id 0\ncapacity 2000\nclock 2024-06-03T09:41:27\nsensor 0 3\ninterval 10\n"
         "start 2024-02-20T00:00:00\nlatest 2024-06-03T09:30:00\nwrap 700\ngenerate 2300 7\n",
         1, 36, "E9", 96, 96 + 2000},
        // Version 2.1, three channels, 600 slots of two bytes behind the 768 bytes of configuration, wrapped.
        {"type 10, three channels", KX_LOGGER10_PROGRAM, 10,
         "version 2.1\nmodel-id 4\nclock 2024-06-03T09:41:27\nmemory-size 1\ncapacity 600\ninterval 1 minutes\n"
         "latest 2024-06-03T08:00:00\nchannel 0 3\nchannel 1 3\nchannel 2 3\nwrap 240\ngenerate 260 77\n",
         3, 60, "E8", 768, 768 + 2 * 600},
        // 300 readings from 180, not wrapped.
        {"type 13", KX_LOGGER13_PROGRAM, 13,
         "type 13\nstatus 0x8C\ninterval 2\nstart 2024-03-01T00:00:00\nclock 2024-03-04T03:00:00\n"
         "generate 300 300\n",
         1, 34, "86/1", 180, 180 + 300},
    };
}

class DownloadReads : public LoggerThroughTheLibrary, public testing::WithParamInterface<Family> {
protected:
    DownloadReads() : LoggerThroughTheLibrary(GetParam().program, {GetParam().type}, "download-reads", kPort) {}

    // Runs a whole download as a program does, one call after another; the log's length after each call (the
    // calls' bounds), empty when a call failed (the failure recorded).
    std::vector<size_t> Download() {
        const Family& family = GetParam();
        std::vector<size_t> ends;
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 1) << Why();
        ends.push_back(Log().size());
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        ends.push_back(Log().size());
        InfoRecords records(family.channels, 106, family.displaySize);
        EXPECT_EQ(ReadInfo(records), 1) << Why();
        ends.push_back(Log().size());
        const uint32_t held = LoadLE32(records.download.data() + 12);
        EXPECT_GT(held, 0u);
        for (uint32_t channel = 0; channel < family.channels; ++channel) {
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, held);
            EXPECT_EQ(getReadingsEx(handle, 2, &record, channel, 0, kAll, 0), 1) << "channel " << channel << Why();
            EXPECT_EQ(record.count, held) << "channel " << channel;
            ends.push_back(Log().size());
        }
        return testing::Test::HasFailure() ? std::vector<size_t>() : ends;
    }
};

TEST_P(DownloadReads, EachCallReadsNothingTwiceAndTheDownloadReadsTheReadingsOnce) {
    const Family& family = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect(family.scenario));
    const std::vector<size_t> ends = Download();
    ASSERT_FALSE(ends.empty());
    const std::vector<Heard> log = Log();

    // Within each call after the first, between the logger's writes, no read asks only for bytes the call has read
    // already.
    size_t begin = ends[0];
    for (size_t call = 1; call < ends.size(); ++call) {
        std::map<std::string, std::set<uint32_t>> read;
        for (size_t i = begin; i < ends[call] && i < log.size(); ++i) {
            if (IsWrite(log[i])) {
                read.clear();
                continue;
            }
            const std::optional<MemoryRead> r = ReadOf(log[i]);
            if (!r || r->from == r->to) {
                continue;
            }
            std::set<uint32_t>& bytes = read[r->space];
            bool fresh = false;
            for (uint32_t at = r->from; at < r->to; ++at) {
                fresh = bytes.insert(at).second || fresh;
            }
            EXPECT_TRUE(fresh) << "call " << call << " reads again: " << log[i].line;
        }
        begin = ends[call];
    }

    // Every byte of the readings memory read once over the whole download.
    std::map<uint32_t, uint32_t> times;
    for (const Heard& heard : log) {
        const std::optional<MemoryRead> r = ReadOf(heard);
        if (!r || r->space != family.readingsSpace) {
            continue;
        }
        for (uint32_t at = std::max(r->from, family.readingsFrom); at < std::min(r->to, family.readingsTo); ++at) {
            ++times[at];
        }
    }
    uint32_t unread = 0;
    uint32_t again = 0;
    for (uint32_t at = family.readingsFrom; at < family.readingsTo; ++at) {
        unread += times[at] == 0 ? 1 : 0;
        again += times[at] > 1 ? 1 : 0;
    }
    EXPECT_EQ(unread, 0u) << "bytes of the readings memory never read";
    EXPECT_EQ(again, 0u) << "bytes of the readings memory read more than once";
}

// A logger that logs between two readings calls: the second call takes up what it logged, although the first
// read the readings memory whole. A type-10 logger with two channels whose ring of 400 slots went round, every
// slot holding table step 50 of the "B" sensor (-5.8 degrees C); a run that logs step 100 (10.5 degrees C) on both
// channels every 10 seconds, the next reading due 10 seconds after the logger starts.
class LoggingBetweenCalls : public LoggerThroughTheLibrary {
protected:
    LoggingBetweenCalls() : LoggerThroughTheLibrary(KX_LOGGER10_PROGRAM, {10}, "download-reads-logging", kPort) {}

    static std::string Scenario() {
        std::string text = "version 2.1\nmodel-id 4\nclock 2024-06-03T09:00:00\nmemory-size 1\ncapacity 400\n"
                           "interval 10 seconds\nchannel 0 3\nchannel 1 3\ncurrent 100 100\n"
                           "logging-since 2024-06-03T08:50:00 60\nlatest 2024-06-03T09:00:00\nwrap 150\n";
        for (uint32_t row = 0; row < 250; row += 10) {
            text += "reading";
            for (uint32_t i = 0; i < 20; ++i) {
                text += " 50";
            }
            text += "\n";
        }
        return text;
    }

    // The newest reading of the channel, in degrees Celsius; NAN when the call fails.
    double Newest(uint32_t channel, uint32_t room) {
        std::vector<uint8_t> entries;
        KxReadingsRecord record = ReadingsRecord(0, 1, entries, room);
        if (getReadingsEx(handle, 0, &record, channel, 0, kAll, 0) != 1 || record.count == 0) {
            ADD_FAILURE() << "channel " << channel << Why();
            return NAN;
        }
        return Entries(0, record, entries).back().value;
    }
};

TEST_F(LoggingBetweenCalls, TheNextCallReadsWhatTheLoggerLoggedSince) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(Connect(Scenario()));
    InfoRecords records(2, 106, 60);
    ASSERT_EQ(ReadInfo(records), 1) << Why();
    const uint32_t held = LoadLE32(records.download.data() + 12);
    ASSERT_GT(held, 0u);
    EXPECT_NEAR(Newest(0, held), -5.8, 0.01);
    ASSERT_NEAR(Newest(1, held), -5.8, 0.01) << "the logger logged before the first calls were through";
    std::this_thread::sleep_until(started + std::chrono::seconds(12));
    EXPECT_NEAR(Newest(1, held), 10.5, 0.01);
    EXPECT_NEAR(Newest(0, held), 10.5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, DownloadReads, testing::ValuesIn(Families()),
                         [](const testing::TestParamInfo<Family>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
