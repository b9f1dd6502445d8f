// A full thermometer downloaded as the program downloads it: the library loaded by name, a serial connection
// to the simulated thermometer running as its own process with pacing on, then log-on, about, version and
// information records, and the database, users and readings groups. The instrument is full: 2500
// second-generation readings, 20 users and a database that fills the rest of its memory.
//
// Reported per run, at 9600 baud and at the highest rate the instrument offers:
//   wall_s       the whole download;
//   baseline_s   a lower bound no download can beat: the memory the download must read (its memory reads,
//                0xD4), each byte once, on the wire at the rate in force (ten bit times each), from the
//                simulator's request log (benchmarks/MemoryBound.h);
//   memory_bytes, memory_read_factor
//                those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wire_s       every byte both ways at the rate in force;
//   profile_s    what the comm profile's pacing and pauses would add to it if none of them overlapped the line
//                (the per-byte request pacing, the start-up, pre-message and post-message delays): the download
//                overlaps some of them, so this bounds nothing and is shown only to explain the gap;
//   wall_per_baseline, process_cpu_per_wall (all of this process's threads);
//   decode_readings_ms  decoding the readings group alone, out of a memory image already read.
//   build-release/benchmarks/ThermometerDownload_benchmark
#include "benchmarks/MemoryBound.h"
#include "benchmarks/SimulatorProcess.h"
#include "benchmarks/readings/ThermometerScenarios.h"
#include "devices/thermometer/Type7GroupDecoder.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tools/ThermometerMemory.h"
#include "tools/ThermometerScenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kPort = 41;

// What the simulator's request log says the line carried.
struct WireTime {
    uint32_t exchanges = 0;
    double seconds = 0;     // every byte both ways, ten bit times at the rate in force
    double lineSeconds = 0; // the same with each request byte taking at least the per-byte pacing
};

WireTime ReadLog(const std::string& logPath, double pacingMsPerByte) {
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
        size_t digits = std::strcspn(hex, " ");
        const size_t payload = (digits == 1 && hex[0] == '-') ? 0 : digits / 2;
        const size_t request = 8 + payload; // lead byte, link word, code, length, payload, CRC
        const double byteSeconds = 10.0 / rate;
        wire.seconds += static_cast<double>(request + reply) * byteSeconds;
        wire.lineSeconds += static_cast<double>(request - 1) * std::max(byteSeconds, pacingMsPerByte / 1000.0) +
                            static_cast<double>(1 + reply) * byteSeconds;
        ++wire.exchanges;
    }
    return wire;
}

// A memory read of the log (0xD4): its 8 parameter bytes are the area, a zero byte, the address (u32) and the
// length (u16), little-endian; the reply repeats them and brings the data, in the frame of 8 bytes, stopping at the
// area's end.
std::optional<kx::bench::MemoryRead> MemoryReadOf(const std::string& line) {
    constexpr size_t kFrame = 8;
    constexpr size_t kParameters = 8;
    unsigned command = 0;
    size_t reply = 0;
    const char* replyAt = std::strstr(line.c_str(), " reply=");
    const char* parametersAt = std::strstr(line.c_str(), " parameters=");
    if (std::sscanf(line.c_str(), "%*s %x", &command) != 1 || command != 0xD4 || replyAt == nullptr ||
        parametersAt == nullptr || std::sscanf(replyAt, " reply=%zu", &reply) != 1) {
        return std::nullopt;
    }
    const char* hex = parametersAt + std::strlen(" parameters=");
    uint8_t p[kParameters] = {};
    for (size_t i = 0; i < kParameters; ++i) {
        unsigned byte = 0;
        if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1) {
            return std::nullopt;
        }
        p[i] = static_cast<uint8_t>(byte);
    }
    const uint64_t address = kx::platform::LoadLE32(p + 2);
    const uint64_t asked = kx::platform::LoadLE16(p + 6);
    const uint64_t carried = reply > kFrame + kParameters ? reply - kFrame - kParameters : 0;
    return kx::bench::MemoryRead{"D4/" + std::to_string(p[0]), address, std::min(asked, carried)};
}

