// A full type-10 logger downloaded as a program downloads it: the library loaded by name, a serial connection to
// the simulated logger (kx-logger10) running as its own process with pacing on at 9600 baud, then the version,
// the information records and every channel's readings (with their times, record kind 2), one readings call a
// channel. The logger is the one of tools/scenarios/logger10-v21-wrapped-32000.txt: version 2.1, three channels
// (the third on the humidity custom probe), 32000 slots of two bytes, wrapped round a ring of 3 x 10666 slots at
// write position 12000, full.
//
// Reported per run:
//   wall_s             the whole download;
//   baseline_s         a lower bound no download can beat: the memory the download must read, each byte once, on
//                      the wire at the rate in force (ten bit times each), from the memory reads of the
//                      simulator's request log (LoggerDownloadTiming.h);
//   memory_bytes, memory_read_factor
//                      those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wire_s, line_s     every byte both ways at the rate in force (a request is its body in the seven bytes of its
//                      frame); and with the request bytes no faster than the comm profile's pacing lets the
//                      library send them;
//   profile_s          what the comm profile's start-up, pre-message and post-message pauses would add to line_s
//                      if none of them overlapped the line: bounds nothing, shown to explain a gap;
//   wall_per_wire, wall_per_baseline, process_cpu_per_wall (all of this process's threads);
//   readings_call_requests, first_pass_requests, second_pass_requests, second_pass_reading_reads
//                      what one readings call sends (the mean over the channels): all of it; its information
//                      pass, from the pass's identification on; its readings pass, from that pass's
//                      identification on; and of the readings pass the reads of the reading memory (the
//                      requests before the first pass check that the logger is still there);
//   readings_read_factor
//                      the reading memory's bytes read over the whole download, over its size;
//   decode_cpu_ms      decoding the image alone, this thread's processor time: for every channel the information
//                      decode, the readings pass's decode and the channel's readings out of the memory the
//                      simulator builds, as the three readings calls decode it (mean of several runs);
//   decode_peak_kib    the most heap the decode holds at once above what was held before it (not measured
//                      under the sanitizers, whose allocator is their own: -1);
//   readings           readings of the three channels; exchanges; bytes (both ways).
//   build/bench/benchmarks/Logger10Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tools/Logger10Frame.h"
#include "tools/Logger10Instrument.h"
#include "tools/Logger10Memory.h"
#include "tools/Logger10Scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KX_HEAP_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_HEAP_COUNTED 0
#endif
#endif
#ifndef KX_HEAP_COUNTED
#define KX_HEAP_COUNTED 1
#endif

// The heap this process holds, counted in the allocator's own functions: every allocation of the program, the
// library's classes and the loaded library goes through them. A block counts its usable size.
namespace {
std::atomic<int64_t> gHeapHeld{0};
std::atomic<int64_t> gHeapPeak{0};
} // namespace

#if KX_HEAP_COUNTED
namespace {

void HeapGrew(int64_t bytes) {
    const int64_t held = gHeapHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
    while (held > peak && !gHeapPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

int64_t UsableSize(void* block) {
    return block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
}
} // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    HeapGrew(UsableSize(block));
    return block;
}
void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    HeapGrew(UsableSize(block));
    return block;
}
void* realloc(void* block, size_t size) noexcept {
    const int64_t before = UsableSize(block);
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr) {
        HeapGrew(UsableSize(moved) - before);
    } else if (block != nullptr && size == 0) {
        HeapGrew(-before);
    }
    return moved;
}
void free(void* block) noexcept {
    HeapGrew(-UsableSize(block));
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    HeapGrew(UsableSize(block));
    return block;
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
}
#endif

