#pragma once

// What the benchmarks of a whole logger download share: a scratch folder that also holds the settings store,
// the library loaded by name, the connection, information records and readings a download asks for, one
// download timed against the simulated logger in a process of its own, and its figures beside its lower bound,
// worked out from the simulator's request log.
//
// The lower bound (baseline_s) is the memory the download must read, each byte once, on the wire at the rate
// in force (benchmarks/MemoryBound.h): what the log's memory reads asked for, every byte counted once. A
// download that reads a byte twice, or sends much besides, shows as a wall time well above it.
//
// Beside it, to explain a gap: the line's bytes (line_s), every byte both ways at the rate the log names, ten
// bit times each, with the request bytes no faster than the comm profile's pacing lets them go (the library
// writes a request a byte at a time with the profile's per-byte time between them; the request's last byte is
// counted at the line's rate, as the pause after it overlaps the reply); and the profile's start-up,
// pre-message and post-message pauses on top of that (profile_s: what they would add if none of them
// overlapped the line).
//
// A request on the wire is the parameters the log shows inside the family's frame: on the loggers with a
// one-byte sum three bytes (a lead byte, the command byte, the sum), on the type-10 logger seven (a lead
// byte, the address byte, the command byte, a 16-bit count and a check pair).
#include "benchmarks/MemoryBound.h"
#include "benchmarks/SimulatorProcess.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx::bench {

// A folder of the run's own in the build tree (NAME-PID), which the settings store uses too; removed at the
// end.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(const std::string& name)
        : path(std::string(KX_BENCHMARK_SCRATCH_DIR) + "/" + name + "-" + std::to_string(getpid())) {
        std::filesystem::create_directories(path);
        setenv("KESTRALOGIX_CONFIG_DIR", path.c_str(), 1);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes the text to a file of the folder; its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = File(name);
        std::ofstream(file) << text;
        return file;
    }
};

struct WireTime {
    double seconds = 0;     // every byte at the rate in force
    double lineSeconds = 0; // the request bytes no faster than the profile's pacing
    uint64_t bytes = 0;
    uint32_t exchanges = 0;
};

// The bytes of a request's frame around its parameters, on the loggers with a one-byte sum.
constexpr uint32_t kSumFrameBytes = 3;

// The line's time from the simulator's request log: per request the parameters the log shows in their frame
// (frameBytes around them), and the reply's bytes as sent.
inline WireTime ReadRequestLog(const std::string& logPath, uint32_t pacingMsPerByte,
                               uint32_t frameBytes = kSumFrameBytes) {
    WireTime wire;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        unsigned rate = 0;
        size_t reply = 0;
        const char* rateAt = std::strstr(line.c_str(), " rate=");
        const char* replyAt = std::strstr(line.c_str(), " reply=");
        const char* parametersAt = std::strstr(line.c_str(), " parameters=");
        if (rateAt == nullptr || replyAt == nullptr || parametersAt == nullptr ||
            std::sscanf(rateAt, " rate=%u", &rate) != 1 || std::sscanf(replyAt, " reply=%zu", &reply) != 1 ||
            rate == 0) {
            continue;
        }
        const char* hex = parametersAt + std::strlen(" parameters=");
        const size_t digits = std::strcspn(hex, " ");
        const size_t payload = (digits == 1 && hex[0] == '-') ? 0 : digits / 2;
        const size_t request = frameBytes + payload;
        const double byteSeconds = 10.0 / rate;
        wire.seconds += static_cast<double>(request + reply) * byteSeconds;
        wire.lineSeconds += static_cast<double>(request - 1) * std::max(byteSeconds, pacingMsPerByte / 1000.0) +
                            static_cast<double>(1 + reply) * byteSeconds;
        wire.bytes += request + reply;
        ++wire.exchanges;
    }
    return wire;
}

struct Library {
    void* handle = nullptr;
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
    // Whether the library loaded; when not, the benchmark is skipped with the loader's reason.
    bool Loaded(benchmark::State& state) const {
        if (handle == nullptr) {
            state.SkipWithError(dlerror());
            return false;
        }
        return true;
    }
};
#define KX_GET(library, name) (library).Get<decltype(&name)>(#name)

// The exports a logger download calls, looked up in the loaded library.
struct DownloadCalls {
    decltype(&Kestralogix_CreateDevice) create;
    decltype(&Kestralogix_CloseDevice) closeDevice;
    decltype(&Kestralogix_InitSerialConnection) initSerial;
    decltype(&Kestralogix_SetIdentifyOrder) setOrder;
    decltype(&Kestralogix_GetVersionInfo) versionInfo;
    decltype(&Kestralogix_GetAboutInfo) aboutInfo;
    decltype(&Kestralogix_GetInfo) getInfo;
    decltype(&Kestralogix_GetReadingsEx) getReadings;
    decltype(&Kestralogix_GetLastError) lastError;

