// The type-3 logger and the type-11 collector through the library as a program uses them, each simulator
// (kx-logger3, kx-collector11) running as its own process with pacing on, the library loaded by name:
//
//   DownloadFullType3Logger   a type-3 logger of layout 3 (1996 readings a ring) whose ring went round: the
//                             version, the about record, the information records and the 1995 readings it holds
//                             with their times (record kind 2), at the logger's 1200 baud.
//   ReadEveryCollectorGroup   a collector of hardware 2.0 whose data area is full: eight groups, each the
//                             download of such a wrapped type-3 logger, the area's size their bytes; every group
//                             fetched with Kestralogix_GetDataGroup and, on its handle, the information and the
//                             readings (kind 2), at 9600 baud. The group call walks the headers in front of the
//                             group and reads the wanted group whole.
//   SetOneField               a type-3 logger of layout 2: the version, the information records, then
//                             Kestralogix_SetInfo with the description changed and nothing else.
//
// Reported (one run each):
//   wall_s             the calls' wall time;
//   baseline_s         a lower bound no download can beat: the memory the calls must read, each byte once, on the
//                      wire at the rate in force (ten bit times each), from the memory reads of the simulator's
//                      request log (LoggerDownloadTiming.h; SetOneField: its reads alone, not its writes);
//   memory_bytes, memory_read_factor
//                      those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wire_s             every byte both ways at the rate in force, from the simulator's request log, ten bit times
//                      each (a request is its parameters in its frame: three bytes on the type-3 logger, the
//                      lead, command and sum; four on the collector, the lead, command and CRC);
//   line_s             wire_s with the request bytes no faster than the comm profile's pacing lets them go;
//   profile_s          line_s plus the profile's start-up, pre-message and post-message waits, as if none
//                      overlapped the line;
//   wall_per_baseline, wall_per_profile, process_cpu_per_wall (all of this process's threads);
//   exchanges, bytes (both ways), readings (of the last read);
//   write_blocks       (SetOneField) the memory writes (0xE7) sent;
//   group_bytes_min, group_bytes_max, group_bytes_mean
//                      (ReadEveryCollectorGroup) the data-area bytes read (0xDD) per group fetched;
//   group_bytes_size   the bytes of one group.
//   build/bench/benchmarks/Logger3Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "kxapi32a.h"
#include "tools/Collector11Groups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using kx::bench::Record;

constexpr uint16_t kLoggerPort = 83;
constexpr uint16_t kCollectorPort = 84;
constexpr uint16_t kType3Profile = 3;
constexpr uint16_t kType11Profile = 11;
// A request's bytes around its parameters: on the type-3 logger the lead byte, the command and the sum; on the
// collector the lead byte, the command and the CRC's two bytes.
constexpr uint32_t kType3Frame = 3;
constexpr uint32_t kCollectorFrame = 4;
constexpr uint32_t kGroups = 8;
constexpr unsigned kDataReadCommand = 0xDD;
constexpr unsigned kWriteCommand = 0xE7;
// The description in the information record.
constexpr uint32_t kDescriptionAt = 68;

// A logger of layout 3 (firmware 2.3): the ring of 1996 readings went round, 1995 held.
std::string WrappedLogger(uint32_t k) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "M05FF%04u", k);
    return "firmware 2.3\nmodel-id 3\nserial \"" + std::string(serial) +
           "\"\nstatus-ids 6\nsensor 2\ninterval 15\nlimit 1996\nyear-offset 34\nfirst 2025-09-01T00:00:00\n"
           "clock 2025-09-21T18:40:00\nraw-values 0x71 0\ngenerate 1995 " +
           std::to_string(2026 + k) + "\nwrap 700\n";
}

// Its alarm limits (items 26, 27: 41.0 and 32.0 degrees F), span (item 35) and time zone (UTC, as the computer
// running the benchmark keeps it) are what a write of unchanged records gives back, so that the write changes the
// description alone.
std::string SettableLogger() {
    return "firmware 1.2\nmodel-id 1\nserial \"M21A05678\"\ndescription \"Walk-in cooler\"\nsensor 3\ninterval 5\n"
           "item 26 410\nitem 27 320\nitem 35 18\ntime-zone 0 standard\n"
           "first 2025-09-20T07:00:00\nclock 2025-09-21T18:40:00\ngenerate 200 7\n";
}

// The groups' bytes as the collector's builder lays them out.
uint64_t GroupBytes(uint64_t& oneGroup) {
    uint64_t bytes = 0;
    for (uint32_t k = 1; k <= kGroups; ++k) {
        std::string error;
        kx::tools::collector11::GroupSource source;
        source.scenario = WrappedLogger(k);
        const auto group = kx::tools::collector11::BuildGroup(source, error);
        oneGroup = group ? group->size() : 0;
        bytes += oneGroup;
    }
    return bytes;
}

