// A full type-2 logger downloaded as the program downloads it: the library loaded by name, a serial connection
// to the simulated logger (kx-logger2) running as its own process with pacing on at 4800 baud, then the
// version, the information records and every channel's readings. The logger is the one of
// tools/loggers/type2/scenarios/logger2-full-301.txt: firmware 3.01, nine channels, 240000 bits of readings memory
// wrapped. Each channel's readings are one download of their own.
//
// Two loggers: the scenario as it stands (version 3.1, whose readings memory is addressed in bits), and the
// same logger as version 2.6 (six channels, the readings memory addressed in bytes).
//
// Reported per run:
//   wall_s             the whole download;
//   baseline_s         a lower bound no download can beat: every byte both ways, from the simulator's request
//                      log, at 4800 baud (ten bit times each); the comm profile's waits are not added, as the
//                      simulator answers at once and none of them is a wait the line must see;
//   memory_bound_s     the logger's own memory the download needs, each byte once, at 4800 baud: the distinct
//                      bytes of the readings memory (range reads) and of the memory pages (page reads) the
//                      replies carried, without frames, echoes and tag entries; a download that reads
//                      memory again is measured against it, not against the bytes it chose to send;
//   wall_per_baseline, wall_per_memory_bound, process_cpu_per_wall (all of this process's threads);
//   readings_bytes_per_channel  the bytes the line carried for one channel's readings (both ways, mean);
//   memory_bytes_per_channel    of those, the readings memory's bytes in range-read replies (mean);
//   decode_ms          decoding one channel's readings out of the memory read (mean over the channels);
//   readings           readings per channel.
//   build/bench/benchmarks/Logger2Download_benchmark
#include "benchmarks/SimulatorProcess.h"
#include "core/base/DateTimeValue.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/loggers/type2/Logger2Scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kPort = 42;
constexpr double kBaud = 4800.0;

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The scenario of the run: the file, or the same logger as version 2.6 with the channels it can have.
std::string ScenarioText(int version) {
    const std::string text = ReadFile(std::string(KX_TOOLS_DIR) + "/loggers/type2/scenarios/logger2-full-301.txt");
    if (version == 3) {
        return text;
    }
    std::istringstream lines(text);
    std::string out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("version ", 0) == 0) {
            line = "version 2.6";
        } else if (line.rfind("channel ", 0) == 0 && line.size() > 8 && line[8] >= '6') {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// What the simulator's request log says the line carried.
struct WireCount {
    uint64_t bytes = 0;       // both ways
    uint64_t memoryBytes = 0; // readings memory in range-read replies
    uint32_t exchanges = 0;
};

// The distinct bytes of the logger's memory that replies carried: the readings memory by its byte addresses,
// the pages of the 64 KB address space by theirs.
struct MemorySeen {
    std::vector<bool> readings = std::vector<bool>(65536, false);
    std::vector<bool> pages = std::vector<bool>(65536, false);

    void Readings(uint32_t first, uint32_t last) {
        for (uint32_t b = first; b <= last && b < readings.size(); ++b) {
            readings[b] = true;
        }
    }
    void Pages(uint32_t address, uint32_t length) {
        for (uint32_t b = address; b < address + length && b < pages.size(); ++b) {
            pages[b] = true;
        }
    }
    uint64_t Count() const {
        return static_cast<uint64_t>(std::count(readings.begin(), readings.end(), true) +
                                     std::count(pages.begin(), pages.end(), true));
    }
};

// The memory bytes one logged request read: a range read by its start and end (bits, four bytes each, from
// version 3; bytes, two each, below it), a page read (E2: HI LO N; E8: 00 HI LO N) by its address and length.
void NoteMemory(MemorySeen& seen, unsigned command, const std::vector<uint8_t>& parameters) {
    const auto be = [&](size_t at, size_t n) {
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i) {
            value = value << 8 | parameters[at + i];
        }
        return value;
    };
    if (command == 0xE1 && parameters.size() == 8) {
        seen.Readings(be(0, 4) / 8, be(4, 4) / 8);
    } else if (command == 0xE1 && parameters.size() == 4) {
        seen.Readings(be(0, 2), be(2, 2));
    } else if (command == 0xE2 && parameters.size() == 3) {
        seen.Pages(be(0, 2), parameters[2]);
    } else if (command == 0xE8 && parameters.size() == 4) {
        seen.Pages(be(1, 2), parameters[3]);
    }
}