namespace {

constexpr uint16_t kPort = 90;
constexpr uint32_t kChannels = 3;
// The comm profile the type-10 exchanges are timed by.
constexpr uint16_t kProfileModel = kx::Type10Model::kExchangeSelector;
// A type-10 request's frame around its body: 82, the address byte, the command, the 16-bit count, the pair.
constexpr uint32_t kFrameBytes = 7;
// A channel record's kind slots and the scale word in each.
constexpr uint32_t kSlotScale = 68;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlots = 16;
// The record sizes of a type-10 information read: the timing (option) record and the typed record.
constexpr uint32_t kTimingSize = 106;
constexpr uint32_t kDisplaySize = 60;
// The bytes of one reading in record kind 2.
constexpr uint32_t kTimedEntry = 26;

// The slots of the scenario's memory (item 32), as the simulator builds it.
uint32_t ScenarioCapacity(const std::string& text) {
    std::string error;
    const auto scenario = kx::tools::logger10::ReadLogger10Scenario(text, error);
    if (!scenario) {
        return 0;
    }
    const kx::tools::logger10::Logger10Instrument logger(*scenario, 0);
    return static_cast<uint32_t>(logger.Memory().ItemValue(32, 0).value_or(0));
}

// One request of the simulator's log: its command, and for a memory request the address and length.
struct LoggedRequest {
    unsigned command = 0;
    unsigned address = 0;
    unsigned length = 0;
};

std::vector<LoggedRequest> ReadLoggedRequests(const std::string& path) {
    std::vector<LoggedRequest> requests;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) {
        LoggedRequest request;
        unsigned long long ms = 0;
        if (std::sscanf(line.c_str(), "%llu %x", &ms, &request.command) != 2) {
            continue;
        }
        if (const char* at = std::strstr(line.c_str(), " address=")) {
            std::sscanf(at, " address=%u", &request.address);
        }
        if (const char* at = std::strstr(line.c_str(), " length=")) {
            std::sscanf(at, " length=%u", &request.length);
        }
        requests.push_back(request);
    }
    return requests;
}

// What the log shows of the readings calls: each call's requests, and of them the two passes, each from its
// identification: the readings pass from the last one before the first read of the reading memory, the
// information pass from the one before that (what comes before it checks that the logger is still there); and
// the reading memory's bytes read over the whole log.
struct ReadingsPasses {
    double callRequests = 0;
    double firstPass = 0;
    double secondPass = 0;
    double secondPassReadingReads = 0;
    uint64_t readingBytes = 0;
};

ReadingsPasses CountPasses(const std::vector<LoggedRequest>& requests, const std::vector<size_t>& callEnds,
                           uint32_t readingsEnd) {
    constexpr unsigned kIdentify = kx::tools::logger10::kIdentify;
    constexpr unsigned kRead = kx::tools::logger10::kRead;
    const auto readsReadings = [&](const LoggedRequest& r) {
        return r.command == kRead && r.address >= kx::Type10Model::kConfigLength && r.address < readingsEnd;
    };
    // The last identification in [begin, at), else `at`.
    const auto identificationBefore = [&](size_t begin, size_t at) {
        for (size_t i = at; i > begin; --i) {
            if (requests[i - 1].command == kIdentify) {
                return i - 1;
            }
        }
        return at;
    };
    ReadingsPasses passes;
    for (size_t call = 1; call < callEnds.size(); ++call) {
        const size_t begin = std::min(callEnds[call - 1], requests.size());
        const size_t end = std::min(callEnds[call], requests.size());
        size_t firstReading = begin;
        while (firstReading < end && !readsReadings(requests[firstReading])) {
            ++firstReading;
        }
        const size_t second = identificationBefore(begin, firstReading);
        const size_t first = identificationBefore(begin, second);
        passes.callRequests += static_cast<double>(end - begin);
        passes.firstPass += static_cast<double>(second - first);
        passes.secondPass += static_cast<double>(end - second);
        for (size_t i = second; i < end; ++i) {
            if (readsReadings(requests[i])) {
                passes.secondPassReadingReads += 1;
            }
        }
    }
    for (const LoggedRequest& r : requests) {
        if (readsReadings(r)) {
            passes.readingBytes += r.length;
        }
    }
    const auto calls = static_cast<double>(callEnds.size() > 1 ? callEnds.size() - 1 : 1);
    passes.callRequests /= calls;
    passes.firstPass /= calls;
    passes.secondPass /= calls;
    passes.secondPassReadingReads /= calls;
    return passes;
}