// Decoding the readings group (layout 2, size query then records) out of the areas the simulator builds for
// the scenario: milliseconds per decode, the mean of several.
double DecodeReadingsMs(const std::string& scenarioText) {
    std::string error;
    const auto scenario = kx::tools::ReadThermometerScenario(scenarioText, error);
    if (!scenario) {
        return -1;
    }
    const kx::tools::Bytes database = kx::tools::BuildDatabaseArea(*scenario);
    const kx::tools::Bytes readings = kx::tools::BuildReadingsArea(*scenario);
    const kx::tools::Bytes passwords = kx::tools::BuildPasswordArea(*scenario);
    kx::type7::GroupImages images;
    images.database = database;
    images.readings = readings;
    images.passwords = passwords;
    images.readingCount = static_cast<uint32_t>(scenario->readings.size());
    images.scale = 2;
    constexpr int kRuns = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < kRuns; ++run) {
        const kx::type7::GroupResult size = kx::type7::DecodeReadingsGroup(images, 2, {});
        std::vector<uint8_t> buffer(size.sizeNeeded);
        const kx::type7::GroupResult records =
            kx::type7::DecodeReadingsGroup(images, 2, {buffer.data(), static_cast<uint32_t>(buffer.size())});
        if (!records.ok || records.count != images.readingCount) {
            return -1;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

struct Library {
    void* handle = nullptr;
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
};
#define KX_GET(library, name) (library).Get<decltype(&name)>(#name)

template <size_t N> struct Record {
    alignas(8) uint8_t bytes[N] = {};
    Record() {
        const uint32_t size = N;
        std::memcpy(bytes, &size, sizeof size);
    }
};

void DownloadFullInstrument(benchmark::State& state) {
    const auto speedMask = static_cast<uint32_t>(state.range(0));
    const std::string scratch =
        std::string(KX_BENCHMARK_SCRATCH_DIR) + "/thermometer-download-" + std::to_string(getpid());
    std::filesystem::create_directories(scratch);
    setenv("KESTRALOGIX_CONFIG_DIR", scratch.c_str(), 1);
    const std::string scenarioPath = scratch + "/full.scenario";
    const std::string logPath = scratch + "/requests.log";
    const std::string scenarioText = kx::benchmarks::FullInstrumentScenario(speedMask);
    std::ofstream(scenarioPath) << scenarioText;

    Library library(KX_LIBRARY_FILE);
    if (library.handle == nullptr) {
        state.SkipWithError(dlerror());
        return;
    }
    auto create = KX_GET(library, Kestralogix_CreateDevice);
    auto closeDevice = KX_GET(library, Kestralogix_CloseDevice);
    auto initSerial = KX_GET(library, Kestralogix_InitSerialConnection);
    auto setOrder = KX_GET(library, Kestralogix_SetIdentifyOrder);
    auto logOn = KX_GET(library, Kestralogix_LogOn);
    auto about = KX_GET(library, Kestralogix_GetAboutInfo);
    auto version = KX_GET(library, Kestralogix_GetVersionInfo);
    auto getInfo = KX_GET(library, Kestralogix_GetInfo);
    auto extended = KX_GET(library, Kestralogix_GetExtendedInfo);
    auto lastError = KX_GET(library, Kestralogix_GetLastError);
    auto getProfile = KX_GET(library, GetCommProfile);

    for (auto _ : state) {
        kx::bench::SimulatorProcess simulator;
        if (!simulator.Start(scenarioPath, logPath)) {
            state.SkipWithError("the simulated thermometer did not start");
            break;
        }
        kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                               simulator.devicePath);
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = kx::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);

        DeviceHandle* handle = create();
        const uint32_t order[] = {7};
        bool ok = initSerial(handle, kPort, nullptr, 0) == 1 && setOrder(handle, order, 1) == 1;
        ok = ok && logOn(handle, "User 1", "pass1") != 0;
        Record<152> aboutRecord;
        Record<22> versionRecord;
        Record<264> information;
        Record<64> memory;
        Record<64> download;
        Record<106> timing;
        Record<46> display;
        ok = ok && about(handle, aboutRecord.bytes, 0) != 0 && version(handle, versionRecord.bytes) != 0;
        ok = ok && getInfo(handle, information.bytes, memory.bytes, download.bytes, 0, nullptr, timing.bytes,
                           display.bytes, 0) != 0;
        uint32_t records[3] = {};
        const uint32_t groups[3][2] = {{1, 3}, {4, 1}, {2, 2}}; // database, users, readings
        for (int g = 0; g < 3 && ok; ++g) {
            uint32_t size = 0;
            uint32_t count = 0;
            ok = extended(handle, 7, groups[g][0], groups[g][1], nullptr, 0, &size, &count, 0) != 0;
            std::vector<uint8_t> buffer(size);
            ok = ok && extended(handle, 7, groups[g][0], groups[g][1], buffer.data(), size, &size, &count, 0) != 0;
            records[g] = count;
        }
        const uint32_t error = ok ? 0 : (handle != nullptr ? KX_GET(library, Kestralogix_GetLastError)(handle) : 0);
        (void)lastError;
        closeDevice(handle);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = kx::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        simulator.Stop();
        if (!ok) {
            char message[64];
            std::snprintf(message, sizeof message, "the download failed: 0x%08X", error);
            state.SkipWithError(message);
            break;
        }

        KxCommProfile profile{};
        getProfile(0, &profile, 7, 1, 0);
        const WireTime wire = ReadLog(logPath, std::max(profile.txDelay, profile.txMultiplier));
        const double idleMs =
            profile.startupDelay + wire.exchanges * static_cast<double>(profile.preMessageDelay) +
            (wire.exchanges > 0 ? wire.exchanges - 1 : 0) * static_cast<double>(profile.postMessageDelay);
        const kx::bench::MemoryBound bound = kx::bench::ReadMemoryBound(logPath, MemoryReadOf);
        const double baseline = bound.seconds;
        state.counters["profile_s"] = wire.lineSeconds + idleMs / 1000.0;
        state.counters["memory_bytes"] = static_cast<double>(bound.bytes);
        state.counters["memory_read_factor"] = bound.ReadFactor();
        state.counters["exchanges"] = wire.exchanges;
        state.counters["database_records"] = records[0];
        state.counters["users"] = records[1];
        state.counters["readings"] = records[2];
        state.counters["wall_s"] = wall;
        state.counters["wire_s"] = wire.seconds;
        state.counters["baseline_s"] = baseline;
        state.counters["wall_per_baseline"] = baseline > 0 ? wall / baseline : 0;
        state.counters["process_cpu_per_wall"] = cpu / wall;
        state.counters["decode_readings_ms"] = DecodeReadingsMs(scenarioText);
    }
    std::filesystem::remove_all(scratch);
}

// 0x0F offers nothing above 9600 baud; 0xFF offers up to 115200.
BENCHMARK(DownloadFullInstrument)->Arg(0x0F)->Arg(0xFF)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