// Request bytes on the wire: the front (02 01), the command, the length byte, the payload, its XOR and (from
// version 2.6) the frame sum; the version query is the command alone behind the front.
WireCount CountLog(const std::string& logPath, size_t fromLine, size_t& lines, MemorySeen* seen = nullptr) {
    WireCount count;
    std::ifstream log(logPath);
    std::string line;
    size_t n = 0;
    while (std::getline(log, line)) {
        if (n++ < fromLine) {
            continue;
        }
        unsigned command = 0;
        size_t reply = 0;
        unsigned long long ms = 0;
        const char* replyAt = std::strstr(line.c_str(), " reply=");
        const char* parametersAt = std::strstr(line.c_str(), " parameters=");
        if (std::sscanf(line.c_str(), "%llu %x", &ms, &command) != 2 || replyAt == nullptr || parametersAt == nullptr ||
            std::sscanf(replyAt, " reply=%zu", &reply) != 1) {
            continue;
        }
        const char* hex = parametersAt + std::strlen(" parameters=");
        const size_t digits = std::strcspn(hex, " ");
        const size_t payload = (digits == 1 && hex[0] == '-') ? 0 : digits / 2;
        const size_t request = command == 0xA8 && payload == 0 ? 4 : 6 + payload;
        if (seen != nullptr) {
            std::vector<uint8_t> parameters(payload);
            for (size_t i = 0; i < payload; ++i) {
                unsigned byte = 0;
                std::sscanf(hex + 2 * i, "%2x", &byte);
                parameters[i] = static_cast<uint8_t>(byte);
            }
            NoteMemory(*seen, command, parameters);
        }
        count.bytes += request + reply;
        if (command == 0xE1 && reply > payload + 6) {
            count.memoryBytes += reply - payload - 6;
        }
        ++count.exchanges;
    }
    lines = n;
    return count;
}