kx::ByteBuffer Block(uint32_t area, uint32_t address, const uint8_t* bytes, uint32_t length) {
    kx::ByteBuffer out;
    out.areaKind = area;
    out.address = address;
    out.regionLength = length;
    out.Append(bytes, length);
    return out;
}

// A reply of the simulated logger to one request, as its command, count and body (the frame's inside).
kx::tools::Bytes Answer(kx::tools::logger10::Logger10Instrument& logger, uint8_t command,
                        const kx::tools::Bytes& body) {
    const kx::tools::LoggerAnswer answer = logger.Respond(kx::tools::logger10::Frame(0, command, body), 0);
    const auto message = kx::tools::logger10::Unframe(answer.reply);
    if (!message) {
        return {};
    }
    kx::tools::Bytes inner = {message->command, static_cast<uint8_t>(message->body.size() >> 8),
                              static_cast<uint8_t>(message->body.size())};
    inner.insert(inner.end(), message->body.begin(), message->body.end());
    return inner;
}

struct DecodeFigures {
    double cpuMs = -1;
    double peakKiB = -1;
    uint32_t readings = 0;
};

// Decoding the image alone: the identification and tag replies of the simulated logger and the memory it
// builds for the scenario put into a device's read side as the read list loads them (the reading memory in
// reads of at most 192 bytes, none across a chip), then per channel what a readings call decodes: the
// information decode, the readings pass's decode and the channel's readings out of the image.
DecodeFigures Decode(const std::string& text) {
    DecodeFigures figures;
    std::string error;
    const auto scenario = kx::tools::logger10::ReadLogger10Scenario(text, error);
    if (!scenario) {
        return figures;
    }
    kx::tools::logger10::Logger10Instrument logger(*scenario, 0);
    const kx::tools::Bytes identity = Answer(logger, kx::tools::logger10::kIdentify, {});
    const kx::tools::Bytes tags = Answer(logger, kx::tools::logger10::kTagRead, {32, 33, 80});
    const kx::tools::Bytes& memory = logger.Memory().Image();
    const auto capacity = static_cast<uint32_t>(logger.Memory().ItemValue(32, 0).value_or(0));
    const auto probeAddress = static_cast<uint32_t>(logger.Memory().ItemValue(28, 2).value_or(0));
    const uint32_t chip = logger.Memory().Chip();
    constexpr uint32_t base = kx::Type10Model::kConfigLength;
    if (identity.empty() || tags.empty() || capacity == 0 || base + 2 * capacity > memory.size() ||
        probeAddress + kx::Type10Model::kCustomProbeLength > memory.size()) {
        return figures;
    }

    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::DeviceBase> made = kx::DeviceBaseFactory(connection, kx::Type10Model::kDeviceType);
        auto* device = dynamic_cast<kx::Type10Device*>(made.get());
        device->CreateInfoObject();
        device->CreateModel();
        auto* model = dynamic_cast<kx::Type10Model*>(device->Model());
        kx::TransferBuffer& readSide = device->ReadSide();
        kx::ByteBuffer reply =
            Block(kx::Type10Model::kAreaKeyed, identity[0], identity.data(), static_cast<uint32_t>(identity.size()));
        model->TakeIdentity(reply);
        model->OnReply(reply, nullptr);
        readSide.StoreBlock(reply);
        kx::ByteBuffer tagList =
            Block(kx::Type10Model::kAreaKeyed, tags[0], tags.data(), static_cast<uint32_t>(tags.size()));
        model->OnReply(tagList, nullptr);
        device->AddBlockToBuffers(tagList, 1);
        kx::ByteBuffer configuration = Block(kx::Type10Model::kAreaConfig, 0, memory.data(), base);
        model->OnReply(configuration, nullptr);
        readSide.StoreBlock(configuration);
        kx::ByteBuffer probe = Block(kx::Type10Model::kAreaCustomProbe, probeAddress, memory.data() + probeAddress,
                                     kx::Type10Model::kCustomProbeLength);
        readSide.StoreBlock(probe);
        for (uint32_t at = base; at < base + 2 * capacity;) {
            const uint32_t length =
                std::min({kx::Type10Model::kReadingPiece, chip - at % chip, base + 2 * capacity - at});
            kx::ByteBuffer readings = Block(kx::Type10Model::kAreaReadings, at, memory.data() + at, length);
            readSide.StoreBlock(readings);
            at += length;
        }

        constexpr int kRuns = 5;
        std::vector<uint8_t> entries;
        std::vector<uint8_t> header(kx::kDownloadRecordSize);
        std::vector<std::vector<uint8_t>> channels(kChannels, std::vector<uint8_t>(kx::kChannelRecordSize));
        void* pointers[kChannels] = {};
        const uint8_t* records[kChannels] = {};
        for (uint32_t n = 0; n < kChannels; ++n) {
            pointers[n] = channels[n].data();
            records[n] = channels[n].data();
        }
        bool decoded = false;
        int64_t peak = 0;
        const double cpuStart = kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int run = 0; run < kRuns; ++run) {
            decoded = false;
            figures.readings = 0;
            for (uint32_t c = 0; c < kChannels; ++c) {
                // The caller's array is the caller's: made before the decode's heap is watched.
                entries.assign(size_t{capacity} * kTimedEntry, 0);
                const int64_t heldBefore = gHeapHeld.load();
                gHeapPeak.store(heldBefore);
                // The information pass: the clock record and every channel record, each kind slot asking for
                // Celsius, as the readings call asks for the caller's unit.
                std::fill(header.begin(), header.end(), 0);
                kx::platform::StoreLE32(header.data(), kx::kDownloadRecordSize);
                for (auto& channel : channels) {
                    std::fill(channel.begin(), channel.end(), 0);
                    kx::platform::StoreLE32(channel.data(), kx::kChannelRecordSize);
                    for (uint32_t k = 0; k < kSlots; ++k) {
                        kx::platform::StoreLE16(channel.data() + kSlotScale + kSlotSize * k, 1);
                    }
                }
                kx::InformationRequest request;
                request.state = device->State();
                request.download = header.data();
                request.channels = pointers;
                request.channelCount = kChannels;
                if (!model->DecodeImage(&request, readSide.Image())) {
                    break;
                }
                // The readings pass: the caller's record is the one channel's summary.
                KxReadingsRecord out{};
                out.size = sizeof out;
                out.timedScale = 1;
                request.channelCount = 1;
                request.status = &out;
                request.statusLayout = 2;
                request.channelMask = 1u << c;
                request.firstReading = 0;
                request.lastReading = 0xFFFFFFFFu;
                if (!model->DecodeImage(&request, readSide.Image())) {
                    break;
                }
                out.timedScale = 1;
                out.timedEntries = entries.data();
                if (device->ReadingsFromImage(2, reinterpret_cast<uint8_t*>(&out), c, 0, 0xFFFFFFFFu, 0, header.data(),
                                              records, kChannels) == 0) {
                    break;
                }
                benchmark::DoNotOptimize(entries.data());
                peak = std::max(peak, gHeapPeak.load() - heldBefore);
                figures.readings += out.count;
                decoded = c + 1 == kChannels;
            }
            if (!decoded) {
                break;
            }
        }
        if (decoded) {
            figures.cpuMs = (kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) * 1000.0 / kRuns;
            figures.peakKiB = KX_HEAP_COUNTED ? static_cast<double>(peak) / 1024.0 : -1;
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    return figures;
}

