// One data group of a full type-5 logger read as a program reads it: the library loaded by name, a serial
// connection to the simulated logger (kx-logger5) running as its own process with pacing on at 9600 baud, the
// version, then Kestralogix_GetDataGroup for the group and, on the group's handle, Kestralogix_GetInfo and both
// channels' readings with their times (record kind 2). The logger is a type-5 logger of hardware 3.0 (the log
// read by 0xDD from address 0) whose 64 KB log is full: nine groups, each a generation-2 type-1 logger with two
// logged channels and a data area, built by the simulator from the scenario below; eight hold all the readings
// such a logger holds (8082 bytes a group), the ninth the 880 bytes left. The group read is the eighth: its read
// walks every header in front of it, reading of each group that is not wanted its identity, configuration and
// last 34 bytes only, and the wanted group whole (its checksum is checked), then the ninth group's header. The
// logger answers each request after a reply delay of kReplyDelayMs.
//
// Reported (one run):
//   exchanges, log_reads, bytes (both ways)
//                      of the group read, from the simulator's request log;
//   wire_s             every byte of the log both ways at 9600 baud, ten bit times each (a request is its
//                      parameters in four frame bytes: the lead, the command and the two CRC bytes; a reply its
//                      bytes as sent), plus the logger's reply delay for every exchange;
//   whole_log_wire_s   the same for a read of the whole log instead: the group read's other exchanges and the
//                      64 KB of the log in 256-byte log reads;
//   baseline_s         a lower bound no read can beat: the memory the group read must read (the configuration,
//                      the headers it walks and the group), each byte once, on the wire at 9600 baud, and the
//                      logger's reply delay once for each read that brings bytes not read before
//                      (LoggerDownloadTiming.h);
//   memory_bytes, memory_read_factor
//                      those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wall_s             the group read's wall time (version, group, information and readings);
//   wall_per_baseline  wall_s over baseline_s;
//   wall_per_wire      wall_s over wire_s;
//   wall_per_whole_log wall_s over whole_log_wire_s (below 1: what skipping the groups not wanted saves);
//   group_call_s       of wall_s, the Kestralogix_GetDataGroup call;
//   decode_cpu_ms      the group handle's information and readings calls, this thread's processor time: served
//                      from the group's memory, no line (the decode alone);
//   process_cpu_per_wall
//                      this process's processor time (all its threads) over the wall time;
//   readings           readings per channel the group's handle gave.
//   build/bench/benchmarks/Logger5Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "kxapi32a.h"
#include "tools/Logger5Groups.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

constexpr uint16_t kPort = 95;
constexpr uint32_t kGroups = 9;
constexpr uint32_t kWantedGroup = 8; // counted from 1
constexpr uint32_t kLogSize = 65536;
constexpr uint32_t kChunk = 256;
constexpr uint32_t kRate = 9600;
constexpr uint32_t kReplyDelayMs = 5;
constexpr uint16_t kChannels = 2;
// A request's bytes besides its parameters: the lead byte, the command byte and the CRC's two bytes.
constexpr uint32_t kRequestFrame = 4;
// A log read's reply: the lead byte, the five echo bytes, the data, the CRC.
constexpr uint32_t kLogReplyFrame = 1 + 5 + 2;
constexpr unsigned kLogReadCommand = 0xDD;
// The rows of two one-byte readings a generation-2 logger of memory word 0x1F00 holds at most, and the rows of
// the last group, which fills the log: a group is 16 + 96 + 2 x rows + 32 + 2 bytes.
constexpr uint32_t kGroupFrame = 16 + 96 + 32 + 2;
constexpr uint32_t kFullRows = 3968;
constexpr uint32_t kLastRows = (kLogSize - (kGroups - 1) * (kGroupFrame + 2 * kFullRows) - kGroupFrame) / 2;

std::string EmbeddedLogger(uint32_t k) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "0701-A%02u", k);
    return "generation 2\nrevision 4\nmodel-id 0\nmemory-word 0x1F00\nserial \"" + std::string(serial) +
           "\"\ndescription \"Line " + std::to_string(k) +
           "\"\noption-byte 0x07\ninterval 1\nyear-offset 30\nclock 2024-03-06T08:00:00\n"
           "start 2024-03-03T00:00:00\nchannel 0 range -400 1250\nchannel 1 linear 0 1000 1\ngenerate " +
           std::to_string(k == kGroups ? kLastRows : kFullRows) + " 11\n";
}

std::string Scenario() {
    std::string text = "type 5\nhardware 3.0\nmodel-id 1\nmodel-word 1\ndata-version 0.1\nsupply 58\n"
                       "serial 52 17 03 98\nreply-delay " +
                       std::to_string(kReplyDelayMs) + "\nlog-size " + std::to_string(kLogSize) + "\n";
    for (uint32_t k = 1; k <= kGroups; ++k) {
        text += "group\n" + EmbeddedLogger(k) + "end-group\n";
    }
    return text;
}

// The log's bytes the groups take, as the simulator builds them (so that a change of the builders that leaves
// the log not full shows).
uint64_t GroupBytes() {
    uint64_t bytes = 0;
    for (uint32_t k = 1; k <= kGroups; ++k) {
        std::string error;
        kx::tools::logger5::GroupSource source;
        source.embeddedType = 1;
        source.scenario = EmbeddedLogger(k);
        const auto group = kx::tools::logger5::BuildGroup(source, error);
        bytes += group ? group->size() : 0;
    }
    return bytes;
}

struct Line {
    uint32_t exchanges = 0;
    uint32_t logReads = 0;
    uint64_t bytes = 0;
    uint64_t otherBytes = 0; // of the exchanges other than log reads
    uint32_t otherExchanges = 0;
};