    explicit DownloadCalls(const Library& library)
        : create(KX_GET(library, Kestralogix_CreateDevice)), closeDevice(KX_GET(library, Kestralogix_CloseDevice)),
          initSerial(KX_GET(library, Kestralogix_InitSerialConnection)),
          setOrder(KX_GET(library, Kestralogix_SetIdentifyOrder)),
          versionInfo(KX_GET(library, Kestralogix_GetVersionInfo)),
          aboutInfo(KX_GET(library, Kestralogix_GetAboutInfo)), getInfo(KX_GET(library, Kestralogix_GetInfo)),
          getReadings(KX_GET(library, Kestralogix_GetReadingsEx)),
          lastError(KX_GET(library, Kestralogix_GetLastError)) {}
};

// The text of a scenario file of tools/scenarios (empty when it cannot be read).
inline std::string ScenarioFileText(const std::string& name) {
    std::ifstream file(std::string(KX_SCENARIO_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a request log so far: the requests it has logged.
inline size_t LogLines(const std::string& path) {
    std::ifstream log(path);
    size_t lines = 0;
    for (std::string line; std::getline(log, line);) {
        ++lines;
    }
    return lines;
}

// The median of the values; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A record of N bytes with its size word set.
template <size_t N> struct Record {
    alignas(8) uint8_t bytes[N] = {};
    Record() {
        const uint32_t size = N;
        std::memcpy(bytes, &size, sizeof size);
    }
};

// A benchmark's set-up: its scratch folder (see ScratchFolder), the scenario written into it under the file
// name given, the path of the simulator's request log beside it, and the library loaded by name.
struct DownloadSetup {
    DownloadSetup(const std::string& name, const std::string& scenarioFile, const std::string& scenarioText)
        : scratch(name), scenarioPath(scratch.Write(scenarioFile, scenarioText)), logPath(scratch.File("requests.log")),
          library(KX_LIBRARY_FILE) {}
    const ScratchFolder scratch;
    const std::string scenarioPath;
    const std::string logPath;
    const Library library;
};

// Sets up the handle's serial connection on the port number and its identification as the one device type;
// whether both calls succeeded.
inline bool ConnectSerial(const DownloadCalls& api, DeviceHandle* handle, uint16_t port, uint32_t type) {
    const uint32_t order[] = {type};
    return api.initSerial(handle, port, nullptr, 0) == 1 && api.setOrder(handle, order, 1) == 1;
}

// The records Kestralogix_GetInfo fills for a logger of Channels channels whose typed information record is
// DisplaySize bytes.
template <uint16_t Channels, size_t DisplaySize> struct InfoRecords {
    static constexpr uint16_t kChannels = Channels;
    Record<1876> channel[Channels];
    void* channels[Channels];
    Record<264> information;
    Record<74> memory;
    Record<56> download;
    Record<106> timing;
    Record<DisplaySize> display;

    InfoRecords() {
        for (uint16_t c = 0; c < Channels; ++c) {
            channels[c] = channel[c].bytes;
        }
    }
    InfoRecords(const InfoRecords&) = delete;
    InfoRecords& operator=(const InfoRecords&) = delete;

    // Kestralogix_GetInfo into every record; whether it succeeded.
    bool Read(const DownloadCalls& api, DeviceHandle* handle) {
        return api.getInfo(handle, information.bytes, memory.bytes, download.bytes, Channels, channels, timing.bytes,
                           display.bytes, 0) != 0;
    }
    // The readings per channel the download record gives.
    uint32_t ReadingCount() const { return platform::LoadLE32(download.bytes + 12); }
};

// The readings with their times (record kind 2) of channels 0 to channels - 1 in turn, into room for `held` a
// channel, until a call fails; whether all succeeded. `readings` is the last call's count.
inline bool ReadTimedReadings(const DownloadCalls& api, DeviceHandle* handle, uint32_t channels, uint32_t held,
                              uint32_t& readings) {
    std::vector<uint8_t> entries(size_t{held + 1} * 26);
    bool ok = true;
    for (uint32_t c = 0; c < channels && ok; ++c) {
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.timedScale = 1;
        record.timedEntries = entries.data();
        ok = api.getReadings(handle, 2, &record, c, 0, 0xFFFFFFFFu, 0) != 0;
        benchmark::DoNotOptimize(entries.data());
        readings = record.count;
    }
    return ok;
}

// A whole logger read on a handle whose connection is set up, as a program downloads it: the version, the about
// record, the information records and every channel's readings with their times; the step that failed, or
// null when all succeeded. `readings` is the last channel's count.
template <class Records>
const char* ReadWholeLogger(const DownloadCalls& api, DeviceHandle* handle, Records& records, uint32_t& readings) {
    Record<22> version;
    if (api.versionInfo(handle, version.bytes) == 0) {
        return "identification";
    }
    Record<152> about;
    if (api.aboutInfo(handle, about.bytes, 0) == 0) {
        return "about";
    }
    if (!records.Read(api, handle)) {
        return "information";
    }
    if (!ReadTimedReadings(api, handle, records.kChannels, records.ReadingCount(), readings)) {
        return "readings";
    }
    return nullptr;
}

struct DownloadTimes {
    double wall = 0; // seconds
    double cpu = 0;  // this process's threads, seconds
};

// One download timed: the simulator (program) started on the scenario with pacing and its request log, the
// port number mapped to its terminal, then `download` (which answers an empty text when done, else what
// failed) on the wall clock and this process's CPU clock; the simulator is stopped before the answer. A
// simulator that does not start or a download that fails skips the benchmark with the reason.
template <typename Download>
bool TimeDownload(benchmark::State& state, const char* program, const std::string& scenarioPath,
                  const std::string& logPath, uint16_t port, DownloadTimes& times, Download&& download) {
    SimulatorProcess simulator;
    if (!simulator.Start(scenarioPath, logPath, program)) {
        state.SkipWithError("the simulated logger did not start");
        return false;
    }
    platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port), simulator.devicePath);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::string failure = download();
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    times.cpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    simulator.Stop();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
}

// The failure text of a download step with the handle's error code.
inline std::string DownloadFailure(const char* step, uint32_t error) {
    char message[96];
    std::snprintf(message, sizeof message, "the download failed at the %s: 0x%08X", step, error);
    return message;
}

// Closes the handle (none is fine) after a download; the answer TimeDownload wants: empty when no step failed,
// else the failed step with the handle's error code.
inline std::string CloseAfterDownload(const DownloadCalls& api, DeviceHandle* handle, const char* failedStep) {
    const uint32_t error = failedStep == nullptr || handle == nullptr ? 0 : api.lastError(handle);
    api.closeDevice(handle);
    return failedStep == nullptr ? std::string() : DownloadFailure(failedStep, error);
}

// The download's counters: exchanges, bytes (both ways), readings, wall_s, wire_s, line_s, profile_s, the memory
// bound (memory_bytes, memory_read_factor, baseline_s), wall_per_baseline and process_cpu_per_wall, against the
// comm profile of the model id as the library holds it; requests framed as ReadRequestLog reads them, memory
// reads found by `readOf`.
inline void ReportDownload(benchmark::State& state, const Library& library, uint16_t modelId,
                           const std::string& logPath, const DownloadTimes& times, uint32_t readings,
                           uint32_t frameBytes = kSumFrameBytes, const MemoryReadOf& readOf = WordedMemoryRead) {
    KxCommProfile profile{};
    KX_GET(library, GetCommProfile)(0, &profile, modelId, 1, 0);
    const WireTime wire = ReadRequestLog(logPath, std::max(profile.txDelay, profile.txMultiplier), frameBytes);
    const double idleMs = profile.startupDelay + wire.exchanges * static_cast<double>(profile.preMessageDelay) +
                          (wire.exchanges > 0 ? wire.exchanges - 1 : 0) * static_cast<double>(profile.postMessageDelay);
    const MemoryBound bound = ReadMemoryBound(logPath, readOf);
    state.counters["exchanges"] = wire.exchanges;
    state.counters["bytes"] = static_cast<double>(wire.bytes);
    state.counters["readings"] = readings;
    state.counters["wall_s"] = times.wall;
    state.counters["wire_s"] = wire.seconds;
    state.counters["line_s"] = wire.lineSeconds;
    state.counters["profile_s"] = wire.lineSeconds + idleMs / 1000.0;
    state.counters["memory_bytes"] = static_cast<double>(bound.bytes);
    state.counters["memory_read_factor"] = bound.ReadFactor();
    state.counters["baseline_s"] = bound.seconds;
    state.counters["wall_per_baseline"] = bound.seconds > 0 ? times.wall / bound.seconds : 0;
    state.counters["process_cpu_per_wall"] = times.cpu / times.wall;
}

} // namespace kx::bench