std::string CollectorScenario(uint64_t dataSize) {
    std::string text = "hardware 2.0\nmodel-id 0\nmodel-word 1\ndata-version 0.1\nserial 52 17 03 98\n"
                       "clock 2025-09-21T18:40:00\ndata-size " +
                       std::to_string(dataSize) + "\n";
    for (uint32_t k = 1; k <= kGroups; ++k) {
        text += "group\n" + WrappedLogger(k) + "end-group\n";
    }
    return text;
}

// One line of the log: "MS CMD words ... count=N ... reply=N parameters=HEX".
struct LogLine {
    unsigned command = 0;
    uint32_t count = 0;
};

std::vector<LogLine> ReadLog(const std::string& logPath) {
    std::vector<LogLine> lines;
    std::ifstream log(logPath);
    for (std::string text; std::getline(log, text);) {
        unsigned long long ms = 0;
        LogLine line;
        if (std::sscanf(text.c_str(), "%llu %x", &ms, &line.command) != 2) {
            continue;
        }
        const char* countAt = std::strstr(text.c_str(), " count=");
        if (countAt != nullptr) {
            std::sscanf(countAt, " count=%u", &line.count);
        }
        lines.push_back(line);
    }
    return lines;
}

// The memory reads of the type-3 logger's log alone (0xE9): its writes (0xE7) name their span in the same words.
std::optional<kx::bench::MemoryRead> Type3MemoryRead(const std::string& line) {
    std::optional<kx::bench::MemoryRead> read = kx::bench::WordedMemoryRead(line);
    return read && read->space == "E9" ? read : std::nullopt;
}

// The counters of ReportDownload, and the wall time over the profile's figure as well.
void Report(benchmark::State& state, const kx::bench::Library& library, uint16_t profileId, const std::string& logPath,
            const kx::bench::DownloadTimes& times, uint32_t readings, uint32_t frame,
            const kx::bench::MemoryReadOf& readOf = kx::bench::WordedMemoryRead) {
    kx::bench::ReportDownload(state, library, profileId, logPath, times, readings, frame, readOf);
    const double profile = state.counters["profile_s"];
    state.counters["wall_per_profile"] = profile > 0 ? times.wall / profile : 0;
}

// The information records of one channel, as the type-3 logger and the collector's groups give them.
using InfoRecords = kx::bench::InfoRecords<1, 52>;

DeviceHandle* Open(const kx::bench::DownloadCalls& api, uint16_t port, uint32_t type) {
    DeviceHandle* handle = api.create();
    if (handle != nullptr && !kx::bench::ConnectSerial(api, handle, port, type)) {
        api.closeDevice(handle);
        return nullptr;
    }
    return handle;
}

void DownloadFullType3Logger(benchmark::State& state) {
    const kx::bench::DownloadSetup setup("logger3-download", "full.scenario", WrappedLogger(1));
    if (!setup.library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(setup.library);
    for (auto _ : state) {
        uint32_t readings = 0;
        const auto download = [&]() -> std::string {
            DeviceHandle* handle = Open(api, kLoggerPort, 3);
            InfoRecords records;
            const char* step =
                handle != nullptr ? kx::bench::ReadWholeLogger(api, handle, records, readings) : "identification";
            return kx::bench::CloseAfterDownload(api, handle, step);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER3_PROGRAM, setup.scenarioPath, setup.logPath, kLoggerPort, times,
                                     download)) {
            break;
        }
        Report(state, setup.library, kType3Profile, setup.logPath, times, readings, kType3Frame);
    }
}