// One line of the log: "MS CMD words rate=R port=P reply=N parameters=HEX fault=...".
Line ReadLine(const std::string& logPath) {
    Line line;
    std::ifstream log(logPath);
    for (std::string text; std::getline(log, text);) {
        unsigned long long ms = 0;
        unsigned command = 0;
        size_t reply = 0;
        const char* replyAt = std::strstr(text.c_str(), " reply=");
        const char* parametersAt = std::strstr(text.c_str(), " parameters=");
        if (std::sscanf(text.c_str(), "%llu %x", &ms, &command) != 2 || replyAt == nullptr || parametersAt == nullptr ||
            std::sscanf(replyAt, " reply=%zu", &reply) != 1) {
            continue;
        }
        const char* hex = parametersAt + std::strlen(" parameters=");
        const size_t digits = std::strcspn(hex, " ");
        const size_t parameters = (digits == 1 && hex[0] == '-') ? 0 : digits / 2;
        const uint64_t bytes = kRequestFrame + parameters + reply;
        ++line.exchanges;
        line.bytes += bytes;
        if (command == kLogReadCommand) {
            ++line.logReads;
        } else {
            ++line.otherExchanges;
            line.otherBytes += bytes;
        }
    }
    return line;
}

double WireSeconds(uint64_t bytes, uint32_t exchanges) {
    return static_cast<double>(bytes) * 10.0 / kRate + exchanges * (kReplyDelayMs / 1000.0);
}

void ReadLastGroupOfFullLog(benchmark::State& state) {
    using kx::bench::Record;
    const kx::bench::DownloadSetup setup("logger5-download", "full.scenario", Scenario());
    const uint64_t groupBytes = GroupBytes();
    if (groupBytes != kLogSize) {
        const std::string why = "the groups take " + std::to_string(groupBytes) + " bytes, not the whole log";
        state.SkipWithError(why.c_str());
        return;
    }
    if (!setup.library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(setup.library);
    auto getDataGroup = KX_GET(setup.library, Kestralogix_GetDataGroup);

    for (auto _ : state) {
        uint32_t readings = 0;
        double groupCallSeconds = 0;
        double decodeCpuMs = -1;
        const auto read = [&]() -> std::string {
            DeviceHandle* handle = api.create();
            const char* step = "connection";
            bool ok = kx::bench::ConnectSerial(api, handle, kPort, 5);
            Record<22> versionRecord;
            step = ok ? "identification" : step;
            ok = ok && api.versionInfo(handle, versionRecord.bytes) != 0;
            step = ok ? "data group" : step;
            DeviceHandle* group = nullptr;
            const auto groupStart = std::chrono::steady_clock::now();
            ok = ok && getDataGroup(handle, &group, kWantedGroup - 1, 1, 0) != 0 && group != nullptr;
            groupCallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - groupStart).count();
            uint32_t error = ok ? 0 : (handle != nullptr ? api.lastError(handle) : 0);

            // The group's information and readings, from its memory.
            step = ok ? "group information" : step;
            kx::bench::InfoRecords<kChannels, 36> records;
            const double cpuStart = kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            ok = ok && records.Read(api, group);
            step = ok ? "group readings" : step;
            ok = ok && kx::bench::ReadTimedReadings(api, group, kChannels, records.ReadingCount(), readings);
            decodeCpuMs = (kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) * 1000.0;
            if (!ok && error == 0) {
                error = group != nullptr ? api.lastError(group) : 0;
            }
            if (group != nullptr) {
                api.closeDevice(group);
            }
            api.closeDevice(handle);
            return ok ? std::string() : kx::bench::DownloadFailure(step, error);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER5_PROGRAM, setup.scenarioPath, setup.logPath, kPort, times,
                                     read)) {
            break;
        }
        const Line line = ReadLine(setup.logPath);
        const double wire = WireSeconds(line.bytes, line.exchanges);
        const uint32_t wholeLogReads = kLogSize / kChunk;
        const double wholeLog =
            WireSeconds(line.otherBytes + uint64_t{wholeLogReads} * (kRequestFrame + 4 + kLogReplyFrame + kChunk),
                        line.otherExchanges + wholeLogReads);
        state.counters["exchanges"] = line.exchanges;
        state.counters["log_reads"] = line.logReads;
        state.counters["bytes"] = static_cast<double>(line.bytes);
        state.counters["wire_s"] = wire;
        state.counters["whole_log_wire_s"] = wholeLog;
        state.counters["wall_s"] = times.wall;
        state.counters["wall_per_wire"] = wire > 0 ? times.wall / wire : 0;
        state.counters["wall_per_whole_log"] = wholeLog > 0 ? times.wall / wholeLog : 0;
        const kx::bench::MemoryBound bound =
            kx::bench::ReadMemoryBound(setup.logPath, kx::bench::WordedMemoryRead, kReplyDelayMs);
        state.counters["baseline_s"] = bound.seconds;
        state.counters["memory_bytes"] = static_cast<double>(bound.bytes);
        state.counters["memory_read_factor"] = bound.ReadFactor();
        state.counters["wall_per_baseline"] = bound.seconds > 0 ? times.wall / bound.seconds : 0;
        state.counters["group_call_s"] = groupCallSeconds;
        state.counters["decode_cpu_ms"] = decodeCpuMs;
        state.counters["process_cpu_per_wall"] = times.wall > 0 ? times.cpu / times.wall : 0;
        state.counters["readings"] = readings;
    }
}

BENCHMARK(ReadLastGroupOfFullLog)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