// Decoding one channel's readings out of the readings memory the simulator builds for the scenario, laid out
// as the decode lays out a logger of twelve-bit temperature channels: milliseconds per channel, the mean over
// the channels of several runs.
double DecodeMs(const std::string& scenarioText, uint32_t channels, uint32_t rows) {
    std::string error;
    const auto scenario = kx::tools::logger2::ReadLogger2Scenario(scenarioText, error);
    if (!scenario || rows == 0) {
        return -1;
    }
    const kx::tools::logger2::Logger2Instrument logger(*scenario, 0);
    const std::vector<uint8_t> memory = logger.Readings();
    std::vector<std::unique_ptr<kx::Channel>> owned;
    std::vector<kx::Channel*> objects;
    std::vector<std::array<uint8_t, 1876>> records(channels);
    std::vector<const uint8_t*> recordPointers;
    for (uint32_t c = 0; c < channels; ++c) {
        owned.push_back(kx::ChannelFactory(nullptr, 8, 1));
        owned.back()->SetBits(12);
        objects.push_back(owned.back().get());
        records[c].fill(0);
        kx::platform::StoreLE32(records[c].data(), 1876);
        kx::platform::StoreLE16(records[c].data() + 6, 8);
        records[c][8] = 1;
        kx::platform::StoreLE16(records[c].data() + 16, 1);
        kx::platform::StoreLE16(records[c].data() + 18, 12);
        recordPointers.push_back(records[c].data());
    }
    std::vector<uint8_t> clock(56, 0);
    kx::platform::StoreLE32(clock.data() + 16, 60);
    kx::platform::StoreLE16(clock.data() + 20, 2024);
    kx::platform::StoreLE16(clock.data() + 22, 6);
    kx::platform::StoreLE16(clock.data() + 26, 1);
    std::vector<uint8_t> out(size_t{rows} * 26);
    constexpr int kRuns = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < kRuns; ++run) {
        for (uint32_t c = 0; c < channels; ++c) {
            kx::Type2ReadingsJob job;
            job.channels = objects;
            job.records = recordPointers;
            job.clockRecord = clock.data();
            job.rows = memory;
            job.channel = c;
            job.recordKind = 2;
            job.outputScale = 1;
            const kx::Type2ReadingsDecoder decoder(job);
            decoder.Write(out.data(), 0, std::min(rows, decoder.RowsHeld()) - 1);
            benchmark::DoNotOptimize(out.data());
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           (kRuns * channels);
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

void DownloadFullLogger(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    const std::string scratch = std::string(KX_BENCHMARK_SCRATCH_DIR) + "/logger2-download-" + std::to_string(getpid());
    std::filesystem::create_directories(scratch);
    setenv("KESTRALOGIX_CONFIG_DIR", scratch.c_str(), 1);
    const std::string scenarioPath = scratch + "/full.scenario";
    const std::string logPath = scratch + "/requests.log";
    const std::string scenarioText = ScenarioText(version);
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
    auto versionInfo = KX_GET(library, Kestralogix_GetVersionInfo);
    auto getInfo = KX_GET(library, Kestralogix_GetInfo);
    auto getReadings = KX_GET(library, Kestralogix_GetReadingsEx);
    auto lastError = KX_GET(library, Kestralogix_GetLastError);

    for (auto _ : state) {
        kx::bench::SimulatorProcess simulator;
        if (!simulator.Start(scenarioPath, logPath, KX_LOGGER2_PROGRAM)) {
            state.SkipWithError("the simulated logger did not start");
            break;
        }
        kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                               simulator.devicePath);
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = kx::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);

        DeviceHandle* handle = create();
        const uint32_t order[] = {2};
        const char* step = "connection";
        bool ok = initSerial(handle, kPort, nullptr, 0) == 1 && setOrder(handle, order, 1) == 1;
        Record<22> versionRecord;
        step = ok ? "version" : step;
        ok = ok && versionInfo(handle, versionRecord.bytes) != 0;
        step = ok ? "information" : step;
        const uint32_t channels = version == 3 ? 9 : 6;
        std::vector<std::unique_ptr<Record<1876>>> channelRecords;
        std::vector<void*> channelPointers;
        for (uint32_t c = 0; c < channels; ++c) {
            channelRecords.push_back(std::make_unique<Record<1876>>());
            channelPointers.push_back(channelRecords.back()->bytes);
        }
        Record<264> information;
        Record<74> memory;
        Record<56> download;
        Record<106> timing;
        Record<2132> display;
        ok = ok && getInfo(handle, information.bytes, memory.bytes, download.bytes, static_cast<uint16_t>(channels),
                           channelPointers.data(), timing.bytes, display.bytes, 0) != 0;
        const uint32_t perChannel = kx::platform::LoadLE32(download.bytes + 12);
        size_t logLines = 0;
        CountLog(logPath, 0, logLines);
        WireCount readingsWire;
        uint32_t readings = 0;
        std::vector<uint8_t> entries(size_t{perChannel + 1} * 26);
        step = ok ? "readings" : step;
        for (uint32_t c = 0; c < channels && ok; ++c) {
            KxReadingsRecord record{};
            record.size = sizeof record;
            record.timedScale = 1;
            record.timedEntries = entries.data();
            ok = getReadings(handle, 2, &record, c, 0, 0xFFFFFFFFu, 0) != 0;
            readings = record.count;
            size_t now = 0;
            const WireCount pass = CountLog(logPath, logLines, now);
            logLines = now;
            readingsWire.bytes += pass.bytes;
            readingsWire.memoryBytes += pass.memoryBytes;
        }
        const uint32_t error = ok ? 0 : (handle != nullptr ? lastError(handle) : 0);
        closeDevice(handle);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = kx::bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        simulator.Stop();
        if (!ok) {
            char message[96];
            std::snprintf(message, sizeof message, "the download failed at the %s: 0x%08X", step, error);
            state.SkipWithError(message);
            break;
        }
        size_t ignored = 0;
        MemorySeen seen;
        const WireCount wire = CountLog(logPath, 0, ignored, &seen);
        const double baseline = static_cast<double>(wire.bytes) * 10.0 / kBaud;
        const double memoryBound = static_cast<double>(seen.Count()) * 10.0 / kBaud;
        state.counters["channels"] = channels;
        state.counters["exchanges"] = wire.exchanges;
        state.counters["wall_s"] = wall;
        state.counters["baseline_s"] = baseline;
        state.counters["wall_per_baseline"] = wall / baseline;
        state.counters["memory_bound_s"] = memoryBound;
        state.counters["wall_per_memory_bound"] = wall / memoryBound;
        state.counters["process_cpu_per_wall"] = cpu / wall;
        state.counters["readings"] = readings;
        state.counters["readings_bytes_per_channel"] = static_cast<double>(readingsWire.bytes) / channels;
        state.counters["memory_bytes_per_channel"] = static_cast<double>(readingsWire.memoryBytes) / channels;
        state.counters["decode_ms"] = DecodeMs(scenarioText, channels, perChannel);
    }
    std::filesystem::remove_all(scratch);
}

// Version 3.1 (nine channels, the memory addressed in bits) and 2.6 (six channels, addressed in bytes).
BENCHMARK(DownloadFullLogger)->Arg(3)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