void ReadEveryCollectorGroup(benchmark::State& state) {
    uint64_t oneGroup = 0;
    const uint64_t dataSize = GroupBytes(oneGroup);
    const kx::bench::DownloadSetup setup("collector11-groups", "full.scenario", CollectorScenario(dataSize));
    if (!setup.library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(setup.library);
    auto getDataGroup = KX_GET(setup.library, Kestralogix_GetDataGroup);
    for (auto _ : state) {
        uint32_t readings = 0;
        // The request log's length at the start of each group's fetch, and at the end.
        std::vector<size_t> marks;
        const auto read = [&]() -> std::string {
            DeviceHandle* handle = Open(api, kCollectorPort, 11);
            Record<22> version;
            const char* step = "identification";
            bool ok = handle != nullptr && api.versionInfo(handle, version.bytes) != 0;
            uint32_t error = 0;
            for (uint32_t g = 0; g < kGroups && ok; ++g) {
                marks.push_back(kx::bench::LogLines(setup.logPath));
                DeviceHandle* group = nullptr;
                step = "data group";
                ok = getDataGroup(handle, &group, g, 1, 0) != 0 && group != nullptr;
                if (!ok) {
                    error = api.lastError(handle);
                    break;
                }
                InfoRecords records;
                step = "group information";
                ok = records.Read(api, group);
                step = ok ? "group readings" : step;
                ok = ok && kx::bench::ReadTimedReadings(api, group, 1, records.ReadingCount(), readings);
                if (!ok) {
                    error = api.lastError(group);
                }
                api.closeDevice(group);
            }
            marks.push_back(kx::bench::LogLines(setup.logPath));
            if (!ok && error == 0 && handle != nullptr) {
                error = api.lastError(handle);
            }
            api.closeDevice(handle);
            return ok ? std::string() : kx::bench::DownloadFailure(step, error);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_COLLECTOR11_PROGRAM, setup.scenarioPath, setup.logPath, kCollectorPort,
                                     times, read)) {
            break;
        }
        Report(state, setup.library, kType11Profile, setup.logPath, times, readings, kCollectorFrame);
        const std::vector<LogLine> lines = ReadLog(setup.logPath);
        std::vector<double> perGroup;
        for (size_t m = 0; m + 1 < marks.size(); ++m) {
            uint64_t bytes = 0;
            for (size_t i = marks[m]; i < marks[m + 1] && i < lines.size(); ++i) {
                bytes += lines[i].command == kDataReadCommand ? lines[i].count : 0;
            }
            perGroup.push_back(static_cast<double>(bytes));
        }
        double sum = 0;
        for (const double b : perGroup) {
            sum += b;
        }
        state.counters["groups"] = static_cast<double>(perGroup.size());
        state.counters["group_bytes_min"] = perGroup.empty() ? 0 : *std::min_element(perGroup.begin(), perGroup.end());
        state.counters["group_bytes_max"] = perGroup.empty() ? 0 : *std::max_element(perGroup.begin(), perGroup.end());
        state.counters["group_bytes_mean"] = perGroup.empty() ? 0 : sum / static_cast<double>(perGroup.size());
        state.counters["group_bytes_size"] = static_cast<double>(oneGroup);
        state.counters["data_area_bytes"] = static_cast<double>(dataSize);
        for (size_t g = 0; g < perGroup.size(); ++g) {
            state.counters["group_" + std::to_string(g + 1) + "_bytes"] = perGroup[g];
        }
    }
}

void SetOneField(benchmark::State& state) {
    const kx::bench::DownloadSetup setup("logger3-setinfo", "settable.scenario", SettableLogger());
    if (!setup.library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(setup.library);
    auto setInfo = KX_GET(setup.library, Kestralogix_SetInfo);
    for (auto _ : state) {
        size_t setStart = 0;
        const auto write = [&]() -> std::string {
            DeviceHandle* handle = Open(api, kLoggerPort, 3);
            Record<22> version;
            const char* step = "identification";
            bool ok = handle != nullptr && api.versionInfo(handle, version.bytes) != 0;
            InfoRecords records;
            step = ok ? "information" : step;
            ok = ok && records.Read(api, handle);
            setStart = kx::bench::LogLines(setup.logPath);
            std::memset(records.information.bytes + kDescriptionAt, 0, 16);
            std::memcpy(records.information.bytes + kDescriptionAt, "Freezer 2", 9);
            step = ok ? "set information" : step;
            ok = ok && setInfo(handle, records.information.bytes, records.memory.bytes, records.download.bytes, 1,
                               records.channels, records.timing.bytes, records.display.bytes, 1) != 0;
            return kx::bench::CloseAfterDownload(api, handle, ok ? nullptr : step);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER3_PROGRAM, setup.scenarioPath, setup.logPath, kLoggerPort, times,
                                     write)) {
            break;
        }
        Report(state, setup.library, kType3Profile, setup.logPath, times, 0, kType3Frame, Type3MemoryRead);
        const std::vector<LogLine> lines = ReadLog(setup.logPath);
        uint32_t writes = 0;
        for (size_t i = setStart; i < lines.size(); ++i) {
            writes += lines[i].command == kWriteCommand ? 1 : 0;
        }
        state.counters["write_blocks"] = writes;
        state.counters["set_exchanges"] = static_cast<double>(lines.size() - std::min(setStart, lines.size()));
    }
}

BENCHMARK(DownloadFullType3Logger)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(ReadEveryCollectorGroup)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(SetOneField)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