void DownloadFullLogger(benchmark::State& state) {
    using kx::bench::Record;
    const kx::bench::ScratchFolder scratch("logger10-download");
    const std::string scenarioText = kx::bench::ScenarioFileText("logger10-v21-wrapped-32000.txt");
    const std::string scenarioPath = scratch.Write("wrapped.scenario", scenarioText);
    const std::string logPath = scratch.File("requests.log");

    const kx::bench::Library library(KX_LIBRARY_FILE);
    if (!library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(library);

    for (auto _ : state) {
        uint32_t readings = 0;
        // The log's length after the information read and after each readings call.
        std::vector<size_t> callEnds;
        const auto download = [&]() -> std::string {
            DeviceHandle* handle = api.create();
            const uint32_t order[] = {kx::Type10Device::kDeviceType};
            const char* step = "connection";
            bool ok = api.initSerial(handle, kPort, nullptr, 0) == 1 && api.setOrder(handle, order, 1) == 1;
            Record<22> versionRecord;
            step = ok ? "identification" : step;
            ok = ok && api.versionInfo(handle, versionRecord.bytes) != 0;
            step = ok ? "information" : step;
            std::vector<Record<kx::kChannelRecordSize>> channels(kChannels);
            void* channelPointers[kChannels] = {};
            for (uint32_t n = 0; n < kChannels; ++n) {
                channelPointers[n] = channels[n].bytes;
            }
            Record<264> information;
            Record<74> memory;
            Record<56> download;
            Record<kTimingSize> timing;
            Record<kDisplaySize> display;
            ok = ok && api.getInfo(handle, information.bytes, memory.bytes, download.bytes, kChannels, channelPointers,
                                   timing.bytes, display.bytes, 0) != 0;
            const uint32_t held = kx::platform::LoadLE32(download.bytes + 12);
            callEnds.push_back(kx::bench::LogLines(logPath));
            std::vector<uint8_t> entries(size_t{held + 1} * kTimedEntry);
            for (uint32_t c = 0; ok && c < kChannels; ++c) {
                step = "readings";
                KxReadingsRecord record{};
                record.size = sizeof record;
                record.timedScale = 1;
                record.timedEntries = entries.data();
                ok = api.getReadings(handle, 2, &record, c, 0, 0xFFFFFFFFu, 0) != 0;
                readings += record.count;
                callEnds.push_back(kx::bench::LogLines(logPath));
            }
            const uint32_t error = ok ? 0 : (handle != nullptr ? api.lastError(handle) : 0);
            api.closeDevice(handle);
            return ok ? std::string() : kx::bench::DownloadFailure(step, error);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER10_PROGRAM, scenarioPath, logPath, kPort, times, download)) {
            break;
        }
        kx::bench::ReportDownload(state, library, kProfileModel, logPath, times, readings, kFrameBytes);
        KxCommProfile profile{};
        KX_GET(library, GetCommProfile)(0, &profile, kProfileModel, 1, 0);
        const kx::bench::WireTime wire =
            kx::bench::ReadRequestLog(logPath, std::max(profile.txDelay, profile.txMultiplier), kFrameBytes);
        state.counters["wall_per_wire"] = times.wall / wire.seconds;

        // The reading memory as the scenario builds it: its slots behind the configuration memory.
        const uint32_t slots = std::max<uint32_t>(ScenarioCapacity(scenarioText), 1);
        const ReadingsPasses passes =
            CountPasses(ReadLoggedRequests(logPath), callEnds, kx::Type10Model::kConfigLength + 2 * slots);
        state.counters["readings_call_requests"] = passes.callRequests;
        state.counters["first_pass_requests"] = passes.firstPass;
        state.counters["second_pass_requests"] = passes.secondPass;
        state.counters["second_pass_reading_reads"] = passes.secondPassReadingReads;
        state.counters["readings_read_factor"] = static_cast<double>(passes.readingBytes) / (2.0 * slots);

        const DecodeFigures decode = Decode(scenarioText);
        state.counters["decode_cpu_ms"] = decode.cpuMs;
        state.counters["decode_peak_kib"] = decode.peakKiB;
        state.counters["decoded_readings"] = decode.readings;
    }
}

BENCHMARK(DownloadFullLogger)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
